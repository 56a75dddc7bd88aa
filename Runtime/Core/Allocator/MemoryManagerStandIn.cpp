// Temporary allocation entry points over the C runtime heap, until the labelled memory manager
// lands. Honours alignment, reports every request to the test observer. Nothing else lives here.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryTestHooks.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
std::atomic<MemoryTestObserver> s_Observer{nullptr};
std::atomic<void*> s_ObserverUserData{nullptr};

// The old address of a moved block travels as an integer: it is reported, never used.
void Notify(MemoryTestEvent::Kind kind, void* ptr, uintptr_t oldPtr, size_t size, int alignment,
            MemoryLabel label, uint32_t options, const char* file, int line)
{
    MemoryTestObserver observer = s_Observer.load(std::memory_order_acquire);
    if (observer == nullptr)
        return;
    MemoryTestEvent event{kind, ptr, reinterpret_cast<void*>(oldPtr), size, alignment, label, options,
                          file, line};
    observer(s_ObserverUserData.load(std::memory_order_acquire), event);
}

size_t EffectiveAlignment(int alignment)
{
    size_t a = alignment < kDefaultMemoryAlignment ? kDefaultMemoryAlignment : static_cast<size_t>(alignment);
    // aligned_alloc takes powers of two only.
    size_t p = kDefaultMemoryAlignment;
    while (p < a)
        p <<= 1;
    return p;
}

void* RawAllocate(size_t size, int alignment)
{
    const size_t a = EffectiveAlignment(alignment);
    const size_t rounded = ((size == 0 ? 1 : size) + a - 1) & ~(a - 1);
    return std::aligned_alloc(a, rounded);
}

void ReportFailure(size_t size, uint32_t options)
{
    if ((options & kAllocateOptionMayFail) == 0)
        std::fprintf(stderr, "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB\n",
                     size);
}
} // namespace

void* AllocateWithLabelAndOptions(size_t size, int alignment, MemoryLabel label, uint32_t options,
                                  const char* file, int line)
{
    void* p = RawAllocate(size, alignment);
    if (p == nullptr)
        ReportFailure(size, options);
    Notify(MemoryTestEvent::kAllocate, p, 0, size, alignment, label, options, file, line);
    return p;
}

void* AllocateWithLabel(size_t size, MemoryLabel label, int alignment, const char* file, int line)
{
    return AllocateWithLabelAndOptions(size, alignment, label, kAllocateOptionNone, file, line);
}

void* ReallocateWithLabel(void* ptr, size_t size, int alignment, MemoryLabel label, uint32_t options,
                          const char* file, int line)
{
    const uintptr_t old = reinterpret_cast<uintptr_t>(ptr);
    void* p = nullptr;
    if (ptr == nullptr)
        p = RawAllocate(size, alignment);
    else if (EffectiveAlignment(alignment) <= kDefaultMemoryAlignment)
        p = std::realloc(ptr, size == 0 ? 1 : size);
    else
    {
        // realloc knows nothing of alignment: move the block by hand.
        p = RawAllocate(size, alignment);
        if (p != nullptr)
        {
            const size_t used = malloc_usable_size(ptr);
            std::memcpy(p, ptr, used < size ? used : size);
            std::free(ptr);
        }
    }
    if (p == nullptr)
        ReportFailure(size, options);
    Notify(MemoryTestEvent::kReallocate, p, old, size, alignment, label, options, file, line);
    return p;
}

void FreeWithLabel(void* ptr, MemoryLabel label)
{
    if (ptr == nullptr)
        return;
    // Reported just before the block goes, so the observer never sees a dangling address.
    Notify(MemoryTestEvent::kFree, ptr, 0, 0, 0, label, 0, nullptr, 0);
    std::free(ptr);
}

MemoryTestObserver SetMemoryTestObserver(MemoryTestObserver observer, void* userData)
{
    s_ObserverUserData.store(userData, std::memory_order_release);
    return s_Observer.exchange(observer, std::memory_order_acq_rel);
}
