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
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/ThreadCacheRegistry.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"

class AllocatorForkLocks;
class SmallBlockAllocator;

class MainThreadSplitAllocator final : public Allocator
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

    // The calling thread's cache of heap blocks, inline for the memory manager's entry points:
    // null (false) when the cache does not serve the call, which then goes the full way.
    // AllocateFromThreadCache is for requests the small-block allocator did not serve,
    // FreeToThreadCache for blocks it does not own.
    inline void* AllocateFromThreadCache(size_t size, int alignment);
    inline bool FreeToThreadCache(void* p);
    // A thread finds its cache by the allocator's identity alone, so the manager's entry points
    // keep that in their label table rather than the allocator: a call then reads nothing of the
    // allocator itself. Never 0.
    uint64_t GetThreadCacheIdentity() const { return m_Identity; }
    static inline void* AllocateFromThreadCacheOf(uint64_t identity, size_t size, int alignment);
    // FreeToThreadCache without any call out of line: false also when the bin is full or the
    // heap's pools are not all in its range table.
    static inline bool TryFreeToThreadCacheOf(uint64_t identity, void* p);

    // Size classes of 16 bytes over 129-256 bytes; each bin holds up to 32 KB of blocks.
    static constexpr size_t kCachedMin = 129;
    static constexpr size_t kCachedMax = 256;
    static constexpr int kCacheBins = 8;
    static constexpr size_t kBinBytes = 32768;
    // Blocks an empty bin takes from its heap at once.
    static constexpr int kRefillCount = 4;

    struct CachedBlock
    {
        CachedBlock* next;
        size_t size;
    };
    struct ThreadCache : ThreadCacheLinks<MainThreadSplitAllocator, ThreadCache>
    {
        struct Bin
        {
            CachedBlock* head;
            int count;
            int capacity; // BinCapacity of its class, kept here so the free path reads no table
        };
        DynamicHeapAllocator* heap; // the heap every cached block belongs to
        uint32_t mainThreadID; // the main thread's id when heap was chosen
        std::atomic<size_t> cachedBytes;
        Bin bins[kCacheBins];
    };
    static_assert(sizeof(ThreadCache::Bin) == 16);
    // Under the registry mutex: gives a released cache's blocks back to its heap.
    void FlushReleasedThreadCache(ThreadCache& cache);

    // The split allocators' own locks, for a fork: the queue-creation lock (held while a queue
    // is allocated), each one's deferred-free queue, then the thread-cache registry; a queue
    // and the registry are held while their heaps' locks are taken, never the reverse. The
    // caches of vanished threads stay listed in the child, their blocks unused.
    static void TakeForkLocks(AllocatorForkLocks& locks, MainThreadSplitAllocator* const* splits, int count);

private:
    using Caches = ThreadCacheRegistry<MainThreadSplitAllocator, ThreadCache, kSplitThreadCaches>;

    static constexpr size_t ClassSize(int bin) { return 144 + 16 * static_cast<size_t>(bin); }
    static constexpr int RequestBin(size_t size) { return static_cast<int>((size - kCachedMin) >> 4); }
    // The largest class a block of this size can serve; kCacheBins or above when it serves
    // none. One unsigned test: a size below ClassSize(0) wraps around to a huge bin.
    static constexpr size_t BlockBin(size_t blockSize) { return (blockSize - ClassSize(0)) >> 4; }
    static constexpr bool BlockBinsMatch()
    {
        for (size_t size = 0; size <= 2 * kCachedMax; ++size)
        {
            const bool serves = size >= ClassSize(0) && size <= kCachedMax + 15;
            const size_t bin = BlockBin(size);
            if (serves != (bin < size_t(kCacheBins)))
                return false;
            if (serves &&
                (size < ClassSize(static_cast<int>(bin)) || size >= ClassSize(static_cast<int>(bin)) + 16))
                return false;
        }
        return true;
    }
    // kBinBytes / ClassSize(bin), from a table: the free path must not divide.
    static constexpr int BinCapacity(int bin) { return kBinCapacities[bin]; }
    static constexpr int kBinCapacities[kCacheBins] = {227, 204, 186, 170, 157, 146, 136, 128};
    static constexpr bool BinCapacitiesMatch()
    {
        for (int bin = 0; bin < kCacheBins; ++bin)
            if (kBinCapacities[bin] != static_cast<int>(kBinBytes / ClassSize(bin)))
                return false;
        return true;
    }
    void TrimThreadCache(ThreadCache& cache, int bin);
    void* RefillAndAllocate(ThreadCache& cache, int bin);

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

    DynamicHeapAllocator* CurrentHeap() const { return CurrentThreadIsMainThread() ? m_MainHeap : m_ThreadHeap; }
    // The cache's heap is still the calling thread's heap while the main thread stays the one
    // the cache was made under; no look-up of the calling thread's id.
    static bool CacheHeapIsCurrent(const ThreadCache& cache)
    {
        return cache.mainThreadID == CurrentThreadDetail::s_MainThreadID.load(std::memory_order_relaxed);
    }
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

[[gnu::always_inline]] inline void* MainThreadSplitAllocator::AllocateFromThreadCache(size_t size, int alignment)
{
    return AllocateFromThreadCacheOf(m_Identity, size, alignment);
}

[[gnu::always_inline]] inline void*
MainThreadSplitAllocator::AllocateFromThreadCacheOf(uint64_t identity, size_t size, int alignment)
{
    if (size < kCachedMin || size > kCachedMax || alignment > 16)
        return nullptr;
    ThreadCache* cache = Caches::Find(identity);
    if (cache == nullptr || !CacheHeapIsCurrent(*cache))
        return nullptr;
    ThreadCache::Bin& cached = cache->bins[RequestBin(size)];
    CachedBlock* block = cached.head;
    if (block == nullptr)
        return nullptr;
    cached.head = block->next;
    __builtin_prefetch(cached.head);
    --cached.count;
    cache->cachedBytes.store(cache->cachedBytes.load(std::memory_order_relaxed) - block->size,
                             std::memory_order_relaxed);
    return block;
}

[[gnu::always_inline]] inline bool MainThreadSplitAllocator::TryFreeToThreadCacheOf(uint64_t identity,
                                                                                    void* p)
{
    ThreadCache* cache = Caches::Find(identity);
    if (cache == nullptr || !CacheHeapIsCurrent(*cache))
        return false;
    const size_t blockSize = cache->heap->TrackedPoolBlockSize(p);
    // BlockBin as a byte offset among the bins (16 bytes each): no shift there and back.
    const size_t offset = blockSize - ClassSize(0);
    if (offset >= kCacheBins * sizeof(ThreadCache::Bin))
        return false;
    ThreadCache::Bin& cached =
        *reinterpret_cast<ThreadCache::Bin*>(reinterpret_cast<char*>(cache->bins) + (offset & ~size_t(15)));
    if (cached.count >= cached.capacity) [[unlikely]]
        return false;
    CachedBlock* block = static_cast<CachedBlock*>(p);
    block->next = cached.head;
    block->size = blockSize;
    cached.head = block;
    ++cached.count;
    cache->cachedBytes.store(cache->cachedBytes.load(std::memory_order_relaxed) + blockSize,
                             std::memory_order_relaxed);
    return true;
}

[[gnu::always_inline]] inline bool MainThreadSplitAllocator::FreeToThreadCache(void* p)
{
    ThreadCache* cache = Caches::Find(m_Identity);
    if (cache == nullptr || cache->heap != CurrentHeap())
        return false;
    const size_t blockSize = cache->heap->PoolBlockSize(p);
    const size_t bin = BlockBin(blockSize);
    if (bin >= size_t(kCacheBins))
        return false;
    ThreadCache::Bin& cached = cache->bins[bin];
    CachedBlock* block = static_cast<CachedBlock*>(p);
    block->next = cached.head;
    block->size = blockSize;
    cached.head = block;
    cache->cachedBytes.store(cache->cachedBytes.load(std::memory_order_relaxed) + blockSize,
                             std::memory_order_relaxed);
    if (++cached.count > cached.capacity) [[unlikely]]
        TrimThreadCache(*cache, static_cast<int>(bin));
    return true;
}
