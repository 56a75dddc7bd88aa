#pragma once
// The readers' side of a texture's "image data": the stored byte count, then the bytes (or a
// skip of them for a null destination). The tolerant reader finds the field by name; the
// stream readers read it where it stands. Readers only.
//
// A byte count the rest of the record cannot back reads as 0 and flags the reader out of bounds,
// as does a record that ends before it; ImageDataReadFailed then tells the caller to keep no data
// rather than allocate the size the record claims for a readable texture.
#include "Runtime/Serialization/SafeReadTransfer.h"

#include <cstdint>
#include <type_traits>

template <typename TransferFunction>
uint32_t ReadImageDataHeader(TransferFunction& transfer)
{
    uint32_t stored = 0;
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        transfer.ReadTypelessDataHeader("image data", stored);
    else
        transfer.TransferTypelessDataHeader(stored);
    return stored;
}

// Whether the record ran past its end before or at its image data.
template <typename TransferFunction>
bool ImageDataReadFailed(TransferFunction& transfer)
{
    return transfer.GetCachedReader().IsOutOfBounds();
}

template <typename TransferFunction>
void ReadImageDataBytes(TransferFunction& transfer, uint32_t stored, uint8_t* destination)
{
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        transfer.ReadTypelessData(stored, destination);
    else
        transfer.TransferTypelessData(stored, destination);
}
