#include "Runtime/Core/Allocator/SmallBlockAllocator.h"

#include "Runtime/Core/Allocator/SystemAllocator.h"

#include <cstring>
#include <new>

SmallBlockAllocator::SmallBlockAllocator(int granularity, int bucketCount, size_t reserveSize,
                                         int maxReserveBlocks, const char* name)
    : Allocator(name), m_Granularity(granularity),
      m_GranularityLog2(__builtin_ctz(static_cast<unsigned>(granularity))),
      m_MaxSize(static_cast<size_t>(granularity) * bucketCount), m_ReserveSize(reserveSize),
      m_MaxReserveBlocks(maxReserveBlocks), m_Buckets(kMemDynamicArray)
{
    for (int i = 0; i < bucketCount; ++i)
    {
        void* memory = NIMBO_MALLOC_ALIGNED(kMemDefault, sizeof(Bucket), alignof(Bucket));
        Bucket* bucket = new (memory) Bucket();
        bucket->elementSize = static_cast<uint32_t>(granularity * (i + 1));
        bucket->stride = static_cast<uint32_t>(AlignSize(bucket->elementSize, 16));
        m_Buckets.push_back(bucket);
    }
    m_Blocks = static_cast<ReserveBlock*>(
        NIMBO_MALLOC_ALIGNED(kMemDefault, sizeof(ReserveBlock) * maxReserveBlocks, 16));
    if (m_Blocks == nullptr || !ReserveNewBlock())
        for (Bucket* bucket : m_Buckets)
            bucket->canGrow.store(0);
}

SmallBlockAllocator::~SmallBlockAllocator()
{
#if PLAYER_SYSTEM_HEAP
    for (const auto& element : m_SystemElements)
        SystemAlignedFree(const_cast<void*>(element.first), 0);
    m_SystemElements.clear();
#endif
    for (Bucket* bucket : m_Buckets)
    {
        bucket->~Bucket();
        NIMBO_FREE(kMemDefault, bucket);
    }
    const int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        SystemAlignedFree(m_Blocks[i].start, m_ReserveSize);
    NIMBO_FREE(kMemDefault, m_Blocks);
}

int SmallBlockAllocator::GetElementsPerPage(int bucket) const
{
    const size_t stride = m_Buckets[bucket]->stride;
    return static_cast<int>((kPageSize - 16 - stride) / stride + 1);
}

bool SmallBlockAllocator::ReserveNewBlock()
{
    const int index = m_BlockCount.load();
    if (index >= m_MaxReserveBlocks)
        return false;
    char* start = static_cast<char*>(SystemAlignedMalloc(m_ReserveSize));
    if (start == nullptr)
        return false;
    m_Blocks[index] = {start, start + m_ReserveSize, AlignPointer(start, kPageSize)};
    m_PagePosition.store(static_cast<uint32_t>(index) | static_cast<uint32_t>(kPageSize));
    m_BlockCount.store(index + 1);
    return true;
}

bool SmallBlockAllocator::CarvePage(Bucket& bucket)
{
    for (;;)
    {
        const uint32_t previous = m_PagePosition.fetch_add(kPageSize);
        const uint32_t index = previous & 0xFF;
        const uint32_t offset = previous & ~0xFFu;
        if (offset + kPageSize < m_ReserveSize)
        {
#if PLAYER_SYSTEM_HEAP
            // The page is only counted: its elements are handed out as system blocks, so the
            // reserve still bounds the bucket as it does in a normal build.
            {
                Mutex::AutoLock lock(m_SystemMutex);
                bucket.systemCapacity += GetElementsPerPage(GetBucketIndex(bucket.elementSize));
            }
            bucket.pageGeneration.fetch_add(1);
            return true;
#endif
            char* page = m_Blocks[index].firstPage + offset;
            *reinterpret_cast<uint32_t*>(page) = bucket.elementSize;
            char* first = page + 16;
            char* last = first;
            for (char* e = first + bucket.stride; e <= page + kPageSize - bucket.stride; e += bucket.stride)
            {
                reinterpret_cast<LockFreeStackNode*>(last)->next = reinterpret_cast<LockFreeStackNode*>(e);
                last = e;
            }
            bucket.pageGeneration.fetch_add(1);
            bucket.freeElements.PushAll(reinterpret_cast<LockFreeStackNode*>(first),
                                        reinterpret_cast<LockFreeStackNode*>(last));
            return true;
        }

        Mutex::AutoLock lock(m_Mutex);
        if ((m_PagePosition.load() & 0xFF) == index && !ReserveNewBlock())
        {
            int expected = 1;
            bucket.canGrow.compare_exchange_strong(expected, 0);
            return false;
        }
    }
}

namespace
{
void RaisePeak(std::atomic<int>& peakCount, int live)
{
    int peak = peakCount.load();
    while (live > peak && !peakCount.compare_exchange_weak(peak, live))
    {
    }
}
} // namespace

#if PLAYER_SYSTEM_HEAP
void* SmallBlockAllocator::AllocateSystemElement(Bucket& bucket)
{
    for (;;)
    {
        {
            Mutex::AutoLock lock(m_SystemMutex);
            if (bucket.liveCount.load() < bucket.systemCapacity)
            {
                void* p = SystemAlignedMalloc(bucket.elementSize);
                if (p == nullptr)
                    return nullptr;
                m_SystemElements[p] = GetBucketIndex(bucket.elementSize);
                RaisePeak(bucket.peakCount, bucket.liveCount.fetch_add(1) + 1);
                return p;
            }
        }
        if (!bucket.canGrow.load())
            return nullptr;
        const int generation = bucket.pageGeneration.load();
        Mutex::AutoLock lock(bucket.mutex);
        if (generation == bucket.pageGeneration.load() && !CarvePage(bucket))
            return nullptr;
    }
}

int SmallBlockAllocator::SystemElementBucket(const void* p) const
{
    Mutex::AutoLock lock(m_SystemMutex);
    auto found = m_SystemElements.find(p);
    return found == m_SystemElements.end() ? -1 : found->second;
}
#endif

void* SmallBlockAllocator::Allocate(size_t size, int alignment)
{
    if (size > m_MaxSize || alignment > 16)
        return nullptr;
    Bucket& bucket = *m_Buckets[GetBucketIndex(size)];
#if PLAYER_SYSTEM_HEAP
    return AllocateSystemElement(bucket);
#endif
    for (;;)
    {
        if (LockFreeStackNode* node = bucket.freeElements.Pop())
        {
            RaisePeak(bucket.peakCount, bucket.liveCount.fetch_add(1) + 1);
            return node;
        }
        if (!bucket.canGrow.load())
            return nullptr;
        const int generation = bucket.pageGeneration.load();
        Mutex::AutoLock lock(bucket.mutex);
        if (generation == bucket.pageGeneration.load() && !CarvePage(bucket))
            return nullptr;
    }
}

void SmallBlockAllocator::Deallocate(void* p)
{
#if PLAYER_SYSTEM_HEAP
    DeallocateIfOwned(p);
    return;
#endif
    const uint32_t elementSize = static_cast<uint32_t>(GetBlockSize(p));
    Bucket& bucket = *m_Buckets[GetBucketIndex(elementSize)];
    bucket.freeElements.Push(static_cast<LockFreeStackNode*>(p));
    bucket.liveCount.fetch_sub(1);
}

bool SmallBlockAllocator::DeallocateIfOwned(void* p)
{
#if PLAYER_SYSTEM_HEAP
    {
        Mutex::AutoLock lock(m_SystemMutex);
        auto found = m_SystemElements.find(p);
        if (found == m_SystemElements.end())
            return false;
        m_Buckets[found->second]->liveCount.fetch_sub(1);
        m_SystemElements.erase(found);
    }
    SystemAlignedFree(p, 0);
    return true;
#endif
    if (!Owns(p))
        return false;
    Deallocate(p);
    return true;
}

bool SmallBlockAllocator::Owns(const void* p) const
{
#if PLAYER_SYSTEM_HEAP
    return SystemElementBucket(p) >= 0;
#endif
    const int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (p >= m_Blocks[i].start && p < m_Blocks[i].end)
            return true;
    return false;
}

size_t SmallBlockAllocator::GetBlockSize(const void* p) const
{
#if PLAYER_SYSTEM_HEAP
    const int bucket = SystemElementBucket(p);
    return bucket < 0 ? 0 : m_Buckets[bucket]->elementSize;
#endif
    if (!Owns(p))
        return 0;
    const uintptr_t page = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(kPageSize) - 1);
    return *reinterpret_cast<const uint32_t*>(page);
}

void* SmallBlockAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    const size_t oldSize = GetBlockSize(p);
    if (oldSize >= size)
        return p;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, oldSize);
    Deallocate(p);
    return moved;
}

size_t SmallBlockAllocator::GetUsedBytes() const
{
    size_t used = 0;
    for (const Bucket* bucket : m_Buckets)
        used += static_cast<size_t>(bucket->liveCount.load()) * bucket->elementSize;
    return used;
}

size_t SmallBlockAllocator::GetPeakUsedBytes() const
{
    size_t peak = 0;
    for (const Bucket* bucket : m_Buckets)
        peak += static_cast<size_t>(bucket->peakCount.load()) * bucket->elementSize;
    return peak;
}

size_t SmallBlockAllocator::GetReservedBytes() const
{
    return static_cast<size_t>(m_BlockCount.load()) * m_ReserveSize;
}
