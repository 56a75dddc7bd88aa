#pragma once
// The manager that drives the legacy Animation components: a per-frame list and a fixed-step
// list of the components to update, each an intrusive circular list headed inside the manager.
// Components join and leave through their AddToManager and RemoveFromManager. One Update pass
// updates the list that matches the time manager's phase, in the order the components joined;
// a component that joins during the pass waits for the next one. Create installs the player
// loop's two legacy-animation hooks (slot 37 in the fixed step, 55 in the frame; UpdateHook calls
// Update while the world plays) and publishes the network-state interface; Destroy takes them
// out. Main thread only.
#include "Runtime/Core/Containers/IntrusiveListNode.h"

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

    void AddFixed(AnimationManagerNode& node) { node.InsertBefore(m_FixedList); }
    void AddUpdate(AnimationManagerNode& node) { node.InsertBefore(m_UpdateList); }
    // The list of the time manager's phase, updated with its current time read once.
    void Update();
    // The player loop's hook: Update while the world is playing this frame, else nothing.
    static void UpdateHook();

    IntrusiveListNode& GetFixedList() { return m_FixedList; }
    IntrusiveListNode& GetUpdateList() { return m_UpdateList; }

private:
    void UpdateList(IntrusiveListNode& list, double now);

    IntrusiveListNode m_FixedList;
    IntrusiveListNode m_UpdateList;
};

// Null before the Animation class is initialized and after its cleanup.
AnimationManager* GetAnimationManagerPtr();
inline AnimationManager& GetAnimationManager()
{
    return *GetAnimationManagerPtr();
}
