#pragma once
// Size-class allocator for the engine's long-lived small records (bodies, fixtures, shapes,
// contacts, joints). Blocks of up to 640 bytes come from 16 KB chunks cut into equal blocks, one
// class per chunk; a freed block goes back on its class's free list and chunks stay with the
// allocator until it is destroyed, so allocating and freeing in a step is a list operation.
// Larger requests go straight to b2Alloc. Blocks are 16-byte aligned. Not thread-safe: one world,
// one thread.
#include "Runtime/Physics2D/Engine/Common/b2Settings.h"

constexpr int32 b2_chunkSize = 16 * 1024;
constexpr int32 b2_maxBlockSize = 640;
constexpr int32 b2_blockSizeCount = 14;
constexpr int32 b2_chunkArrayIncrement = 128;

struct b2Block;
struct b2Chunk;

class b2BlockAllocator
{
public:
    b2BlockAllocator();
    ~b2BlockAllocator();
    b2BlockAllocator(const b2BlockAllocator&) = delete;
    b2BlockAllocator& operator=(const b2BlockAllocator&) = delete;

    // Size 0 gives null; sizes above b2_maxBlockSize come from b2Alloc.
    void* Allocate(int32 size);
    // The caller passes the size it allocated with; size 0 does nothing.
    void Free(void* p, int32 size);

private:
    b2Chunk* m_chunks;
    int32 m_chunkCount;
    int32 m_chunkSpace;

    b2Block* m_freeLists[b2_blockSizeCount];
};
