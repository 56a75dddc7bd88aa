#pragma once
// A seam for tests: an observer that sees every request passing through the allocation entry
// points (AllocateWithLabel, AllocateWithLabelAndOptions, ReallocateWithLabel, FreeWithLabel
// and the global operator new/delete), after the request was served. Null in production; the
// entry points then pay one relaxed pointer load. Not thread-filtered: observers that run
// beside worker threads must filter by thread themselves.
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstddef>

struct MemoryTestEvent
{
    enum Kind
    {
        kAllocate,
        kReallocate,
        kFree
    };
    Kind kind;
    void* ptr;     // the block returned (allocate, reallocate) or freed (free)
    void* oldPtr;  // reallocate only
    size_t size;   // requested size (allocate, reallocate)
    int alignment; // as requested, before rounding
    MemoryLabel label;
    uint32_t options;
    const char* file;
    int line;
};

using MemoryTestObserver = void (*)(void* userData, const MemoryTestEvent& event);

// Installs (or, with null, removes) the single observer. Returns the previous one.
MemoryTestObserver SetMemoryTestObserver(MemoryTestObserver observer, void* userData);

// Fault injection for out-of-memory tests: while a hook is set, SystemAlignedMalloc and
// SystemAlignedRealloc refuse every request for which it answers true. Returns the previous hook.
using SystemAllocatorFailureHook = bool (*)(size_t size);
SystemAllocatorFailureHook SetSystemAllocatorFailureHookForTests(SystemAllocatorFailureHook hook);

// Replaces the sleep between the heap's large-allocation probes (null restores the real sleep).
using AllocationProbeSleep = void (*)(double seconds);
AllocationProbeSleep SetAllocationProbeSleepForTests(AllocationProbeSleep sleep);
