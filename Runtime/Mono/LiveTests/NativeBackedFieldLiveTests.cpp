// Script fields of the native-backed classes (RectOffset, Gradient, AnimationCurve, GUIStyle) over
// the real runtime: a data folder our builder writes (engine assembly, a game assembly of test
// scripts), the records made by the engine's own internal calls (bound when the root domain
// starts), and the GUIStyle class named by a test double of the immediate-mode GUI module.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/ScriptFieldLiveTestSupport.h"
#include "Runtime/Mono/ScriptFieldSerialization.h"
#include "Runtime/Mono/ScriptNativeBackedFields.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/IMGUIModuleTestSupport.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace native_backed_field_live
{
namespace
{
namespace fs = std::filesystem;

// Goes into the folder description and into the class lookups of New and FieldNames, so a change
// here moves all of them together.
constexpr const char* kScripts = "Assembly - NativeBacked.dll";
// The path strings and the file system pointer are handed to WriteAndOpenLiveDataFolder in the
// environment's SetUp and mean nothing before it has run.
std::string s_Root;
std::string s_Data;
FileSystem* s_FileSystem = nullptr;

// Passed by address, so s_Data is read when the function is called. That lets SetUp hand over the
// function and the string in the same call.
core::string DataFolder()
{
    return s_Data.c_str();
}

// Lives as long as the program because SetIMGUIModule is given its address. The first test takes
// the module out and puts this same object back.
StyleClassGUIModule s_GUI;

class NativeBackedEnvironment : public ::testing::Environment
{
public:
    // The steps depend on each other: the folder and managers come first, the style class can be
    // looked up only once its assembly is there, and the module is installed last so that no test
    // meets it without a class.
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // A fatal failure inside a helper returns only from the helper. The macro makes SetUp stop
        // too, instead of going on with a folder that was not opened.
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(
            TemporaryPath("nimbo-native-backed-XXXXXX"), NATIVE_BACKED_ASSEMBLY_PATH,
            {{"NativeBacked", "", kScripts}}, &DataFolder, s_Root, s_Data, s_FileSystem));
        ASSERT_NO_FATAL_FAILURE(LoadLiveGlobalManagers());
        s_GUI.classes.guiStyle = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "GUIStyle");
        ASSERT_NE(s_GUI.classes.guiStyle, nullptr);
        SetIMGUIModule(&s_GUI);
    }

    void TearDown() override
    {
        // The module goes before the folder is closed, since the double holds a class handle that
        // came from the running scripting runtime.
        SetIMGUIModule(nullptr);
        CloseLiveDataFolder(s_Root);
    }
};
// Initialising this constant registers the environment before main starts the tests. Nothing reads
// the constant afterwards.
const ::testing::Environment* const s_Environment =
    AddLiveFileEnvironment(__FILE__, new NativeBackedEnvironment);

// Makes an object of a test script class through its default constructor. EXPECT is used because
// GoogleTest's ASSERT macros need a function that returns void, so a failure is recorded and the
// call goes on.
ScriptingObjectPtr New(const char* name)
{
    ScriptingClassHandle klass = GetScriptingClass(kScripts, "", name);
    EXPECT_NE(klass, nullptr) << name;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewWithDefaultConstructor(klass, &exception);
    EXPECT_EQ(exception, nullptr);
    return object;
}

// Gives the declared class of the field, not the class of the value in it, so it works while the
// field is still null. For an array field this is the array class, from which callers ask the
// element class.
ScriptingClassHandle FieldClass(ScriptingObjectPtr object, const char* name)
{
    return ScriptingFieldGetClass(FieldOf(object, name));
}

// Returns a reference into the native record behind the script object, so an assignment through it
// changes the object itself. R must be the record type of the object's class, because the
// static_cast checks nothing.
template <typename R>
R& RecordOf(ScriptingObjectPtr object)
{
    R* record = static_cast<R*>(GetNativeRecordAddress(object));
    EXPECT_NE(record, nullptr);
    return *record;
}

// A new object of the field's class, made as a script makes it.
ScriptingObjectPtr NewFieldObject(ScriptingClassHandle klass)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewWithDefaultConstructor(klass, &exception);
    EXPECT_EQ(exception, nullptr);
    return object;
}

// An array of the element class of an array field, holding the given objects.
ScriptingArrayPtr NewArray(ScriptingObjectPtr owner, const char* field, const std::vector<ScriptingObjectPtr>& elements)
{
    // The element class is taken from the field's declared array class, so the array fits the
    // field it will be stored in. Elements are references, hence the pointer size.
    ScriptingArrayPtr array = ScriptingArrayNew(ScriptingClassGetElementClass(FieldClass(owner, field)), sizeof(void*),
                                                elements.size());
    // Null entries keep their place: {nullptr, kept} gives an array of length 2 with an empty
    // first slot, which the read and remap tests rely on.
    for (size_t i = 0; i < elements.size(); ++i)
        ScriptingArraySetRef(array, i, elements[i]);
    return array;
}

// Reads a counter kept on the managed side of a style. The tests expect 0 on a new style and 1
// after one read has filled its record, so it shows how often the object was told of a change.
int32_t RecordVersion(ScriptingObjectPtr style)
{
    return Field<int32_t>(style, "m_RecordVersion");
}

// Serializes a bare native record without any script object. Tests join these bytes into the
// expected stream, so they compare the script path with the native one and need no byte layout
// written out by hand. The record is taken by value so that a temporary such as GUIStyle() can be
// passed.
template <typename R>
std::vector<uint8_t> WriteRecord(R record)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer(0);
    transfer.SetupWrite(sink);
    transfer.Transfer(record, "record");
    // Writing has to be completed before the buffer is copied out, or the result could lack the
    // last bytes.
    transfer.CompleteWriting();
    return std::vector<uint8_t>(memory.begin(), memory.end());
}

// Lists, in command order, the fields that take part in one kind of transfer for a class. The key
// selects the transfer, so the same class can give four names for writing and one for remapping.
std::vector<std::string> FieldNames(const char* className, SerializationCommandKey key)
{
    SerializationCommandList list;
    BuildSerializationCommands({GetScriptingClass(kScripts, "", className), GetCommonScriptingClasses(), 0, key}, list,
                               false, nullptr);
    std::vector<std::string> names;
    for (const SerializationCommand& command : list.commands)
        names.push_back(command.description.name);
    return names;
}

// Checks which fields are chosen for each transfer, then the type tree of the array class. Without
// a GUI module there is no style class to compare with, so the style field drops out while the
// other three stay.
TEST(NativeBackedFieldLive, ChoosersKnowTheFourClassesAndStylesOnlyWithTheGUIModule)
{
    EXPECT_EQ(FieldNames("NativeBacked", kSerializationKeyStreamWrite),
              (std::vector<std::string>{"style", "offset", "gradient", "curve"}));
    // Only styles hold references.
    EXPECT_EQ(FieldNames("NativeBacked", kSerializationKeyRemap), std::vector<std::string>{"style"});
    EXPECT_EQ(FieldNames("NativeBackedArrays", kSerializationKeyRemap), std::vector<std::string>{"styles"});
    // The module is absent for exactly one call. It is put back before the result is checked,
    // because the tree below and the later tests need styles again.
    SetIMGUIModule(nullptr);
    const std::vector<std::string> withoutGUI = FieldNames("NativeBacked", kSerializationKeyStreamWrite);
    SetIMGUIModule(&s_GUI);
    EXPECT_EQ(withoutGUI, (std::vector<std::string>{"offset", "gradient", "curve"}));

    TypeTree tree;
    // The arrays of this new object were never filled, yet the tree must still describe their
    // element types down to single fields such as "offsets.Array.data.m_Bottom".
    MakeTree(New("NativeBackedArrays"), tree);
    for (const auto& [path, type] : std::vector<std::pair<const char*, const char*>>{
             {"styles", "vector"}, {"styles.Array.data", "GUIStyle"}, {"styles.Array.data.m_Font", "PPtr<Font>"},
             {"gradients.Array.data", "Gradient"}, {"curves.Array.data.m_Curve", "vector"},
             {"offsets.Array.data", "RectOffset"}, {"offsets.Array.data.m_Bottom", "int"}})
    {
        const TypeTreeIterator node = tree.Root().FindChildByPath(path);
        ASSERT_FALSE(node.IsNull()) << path;
        EXPECT_STREQ(node.Type(), type) << path;
    }
}

// A null field still takes its full place in the stream, so the layout does not depend on which
// fields are set. Writing must not create the missing objects as a side effect.
TEST(NativeBackedFieldLive, NullFieldsWriteDefaultRecordsAndStayNull)
{
    ScriptingObjectPtr object = New("NativeBacked");
    ASSERT_EQ(Field<ScriptingObjectPtr>(object, "style"), nullptr);
    const dynamic_array<uint8_t> memory = Write(object);
    // The parts are joined in the order in which the commands list the fields: style, offset,
    // gradient, curve. A change of field order in the script class would break this comparison.
    std::vector<uint8_t> expected = WriteRecord(GUIStyle());
    for (const std::vector<uint8_t>& part : {WriteRecord(RectOffset()), WriteRecord(Gradient()),
                                             WriteRecord(AnimationCurve())})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.end()), expected);
    // The default style: rich text and stretch width set.
    GUIStyle read;
    // Both flags are first set to the opposite of their defaults, so finding them true afterwards
    // proves that the values came from the stream.
    read.m_RichText = false;
    read.m_StretchWidth = false;
    MemoryCacheReader source(memory);
    StreamReadTransfer transfer(0);
    // The reader gets the whole buffer although only the style is read. That works because the
    // style is the first field and so starts at offset 0.
    transfer.SetupRead(source, 0, memory.size());
    transfer.Transfer(read, "style");
    EXPECT_TRUE(read.m_RichText);
    EXPECT_TRUE(read.m_StretchWidth);
    for (const char* name : {"style", "offset", "gradient", "curve"})
        EXPECT_EQ(Field<ScriptingObjectPtr>(object, name), nullptr) << name;
}

// The target starts with a style object but with null offset, gradient and curve, which covers
// both paths of a read: a null field gets a new object, a held object is filled in place.
TEST(NativeBackedFieldLive, StreamReadsStoreNewObjectsHoldingCopiesOfTheReadRecords)
{
    ScriptingObjectPtr source = New("NativeBacked");
    ScriptingObjectPtr offset = NewFieldObject(FieldClass(source, "offset"));
    RecordOf<RectOffset>(offset) = RectOffset{1, 2, 3, 4};
    Field<ScriptingObjectPtr>(source, "offset") = offset;
    ScriptingObjectPtr style = NewFieldObject(FieldClass(source, "style"));
    RecordOf<GUIStyle>(style).m_Name = "read me";
    RecordOf<GUIStyle>(style).m_FontSize = 17;
    Field<ScriptingObjectPtr>(source, "style") = style;
    ScriptingObjectPtr curve = NewFieldObject(FieldClass(source, "curve"));
    RecordOf<AnimationCurve>(curve).AddKey(Keyframe(0.5f, 2.0f));
    Field<ScriptingObjectPtr>(source, "curve") = curve;
    const dynamic_array<uint8_t> memory = Write(source);

    ScriptingObjectPtr target = New("NativeBacked");
    ScriptingObjectPtr heldStyle = NewFieldObject(FieldClass(source, "style"));
    Field<ScriptingObjectPtr>(target, "style") = heldStyle;
    // The returned count must equal the buffer size. A field that read too little or too much
    // would shift everything behind it and show up here.
    EXPECT_EQ(Read<StreamReadTransfer>(memory, target), memory.size());
    ScriptingObjectPtr readOffset = Field<ScriptingObjectPtr>(target, "offset");
    ASSERT_NE(readOffset, nullptr);
    EXPECT_NE(readOffset, offset);
    EXPECT_EQ(RecordOf<RectOffset>(readOffset), (RectOffset{1, 2, 3, 4}));
    EXPECT_NE(&RecordOf<RectOffset>(readOffset), &RecordOf<RectOffset>(offset)); // copied, never shared
    ASSERT_NE(Field<ScriptingObjectPtr>(target, "curve"), nullptr);
    ASSERT_EQ(RecordOf<AnimationCurve>(Field<ScriptingObjectPtr>(target, "curve")).GetKeyCount(), 1);
    EXPECT_EQ(RecordOf<AnimationCurve>(Field<ScriptingObjectPtr>(target, "curve")).GetKey(0).value, 2.0f);
    // A held style object is kept, filled, and told once.
    EXPECT_EQ(Field<ScriptingObjectPtr>(target, "style"), heldStyle);
    EXPECT_EQ(RecordOf<GUIStyle>(heldStyle).m_Name, "read me");
    EXPECT_EQ(RecordOf<GUIStyle>(heldStyle).m_FontSize, 17);
    EXPECT_EQ(RecordVersion(heldStyle), 1);
    // The source style was only written, and writing must not count as a change.
    EXPECT_EQ(RecordVersion(style), 0);
}

// Renames the node in the stored tree and leaves the stored bytes as they are. The tolerant read
// matches by name, finds no "m_RichText" and treats the field as absent.
void DropStoredRichText(TypeTree& tree)
{
    const TypeTreeIterator node = tree.Root().FindChildByPath("style.m_RichText");
    ASSERT_FALSE(node.IsNull());
    tree.GetNode(node.GetIndex()).m_NameOffset = tree.AddString("m_Gone");
}

// Separates two kinds of absence. A style stored without one of its members takes that member's
// default, whereas an object stored without any style leaves the target's style untouched.
TEST(NativeBackedFieldLive, TolerantReadsStartFromDefaultsAndLeaveAbsentFieldsAlone)
{
    ScriptingObjectPtr stored = New("NativeBacked");
    ScriptingObjectPtr storedStyle = NewFieldObject(FieldClass(stored, "style"));
    RecordOf<GUIStyle>(storedStyle).m_RichText = false;
    RecordOf<GUIStyle>(storedStyle).m_FontSize = 11;
    Field<ScriptingObjectPtr>(stored, "style") = storedStyle;

    // The stored style lacks "m_RichText": the default (true), not what the object held.
    ScriptingObjectPtr object = New("NativeBacked");
    ScriptingObjectPtr held = NewFieldObject(FieldClass(object, "style"));
    // Both the stored and the held style say false, so the true found after the read can come only
    // from the default record. The font size of 11 shows that the members still present are read
    // as usual.
    RecordOf<GUIStyle>(held).m_RichText = false;
    Field<ScriptingObjectPtr>(object, "style") = held;
    ASSERT_NO_FATAL_FAILURE(SafeReadFrom(stored, object, &DropStoredRichText));
    EXPECT_EQ(Field<ScriptingObjectPtr>(object, "style"), held);
    EXPECT_TRUE(RecordOf<GUIStyle>(held).m_RichText);
    EXPECT_EQ(RecordOf<GUIStyle>(held).m_FontSize, 11);
    EXPECT_EQ(RecordVersion(held), 1);
    ASSERT_NE(Field<ScriptingObjectPtr>(object, "gradient"), nullptr); // stored, so read

    // No stored style at all: the field, its object and its record stay; no callback.
    ScriptingObjectPtr untouched = NewFieldObject(FieldClass(object, "style"));
    RecordOf<GUIStyle>(untouched).m_FontSize = 9;
    // A fresh style replaces the one already read, so its version starts at 0 and any notification
    // by the next read would be visible.
    Field<ScriptingObjectPtr>(object, "style") = untouched;
    ASSERT_NO_FATAL_FAILURE(SafeReadFrom(New("NativeBackedWithoutStyle"), object));
    EXPECT_EQ(Field<ScriptingObjectPtr>(object, "style"), untouched);
    EXPECT_EQ(RecordOf<GUIStyle>(untouched).m_FontSize, 9);
    EXPECT_EQ(RecordVersion(untouched), 0);
}

// Covers both lengths in one read. Two styles are read into an array of two, which is kept; three
// curves are read into a field holding five, which gets a new array.
TEST(NativeBackedFieldLive, ArrayReadsReuseAnArrayOfTheReadLengthAndFillItsNullElements)
{
    ScriptingObjectPtr source = New("NativeBackedArrays");
    ScriptingClassHandle styleClass = ScriptingClassGetElementClass(FieldClass(source, "styles"));
    std::vector<ScriptingObjectPtr> written{NewFieldObject(styleClass), NewFieldObject(styleClass)};
    RecordOf<GUIStyle>(written[0]).m_Name = "one";
    RecordOf<GUIStyle>(written[1]).m_Name = "two";
    Field<ScriptingArrayPtr>(source, "styles") = NewArray(source, "styles", written);
    ScriptingClassHandle curveClass = ScriptingClassGetElementClass(FieldClass(source, "curves"));
    // The null in the middle is written as a default curve, so the reader cannot tell it from a
    // real one and makes an object for it.
    std::vector<ScriptingObjectPtr> curves{NewFieldObject(curveClass), nullptr, NewFieldObject(curveClass)};
    RecordOf<AnimationCurve>(curves[2]).AddKey(Keyframe(1.0f, 3.0f));
    Field<ScriptingArrayPtr>(source, "curves") = NewArray(source, "curves", curves);
    const dynamic_array<uint8_t> memory = Write(source);

    ScriptingObjectPtr target = New("NativeBackedArrays");
    ScriptingObjectPtr kept = NewFieldObject(styleClass);
    ScriptingArrayPtr styles = NewArray(target, "styles", {nullptr, kept});
    Field<ScriptingArrayPtr>(target, "styles") = styles;
    std::vector<ScriptingObjectPtr> fiveCurves;
    for (int i = 0; i < 5; ++i)
        fiveCurves.push_back(NewFieldObject(curveClass));
    ScriptingArrayPtr five = NewArray(target, "curves", fiveCurves);
    Field<ScriptingArrayPtr>(target, "curves") = five;
    EXPECT_EQ(Read<StreamReadTransfer>(memory, target), memory.size());

    EXPECT_EQ(Field<ScriptingArrayPtr>(target, "styles"), styles);
    ScriptingObjectPtr made = ScriptingArrayGetRef(styles, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ScriptingArrayGetRef(styles, 1), kept);
    EXPECT_EQ(RecordOf<GUIStyle>(made).m_Name, "one");
    EXPECT_EQ(RecordOf<GUIStyle>(kept).m_Name, "two");
    EXPECT_EQ(RecordVersion(made), 1);
    EXPECT_EQ(RecordVersion(kept), 1);

    ScriptingArrayPtr readCurves = Field<ScriptingArrayPtr>(target, "curves");
    ASSERT_NE(readCurves, five);
    ASSERT_EQ(ScriptingArrayLength(readCurves), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        ScriptingObjectPtr element = ScriptingArrayGetRef(readCurves, i);
        ASSERT_NE(element, nullptr) << i;
        // None of the five old curves may turn up in the new array: its elements are new objects,
        // not ones moved over. Only index 2 had a key, so the key counts must be 0, 0 and 1.
        EXPECT_EQ(std::find(fiveCurves.begin(), fiveCurves.end(), element), fiveCurves.end()) << i;
        EXPECT_EQ(RecordOf<AnimationCurve>(element).GetKeyCount(), i == 2 ? 1 : 0) << i;
    }
}

TEST(NativeBackedFieldLive, ArrayWritesGiveNullElementsTheDefaultRecord)
{
    ScriptingObjectPtr object = New("NativeBackedArrays");
    ScriptingClassHandle gradientClass = ScriptingClassGetElementClass(FieldClass(object, "gradients"));
    ScriptingObjectPtr gradient = NewFieldObject(gradientClass);
    Gradient::ColorKey keys[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f},
                                  {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    RecordOf<Gradient>(gradient).SetColorKeys(keys, 3);
    ScriptingArrayPtr gradients = NewArray(object, "gradients", {gradient, nullptr});
    Field<ScriptingArrayPtr>(object, "gradients") = gradients;
    const dynamic_array<uint8_t> memory = Write(object);

    // styles: count 0; gradients: count 2, the record, a default gradient; then the rest empty.
    std::vector<uint8_t> expected{0, 0, 0, 0, 2, 0, 0, 0};
    for (const std::vector<uint8_t>& part : {WriteRecord(RecordOf<Gradient>(gradient)), WriteRecord(Gradient())})
        expected.insert(expected.end(), part.begin(), part.end());
    // Adds the zero counts of the two arrays that were left empty, curves and offsets, at four
    // bytes each.
    expected.resize(expected.size() + 8, 0);
    EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.end()), expected);
    EXPECT_EQ(ScriptingArrayGetRef(gradients, 1), nullptr);
}

// Counts every question, including those for a null reference, so the total shows how many
// references were visited. Zero stays zero and any other id moves up by one, for example 40 to 41,
// which makes a remapped reference easy to recognise.
class CountingRemap final : public IdRemapFunctor
{
public:
    InstanceID RemapInstanceID(InstanceID oldID, uint32_t) override
    {
        ++asked;
        return oldID == 0 ? 0 : oldID + 1;
    }
    int asked = 0;
};

// Remapping visits styles only, but it still has to fill null ones, because their references are
// visited like those of a real style. The existing array and the existing style must be changed in
// place.
TEST(NativeBackedFieldLive, RemapFillsNullStylesWithNewDefaultStyles)
{
    ScriptingObjectPtr object = New("NativeBacked");
    ScriptingObjectPtr arrays = New("NativeBackedArrays");
    ScriptingClassHandle styleClass = ScriptingClassGetElementClass(FieldClass(arrays, "styles"));
    ScriptingObjectPtr style = NewFieldObject(styleClass);
    RecordOf<GUIStyle>(style).m_Font.SetInstanceID(40);
    RecordOf<GUIStyle>(style).m_Hover.background.SetInstanceID(20);
    // Null elements stand on both sides of the real style, which shows that filling one slot
    // neither replaces nor skips its neighbours.
    ScriptingArrayPtr styles = NewArray(arrays, "styles", {nullptr, style, nullptr});
    Field<ScriptingArrayPtr>(arrays, "styles") = styles;

    CountingRemap functor;
    RemapTransfer remap(0, true);
    remap.SetFunctor(&functor);
    TransferScriptInstance(remap, arrays, ScriptingObjectGetClass(arrays), nullptr);
    TransferScriptInstance(remap, object, ScriptingObjectGetClass(object), nullptr);
    // Nine references per style: three elements and the single field.
    EXPECT_EQ(functor.asked, 4 * 9);
    EXPECT_EQ(Field<ScriptingArrayPtr>(arrays, "styles"), styles);
    EXPECT_EQ(ScriptingArrayGetRef(styles, 1), style);
    EXPECT_EQ(RecordOf<GUIStyle>(style).m_Font.GetInstanceID(), 41);
    EXPECT_EQ(RecordOf<GUIStyle>(style).m_Hover.background.GetInstanceID(), 21);
    // Kept as the references-only pass does it: null styles come back as new default styles.
    for (ScriptingObjectPtr made : {ScriptingArrayGetRef(styles, 0), ScriptingArrayGetRef(styles, 2),
                                    Field<ScriptingObjectPtr>(object, "style")})
    {
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(RecordOf<GUIStyle>(made).m_RichText);
        EXPECT_TRUE(RecordOf<GUIStyle>(made).m_Font.IsNull());
        // Objects made during a remap are not told of a change, unlike the ones a read fills.
        EXPECT_EQ(RecordVersion(made), 0);
    }
    // Each null slot gets a style of its own. A shared one would let a later change to one element
    // alter the other.
    EXPECT_NE(ScriptingArrayGetRef(styles, 0), ScriptingArrayGetRef(styles, 2));
}
} // namespace
} // namespace native_backed_field_live
