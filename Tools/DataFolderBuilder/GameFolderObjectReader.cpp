/*
 * Applies a JSON description to an engine object by rewriting the object's serialized bytes. The
 * object is written out with its present values, DescriptionEncoder walks its type tree over those
 * bytes and the JSON together, and the finished stream is read back into the object. What the text
 * leaves out keeps the value the object had. Materials go another way: the shader is found first,
 * and the saved properties are then set directly. Errors carry a position in the JSON, and an
 * unknown field gets the closest real name as a hint. Listed components are matched with existing
 * ones before new ones are added.
 */
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <array>

namespace
{
// The scalar kinds of the stream form, by their type tree names.
struct GameScalarKind
{
    const char* typeName;
    // Bytes in the stream. EncodeScalar also derives an integer's range from it: 2 means 16 bits.
    int32_t size;
    bool isFloat;
    bool isSigned;
};
// Names are matched exactly. A leaf of up to eight bytes whose type is missing here can still be
// copied from the defaults; it is refused once the text gives it a value.
constexpr GameScalarKind kGameScalarKinds[] = {
    {"bool", 1, false, false},         {"char", 1, false, true},          {"SInt8", 1, false, true},
    {"UInt8", 1, false, false},        {"SInt16", 2, false, true},        {"UInt16", 2, false, false},
    {"int", 4, false, true},           {"unsigned int", 4, false, false}, {"SInt64", 8, false, true},
    {"UInt64", 8, false, false},       {"float", 4, true, true},          {"double", 8, true, true},
};

const GameScalarKind* FindScalarKind(const char* typeName)
{
    for (const GameScalarKind& kind : kGameScalarKinds)
        if (std::strcmp(kind.typeName, typeName) == 0)
            return &kind;
    return nullptr;
}

// Goes by the prefix, so "PPtr<Texture>" and "PPtr<Material>" both count. The resolver is given
// the full type name and can tell them apart.
bool IsPointerType(const char* typeName)
{
    return std::strncmp(typeName, "PPtr<", 5) == 0;
}

// Where a value sits in the description ("m_Shadows.m_Strength", "m_Materials[2]"), spelt out only
// for a message.
struct FieldPath
{
    // Points at the path of the calling level, which lives on that call's stack. A path is
    // therefore valid during the walk below it, and costs no allocation while nothing fails.
    const FieldPath* parent = nullptr;
    const char* name = nullptr;
    int index = -1;

    bool IsRoot() const { return parent == nullptr && name == nullptr; }
    // Spells the outermost part first: "m_Materials" with a child of index 2 gives
    // "m_Materials[2]", and a named child is joined with a dot. The root path has neither name nor
    // index, so CheckMembers tests IsRoot before asking for text.
    core::string Text() const
    {
        core::string text = parent != nullptr ? parent->Text() : core::string();
        if (name != nullptr)
            return text.empty() ? core::string(name) : text + "." + name;
        return text + Format("[%d]", index);
    }
};

// What a class's tree tells every description of it, worked out once: the root's fields by name,
// and per node and start position (mod 4) the bytes its default form spans when it holds no array
// (-1 until known, or when it holds one).
struct GameTreeFacts
{
    // The keys are views of the names the tree hands out, so the facts are used while their tree
    // lives. A field's ordinal is its place among the root's children, the same count EncodeRoot
    // makes.
    explicit GameTreeFacts(const TypeTree& tree)
    {
        spans.assign(tree.GetNodeCount(), {-1, -1, -1, -1});
        if (tree.GetNodeCount() == 0)
            return;
        uint32_t ordinal = 0;
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next(), ++ordinal)
            rootFields.emplace(child.Name(), ordinal);
        rootFieldCount = ordinal;
    }
    // The start matters because of padding: a one-byte field that is aligned afterwards spans 4
    // bytes from a start of 0, 3 from a start of 1, and 1 from a start of 3.
    std::vector<std::array<int32_t, 4>> spans;
    std::unordered_map<std::string_view, uint32_t> rootFields;
    uint32_t rootFieldCount = 0;
};

// Walks the type tree over the object's own stream form (the defaults) while writing the new form:
// a node the text gives is encoded from the text, any other is copied from the defaults (or zero
// in array elements the defaults lack). Both forms align on their own positions.
class DescriptionEncoder
{
public:
    DescriptionEncoder(const dynamic_array<uint8_t>& defaults, dynamic_array<uint8_t>& out, const GameReferenceResolver& resolve,
                       GameFolderError& error, const char* className, GameTreeFacts& facts)
        : m_Defaults(defaults), m_Out(out), m_Resolve(resolve), m_Error(error), m_ClassName(className), m_Facts(facts)
    {
    }

    // The facts must come from the same tree as root, since the ordinals match the given values to
    // its children. A member that is a field gets encoded even when the ignored list names it; the
    // list excuses names the tree lacks.
    bool EncodeRoot(const TypeTreeIterator& root, const GameJsonValue& description, const std::vector<const char*>& ignored)
    {
        // Each member finds its field through the root's index; a name it lacks is refused below.
        std::vector<const GameJsonValue*> given(m_Facts.rootFieldCount, nullptr);
        bool unknown = false;
        for (const GameJsonValue::Member& member : description.members)
        {
            const auto found = m_Facts.rootFields.find(std::string_view(member.name.data(), member.name.size()));
            if (found != m_Facts.rootFields.end())
                given[found->second] = &member.value;
            else if (std::none_of(ignored.begin(), ignored.end(), [&](const char* name) { return member.name == name; }))
                unknown = true;
        }
        // The slower check by name runs just to find the offending member and word its message.
        // Otherwise a member costs one hash lookup.
        if (unknown && !CheckMembers(root, description, ignored, FieldPath{}))
            return false;
        uint32_t ordinal = 0;
        // Goes in the tree's order, because the stream has a fixed field order, while the members
        // may stand in any order in the text.
        for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next(), ++ordinal)
            if (!Walk(child, given[ordinal], true, true, FieldPath{nullptr, child.Name(), -1}))
                return false;
        AlignAfter(root, true, true);
        return true;
    }

private:
    // A failure in the stored form has no place in the text and passes an empty position, which
    // reads as 1:1. ReadObjectDescription then puts the description's own position there.
    bool Fail(const GameJsonPosition& position, const core::string& message)
    {
        m_Error.position = position;
        m_Error.message = message;
        return false;
    }

    // Every member must name a field of this level.
    bool CheckMembers(const TypeTreeIterator& node, const GameJsonValue& value, const std::vector<const char*>& ignored,
                      const FieldPath& path)
    {
        for (const GameJsonValue::Member& member : value.members)
        {
            if (std::any_of(ignored.begin(), ignored.end(), [&](const char* name) { return member.name == name; }))
                continue;
            bool found = false;
            for (TypeTreeIterator child = node.Children(); !child.IsNull() && !found; child = child.Next())
                found = member.name == child.Name();
            if (found)
                continue;
            // The names are collected after a member has failed, so a correct description does not
            // pay for the hint.
            std::vector<core::string> names;
            for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
                names.emplace_back(child.Name());
            const core::string nearest = NearestName(member.name, names);
            core::string message = path.IsRoot()
                                       ? Format("'%s' is not a serialized field of %s", member.name.c_str(), m_ClassName)
                                       : Format("'%s' is not a field of '%s' (%s)", member.name.c_str(), path.Text().c_str(), node.Type());
            if (!nearest.empty())
                message += Format(" (did you mean '%s'?)", nearest.c_str());
            return Fail(member.position, message);
        }
        return true;
    }

    // Copies bytewise because the value may sit at an unaligned address. When too few bytes are
    // left, the read position stays where it was.
    template <typename T>
    bool ReadDefault(T& value)
    {
        if (m_DefaultAt + sizeof(T) > m_Defaults.size())
            return false;
        std::memcpy(&value, m_Defaults.data() + m_DefaultAt, sizeof(T));
        m_DefaultAt += sizeof(T);
        return true;
    }
    // Growing m_Out can move its memory, so the source must not lie inside it.
    void Emit(const void* bytes, size_t size)
    {
        const size_t at = m_Out.size();
        m_Out.resize_uninitialized(at + size);
        std::memcpy(m_Out.data() + at, bytes, size);
    }
    // Each form is rounded by its own position, since their lengths can differ. With the defaults
    // at 5 and the output at 6, the first moves to 8 and the second gets two zero bytes.
    void AlignAfter(const TypeTreeIterator& node, bool fromDefault, bool emit)
    {
        if ((node.GetNode().m_MetaFlags & kMetaFlagAlignBytes) == 0)
            return;
        if (fromDefault)
            m_DefaultAt = (m_DefaultAt + 3) & ~size_t(3);
        if (emit)
            while (m_Out.size() % 4 != 0)
                m_Out.push_back(0);
    }

    // The flags say which stream the node takes part in: fromDefault means the defaults hold it
    // and must be stepped over, emit means the output receives it. Defaults without output skips
    // surplus elements or measures a span; output without defaults writes new elements over zeros.
    // A node with a value is walked with emit set, which is why some branches below write without
    // testing it.
    bool Walk(const TypeTreeIterator& node, const GameJsonValue* value, bool fromDefault, bool emit, const FieldPath& path)
    {
        if (value != nullptr && value->kind == GameJsonValue::kNull && !IsPointerType(node.Type()))
            value = nullptr; // null keeps the default
        if (value == nullptr && fromDefault && (!emit || m_Out.size() % 4 == m_DefaultAt % 4))
        {
            // A field the text leaves alone is its default's bytes: their span is known once for a
            // field without arrays, else walked; they are copied at once. Both forms sit on the
            // same alignment, so their padding agrees.
            const size_t start = m_DefaultAt;
            int32_t& span = m_Facts.spans[node.GetIndex()][start % 4];
            if (span >= 0)
            {
                if (start + static_cast<size_t>(span) > m_Defaults.size())
                    return Fail({}, Format("the stored form of %s ends early", m_ClassName));
                m_DefaultAt += static_cast<size_t>(span);
            }
            else
            {
                const uint32_t arrays = m_ArraysWalked;
                // A measuring pass that writes nothing. The inner Walk calls take this same
                // shortcut, so the spans of nested fields are filled in along the way.
                if (!WalkNode(node, nullptr, true, false, path))
                    return false;
                // The counter moves whenever WalkArray ran below this node, strings included. If
                // it stands still, the length depends on the start position alone and holds for
                // the other objects of the class.
                if (arrays == m_ArraysWalked)
                    span = static_cast<int32_t>(m_DefaultAt - start);
            }
            if (emit)
                Emit(m_Defaults.data() + start, m_DefaultAt - start);
            return true;
        }
        // Also reached without a value when the two positions differ modulo 4. The padding inside
        // the node then differs as well and has to be made anew, node by node.
        return WalkNode(node, value, fromDefault, emit, path);
    }

    // The order of the tests matters. A string is itself a node around an array, so it comes
    // before the general container and gets its own message. A pointer without a value falls
    // through to the last branch, where its children are copied like those of a struct.
    bool WalkNode(const TypeTreeIterator& node, const GameJsonValue* value, bool fromDefault, bool emit, const FieldPath& path)
    {
        const TypeTreeNode& stored = node.GetNode();
        bool ok = true;
        if (stored.m_IsArray)
            ok = WalkArray(node, value, fromDefault, emit, path);
        else if (node.Children().IsNull())
            ok = WalkScalar(node, value, fromDefault, emit, path);
        else if (value != nullptr && IsPointerType(node.Type()))
            ok = WalkPointer(node, *value, fromDefault, path);
        else if (value != nullptr && std::strcmp(node.Type(), "string") == 0)
        {
            if (!value->IsString())
                return Fail(value->position, Format("'%s' is a string field; got %s", path.Text().c_str(), GameJsonKindName(value->kind)));
            // Calling WalkArray directly passes by WalkNode, so the padding of the array node has
            // to be added here. The padding of the string node itself follows at the end.
            ok = WalkArray(node.Children(), value, fromDefault, emit, path);
            if (ok)
                AlignAfter(node.Children(), fromDefault, emit);
        }
        else if (value != nullptr && value->IsArray() && node.Children().GetNode().m_IsArray && node.Children().Next().IsNull())
        {
            // A container: its one child is the array.
            ok = WalkArray(node.Children(), value, fromDefault, emit, path);
            if (ok)
                AlignAfter(node.Children(), fromDefault, emit);
        }
        else if (value != nullptr && value->IsArray())
        {
            // A struct of scalars given as its values in field order.
            size_t count = 0;
            // The children are checked and counted before anything is written. A struct of x, y
            // and z takes [1, 2, 3]; with [1, null, 3] the middle one keeps its default.
            for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next(), ++count)
                if (!child.Children().IsNull() || child.GetNode().m_IsArray)
                    return Fail(value->position, Format("'%s' (%s) is a struct; give it as an object", path.Text().c_str(), node.Type()));
            if (value->elements.size() != count)
                return Fail(value->position, Format("'%s' (%s) takes %zu numbers; got %zu", path.Text().c_str(), node.Type(), count,
                                                    value->elements.size()));
            size_t i = 0;
            for (TypeTreeIterator child = node.Children(); ok && !child.IsNull(); child = child.Next(), ++i)
                ok = Walk(child, &value->elements[i], fromDefault, emit, FieldPath{&path, child.Name(), -1});
        }
        else
        {
            if (value != nullptr && !value->IsObject())
                return Fail(value->position, Format("'%s' is a %s; got %s", path.Text().c_str(), node.Type(), GameJsonKindName(value->kind)));
            // The ignored names apply to the description's top level, so nested objects are
            // checked against an empty list.
            if (value != nullptr && !CheckMembers(node, *value, {}, path))
                return false;
            // A field the object does not name is walked without a value, so a partial object
            // changes what it gives and leaves the sibling fields at their defaults.
            for (TypeTreeIterator child = node.Children(); ok && !child.IsNull(); child = child.Next())
                ok = Walk(child, value != nullptr ? value->Find(child.Name()) : nullptr, fromDefault, emit,
                          FieldPath{&path, child.Name(), -1});
        }
        if (ok)
            AlignAfter(node, fromDefault, emit);
        return ok;
    }

    // An array is stored as a count followed by its elements. A list in the text sets the whole
    // new length and does not append, yet an element given as a partial object is laid over the
    // default element at the same index.
    bool WalkArray(const TypeTreeIterator& node, const GameJsonValue* value, bool fromDefault, bool emit, const FieldPath& path)
    {
        ++m_ArraysWalked;
        int32_t defaultCount = 0;
        if (fromDefault && (!ReadDefault(defaultCount) || defaultCount < 0))
            return Fail({}, Format("the stored form of %s ends early", m_ClassName));
        // The first child of an array node is its size and the second its element type.
        const TypeTreeIterator sizeNode = node.Children();
        const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
        if (element.IsNull())
            return Fail({}, Format("'%s' has no element type", path.Text().c_str()));
        // Our own bytes, but a count is still checked against them before it is walked.
        const int32_t elementSize = element.GetNode().m_ByteSize;
        // Refuses a count larger than the number of bytes left, before the loops and the skip
        // below make use of it.
        if (fromDefault && static_cast<uint64_t>(defaultCount) > m_Defaults.size() - m_DefaultAt)
            return Fail({}, Format("the stored form of %s ends early", m_ClassName));
        if (value == nullptr)
        {
            // An array inside a newly added element has no defaults to copy. The count is still 0
            // here, so an empty array is written.
            if (!fromDefault)
            {
                if (emit)
                    Emit(&defaultCount, sizeof(defaultCount));
                return true;
            }
            if (emit)
                Emit(&defaultCount, sizeof(defaultCount));
            // Leaves without padding of their own lie back to back and can be copied as one block.
            // Aligned or composite elements are walked one at a time.
            const bool plain = elementSize > 0 && element.Children().IsNull() &&
                               (element.GetNode().m_MetaFlags & kMetaFlagAlignBytes) == 0;
            if (plain)
            {
                const size_t bytes = static_cast<size_t>(defaultCount) * static_cast<size_t>(elementSize);
                if (m_DefaultAt + bytes > m_Defaults.size())
                    return Fail({}, Format("the stored form of %s ends early", m_ClassName));
                if (emit)
                    Emit(m_Defaults.data() + m_DefaultAt, bytes);
                m_DefaultAt += bytes;
                return true;
            }
            for (int32_t i = 0; i < defaultCount; ++i)
                if (!Walk(element, nullptr, true, emit, path))
                    return false;
            return true;
        }
        if (value->IsString())
        {
            // A string fits where the elements are one-byte leaves, so plain byte arrays accept it
            // too. The count stored is in bytes and not in characters: "é" counts 2.
            if (elementSize != 1 || !element.Children().IsNull())
                return Fail(value->position, Format("'%s' is an array; got a string", path.Text().c_str()));
            const int32_t count = static_cast<int32_t>(value->text.size());
            Emit(&count, sizeof(count));
            Emit(value->text.data(), value->text.size());
            // Steps over the old content, one byte per element, so that the next field is read
            // from its own place in the defaults.
            if (fromDefault)
                m_DefaultAt += static_cast<size_t>(defaultCount);
            return true;
        }
        if (!value->IsArray())
            return Fail(value->position, Format("'%s' is an array; got %s", path.Text().c_str(), GameJsonKindName(value->kind)));
        if (value->elements.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            return Fail(value->position, Format("'%s' has too many elements", path.Text().c_str()));
        const int32_t count = static_cast<int32_t>(value->elements.size());
        Emit(&count, sizeof(count));
        // With three stored elements and five given, the first three start from the stored ones
        // and the last two from zeros.
        for (int32_t i = 0; i < count; ++i)
            if (!Walk(element, &value->elements[static_cast<size_t>(i)], fromDefault && i < defaultCount, true,
                      FieldPath{&path, nullptr, i}))
                return false;
        // With three stored and two given, the third is walked without output. Otherwise the next
        // field would be read from that element's bytes.
        for (int32_t i = count; fromDefault && i < defaultCount; ++i)
            if (!Walk(element, nullptr, true, false, path))
                return false;
        return true;
    }

    // The default bytes are read even when the text replaces them, to keep the read position in
    // step. Without defaults the value starts as zeros. The limit of eight bytes is the size of
    // the local buffer.
    bool WalkScalar(const TypeTreeIterator& node, const GameJsonValue* value, bool fromDefault, bool emit, const FieldPath& path)
    {
        const int32_t size = node.GetNode().m_ByteSize;
        if (size <= 0 || size > 8)
            return Fail(value != nullptr ? value->position : GameJsonPosition{},
                        Format("'%s' has a field type (%s) the builder cannot write", path.Text().c_str(), node.Type()));
        uint8_t bytes[8] = {};
        if (fromDefault)
        {
            if (m_DefaultAt + static_cast<size_t>(size) > m_Defaults.size())
                return Fail({}, Format("the stored form of %s ends early", m_ClassName));
            std::memcpy(bytes, m_Defaults.data() + m_DefaultAt, static_cast<size_t>(size));
            m_DefaultAt += static_cast<size_t>(size);
        }
        if (value != nullptr)
        {
            const GameScalarKind* kind = FindScalarKind(node.Type());
            if (kind == nullptr)
                return Fail(value->position, Format("'%s' has a field type (%s) the builder cannot write", path.Text().c_str(), node.Type()));
            if (!EncodeScalar(*kind, *value, bytes, path))
                return false;
        }
        if (emit)
            Emit(bytes, static_cast<size_t>(size));
        return true;
    }

    // A bool field takes true or false and no number. A UInt8 field takes both, with true stored
    // as 1. The other kinds take numbers.
    bool EncodeScalar(const GameScalarKind& kind, const GameJsonValue& value, uint8_t* bytes, const FieldPath& path)
    {
        const bool boolField = std::strcmp(kind.typeName, "bool") == 0;
        if (value.kind == GameJsonValue::kBool && (boolField || std::strcmp(kind.typeName, "UInt8") == 0))
        {
            bytes[0] = value.boolean ? 1 : 0;
            return true;
        }
        if (!value.IsNumber() || boolField)
            return Fail(value.position, Format("'%s' (%s) takes %s; got %s", path.Text().c_str(), kind.typeName,
                                               boolField ? "true or false" : "a number", GameJsonKindName(value.kind)));
        if (kind.isFloat)
        {
            if (kind.size == 4)
            {
                // The test must come before the cast, because converting a double beyond the range
                // of float is undefined behaviour.
                if (std::fabs(value.number) > std::numeric_limits<float>::max())
                    return Fail(value.position, Format("'%s' is out of the range of a float", path.Text().c_str()));
                const float f = static_cast<float>(value.number);
                std::memcpy(bytes, &f, 4);
            }
            else
                std::memcpy(bytes, &value.number, 8);
            return true;
        }
        // Whole values pass however they are written, so 2.0 and 1e3 suit an integer field, while
        // 2.5 is refused.
        if (value.number != std::floor(value.number))
            return Fail(value.position, Format("'%s' is an integer field (%s); got %s", path.Text().c_str(), kind.typeName, value.text.c_str()));
        const int bits = kind.size * 8;
        // An SInt16 allows -32768 to 32767 and a UInt8 allows 0 to 255. The copy below keeps just
        // the low bytes, so without this test 256 would be stored in a UInt8 as 0.
        const double low = kind.isSigned ? -std::ldexp(1.0, bits - 1) : 0.0;
        const double high = kind.isSigned ? std::ldexp(1.0, bits - 1) - 1.0 : std::ldexp(1.0, bits) - 1.0;
        if (value.number < low || value.number > high)
            return Fail(value.position, Format("'%s' (%s) cannot hold %s", path.Text().c_str(), kind.typeName, value.text.c_str()));
        // Integers written as integers keep every digit; doubles lose none within 2^53.
        if (kind.isSigned)
        {
            // 9007199254740993 is 2^53 + 1 and becomes 9007199254740992 as a double, so it is read
            // from its text. "1e3" has to go through the double, since strtoll would stop at the
            // 'e' and give 1.
            const int64_t v = value.integer ? std::strtoll(value.text.c_str(), nullptr, 10) : static_cast<int64_t>(value.number);
            std::memcpy(bytes, &v, static_cast<size_t>(kind.size)); // little-endian: the low bytes
        }
        else
        {
            const uint64_t v = value.integer ? std::strtoull(value.text.c_str(), nullptr, 10) : static_cast<uint64_t>(value.number);
            std::memcpy(bytes, &v, static_cast<size_t>(kind.size));
        }
        return true;
    }

    // Turns a name into an instance id through the resolver and writes it in place of the stored
    // reference. A JSON null does not reach the resolver and writes the id 0, whereas a field left
    // out keeps its present reference.
    bool WalkPointer(const TypeTreeIterator& node, const GameJsonValue& value, bool fromDefault, const FieldPath& path)
    {
        int32_t id = 0;
        if (value.kind != GameJsonValue::kNull)
        {
            if (!value.IsString())
                return Fail(value.position, Format("'%s' is a reference (%s); give it by name, or null; got %s", path.Text().c_str(),
                                                   node.Type(), GameJsonKindName(value.kind)));
            core::string message;
            // An empty resolver counts as a failure, so a name is refused and not quietly written
            // as 0.
            if (!m_Resolve || !m_Resolve(value, node.Type(), id, message))
                return Fail(value.position, Format("'%s': %s", path.Text().c_str(), message.c_str()));
        }
        // m_FileID carries the instance id outside serialized files; m_PathID is 0.
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        {
            // The children are written in the tree's order and sizes, with zeros in all but
            // m_FileID. The default bytes are stepped over unread.
            const int32_t size = child.GetNode().m_ByteSize;
            if (size <= 0 || size > 8 || !child.Children().IsNull())
                return Fail(value.position, Format("'%s' has a reference form the builder cannot write", path.Text().c_str()));
            uint8_t bytes[8] = {};
            if (std::strcmp(child.Name(), "m_FileID") == 0)
                std::memcpy(bytes, &id, std::min<size_t>(sizeof(id), static_cast<size_t>(size)));
            Emit(bytes, static_cast<size_t>(size));
            if (fromDefault)
                m_DefaultAt += static_cast<size_t>(size);
            AlignAfter(child, fromDefault, true);
        }
        return true;
    }

    const dynamic_array<uint8_t>& m_Defaults;
    // The read position in m_Defaults. It has to pass each node the defaults hold, even one the
    // text replaces, or the fields after it would be read from the wrong bytes.
    size_t m_DefaultAt = 0;
    dynamic_array<uint8_t>& m_Out;
    const GameReferenceResolver& m_Resolve;
    GameFolderError& m_Error;
    const char* m_ClassName;
    // Outlives the encoder and is filled in by it: spans measured for one object serve later
    // objects of the same cached class.
    GameTreeFacts& m_Facts;
    // Counts up and is not reset; Walk compares its value before and after a node.
    uint32_t m_ArraysWalked = 0;
};

size_t EditDistance(const core::string& a, const core::string& b)
{
    // Optimal string alignment: a swap of two neighbours counts once ("Ligth" is one from "Light").
    const size_t n = a.size();
    const size_t m = b.size();
    // d[i][j] is the number of edits between the first i characters of a and the first j of b; the
    // first row and column are pure insertions and deletions. Letters are compared without case,
    // so "colr" is 1 from "Color".
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
        {
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}
} // namespace

// The smallest distance wins, and on a tie the earlier candidate. With no candidates the distance
// stays at its maximum and the result is empty, which callers read as having no suggestion.
core::string NearestName(const core::string& name, const std::vector<core::string>& candidates)
{
    // Long names from outside are not compared: the table would grow with their square.
    if (name.size() > 256)
        return {};
    core::string best;
    size_t bestDistance = std::numeric_limits<size_t>::max();
    for (const core::string& candidate : candidates)
    {
        if (candidate.size() > 256)
            continue;
        const size_t distance = EditDistance(name, candidate);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = candidate;
        }
    }
    // Short names may be two edits off, longer ones a third of their length. "m_Intensty" has ten
    // characters, so 3 are allowed, and it is 1 from "m_Intensity".
    const size_t allowed = std::max<size_t>(2, name.size() / 3);
    return bestDistance <= allowed ? best : core::string();
}

// Fields the description does not name keep the object's current values, not those of a new
// object, so descriptions applied one after another add up. The error should come in with an empty
// message, because the fallback text below is set only then.
bool ReadObjectDescription(Object& object, const GameJsonValue& description, const std::vector<const char*>& ignored,
                           const GameReferenceResolver& resolve, GameFolderError& error)
{
    if (!description.IsObject())
    {
        error.position = description.position;
        error.message = Format("expected an object; got %s", GameJsonKindName(description.kind));
        return false;
    }
    // An engine class's tree is the same for every object of it (a script behaviour's depends on
    // its script), so it is generated once a class. Main thread only, as the whole builder.
    struct ClassTree
    {
        // The facts hold views of this tree's names. Members are destroyed in reverse order, so
        // the tree has to be declared before the facts.
        TypeTree tree;
        std::unique_ptr<GameTreeFacts> facts;
    };
    static std::map<const TypeRecord*, std::unique_ptr<ClassTree>> s_Trees;
    const TypeRecord* type = object.GetTypeRecord();
    std::unique_ptr<ClassTree> own;
    ClassTree* found = nullptr;
    // Behaviours with different scripts share one type record, so a tree cached under it would be
    // wrong for the next script. Theirs is made for this call and released with it.
    if (type != nullptr && type != TypeOf<MonoBehaviour>())
    {
        std::unique_ptr<ClassTree>& cached = s_Trees[type];
        if (cached == nullptr)
        {
            cached = std::make_unique<ClassTree>();
            GenerateTypeTree(object, cached->tree, 0);
            cached->facts = std::make_unique<GameTreeFacts>(cached->tree);
        }
        found = cached.get();
    }
    else
    {
        own = std::make_unique<ClassTree>();
        GenerateTypeTree(object, own->tree, 0);
        own->facts = std::make_unique<GameTreeFacts>(own->tree);
        found = own.get();
    }
    const TypeTree& tree = found->tree;
    dynamic_array<uint8_t> defaults(kMemTempAlloc);
    // The object's present values in stream form. The encoder finds its place by the tree's sizes
    // and counts alone, so the tree must match this layout node for node.
    WriteObjectToBuffer(defaults, object, 0);
    // The new form in a buffer kept from one object to the next (a scene reads thousands).
    static dynamic_array<uint8_t> s_Bytes(kMemDynamicArray);
    dynamic_array<uint8_t>& bytes = s_Bytes;
    bytes.resize_uninitialized(0);
    bytes.reserve(defaults.size() + 64);
    const char* className = object.GetTypeRecord() != nullptr ? object.GetTypeRecord()->className : "the object";
    DescriptionEncoder encoder(defaults, bytes, resolve, error, className, *found->facts);
    // A tree without nodes fails before the encoder runs and so has no message yet; the lines
    // below supply one.
    if (tree.GetNodeCount() == 0 || !encoder.EncodeRoot(tree.Root(), description, ignored))
    {
        if (error.message.empty())
            error.message = Format("%s cannot be described", className);
        // 1:1 is how an unset position reads. The error then points at the start of this object's
        // description.
        if (error.position.line == 1 && error.position.column == 1)
            error.position = description.position;
        return false;
    }
    // Reached after the whole description has been encoded, so a bad field near the end does not
    // leave the earlier ones applied.
    ReadObjectFromBuffer(object, bytes, 0);
    return true;
}

// Parse errors and field errors both come back as "LINE:COLUMN: what", counted within this text.
bool ReadObjectDescriptionText(Object& object, const core::string& text, core::string& error)
{
    GameJsonValue description;
    if (!ParseGameJson(text.data(), text.size(), description, error))
        return false;
    // Refuses names, but a JSON null in a reference field still works, because WalkPointer does
    // not ask the resolver about it.
    const GameReferenceResolver none = [](const GameJsonValue&, const char*, int32_t&, core::string& message)
    {
        message = "this text takes no reference";
        return false;
    };
    GameFolderError failure;
    if (ReadObjectDescription(object, description, {}, none, failure))
        return true;
    error = Format("%u:%u: %s", failure.position.line, failure.position.column, failure.message.c_str());
    return false;
}

// Reads the 'shader' member alone; the properties need an existing material and are applied by
// ReadDescribedMaterialProperties. On failure it returns null, and the error points at the
// shader's value, or at the description when that member is missing.
Material* MakeDescribedMaterial(const GameJsonValue& description, const MaterialShaderFinder& findShader,
                                GameFolderError& error)
{
    const GameJsonValue* shaderName = description.Find("shader");
    if (shaderName == nullptr || !shaderName->IsString())
    {
        error = {shaderName != nullptr ? shaderName->position : description.position,
                 "a material needs its 'shader' by name"};
        return nullptr;
    }
    Shader* shader = findShader ? findShader(shaderName->text) : nullptr;
    if (shader == nullptr)
    {
        error = {shaderName->position, Format("no shader is named '%s'", shaderName->text.c_str())};
        return nullptr;
    }
    return Material::CreateMaterial(shader, 0);
}

// The kind of JSON value decides where a property goes: a number to the floats, three or four
// numbers to the colours, a name or null to the textures. Properties are set as they are read, so
// when one fails, those before it have already changed the material.
bool ReadDescribedMaterialProperties(Material& material, const GameJsonValue& description,
                                     const MaterialTextureFinder& findTexture, GameFolderError& error)
{
    const GameJsonValue* properties = description.Find("properties");
    if (properties == nullptr)
        return true;
    if (!properties->IsObject())
    {
        error = {properties->position, Format("'properties' takes %s; got %s", GameJsonKindName(GameJsonValue::kObject),
                                              GameJsonKindName(properties->kind))};
        return false;
    }
    for (const GameJsonValue::Member& member : properties->members)
    {
        FastPropertyName property;
        property.Init(member.name.c_str());
        const GameJsonValue& value = member.value;
        if (value.IsNumber())
            material.GetSavedProperties().m_Floats.insert_or_assign(property.index, static_cast<float>(value.number));
        else if (value.IsArray() && (value.elements.size() == 3 || value.elements.size() == 4) &&
                 std::all_of(value.elements.begin(), value.elements.end(), [](const GameJsonValue& e) { return e.IsNumber(); }))
        {
            // A missing fourth number reads as 1, so [1, 0.5, 0] becomes the opaque colour (1,
            // 0.5, 0, 1).
            const auto at = [&](size_t i) { return i < value.elements.size() ? static_cast<float>(value.elements[i].number) : 1.0f; };
            material.GetSavedProperties().m_Colors.insert_or_assign(property.index, ColorRGBAf(at(0), at(1), at(2), at(3)));
        }
        else if (value.IsString() || value.kind == GameJsonValue::kNull)
        {
            // Null in the text leaves this empty and clears the texture, whereas a name that finds
            // nothing is an error.
            Texture* texture = nullptr;
            if (value.IsString())
            {
                texture = findTexture ? findTexture(value.text) : nullptr;
                if (texture == nullptr)
                {
                    error = {value.position, Format("'%s' names no texture asset", value.text.c_str())};
                    return false;
                }
            }
            // Assigns the texture alone and does not touch the entry's other fields.
            material.GetSavedProperties().m_TexEnvs[property.index].m_Texture = PPtr<Texture>(texture);
        }
        else
        {
            error = {value.position, Format("the property '%s' takes a number, a colour [r, g, b, a] or a texture's name; got %s",
                                            member.name.c_str(), GameJsonKindName(value.kind))};
            return false;
        }
    }
    return true;
}

// The caller passes the same claimed list for all entries of one owner, so that two entries do not
// get the same component. If the owner has two components of a type and the text lists three, the
// first two entries take the existing ones in order and the third adds one.
Component* ListedComponent(GameObject& owner, const TypeRecord& type, std::vector<Component*>& claimed)
{
    // A script behaviour is never added on its own, so each entry of one is a new component.
    if (&type != TypeOf<MonoBehaviour>())
        for (int i = 0; i < owner.GetComponentCount(); ++i)
        {
            Component& existing = owner.GetComponentAtIndex(i);
            // The type records must be identical, so a component of a derived type does not stand
            // in for its base.
            if (existing.GetTypeRecord() == &type &&
                std::find(claimed.begin(), claimed.end(), &existing) == claimed.end())
            {
                claimed.push_back(&existing);
                return &existing;
            }
        }
    // When nothing could be added, null goes back to the caller and is not claimed.
    Component* added = AddComponentUnchecked(owner, type.persistentTypeID);
    if (added != nullptr)
        claimed.push_back(added);
    return added;
}
