#pragma once
// "ALLOC_BUCKET": lock-free allocator of small fixed-size elements (granularity G, N buckets,
// up to G x N bytes at alignment 16 or less). Elements live in 16 KB pages carved from a few
// large reserve blocks that are kept until destruction; each page's first word names its
// element size. Allocation and free are lock-free; carving a page takes the bucket's mutex,
// taking a reserve block the allocator's mutex. Any thread may call it.
//
// Each thread keeps a cache of free elements per bucket in front of the shared stacks: a
// thread's own allocate/free traffic touches no shared word, and elements move between the
// cache and the shared stacks in batches. Live counts are kept per thread as well and summed
// when asked.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/Mutex.h"

#if PLAYER_SYSTEM_HEAP
#include <unordered_map>
#endif

class SmallBlockAllocator : public Allocator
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

    struct ThreadCache;
    friend struct SmallBlockThreadCaches;

    bool ReserveNewBlock();
    bool CarvePage(Bucket& bucket);
    void* AllocateShared(Bucket& bucket);
    void* AllocateCached(ThreadCache& cache, int bucketIndex);
    void DeallocateCached(ThreadCache& cache, void* p, int bucketIndex);
    void DeallocateOwned(void* p);
    ThreadCache* CurrentThreadCache();
    ThreadCache* CreateThreadCache();
    void ReleaseThreadCache(ThreadCache* cache); // under the cache registry mutex
    int LiveCount(int bucketIndex) const;

    int m_Granularity;
    int m_GranularityLog2;
    size_t m_MaxSize;
    size_t m_ReserveSize;
    ReserveBlock* m_Blocks = nullptr;
    std::atomic<int> m_BlockCount{0};
    std::atomic<uint32_t> m_PagePosition{0}; // low byte: block index; the rest: next page offset
    int m_MaxReserveBlocks;
    dynamic_array<Bucket*> m_Buckets;
    Mutex m_Mutex;
    uint64_t m_Identity;                 // tells a new allocator from a destroyed one at the same address
    ThreadCache* m_ThreadCaches = nullptr; // every thread's cache (under the cache registry mutex)

#if PLAYER_SYSTEM_HEAP
    // Sanitizer builds: each element is a system block of its own, so the tools see it, and no
    // free list ever links through memory a caller owns. Buckets still count and size them.
    void* AllocateSystemElement(Bucket& bucket);
    int SystemElementBucket(const void* p) const;
    mutable Mutex m_SystemMutex;
    std::unordered_map<const void*, int> m_SystemElements;
#endif
};
