#include "Runtime/Objects/BehaviourManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/Behaviour.h"

#include <new>

namespace
{
// Squeezing a key's empty slots out renumbers the nodes behind the first one, which writes into
// each of those behaviours: it waits until an eighth of the slots are empty.
constexpr uint32_t kCompactRemovedShare = 8;

// A long list's behaviours and script objects lie far apart in memory, and a script call leaves
// the core's caches cold: what the calls a few slots ahead will read is fetched now, so the walk
// does not wait on it. A direct call reads only its target; a hook reads its behaviour, the
// behaviour's game object and script object.
void PrefetchSlotsAhead(const BehaviourKeySlots& list, uint32_t index, uint32_t end)
{
    if (index + 2 < end)
    {
        const BehaviourKeySlots::Slot& slot = list.slots[index + 2];
        if (slot.call != nullptr)
            __builtin_prefetch(slot.target);
        else if (slot.node != nullptr)
            __builtin_prefetch(slot.node);
    }
    if (index + 1 < end)
    {
        const BehaviourKeySlots::Slot& slot = list.slots[index + 1];
        if (slot.call == nullptr && slot.node != nullptr)
        {
            const Behaviour* behaviour = slot.node->GetBehaviour();
            __builtin_prefetch(behaviour);
            __builtin_prefetch(reinterpret_cast<const char*>(behaviour) + 64);
            __builtin_prefetch(behaviour->GetGameObjectPtr());
            __builtin_prefetch(behaviour->GetCachedScriptingObject());
        }
    }
}

template <void (Behaviour::*Method)()>
class HookBehaviourManager final : public BehaviourManager
{
public:
    void Update() override
    {
        CommonUpdate([](Behaviour& behaviour) { (behaviour.*Method)(); });
    }
};

using UpdateManager = HookBehaviourManager<&Behaviour::Update>;
using FixedUpdateManager = HookBehaviourManager<&Behaviour::FixedUpdate>;
using LateUpdateManager = HookBehaviourManager<&Behaviour::LateUpdate>;

BehaviourManager* s_UpdateManager = nullptr;
BehaviourManager* s_FixedManager = nullptr;
BehaviourManager* s_LateManager = nullptr;

template <typename T>
BehaviourManager* NewManager()
{
    void* memory = AllocateWithLabel(sizeof(T), kMemBaseObject, kDefaultMemoryAlignment, __FILE__, __LINE__);
    return new (memory) T();
}

void DeleteManager(BehaviourManager*& manager)
{
    if (manager == nullptr)
        return;
    manager->~BehaviourManager();
    FreeWithLabel(manager, kMemBaseObject);
    manager = nullptr;
}
} // namespace

BehaviourListNode::~BehaviourListNode()
{
    BehaviourManager::RemoveBehaviour(*this);
}

BehaviourManager::~BehaviourManager()
{
    // Nodes still registered are left unregistered rather than pointing at freed slots.
    for (auto& entry : m_Lists)
        for (const BehaviourKeySlots::Slot& slot : entry.second.slots)
            if (slot.node != nullptr)
                slot.node->m_Registration = nullptr;
}

void BehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t key)
{
    BehaviourKeySlots& list = m_Lists.try_emplace(key).first->second;
    RemoveBehaviour(node);
    node.m_Registration = &list;
    node.m_Slot = static_cast<uint32_t>(list.slots.size());
    list.slots.push_back(BehaviourKeySlots::Slot{&node, nullptr, nullptr, nullptr});
}

void BehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    node.Unlink();
    BehaviourKeySlots* list = node.m_Registration;
    if (list == nullptr)
        return;
    list->slots[node.m_Slot] = BehaviourKeySlots::Slot{nullptr, nullptr, nullptr, nullptr};
    ++list->removed;
    node.m_Registration = nullptr;
}

void BehaviourManager::SetDirectCall(BehaviourListNode& node, BehaviourDirectCall call, void* target, void* data)
{
    if (node.m_Registration == nullptr)
        return;
    BehaviourKeySlots::Slot& slot = node.m_Registration->slots[node.m_Slot];
    slot.call = call;
    slot.target = target;
    slot.data = data;
}

void BehaviourManager::ClearDirectCall(BehaviourListNode& node)
{
    SetDirectCall(node, nullptr, nullptr, nullptr);
}

void BehaviourManager::CompactSlots(BehaviourKeySlots& list)
{
    if (list.removed == 0 || list.removed * kCompactRemovedShare < list.slots.size())
        return;
    size_t kept = 0;
    for (size_t i = 0; i < list.slots.size(); ++i)
    {
        const BehaviourKeySlots::Slot slot = list.slots[i];
        if (slot.node == nullptr)
            continue;
        if (kept != i)
        {
            list.slots[kept] = slot;
            slot.node->m_Slot = static_cast<uint32_t>(kept);
        }
        ++kept;
    }
    list.slots.resize_uninitialized(kept);
    list.removed = 0;
}

void BehaviourManager::BeginPass()
{
    // A pass inside a pass must not move the slots the outer one is walking.
    for (auto& entry : m_Lists)
    {
        if (m_PassDepth == 0)
            CompactSlots(entry.second);
        entry.second.passEnd = static_cast<uint32_t>(entry.second.slots.size());
    }
}

template <typename Hook>
void BehaviourManager::CommonUpdate(Hook hook)
{
    BeginPass();
    ++m_PassDepth;
    for (auto& entry : m_Lists)
    {
        BehaviourKeySlots& list = entry.second;
        const uint32_t end = list.passEnd;
        for (uint32_t i = 0; i < end; ++i)
        {
            // A call may add behaviours and so move the slots: each is read afresh, by index.
            const BehaviourKeySlots::Slot slot = list.slots[i];
            PrefetchSlotsAhead(list, i, end);
            if (slot.call != nullptr)
                slot.call(slot.target, slot.data, *slot.node);
            else if (slot.node != nullptr)
                hook(*slot.node->GetBehaviour());
        }
    }
    --m_PassDepth;
}

BehaviourManager& GetUpdateBehaviourManager()
{
    return *s_UpdateManager;
}
BehaviourManager& GetFixedBehaviourManager()
{
    return *s_FixedManager;
}
BehaviourManager& GetLateBehaviourManager()
{
    return *s_LateManager;
}

void CreateBehaviourManagers()
{
    if (BehaviourManagersExist())
        return;
    s_UpdateManager = NewManager<UpdateManager>();
    s_FixedManager = NewManager<FixedUpdateManager>();
    s_LateManager = NewManager<LateUpdateManager>();
}

void DestroyBehaviourManagers()
{
    DeleteManager(s_LateManager);
    DeleteManager(s_FixedManager);
    DeleteManager(s_UpdateManager);
}

bool BehaviourManagersExist()
{
    return s_UpdateManager != nullptr;
}
