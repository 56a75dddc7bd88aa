/*
 * Keeps file bytes in memory behind one interface, as sparse blocks, as a single growing buffer,
 * or as a queue between a producer and its readers. In the stream, Write fills a block that only
 * the producer touches and queues it once full, Read copies by absolute position without consuming
 * anything, and ReleaseBefore hands passed blocks back to the writer through a free list. Two
 * semaphores wake waiting readers and writers, and the stop flags end their waits.
 */
#include "Runtime/Loading/MemoryFileData.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// ChunkedMemoryFileData

ChunkedMemoryFileData::ChunkedMemoryFileData(MemoryLabel label, uint32_t blockSize)
    : MemoryFileData(label), m_Blocks(label), m_BlockSize(blockSize ? blockSize : kMemoryFileBlockSize),
      m_Size(0), m_LockedCopy(nullptr)
{
}

ChunkedMemoryFileData::~ChunkedMemoryFileData()
{
    FreeBlocksFrom(0);
    if (m_LockedCopy)
        NIMBO_FREE(GetMemoryLabel(), m_LockedCopy);
}

// Takes no mutex itself: SetLength calls it with the mutex held. An index at or past the end of
// the list frees nothing and leaves the list alone, which is what growing a file relies on.
void ChunkedMemoryFileData::FreeBlocksFrom(size_t first)
{
    for (size_t i = first; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i])
            NIMBO_FREE(GetMemoryLabel(), m_Blocks[i]);
    }
    if (first < m_Blocks.size())
        m_Blocks.resize_uninitialized(first);
}

// Returns with the mutex held, so every successful Lock needs its Unlock; until then other threads
// wait in Read, Write and SetLength.
bool ChunkedMemoryFileData::Lock(void** data)
{
    m_Mutex.Lock();
    // Bytes that fit in one block are handed out directly. The block is created even for an empty
    // file, so the caller gets a real pointer to zeroed memory.
    if (m_Size <= m_BlockSize)
    {
        if (m_Blocks.empty())
            m_Blocks.push_back(nullptr);
        if (m_Blocks[0] == nullptr)
        {
            m_Blocks[0] = static_cast<uint8_t*>(NIMBO_MALLOC(GetMemoryLabel(), m_BlockSize));
            std::memset(m_Blocks[0], 0, m_BlockSize);
        }
        *data = m_Blocks[0];
        return true;
    }
    // Longer data is joined into a temporary buffer. With 8192-byte blocks, 20000 bytes are
    // gathered as 8192 + 8192 + 3616. Unlock frees this buffer and copies nothing back into the
    // blocks.
    m_LockedCopy = static_cast<uint8_t*>(NIMBO_MALLOC(GetMemoryLabel(), m_Size));
    for (uint64_t offset = 0; offset < m_Size; offset += m_BlockSize)
    {
        const size_t block = static_cast<size_t>(offset / m_BlockSize);
        const uint64_t count = std::min<uint64_t>(m_BlockSize, m_Size - offset);
        // SetLength can raise the size without adding blocks, so an index may lie past the list as
        // well as name a null entry; both are holes that give zeros.
        if (block < m_Blocks.size() && m_Blocks[block])
            std::memcpy(m_LockedCopy + offset, m_Blocks[block], count);
        else
            std::memset(m_LockedCopy + offset, 0, count);
    }
    *data = m_LockedCopy;
    return true;
}

void ChunkedMemoryFileData::Unlock(void* data)
{
    // The pointer tells Lock's two cases apart: a joined copy is freed, while a directly handed
    // out block still belongs to the file.
    if (data != nullptr && data == m_LockedCopy)
    {
        NIMBO_FREE(GetMemoryLabel(), m_LockedCopy);
        m_LockedCopy = nullptr;
    }
    m_Mutex.Unlock();
}

uint64_t ChunkedMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    // Tested first so that the subtraction below cannot wrap. Reads past the end are shortened,
    // not refused.
    if (position >= m_Size)
        return 0;
    const uint64_t count = std::min<uint64_t>(size, m_Size - position);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < count)
    {
        const uint64_t at = position + done;
        const size_t block = static_cast<size_t>(at / m_BlockSize);
        const uint64_t inBlock = at % m_BlockSize;
        const uint64_t piece = std::min<uint64_t>(m_BlockSize - inBlock, count - done);
        if (block < m_Blocks.size() && m_Blocks[block])
            std::memcpy(out + done, m_Blocks[block] + inBlock, piece);
        else
            std::memset(out + done, 0, piece);
        done += piece;
    }
    return count;
}

uint64_t ChunkedMemoryFileData::Write(uint64_t position, uint64_t size, const void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= kMaximumSize || size == 0)
        return 0;
    // The size is 32-bit: stop at the limit rather than wrap it.
    const uint64_t count = std::min<uint64_t>(size, kMaximumSize - position);
    const uint64_t end = position + count;
    // Rounds up to whole blocks: writing 500 bytes at 8000 ends at 8500 and needs 2 blocks of
    // 8192. The loop then puts 192 bytes in block 0 and 308 in block 1.
    const size_t blocksNeeded = static_cast<size_t>((end + m_BlockSize - 1) / m_BlockSize);
    if (m_Blocks.size() < blocksNeeded)
        m_Blocks.resize(blocksNeeded);
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < count)
    {
        const uint64_t at = position + done;
        const size_t block = static_cast<size_t>(at / m_BlockSize);
        const uint64_t inBlock = at % m_BlockSize;
        const uint64_t piece = std::min<uint64_t>(m_BlockSize - inBlock, count - done);
        // Memory is allocated only for blocks that are written, so a write far past the end leaves
        // null entries before it. The new block is cleared because a partial write leaves the rest
        // of it readable as zeros.
        if (m_Blocks[block] == nullptr)
        {
            m_Blocks[block] = static_cast<uint8_t*>(NIMBO_MALLOC(GetMemoryLabel(), m_BlockSize));
            std::memset(m_Blocks[block], 0, m_BlockSize);
        }
        std::memcpy(m_Blocks[block] + inBlock, in + done, piece);
        done += piece;
    }
    if (end > m_Size)
        m_Size = static_cast<uint32_t>(end);
    return count;
}

// Growing only raises the size and allocates nothing. Shrinking to 10000 with 8192-byte blocks
// keeps 2 blocks and clears the last 6384 bytes of the second.
void ChunkedMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    length = std::min(length, kMaximumSize);
    const size_t blocksKept = static_cast<size_t>((length + m_BlockSize - 1) / m_BlockSize);
    FreeBlocksFrom(blocksKept);
    // Bytes past the new end inside the last block are discarded too, so growing again reads zeros.
    const uint64_t inLast = length % m_BlockSize;
    if (inLast != 0 && blocksKept <= m_Blocks.size() && m_Blocks[blocksKept - 1])
        std::memset(m_Blocks[blocksKept - 1] + inLast, 0, m_BlockSize - inLast);
    m_Size = static_cast<uint32_t>(length);
}

uint64_t ChunkedMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

// Holes stay holes in the copy. Its blocks are allocated under kMemFile because that is the label
// the copy is built with and later frees them under.
MemoryFileData* ChunkedMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    ChunkedMemoryFileData* copy = NIMBO_NEW(ChunkedMemoryFileData, kMemFile, kMemFile, m_BlockSize);
    copy->m_Blocks.resize(m_Blocks.size());
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] == nullptr)
            continue;
        copy->m_Blocks[i] = static_cast<uint8_t*>(NIMBO_MALLOC(kMemFile, m_BlockSize));
        std::memcpy(copy->m_Blocks[i], m_Blocks[i], m_BlockSize);
    }
    copy->m_Size = m_Size;
    return copy;
}

uint32_t ChunkedMemoryFileData::GetAllocatedBlockCount()
{
    Mutex::AutoLock lock(m_Mutex);
    uint32_t count = 0;
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        count += m_Blocks[i] != nullptr;
    return count;
}

// ---------------------------------------------------------------------------------------------
// ContiguousMemoryFileData

ContiguousMemoryFileData::ContiguousMemoryFileData(MemoryLabel label)
    : MemoryFileData(label), m_Data(nullptr), m_Size(0), m_Capacity(0), m_Owned(true)
{
}

// A null pointer gives an empty object whatever size is passed. Capacity starts equal to size, so
// an owned buffer is reallocated by the first write past its end.
ContiguousMemoryFileData::ContiguousMemoryFileData(MemoryLabel label, void* data, uint64_t size, bool takeOwnership)
    : MemoryFileData(label), m_Data(static_cast<uint8_t*>(data)), m_Size(data ? size : 0),
      m_Capacity(data ? size : 0), m_Owned(takeOwnership)
{
}

ContiguousMemoryFileData::~ContiguousMemoryFileData()
{
    if (m_Owned && m_Data)
        NIMBO_FREE(GetMemoryLabel(), m_Data);
}

// Called with the mutex held, and may move the buffer, so pointers into m_Data must be taken after
// it. On failure the old buffer and capacity are unchanged.
bool ContiguousMemoryFileData::Reserve(uint64_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    if (!m_Owned)
        return false;
    // Doubling keeps repeated appends from copying every time: from empty, a request for 100 bytes
    // goes 16, 32, 64, 128.
    uint64_t grown = m_Capacity ? m_Capacity : 16;
    while (grown < capacity)
        grown *= 2;
    uint8_t* fresh = static_cast<uint8_t*>(NIMBO_MALLOC_NULL(GetMemoryLabel(), grown));
    if (fresh == nullptr)
        return false;
    if (m_Size)
        std::memcpy(fresh, m_Data, m_Size);
    if (m_Data)
        NIMBO_FREE(GetMemoryLabel(), m_Data);
    m_Data = fresh;
    m_Capacity = grown;
    return true;
}

// Hands out the live buffer, not a copy. When there are no bytes the pointer is null although the
// result is still true.
bool ContiguousMemoryFileData::Lock(void** data)
{
    m_Mutex.Lock();
    *data = m_Size ? m_Data : nullptr;
    return true;
}

void ContiguousMemoryFileData::Unlock(void*)
{
    m_Mutex.Unlock();
}

uint64_t ContiguousMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    // An empty read may come with no buffer at all (an empty archive block's window).
    if (position >= m_Size || size == 0)
        return 0;
    const uint64_t count = std::min<uint64_t>(size, m_Size - position);
    std::memcpy(buffer, m_Data + position, count);
    return count;
}

uint64_t ContiguousMemoryFileData::Write(uint64_t position, uint64_t size, const void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    // Refuses a range whose end would overflow 64 bits.
    if (size == 0 || position > UINT64_MAX - size)
        return 0;
    uint64_t end = position + size;
    // Wrapping 100 bytes and writing 20 at position 90 lowers the end from 110 to 100 and returns
    // 10. A failed allocation takes the same path, since the capacity is then unchanged.
    if (!Reserve(end))
    {
        // Memory it does not own takes what fits.
        if (position >= m_Capacity)
            return 0;
        end = m_Capacity;
    }
    // A write beyond the current end leaves a gap, which must read as zeros rather than as old
    // buffer contents.
    if (position > m_Size)
        std::memset(m_Data + m_Size, 0, position - m_Size);
    std::memcpy(m_Data + position, buffer, end - position);
    m_Size = std::max(m_Size, end);
    return end - position;
}

void ContiguousMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!Reserve(length))
        length = m_Capacity;
    // Shrinking keeps the buffer and its old bytes, so they have to be cleared when the size grows
    // over them again.
    if (length > m_Size)
        std::memset(m_Data + m_Size, 0, length - m_Size);
    m_Size = length;
}

uint64_t ContiguousMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

// The copy owns its buffer even when the source only wraps the caller's memory, so it can grow and
// outlive that memory.
MemoryFileData* ContiguousMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    ContiguousMemoryFileData* copy = NIMBO_NEW(ContiguousMemoryFileData, kMemFile, kMemFile);
    if (m_Size)
    {
        copy->Reserve(m_Size);
        std::memcpy(copy->m_Data, m_Data, m_Size);
        copy->m_Size = m_Size;
    }
    return copy;
}

// ---------------------------------------------------------------------------------------------
// StreamedMemoryFileData

StreamedMemoryFileData::StreamedMemoryFileData(MemoryLabel label)
    : MemoryFileData(label), m_DataLabel(label), m_BlocksAllocated(0), m_BlockSize(kStreamBlockSize),
      m_BlockLimit(kStreamBlockLimit), m_CurrentFill(0), m_CurrentBlock(nullptr), m_ReleasedOffset(0),
      m_QueuedBytes(0), m_BytesWritten(0), m_Queue(label), m_FreeBlocks(label), m_Unlimited(true),
      m_Finished(false), m_WriterStop(false), m_WriterStopForever(false), m_WriterSemaphore(0),
      m_ReaderStop(false), m_ReaderStopForever(false), m_ReaderSemaphore(0)
{
}

StreamedMemoryFileData::~StreamedMemoryFileData()
{
    m_WriterStop = m_WriterStopForever = true;
    m_ReaderStop = m_ReaderStopForever = true;
    m_WriterSemaphore.Signal();
    m_ReaderSemaphore.Signal();
    // A block is in just one place at a time: the queue, the free list or m_CurrentBlock. Code
    // that moves blocks must keep this, or one would be freed twice here.
    for (uint8_t* block : m_Queue)
        NIMBO_FREE(m_DataLabel, block);
    for (uint8_t* block : m_FreeBlocks)
        NIMBO_FREE(m_DataLabel, block);
    if (m_CurrentBlock)
        NIMBO_FREE(m_DataLabel, m_CurrentBlock);
}

void StreamedMemoryFileData::SignalReaders()
{
    if (!m_ReaderStop)
        m_ReaderSemaphore.Signal();
}

void StreamedMemoryFileData::SignalWriters()
{
    if (!m_WriterStop)
        m_WriterSemaphore.Signal();
}

// Prefers a recycled block, then a new one if the limit allows, else waits for ReleaseBefore or a
// changed limit. Null means writers were stopped. By default a limited stream holds 4 x 32768 =
// 131072 bytes before the writer waits.
uint8_t* StreamedMemoryFileData::AcquireBlock()
{
    for (;;)
    {
        {
            // Released before the wait below, because ReleaseBefore needs this mutex to return a
            // block.
            Mutex::AutoLock lock(m_FreeBlocksMutex);
            if (!m_FreeBlocks.empty())
            {
                uint8_t* block = m_FreeBlocks.back();
                m_FreeBlocks.pop_back();
                return block;
            }
            if (m_Unlimited || m_BlocksAllocated < m_BlockLimit)
            {
                ++m_BlocksAllocated;
                return static_cast<uint8_t*>(NIMBO_MALLOC(m_DataLabel, m_BlockSize));
            }
        }
        if (m_WriterStop)
            return nullptr;
        m_WriterSemaphore.WaitForSignal();
        // A signal says only that something changed, so the stop flag is tested again and the loop
        // looks for a block afresh.
        if (m_WriterStop)
            return nullptr;
    }
}

// For one producer thread only: the current block and its fill are changed without a mutex. A
// result below the size means writers were stopped partway.
uint64_t StreamedMemoryFileData::Write(uint64_t, uint64_t size, const void* buffer)
{
    if (m_Finished)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint64_t placed = 0;
    while (placed < size)
    {
        if (m_CurrentBlock == nullptr)
        {
            m_CurrentBlock = AcquireBlock();
            m_CurrentFill = 0;
            if (m_CurrentBlock == nullptr)
                break;
        }
        const uint64_t piece = std::min<uint64_t>(m_BlockSize - m_CurrentFill, size - placed);
        std::memcpy(m_CurrentBlock + m_CurrentFill, in + placed, piece);
        m_CurrentFill += static_cast<uint32_t>(piece);
        placed += piece;
        // Counts bytes as they are placed, so Size can run ahead of what readers can reach while a
        // block is still filling.
        m_BytesWritten += piece;
        if (m_CurrentFill == m_BlockSize)
        {
            {
                Mutex::AutoLock lock(m_QueueMutex);
                m_Queue.push_back(m_CurrentBlock);
                m_QueuedBytes += m_BlockSize;
            }
            m_CurrentBlock = nullptr;
            m_CurrentFill = 0;
            SignalReaders();
        }
    }
    return placed;
}

uint64_t StreamedMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    while (copied < size)
    {
        uint64_t available = 0;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            const uint64_t at = position + copied;
            // Blocks before this offset have been recycled, so their bytes are gone and the read
            // ends with what it has.
            if (at < m_ReleasedOffset)
                return copied;
            const uint64_t queuedEnd = m_ReleasedOffset + m_QueuedBytes;
            if (at < queuedEnd)
            {
                available = std::min<uint64_t>(queuedEnd - at, size - copied);
                uint64_t done = 0;
                while (done < available)
                {
                    // Positions are absolute, while the queue starts at m_ReleasedOffset. With
                    // 65536 bytes released, position 100000 is 34464 into the queue: block 1,
                    // offset 1696.
                    const uint64_t relative = at + done - m_ReleasedOffset;
                    const size_t block = static_cast<size_t>(relative / m_BlockSize);
                    const uint64_t inBlock = relative % m_BlockSize;
                    const uint64_t piece = std::min<uint64_t>(m_BlockSize - inBlock, available - done);
                    std::memcpy(out + copied + done, m_Queue[block] + inBlock, piece);
                    done += piece;
                }
            }
            else if (m_ReaderIsProducer && m_CurrentBlock != nullptr && at < queuedEnd + m_CurrentFill)
            {
                // The block being filled continues where the queue ends. Write changes it without
                // the queue mutex, so only a reader on the producer's thread may look into it.
                available = std::min<uint64_t>(queuedEnd + m_CurrentFill - at, size - copied);
                std::memcpy(out + copied, m_CurrentBlock + (at - queuedEnd), available);
            }
        }
        copied += available;
        if (available != 0)
            continue;
        // Nothing more is coming once the producer finished; waiting then would never end.
        if (m_ReaderStop || m_Finished)
            break;
        m_ReaderSemaphore.WaitForSignal();
        // Pass the wake-up on: a signal means new bytes for every reader, not only this one.
        if (m_ReaderStop || m_Finished)
            m_ReaderSemaphore.Signal();
    }
    return copied;
}

uint64_t StreamedMemoryFileData::Size()
{
    return m_BytesWritten;
}

void StreamedMemoryFileData::ReleaseBefore(uint64_t position)
{
    size_t moved = 0;
    {
        Mutex::AutoLock queueLock(m_QueueMutex);
        Mutex::AutoLock freeLock(m_FreeBlocksMutex);
        // Position 70000 releases two full blocks (65536 bytes) and keeps the third, which ends at
        // 98304. The second test keeps the short block queued by Finish from being counted as a
        // full one.
        while (moved < m_Queue.size() && m_ReleasedOffset + m_BlockSize <= position &&
               m_QueuedBytes >= m_BlockSize)
        {
            m_FreeBlocks.push_back(m_Queue[moved]);
            m_ReleasedOffset += m_BlockSize;
            m_QueuedBytes -= m_BlockSize;
            ++moved;
        }
        if (moved)
            m_Queue.erase(m_Queue.begin(), m_Queue.begin() + moved);
    }
    if (moved)
        SignalWriters();
}

void StreamedMemoryFileData::Finish()
{
    if (m_CurrentBlock && m_CurrentFill)
    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_Queue.push_back(m_CurrentBlock);
        // Only the filled part counts, so readers stop at the last real byte. A short block breaks
        // no block arithmetic because, with writes refused from now on, it stays last in the
        // queue.
        m_QueuedBytes += m_CurrentFill;
        m_CurrentBlock = nullptr;
        m_CurrentFill = 0;
    }
    m_Finished = true;
    SignalReaders();
}

void StreamedMemoryFileData::SetUnlimited(bool unlimited)
{
    // Turning the limit on frees nothing: blocks already allocated beyond it stay in circulation.
    m_Unlimited = unlimited;
    if (unlimited)
        SignalWriters();
}

void StreamedMemoryFileData::SetBlockLimit(uint32_t limit)
{
    {
        Mutex::AutoLock lock(m_FreeBlocksMutex);
        // At least one block is allowed, since with none the writer could never proceed.
        m_BlockLimit = limit ? limit : 1;
    }
    SignalWriters();
}

void StreamedMemoryFileData::SetBlocking(bool blocking)
{
    if (!blocking)
    {
        // The flags are set before the signals, so a woken thread finds its stop flag and leaves
        // instead of waiting again.
        m_WriterStop = true;
        m_ReaderStop = true;
        m_WriterSemaphore.Signal();
        m_ReaderSemaphore.Signal();
        return;
    }
    // Drops signals left over from stopping, which would otherwise let later waits through with
    // nothing new to find.
    m_WriterSemaphore.Reset();
    m_ReaderSemaphore.Reset();
    if (!m_WriterStopForever)
        m_WriterStop = false;
    if (!m_ReaderStopForever)
        m_ReaderStop = false;
}

// Blocks waiting in the free list are counted too; recycling never lowers the number.
uint32_t StreamedMemoryFileData::GetAllocatedBlockCount()
{
    Mutex::AutoLock lock(m_FreeBlocksMutex);
    return m_BlocksAllocated;
}
