#pragma once
// The tolerant read of a fuzz input: a type-tree blob, then the data it describes, read by the
// tolerant reader (byte-swapped with flags kSwapEndianess). Shared by the object and blob targets.
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TypeTree.h"

// Calls read(transfer) with a tolerant reader over the input; nothing when its tree does not read.
template <typename Read>
void FuzzSafeRead(const uint8_t* cursor, const uint8_t* end, uint32_t flags, Read read)
{
    TypeTree tree;
    if (!tree.ReadBlob(cursor, end, false) || tree.GetNodeCount() == 0)
        return;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(cursor, end);
    MemoryCacheReader source(bytes);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, bytes.size(), flags, kMemSerialization).InitRead(source, 0, bytes.size());
    read(transfer);
    transfer.GetCachedReader().End();
}
