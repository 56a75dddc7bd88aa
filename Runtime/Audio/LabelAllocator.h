#pragma once
// The small runtime allocator the animation and audio mixer runtimes share: every allocation is
// taken from the memory manager under one label, as an allocation that may not fail (running out
// of memory ends the process), and freed under the same label. Header only: its users include it
// without linking the audio module.
#include "Runtime/Serialization/RuntimeAllocator.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"

class LabelAllocator final : public RuntimeAllocator
{
public:
    explicit LabelAllocator(MemoryLabel label) : m_Label(label) {}

    void* Allocate(size_t size, size_t alignment) override
    {
        return NIMBO_MALLOC_ALIGNED(m_Label, size, static_cast<int>(alignment));
    }
    void Deallocate(void* block) override
    {
        if (block != nullptr)
            NIMBO_FREE(m_Label, block);
    }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
};
