/*
 * Keeps a controller's animation set in step with its constant and clips. The set is built when
 * the controller awakes, dropped when a clip it uses is destroyed and built again by the next
 * GetAnimationSetBindings. It shares one arena with the constant, so it has to be destroyed before
 * that arena is released. AnimationSetChanged is called whenever a set is built or dropped.
 */
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"

AnimatorController::AnimatorController(MemoryLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Arena(kArenaChunkSize)
{
}

AnimatorController::~AnimatorController()
{
    // This may follow CleanupOnMainThread; the set pointer is null by then, so no set is destroyed
    // twice.
    ReleaseArena();
}

void AnimatorController::InitializeClass()
{
    RegisterStateMachineBehaviourMessages();
    MessageHandler& handler = GetMessageHandler();
    // A modified clip leaves the set in place; the news is only passed on, as a change of the
    // controller.
    handler.RegisterMessageCallback(
        s_TypeRecord, kOnDidModifyMotion,
        [](Object* receiver, int, MessageData&) {
            static_cast<AnimatorController*>(receiver)->NotifyControllerUsers(kOnDidModifyAnimatorController);
        },
        nullptr);
    handler.RegisterMessageCallback(
        s_TypeRecord, kOnDidDeleteMotion,
        [](Object* receiver, int, MessageData&) {
            // The set holds the clip's pointer: it goes now, and is built again once the clip is
            // gone (it is still being destroyed while this runs).
            auto& controller = *static_cast<AnimatorController*>(receiver);
            // With several clips destroyed in a row, the first drops the set and the others find
            // none; the flag stays up, so one rebuild serves them all.
            if (controller.m_AnimationSet != nullptr)
            {
                DestroyAnimationSetBindings(controller.m_AnimationSet, controller.m_Arena);
                controller.m_AnimationSet = nullptr;
                controller.m_RebuildAnimationSet = true;
                controller.AnimationSetChanged();
            }
            controller.NotifyControllerUsers(kOnDidModifyAnimatorController);
        },
        nullptr);
}

const AnimationSetBindings* AnimatorController::GetAnimationSetBindings()
{
    // The flag goes up only when a destroyed clip took the set away, so a controller that has not
    // awoken returns null here and does not build early.
    if (m_RebuildAnimationSet && m_AnimationSet == nullptr && m_Controller != nullptr)
    {
        // Lowered before the build, so that one yielding null is not tried again at every ask.
        m_RebuildAnimationSet = false;
        RegisterClipUsers();
        const dynamic_array<InstanceID> clips = GetAnimationClips();
        m_AnimationSet = CreateAnimationSetBindingsFromClipList(m_Controller, clips.data(),
                                                                static_cast<uint32_t>(clips.size()), m_Arena);
        AnimationSetChanged();
    }
    return m_AnimationSet;
}

void AnimatorController::ReleaseArena()
{
    if (m_AnimationSet != nullptr)
    {
        DestroyAnimationSetBindings(m_AnimationSet, m_Arena);
        AnimationSetChanged();
    }
    m_AnimationSet = nullptr;
    // A flag left up would make the next ask build a set over whatever constant BuildConstant puts
    // in the arena, without an awake.
    m_RebuildAnimationSet = false;
    m_Controller = nullptr;
    m_Arena.Release();
}

void AnimatorController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    RuntimeAnimatorController::AwakeFromLoad(mode);
    // A second awake with a set in place neither registers with the clips nor builds again.
    if (m_AnimationSet != nullptr || m_Controller == nullptr)
        return;
    RegisterClipUsers();
    const dynamic_array<InstanceID> clips = GetAnimationClips();
    m_AnimationSet =
        CreateAnimationSetBindingsFromClipList(m_Controller, clips.data(), static_cast<uint32_t>(clips.size()), m_Arena);
    AnimationSetChanged();
}

void AnimatorController::CleanupOnMainThread()
{
    ReleaseArena();
    m_TOS.clear();
    m_AnimationClips.clear();
    m_AnimationClips.shrink_to_fit();
    m_StateMachineBehaviours.clear();
    m_StateMachineBehaviours.shrink_to_fit();
    m_BehaviourTable.m_StateMachineBehaviourIndices.clear();
    m_BehaviourTable.m_StateMachineBehaviourIndices.shrink_to_fit();
    m_BehaviourTable.m_StateMachineBehaviourRanges.clear();
    // True is the member's default, so a cleaned controller matches a new one here.
    m_MultiThreadedStateMachine = true;
    RuntimeAnimatorController::CleanupOnMainThread();
}

// The argument is ignored because nothing is built on demand: the constant comes from a read or
// from BuildConstant, and is null before that.
const ControllerConstant* AnimatorController::GetControllerConstant(bool)
{
    return m_Controller;
}

// One id per entry in stored order, repeats included, because the constant's blend tree leaves
// refer to clips by position.
dynamic_array<InstanceID> AnimatorController::GetAnimationClips()
{
    dynamic_array<InstanceID> ids(m_AnimationClips.get_memory_label());
    for (const PPtr<AnimationClip>& clip : m_AnimationClips)
        ids.push_back(clip.GetInstanceID());
    return ids;
}

core::string AnimatorController::LookupName(uint32_t id)
{
    // Uses find because operator[] would add an empty name for each unknown id; an unknown id
    // gives an empty string.
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : core::string();
}

// Replaces the list only; a set that is already built keeps the clips it was built from.
void AnimatorController::SetAnimationClips(const dynamic_array<InstanceID>& clips)
{
    m_AnimationClips.clear();
    for (InstanceID id : clips)
        m_AnimationClips.push_back(PPtr<AnimationClip>::FromInstanceID(id));
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AnimatorController, "AnimatorController")
