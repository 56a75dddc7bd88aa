#pragma once
// Fills values from JSON text through their ordinary Transfer: the text is parsed into a
// document once, then each named field the type visits is looked up as a member of the current
// JSON object (or a former name of it) and converted from whatever JSON kind it holds. A field
// without a member keeps its value, so reading into an existing object overwrites exactly what
// the text names. Struct reads follow the type's nesting, never the text's. One reader per
// read, on the thread that made it.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/Json/JsonDocument.h"
#include "Runtime/Serialization/Json/JsonEngineForms.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <type_traits>

enum JsonMetaFlags : uint32_t
{
    // An 8-bit unsigned field holding a managed bool: written as, and read from, true/false.
    kJsonMetaFlagBoolAsByte = 0x100,
    // Not transferred when the transfer carries kJsonSkipFlaggedFields.
    kJsonMetaFlagSkippable = 0x80000,
    // 64-bit integers as 16 hexadecimal digits of their bytes in memory order.
    kJsonMetaFlagHex64 = 0x1000000,
};
inline constexpr uint32_t kJsonSkipFlaggedFields = 0x2;

class JsonReadTransfer final : public TransferBase
{
public:
    // Parses text (NUL-terminated). In place, strings are decoded inside the caller's buffer,
    // which must stay alive and unchanged as long as the reader; otherwise the document copies
    // what it needs. Parse errors are left in GetParseErrorCode; the root may then be null.
    JsonReadTransfer(char* text, uint32_t flags, MemoryLabel label, bool parseInPlace);
    JsonReadTransfer(const char* text, uint32_t flags, MemoryLabel label);
    ~JsonReadTransfer() = default;
    JsonReadTransfer(const JsonReadTransfer&) = delete;
    JsonReadTransfer& operator=(const JsonReadTransfer&) = delete;

    // A reader over a private copy of the text, or null with the error text set: a parse error
    // as "JSON parse error: ..." or a root that is not an object.
    static JsonReadTransfer* Parse(const char* text, uint32_t flags, core::string& error);
    static void Destroy(JsonReadTransfer* reader);
    // The message of a parse error code, as JSON users have always seen it.
    static const char* GetParseErrorMessage(int code);

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }

    int GetParseErrorCode() const { return m_ParseError; }
    size_t GetParseErrorOffset() const { return m_ParseErrorOffset; }

    template <typename T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferMetaFlags);
    template <typename C>
    void TransferArray(C& container, MemoryLabel label);

    // On an object, the first member of that name; on an array, the element at the running
    // index, which then advances; otherwise null.
    const JsonValue* FindMember(const char* name);
    const JsonValue* FindMemberWithFormerNames(const JsonValue* node, const char* name);

    // The "serializedVersion" stored for the current level: its integer value, 1 without one,
    // and never 1 for a member that is not an integer.
    int GetSerializedVersion();
    void SetVersion(int version) { m_DeclaredVersion = version; }
    int GetDeclaredVersion() const { return m_DeclaredVersion; }
    bool DidReadLastField() const { return m_DidReadLastField; }
    void Align() {}

    const JsonValue* GetCurrentNode() const { return m_CurrentNode; }
    void SetCurrentNode(const JsonValue* node) { m_CurrentNode = node; }
    const char* GetCurrentTypeName() const { return m_CurrentTypeName; }
    void SetCurrentTypeName(const char* name) { m_CurrentTypeName = name; }
    size_t GetFrameDepth() const { return m_Frames.size(); }

private:
    struct Frame
    {
        int32_t version;
        uint32_t metaFlags;
    };

    JsonReadTransfer(uint32_t flags, MemoryLabel label);
    void ParseText(char* inPlaceText, const char* text);
    uint32_t TopMetaFlags() const { return m_Frames.back().metaFlags; }

    // Converts the current node into the value.
    template <typename T>
    void ReadValue(T& data);
    template <typename T>
    void ReadInteger(T& data);
    template <typename T>
    void Read64(T& data);
    void ReadString(core::string& data);
    bool ReadBool() const;
    double ReadReal() const;

    int32_t m_DeclaredVersion = 1;
    const char* m_CurrentTypeName = nullptr;
    bool m_DidReadLastField = false;
    const JsonValue* m_CurrentNode = nullptr;
    dynamic_array<Frame> m_Frames;
    JsonDocument m_Document;
    int m_ParseError = 0;
    size_t m_ParseErrorOffset = 0;
    uint32_t m_ElementIndex = 0;
    core::string m_OwnedText;
};

// Rule for numbers that are not integers of the field's kind: through double, truncated toward
// zero to 64 bits (saturating; NaN gives 0), then cut to the field's width.
int64_t JsonTruncateToInt64(double value);
core::string JsonNumberToString(const JsonValue& value);

template <typename T>
void JsonReadTransfer::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    m_DidReadLastField = false;
    if ((m_Flags & kJsonSkipFlaggedFields) && (metaFlags & kJsonMetaFlagSkippable))
        return;
    if (name != nullptr && (m_CurrentNode == nullptr || !m_CurrentNode->IsObject()))
        return;
    const JsonValue* member = FindMemberWithFormerNames(m_CurrentNode, name);
    const JsonValue* savedNode = m_CurrentNode;
    const char* savedTypeName = m_CurrentTypeName;
    m_CurrentTypeName = JsonForms::TypeName<T>();
    m_CurrentNode = member;
    if (member != nullptr)
    {
        m_Frames.push_back(Frame{-1, metaFlags | TopMetaFlags()});
        ReadValue(data);
        m_DidReadLastField = true;
        m_Frames.pop_back();
    }
    m_CurrentNode = savedNode;
    m_CurrentTypeName = savedTypeName;
}

template <typename C>
void JsonReadTransfer::TransferArray(C& container, MemoryLabel label)
{
    using E = typename JsonForms::ContainerElement<C>::type;
    const JsonValue* node = m_CurrentNode;
    if (node == nullptr)
        return;
    if (node->IsNull())
    {
        container.clear();
        return;
    }
    if (!node->IsArray())
    {
        ErrorString("Unexpected node type.");
        return;
    }
    const size_t count = node->Size();
    if constexpr (SerializeTraits::kIsArray<C>)
    {
        container.set_memory_label(label);
        if (count < container.size())
            container.resize_uninitialized(count);
        else
            container.resize_initialized(count, E());
    }
    else
        container.resize(count);
    const char* savedTypeName = m_CurrentTypeName;
    for (size_t i = 0; i < count; ++i)
    {
        m_CurrentNode = &(*node)[static_cast<rapidjson::SizeType>(i)];
        m_CurrentTypeName = JsonForms::TypeName<E>();
        ReadValue(container[i]);
    }
    m_CurrentNode = node;
    m_CurrentTypeName = savedTypeName;
}

template <typename T>
void JsonReadTransfer::ReadValue(T& data)
{
    if constexpr (std::is_same_v<T, bool>)
        data = ReadBool();
    else if constexpr (std::is_floating_point_v<T>)
        data = static_cast<T>(ReadReal());
    else if constexpr (std::is_integral_v<T> && sizeof(T) == 8)
        Read64(data);
    else if constexpr (std::is_integral_v<T>)
        ReadInteger(data);
    else if constexpr (SerializeTraits::kIsString<T>)
        ReadString(data);
    else if constexpr (JsonForms::kIsContainer<T>)
        TransferArray(data, m_MemLabel);
    else if constexpr (JsonForms::kHasForm<T>)
        JsonForms::TransferForm(*this, data);
    else
        data.Transfer(*this);
}

template <typename T>
void JsonReadTransfer::ReadInteger(T& data)
{
    const JsonValue& node = *m_CurrentNode;
    if (node.IsNumber())
    {
        if constexpr (std::is_signed_v<T>)
            data = node.IsInt() ? static_cast<T>(node.GetInt())
                                : static_cast<T>(JsonTruncateToInt64(node.GetDouble()));
        else
            data = node.IsUint() ? static_cast<T>(node.GetUint())
                                 : static_cast<T>(JsonTruncateToInt64(node.GetDouble()));
    }
    else if (node.IsString())
        data = static_cast<T>(StringToInt(node.GetString()));
    else if (node.IsBool() && sizeof(T) == 1 && !std::is_signed_v<T> &&
             (TopMetaFlags() & kJsonMetaFlagBoolAsByte))
        data = node.GetBool() ? 1 : 0;
    else
        data = 0;
}

template <typename T>
void JsonReadTransfer::Read64(T& data)
{
    const JsonValue& node = *m_CurrentNode;
    if (TopMetaFlags() & kJsonMetaFlagHex64)
    {
        // Anything but a string of 16 hex digits reads as 0.
        T value = 0;
        if (!node.IsString() || node.GetStringLength() < 16 ||
            !HexToBytes(node.GetString(), sizeof(T), &value))
            value = 0;
        data = value;
        return;
    }
    if (node.IsNumber())
    {
        if constexpr (std::is_signed_v<T>)
            data = node.IsInt64() ? node.GetInt64() : JsonTruncateToInt64(node.GetDouble());
        else
            data = node.IsUint64() ? node.GetUint64() : static_cast<T>(JsonTruncateToInt64(node.GetDouble()));
    }
    else
        data = 0;
}
