/*
 * Keeps subscriptions as singly linked lists of pooled, reference-counted nodes, newest first. The
 * caller holds the head pointer and must store whatever AddEvent or RemoveEvent hands back. A node
 * starts with the list's one reference, InvokeEvent adds another for its walk, and Release returns
 * the slot to the pool when the last one goes.
 */
#include "Runtime/Objects/EventManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"

#include <new>

EventManager::EventManager()
    : m_Pool(sizeof(EventNode), kPoolBlockSize, kMemPoolAlloc, kDefaultMemoryAlignment, "EventManager")
{
}

EventManager::~EventManager()
{
    m_Pool.ReleaseAllBubbles();
}

EventNode* EventManager::AddEvent(EventCallback callback, void* userData, EventNode* head)
{
    void* memory = m_Pool.Allocate(sizeof(EventNode));
    // On failure the old list stays valid; the new pair is simply absent from it.
    if (memory == nullptr)
        return head;
    EventNode* node = new (memory) EventNode{userData, head, callback, {1}};
    return node;
}

void EventManager::Release(EventNode* node)
{
    // fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
    if (node->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        node->~EventNode();
        m_Pool.Deallocate(node);
    }
}

EventNode* EventManager::RemoveEvent(EventNode* head, EventCallback callback, void* userData)
{
    // Points at whichever pointer leads to the current node, so unlinking the first node rewrites
    // the local head that is returned.
    EventNode** link = &head;
    for (EventNode* node = head; node != nullptr; node = node->next)
    {
        if (node->callback == callback && node->userData == userData)
        {
            // A walk in progress may still hold the node: keep its next pointer intact.
            *link = node->next;
            Release(node);
            return head;
        }
        link = &node->next;
    }
    return head;
}

bool EventManager::HasEvent(const EventNode* head, EventCallback callback, void* userData) const
{
    for (const EventNode* node = head; node != nullptr; node = node->next)
        if (node->callback == callback && node->userData == userData)
            return true;
    return false;
}

void EventManager::InvokeEvent(EventNode* head, Object* sender, int32_t kind)
{
    if (head == nullptr)
        return;
    // Pins the whole list before the first callback, so no callback can free a node still ahead.
    for (EventNode* node = head; node != nullptr; node = node->next)
        node->refCount.fetch_add(1, std::memory_order_acq_rel);
    for (EventNode* node = head; node != nullptr;)
    {
        // Taken before the callback: removing a later node relinks this one past it, and the
        // walk must still reach that node to give back the reference it holds.
        EventNode* next = node->next;
        // A listed node counts 2 here (list and walk); one removed by an earlier callback counts 1
        // and is skipped.
        if (node->refCount.load(std::memory_order_acquire) > 1)
            node->callback(node->userData, sender, kind);
        Release(node);
        node = next;
    }
}

void EventManager::RemoveAllEvents(EventNode* head)
{
    while (head != nullptr)
    {
        EventNode* next = head->next;
        Release(head);
        head = next;
    }
}

namespace
{
EventManager* s_EventManager = nullptr;

void CreateEventManager(void*)
{
    // Both the runtime statics and GetEventManager come through here; the second call must not
    // replace a live manager.
    if (s_EventManager == nullptr)
        s_EventManager = NIMBO_NEW(EventManager, kMemManager);
}

void DestroyEventManager(void*)
{
    NIMBO_DELETE(s_EventManager, kMemManager);
    // Cleared so that a later GetEventManager builds a new manager instead of returning a dangling
    // one.
    s_EventManager = nullptr;
}

RuntimeStaticRegistrar s_EventManagerStatic =
    RegisterRuntimeStaticUnnamed(CreateEventManager, DestroyEventManager, 0, nullptr);
} // namespace

EventManager& GetEventManager()
{
    CreateEventManager(nullptr);
    return *s_EventManager;
}
