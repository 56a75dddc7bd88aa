#pragma once
// Fixed-size elements carved from large blocks ("bubbles") taken from the memory manager.
// Freed elements go on a LIFO free list; memory goes back only when every bubble is released.
// Pools that live as long as the process are registered once and destroyed by the runtime-static
// cleanup. Not synchronised: one thread uses a pool at a time.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class MemoryPool
{
public:
    static constexpr int kBubbleGranularity = 4096;
    // Every element holds the free-list link while it is free.
    static constexpr int kMinElementSize = sizeof(void*);

    // The name only serves the callers' readability; it is not kept.
    MemoryPool(int elementSize, int bubbleSize, MemoryLabel label, int alignment = kDefaultMemoryAlignment,
               const char* name = nullptr);
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;
    ~MemoryPool();

    // Null (with an error) for a request larger than the element size, or when memory runs out.
    void* Allocate(size_t requestedSize);
    void* Allocate() { return Allocate(m_ElementSize); }
    void Deallocate(void* element);
    void ReleaseAllBubbles();

    int GetAllocSize() const { return m_ElementSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetElementsPerBubble() const { return m_ElementsPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }
    void SetAllowGrowing(bool allow) { m_AllowGrowing = allow; }

private:
    struct Element
    {
        Element* next;
    };
    void AddBubble();

    int m_ElementSize;
    int m_BubbleSize;
    int m_ElementsPerBubble;
    dynamic_array<void*> m_Bubbles;
    Element* m_FreeHead;
    bool m_AllowGrowing;
    int m_Alignment;
    MemoryLabel m_Label;
};

// Hands the pool to the global pool list, which destroys it (label "PoolAlloc") at the
// runtime-static cleanup. The pool must have been made with NIMBO_NEW(MemoryPool, kMemPoolAlloc, ...).
void RegisterMemoryPool(MemoryPool* pool);
