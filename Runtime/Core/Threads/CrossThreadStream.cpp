/*
 * Passes bytes from one writing thread to one reading thread through a ring buffer, and also reads
 * fixed memory or writes into a growing buffer. Each side keeps a private offset, the base of its
 * current lap and a limit up to which it needs no news of the other side. A request beyond the
 * limit recomputes it from the absolute position the other side published, spinning first and then
 * sleeping until a publish wakes it. A request is never split across the buffer's end, so both
 * sides must ask for the same sizes and alignments in the same order.
 */
#include "Runtime/Core/Threads/CrossThreadStream.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/Timer.h"

#include <cstdio>
#include <cstring>

namespace
{
// Works for alignments that are not powers of two as well: 13 at alignment 8 gives 20 / 8 * 8 =
// 16.
uint32_t AlignStreamPosition(uint32_t value, uint32_t alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// Bytes between a side's base and a published absolute position, within [0, size].
uint32_t ClampedDistance(uint32_t published, uint32_t base, uint32_t size)
{
    // The signed difference stays right when the 32-bit absolute positions wrap past zero.
    const int32_t distance = static_cast<int32_t>(published - base);
    // Negative once a side has moved to its next lap before the other got there: published 90
    // against base 100 is -10, so nothing is available yet.
    if (distance < 0)
        return 0;
    return static_cast<uint32_t>(distance) > size ? size : static_cast<uint32_t>(distance);
}

void ReportStreamError(const char* what, uint32_t pos, uint32_t end, uint32_t size)
{
    char message[192];
    std::snprintf(message, sizeof(message), "CrossThreadStream: %s (range %u..%u, buffer %u bytes)", what,
                  pos, end, size);
    ErrorString(message);
}
} // namespace

// The stores are relaxed and the side states are plain data, so neither thread may be using the
// stream here. Both limits become 0; the callers then open the side that may start at once.
void CrossThreadStream::ClearPositions()
{
    m_Reader = SideState{};
    m_Writer = SideState{};
    m_PublishedReadPos.store(0, std::memory_order_relaxed);
    m_PublishedWritePos.store(0, std::memory_order_relaxed);
    m_ReaderWaiting.store(0, std::memory_order_relaxed);
    m_WriterWaiting.store(0, std::memory_order_relaxed);
}

// Destroy runs first, so a failed call leaves an empty stream, and a grow step or spin count set
// earlier is back at its default. Size 0 is refused in threaded mode only; a growable stream may
// start without a buffer.
bool CrossThreadStream::Create(int mode, uint32_t size)
{
    Destroy();
    if (mode < kModeThreaded || mode > kModeGrowable || (mode == kModeThreaded && size == 0))
    {
        ReportStreamError("invalid mode or size", 0, 0, size);
        return false;
    }
    if (size > 0)
    {
        m_Buffer = static_cast<uint8_t*>(NIMBO_MALLOC_ALIGNED(kMemUtility, size, 64));
        if (m_Buffer == nullptr)
            return false;
        m_OwnsBuffer = true;
    }
    m_Mode = mode;
    m_Size = size;
    ClearPositions();
    // The whole buffer is writable at once, while the reader's limit stays 0 until something is
    // published.
    m_Writer.limit = size;
    if (mode == kModeThreaded)
    {
        m_ReaderSemaphore.Reset();
        m_WriterSemaphore.Reset();
    }
    return true;
}

// The memory stays the caller's and must outlive its use here. The cast only lets it share the
// buffer member: the writer's limit stays 0 and the mode makes WaitForWritableSpace refuse.
void CrossThreadStream::InitReadOnly(const void* memory, uint32_t size)
{
    Destroy();
    m_Mode = kModeReadOnly;
    m_Buffer = static_cast<uint8_t*>(const_cast<void*>(memory));
    m_Size = size;
    m_OwnsBuffer = false;
    ClearPositions();
    m_Reader.limit = size;
    // A later recomputation of the reader's limit then gives the full size again instead of 0.
    m_PublishedWritePos.store(size, std::memory_order_relaxed);
}

// Restarts writing at offset 0 and keeps the memory, including what it has grown to. The reader's
// own state is not touched.
void CrossThreadStream::ResetWriter()
{
    m_Writer = SideState{};
    m_Writer.limit = m_Size;
    m_PublishedWritePos.store(0, std::memory_order_relaxed);
}

void CrossThreadStream::Destroy()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        NIMBO_FREE(kMemUtility, m_Buffer);
    if (m_Mode == kModeThreaded)
    {
        m_ReaderSemaphore.Reset();
        m_WriterSemaphore.Reset();
    }
    m_Buffer = nullptr;
    m_OwnsBuffer = false;
    m_Size = 0;
    m_Mode = kModeReadOnly;
    m_GrowStep = kGrowStep;
    m_SpinCount = kSpinCount;
    ClearPositions();
}

void CrossThreadStream::WakeIfWaiting(std::atomic<int>& waiting, Semaphore& semaphore)
{
    // Looked at first: a publish with nobody asleep, the common case, then costs no locked
    // exchange. The sleeper's flag store and the publish's position store are both seq_cst, so
    // either this load sees the flag or the sleeper sees the new position and does not sleep.
    if (waiting.load(std::memory_order_seq_cst) == 0)
        return;
    // The flag goes from 1 to 0 once per sleep, so a sleeper that takes it back in Block and a
    // waker never both succeed, and no surplus signal is left behind.
    int expected = 1;
    if (waiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        semaphore.Signal();
}

// Sleeps until the watched position moves on from the value the caller found insufficient. It may
// return with still too little available, so callers test again in a loop.
void CrossThreadStream::Block(Semaphore& own, std::atomic<int>& ownWaiting, std::atomic<uint32_t>& watched,
                              uint32_t seen, Semaphore& other, std::atomic<int>& otherWaiting,
                              void (*blocking)(int), double& waitSeconds)
{
    ownWaiting.store(1, std::memory_order_seq_cst);
    // The other side may have published between our last look and the flag: then whoever takes
    // the flag back decides. If we do, no release is coming and we must not sleep; if the other
    // side did, its release is on the way and the wait below consumes exactly that one.
    if (watched.load(std::memory_order_seq_cst) != seen)
    {
        int expected = 1;
        if (ownWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
            return;
    }
    // If the other side is asleep too, it must be woken before this one sleeps, or both could wait
    // for each other.
    WakeIfWaiting(otherWaiting, other);
    if (blocking)
        blocking(1);
    const uint64_t start = GetTimeSinceStartupTicks();
    WaitForSignal(own);
    waitSeconds += static_cast<float>(TicksToNanoseconds(GetTimeSinceStartupTicks() - start) * 1e-9);
    if (blocking)
        blocking(0);
}

// May rewrite pos and end when the request moves to the next lap; the caller stores the new
// offset.
bool CrossThreadStream::WaitForReadableBytes(uint32_t& pos, uint32_t& end)
{
    // An end below pos means that adding the size overflowed 32 bits.
    if (end < pos || end - pos > m_Size)
    {
        ReportStreamError("read longer than the buffer", pos, end, m_Size);
        return false;
    }
    if (end > m_Size)
    {
        // With a 100-byte buffer, 20 bytes at offset 90 become 0..20 and the base rises by 100.
        // The last 10 bytes are skipped, as the writer skipped them for the same request.
        end -= pos;
        pos = 0;
        m_Reader.base += m_Size;
    }
    uint32_t spins = 0;
    for (;;)
    {
        // Acquire pairs with the writer's store, so the bytes before this position are visible
        // once it is seen.
        const uint32_t published = m_PublishedWritePos.load(std::memory_order_acquire);
        m_Reader.limit = ClampedDistance(published, m_Reader.base, m_Size);
        if (end <= m_Reader.limit)
            return true;
        // Nobody else writes a read-only or growable stream: waiting would never end.
        if (m_Mode != kModeThreaded)
        {
            ReportStreamError("read past the end of the data", pos, end, m_Size);
            return false;
        }
        // A hook that answers true restarts the count, which keeps the reader polling instead of
        // sleeping.
        if (m_ReaderHooks.spin && m_ReaderHooks.spin())
            spins = 0;
        CpuPause();
        if (++spins < m_SpinCount)
            continue;
        spins = 0;
        // Passes the position the limit was computed from, so that a publish made since then is
        // noticed before sleeping.
        Block(m_ReaderSemaphore, m_ReaderWaiting, m_PublishedWritePos, published, m_WriterSemaphore,
              m_WriterWaiting, m_ReaderHooks.blocking, m_ReaderWaitSeconds);
    }
}

// Reallocation may move the buffer, so pointers from earlier writes must not be used after a call
// that grows it.
bool CrossThreadStream::GrowBuffer(uint32_t minimumGrowth)
{
    const uint32_t growth = minimumGrowth > m_GrowStep ? minimumGrowth : m_GrowStep;
    if (growth > UINT32_MAX - m_Size)
    {
        ReportStreamError("buffer cannot grow further", m_Size, m_Size, m_Size);
        return false;
    }
    const uint32_t newSize = m_Size + growth;
    void* grown = NIMBO_REALLOC_ALIGNED(kMemUtility, m_Buffer, newSize, 64);
    if (grown == nullptr)
        return false;
    m_Buffer = static_cast<uint8_t*>(grown);
    // A stream created with size 0 owned nothing until now.
    m_OwnsBuffer = true;
    m_Size = newSize;
    return true;
}

bool CrossThreadStream::WaitForWritableSpace(uint32_t& pos, uint32_t& end)
{
    if (end < pos)
    {
        ReportStreamError("invalid write range", pos, end, m_Size);
        return false;
    }
    if (m_Mode == kModeGrowable)
    {
        if (end > m_Size && !GrowBuffer(end - pos))
            return false;
        m_Writer.limit = m_Size;
        return true;
    }
    if (m_Mode != kModeThreaded)
    {
        ReportStreamError("write into a read-only stream", pos, end, m_Size);
        return false;
    }
    if (end - pos > m_Size)
    {
        ReportStreamError("write longer than the buffer", pos, end, m_Size);
        return false;
    }
    // Everything written before this request: published before sleeping, or a writer that
    // publishes only now and then would wait for a reader that waits for it.
    const uint32_t written = m_Writer.base + m_Writer.pos;
    if (end > m_Size)
    {
        // The position to publish was taken above, before this change: at offset 90 it is 90,
        // whereas base plus offset would now read 190 and announce bytes never written.
        end -= pos;
        pos = 0;
        m_Writer.base += m_Size;
    }
    uint32_t spins = 0;
    for (;;)
    {
        const uint32_t published = m_PublishedReadPos.load(std::memory_order_acquire);
        // The writer may run one buffer length ahead of the reader. With 100 bytes, a read
        // position of 30 and a writer base of 100, 30 + 100 - 100 leaves the first 30 bytes free.
        m_Writer.limit = ClampedDistance(published + m_Size, m_Writer.base, m_Size);
        if (end <= m_Writer.limit)
            return true;
        CpuPause();
        if (++spins < m_SpinCount)
            continue;
        spins = 0;
        if (m_Mode == kModeThreaded)
        {
            m_PublishedWritePos.store(written, std::memory_order_seq_cst);
            WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
        }
        Block(m_WriterSemaphore, m_WriterWaiting, m_PublishedReadPos, published, m_ReaderSemaphore,
              m_ReaderWaiting, m_WriterHooks.blocking, m_WriterWaitSeconds);
    }
}

// Gives the writer everything before the read offset; pointers to those bytes may be overwritten
// from here on.
void CrossThreadStream::ReleaseRead()
{
    m_PublishedReadPos.store(m_Reader.base + m_Reader.pos, std::memory_order_seq_cst);
    if (m_Mode == kModeThreaded)
        WakeIfWaiting(m_WriterWaiting, m_WriterSemaphore);
}

// Every byte handed out so far must be filled in before this call, since the reader may use it at
// once.
void CrossThreadStream::PublishWritten()
{
    m_PublishedWritePos.store(m_Writer.base + m_Writer.pos, std::memory_order_seq_cst);
    if (m_Mode == kModeThreaded)
        WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
}

// Publishes nothing: a woken reader goes round its loop again, calling its spin hook, and sleeps
// again if there is still too little.
void CrossThreadStream::WakeReader()
{
    if (m_Mode == kModeThreaded)
        WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
}

void* CrossThreadStream::ReadBytesWaiting(uint32_t size)
{
    uint32_t pos = m_Reader.pos;
    if (size > m_Size)
    {
        ReportStreamError("read longer than the buffer", pos, pos, m_Size);
        return nullptr;
    }
    uint32_t end = pos + size;
    if (end > m_Reader.limit && !WaitForReadableBytes(pos, end))
        return nullptr;
    m_Reader.pos = end;
    return m_Buffer + pos;
}

// Fill the returned bytes before the next write request: if that one has to sleep, it first
// publishes everything handed out earlier.
void* CrossThreadStream::WriteBytesWaiting(uint32_t size)
{
    uint32_t pos = m_Writer.pos;
    if (size > UINT32_MAX - pos)
    {
        ReportStreamError("write longer than the buffer", pos, pos, m_Size);
        return nullptr;
    }
    uint32_t end = pos + size;
    if (end > m_Writer.limit && !WaitForWritableSpace(pos, end))
        return nullptr;
    m_Writer.pos = end;
    return m_Buffer + pos;
}

// Moves the offset without checking the limit; the next read does that. The writer must align at
// the same point.
void CrossThreadStream::AlignReader(uint32_t alignment)
{
    m_Reader.pos = AlignStreamPosition(m_Reader.pos, alignment);
}

void CrossThreadStream::AlignWriter(uint32_t alignment)
{
    m_Writer.pos = AlignStreamPosition(m_Writer.pos, alignment);
}

// Writes a 4-byte size, then each chunk padded to the alignment (at least 4) and followed by a
// 4-byte marker. Size 10, alignment 4 and chunk size 6 give 4 + 8 + 4 + 4 + 4 = 24 bytes.
// Publishing after each chunk lets a block larger than the buffer pass through while the reader
// drains it.
bool CrossThreadStream::WriteBlock(const void* source, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0 && size > 0)
    {
        ReportStreamError("block chunk size is 0", 0, size, m_Size);
        return false;
    }
    void* header = WriteBytes(4);
    if (header == nullptr)
        return false;
    std::memcpy(header, &size, 4);
    const uint32_t padding = alignment > 4 ? alignment : 4;
    for (uint32_t done = 0; done < size;)
    {
        const uint32_t chunk = size - done < chunkSize ? size - done : chunkSize;
        // The 4-byte header or marker just before leaves the offset off a larger alignment.
        if (alignment > 4)
            AlignWriter(alignment);
        void* data = WriteBytes(AlignStreamPosition(chunk, padding));
        if (data == nullptr)
            return false;
        std::memcpy(data, static_cast<const uint8_t*>(source) + done, chunk);
        void* marker = WriteBytes(4);
        if (marker == nullptr)
            return false;
        const uint32_t markerValue = kBlockMarker;
        std::memcpy(marker, &markerValue, 4);
        PublishWritten();
        done += chunk;
    }
    // Needed for size 0, where the loop publishes nothing and the header would stay unseen.
    PublishWritten();
    return true;
}

// Size, alignment and chunk size must equal those given to WriteBlock: the stored size and the
// markers are stepped over, not compared.
bool CrossThreadStream::ReadBlock(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0 && size > 0)
    {
        ReportStreamError("block chunk size is 0", 0, size, m_Size);
        return false;
    }
    if (ReadBytes(4) == nullptr)
        return false;
    const uint32_t padding = alignment > 4 ? alignment : 4;
    for (uint32_t done = 0; done < size;)
    {
        const uint32_t chunk = size - done < chunkSize ? size - done : chunkSize;
        if (alignment > 4)
            AlignReader(alignment);
        const void* data = ReadBytes(AlignStreamPosition(chunk, padding));
        if (data == nullptr)
            return false;
        // A null destination consumes the block without copying it.
        if (destination != nullptr)
            std::memcpy(static_cast<uint8_t*>(destination) + done, data, chunk);
        if (ReadBytes(4) == nullptr)
            return false;
        // Only after the copy, because the writer may reuse the chunk's space immediately.
        ReleaseRead();
        done += chunk;
    }
    return true;
}

// For a growable stream this is the write offset, published or not; otherwise it is the buffer's
// full size, not the amount waiting to be read.
uint32_t CrossThreadStream::GetDataSize() const
{
    return m_Mode == kModeGrowable ? m_Writer.pos : m_Size;
}
