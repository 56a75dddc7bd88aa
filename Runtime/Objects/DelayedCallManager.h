#pragma once
// The engine's timer queue: runs a function on behalf of an object at a later time, once or
// repeatedly, at the player-loop stages its mode selects. Entries are kept in time order, equal
// times in queue order. An Update pass keeps its next entry in m_NextEntry, which every removal
// advances, so functions may queue and cancel any calls (the next one included); calls queued
// during a pass wait for a later one. Calls whose object is gone are dropped silently (their
// cleanup still runs). Main thread only; no locking. Queue nodes come from one process-wide
// fixed-size pool, so queuing and removing take nothing from the general heap.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Objects/GameManager.h"

#include <cstddef>
#include <cstdint>
#include <set>

// Answers 1 when userData may be released now (one-shot calls run their cleanup then).
using DelayedCallFunction = int32_t (*)(Object* object, void* userData);
using DelayedCallCleanup = void (*)(void* userData);
using DelayedCallMatch = bool (*)(void* userData, void* matchData);

enum DelayedCallMode : int32_t
{
    kDelayedCallFixedStep = 1,    // the fixed-step stage; the fixed clock sets the base time
    kDelayedCallFrame = 2,        // after Update and LateUpdate; the frame clock sets the base time
    kDelayedCallFrameStart = 4,   // the start-of-frame stage
    kDelayedCallNotThisFrame = 8, // not before the next frame
    kDelayedCallEndOfFrame = 32,  // the end-of-frame stage
    kDelayedCallOnClear = 64,     // the function also runs when the queue is cleared
};

struct DelayedCallEntry
{
    double time;
    int32_t frame; // -1, or the first frame count at which the call may run
    float repeatRate;
    bool repeat;
    void* userData;
    DelayedCallFunction function;
    DelayedCallCleanup cleanup;
    InstanceID objectID;
    int32_t mode;
    int32_t passStamp; // the pass counter when queued: such entries wait for the next pass
};

namespace delayedcall_detail
{
// The pool serving the queue's nodes ("mempoolalloc", 32768-byte bubbles), made on first use
// and released with the other process-wide pools.
template <size_t ElementSize>
MemoryPool& NodePool()
{
    static MemoryPool* s_Pool = []
    {
        MemoryPool* pool = NIMBO_NEW(MemoryPool, kMemPoolAlloc, static_cast<int>(ElementSize), 32768,
                                     kMemPoolAlloc, kDefaultMemoryAlignment, "mempoolalloc");
        RegisterMemoryPool(pool);
        return pool;
    }();
    return *s_Pool;
}

template <typename T>
struct NodeAllocator
{
    using value_type = T;
    NodeAllocator() = default;
    template <typename U>
    NodeAllocator(const NodeAllocator<U>&)
    {
    }
    T* allocate(size_t count)
    {
        // The tree asks for one node at a time; anything else is not a node.
        if (count == 1)
            return static_cast<T*>(NodePool<sizeof(T)>().Allocate());
        return static_cast<T*>(NIMBO_MALLOC_ALIGNED(kMemPoolAlloc, count * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t count)
    {
        if (count == 1)
            NodePool<sizeof(T)>().Deallocate(p);
        else
            NIMBO_FREE(kMemPoolAlloc, p);
    }
    template <typename U>
    bool operator==(const NodeAllocator<U>&) const
    {
        return true;
    }
};

struct EarlierTime
{
    bool operator()(const DelayedCallEntry& a, const DelayedCallEntry& b) const { return a.time < b.time; }
};
} // namespace delayedcall_detail

class DelayedCallManager : public GlobalGameManager
{
public:
    // Inserting keeps equal times in queue order (after the equal ones).
    using Container = std::multiset<DelayedCallEntry, delayedcall_detail::EarlierTime,
                                    delayedcall_detail::NodeAllocator<DelayedCallEntry>>;

    DelayedCallManager(MemoryLabel label, ObjectCreationMode mode);
    // Frees what is queued without calling anything.
    ~DelayedCallManager() override = default;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Clears the queue (on-clear functions and every cleanup), then leaves the manager slot.
    void CleanupOnMainThread() override;

    // A null object queues a call that never runs; it is dropped with its cleanup once due.
    void CallDelayed(DelayedCallFunction function, Object* object, float delay, void* userData,
                     float repeatRate, DelayedCallCleanup cleanup, int32_t mode);
    // Runs the due entries whose mode shares a bit with the stage mask.
    virtual void Update(int32_t mask);
    // Removes the entries of the object with that function that match (all when match is
    // null), running their cleanups.
    void CancelCalls(InstanceID objectID, DelayedCallFunction function, DelayedCallMatch match = nullptr,
                     void* matchData = nullptr);
    void CancelCallsOfEither(InstanceID objectID, DelayedCallFunction firstFunction,
                             DelayedCallFunction secondFunction);
    bool HasCall(InstanceID objectID, DelayedCallFunction function, DelayedCallMatch match = nullptr,
                 void* matchData = nullptr) const;
    // Runs the on-clear functions whose object lives and every cleanup, due or not, and empties
    // the queue. Calls queued meanwhile stay queued.
    void Clear();

    size_t GetCallCount() const { return m_Calls.size(); }

    static TypeRecord s_TypeRecord;

private:
    template <typename Predicate>
    void CancelWhere(Predicate matches);
    Container::iterator Remove(Container::iterator entry);
    // After the entries of equal time, as the container's own insert places it.
    Container::iterator Insert(const DelayedCallEntry& entry);

    Container m_Calls;
    Container::iterator m_NextEntry;
    int32_t m_PassCounter = 0;
};

inline DelayedCallManager* GetDelayedCallManager()
{
    return static_cast<DelayedCallManager*>(GetManagerFromContext(kManagerDelayedCallManager));
}
