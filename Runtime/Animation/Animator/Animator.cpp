#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Evaluation/MuscleCurves.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Animator, "Animator")

namespace
{
void AnimatorClearBindingsMessage(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearBindings();
}

void AnimatorTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(data.GetData<int>());
}

// A renderer added under the Animator joins the visibility tracking.
void AnimatorComponentAddedMessage(Object* receiver, int, MessageData& data)
{
    Animator& animator = *static_cast<Animator*>(receiver);
    Object* added = data.GetData<Object*>();
    if (added != nullptr && added->IsDerivedFrom(*TypeOf<Renderer>()) && animator.GetGameObjectPtr() != nullptr &&
        animator.GetGameObject().IsActive())
        animator.RebuildVisibility();
}

// After the scripting domain was rebuilt the clip list and the generic bindings refer to the
// old domain's scripts: they are rebuilt at the next evaluation.
void AnimatorDomainReloaded()
{
    dynamic_array<Object*> animators(kMemTempAlloc);
    Object::FindObjectsOfType(Animator::s_TypeRecord, animators);
    for (Object* object : animators)
        static_cast<Animator*>(object)->ReleaseGenericBindings();
}
} // namespace

Animator::Animator(MemoryLabel label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}

Animator::~Animator()
{
    ClearBindings();
    ReleaseOwnControllerPlayable();
    RemoveRendererListeners();
}

void Animator::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &AnimatorTransformChangedMessage,
                                    kOnTransformChanged.parameterType);
    for (const MessageIdentifier* message :
         {&kOnDidModifyAnimatorController, &kOnDidModifyMotion, &kOnDidDeleteMotion, &kOnDidModifyAvatar})
        handler.RegisterMessageCallback(s_TypeRecord, *message, &AnimatorClearBindingsMessage, nullptr);
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidAddComponent, &AnimatorComponentAddedMessage,
                                    kOnDidAddComponent.parameterType);

    RegisterControllerConstantRenamedFields();
    RegisterAvatarConstantRenamedFields();

    BuildCRC32Table();
    BuildMuscleCurveTable();
    InitializeHumanTraitNames();

    RegisterStateMachineBehaviourMessages();

    GetScriptingDomainStartCallbacks().Register(&AnimatorDomainReloaded);
}

void Animator::CleanupClass()
{
    CleanupHumanTraitNames();
    GetScriptingDomainStartCallbacks().Unregister(&AnimatorDomainReloaded);
}

void Animator::Reset()
{
    DirectorPlayer::Reset();
    m_CullingMode = kAnimatorCullAlwaysAnimate;
    m_ApplyRootMotion = false;
    m_UpdateMode = kAnimatorUpdateNormal;
    m_HasTransformHierarchy = true;
}

// ---- Lifecycle

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    DirectorPlayer::AwakeFromLoad(mode);
    if (!m_Writing)
    {
        ClearBindings();
        m_GraphHandle = PlayableHandle::Null();
        Bind();
    }
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        RebuildVisibility();
}

void Animator::AddToManager()
{
    if (m_ControllerPlayable != nullptr)
    {
        const PlayableHandle handle = m_ControllerPlayable->GetHandle();
        Play(handle.node, handle.version, nullptr);
    }
    if (m_GraphHandle.IsValid())
        HandEvaluationConstantToGraph();
}

void Animator::RemoveFromManager()
{
    Stop();
}

void Animator::Deactivate(int operation)
{
    DirectorPlayer::Deactivate(operation);
    // The properties the bindings animated go back to their materials' values.
    for (InstanceID id : m_AnimatedRenderers)
    {
        Object* object = PPtr<Object>::FromInstanceID(id);
        if (object != nullptr && object->IsDerivedFrom(*TypeOf<Renderer>()))
            static_cast<Renderer*>(object)->ReleaseCustomProperties();
    }
    m_AnimatedRenderers.clear();
    ClearBindings();
    RemoveRendererListeners();
}

void Animator::CleanupOnMainThread()
{
    m_AvatarLink.Clear();
    m_ControllerLinks.Clear();
    ClearBindings();
    Stop();
    ReleaseOwnControllerPlayable();
    RemoveRendererListeners();
    DirectorPlayer::CleanupOnMainThread();
}

void Animator::ReleaseOwnControllerPlayable()
{
    if (m_ControllerPlayable == nullptr)
        return;
    AnimatorControllerPlayable* playable = m_ControllerPlayable;
    m_ControllerPlayable = nullptr;
    if (m_GraphHandle.GetPlayable() == playable)
        m_GraphHandle = PlayableHandle::Null();
    m_ControllerPlayables.clear();
    GetDirectorManager().DestroyPlayable(playable);
}

PlayableHandle Animator::ReleaseGraphHandle()
{
    const PlayableHandle handle = m_GraphHandle;
    m_GraphHandle = PlayableHandle::Null();
    return handle;
}

// ---- Director

void Animator::ApplyGraphStage()
{
    if (PlayerGraph* graph = GetGraph())
        graph->SetStage(GetGraphStage());
}

int32_t Animator::GetTimeUpdateMode() const
{
    return m_UpdateMode == kAnimatorUpdateUnscaledTime ? kDirectorUpdateUnscaledTime : kDirectorUpdateScaledTime;
}

// ---- Settings

void Animator::SetUpdateMode(int32_t mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    if (IsApplicationPlaying() && IsAddedToManager() && GetGraph() != nullptr)
    {
        const PlayableHandle handle = m_GraphHandle;
        Stop();
        if (handle.IsValid())
            Play(handle.node, handle.version, nullptr);
    }
}

void Animator::SetCullingMode(int32_t mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        RebuildVisibility();
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    m_HasTransformHierarchy = value;
    ClearBindings();
}

// ---- Visibility

void Animator::RemoveRendererListeners()
{
    for (InstanceID id : m_TrackedRenderers)
        if (Object* renderer = PPtr<Object>::FromInstanceID(id))
            renderer->RemoveEvent(&OnRendererEvent, this);
    m_TrackedRenderers.clear();
}

void Animator::RebuildVisibility()
{
    RemoveRendererListeners();
    m_Visible = true;
    if (m_CullingMode == kAnimatorCullAlwaysAnimate || GetGameObjectPtr() == nullptr)
        return;
    dynamic_array<Component*> renderers(kMemTempAlloc);
    GetGameObject().GetComponentsInChildren(false, *TypeOf<Renderer>(), renderers);
    bool visible = false;
    for (Component* component : renderers)
    {
        Renderer& renderer = *static_cast<Renderer*>(component);
        renderer.AddEvent(&OnRendererEvent, this);
        m_TrackedRenderers.push_back(renderer.GetInstanceID());
        visible = visible || (renderer.IsInScene() && renderer.IsVisibleInScene());
    }
    m_Visible = visible;
}

void Animator::OnRendererEvent(void* userData, Object* sender, int32_t kind)
{
    Animator& self = *static_cast<Animator*>(userData);
    if (kind == 2)
    {
        // The renderer is going: it no longer counts and needs no unsubscription.
        for (size_t i = 0; i < self.m_TrackedRenderers.size(); ++i)
            if (self.m_TrackedRenderers[i] == sender->GetInstanceID())
            {
                self.m_TrackedRenderers.erase(self.m_TrackedRenderers.begin() + i);
                break;
            }
    }
    if (kind != 0 && kind != 1 && kind != 2)
        return;
    bool visible = false;
    for (InstanceID id : self.m_TrackedRenderers)
    {
        Object* object = PPtr<Object>::FromInstanceID(id);
        if (object == nullptr || object == sender)
        {
            visible = visible || (object == sender && kind == 0);
            continue;
        }
        const Renderer& renderer = *static_cast<const Renderer*>(object);
        visible = visible || (renderer.IsInScene() && renderer.IsVisibleInScene());
    }
    self.m_Visible = self.m_CullingMode == kAnimatorCullAlwaysAnimate || visible;
}

// ---- Transform changes

void Animator::OnTransformChanged(int mask)
{
    if (!m_AvatarSet.initialized || m_AvatarSet.memory == nullptr)
        return;
    Transform* own = OwnTransform();
    if (own == nullptr)
        return;
    xform& root = m_AvatarSet.memory->m_AvatarX;
    const bool position = (mask & kPositionChanged) != 0;
    const bool rotation = (mask & kRotationChanged) != 0;
    if (position)
    {
        const Vector3f p = own->GetPosition();
        root.t = float3(p.x, p.y, p.z);
    }
    if (rotation)
    {
        const Quaternionf q = own->GetRotation();
        root.q = float4(q.x, q.y, q.z, q.w);
    }
    if ((mask & kScaleChanged) != 0)
    {
        const Vector3f s = own->GetLossyScale();
        root.s = float3(s.x, s.y, s.z);
    }
}

Transform* Animator::OwnTransform() const
{
    return GetGameObjectPtr() != nullptr ? static_cast<Transform*>(GetGameObject().FindTransform()) : nullptr;
}

// ---- Script operations

std::vector<AnimatorControllerPlayable*>* Animator::ControllerPlayables()
{
    if (!m_GraphHandle.IsValid())
        return nullptr;
    if (!m_ControllerPlayables.empty())
        return &m_ControllerPlayables;
    Playable* root = m_GraphHandle.GetPlayable();
    if (root != nullptr && root->GetKind() == kPlayableKindAnimation)
        static_cast<AnimationPlayable*>(root)->CollectControllerPlayables(m_ControllerPlayables);
    return &m_ControllerPlayables;
}

AnimatorControllerPlayable* Animator::FirstControllerPlayable()
{
    std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables();
    return playables != nullptr && !playables->empty() ? playables->front() : nullptr;
}

int32_t Animator::SetFloat(uint32_t id, float value)
{
    std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables();
    if (playables == nullptr)
        return kParameterNoPlayable;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : *playables)
        result |= playable->SetFloat(id, value);
    return result;
}

int32_t Animator::SetFloatDamped(uint32_t id, float value, float dampTime, float deltaTime)
{
    std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables();
    if (playables == nullptr)
        return kParameterNoPlayable;
    if (dampTime > 0.0f)
    {
        // The last playable read wins, as the writes below make them agree again.
        float current = 0.0f;
        for (AnimatorControllerPlayable* playable : *playables)
            playable->GetFloat(id, current);
        const double delta = std::fabs(double(deltaTime));
        value = float(double(current) + (double(value) - double(current)) * delta / (delta + double(dampTime)));
    }
    if (playables->empty())
        return kParameterNoPlayable;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : *playables)
        result |= playable->SetFloat(id, value);
    return result;
}

int32_t Animator::GetFloat(uint32_t id, float& value)
{
    value = 0.0f;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetFloat(id, value) : kParameterNoPlayable;
}

int32_t Animator::SetBool(uint32_t id, bool value)
{
    std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables();
    if (playables == nullptr)
        return kParameterNoPlayable;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : *playables)
        result |= playable->SetBool(id, value);
    return result;
}

int32_t Animator::GetBool(uint32_t id, bool& value)
{
    value = false;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetBool(id, value) : kParameterNoPlayable;
}

int32_t Animator::SetInteger(uint32_t id, int32_t value)
{
    std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables();
    if (playables == nullptr)
        return kParameterNoPlayable;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : *playables)
        result |= playable->SetInteger(id, value);
    return result;
}

int32_t Animator::GetInteger(uint32_t id, int32_t& value)
{
    value = 0;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetInteger(id, value) : kParameterNoPlayable;
}

bool Animator::IsParameterControlledByCurve(uint32_t id)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->IsParameterControlledByCurve(id) == kParameterCurveDriven;
}

std::vector<AnimatorControllerParameter> Animator::GetParameters()
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetParameters() : std::vector<AnimatorControllerParameter>();
}

core::string Animator::ResolveHash(uint32_t hash) const
{
    return m_ControllerPlayable != nullptr ? m_ControllerPlayable->ResolveHash(hash) : core::string();
}

int32_t Animator::GetLayerCount()
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerCount() : 0;
}

core::string Animator::GetLayerName(int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerName(layer) : core::string();
}

int32_t Animator::GetLayerIndex(const char* name)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerIndex(name) : -1;
}

float Animator::GetLayerWeight(int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerWeight(layer) : -1.0f;
}

void Animator::SetLayerWeight(int32_t layer, float weight)
{
    if (std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables())
        for (AnimatorControllerPlayable* playable : *playables)
            playable->SetLayerWeight(layer, weight);
}

bool Animator::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->GetAnimatorStateInfo(layer, which, info);
}

bool Animator::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->GetAnimatorTransitionInfo(layer, info);
}

bool Animator::IsInTransition(int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->IsInTransition(layer);
}

bool Animator::HasState(int32_t layer, uint32_t stateId)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->HasState(layer, stateId);
}

int32_t Animator::GetAnimatorClipInfoCount(int32_t layer, bool current)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetAnimatorClipInfoCount(layer, current) : 0;
}

bool Animator::GetAnimatorClipInfo(int32_t layer, bool current, std::vector<AnimatorClipInfo>& infos)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->GetAnimatorClipInfo(layer, current, infos);
}

// The behaviours are listed (copied where not shared) on the first ask, for this Animator; the
// list stays until the bindings are cleared.
MonoBehaviour* Animator::GetBehaviour(ScriptingClassPtr klass)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    if (playable == nullptr)
        return nullptr;
    playable->InstantiateBehaviours(this);
    return playable->GetBehaviour(klass);
}

std::vector<InstanceID> Animator::GetBehaviours(ScriptingClassPtr klass)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    if (playable == nullptr)
        return {};
    playable->InstantiateBehaviours(this);
    return playable->GetBehaviours(klass);
}

void Animator::CrossFade(int32_t layer, uint32_t stateId, float normalizedTime, float duration)
{
    if (GetRuntimeAnimatorController() == nullptr || m_ControllerPlayable == nullptr)
        return;
    if (std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables())
        for (AnimatorControllerPlayable* playable : *playables)
            playable->CrossFade(stateId, duration, layer, normalizedTime);
}

void Animator::CrossFadeInFixedTime(int32_t layer, uint32_t stateId, float fixedTime, float duration)
{
    if (GetRuntimeAnimatorController() == nullptr || m_ControllerPlayable == nullptr)
        return;
    if (std::vector<AnimatorControllerPlayable*>* playables = ControllerPlayables())
        for (AnimatorControllerPlayable* playable : *playables)
            playable->CrossFadeInFixedTime(stateId, duration, layer, fixedTime);
}

void Animator::Update(float)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    PrepareForEvaluation();
}

core::string Animator::GetStats()
{
    PrepareForEvaluation();
    if (!IsInitialized())
        return "Not initialized";
    if (m_Clips.empty())
        RefreshClipList();
    AnimationClipStats sum;
    for (InstanceID id : m_Clips)
    {
        AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(id);
        if (clip == nullptr)
            continue;
        AnimationClipStats stats;
        clip->GetStatistics(stats);
        sum.positionCurves += stats.positionCurves;
        sum.quaternionCurves += stats.quaternionCurves;
        sum.eulerCurves += stats.eulerCurves;
        sum.scaleCurves += stats.scaleCurves;
        sum.muscleCurves += stats.muscleCurves;
        sum.genericCurves += stats.genericCurves;
        sum.pptrCurves += stats.pptrCurves;
        sum.totalCurves += stats.totalCurves;
        sum.constantCurves += stats.constantCurves;
        sum.denseCurves += stats.denseCurves;
        sum.streamCurves += stats.streamCurves;
    }
    const auto percent = [&sum](int32_t count) {
        return sum.totalCurves > 0 ? double(count) / double(sum.totalCurves) * 100.0 : 0.0;
    };
    return Format("Clip Count: %d\n", int(m_Clips.size())) +
           Format("Curves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n", sum.positionCurves,
                  sum.quaternionCurves, sum.eulerCurves, sum.scaleCurves, sum.muscleCurves, sum.genericCurves,
                  sum.pptrCurves) +
           Format("Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n", sum.totalCurves,
                  sum.constantCurves, percent(sum.constantCurves), sum.denseCurves, percent(sum.denseCurves),
                  sum.streamCurves, percent(sum.streamCurves));
}

void Animator::SetSpeed(float speed)
{
    if (m_RecorderMode == kRecorderIdle && !(speed >= 0.0f))
        speed = 0.0f;
    m_Speed = speed;
    // Recording backwards rewinds through the recording instead of running the state machines.
    if (GetRuntimeAnimatorController() != nullptr && m_ControllerPlayable != nullptr &&
        m_ControllerPlayable->GetMemory() != nullptr)
        m_ControllerPlayable->GetMemory()->m_InPlayback = m_RecorderMode == kRecorderRecording && speed < 0.0f;
}

void Animator::StartRecording(int32_t)
{
    // Recording needs an initialized Animator and the recorder's frames, which come with the
    // batched update; until then nothing starts and the mode stays as it is.
}

void Animator::StopRecording()
{
    if (m_RecorderMode == kRecorderRecording)
        m_RecorderMode = kRecorderIdle;
}

// While playing back the controller holds its state machines still.
void Animator::StartPlayback()
{
    if (m_RecorderMode == kRecorderRecording)
        return;
    m_RecorderMode = kRecorderPlayback;
    if (m_ControllerPlayable != nullptr && m_ControllerPlayable->GetMemory() != nullptr)
        m_ControllerPlayable->GetMemory()->m_InPlayback = true;
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderIdle;
    if (m_Speed < 0.0f)
        m_Speed = 0.0f;
    if (m_ControllerPlayable != nullptr && m_ControllerPlayable->GetMemory() != nullptr)
        m_ControllerPlayable->GetMemory()->m_InPlayback = false;
}

void Animator::SetPlaybackTime(float)
{
    if (m_RecorderMode != kRecorderPlayback)
        return;
    PrepareForEvaluation();
    m_PlaybackTime = 0.0f;
}
