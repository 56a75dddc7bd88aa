#pragma once
// The allocator of one evaluation's temporary records: they are placed one after the other in a
// block on the caller's stack while they fit, and taken from the fallback allocator after that.
// Everything it handed out must be freed before it goes out of scope; freeing a block of the
// stack part does nothing.
#include "Runtime/Serialization/RuntimeAllocator.h"

#include <cstddef>
#include <cstdint>

template <size_t Capacity>
class ScratchAllocator final : public RuntimeAllocator
{
public:
    explicit ScratchAllocator(RuntimeAllocator& fallback) : m_Fallback(fallback)
    {
        m_BumpPosition = m_Storage;
        m_BumpEnd = m_Storage + Capacity;
    }
    ScratchAllocator(const ScratchAllocator&) = delete;
    ScratchAllocator& operator=(const ScratchAllocator&) = delete;

    // alignment: a power of two.
    void* Allocate(size_t size, size_t alignment) override
    {
        const uintptr_t p = (reinterpret_cast<uintptr_t>(m_BumpPosition) + alignment - 1) & ~(uintptr_t(alignment) - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_BumpEnd);
        if (p <= end && size <= end - p)
        {
            m_BumpPosition = reinterpret_cast<char*>(p + size);
            return reinterpret_cast<void*>(p);
        }
        return m_Fallback.Allocate(size, alignment);
    }
    void Deallocate(void* block) override
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(block);
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_Storage);
        if (block == nullptr || (at >= start && at - start < Capacity))
            return;
        m_Fallback.Deallocate(block);
    }

private:
    RuntimeAllocator& m_Fallback;
    // Written by each record's creation before it is read.
    alignas(64) char m_Storage[Capacity];
};
