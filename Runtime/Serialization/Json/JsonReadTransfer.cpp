/*
 * Parses JSON text into a document and supplies the lookups and conversions that the header's
 * templates use while a type visits its fields. Transfer finds a member through
 * FindMemberWithFormerNames, makes it the current node, pushes a frame and converts it, then
 * restores the previous state. That current node is shared by the lookups and converters, and the
 * frames hold each level's cached version and inherited meta flags. ReadBool, ReadReal and
 * ReadString dereference the node unchecked, so they may run only once a member has been found.
 */
#include "Runtime/Serialization/Json/JsonReadTransfer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// RapidJSON's own texts differ in places; these are the ones scripts have always been given.
constexpr const char* kParseErrorMessages[] = {
    "No error.",
    "The document is empty.",
    "The document root must not follow by other values.",
    "Invalid value.",
    "Missing a name for object member.",
    "Missing a colon after a name of object member.",
    "Missing a comma or '}' after an object member.",
    "Missing a comma or ']' after an array element.",
    "Incorrect hex digit after \\u escape in string.",
    "The surrogate pair in string is invalid.",
    "Invalid escape character in string.",
    "Missing a closing quotation mark in string.",
    "Invalid encoding in string.",
    "Number too big to be stored in double.",
    "Miss fraction part in number.",
    "Miss exponent in number.",
    "Terminate parsing due to Handler error.",
    "Unspecific syntax error.",
};
// The table is indexed directly by RapidJSON's error code, so its order must follow that enum.
// This assertion checks the number of entries but not their order.
static_assert(std::size(kParseErrorMessages) == rapidjson::kParseErrorUnspecificSyntaxError + 1);

constexpr size_t kReservedFrames = 64;
} // namespace

const char* JsonReadTransfer::GetParseErrorMessage(int code)
{
    if (code < 0 || code >= static_cast<int>(std::size(kParseErrorMessages)))
        return "Unknown error.";
    return kParseErrorMessages[code];
}

JsonReadTransfer::JsonReadTransfer(uint32_t flags, MemoryLabel label)
    : TransferBase(flags, label), m_Frames(kMemTempAlloc)
{
    // Nesting up to this depth needs no reallocation; deeper nesting makes the array grow.
    m_Frames.reserve(kReservedFrames);
    // The bottom frame stands for the root, so back() has a frame to return before any field is
    // entered. A version of -1 means it has not been looked up yet.
    m_Frames.push_back(Frame{-1, 0});
    // The pointer is set before parsing and stays valid, because parsing fills this same document
    // object. It points into the reader itself, so the reader must not be copied.
    m_CurrentNode = &m_Document;
}

JsonReadTransfer::JsonReadTransfer(char* text, uint32_t flags, MemoryLabel label, bool parseInPlace)
    : JsonReadTransfer(flags, label)
{
    // A null text takes the second branch and is parsed as an empty string, which gives the error
    // "The document is empty."
    if (parseInPlace && text != nullptr)
        ParseText(text, nullptr);
    else
        ParseText(nullptr, text);
}

JsonReadTransfer::JsonReadTransfer(const char* text, uint32_t flags, MemoryLabel label)
    : JsonReadTransfer(flags, label)
{
    ParseText(nullptr, text);
}

void JsonReadTransfer::ParseText(char* inPlaceText, const char* text)
{
    if (inPlaceText != nullptr)
        m_Document.ParseInsitu<kJsonParseInPlaceFlags>(inPlaceText);
    else
        m_Document.Parse<kJsonParseFlags>(text != nullptr ? text : "");
    m_ParseError = m_Document.GetParseError();
    m_ParseErrorOffset = m_Document.GetErrorOffset();
    if (m_ParseError != 0)
        m_Document.SetNull(); // a failed parse may leave a partial tree: nothing of it is read
}

JsonReadTransfer* JsonReadTransfer::Parse(const char* text, uint32_t flags, core::string& error)
{
    void* memory = NIMBO_MALLOC(kMemTempAlloc, sizeof(JsonReadTransfer));
    if (memory == nullptr)
        return nullptr;
    // kSkipOwnerReferences is added whatever flags the caller passed.
    JsonReadTransfer* reader = new (memory) JsonReadTransfer(flags | kSkipOwnerReferences, kMemDefault);
    // The private copy is a member, so it lives as long as the strings parsed into it.
    reader->m_OwnedText.assign(text != nullptr ? text : "");
    // Parsing in place rewrites the buffer as it decodes strings, which is why it works on the
    // private copy and not on the caller's const text.
    reader->ParseText(reader->m_OwnedText.data(), nullptr);
    if (reader->m_ParseError != 0)
    {
        error = "JSON parse error: ";
        error += GetParseErrorMessage(reader->m_ParseError);
        Destroy(reader);
        return nullptr;
    }
    // Valid JSON such as [1] or 3 gets this far and is refused here, since a type's fields can be
    // looked up only in an object.
    if (!reader->m_Document.IsObject())
    {
        error = "JSON must represent an object type.";
        Destroy(reader);
        return nullptr;
    }
    return reader;
}

void JsonReadTransfer::Destroy(JsonReadTransfer* reader)
{
    // The label has to match the one Parse allocated with.
    NIMBO_DELETE(reader, kMemTempAlloc);
}

const JsonValue* JsonReadTransfer::FindMember(const char* name)
{
    const JsonValue* node = m_CurrentNode;
    if (node == nullptr)
        return nullptr;
    if (node->IsObject())
    {
        if (name == nullptr)
            return nullptr;
        const size_t length = std::strlen(name);
        // Members are scanned in document order, so the first of two equal names wins. Comparing
        // lengths first keeps a name containing a zero byte from matching its shorter prefix.
        for (auto it = node->MemberBegin(); it != node->MemberEnd(); ++it)
            if (it->name.GetStringLength() == length && std::memcmp(it->name.GetString(), name, length) == 0)
                return &it->value;
        return nullptr;
    }
    if (node->IsArray())
    {
        // Past the end nothing is found; the index still advances so later reads stay past it.
        const uint32_t index = m_ElementIndex++;
        return index < node->Size() ? &(*node)[index] : nullptr;
    }
    return nullptr;
}

const JsonValue* JsonReadTransfer::FindMemberWithFormerNames(const JsonValue* node, const char* name)
{
    const JsonValue* saved = m_CurrentNode;
    // FindMember searches the current node, so the node is swapped in for the search and put back
    // before returning.
    m_CurrentNode = node;
    const JsonValue* found = FindMember(name);
    // Former names are tried only when the present name is missing, so the present one wins if the
    // text has both. The object check matters because on an array each further FindMember call
    // would use up another element.
    if (found == nullptr && m_CurrentTypeName != nullptr && name != nullptr && node != nullptr &&
        node->IsObject())
    {
        const RenamedFieldRegistry* registry = GetRenamedFieldRegistry();
        const dynamic_array<const char*>* former =
            registry != nullptr ? registry->FindFormerNames(m_CurrentTypeName, name) : nullptr;
        if (former != nullptr)
            for (const char* formerName : *former)
                if ((found = FindMember(formerName)) != nullptr)
                    break;
    }
    m_CurrentNode = saved;
    return found;
}

int JsonReadTransfer::GetSerializedVersion()
{
    Frame& frame = m_Frames.back();
    // The answer is cached in the frame, so everything read under one frame shares it, including
    // the elements of an array. {"serializedVersion":3} gives 3, the text "3" gives 0, and no
    // member gives 1.
    if (frame.version == -1)
    {
        frame.version = 1;
        if (m_CurrentNode != nullptr && m_CurrentNode->IsObject())
        {
            auto it = m_CurrentNode->FindMember("serializedVersion");
            if (it != m_CurrentNode->MemberEnd())
                // Only an integer counts; anything else (the text the writer puts there) is a
                // version that is never 1.
                frame.version = it->value.IsInt() ? it->value.GetInt() : 0;
        }
    }
    return frame.version;
}

bool JsonReadTransfer::ReadBool() const
{
    const JsonValue& node = *m_CurrentNode;
    if (node.IsBool())
        return node.GetBool();
    if (node.IsNumber())
        return node.GetDouble() != 0.0;
    // Only the word "true" counts, in any case; the text "1" reads as false. Null, objects and
    // arrays are false as well.
    if (node.IsString())
        return StrICmp(node.GetString(), "true") == 0;
    return false;
}

double JsonReadTransfer::ReadReal() const
{
    const JsonValue& node = *m_CurrentNode;
    if (node.IsNumber())
        return node.GetDouble();
    if (node.IsString())
        return StringToFloat(node.GetString());
    // A null, bool, object or array yields 0, which overwrites the field, whereas an absent member
    // leaves it alone.
    return 0.0;
}

void JsonReadTransfer::ReadString(core::string& data)
{
    const JsonValue& node = *m_CurrentNode;
    if (node.IsString())
        data.assign(node.GetString()); // up to the first zero byte
    else if (node.IsNumber())
        data = JsonNumberToString(node);
    else if (node.IsBool())
        data.assign(node.GetBool() ? "true" : "false");
    else
        data.clear();
}

core::string JsonNumberToString(const JsonValue& value)
{
    char buffer[512];
    // The integer kinds are tried first so that they print exactly, without a fraction: 3000000000
    // fails IsInt but passes IsUint. Other numbers get six decimals, so 1.5 becomes "1.500000".
    // The longest such text, a negative double near 1.8e308, takes 317 characters and fits the
    // buffer.
    if (value.IsInt())
        std::snprintf(buffer, sizeof(buffer), "%i", value.GetInt());
    else if (value.IsUint())
        std::snprintf(buffer, sizeof(buffer), "%u", value.GetUint());
    else if (value.IsInt64())
        std::snprintf(buffer, sizeof(buffer), "%lli", static_cast<long long>(value.GetInt64()));
    else if (value.IsUint64())
        std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(value.GetUint64()));
    else
        std::snprintf(buffer, sizeof(buffer), "%f", value.GetDouble());
    return core::string(buffer);
}

int64_t JsonTruncateToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // As a double this constant rounds up to 2^63, the first value that no longer fits, so >= is
    // needed. Converting NaN or an out-of-range double to an integer is undefined, hence the tests
    // before the cast.
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    // The cast drops the fraction, so -2.7 gives -2. For an 8-bit unsigned field, 300.5 becomes
    // 300 here and ReadInteger then cuts it to 44.
    return static_cast<int64_t>(value);
}
