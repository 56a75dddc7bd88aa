#pragma once
// Small blocks from the shared "ALLOC_BUCKET", everything else from one unlocked heap for the
// main thread and one locked heap for all other threads. A worker that frees a main-heap
// block queues it; the main thread releases the queue before its heap next allocates and at
// every frame's upkeep, so the main heap is never touched by another thread.
//
// Each thread keeps the heap blocks of 129-256 bytes it frees in a cache of its own, by size
// class, for its next requests of that class: only blocks of the thread's own heap go there,
// so no heap sees a thread it does not serve. The cache is bounded, handed back to the heap at
// every frame's upkeep (on the main thread), at detach and at thread exit, and the used bytes
// leave out what it holds.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/ThreadCacheRegistry.h"
#include "Runtime/Core/Threads/Mutex.h"

class SmallBlockAllocator;
class DynamicHeapAllocator;

class MainThreadSplitAllocator : public Allocator
{
public:
    MainThreadSplitAllocator(SmallBlockAllocator* smallBlocks, DynamicHeapAllocator* mainHeap,
                             DynamicHeapAllocator* threadHeap, const char* name);
    ~MainThreadSplitAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override { DeallocateIfOwned(p); }
    bool DeallocateIfOwned(void* p) override;
    bool Owns(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    bool Validate() override;
    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetOverheadBytes() const override;
    void DetachFromCurrentThread() override;
    void PerFrameUpkeep(bool final) override;

    // Entries waiting for the main thread; for tests.
    size_t GetDeferredFreeCount() const;
    DynamicHeapAllocator* GetMainHeap() const { return m_MainHeap; }
    DynamicHeapAllocator* GetThreadHeap() const { return m_ThreadHeap; }

    struct ThreadCache;
    // Under the registry mutex: gives a released cache's blocks back to its heap.
    void FlushReleasedThreadCache(ThreadCache& cache);

private:
    using Caches = ThreadCacheRegistry<MainThreadSplitAllocator, ThreadCache>;

    ThreadCache* CurrentThreadCache();
    void FlushThreadCache(ThreadCache& cache, int keep); // keep: blocks left in each bin

    struct DeferredFreeQueue
    {
        void** items;
        size_t count;
        size_t capacity;
        std::atomic<bool> pending;
        DynamicHeapAllocator* mainHeap;
        DynamicHeapAllocator* threadHeap;
        Mutex mutex;
    };

    DynamicHeapAllocator* CurrentHeap() const;
    DynamicHeapAllocator* OtherHeap() const;
    void QueueFree(void* p);
    void FlushDeferredFrees();

    SmallBlockAllocator* m_SmallBlocks;
    DynamicHeapAllocator* m_MainHeap;
    DynamicHeapAllocator* m_ThreadHeap;
    std::atomic<DeferredFreeQueue*> m_Queue{nullptr};
    uint64_t m_Identity;
    ThreadCacheList<ThreadCache> m_ThreadCaches;
};
