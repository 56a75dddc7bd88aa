#pragma once
// The manager that drives the legacy Animation components: a per-frame list and a fixed-step
// list of the components to update, each an intrusive circular list headed inside the manager.
// Components join and leave through their AddToManager and RemoveFromManager. One Update pass
// updates the list that matches the time manager's phase, in the order the components joined;
// a component that joins during the pass waits for the next one. Create installs the player
// loop's two legacy-animation hooks (the fixed step's and the frame's), which call Update, and
// Destroy takes them out. Main thread only.
#include "Runtime/Core/Containers/IntrusiveListNode.h"

class Animation;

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

    IntrusiveListNode& GetFixedList() { return m_FixedList; }
    IntrusiveListNode& GetUpdateList() { return m_UpdateList; }

private:
    void UpdateList(IntrusiveListNode& list, double now);

    IntrusiveListNode m_FixedList;
    IntrusiveListNode m_UpdateList;
};

// Null before the Animation class is initialized and after its cleanup.
AnimationManager* GetAnimationManagerPtr();
