// Every serialized field of a class can be described by its name: for each class the test reads
// the class's own generated type tree, and for each top-level field writes a description that
// gives that one field a value other than a new object's, reads it into a new object and checks
// that the field's stored bytes changed while every other field's stayed. The type tree is the
// only field list.
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Where each top-level field lies in an object's stream form, walked by its type tree.
class StoredFieldWalker
{
public:
    // Keeps a reference, not a copy, so the byte buffer must outlive the walker and stay unchanged
    // while it is in use.
    StoredFieldWalker(const dynamic_array<uint8_t>& bytes) : m_Bytes(bytes) {}

    // Returns the offset just past the node's data that starts at `at`, recursing through arrays
    // and structs. The result may lie beyond the buffer when the data is short, so callers must
    // clamp it before slicing. An array of three one-byte elements at offset 0 with the align flag
    // goes 0, 4 (count), 7 (elements), then 8.
    size_t Skip(const TypeTreeIterator& node, size_t at) const
    {
        const TypeTreeNode& stored = node.GetNode();
        if (stored.m_IsArray)
        {
            // Stays 0 when the four count bytes do not fit in the buffer, so no elements are
            // walked.
            int32_t count = 0;
            if (at + 4 <= m_Bytes.size())
                std::memcpy(&count, m_Bytes.data() + at, 4);
            at += 4;
            // An array node's first child describes the count, already consumed above, and the
            // second describes one element.
            const TypeTreeIterator element = node.Children().Next();
            // The position check ends the loop once the data runs out, however large the count
            // read is.
            for (int32_t i = 0; i < count && at <= m_Bytes.size(); ++i)
                at = Skip(element, at);
        }
        else if (node.Children().IsNull())
            at += static_cast<size_t>(stored.m_ByteSize);
        else
            for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
                at = Skip(child, at);
        // Padding comes after the node's whole content, whether leaf, array or struct, and is
        // measured from the start of the buffer: 5 becomes 8, while 8 stays 8.
        if (stored.m_MetaFlags & kMetaFlagAlignBytes)
            at = (at + 3) & ~size_t(3);
        return at;
    }
    // The bytes of each top-level field, by name.
    std::map<std::string, std::vector<uint8_t>> Fields(const TypeTree& tree) const
    {
        std::map<std::string, std::vector<uint8_t>> fields;
        size_t at = 0;
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        {
            const size_t end = Skip(child, at);
            // Both ends are clamped, so a field beyond the data yields a short or empty vector
            // instead of an invalid range.
            fields[child.Name()] = std::vector<uint8_t>(m_Bytes.begin() + static_cast<ptrdiff_t>(std::min(at, m_Bytes.size())),
                                                        m_Bytes.begin() + static_cast<ptrdiff_t>(std::min(end, m_Bytes.size())));
            at = end;
        }
        return fields;
    }

private:
    const dynamic_array<uint8_t>& m_Bytes;
};

bool IsPointer(const TypeTreeIterator& node)
{
    return std::strncmp(node.Type(), "PPtr<", 5) == 0;
}

// A JSON text for the node that differs from its stored value at `at` (the defaults' bytes).
std::string OtherValue(const TypeTreeIterator& node, const dynamic_array<uint8_t>& defaults, size_t at,
                       const StoredFieldWalker& walker)
{
    const TypeTreeNode& stored = node.GetNode();
    const std::string type = node.Type();
    // Tested before the shape of the node, because a pointer with child nodes would otherwise be
    // described as a struct. The test's resolver ignores this text and goes by the pointer type
    // alone.
    if (IsPointer(node))
        return "\"other\"";
    // Must precede the array branch, which would also accept an array of char and write a list
    // instead of text.
    if (type == "string" || (stored.m_IsArray && node.Children().Next().GetNode().m_ByteSize == 1 &&
                             std::strcmp(node.Children().Next().Type(), "char") == 0))
        return "\"a text of its own\"";
    const TypeTreeIterator first = node.Children();
    // Accepts the array node itself or a wrapper whose sole child is an array. The wrapper adds no
    // bytes before it, so the count lies at `at` in both cases.
    if (stored.m_IsArray || (!first.IsNull() && first.GetNode().m_IsArray && first.Next().IsNull()))
    {
        // One element more than the default holds, each of zeros.
        const TypeTreeIterator array = stored.m_IsArray ? node : first;
        int32_t count = 0;
        if (at + 4 <= defaults.size())
            std::memcpy(&count, defaults.data() + at, 4);
        const TypeTreeIterator element = array.Children().Next();
        // The elements need not differ from anything, since the longer count alone changes the
        // field's bytes. With a default count of 2, an integer array becomes [0, 0, 0]; an empty
        // one becomes [0].
        const char* each = IsPointer(element) ? "\"other\"" : element.Children().IsNull() ? "0" : "{}";
        std::string text = "[";
        for (int32_t i = 0; i <= count; ++i)
            text += std::string(i == 0 ? "" : ", ") + each;
        return text + "]";
    }
    if (first.IsNull())
    {
        double value = 0.0;
        if (type == "bool")
            return at < defaults.size() && defaults[at] != 0 ? "false" : "true";
        if (type == "float")
        {
            float f = 0.0f;
            std::memcpy(&f, defaults.data() + at, 4);
            // Nine significant digits are enough for a float to survive the trip through text. A
            // default of 1 gives 2.5.
            return Format("%.9g", double(f) + 1.5).c_str();
        }
        if (type == "double")
        {
            std::memcpy(&value, defaults.data() + at, 8);
            return Format("%.17g", value + 1.5).c_str();
        }
        // Integers: one more, or one less at the top of the range.
        uint64_t raw = 0;
        std::memcpy(&raw, defaults.data() + at, static_cast<size_t>(stored.m_ByteSize));
        const bool isSigned = type == "SInt8" || type == "SInt16" || type == "int" || type == "SInt64" || type == "char";
        const int bits = stored.m_ByteSize * 8;
        // Extends the sign of narrow types by hand, as raw was filled from zero: an SInt8 byte
        // 0xFF reads as 255, and 255 - 256 gives -1.
        const int64_t signedValue = isSigned && bits < 64 && (raw >> (bits - 1)) != 0 ? int64_t(raw) - (int64_t(1) << bits)
                                                                                       : int64_t(raw);
        const int64_t top = isSigned ? (int64_t(1) << (bits - 1)) - 1 : (bits >= 63 ? INT64_MAX : (int64_t(1) << bits) - 1);
        // A UInt8 of 255 is at its top and becomes 254, while 0 becomes 1, so the value stays
        // within the field's range.
        const int64_t other = signedValue >= top ? signedValue - 1 : signedValue + 1;
        return Format("%lld", static_cast<long long>(other)).c_str();
    }
    // A struct: its first field differs.
    return std::string("{\"") + first.Name() + "\": " + OtherValue(first, defaults, at, walker) + "}";
}

struct DescribedClass
{
    // Used both for the type lookup and as the test's name suffix, so it must be a registered
    // class name, unique in the list and valid in a gtest name.
    const char* className;
};

class GameFolderFieldTable : public ::testing::TestWithParam<DescribedClass>
{
protected:
    void SetUp() override { EnsurePlayerClassesInitialized(); }
};

// The baseline and every object under test are made here, so they start from the same reset state.
// Returns null when no object can be produced; otherwise the caller has to destroy it.
Object* MakeReset(const TypeRecord& type)
{
    Object* object = Object::Produce(&type, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    if (object != nullptr)
        object->Reset();
    return object;
}

TEST_P(GameFolderFieldTable, EveryTopLevelFieldArrivesByItsSerializedName)
{
    const TypeRecord* type = FindTypeByName(GetParam().className);
    ASSERT_NE(type, nullptr);
    Object* fresh = MakeReset(*type);
    ASSERT_NE(fresh, nullptr);
    TypeTree tree;
    // This one tree serves to walk every later object of the class too; array lengths come from
    // each object's own bytes, not from the tree.
    GenerateTypeTree(*fresh, tree, 0);
    dynamic_array<uint8_t> defaults(kMemTempAlloc);
    WriteObjectToBuffer(defaults, *fresh, 0);
    const StoredFieldWalker defaultWalker(defaults);
    const std::map<std::string, std::vector<uint8_t>> defaultFields = defaultWalker.Fields(tree);
    DestroyObjectChecked(fresh, true);

    // A reference names an object of the pointer's class (a concrete one derived from it).
    std::vector<Object*> referenced;
    const GameReferenceResolver resolve = [&](const GameJsonValue&, const char* pointerType, int32_t& id, core::string& message) {
        // Cuts the class name out of "PPtr<...>": for "PPtr<Camera>", 12 characters long, it takes
        // 6 from position 5, "Camera". A leading '$' is dropped next.
        std::string name(pointerType + 5, std::strlen(pointerType) - 6);
        if (!name.empty() && name[0] == '$')
            name.erase(0, 1);
        const TypeRecord* pointed = FindTypeByName(name.c_str());
        // An unknown class name falls back to the root type, so that any class that can be
        // produced will do.
        if (pointed == nullptr)
            pointed = TypeOf<Object>();
        dynamic_array<const TypeRecord*> concrete(kMemTempAlloc);
        FindAllDerivedClasses(*pointed, concrete, true);
        for (const TypeRecord* candidate : concrete)
            if (Object* made = MakeReset(*candidate))
            {
                // Kept until all fields are checked, because the described objects refer to it by
                // instance ID.
                referenced.push_back(made);
                id = made->GetInstanceID();
                return true;
            }
        message = "nothing to point at";
        return false;
    };

    size_t at = 0;
    size_t checked = 0;
    for (TypeTreeIterator field = tree.Root().Children(); !field.IsNull(); field = field.Next())
    {
        const std::string name = field.Name();
        SCOPED_TRACE(name + " (" + field.Type() + ")");
        const std::string text = "{\"" + name + "\": " + OtherValue(field, defaults, at, defaultWalker) + "}";
        // Advances only after OtherValue has read the field's default at the old position.
        at = defaultWalker.Skip(field, at);
        GameJsonValue description;
        core::string parseError;
        ASSERT_TRUE(ParseGameJson(text.data(), text.size(), description, parseError)) << text << ": " << parseError;
        // A new object for each field keeps one field's change from showing up in the next field's
        // comparison.
        Object* object = MakeReset(*type);
        GameFolderError error;
        ASSERT_TRUE(ReadObjectDescription(*object, description, {}, resolve, error)) << text << ": " << error.message;
        dynamic_array<uint8_t> written(kMemTempAlloc);
        WriteObjectToBuffer(written, *object, 0);
        // The written bytes need their own walk: a field that grew, such as an array with one more
        // element, shifts all that follow, so fields are compared by name and not by offset.
        const StoredFieldWalker walker(written);
        const std::map<std::string, std::vector<uint8_t>> fields = walker.Fields(tree);
        EXPECT_NE(fields.at(name), defaultFields.at(name)) << text;
        for (const auto& [other, bytes] : fields)
        {
            if (other == name)
                continue;
            EXPECT_EQ(bytes, defaultFields.at(other)) << other << " changed by " << text;
        }
        DestroyObjectChecked(object, true);
        ++checked;
    }
    // Keeps the test from passing on an empty or nearly empty tree, where the loop would compare
    // little or nothing. A class listed below therefore needs at least four top-level fields.
    EXPECT_GT(checked, 3u);
    for (Object* object : referenced)
        DestroyObjectChecked(object, true);
}

INSTANTIATE_TEST_SUITE_P(Classes, GameFolderFieldTable,
                         ::testing::Values(DescribedClass{"Camera"}, DescribedClass{"Light"}, DescribedClass{"MeshRenderer"},
                                           DescribedClass{"Rigidbody2D"}, DescribedClass{"BoxCollider2D"},
                                           DescribedClass{"Animator"}, DescribedClass{"WheelCollider"}),
                         [](const ::testing::TestParamInfo<DescribedClass>& info) { return std::string(info.param.className); });
} // namespace
