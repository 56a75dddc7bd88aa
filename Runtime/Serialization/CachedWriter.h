#pragma once
// A write cursor over a block sink. Writes that stay strictly inside the current block are an
// inline copy; the rest go through WriteSlow, which moves to the next block. One thread uses a
// cursor; it holds one locked block at a time.
#include "Runtime/Serialization/CacheReaderBase.h"

#include <cstddef>
#include <cstring>

class CachedStreamWriter
{
public:
    CachedStreamWriter() = default;
    CachedStreamWriter(const CachedStreamWriter&) = delete;
    CachedStreamWriter& operator=(const CachedStreamWriter&) = delete;

    void InitWrite(CacheWriterBase& sink);
    // Unlocks the block and hands the position reached to the sink.
    bool CompleteWriting();

    void WriteValue(const void* source, size_t size)
    {
        if (m_Cursor + size < m_BlockEnd)
        {
            std::memcpy(m_Cursor, source, size);
            m_Cursor += size;
        }
        else
            WriteSlow(source, size);
    }
    // Any size, in pieces of at most one block.
    void Write(const void* source, size_t size);
    // For sizes up to one block.
    void WriteSlow(const void* source, size_t size);
    void Align();

    size_t GetPosition() const
    {
        return m_Block * m_Sink->GetCacheSize() + static_cast<size_t>(m_Cursor - m_BlockBegin);
    }
    size_t GetBlockIndex() const { return m_Block; }
    CacheWriterBase* GetSink() const { return m_Sink; }

private:
    unsigned char* m_Cursor = nullptr;
    unsigned char* m_BlockBegin = nullptr;
    unsigned char* m_BlockEnd = nullptr;
    size_t m_Block = 0;
    CacheWriterBase* m_Sink = nullptr;
};
