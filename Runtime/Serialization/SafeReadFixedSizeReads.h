#pragma once
// The fixed-size reads of the type-tree-guided reader. SafeReadTransfer's ReadValue16,
// ReadUInt32AtNode, Read8BytesAtNode, TransferNamed4Bytes and TransferUInt32 forward here; the templates name only
// the little of the reader they use:
//   GetFlags()                         transfer flags (kSwapEndianess: stored data reversed)
//   GetCachedReader()                  its CachedStreamReader
//   GetCurrentFieldPosition()          absolute stream position of the current field's data
//   ConversionFunction                 bool (*)(void* data, Transfer& transfer)
//   BeginTransfer(name, type, &conversion, allowTypeMismatch) -> 0 absent, > 0 same type, < 0 other type
//   EndTransfer()
// None of them reports an error: a read past the readable range yields zeros through the
// cursor's slow path, and an absent or unconvertible field keeps the caller's value.
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <cstring>

// Reads the current field's kSize bytes at its stored position, wherever the cursor stands.
template <size_t kSize, typename SafeRead>
void ReadFixedSizeAtNode(SafeRead& transfer, void* out)
{
    static_assert(kSize == 2 || kSize == 4 || kSize == 8);
    CachedStreamReader& reader = transfer.GetCachedReader();
    reader.SetPosition(static_cast<size_t>(transfer.GetCurrentFieldPosition()));
    if (reader.InBlock(kSize))
    {
        std::memcpy(out, reader.GetCursor(), kSize);
        reader.SetPosition(reader.GetPosition() + kSize);
    }
    else
        reader.ReadSlow(out, kSize);
    if (transfer.GetFlags() & kSwapEndianess)
    {
        if constexpr (kSize == 2)
            SwapEndianBytes(*static_cast<uint16_t*>(out));
        else if constexpr (kSize == 4)
            SwapEndianBytes(*static_cast<uint32_t*>(out));
        else
            SwapEndianBytes(*static_cast<uint64_t*>(out));
    }
}

// One whole 4-byte field: absent keeps the value and makes no EndTransfer; another stored type
// runs the conversion when there is one.
template <typename SafeRead>
void TransferNamed4Bytes(SafeRead& transfer, void* value, const char* name, const char* typeName, uint32_t)
{
    typename SafeRead::ConversionFunction conversion = nullptr;
    const int result = transfer.BeginTransfer(name, typeName, &conversion, false);
    if (result == 0)
        return;
    if (result > 0)
        ReadFixedSizeAtNode<4>(transfer, value);
    else if (conversion != nullptr)
        conversion(value, transfer);
    transfer.EndTransfer();
}

template <typename SafeRead>
void TransferUInt32(SafeRead& transfer, uint32_t& value, const char* name, uint32_t metaFlags)
{
    TransferNamed4Bytes(transfer, &value, name, "unsigned int", metaFlags);
}
