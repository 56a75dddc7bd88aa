#include "Runtime/Core/Containers/LabelledBuffer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstring>

LabelledBuffer::LabelledBuffer(MemoryLabel label, size_t capacity, size_t growthStep)
    : m_Label(label), m_Data(nullptr), m_Capacity(capacity), m_Size(0), m_GrowthStep(growthStep)
{
    if (capacity != 0)
        m_Data = static_cast<uint8_t*>(NIMBO_MALLOC_ALIGNED(label, capacity, kAlignment));
}

LabelledBuffer::LabelledBuffer(const LabelledBuffer& other)
    : m_Label(other.m_Label), m_Data(nullptr), m_Capacity(other.m_Capacity), m_Size(other.m_Size),
      m_GrowthStep(other.m_GrowthStep)
{
    if (m_Capacity != 0)
    {
        m_Data = static_cast<uint8_t*>(NIMBO_MALLOC_ALIGNED(m_Label, m_Capacity, kAlignment));
        if (m_Size != 0)
            std::memcpy(m_Data, other.m_Data, m_Size);
    }
}

LabelledBuffer::~LabelledBuffer()
{
    NIMBO_FREE(m_Label, m_Data);
}

void LabelledBuffer::Grow(size_t start, size_t end)
{
    const size_t record = end > start ? end - start : 0;
    size_t capacity = m_Capacity + (record > m_GrowthStep ? record : m_GrowthStep);
    // A record placed past the old capacity (alignment padding) must still fit.
    if (capacity < end)
        capacity = end;
    m_Data = static_cast<uint8_t*>(m_Data ? NIMBO_REALLOC_ALIGNED(m_Label, m_Data, capacity, kAlignment)
                                          : NIMBO_MALLOC_ALIGNED(m_Label, capacity, kAlignment));
    m_Capacity = capacity;
}

void* LabelledBuffer::AllocateRecord(size_t size, size_t alignment)
{
    const size_t start = alignment > 1 ? (m_Size + alignment - 1) / alignment * alignment : m_Size;
    const size_t end = start + size;
    if (end > m_Capacity)
        Grow(start, end);
    m_Size = end;
    return m_Data + start;
}
