#pragma once
// Object event subscriptions: (callback, user data) pairs hung on an object, invoked with an
// event kind. Nodes come from one fixed-size pool, so subscribing never touches the general
// heap once the pool has a block. Every operation takes a list head and answers the new one;
// the object stores it. A callback may remove any subscription (its own included) while it
// runs: each node is reference-counted, a node removed before the walk reaches it is skipped,
// and a removed node stays readable until the walk lets go of it. Nodes added during a walk are
// not called by it. Main thread only; the counts are atomic so a node is never reused while a
// walk still holds it.
#include "Runtime/Core/Allocator/MemoryPool.h"

#include <atomic>
#include <cstdint>

class Object;

enum EventKind : int32_t
{
    kEventBecameVisible = 0,
    kEventBecameInvisible = 1,
    kEventWillDestroy = 2,
    kEventAnimatorReset = 3,
};

using EventCallback = void (*)(void* userData, Object* sender, int32_t kind);

struct EventNode
{
    void* userData;
    EventNode* next;
    EventCallback callback;
    std::atomic<int32_t> refCount; // live while >= 1; the list holds one reference
};

class EventManager
{
public:
    // A page per block; the node count per block follows from the node size.
    static constexpr int kPoolBlockSize = 4096;
    static constexpr int kNodesPerBlock = kPoolBlockSize / static_cast<int>(sizeof(EventNode));
    static_assert(kNodesPerBlock * sizeof(EventNode) == kPoolBlockSize, "nodes fill a block exactly");

    EventManager();
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Null (head unchanged) only when the pool cannot grow.
    EventNode* AddEvent(EventCallback callback, void* userData, EventNode* head);
    // Removes the first matching node only.
    EventNode* RemoveEvent(EventNode* head, EventCallback callback, void* userData);
    bool HasEvent(const EventNode* head, EventCallback callback, void* userData) const;
    void InvokeEvent(EventNode* head, Object* sender, int32_t kind);
    void RemoveAllEvents(EventNode* head);

    const MemoryPool& GetPool() const { return m_Pool; }

private:
    void Release(EventNode* node);

    MemoryPool m_Pool;
};

// The process-wide manager; made on first use or by the runtime statics.
EventManager& GetEventManager();
