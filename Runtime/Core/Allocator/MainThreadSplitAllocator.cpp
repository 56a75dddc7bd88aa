/*
 * Routes each call by block size and calling thread: the small-block allocator is tried first,
 * then the thread's cache, then the heaps. Frees walk the same chain by ownership, and a worker's
 * free of a main-heap block ends in the deferred queue, which is created on the first such free.
 * The main thread empties that queue before it uses its heap and gives it up when it detaches. A
 * cache is tied to the heap chosen when it was made, so paths that use one first compare that heap
 * with the caller's current one.
 */
#include "Runtime/Core/Allocator/MainThreadSplitAllocator.h"

#include "Runtime/Core/Allocator/AllocatorForkLocks.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/SmallBlockAllocator.h"
#include "Runtime/Core/Allocator/SystemAllocator.h"
#include "Runtime/Core/Threads/CurrentThread.h"

#include <cstring>
#include <new>

namespace
{
// Guards the creation of every split allocator's queue. Built on first use and never
// destroyed, so late frees on other threads during exit still find it.
Mutex& QueueCreationMutex()
{
    alignas(Mutex) static char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

} // namespace

// Keeps plain pointers to the three allocators and the destructor deletes none of them, so they
// must outlive every call made here.
MainThreadSplitAllocator::MainThreadSplitAllocator(SmallBlockAllocator* smallBlocks,
                                                   DynamicHeapAllocator* mainHeap,
                                                   DynamicHeapAllocator* threadHeap, const char* name)
    : Allocator(name), m_SmallBlocks(smallBlocks), m_MainHeap(mainHeap), m_ThreadHeap(threadHeap),
      m_Identity(Caches::NewIdentity())
{
    m_SmallBlockFront = smallBlocks;
    m_SplitFront = this;
}

// Leaves m_Queue alone: DetachFromCurrentThread on the main thread gives the queue back, so that
// call has to come first.
MainThreadSplitAllocator::~MainThreadSplitAllocator()
{
    // The heaps go with the allocator: cached blocks are dropped with them, not freed.
    Caches::Disown(m_ThreadCaches);
}

MainThreadSplitAllocator::ThreadCache* MainThreadSplitAllocator::CurrentThreadCache()
{
    if (ThreadCache* cache = Caches::Find(m_Identity)) [[likely]]
        return cache;
    // Chosen once, at creation. If another thread is recorded as main later, the cache keeps its
    // old heap, which is why callers compare cache->heap with CurrentHeap().
    DynamicHeapAllocator* heap = CurrentHeap();
    return Caches::Create(this, m_Identity, m_ThreadCaches, sizeof(ThreadCache),
                          [heap](ThreadCache& cache)
                          {
                              cache.heap = heap;
                              cache.mainThreadID = GetMainThreadID();
                              for (int bin = 0; bin < kCacheBins; ++bin)
                                  cache.bins[bin].capacity = BinCapacity(bin);
                          });
}

void MainThreadSplitAllocator::FlushThreadCache(ThreadCache& cache, int keep)
{
    for (ThreadCache::Bin& bin : cache.bins)
        while (bin.count > keep)
        {
            // The link and the size are stored inside the free block itself, so both are read
            // before the heap gets the block back.
            CachedBlock* block = bin.head;
            bin.head = block->next;
            --bin.count;
            // A separate load and store, not one atomic subtraction: this holds only while a
            // single thread at a time changes the counter. Others, as in GetUsedBytes, just read
            // it.
            cache.cachedBytes.store(cache.cachedBytes.load(std::memory_order_relaxed) - block->size,
                                    std::memory_order_relaxed);
            // Straight to the heap, as this class's own Deallocate would put the block back into
            // the cache.
            cache.heap->Deallocate(block);
        }
}

void MainThreadSplitAllocator::FlushReleasedThreadCache(ThreadCache& cache)
{
    FlushThreadCache(cache, 0);
}

void MainThreadSplitAllocator::TrimThreadCache(ThreadCache& cache, int bin)
{
    // Checked inside a member function because the class's constexpr functions can be evaluated
    // only once the class is complete.
    static_assert(BinCapacitiesMatch(), "a bin holds up to kBinBytes of blocks");
    static_assert(BlockBinsMatch(), "a block serves the largest class it holds, up to kCachedMax + 15 bytes");
    // Cuts every bin, not just the full one, to half the full bin's capacity, leaving room before
    // the next trim. Bin 0 holds 227, so its 228th block triggers a trim that leaves at most 113
    // in each bin.
    FlushThreadCache(cache, BinCapacity(bin) / 2);
}

DynamicHeapAllocator* MainThreadSplitAllocator::OtherHeap() const
{
    return CurrentThreadIsMainThread() ? m_ThreadHeap : m_MainHeap;
}

void* MainThreadSplitAllocator::Allocate(size_t size, int alignment)
{
    // A null from AllocateSmall is not final: the request goes on to the cache or a heap.
    if (m_SmallBlocks->Fits(size, alignment))
        if (void* p = m_SmallBlocks->AllocateSmall(size))
            return p;
    // A request of 200 bytes gets bin (200 - 129) >> 4 = 4, whose blocks are 208 bytes.
    if (size >= kCachedMin && size <= kCachedMax && alignment <= 16)
    {
        if (void* p = AllocateFromThreadCache(size, alignment))
            return p;
        // Creates the cache on a thread's first request of this range. A null from the refill is
        // returned as it is, without another try below.
        if (ThreadCache* cache = CurrentThreadCache(); cache && cache->heap == CurrentHeap())
            return RefillAndAllocate(*cache, RequestBin(size));
    }
    if (!CurrentThreadIsMainThread())
        return m_ThreadHeap->Allocate(size, alignment);
    // Queued blocks go back first, so this allocation can already reuse their memory.
    FlushDeferredFrees();
    return m_MainHeap->Allocate(size, alignment);
}

// An empty bin takes a few blocks of its whole class at once (so each can serve any request of
// the class once cached): they lie side by side, away from other threads' blocks, and the
// worker heap's lock is taken once for them.
void* MainThreadSplitAllocator::RefillAndAllocate(ThreadCache& cache, int bin)
{
    if (cache.heap == m_MainHeap)
        FlushDeferredFrees();
    void* blocks[kRefillCount];
    const int served = cache.heap->AllocateBatch(ClassSize(bin), 16, blocks, kRefillCount);
    // Block 0 is the caller's and the others are cached, so a batch cut short to one block caches
    // nothing.
    for (int i = 1; i < served; ++i)
        if (!FreeToThreadCache(blocks[i]))
            cache.heap->Deallocate(blocks[i]); // a system block (sanitizer builds) is never cached
    return served > 0 ? blocks[0] : nullptr;
}

bool MainThreadSplitAllocator::DeallocateIfOwned(void* p)
{
    if (m_SmallBlocks->OwnsInline(p))
    {
        m_SmallBlocks->FreeOwned(p);
        return true;
    }
    // The first call makes the cache if the thread has none, as FreeToThreadCache only looks one
    // up.
    if (CurrentThreadCache() && FreeToThreadCache(p))
        return true;
    // The main thread may free into either heap directly, since the worker heap has its own lock.
    if (CurrentThreadIsMainThread())
        return m_MainHeap->DeallocateIfOwned(p) || m_ThreadHeap->DeallocateIfOwned(p);
    if (m_ThreadHeap->DeallocateIfOwned(p))
        return true;
    // Only blocks the main heap really holds are queued; anything else (a fallback-heap block
    // freed here with a regular label) goes back to the caller's ownership lookup.
    if (!m_MainHeap->Owns(p))
        return false;
    QueueFree(p);
    return true;
}

void MainThreadSplitAllocator::QueueFree(void* p)
{
    // Pairs with the release store below: a thread that sees the pointer also sees the queue's
    // fields filled in.
    DeferredFreeQueue* queue = m_Queue.load(std::memory_order_acquire);
    if (queue == nullptr)
    {
        Mutex::AutoLock lock(QueueCreationMutex());
        // Read again under the lock, as another worker may have made the queue since the first
        // look.
        queue = m_Queue.load(std::memory_order_acquire);
        if (queue == nullptr)
        {
            void* memory = NIMBO_MALLOC_ALIGNED(kMemManager, sizeof(DeferredFreeQueue), 16);
            queue = new (memory) DeferredFreeQueue{nullptr, 0, 0, {false}, m_MainHeap, m_ThreadHeap, {}};
            m_Queue.store(queue, std::memory_order_release);
        }
    }
    Mutex::AutoLock lock(queue->mutex);
    if (queue->count == queue->capacity)
    {
        // Grows 0, 128, 256, 512 and so on. The array comes from the worker heap because the
        // callers are workers, which may not allocate from the main heap.
        const size_t capacity = queue->capacity * 2 > 128 ? queue->capacity * 2 : 128;
        void** items =
            static_cast<void**>(queue->threadHeap->Reallocate(queue->items, capacity * sizeof(void*), 16));
        if (items == nullptr)
            return; // the block stays allocated: a leak is the only safe outcome here
        queue->items = items;
        queue->capacity = capacity;
    }
    queue->items[queue->count++] = p;
    queue->pending.store(true, std::memory_order_release);
}

void MainThreadSplitAllocator::FlushDeferredFrees()
{
    DeferredFreeQueue* queue = m_Queue.load(std::memory_order_acquire);
    // Runs before main-heap allocations, so the usual empty case costs no lock. A free queued just
    // after this test waits for the next flush.
    if (queue == nullptr || !queue->pending.load(std::memory_order_acquire))
        return;
    Mutex::AutoLock lock(queue->mutex);
    // Cleared under the mutex: a worker's entry is either in the array already and freed below, or
    // added later with the flag set again.
    queue->pending.store(false, std::memory_order_relaxed);
    for (size_t i = 0; i < queue->count; ++i)
        queue->mainHeap->Deallocate(queue->items[i]);
    // The array and its capacity stay for the next entries.
    queue->count = 0;
}

void* MainThreadSplitAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (m_SmallBlocks->Owns(p))
    {
        if (m_SmallBlocks->Fits(size, alignment))
            if (void* result = m_SmallBlocks->Reallocate(p, size, alignment))
                return result;
        // The new block is obtained before the old one is touched, so on failure the caller still
        // has p intact.
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        const size_t oldSize = m_SmallBlocks->GetBlockSize(p);
        // Copies the smaller of the two sizes: a 64-byte block grown to 300 copies 64.
        std::memcpy(moved, p, oldSize < size ? oldSize : size);
        m_SmallBlocks->Deallocate(p);
        return moved;
    }
    DynamicHeapAllocator* heap = CurrentHeap();
    if (heap->Owns(p))
    {
        if (heap == m_MainHeap)
            FlushDeferredFrees();
        // A heap block shrunk to a small size is not moved to the small-block allocator.
        return heap->Reallocate(p, size, alignment);
    }
    // Neither the small blocks nor the caller's heap own p, so it is taken to be the other heap's,
    // without a check. The contents move to the caller's heap.
    const size_t oldSize = OtherHeap()->GetBlockSize(p);
    void* moved = heap == m_MainHeap ? Allocate(size, alignment) : heap->Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, oldSize < size ? oldSize : size);
    // On a worker this queues the old main-heap block, so its memory comes back only at the main
    // thread's next flush.
    Deallocate(p);
    return moved;
}

bool MainThreadSplitAllocator::Owns(const void* p) const
{
    return m_SmallBlocks->Owns(p) || CurrentHeap()->Owns(p) || OtherHeap()->Owns(p);
}

size_t MainThreadSplitAllocator::GetBlockSize(const void* p) const
{
    if (m_SmallBlocks->Owns(p))
        return m_SmallBlocks->GetBlockSize(p);
    if (CurrentHeap()->Owns(p))
        return CurrentHeap()->GetBlockSize(p);
    // The last case is assumed, not tested: p must belong to this allocator.
    return OtherHeap()->GetBlockSize(p);
}

bool MainThreadSplitAllocator::Validate()
{
    bool valid = m_ThreadHeap->Validate();
    // A worker's result covers the worker heap alone. The main heap's check is written before "&&
    // valid" so that it runs even when the worker heap has failed.
    if (CurrentThreadIsMainThread())
        valid = m_MainHeap->Validate() && valid;
    return valid;
}

size_t MainThreadSplitAllocator::GetUsedBytes() const
{
    size_t cached = 0;
    {
        // Keeps the list from changing during the walk while threads come and go.
        Mutex::AutoLock lock(Caches::RegistryMutex());
        for (const ThreadCache* cache = m_ThreadCaches.head; cache; cache = cache->next)
            cached += cache->cachedBytes.load(std::memory_order_relaxed);
    }
    // The heaps count cached blocks as used, hence the subtraction. Queued frees still count as
    // used, and small blocks are in none of these three totals.
    return m_MainHeap->GetUsedBytes() + m_ThreadHeap->GetUsedBytes() - cached;
}

size_t MainThreadSplitAllocator::GetReservedBytes() const
{
    return m_MainHeap->GetReservedBytes() + m_ThreadHeap->GetReservedBytes();
}

size_t MainThreadSplitAllocator::GetOverheadBytes() const
{
    return m_MainHeap->GetOverheadBytes() + m_ThreadHeap->GetOverheadBytes();
}

size_t MainThreadSplitAllocator::GetDeferredFreeCount() const
{
    DeferredFreeQueue* queue = m_Queue.load(std::memory_order_acquire);
    if (queue == nullptr)
        return 0;
    Mutex::AutoLock lock(queue->mutex);
    return queue->count;
}

void MainThreadSplitAllocator::DetachFromCurrentThread()
{
    // Every thread gives up its cache; what follows concerns the queue and is for the main thread.
    Caches::Detach(m_Identity);
    if (!CurrentThreadIsMainThread())
        return;
    // Must precede the teardown, or the blocks still listed would never be freed.
    FlushDeferredFrees();
    DeferredFreeQueue* queue;
    {
        // Under the creation lock, so a fork on another thread sees the queue or none.
        Mutex::AutoLock lock(QueueCreationMutex());
        queue = m_Queue.exchange(nullptr);
    }
    if (queue == nullptr)
        return;
    if (queue->items)
        queue->threadHeap->Deallocate(queue->items);
    // The queue was built by placement new, so its destructor is called by hand before the memory
    // goes back under the same label.
    queue->~DeferredFreeQueue();
    NIMBO_FREE(kMemManager, queue);
}

void MainThreadSplitAllocator::PerFrameUpkeep(bool final)
{
    // What the calling thread cached goes back each frame, so pools emptied meanwhile return.
    if (ThreadCache* cache = Caches::Find(m_Identity); cache && cache->heap == CurrentHeap())
    {
        // GetUsedBytes takes this lock too, so it sums the cached bytes before or after this
        // flush, not halfway through.
        Mutex::AutoLock lock(Caches::RegistryMutex());
        FlushThreadCache(*cache, 0);
    }
    if (m_Queue.load(std::memory_order_acquire) == nullptr)
        return;
    // Frees into the main heap, so only the main thread may get this far.
    FlushDeferredFrees();
    if (final)
        DetachFromCurrentThread();
}

void MainThreadSplitAllocator::TakeForkLocks(AllocatorForkLocks& locks, MainThreadSplitAllocator* const* splits,
                                             int count)
{
    // Queues are made only under the creation lock: once it is held, the set taken below is
    // the set the fork sees.
    locks.Take(QueueCreationMutex());
    // A split without a queue adds no lock.
    for (int i = 0; i < count; ++i)
        if (DeferredFreeQueue* queue = splits[i]->m_Queue.load(std::memory_order_acquire))
            locks.Take(queue->mutex);
    locks.Take(Caches::RegistryMutex());
}
