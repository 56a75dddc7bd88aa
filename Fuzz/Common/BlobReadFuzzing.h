#pragma once
// What the fuzz targets of the animation blobs share. An input is a mode byte and then the bytes
// of a blob's owner (its recorded size and its blob): 0 for the stream reader, 1 for the
// byte-swapping one, 2 for a type-tree blob followed by little-endian data for the tolerant
// reader, 3 the same with big-endian data.
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/SafeReadFuzzing.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Serialization/SerializedFileLayout.h"

#include <vector>

template <typename Reader, typename Holder>
void FuzzStreamReadBlobHolder(Holder& holder, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader source(bytes);
    Reader transfer(std::is_same_v<Reader, SwappedStreamReadTransfer> ? uint32_t(kSwapEndianess) : 0u);
    transfer.SetupRead(source, 0, bytes.size());
    transfer.Transfer(holder, "Base");
    transfer.EndRead();
}

// Reads an input (without its mode byte) into the holder with the reader its mode names.
template <typename Holder>
void FuzzReadBlobHolder(Holder& holder, uint8_t mode, const uint8_t* cursor, const uint8_t* end)
{
    if (mode == 0 || mode == 1)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.assign(cursor, end);
        if (mode == 0)
            FuzzStreamReadBlobHolder<StreamReadTransfer>(holder, bytes);
        else
            FuzzStreamReadBlobHolder<SwappedStreamReadTransfer>(holder, bytes);
        return;
    }
    FuzzSafeRead(cursor, end, mode == 3 ? uint32_t(kSwapEndianess) : 0u,
                 [&](SafeReadTransfer& transfer) { transfer.Transfer(holder, "Base"); });
}

// The input of the given mode for a holder stored with tree (the holder's generated tree, maybe
// changed by the caller).
template <typename Holder>
std::vector<uint8_t> BlobHolderFuzzInput(uint8_t mode, Holder& holder, const TypeTree& tree)
{
    dynamic_array<uint8_t> memory = WriteBlob(holder);
    if (mode == 1 || mode == 3)
        memory = SwapByTypeTree(memory, tree);
    ByteBuilder out;
    out.U8(mode);
    if (mode >= 2)
        WriteTypeTreeBlob(out, tree);
    out.Raw(memory.data(), memory.size());
    return out.bytes;
}
