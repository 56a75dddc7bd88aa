/*
 * Serves a request from the small-block allocator when it fits there, else from a TLSF pool, else
 * from a system block of its own; a build with PLAYER_SYSTEM_HEAP can send all but the small
 * blocks straight to the system. A free or query carries just an address, so the tables and lists
 * of pools and large blocks must tell its owner. A locked heap holds m_Mutex through each pool or
 * large-block operation. An unlocked one takes it just to change lists and tables, which its main
 * thread then reads without it. Nested calls lock again, so m_Mutex must be recursive.
 */
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"

#include "Runtime/Core/Allocator/AllocatorForkLocks.h"
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Allocator/SmallBlockAllocator.h"
#include "Runtime/Core/Allocator/SystemAllocator.h"
#include "Runtime/Core/Allocator/tlsf.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/CurrentThread.h"

#include <cstring>
#include <thread>

namespace
{
// Eight pointers rounded up to a multiple of 16: 64 bytes when pointers take 8. The TLSF control
// starts right after them.
constexpr size_t kPoolHeaderSize = (sizeof(void*) * 8 + 15) & ~size_t(15);

void SleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
std::atomic<AllocationProbeSleep> s_ProbeSleep{&SleepSeconds};

// Remembers the choice made at construction, so the destructor unlocks exactly when the
// constructor locked.
class ConditionalLock
{
public:
    ConditionalLock(Mutex& mutex, bool lock) : m_Mutex(lock ? &mutex : nullptr)
    {
        if (m_Mutex)
            m_Mutex->Lock();
    }
    ~ConditionalLock()
    {
        if (m_Mutex)
            m_Mutex->Unlock();
    }
    ConditionalLock(const ConditionalLock&) = delete;
    ConditionalLock& operator=(const ConditionalLock&) = delete;

private:
    Mutex* m_Mutex;
};
} // namespace

// CreatePool and PushFront fill six fields of the pool record, which must end before the TLSF
// control.
static_assert(sizeof(void*) * 6 <= kPoolHeaderSize);

// Answers the previous function so that a test can put it back; null selects the real sleep.
AllocationProbeSleep SetAllocationProbeSleepForTests(AllocationProbeSleep sleep)
{
    return s_ProbeSleep.exchange(sleep ? sleep : &SleepSeconds);
}

DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool locked,
                                           SmallBlockAllocator* smallBlocks, const char* name)
    : Allocator(name), m_SmallBlocks(smallBlocks), m_SplitSize(splitSize), m_Locked(locked),
      m_PoolSize(poolSize)
{
    m_SmallBlockFront = smallBlocks;
    // Each list is a ring through its head, and an empty one points at itself. Unlink and
    // PushFront therefore need no null checks.
    for (PoolList& list : m_Lists)
        list.head.prev = list.head.next = &list.head;
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
#if PLAYER_SYSTEM_HEAP
    // Like pools, blocks still live at shutdown go back to the system with the heap.
    for (const auto& [block, size] : m_SystemBlockSizes)
        SystemAlignedFree(const_cast<void*>(block), size);
    m_SystemBlockSizes.clear();
#endif
    // DestroyPool unlinks the pool it is given, which is what moves this loop on. Blocks still
    // live in a pool go with it.
    for (PoolList& list : m_Lists)
        while (!IsEmpty(list))
            DestroyPool(list.head.next);
}

void DynamicHeapAllocator::Unlink(Pool* pool)
{
    pool->prev->next = pool->next;
    pool->next->prev = pool->prev;
}

void DynamicHeapAllocator::PushFront(PoolList& list, Pool* pool)
{
    pool->prev = &list.head;
    pool->next = list.head.next;
    list.head.next->prev = pool;
    list.head.next = pool;
}

void DynamicHeapAllocator::TrackPool(const Pool* pool)
{
    const char* start = static_cast<const char*>(pool->memory);
    for (int i = 0; i < kTrackedPools; ++i)
        if (m_TrackedPools[i].floor.load(std::memory_order_relaxed) == kNoPool)
        {
            // The end is stored before the floor is released, so a thread that reads the new floor
            // with acquire also sees the matching end.
            m_TrackedPools[i].end.store(start + pool->size, std::memory_order_relaxed);
            m_TrackedPools[i].floor.store(reinterpret_cast<uintptr_t>(start) - 1, std::memory_order_release);
            // A high-water mark: it bounds a scan of the slots and is not lowered when a pool
            // leaves.
            if (i >= m_TrackedPoolSlots.load(std::memory_order_relaxed))
                m_TrackedPoolSlots.store(i + 1, std::memory_order_release);
            return;
        }
    // No slot was left for this pool. UntrackPool does not reset this flag.
    m_UntrackedPools.store(true, std::memory_order_release);
}

void DynamicHeapAllocator::UntrackPool(const Pool* pool)
{
    for (int i = 0; i < kTrackedPools; ++i)
        if (m_TrackedPools[i].floor.load(std::memory_order_relaxed) ==
            reinterpret_cast<uintptr_t>(pool->memory) - 1)
        {
            // The floor alone marks a slot as free, so the old end may stay. A pool that never got
            // a slot matches none and nothing changes.
            m_TrackedPools[i].floor.store(kNoPool, std::memory_order_release);
            return;
        }
}

size_t DynamicHeapAllocator::UntrackedPoolBlockSize(const void* p) const
{
    ConditionalLock lock(m_Mutex, NeedsLockForQueries());
    return FindPool(p) ? tlsf_block_size(p) : 0;
}

// A listed pool enters the table; after a refusal every listed pool is offered again, so the
// table is whole once the system gives it the room.
void DynamicHeapAllocator::MapPool(Pool* pool)
{
    // Enters the pool under each granule it touches. With 1 MB granules, a 1 MB pool at 0x580000
    // ends at 0x67FFFF and is entered for granules 5 and 6. Using the last byte rather than the
    // end keeps a pool that stops on a boundary out of the next granule.
    const auto map = [this](Pool* listed, bool checkFirst)
    {
        const uintptr_t start = reinterpret_cast<uintptr_t>(listed->memory);
        const uintptr_t last = start + listed->size - 1;
        bool complete = true;
        for (uintptr_t granule = start >> kPoolGranuleShift; granule <= last >> kPoolGranuleShift; ++granule)
        {
            // The key is granule + 1 because key 0 marks an empty entry. The table accepts
            // duplicates, so a pool that may already be in it is looked up first.
            if (checkFirst && m_PoolTable.Find(granule + 1, [listed](const void* value) { return value == listed; }))
                continue;
            // Insert stands before complete so that the remaining granules are still tried after a
            // refusal.
            complete = m_PoolTable.Insert(granule + 1, listed) && complete;
        }
        return complete;
    };
    if (!m_PoolTableIncomplete)
    {
        m_PoolTableIncomplete = !map(pool, false);
        return;
    }
    // The new pool is reached through its list, so it must be linked before MapPool is called.
    bool complete = true;
    for (PoolList& list : m_Lists)
        for (Pool* listed = list.head.next; listed != &list.head; listed = listed->next)
            complete = map(listed, true) && complete;
    m_PoolTableIncomplete = !complete;
}

// Works as MapPool does, with one entry per block under its exact address. The record must already
// be in the list, since the repair pass finds it there.
void DynamicHeapAllocator::MapLarge(LargeAllocation* record)
{
    if (!m_LargeTableIncomplete)
    {
        m_LargeTableIncomplete = !m_LargeTable.Insert(reinterpret_cast<uintptr_t>(record->block), record);
        return;
    }
    bool complete = true;
    for (LargeAllocation* listed = m_LargeAllocations; listed; listed = listed->next)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(listed->block);
        if (!m_LargeTable.Find(key, [listed](const void* value) { return value == listed; }))
            complete = m_LargeTable.Insert(key, listed) && complete;
    }
    m_LargeTableIncomplete = !complete;
}

// Visits the same granules as MapPool. Removing an entry that was refused earlier does nothing, so
// a partly mapped pool needs no special case.
void DynamicHeapAllocator::UnmapPool(Pool* pool)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(pool->memory);
    const uintptr_t last = start + pool->size - 1;
    for (uintptr_t granule = start >> kPoolGranuleShift; granule <= last >> kPoolGranuleShift; ++granule)
        m_PoolTable.Remove(granule + 1, pool);
}

// The caller holds m_Mutex. The record lies inside the memory being released, so every step that
// reads it comes before the free.
void DynamicHeapAllocator::DestroyPool(Pool* pool)
{
    UntrackPool(pool);
    UnmapPool(pool);
    Unlink(pool);
    // With no pool listed, none can be missing from the table, so misses are conclusive again.
    if (IsEmpty(m_Lists[0]) && IsEmpty(m_Lists[1]))
        m_PoolTableIncomplete = false;
    m_ReservedBytes -= pool->size;
    SystemAlignedFree(pool->memory, pool->size);
}

DynamicHeapAllocator::Pool* DynamicHeapAllocator::CreatePool(PoolList& list, size_t requestSize)
{
    size_t poolSize = m_PoolSize;
    void* memory = nullptr;
    for (;;)
    {
        memory = SystemAlignedMalloc(poolSize);
        if (memory != nullptr)
            break;
        poolSize /= 2;
        // Smaller pools are tried while they stay above twice the request. For a 16 MB pool size
        // and a 3 MB request, 16 and 8 MB are tried; 4 MB is not above 6, so the caller is left to
        // find another way.
        if (poolSize <= 2 * requestSize)
            return nullptr;
    }
    // The pool record sits in front of the TLSF control, both inside the pool's memory.
    Pool* pool = static_cast<Pool*>(memory);
    pool->memory = memory;
    pool->size = poolSize;
    pool->liveBlocks = 0;
    pool->tlsf =
        tlsf_create_with_pool(static_cast<char*>(memory) + kPoolHeaderSize, poolSize - kPoolHeaderSize);
    if (pool->tlsf == nullptr)
    {
        SystemAlignedFree(memory, poolSize);
        return nullptr;
    }
    // Up to here no other thread could find the pool. Linking, tracking and mapping happen under
    // one lock, and linking goes first for MapPool's sake.
    Mutex::AutoLock lock(m_Mutex);
    PushFront(list, pool);
    TrackPool(pool);
    MapPool(pool);
    m_ReservedBytes += poolSize;
    return pool;
}

void* DynamicHeapAllocator::AllocateFromPool(Pool* pool, size_t adjusted, int alignment)
{
    void* p = tlsf_memalign(pool->tlsf, static_cast<size_t>(alignment), adjusted);
    if (p != nullptr)
    {
        ++pool->liveBlocks;
        // Counts the size TLSF really gave, which may exceed the request. DeallocateIfOwned
        // subtracts the same measure, so the totals balance.
        RegisterAllocation(tlsf_block_size(p), 0);
    }
    return p;
}

// Five tries with growing sleeps, each refusal but the last reported as a probe.
template <typename Obtain>
static void* ObtainLargeBlock(size_t size, Obtain obtain)
{
    for (int attempt = 1;; ++attempt)
    {
        if (void* block = obtain())
            return block;
        if (attempt == 5)
        {
            PrintToConsole(
                "DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                static_cast<unsigned long long>(size));
            return nullptr;
        }
        PrintToConsole("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large "
                       "allocation %llu.\n",
                       attempt, static_cast<unsigned long long>(size));
        // The waits are 0.05, 0.1, 0.15 and 0.2 seconds, half a second in all before the fifth and
        // last try.
        s_ProbeSleep.load()(attempt * 0.05);
    }
}

void* DynamicHeapAllocator::AllocateLarge(size_t size, int alignment)
{
    // Four header bytes plus at most alignment - 1 bytes of padding make alignment + 3.
    const size_t systemSize = size + alignment + 3;
    void* systemBlock = ObtainLargeBlock(size, [&] { return SystemAlignedMalloc(systemSize); });
    if (systemBlock == nullptr)
        return nullptr;
    LargeAllocation* record = static_cast<LargeAllocation*>(SystemAlignedMalloc(sizeof(LargeAllocation)));
    if (record == nullptr)
    {
        // Without a record the block could not be recognised when freed, so it goes back at once.
        SystemAlignedFree(systemBlock, systemSize);
        return nullptr;
    }

    char* start = static_cast<char*>(systemBlock);
    // With alignment 16 and a start that is a multiple of 16, the block begins at start + 16; the
    // header takes the 4 bytes before it and 12 bytes are skipped.
    char* block = AlignPointer(start + 4, static_cast<size_t>(alignment));
    const bool skipped = block - 4 != start;
    // The 32-bit header keeps the historical layout; sizes are read from the record, which
    // also holds sizes past 2 GB.
    reinterpret_cast<uint32_t*>(block)[-1] = static_cast<uint32_t>(size * 2) | (skipped ? 1u : 0u);
    if (skipped)
    {
        const size_t skippedBytes = static_cast<size_t>(block - 4 - start);
        // The fill must come first, because the count written next takes the last four of the
        // skipped bytes.
        std::memset(start, 0xAA, skippedBytes);
        reinterpret_cast<uint32_t*>(block)[-2] = static_cast<uint32_t>(skippedBytes);
    }
    *record = {nullptr, nullptr, systemBlock, block, systemSize, size};
    {
        Mutex::AutoLock lock(m_Mutex);
        record->next = m_LargeAllocations;
        if (m_LargeAllocations)
            m_LargeAllocations->prev = record;
        m_LargeAllocations = record;
        // Comes after linking, as MapLarge may have to walk the list to repair the table.
        MapLarge(record);
        m_ReservedBytes += size;
    }
    // The overhead equals systemSize - size, which is what the free subtracts.
    RegisterAllocation(size, static_cast<size_t>(alignment) + 3);
    return block;
}

#if PLAYER_SYSTEM_HEAP
// This path locks for itself whatever m_Locked says, and the lock covers the size map and the
// counters. A size of 0 is raised to 1 because SystemBlockSize uses 0 for an unknown block.
void* DynamicHeapAllocator::AllocateSystemBlock(size_t size, int alignment)
{
    if (size == 0)
        size = 1;
    // A refusal ends as a refused large allocation would, probes included.
    void* p = ObtainLargeBlock(
        size, [&] { return SystemAlignedMallocWithAlignment(size, static_cast<size_t>(alignment)); });
    if (p == nullptr)
        return nullptr;
    Mutex::AutoLock lock(m_Mutex);
    m_SystemBlockSizes[p] = size;
    m_ReservedBytes += size;
    RegisterAllocation(size, 0);
    return p;
}

bool DynamicHeapAllocator::FreeSystemBlock(void* p)
{
    size_t size = 0;
    {
        Mutex::AutoLock lock(m_Mutex);
        auto found = m_SystemBlockSizes.find(p);
        if (found == m_SystemBlockSizes.end())
            return false;
        size = found->second;
        // The entry goes before the memory does. Once freed, the address may be handed to another
        // thread, whose new entry would otherwise be the one erased.
        m_SystemBlockSizes.erase(found);
        m_ReservedBytes -= size;
        RegisterDeallocation(size, 0);
    }
    SystemAlignedFree(p, size);
    return true;
}

size_t DynamicHeapAllocator::SystemBlockSize(const void* p) const
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_SystemBlockSizes.find(p);
    return found == m_SystemBlockSizes.end() ? 0 : found->second;
}

// Moves the block on each call, even to shrink it. If the new block cannot be had, the old one
// stays valid and the caller still owns it.
void* DynamicHeapAllocator::ReallocateSystemBlock(void* p, size_t size, int alignment)
{
    const size_t oldSize = SystemBlockSize(p);
    if (oldSize == 0)
        return nullptr;
    void* moved = AllocateSystemBlock(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, oldSize < size ? oldSize : size);
    FreeSystemBlock(p);
    return moved;
}
#endif

// Holds the lock once around the whole batch of a locked heap. Stops at the first refusal and
// answers how many blocks were served; the entry at that index is then null.
int DynamicHeapAllocator::AllocateBatch(size_t size, int alignment, void** blocks, int count)
{
    ConditionalLock lock(m_Mutex, m_Locked);
    int served = 0;
    while (served < count && (blocks[served] = Allocate(size, alignment)) != nullptr)
        ++served;
    return served;
}

void* DynamicHeapAllocator::Allocate(size_t size, int alignment)
{
    // When the small-block allocator cannot serve a size that fits it, the request goes on to the
    // heap below.
    if (m_SmallBlocks && m_SmallBlocks->Fits(size, alignment))
        if (void* p = m_SmallBlocks->AllocateSmall(size))
            return p;
#if PLAYER_SYSTEM_HEAP
    if (m_SystemBlocks)
        return AllocateSystemBlock(size, alignment);
#endif

    ConditionalLock lock(m_Mutex, m_Locked);
    if (alignment < 8)
        alignment = 8;
    size_t adjusted = AlignSize(size ? size : 1, static_cast<size_t>(alignment));
    if (adjusted > 32)
    {
        // The step is 1/32 of the largest power of two within the size. For 1000 bytes that power
        // is 512 and the step 16, giving 1008; from 33 to 63 the step is 1 and nothing changes.
        // The result stays a multiple of the alignment, since both are powers of two.
        const size_t step = size_t(1) << (63 - __builtin_clzll(adjusted) - 5);
        // Requests that would round past 32 bits end here and do not reach AllocateLarge.
        if (adjusted + step - 1 > 0xFFFFFFFFull)
        {
            NIMBO_LOG_WITH_MODE("Size overflow in allocator.", kLogModeError | 0x10);
            return nullptr;
        }
        adjusted = AlignSize(adjusted, step);
    }

    PoolList& list = m_Lists[adjusted < m_SplitSize ? 0 : 1];
    // The front pool is the newest one or the last that a search found room in, so it is the
    // likeliest to serve.
    if (size < m_PoolSize && !IsEmpty(list))
        if (void* p = AllocateFromPool(list.head.next, adjusted, alignment))
            return p;

    // Only requests below a quarter of the pool size search the other pools or open a new one.
    // With 16 MB pools, 3 MB does so, while 5 MB tries the front pool and then gets a system block
    // of its own.
    if (size < m_PoolSize / 4)
    {
        for (Pool* pool = list.head.prev; pool != &list.head; pool = pool->prev)
        {
            if (void* p = AllocateFromPool(pool, adjusted, alignment))
            {
                // Other threads may be walking the list under the lock, so even an unlocked heap
                // relinks under it. Returning straight away keeps the changed links from upsetting
                // the loop.
                Mutex::AutoLock listLock(m_Mutex);
                Unlink(pool);
                PushFront(list, pool);
                return p;
            }
        }
        if (Pool* pool = CreatePool(list, size))
        {
            if (void* p = AllocateFromPool(pool, adjusted, alignment))
                return p;
            Mutex::AutoLock listLock(m_Mutex);
            // A pool is normally released when its last block is freed. This one never held a
            // block, so it must be released here.
            DestroyPool(pool);
        }
    }
    return AllocateLarge(size, alignment);
}

// The caller holds m_Mutex or is the thread that alone changes the pools. An address anywhere
// inside a pool matches, its header included, so a hit does not prove that p starts a block.
DynamicHeapAllocator::Pool* DynamicHeapAllocator::FindPool(const void* p) const
{
    const auto inPool = [p](const void* value)
    {
        const Pool* pool = static_cast<const Pool*>(value);
        // Two pools can touch the same granule, so the exact range decides between them.
        return p >= pool->memory && p < static_cast<const char*>(pool->memory) + pool->size;
    };
    const uintptr_t granule = reinterpret_cast<uintptr_t>(p) >> kPoolGranuleShift;
    if (void* pool = m_PoolTable.Find(granule + 1, inPool))
        return static_cast<Pool*>(pool);
    // A complete table makes a miss final; the walk over the lists is needed only after a refused
    // insertion.
    if (!m_PoolTableIncomplete)
        return nullptr;
    for (const PoolList& list : m_Lists)
        for (Pool* pool = list.head.next; pool != &list.head; pool = pool->next)
            if (p >= pool->memory && p < static_cast<const char*>(pool->memory) + pool->size)
                return pool;
    return nullptr;
}

DynamicHeapAllocator::LargeAllocation* DynamicHeapAllocator::FindLarge(const void* p) const
{
    // Keys are the blocks' own start addresses, so the first entry found is the right one. An
    // address inside a large block is not found.
    if (void* record = m_LargeTable.Find(reinterpret_cast<uintptr_t>(p), [](const void*) { return true; }))
        return static_cast<LargeAllocation*>(record);
    if (!m_LargeTableIncomplete)
        return nullptr;
    for (LargeAllocation* record = m_LargeAllocations; record; record = record->next)
        if (record->block == p)
            return record;
    return nullptr;
}

bool DynamicHeapAllocator::DeallocateIfOwned(void* p)
{
    // Null counts as owned, so a caller asking several allocators in turn stops here.
    if (p == nullptr)
        return true;
    if (m_SmallBlocks && m_SmallBlocks->DeallocateIfOwned(p))
        return true;
#if PLAYER_SYSTEM_HEAP
    if (m_SystemBlocks)
        return FreeSystemBlock(p);
#endif

    ConditionalLock lock(m_Mutex, m_Locked);
    if (Pool* pool = FindPool(p))
    {
        // The size is read from the block, so this must come before the block is freed.
        RegisterDeallocation(tlsf_block_size(p), 0);
        tlsf_free(pool->tlsf, p);
        // The last block to leave takes the whole pool with it, back to the system.
        if (--pool->liveBlocks == 0)
        {
            Mutex::AutoLock listLock(m_Mutex);
            DestroyPool(pool);
        }
        return true;
    }

    Mutex::AutoLock listLock(m_Mutex);
    LargeAllocation* record = FindLarge(p);
    if (record == nullptr)
        return false;
    // The table entry and both list links must be gone before the record is freed at the end.
    m_LargeTable.Remove(reinterpret_cast<uintptr_t>(p), record);
    if (record->prev)
        record->prev->next = record->next;
    else
        m_LargeAllocations = record->next;
    if (record->next)
        record->next->prev = record->prev;
    // An empty list has nothing missing from the table, so a miss is conclusive again.
    if (m_LargeAllocations == nullptr)
        m_LargeTableIncomplete = false;
    RegisterDeallocation(record->size, record->systemSize - record->size);
    m_ReservedBytes -= record->size;
    SystemAlignedFree(record->systemBlock, record->systemSize);
    SystemAlignedFree(record, sizeof(LargeAllocation));
    return true;
}

void* DynamicHeapAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    if (m_SmallBlocks && m_SmallBlocks->Owns(p))
    {
        if (m_SmallBlocks->Fits(size, alignment))
            return m_SmallBlocks->Reallocate(p, size, alignment);
        // The size no longer fits a small block, so Allocate goes to the heap. On failure p is
        // untouched and still belongs to the caller.
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        const size_t oldSize = m_SmallBlocks->GetBlockSize(p);
        std::memcpy(moved, p, oldSize < size ? oldSize : size);
        m_SmallBlocks->Deallocate(p);
        return moved;
    }
#if PLAYER_SYSTEM_HEAP
    if (m_SystemBlocks)
        return ReallocateSystemBlock(p, size, alignment);
#endif

    ConditionalLock lock(m_Mutex, m_Locked);
    if (alignment < 8)
        alignment = 8;
    size_t oldSize = 0;
    if (Pool* pool = FindPool(p))
    {
        oldSize = tlsf_block_size(p);
        // TLSF resizes or moves the block within its own pool. If the pool has no room, p is still
        // valid and the code below moves it elsewhere.
        if (void* result = tlsf_realloc_aligned(pool->tlsf, p, static_cast<size_t>(alignment),
                                                AlignSize(size, static_cast<size_t>(alignment))))
        {
            // The block is still one block of the same pool, so only the bytes change, not the
            // allocation or live-block counts. The peak is updated by hand because
            // RegisterAllocation is not called.
            m_UsedBytes += tlsf_block_size(result);
            m_UsedBytes -= oldSize;
            if (m_UsedBytes > m_PeakUsedBytes)
                m_PeakUsedBytes = m_UsedBytes;
            return result;
        }
    }
    else if (LargeAllocation* record = FindLarge(p))
        oldSize = record->size;
    else
        return nullptr; // not ours: its size is unknown, so nothing can be carried over

    // Reached by pool blocks their pool could not resize and by large blocks, which move on any
    // change of size. Copying the smaller of the two sizes stays within both blocks, and p is
    // freed only after the copy.
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return moved;
}

// An unlocked heap relies on the main thread being the one that changes it. That thread may read
// without the lock, while others must lock against its list and table updates.
bool DynamicHeapAllocator::NeedsLockForQueries() const
{
    return m_Locked || !CurrentThreadIsMainThread();
}

bool DynamicHeapAllocator::Owns(const void* p) const
{
    if (m_SmallBlocks && m_SmallBlocks->Owns(p))
        return true;
#if PLAYER_SYSTEM_HEAP
    if (m_SystemBlocks)
        return SystemBlockSize(p) != 0;
#endif
    ConditionalLock lock(m_Mutex, NeedsLockForQueries());
    // True for any address within a pool, but for a large allocation only for the start of its
    // block.
    return FindPool(p) != nullptr || FindLarge(p) != nullptr;
}

// Answers the size TLSF gave for a pool block, which may exceed the request, the requested size
// for a large one, and 0 for an address that is not found.
size_t DynamicHeapAllocator::GetBlockSize(const void* p) const
{
    if (m_SmallBlocks && m_SmallBlocks->Owns(p))
        return m_SmallBlocks->GetBlockSize(p);
#if PLAYER_SYSTEM_HEAP
    if (m_SystemBlocks)
        return SystemBlockSize(p);
#endif
    ConditionalLock lock(m_Mutex, NeedsLockForQueries());
    if (FindPool(p) != nullptr)
        return tlsf_block_size(p);
    if (LargeAllocation* record = FindLarge(p))
        return record->size;
    return 0;
}

bool DynamicHeapAllocator::Validate()
{
    Mutex::AutoLock lock(m_Mutex);
    for (PoolList& list : m_Lists)
        for (Pool* pool = list.head.next; pool != &list.head; pool = pool->next)
        {
            tlsf_check(pool->tlsf);
            tlsf_walk_pool(tlsf_get_pool(pool->tlsf), nullptr, nullptr);
        }
    return true;
}

// Counts by walking both lists under the lock, whatever the thread or mode.
int DynamicHeapAllocator::GetPoolCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    int count = 0;
    for (const PoolList& list : m_Lists)
        for (Pool* pool = list.head.next; pool != &list.head; pool = pool->next)
            ++count;
    return count;
}

int DynamicHeapAllocator::GetLargeAllocationCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    int count = 0;
    for (LargeAllocation* record = m_LargeAllocations; record; record = record->next)
        ++count;
    return count;
}

// One mutex guards both pool lists, the large blocks and the tables. The small-block allocator is
// not reached from here, so locks of its own must be added by the caller.
void DynamicHeapAllocator::TakeForkLocks(AllocatorForkLocks& locks)
{
    locks.Take(m_Mutex);
}
