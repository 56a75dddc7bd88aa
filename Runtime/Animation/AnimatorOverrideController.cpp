/*
 * Answers the controller queries by asking the overridden controller and replacing the clips that
 * have a pair. Each forwarding query opens an OverrideForward, and an overridden controller that
 * is itself an override controller opens another, so a chain is walked by recursion up to a fixed
 * depth. The animation set is a cache over the controller's constant and the effective clips; once
 * dropped, it is built again by GetAnimationSetBindings. Changes to the overridden controller or a
 * used clip arrive at one handler, which passes them on to this object's own users.
 */
#include "Runtime/Animation/AnimatorOverrideController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"

namespace
{
// A file may hold a chain of override controllers (or a loop); the forwarding queries recurse
// along it, so each thread's depth is bounded. Loops back to an override are refused when it
// wakes; this also stops a loop among controllers not yet awake.
constexpr int kMaxOverrideChain = 64;
thread_local int t_OverrideForwardDepth = 0;

// Counts one forwarding step for as long as it lives, so it must be a named local that outlives
// the forwarded call. With the bound of 64, the 65th nested step gets null and its query answers
// as if there were no controller.
struct OverrideForward
{
    OverrideForward() { ++t_OverrideForwardDepth; }
    ~OverrideForward() { --t_OverrideForwardDepth; }
    // A copy would count down a second time without having counted up.
    OverrideForward(const OverrideForward&) = delete;
    OverrideForward& operator=(const OverrideForward&) = delete;
    // The overridden controller, or null past the bound.
    RuntimeAnimatorController* Resolve(const PPtr<RuntimeAnimatorController>& controller) const
    {
        return t_OverrideForwardDepth <= kMaxOverrideChain ? static_cast<RuntimeAnimatorController*>(controller)
                                                           : nullptr;
    }
};
} // namespace

void* AnimatorOverrideController::LabelAllocator::Allocate(size_t size, size_t alignment)
{
    return AllocateWithLabel(size, m_Label, int(alignment), __FILE__, __LINE__);
}

void AnimatorOverrideController::LabelAllocator::Deallocate(void* block)
{
    if (block != nullptr)
        FreeWithLabel(block, m_Label);
}

AnimatorOverrideController::AnimatorOverrideController(MemoryLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Allocator(label), m_ControllerLink(this)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    // A virtual call in a destructor stops at this class, so a derived ClearAnimationSet does not
    // run from here. m_Allocator, which frees the set, is still alive in the body.
    ClearAnimationSet();
}

void AnimatorOverrideController::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    for (const MessageIdentifier* message :
         {&kOnDidModifyAnimatorController, &kOnDidModifyMotion, &kOnDidDeleteMotion})
        handler.RegisterMessageCallback(s_TypeRecord, *message, &OnControllerOrClipChanged, nullptr);
}

// Drops the set before telling the users, so one that asks for bindings from within the message
// gets a new set. Nothing is rebuilt here.
void AnimatorOverrideController::OnControllerOrClipChanged(Object* receiver, int, MessageData&)
{
    AnimatorOverrideController& self = *static_cast<AnimatorOverrideController*>(receiver);
    self.ClearAnimationSet();
    self.NotifyUsers();
}

void AnimatorOverrideController::NotifyUsers()
{
    m_UserList.SendMessage(kOnDidModifyAnimatorController);
}

// Leaves one link, or none when the reference does not resolve. Clearing first keeps repeated
// calls from adding up links.
void AnimatorOverrideController::LinkController()
{
    m_ControllerLink.Clear();
    if (RuntimeAnimatorController* controller = m_Controller)
        m_ControllerLink.AddLink(controller->GetUserList());
}

// With A over B over A, a call on A sees B at step 0 and itself at step 1, and returns true. A
// loop that does not pass through this object, such as A over B over B, is caught by the count at
// step 65. A chain that ends in nothing or, within the bound, in a plain controller returns false.
bool AnimatorOverrideController::ControllerChainLeadsBackToSelf() const
{
    RuntimeAnimatorController* controller = m_Controller;
    for (int steps = 0; controller != nullptr; ++steps)
    {
        if (controller == this || steps > kMaxOverrideChain)
            return true;
        if (!controller->GetTypeRecord()->IsDerivedFrom(s_TypeRecord))
            return false;
        controller = static_cast<AnimatorOverrideController*>(controller)->m_Controller;
    }
    return false;
}

void AnimatorOverrideController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    RuntimeAnimatorController::AwakeFromLoad(mode);
    // Linked into its own user list, a change message would go round the loop until the stack
    // ran out.
    if (ControllerChainLeadsBackToSelf())
    {
        ReportLogMessage(Format("AnimatorOverrideController '%s' overrides a controller chain that leads back to "
                                "itself; it has no controller.",
                                GetName()),
                         0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        m_Controller = PPtr<RuntimeAnimatorController>();
    }
    // Has to follow the loop check, which may have emptied the reference.
    LinkController();
    NotifyUsers();
    // A user that asked for bindings while handling the message has already had the set built.
    if (m_AnimationSet == nullptr)
        BuildAnimationSet();
}

void AnimatorOverrideController::CleanupOnMainThread()
{
    // The users are told while m_UserList still holds them; with the list cleared first, the
    // message would reach nobody.
    m_ControllerLink.Clear();
    NotifyUsers();
    m_ClipsUsed.Clear();
    m_UserList.Clear();
    RuntimeAnimatorController::CleanupOnMainThread();
}

const ControllerConstant* AnimatorOverrideController::GetControllerConstant(bool build)
{
    const OverrideForward forward;
    RuntimeAnimatorController* controller = forward.Resolve(m_Controller);
    return controller != nullptr ? controller->GetControllerConstant(build) : nullptr;
}

// Null when the controller or its constant does not resolve. ClearAnimationSet destroys the set,
// so a caller must not keep the pointer across a change.
const AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    if (m_AnimationSet == nullptr)
        BuildAnimationSet();
    return m_AnimationSet;
}

// With two pairs for one original, which AppendPair can add, the first wins. The result points
// into m_Clips, so adding a pair may leave it dangling.
AnimationClipOverride* AnimatorOverrideController::FindPair(InstanceID original)
{
    for (AnimationClipOverride& pair : m_Clips)
        if (pair.m_OriginalClip.GetInstanceID() == original)
            return &pair;
    return nullptr;
}

// With clips {10, 11, 12} and the pair {10, 20} the answer is {20, 11, 12}; once clip 20 is gone
// it is {10, 11, 12}. Below another override controller's answer, a pair has to name the clip that
// controller puts out, not the one it replaced.
dynamic_array<InstanceID> AnimatorOverrideController::GetAnimationClips()
{
    m_EffectiveClips.clear();
    const OverrideForward forward;
    if (RuntimeAnimatorController* controller = forward.Resolve(m_Controller))
        for (InstanceID id : controller->GetAnimationClips())
        {
            const AnimationClipOverride* pair = FindPair(id);
            const bool overridden =
                pair != nullptr && static_cast<AnimationClip*>(pair->m_OverrideClip) != nullptr;
            m_EffectiveClips.push_back(overridden ? pair->m_OverrideClip.GetInstanceID() : id);
        }
    return m_EffectiveClips;
}

// Keeps the id of an override that no longer resolves: clips {10, 11} with the pair {10, 20} give
// {20, 11} whether or not clip 20 exists.
void AnimatorOverrideController::CollectAnimationClips(dynamic_array<InstanceID>& clips)
{
    clips.clear();
    const OverrideForward forward;
    if (RuntimeAnimatorController* controller = forward.Resolve(m_Controller))
        for (InstanceID id : controller->GetAnimationClips())
        {
            const AnimationClipOverride* pair = FindPair(id);
            clips.push_back(pair != nullptr ? pair->m_OverrideClip.GetInstanceID() : id);
        }
}

void AnimatorOverrideController::BuildAnimationSet()
{
    // Dropped first, so a build that stops early leaves no set rather than an outdated one.
    ClearAnimationSet();
    RuntimeAnimatorController* controller = m_Controller;
    const ControllerConstant* constant =
        controller != nullptr ? controller->GetControllerConstant(true) : nullptr;
    // The pairs stay when the controller does not resolve yet: they are built into a set once
    // it does (the next use, or the controller's change message).
    if (constant == nullptr)
        return;
    RegisterClipUsers();
    const dynamic_array<InstanceID> clips = GetAnimationClips();
    m_AnimationSet =
        CreateAnimationSetBindingsFromClipList(constant, clips.data(), uint32_t(clips.size()), m_Allocator);
    AnimationSetChanged();
}

void AnimatorOverrideController::ClearAnimationSet()
{
    if (m_AnimationSet != nullptr)
    {
        DestroyAnimationSetBindings(m_AnimationSet, m_Allocator);
        AnimationSetChanged();
    }
    m_AnimationSet = nullptr;
}

void AnimatorOverrideController::SetController(InstanceID id)
{
    // An id that finds no object either way has no type to check and is stored all the same, so it
    // may resolve later. Id 0 empties the reference.
    Object* target = Object::IDToPointer(id);
    if (target == nullptr && id != 0)
        target = PPtr<Object>::FromInstanceID(id);
    if (target != nullptr && target->GetTypeRecord()->IsDerivedFrom(s_TypeRecord))
    {
        const core::string message = Format("Cannot nest AnimatorOverrideController '%s' with '%s'.",
                                            static_cast<NamedObject*>(target)->GetName(), GetName());
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    if (id == m_Controller.GetInstanceID())
        return;
    m_ControllerLink.Clear();
    m_Controller = PPtr<RuntimeAnimatorController>::FromInstanceID(id);
    LinkController();
    // The set was built over the former controller's constant, so it goes before the users hear of
    // the change.
    ClearAnimationSet();
    NotifyUsers();
}

// Names need not be unique: of two clips called "walk" the first in the controller's list is
// found. Clips that do not resolve are skipped.
AnimationClip* AnimatorOverrideController::FindOriginalClip(const core::string& name)
{
    const OverrideForward forward;
    RuntimeAnimatorController* controller = forward.Resolve(m_Controller);
    if (controller == nullptr)
        return nullptr;
    for (InstanceID id : controller->GetAnimationClips())
        if (AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(id))
            if (name == clip->GetName())
                return clip;
    return nullptr;
}

// An unknown name changes nothing and sends no message. An existing pair is updated in place, so
// calls for the same original do not pile up pairs.
void AnimatorOverrideController::SetClipByName(const core::string& name, InstanceID overrideClip, bool notify)
{
    AnimationClip* original = FindOriginalClip(name);
    if (original == nullptr)
        return;
    if (AnimationClipOverride* pair = FindPair(original->GetInstanceID()))
        pair->m_OverrideClip = PPtr<AnimationClip>::FromInstanceID(overrideClip);
    else
        m_Clips.push_back({PPtr<AnimationClip>(original), PPtr<AnimationClip>::FromInstanceID(overrideClip)});
    if (notify)
        ClearAnimationSet();
    NotifyUsers();
}

// The id serves only to find the name, so giving the second of two clips with the same name sets
// the pair of the first.
void AnimatorOverrideController::SetClip(InstanceID originalClip, InstanceID overrideClip, bool notify)
{
    if (AnimationClip* original = PPtr<AnimationClip>::FromInstanceID(originalClip))
        SetClipByName(original->GetName(), overrideClip, notify);
}

// Returns 0 for an unknown name and the original's id when it has no pair. With the pair {10, 20}
// the answer is 20, except that it is 10 when clip 20 is gone and effective is true.
InstanceID AnimatorOverrideController::GetClipByName(const core::string& name, bool effective)
{
    AnimationClip* original = FindOriginalClip(name);
    if (original == nullptr)
        return 0;
    const AnimationClipOverride* pair = FindPair(original->GetInstanceID());
    if (pair == nullptr)
        return original->GetInstanceID();
    if (!effective)
        return pair->m_OverrideClip.GetInstanceID();
    return static_cast<AnimationClip*>(pair->m_OverrideClip) != nullptr ? pair->m_OverrideClip.GetInstanceID()
                                                                        : original->GetInstanceID();
}

InstanceID AnimatorOverrideController::GetClip(InstanceID originalClip, bool effective)
{
    AnimationClip* original = PPtr<AnimationClip>::FromInstanceID(originalClip);
    return original != nullptr ? GetClipByName(original->GetName(), effective) : 0;
}

// AppendPair and SetStoredController neither drop the set nor tell the users; this does both.
void AnimatorOverrideController::SetDirty()
{
    ClearAnimationSet();
    NotifyUsers();
}

// The type is tested before the count, so a plain controller behind 65 override controllers is
// still found, while a 66th override controller ends the search with null.
RuntimeAnimatorController*
AnimatorOverrideController::GetEffectiveController(RuntimeAnimatorController* controller)
{
    // Nesting is refused when set, but a file may still hold a chain (or a loop, which ends in
    // nothing rather than running forever).
    for (int steps = 0; controller != nullptr; ++steps)
    {
        if (!controller->GetTypeRecord()->IsDerivedFrom(s_TypeRecord))
            return controller;
        if (steps > kMaxOverrideChain)
            return nullptr;
        controller = static_cast<AnimatorOverrideController*>(controller)->m_Controller;
    }
    return nullptr;
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AnimatorOverrideController, "AnimatorOverrideController")

core::string AnimatorOverrideController::LookupName(uint32_t id)
{
    const OverrideForward forward;
    RuntimeAnimatorController* controller = forward.Resolve(m_Controller);
    return controller != nullptr ? controller->LookupName(id) : core::string();
}

const dynamic_array<PPtr<MonoBehaviour>>& AnimatorOverrideController::GetBehaviourList()
{
    // Returned by reference, so the empty list has to outlive the call.
    static const dynamic_array<PPtr<MonoBehaviour>> s_None(kMemDynamicArray);
    const OverrideForward forward;
    RuntimeAnimatorController* controller = forward.Resolve(m_Controller);
    return controller != nullptr ? controller->GetBehaviourList() : s_None;
}

const StateMachineBehaviourTable& AnimatorOverrideController::GetBehaviourTable()
{
    static const StateMachineBehaviourTable s_None;
    const OverrideForward forward;
    RuntimeAnimatorController* controller = forward.Resolve(m_Controller);
    return controller != nullptr ? controller->GetBehaviourTable() : s_None;
}

// Only a resolved controller can answer false; without one, or past the depth bound, the result is
// true.
bool AnimatorOverrideController::IsMultiThreaded()
{
    const OverrideForward forward;
    RuntimeAnimatorController* controller = forward.Resolve(m_Controller);
    return controller == nullptr || controller->IsMultiThreaded();
}
