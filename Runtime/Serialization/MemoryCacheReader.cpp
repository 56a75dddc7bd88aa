/*
 * Both readers serve a byte range in two ways: DirectRead copies it out, and LockCacheBlock hands
 * out pointers to one block in place. Each copy first goes through ClampToLength, which zeroes
 * what the source cannot fill. Locking changes no state, so unlocking has nothing to undo.
 */
#include "Runtime/Serialization/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

namespace
{
// Bytes of [position, position + size) that lie inside a content of length bytes; the rest of
// the buffer is zeroed so that nothing stale survives a short source.
size_t ClampToLength(void* buffer, size_t position, size_t size, size_t length)
{
    // Testing position first keeps the unsigned subtraction from wrapping. With length 260,
    // position 250 and size 20, 10 bytes are available and the last 10 are zeroed.
    const size_t available = position < length ? std::min(size, length - position) : 0;
    if (available < size)
        std::memset(static_cast<unsigned char*>(buffer) + available, 0, size - available);
    return available;
}
} // namespace

void MemoryCacheReader::DirectRead(void* buffer, size_t position, size_t size)
{
    const size_t available = ClampToLength(buffer, position, size, m_Memory.size());
    if (available != 0)
        std::memcpy(buffer, m_Memory.data() + position, available);
}

void MemoryCacheReader::LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end)
{
    const size_t start = block * kCacheSize;
    if (start >= m_Memory.size())
    {
        *begin = *end = nullptr;
        return;
    }
    // The interface hands out writable pointers, but these bytes belong to a const array.
    unsigned char* data = const_cast<uint8_t*>(m_Memory.data());
    *begin = data + start;
    *end = data + std::min(m_Memory.size(), start + kCacheSize);
}

void BlockListCacheReader::DirectRead(void* buffer, size_t position, size_t size)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t available = ClampToLength(buffer, position, size, std::min(m_Size, m_BlockCount * m_BlockSize));
    while (available > 0)
    {
        const size_t block = position / m_BlockSize;
        const size_t offset = position % m_BlockSize;
        // A piece stops at the block's end: with 100-byte blocks, 120 bytes from 250 are 50 from
        // block 2, then 70 from block 3.
        const size_t piece = std::min(available, m_BlockSize - offset);
        std::memcpy(out, m_Blocks[block] + offset, piece);
        out += piece;
        position += piece;
        available -= piece;
    }
}

void BlockListCacheReader::LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end)
{
    const size_t start = block * m_BlockSize;
    if (block >= m_BlockCount || start >= m_Size)
    {
        *begin = *end = nullptr;
        return;
    }
    *begin = m_Blocks[block];
    *end = m_Blocks[block] + std::min(m_BlockSize, m_Size - start);
}
