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

AnimationManagerNode::~AnimationManagerNode()
{
    if (IsInList())
        if (AnimationManager* manager = GetAnimationManagerPtr())
            manager->Remove(*this);
}

AnimationManager::List::List() : order(kMemAnimation)
{
    head.InitializeAsListHead();
}

AnimationManager::AnimationManager() = default;

AnimationManager::~AnimationManager()
{
    for (List* list : {&m_Fixed, &m_Update})
    {
        while (list->head.GetNext() != &list->head)
            list->head.GetNext()->Unlink();
        list->head.Unlink();
    }
}

void AnimationManager::Link(AnimationManagerNode& node, List& list)
{
    Changing();
    node.InsertBefore(list.head);
}

void AnimationManager::Remove(AnimationManagerNode& node)
{
    if (!node.IsInList())
        return;
    Changing();
    node.Unlink();
}

void AnimationManager::Changing()
{
    m_Fixed.orderKnown = false;
    m_Update.orderKnown = false;
    if (m_Walk.list != nullptr)
        LeaveWalk();
}

void AnimationManager::LeaveWalk()
{
    List& list = *m_Walk.list;
    IntrusiveListNode& pending = *m_Walk.pending;
    m_Walk.list = nullptr;
    list.orderKnown = false;
    pending.InitializeAsListHead();
    for (size_t i = m_Walk.index + 1; i < list.order.size(); ++i)
        list.order[i]->GetManagerNode().InsertBefore(pending);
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
    UpdateList(time != nullptr && time->IsInsideFixedStep() ? m_Fixed : m_Update, now);
}

bool AnimationManager::WalkOrder(List& list, double now, IntrusiveListNode& pending)
{
    // How many components ahead the walk asks for the line their update reads first.
    constexpr size_t kReadAhead = 32;
    m_Walk.list = &list;
    m_Walk.pending = &pending;
    Animation* const* order = list.order.data();
    const size_t count = list.order.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kReadAhead < count)
            order[i + kReadAhead]->PrefetchForUpdate();
        m_Walk.index = i;
        order[i]->Update(now);
        if (m_Walk.list == nullptr)
            return false;
    }
    m_Walk.list = nullptr;
    return true;
}

void AnimationManager::UpdateList(List& list, double now)
{
    // A pass from inside a component's update finds the nodes where relinking would have them.
    if (m_Walk.list != nullptr)
        LeaveWalk();
    IntrusiveListNode pending;
    bool relinking = true;
    ++m_Depth;
    if (m_Depth == 1)
    {
        if (!list.orderKnown)
        {
            list.order.clear();
            for (IntrusiveListNode* node = list.head.GetNext(); node != &list.head; node = node->GetNext())
                list.order.push_back(static_cast<AnimationManagerNode*>(node)->owner);
            list.orderKnown = true;
        }
        if (WalkOrder(list, now, pending))
            relinking = false;
        // Else the walk was left part way: the components still to update are in pending.
    }
    else
    {
        // The whole list changes heads at once: the local head joins the ring and the manager's
        // head leaves it, so moving aside touches no component.
        list.orderKnown = false;
        pending.InsertBefore(list.head);
        list.head.Unlink();
        list.head.InitializeAsListHead();
    }
    if (relinking)
    {
        // Each component goes back to the end of the manager's list just before its update, so
        // joiners wait for the next pass and leavers are simply not reached.
        while (pending.GetNext() != &pending)
        {
            AnimationManagerNode* node = static_cast<AnimationManagerNode*>(pending.GetNext());
            node->InsertBefore(list.head);
            node->owner->Update(now);
        }
    }
    pending.Unlink();
    --m_Depth;
}
