#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"
#include "Runtime/Serialization/SerializeUtility.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
constexpr const char* kCloneSuffix = " - Queued Clone";
constexpr float kRemainingForever = std::numeric_limits<float>::infinity();

AnimationSampleAndApplyHook s_SampleAndApplyHook = nullptr;

void LogAnimation(int32_t mode, InstanceID context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(size_t(length > 0 ? length : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    ReportLogMessage(text.data(), 0, "", 0, mode, context, 0, 0);
}

// The stopped states of one update: on the stack while they fit, then in temporary memory.
class StoppedStates
{
public:
    StoppedStates() : m_Overflow(kMemTempAlloc) {}
    void Add(AnimationState* state)
    {
        if (m_Count < kStackCount)
            m_Stack[m_Count] = state;
        else
        {
            if (m_Overflow.empty())
                m_Overflow.assign(m_Stack, m_Stack + kStackCount);
            m_Overflow.push_back(state);
        }
        ++m_Count;
    }
    size_t Size() const { return m_Count; }
    AnimationState* operator[](size_t i) const { return m_Count <= kStackCount ? m_Stack[i] : m_Overflow[i]; }

private:
    static constexpr size_t kStackCount = Animation::kStackListBytes / sizeof(AnimationState*);
    AnimationState* m_Stack[kStackCount];
    size_t m_Count = 0;
    dynamic_array<AnimationState*> m_Overflow;
};

// States come from the "Animation" label's own region, so a component's states lie close together
// for the frame's walk.
AnimationState* NewAnimationState()
{
    return NIMBO_NEW(AnimationState, kMemAnimation);
}

// On the main thread, while the component lives.
void DeleteAnimationState(AnimationState* state)
{
    state->CleanupOnMainThread();
    NIMBO_DELETE(state, kMemAnimation);
}

template <typename T>
void InsertSortedUnique(dynamic_array<T>& set, T value)
{
    T* at = std::lower_bound(set.begin(), set.end(), value);
    if (at == set.end() || *at != value)
        set.insert(at, value);
}
} // namespace

TypeRecord Animation::s_TypeRecord;

void SetAnimationSampleAndApplyHook(AnimationSampleAndApplyHook hook)
{
    s_SampleAndApplyHook = hook;
}

Animation::Animation(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Animations(label), m_Queue(kMemAnimation), m_SyncedLayers(kMemAnimation),
      m_BoundCurves(kMemAnimation), m_AffectedTransforms(kMemAnimation), m_SegmentCaches(kMemAnimation),
      m_SegmentRanges(kMemAnimation), m_SegmentColdBlocks(kMemAnimation), m_CullingRenderers(kMemAnimation),
      m_OwnedClips(kMemAnimation)
{
    m_ManagerNode.owner = this;
}

Animation::~Animation()
{
    ReleaseCullingRenderers();
    // CleanupOnMainThread released the states' wrappers and clip links: only memory is left.
    for (AnimationState* state : m_AnimationStates)
        NIMBO_DELETE(state, kMemAnimation);
    m_AnimationStates.clear();
    m_Queue.clear();
    // Held only by a component that was never cleaned up; otherwise nothing is left to release.
    ReleaseSharedSegments();
}

void Animation::InitializeClass()
{
    SetClipChangedCallback(&OnAnimationClipChanged);
    AnimationManager::Create();
    RegisterRenamedField("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterRenamedField("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    SetClipChangedCallback(nullptr);
    AnimationManager::Destroy();
}

void Animation::CleanupOnMainThread()
{
    RemoveFromManager();
    ReleaseCullingRenderers();
    for (AnimationState* state : m_AnimationStates)
        state->CleanupOnMainThread();
    for (InstanceID id : m_OwnedClips)
        if (Object* clip = Object::IDToPointer(id))
            DestroyObjectChecked(clip, true);
    m_OwnedClips.clear();
    // The shared segment sets are the main thread's; the destructor may run elsewhere.
    ReleaseSharedSegments();
    Super::CleanupOnMainThread();
}

AnimationClip* Animation::CheckLegacyClip(AnimationClip* clip)
{
    if (clip == nullptr)
        return nullptr;
    if (clip->legacy())
        return clip;
    LogAnimation(kLogModeWarning, clip->GetInstanceID(),
        "The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(),
        GetName());
    return nullptr;
}

int32_t Animation::InitialWrapMode(AnimationClip& clip) const
{
    return clip.m_WrapMode != kWrapDefault ? clip.m_WrapMode : m_WrapMode;
}

void Animation::BuildAnimationStates()
{
    if (!m_AnimationStates.empty() || m_Animations.empty())
        return;
    const double now = GetActiveTime();
    for (size_t i = 0; i < m_Animations.size(); ++i)
    {
        AnimationClip* clip = CheckLegacyClip(m_Animations[i]);
        if (clip == nullptr)
            continue;
        AnimationState* state = NewAnimationState();
        m_AnimationStates.push_back(state);
        state->Init(clip->GetName(), clip, now, InitialWrapMode(*clip), false);
    }
    if (m_CullingType == kCullByRenderers)
    {
        ReleaseCullingRenderers();
        CollectCullingRenderers();
        RecomputeVisibility();
    }
    m_DirtyFlags |= AnimationState::kDirtyBindings;
    AddToManager();
}

AnimationState* Animation::GetState(const core::string& name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_AnimationStates)
        // A state whose removal waits for the update's end is gone for every query.
        if (!state->HasFlag(AnimationState::kStateRemoveNow) && state->GetName() == name)
            return state;
    return nullptr;
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return int(m_AnimationStates.size());
}

AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildAnimationStates();
    return index >= 0 && size_t(index) < m_AnimationStates.size() ? m_AnimationStates[size_t(index)] : nullptr;
}

bool Animation::ContainsState(const AnimationState* state) const
{
    return state != nullptr &&
           std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state) != m_AnimationStates.end();
}

bool Animation::IsAffected(const AnimationState& state, const AnimationState& target, int32_t playMode) const
{
    return (playMode & kPlayStopAll) != 0 || state.GetLayer() == target.GetLayer();
}

bool Animation::Play(const core::string& name, int32_t playMode)
{
    if (playMode == kPlayQueued)
        QueueCrossFade(name, 0.0f, kQueueAfterOthers, kPlayStopSameLayer);
    else
        CrossFade(name, 0.0f, playMode);
    return true;
}

bool Animation::PlayDefaultAnimation(int32_t playMode)
{
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    BuildAnimationStates();
    AnimationState* found = nullptr;
    for (AnimationState* state : m_AnimationStates)
        if (state->GetClip() == clip)
        {
            found = state;
            break;
        }
    if (found == nullptr)
    {
        LogAnimation(kLogModeLog, GetInstanceID(), "Default clip could not be found in attached animations list.");
        return false;
    }
    if (playMode == kPlayQueued)
        QueueCrossFadeState(found, 0.0f, kQueueAfterOthers, kPlayStopSameLayer);
    else
        CrossFadeState(found, 0.0f, playMode, true);
    return true;
}

namespace
{
void LogNotFound(InstanceID context, const core::string& name)
{
    LogAnimation(kLogModeError, context,
        "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip "
        "with the name '%s' or call this function only for existing animations.",
        name.c_str(), name.c_str());
}

void LogNotAttached(InstanceID context, const AnimationState* state)
{
    LogAnimation(kLogModeError, context,
        "The animation state %s could not be played because it is not attached to the animation component!\nYou "
        "have to provide an animation state that is attached to the same animation component.",
        state != nullptr ? state->GetName().c_str() : "");
}
} // namespace

void Animation::CrossFade(const core::string& name, float fadeLength, int32_t playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
        LogNotFound(GetInstanceID(), name);
    else
        CrossFadeState(state, fadeLength, playMode, true);
}

void Animation::CrossFadeState(AnimationState* target, float fadeLength, int32_t playMode, bool dropQueued)
{
    if (target == nullptr)
    {
        LogNotAttached(GetInstanceID(), nullptr);
        return;
    }
    const bool fades = fadeLength > kAnimationInstantFade;
    bool found = false;
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
    {
        AnimationState* state = m_AnimationStates[i];
        if (!IsAffected(*state, *target, playMode))
            continue;
        if (state == target)
        {
            state->SetEnabled(true);
            if (fades)
                state->FadeTo(1.0f, fadeLength, false);
            else
                state->SetWeight(1.0f, false);
            state->SetFadeLength(fadeLength);
            found = true;
        }
        else if (!fades)
        {
            state->Stop();
            state->SetWeightDirect(0.0f);
        }
        else
            state->FadeTo(0.0f, fadeLength, true);
    }
    if (dropQueued)
        for (size_t q = 0; q < m_Queue.size();)
        {
            AnimationState* clone = m_Queue[q].state;
            if (IsAffected(*clone, *target, playMode))
            {
                clone->Stop();
                clone->SetFlag(AnimationState::kStateAutoRemove | AnimationState::kStateRemoveNow);
                m_Queue.erase(m_Queue.begin() + q);
            }
            else
                ++q;
        }
    if (!found)
        LogNotAttached(GetInstanceID(), target);
}

void Animation::Blend(const core::string& name, float targetWeight, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
        LogNotFound(GetInstanceID(), name);
    else
        BlendState(state, targetWeight, fadeLength);
}

void Animation::BlendState(AnimationState* state, float targetWeight, float fadeLength)
{
    if (!ContainsState(state))
    {
        LogNotAttached(GetInstanceID(), state);
        return;
    }
    state->SetEnabled(true);
    state->FadeTo(targetWeight, fadeLength, false);
    state->SetFadeLength(fadeLength);
}

AnimationState* Animation::QueueCrossFade(const core::string& name, float fadeLength, int32_t queueMode,
                                          int32_t playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LogNotFound(GetInstanceID(), name);
        return nullptr;
    }
    return QueueCrossFadeState(state, fadeLength, queueMode, playMode);
}

AnimationState* Animation::CloneState(AnimationState& source)
{
    BuildAnimationStates();
    if (!ContainsState(&source))
        return nullptr;
    AnimationState* clone = NewAnimationState();
    clone->Init(source.GetName() + kCloneSuffix, source.GetClip(), GetActiveTime(), source.GetWrapMode(), true);
    clone->SetParentName(source.GetName());
    clone->SetLayer(source.GetLayer());
    clone->ShareCurves(source);
    clone->SetDirtyFlags(0);
    m_AnimationStates.push_back(clone);
    m_DirtyFlags |= AnimationState::kDirtySort;
    return clone;
}

AnimationState* Animation::QueueCrossFadeState(AnimationState* state, float fadeLength, int32_t queueMode,
                                               int32_t playMode)
{
    AnimationState* clone = state != nullptr ? CloneState(*state) : nullptr;
    if (clone == nullptr)
    {
        LogNotAttached(GetInstanceID(), state);
        return nullptr;
    }
    clone->SetFlag(AnimationState::kStateAutoRemove);
    if (queueMode != kQueueAfterOthers)
        CrossFadeState(clone, fadeLength, playMode, true);
    else
        m_Queue.push_back(QueuedAnimation{playMode, fadeLength, clone});
    return clone;
}

void Animation::Stop()
{
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
        m_AnimationStates[i]->Stop();
    m_Queue.clear();
}

void Animation::StopNamed(const core::string& name)
{
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
    {
        AnimationState* state = m_AnimationStates[i];
        const bool clone = state->HasFlag(AnimationState::kStateIsClone);
        if (clone ? state->GetParentName() == name : state->GetName() == name)
            state->Stop();
    }
    for (size_t q = 0; q < m_Queue.size();)
    {
        if (m_Queue[q].state->GetParentName() == name)
            m_Queue.erase(m_Queue.begin() + q);
        else
            ++q;
    }
}

void Animation::Rewind()
{
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
        m_AnimationStates[i]->SetTime(0.0f);
}

void Animation::RewindNamed(const core::string& name)
{
    for (AnimationState* state : m_AnimationStates)
        if (state->GetName() == name)
        {
            state->SetTime(0.0f);
            return;
        }
}

void Animation::Sample()
{
    bool contributes = false;
    for (AnimationState* state : m_AnimationStates)
    {
        m_DirtyFlags |= state->GetDirtyFlags();
        state->SetDirtyFlags(0);
        contributes = contributes || (state->GetClip() != nullptr && state->GetEnabled() &&
                                      state->GetWeight() > kAnimationWeightEpsilon);
    }
    if (contributes)
        SampleAndApply();
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_AnimationStates)
        if (state->GetEnabled())
            return true;
    return false;
}

bool Animation::IsPlayingNamed(const core::string& name)
{
    AnimationState* named = GetState(name);
    if (named != nullptr && named->GetEnabled())
        return true;
    for (const AnimationState* state : m_AnimationStates)
        if (state->HasFlag(AnimationState::kStateIsClone) && state->GetParentName() == name && state->GetEnabled())
            return true;
    return false;
}

void Animation::AddClip(AnimationClip* clip, const core::string& newName, int32_t firstFrame, int32_t lastFrame,
                        bool addLoopFrame)
{
    clip = CheckLegacyClip(clip);
    if (clip == nullptr)
        return;
    const bool ranged = addLoopFrame || firstFrame != kNoFirstFrame || lastFrame != kNoLastFrame;
    if (ranged || newName != clip->GetName())
    {
        AnimationClip* made = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        if (made == nullptr)
            return;
        CopySerialized(*clip, *made);
        made->SetName(newName.c_str());
        if (ranged)
        {
            made->ClearCurves();
            const double rate = clip->m_SampleRate;
            AnimationClip::CopyCurvesInRange(*clip, *made, float(double(firstFrame) / rate),
                                             float(double(lastFrame) / rate), addLoopFrame);
        }
        InsertSortedUnique(m_OwnedClips, made->GetInstanceID());
        clip = made;
    }
    bool replaced = false;
    for (size_t i = 0; i < m_Animations.size() && !replaced; ++i)
    {
        AnimationClip* entry = m_Animations[i];
        if (entry != nullptr && newName == entry->GetName())
        {
            m_Animations[i] = PPtr<AnimationClip>(clip);
            replaced = true;
        }
    }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(clip));
    if (m_AnimationStates.empty())
        return;
    m_DirtyFlags |= AnimationState::kDirtyBindings;
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
        if (!m_AnimationStates[i]->HasFlag(AnimationState::kStateRemoveNow) &&
            m_AnimationStates[i]->GetName() == newName)
        {
            DestroyState(i);
            break;
        }
    AnimationState* state = NewAnimationState();
    m_AnimationStates.push_back(state);
    state->Init(newName, clip, GetActiveTime(), InitialWrapMode(*clip), false);
}

void Animation::EraseQueueEntriesOf(const AnimationState* state)
{
    for (size_t q = 0; q < m_Queue.size();)
    {
        if (m_Queue[q].state == state)
            m_Queue.erase(m_Queue.begin() + q);
        else
            ++q;
    }
}

void Animation::DestroyState(size_t index)
{
    AnimationState* state = m_AnimationStates[index];
    EraseQueueEntriesOf(state);
    m_ActiveStateCount = 0;
    if (m_Updating)
    {
        // The update may be advancing this state, hold it in its stopped list or in the active
        // cache: it goes when the update is done with it.
        state->SetFlag(AnimationState::kStateRemoveNow);
        m_RemovalDeferred = true;
        return;
    }
    m_AnimationStates.erase(m_AnimationStates.begin() + index);
    m_DirtyFlags |= AnimationState::kDirtySort;
    DeleteAnimationState(state);
}

void Animation::RemoveClip(AnimationClip* clip)
{
    if (clip == nullptr)
        return;
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (static_cast<AnimationClip*>(m_Animations[i]) == clip)
        {
            m_Animations.erase(m_Animations.begin() + i);
            removed = true;
        }
    if (!removed)
        return;
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        if (m_AnimationStates[i]->GetClip() == clip)
            DestroyState(i);
    m_DirtyFlags |= AnimationState::kDirtyBindings;
}

void Animation::RemoveClipNamed(const core::string& name)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        AnimationClip* entry = m_Animations[i];
        if (entry != nullptr && name == entry->GetName())
        {
            m_Animations.erase(m_Animations.begin() + i);
            removed = true;
        }
    }
    if (!removed)
        return;
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        if (m_AnimationStates[i]->GetName() == name)
            DestroyState(i);
    m_DirtyFlags |= AnimationState::kDirtyBindings;
}

void Animation::SyncLayer(int32_t layer)
{
    InsertSortedUnique(m_SyncedLayers, layer);
}

void Animation::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    for (AnimationState* state : m_AnimationStates)
        state->SetWrapMode(mode);
}

void Animation::SyncLayers()
{
    for (int32_t layer : m_SyncedLayers)
    {
        float total = 0.0f;
        float speedSum = 0.0f;
        float timeSum = 0.0f;
        for (AnimationState* state : m_AnimationStates)
        {
            const float length = state->GetClipRange().second;
            if (!state->GetEnabled() || state->GetLayer() != layer || !(length > 0.0f))
                continue;
            const float weight = std::max(state->GetWeight(), 0.0f);
            total += weight;
            speedSum += state->GetSpeed() / length * weight;
            timeSum += float(state->GetTime()) / length * weight;
        }
        if (!(total > kAnimationWeightEpsilon))
            continue;
        for (AnimationState* state : m_AnimationStates)
        {
            const float length = state->GetClipRange().second;
            if (!state->GetEnabled() || state->GetLayer() != layer || !(length > 0.0f))
                continue;
            state->SetEffectiveSpeed(length * (speedSum / total));
            state->SetTime(length * (timeSum / total));
        }
    }
}

void Animation::LongestRemaining(int32_t layer, float& all, float& inLayer) const
{
    all = 0.0f;
    inLayer = 0.0f;
    for (const AnimationState* state : m_AnimationStates)
    {
        if (!state->GetEnabled())
            continue;
        const bool sameLayer = state->GetLayer() == layer;
        const int32_t wrap = state->GetWrapMode();
        if (wrap != kWrapDefault && wrap != kWrapOnce)
        {
            all = kRemainingForever;
            if (sameLayer)
                inLayer = kRemainingForever;
            // Neither value can grow any more.
            if (inLayer == kRemainingForever)
                return;
            continue;
        }
        const float remaining = state->GetClipRange().second - float(state->GetTime());
        all = std::max(all, remaining);
        if (sameLayer)
            inLayer = std::max(inLayer, remaining);
    }
}

void Animation::UpdateStates(double now)
{
    // The states lie apart on the heap: ask for the first line of all of them at once (what a
    // steady advance reads), so that their misses overlap instead of following one another.
    for (const AnimationState* state : m_AnimationStates)
        __builtin_prefetch(state);
    // And what its sampling reads: the bound entries and the active-state cache.
    if (m_BindsAnything)
    {
        __builtin_prefetch(m_BoundCurves.data());
        __builtin_prefetch(m_ActiveStates);
    }
    m_Updating = true;
    m_RemovalDeferred = false;
    if (!m_SyncedLayers.empty())
        SyncLayers();

    StoppedStates stopped;
    bool needsSampling = false;
    for (size_t i = 0; i < m_AnimationStates.size();)
    {
        AnimationState* state = m_AnimationStates[i];
        if (state->GetEnabled() && state->Update(now, *this) && !state->HasFlag(AnimationState::kStateRemoveNow))
            stopped.Add(state);
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > kAnimationWeightEpsilon)
            needsSampling = true;
        if (const int32_t dirty = state->GetDirtyFlags())
        {
            m_DirtyFlags |= dirty;
            state->SetDirtyFlags(0);
        }
        if (state->HasFlag(AnimationState::kStateRemoveNow))
        {
            EraseQueueEntriesOf(state);
            m_AnimationStates.erase(m_AnimationStates.begin() + i);
            m_DirtyFlags |= AnimationState::kDirtySort;
            m_ActiveStateCount = 0;
            DeleteAnimationState(state);
        }
        else
            ++i;
    }

    int32_t lastLayer = -1;
    bool layerComputed = false;
    bool allComputed = false;
    float allRemaining = 0.0f;
    float layerRemaining = 0.0f;
    for (size_t q = 0; q < m_Queue.size();)
    {
        const QueuedAnimation entry = m_Queue[q];
        const int32_t layer = entry.state->GetLayer();
        bool starts;
        if ((entry.playMode & kPlayStopAll) != 0)
        {
            if (!allComputed)
            {
                LongestRemaining(layer, allRemaining, layerRemaining);
                lastLayer = layer;
                allComputed = layerComputed = true;
            }
            starts = entry.fadeLength >= allRemaining;
        }
        else
        {
            if (layer != lastLayer || !layerComputed)
            {
                LongestRemaining(layer, allRemaining, layerRemaining);
                lastLayer = layer;
                allComputed = layerComputed = true;
            }
            starts = entry.fadeLength >= layerRemaining;
        }
        if (!starts)
        {
            ++q;
            continue;
        }
        m_Queue.erase(m_Queue.begin() + q);
        CrossFadeState(entry.state, entry.fadeLength, entry.playMode, false);
        needsSampling = true;
        allComputed = layerComputed = false;
    }

    if (stopped.Size() != 0)
    {
        for (size_t i = 0; i < stopped.Size(); ++i)
            if (!stopped[i]->HasFlag(AnimationState::kStateRemoveNow))
                stopped[i]->BeginFinalSample();
        SampleAndApply();
        for (size_t i = 0; i < stopped.Size(); ++i)
            if (!stopped[i]->HasFlag(AnimationState::kStateRemoveNow))
                stopped[i]->EndFinalSample();
    }
    else if (needsSampling)
        SampleAndApply();

    m_Updating = false;
    if (!m_RemovalDeferred)
        return;
    // States whose removal a handler or a notified object asked for during the update (stopped
    // clones flagged by a handler are among them).
    for (size_t i = 0; i < m_AnimationStates.size();)
    {
        AnimationState* state = m_AnimationStates[i];
        if (!state->HasFlag(AnimationState::kStateRemoveNow))
        {
            ++i;
            continue;
        }
        EraseQueueEntriesOf(state);
        m_AnimationStates.erase(m_AnimationStates.begin() + i);
        m_DirtyFlags |= AnimationState::kDirtySort;
        m_ActiveStateCount = 0;
        DeleteAnimationState(state);
    }
}

void Animation::CallSampleAndApplyObserver()
{
    if (s_SampleAndApplyHook != nullptr)
        s_SampleAndApplyHook(*this);
}

// ---- Manager membership and culling

void Animation::AddToManager()
{
    AnimationManager* manager = GetAnimationManagerPtr();
    if (manager == nullptr)
    {
        m_ManagerNode.Unlink();
        return;
    }
    manager->Remove(m_ManagerNode);
    const bool active = m_GameObject != nullptr && m_GameObject->IsActive();
    if (IsApplicationPlaying())
    {
        if (GetEnabled() && (m_Visible || m_CullingType == kCullNever) && active && !m_AnimationStates.empty())
        {
            if (m_AnimatePhysics)
                manager->AddFixed(m_ManagerNode);
            else
                manager->AddUpdate(m_ManagerNode);
        }
    }
    else if (active)
        manager->AddUpdate(m_ManagerNode);
}

void Animation::RemoveFromManager()
{
    if (AnimationManager* manager = GetAnimationManagerPtr())
        manager->Remove(m_ManagerNode);
    else
        m_ManagerNode.Unlink();
}

void Animation::SetAnimatePhysics(bool value)
{
    m_AnimatePhysics = value;
    AnimationManager* manager = GetAnimationManagerPtr();
    if (manager == nullptr || !m_ManagerNode.IsInList())
        return;
    if (value)
        manager->AddFixed(m_ManagerNode);
    else
        manager->AddUpdate(m_ManagerNode);
}

void Animation::CollectCullingRenderers()
{
    if (m_GameObject == nullptr)
        return;
    Component* root = m_GameObject->FindTransform();
    if (root == nullptr)
        return;
    // Depth first, a transform before its children, without recursion.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(static_cast<Transform*>(root));
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (GameObject* owner = transform->GetGameObjectPtr())
            for (int c = 0; c < owner->GetComponentCount(); ++c)
            {
                Component& component = owner->GetComponentAtIndex(c);
                if (component.IsDerivedFrom(Renderer::s_TypeRecord))
                {
                    Renderer* renderer = static_cast<Renderer*>(&component);
                    m_CullingRenderers.push_back(renderer);
                    renderer->AddEvent(&OnRendererEvent, this);
                    break;
                }
            }
        for (int child = transform->GetChildrenCount(); child-- > 0;)
            pending.push_back(&transform->GetChild(child));
    }
}

void Animation::ReleaseCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEvent(&OnRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animation::LinkAfterVisibilityChange()
{
    if (!IsApplicationPlaying())
        return;
    const bool wasLinked = m_ManagerNode.IsInList();
    AddToManager();
    // A component that becomes visible is posed in the same frame (not from inside its own update).
    if (!wasLinked && m_ManagerNode.IsInList() && !m_Updating)
        Update(GetActiveTime());
}

void Animation::RecomputeVisibility()
{
    m_Visible = false;
    for (const Renderer* renderer : m_CullingRenderers)
        if (renderer->IsVisibleInScene())
        {
            m_Visible = true;
            break;
        }
    LinkAfterVisibilityChange();
}

void Animation::OnRendererEvent(void* userData, Object* sender, int32_t kind)
{
    Animation& animation = *static_cast<Animation*>(userData);
    switch (kind)
    {
    case kEventBecameVisible:
        animation.m_Visible = true;
        animation.LinkAfterVisibilityChange();
        break;
    case kEventBecameInvisible: animation.RecomputeVisibility(); break;
    case kEventWillDestroy:
    {
        dynamic_array<Renderer*>& renderers = animation.m_CullingRenderers;
        for (size_t i = 0; i < renderers.size(); ++i)
            if (static_cast<Object*>(renderers[i]) == sender)
            {
                renderers[i] = renderers.back();
                renderers.pop_back();
                break;
            }
        animation.RecomputeVisibility();
        break;
    }
    default: break;
    }
}

void Animation::SetCullingType(int32_t type)
{
    if (type == 2 || type == 3)
        type = kCullByRenderers;
    if (m_CullingType == kCullByRenderers && type != kCullByRenderers)
        ReleaseCullingRenderers();
    if (m_CullingType == kCullNever && type != kCullNever)
        RemoveFromManager();
    m_CullingType = type;
    if (type == kCullByRenderers && !m_AnimationStates.empty())
    {
        ReleaseCullingRenderers();
        CollectCullingRenderers();
        RecomputeVisibility();
    }
    if (type == kCullNever && !m_ManagerNode.IsInList())
        AddToManager();
}

// ---- Lifecycle

void Animation::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ReleaseCullingRenderers();
    if (m_CullingType == kCullByRenderers && !m_AnimationStates.empty())
    {
        CollectCullingRenderers();
        RecomputeVisibility();
    }
    if (m_PlayAutomatically && (int32_t(mode) & (1 | 4 | 8)) != 0 && m_GameObject != nullptr &&
        m_GameObject->IsActive() && IsApplicationPlaying())
        PlayDefaultAnimation(kPlayStopAll);
}

void Animation::Deactivate(int operation)
{
    Super::Deactivate(operation);
    Stop();
    m_DirtyFlags |= AnimationState::kDirtyBindings;
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Animation, "Animation")
