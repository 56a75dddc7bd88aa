#include "Runtime/Serialization/CachedWriter.h"

#include <algorithm>

void CachedStreamWriter::InitWrite(CacheWriterBase& sink)
{
    m_Sink = &sink;
    m_Block = 0;
    m_Sink->LockCacheBlock(0, &m_BlockBegin, &m_BlockEnd);
    m_Cursor = m_BlockBegin;
}

bool CachedStreamWriter::CompleteWriting()
{
    const size_t position = GetPosition();
    m_Sink->UnlockCacheBlock(m_Block);
    return m_Sink->CompleteWriting(position);
}

void CachedStreamWriter::Write(const void* source, size_t size)
{
    // An empty array hands over no buffer at all.
    if (size == 0)
        return;
    if (m_Cursor + size < m_BlockEnd)
    {
        std::memcpy(m_Cursor, source, size);
        m_Cursor += size;
        return;
    }
    const unsigned char* in = static_cast<const unsigned char*>(source);
    const size_t blockSize = m_Sink->GetCacheSize();
    while (size > 0)
    {
        const size_t piece = std::min(size, blockSize);
        WriteSlow(in, piece);
        in += piece;
        size -= piece;
    }
}

void CachedStreamWriter::WriteSlow(const void* source, size_t size)
{
    const unsigned char* in = static_cast<const unsigned char*>(source);
    const size_t blockSize = m_Sink->GetCacheSize();
    const size_t end = GetPosition() + size;
    while (true)
    {
        const size_t room = static_cast<size_t>(m_BlockEnd - m_Cursor);
        const size_t piece = std::min(room, size);
        std::memcpy(m_Cursor, in, piece);
        m_Cursor += piece;
        in += piece;
        size -= piece;
        if (end / blockSize == m_Block)
            break;
        // The next block: exactly at a boundary the cursor starts at its beginning.
        m_Sink->UnlockCacheBlock(m_Block);
        ++m_Block;
        m_Sink->LockCacheBlock(m_Block, &m_BlockBegin, &m_BlockEnd);
        m_Cursor = m_BlockBegin;
        if (size == 0 && end / blockSize == m_Block)
            break;
    }
}

void CachedStreamWriter::Align()
{
    static const unsigned char kZero = 0;
    while ((m_Cursor - m_BlockBegin) % 4 != 0)
        WriteValue(&kZero, 1);
}
