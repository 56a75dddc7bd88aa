#pragma once
// "ALLOC_BUCKET": lock-free allocator of small fixed-size elements (granularity G, N buckets,
// up to G x N bytes at alignment 16 or less). Elements live in 16 KB pages carved from a few
// large reserve blocks that are kept until destruction; each page's first word names its
// element size, the second its bucket, the third its bin's offset in a thread cache.
// Allocation and free are lock-free; carving a page takes the bucket's mutex, taking a reserve
// block the allocator's mutex. Any thread may call it.
//
// Each thread keeps a cache of free elements per bucket in front of the shared stacks: a
// thread's own allocate/free traffic touches no shared word, and elements move between the
// cache and the shared stacks in batches. Live counts are kept per thread as well and summed
// when asked.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/ThreadCacheRegistry.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/Mutex.h"

#if PLAYER_SYSTEM_HEAP
#include <unordered_map>
#endif

class AllocatorForkLocks;

class SmallBlockAllocator final : public Allocator
{
public:
    static constexpr size_t kPageSize = 16384;

    SmallBlockAllocator(int granularity, int bucketCount, size_t reserveSize, int maxReserveBlocks,
                        const char* name);
    ~SmallBlockAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool DeallocateIfOwned(void* p) override;
    bool Owns(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetOverheadBytes() const override { return 0; }
    // Returns the calling thread's cached elements and counts to the shared state.
    void DetachFromCurrentThread() override;

    size_t GetMaxSize() const { return m_MaxSize; }
    bool Fits(size_t size, int alignment) const { return size <= m_MaxSize && alignment <= 16; }
    int GetBucketIndex(size_t size) const
    {
        return size == 0 ? 0 : static_cast<int>((size - 1) >> m_GranularityLog2);
    }
    // Elements per page for a bucket; exposed for tests of the page layout.
    int GetElementsPerPage(int bucket) const;

    // The hot paths, inline for the callers that route to this allocator first.
    // AllocateSmall requires Fits(size, alignment); FreeOwned requires Owns(p).
    inline void* AllocateSmall(size_t size);
    inline void FreeOwned(void* p);
    // The calling thread's cache alone, no call out of line: null (false) when the cache does
    // not serve the call, which then goes the full way (AllocateSmall, FreeOwned). A bin is
    // named by its byte offset among a cache's bins (BinOffset), which the free path reads
    // off the element's page.
    inline void* AllocateFromThreadCache(size_t size);
    // A bin named by half its byte offset, the bucket times 16: at the manager's granularity of
    // 16 that is the size less one with its low four bits cleared. The doubling goes into the
    // bin's address, where it costs no instruction.
    inline void* AllocateFromThreadCacheHalfBin(size_t halfBinOffset);
    inline bool FreeToThreadCacheBin(void* p, size_t binOffset);
    inline bool OwnsInline(const void* p) const;
    // OwnsInline in two steps, for the free fast path: the first reserve block, then the
    // others.
    bool InFirstBlock(const void* p) const { return p >= m_FirstBlockStart && p < m_FirstBlockEnd; }
    inline bool InLaterBlocks(const void* p) const;
    // An owned element's bucket and its bin's offset, from its page's header.
    static int PageBucket(const void* p) { return static_cast<int>(PageWord(p, 1)); }
    static size_t PageBinOffset(const void* p) { return PageWord(p, 2); }

    // A thread's cache: per bucket a LIFO of free elements and the live-count change not yet
    // folded into the bucket's shared count. Only the owning thread touches the lists; the
    // pending counts are atomics so a summing thread may read them. A pending count rises only
    // by allocations, and a free folds a positive one in: so it is positive exactly while the
    // bin's last step was an allocation, where the thread's live count may peak.
    struct ThreadCache : ThreadCacheLinks<SmallBlockAllocator, ThreadCache>
    {
        // 32 bytes, so a bin's offset is its bucket shifted: the fast paths scale no index.
        struct Bin
        {
            LockFreeStackNode* head;
            LockFreeStackNode* tail; // the last element; read only while head is set
            int count;
            std::atomic<int> pending;
            uint64_t unused;
        };
        int binCount;
        Bin bins[1];
    };
    static_assert(sizeof(ThreadCache::Bin) == 32);
    static constexpr size_t BinOffset(int bucketIndex)
    {
        return static_cast<size_t>(bucketIndex) * sizeof(ThreadCache::Bin);
    }
    using Caches = ThreadCacheRegistry<SmallBlockAllocator, ThreadCache, kSmallBlockThreadCaches>;
    // Under the registry mutex: gives a released cache's elements and counts back.
    void FlushReleasedThreadCache(ThreadCache& cache);

    // Its locks, for a fork: every bucket's, the reserve's, then the thread-cache registry.
    // What needs no lock is safe in the child as it is: a shared stack changes in one
    // compare-and-swap, so a push or pop a vanished thread had under way either happened or
    // never will (its elements are then only lost), and the caches of vanished threads stay
    // listed with their counts, their elements unused.
    void TakeForkLocks(AllocatorForkLocks& locks);

    // Elements a bin keeps before it hands a batch back, what it keeps then, and how many it
    // takes from the shared stack at once.
    static constexpr int kCacheCapacity = 256;
    static constexpr int kCacheKeep = 128;
    static constexpr int kRefillCount = 32;
    // A pending live-count change is folded into the shared count once it reaches this size.
    static constexpr int kPendingLimit = 256;

private:
    struct alignas(16) Bucket
    {
        LockFreeStack freeElements;
        std::atomic<int> liveCount{0};
        std::atomic<int> pageGeneration{0};
        std::atomic<int> peakCount{0};
        std::atomic<int> canGrow{1};
        uint32_t elementSize = 0;
        uint32_t stride = 0;
        Mutex mutex;
#if PLAYER_SYSTEM_HEAP
        int systemCapacity = 0; // elements of the pages carved for it (under m_SystemMutex)
#endif
    };
    struct ReserveBlock
    {
        char* start;
        char* end;
        char* firstPage; // first 16 KB boundary at or after start
    };

    bool ReserveNewBlock();
    bool CarvePage(Bucket& bucket);
    void* AllocateShared(Bucket& bucket);
    void* AllocateSlow(int bucketIndex);
    void* RefillAndAllocate(ThreadCache& cache, int bucketIndex);
    void FoldPending(ThreadCache::Bin& bin, int bucketIndex, int pending);
    void TrimBin(ThreadCache::Bin& bin, int bucketIndex);
    void FreeSlow(void* p, int bucketIndex);
    ThreadCache* CreateThreadCache();
    int LiveCount(int bucketIndex) const;
    static uint32_t PageWord(const void* p, int word)
    {
        const uintptr_t page = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(kPageSize) - 1);
        return reinterpret_cast<const uint32_t*>(page)[word];
    }
    static ThreadCache::Bin& BinAt(ThreadCache& cache, size_t binOffset)
    {
        return *reinterpret_cast<ThreadCache::Bin*>(reinterpret_cast<char*>(cache.bins) + binOffset);
    }

    [[maybe_unused]] int m_Granularity; // as constructed; the look-ups use the log2 below
    int m_GranularityLog2;
    size_t m_MaxSize;
    size_t m_ReserveSize;
    ReserveBlock* m_Blocks = nullptr;
    // The first reserve block's range, set once it is taken; the free path tests it first.
    // The identity follows in the same cache line: of the allocator, a fast free reads only
    // these three.
    const char* m_FirstBlockStart = nullptr;
    const char* m_FirstBlockEnd = nullptr;
    uint64_t m_Identity; // tells a new allocator from a destroyed one at the same address
    std::atomic<int> m_BlockCount{0};
    std::atomic<uint32_t> m_PagePosition{0}; // low byte: block index; the rest: next page offset
    int m_MaxReserveBlocks;
    dynamic_array<Bucket*> m_Buckets;
    Mutex m_Mutex;
    ThreadCacheList<ThreadCache> m_ThreadCaches;

#if PLAYER_SYSTEM_HEAP
    // Sanitizer builds: each element is a system block of its own, so the tools see it, and no
    // free list ever links through memory a caller owns. Buckets still count and size them.
    void* AllocateSystemElement(Bucket& bucket);
    int SystemElementBucket(const void* p) const;
    mutable Mutex m_SystemMutex;
    std::unordered_map<const void*, int> m_SystemElements;
#endif
};

[[gnu::always_inline]] inline bool SmallBlockAllocator::OwnsInline(const void* p) const
{
#if PLAYER_SYSTEM_HEAP
    return Owns(p);
#else
    const int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (p >= m_Blocks[i].start && p < m_Blocks[i].end)
            return true;
    return false;
#endif
}

// Sanitizer builds' elements are system blocks outside the reserve: never owned by this test.
[[gnu::always_inline]] inline bool SmallBlockAllocator::InLaterBlocks(const void* p) const
{
    const int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 1; i < count; ++i)
        if (p >= m_Blocks[i].start && p < m_Blocks[i].end)
            return true;
    return false;
}

[[gnu::always_inline]] inline void* SmallBlockAllocator::AllocateFromThreadCache(size_t size)
{
    return AllocateFromThreadCacheHalfBin(BinOffset(GetBucketIndex(size)) / 2);
}

[[gnu::always_inline]] inline void* SmallBlockAllocator::AllocateFromThreadCacheHalfBin(size_t halfBinOffset)
{
#if PLAYER_SYSTEM_HEAP
    (void)halfBinOffset;
#else
    if (ThreadCache* cache = Caches::Find(m_Identity)) [[likely]]
    {
        ThreadCache::Bin& bin = BinAt(*cache, halfBinOffset * 2);
        LockFreeStackNode* node = bin.head;
        const int pending = bin.pending.load(std::memory_order_relaxed) + 1;
        if (node != nullptr && pending < kPendingLimit) [[likely]]
        {
            LockFreeStackNode* next = node->next;
            __builtin_prefetch(next);
            bin.head = next; // an emptied bin's tail is left as it was: nothing reads it
            --bin.count;
            bin.pending.store(pending, std::memory_order_relaxed);
            return node;
        }
    }
#endif
    return nullptr;
}

[[gnu::always_inline]] inline void* SmallBlockAllocator::AllocateSmall(size_t size)
{
    if (void* p = AllocateFromThreadCache(size)) [[likely]]
        return p;
    return AllocateSlow(GetBucketIndex(size));
}

[[gnu::always_inline]] inline bool SmallBlockAllocator::FreeToThreadCacheBin(void* p, size_t binOffset)
{
#if PLAYER_SYSTEM_HEAP
    (void)p;
    (void)binOffset;
#else
    if (ThreadCache* cache = Caches::Find(m_Identity)) [[likely]]
    {
        ThreadCache::Bin& bin = BinAt(*cache, binOffset);
        const int pending = bin.pending.load(std::memory_order_relaxed);
        // The thread's live count peaks where it turns from allocating to freeing (pending
        // above 0): it is folded in there (out of line), so the shared peak sees it. One test
        // for -kPendingLimit < pending <= 0.
        if (static_cast<unsigned>(pending + kPendingLimit - 1) < static_cast<unsigned>(kPendingLimit) &&
            bin.count < kCacheCapacity) [[likely]]
        {
            bin.pending.store(pending - 1, std::memory_order_relaxed);
            auto* node = static_cast<LockFreeStackNode*>(p);
            node->next = bin.head;
            if (bin.head == nullptr)
                bin.tail = node;
            bin.head = node;
            ++bin.count;
            return true;
        }
    }
#endif
    return false;
}

[[gnu::always_inline]] inline void SmallBlockAllocator::FreeOwned(void* p)
{
#if PLAYER_SYSTEM_HEAP
    DeallocateIfOwned(p);
#else
    if (FreeToThreadCacheBin(p, PageBinOffset(p))) [[likely]]
        return;
    FreeSlow(p, PageBucket(p));
#endif
}
