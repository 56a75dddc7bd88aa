/*
 * Serves small blocks from buckets of fixed element sizes, carved out of large reserve blocks. A
 * request first tries the calling thread's cache, then takes a run from the bucket's shared
 * lock-free stack, and only then carves a new page under the bucket's lock. Frees go back to the
 * thread's cache, which returns its surplus to the stack. Live counts are split between a shared
 * counter and a pending number per thread, so both must be added for a true figure. With
 * PLAYER_SYSTEM_HEAP each element is a separate system block, while carved pages still limit how
 * many may exist.
 */
#include "Runtime/Core/Allocator/SmallBlockAllocator.h"

#include "Runtime/Core/Allocator/AllocatorForkLocks.h"
#include "Runtime/Core/Allocator/SystemAllocator.h"

#include <atomic>
#include <cstring>
#include <new>

// Bucket i holds elements of granularity * (i + 1) bytes, spaced at that size rounded up to 16.
// With a granularity of 8, bucket 2 has 24-byte elements every 32 bytes. The granularity must be a
// power of two, because its log2 is taken by counting trailing zero bits.
SmallBlockAllocator::SmallBlockAllocator(int granularity, int bucketCount, size_t reserveSize,
                                         int maxReserveBlocks, const char* name)
    : Allocator(name), m_Granularity(granularity),
      m_GranularityLog2(__builtin_ctz(static_cast<unsigned>(granularity))),
      m_MaxSize(static_cast<size_t>(granularity) * bucketCount), m_ReserveSize(reserveSize),
      m_Identity(Caches::NewIdentity()), m_MaxReserveBlocks(maxReserveBlocks), m_Buckets(kMemDynamicArray)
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
    // With no first reserve block, growth is switched off for every bucket, so requests end in
    // null instead of trying to carve.
    if (m_Blocks == nullptr || !ReserveNewBlock())
        for (Bucket* bucket : m_Buckets)
            bucket->canGrow.store(0);
}

SmallBlockAllocator::~SmallBlockAllocator()
{
    // Cached elements live in the reserve about to be returned: the caches are only disowned
    // here, and their threads free them without touching this allocator.
    Caches::Disown(m_ThreadCaches);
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
    // Equals (kPageSize - 16) / stride rounded down, the number of elements CarvePage links after
    // the 16-byte header. For illustration, a 4096-byte page with a stride of 48 gives 4032 / 48 +
    // 1 = 85.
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
    if (index == 0)
    {
        m_FirstBlockStart = start;
        m_FirstBlockEnd = start + m_ReserveSize;
    }
    // The low 8 bits hold the block index and the rest the offset of the next page. The block
    // entry must be written before this store, because another thread may draw the new index at
    // once.
    m_PagePosition.store(static_cast<uint32_t>(index) | static_cast<uint32_t>(kPageSize));
    m_BlockCount.store(index + 1);
    return true;
}

// Adds one page of elements to the bucket, or returns false when the reserve is used up. Callers
// hold the bucket's mutex; other buckets may carve at the same time and share only the page
// position and m_Mutex.
bool SmallBlockAllocator::CarvePage(Bucket& bucket)
{
    for (;;)
    {
        // One atomic add gives each caller a page of its own without a lock. The step leaves the
        // index bits alone as long as kPageSize is a multiple of 256.
        const uint32_t previous = m_PagePosition.fetch_add(kPageSize);
        const uint32_t index = previous & 0xFF;
        const uint32_t offset = previous & ~0xFFu;
        // The strict comparison leaves room for aligning the first page. With a reserve of 16
        // pages the largest offset is 14 pages; the aligned start may lie almost one page in, and
        // the carved page still ends inside the block.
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
            // GetBlockSize finds this word by rounding an element's address down to its page, so
            // the header must stay at the page start.
            reinterpret_cast<uint32_t*>(page)[0] = bucket.elementSize;
            const int bucketIndex = GetBucketIndex(bucket.elementSize);
            reinterpret_cast<uint32_t*>(page)[1] = static_cast<uint32_t>(bucketIndex);
            reinterpret_cast<uint32_t*>(page)[2] = static_cast<uint32_t>(BinOffset(bucketIndex));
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
        // If the index has changed, another thread has already added a block while this one
        // waited, and the loop simply draws again. Without this check, each waiting thread would
        // add a block.
        if ((m_PagePosition.load() & 0xFF) == index && !ReserveNewBlock())
        {
            int expected = 1;
            bucket.canGrow.compare_exchange_strong(expected, 0);
            return false;
        }
    }
}

#if PLAYER_SYSTEM_HEAP
namespace
{
void RaiseSystemPeak(std::atomic<int>& peakCount, int live)
{
    int peak = peakCount.load();
    while (live > peak && !peakCount.compare_exchange_weak(peak, live))
    {
    }
}
} // namespace

// Hands out one system block while the bucket's live count is below the capacity its pages would
// give, and otherwise tries to carve another page. The check and the increment share one lock, so
// two threads cannot both take the last place.
void* SmallBlockAllocator::AllocateSystemElement(Bucket& bucket)
{
    for (;;)
    {
        {
            // The scope ends before the bucket's lock is taken below. CarvePage locks
            // m_SystemMutex while the bucket's lock is held, so keeping it here would lock it
            // twice.
            Mutex::AutoLock lock(m_SystemMutex);
            if (bucket.liveCount.load() < bucket.systemCapacity)
            {
                void* p = SystemAlignedMalloc(bucket.elementSize);
                if (p == nullptr)
                    return nullptr;
                m_SystemElements[p] = GetBucketIndex(bucket.elementSize);
                RaiseSystemPeak(bucket.peakCount, bucket.liveCount.fetch_add(1) + 1);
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

SmallBlockAllocator::ThreadCache* SmallBlockAllocator::CreateThreadCache()
{
    const int binCount = static_cast<int>(m_Buckets.size());
    // ThreadCache already contains one bin, so only the others are added: 5 buckets need room for
    // 4 more.
    const size_t bytes = sizeof(ThreadCache) + sizeof(ThreadCache::Bin) * (binCount > 1 ? binCount - 1 : 0);
    return Caches::Create(this, m_Identity, m_ThreadCaches, bytes,
                          [binCount](ThreadCache& cache) { cache.binCount = binCount; });
}

namespace
{
// Merge sort of a null-terminated chain by address; returns the new head, sets last.
LockFreeStackNode* SortChainByAddress(LockFreeStackNode* head, LockFreeStackNode*& last)
{
    if (head == nullptr || head->next == nullptr)
    {
        last = head;
        return head;
    }
    LockFreeStackNode* slow = head;
    // Starting fast one node ahead leaves slow at the end of the first half: 5 nodes split into 3
    // and 2, and 2 nodes into 1 and 1. Starting both at the head would split 2 into 2 and 0, and
    // the recursion would not end.
    for (LockFreeStackNode* fast = head->next; fast && fast->next; fast = fast->next->next)
        slow = slow->next;
    LockFreeStackNode* second = slow->next;
    slow->next = nullptr;
    LockFreeStackNode* leftLast;
    LockFreeStackNode* rightLast;
    LockFreeStackNode* left = SortChainByAddress(head, leftLast);
    LockFreeStackNode* right = SortChainByAddress(second, rightLast);
    LockFreeStackNode merged{nullptr};
    LockFreeStackNode* tail = &merged;
    while (left && right)
    {
        // A reference to left or right itself, so advancing it below moves the chain the node came
        // from.
        LockFreeStackNode*& smaller = left < right ? left : right;
        tail->next = smaller;
        tail = smaller;
        smaller = smaller->next;
    }
    tail->next = left ? left : right;
    // Exactly one side is left when the loop ends, and its last node is the last of the merged
    // chain.
    last = left ? leftLast : rightLast;
    return merged.next;
}
} // namespace

void SmallBlockAllocator::FlushReleasedThreadCache(ThreadCache& cache)
{
    for (int i = 0; i < cache.binCount; ++i)
    {
        ThreadCache::Bin& bin = cache.bins[i];
        Bucket& bucket = *m_Buckets[i];
        // In address order, so the runs the next threads take off the stack are neighbours
        // again rather than every other element of a line.
        if (bin.head)
        {
            bin.head = SortChainByAddress(bin.head, bin.tail);
            bucket.freeElements.PushAll(bin.head, bin.tail);
        }
        // The remainder may be positive or negative. It is moved to the shared count and then
        // zeroed, so that it is not counted twice.
        bucket.liveCount.fetch_add(bin.pending.load(std::memory_order_relaxed));
        bin.head = bin.tail = nullptr;
        bin.count = 0;
        bin.pending.store(0, std::memory_order_relaxed);
    }
}

void SmallBlockAllocator::DetachFromCurrentThread()
{
    Caches::Detach(m_Identity);
}

namespace
{
void RaisePeak(std::atomic<int>& peakCount, int live)
{
    // A failed exchange reloads peak, so the loop also ends when another thread stores a higher
    // value: with live 12 and a peak raised meanwhile from 10 to 15, nothing is written.
    int peak = peakCount.load();
    while (live > peak && !peakCount.compare_exchange_weak(peak, live))
    {
    }
}
} // namespace

void* SmallBlockAllocator::Allocate(size_t size, int alignment)
{
    // Elements lie on 16-byte boundaries, so a stricter alignment cannot be promised and is
    // refused like an oversized request.
    if (size > m_MaxSize || alignment > 16)
        return nullptr;
    return AllocateSmall(size);
}

void* SmallBlockAllocator::AllocateSlow(int bucketIndex)
{
#if PLAYER_SYSTEM_HEAP
    return AllocateSystemElement(*m_Buckets[bucketIndex]);
#endif
    ThreadCache* cache = Caches::Find(m_Identity);
    if (cache == nullptr)
        cache = CreateThreadCache();
    // Without a cache the request still works, one element at a time from the shared stack.
    if (cache == nullptr)
        return AllocateShared(*m_Buckets[bucketIndex]);
    ThreadCache::Bin& bin = cache->bins[bucketIndex];
    LockFreeStackNode* node = bin.head;
    if (node == nullptr)
        return RefillAndAllocate(*cache, bucketIndex);
    bin.head = node->next;
    --bin.count;
    FoldPending(bin, bucketIndex, bin.pending.load(std::memory_order_relaxed) + 1);
    return node;
}

void* SmallBlockAllocator::RefillAndAllocate(ThreadCache& cache, int bucketIndex)
{
    ThreadCache::Bin& bin = cache.bins[bucketIndex];
    Bucket& bucket = *m_Buckets[bucketIndex];
    // One run off the shared stack: a freshly carved page reaches a thread as neighbouring
    // elements, so two threads' blocks rarely share a cache line.
    int count = 0;
    LockFreeStackNode* last = nullptr;
    LockFreeStackNode* node;
    for (;;)
    {
        node = bucket.freeElements.PopChain(kRefillCount, count, last);
        if (node)
            break;
        if (!bucket.canGrow.load())
            return nullptr;
        // Read before waiting for the lock. If another thread carved a page in the meantime, the
        // number differs, and this thread goes back to the stack instead of carving one more.
        const int generation = bucket.pageGeneration.load();
        Mutex::AutoLock lock(bucket.mutex);
        if (generation == bucket.pageGeneration.load() && !CarvePage(bucket))
            return nullptr;
    }
    // The first node goes to the caller and the others to the bin: a run of 8 adds 7.
    if (count > 1)
    {
        last->next = bin.head;
        // The tail is not updated when a bin runs empty, so it must be set again whenever the
        // first element goes in.
        if (bin.head == nullptr)
            bin.tail = last;
        bin.head = node->next;
        bin.count += count - 1;
    }
    FoldPending(bin, bucketIndex, bin.pending.load(std::memory_order_relaxed) + 1);
    return node;
}

// Stores a bin's new pending count, folding it into the shared count once it is large.
void SmallBlockAllocator::FoldPending(ThreadCache::Bin& bin, int bucketIndex, int pending)
{
    if (pending >= kPendingLimit)
    {
        Bucket& bucket = *m_Buckets[bucketIndex];
        // The pending number is added in one step, and the peak is checked against the resulting
        // total.
        RaisePeak(bucket.peakCount, bucket.liveCount.fetch_add(pending) + pending);
        pending = 0;
    }
    bin.pending.store(pending, std::memory_order_relaxed);
}

void SmallBlockAllocator::FreeSlow(void* p, int bucketIndex)
{
    ThreadCache* cache = Caches::Find(m_Identity);
    if (cache == nullptr)
        cache = CreateThreadCache();
    if (cache == nullptr)
    {
        Bucket& bucket = *m_Buckets[bucketIndex];
        bucket.freeElements.Push(static_cast<LockFreeStackNode*>(p));
        bucket.liveCount.fetch_sub(1);
        return;
    }
    ThreadCache::Bin& bin = cache->bins[bucketIndex];
    int pending = bin.pending.load(std::memory_order_relaxed);
    // The thread's live count peaks where it turns from allocating to freeing (pending above
    // 0): fold it in there, so the shared peak sees it.
    if (pending > 0 || pending <= -kPendingLimit)
    {
        Bucket& bucket = *m_Buckets[bucketIndex];
        RaisePeak(bucket.peakCount, bucket.liveCount.fetch_add(pending) + pending);
        pending = 0;
    }
    bin.pending.store(pending - 1, std::memory_order_relaxed);

    auto* node = static_cast<LockFreeStackNode*>(p);
    node->next = bin.head;
    if (bin.head == nullptr)
        bin.tail = node;
    bin.head = node;
    // Runs only after the new element is linked, so the bin holds kCacheCapacity + 1 elements when
    // it is trimmed.
    if (++bin.count > kCacheCapacity)
        TrimBin(bin, bucketIndex);
}

// Full: keep the most recently freed elements, hand the rest back in one push.
void SmallBlockAllocator::TrimBin(ThreadCache::Bin& bin, int bucketIndex)
{
    LockFreeStackNode* cut = bin.head;
    for (int i = 1; i < kCacheKeep; ++i)
        cut = cut->next;
    LockFreeStackNode* rest = cut->next;
    cut->next = nullptr;
    m_Buckets[bucketIndex]->freeElements.PushAll(rest, bin.tail);
    bin.tail = cut;
    bin.count = kCacheKeep;
}

// Counts directly in the shared counter, since there is no thread cache to keep a pending number.
void* SmallBlockAllocator::AllocateShared(Bucket& bucket)
{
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
    // A pointer from elsewhere is ignored here; DeallocateIfOwned reports it to the caller
    // instead.
    if (OwnsInline(p))
        FreeOwned(p);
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
        // The entry is erased before the block is freed. In the other order, the system could give
        // the same address to another thread, and the erase would remove that thread's new entry.
        m_SystemElements.erase(found);
    }
    SystemAlignedFree(p, 0);
    return true;
#endif
    if (!OwnsInline(p))
        return false;
    FreeOwned(p);
    return true;
}

bool SmallBlockAllocator::Owns(const void* p) const
{
#if PLAYER_SYSTEM_HEAP
    return SystemElementBucket(p) >= 0;
#endif
    return OwnsInline(p);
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
    // Gives the bucket's element size, not the size that was requested.
    return *reinterpret_cast<const uint32_t*>(page);
}

// Returns the same pointer while the element is large enough, so shrinking never moves a block. In
// a 32-byte element, a request for 24 stays in place, while one for 40 moves and copies 32 bytes.
// If the new block cannot be had, null is returned and the old block stays valid.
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

// The caller must hold the registry mutex, because the list of thread caches is walked. A shared
// count of 64 with 3 and -2 pending gives 65. A single pending number may be negative when a
// thread frees what another allocated.
int SmallBlockAllocator::LiveCount(int bucketIndex) const
{
    int live = m_Buckets[bucketIndex]->liveCount.load();
    for (const ThreadCache* cache = m_ThreadCaches.head; cache; cache = cache->next)
        live += cache->bins[bucketIndex].pending.load(std::memory_order_relaxed);
    return live;
}

size_t SmallBlockAllocator::GetUsedBytes() const
{
    Mutex::AutoLock lock(Caches::RegistryMutex());
    size_t used = 0;
    for (int i = 0; i < static_cast<int>(m_Buckets.size()); ++i)
        used += static_cast<size_t>(LiveCount(i)) * m_Buckets[i]->elementSize;
    return used;
}

// Adds up the peak of each bucket, even if they were reached at different times. Ten 16-byte
// elements at one moment and five 32-byte elements at another give 320.
size_t SmallBlockAllocator::GetPeakUsedBytes() const
{
    Mutex::AutoLock lock(Caches::RegistryMutex());
    size_t peak = 0;
    for (int i = 0; i < static_cast<int>(m_Buckets.size()); ++i)
    {
        const int live = LiveCount(i);
        const int recorded = m_Buckets[i]->peakCount.load();
        // The recorded peak can lag behind counts still pending in the threads, so the current
        // number is used when it is higher.
        peak += static_cast<size_t>(live > recorded ? live : recorded) * m_Buckets[i]->elementSize;
    }
    return peak;
}

size_t SmallBlockAllocator::GetReservedBytes() const
{
    // Counts whole reserve blocks, including pages not carved yet.
    return static_cast<size_t>(m_BlockCount.load()) * m_ReserveSize;
}

void SmallBlockAllocator::TakeForkLocks(AllocatorForkLocks& locks)
{
    // A bucket's lock is held while it takes the reserve's (page carving), never the reverse.
    for (Bucket* bucket : m_Buckets)
        locks.Take(bucket->mutex);
    locks.Take(m_Mutex);
#if PLAYER_SYSTEM_HEAP
    // Comes after the bucket locks because CarvePage takes it while holding one of them.
    locks.Take(m_SystemMutex);
#endif
    locks.Take(Caches::RegistryMutex());
}
