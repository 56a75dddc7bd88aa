#pragma once
// How an Object class hooks its Transfer template into the six VirtualTransfer slots. Every
// object transfer sits under a root "Base" named after its class; the stream transfers have no
// node to open. A class declares the slots with DECLARE_OBJECT_VIRTUAL_TRANSFERS() (BaseObject.h)
// in its body and defines them, with the explicit Transfer instantiations, by
// IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Class, "TypeName") in its .cpp (after Transfer's definition).
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <type_traits>

template <typename TransferFunction, typename T>
void TransferObjectRoot(TransferFunction& transfer, T& object, const char* typeName)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        transfer.BeginTransfer("Base", typeName, &object, kNoTransferMetaFlags);
        object.Transfer(transfer);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.BeginTransfer("Base", typeName, nullptr, false) == SafeReadTransfer::kFieldAbsent)
            return;
        object.Transfer(transfer);
        transfer.EndTransfer();
    }
    else
        object.Transfer(transfer);
}

#define IMPLEMENT_OBJECT_VIRTUAL_TRANSFER_FOR(Class, typeName, TransferType)                                 \
    void Class::VirtualTransfer(TransferType& transfer)                                                      \
    {                                                                                                        \
        TransferObjectRoot(transfer, *this, typeName);                                                       \
    }                                                                                                        \
    template void Class::Transfer(TransferType&);

#define IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Class, typeName)                                                  \
    IMPLEMENT_OBJECT_VIRTUAL_TRANSFER_FOR(Class, typeName, SafeReadTransfer)                                 \
    IMPLEMENT_OBJECT_VIRTUAL_TRANSFER_FOR(Class, typeName, SwappedStreamReadTransfer)                        \
    IMPLEMENT_OBJECT_VIRTUAL_TRANSFER_FOR(Class, typeName, TypeTreeTransfer)                                 \
    IMPLEMENT_OBJECT_VIRTUAL_TRANSFER_FOR(Class, typeName, RemapTransfer)                                    \
    IMPLEMENT_OBJECT_VIRTUAL_TRANSFER_FOR(Class, typeName, StreamReadTransfer)                               \
    IMPLEMENT_OBJECT_VIRTUAL_TRANSFER_FOR(Class, typeName, StreamWriteTransfer)

// Whether a pointer field has just been given a new value to take over: by a read, or by a
// remap whose remapper wrote an id back.
template <typename TransferFunction>
bool TransferResolvesPointers(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return transfer.GetWriteBack();
    else
        return TransferFunction::IsReading();
}

// The object a just-transferred pointer names. A read of a file may name objects of the same
// file that are not read yet; the thread-safe lookup hands those out (produced, read later)
// where a plain dereference would try to load them recursively and fail.
template <typename T>
T* ResolveTransferredPointer(const PPtr<T>& pointer)
{
    Object* object = InstanceIDToObjectThreadSafe(pointer.GetInstanceID(), true);
    return object != nullptr && object->IsDerivedFrom(*TypeOf<T>()) ? static_cast<T*>(object) : nullptr;
}
