#pragma once
// The process-wide memory manager: maps labels to allocators, keeps the totals, writes the
// memory overview and reports exhausted memory. It and every built-in allocator live in one
// static area and are never heap-allocated. It works from the first allocation of the
// process (fallback heap only) until the runtime initialises it on the main thread, and again
// after the main thread's shutdown. Any thread may allocate and free; initialisation and
// shutdown happen on the main thread while no other engine thread runs.
//
// A fork never leaves the child an allocator lock that a thread of the parent held: around
// every fork the manager takes all of them, so none is held by a thread the child will not
// have, then releases them in the parent and makes them anew, free, in the child. They are
// taken in the allocators' lock order, where a lock is only ever taken while holding locks
// above it:
//   1. the custom-allocator table;
//   2. the split allocators' queue-creation lock, each one's deferred-free queue, their
//      thread-cache registry;
//   3. the small-block allocator's bucket locks, its reserve lock, its thread-cache registry;
//   4. the job-temp allocator's block and overflow locks; the temp allocator's stack list;
//   5. the heaps, entry by entry (main, then worker), then the fallback heap; the animation
//      range.
// Custom allocators' own locks are theirs to look after.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class Allocator;
class DynamicHeapAllocator;
class MainThreadSplitAllocator;
class PerThreadTempAllocator;
class ReservedRegionAllocator;
class SmallBlockAllocator;
class ThreadsafeLinearAllocator;
class AllocatorForkLocks;

class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr int kMaxCustomAllocators = 512;
    // The reserved range that serves the "Animation" label.
    static constexpr size_t kAnimationRegionSize = size_t(1) << 30;

    MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void* Allocate(size_t size, int alignment, MemoryLabel label, uint32_t options, const char* file,
                   int line);
    void* Reallocate(void* p, size_t size, int alignment, MemoryLabel label, uint32_t options,
                     const char* file, int line);
    void Deallocate(void* p, MemoryLabel label);
    void DeallocateUnknownLabel(void* p);

    // What each regular label's allocator tries first: the manager's small-block allocator in
    // front of it, then a split allocator's thread cache. Two tables of pointers rather than
    // one of pairs: an entry is then one scaled load. All null while not initialized.
    struct LabelFronts
    {
        SmallBlockAllocator* smallBlocks[kMemLabelCount];
        MainThreadSplitAllocator* splits[kMemLabelCount];
    };
    const LabelFronts& GetLabelFronts() const { return m_LabelFronts; }
    // The copy of them the entry points read, at a fixed address: no pointer to load first, so
    // a call touches one cache line fewer. A split front is kept as the identity its thread
    // caches are found by (0 for none), so a call reads nothing of the split allocator. Entries
    // change one by one while other threads read them (a test observer comes or goes); any mix
    // of old and new entries routes soundly, as each names a live allocator or none.
    struct FastLabelFronts
    {
        std::atomic<SmallBlockAllocator*> smallBlocks[kMemLabelCount];
        std::atomic<uint64_t> splitIdentities[kMemLabelCount];
    };

    // Those first steps, taken without the routing: null (false) when they do not serve the
    // call, which then goes the full way. The entry points try these first.
    static inline void* AllocateFast(const FastLabelFronts& fronts, size_t size, int alignment,
                                     MemoryLabel label);
    static inline bool DeallocateFast(const FastLabelFronts& fronts, void* p, MemoryLabel label);

    Allocator* GetAllocator(MemoryLabel label);
    Allocator* FindOwningAllocator(const void* p);

    void InitializeDefaultAllocators();
    void InitializeTempAllocator();
    void InitializeCurrentThread(size_t tempSize);
    void ReleaseCurrentThread();

    void PerFrameUpkeep(bool final);
    void ThreadTempUpkeep();

    size_t GetTotalAllocatedMemory();
    size_t GetTotalReservedMemory();
    size_t GetTotalUnusedReservedMemory();
    size_t GetTempAllocatorSize();
    bool SetTempAllocatorRequestedSize(size_t size);

    void WriteMemoryOverview(char* buffer, size_t capacity);
    void OutOfMemoryError(size_t size, int alignment, MemoryLabel label, int line, const char* file);

    bool IsInitialized() const { return m_IsInitialized; }
    int GetRegisteredAllocatorCount() const { return m_NumAllocators; }
    Allocator* GetRegisteredAllocator(int index) const { return m_Allocators[index]; }
    Allocator* GetFallbackAllocator() const;
    Allocator* GetBucketAllocator() const;

private:
    Allocator* LabelAllocator(MemoryLabel label);
    Allocator* CustomAllocator(MemoryLabel label);
    void RegisterAllocator(Allocator* allocator, DynamicHeapAllocator* mainHeap,
                           DynamicHeapAllocator* threadHeap);
    void PointAllLabelsAt(Allocator* allocator);
    void RefreshLabelFronts();
    bool OverflowRejects(size_t size, int alignment, uint32_t options);
    void TakeForkLocks(AllocatorForkLocks& locks);
    // Registered with the system once, by the constructor.
    static void PrepareFork();
    static void ParentAfterFork();
    static void ChildAfterFork();

    int m_NumAllocators = 0;
    Allocator* m_Allocators[kMaxAllocators] = {};
    DynamicHeapAllocator* m_MainAllocators[kMaxAllocators] = {};
    DynamicHeapAllocator* m_ThreadAllocators[kMaxAllocators] = {};
    bool m_IsTempAllocatorSetUp = false;
    bool m_IsInitialized = false;
    PerThreadTempAllocator* m_PerThreadTempAllocator = nullptr;
    SmallBlockAllocator* m_BucketAllocator = nullptr;
    DynamicHeapAllocator* m_FallbackAllocator = nullptr;
    ReservedRegionAllocator* m_AnimationRegion = nullptr;
    ThreadsafeLinearAllocator* m_JobTempAllocator = nullptr;
    Mutex m_CustomAllocatorMutex;
    // Each slot holds a free-list link (1..512, the next free slot) or an allocator pointer.
    uintptr_t m_CustomAllocators[kMaxCustomAllocators];
    int m_NextFreeCustomAllocatorIndex = 0;
    Allocator* m_LabelAllocators[kMemLabelCount];
    LabelFronts m_LabelFronts = {};
};

// The instance, built in the static area on first use.
MemoryManager& GetMemoryManager();
