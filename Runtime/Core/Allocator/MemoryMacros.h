/*
 * Puts macros over the allocation functions so that the file and line of the call site reach the
 * manager unasked. Plain blocks pair NIMBO_MALLOC and its variants with NIMBO_FREE; objects pair
 * NIMBO_NEW with NIMBO_DELETE, which add the constructor and destructor calls. Neither template
 * stores the label with the object, so the caller has to remember it.
 */
#pragma once
// The engine's allocation entry points. Every block is obtained and returned through the
// process-wide memory manager, naming its label, alignment and the caller's file and line;
// the free names the label again. Any thread may call these.
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstddef>
#include <new>
#include <utility>

void* AllocateWithLabel(size_t size, MemoryLabel label, int alignment, const char* file, int line);
void* AllocateWithLabelAndOptions(size_t size, int alignment, MemoryLabel label, uint32_t options,
                                  const char* file, int line);
void* ReallocateWithLabel(void* ptr, size_t size, int alignment, MemoryLabel label, uint32_t options,
                          const char* file, int line);
void FreeWithLabel(void* ptr, MemoryLabel label);

#define NIMBO_MALLOC(label, size)                                                                            \
    AllocateWithLabel((size), (label), kDefaultMemoryAlignment, __FILE__, __LINE__)
#define NIMBO_MALLOC_ALIGNED(label, size, align)                                                             \
    AllocateWithLabel((size), (label), (align), __FILE__, __LINE__)
// Null is an expected answer here, so the caller must test for it.
#define NIMBO_MALLOC_NULL(label, size)                                                                       \
    AllocateWithLabelAndOptions((size), kDefaultMemoryAlignment, (label), kAllocateOptionMayFail, __FILE__,  \
                                __LINE__)
#define NIMBO_REALLOC_ALIGNED(label, ptr, size, align)                                                       \
    ReallocateWithLabel((ptr), (size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define NIMBO_FREE(label, ptr) FreeWithLabel((ptr), (label))

// Labelled construction and destruction of single objects.
template <typename T, typename... Args>
T* NewWithLabel(MemoryLabel label, const char* file, int line, Args&&... args)
{
    // Alignments above 16 raise the request: alignof 64 asks for 64, while alignof 4 still asks
    // for 16.
    void* p = AllocateWithLabel(sizeof(T), label,
                                alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment,
                                file, line);
    // When the request fails no constructor runs and the arguments are not moved from.
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T>
void DeleteWithLabel(T* object, MemoryLabel label)
{
    if (object == nullptr)
        return;
    // The address freed is the pointer as passed, so it must be the start of the constructed
    // object, not a base at an offset.
    object->~T();
    FreeWithLabel(object, label);
}

#define NIMBO_NEW(T, label, ...) NewWithLabel<T>((label), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define NIMBO_DELETE(ptr, label) DeleteWithLabel((ptr), (label))
