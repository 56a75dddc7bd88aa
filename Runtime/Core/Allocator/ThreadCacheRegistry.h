#pragma once
// Per-thread caches of one kind of allocator. A thread holds at most kSlots caches of a kind in
// thread-local slots that it finds without a lock; creating, releasing and summing caches takes
// the kind's registry mutex. An owner destroyed while threads still hold its caches only
// disowns them: each thread frees its disowned cache later without touching the owner, and an
// identity number keeps a new owner built at the same address from picking up an old cache.
// A thread's caches go back to their owners at thread exit.
//
// Cache derives from ThreadCacheLinks<Owner, Cache>; Owner provides
//   void FlushReleasedThreadCache(Cache&)  (under the registry mutex)
// which hands everything the cache holds back to the owner.
#include "Runtime/Core/Allocator/SystemAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

template <typename Cache>
struct ThreadCacheList
{
    Cache* head = nullptr; // every thread's cache (under the registry mutex)
};

template <typename Owner, typename Cache>
struct ThreadCacheLinks
{
    Owner* owner; // null once the owner is gone (under the registry mutex)
    ThreadCacheList<Cache>* list;
    Cache* previous;
    Cache* next;
};

// The kinds of thread cache, each with its own registry.
enum ThreadCacheKind
{
    kSmallBlockThreadCaches,
    kSplitThreadCaches,
    kThreadCacheKinds
};

// Every kind's slots of the calling thread in one record, slot by slot with the kinds side by
// side: the first slots of all kinds, which the fast paths read, share one cache line.
struct ThreadCacheSlot
{
    uint64_t identity; // the owner's, 0 while empty
    void* cache;
};
constexpr int kThreadCacheSlots = 4;
struct alignas(64) ThreadCacheSlots
{
    ThreadCacheSlot slots[kThreadCacheSlots * kThreadCacheKinds];
};
static_assert(sizeof(ThreadCacheSlot) * kThreadCacheKinds <= 64);
inline constinit thread_local ThreadCacheSlots t_ThreadCacheSlots = {};

template <typename Owner, typename Cache, ThreadCacheKind Kind>
class ThreadCacheRegistry
{
public:
    static constexpr int kSlots = kThreadCacheSlots;

    static uint64_t NewIdentity() { return s_NextIdentity.fetch_add(1, std::memory_order_relaxed); }

    // Guards every owner's list of this kind; built on first use and never destroyed, so a
    // thread that exits after its owner was destroyed still finds it.
    static Mutex& RegistryMutex()
    {
        alignas(Mutex) static char storage[sizeof(Mutex)];
        static Mutex* mutex = new (storage) Mutex();
        return *mutex;
    }

    // The calling thread's cache of the owner of identity, or null. Identities are never reused
    // and never 0 (an empty slot's), so the identity alone names the owner; the first slot, where
    // a thread's first owner of the kind sits, is tried before the loop. A slot is set and
    // cleared whole, so one whose identity matches holds a cache: the callers' null test drops
    // out there.
    [[gnu::always_inline]] static Cache* Find(uint64_t identity)
    {
        if (Slot(0).identity == identity) [[likely]]
        {
            Cache* cache = static_cast<Cache*>(Slot(0).cache);
            if (cache == nullptr)
                __builtin_unreachable();
            return cache;
        }
        for (int i = 1; i < kSlots; ++i)
            if (Slot(i).identity == identity)
                return static_cast<Cache*>(Slot(i).cache);
        return nullptr;
    }

    // Registers a zeroed cache of `bytes` for the calling thread, set up by init before any
    // other thread can see it. Null while the thread exits, when its slots are all held (the
    // thread then uses the owner's shared path) or when the system has no memory for it.
    template <typename Init>
    static Cache* Create(Owner* owner, uint64_t identity, ThreadCacheList<Cache>& list, size_t bytes, Init init)
    {
        if (t_Closed)
            return nullptr;
        Mutex::AutoLock lock(RegistryMutex());
        ThreadCacheSlot* slot = nullptr;
        for (int i = 0; i < kSlots; ++i)
        {
            ThreadCacheSlot& entry = Slot(i);
            // A cache whose owner is gone frees its slot.
            if (entry.cache && static_cast<Cache*>(entry.cache)->owner == nullptr)
            {
                Release(static_cast<Cache*>(entry.cache));
                entry = {};
            }
            if (entry.cache == nullptr && slot == nullptr)
                slot = &entry;
        }
        if (slot == nullptr)
            return nullptr;
        void* memory = SystemAlignedMalloc(bytes);
        if (memory == nullptr)
            return nullptr;
        std::memset(memory, 0, bytes);
        auto* cache = static_cast<Cache*>(memory);
        init(*cache);
        cache->owner = owner;
        cache->list = &list;
        cache->next = list.head;
        if (list.head)
            list.head->previous = cache;
        list.head = cache;
        *slot = {identity, cache};
        t_Reaper.armed = true;
        return cache;
    }

    // Hands the calling thread's cache of the owner of identity back to it and frees the cache.
    static void Detach(uint64_t identity)
    {
        Mutex::AutoLock lock(RegistryMutex());
        for (int i = 0; i < kSlots; ++i)
            if (Slot(i).identity == identity)
            {
                Release(static_cast<Cache*>(Slot(i).cache));
                Slot(i) = {};
            }
    }

    // Called by a dying owner: its caches stay with their threads, which free them later.
    static void Disown(ThreadCacheList<Cache>& list)
    {
        Mutex::AutoLock lock(RegistryMutex());
        for (Cache* cache = list.head; cache; cache = cache->next)
            cache->owner = nullptr;
        list.head = nullptr;
    }

private:
    [[gnu::always_inline]] static ThreadCacheSlot& Slot(int i)
    {
        return t_ThreadCacheSlots.slots[i * kThreadCacheKinds + Kind];
    }

    // Under the registry mutex.
    static void Release(Cache* cache)
    {
        if (Owner* owner = cache->owner)
        {
            owner->FlushReleasedThreadCache(*cache);
            ThreadCacheList<Cache>& list = *cache->list;
            if (cache->previous)
                cache->previous->next = cache->next;
            else
                list.head = cache->next;
            if (cache->next)
                cache->next->previous = cache->previous;
            cache->owner = nullptr;
        }
        SystemAlignedFree(cache, 0);
    }

    // Armed when a thread creates its first cache of the kind; gives everything back at exit.
    struct Reaper
    {
        bool armed = false;
        ~Reaper()
        {
            t_Closed = true;
            Mutex::AutoLock lock(RegistryMutex());
            for (int i = 0; i < kSlots; ++i)
                if (Slot(i).cache)
                {
                    Release(static_cast<Cache*>(Slot(i).cache));
                    Slot(i) = {};
                }
        }
    };

    static inline std::atomic<uint64_t> s_NextIdentity{1};
    static inline constinit thread_local bool t_Closed = false;
    static inline thread_local Reaper t_Reaper;
};
