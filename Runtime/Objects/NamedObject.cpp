#include "Runtime/Objects/NamedObject.h"

#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstring>
#include <type_traits>

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name.assign(name, GetMemoryLabel());
}

template <typename TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    // The name holds no object references.
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return;
    else
    {
        // Starts as the current name so that a tolerant read without the field keeps it.
        core::string name(m_Name.c_str());
        transfer.Transfer(name, "m_Name", kMetaFlagHideInEditor | kMetaFlagAlignBytes);
        if constexpr (TransferFunction::IsReading())
            m_Name.assign(name.c_str(), GetMemoryLabel());
    }
}

namespace
{
template <typename TransferFunction>
void TransferNamedRoot(TransferFunction& transfer, NamedObject& object)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        transfer.BeginTransfer("Base", "NamedObject", &object, kNoTransferMetaFlags);
        object.Transfer(transfer);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.BeginTransfer("Base", "NamedObject", nullptr, false) == SafeReadTransfer::kFieldAbsent)
            return;
        object.Transfer(transfer);
        transfer.EndTransfer();
    }
    else
        object.Transfer(transfer);
}
} // namespace

#define NAMED_OBJECT_VIRTUAL_TRANSFER(TransferType)                                                          \
    void NamedObject::VirtualTransfer(TransferType& transfer)                                                \
    {                                                                                                        \
        TransferNamedRoot(transfer, *this);                                                                  \
    }                                                                                                        \
    template void NamedObject::Transfer(TransferType&);
NAMED_OBJECT_VIRTUAL_TRANSFER(SafeReadTransfer)
NAMED_OBJECT_VIRTUAL_TRANSFER(SwappedStreamReadTransfer)
NAMED_OBJECT_VIRTUAL_TRANSFER(TypeTreeTransfer)
NAMED_OBJECT_VIRTUAL_TRANSFER(RemapTransfer)
NAMED_OBJECT_VIRTUAL_TRANSFER(StreamReadTransfer)
NAMED_OBJECT_VIRTUAL_TRANSFER(StreamWriteTransfer)
