#pragma once
// Pooled heap: requests below a quarter pool are served from TLSF pools of the pool size
// (most recently successful pool first), larger ones straight from the system with a small
// header. A pool goes back to the system as soon as its last block is freed. Requests whose
// adjusted size is below the split size use a separate pool list. A locked heap takes its
// mutex for every request; an unlocked one (a main-thread heap) only for list changes, so
// Owns/GetBlockSize from other threads, which take the mutex, see consistent lists.
#include "Runtime/Core/Allocator/AddressTable.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/tlsf.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>

#if PLAYER_SYSTEM_HEAP
#include <unordered_map>
#endif

class AllocatorForkLocks;
class SmallBlockAllocator;

class DynamicHeapAllocator : public Allocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool locked, SmallBlockAllocator* smallBlocks,
                         const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override { DeallocateIfOwned(p); }
    bool DeallocateIfOwned(void* p) override;
    bool Owns(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    bool Validate() override;

#if PLAYER_SYSTEM_HEAP
    // Sanitizer builds: every block becomes a system block of its own, so the tools see each
    // one; names, labels, statistics and ownership answers stay this heap's.
    void ServeFromSystemHeap() { m_SystemBlocks = true; }
#endif

    // Up to count blocks of one size and alignment under a single hold of the lock, so a
    // thread's batch lies side by side in a pool; answers how many were served.
    int AllocateBatch(size_t size, int alignment, void** blocks, int count);

    size_t GetPoolSize() const { return m_PoolSize; }
    // The block size of p when p lies in one of this heap's pools, else 0. Takes no lock when
    // the pools fit the lock-free range table: a caller that owns p may call it from any thread.
    inline size_t PoolBlockSize(const void* p) const;
    // The same for pools in the range table only (0 for the rest): no lock, no call.
    inline size_t TrackedPoolBlockSize(const void* p) const;
    int GetPoolCount() const;
    int GetLargeAllocationCount() const;

    // Its lock, for a fork. An unlocked heap's pools may be mid-change by the main thread when
    // another thread forks; that child is not the main thread and never allocates or frees in
    // them, and its ownership questions read the lists, which change under the lock.
    void TakeForkLocks(AllocatorForkLocks& locks);

private:
    struct Pool
    {
        Pool* prev;
        Pool* next;
        void* tlsf;
        void* memory;
        size_t size;
        int liveBlocks;
    };
    struct LargeAllocation
    {
        LargeAllocation* prev;
        LargeAllocation* next;
        void* systemBlock;
        void* block;
        size_t systemSize;
        size_t size;
    };
    struct PoolList
    {
        Pool head; // sentinel of the circular list
    };

    static bool IsEmpty(const PoolList& list) { return list.head.next == &list.head; }
    void Unlink(Pool* pool);
    void PushFront(PoolList& list, Pool* pool);
    Pool* CreatePool(PoolList& list, size_t requestSize);
    void DestroyPool(Pool* pool);
    Pool* FindPool(const void* p) const;
    LargeAllocation* FindLarge(const void* p) const;
    void MapPool(Pool* pool);
    void UnmapPool(Pool* pool);
    void MapLarge(LargeAllocation* record);
    void* AllocateFromPool(Pool* pool, size_t adjusted, int alignment);
    void* AllocateLarge(size_t size, int alignment);
    bool NeedsLockForQueries() const;
    size_t UntrackedPoolBlockSize(const void* p) const;

    SmallBlockAllocator* m_SmallBlocks;
    size_t m_SplitSize;
    PoolList m_Lists[2];
    mutable Mutex m_Mutex;
    // Pool address ranges for lock-free ownership tests; changed under m_Mutex.
    static constexpr int kTrackedPools = 32;
    // Each pool's start less one, so a test of the lower bound is one compare (a free slot holds
    // kNoPool, which no address exceeds), beside its end: a test reads one cache line. The end
    // is written first, the floor last.
    static constexpr uintptr_t kNoPool = ~uintptr_t(0);
    struct alignas(16) TrackedPool
    {
        std::atomic<uintptr_t> floor{kNoPool};
        std::atomic<const char*> end{nullptr};
    };
    TrackedPool m_TrackedPools[kTrackedPools];
    std::atomic<int> m_TrackedPoolSlots{0};
    std::atomic<bool> m_UntrackedPools{false};
    void TrackPool(const Pool* pool);
    void UntrackPool(const Pool* pool);
    bool m_Locked;
    size_t m_PoolSize;
    LargeAllocation* m_LargeAllocations = nullptr;
    // Constant-time owners of an address, under the lists' discipline: each pool under every
    // 1 MB granule it touches, each large record under its block's address. While the system
    // refuses a table the room to grow, look-ups that miss it walk the lists as well.
    static constexpr int kPoolGranuleShift = 20;
    AddressTable m_PoolTable;
    AddressTable m_LargeTable;
    bool m_PoolTableIncomplete = false;
    bool m_LargeTableIncomplete = false;

#if PLAYER_SYSTEM_HEAP
    void* AllocateSystemBlock(size_t size, int alignment);
    bool FreeSystemBlock(void* p);
    void* ReallocateSystemBlock(void* p, size_t size, int alignment);
    size_t SystemBlockSize(const void* p) const;

    bool m_SystemBlocks = false;
    // Operator new is the C runtime's in these builds, so the map never re-enters the manager.
    std::unordered_map<const void*, size_t> m_SystemBlockSizes;
#endif
};

inline size_t DynamicHeapAllocator::TrackedPoolBlockSize(const void* p) const
{
#if PLAYER_SYSTEM_HEAP
    if (m_SystemBlocks)
        return 0;
#endif
    const char* c = static_cast<const char*>(p);
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    // The first pool, where a heap's blocks mostly are, before the loop; a set floor is a
    // tracked pool whatever the slot count says.
    const uintptr_t firstFloor = m_TrackedPools[0].floor.load(std::memory_order_acquire);
    const char* firstEnd = m_TrackedPools[0].end.load(std::memory_order_relaxed);
    if (address > firstFloor && c < firstEnd) [[likely]]
        return tlsf_block_size_inline(p);
    const int slots = m_TrackedPoolSlots.load(std::memory_order_acquire);
    for (int i = 1; i < slots; ++i)
        if (address > m_TrackedPools[i].floor.load(std::memory_order_acquire) &&
            c < m_TrackedPools[i].end.load(std::memory_order_relaxed))
            return tlsf_block_size_inline(p);
    return 0;
}

inline size_t DynamicHeapAllocator::PoolBlockSize(const void* p) const
{
#if PLAYER_SYSTEM_HEAP
    if (m_SystemBlocks)
        return 0;
#endif
    if (const size_t size = TrackedPoolBlockSize(p))
        return size;
    if (!m_UntrackedPools.load(std::memory_order_acquire))
        return 0;
    return UntrackedPoolBlockSize(p);
}
