// Script field programs over the real runtime: a data folder our builder writes (engine assembly
// and a game assembly of test scripts), the manager loading the assemblies, instances of the
// scripts moved through the engine's transfer classes.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LogRecordObserver.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptFieldSerialization.h"
#include "Runtime/Mono/ScriptPrimitiveFields.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/ConversionRegistry.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace script_field_live
{
namespace
{
namespace fs = std::filesystem;

// Used twice: the data folder is built with this assembly name, and Class looks scripts up under
// it. The two must agree, or the lookups in Class find no script.
constexpr const char* kScripts = "Assembly - ScriptFields.dll";
// Filled by SetUp. s_Root is the folder TearDown deletes, and s_Data is the path DataFolder hands
// out.
std::string s_Root;
std::string s_Data;
FileSystem* s_FileSystem = nullptr;

// Passed to the setup helper as a plain function pointer, so it cannot carry the path itself and
// reads it from s_Data at each call. s_Data must therefore outlive the use of the pointer, which
// TearDown clears.
core::string DataFolder()
{
    return s_Data.c_str();
}

// Brings the runtime up for the tests of this file and takes it down afterwards. The tests share
// the one loaded assembly and scripting domain, so whatever a test registers globally has to be
// undone by that test.
class FieldsEnvironment : public ::testing::Environment
{
public:
    // The order matters: player classes first, then the data folder and its file system, then the
    // manager object that is looked up in that folder, and the attribute manager last. A fatal
    // failure in one step returns at once, so later steps do not run on a half-made environment.
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(
            TemporaryPath("nimbo-script-fields-XXXXXX"), SCRIPT_FIELDS_ASSEMBLY_PATH,
            {{"Primitives", "", kScripts}}, &DataFolder, s_Root, s_Data, s_FileSystem));
        // Looking the manager up by its id may print to stdout; the text is captured and dropped
        // to keep the test output readable. The capture ends before the assertion below, so a
        // failed load does not leave stdout redirected.
        testing::internal::CaptureStdout();
        const InstanceID id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(
            "globalgamemanagers", kMonoManagerLocalIdentifier);
        Object* object = InstanceIDToObject(id);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(object, nullptr);
        core::string loadError;
        ASSERT_TRUE(
            LoadGameManagersAndPreloadData(loadError, "globalgamemanagers", "globalgamemanagers.assets", 0))
            << loadError.c_str();
        CreateManagedAttributeManager();
    }

    void TearDown() override
    {
        // Teardown runs against the order of setup: the attribute manager goes while the runtime
        // is still loaded, and the folder is deleted last.
        DestroyManagedAttributeManager();
        // SetUp can stop before the runtime is loaded, and TearDown must still get past this point
        // to remove the folder.
        if (IsScriptingRuntimeLoaded())
        {
            ShutdownScriptingRuntime();
            UnloadScriptingRuntime();
        }
        SetScriptingDataFolderFunction(nullptr);
        fs::remove_all(s_Root);
    }
};
// The initializer runs during static initialization, which registers the environment before main
// starts the tests.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(__FILE__, new FieldsEnvironment);

// Splits at the first dot: "Deep.Chain" gives namespace "Deep" and class "Chain", while
// "Primitives" has no dot and is looked up in the empty namespace. A failed lookup is reported
// without ending the test, and null is returned.
ScriptingClassHandle Class(const char* name)
{
    const char* dot = std::strchr(name, '.');
    ScriptingClassHandle klass = dot == nullptr
                                     ? GetScriptingClass(kScripts, "", name)
                                     : GetScriptingClass(kScripts, std::string(name, dot).c_str(), dot + 1);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

// Runs the script's own default constructor, so the fields start with the values the script gives
// them. Many expectations rest on these defaults, such as 7 in "number" and "hello" in "text" of
// Primitives.
ScriptingObjectPtr New(const char* name)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewWithDefaultConstructor(Class(name), &exception);
    EXPECT_EQ(exception, nullptr);
    return object;
}

// Gives a reference straight into the object's memory, at the field's offset from the start of the
// object, header included. T is not checked against the field: it must have the field's exact size
// and kind, and the name must exist in the object's class.
template <typename T>
T& Field(ScriptingObjectPtr object, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(object), name);
    EXPECT_NE(field, nullptr) << name;
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field));
}

// Takes the element class from the declared type of the field, not from the array it holds, so a
// replacement array can be made with a matching element type.
ScriptingClassHandle ElementClass(ScriptingObjectPtr object, const char* name)
{
    return ScriptingClassGetElementClass(
        ScriptingFieldGetClass(ScriptingClassGetFieldFromName(ScriptingObjectGetClass(object), name)));
}

// Shows a null string as "<null>", so a test can tell it from an empty one. The UTF-8 temporary
// lives until the returned std::string has copied its characters.
std::string Text(ScriptingObjectPtr object, const char* name)
{
    ScriptingStringPtr string = Field<ScriptingStringPtr>(object, name);
    return string == nullptr ? "<null>" : ScriptingStringToUTF8(string).c_str();
}

// Copies as many elements as the array is long. For the "_items" array of a list that is the
// capacity, not the item count, so comparing it with the items also checks that there is no spare
// room. sizeof(T) must equal the array's element size.
template <typename T>
std::vector<T> Elements(ScriptingArrayPtr array)
{
    std::vector<T> out(ScriptingArrayLength(array));
    // An empty array has no element 0 whose address could be taken.
    if (!out.empty())
        std::memcpy(out.data(), ScriptingArrayElementAddress(array, 0, sizeof(T)), out.size() * sizeof(T));
    return out;
}

// Serializes one instance into a fresh buffer. With a cache, the class's command programs are
// stored there and found again by the next call; without one, nothing is kept that a test could
// look at.
dynamic_array<uint8_t> Write(ScriptingObjectPtr object, MonoScriptCache* cache = nullptr)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer;
    transfer.SetupWrite(sink);
    TransferScriptInstance(transfer, object, ScriptingObjectGetClass(object), cache);
    transfer.CompleteWriting();
    return memory;
}

// Returns how far the reader got, so comparing it with memory.size() shows that the fields
// consumed the data exactly. The reader type picks the byte order: the same function serves the
// plain and the swapped reader.
template <typename Reader>
size_t Read(const dynamic_array<uint8_t>& memory, ScriptingObjectPtr object)
{
    MemoryCacheReader source(memory);
    Reader transfer;
    transfer.SetupRead(source, 0, memory.size());
    TransferScriptInstance(transfer, object, ScriptingObjectGetClass(object), nullptr);
    return transfer.EndRead();
}

void MakeTree(ScriptingObjectPtr object, TypeTree& tree)
{
    TypeTreeTransfer transfer(tree, 0);
    // The script's fields need an open parent node. With "Base" as the root, paths such as
    // "text.Array" start at the script's own fields, and SafeReadFrom can open the same root by
    // name.
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptInstance(transfer, object, ScriptingObjectGetClass(object), nullptr);
    transfer.EndTransfer();
}

// Flattens a program into names: a field gives its own name and a callback gives "@" plus its
// method name. Commands of a nested class or struct stand directly behind the field that holds
// them. The list is built anew at each call, so messages logged while building appear again each
// time.
std::vector<std::string> FieldNames(const char* className, SerializationCommandKey key)
{
    SerializationCommandList list;
    BuildSerializationCommands({Class(className), GetCommonScriptingClasses(), 0, key}, list, false, nullptr);
    std::vector<std::string> names;
    for (const SerializationCommand& command : list.commands)
        names.push_back(command.callbackMethod.IsNull()
                            ? command.description.name
                            : std::string("@") + ScriptingMethodGetName(command.callbackMethod));
    return names;
}

// Takes ints so that values above 127 and character literals can be mixed without casts; each is
// cut to its low byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

TEST(ScriptFieldLive, WritesEachKindWithItsAlignment)
{
    ScriptingObjectPtr object = New("Primitives");
    ASSERT_NE(object, nullptr);
    const dynamic_array<uint8_t> memory = Write(object);
    // Each value smaller than four bytes is padded to the next multiple of four: the flag, the
    // letter and "small" take four bytes each, as the int does. That makes 16 bytes, so the double
    // follows at offset 16.
    std::vector<uint8_t> expected = Bytes({0x01, 0, 0, 0, 'Z', 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0});
    // The double's bytes are copied from memory rather than spelled out. The other values are
    // written low byte first, so the test expects a little-endian host.
    double real = 2.5;
    expected.insert(expected.end(), reinterpret_cast<uint8_t*>(&real), reinterpret_cast<uint8_t*>(&real) + 8);
    for (std::vector<uint8_t> part :
         {Bytes({5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}),     // text
          Bytes({0, 0, 0, 0}),                                       // null string
          Bytes({3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}),   // int[3], unaligned
          Bytes({5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}),               // byte[5]
          Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0, 0}),                     // short[1]
          Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0}), // "a", null
          Bytes({200, 0, 0, 0})})                                    // byte-backed enum
        expected.insert(expected.end(), part.begin(), part.end());
    // Compares the whole buffer, so a missing or extra padding byte anywhere shifts what follows
    // and fails. "hello" is an example: 4 bytes of length, 5 of text and 3 of padding make 12.
    EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.end()), expected);
}

TEST(ScriptFieldLive, StreamReadRestoresEveryFieldAndReusesArraysOfTheSameLength)
{
    // Two fields are changed from their defaults, so that a reader leaving the target untouched
    // would be noticed.
    ScriptingObjectPtr source = New("Primitives");
    Field<int32_t>(source, "number") = -42;
    Field<uint8_t>(source, "flag") = 0;
    const dynamic_array<uint8_t> memory = Write(source);

    ScriptingObjectPtr target = New("Primitives");
    // Gives the field a value first; the empty string expected later can then only come from the
    // read.
    Field<ScriptingStringPtr>(target, "nothing") = ScriptingStringNew("gone");
    ScriptingArrayPtr sameLength = Field<ScriptingArrayPtr>(target, "numbers");
    // Clears the three ints (12 bytes) but keeps the array object. The read must fill in 1, 2, 3
    // again and leave this same array in the field.
    std::memset(ScriptingArrayElementAddress(sameLength, 0, 4), 0, 12);
    // Nine elements against the five in the data: the lengths differ, so the array must be
    // replaced and not partly filled.
    ScriptingArrayPtr longer = ScriptingArrayNew(ElementClass(target, "bytes"), 1, 9);
    Field<ScriptingArrayPtr>(target, "bytes") = longer;
    EXPECT_EQ(Read<StreamReadTransfer>(memory, target), memory.size());

    EXPECT_EQ(Field<int32_t>(target, "number"), -42);
    EXPECT_EQ(Field<uint8_t>(target, "flag"), 0);
    EXPECT_EQ(Field<uint16_t>(target, "letter"), 'Z');
    EXPECT_EQ(Field<double>(target, "real"), 2.5);
    EXPECT_EQ(Text(target, "text"), "hello");
    EXPECT_EQ(Text(target, "nothing"), ""); // a null string reads back empty, never null
    EXPECT_EQ(Field<ScriptingArrayPtr>(target, "numbers"), sameLength);
    EXPECT_EQ(Elements<int32_t>(sameLength), (std::vector<int32_t>{1, 2, 3}));
    ScriptingArrayPtr bytes = Field<ScriptingArrayPtr>(target, "bytes");
    EXPECT_NE(bytes, longer);
    EXPECT_EQ(Elements<uint8_t>(bytes), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    ScriptingArrayPtr words = Field<ScriptingArrayPtr>(target, "words");
    ASSERT_EQ(ScriptingArrayLength(words), 2u);
    // The second word was null when written. Inside an array, too, it comes back as an empty
    // string.
    EXPECT_EQ(ScriptingStringToUTF8(
                  static_cast<ScriptingStringPtr>(static_cast<void*>(ScriptingArrayGetRef(words, 1)))),
              "");
    EXPECT_EQ(Field<uint8_t>(target, "kind"), 200);
}

TEST(ScriptFieldLive, ChoosesTheSerializedFieldsBaseFirst)
{
    // The capture starts before the first build, because the refused enum is reported while the
    // commands are being built and not during a transfer.
    LogCapture log;
    EXPECT_EQ(FieldNames("Selection", kSerializationKeyStreamWrite),
              (std::vector<std::string>{"visible", "marked", "self"})); // a script may reference its own class
    // The long-backed enum is refused with an error each time a program is built.
    EXPECT_EQ(
        log.CountContaining("Unsupported enum type 'LongKind' used for field 'wide' in class 'Selection'"),
        1);
    EXPECT_EQ(FieldNames("PrivateFields", kSerializationKeyStreamWrite), (std::vector<std::string>{"kept"}));
    // The interface reached through the base gives one pair of callbacks, around all fields.
    EXPECT_EQ(FieldNames("DerivedScript", kSerializationKeyStreamRead),
              (std::vector<std::string>{"@OnBeforeSerialize", "first", "second", "@OnAfterDeserialize"}));
    // References only: numbers and strings give no command.
    EXPECT_EQ(FieldNames("Primitives", kSerializationKeyRemap), std::vector<std::string>{});
    // The int fields drop out of the remap program, but the callbacks stay even though no field is
    // left between them.
    EXPECT_EQ(FieldNames("DerivedScript", kSerializationKeyRemap),
              (std::vector<std::string>{"@OnBeforeSerialize", "@OnAfterDeserialize"}));
}

TEST(ScriptFieldLive, CallbacksRunOnlyForTheirTransfers)
{
    ScriptingObjectPtr object = New("DerivedScript");
    Field<int32_t>(object, "first") = 5;
    const dynamic_array<uint8_t> memory = Write(object);
    // Two ints make 8 bytes. The counters "before", "after" and "firstSeen" live in the same
    // object but are not serialized, so a read cannot reset them.
    EXPECT_EQ(memory.size(), 8u);
    EXPECT_EQ(Field<int32_t>(object, "before"), 1);
    EXPECT_EQ(Field<int32_t>(object, "after"), 0);
    Field<int32_t>(object, "first") = 0;
    Read<StreamReadTransfer>(memory, object);
    EXPECT_EQ(Field<int32_t>(object, "firstSeen"), 5); // after all fields
    // The bytes 05 00 00 00 read in the opposite order give 0x05000000. This is also the second
    // read, which brings "after" to 2.
    Read<SwappedStreamReadTransfer>(memory, object);
    EXPECT_EQ(Field<int32_t>(object, "firstSeen"), 0x05000000);
    TypeTree tree;
    MakeTree(object, tree);
    // Neither building the tree nor this remap raises "after": it stays at the 2 left by the two
    // reads. Together they raise "before" by one, from 1 to 2.
    RemapTransfer remap(0, false);
    TransferScriptInstance(remap, object, ScriptingObjectGetClass(object), nullptr);
    EXPECT_EQ(Field<int32_t>(object, "before"), 2);
    EXPECT_EQ(Field<int32_t>(object, "after"), 2);
    // With the second argument true, the remap runs both callbacks, and each counter goes from 2
    // to 3.
    RemapTransfer writeBack(0, true);
    TransferScriptInstance(writeBack, object, ScriptingObjectGetClass(object), nullptr);
    EXPECT_EQ(Field<int32_t>(object, "before"), 3);
    EXPECT_EQ(Field<int32_t>(object, "after"), 3);
}

TEST(ScriptFieldLive, SwappedReaderReversesEveryValue)
{
    ScriptingObjectPtr object = New("Primitives");
    // Lengths and counts are reversed along with the values: 0, 0, 0, 2 is a string of two
    // characters. The characters and single bytes have no order to reverse, and padding still
    // follows the value, as in 0, 'Z', 0, 0.
    const std::vector<uint8_t> data = Bytes({0x01, 0,    0, 0,                   // flag
                                             0,    'Z',  0, 0,                   // letter
                                             0,    0,    0, 7,                   // number
                                             9,    0,    0, 0,                   // small
                                             0x3F, 0xF0, 0, 0, 0,    0,    0, 0, // real 1.0
                                             0,    0,    0, 2, 'h',  'i',  0, 0, // text
                                             0,    0,    0, 0,                   // nothing
                                             0,    0,    0, 1, 0,    0,    0, 4, // numbers
                                             0,    0,    0, 0,                   // bytes
                                             0,    0,    0, 1, 0x12, 0x34, 0, 0, // shorts
                                             0,    0,    0, 0,                   // words
                                             1,    0,    0, 0});                 // kind
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data.data(), data.data() + data.size());
    EXPECT_EQ(Read<SwappedStreamReadTransfer>(memory, object), memory.size());
    EXPECT_EQ(Field<uint16_t>(object, "letter"), 'Z');
    EXPECT_EQ(Field<int32_t>(object, "number"), 7);
    EXPECT_EQ(Field<double>(object, "real"), 1.0);
    EXPECT_EQ(Text(object, "text"), "hi");
    EXPECT_EQ(Elements<int32_t>(Field<ScriptingArrayPtr>(object, "numbers")), (std::vector<int32_t>{4}));
    EXPECT_EQ(Elements<int16_t>(Field<ScriptingArrayPtr>(object, "shorts")), (std::vector<int16_t>{0x1234}));
    EXPECT_EQ(Field<uint8_t>(object, "kind"), 1);
}

TEST(ScriptFieldLive, TypeTreeNodesCarryKindsFlagsAndSizes)
{
    ScriptingObjectPtr object = New("Primitives");
    TypeTree tree;
    MakeTree(object, tree);
    const TypeTreeIterator root = tree.Root();
    // The expected shape of one node. A size of -1 marks a node whose length depends on the data,
    // such as a string or an array.
    struct Case
    {
        const char* path;
        const char* type;
        int32_t size;
        uint32_t metaFlags;
    };
    // The alignment flags mirror the padding in the stream. A string carries the flag on its inner
    // Array node, a byte array on the vector node itself, and an int array carries none, since its
    // elements already fill whole groups of four.
    for (const Case& c :
         {Case{"flag", "UInt8", 1, kMetaFlagScriptBool | kMetaFlagAlignBytes},
          Case{"letter", "UInt16", 2, kMetaFlagScriptChar | kMetaFlagAlignBytes}, Case{"number", "int", 4, 0},
          Case{"real", "double", 8, 0}, Case{"text", "string", -1, 0},
          Case{"text.Array", "Array", -1, kMetaFlagHideInEditor | kMetaFlagAlignBytes},
          Case{"numbers", "vector", -1, 0}, Case{"numbers.Array", "Array", -1, 0},
          Case{"numbers.Array.size", "int", 4, 0}, Case{"numbers.Array.data", "int", 4, 0},
          Case{"bytes", "vector", -1, kMetaFlagAlignBytes}, Case{"bytes.Array.data", "UInt8", 1, 0},
          Case{"words.Array.data", "string", -1, 0}, Case{"kind", "UInt8", 1, kMetaFlagAlignBytes}})
    {
        const TypeTreeIterator node = root.FindChildByPath(c.path);
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_STREQ(node.Type(), c.type) << c.path;
        EXPECT_EQ(node.GetNode().m_ByteSize, c.size) << c.path;
        // Masked on both sides: whether a descendant aligns is not part of this comparison, so
        // "text" can be listed with 0 although its Array child aligns.
        EXPECT_EQ(node.GetNode().m_MetaFlags & ~static_cast<uint32_t>(kMetaFlagAnyChildAligns),
                  c.metaFlags & ~static_cast<uint32_t>(kMetaFlagAnyChildAligns))
            << c.path;
    }
}

// Reads the object from data written for another class, through the stored type tree.
void SafeReadFrom(ScriptingObjectPtr stored, ScriptingObjectPtr object)
{
    // The tree and the bytes must come from the same object, because the reader finds its way
    // through the bytes by this tree.
    TypeTree tree;
    MakeTree(stored, tree);
    const dynamic_array<uint8_t> memory = Write(stored);
    MemoryCacheReader source(memory);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, memory.size(), 0, kMemSerialization).InitRead(source, 0, memory.size());
    SafeReadTransfer::ConversionFunction conversion = nullptr;
    // The root is opened before the fields, which are then looked up among its children. Zero
    // would mean that no root was entered, and going on would look the fields up in the wrong
    // place.
    ASSERT_NE(transfer.BeginTransfer("Base", "MonoBehaviour", &conversion, true), 0);
    TransferScriptInstance(transfer, object, ScriptingObjectGetClass(object), nullptr);
    transfer.EndTransfer();
    // Each node opened during the read must have been closed again.
    EXPECT_EQ(transfer.GetFieldStackDepth(), 0u);
}

TEST(ScriptFieldLive, SafeReadKeepsAbsentValuesButEmptiesAbsentPrimitiveArrays)
{
    ScriptingObjectPtr object = New("Primitives");
    // Keeps the array itself, not its contents: the check below wants the very same object, so a
    // fresh array with equal words would fail.
    ScriptingArrayPtr words = Field<ScriptingArrayPtr>(object, "words");
    ScriptingObjectPtr stored = New("Sparse");
    // The stored class keeps "number" in 16 bits where Primitives has 32. The name matches and the
    // type does not, which leads to the conversion check at the end.
    Field<int16_t>(stored, "number") = 3;
    Field<double>(stored, "real") = -8.0;
    SafeReadFrom(stored, object);
    EXPECT_EQ(Field<double>(object, "real"), -8.0);
    EXPECT_EQ(Text(object, "text"), "hello");
    EXPECT_EQ(Field<ScriptingArrayPtr>(object, "words"), words);
    // Known loss: an absent primitive array replaces the script's default with an empty one.
    EXPECT_EQ(ScriptingArrayLength(Field<ScriptingArrayPtr>(object, "numbers")), 0u);
    // "number" was stored as SInt16: only the registered conversion decides.
    const bool converts =
        GetConversionRegistry() != nullptr && GetConversionRegistry()->Find("SInt16", "int") != nullptr;
    // Without a registered conversion the field keeps its default of 7; with one it takes the
    // stored 3.
    EXPECT_EQ(Field<int32_t>(object, "number"), converts ? 3 : 7);
}

TEST(ScriptFieldLive, ACountTheDataCannotHoldReadsAsEmpty)
{
    ScriptingObjectPtr source = New("Primitives");
    dynamic_array<uint8_t> memory = Write(source);
    // Adds up to 40, the offset of the count in front of "numbers".
    const size_t numbersCount = 16 + 8 + 12 + 4; // behind flag .. small, real, text, nothing
    // At four bytes per int this count asks for almost 8 GB from a buffer of 96 bytes. The reader
    // has to notice this before it allocates.
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(memory.data() + numbersCount, &huge, 4);
    ScriptingObjectPtr target = New("Primitives");
    LogCapture log;
    // The returned position is not compared with the size: after a false count the remaining
    // fields no longer line up with the data.
    Read<StreamReadTransfer>(memory, target);
    EXPECT_EQ(ScriptingArrayLength(Field<ScriptingArrayPtr>(target, "numbers")), 0u);
    EXPECT_GE(log.Count(), 1u);
}

int s_BuilderCalls = 0;
// A builder that adds one more program to a cache while the cache is being filled. The list goes
// into the JSON read slot but is built with the stream read key, so its contents are known.
// Nothing is built if no slot is returned.
void AddJsonStandIn(ScriptingClassHandle klass, SerializationCommandCache& cache, uint8_t&)
{
    ++s_BuilderCalls;
    if (SerializationCommandList* list = AddSerializationCommandSlot(cache, kSerializationKeyJsonRead))
        BuildSerializationCommands({klass, GetCommonScriptingClasses(), 0, kSerializationKeyStreamRead},
                                   *list, false, nullptr);
}

TEST(ScriptFieldLive, ProgramsAreBuiltOncePerClassAndKept)
{
    // Must come before the first Write, because builders run once, when the class's programs are
    // first needed.
    RegisterSerializationCommandBuilder(&AddJsonStandIn);
    MonoScriptCache* cache = GetOrCreateMonoScriptCache(Class("DerivedScript"), nullptr, 0);
    // Holds a reference of the test's own while it inspects the cache; the Release at the end
    // gives it back.
    cache->Retain();
    // Creating the cache builds nothing; the programs appear with the first transfer that needs
    // them.
    EXPECT_EQ(cache->serializationCommands.load(), nullptr);
    ScriptingObjectPtr object = New("DerivedScript");
    Write(object, cache);
    SerializationCommandCache* built = cache->serializationCommands.load();
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->count, 6);
    const SerializationCommandKey keys[] = {1, 3, 6, 0x107, 5, 9};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(built->keys[i], keys[i]);
    // A second transfer must find the same set again: the pointer is unchanged and the builder has
    // still run once.
    Write(object, cache);
    EXPECT_EQ(cache->serializationCommands.load(), built);
    EXPECT_EQ(s_BuilderCalls, 1);
    uint8_t depthReported = 0;
    // A key without a slot gives null and is not built on demand. A null cache gives null as well.
    EXPECT_EQ(GetSerializationCommands(cache, kSerializationKeySwappedStreamRead, depthReported), nullptr);
    // The four are "first" and "second" between the two callbacks, as in the stream read program.
    EXPECT_EQ(GetSerializationCommands(cache, kSerializationKeyJsonRead, depthReported)->commands.size(), 4u);
    EXPECT_EQ(GetSerializationCommands(nullptr, kSerializationKeyStreamRead, depthReported), nullptr);
    UnregisterSerializationCommandBuilder(&AddJsonStandIn);
    cache->Release();
}

// The list's item count, through the managed Count property's own field.
int32_t ListCount(ScriptingObjectPtr list)
{
    return Field<int32_t>(list, "_size");
}

TEST(ScriptFieldLive, ListFieldsMoveTheirItemsAndANullListIsCreatedOnRead)
{
    ScriptingObjectPtr source = New("Lists");
    const dynamic_array<uint8_t> empty = Write(source);
    // A null list is written as count 0, then the two strings.
    EXPECT_EQ(std::vector<uint8_t>(empty.begin(), empty.end()),
              Bytes({0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0, 2, 0, 0, 0, 'y', 'z', 0, 0}));

    // Two ints, 5 and 6, then one string "q" with its length and padding: 24 bytes.
    std::vector<uint8_t> data =
        Bytes({2, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'q', 0, 0, 0});
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data.data(), data.data() + data.size());
    ScriptingObjectPtr target = New("Lists");
    ASSERT_EQ(Field<ScriptingObjectPtr>(target, "ints"), nullptr);
    EXPECT_EQ(Read<StreamReadTransfer>(memory, target), memory.size());
    ScriptingObjectPtr ints = Field<ScriptingObjectPtr>(target, "ints");
    ASSERT_NE(ints, nullptr);
    EXPECT_EQ(ListCount(ints), 2);
    std::vector<int32_t> items = Elements<int32_t>(Field<ScriptingArrayPtr>(ints, "_items"));
    // Elements returns the complete backing array, so this also requires a capacity of exactly
    // two.
    EXPECT_EQ(items, (std::vector<int32_t>{5, 6}));
    ScriptingObjectPtr names = Field<ScriptingObjectPtr>(target, "names");
    // The constructor's two names are replaced by the one in the data, not added to.
    EXPECT_EQ(ListCount(names), 1);

    // The managed side sees the same list.
    ScriptingInvocation count(target, "Count");
    // Runs the script's own Count method, which returns its int boxed. The 2 matches "ints";
    // "names" holds one item.
    ScriptingObjectPtr boxed = count.Invoke();
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(GetScriptingInvocationRuntime().unbox(boxed)), 2);
}

TEST(ScriptFieldLive, ThreadsRacingToBuildAClassProgramShareOneCache)
{
    ScriptingDomainPtr domain = ScriptingDomainGet();
    ScriptingClassHandle klass = Class("Primitives");
    for (int round = 0; round < 20; ++round)
    {
        // A new cache in each round, so both threads meet it before anything is built. The race is
        // over after one build, hence the 20 rounds.
        MonoScriptCache* cache = CreateMonoScriptCache(klass, nullptr, 0);
        std::atomic<int> ready{0};
        const SerializationCommandList* seen[2] = {};
        auto build = [&](int slot)
        {
            // A thread must be attached to the domain before it touches scripting classes. This is
            // done ahead of the barrier, so that the cost of attaching does not pull the two
            // threads apart.
            const uint32_t token = AttachCurrentThreadToScripting(domain);
            ASSERT_NE(token, 0u);
            ++ready;
            // A spinning barrier: neither thread goes on until both have counted themselves in,
            // which makes them ask for the program at nearly the same moment.
            while (ready.load() < 2)
            {
            }
            uint8_t depthReported = 0;
            // Each thread writes its own slot, and the slots are read after both joins, so they
            // need no lock.
            seen[slot] = GetSerializationCommands(cache, kSerializationKeyStreamWrite, depthReported);
            EXPECT_TRUE(DetachCurrentThreadFromScripting());
        };
        std::thread first(build, 0), second(build, 1);
        first.join();
        second.join();
        ASSERT_NE(seen[0], nullptr);
        EXPECT_EQ(seen[0], seen[1]);
        // Both threads must hold the list inside the published set. A thread that built a set of
        // its own and returned a list from it would fail here.
        EXPECT_EQ(seen[0], &cache->serializationCommands.load()->lists[1]);
        // CreateMonoScriptCache already gives the caller a reference, so no Retain is paired with
        // this, unlike the cache from GetOrCreateMonoScriptCache above.
        cache->Release();
    }
}

TEST(ScriptFieldLive, NestedClassesAndStructsExpandInlineWithTheirOwnCallbacks)
{
    EXPECT_EQ(FieldNames("Nested", kSerializationKeyStreamRead),
              (std::vector<std::string>{"inner", "@OnBeforeSerialize", "value", "@OnAfterDeserialize",
                                        "point", "x", "y", "last"}));
    ScriptingObjectPtr source = New("Nested");
    // The constructor leaves "inner" null, as the check on the target below shows, so the source
    // is given an instance to write.
    Field<ScriptingObjectPtr>(source, "inner") = New("Inner");
    const dynamic_array<uint8_t> memory = Write(source);
    // In order: the inner value 4, x 0, y 0 padded to four bytes, and "last" 9. Neither the nested
    // class nor the struct adds bytes of its own.
    EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.end()),
              Bytes({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}));

    std::vector<uint8_t> data = Bytes({6, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    dynamic_array<uint8_t> stored(kMemSerialization);
    stored.assign(data.data(), data.data() + data.size());
    ScriptingObjectPtr target = New("Nested");
    ASSERT_EQ(Field<ScriptingObjectPtr>(target, "inner"), nullptr);
    EXPECT_EQ(Read<StreamReadTransfer>(stored, target), stored.size());
    ScriptingObjectPtr inner = Field<ScriptingObjectPtr>(target, "inner");
    ASSERT_NE(inner, nullptr); // a null nested class gets a new constructed instance
    EXPECT_EQ(Field<int32_t>(inner, "value"), 6);
    // The callback ran on the nested object itself, once.
    EXPECT_EQ(Field<int32_t>(inner, "after"), 1);
    // The struct lies inside the script object, without a header of its own.
    ScriptingClassHandle pointClass =
        ScriptingFieldGetClass(ScriptingClassGetFieldFromName(Class("Nested"), "point"));
    // Used for its address alone; uint8_t is just a byte to point at.
    const char* point = reinterpret_cast<const char*>(&Field<uint8_t>(target, "point"));
    const size_t header = GetScriptingObjectLayout().headerSize;
    int32_t x = 0;
    int16_t y = 0;
    // Field offsets of a value type are counted as if an object header came first. An embedded
    // struct has none, so the header size is taken off again.
    std::memcpy(&x, point + ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(pointClass, "x")) - header,
                4);
    std::memcpy(&y, point + ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(pointClass, "y")) - header,
                2);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(Field<int32_t>(target, "last"), 3);

    TypeTree tree;
    MakeTree(target, tree);
    const TypeTreeIterator node = tree.Root().FindChildByPath("point.y");
    ASSERT_FALSE(node.IsNull());
    EXPECT_STREQ(tree.Root().FindChildByPath("point").Type(), "Point");
    EXPECT_STREQ(node.Type(), "SInt16");
}

TEST(ScriptFieldLive, NestingDeeperThanTheLimitIsDroppedWithOneWarningPerClass)
{
    LogCapture log;
    // A fresh cache, so the programs are certainly built inside this test while the log is being
    // captured.
    MonoScriptCache* cache = CreateMonoScriptCache(Class("Deep.Chain"), nullptr, 0);
    uint8_t depthReported = 0;
    const SerializationCommandList* program =
        GetSerializationCommands(cache, kSerializationKeyStreamWrite, depthReported);
    ASSERT_NE(program, nullptr);
    std::vector<std::string> names;
    for (const SerializationCommand& command : program->commands)
        names.push_back(command.description.name);
    // Eight steps of "next" are kept, from Chain at depth 0 to Level7 at depth 7. "values" in
    // Level8 would be depth 8 and gets no command, while "plain" keeps its place.
    EXPECT_EQ(names, (std::vector<std::string>{"next", "next", "next", "next", "next", "next", "next", "next",
                                               "plain"}));
    const std::string expected =
        "Serialization depth limit 7 exceeded at 'Deep::Level8.values'. There may be an object composition "
        "cycle in "
        "one or more of your serialized classes.\n\nSerialization hierarchy:\n8: Deep::Level8.values\n"
        "7: Deep::Level7.next\n6: Deep::Level6.next\n5: Deep::Level5.next\n4: Deep::Level4.next\n"
        "3: Deep::Level3.next\n2: Deep::Level2.next\n1: Deep::Level1.next\n0: Deep::Chain.next\n";
    EXPECT_EQ(log.CountContaining(expected), 1u);
    // Getting one program fills the set for the class, and several of its lists meet the same
    // limit. The warning must still appear once.
    EXPECT_EQ(log.CountContaining("Serialization depth limit"), 1u);
    cache->Release();
}

TEST(ScriptFieldLive, ArraysOfNestedClassesAndStructsRunTheNestedProgramPerElement)
{
    std::vector<uint8_t> data = Bytes({2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0,   // inners: {7}, {8}
                                       1, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}); // points: {5, 6}
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data.data(), data.data() + data.size());
    ScriptingObjectPtr target = New("NestedArrays");
    EXPECT_EQ(Read<StreamReadTransfer>(memory, target), memory.size());
    ScriptingArrayPtr inners = Field<ScriptingArrayPtr>(target, "inners");
    ASSERT_NE(inners, nullptr);
    ASSERT_EQ(ScriptingArrayLength(inners), 2u);
    EXPECT_EQ(Field<int32_t>(ScriptingArrayGetRef(inners, 0), "value"), 7);
    EXPECT_EQ(Field<int32_t>(ScriptingArrayGetRef(inners, 1), "value"), 8);
    // The nested callback runs for the element it belongs to, so the last element has seen it
    // exactly once.
    EXPECT_EQ(Field<int32_t>(ScriptingArrayGetRef(inners, 1), "after"), 1);
    ScriptingObjectPtr points = Field<ScriptingObjectPtr>(target, "points");
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(ListCount(points), 1);
    // One Point takes 8 bytes in the array: a 4-byte x, a 2-byte y and 2 bytes of padding. The
    // cast to int16_t keeps the low half of the second int, which is y, and drops the padding.
    int32_t point[2] = {};
    std::memcpy(point, ScriptingArrayElementAddress(Field<ScriptingArrayPtr>(points, "_items"), 0, 8), 8);
    EXPECT_EQ(point[0], 5);
    EXPECT_EQ(static_cast<int16_t>(point[1]), 6);

    // Written back the same way.
    const dynamic_array<uint8_t> written = Write(target);
    // Writing what was read must give the same bytes, padding included.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), data);

    TypeTree tree;
    MakeTree(target, tree);
    const TypeTreeIterator element = tree.Root().FindChildByPath("inners.Array.data.value");
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ(tree.Root().FindChildByPath("inners.Array.data").Type(), "Inner");
}
} // namespace

namespace
{
// Inner[] {7, 8, 9} and List<Point> {5, 6}, {1, 2} in the stream layout.
dynamic_array<uint8_t> NestedArraysData()
{
    // Three elements and two points, 36 bytes in all. More than one of each is needed to show that
    // a reader steps correctly from one element to the next.
    const std::vector<uint8_t> data =
        Bytes({3, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data.data(), data.data() + data.size());
    return memory;
}

TEST(ScriptFieldLive, SafeReadOfNestedArraysStepsThroughFixedElementsAndLooksUpTheOthers)
{
    ScriptingObjectPtr stored = New("NestedArrays");
    const dynamic_array<uint8_t> memory = NestedArraysData();
    // Fills the stored object through the plain reader; SafeReadFrom then writes it out again
    // together with its tree.
    ASSERT_EQ(Read<StreamReadTransfer>(memory, stored), memory.size());
    // This tree serves the two checks below, which make sure that both ways of reading elements
    // are really exercised. SafeReadFrom makes its own.
    TypeTree tree;
    MakeTree(stored, tree);
    // Inner's stored element is 4 fixed bytes (read in turn); Point's y is aligned (looked up).
    EXPECT_EQ(tree.Root().FindChildByPath("inners.Array.data").GetNode().m_ByteSize, 4);
    EXPECT_NE(tree.Root().FindChildByPath("points.Array.data.y").GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);

    ScriptingObjectPtr target = New("NestedArrays");
    SafeReadFrom(stored, target);
    ScriptingArrayPtr inners = Field<ScriptingArrayPtr>(target, "inners");
    ASSERT_NE(inners, nullptr);
    ASSERT_EQ(ScriptingArrayLength(inners), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Field<int32_t>(ScriptingArrayGetRef(inners, i), "value"), static_cast<int32_t>(7 + i)) << i;
        // Counted on the target's new elements, so a callback skipped or repeated in the tolerant
        // read shows up here.
        EXPECT_EQ(Field<int32_t>(ScriptingArrayGetRef(inners, i), "after"), 1) << i;
    }
    ScriptingObjectPtr points = Field<ScriptingObjectPtr>(target, "points");
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(ListCount(points), 2);
    // Two points of 8 bytes each: values[0] and values[2] are the x values, and the low halves of
    // values[1] and values[3] are the y values.
    int32_t values[4] = {};
    std::memcpy(values, ScriptingArrayElementAddress(Field<ScriptingArrayPtr>(points, "_items"), 0, 8), 16);
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(static_cast<int16_t>(values[1]), 6);
    EXPECT_EQ(values[2], 1);
    EXPECT_EQ(static_cast<int16_t>(values[3]), 2);
}

// A command's function is a plain function pointer and cannot capture anything, so the recorder
// leaves its result here.
uint32_t s_SeenMetaFlags = 0;
// Stands in the place of a nested field and notes which flags are in force while it runs. It asks
// the context for a RemapTransfer, so it may only be run with that transfer.
void RecordRemapMetaFlags(const SerializationCommand&, SerializationExecutionContext& context)
{
    s_SeenMetaFlags = context.GetTransfer<RemapTransfer>().GetMetaFlags();
}

SerializationCommand RecorderCommand()
{
    SerializationCommand command;
    command.function = &RecordRemapMetaFlags;
    return command;
}

TEST(ScriptFieldLive, RemapPushesTheMetaFlagsOfCompositeFieldsAroundTheirNestedCommands)
{
    // The programs are put together by hand from the functions of the remap table, so that the
    // nested command can be the recorder instead of a real field.
    const SerializationCommandTable& table = *GetSerializationCommandTable(kSerializationKeyRemap);
    constexpr uint32_t kFlags = 0x40;

    // A struct field.
    ScriptingObjectPtr nested = New("Nested");
    SerializationCommand point;
    point.function = table.compositeCommand;
    point.description.name = "point";
    point.description.fieldClass = Class("Point");
    point.description.typeCode = kScriptingTypeValueType;
    point.description.offset = ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(Class("Nested"), "point"));
    point.description.metaFlags = kFlags;
    // Claims the next command in the array as nested in this one. The recorder must therefore
    // directly follow the composite command.
    point.nestedCommandCount = 1;
    const SerializationCommand structProgram[] = {point, RecorderCommand()};

    // An array of classes with one element.
    ScriptingObjectPtr arrays = New("NestedArrays");
    // The elements must exist, or the nested command would have nothing to run on. The data gives
    // "inners" three of them, so the recorder runs repeatedly and the last run is what remains.
    ASSERT_EQ(Read<StreamReadTransfer>(NestedArraysData(), arrays), NestedArraysData().size());
    SerializationCommand inners;
    // The work is shared between two functions: the array command handles the field, and the
    // element callback runs the nested commands on the elements.
    inners.function = table.arrayCommand;
    inners.elementCallback = table.compositeArrayCommand;
    inners.description.name = "inners";
    inners.description.typeCode = kScriptingTypeSZArray;
    inners.description.offset = ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(Class("NestedArrays"), "inners"));
    inners.description.elementClass = Class("Inner");
    inners.description.elementTypeCode = kScriptingTypeClass;
    inners.description.metaFlags = kFlags;
    inners.nestedCommandCount = 1;
    const SerializationCommand arrayProgram[] = {inners, RecorderCommand()};

    struct Case
    {
        const SerializationCommand* program;
        ScriptingObjectPtr object;
        const char* what;
    };
    for (const Case& c : {Case{structProgram, nested, "struct"}, Case{arrayProgram, arrays, "array"}})
    {
        RemapTransfer transfer(0, false);
        ScriptInstanceContext instance;
        instance.object = c.object;
        instance.klass = ScriptingObjectGetClass(c.object);
        // Cleared for each case, so that the flags seen for the struct cannot pass for those of
        // the array.
        s_SeenMetaFlags = 0;
        const size_t depth = transfer.GetMetaFlagDepth();
        // The range covers both commands, although the second is reached through the first.
        ExecuteSerializationCommands(c.program, c.program + 2, transfer, instance);
        EXPECT_EQ(s_SeenMetaFlags, kFlags) << c.what;
        // The flags must be gone again afterwards and the stack as deep as before; a push without
        // its pop would pass these flags on to the next field.
        EXPECT_EQ(transfer.GetMetaFlags(), 0u) << c.what;
        EXPECT_EQ(transfer.GetMetaFlagDepth(), depth) << c.what;
    }
}
} // namespace
} // namespace script_field_live
