#pragma once
// A reference stored under the type name of its target class ("PPtr<Texture2D>"), for targets
// whose class is not registered in this build. The tolerant reader takes it from a stored node
// of any type name.
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <type_traits>

template <typename TransferFunction>
void TransferNamedPPtr(TransferFunction& transfer, PPtr<Object>& pointer, const char* name, const char* typeName)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        transfer.BeginTransfer(name, typeName, &pointer, kNoTransferMetaFlags);
        pointer.Transfer(transfer);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.BeginTransfer(name, typeName, nullptr, true) == SafeReadTransfer::kFieldAbsent)
            return;
        pointer.Transfer(transfer);
        transfer.EndTransfer();
    }
    else
        transfer.Transfer(pointer, name);
}
