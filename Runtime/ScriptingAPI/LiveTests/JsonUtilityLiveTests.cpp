// JsonUtility over the real runtime: a data folder our builder writes (engine assembly, a game
// assembly of test classes), the internal calls bound when the root domain starts, and every
// call made from managed code by a probe class, as a script makes it. A recording device is
// current so that scripts can make textures; a test double of the GUI module names GUIStyle.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/ScriptFieldLiveTestSupport.h"
#include "Runtime/Mono/ScriptNativeBackedFields.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/IMGUIModuleTestSupport.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/JsonUtilityBindings.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"

#include <gtest/gtest.h>

#include <string>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace json_utility_live
{
namespace
{
// Drives JSON conversion by calling static methods of managed probe classes and compares the
// resulting text, field values, object identities and log lines. One environment opens the data
// folder and installs the GUI module and graphics device for all the tests, so managed state
// carries over from one test to the next and the fixture drains it first. The helpers wrap each
// managed call. An exception does not surface in C++: the call gives null or nothing, and the test
// asks for the message afterwards with Raised. Expected values lean on the defaults that the
// managed test classes' constructors set.
constexpr const char* kScripts = "Assembly - Json.dll";
std::string s_Root;
std::string s_Data;
FileSystem* s_FileSystem = nullptr;
StyleClassGUIModule s_GUI;
GraphicsCaps s_Caps;
RecordingGfxDevice* s_Device = nullptr;

// Handed over as a function pointer, so it can capture nothing and reads the static path at the
// moment it is called.
core::string DataFolder()
{
    return s_Data.c_str();
}

// Holds the setup the tests share. The order in SetUp matters: classes can be looked up only once
// the folder is open, and the GUI module and the device are filled in before they are made
// current.
class JsonUtilityEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // A fatal assertion inside a helper returns only from that helper. This wrapper makes it
        // end SetUp as well, so later steps do not run on a half-opened folder.
        ASSERT_NO_FATAL_FAILURE(
            WriteAndOpenLiveDataFolder(TemporaryPath("nimbo-jsonutility-XXXXXX"), JSON_SCRIPTS_ASSEMBLY_PATH,
                                       {{"Holder", "", kScripts}, {"OtherHolder", "", kScripts}}, &DataFolder,
                                       s_Root, s_Data, s_FileSystem));
        ASSERT_NO_FATAL_FAILURE(LoadLiveGlobalManagers());
        // The class is stored and checked before the module is installed, so code that finds the
        // module also finds a usable class in it.
        s_GUI.classes.guiStyle = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "GUIStyle");
        ASSERT_NE(s_GUI.classes.guiStyle, nullptr);
        SetIMGUIModule(&s_GUI);
        // The capabilities are set first because the device's constructor takes them.
        s_Caps.npotSupport = 2;
        s_Caps.maxTextureSize = 4096;
        s_Device = new RecordingGfxDevice(kGfxRendererNull, s_Caps);
        SetCurrentGfxDeviceForThread(s_Device);
    }

    // The current device and the module are unset before the folder closes, and the device object
    // is deleted after it. If SetUp stopped early, s_Device is still null, which delete accepts.
    void TearDown() override
    {
        SetCurrentGfxDeviceForThread(nullptr);
        SetIMGUIModule(nullptr);
        CloseLiveDataFolder(s_Root);
        delete s_Device;
    }
};
// The initializer does the work: it runs during static initialization, so the environment is
// registered before the tests start.
const ::testing::Environment* const s_Environment =
    AddLiveFileEnvironment(__FILE__, new JsonUtilityEnvironment);

// A missing class is a non-fatal failure that prints its name; the caller still receives the null
// handle and carries on.
ScriptingClassHandle Class(const char* name)
{
    ScriptingClassHandle klass = GetScriptingClass(kScripts, "", name);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

// Expects the default constructor to succeed. A class whose constructor throws has to be made
// through FromJson instead, as the ThrowingConstructor check does.
ScriptingObjectPtr New(const char* name)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewWithDefaultConstructor(Class(name), &exception);
    EXPECT_EQ(exception, nullptr);
    return object;
}

ScriptingObjectPtr CallProbe(const char* method)
{
    ScriptingInvocation call(kScripts, "", "JsonProbe", method);
    return call.Invoke();
}

// The cast is unchecked, so the object must be a managed string; ToJson tests for null before it
// comes here. The result is copied into a std::string before the temporary UTF-8 text goes away.
std::string Text(ScriptingObjectPtr string)
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str();
}

// What the last probe call raised ("Class: message", the parameter for a null argument).
std::string Raised()
{
    return Text(CallProbe("TakeRaised"));
}

// Reading empties the log: the callback test reads the calls of a write, then gets only those of
// the read that follows.
std::string Calls()
{
    ScriptingInvocation call(kScripts, "", "CallLog", "Take");
    return Text(call.Invoke());
}

// ToJson as a script calls it; "<null>" when it raised.
std::string ToJson(ScriptingObjectPtr object, bool pretty = false)
{
    ScriptingInvocation call(kScripts, "", "JsonProbe", "ToJson");
    call.AddObject(object);
    call.AddBoolean(pretty);
    ScriptingObjectPtr result = call.Invoke();
    // The marker keeps a raised exception apart from empty text, which is the proper result for a
    // null object.
    return result != nullptr ? Text(result) : "<null>";
}

// A null class is passed on as a null Type, so the managed call itself raises the exception for
// it. The JSON text must not be null here, unlike in Overwrite.
ScriptingObjectPtr FromJson(const char* json, ScriptingClassHandle klass)
{
    ScriptingInvocation call(kScripts, "", "JsonProbe", "FromJson");
    call.AddObject(reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(json)));
    call.AddObject(klass != nullptr ? reinterpret_cast<ScriptingObjectPtr>(ScriptingClassGetSystemType(klass)) : nullptr);
    return call.Invoke();
}

void Overwrite(const char* json, ScriptingObjectPtr target)
{
    ScriptingInvocation call(kScripts, "", "JsonProbe", "FromJsonOverwrite");
    call.AddObject(json != nullptr ? reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(json)) : nullptr);
    call.AddObject(target);
    call.Invoke();
}

// Returns a reference to the field's own slot, so a test can assign through it as well as read,
// for instance to set a nested object to null.
ScriptingObjectPtr& Ref(ScriptingObjectPtr object, const char* name)
{
    return Field<ScriptingObjectPtr>(object, name);
}

// Gives 0 both for a null array and for an empty one. Where the difference matters, the test also
// checks the reference.
size_t Length(ScriptingObjectPtr object, const char* name)
{
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(Ref(object, name));
    return array != nullptr ? ScriptingArrayLength(array) : 0;
}

class JsonUtilityLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both results are dropped on purpose: an exception or callback record left by an earlier
        // test would otherwise show up in this test's first check.
        Raised();
        Calls();
    }
};

TEST_F(JsonUtilityLive, ToJsonWritesTheSerializableFieldsBaseClassFirst)
{
    struct Case
    {
        const char* what;
        ScriptingObjectPtr object;
        const char* compact;
        const char* pretty;
    };
    // Null gives empty text, while an array or a boxed number gives an empty object, and none of
    // them raises. A null in the last column means that the indented form is not compared for that
    // row.
    const Case cases[] = {
        {"null", nullptr, "", ""},
        {"public a, private b, serialized c", New("Members"), R"({"a":5,"c":7})", "{\n    \"a\": 5,\n    \"c\": 7\n}"},
        {"derived class", New("DerivedMembers"), R"({"baseValue":1,"own":2})", nullptr},
        {"no serializable fields", New("NoMembers"), "{}", "{}"},
        {"an array", CallProbe("IntArray"), "{}", "{}"},
        {"a boxed number", CallProbe("Boxed"), "{}", "{}"},
        {"a scriptable object", CallProbe("NewHolder"), R"({"a":4})", nullptr},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ToJson(c.object), c.compact) << c.what;
        if (c.pretty != nullptr)
        {
            EXPECT_EQ(ToJson(c.object, true), c.pretty) << c.what;
        }
        EXPECT_EQ(Raised(), "") << c.what;
    }
}

TEST_F(JsonUtilityLive, EngineTypesAndBadArgumentsRaiseIntoTheScript)
{
    ScriptingObjectPtr texture = CallProbe("NewTexture");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(ToJson(texture), "<null>");
    EXPECT_EQ(Raised(), "System.ArgumentException: JsonUtility.ToJson does not support engine types.");

    struct Case
    {
        const char* json;
        const char* klass;
        std::string raised;
    };
    // Empty text yields null without raising; the other rows yield null with an exception. The
    // parse error is built with GetParseErrorMessage, so the row pins the error code and not its
    // wording. The full stop before the closing quote is part of the expected message.
    const Case cases[] = {
        {"", "Members", ""},
        {"[]", "Members", "System.ArgumentException: JSON must represent an object type."},
        {"{", "Members",
         std::string("System.ArgumentException: JSON parse error: ") + JsonReadTransfer::GetParseErrorMessage(4)},
        {"{}", "AbstractMembers",
         "System.ArgumentException: Cannot deserialize JSON to new instances of type 'AbstractMembers.'"},
        {"{}", "Holder", "System.ArgumentException: Cannot deserialize JSON to new instances of type 'Holder.'"},
        {"{}", nullptr, "System.ArgumentNullException: type"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FromJson(c.json, c.klass != nullptr ? Class(c.klass) : nullptr), nullptr) << c.json;
        EXPECT_EQ(Raised(), c.raised) << c.json << " " << (c.klass ? c.klass : "null");
    }

    // The text has to be non-empty here for the null target to be noticed.
    Overwrite("{}", nullptr);
    EXPECT_EQ(Raised(), "System.ArgumentNullException: objectToOverwrite");
    Overwrite(R"({"a":1})", texture);
    EXPECT_EQ(Raised(), "System.ArgumentException: Engine types cannot be overwritten from JSON outside of the Editor.");
    Overwrite("", nullptr); // empty text returns before the argument is looked at
    EXPECT_EQ(Raised(), "");
}

TEST_F(JsonUtilityLive, FromJsonMakesAnInstanceAndOverwriteChangesOnlyTheNamedMembers)
{
    // The constructor leaves a, b and c at 5, 6 and 7. All three are named in the text, so b still
    // being 6 shows that it was skipped and not merely absent.
    ScriptingObjectPtr made = FromJson(R"({"a":9,"b":1,"c":2})", Class("Members"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Field<int32_t>(made, "a"), 9);
    EXPECT_EQ(Field<int32_t>(made, "b"), 6); // private and not marked: not read
    EXPECT_EQ(Field<int32_t>(made, "c"), 2);

    ScriptingObjectPtr point = FromJson(R"({"x":3})", Class("Point"));
    ASSERT_NE(point, nullptr); // a boxed value
    EXPECT_EQ(Field<int32_t>(point, "x"), 3);
    {
        LogCapture log;
        ScriptingObjectPtr throwing = FromJson(R"({"a":2})", Class("ThrowingConstructor"));
        ASSERT_NE(throwing, nullptr); // the constructor's exception is logged and the instance used
        EXPECT_EQ(Field<int32_t>(throwing, "a"), 2);
        // Checked before HoldsThrowingNested is made, because "nested constructor failed" contains
        // this text too and would satisfy the check by itself.
        EXPECT_TRUE(log.Contains("constructor failed"));
        EXPECT_EQ(Raised(), "");
        ScriptingObjectPtr holds = FromJson(R"({"nested":{"a":3}})", Class("HoldsThrowingNested"));
        ASSERT_NE(holds, nullptr);
        ASSERT_NE(Ref(holds, "nested"), nullptr);
        EXPECT_EQ(Field<int32_t>(Ref(holds, "nested"), "a"), 3);
        EXPECT_TRUE(log.Contains("nested constructor failed"));
    }

    // FromJson refuses to create a Holder, but one that already exists can be overwritten.
    ScriptingObjectPtr holder = CallProbe("NewHolder");
    Overwrite(R"({"a":12})", holder);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Field<int32_t>(holder, "a"), 12);

    ScriptingObjectPtr fields = New("Fields");
    // Taken while nested still holds the constructor's object. The later comparison therefore also
    // shows that the replacement instance has the same default values.
    const std::string before = ToJson(fields);
    ScriptingObjectPtr numbers = Ref(fields, "numbers");
    ScriptingObjectPtr inners = Ref(fields, "inners");
    Ref(fields, "nested") = nullptr;
    Overwrite("{}", fields);
    // Members missing from the text keep the very same array object, and lists and curves that
    // were null stay null.
    EXPECT_EQ(Ref(fields, "numbers"), numbers);
    EXPECT_EQ(Ref(fields, "inners"), inners);
    EXPECT_EQ(Ref(fields, "list"), nullptr);
    EXPECT_EQ(Ref(fields, "innerList"), nullptr);
    EXPECT_EQ(Ref(fields, "curve"), nullptr);
    EXPECT_NE(Ref(fields, "nested"), nullptr); // a null serializable class gets a new instance
    EXPECT_EQ(ToJson(fields), before);

    Overwrite(R"({"numbers":[4,5,6],"list":[1],"filledList":null})", fields);
    ASSERT_EQ(Length(fields, "numbers"), 3u);
    // Index 2 with four bytes per element: the third number.
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingArrayElementAddress(reinterpret_cast<ScriptingArrayPtr>(Ref(fields, "numbers")), 2, 4)), 6);
    EXPECT_NE(Ref(fields, "list"), nullptr);
    // A null in the text turns a filled list into an empty one.
    EXPECT_NE(ToJson(fields).find(R"("list":[1],"filledList":[])"), std::string::npos);
}

TEST_F(JsonUtilityLive, EveryFieldKindRoundTripsInItsJsonForm)
{
    ScriptingObjectPtr fields = New("Fields");
    const std::string text = ToJson(fields);
    // Pieces are searched for one by one, so field order does not matter here. The u64 value,
    // 10000000000, is above the 32-bit limit of 4294967295 and would come out changed if it were
    // cut to 32 bits.
    for (const char* piece : {R"("flag":true)", R"("letter":113)", R"("u64":10000000000)", R"("nothing":"")",
                              R"("kind":9)", R"("v3":{"x":1.0,"y":2.0,"z":3.0})", R"("c32":{"r":1,"g":2,"b":3,"a":4})",
                              R"("holder":{"m_FileID":0,"m_PathID":0})", R"("texts":["a","","c"])",
                              R"("flags":[true,false])", R"("inners":[{"value":7},{"value":7}])",
                              R"("point":{"x":3,"y":4})"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
    EXPECT_EQ(text.find("skipped"), std::string::npos);
    EXPECT_EQ(text.find("table"), std::string::npos);
    EXPECT_NE(text.find(R"("curve":{)"), std::string::npos);
    EXPECT_EQ(Ref(fields, "curve"), nullptr); // written from a default that is not stored
    EXPECT_EQ(Ref(fields, "offset"), nullptr);

    ScriptingObjectPtr copy = FromJson(text.c_str(), Class("Fields"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Raised(), "");
    // Comparing the text of the copy covers every written field at once, including those not
    // listed above.
    EXPECT_EQ(ToJson(copy), text);
    EXPECT_NE(Ref(copy, "curve"), nullptr); // read into a new instance
    EXPECT_EQ(Field<int32_t>(Ref(copy, "style"), "m_RecordVersion"), 1);

    struct Case
    {
        const char* json;
        uint8_t stored;
    };
    // The field is read as a raw byte because the number is not reduced to 0 or 1: 258 is 0x102,
    // and its low byte, 2, is stored. Each case also differs from the value before it, so an
    // overwrite that did nothing would fail.
    for (const Case& c : {Case{R"({"flag":false})", 0}, Case{R"({"flag":1})", 1}, Case{R"({"flag":258})", 2},
                          Case{R"({"flag":true})", 1}})
    {
        Overwrite(c.json, copy);
        EXPECT_EQ(Field<uint8_t>(copy, "flag"), c.stored) << c.json;
    }
}

TEST_F(JsonUtilityLive, ALongEnumFieldIsLeftOutWithOneErrorPerList)
{
    // Capture starts before the class is first converted, so the error logged on the way is
    // counted.
    LogCapture log;
    EXPECT_EQ(ToJson(New("WithLongEnum")), R"({"kept":3})");
    EXPECT_EQ(log.CountContaining("Unsupported enum type 'LongKind' used for field 'skipped' in class 'WithLongEnum'"), 1u);
}

TEST_F(JsonUtilityLive, CallbacksRunOnceInTheirDirectionAroundTheirOwnFields)
{
    for (const char* name : {"Outer", "DerivedOuter"})
    {
        ScriptingObjectPtr outer = New(name);
        ToJson(outer);
        // Writing calls the outer object before the inner one; reading reverses this, so the outer
        // callback runs when its inner object is already filled. DerivedOuter must give the same
        // log, with no second call for the inherited callback.
        EXPECT_EQ(Calls(), "Outer.Before,Inner.Before") << name;
        EXPECT_NE(Ref(outer, "inner"), nullptr) << name;
        Overwrite(R"({"inner":{"value":3},"x":2})", outer);
        EXPECT_EQ(Calls(), "Inner.After,Outer.After") << name;
        EXPECT_EQ(Field<int32_t>(Ref(outer, "inner"), "value"), 3);
    }
}

TEST_F(JsonUtilityLive, ArraysOfSerializableClassesKeepTheirArrayOnlyAtTheSameLength)
{
    ScriptingObjectPtr fields = New("Fields");
    ScriptingArrayPtr inners = reinterpret_cast<ScriptingArrayPtr>(Ref(fields, "inners"));
    ScriptingObjectPtr first = ScriptingArrayGetRef(inners, 0);
    // The constructor makes two elements, so two in the text reuse both the array and its element
    // objects.
    Overwrite(R"({"inners":[{"value":1},{"value":2}]})", fields);
    EXPECT_EQ(reinterpret_cast<ScriptingArrayPtr>(Ref(fields, "inners")), inners);
    EXPECT_EQ(ScriptingArrayGetRef(inners, 0), first);
    EXPECT_EQ(Field<int32_t>(ScriptingArrayGetRef(inners, 1), "value"), 2);

    Overwrite(R"({"inners":[{"value":1},{},{"value":3}],"innerList":[{}],"pointArray":[{"x":5},{"y":6}]})", fields);
    ASSERT_EQ(Length(fields, "inners"), 3u);
    EXPECT_NE(reinterpret_cast<ScriptingArrayPtr>(Ref(fields, "inners")), inners);
    // The old second element held 2. The empty object in the text gives 7, the constructor's
    // default, so the elements of the new array do not carry over old values.
    EXPECT_EQ(Field<int32_t>(ScriptingArrayGetRef(reinterpret_cast<ScriptingArrayPtr>(Ref(fields, "inners")), 1), "value"), 7);
    // Points missing a member get 0 for it: {"x":5} becomes x 5, y 0.
    EXPECT_NE(ToJson(fields).find(R"("innerList":[{"value":7}],"point":{"x":3,"y":4},"pointArray":[{"x":5,"y":0},{"x":0,"y":6}])"),
              std::string::npos);

    // Started only here, so the count covers just the next overwrite: three fields of the wrong
    // kind, one message each.
    LogCapture log;
    Overwrite(R"({"inners":5,"numbers":{},"texts":"a"})", fields);
    EXPECT_EQ(Length(fields, "inners"), 3u);
    EXPECT_EQ(Length(fields, "numbers"), 2u); // other kinds leave every array as it is
    EXPECT_EQ(Length(fields, "texts"), 3u);
    EXPECT_EQ(log.CountContaining("Unexpected node type."), 3u);
    Overwrite(R"({"inners":null})", fields);
    // Unlike a value of the wrong kind, null does replace the array, with an empty one. Length
    // alone could not tell that from a null reference.
    EXPECT_NE(Ref(fields, "inners"), nullptr);
    EXPECT_EQ(Length(fields, "inners"), 0u);
}

TEST_F(JsonUtilityLive, ReferencesReadBackOnlyLiveObjectsTheFieldCanHold)
{
    ScriptingObjectPtr holder = CallProbe("NewHolder");
    ScriptingObjectPtr texture = CallProbe("NewTexture");
    const int32_t id = ScriptingObjectToInstanceID(holder);
    const int32_t textureID = ScriptingObjectToInstanceID(texture);
    // An empty reference is written with ID 0, so a zero here would make the checks below
    // meaningless.
    ASSERT_NE(id, 0);
    ScriptingObjectPtr refs = New("Refs");
    Ref(refs, "holder") = holder;
    const std::string text = ToJson(refs);
    EXPECT_NE(text.find("\"holder\":{\"m_FileID\":" + std::to_string(id) + ",\"m_PathID\":0}"), std::string::npos) << text;

    // The same holder ID goes to a field of its class, one of another class and one that accepts
    // it; the array mixes it with a texture. m_PathID is left out, and the references are read
    // without it.
    const std::string all = "{\"holder\":{\"m_FileID\":" + std::to_string(id) + "},\"other\":{\"m_FileID\":" +
                            std::to_string(id) + "},\"any\":{\"m_FileID\":" + std::to_string(id) +
                            "},\"holders\":[{\"m_FileID\":" + std::to_string(id) + "},{\"m_FileID\":" +
                            std::to_string(textureID) + "}]}";
    ScriptingObjectPtr read = FromJson(all.c_str(), Class("Refs"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Ref(read, "holder"), holder);
    EXPECT_EQ(Ref(read, "other"), nullptr); // another class than the field's
    EXPECT_EQ(Ref(read, "any"), holder);
    ASSERT_EQ(Length(read, "holders"), 2u);
    EXPECT_EQ(ScriptingArrayGetRef(reinterpret_cast<ScriptingArrayPtr>(Ref(read, "holders")), 0), holder);
    // An object of the wrong class leaves null in its slot; the slot itself stays, which is why
    // the length is still 2.
    EXPECT_EQ(ScriptingArrayGetRef(reinterpret_cast<ScriptingArrayPtr>(Ref(read, "holders")), 1), nullptr);

    // A style's backgrounds take only textures, its font only a font (none exists here).
    const std::string style = "{\"style\":{\"m_Normal\":{\"m_Background\":{\"instanceID\":" + std::to_string(textureID) +
                              "}},\"m_Hover\":{\"m_Background\":{\"instanceID\":" + std::to_string(id) +
                              "}},\"m_Font\":{\"instanceID\":" + std::to_string(textureID) + "}}}";
    Overwrite(style.c_str(), read);
    // Fetched after the overwrite, so it shows the native record as the read left it. References
    // refused by type have ID 0 in it.
    const GUIStyle* record = static_cast<const GUIStyle*>(GetNativeRecordAddress(Ref(read, "style")));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_Normal.background.GetInstanceID(), textureID);
    EXPECT_EQ(record->m_Hover.background.GetInstanceID(), 0);
    EXPECT_EQ(record->m_Font.GetInstanceID(), 0);

    ScriptingInvocation destroy(kScripts, "", "JsonProbe", "Destroy");
    destroy.AddObject(holder);
    destroy.Invoke();
    // The text still carries the holder's old ID, and the field pointed to the holder until now,
    // so null shows that the dead ID was looked up and rejected.
    Overwrite(text.c_str(), read);
    EXPECT_EQ(Ref(read, "holder"), nullptr);
}

TEST_F(JsonUtilityLive, TheModuleGivesTheCommandCacheItsJsonProgramsWhileItRuns)
{
    // Builds a new cache on each call, so the keys reflect what is registered at that moment. They
    // are copied out before the cache is destroyed. The last list must hold two commands in both
    // states, matching the two serializable fields of Members.
    auto keys = [] {
        uint8_t depthReported = 0;
        SerializationCommandCache* cache = BuildSerializationCommandCache(Class("Members"), depthReported);
        std::vector<int> found;
        for (int i = 0; i < cache->count; ++i)
            found.push_back(cache->keys[i]);
        EXPECT_EQ(cache->lists[cache->count - 1].commands.size(), 2u);
        DestroySerializationCommandCache(cache);
        return found;
    };
    GetModuleRegistry().initializeCallbacks.Invoke();
    EXPECT_EQ(keys(), (std::vector<int>{1, 3, 6, 0x107, 5, 9, 8}));
    GetModuleRegistry().cleanupCallbacks.Invoke();
    // Cleanup takes away exactly the two trailing keys, 9 and 8; the first five keep their order.
    EXPECT_EQ(keys(), (std::vector<int>{1, 3, 6, 0x107, 5}));
}
} // namespace
} // namespace json_utility_live
