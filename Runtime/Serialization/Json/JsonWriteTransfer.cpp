/*
 * Joins the nodes that the header's Transfer templates fill into one RapidJSON document and
 * renders it as text. The constructor makes an object root the current node; a Transfer then fills
 * a fresh node and hands it to AddMember with the node that was current before, so the tree is
 * joined from the leaves up. Rendering only reads the document, so it can be repeated in either
 * layout.
 */
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr size_t kReservedMetaFlags = 64;

using JsonStringBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JsonAllocator>;
// NaN and the infinities as RapidJSON's tokens, which the reader accepts: a non-finite double
// never cuts the document short.
constexpr unsigned kJsonWriteFlags = rapidjson::kWriteNanAndInfFlag;
using CompactWriter =
    rapidjson::Writer<JsonStringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator, kJsonWriteFlags>;
using PrettyWriterBase =
    rapidjson::PrettyWriter<JsonStringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;

// This RapidJSON's pretty writer takes no write flags, so it gets the same tokens here.
class PrettyWriter : public PrettyWriterBase
{
public:
    explicit PrettyWriter(JsonStringBuffer& buffer) : PrettyWriterBase(buffer) {}
    // Hides the base's Double without being virtual: Accept is a template over the handler's type,
    // so it calls this one.
    bool Double(double d)
    {
        if (std::isfinite(d))
            return PrettyWriterBase::Double(d);
        // Has to come before the token: it writes the separator, line break and indent and counts
        // the value.
        PrettyPrefix(rapidjson::kNumberType);
        const char* token = std::isnan(d) ? "NaN" : (d < 0 ? "-Infinity" : "Infinity");
        for (; *token != '\0'; ++token)
            os_->Put(*token);
        return true;
    }
};
} // namespace

JsonWriteTransfer::JsonWriteTransfer(uint32_t flags)
    : TransferBase(flags, static_cast<MemoryLabel>(0)), m_MetaFlags(kMemTempAlloc)
{
    m_MetaFlags.reserve(kReservedMetaFlags);
    // The bottom entry carries no flags and lets Transfer read back() at the root too.
    m_MetaFlags.push_back(0);
    m_Document.SetObject();
    m_CurrentNode = &m_Document;
}

void JsonWriteTransfer::AddMember(JsonValue& parent, const char* name, JsonValue& value)
{
    if (parent.IsObject())
    {
        JsonValue key(name != nullptr ? name : "", m_Document.GetAllocator());
        parent.AddMember(key, value, m_Document.GetAllocator());
    }
    else if (parent.IsArray())
        parent.PushBack(value, m_Document.GetAllocator());
    else
    {
        ErrorString("Unexpected node type.");
        // Leaves the dropped value null, as RapidJSON does with one it has moved into a parent.
        value.SetNull();
    }
}

void JsonWriteTransfer::WriteSerializedVersion(int version)
{
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), "%d", version);
    JsonValue text(buffer, m_Document.GetAllocator());
    AddMember(*m_CurrentNode, "serializedVersion", text);
}

void JsonWriteTransfer::OutputToString(core::string& out, bool pretty) const
{
    JsonStringBuffer buffer;
    if (pretty)
    {
        PrettyWriter writer(buffer);
        writer.SetIndent(' ', 4);
        m_Document.Accept(writer);
    }
    else
    {
        CompactWriter writer(buffer);
        m_Document.Accept(writer);
    }
    out.assign(buffer.GetString(), buffer.GetSize());
}
