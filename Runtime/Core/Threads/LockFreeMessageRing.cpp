#include "Runtime/Core/Threads/LockFreeMessageRing.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstdio>
#include <cstring>
#include <new>

LockFreeMessageRing::LockFreeMessageRing(uint8_t* buffer, uint32_t capacity)
    : m_Buffer(buffer), m_BufferEnd(buffer + capacity), m_Capacity(capacity)
{
}

void* LockFreeMessageRing::Reserve(uint32_t size)
{
    const uint32_t mask = m_Capacity - 1;
    // A message as long as the ring can never fit beside the free slot; refusing it here also
    // keeps the end arithmetic below within one wrap.
    if (size > m_Capacity - 4 || 4 + Padded(size) >= m_Capacity)
        return nullptr;
    uint32_t reserve = m_ReserveOffset.load(std::memory_order_acquire);
    for (;;)
    {
        const uint32_t read = m_ReadOffset.load(std::memory_order_acquire);
        if (read - reserve == 1 || (read == 0 && reserve == m_Capacity - 1))
            return nullptr;
        const uint32_t end = reserve + 4 + Padded(size);
        const uint32_t maskedEnd = end & mask;
        if (reserve >= read)
        {
            if (end != maskedEnd && maskedEnd >= read)
                return nullptr;
        }
        else if (end >= read)
            return nullptr;
        if (m_ReserveOffset.compare_exchange_weak(reserve, maskedEnd, std::memory_order_acq_rel))
        {
            std::memcpy(m_Buffer + reserve, &size, sizeof(size));
            return m_Buffer + reserve;
        }
    }
}

void LockFreeMessageRing::CopyIn(uint32_t offset, const void* data, uint32_t size)
{
    const uint32_t first = size < m_Capacity - offset ? size : m_Capacity - offset;
    std::memcpy(m_Buffer + offset, data, first);
    std::memcpy(m_Buffer, static_cast<const uint8_t*>(data) + first, size - first);
}

void LockFreeMessageRing::CopyOut(uint32_t offset, void* data, uint32_t size) const
{
    const uint32_t first = size < m_Capacity - offset ? size : m_Capacity - offset;
    std::memcpy(data, m_Buffer + offset, first);
    std::memcpy(static_cast<uint8_t*>(data) + first, m_Buffer, size - first);
}

void LockFreeMessageRing::Write(void* slot, const void* data, uint32_t size)
{
    CopyIn((OffsetOf(slot) + 4) & (m_Capacity - 1), data, size);
}

void LockFreeMessageRing::Commit(void* slot, const void* data, uint32_t size)
{
    if (data != nullptr)
        Write(slot, data, size);
    const uint32_t offset = OffsetOf(slot);
    const uint32_t end = (offset + 4 + Padded(size)) & (m_Capacity - 1);
    uint32_t expected = offset;
    while (!m_CommitOffset.compare_exchange_weak(expected, end, std::memory_order_acq_rel))
    {
        expected = offset;
        Thread::SleepSeconds(0.000001);
    }
}

bool LockFreeMessageRing::Read(void* buffer, uint32_t bufferSize)
{
    const uint32_t read = m_ReadOffset.load(std::memory_order_relaxed);
    if (read == m_CommitOffset.load(std::memory_order_acquire))
        return false;
    uint32_t size;
    std::memcpy(&size, m_Buffer + read, sizeof(size));
    const uint32_t padded = Padded(size);
    if (padded <= bufferSize)
        CopyOut((read + 4) & (m_Capacity - 1), buffer, padded);
    m_ReadOffset.store((read + 4 + padded) & (m_Capacity - 1), std::memory_order_release);
    if (padded > bufferSize)
    {
        char message[128];
        std::snprintf(message, sizeof(message),
                      "Message of %u bytes does not fit the %u-byte read buffer and was dropped", size,
                      bufferSize);
        ErrorString(message);
        return false;
    }
    return true;
}

LockFreeMessageRing* CreateLockFreeMessageRing(uint32_t capacity)
{
    if (capacity < 8 || (capacity & (capacity - 1)) != 0)
    {
        char message[96];
        std::snprintf(message, sizeof(message),
                      "Message ring capacity %u is not a power of two of at least 8", capacity);
        ErrorString(message);
        return nullptr;
    }
    void* ringMemory = AllocateWithLabelAndOptions(sizeof(LockFreeMessageRing), alignof(LockFreeMessageRing),
                                                   kMemThread, kAllocateOptionMayFail, __FILE__, __LINE__);
    if (ringMemory == nullptr)
        return nullptr;
    void* buffer =
        AllocateWithLabelAndOptions(capacity, 16, kMemThread, kAllocateOptionMayFail, __FILE__, __LINE__);
    if (buffer == nullptr)
    {
        NIMBO_FREE(kMemThread, ringMemory);
        return nullptr;
    }
    return new (ringMemory) LockFreeMessageRing(static_cast<uint8_t*>(buffer), capacity);
}

void DestroyLockFreeMessageRing(LockFreeMessageRing* ring)
{
    if (ring == nullptr)
        return;
    NIMBO_FREE(kMemThread, ring->GetBuffer());
    ring->~LockFreeMessageRing();
    NIMBO_FREE(kMemThread, ring);
}
