#pragma once
// Compaction of a blob built or read piece by piece into one block: the root at offset 0, every
// record and array placed once after it, depth first, each OffsetPtr rewritten to point inside
// the block (the blob writer lays it out, its size pass sizes each record). The block comes
// from the given allocator with alignment 16; null when that allocator refuses (only one over a
// fixed block does), and outSize tells in either case how many bytes the copy needs.
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/ControllerMemory.h"

AvatarConstant* CopyBlob(const AvatarConstant& root, RuntimeAllocator& allocator, size_t& outSize);
AvatarMemory* CopyBlob(const AvatarMemory& root, RuntimeAllocator& allocator, size_t& outSize);
ControllerMemory* CopyBlob(const ControllerMemory& root, RuntimeAllocator& allocator, size_t& outSize);

// A record's size in the compact image, rounded up to its alignment.
template <typename T>
size_t CompactRecordSize(const T& record)
{
    return BlobSize::Of(record, false);
}
