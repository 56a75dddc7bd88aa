// The animation events of one Animator's step: the state job (a worker) gathers a record per clip
// that played, the main thread fires the events each clip crossed. The list is a temporary job
// block: it is freed by the firing of the same pass, fired or not.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Objects/PPtr.h"

#include <algorithm>
#include <vector>

void Animator::GatherAnimationEvents()
{
    // An event handler that steps this Animator again must not refill the list being fired.
    if (m_FiringEvents)
        return;
    Playable* root = m_GraphHandle.IsValid() ? m_GraphHandle.GetPlayable() : nullptr;
    if (root == nullptr || root->GetKind() != kPlayableKindAnimation)
        return;
    std::vector<AnimationClipEventRecord> gathered;
    static_cast<AnimationPlayable*>(root)->CollectAnimationEvents(1.0f, gathered);
    m_AnimationEvents.assign(gathered.data(), gathered.data() + gathered.size());
}

void Animator::NoteGraphEvents()
{
    if (!m_EventsSeenPending)
        return;
    m_EventsSeenPending = false;
    Playable* root = m_GraphHandle.IsValid() ? m_GraphHandle.GetPlayable() : nullptr;
    if (root == nullptr || root->GetKind() != kPlayableKindAnimation)
    {
        m_GraphEventFree = true;
        return;
    }
    // A graph whose clips hold no events gathers none, whatever its weights and times.
    std::vector<AnimationClip*> clips;
    static_cast<AnimationPlayable*>(root)->CollectAnimationClips(clips);
    m_GraphEventFree = std::none_of(clips.begin(), clips.end(),
                                    [](const AnimationClip* clip) { return clip != nullptr && !clip->m_Events.empty(); });
}

bool Animator::EventsCannotFire()
{
    if (m_HasStateMachineBehaviours && HasBehaviourObjects())
        return false;
    if (!m_FireEvents)
        return true;
    const Playable* root = m_GraphHandle.IsValid() ? m_GraphHandle.GetPlayable() : nullptr;
    return m_GraphEventFree && !m_EventsSeenPending && m_EventsSeenRoot == root &&
           m_EventsSeenGeneration == GetPlayableContentGeneration();
}

void Animator::FireAnimationEvents()
{
    // Most steps cross no event: nothing to fire and no block to free.
    if (m_FiringEvents || m_AnimationEvents.empty())
        return;
    m_FiringEvents = true;
    dynamic_array<AnimationClipEventRecord> events(kMemTempJobAlloc);
    events.swap(m_AnimationEvents);
    if (m_FireEvents && m_GraphHandle.IsValid())
    {
        for (size_t i = 0; i < events.size() && IsInitialized(); ++i)
        {
            const AnimationClipEventRecord& record = events[i];
            // A handler may have destroyed a clip: each record resolves its clip again.
            AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(record.m_ClipInfo.m_ClipInstanceID);
            if (clip == nullptr)
                continue;
            AnimatorStateInfo state = record.m_StateInfo;
            AnimatorClipInfo clipInfo = record.m_ClipInfo;
            // Backwards playback gathers a current time below the previous one.
            clip->FireAnimationEvents(record.m_PreviousTime, record.m_Time, *this, &state, &clipInfo,
                                      record.m_Time < record.m_PreviousTime);
        }
    }
    events.clear_dealloc();
    m_FiringEvents = false;
}
