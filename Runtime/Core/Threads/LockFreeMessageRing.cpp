#include "Runtime/Core/Threads/LockFreeMessageRing.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstdio>
#include <cstring>
#include <new>

LockFreeMessageRing::LockFreeMessageRing(uint8_t* buffer, uint32_t capacity)
    : m_Buffer(buffer), m_Capacity(capacity)
{
}

void* LockFreeMessageRing::Reserve(uint32_t size)
{
    // A message as long as the ring can never fit beside the free slot.
    if (size > m_Capacity - 4 || 4 + Padded(size) >= m_Capacity)
        return nullptr;
    const uint32_t length = 4 + Padded(size);
    // Positions are absolute (they wrap only at 2^32, a multiple of the capacity), so a writer
    // that stalls while the ring goes round cannot mistake an old reserve position for the
    // current one and claim bytes the reader has not consumed yet.
    uint32_t reserve = m_ReserveOffset.load(std::memory_order_acquire);
    for (;;)
    {
        const uint32_t read = m_ReadOffset.load(std::memory_order_acquire);
        if (reserve - read + length >= m_Capacity)
            return nullptr;
        if (m_ReserveOffset.compare_exchange_weak(reserve, reserve + length, std::memory_order_acq_rel))
        {
            uint8_t* slot = m_Buffer + (reserve & (m_Capacity - 1));
            std::memcpy(slot, &size, sizeof(size));
            return slot;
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
    const uint32_t mask = m_Capacity - 1;
    const uint32_t offset = OffsetOf(slot);
    const uint32_t length = 4 + Padded(size);
    // Every earlier reservation lies within one capacity before this one, so the commit position
    // reaches a value with this slot's offset exactly when it reaches this slot's start.
    for (;;)
    {
        uint32_t commit = m_CommitOffset.load(std::memory_order_acquire);
        if ((commit & mask) == offset &&
            m_CommitOffset.compare_exchange_strong(commit, commit + length, std::memory_order_acq_rel))
            return;
        Thread::SleepSeconds(0.000001);
    }
}

bool LockFreeMessageRing::Read(void* buffer, uint32_t bufferSize, uint32_t* messageSize)
{
    const uint32_t mask = m_Capacity - 1;
    const uint32_t read = m_ReadOffset.load(std::memory_order_relaxed);
    if (read == m_CommitOffset.load(std::memory_order_acquire))
        return false;
    uint32_t size;
    std::memcpy(&size, m_Buffer + (read & mask), sizeof(size));
    const uint32_t padded = Padded(size);
    if (padded <= bufferSize)
        CopyOut((read + 4) & mask, buffer, padded);
    m_ReadOffset.store(read + 4 + padded, std::memory_order_release);
    if (padded > bufferSize)
    {
        char message[128];
        std::snprintf(message, sizeof(message),
                      "Message of %u bytes does not fit the %u-byte read buffer and was dropped", size,
                      bufferSize);
        ErrorString(message);
        return false;
    }
    if (messageSize != nullptr)
        *messageSize = size;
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
