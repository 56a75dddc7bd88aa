/*
 * Serves small requests from per-class free lists and cuts a new chunk when the list for a class
 * is empty. A compile-time table turns a size into its class, and Allocate and Free both use it,
 * so a block returns to the list it came from. The chunk array records what the destructor must
 * release.
 */
#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"

#include <array>
#include <cstring>

namespace
{
// Sizes must ascend for the map below to pick the smallest fit, and stay multiples of 16 to keep
// blocks aligned.
constexpr int32 kBlockSizes[b2_blockSizeCount] = {
    16,  // 0
    32,  // 1
    64,  // 2
    96,  // 3
    128, // 4
    160, // 5
    192, // 6
    224, // 7
    256, // 8
    320, // 9
    384, // 10
    448, // 11
    512, // 12
    640, // 13
};
static_assert(kBlockSizes[b2_blockSizeCount - 1] == b2_maxBlockSize);

// Every size 1..640 to the smallest class that holds it; computed by the compiler, so there is
// no process-wide table to build or guard at run time.
constexpr std::array<uint8, b2_maxBlockSize + 1> MakeSizeMap()
{
    std::array<uint8, b2_maxBlockSize + 1> map{};
    int32 j = 0;
    map[0] = 0;
    for (int32 i = 1; i <= b2_maxBlockSize; ++i)
    {
        // j never moves back, as i only grows: at 17, class 0 (16) is too small and j becomes 1.
        // The last size equals the largest i, so j stays in range.
        while (kBlockSizes[j] < i)
            ++j;
        map[i] = static_cast<uint8>(j);
    }
    return map;
}
constexpr std::array<uint8, b2_maxBlockSize + 1> kSizeMap = MakeSizeMap();
static_assert(kSizeMap[16] == 0 && kSizeMap[17] == 1 && kSizeMap[640] == 13);
} // namespace

struct b2Chunk
{
    int32 blockSize;
    b2Block* blocks;
};

// Overlays the start of a free block, so the list needs no memory of its own.
struct b2Block
{
    b2Block* next;
};

b2BlockAllocator::b2BlockAllocator()
{
    m_chunkSpace = b2_chunkArrayIncrement;
    m_chunkCount = 0;
    m_chunks = static_cast<b2Chunk*>(b2Alloc(m_chunkSpace * static_cast<int32>(sizeof(b2Chunk))));
    memset(m_chunks, 0, m_chunkSpace * sizeof(b2Chunk));
    memset(m_freeLists, 0, sizeof(m_freeLists));
}

// Every block cut from a chunk becomes invalid here. Requests above b2_maxBlockSize are not
// recorded, so their callers must have freed them.
b2BlockAllocator::~b2BlockAllocator()
{
    for (int32 i = 0; i < m_chunkCount; ++i)
        b2Free(m_chunks[i].blocks);
    b2Free(m_chunks);
}

void* b2BlockAllocator::Allocate(int32 size)
{
    if (size <= 0)
        return nullptr;
    if (size > b2_maxBlockSize)
        return b2Alloc(size);

    const int32 index = kSizeMap[size];
    if (b2Block* block = m_freeLists[index])
    {
        m_freeLists[index] = block->next;
        return block;
    }

    if (m_chunkCount == m_chunkSpace)
    {
        b2Chunk* oldChunks = m_chunks;
        m_chunkSpace += b2_chunkArrayIncrement;
        m_chunks = static_cast<b2Chunk*>(b2Alloc(m_chunkSpace * static_cast<int32>(sizeof(b2Chunk))));
        // Only the chunk records move; the blocks stay put, so pointers already handed out remain
        // valid.
        memcpy(m_chunks, oldChunks, m_chunkCount * sizeof(b2Chunk));
        memset(m_chunks + m_chunkCount, 0, b2_chunkArrayIncrement * sizeof(b2Chunk));
        b2Free(oldChunks);
    }

    b2Chunk* chunk = m_chunks + m_chunkCount;
    chunk->blocks = static_cast<b2Block*>(b2Alloc(b2_chunkSize));
    const int32 blockSize = kBlockSizes[index];
    chunk->blockSize = blockSize;
    // Rounds down, leaving any tail unused: 16384 / 96 gives 170 blocks and 64 spare bytes.
    const int32 blockCount = b2_chunkSize / blockSize;
    char* base = reinterpret_cast<char*>(chunk->blocks);
    for (int32 i = 0; i < blockCount - 1; ++i)
    {
        b2Block* block = reinterpret_cast<b2Block*>(base + blockSize * i);
        block->next = reinterpret_cast<b2Block*>(base + blockSize * (i + 1));
    }
    reinterpret_cast<b2Block*>(base + blockSize * (blockCount - 1))->next = nullptr;

    // The first block goes to the caller and the list starts at the second. The list was empty, so
    // nothing is lost by overwriting it.
    m_freeLists[index] = chunk->blocks->next;
    ++m_chunkCount;
    return chunk->blocks;
}

// The size must fall in the class used to allocate: 100 and 128 share one, 128 and 129 do not.
void b2BlockAllocator::Free(void* p, int32 size)
{
    if (size <= 0)
        return;
    if (size > b2_maxBlockSize)
    {
        b2Free(p);
        return;
    }

    const int32 index = kSizeMap[size];
    b2Block* block = static_cast<b2Block*>(p);
    // Overwrites the block's first bytes, so p must not be null here and its contents are gone.
    // The next Allocate of this class returns this block first.
    block->next = m_freeLists[index];
    m_freeLists[index] = block;
}
