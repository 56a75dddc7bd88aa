#pragma once
// The manager that drives the legacy Animation components: a per-frame list and a fixed-step
// list of the components to update, each an intrusive circular list headed inside the manager.
// Components join and leave through their AddToManager and RemoveFromManager. One Update pass
// updates the list that matches the time manager's phase, in the order the components joined;
// a component that joins during the pass waits for the next one. Create installs the player
// loop's two legacy-animation hooks (slot 37 in the fixed step, 55 in the frame; UpdateHook calls
// Update while the world plays) and publishes the network-state interface; Destroy takes them
// out. Main thread only.
//
// A pass walks a copy of its list's order, kept while no node joins or leaves, instead of the
// nodes themselves: the components' updates are then read ahead, and relinking every node to
// the end again would leave the list as it was. The first join or leave during a pass puts the
// nodes where relinking one by one would have them at that point, and the pass goes on that way.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class Animation;

// One state of an observed component as legacy networking sends it: enabled, weight and the
// state's unwrapped time.
struct AnimationNetworkState
{
    bool enabled = false;
    float weight = 0.0f;
    float time = 0.0f;
};

// The network-state interface (the module interface slot GetAnimationSecondaryInterface): the
// state count after the lazy build, and reading or writing the first count states. A count
// above the state count (the records come from a peer's packets) is clamped to it.
class AnimationSecondaryInterface
{
public:
    virtual int GetStateCount(Animation& animation);
    virtual void ReadStates(Animation& animation, AnimationNetworkState* records, int count);
    // Enabled through SetEnabled, the weight written directly (no fade), the time through SetTime.
    virtual void WriteStates(Animation& animation, const AnimationNetworkState* records, int count);
    virtual ~AnimationSecondaryInterface() = default;
};
using AnimationNetworkStateInterface = AnimationSecondaryInterface;
AnimationNetworkStateInterface* GetAnimationNetworkStateInterface();
void SetAnimationNetworkStateInterface(AnimationNetworkStateInterface* value);

struct AnimationManagerNode : IntrusiveListNode
{
    AnimationManagerNode() = default;
    // A node that dies linked leaves through the manager, which then forgets its lists' order.
    ~AnimationManagerNode();
    Animation* owner = nullptr;
};

class AnimationManager
{
public:
    AnimationManager();
    ~AnimationManager();
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;

    // Allocates the process's manager (label "Animation"); Destroy frees it.
    static void Create();
    static void Destroy();

    // Appends the node to the list (taking it out of the one it was in).
    void AddFixed(AnimationManagerNode& node) { Link(node, m_Fixed); }
    void AddUpdate(AnimationManagerNode& node) { Link(node, m_Update); }
    // Takes the node out of its list; nothing when it is in none.
    void Remove(AnimationManagerNode& node);
    // The list of the time manager's phase, updated with its current time read once.
    void Update();
    // The player loop's hook: Update while the world is playing this frame, else nothing.
    static void UpdateHook();

    IntrusiveListNode& GetFixedList() { return m_Fixed.head; }
    IntrusiveListNode& GetUpdateList() { return m_Update.head; }

private:
    struct List
    {
        IntrusiveListNode head;
        // The owners in list order while orderKnown.
        dynamic_array<Animation*> order;
        bool orderKnown = false;
        List();
    };
    // Where the walking pass is: its list, the component it is updating and its local list.
    struct Walk
    {
        List* list = nullptr;
        size_t index = 0;
        IntrusiveListNode* pending = nullptr;
    };

    void Link(AnimationManagerNode& node, List& list);
    // Before any node joins or leaves: the orders are forgotten and a walking pass relinks.
    void Changing();
    // Puts the walking pass's nodes as the relinking pass has them while it updates the current
    // component: those after it in the pass's local list.
    void LeaveWalk();
    void UpdateList(List& list, double now);
    // The pass over the list's recorded order; false when it left it part way.
    bool WalkOrder(List& list, double now, IntrusiveListNode& pending);

    List m_Fixed;
    List m_Update;
    Walk m_Walk;
    int m_Depth = 0;
};

// Null before the Animation class is initialized and after its cleanup.
AnimationManager* GetAnimationManagerPtr();
inline AnimationManager& GetAnimationManager()
{
    return *GetAnimationManagerPtr();
}
