#include "Runtime/Objects/BehaviourManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/Behaviour.h"

#include <new>

namespace
{
BehaviourListNode* NewListHead()
{
    void* memory = AllocateWithLabel(sizeof(BehaviourListNode), kMemBaseObject, kDefaultMemoryAlignment,
                                     __FILE__, __LINE__);
    BehaviourListNode* head = new (memory) BehaviourListNode();
    head->InitializeAsListHead();
    return head;
}

void DeleteListHead(BehaviourListNode* head)
{
    // Nodes still registered are left unlinked rather than pointing at freed memory.
    while (head->GetNext() != head)
        head->GetNext()->Unlink();
    head->Unlink();
    head->~BehaviourListNode();
    FreeWithLabel(head, kMemBaseObject);
}

// Appends every node of from, in order, at the end of to; from ends empty.
void SpliceToEnd(BehaviourListNode& from, BehaviourListNode& to)
{
    while (from.GetNext() != &from)
        from.GetNext()->InsertBefore(to);
}

// A long list's behaviours, their game objects and script objects lie far apart in memory, and a
// script call leaves the core's caches cold: each is fetched a few nodes ahead, in the order the
// pointers become readable (the node three ahead, the behaviour two ahead, what the next one's
// call reads), so the walk does not wait on them.
const IntrusiveListNode* Ahead(const IntrusiveListNode* node, const IntrusiveListNode* end)
{
    return node == end ? end : node->GetNext();
}

void PrefetchAhead(const IntrusiveListNode* next, const IntrusiveListNode* end)
{
    if (next == end)
        return;
    const IntrusiveListNode* second = next->GetNext();
    const IntrusiveListNode* third = Ahead(second, end);
    if (third != end)
        __builtin_prefetch(third);
    if (second != end)
    {
        const char* behaviour = reinterpret_cast<const char*>(static_cast<const BehaviourListNode*>(second)->GetBehaviour());
        __builtin_prefetch(behaviour);
        __builtin_prefetch(behaviour + 64);
    }
    const Behaviour* behaviour = static_cast<const BehaviourListNode*>(next)->GetBehaviour();
    __builtin_prefetch(behaviour->GetGameObjectPtr());
    __builtin_prefetch(behaviour->GetCachedScriptingObject());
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

BehaviourManager::~BehaviourManager()
{
    for (auto& entry : m_Lists)
    {
        DeleteListHead(entry.second.main);
        DeleteListHead(entry.second.pending);
    }
}

void BehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t key)
{
    auto found = m_Lists.find(key);
    if (found == m_Lists.end())
        found = m_Lists.emplace(key, Lists{NewListHead(), NewListHead()}).first;
    node.Unlink();
    node.InsertBefore(*found->second.pending);
}

void BehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    node.Unlink();
}

void BehaviourManager::IntegratePending()
{
    for (auto& entry : m_Lists)
        SpliceToEnd(*entry.second.pending, *entry.second.main);
}

template <typename Hook>
void BehaviourManager::CommonUpdate(Hook hook)
{
    IntegratePending();
    for (auto& entry : m_Lists)
    {
        BehaviourListNode& main = *entry.second.main;
        // The whole main list becomes the local one in a few stores: the local head joins the
        // ring in front of the first node, then the main head leaves it.
        BehaviourListNode local;
        local.InsertBefore(*main.GetNext());
        main.Unlink();
        main.InitializeAsListHead();
        while (local.GetNext() != &local)
        {
            BehaviourListNode* node = static_cast<BehaviourListNode*>(local.GetNext());
            PrefetchAhead(node->GetNext(), &local);
            node->InsertBefore(main);
            hook(*node->GetBehaviour());
        }
        local.Unlink();
    }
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
