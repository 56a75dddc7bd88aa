/*
 * Hands out memory by moving a position forward, either through a growing list of chunks or inside
 * one block of the caller's. The chunked arena opens a new chunk when the aligned request does not
 * fit the current one, and Reserve opens one ahead of time. Opening a chunk moves the current
 * chunk, position and end together; Release clears them all, so the arena can be filled again.
 */
#include "Runtime/Animation/Blobs/BlobAllocator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <algorithm>

namespace
{
constexpr size_t kChunkDataOffset = 16; // the header, then up to the next 16-byte boundary

// The alignment must be a power of two for the mask to work; 0 and 1 leave the value as it is. 10
// aligned to 16 gives 25 & ~15 = 16.
uintptr_t AlignUp(uintptr_t value, size_t alignment)
{
    if (alignment <= 1)
        return value;
    return (value + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
}
} // namespace

BlobAllocator::Chunk* BlobAllocator::AppendChunk(size_t capacity, size_t slack)
{
    // Only the block is rounded up, not the recorded capacity: 100 bytes take 112 + 16 = 128, yet
    // the bump end stays at 100.
    const size_t bytes = ((capacity + 15) & ~size_t(15)) + kChunkDataOffset + slack;
    void* memory = AllocateWithLabelAndOptions(bytes, 16, kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__);
    Chunk* chunk = new (memory) Chunk();
    chunk->dataOffset = static_cast<uint32_t>(kChunkDataOffset);
    chunk->capacity = static_cast<uint32_t>(capacity + slack);
    if (m_FirstChunk == nullptr)
        m_FirstChunk = chunk;
    else
        m_CurrentChunk->next.Set(chunk);
    m_CurrentChunk = chunk;
    m_BumpPosition = chunk->Data();
    m_BumpEnd = chunk->Data() + chunk->capacity;
    return chunk;
}

void* BlobAllocator::Allocate(size_t size, size_t alignment)
{
    // Alignments above the chunk's own 16 may need that much slack in a fresh chunk.
    const size_t slack = alignment > 16 ? alignment : 0;
    if (m_CurrentChunk == nullptr)
        AppendChunk(std::max(size, m_DefaultChunkSize), slack);
    uintptr_t p = AlignUp(reinterpret_cast<uintptr_t>(m_BumpPosition), alignment);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_BumpEnd);
    // Aligning can move p past the end, and end - p would then wrap to a huge number, so that test
    // comes first.
    if (p > end || size > end - p)
    {
        AppendChunk(std::max(size, m_DefaultChunkSize), slack);
        p = AlignUp(reinterpret_cast<uintptr_t>(m_BumpPosition), alignment);
    }
    m_BumpPosition = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
}

void BlobAllocator::Reserve(size_t bytes)
{
    if (bytes == 0)
        return;
    AppendChunk(bytes, 0);
}

void BlobAllocator::Release()
{
    for (Chunk* chunk = m_FirstChunk; chunk != nullptr;)
    {
        // The link lies inside the chunk, so it is read before the chunk is freed.
        Chunk* next = chunk->next.Get();
        FreeWithLabel(chunk, kMemAnimation);
        chunk = next;
    }
    m_FirstChunk = nullptr;
    m_CurrentChunk = nullptr;
    m_BumpPosition = nullptr;
    m_BumpEnd = nullptr;
}

size_t BlobAllocator::GetChunkCount() const
{
    size_t count = 0;
    for (const Chunk* chunk = m_FirstChunk; chunk != nullptr; chunk = chunk->next.Get())
        ++count;
    return count;
}

size_t BlobAllocator::GetUsedBytes() const
{
    size_t used = 0;
    for (Chunk* chunk = m_FirstChunk; chunk != nullptr; chunk = chunk->next.Get())
    {
        // Earlier chunks count in full, including a tail left unused when the next chunk was
        // opened.
        if (chunk == m_CurrentChunk)
            used += static_cast<size_t>(m_BumpPosition - chunk->Data());
        else
            used += chunk->capacity;
    }
    return used;
}

void* FixedBlockAllocator::Allocate(size_t size, size_t alignment)
{
    const uintptr_t p = AlignUp(reinterpret_cast<uintptr_t>(m_BumpPosition), alignment);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_BumpEnd);
    // A refusal leaves the position alone, so a smaller request may still fit afterwards.
    if (p > end || size > end - p)
        return nullptr;
    m_BumpPosition = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
}
