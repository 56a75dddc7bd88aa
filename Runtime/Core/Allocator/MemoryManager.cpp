// The memory manager, the allocation entry points, the global operator new/delete
// replacements and the system allocation services share this one object file: everything
// that allocates references it, so the replacements are always linked in.
#include "Runtime/Core/Allocator/MemoryManager.h"

#include "Runtime/Core/Allocator/AllocatorForkLocks.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/MainThreadSplitAllocator.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Allocator/PerThreadTempAllocator.h"
#include "Runtime/Core/Allocator/ReservedRegionAllocator.h"
#include "Runtime/Core/Allocator/SmallBlockAllocator.h"
#include "Runtime/Core/Allocator/SystemAllocator.h"
#include "Runtime/Core/Allocator/TempStackAllocator.h"
#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Thread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// ---------------------------------------------------------------------------------------
// Static area: the manager and every built-in allocator, bumped once and never returned.
constexpr size_t kStaticAlignment = 64;
// Rounds up to a multiple of 64, so that each object in the area starts on a 64-byte boundary:
// Slot(64) is 64, Slot(65) and Slot(100) are 128.
constexpr size_t Slot(size_t size)
{
    return (size + kStaticAlignment - 1) & ~(kStaticAlignment - 1);
}
// Has to cover the manager and each object that StaticNew places; an allocator added to the set-up
// needs its slot counted here.
constexpr size_t kStaticAreaSize =
    Slot(sizeof(MemoryManager)) + Slot(sizeof(SmallBlockAllocator)) +
    13 * Slot(sizeof(DynamicHeapAllocator)) + 5 * Slot(sizeof(MainThreadSplitAllocator)) +
    Slot(sizeof(ThreadsafeLinearAllocator)) + Slot(sizeof(PerThreadTempAllocator)) +
    Slot(sizeof(ReservedRegionAllocator));

alignas(kStaticAlignment) char s_StaticArea[kStaticAreaSize];
size_t s_StaticAreaUsed = 0;

// Builds an object in the next free slot. Slots are not given back, so such an object is ended
// with DestroyInPlace and must not be deleted.
template <typename T, typename... Args>
T* StaticNew(Args&&... args)
{
    static_assert(alignof(T) <= kStaticAlignment);
    const size_t size = Slot(sizeof(T));
    if (s_StaticAreaUsed + size > kStaticAreaSize)
    {
        std::fputs("Memory manager static area exhausted\n", stderr);
        std::abort();
    }
    void* memory = s_StaticArea + s_StaticAreaUsed;
    s_StaticAreaUsed += size;
    return new (memory) T(std::forward<Args>(args)...);
}

// Sanitizer builds hand every heap block to the system on its own (see ServeFromSystemHeap).
DynamicHeapAllocator* StaticHeap(size_t poolSize, size_t splitSize, bool locked, const char* name)
{
    DynamicHeapAllocator* heap = StaticNew<DynamicHeapAllocator>(poolSize, splitSize, locked, nullptr, name);
#if PLAYER_SYSTEM_HEAP
    heap->ServeFromSystemHeap();
#endif
    return heap;
}

// Runs the destructor alone, since the memory belongs to the static area. Null is accepted because
// allocators that are not splits register null for their heaps.
template <typename T>
void DestroyInPlace(T* object)
{
    if (object)
        object->~T();
}

// Set after the constructor has returned, so code that runs during construction still finds null
// here.
MemoryManager* s_MemoryManager = nullptr;

// The locks held across the fork under way. Its first lock is always the same one, so a second
// thread that forks meanwhile waits there before it touches the list.
AllocatorForkLocks s_ForkLocks;

// ---------------------------------------------------------------------------------------
// Test seams; all constant-initialised so they work before any static constructor runs.
std::atomic<MemoryTestObserver> s_Observer{nullptr};
// What the entry points' fast paths read: a copy of the manager's label fronts while it exists
// and no observer listens, else none. Whoever changes either refreshes it, and copies again
// while the observer it went by has changed meanwhile: the last copy always follows the last
// change, without a lock a fork could leave held.
alignas(64) constinit MemoryManager::FastLabelFronts s_FastFronts = {};
// Copies the fronts entry by entry. Readers load each entry by itself, so during a refresh they
// may meet old entries beside new ones.
void RefreshFastManager()
{
    for (;;)
    {
        const MemoryTestObserver observer = s_Observer.load();
        const MemoryManager::LabelFronts* fronts =
            observer || !s_MemoryManager ? nullptr : &s_MemoryManager->GetLabelFronts();
        for (int label = 0; label < kMemLabelCount; ++label)
        {
            s_FastFronts.smallBlocks[label].store(fronts ? fronts->smallBlocks[label] : nullptr,
                                                  std::memory_order_relaxed);
            // The split is copied as an identity instead of a pointer; 0 tells the fast paths that
            // the label has no split.
            const MainThreadSplitAllocator* split = fronts ? fronts->splits[label] : nullptr;
            s_FastFronts.splitIdentities[label].store(split ? split->GetThreadCacheIdentity() : 0,
                                                      std::memory_order_relaxed);
        }
        // If the observer changed while the table was being written, the copy may follow the old
        // state, so another pass is made.
        if (s_Observer.load() == observer)
            return;
    }
}
// An observer and its data are published as one record: an allocation on another thread while a
// test sets or removes its observer must never pair one observer with another's data (or none).
// A pair set again finds its record; a record is written only when a new pair takes it, and is
// taken again only after 256 other pairs, which no test process comes near.
struct ObserverRecord
{
    // Relaxed access is enough for both fields, because the release store and acquire load of
    // s_ObserverRecord give them their order.
    std::atomic<MemoryTestObserver> observer{nullptr};
    std::atomic<void*> userData{nullptr};
};
constexpr uint32_t kObserverRecords = 256;
ObserverRecord s_ObserverRecords[kObserverRecords];
// Keeps growing past 256, so the search clamps it and the choice of a record takes it modulo 256.
std::atomic<uint32_t> s_ObserverRecordsTaken{0};
std::atomic<const ObserverRecord*> s_ObserverRecord{nullptr};
// Kept per thread, so other threads are still reported while this one is inside its observer.
thread_local bool t_InsideObserver = false;
std::atomic<SystemAllocatorFailureHook> s_SystemFailureHook{nullptr};

// Reports one event on the thread that made the request, after the request has been carried out.
inline void NotifyObserver(MemoryTestEvent::Kind kind, void* ptr, void* oldPtr, size_t size, int alignment,
                           MemoryLabel label, uint32_t options, const char* file, int line)
{
    MemoryTestObserver observer = s_Observer.load(std::memory_order_relaxed);
    if (observer == nullptr) [[likely]]
        return;
    // What the observer itself allocates is not reported back to it.
    if (t_InsideObserver)
        return;
    // Pairs with the release store in SetMemoryTestObserver, so the fields of the record are seen
    // complete. Null is possible, because the record and s_Observer are changed in two steps.
    const ObserverRecord* record = s_ObserverRecord.load(std::memory_order_acquire);
    if (record == nullptr)
        return;
    t_InsideObserver = true;
    const MemoryTestEvent event{kind, ptr, oldPtr, size, alignment, label, options, file, line};
    // The function comes from the record and not from the value loaded above, which may belong to
    // a different pair than the data.
    record->observer.load(std::memory_order_relaxed)(record->userData.load(std::memory_order_relaxed), event);
    t_InsideObserver = false;
}

// The small-block allocator every built-in regular label tries first; the fast path works out
// its bins from this granularity as a constant.
constexpr int kSmallBlockGranularityLog2 = 4;
// Eight bins of 16, 32 and so on up to 128 bytes.
constexpr int kSmallBlockBuckets = 8;

constexpr uint32_t kOutOfMemoryLogMode = 0x8011;
constexpr size_t kOutOfMemoryBufferSize = 32768;
constexpr size_t kMinimumTempAllocatorSize = 1048576;

// Zero and negative values become 16; others are rounded up to a multiple of 16 and then to a
// power of two. 8 gives 16 and 32 stays 32, while 48 has 58 leading zero bits, so the shift is 6
// and the result 64.
int AdjustAlignment(int alignment)
{
    size_t a = alignment <= 0 ? 16 : AlignSize(static_cast<size_t>(alignment), 16);
    // The allocators align with masks: an alignment that is no power of two is raised to one.
    if (a & (a - 1))
        a = size_t(1) << (64 - __builtin_clzll(a));
    return static_cast<int>(a);
}

// Negative labels count as regular too. Blocks of regular labels may be looked up by address when
// freed; the temporary group 0..3 gets no such search.
bool IsRegularLabel(MemoryLabel label)
{
    return label >= kMemRegularLabels || label < 0;
}
} // namespace

// Builds the manager on first use, so an allocation made by a static constructor finds one
// whatever the order of initialisation.
MemoryManager& GetMemoryManager()
{
    if (s_MemoryManager == nullptr) [[unlikely]]
    {
        MemoryManager* memory = static_cast<MemoryManager*>(static_cast<void*>(s_StaticArea));
        // The manager takes the first slot, and the counter must be past it before the constructor
        // runs, because the constructor places its own allocators with StaticNew.
        s_StaticAreaUsed = Slot(sizeof(MemoryManager));
        s_MemoryManager = new (memory) MemoryManager();
        // While the constructor ran, s_MemoryManager was still null, so RefreshLabelFronts could
        // not publish the fronts; that is made up for here.
        RefreshFastManager();
    }
    return *s_MemoryManager;
}

// Leaves the manager in its first phase, where requests go to the fallback heap or the animation
// region until the main thread runs InitializeCurrentThread.
MemoryManager::MemoryManager()
{
    m_FallbackAllocator = StaticHeap(1024 * 1024, 0, true, "ALLOC_FALLBACK");
    // Blob chunks and the runtime records built from them point at each other with 32-bit
    // offsets: the "Animation" label is served from one reserved range of 1 GiB (reserved on
    // its first request, committed as it fills) in every phase of the manager, before its
    // initialization and after its shutdown too, so no two of its blocks lie out of reach.
    m_AnimationRegion = StaticNew<ReservedRegionAllocator>(kAnimationRegionSize, "ALLOC_ANIMATION");
    // A slot without an allocator holds a small number, from 1 in slot 0 up to
    // kMaxCustomAllocators in the last. Readers of the table tell a pointer from it by the pointer
    // being larger, hence their test with > and not >=.
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomAllocators[i] = static_cast<uintptr_t>(i + 1);
    m_NextFreeCustomAllocatorIndex = 0;
    // Comes after the region is created, so that the Animation label can be pointed at it.
    PointAllLabelsAt(m_FallbackAllocator);
    // The locks are taken before a fork so that the child does not inherit one held by a thread
    // that no longer exists there.
    if (!RegisterForkHandlers(&MemoryManager::PrepareFork, &MemoryManager::ParentAfterFork,
                              &MemoryManager::ChildAfterFork))
        std::fputs("Memory manager could not register its fork handlers\n", stderr);
}

// Gathers the manager's locks in one fixed order. Members that may be null are tested, since
// before set-up and after shutdown there is little more than the fallback heap and the region.
void MemoryManager::TakeForkLocks(AllocatorForkLocks& locks)
{
    // This one has to come first: FindOwningAllocator and the totals call into allocators while
    // they hold it, and a second forking thread has to stop here.
    locks.Take(m_CustomAllocatorMutex);
    MainThreadSplitAllocator* splits[kMaxAllocators];
    int splitCount = 0;
    for (int i = 0; i < m_NumAllocators; ++i)
        if (MainThreadSplitAllocator* split = m_Allocators[i]->GetSplitFront())
            splits[splitCount++] = split;
    MainThreadSplitAllocator::TakeForkLocks(locks, splits, splitCount);
    if (m_BucketAllocator)
        m_BucketAllocator->TakeForkLocks(locks);
    if (m_JobTempAllocator)
        m_JobTempAllocator->TakeForkLocks(locks);
    if (m_PerThreadTempAllocator)
        m_PerThreadTempAllocator->TakeForkLocks(locks);
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        if (m_MainAllocators[i])
            m_MainAllocators[i]->TakeForkLocks(locks);
        if (m_ThreadAllocators[i])
            m_ThreadAllocators[i]->TakeForkLocks(locks);
    }
    m_FallbackAllocator->TakeForkLocks(locks);
    m_AnimationRegion->TakeForkLocks(locks);
}

// The constructor registers the handlers before s_MemoryManager is set, so a fork in between finds
// null and takes no locks.
void MemoryManager::PrepareFork()
{
    if (s_MemoryManager)
        s_MemoryManager->TakeForkLocks(s_ForkLocks);
}

void MemoryManager::ParentAfterFork()
{
    s_ForkLocks.ReleaseInParent();
}

// Only the forking thread lives on in the child, so the locks are reset there instead of released
// as in the parent.
void MemoryManager::ChildAfterFork()
{
    s_ForkLocks.ResetInChild();
}

Allocator* MemoryManager::GetFallbackAllocator() const
{
    return m_FallbackAllocator;
}

Allocator* MemoryManager::GetBucketAllocator() const
{
    return m_BucketAllocator;
}

// Overwrites the whole label table, then puts Animation back on its region. Assignments for single
// labels have to follow this call.
void MemoryManager::PointAllLabelsAt(Allocator* allocator)
{
    for (Allocator*& entry : m_LabelAllocators)
        entry = allocator;
    if (m_AnimationRegion != nullptr)
        m_LabelAllocators[kMemAnimation] = m_AnimationRegion;
    RefreshLabelFronts();
}

// Works out from the label table which built-in regular labels may take the fast paths. It has to
// run again after a change to the table, to m_IsInitialized or to the small-block allocator; the
// direct writes made during set-up are covered by the call at the end of InitializeTempAllocator.
void MemoryManager::RefreshLabelFronts()
{
    for (int label = 0; label < kMemLabelCount; ++label)
    {
        const Allocator* allocator = m_LabelAllocators[label];
        // Only the manager's own small-block allocator: AllocateFast relies on its granularity.
        const bool fronted = m_IsInitialized && label >= kMemRegularLabels && allocator &&
                             allocator->GetSmallBlockFront() == m_BucketAllocator;
        // A label that does not qualify gets null in both tables, which sends its requests through
        // Allocate and Deallocate.
        m_LabelFronts.smallBlocks[label] = fronted ? m_BucketAllocator : nullptr;
        m_LabelFronts.splits[label] = fronted ? allocator->GetSplitFront() : nullptr;
    }
    // Before any allocator it no longer names can go away.
    if (s_MemoryManager == this)
        RefreshFastManager();
}

// Label 127 maps to slot 0 and 130 to slot 3. A negative label gives a negative index and so null,
// as does a slot without an allocator.
Allocator* MemoryManager::CustomAllocator(MemoryLabel label)
{
    const int index = static_cast<int>(label) - kMemFirstCustomLabel;
    if (index < 0 || index >= kMaxCustomAllocators)
        return nullptr;
    Mutex::AutoLock lock(m_CustomAllocatorMutex);
    const uintptr_t value = m_CustomAllocators[index];
    return value > static_cast<uintptr_t>(kMaxCustomAllocators) ? reinterpret_cast<Allocator*>(value)
                                                                : nullptr;
}

// Unlike LabelAllocator, this answers null for a custom label whose slot is free, so the caller
// can tell that case.
Allocator* MemoryManager::GetAllocator(MemoryLabel label)
{
    if (label >= 0 && label < kMemLabelCount)
        return m_LabelAllocators[label];
    return CustomAllocator(label);
}

// A custom label whose slot is free is served like "Default" rather than refused.
Allocator* MemoryManager::LabelAllocator(MemoryLabel label)
{
    if (label >= 0 && label < kMemLabelCount)
        return m_LabelAllocators[label];
    // Negative labels are served like "Default" as well, since CustomAllocator answers null for
    // them.
    Allocator* custom = CustomAllocator(label);
    return custom ? custom : m_LabelAllocators[kMemDefault];
}

// Expects an adjusted alignment. With 16 the largest accepted size is 4294967295 - 65552 =
// 4294901743 bytes. A refusal is logged here, as a warning when the caller allows failure, and the
// out-of-memory report is not made.
bool MemoryManager::OverflowRejects(size_t size, int alignment, uint32_t options)
{
    if (size <= 0xFFFFFFFFull - (static_cast<size_t>(alignment) + 65536))
        return false;
    NIMBO_LOG_WITH_MODE("Overflow in memory allocator.",
                        (options & kAllocateOptionMayFail) ? kLogModeWarning : (kLogModeError | 0x10));
    return true;
}

// The full path, for requests the thread caches do not serve: it normalises the request, picks the
// allocator by phase and label, and reports a failure unless the options permit one.
void* MemoryManager::Allocate(size_t size, int alignment, MemoryLabel label, uint32_t options,
                              const char* file, int line)
{
    if (size == 0)
        size = 1;
    alignment = AdjustAlignment(alignment);
    if (OverflowRejects(size, alignment, options))
        return nullptr;
    // Before set-up and after shutdown the label table is not used, and a null goes back without a
    // report.
    if (!m_IsInitialized)
        return (label == kMemAnimation ? static_cast<Allocator*>(m_AnimationRegion) : m_FallbackAllocator)
            ->Allocate(size, alignment);
    // What the thread's own allocator cannot serve moves on to TempOverflow. The label is changed
    // with it, so a later report names TempOverflow.
    if (label == kMemTempAlloc)
    {
        if (void* p = m_PerThreadTempAllocator->Allocate(size, alignment))
            return p;
        label = kMemTempOverflow;
    }
    void* p = LabelAllocator(label)->Allocate(size, alignment);
    if (p == nullptr && !(options & kAllocateOptionMayFail))
        OutOfMemoryError(size, alignment, label, line, file);
    return p;
}

// Finds the owner by label, and by address where the label does not settle it. For the temporary
// labels other than TempAlloc the label's allocator gets the block without an ownership test, so
// there the label must be the right one.
void MemoryManager::Deallocate(void* p, MemoryLabel label)
{
    if (p == nullptr)
        return;
    if (!m_IsInitialized)
    {
        // In this phase the owner is searched by address, whatever the label. A pointer that no
        // allocator claims is left as it is.
        if (Allocator* owner = FindOwningAllocator(p))
            owner->Deallocate(p);
        return;
    }
    if (IsRegularLabel(label))
    {
        // For example, a String block taken from the fallback heap before set-up may be freed
        // after it. The label now names another allocator, which does not own the block, and the
        // search by address finds the fallback heap.
        if (!LabelAllocator(label)->DeallocateIfOwned(p))
            DeallocateUnknownLabel(p);
        return;
    }
    if (label == kMemTempAlloc)
    {
        // Allocate may have moved the block to TempOverflow, so ownership is tested before the
        // label is switched the same way.
        if (m_PerThreadTempAllocator->DeallocateIfOwned(p))
            return;
        label = kMemTempOverflow;
    }
    m_LabelAllocators[label]->Deallocate(p);
}

// Tries the calling thread's caches alone. Null means that they did not serve the request, not
// that memory has run out.
[[gnu::always_inline]] inline void* MemoryManager::AllocateFast(const FastLabelFronts& fronts, size_t size,
                                                                int alignment, MemoryLabel label)
{
    // As an unsigned number a negative label becomes very large, so one comparison turns away
    // negative and custom labels alike.
    const uint32_t index = static_cast<uint32_t>(label);
    if (index >= static_cast<uint32_t>(kMemLabelCount)) [[unlikely]]
        return nullptr;
    SmallBlockAllocator* front = fronts.smallBlocks[index].load(std::memory_order_relaxed);
    if (front == nullptr)
        return nullptr;
    // Size 0 goes the full way, which serves it as 1 byte. At a granularity of 16, half a bin's
    // offset is the size less one with its low four bits cleared.
    static_assert((size_t(2) << kSmallBlockGranularityLog2) == sizeof(SmallBlockAllocator::ThreadCache::Bin));
    // Size 0 wraps to the largest size_t and fails the test; 1 to 128 pass. For 100, clearing the
    // low four bits of 99 gives 96, which is half of 192, the offset of bin 6 with its blocks of
    // 112 bytes.
    if (size - 1 < (size_t(kSmallBlockBuckets) << kSmallBlockGranularityLog2) && alignment <= 16)
        return front->AllocateFromThreadCacheHalfBin((size - 1) &
                                                     ~((size_t(1) << kSmallBlockGranularityLog2) - 1));
    const uint64_t split = fronts.splitIdentities[index].load(std::memory_order_relaxed);
    return split ? MainThreadSplitAllocator::AllocateFromThreadCacheOf(split, size, alignment) : nullptr;
}

// True means that the thread's cache has taken the block; on false the caller still has to free
// it.
[[gnu::always_inline]] inline bool MemoryManager::DeallocateFast(const FastLabelFronts& fronts, void* p,
                                                                 MemoryLabel label)
{
    const uint32_t index = static_cast<uint32_t>(label);
    if (index >= static_cast<uint32_t>(kMemLabelCount)) [[unlikely]]
        return false;
    SmallBlockAllocator* front = fronts.smallBlocks[index].load(std::memory_order_relaxed);
    if (front == nullptr)
        return false;
    // Small blocks are recognised by their address, since a free brings no size. When the bin does
    // not take the block, false sends it to the full path.
    if (front->InFirstBlock(p)) [[likely]]
        return front->FreeToThreadCacheBin(p, SmallBlockAllocator::PageBinOffset(p));
    // A heap's pools and the reserve blocks never overlap, so the split cache is asked before
    // the later reserve blocks are walked: a heap block's free skips the walk.
    const uint64_t split = fronts.splitIdentities[index].load(std::memory_order_relaxed);
    if (split && MainThreadSplitAllocator::TryFreeToThreadCacheOf(split, p))
        return true;
    return front->InLaterBlocks(p) && front->FreeToThreadCacheBin(p, SmallBlockAllocator::PageBinOffset(p));
}

// Used once the label's own allocator has disowned the block. A pointer that no allocator claims
// goes to the system's free, so it must have come from the system allocator.
void MemoryManager::DeallocateUnknownLabel(void* p)
{
    if (Allocator* owner = FindOwningAllocator(p))
        owner->Deallocate(p);
    else if (m_IsInitialized)
        SystemAlignedFree(p, 0);
}

// A null pointer makes this an allocation, and size 0 makes it a free that returns null, so a null
// result means failure only for a nonzero size.
void* MemoryManager::Reallocate(void* p, size_t size, int alignment, MemoryLabel label, uint32_t options,
                                const char* file, int line)
{
    if (p == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    alignment = AdjustAlignment(alignment);
    // The refusal comes before the block is touched, so the old one stays valid.
    if (OverflowRejects(size, alignment, options))
        return nullptr;
    // The address and not the label decides here, so an animation block stays inside its reserved
    // range.
    if (!m_IsInitialized)
        return (m_AnimationRegion->Owns(p) ? static_cast<Allocator*>(m_AnimationRegion) : m_FallbackAllocator)
            ->Reallocate(p, size, alignment);

    if (IsRegularLabel(label))
    {
        Allocator* allocator = LabelAllocator(label);
        // A block from before set-up, or from another label's allocator, is not owned here and is
        // moved below.
        if (allocator->Owns(p))
        {
            void* result = allocator->Reallocate(p, size, alignment);
            if (result == nullptr && !(options & kAllocateOptionMayFail))
                OutOfMemoryError(size, alignment, label, line, file);
            return result;
        }
        // The new block is taken first, so if this fails the old one is still whole. Allocate
        // makes any report itself.
        void* moved = Allocate(size, alignment, label, options, file, line);
        if (moved == nullptr)
            return nullptr;
        Allocator* owner = FindOwningAllocator(p);
        const size_t oldSize = owner ? owner->GetBlockSize(p) : 0;
        // Copies the smaller of the two sizes: 100 bytes shrunk to 40 copy 40, and 40 grown to 100
        // also copy 40, with the rest left unset.
        std::memcpy(moved, p, oldSize < size ? oldSize : size);
        DeallocateUnknownLabel(p);
        return moved;
    }
    if (label == kMemTempAlloc || label == kMemTempLabels || label == kMemTempJobAlloc)
    {
        Allocator* allocator = label == kMemTempAlloc ? m_PerThreadTempAllocator : m_LabelAllocators[label];
        // A null passes the request to TempOverflow, which is also where Allocate puts a TempAlloc
        // block that the thread's allocator could not serve.
        if (void* result = allocator->Reallocate(p, size, alignment))
            return result;
        label = kMemTempOverflow;
    }
    void* result = m_LabelAllocators[kMemTempOverflow]->Reallocate(p, size, alignment);
    if (result == nullptr && !(options & kAllocateOptionMayFail))
        OutOfMemoryError(size, alignment, label, line, file);
    return result;
}

Allocator* MemoryManager::FindOwningAllocator(const void* p)
{
    // Job-temp overflow blocks lie inside blocks of TempOverflow's allocator, whose pools claim
    // every address they span: the job-temp allocator answers first, or such a pointer would
    // be freed by a heap that never handed it out.
    Allocator* jobTemp = m_IsInitialized ? m_LabelAllocators[kMemTempJobAlloc] : nullptr;
    if (jobTemp && jobTemp->IsUsableOnThisThread() && jobTemp->Owns(p))
        return jobTemp;
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        Allocator* allocator = m_Allocators[i];
        // Allocators that are not usable on the calling thread are passed over, and the job-temp
        // allocator has already had its turn.
        if (allocator && allocator != jobTemp && allocator->IsUsableOnThisThread() && allocator->Owns(p))
            return allocator;
    }
    // The fallback heap and the region are not in m_Allocators, so they are asked by name.
    if (m_FallbackAllocator->Owns(p))
        return m_FallbackAllocator;
    if (m_AnimationRegion->Owns(p))
        return m_AnimationRegion;
    {
        // The mutex stays held across the Owns calls, so a slot cannot change under them through
        // code that takes it.
        Mutex::AutoLock lock(m_CustomAllocatorMutex);
        for (uintptr_t value : m_CustomAllocators)
            if (value > static_cast<uintptr_t>(kMaxCustomAllocators) &&
                reinterpret_cast<Allocator*>(value)->Owns(p))
                return reinterpret_cast<Allocator*>(value);
    }
    if (m_IsTempAllocatorSetUp && m_PerThreadTempAllocator && m_PerThreadTempAllocator->Owns(p))
        return m_PerThreadTempAllocator;
    return nullptr;
}

// Appends to three tables that share one index. The index follows from the order of the calls, and
// InitializeDefaultAllocators relies on it when it reads entries 0 and 2. The count must stay
// within kMaxAllocators, the size of the array in TakeForkLocks.
void MemoryManager::RegisterAllocator(Allocator* allocator, DynamicHeapAllocator* mainHeap,
                                      DynamicHeapAllocator* threadHeap)
{
    m_Allocators[m_NumAllocators] = allocator;
    m_MainAllocators[m_NumAllocators] = mainHeap;
    m_ThreadAllocators[m_NumAllocators] = threadHeap;
    ++m_NumAllocators;
}

// Builds the allocators and fills the label table while m_IsInitialized is still false, so
// requests made meanwhile go to the fallback heap or the animation region.
void MemoryManager::InitializeDefaultAllocators()
{
    constexpr size_t MB = 1024 * 1024;
    // AllocateFast computes bins from these same two constants, so the allocator must not be given
    // other numbers.
    m_BucketAllocator = StaticNew<SmallBlockAllocator>(1 << kSmallBlockGranularityLog2, kSmallBlockBuckets,
                                                       4 * MB, 1, "ALLOC_BUCKET");
    SmallBlockAllocator* bucket = m_BucketAllocator;

    struct SplitParameters
    {
        const char* name;
        const char* mainName;
        const char* threadName;
        size_t mainPool;
        size_t threadPool;
        size_t split;
    };
    auto makeSplit = [&](const SplitParameters& p)
    {
        // The main heap takes no lock and the thread heap does, so the split above them has to
        // keep other threads out of the first.
        auto* mainHeap = StaticHeap(p.mainPool, p.split, false, p.mainName);
        auto* threadHeap = StaticHeap(p.threadPool, p.split, true, p.threadName);
        auto* split = StaticNew<MainThreadSplitAllocator>(bucket, mainHeap, threadHeap, p.name);
        RegisterAllocator(split, mainHeap, threadHeap);
        return split;
    };

    Allocator* defaultAllocator =
        makeSplit({"ALLOC_DEFAULT", "ALLOC_DEFAULT_MAIN", "ALLOC_DEFAULT_THREAD", 4 * MB, 1 * MB, 1024});
    // Entry 0, because the default split was registered first.
    DynamicHeapAllocator* defaultThread = m_ThreadAllocators[0];

    ThreadsafeLinearAllocator* tempJob = StaticNew<ThreadsafeLinearAllocator>(1 * MB, 64, "ALLOC_TEMP_JOB");
    m_JobTempAllocator = tempJob;
    RegisterAllocator(tempJob, nullptr, nullptr);
    // Makes Default the answer for the labels not named below. The line for TempJobAlloc has to
    // follow, or this call would overwrite it.
    PointAllLabelsAt(defaultAllocator);
    m_LabelAllocators[kMemTempJobAlloc] = tempJob;

    Allocator* gfx = makeSplit({"ALLOC_GFX", "ALLOC_GFX_MAIN", "ALLOC_GFX_THREAD", 4 * MB, 1 * MB, 0});
    // Entry 2, as the default split took 0 and the job-temp allocator 1. Registering another
    // allocator earlier would shift it.
    DynamicHeapAllocator* gfxThread = m_ThreadAllocators[2];
    Allocator* cache = makeSplit(
        {"ALLOC_CACHEOBJECTS", "ALLOC_CACHEOBJECTS_MAIN", "ALLOC_CACHEOBJECTS_THREAD", 8 * MB, 2 * MB, 0});
    Allocator* typeTree =
        makeSplit({"ALLOC_TYPETREE", "ALLOC_TYPETREE_MAIN", "ALLOC_TYPETREE_THREAD", 4 * MB, 1 * MB, 0});
    Allocator* profiler =
        makeSplit({"ALLOC_PROFILER", "ALLOC_PROFILER_MAIN", "ALLOC_PROFILER_THREAD", 4 * MB, 4 * MB, 0});

    // Thread and GfxThread go straight to a locked thread heap, whichever thread asks.
    m_LabelAllocators[kMemThread] = defaultThread;
    for (MemoryLabel label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry,
                              kMemBatchedGeometry, kMemTexture})
        m_LabelAllocators[label] = gfx;
    m_LabelAllocators[kMemGfxThread] = gfxThread;
    for (MemoryLabel label : {kMemTextureCache, kMemSerialization, kMemFile})
        m_LabelAllocators[label] = cache;
    m_LabelAllocators[kMemTypeTree] = typeTree;
    for (MemoryLabel label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_LabelAllocators[label] = profiler;
}

// The order matters. The default allocators come first, because PointAllLabelsAt would wipe the
// TempAlloc entry; m_IsInitialized is set once the tables are filled; and the fronts come last,
// since they stay empty while that flag is false.
void MemoryManager::InitializeTempAllocator()
{
    InitializeDefaultAllocators();
    m_PerThreadTempAllocator = StaticNew<PerThreadTempAllocator>("ALLOC_TEMP_THREAD");
    m_LabelAllocators[kMemTempAlloc] = m_PerThreadTempAllocator;
    RegisterAllocator(m_PerThreadTempAllocator, nullptr, nullptr);
    m_IsTempAllocatorSetUp = true;
    m_IsInitialized = true;
    RefreshLabelFronts();
}

// Gives the calling thread its temporary stack. The main thread's first call also sets up the
// allocators, so it has to come before those of other threads, which would otherwise leave without
// a stack.
void MemoryManager::InitializeCurrentThread(size_t tempSize)
{
    const bool mainThread = CurrentThreadIsMainThread();
    // Shutdown does not clear m_IsTempAllocatorSetUp, so set-up runs once and the static area is
    // not asked for a second set of slots.
    if (mainThread && !m_IsTempAllocatorSetUp)
        InitializeTempAllocator();
    // Before set-up, and after shutdown, there is no per-thread allocator to attach to.
    if (m_PerThreadTempAllocator == nullptr)
        return;
    // The stack object is an ordinary labelled block, not a temporary one, because the thread's
    // temporary memory does not exist yet.
    void* memory =
        Allocate(sizeof(TempStackAllocator), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    auto* stack = new (memory)
        TempStackAllocator(tempSize, mainThread ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD");
    m_PerThreadTempAllocator->AttachToCurrentThread(stack);
}

// On a worker thread this detaches the thread from the allocators. On the main thread it goes on
// to tear down everything but the fallback heap and the animation region, so other threads must be
// done with the allocators by then.
void MemoryManager::ReleaseCurrentThread()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->DetachFromCurrentThread();
    if (!CurrentThreadIsMainThread())
    {
        if (m_BucketAllocator)
            m_BucketAllocator->DetachFromCurrentThread();
        return;
    }
    if (!m_IsInitialized)
        return;

    // The phase changes before anything is destroyed: requests turn to the fallback heap, and the
    // refresh takes the fast paths away from allocators about to end. The two allocators whose
    // pointers are cleared here are still in m_Allocators, so the loop destroys them.
    m_PerThreadTempAllocator = nullptr;
    m_JobTempAllocator = nullptr;
    m_IsInitialized = false;
    RefreshLabelFronts();
    // Each entry leaves the tables before it is destroyed: destructors free their records
    // through the ownership lookup, which must not meet a destroyed allocator.
    for (int i = m_NumAllocators - 1; i >= 0; --i)
    {
        Allocator* allocator = std::exchange(m_Allocators[i], nullptr);
        DynamicHeapAllocator* mainHeap = std::exchange(m_MainAllocators[i], nullptr);
        DynamicHeapAllocator* threadHeap = std::exchange(m_ThreadAllocators[i], nullptr);
        m_NumAllocators = i;
        // The split goes before the two heaps it was built on. As the loop runs backwards, the
        // default split, entry 0, goes last of the splits.
        DestroyInPlace(allocator);
        DestroyInPlace(mainHeap);
        DestroyInPlace(threadHeap);
    }
    // Follows the loop because the splits were built with a pointer to this allocator.
    DestroyInPlace(std::exchange(m_BucketAllocator, nullptr));
    m_NumAllocators = 0;
    // Clears the old pointers out of the label table, which Allocate and Deallocate do not read
    // while m_IsInitialized is false.
    PointAllLabelsAt(m_FallbackAllocator);
}

void MemoryManager::PerFrameUpkeep(bool final)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->PerFrameUpkeep(final);
}

// Covers just the per-thread temporary allocator, which is absent before set-up and after
// shutdown.
void MemoryManager::ThreadTempUpkeep()
{
    if (m_PerThreadTempAllocator)
        m_PerThreadTempAllocator->PerFrameUpkeep(false);
}

// The small-block allocator and the animation region are not in m_Allocators, so they are added by
// name.
size_t MemoryManager::GetTotalAllocatedMemory()
{
    size_t total = (m_BucketAllocator ? m_BucketAllocator->GetUsedBytes() : 0) + m_AnimationRegion->GetUsedBytes();
    for (int i = 0; i < m_NumAllocators; ++i)
        total += m_Allocators[i]->GetUsedBytes();
    Mutex::AutoLock lock(m_CustomAllocatorMutex);
    for (uintptr_t value : m_CustomAllocators)
        if (value > static_cast<uintptr_t>(kMaxCustomAllocators))
            total += reinterpret_cast<Allocator*>(value)->GetUsedBytes();
    return total;
}

// Has to add up the same allocators as GetTotalAllocatedMemory, because
// GetTotalUnusedReservedMemory subtracts one total from the other.
size_t MemoryManager::GetTotalReservedMemory()
{
    size_t total =
        (m_BucketAllocator ? m_BucketAllocator->GetReservedBytes() : 0) + m_AnimationRegion->GetReservedBytes();
    for (int i = 0; i < m_NumAllocators; ++i)
        total += m_Allocators[i]->GetReservedBytes();
    Mutex::AutoLock lock(m_CustomAllocatorMutex);
    for (uintptr_t value : m_CustomAllocators)
        if (value > static_cast<uintptr_t>(kMaxCustomAllocators))
            total += reinterpret_cast<Allocator*>(value)->GetReservedBytes();
    return total;
}

// The two sums are taken one after the other and not under one lock, so the difference is
// approximate while other threads allocate.
size_t MemoryManager::GetTotalUnusedReservedMemory()
{
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

// Answers for the calling thread alone; 0 means that it has no temporary stack.
size_t MemoryManager::GetTempAllocatorSize()
{
    if (!m_IsTempAllocatorSetUp || m_PerThreadTempAllocator == nullptr)
        return 0;
    TempStackAllocator* stack = PerThreadTempAllocator::GetCurrentThreadStack();
    return stack ? stack->GetStackBlockSize() : 0;
}

// Concerns the calling thread's stack alone. A size below 1 MiB, such as 524288, is refused with
// false and changes nothing.
bool MemoryManager::SetTempAllocatorRequestedSize(size_t size)
{
    if (!m_IsTempAllocatorSetUp || m_PerThreadTempAllocator == nullptr)
        return false;
    TempStackAllocator* stack = PerThreadTempAllocator::GetCurrentThreadStack();
    if (stack == nullptr || size < kMinimumTempAllocatorSize)
        return false;
    stack->SetRequestedSize(size);
    return true;
}

void MemoryManager::WriteMemoryOverview(char* buffer, size_t capacity)
{
    if (capacity == 0)
        return;
    static const char kTitle[] = "Memory overview\n\n";
    size_t position = 0;
    buffer[0] = '\0';
    if (capacity >= sizeof(kTitle) - 1)
    {
        std::memcpy(buffer, kTitle, sizeof(kTitle) - 1);
        position = sizeof(kTitle) - 1;
        if (position < capacity)
            buffer[position] = '\0';
    }
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        const Allocator* allocator = m_Allocators[i];
        char line[256];
        const int length = std::snprintf(
            line, sizeof(line), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
            allocator->GetUsedBytes(), allocator->GetPeakUsedBytes(), allocator->GetReservedBytes());
        // A line that fails to format or outgrows its 256 bytes is left out, and the next
        // allocator is still tried.
        if (length < 0 || static_cast<size_t>(length) >= sizeof(line))
            continue;
        // Both the line and its terminator need room: after the 17 characters of the title, a line
        // of 60 needs a capacity of 78. The first line that does not fit ends the list.
        if (position + static_cast<size_t>(length) + 1 > capacity)
            break;
        // The terminator is copied too and then overwritten by the next line, so the text is
        // complete after each step.
        std::memcpy(buffer + position, line, static_cast<size_t>(length) + 1);
        position += static_cast<size_t>(length);
    }
}

void MemoryManager::OutOfMemoryError(size_t size, int alignment, MemoryLabel label, int line,
                                     const char* file)
{
    char stackBuffer[512];
    // kAllocateOptionMayFail keeps this request from reporting its own failure, which would lead
    // back into this function. Without the large buffer the report shrinks to the 512 bytes on the
    // stack and has no overview.
    char* large = static_cast<char*>(
        Allocate(kOutOfMemoryBufferSize, 16, kMemTempAlloc, kAllocateOptionMayFail, __FILE__, __LINE__));
    char* buffer = large ? large : stackBuffer;
    const size_t capacity = large ? kOutOfMemoryBufferSize : sizeof(stackBuffer);
    const int length =
        std::snprintf(buffer, capacity,
                      "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with "
                      "%d alignment. MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n",
                      size, alignment, GetMemoryLabelName(label), line, file ? file : "");
    const char* text = buffer;
    // snprintf returns the length the whole text would have had, so a value at or above the
    // capacity means it was cut, for instance by a long file name. The fixed text is used then.
    if (length >= 0 && static_cast<size_t>(length) < capacity)
    {
        if (large)
            WriteMemoryOverview(buffer + length, capacity - static_cast<size_t>(length) - 1);
    }
    else
        text = "Could not allocate memory: System out of memory!\n";
    PrintToConsole("%s", text);
    ReportLogMessage(text, 0, file ? file : "", line, kOutOfMemoryLogMode, 0, 0, 0);
    // The text may lie in this block, so it is freed after both outputs.
    if (large)
        Deallocate(large, kMemTempAlloc);
}

// -------------------------------------------------------------------------------------------
// Entry points

// The entry points' fast paths call nothing, so they need no stack frame; everything else
// (no manager yet, a request the thread caches do not serve, a test observer) continues out of
// line. With an observer listening the thread caches are not tried first, so every request
// reaches it through one road.
namespace
{
// Its arguments come in AllocateWithLabel's order, options last, so the fast path's tail call
// to it moves no register.
[[gnu::noinline]] void* AllocateWithLabelSlow(size_t size, MemoryLabel label, int alignment, const char* file,
                                              int line, uint32_t options)
{
    void* p = GetMemoryManager().Allocate(size, alignment, label, options, file, line);
    // The event carries the request as the caller made it, before size and alignment are adjusted;
    // p is null when the request failed.
    NotifyObserver(MemoryTestEvent::kAllocate, p, nullptr, size, alignment, label, options, file, line);
    return p;
}

[[gnu::noinline]] void FreeWithLabelSlow(void* ptr, MemoryLabel label)
{
    GetMemoryManager().Deallocate(ptr, label);
    // Reported after the free, so an observer may compare the address but must not read through
    // it.
    NotifyObserver(MemoryTestEvent::kFree, ptr, nullptr, 0, 0, label, kAllocateOptionNone, nullptr, 0);
}

// The fronts can be read before a manager exists: their entries start as null, which leads to the
// slow path, where GetMemoryManager builds one.
[[gnu::always_inline]] inline void* AllocateWithLabelFast(size_t size, MemoryLabel label, int alignment,
                                                          uint32_t options, const char* file, int line)
{
    if (void* p = MemoryManager::AllocateFast(s_FastFronts, size, alignment, label)) [[likely]]
        return p;
    return AllocateWithLabelSlow(size, label, alignment, file, line, options);
}
} // namespace

void* AllocateWithLabel(size_t size, MemoryLabel label, int alignment, const char* file, int line)
{
    return AllocateWithLabelFast(size, label, alignment, kAllocateOptionNone, file, line);
}

void* AllocateWithLabelAndOptions(size_t size, int alignment, MemoryLabel label, uint32_t options,
                                  const char* file, int line)
{
    return AllocateWithLabelFast(size, label, alignment, options, file, line);
}

// Has no fast path. Reallocate allocates and frees through the manager's own methods, so the
// observer gets one event for the whole step, and the old pointer in it may already be freed.
void* ReallocateWithLabel(void* ptr, size_t size, int alignment, MemoryLabel label, uint32_t options,
                          const char* file, int line)
{
    void* p = GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
    NotifyObserver(MemoryTestEvent::kReallocate, p, ptr, size, alignment, label, options, file, line);
    return p;
}

void FreeWithLabel(void* ptr, MemoryLabel label)
{
    // Null is tested only off the fast path (no block of it is null), so the function stays
    // whole rather than split into a test and a jump to the rest.
    if (!MemoryManager::DeallocateFast(s_FastFronts, ptr, label)) [[unlikely]]
    {
        // Null ends here, without an event and without creating the manager.
        if (ptr != nullptr)
            FreeWithLabelSlow(ptr, label);
    }
}

// Installs a function with its data, or removes the current one when given null. The previous
// function is returned without its data.
MemoryTestObserver SetMemoryTestObserver(MemoryTestObserver observer, void* userData)
{
    ObserverRecord* record = nullptr;
    if (observer != nullptr)
    {
        const uint32_t taken = std::min(s_ObserverRecordsTaken.load(std::memory_order_acquire), kObserverRecords);
        for (uint32_t i = 0; i < taken && record == nullptr; ++i)
            if (s_ObserverRecords[i].observer.load(std::memory_order_relaxed) == observer &&
                s_ObserverRecords[i].userData.load(std::memory_order_relaxed) == userData)
                record = &s_ObserverRecords[i];
        if (record == nullptr)
        {
            // The 257th new pair gets number 256 and so record 0 again.
            record = &s_ObserverRecords[s_ObserverRecordsTaken.fetch_add(1, std::memory_order_acq_rel) % kObserverRecords];
            record->observer.store(observer, std::memory_order_relaxed);
            record->userData.store(userData, std::memory_order_relaxed);
        }
    }
    // Makes the fields of the record visible to threads that load the pointer with acquire. On
    // removal null is stored first, which NotifyObserver tests for.
    s_ObserverRecord.store(record, std::memory_order_release);
    const MemoryTestObserver previous = s_Observer.exchange(observer, std::memory_order_acq_rel);
    // Setting an observer takes the fast paths away, and removing it brings them back.
    RefreshFastManager();
    return previous;
}

// -------------------------------------------------------------------------------------------
// System services

SystemAllocatorFailureHook SetSystemAllocatorFailureHookForTests(SystemAllocatorFailureHook hook)
{
    return s_SystemFailureHook.exchange(hook);
}

// SystemAlignedMalloc takes no alignment, so its callers rest on this guarantee.
static_assert(alignof(std::max_align_t) >= 16, "the C runtime's malloc must give 16-byte alignment");

// A hook that returns true makes the request fail as if the system were out of memory. Size 0
// becomes 16, because malloc(0) may return null, which would look like a failure.
void* SystemAlignedMalloc(size_t size)
{
    SystemAllocatorFailureHook hook = s_SystemFailureHook.load(std::memory_order_relaxed);
    if (hook && hook(size)) [[unlikely]]
        return nullptr;
    return std::malloc(size ? size : 16);
}

#if PLAYER_SYSTEM_HEAP
// Above 16 posix_memalign does the work. It needs a power of two and tells failure by its return
// value, so p counts only when that is 0.
void* SystemAlignedMallocWithAlignment(size_t size, size_t alignment)
{
    SystemAllocatorFailureHook hook = s_SystemFailureHook.load(std::memory_order_relaxed);
    if (hook && hook(size)) [[unlikely]]
        return nullptr;
    if (alignment <= 16)
        return std::malloc(size ? size : 16);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size ? size : alignment) == 0 ? p : nullptr;
}
#endif

// The last argument is unused. On a null result, from the hook or from realloc, the old block
// stays valid. Size 0 becomes 16, since a realloc to 0 may free the block.
void* SystemAlignedRealloc(void* ptr, size_t newSize, size_t)
{
    SystemAllocatorFailureHook hook = s_SystemFailureHook.load(std::memory_order_relaxed);
    if (hook && hook(newSize)) [[unlikely]]
        return nullptr;
    return std::realloc(ptr, newSize ? newSize : 16);
}

// The second argument is unused: free takes blocks from malloc, realloc and posix_memalign alike.
void SystemAlignedFree(void* ptr, size_t)
{
    std::free(ptr);
}

#if !PLAYER_SYSTEM_HEAP
// -------------------------------------------------------------------------------------------
// Global operator new and delete (the C runtime's own in system-heap builds, which sanitizers
// need to see and to replace themselves). The throwing forms throw once the out-of-memory report has
// been made; a null from them would be undefined behaviour for their callers.

namespace
{
// Stands in for the caller's file, which operator new does not know; the line is given as 0.
constexpr const char* kNewFile = "Overloaded New";
constexpr const char* kNewArrayFile = "Overloaded New[]";

// Larger alignments are kept and smaller ones raised: 64 gives 64, and 8 gives 16.
inline int NewAlignment(std::align_val_t alignment)
{
    const size_t a = static_cast<size_t>(alignment);
    return a > 16 ? static_cast<int>(a) : 16;
}

// Asks without kAllocateOptionMayFail, so a failed nothrow new is reported as well before it
// returns null.
inline void* NewWithLabel(size_t size, int alignment, const char* file)
{
    return AllocateWithLabelFast(size, kMemNewDelete, alignment, kAllocateOptionNone, file, 0);
}

// Size 0 becomes 4, which the fast path can serve, where 0 would go the full way.
inline void* ThrowingNew(size_t size, int alignment, const char* file)
{
    void* p = NewWithLabel(size == 0 ? 4 : size, alignment, file);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// The forms of delete meet here. The block is found by address under the NewDelete label, so their
// size and alignment arguments are not needed.
inline void DeleteWithLabel(void* p) noexcept
{
    if (p == nullptr)
        return;
    FreeWithLabel(p, kMemNewDelete);
}
} // namespace

void* operator new(size_t size)
{
    return ThrowingNew(size, 16, kNewFile);
}
void* operator new[](size_t size)
{
    return ThrowingNew(size, 16, kNewArrayFile);
}
// The nothrow forms pass size 0 on unchanged, and Allocate serves it as 1 byte.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewWithLabel(size, 16, kNewFile);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewWithLabel(size, 16, kNewArrayFile);
}
// The aligned forms use the same label as the plain ones, so one way of freeing fits them both.
void* operator new(size_t size, std::align_val_t al)
{
    return ThrowingNew(size, NewAlignment(al), kNewFile);
}
void* operator new[](size_t size, std::align_val_t al)
{
    return ThrowingNew(size, NewAlignment(al), kNewArrayFile);
}
void* operator new(size_t size, std::align_val_t al, const std::nothrow_t&) noexcept
{
    return NewWithLabel(size, NewAlignment(al), kNewFile);
}
void* operator new[](size_t size, std::align_val_t al, const std::nothrow_t&) noexcept
{
    return NewWithLabel(size, NewAlignment(al), kNewArrayFile);
}

void operator delete(void* p) noexcept
{
    DeleteWithLabel(p);
}
void operator delete[](void* p) noexcept
{
    DeleteWithLabel(p);
}
void operator delete(void* p, size_t) noexcept
{
    DeleteWithLabel(p);
}
void operator delete[](void* p, size_t) noexcept
{
    DeleteWithLabel(p);
}
// A nothrow delete runs when a constructor throws inside a nothrow new expression, to give the
// block back.
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    DeleteWithLabel(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    DeleteWithLabel(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    DeleteWithLabel(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    DeleteWithLabel(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    DeleteWithLabel(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    DeleteWithLabel(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteWithLabel(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteWithLabel(p);
}
#endif // !PLAYER_SYSTEM_HEAP
