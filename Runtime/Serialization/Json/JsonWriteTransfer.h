#pragma once
// Builds a JSON document from values through their ordinary Transfer, one member per visited
// field in visit order (a name written twice occurs twice), and renders it compact or
// pretty-printed with 4 spaces. Values are moved into their parent, never copied. One writer
// per document, on the thread that made it; rendering leaves the document as it is.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/Json/JsonDocument.h"
#include "Runtime/Serialization/Json/JsonEngineForms.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

class JsonWriteTransfer final : public TransferBase
{
public:
    explicit JsonWriteTransfer(uint32_t flags = kNoTransferFlags);
    ~JsonWriteTransfer() = default;
    JsonWriteTransfer(const JsonWriteTransfer&) = delete;
    JsonWriteTransfer& operator=(const JsonWriteTransfer&) = delete;

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }

    template <typename T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferMetaFlags);
    template <typename C>
    void TransferArray(C& container);

    // Appends a member to an object parent (the name copied) or an element to an array parent;
    // any other parent logs "Unexpected node type." and drops the value. The value is left null.
    void AddMember(JsonValue& parent, const char* name, JsonValue& value);
    // "serializedVersion" as decimal text, added to the current node.
    void WriteSerializedVersion(int version);
    void SetVersion(int version) { m_DeclaredVersion = version; }
    void Align() {}

    // Replaces the string's contents with the rendered root.
    void OutputToString(core::string& out, bool pretty) const;

    JsonValue& GetCurrentNode() { return *m_CurrentNode; }
    size_t GetMetaFlagDepth() const { return m_MetaFlags.size(); }

private:
    template <typename T>
    void WriteValue(T& data);

    dynamic_array<uint32_t> m_MetaFlags;
    JsonValue* m_CurrentNode = nullptr;
    JsonDocument m_Document;
    int32_t m_DeclaredVersion = 1;
};

template <typename T>
void JsonWriteTransfer::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    if ((m_Flags & kJsonSkipFlaggedFields) && (metaFlags & kJsonMetaFlagSkippable))
        return;
    m_MetaFlags.push_back(metaFlags | m_MetaFlags.back());
    JsonValue* savedNode = m_CurrentNode;
    JsonValue fresh(rapidjson::kObjectType);
    m_CurrentNode = &fresh;
    WriteValue(data);
    AddMember(*savedNode, name, fresh);
    m_MetaFlags.pop_back();
    m_CurrentNode = savedNode;
}

template <typename C>
void JsonWriteTransfer::TransferArray(C& container)
{
    m_CurrentNode->SetArray();
    for (auto& element : container)
        Transfer(element, "data");
}

template <typename T>
void JsonWriteTransfer::WriteValue(T& data)
{
    JsonValue& node = *m_CurrentNode;
    const uint32_t metaFlags = m_MetaFlags.back();
    if constexpr (std::is_same_v<T, bool>)
        node.SetBool(data);
    else if constexpr (std::is_floating_point_v<T>)
        node.SetDouble(static_cast<double>(data));
    else if constexpr (std::is_integral_v<T> && sizeof(T) == 8)
    {
        if (metaFlags & kJsonMetaFlagHex64)
        {
            char hex[16];
            BytesToHex(&data, sizeof(data), hex);
            node.SetString(hex, sizeof(hex), m_Document.GetAllocator());
        }
        else if constexpr (std::is_signed_v<T>)
            node.SetInt64(data);
        else
            node.SetUint64(data);
    }
    else if constexpr (std::is_integral_v<T>)
    {
        if (sizeof(T) == 1 && !std::is_signed_v<T> && (metaFlags & kJsonMetaFlagBoolAsByte))
            node.SetBool(data != 0);
        else if constexpr (std::is_signed_v<T>)
            node.SetInt(data);
        else
            node.SetUint(data);
    }
    else if constexpr (SerializeTraits::kIsString<T>)
        node.SetString(data.c_str(), static_cast<rapidjson::SizeType>(std::strlen(data.c_str())),
                       m_Document.GetAllocator());
    else if constexpr (JsonForms::kIsContainer<T>)
        TransferArray(data);
    else if constexpr (JsonForms::kHasForm<T>)
        JsonForms::TransferForm(*this, data);
    else
        data.Transfer(*this);
}
