/*
 * Moves a read cursor over a source of fixed-size blocks while holding at most one of them locked.
 * InitRead must come first, since it sets the range and locks the block on which the position
 * arithmetic is based; End releases the block again. In between, ReadDirect splits a large request
 * into a head, a run of whole blocks and a tail, and hands the partial pieces to ReadSlow. Both
 * check the range before they leave the current block, and a failed check sets a flag that lasts
 * until the next InitRead.
 */
#include "Runtime/Serialization/CachedReader.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"

#include <algorithm>

// The cursor must not still hold a block from an earlier read, because nothing here unlocks one.
void CachedStreamReader::InitRead(CacheReaderBase& source, size_t position, size_t size)
{
    m_Source = &source;
    m_CacheSize = source.GetCacheSize();
    m_StartPosition = position;
    m_EndPosition = position + size;
    m_OutOfBounds = false;
    m_FailedRequestEnd = 0;
    m_Block = position / m_CacheSize;
    m_Source->LockCacheBlock(m_Block, &m_BlockBegin, &m_BlockEnd);
    // Only the first block is clipped to the object; End catches a cursor that ran past it later.
    const size_t blockStart = m_Block * m_CacheSize;
    // With 256-byte blocks, the range [300, 400) locks block 1, which starts at 256, and keeps 144
    // of its bytes, so an inline read cannot cross 400.
    const size_t blockBytes = static_cast<size_t>(m_BlockEnd - m_BlockBegin);
    if (blockStart + blockBytes > m_EndPosition)
        m_BlockEnd = m_BlockBegin + (m_EndPosition > blockStart ? m_EndPosition - blockStart : 0);
    SetPosition(position);
}

size_t CachedStreamReader::End()
{
    // Taken before the block is dropped, because GetPosition multiplies m_Block by the block size.
    const size_t position = GetPosition();
    CheckRange(position, 0);
    if (m_Block != kNoBlock)
        m_Source->UnlockCacheBlock(m_Block);
    m_Block = kNoBlock;
    return position;
}

void CachedStreamReader::CheckRange(size_t position, size_t size)
{
    if (m_OutOfBounds)
        return;
    // Every block change passes here: the passing case first, without the messages' loop.
    if (position >= m_StartPosition && position + size <= m_EndPosition &&
        position + size <= m_Source->GetFileLength())
        return;
    // The tests are independent, so one request can log several messages: 2048 bytes from position
    // 0 of a 1024-byte file and object fail the first two.
    const bool failed[] = {position + size > m_Source->GetFileLength(), position + size > m_EndPosition,
                           position < m_StartPosition};
    for (bool fail : failed)
    {
        if (!fail)
            continue;
        if (!m_OutOfBounds)
            m_FailedRequestEnd = position + size;
        ErrorString(
            Format("The file '%s' is corrupted! Remove it and launch nimbo again!\n[Position out of bounds!]",
                   m_Source->GetPathName()));
        m_OutOfBounds = true;
    }
}

void CachedStreamReader::SeekBlock(size_t position)
{
    CheckRange(position, 0);
    if (m_OutOfBounds)
        return;
    // A position inside the current block keeps the lock and moves just the cursor.
    const size_t block = position / m_CacheSize;
    if (block != m_Block)
    {
        if (m_Block != kNoBlock)
            m_Source->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Source->LockCacheBlock(m_Block, &m_BlockBegin, &m_BlockEnd);
    }
    SetPosition(position);
}

void CachedStreamReader::ReadSlow(void* destination, size_t size)
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    const size_t position = GetPosition();
    CheckRange(position, size);
    if (m_OutOfBounds)
    {
        std::memset(out, 0, size);
        return;
    }
    size_t done = 0;
    while (done < size)
    {
        // The seek, without its own check (size 0): it lies inside the range just checked.
        const size_t block = (position + done) / m_CacheSize;
        if (block != m_Block)
        {
            if (m_Block != kNoBlock)
                m_Source->UnlockCacheBlock(m_Block);
            m_Block = block;
            m_Source->LockCacheBlock(m_Block, &m_BlockBegin, &m_BlockEnd);
        }
        SetPosition(position + done);
        const size_t blockBytes = static_cast<size_t>(m_BlockEnd - m_BlockBegin);
        const size_t offset = position + done - m_Block * m_CacheSize;
        // The offset can lie past the bytes delivered; the comparison keeps the unsigned
        // subtraction from wrapping.
        const size_t available = offset < blockBytes ? blockBytes - offset : 0;
        if (available == 0)
        {
            // A source that delivered less than its length claims: zeros, not stale memory.
            std::memset(out + done, 0, size - done);
            break;
        }
        const size_t piece = std::min(available, size - done);
        std::memcpy(out + done, m_BlockBegin + offset, piece);
        done += piece;
    }
    // Each pass left the cursor where its piece began, so the step past the last piece happens
    // here, also after the early break.
    SetPosition(position + size);
}

void CachedStreamReader::ReadDirect(void* destination, size_t size)
{
    if (size == 0)
        return;
    unsigned char* out = static_cast<unsigned char*>(destination);
    if (InBlock(size))
    {
        std::memcpy(out, m_Cursor, size);
        m_Cursor += size;
        return;
    }
    size_t position = GetPosition();
    CheckRange(position, size);
    if (m_OutOfBounds)
    {
        std::memset(out, 0, size);
        return;
    }
    const size_t end = position + size;
    // Reach a block boundary first: 2560 bytes from position 128 with 256-byte blocks give a head
    // of 128 bytes.
    if (position % m_CacheSize != 0)
    {
        const size_t head = std::min(size, m_CacheSize - position % m_CacheSize);
        ReadSlow(out, head);
        out += head;
        position += head;
    }
    // In that example 2432 bytes remain after the head: nine whole blocks go straight from the
    // source and 128 bytes are left for the tail.
    const size_t wholeBlocks = (std::min(m_Source->GetFileLength(), end) - position) / m_CacheSize;
    if (wholeBlocks > 0)
    {
        const size_t bytes = wholeBlocks * m_CacheSize;
        m_Source->DirectRead(out, position, bytes);
        out += bytes;
        position += bytes;
        // DirectRead knows nothing of the cursor, and ReadSlow starts wherever the cursor stands,
        // so it must be moved before the tail.
        SetPosition(position);
    }
    while (position < end)
    {
        const size_t piece = std::min(m_CacheSize, end - position);
        ReadSlow(out, piece);
        out += piece;
        position += piece;
    }
}
