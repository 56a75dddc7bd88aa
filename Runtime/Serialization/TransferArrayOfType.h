#pragma once
// An array field stored under another container type name than "vector" (the manifests' "set"
// lists). Only the type tree and the tolerant reader see type names; the stream transfers and
// the remapper move the array as any other.
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstdint>
#include <type_traits>

template <typename TransferFunction, typename T>
void TransferArrayOfType(TransferFunction& transfer, T& data, const char* name, const char* containerTypeName,
                         uint32_t metaFlags = kNoTransferMetaFlags)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer> ||
                  std::is_same_v<TransferFunction, SafeReadTransfer>)
        transfer.TransferArray(data, name, containerTypeName, metaFlags);
    else
        transfer.Transfer(data, name, metaFlags);
}
