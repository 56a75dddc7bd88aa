#pragma once
// A read cursor over a block source, limited to one object's byte range [start, end) of the
// source. Reads inside the current block are an inline bounds test and a copy; block changes
// and every read that leaves the block go through the out-of-line paths, which check the range
// first. A read out of range is reported once ("The file '...' is corrupted! ..."), yields zero
// bytes, and leaves the cursor marked out of bounds so that every later slow read yields zeros
// too; the caller compares the position End returns with the size it expected.
//
// Positions are absolute positions of the source. One thread uses a cursor; it holds at most
// one locked block at a time.
#include "Runtime/Serialization/CacheReaderBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class ResourceImage;

// The in-memory resource images of a serialized file, for the Transfer functions that read them.
struct ResourceImageGroup
{
    ResourceImage* resourceImages[3] = {nullptr, nullptr, nullptr};
};

class CachedStreamReader
{
public:
    static constexpr size_t kNoBlock = static_cast<size_t>(-1);

    CachedStreamReader() = default;
    CachedStreamReader(const CachedStreamReader&) = delete;
    CachedStreamReader& operator=(const CachedStreamReader&) = delete;

    void InitRead(CacheReaderBase& source, size_t position, size_t size);
    // Returns the position reached after checking it; the block is unlocked.
    size_t End();

    // Inlined at every field read: with a constant size the copy is one move.
    [[gnu::always_inline]] void Read(void* destination, size_t size)
    {
        if (InBlock(size))
        {
            std::memcpy(destination, m_Cursor, size);
            m_Cursor += size;
        }
        else
            ReadSlow(destination, size);
    }
    // Whether [cursor, cursor + size) lies in the current block; the cursor may stand outside it
    // after SetPosition, before as well as after.
    bool InBlock(size_t size) const
    {
        return m_Cursor >= m_BlockBegin && m_Cursor <= m_BlockEnd &&
               size <= static_cast<size_t>(m_BlockEnd - m_Cursor);
    }
    // For sizes up to one block.
    void ReadSlow(void* destination, size_t size);
    // Any size; whole blocks go straight from the source.
    void ReadDirect(void* destination, size_t size);
    void Skip(size_t size) { SetPosition(GetPosition() + size); }
    void Align()
    {
        const size_t offset = static_cast<size_t>(m_Cursor - m_BlockBegin);
        m_Cursor = m_BlockBegin + ((offset + 3) & ~static_cast<size_t>(3));
    }

    // Logs the corruption message for each failed test and marks the cursor out of bounds.
    void CheckRange(size_t position, size_t size);
    void SeekBlock(size_t position);

    size_t GetPosition() const
    {
        return m_Block * m_CacheSize + static_cast<size_t>(reinterpret_cast<uintptr_t>(m_Cursor) -
                                                           reinterpret_cast<uintptr_t>(m_BlockBegin));
    }
    // Moves the cursor without touching the blocks; the cursor may then lie outside the
    // current block, and the next read that does not fit goes through the slow path.
    void SetPosition(size_t position)
    {
        m_Cursor = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(m_BlockBegin) +
                                                    (position - m_Block * m_CacheSize));
    }
    // Bytes left before the end position (0 at or past it).
    size_t GetRemainingBytes() const
    {
        const size_t position = GetPosition();
        return position < m_EndPosition ? m_EndPosition - position : 0;
    }

    unsigned char* GetCursor() const { return m_Cursor; }
    unsigned char* GetBlockBegin() const { return m_BlockBegin; }
    unsigned char* GetBlockEnd() const { return m_BlockEnd; }
    size_t GetBlockIndex() const { return m_Block; }
    size_t GetCacheSize() const { return m_CacheSize; }
    size_t GetStartPosition() const { return m_StartPosition; }
    size_t GetEndPosition() const { return m_EndPosition; }
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // Where the first out-of-range request would have ended (0 when none failed): the cursor
    // stays put on a failed read, so this tells how far the reading code wanted to go.
    size_t GetFailedRequestEnd() const { return m_FailedRequestEnd; }
    CacheReaderBase* GetSource() const { return m_Source; }
    ResourceImageGroup& GetResourceImageGroup() { return m_ResourceImageGroup; }

private:
    unsigned char* m_Cursor = nullptr;
    unsigned char* m_BlockBegin = nullptr;
    unsigned char* m_BlockEnd = nullptr;
    CacheReaderBase* m_Source = nullptr;
    size_t m_Block = kNoBlock;
    size_t m_CacheSize = 0;
    size_t m_StartPosition = 0;
    size_t m_EndPosition = 0;
    bool m_OutOfBounds = false;
    size_t m_FailedRequestEnd = 0;
    ResourceImageGroup m_ResourceImageGroup;
};

// Ends the read and answers how far the reading code asked to go: the position reached, or the
// end of the first request that ran past the readable range.
inline size_t EndOfRequestedBytes(CachedStreamReader& reader)
{
    const size_t end = reader.End();
    return end > reader.GetFailedRequestEnd() ? end : reader.GetFailedRequestEnd();
}
