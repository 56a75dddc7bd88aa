// Stand-in for the memory manager: the allocation entry points over the C runtime's aligned
// allocation, with the test observer. Replaced by the real manager.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryTestHooks.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
std::atomic<MemoryTestObserver> s_Observer{nullptr};
std::atomic<void*> s_ObserverData{nullptr};

void Notify(const MemoryTestEvent& event)
{
    // One load serves both the null test and the call, so an observer cleared in between cannot be
    // called through null.
    if (MemoryTestObserver observer = s_Observer.load(std::memory_order_relaxed))
        observer(s_ObserverData.load(std::memory_order_relaxed), event);
}

void* AlignedAllocate(size_t size, int alignment)
{
    size_t align =
        alignment < kDefaultMemoryAlignment ? kDefaultMemoryAlignment : static_cast<size_t>(alignment);
    // Rounds up because the size should be a multiple of the alignment: with align 16, size 20
    // gives 35 / 16 * 16 = 32. A sum that wraps gives a result below size, which fails the
    // request.
    size_t rounded = (size + align - 1) / align * align;
    if (rounded < size)
        return nullptr;
    // A zero-byte request takes one alignment unit, since the result of a zero-size allocation
    // varies by C library.
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}
} // namespace

void* AllocateWithLabelAndOptions(size_t size, int alignment, MemoryLabel label, uint32_t options,
                                  const char* file, int line)
{
    void* p = AlignedAllocate(size, alignment);
    // Failed requests are reported too, with a null block.
    Notify({MemoryTestEvent::kAllocate, p, nullptr, size, alignment, label, options, file, line});
    return p;
}

void* AllocateWithLabel(size_t size, MemoryLabel label, int alignment, const char* file, int line)
{
    return AllocateWithLabelAndOptions(size, alignment, label, kAllocateOptionNone, file, line);
}

void* ReallocateWithLabel(void* ptr, size_t size, int alignment, MemoryLabel label, uint32_t options,
                          const char* file, int line)
{
    // Never resizes in place. On failure the old block stays allocated and null is returned.
    void* p = AlignedAllocate(size, alignment);
    const MemoryTestEvent event{
        MemoryTestEvent::kReallocate, p, ptr, size, alignment, label, options, file, line};
    if (p != nullptr && ptr != nullptr)
    {
        // The usable size can exceed what was requested, so the smaller one bounds the copy: 64
        // usable bytes shrunk to 20 copy 20.
        size_t old = malloc_usable_size(ptr);
        std::memcpy(p, ptr, old < size ? old : size);
        std::free(ptr);
    }
    Notify(event);
    return p;
}

void FreeWithLabel(void* ptr, MemoryLabel label)
{
    const MemoryTestEvent event{MemoryTestEvent::kFree, ptr, nullptr, 0, 0, label, 0, nullptr, 0};
    std::free(ptr);
    // The block is already freed here, so an observer may use its address only as a value. Null is
    // reported as well.
    Notify(event);
}

MemoryTestObserver SetMemoryTestObserver(MemoryTestObserver observer, void* userData)
{
    s_ObserverData.store(userData, std::memory_order_relaxed);
    // Returns the previous observer but not its user data.
    return s_Observer.exchange(observer, std::memory_order_relaxed);
}
