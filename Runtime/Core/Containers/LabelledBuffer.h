#pragma once
// A growable byte buffer (64-byte aligned) with a memory label, for streams of variable-sized
// records. Growth is additive: at least the growth step. Not synchronised.
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class LabelledBuffer
{
public:
    static constexpr int kAlignment = 64;

    LabelledBuffer(MemoryLabel label, size_t capacity, size_t growthStep);
    LabelledBuffer(const LabelledBuffer& other);
    LabelledBuffer& operator=(const LabelledBuffer&) = delete;
    ~LabelledBuffer();

    // Makes room for a record about to be written at [start, end).
    void Grow(size_t start, size_t end);

    // Places a record at the current size raised to its alignment and moves the size past it.
    void* AllocateRecord(size_t size, size_t alignment);

    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    void SetSize(size_t size) { m_Size = size; }
    size_t GetCapacity() const { return m_Capacity; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
    uint8_t* m_Data;
    size_t m_Capacity;
    size_t m_Size;
    size_t m_GrowthStep;
};
