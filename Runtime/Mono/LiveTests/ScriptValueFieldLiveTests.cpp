// Script fields of the engine's value structs and references to engine objects over the real
// runtime: a data folder our builder writes (engine assembly, a game assembly of test scripts, a
// level), opened through the persistent manager, instances moved through the transfer classes.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/ScriptFieldLiveTestSupport.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptFieldSerialization.h"
#include "Runtime/Mono/ScriptObjectReferenceFields.h"
#include "Runtime/Mono/ScriptPrimitiveFields.h"
#include "Runtime/Mono/ScriptValueFields.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace script_value_field_live
{
namespace
{
namespace fs = std::filesystem;

// Each test fills fields of script instances with known values, moves them through a transfer
// (write, read, safe read or remap) and compares the bytes or the resulting fields and object
// identities. The environment below must have opened the data folder before a test runs, because
// class lookup goes through the assembly named here and one test loads objects from the level.
// Instances come from New, and LiveObject supplies engine objects whose wrappers go into reference
// fields. Byte offsets in the tests follow the field order of the script classes, so reordering,
// adding or removing a script field shifts the expected numbers.
constexpr const char* kScripts = "Assembly - ScriptValues.dll";
std::string s_Root;
// Filled during SetUp together with the root and file system; TearDown needs only the root to
// close the folder again.
std::string s_Data;
FileSystem* s_FileSystem = nullptr;

// Passed on by address, so it yields what s_Data holds when it is called, not what it held when
// the environment was registered.
core::string DataFolder()
{
    return s_Data.c_str();
}

// Order matters here: the folder is opened first, then the global managers are loaded from it,
// then the attribute manager is created. TearDown goes the other way and destroys the attribute
// manager while the folder is still open.
class ValuesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // A fatal assertion inside a helper returns from that helper alone. The wrapper makes
        // SetUp return as well, so the managers are not loaded from a folder that failed to open.
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(
            TemporaryPath("nimbo-script-values-XXXXXX"), SCRIPT_VALUES_ASSEMBLY_PATH,
            {{"Values", "", kScripts}}, &DataFolder, s_Root, s_Data, s_FileSystem));
        ASSERT_NO_FATAL_FAILURE(LoadLiveGlobalManagers());
        CreateManagedAttributeManager();
    }

    void TearDown() override
    {
        DestroyManagedAttributeManager();
        CloseLiveDataFolder(s_Root);
    }
};
// Registration is a side effect of initialising this variable, so it happens during static
// initialisation, before the tests are run.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(__FILE__, new ValuesEnvironment);

// The check is an EXPECT because gtest's fatal assertions need a function returning void. A
// missing class is therefore recorded as a failure and the null handle still goes back to the
// caller.
ScriptingClassHandle Class(const char* name)
{
    ScriptingClassHandle klass = GetScriptingClass(kScripts, "", name);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

// An exception thrown by the constructor fails the test but does not stop it, so a caller that
// depends on the object has to check the result itself.
ScriptingObjectPtr New(const char* name)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewWithDefaultConstructor(Class(name), &exception);
    EXPECT_EQ(exception, nullptr);
    return object;
}

// Works for fields declared as arrays, where the class of the field is the array class. For a list
// field, take the element class from an array field of the same element type.
ScriptingClassHandle ElementClass(ScriptingObjectPtr object, const char* name)
{
    return ScriptingClassGetElementClass(ScriptingFieldGetClass(FieldOf(object, name)));
}

// sizeof(T) serves both as the element stride and as the copy length, so T must match the managed
// element byte for byte: three Vector3f copy 36 bytes. This suits plain values; reference elements
// are set one at a time with ScriptingArraySetRef.
template <typename T>
ScriptingArrayPtr NewArray(ScriptingObjectPtr object, const char* field, const std::vector<T>& values)
{
    ScriptingArrayPtr array = ScriptingArrayNew(ElementClass(object, field), sizeof(T), values.size());
    // An empty array has no element 0 whose address could be taken, so the copy is skipped.
    if (!values.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
    return array;
}

// A null array gives an empty vector, the same result as an array of length 0. Where the
// difference matters, the test checks the pointer separately.
template <typename T>
std::vector<T> Elements(ScriptingArrayPtr array)
{
    std::vector<T> out(array != nullptr ? ScriptingArrayLength(array) : 0);
    if (!out.empty())
        std::memcpy(out.data(), ScriptingArrayElementAddress(array, 0, sizeof(T)), out.size() * sizeof(T));
    return out;
}

// The key selects which fields get a command, so one class can give different lists for writing
// and for remapping. Names come back in command order, and the callers compare that order too.
std::vector<std::string> FieldNames(const char* className, SerializationCommandKey key)
{
    SerializationCommandList list;
    BuildSerializationCommands({Class(className), GetCommonScriptingClasses(), 0, key}, list, false, nullptr);
    std::vector<std::string> names;
    for (const SerializationCommand& command : list.commands)
        names.push_back(command.description.name);
    return names;
}

// The caller must keep from + count within the memory, since the iterators are advanced without a
// check.
std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& memory, size_t from, size_t count)
{
    return std::vector<uint8_t>(memory.begin() + from, memory.begin() + from + count);
}

// Copies the object as it lies in memory, in the byte order of the host and with any padding, so
// it fits types whose record equals their memory layout. Matrix4x4f is not one of them, as its
// elements are reordered on writing.
template <typename T>
std::vector<uint8_t> BytesOf(const T& value)
{
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(begin, begin + sizeof(T));
}

// A game object with a Transform, with the managed wrappers of both.
struct LiveObject
{
    // Owned by this struct. A test that destroys the object itself must set this to null, or the
    // destructor would destroy it a second time.
    GameObject* gameObject = nullptr;
    // Belongs to the game object and must not be used once that has been destroyed.
    Transform* transform = nullptr;

    explicit LiveObject(const char* name)
    {
        gameObject = CreateGameObject(name, false, 0, "Transform", nullptr);
        transform = static_cast<Transform*>(gameObject->QueryComponentByType(*TypeOf<Transform>()));
    }
    ~LiveObject()
    {
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject, true);
    }
    ScriptingObjectPtr TransformWrapper() const { return ScriptingWrapperFor(transform); }
};

TEST(ScriptValueFieldLive, ValueStructsAreWrittenInTheirRecordsOrder)
{
    ScriptingObjectPtr object = New("Values");
    ASSERT_NE(object, nullptr);
    Field<Vector3f>(object, "v3") = Vector3f(1, 2, 3);
    // This reference points into the managed object and is used again after the reads as the
    // expected matrix, so the source object must not be changed in between.
    Matrix4x4f& matrix = Field<Matrix4x4f>(object, "matrix");
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = static_cast<float>(i);
    Field<AABB>(object, "bounds") = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    Field<ColorRGBA32>(object, "color32") = ColorRGBA32(1, 2, 3, 4);
    // Sets the lowest and the highest bit, so both a lost top bit and a wrong byte order would
    // show in the stored bytes.
    Field<uint32_t>(object, "mask") = 0x80000001u;
    const dynamic_array<uint8_t> memory = Write(object);
    // v2 8, v3 12, v4 16, rect 16, rotation 16, matrix 64, bounds 24, color 16, color32 4, mask 4.
    ASSERT_EQ(memory.size(), 180u);
    std::vector<float> rows;
    // Memory holds the matrix column by column and the record holds it row by row. Stored position
    // 1 takes memory element (1 % 4) * 4 + 1 / 4 = 4, and position 4 takes element 1.
    for (int i = 0; i < 16; ++i)
        rows.push_back(static_cast<float>((i % 4) * 4 + i / 4));
    std::vector<float> stored(16);
    // The matrix starts after v2, v3, v4, rect and rotation: 8 + 12 + 16 + 16 + 16 = 68.
    std::memcpy(stored.data(), memory.data() + 68, 64);
    EXPECT_EQ(stored, rows); // 0, 4, 8, 12, 1, 5, ...
    EXPECT_EQ(Bytes(memory, 8, 12), BytesOf(Vector3f(1, 2, 3)));
    EXPECT_EQ(Bytes(memory, 132, 24), BytesOf(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6))));
    // Eight bytes cover two fields: the four colour channels at 172 and the mask at 176, whose
    // value 0x80000001 is stored lowest byte first as 1, 0, 0, 0x80.
    EXPECT_EQ(Bytes(memory, 172, 8), (std::vector<uint8_t>{1, 2, 3, 4, 1, 0, 0, 0x80}));

    // Native order and byte-swapped data (each 32-bit word reversed; Color32 kept byte for byte)
    // read back the same values.
    dynamic_array<uint8_t> swapped = memory;
    // The 180 bytes are 45 words of four bytes. All but the one at 172 are reversed, which is what
    // the swapping reader has to undo.
    for (size_t at = 0; at < swapped.size(); at += 4)
        if (at != 172)
            std::reverse(swapped.begin() + at, swapped.begin() + at + 4);
    for (bool swap : {false, true})
    {
        ScriptingObjectPtr target = New("Values");
        const size_t end = swap ? Read<SwappedStreamReadTransfer>(swapped, target) : Read<StreamReadTransfer>(memory, target);
        // The read must end exactly where the write did; a field that took too many or too few
        // bytes would show here even if the values checked below happened to match.
        EXPECT_EQ(end, memory.size());
        EXPECT_EQ(Field<Vector3f>(target, "v3"), Vector3f(1, 2, 3)) << swap;
        // Compared in memory order, so this also proves that reading turns the stored rows back
        // into columns.
        EXPECT_EQ(std::memcmp(&Field<Matrix4x4f>(target, "matrix"), &matrix, 64), 0) << swap;
        EXPECT_EQ(Field<ColorRGBA32>(target, "color32"), ColorRGBA32(1, 2, 3, 4)) << swap;
        EXPECT_EQ(Field<uint32_t>(target, "mask"), 0x80000001u) << swap;
        EXPECT_EQ(Field<AABB>(target, "bounds").m_Extent, Vector3f(4, 5, 6)) << swap;
    }
}

struct NodeCase
{
    // Field names from the root, joined by dots; array elements are reached through "Array.data".
    const char* path;
    const char* type;
    // Size in bytes, or -1 for nodes whose size depends on their content, such as vector and
    // Array.
    int32_t size;
    uint32_t metaFlags;
    int version;
};

// Each case is looked up by path, so nodes that are not listed go unchecked. The cases need not
// follow the order of the tree.
void ExpectNodes(ScriptingObjectPtr object, std::initializer_list<NodeCase> cases)
{
    TypeTree tree;
    MakeTree(object, tree);
    for (const NodeCase& c : cases)
    {
        const TypeTreeIterator node = tree.Root().FindChildByPath(c.path);
        // A missing path ends this helper, leaving its later cases unchecked, while the calling
        // test goes on with its next call.
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_STREQ(node.Type(), c.type) << c.path;
        EXPECT_EQ(node.GetNode().m_ByteSize, c.size) << c.path;
        EXPECT_EQ(node.GetNode().m_MetaFlags, c.metaFlags) << c.path;
        EXPECT_EQ(node.GetNode().m_Version, c.version) << c.path;
    }
}

TEST(ScriptValueFieldLive, TypeTreesNameTheEngineRecords)
{
    // The two colour fields share the type name ColorRGBA and are told apart by size and version:
    // four floats are 16 bytes at version 1, the packed form is 4 bytes at version 2 with a single
    // rgba child.
    ExpectNodes(New("Values"), {{"v2", "Vector2f", 8, 0, 1},
                                {"rect", "Rectf", 16, 0, 1},
                                {"rect.height", "float", 4, 0, 1},
                                {"rotation.w", "float", 4, 0, 1},
                                {"matrix", "Matrix4x4f", 64, 0, 1},
                                {"matrix.e01", "float", 4, 0, 1},
                                {"matrix.e33", "float", 4, 0, 1},
                                {"bounds", "AABB", 24, 0, 1},
                                {"bounds.m_Center", "Vector3f", 12, 0, 1},
                                {"bounds.m_Extent.z", "float", 4, 0, 1},
                                {"color", "ColorRGBA", 16, 0, 1},
                                {"color.a", "float", 4, 0, 1},
                                {"color32", "ColorRGBA", 4, 0, 2},
                                {"color32.rgba", "unsigned int", 4, kMetaFlagHideInEditor, 1},
                                {"mask", "BitField", 4, 0, 2},
                                {"mask.m_Bits", "unsigned int", 4, BitField::kBitsMetaFlags, 1}});
    // An element node carries the same type, size and version as a single field of that type, so
    // tints elements also show version 2 and the rgba child.
    ExpectNodes(New("ValueArrays"), {{"points", "vector", -1, 0, 1},
                                     {"points.Array", "Array", -1, 0, 1},
                                     {"points.Array.size", "int", 4, 0, 1},
                                     {"points.Array.data", "Vector3f", 12, 0, 1},
                                     {"boxes.Array.data", "AABB", 24, 0, 1},
                                     {"tints.Array.data", "ColorRGBA", 4, 0, 2},
                                     {"tints.Array.data.rgba", "unsigned int", 4, kMetaFlagHideInEditor, 1},
                                     {"colors.Array.data", "ColorRGBA", 16, 0, 1}});
    // A reference is 12 bytes whatever it points to: a 4-byte file id and an 8-byte path id. The
    // class in the type name comes from the declared field, or from the element type for arrays
    // and lists.
    ExpectNodes(New("References"), {{"transformField", "PPtr<$Transform>", 12, 0, 1},
                                    {"transformField.m_FileID", "int", 4, kMetaFlagHideInEditor, 1},
                                    {"transformField.m_PathID", "SInt64", 8, kMetaFlagHideInEditor, 1},
                                    {"texture", "PPtr<$Texture2D>", 12, 0, 1},
                                    {"script", "PPtr<$References>", 12, 0, 1},
                                    {"transforms", "vector", -1, 0, 1},
                                    {"transforms.Array.data", "PPtr<$Transform>", 12, 0, 1},
                                    {"objects.Array.data.m_PathID", "SInt64", 8, kMetaFlagHideInEditor, 1}});
}

TEST(ScriptValueFieldLive, ValueArraysReuseAnArrayOfTheReadLengthOnly)
{
    ScriptingObjectPtr source = New("ValueArrays");
    const std::vector<Vector3f> points{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    Field<ScriptingArrayPtr>(source, "points") = NewArray(source, "points", points);
    const std::vector<AABB> boxes{AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2)), AABB(Vector3f(3, 3, 3), Vector3f(4, 4, 4))};
    Field<ScriptingArrayPtr>(source, "boxes") = NewArray(source, "boxes", boxes);
    const dynamic_array<uint8_t> memory = Write(source);
    // points: count and 3 x 12 bytes; boxes: count and 2 x 24, no alignment; four empty arrays
    // (the list and arrays that were null).
    ASSERT_EQ(memory.size(), 4u + 36 + 4 + 48 + 4 * 4);
    // The count of boxes follows the count of points and its three elements: 4 + 36 = 40.
    EXPECT_EQ(Bytes(memory, 40, 4), (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(Bytes(memory, 44, 24), BytesOf(boxes[0]));

    ScriptingObjectPtr target = New("ValueArrays");
    // Three cases against a stored length of 3: an array of equal length, a longer one, and no
    // array at all.
    for (size_t held : {3, 5, 0})
    {
        ScriptingArrayPtr before =
            held == 0 ? nullptr : NewArray(target, "points", std::vector<Vector3f>(held, Vector3f(0, 0, 0)));
        Field<ScriptingArrayPtr>(target, "points") = before;
        EXPECT_EQ(Read<StreamReadTransfer>(memory, target), memory.size());
        ScriptingArrayPtr after = Field<ScriptingArrayPtr>(target, "points");
        // Checks both directions: with 3 elements the same array object must remain, while with 5
        // or with null a different one must be in the field.
        EXPECT_EQ(after == before, held == 3) << held;
        EXPECT_EQ(Elements<Vector3f>(after), points) << held;
    }
    const std::vector<AABB> read = Elements<AABB>(Field<ScriptingArrayPtr>(target, "boxes"));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].m_Extent, Vector3f(4, 4, 4));
}

TEST(ScriptValueFieldLive, AListOfColorsMovesExactlyLikeAnArrayOfThem)
{
    ScriptingObjectPtr source = New("ValueArrays");
    const std::vector<ColorRGBAf> colors{{1, 0, 0, 1}, {0, 0.5f, 0, 1}};
    Field<ScriptingArrayPtr>(source, "colorArray") = NewArray(source, "colorArray", colors);
    const dynamic_array<uint8_t> arrayOnly = Write(source);
    // Cleared so that the second write holds the colours through the list alone; the null array is
    // then written as a count of 0.
    Field<ScriptingArrayPtr>(source, "colorArray") = nullptr;
    // The list through its items array (longer than its size) and size.
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr list = ScriptingObjectNewWithDefaultConstructor(ScriptingFieldGetClass(FieldOf(source, "colors")), &exception);
    ASSERT_NE(list, nullptr);
    std::vector<ColorRGBAf> items = colors;
    // A third item beyond the list's size. If the writer went by the length of the items array,
    // these nines would be written and the size check below would fail.
    items.push_back({9, 9, 9, 9});
    // The element class comes from colorArray because colors is declared as a list, not as an
    // array.
    ScriptingArrayPtr itemArray = ScriptingArrayNew(ElementClass(source, "colorArray"), sizeof(ColorRGBAf), 3);
    std::memcpy(ScriptingArrayElementAddress(itemArray, 0, sizeof(ColorRGBAf)), items.data(), 48);
    Field<ScriptingArrayPtr>(list, "_items") = itemArray;
    Field<int32_t>(list, "_size") = 2;
    Field<ScriptingObjectPtr>(source, "colors") = list;
    const dynamic_array<uint8_t> listOnly = Write(source);
    ASSERT_EQ(listOnly.size(), arrayOnly.size());
    // colors comes before colorArray: the two arrays' bytes trade places.
    const size_t tail = 4 + 4 + 4 + 4; // points, boxes, tints, matrices all empty
    // Both writes take 56 bytes. The list's 36 bytes (count and two colours) start at 16, followed
    // by an empty colorArray; in the other write an empty colors comes first, so the same 36 bytes
    // start at 56 - 36 = 20.
    EXPECT_EQ(Bytes(listOnly, tail, 4 + 32), Bytes(arrayOnly, arrayOnly.size() - 36, 36));

    ScriptingObjectPtr target = New("ValueArrays");
    Read<StreamReadTransfer>(listOnly, target);
    ScriptingObjectPtr readList = Field<ScriptingObjectPtr>(target, "colors");
    ASSERT_NE(readList, nullptr);
    EXPECT_EQ(Field<int32_t>(readList, "_size"), 2);
    const std::vector<ColorRGBAf> readItems = Elements<ColorRGBAf>(Field<ScriptingArrayPtr>(readList, "_items"));
    // The items array may be longer than the list, so its length is checked only as a lower bound;
    // the exact count is in _size.
    ASSERT_GE(readItems.size(), 2u);
    EXPECT_EQ(readItems[1].g, 0.5f);
}

TEST(ScriptValueFieldLive, SafeReadMatchesChildrenByNameAndKeepsWhatIsAbsent)
{
    LiveObject live("SafeReadTarget");
    ScriptingObjectPtr stored = New("StoredAsOther");
    Field<float>(stored, "position") = 5; // Float2.x
    // The y component lies directly after x, so it is reached as the second float from the address
    // of the field.
    reinterpret_cast<float*>(&Field<float>(stored, "position"))[1] = 6;
    Field<ScriptingObjectPtr>(stored, "reference") = live.TransformWrapper();

    ScriptingObjectPtr object = New("Tolerant");
    // Starting values that differ from the stored ones, so it is visible which fields and
    // components the read replaced and which it left alone.
    Field<Vector3f>(object, "position") = Vector3f(1, 2, 3);
    Field<ColorRGBAf>(object, "tint") = ColorRGBAf(0.25f, 0.5f, 0.75f, 1);
    Field<ScriptingArrayPtr>(object, "path") = NewArray(object, "path", std::vector<Vector3f>{{1, 1, 1}});
    ScriptingArrayPtr kept = ScriptingArrayNew(ElementClass(object, "kept"), sizeof(void*), 1);
    ScriptingArraySetRef(kept, 0, live.TransformWrapper());
    Field<ScriptingArrayPtr>(object, "kept") = kept;
    ASSERT_NO_FATAL_FAILURE(SafeReadFrom(stored, object));

    // A node of another type is read through its children by name; z is not among them.
    EXPECT_EQ(Field<Vector3f>(object, "position"), Vector3f(5, 6, 3));
    // Still the value set before the read.
    EXPECT_EQ(Field<ColorRGBAf>(object, "tint").b, 0.75f);
    // Absent value arrays become empty (known behaviour), absent reference arrays stay.
    ASSERT_NE(Field<ScriptingArrayPtr>(object, "path"), nullptr);
    EXPECT_EQ(ScriptingArrayLength(Field<ScriptingArrayPtr>(object, "path")), 0u);
    // This field was not assigned above, yet it too must end up as an empty array and not as null.
    ASSERT_NE(Field<ScriptingArrayPtr>(object, "nothing"), nullptr);
    EXPECT_EQ(ScriptingArrayLength(Field<ScriptingArrayPtr>(object, "nothing")), 0u);
    EXPECT_EQ(Field<ScriptingArrayPtr>(object, "kept"), kept);
    // Stored as a reference to a Camera, read whatever the class name.
    EXPECT_EQ(Field<ScriptingObjectPtr>(object, "reference"), live.TransformWrapper());
}

TEST(ScriptValueFieldLive, ChoosersGiveReferencesAndValuesTheirKinds)
{
    // Remapping deals with object ids, so its key selects reference fields, including arrays and
    // lists of references. The same key gives nothing for AllValues, whose value fields appear
    // only under the write key.
    EXPECT_EQ(FieldNames("References", kSerializationKeyRemap),
              (std::vector<std::string>{"transformField", "texture", "script", "owner", "transforms", "objects"}));
    EXPECT_EQ(FieldNames("AllValues", kSerializationKeyRemap), std::vector<std::string>{});
    EXPECT_EQ(FieldNames("AllValues", kSerializationKeyStreamWrite),
              (std::vector<std::string>{"position", "tint", "path"}));
    // Neither a known kind, an enum nor an engine object, and nothing to expand.
    EXPECT_EQ(FieldNames("NoKind", kSerializationKeyStreamWrite), std::vector<std::string>{});
}

TEST(ScriptValueFieldLive, ReferencesMoveAsInstanceIdsInMemory)
{
    LiveObject a("ReferenceA");
    LiveObject b("ReferenceB");
    ScriptingObjectPtr object = New("References");
    Field<ScriptingObjectPtr>(object, "transformField") = a.TransformWrapper();
    Field<ScriptingObjectPtr>(object, "script") = object; // a script is its own wrapper; not bound
    // Element 1 stays null, so the array covers a null between two set references.
    ScriptingArrayPtr transforms = ScriptingArrayNew(ElementClass(object, "transforms"), sizeof(void*), 3);
    ScriptingArraySetRef(transforms, 0, a.TransformWrapper());
    ScriptingArraySetRef(transforms, 2, b.TransformWrapper());
    Field<ScriptingArrayPtr>(object, "transforms") = transforms;
    const dynamic_array<uint8_t> memory = Write(object);
    const InstanceID idA = a.transform->GetInstanceID();
    const InstanceID idB = b.transform->GetInstanceID();
    // Flag 0x1 clear: the id and 8 zero bytes; null (and the unbound script) as 0.
    std::vector<uint8_t> expected = BytesOf(idA);
    // Four single references of 12 bytes: the id of the Transform in the first four bytes, then 44
    // zeros for the rest of that record and for texture, script and owner.
    expected.resize(12 * 4, 0);
    EXPECT_EQ(Bytes(memory, 0, 48), expected);
    std::vector<uint8_t> array{3, 0, 0, 0};
    for (InstanceID id : {idA, 0, idB})
    {
        const std::vector<uint8_t> record = BytesOf(id);
        array.insert(array.end(), record.begin(), record.end());
        // Pads each 4-byte id to the 12 bytes of a record, so the expected array is 4 + 3 * 12 =
        // 40 bytes long.
        array.resize(array.size() + 8, 0);
    }
    EXPECT_EQ(Bytes(memory, 48, array.size()), array);

    ScriptingObjectPtr target = New("References");
    ScriptingArrayPtr sameLength = ScriptingArrayNew(ElementClass(object, "transforms"), sizeof(void*), 3);
    Field<ScriptingArrayPtr>(target, "transforms") = sameLength;
    // Set beforehand so that the stored null has something to clear; on a fresh instance the check
    // could not tell clearing from skipping.
    Field<ScriptingObjectPtr>(target, "owner") = ScriptingWrapperFor(a.gameObject);
    EXPECT_EQ(Read<StreamReadTransfer>(memory, target), memory.size());
    EXPECT_EQ(Field<ScriptingObjectPtr>(target, "transformField"), a.TransformWrapper());
    EXPECT_EQ(Field<ScriptingObjectPtr>(target, "owner"), nullptr); // a stored null clears the field
    EXPECT_EQ(Field<ScriptingArrayPtr>(target, "transforms"), sameLength);
    EXPECT_EQ(ScriptingArrayGetRef(sameLength, 0), a.TransformWrapper());
    EXPECT_EQ(ScriptingArrayGetRef(sameLength, 1), nullptr);
    EXPECT_EQ(ScriptingArrayGetRef(sameLength, 2), b.TransformWrapper());

    // A stored id of an object the field cannot hold gives null: a Transform in a Texture2D field.
    dynamic_array<uint8_t> wrongClass = memory;
    // Offset 12 is the second record, the texture field.
    std::memcpy(wrongClass.data() + 12, &idA, 4);
    Read<StreamReadTransfer>(wrongClass, target);
    EXPECT_EQ(Field<ScriptingObjectPtr>(target, "texture"), nullptr);

    // A wrapper whose object was destroyed is written as null.
    ScriptingObjectPtr wrapperB = b.TransformWrapper();
    DestroyObjectChecked(b.gameObject, true);
    b.gameObject = nullptr;
    Field<ScriptingObjectPtr>(object, "transformField") = wrapperB;
    const dynamic_array<uint8_t> after = Write(object);
    EXPECT_EQ(Bytes(after, 0, 12), std::vector<uint8_t>(12, 0));
    // The last element of transforms: the four single records take 48 bytes, the count 4 and the
    // two elements before it 24. It still holds the wrapper of the destroyed Transform.
    EXPECT_EQ(Bytes(after, 48 + 4 + 24, 12), std::vector<uint8_t>(12, 0));
}

TEST(ScriptValueFieldLive, ReadingAReferenceLoadsItsObjectFromTheDataFolder)
{
    PersistentManager& manager = *GetPersistentManager();
    const InstanceID transformID = manager.GetInstanceIDFromPathAndFileID("level0", kLevelRootTransformLocalIdentifier);
    const InstanceID rootID = manager.GetInstanceIDFromPathAndFileID("level0", kLevelRootLocalIdentifier);
    const InstanceID missingID = manager.GetInstanceIDFromPathAndFileID("level0", 9999);
    // Getting an id does not load the object. Both asserts establish that neither is in memory
    // yet, so finding the Transform later proves that the read loaded it; the test fails here if
    // something earlier in the process has already loaded them.
    ASSERT_EQ(Object::IDToPointer(transformID), nullptr);
    ASSERT_EQ(Object::IDToPointer(rootID), nullptr);

    // In memory each reference is its id: transform, texture, script, owner, then empty arrays.
    dynamic_array<uint8_t> memory(kMemSerialization);
    // 56 zero bytes: four null references and two counts of 0 for transforms and objects. Only the
    // ids under test are then copied in.
    memory.resize_initialized(12 * 4 + 4 + 4, 0);
    std::memcpy(memory.data(), &transformID, 4);
    // Byte 36 is the fourth record, owner. No object can be loaded for this id, and the field is
    // expected to end up null.
    std::memcpy(memory.data() + 36, &missingID, 4);
    ScriptingObjectPtr object = New("References");
    // Keeps whatever the read prints out of the test's output; the captured text is dropped.
    testing::internal::CaptureStdout();
    Read<StreamReadTransfer>(memory, object);
    testing::internal::GetCapturedStdout();
    Object* transform = Object::IDToPointer(transformID);
    ASSERT_NE(transform, nullptr); // loaded through the dereference
    EXPECT_EQ(Field<ScriptingObjectPtr>(object, "transformField"), ScriptingWrapperFor(transform));
    EXPECT_EQ(Field<ScriptingObjectPtr>(object, "owner"), nullptr);

    // As the serialized-file reader does it: from the map or the persistent manager's lookup.
    std::memcpy(memory.data() + 36, &rootID, 4);
    testing::internal::CaptureStdout();
    Read<StreamReadTransfer>(memory, object, kLoadedByPersistentManager);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ScriptingObjectToInstanceID(Field<ScriptingObjectPtr>(object, "owner")), rootID);
    EXPECT_EQ(Field<ScriptingObjectPtr>(object, "transformField"), ScriptingWrapperFor(transform));
}

// Maps one id to another; remembers the meta flags it was asked with.
class SwapIds final : public IdRemapFunctor
{
public:
    SwapIds(InstanceID from, InstanceID to) : m_From(from), m_To(to) {}
    InstanceID RemapInstanceID(InstanceID oldID, uint32_t) override
    {
        // Counts each request, including those for ids that come back unchanged, such as 0 for a
        // null reference.
        ++asked;
        return oldID == m_From ? m_To : oldID;
    }
    // The number of calls so far; the flags passed to the functor are not kept.
    int asked = 0;

private:
    InstanceID m_From, m_To;
};

TEST(ScriptValueFieldLive, RemapReplacesIdsOnlyWithWriteBackAndResolvesEveryField)
{
    LiveObject a("RemapA");
    LiveObject b("RemapB");
    ScriptingObjectPtr object = New("References");
    Field<ScriptingObjectPtr>(object, "transformField") = a.TransformWrapper();
    ScriptingArrayPtr transforms = ScriptingArrayNew(ElementClass(object, "transforms"), sizeof(void*), 2);
    ScriptingArraySetRef(transforms, 0, a.TransformWrapper());
    ScriptingArraySetRef(transforms, 1, a.TransformWrapper());
    Field<ScriptingArrayPtr>(object, "transforms") = transforms;
    SwapIds functor(a.transform->GetInstanceID(), b.transform->GetInstanceID());
    // The pass without write-back has to come first: it must leave the references to a in place,
    // so that the second pass still finds them to replace.
    for (bool writeBack : {false, true})
    {
        RemapTransfer remap(0, writeBack);
        remap.SetFunctor(&functor);
        TransferScriptInstance(remap, object, ScriptingObjectGetClass(object), nullptr);
        ScriptingObjectPtr expected = writeBack ? b.TransformWrapper() : a.TransformWrapper();
        EXPECT_EQ(Field<ScriptingObjectPtr>(object, "transformField"), expected) << writeBack;
        // The elements are replaced inside the existing array; the array object itself stays in
        // the field in both passes.
        EXPECT_EQ(Field<ScriptingArrayPtr>(object, "transforms"), transforms) << writeBack;
        EXPECT_EQ(ScriptingArrayGetRef(transforms, 0), expected) << writeBack;
        EXPECT_EQ(ScriptingArrayGetRef(transforms, 1), expected) << writeBack;
    }
    // Six fields per pass: four single references and two elements (the list is empty).
    EXPECT_EQ(functor.asked, 2 * 6);
}

// The identifiers a file being written gives the objects it references.
class WrittenFileIdentifiers final : public PersistentManager
{
public:
    // Installs itself as the global manager and keeps the one it replaces. m_Identifiers is
    // declared before m_Previous and so is initialised first, which means the map is filled by the
    // time other code can reach this manager.
    explicit WrittenFileIdentifiers(std::map<InstanceID, SerializedObjectIdentifier> identifiers)
        : m_Identifiers(std::move(identifiers)), m_Previous(SetPersistentManager(this))
    {
    }
    // Puts the earlier manager back, so instances must end in the reverse order of their creation.
    ~WrittenFileIdentifiers() override { SetPersistentManager(m_Previous); }

    // Nothing can be loaded through this manager; references resolve only to objects that are
    // already in memory.
    Object* LoadObject(InstanceID) override { return nullptr; }
    bool CanLoadObject(InstanceID) override { return false; }
    SerializedObjectIdentifier InstanceIDToSerializedObjectIdentifier(InstanceID id) override
    {
        auto it = m_Identifiers.find(id);
        // An object without an entry gets {0, 0}, the same pair that a null reference has in the
        // file.
        return it != m_Identifiers.end() ? it->second : SerializedObjectIdentifier{0, 0};
    }
    // The reverse of the lookup above, by a linear search over the map. An unlisted pair gives id
    // 0, which stands for null.
    InstanceID LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID) override
    {
        for (const auto& [id, identifier] : m_Identifiers)
            if (identifier.serializedFileIndex == fileID && identifier.localIdentifierInFile == pathID)
                return id;
        return 0;
    }
    Object* LoadObjectThreadSafe(InstanceID id) override { return Object::IDToPointer(id); }
    Object* FindPendingObject(InstanceID) override { return nullptr; }
    void MakeObjectUnpersistent(InstanceID, int) override {}

private:
    std::map<InstanceID, SerializedObjectIdentifier> m_Identifiers;
    PersistentManager* m_Previous;
};

TEST(ScriptValueFieldLive, InSerializedFilesReferencesAreFileAndPathIds)
{
    LiveObject a("FileA");
    LiveObject b("FileB");
    ScriptingObjectPtr object = New("References");
    Field<ScriptingObjectPtr>(object, "transformField") = a.TransformWrapper();
    Field<ScriptingObjectPtr>(object, "owner") = ScriptingWrapperFor(b.gameObject);
    dynamic_array<uint8_t> memory(kMemSerialization);
    {
        // Must live through both the write and the read, since each translates ids through it. The
        // block ends before a and b are destroyed, so the real manager is back in place by then.
        WrittenFileIdentifiers identifiers(
            {{a.transform->GetInstanceID(), {0, 7}}, {b.gameObject->GetInstanceID(), {2, -3}}});
        memory = Write(object, kReadWriteFromSerializedFile);
        struct Record
        {
            int32_t fileID;
            int64_t pathID;
        };
        std::vector<Record> stored(4);
        for (size_t i = 0; i < 4; ++i)
        {
            // The two parts are copied separately because the stored record is packed: the path id
            // follows at byte 4, while alignment may place it at byte 8 in the struct.
            std::memcpy(&stored[i].fileID, memory.data() + i * 12, 4);
            std::memcpy(&stored[i].pathID, memory.data() + i * 12 + 4, 8);
        }
        EXPECT_EQ(stored[0].fileID, 0);
        EXPECT_EQ(stored[0].pathID, 7);
        EXPECT_EQ(stored[1].fileID, 0); // null
        EXPECT_EQ(stored[1].pathID, 0);
        // Record 3 is owner, at byte 36. The negative path id shows that the sign survives in the
        // 64-bit field.
        EXPECT_EQ(stored[3].fileID, 2);
        EXPECT_EQ(stored[3].pathID, -3);

        ScriptingObjectPtr target = New("References");
        // The same flag as for the write is needed, so that the records are taken as file and path
        // ids: {0, 7} leads back to the Transform of a, and {2, -3} to the game object of b.
        Read<StreamReadTransfer>(memory, target, kReadWriteFromSerializedFile);
        EXPECT_EQ(Field<ScriptingObjectPtr>(target, "transformField"), a.TransformWrapper());
        EXPECT_EQ(Field<ScriptingObjectPtr>(target, "owner"), ScriptingWrapperFor(b.gameObject));
    }
}
} // namespace
} // namespace script_value_field_live
