#pragma once
// The stored form of a property name, shared by every shader record that names a property (the
// serialized shader's and the compute shader's): a record holding the name padded to 4 bytes.
// Reading binds the name (an empty one stays unbound, a literal); writing stores the bound name
// or "". Templates over the transfer only, so the device layer's records use them too. One
// thread per transfer.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"

namespace SerializedShaderDetail
{
template <typename TransferFunction>
void TransferPaddedString(TransferFunction& transfer, core::string& value, const char* name)
{
    transfer.Transfer(value, name, kMetaFlagAlignBytes);
}

struct StoredPropertyName
{
    core::string name;
    static constexpr const char* GetTypeString() { return "FastPropertyName"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPaddedString(transfer, name, "name");
    }
};

template <typename TransferFunction>
void TransferPropertyName(TransferFunction& transfer, FastPropertyName& property, const char* fieldName)
{
    StoredPropertyName stored;
    if constexpr (TransferFunction::IsWriting())
        if (property.IsValid())
            stored.name = property.GetName();
    if constexpr (TransferFunction::IsReading())
    {
        // An absent field keeps the binding it has.
        stored.name = property.IsValid() ? property.GetName() : "";
    }
    transfer.Transfer(stored, fieldName);
    if constexpr (TransferFunction::IsReading())
    {
        property.index = -1;
        if (!stored.name.empty())
            property.Init(stored.name.c_str());
    }
}
} // namespace SerializedShaderDetail
