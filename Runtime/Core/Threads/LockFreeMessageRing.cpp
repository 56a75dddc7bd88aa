#include "Runtime/Core/Threads/LockFreeMessageRing.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>
#include <new>

LockFreeMessageRing::LockFreeMessageRing(uint8_t* buffer, uint32_t capacity)
    : m_Buffer(buffer), m_Capacity(capacity)
{
    // A zero header is one not committed yet, wherever a later message starts.
    std::memset(m_Buffer, 0, m_Capacity);
}

std::atomic_ref<uint32_t> LockFreeMessageRing::HeaderAt(uint32_t offset) const
{
    // Messages start at multiples of 4, so a header never straddles the buffer end.
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(m_Buffer + offset));
}

void* LockFreeMessageRing::Reserve(uint32_t size)
{
    // A message as long as the ring can never fit beside the free slot.
    if (size > m_Capacity - 4 || 4 + Padded(size) >= m_Capacity)
        return nullptr;
    const uint32_t length = 4 + Padded(size);
    // Positions are absolute (they wrap only at 2^32, a multiple of the capacity), so a writer
    // that stalls while the ring goes round cannot mistake an old reserve position for the
    // current one and claim bytes the reader has not consumed yet. The read position is loaded
    // first: the reserve position loaded after it is never behind it.
    for (;;)
    {
        const uint32_t read = m_ReadOffset.load(std::memory_order_acquire);
        uint32_t reserve = m_ReserveOffset.load(std::memory_order_relaxed);
        if (reserve - read + length >= m_Capacity)
            return nullptr;
        if (m_ReserveOffset.compare_exchange_weak(reserve, reserve + length, std::memory_order_relaxed))
        {
            const uint32_t offset = reserve & (m_Capacity - 1);
            // Not ready yet: the reader waits here until Commit adds the mark.
            HeaderAt(offset).store(size, std::memory_order_relaxed);
            return m_Buffer + offset;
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

void LockFreeMessageRing::Clear(uint32_t offset, uint32_t size)
{
    const uint32_t first = size < m_Capacity - offset ? size : m_Capacity - offset;
    std::memset(m_Buffer + offset, 0, first);
    std::memset(m_Buffer, 0, size - first);
}

void LockFreeMessageRing::Write(void* slot, const void* data, uint32_t size)
{
    CopyIn((OffsetOf(slot) + 4) & (m_Capacity - 1), data, size);
}

void LockFreeMessageRing::Commit(void* slot, const void* data, uint32_t size)
{
    if (data != nullptr)
        Write(slot, data, size);
    // The size stays the reserved one, so the reader consumes exactly the reserved bytes; the
    // release store publishes the payload with it.
    std::atomic_ref<uint32_t> header = HeaderAt(OffsetOf(slot));
    header.store(header.load(std::memory_order_relaxed) | kReadyMark, std::memory_order_release);
}

bool LockFreeMessageRing::Read(void* buffer, uint32_t bufferSize, uint32_t* messageSize)
{
    const uint32_t mask = m_Capacity - 1;
    const uint32_t read = m_ReadOffset.load(std::memory_order_relaxed);
    // An empty ring has a cleared header at the read position too.
    std::atomic_ref<uint32_t> header = HeaderAt(read & mask);
    const uint32_t word = header.load(std::memory_order_acquire);
    if ((word & kReadyMark) == 0)
        return false;
    const uint32_t size = word & ~kReadyMark;
    const uint32_t padded = Padded(size);
    if (padded <= bufferSize)
        CopyOut((read + 4) & mask, buffer, padded);
    // Cleared before the read position moves on, so a writer that reserves these bytes finds
    // its header not ready.
    Clear((read + 4) & mask, padded);
    header.store(0, std::memory_order_relaxed);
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
