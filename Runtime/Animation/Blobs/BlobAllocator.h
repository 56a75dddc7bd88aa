#pragma once
// The arena that loaded blobs live in: chunks from the memory manager (label "Animation",
// alignment 16) in a singly linked list, handed out by bumping a position; nothing is freed
// singly (Deallocate does nothing) and Release frees every chunk at once. Before a blob of known
// size is read its owner reserves that size, so the blob normally lies in one chunk.
//
// A chunk starts with a 12-byte header (the next chunk as a 32-bit offset, the offset of the
// data, the capacity); the data starts at the next 16-byte boundary. Chunks come from the
// "Animation" label's reserved range, so offsets between them always fit 32 bits.
//
// No lock: only the thread that reads, writes or builds the owning object uses it meanwhile.
#include "Runtime/Serialization/RuntimeAllocator.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

class BlobAllocator final : public RuntimeAllocator
{
public:
    static constexpr size_t kDefaultChunkSize = 4096;

    explicit BlobAllocator(size_t defaultChunkSize = kDefaultChunkSize) : m_DefaultChunkSize(defaultChunkSize) {}
    ~BlobAllocator() override { Release(); }
    BlobAllocator(const BlobAllocator&) = delete;
    BlobAllocator& operator=(const BlobAllocator&) = delete;

    // Never null: a chunk that cannot be had ends the process with the out-of-memory report.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    // One chunk of capacity bytes made current (the first one when there is none); 0 does nothing.
    void Reserve(size_t bytes);
    // Frees every chunk and forgets them.
    void Release();

    struct Chunk
    {
        OffsetPtr<Chunk> next;
        uint32_t dataOffset; // from the chunk's start
        uint32_t capacity;

        char* Data() { return reinterpret_cast<char*>(this) + dataOffset; }
    };
    static_assert(sizeof(Chunk) == 12);

    size_t GetDefaultChunkSize() const { return m_DefaultChunkSize; }
    const Chunk* GetFirstChunk() const { return m_FirstChunk; }
    size_t GetChunkCount() const;
    // Bytes handed out or skipped for alignment in every chunk.
    size_t GetUsedBytes() const;

private:
    Chunk* AppendChunk(size_t capacity, size_t slack);

    size_t m_DefaultChunkSize;
    Chunk* m_FirstChunk = nullptr;
    Chunk* m_CurrentChunk = nullptr;
    // The position in the current chunk is m_BumpPosition, its end m_BumpEnd.
};

// A RuntimeAllocator over a block the caller owns: allocations are placed one after the other
// and a request that does not fit before the block's end answers null.
class FixedBlockAllocator final : public RuntimeAllocator
{
public:
    FixedBlockAllocator(void* start, size_t capacity) : m_Start(static_cast<char*>(start))
    {
        m_BumpPosition = m_Start;
        m_BumpEnd = m_Start + capacity;
    }

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    size_t GetUsedBytes() const { return static_cast<size_t>(m_BumpPosition - m_Start); }

private:
    char* m_Start;
};
