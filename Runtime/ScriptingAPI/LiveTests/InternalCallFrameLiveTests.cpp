// The internal-call frame over the real runtime, started as the player starts it: a data folder
// our builder writes, every registration routine the player adds, the root domain binding them.
// A probe assembly calls from managed code as a script does and keeps what a call raised.
#include "Platform/Windows/PlayerMain.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/ApplicationInfo.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/JsonUtilityBindings.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Checks what happens at the border between managed code and engine functions: which names are
// bound, how bad arguments and errors raise, and how strings, lists, wrappers and structs cross. A
// global environment starts the runtime once, and the tests share it together with the names they
// bind. CallProbe runs a method of the probe class, and Raised then fetches and clears what that
// call raised, so it has to come before the next call that may raise. Tests with native functions
// of their own bind them through a table before the first probe call that needs them.
constexpr const char* kProbe = "Assembly - FrameProbe.dll";
std::string s_Root;
std::string s_Data;
FileSystem* s_FileSystem = nullptr;

// Reads s_Data at the time of the call, so its address can be handed to WriteAndOpenLiveDataFolder
// before that function has filled the path in.
core::string DataFolder()
{
    return s_Data.c_str();
}

class FrameEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The registration routines the player executable adds before start-up.
        AddPlatformInternalCallRegistrars();
        // Has to come before the data folder is opened: the root domain binds the routines that
        // are on the list when it starts.
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        EnsurePlayerClassesInitialized();
        // A fatal failure inside the helper would only return from the helper. The wrapper makes
        // SetUp return as well, so the managers are not loaded from a folder that never opened.
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(TemporaryPath("nimbo-icallframe-XXXXXX"),
                                                           FRAME_PROBE_ASSEMBLY_PATH, {}, &DataFolder, s_Root,
                                                           s_Data, s_FileSystem));
        ASSERT_NO_FATAL_FAILURE(LoadLiveGlobalManagers());
    }

    void TearDown() override { CloseLiveDataFolder(s_Root); }
};
// The static initialiser registers the environment before the tests run. The test framework owns
// the object and deletes it.
const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

// The cast is unchecked, so the object must be a string. Going through c_str() ends the text at
// the first zero character, which is why strings holding one are checked by length elsewhere.
std::string Text(ScriptingObjectPtr string)
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str();
}

ScriptingObjectPtr CallProbe(const char* method)
{
    ScriptingInvocation call(kProbe, "", "FrameProbe", method);
    return call.Invoke();
}

// What the last probe call raised ("Class: message"), then forgotten.
std::string Raised()
{
    return Text(CallProbe("TakeRaised"));
}

// Copies four bytes out of the box, so the boxed value must be a 32-bit integer.
int32_t IntResult(ScriptingObjectPtr boxed)
{
    const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
    // Stays in place when the probe returned nothing, and differs from every number the tests
    // expect, so a missing result cannot pass for a real one.
    int32_t value = INT32_MIN;
    if (boxed != nullptr && runtime.unbox != nullptr)
        std::memcpy(&value, runtime.unbox(boxed), sizeof(value));
    return value;
}

// ---- registration -----------------------------------------------------------------------

std::vector<ScriptingInternalCall> s_Recorded;
// The binder is a plain function pointer and can capture nothing, hence the static list it appends
// to.
void Record(const ScriptingInternalCall& call)
{
    s_Recorded.push_back(call);
}

// Every name the player's registration pass binds, in its order.
std::vector<ScriptingInternalCall> RecordRegistrationPass()
{
    // More than one test records a pass; leftovers would make every name look registered twice.
    s_Recorded.clear();
    // While Record is installed the pass only lists the calls. The previous binder is put back
    // straight afterwards, so tests that bind their own tables really bind them.
    ScriptingInternalCallBinder previous = SetScriptingInternalCallBinder(&Record);
    RegisterAllInternalCalls();
    SetScriptingInternalCallBinder(previous);
    return s_Recorded;
}

// Classes whose internal calls the engine assembly declares but no registration routine binds:
// a script calling them gets the runtime's missing-method exception.
const char* const kNeverRegisteredClasses[] = {"NimboEngine.Motion"};

bool NeverRegistered(const std::string& name)
{
    // "NimboEngine.Motion::name" gives "NimboEngine.Motion". The whole class name is compared, so
    // a class whose name merely starts the same way is not matched.
    const std::string klass = name.substr(0, name.find("::"));
    for (const char* never : kNeverRegisteredClasses)
        if (klass == never)
            return true;
    return false;
}

TEST(InternalCallFrame, EveryDeclarationOfTheEngineAssemblyIsRegisteredWithItsParameterCount)
{
    std::map<std::string, int> native;
    // The function that each name was first bound to. A repeated name fails to enter the map above
    // and is then compared with this one: the same address is accepted, another goes on the list
    // of clashes.
    std::map<std::string, const void*> bound;
    std::vector<std::string> twice;
    // Two tables may bind a name to the very same function (the GUI module's style calls, which
    // runtimes without the module take from the native-record table); another function is a clash.
    for (const ScriptingInternalCall& call : RecordRegistrationPass())
        if (!native.emplace(call.name, call.parameterCount).second && bound[call.name] != call.function)
            twice.push_back(call.name);
        else
            bound[call.name] = call.function;
    // Guards against a pass that recorded next to nothing, with which some of the comparisons
    // below would have nothing to find.
    ASSERT_GT(native.size(), 100u);

    ScriptingArrayPtr declared = reinterpret_cast<ScriptingArrayPtr>(CallProbe("EngineInternalCalls"));
    ASSERT_NE(declared, nullptr);
    // A multimap, because a name can be declared more than once; each declaration keeps its own
    // parameter count and is checked separately.
    std::multimap<std::string, int> managed;
    for (size_t i = 0; i < GetScriptingArrayLength(declared); ++i)
    {
        std::istringstream entry(Text(ScriptingArrayGetRef(declared, i)));
        std::string name;
        // An entry that ends after its name leaves this at -1, which no native function has as its
        // count, so it is reported as a mismatch.
        int count = -1;
        entry >> name >> count;
        managed.emplace(name, count);
    }

    // Names are gathered into lists first and checked at the end, so one run reports every
    // difference and not just the first.
    std::vector<std::string> unregistered, undeclared, mismatched, neverRegisteredButBound;
    for (const auto& [name, count] : managed)
    {
        const auto found = native.find(name);
        if (NeverRegistered(name))
        {
            // Keeps the exception list honest: a class on it that gains a binding fails the test
            // until its entry is removed.
            if (found != native.end())
                neverRegisteredButBound.push_back(name);
        }
        else if (found == native.end())
            unregistered.push_back(name);
        else if (found->second != count)
            mismatched.push_back(name + " managed " + std::to_string(count) + " native " + std::to_string(found->second));
    }
    // The opposite direction: a native name with no managed declaration can never be called, and
    // usually means a misspelt name.
    for (const auto& [name, count] : native)
        if (managed.find(name) == managed.end())
            undeclared.push_back(name);

    auto join = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += "\n  " + name;
        return text;
    };
    EXPECT_TRUE(unregistered.empty()) << "declared in NimboEngine.dll, never registered:" << join(unregistered);
    EXPECT_TRUE(undeclared.empty()) << "registered, not declared in NimboEngine.dll:" << join(undeclared);
    EXPECT_TRUE(mismatched.empty()) << "parameter counts differ:" << join(mismatched);
    EXPECT_TRUE(twice.empty()) << "registered twice:" << join(twice);
    EXPECT_TRUE(neverRegisteredButBound.empty()) << "registered though listed as never registered:"
                                                 << join(neverRegisteredButBound);
}

TEST(InternalCallFrame, RegistrationRunsTheCoreFilesFirstAndTheModulesLast)
{
    const std::vector<ScriptingInternalCall> pass = RecordRegistrationPass();
    ASSERT_FALSE(pass.empty());
    size_t count = 0;
    // Fills count too, but only the table's first name is used here. The JSON call below
    // overwrites count, and the rest of the test relies on that second value.
    const ScriptingInternalCall* first = GetApplicationInfoInternalCalls(count);
    EXPECT_STREQ(pass.front().name, first[0].name);
    // The modules' calls close the pass in module order: the JSON module's, then the vehicles
    // module's wheel collider calls, then the cloth module's (the last module with calls).
    const ScriptingInternalCall* module = GetJsonUtilityInternalCalls(count);
    // Searches by name for where the JSON table begins. If the name is absent, at ends up equal to
    // the size of the pass and the bounds check that follows fails.
    size_t at = 0;
    while (at < pass.size() && std::strcmp(pass[at].name, module[0].name) != 0)
        ++at;
    ASSERT_LE(at + count, pass.size());
    // The table must appear as one unbroken run in its own order, with nothing from another table
    // in between.
    for (size_t i = 0; i < count; ++i)
        EXPECT_STREQ(pass[at + i].name, module[i].name);
    ASSERT_LT(at + count, pass.size());
    size_t i = at + count;
    // 27 is the length of the prefix including "::". The loop has no body because it only moves i
    // to the first call of another class.
    for (; i < pass.size() && std::strncmp(pass[i].name, "NimboEngine.WheelCollider::", 27) == 0; ++i)
    {
    }
    EXPECT_GT(i, at + count) << "the wheel collider's calls follow the JSON module's";
    size_t cloth = 0;
    // Everything left must belong to the cloth class, so a module added after it, or one moved,
    // shows up here by name.
    for (; i < pass.size(); ++i, ++cloth)
        EXPECT_EQ(std::strncmp(pass[i].name, "NimboEngine.Cloth::", 19), 0) << pass[i].name;
    EXPECT_EQ(cloth, 42u);
}

// This function and the next return different numbers, so a result tells which of them was
// reached.
int32_t BeforeNullEntry()
{
    return 7;
}
int32_t AfterNullEntry()
{
    return 8;
}

TEST(InternalCallFrame, NamesAfterATableNullEntryAndTheMotionTableAreNeverRegistered)
{
    // An end entry in the middle of the table stops the registration there, so the second name
    // stays unbound although it is in the array.
    const ScriptingInternalCall table[] = {
        SCRIPTING_INTERNAL_CALL_NAMED("FrameProbe::BeforeNullEntry", BeforeNullEntry),
        SCRIPTING_INTERNAL_CALLS_END,
        SCRIPTING_INTERNAL_CALL_NAMED("FrameProbe::AfterNullEntry", AfterNullEntry),
        SCRIPTING_INTERNAL_CALLS_END,
    };
    ScriptingRegisterInternalCalls(table);

    EXPECT_EQ(IntResult(CallProbe("Before")), 7);
    EXPECT_EQ(Raised(), "");
    // The runtime complains about a missing internal call on its own output.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The probe answers -1 when its call raised. That is neither the 8 of the native function nor
    // the INT32_MIN that IntResult gives for no result.
    const int32_t afterResult = IntResult(CallProbe("After"));
    // Fetched before the next probe call, so the two exceptions are not mixed up.
    const std::string after = Raised();
    CallProbe("AverageDuration");
    const std::string motion = Raised();
    // Both captures end before the expectations, so a failure message is printed and not
    // swallowed, and a later test can start a capture of its own.
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(afterResult, -1);
    // rfind with position 0 tests for a prefix; the rest of the message is the runtime's wording
    // and is left open.
    EXPECT_EQ(after.rfind("System.MissingMethodException: ", 0), 0u) << after;
    EXPECT_EQ(motion.rfind("System.MissingMethodException: ", 0), 0u) << motion;
}

// ---- self and argument checks of real bindings --------------------------------------------

TEST(InternalCallFrame, NullAndDestroyedSelfAndMissingArgumentsRaiseWithTheFrameMessages)
{
    struct Case
    {
        const char* probe;
        const char* raised;
    };
    // The text after the class tells which check raised: in these cases it is empty for an engine
    // object used as self, "GetRef" for a record, and "(null)" for a required argument. Matching
    // the whole string therefore also fixes the order of the checks.
    const Case cases[] = {
        {"NullSelf", "System.NullReferenceException: "},
        {"DestroyedSelf", "System.NullReferenceException: "},
        {"ReleasedRecord", "System.NullReferenceException: GetRef"},
        {"NullRequiredArgument", "System.NullReferenceException: (null)"},
        // The missing buffer is reported before the shader without a native object.
        {"NullBufferOnNullShader", "System.NullReferenceException: GetRef"},
    };
    for (const Case& c : cases)
    {
        CallProbe(c.probe);
        EXPECT_EQ(Raised(), c.raised) << c.probe;
    }
}

// ---- exception messages ------------------------------------------------------------------

void RaiseLongArgument()
{
    // 3,000 two-byte characters: 6,000 bytes, cut inside the 2,560th character.
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "\xC3\xA9";
    // 6,000 bytes of text and the terminator, which the copy below takes along through size() + 1.
    char message[6001];
    std::memcpy(message, text.c_str(), text.size() + 1);
    // Passed as an argument to "%s" so that the text is never read as a format string itself.
    RaiseArgumentException("%s", message);
}
void RaiseEngine()
{
    RaiseEngineException("engine says %d", 42);
}

TEST(InternalCallFrame, LongMessagesAreCutOnAWholeCharacterAndEngineRaisesAreNimboExceptions)
{
    const ScriptingInternalCall table[] = {
        SCRIPTING_INTERNAL_CALL_NAMED("FrameProbe::RaiseLongArgument", RaiseLongArgument),
        SCRIPTING_INTERNAL_CALL_NAMED("FrameProbe::RaiseEngine", RaiseEngine),
        SCRIPTING_INTERNAL_CALLS_END,
    };
    ScriptingRegisterInternalCalls(table);

    // The probe keeps the length and the end of the message for separate questions, since Raised
    // gives just the class name for this call.
    const int32_t bytes = IntResult(CallProbe("LongArgumentMessageBytes"));
    EXPECT_EQ(Raised(), "System.ArgumentException");
    EXPECT_LE(bytes, 5119);
    // A cut at 5,119 bytes would keep the first half of the 2,560th character. That half is
    // dropped too, which leaves 2,559 * 2 = 5,118.
    EXPECT_EQ(bytes, 5118); // 2,559 whole characters
    // Half a character at the cut would not come back as a whole one here.
    EXPECT_EQ(Text(CallProbe("LongArgumentMessageEnd")), "\xC3\xA9\xC3\xA9\xC3\xA9");
    CallProbe("Engine");
    EXPECT_EQ(Raised(), "NimboEngine.NimboException: engine says 42");
}

// ---- strings -----------------------------------------------------------------------------

ScriptingStringPtr Echo(ICallString text)
{
    // The text goes from UTF-16 to UTF-8 and back, and the length is passed on explicitly, so a
    // difference in either conversion shows in the result.
    const core::string utf8 = text.ToUTF8();
    return ScriptingStringNewLen(utf8.data(), static_cast<unsigned>(utf8.size()));
}

// Separate from the other helpers because it passes a string argument, which may be null.
ScriptingObjectPtr EchoOf(ScriptingStringPtr text)
{
    ScriptingInvocation call(kProbe, "", "FrameProbe", "EchoOf");
    call.AddStringObject(text);
    return call.Invoke();
}

TEST(InternalCallFrame, StringsCrossToTheEngineAndBackUnchanged)
{
    const ScriptingInternalCall table[] = {
        SCRIPTING_INTERNAL_CALL_NAMED("FrameProbe::Echo", Echo),
        SCRIPTING_INTERNAL_CALLS_END,
    };
    ScriptingRegisterInternalCalls(table);

    // Covers characters of two, three and four bytes in UTF-8; the last one is a surrogate pair,
    // two units, in UTF-16.
    const std::u16string above127 = u"caf\u00E9 \u4E16\u754C \U0001F600";
    // Lengths on both sides of 256, a well longer one and the empty string, so a conversion that
    // treats short and long text differently is tried both ways.
    const std::u16string cases[] = {above127, std::u16string(300, u'a'), std::u16string(256, u'b'),
                                    std::u16string(257, u'c'), u""};
    for (const std::u16string& text : cases)
    {
        ScriptingStringPtr managed = ScriptingStringNewUTF16(reinterpret_cast<const uint16_t*>(text.c_str()));
        ScriptingStringPtr back = reinterpret_cast<ScriptingStringPtr>(EchoOf(managed));
        ASSERT_NE(back, nullptr);
        // Lengths count UTF-16 units, so the first text has 10 and not 9. Fatal, because the next
        // line reads that many units from the returned string.
        ASSERT_EQ(ScriptingStringLength(back), static_cast<int32_t>(text.size()));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ScriptingStringChars(back)), text.size()), text);
    }
    // A call that does not test for null reads a null string as empty.
    ScriptingStringPtr fromNull = reinterpret_cast<ScriptingStringPtr>(EchoOf(nullptr));
    ASSERT_NE(fromNull, nullptr);
    EXPECT_EQ(ScriptingStringLength(fromNull), 0);

    // With a length given, the zero character is kept and counts: 3. Without one, the text ends at
    // it: 1.
    EXPECT_EQ(ScriptingStringLength(ScriptingStringNewLen("a\0b", 3)), 3);
    EXPECT_EQ(ScriptingStringLength(ScriptingStringNew("a\0b")), 1);
}

// ---- managed lists -----------------------------------------------------------------------

ScriptingObjectPtr ProbeWithInt(const char* method, int32_t value)
{
    ScriptingInvocation call(kProbe, "", "FrameProbe", method);
    call.AddInt(value);
    return call.Invoke();
}
ScriptingObjectPtr ProbeWithObject(const char* method, ScriptingObjectPtr value)
{
    ScriptingInvocation call(kProbe, "", "FrameProbe", method);
    call.AddObject(value);
    return call.Invoke();
}

TEST(InternalCallFrame, FillingAManagedListGrowsItsArrayOrKeepsAPresizedOne)
{
    ScriptingClassHandle intClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32");
    ScriptingClassHandle stringClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "String");

    // The value form into a backing array of 2: a new array of 5, size 5, version + 1.
    ScriptingObjectPtr ints = ProbeWithInt("IntList", 2);
    // Looks at the managed list itself and not at a copy: the same object is asked again after the
    // fill and must show the new array, size and version.
    ManagedList intList(ints);
    ASSERT_TRUE(intList.IsValid());
    ScriptingArrayPtr before = intList.GetArray();
    ASSERT_EQ(GetScriptingArrayLength(before), 2u);
    const int32_t version = intList.GetVersion();
    const int32_t values[] = {1, 2, 3, 4, 5};
    // Five values do not fit into two places, so the backing array is replaced by one of exactly
    // five.
    ASSERT_TRUE(FillManagedList(ints, intClass, values, sizeof(int32_t), 5));
    EXPECT_NE(intList.GetArray(), before);
    ASSERT_EQ(GetScriptingArrayLength(intList.GetArray()), 5u);
    EXPECT_EQ(std::memcmp(ScriptingArrayElementAddress(intList.GetArray(), 0, 4), values, sizeof(values)), 0);
    EXPECT_EQ(intList.GetSize(), 5);
    // Goes up once for the whole fill, not once per element. A managed enumerator compares this
    // number and throws when the list changed under it.
    EXPECT_EQ(intList.GetVersion(), version + 1);

    // The object form into a backing array of 8: elements 5 to 7 become null.
    ScriptingObjectPtr strings = ProbeWithInt("StringList", 8);
    ScriptingObjectPtr texts[5];
    for (int i = 0; i < 5; ++i)
        texts[i] = reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(std::to_string(i).c_str()));
    ASSERT_TRUE(FillManagedListWithObjects(strings, stringClass, texts, 5));
    // The probe prints the whole backing array and then the count, so what lies beyond the size
    // can be seen as well.
    EXPECT_EQ(Text(ProbeWithObject("Joined", strings)), "0,1,2,3,4,null,null,null count 5");

    // The pre-sized form writes into the caller's array without growing it.
    ScriptingObjectPtr presized = ProbeWithInt("StringList", 3);
    ManagedList presizedList(presized);
    ScriptingArrayPtr kept = presizedList.GetArray();
    const int32_t presizedVersion = presizedList.GetVersion();
    // Two objects go into an array of three. Unlike the object form above, this one leaves the
    // rest as it was, so "old2" is still there behind a count of 2.
    ASSERT_TRUE(FillPresizedManagedListWithObjects(presized, texts, 2));
    EXPECT_EQ(presizedList.GetArray(), kept);
    EXPECT_EQ(Text(ProbeWithObject("Joined", presized)), "0,1,old2 count 2");
    EXPECT_EQ(presizedList.GetVersion(), presizedVersion + 1);
    // More than the array holds: only what fits, never past its end.
    ASSERT_TRUE(FillPresizedManagedListWithObjects(presized, texts, 5));
    EXPECT_EQ(Text(ProbeWithObject("Joined", presized)), "0,1,2 count 3");

    // A missing list and an object that is not a list are both answered with false, without an
    // exception.
    EXPECT_FALSE(FillManagedList(nullptr, intClass, values, sizeof(int32_t), 5));
    EXPECT_FALSE(FillManagedListWithObjects(reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew("no list")),
                                            stringClass, texts, 5));
}

// ---- arrays of engine strings and empty arrays ----------------------------------------------

TEST(InternalCallFrame, StringVectorsBecomeManagedStringArraysInOrder)
{
    // The third text is given its length, since the plain constructor would stop at the zero
    // character and keep one letter.
    const std::vector<core::string> texts = {core::string("first"), core::string(), core::string("a\0b", 3)};
    ScriptingArrayPtr array = StringVectorToScriptingArray(texts);
    ASSERT_EQ(GetScriptingArrayLength(array), 3u);
    EXPECT_EQ(Text(ScriptingArrayGetRef(array, 0)), "first");
    EXPECT_EQ(Text(ScriptingArrayGetRef(array, 1)), "");
    ScriptingStringPtr third = reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetRef(array, 2));
    // Text would show just "a" here, so the length and the middle character are checked directly.
    ASSERT_EQ(ScriptingStringLength(third), 3);
    EXPECT_EQ(ScriptingStringChars(third)[1], 0);

    // An empty engine list gives an empty managed array, never null.
    ScriptingArrayPtr empty = StringVectorToScriptingArray({});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(empty), 0u);
    ScriptingArrayPtr noObjects = ScriptingObjectsToArray(nullptr, 0, GetScriptingClassForNativeType(TypeOf<GameObject>()));
    ASSERT_NE(noObjects, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(noObjects), 0u);
}

// ---- wrappers -----------------------------------------------------------------------------

struct ProbeRecord
{
    // The handle to the record's wrapper, 0 while there is none. GetOrCreateRecordWrapper fills it
    // in and finds the wrapper again through it; the record does not release it, so the test has
    // to.
    uint32_t wrapperHandle = 0;
    int value = 7;
};

TEST(InternalCallFrame, WrappersAreOnePerObjectAndARecordKeepsItsLiveWrapper)
{
    ScriptingObjectPtr made = ProbeWithObject("NewGameObject", reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew("Once")));
    GameObject* go = ScriptingObjectToNative<GameObject>(made);
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "Once");
    // The object was created from managed code, and asking from the native side must give that
    // same wrapper and not a second one.
    EXPECT_EQ(ScriptingWrapperFor(go), made);
    {
        ScriptingInvocation same(kProbe, "", "FrameProbe", "SameWrapper");
        same.AddObject(made);
        same.AddObject(ScriptingWrapperFor(go));
        ScriptingObjectPtr answer = same.Invoke();
        const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        ASSERT_NE(answer, nullptr);
        // A boxed bool is one byte, so it is read as one; IntResult would copy four.
        EXPECT_EQ(*static_cast<const uint8_t*>(runtime.unbox(answer)), 1);
    }
    DestroyObjectChecked(go, false);
    // The managed wrapper outlives the native object, but its pointer is cleared. A later call
    // through it then finds null and not freed memory.
    EXPECT_EQ(ScriptingObjectHandle(made).GetTargetWord(), 0u);

    ScriptingClassHandle klass = FindScriptingClass(kEngineAssemblyName, "NimboEngine", "Gradient");
    ASSERT_NE(klass, nullptr);
    ProbeRecord record;
    // The cast is there to name the record type, which a bare nullptr could not. No record gives
    // no wrapper.
    EXPECT_EQ(GetOrCreateRecordWrapper(static_cast<ProbeRecord*>(nullptr), klass), nullptr);
    ScriptingObjectPtr wrapper = GetOrCreateRecordWrapper(&record, klass);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ScriptingObjectHandle(wrapper).GetTargetWord(), reinterpret_cast<uintptr_t>(&record));
    // The second request goes through the handle stored in the record and must not create another
    // object.
    EXPECT_EQ(GetOrCreateRecordWrapper(&record, klass), wrapper);
    // The path of a handle whose wrapper was collected is GetOrCreateHandleWrapper's (InvocationLiveTests).
    ScriptingGCHandleFree(record.wrapperHandle);
}

// ---- struct results and struct layouts ---------------------------------------------------

// 12 bytes: back in registers.
Vector3f MakeVector(float y)
{
    Vector3f result = ScriptingStructResult<Vector3f>();
    // With 1.5 passed in the script reads 3.0, so both the argument and the result must have come
    // through intact.
    result.y = y * 2;
    return result;
}
// A query that finds nothing answers the zeroed result.
Vector3f MissingVector()
{
    return ScriptingStructResult<Vector3f>();
}
// 64 bytes: through the hidden result location.
Matrix4x4f MakeMatrix(float last)
{
    Matrix4x4f result = ScriptingStructResult<Matrix4x4f>();
    // The last of the sixteen floats: a result that was cut short or written to the wrong place
    // would not deliver it.
    result[15] = last;
    return result;
}

float FloatResult(ScriptingObjectPtr boxed)
{
    const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
    // Returned when there is no boxed result, so a missing result differs from the 0 that
    // MissingVector should give.
    float value = -1;
    if (boxed != nullptr && runtime.unbox != nullptr)
        std::memcpy(&value, runtime.unbox(boxed), sizeof(value));
    return value;
}

TEST(InternalCallFrame, StructResultsComeBackAsThePlatformReturnsThemAndLayoutsAreChecked)
{
    const ScriptingInternalCall table[] = {
        SCRIPTING_INTERNAL_CALL_NAMED("FrameProbe::MakeVector", MakeVector),
        SCRIPTING_INTERNAL_CALL_NAMED("FrameProbe::MissingVector", MissingVector),
        SCRIPTING_INTERNAL_CALL_NAMED("FrameProbe::MakeMatrix", MakeMatrix),
        SCRIPTING_INTERNAL_CALLS_END,
    };
    ScriptingRegisterInternalCalls(table);
    ScriptingInvocation made(kProbe, "", "FrameProbe", "MadeY");
    made.AddFloat(1.5f);
    EXPECT_EQ(FloatResult(made.Invoke()), 3.0f);
    EXPECT_EQ(FloatResult(CallProbe("MissingX")), 0.0f);
    ScriptingInvocation matrix(kProbe, "", "FrameProbe", "MatrixLast");
    matrix.AddFloat(7.0f);
    EXPECT_EQ(FloatResult(matrix.Invoke()), 7.0f);
    // The hidden result location is not a parameter of the declaration, so it must not be counted;
    // otherwise the comparison with the managed side would be off by one.
    EXPECT_EQ(ScriptingInternalCallParameterCount(&MakeMatrix), 1);

    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "Vector3", sizeof(Vector3f)));
    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "Matrix4x4", sizeof(Matrix4x4f)));
    // Opened after the two matching checks, so the two entries expected below come from the
    // failing ones alone.
    LogCapture log;
    // 12 + 4 = 16 bytes on the engine's side against 12 on the managed side, the two numbers that
    // the message reports.
    EXPECT_FALSE(CheckScriptingStructLayout("NimboEngine", "Vector3", sizeof(Vector3f) + 4));
    EXPECT_FALSE(CheckScriptingStructLayout("NimboEngine", "NoSuchStruct", 4));
    // Fatal, because the next lines read entries 0 and 1.
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].text, "Managed struct NimboEngine.Vector3 has 12 bytes, the engine's has 16");
    EXPECT_EQ(log.Entries()[1].text, "Managed struct NimboEngine.NoSuchStruct is missing from the engine assembly");
}
} // namespace
