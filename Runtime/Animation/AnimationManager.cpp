#include "Runtime/Animation/AnimationManager.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/TimeManager.h"

namespace
{
AnimationManager* s_Manager = nullptr;

// The legacy animation's two slots of the frame: the fixed step's (components that animate
// physics) and the frame's; one pass picks its list by the time manager's phase.
constexpr int kFixedAnimationSlot = PlayerLoopSlotOfHook("AnimationManager::UpdateHook", 0);
constexpr int kFrameAnimationSlot = PlayerLoopSlotOfHook("AnimationManager::UpdateHook", 1);
static_assert(kFixedAnimationSlot == 37 && kFrameAnimationSlot == 55);

void AnimationManagerUpdateHook()
{
    AnimationManager::UpdateHook();
}

AnimationSecondaryInterface* s_NetworkState = nullptr;

// A peer's record count is no bound on the component's states.
int ClampedNetworkStateCount(AnimationSecondaryInterface& network, Animation& animation, int count)
{
    const int states = network.GetStateCount(animation);
    return count < 0 ? 0 : (count > states ? states : count);
}
} // namespace

int AnimationSecondaryInterface::GetStateCount(Animation& animation)
{
    return animation.GetStateCount();
}

void AnimationSecondaryInterface::ReadStates(Animation& animation, AnimationNetworkState* records, int count)
{
    count = ClampedNetworkStateCount(*this, animation, count);
    for (int i = 0; i < count; ++i)
    {
        AnimationState& state = *animation.GetStateAtIndex(i);
        records[i].enabled = state.GetEnabled();
        records[i].weight = state.GetWeight();
        records[i].time = float(state.GetTime());
    }
}

void AnimationSecondaryInterface::WriteStates(Animation& animation, const AnimationNetworkState* records, int count)
{
    count = ClampedNetworkStateCount(*this, animation, count);
    for (int i = 0; i < count; ++i)
    {
        AnimationState& state = *animation.GetStateAtIndex(i);
        state.SetEnabled(records[i].enabled);
        state.SetWeightDirect(records[i].weight);
        state.SetTime(records[i].time);
    }
}

AnimationNetworkStateInterface* GetAnimationNetworkStateInterface()
{
    return GetAnimationSecondaryInterface();
}

void SetAnimationNetworkStateInterface(AnimationNetworkStateInterface* value)
{
    SetAnimationSecondaryInterface(value);
}

void AnimationManager::UpdateHook()
{
    if (s_Manager != nullptr && IsWorldPlayingThisFrame())
        s_Manager->Update();
}

AnimationManager::AnimationManager()
{
    m_FixedList.InitializeAsListHead();
    m_UpdateList.InitializeAsListHead();
}

AnimationManager::~AnimationManager()
{
    while (m_FixedList.GetNext() != &m_FixedList)
        m_FixedList.GetNext()->Unlink();
    while (m_UpdateList.GetNext() != &m_UpdateList)
        m_UpdateList.GetNext()->Unlink();
    m_FixedList.Unlink();
    m_UpdateList.Unlink();
}

void AnimationManager::Create()
{
    if (s_Manager == nullptr)
        s_Manager = NIMBO_NEW(AnimationManager, kMemAnimation);
    GetPlayerLoopHooks()[kFixedAnimationSlot] = &AnimationManagerUpdateHook;
    GetPlayerLoopHooks()[kFrameAnimationSlot] = &AnimationManagerUpdateHook;
    if (s_NetworkState == nullptr)
        s_NetworkState = NIMBO_NEW(AnimationSecondaryInterface, kMemAnimation);
    SetAnimationNetworkStateInterface(s_NetworkState);
}

void AnimationManager::Destroy()
{
    for (int slot : {kFixedAnimationSlot, kFrameAnimationSlot})
        if (GetPlayerLoopHooks()[slot] == &AnimationManagerUpdateHook)
            GetPlayerLoopHooks()[slot] = nullptr;
    if (s_Manager != nullptr)
        NIMBO_DELETE(s_Manager, kMemAnimation);
    s_Manager = nullptr;
    if (GetAnimationNetworkStateInterface() == s_NetworkState)
        SetAnimationNetworkStateInterface(nullptr);
    if (s_NetworkState != nullptr)
        NIMBO_DELETE(s_NetworkState, kMemAnimation);
    s_NetworkState = nullptr;
}

AnimationManager* GetAnimationManagerPtr()
{
    return s_Manager;
}

void AnimationManager::Update()
{
    const TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetCurTime() : 0.0;
    UpdateList(time != nullptr && time->IsInsideFixedStep() ? m_FixedList : m_UpdateList, now);
}

void AnimationManager::UpdateList(IntrusiveListNode& list, double now)
{
    // The pass walks a local list: each component goes back to the end of the manager's list just
    // before its update, so joiners wait for the next pass and leavers are simply not reached.
    // The whole list changes heads at once: the local head joins the ring and the manager's head
    // leaves it, so moving aside touches no component.
    IntrusiveListNode pending;
    pending.InsertBefore(list);
    list.Unlink();
    list.InitializeAsListHead();
    while (pending.GetNext() != &pending)
    {
        AnimationManagerNode* node = static_cast<AnimationManagerNode*>(pending.GetNext());
        node->InsertBefore(list);
        node->owner->Update(now);
    }
    pending.Unlink();
}
