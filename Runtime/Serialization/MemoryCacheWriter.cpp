/*
 * Grows the byte array as its blocks are locked; pointers from an earlier lock may dangle after a
 * later one.
 */
#include "Runtime/Serialization/MemoryCacheWriter.h"

bool MemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Memory.resize(size, false);
    m_Memory.shrink_to_fit();
    return true;
}

void MemoryCacheWriter::LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end)
{
    const size_t needed = kCacheSize * (block + 1);
    if (needed > m_Memory.size())
    {
        if (needed > m_Memory.capacity())
        {
            // At least doubling keeps regrowth rare: at capacity 1024, block 4 needs 1280 and
            // reserves 2048.
            const size_t doubled = m_Memory.capacity() * 2;
            m_Memory.reserve(needed > doubled ? needed : doubled);
        }
        m_Memory.resize(needed, false);
    }
    *begin = m_Memory.data() + kCacheSize * block;
    *end = *begin + kCacheSize;
}
