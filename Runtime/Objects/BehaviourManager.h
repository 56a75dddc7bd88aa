#pragma once
// The per-frame behaviour lists: one ordered map from a signed key to the behaviours registered
// under it, in the order they were last added. Passes walk keys in ascending order and tolerate
// any behaviour being added or removed from inside a hook: a pass walks only what was registered
// when it began, a removal leaves an empty slot that nothing calls, and an addition (or a
// re-addition, which leaves its old place) lands after every slot of its key, so it waits for the
// next pass. Each key keeps its behaviours in one dense array, so a pass reads them in sequence
// instead of chasing a link through every behaviour; empty slots are squeezed out between
// passes. Adding and removing never search; a pass allocates nothing of its own.
// Main thread only; nothing here locks.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>
#include <map>

class Behaviour;
class BehaviourListNode;

// A call a pass makes in place of the behaviour's hook, from what its slot holds: the host sets
// one up once the hook would do nothing but that call, so that the pass need not read the
// behaviour at all. node names the behaviour, for what goes wrong during the call.
using BehaviourDirectCall = void (*)(void* target, void* data, BehaviourListNode& node);

// One key's behaviours; a removed one's slot has no node.
struct BehaviourKeySlots
{
    struct Slot
    {
        BehaviourListNode* node;
        BehaviourDirectCall call;
        void* target;
        void* data;
    };
    dynamic_array<Slot> slots{kMemBaseObject};
    // The slots that the pass under way walks: those there when it began.
    uint32_t passEnd = 0;
    uint32_t removed = 0;
};

// A node is either linked into an intrusive list (the lists of other systems) or registered in a
// behaviour manager; list heads carry no behaviour.
class BehaviourListNode : public IntrusiveListNode
{
public:
    explicit BehaviourListNode(Behaviour* behaviour = nullptr) : m_Behaviour(behaviour) {}
    ~BehaviourListNode();
    Behaviour* GetBehaviour() const { return m_Behaviour; }
    bool IsInList() const { return IntrusiveListNode::IsInList() || m_Registration != nullptr; }

private:
    friend class BehaviourManager;
    Behaviour* m_Behaviour;
    BehaviourKeySlots* m_Registration = nullptr;
    uint32_t m_Slot = 0;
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

    // Any earlier registration of the node (another key, or this key) and any list link are
    // dropped; the node then comes after every behaviour of its key.
    void AddBehaviour(BehaviourListNode& node, int32_t key);
    // Nothing when the node is not registered or linked.
    static void RemoveBehaviour(BehaviourListNode& node);

    // The registered node's later calls go through call(target, data, node) instead of its hook,
    // until it is removed or added again, or ClearDirectCall. Nothing for a node not registered.
    static void SetDirectCall(BehaviourListNode& node, BehaviourDirectCall call, void* target, void* data);
    static void ClearDirectCall(BehaviourListNode& node);

protected:
    // The pass itself, calling hook for each behaviour in turn.
    template <typename Hook>
    void CommonUpdate(Hook hook);

private:
    void BeginPass();
    static void CompactSlots(BehaviourKeySlots& list);

    // Keys are never removed: a key's slots live as long as the manager.
    std::map<int32_t, BehaviourKeySlots> m_Lists;
    int m_PassDepth = 0;
};

// Valid between Behaviour's class init and cleanup hooks only.
BehaviourManager& GetUpdateBehaviourManager();
BehaviourManager& GetFixedBehaviourManager();
BehaviourManager& GetLateBehaviourManager();

// Behaviour's class hooks: the three managers, created in this order, deleted in reverse.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
bool BehaviourManagersExist();
