#pragma once
// The per-frame behaviour lists: one ordered map from a signed key to a main list and a
// pending list. Passes walk keys in ascending order and tolerate any behaviour being added or
// removed from inside a hook: each node is moved back to the main list before it is called, so
// a removal always unlinks from whichever list holds the node, and additions wait in the
// pending list for the next pass. Adding and removing never search; a pass allocates nothing.
// Main thread only; nothing here locks.
#include "Runtime/Core/Containers/IntrusiveListNode.h"

#include <cstdint>
#include <map>

class Behaviour;

// Unlinked when both links are null; list heads carry no behaviour.
class BehaviourListNode : public IntrusiveListNode
{
public:
    explicit BehaviourListNode(Behaviour* behaviour = nullptr) : m_Behaviour(behaviour) {}
    Behaviour* GetBehaviour() const { return m_Behaviour; }

private:
    Behaviour* m_Behaviour;
};

class BehaviourManager
{
public:
    BehaviourManager() = default;
    virtual ~BehaviourManager();
    BehaviourManager(const BehaviourManager&) = delete;
    BehaviourManager& operator=(const BehaviourManager&) = delete;

    // One pass over every key; the hook is the derived class's.
    virtual void Update() = 0;

    // Any earlier link of the node (another key, or this key's main list) is dropped; the node
    // then waits at the end of the key's pending list.
    void AddBehaviour(BehaviourListNode& node, int32_t key);
    // Nothing when the node is not linked.
    static void RemoveBehaviour(BehaviourListNode& node);

protected:
    void IntegratePending();
    // The pass itself, calling hook for each behaviour in turn.
    template <typename Hook>
    void CommonUpdate(Hook hook);

private:
    struct Lists
    {
        BehaviourListNode* main;
        BehaviourListNode* pending;
    };
    // Keys are never removed: a node's key lists live as long as the manager.
    std::map<int32_t, Lists> m_Lists;
};

// Valid between Behaviour's class init and cleanup hooks only.
BehaviourManager& GetUpdateBehaviourManager();
BehaviourManager& GetFixedBehaviourManager();
BehaviourManager& GetLateBehaviourManager();

// Behaviour's class hooks: the three managers, created in this order, deleted in reverse.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
bool BehaviourManagersExist();
