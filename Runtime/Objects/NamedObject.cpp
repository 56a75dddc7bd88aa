#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransfer.h"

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

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(NamedObject, "NamedObject")
