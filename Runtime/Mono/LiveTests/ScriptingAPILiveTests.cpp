// The scripting runtime layer over the real runtime, started once for this process from a data
// folder laid out as a player ships it, with the test assembly standing in for the engine's.
#include "Runtime/Mono/ScriptingAPI.h"

#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingErrorDetails.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

ScriptingFunctionTable& Runtime()
{
    return GetScriptingFunctionTable();
}

ScriptingImagePtr s_ProbeImage = nullptr;
std::string s_Root;
bool s_Loaded = false;
std::vector<ScriptingExceptionPtr> s_LoggedExceptions;

// Counting forwarders put on single table entries.
int s_ToUTF8Calls = 0;
int s_FreeCalls = 0;
decltype(ScriptingFunctionTable::mono_string_to_utf8) s_ToUTF8 = nullptr;
decltype(ScriptingFunctionTable::g_free) s_Free = nullptr;
decltype(ScriptingFunctionTable::mono_string_new_wrapper) s_NewWrapper = nullptr;
decltype(ScriptingFunctionTable::mono_string_new_len) s_NewLen = nullptr;
decltype(ScriptingFunctionTable::mono_string_from_utf16) s_FromUTF16 = nullptr;

extern "C" {
char* CountingToUTF8(MonoString* string)
{
    ++s_ToUTF8Calls;
    return s_ToUTF8(string);
}
void CountingFree(void* pointer)
{
    ++s_FreeCalls;
    s_Free(pointer);
}
// Answers null for any text but the empty one, as for text the runtime cannot convert.
MonoString* RefusingNewWrapper(const char* text)
{
    return text[0] == '\0' ? s_NewWrapper(text) : nullptr;
}
MonoString* RefusingNewLen(MonoDomain*, const char*, unsigned int)
{
    return nullptr;
}
MonoString* RefusingFromUTF16(mono_unichar2*)
{
    return nullptr;
}
}

ScriptingMethodHandle FindInProbe(const char*, const char* classNamespace, const char* className, const char* methodName)
{
    MonoClass* klass = Runtime().mono_class_from_name(reinterpret_cast<MonoImage*>(s_ProbeImage), classNamespace, className);
    return ScriptingMethodHandleFromMethod(
        klass ? reinterpret_cast<ScriptingMethodPtr>(Runtime().mono_class_get_method_from_name(klass, methodName, -1))
              : nullptr);
}

// The internal call behind ApiProbe.Raiser.Raise. The managed text is copied to the stack and
// its engine string released before raising: the raise skips this frame's destructors.
void RaiseFromManaged(int kind, ScriptingStringPtr managed)
{
    char text[8192];
    {
        const core::string message = ScriptingStringToUTF8(managed);
        std::snprintf(text, sizeof(text), "%s", message.c_str());
    }
    int marker = 1;
    switch (kind)
    {
    case 0: RaiseNullReferenceException();
    case 1: RaiseArgumentException("%s", text);
    case 2: RaiseIndexOutOfRangeException("%s", text);
    case 3: RaiseInvalidOperationException("%s", text);
    case 4: RaiseInvalidCastException("%s", text);
    case 5: RaiseEngineException("%s", text);
    case 6: RaiseArgumentNullException(text);
    case 7: RaiseNullReferenceIfNull(&marker); return;
    case 8: RaiseNullReferenceIfNull(nullptr); return;
    case 9: RaiseNullReferenceExceptionFormat("%s", text);
    }
}

// One runtime for the process, whatever the suites that run.
class LiveRuntimeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string pattern = TemporaryPath("nimbo-api-runtime-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_Root = pattern;
        const std::string data = s_Root + "/Game_Data";
        fs::create_directories(data + "/Managed/mono/4.5");
        fs::create_directories(data + "/Mono/etc");
        fs::copy_file(MONO_CORLIB_PATH, data + "/Managed/mono/4.5/mscorlib.dll");
        fs::copy_file(API_PROBE_ASSEMBLY_PATH, data + "/Managed/ApiProbe.dll");
        fs::copy_file(MONO_SHIM_PATH, data + "/Mono/mono.dll");

        SetScriptingErrorDetailsAppender([](const char* text) { std::fprintf(stderr, "%s\n", text); });
        testing::internal::CaptureStdout();
        s_Loaded = LoadScriptingRuntime({(data + "/Managed").c_str(), (data + "/Mono").c_str()},
                                        (data + "/Mono/etc").c_str(), (data + "/Mono/mono.dll").c_str());
        testing::internal::GetCapturedStdout();
        if (!s_Loaded)
            return;
        MonoAssembly* assembly =
            Runtime().mono_domain_assembly_open(Runtime().mono_domain_get(), (data + "/Managed/ApiProbe.dll").c_str());
        ASSERT_NE(assembly, nullptr);
        s_ProbeImage = reinterpret_cast<ScriptingImagePtr>(Runtime().mono_assembly_get_image(assembly));
        ScriptingAddInternalCall("ApiProbe.Raiser::Raise", reinterpret_cast<const void*>(&RaiseFromManaged));

        GetMonoManagerRuntime().exists = true;
        GetMonoManagerRuntime().getAssemblyImage = [](int index) { return index == 0 ? s_ProbeImage : nullptr; };
        GetScriptingInvocationRuntime().findMethodInAssembly = &FindInProbe;
        GetScriptingInvocationRuntime().logException = [](ScriptingExceptionPtr e, int32_t, const char*) {
            s_LoggedExceptions.push_back(e);
        };
    }

    void TearDown() override
    {
        GetScriptingInvocationRuntime() = {};
        GetMonoManagerRuntime() = {};
        if (IsScriptingRuntimeLoaded())
        {
            ShutdownScriptingRuntime();
            UnloadScriptingRuntime();
        }
        SetScriptingErrorDetailsAppender(nullptr);
        fs::remove_all(s_Root);
    }

};
const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new LiveRuntimeEnvironment);

class ScriptingAPILive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_Loaded);
        ASSERT_TRUE(GetScriptingObjectLayout().measured);
        s_LoggedExceptions.clear();
    }

    static ScriptingClassHandle Probe(const char* nameSpace, const char* name)
    {
        ScriptingClassHandle klass = ScriptingClassFromName(s_ProbeImage, nameSpace, name);
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }
    static ScriptingClassHandle Corlib(const char* nameSpace, const char* name)
    {
        return ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, name);
    }

    // A static method of the probe, invoked; a thrown exception fails the test.
    static ScriptingObjectPtr Call(const char* className, const char* method, std::vector<void*> arguments)
    {
        ScriptingMethodHandle handle = ScriptingFindMethod(Probe("ApiProbe", className), method,
                                                           static_cast<int>(arguments.size()), 0);
        EXPECT_FALSE(handle.IsNull()) << method;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = ScriptingRuntimeInvoke(handle, nullptr, arguments.data(), &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    static std::string CallForText(const char* className, const char* method, std::vector<void*> arguments)
    {
        ScriptingObjectPtr result = Call(className, method, arguments);
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str();
    }
    static int CallForInt(const char* className, const char* method, std::vector<void*> arguments = {})
    {
        ScriptingObjectPtr result = Call(className, method, arguments);
        return result ? *static_cast<int*>(Runtime().mono_object_unbox(Mo(result))) : -1;
    }
    static MonoObject* Mo(ScriptingObjectPtr object) { return reinterpret_cast<MonoObject*>(object); }
    static ScriptingStringPtr Text(const std::string& text) { return ScriptingStringNew(text.c_str()); }

};

TEST_F(ScriptingAPILive, StringsConvertToUTF8WithoutTheRuntimeOnlyWhenShortAndASCII)
{
    s_ToUTF8 = Runtime().mono_string_to_utf8;
    s_Free = Runtime().g_free;
    Runtime().mono_string_to_utf8 = &CountingToUTF8;
    Runtime().g_free = &CountingFree;
    struct Case
    {
        std::string text;
        int runtimeCalls;
    } cases[] = {
        {std::string(256, 'a'), 0},
        {std::string(257, 'b'), 1},
        {"caf\xC3\xA9", 1},
        {std::string(255, 'c') + "\x7F", 0},
        {"", 0},
    };
    for (const Case& c : cases)
    {
        ScriptingStringPtr string = Text(c.text);
        s_ToUTF8Calls = 0;
        s_FreeCalls = 0;
        const core::string converted = ScriptingStringToUTF8(string);
        EXPECT_EQ(std::string(converted.c_str(), converted.size()), c.text);
        EXPECT_EQ(s_ToUTF8Calls, c.runtimeCalls) << c.text.size();
        EXPECT_EQ(s_FreeCalls, c.runtimeCalls) << c.text.size();
        // The lower libraries' entry point reaches the same conversion.
        EXPECT_EQ(ICallString{string}.ToUTF8(), converted);
    }
    Runtime().mono_string_to_utf8 = s_ToUTF8;
    Runtime().g_free = s_Free;
    EXPECT_EQ(ScriptingStringToUTF8(nullptr), "");
    EXPECT_EQ(ICallString{nullptr}.ToUTF8(), "");
}

TEST_F(ScriptingAPILive, StringLayoutIsReadWhereTheRuntimePutsIt)
{
    ScriptingStringPtr string = Text("layout");
    const ICallString argument{string};
    ASSERT_EQ(argument.GetLength(), 6);
    EXPECT_EQ(argument.GetChars()[0], 'l');
    EXPECT_EQ(argument.GetChars()[5], 't');
    mono_unichar2* units = Runtime().mono_string_to_utf16(reinterpret_cast<MonoString*>(string));
    EXPECT_EQ(std::memcmp(units, argument.GetChars(), 6 * sizeof(uint16_t)), 0);
    Runtime().g_free(units);
    EXPECT_EQ(ScriptingObjectHandle(reinterpret_cast<ScriptingObjectPtr>(string)).GetTargetWord() & 0xFFFFFFFFu, 6u);
}

TEST_F(ScriptingAPILive, StringCreationNeverAnswersNull)
{
    s_NewWrapper = Runtime().mono_string_new_wrapper;
    s_NewLen = Runtime().mono_string_new_len;
    s_FromUTF16 = Runtime().mono_string_from_utf16;
    EXPECT_EQ(ScriptingStringToUTF8(ScriptingStringNewLen("abcdef", 3)), "abc");
    const uint16_t wide[] = {'h', 'i', 0};
    EXPECT_EQ(ScriptingStringToUTF8(ScriptingStringNewUTF16(wide)), "hi");

    Runtime().mono_string_new_wrapper = &RefusingNewWrapper;
    Runtime().mono_string_new_len = &RefusingNewLen;
    Runtime().mono_string_from_utf16 = &RefusingFromUTF16;
    ScriptingStringPtr made[] = {ScriptingStringNew("text"), ScriptingStringNewLen("text", 4), ScriptingStringNewUTF16(wide),
                                 ScriptingStringFromUTF16(wide)};
    Runtime().mono_string_new_wrapper = s_NewWrapper;
    Runtime().mono_string_new_len = s_NewLen;
    Runtime().mono_string_from_utf16 = s_FromUTF16;
    for (ScriptingStringPtr string : made)
    {
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(ICallString{string}.GetLength(), 0);
    }
}

TEST_F(ScriptingAPILive, MethodLookupFollowsCountFlagsAndParents)
{
    ScriptingClassHandle derived = Probe("ApiProbe", "Derived");
    ScriptingClassHandle kinds = Probe("ApiProbe", "Kinds");

    const ScriptingMethodHandle inherited = ScriptingFindMethod(derived, "Pair", 2, 0);
    ASSERT_FALSE(inherited.IsNull());
    EXPECT_EQ(ScriptingMethodGetClass(inherited), Probe("ApiProbe", "Base"));
    EXPECT_TRUE(ScriptingMethodIsInstance(inherited));
    EXPECT_TRUE(ScriptingFindMethod(derived, "Pair", 2, kScriptingFindDontSearchParents).IsNull());
    EXPECT_EQ(ScriptingMethodGetClass(ScriptingFindMethodByName(derived, "Pair", -1)), derived);
    EXPECT_TRUE(ScriptingFindMethod(derived, nullptr, -1, 0).IsNull());
    EXPECT_TRUE(ScriptingFindMethod(derived, "pair", -1, 0).IsNull());

    struct Case
    {
        const char* name;
        int flags;
        bool instance;
        int parameters;
    } cases[] = {
        {"M", 0, false, 0},
        {"M", kScriptingFindInstanceOnly, true, 1},
        {"N", 0, true, 0},
        {"N", kScriptingFindStaticOnly, false, 1},
        {"P", 0, true, 1},
        {"P", kScriptingFindNoParameters, false, 0},
    };
    for (const Case& c : cases)
    {
        const ScriptingMethodHandle found = ScriptingFindMethod(kinds, c.name, -1, c.flags);
        ASSERT_FALSE(found.IsNull()) << c.name << c.flags;
        EXPECT_EQ(ScriptingMethodIsInstance(found), c.instance) << c.name << c.flags;
        EXPECT_EQ(ScriptingMethodGetParamCount(found), c.parameters) << c.name << c.flags;
    }
    EXPECT_TRUE(ScriptingFindMethod(kinds, "M", 1, kScriptingFindStaticOnly).IsNull());

    EXPECT_TRUE(ScriptingFindMethod(Probe("ApiProbe", "GenericOnly"), "G", -1, 0).IsNull());

    EXPECT_EQ(ScriptingMethodGetParamType(inherited, -1), nullptr);
    EXPECT_EQ(ScriptingMethodGetParamType(inherited, 2), nullptr);
    ScriptingRuntimeTypePtr second = ScriptingMethodGetParamType(inherited, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ScriptingClassFromType(second), Corlib("System", "Int32"));
    EXPECT_STREQ(ScriptingMethodGetName(inherited), "Pair");
}

TEST_F(ScriptingAPILive, DefaultConstructorRunsOnlyTheClassesOwn)
{
    auto runs = [] { return CallForInt("Counted", "Runs"); };
    const int before = runs();

    ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(&s_Root);
    ScriptingObjectPtr child = ScriptingObjectNewWithDefaultConstructor(Probe("ApiProbe", "CtorChild"), &exception);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(runs(), before + 101); // the child's constructor chains to its parent's itself

    ScriptingObjectPtr noDefault = ScriptingObjectNew(Probe("ApiProbe", "NoDefaultCtor"));
    exception = reinterpret_cast<ScriptingExceptionPtr>(&s_Root);
    ScriptingObjectRunDefaultConstructor(noDefault, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(runs(), before + 101);

    LogCapture log;
    std::thread([&] { ScriptingObjectRunDefaultConstructor(child, &exception); }).join();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Thread is not attached to scripting runtime");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_EQ(runs(), before + 101);

    ScriptingObjectInvokeDefaultConstructor(nullptr);
    EXPECT_TRUE(s_LoggedExceptions.empty());
    ScriptingObjectPtr throwing = ScriptingObjectNew(Probe("ApiProbe", "ThrowingCtor"));
    ScriptingObjectInvokeDefaultConstructor(throwing);
    ASSERT_EQ(s_LoggedExceptions.size(), 1u);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(s_LoggedExceptions[0])), "InvalidOperationException");
}

TEST_F(ScriptingAPILive, AWrapperIsBoundBeforeItsConstructorRuns)
{
    static int s_RunsAtBind = -1;
    static ScriptingObjectPtr s_Bound = nullptr;
    static Object* s_Native = nullptr;
    const ScriptingWrapperRuntime previous = GetScriptingWrapperRuntime();
    GetScriptingWrapperRuntime().attachWrapper = [](ScriptingObjectPtr wrapper, Object* object) {
        s_RunsAtBind = CallForInt("Counted", "Runs");
        s_Bound = wrapper;
        s_Native = object;
        return wrapper;
    };
    const int before = CallForInt("Counted", "Runs");
    Object* native = reinterpret_cast<Object*>(&s_Root);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectNewWithWrapperAndConstructor(Probe("ApiProbe", "CtorChild"), native, &exception);
    GetScriptingWrapperRuntime() = previous;
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(s_Bound, wrapper);
    EXPECT_EQ(s_Native, native);
    EXPECT_EQ(s_RunsAtBind, before);
    EXPECT_EQ(CallForInt("Counted", "Runs"), before + 101);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(ScriptingAPILive, RaisedExceptionsReachTheManagedCatch)
{
    struct Case
    {
        int kind;
        std::string message;
        std::string caught;
    } cases[] = {
        {0, "ignored", "System.NullReferenceException|mscorlib|"},
        {1, "bad argument", "System.ArgumentException|mscorlib|bad argument"},
        {2, "index 9", "System.IndexOutOfRangeException|mscorlib|index 9"},
        {3, "not now", "System.InvalidOperationException|mscorlib|not now"},
        {4, "not that", "System.InvalidCastException|mscorlib|not that"},
        {5, "engine says", "NimboEngine.NimboException|ApiProbe|engine says"},
        {6, "x", "System.ArgumentNullException|x"},
        {7, "", "returned"},
        {8, "", "System.NullReferenceException|mscorlib|(null)"},
        {9, "formatted null", "System.NullReferenceException|mscorlib|formatted null"},
    };
    for (const Case& c : cases)
    {
        int kind = c.kind;
        EXPECT_EQ(CallForText("Raiser", "Catch", {&kind, Text(c.message)}), c.caught) << c.kind;
    }

    int kind = 1;
    const std::string caught = CallForText("Raiser", "Catch", {&kind, Text(std::string(6000, 'm'))});
    const std::string prefix = "System.ArgumentException|mscorlib|";
    ASSERT_EQ(caught.compare(0, prefix.size(), prefix), 0);
    EXPECT_EQ(caught.size() - prefix.size(), kScriptingExceptionMessageSize - 1);
}

class ScriptingExceptionInfoLive : public ScriptingAPILive
{
protected:
    void SetUp() override
    {
        ScriptingAPILive::SetUp();
        m_FileSystem = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        m_FileSystem->SetCurrentDirectory("/projects/game");
        SetFileSystem(m_FileSystem);
    }
    void TearDown() override
    {
        SetFileSystem(nullptr);
        NIMBO_DELETE(m_FileSystem, kMemFile);
        GetMonoManagerRuntime().exists = true;
        GetScriptingInvocationRuntime().findMethodInAssembly = &FindInProbe;
    }

    static ScriptingExceptionPtr MakeException(const char* message)
    {
        return Call("Raiser", "MakeException", {Text(message)});
    }

    FileSystem* m_FileSystem = nullptr;
};

int StackTraceUtilityCalls()
{
    MonoClass* klass =
        Runtime().mono_class_from_name(reinterpret_cast<MonoImage*>(s_ProbeImage), "NimboEngine", "StackTraceUtility");
    MonoObject* exception = nullptr;
    MonoObject* result =
        Runtime().mono_runtime_invoke(Runtime().mono_class_get_method_from_name(klass, "Calls", 0), nullptr, nullptr, &exception);
    return *static_cast<int*>(Runtime().mono_object_unbox(result));
}

TEST_F(ScriptingExceptionInfoLive, FillsTextsAndTheProcessedTracesLocation)
{
    ScriptingExceptionInfo info;
    info.errorNum = 5;
    ExtractExceptionInfo(MakeException("boom"), info);
    EXPECT_EQ(info.message, "InvalidOperationException: boom");
    EXPECT_EQ(info.stackTrace, "raw trace of boom");
    EXPECT_EQ(info.processedStackTrace, "processed(raw trace of boom, True)\nFoo.Run () (at C:/other/Foo.cs:3)\n"
                                        "Bar.Run () (at Assets\\Bar.cs:12)\n");
    EXPECT_EQ(info.errorNum, 0);
    EXPECT_EQ(info.file, "Assets/Bar.cs");
    EXPECT_EQ(info.line, 12);
    EXPECT_TRUE(s_LoggedExceptions.empty());
}

TEST_F(ScriptingExceptionInfoLive, AThrowingExtractionIsLoggedAndLeavesTheRecord)
{
    ScriptingExceptionInfo info;
    info.message = "kept";
    info.line = 77;
    LogCapture log;
    ExtractExceptionInfo(MakeException("throw while extracting"), info);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Couldn't extract exception string from exception (another exception of class "
                                     "'FormatException' was thrown while processing the stack trace)");
    EXPECT_EQ(info.message, "kept");
    EXPECT_EQ(info.line, 77);
    EXPECT_TRUE(s_LoggedExceptions.empty());
}

TEST_F(ScriptingExceptionInfoLive, WithoutTheManagerOrTheMethodsNothingIsInvoked)
{
    ScriptingExceptionPtr exception = MakeException("quiet");
    const int before = StackTraceUtilityCalls();
    for (int withoutManager = 0; withoutManager < 2; ++withoutManager)
    {
        GetMonoManagerRuntime().exists = withoutManager == 0;
        GetScriptingInvocationRuntime().findMethodInAssembly = withoutManager ? &FindInProbe : nullptr;
        ScriptingExceptionInfo info;
        ExtractExceptionInfo(exception, info);
        EXPECT_EQ(info.message, "");
        EXPECT_EQ(info.stackTrace, "");
        EXPECT_EQ(info.processedStackTrace, "");
        EXPECT_EQ(info.line, -1);
    }
    GetMonoManagerRuntime().exists = true;
    EXPECT_EQ(StackTraceUtilityCalls(), before);
}

TEST_F(ScriptingAPILive, ArraysAgreeWithTheManagedView)
{
    ScriptingArrayPtr ints = ScriptingArrayNew(Corlib("System", "Int32"), 4, 3);
    ASSERT_NE(ints, nullptr);
    EXPECT_EQ(ScriptingArrayLength(ints), 3u);
    for (int i = 0; i < 3; ++i)
        *static_cast<int32_t*>(ScriptingArrayElementAddress(ints, i, sizeof(int32_t))) = 10 * (i + 1);
    EXPECT_EQ(CallForInt("Arrays", "Sum", {ints}), 60003);

    ScriptingArrayPtr made = reinterpret_cast<ScriptingArrayPtr>(Call("Arrays", "MakeInts", {}));
    ASSERT_EQ(GetScriptingArrayLength(made), 4u);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingArrayElementAddress(made, 3, sizeof(int32_t))), 10);
    EXPECT_EQ(GetScriptingArrayLength(nullptr), 0u);

    ScriptingArrayPtr objects = ScriptingArrayNew(Corlib("System", "Object"), sizeof(void*), 2);
    ScriptingArraySetRef(objects, 0, reinterpret_cast<ScriptingObjectPtr>(Text("one")));
    ScriptingArraySetRef(objects, 1, reinterpret_cast<ScriptingObjectPtr>(Text("two")));
    EXPECT_EQ(CallForText("Arrays", "Join", {objects}), "2:one,two");

    ScriptingArrayPtr managedObjects = reinterpret_cast<ScriptingArrayPtr>(Call("Arrays", "MakeObjects", {}));
    ASSERT_EQ(ScriptingArrayLength(managedObjects), 3u);
    EXPECT_EQ(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetRef(managedObjects, 0))), "first");
    EXPECT_EQ(ScriptingArrayGetRef(managedObjects, 1), nullptr);
    EXPECT_EQ(*ScriptingArrayElementAt(managedObjects, 2), ScriptingArrayGetRef(managedObjects, 2));
    EXPECT_EQ(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetRef(managedObjects, 2))), "third");

    ScriptingArrayPtr flat = ScriptingArrayNew2D(Corlib("System", "Single"), 4, 3, 4);
    ScriptingArrayPtr cube = ScriptingArrayNew3D(Corlib("System", "Byte"), 1, 2, 5, 1);
    EXPECT_EQ(CallForText("Arrays", "Shape", {flat}), "2:3x4:Single");
    EXPECT_EQ(CallForText("Arrays", "Shape", {cube}), "3:2x5x1:Byte");
    ScriptingClassHandle arrayClass = ScriptingArrayClassGet(Corlib("System", "Int32"), 1);
    EXPECT_EQ(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(ints)), arrayClass);
    EXPECT_EQ(ScriptingArrayGetElementSize(arrayClass), 4);
}

TEST_F(ScriptingAPILive, HandlesKeepTheirObjectsAndNoneIsMinusOne)
{
    EXPECT_EQ(ScriptingGCHandleNewPinned(nullptr), kScriptingGCHandleInvalid);
    EXPECT_EQ(ScriptingGCHandleNewWeak(nullptr), kScriptingGCHandleInvalid);
    ScriptingGCHandleFree(kScriptingGCHandleInvalid);
    EXPECT_EQ(ScriptingGCHandleGetTarget(kScriptingGCHandleInvalid), nullptr);

    ScriptingObjectPtr text = reinterpret_cast<ScriptingObjectPtr>(Text("pinned across a collection"));
    const uint32_t pinned = ScriptingGCHandleNewPinned(text);
    const uint32_t weak = ScriptingGCHandleNewWeak(text);
    ASSERT_NE(pinned, kScriptingGCHandleInvalid);
    text = nullptr;
    ScriptingGCCollect(ScriptingGCMaxGeneration());
    ScriptingObjectPtr target = ScriptingGCHandleGetTarget(pinned);
    EXPECT_EQ(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(target)), "pinned across a collection");
    EXPECT_EQ(ScriptingGCHandleGetTarget(weak), target);
    ScriptingGCHandleFree(weak);
    ScriptingGCHandleFree(pinned);
}

// Enough native allocations that the collector starts on its own from inside one of them.
TEST_F(ScriptingAPILive, NativeAllocationsSurviveTheCollectionsTheyStart)
{
    const std::string text(1000, 'g');
    std::vector<uint16_t> wide(1001, 'w');
    wide.back() = 0;
    ScriptingClassHandle int32 = Corlib("System", "Int32");
    size_t total = 0;
    for (int i = 0; i < 40000; ++i)
    {
        total += ICallString{ScriptingStringNew(text.c_str())}.GetLength();
        total += ICallString{ScriptingStringNewUTF16(wide.data())}.GetLength() > 0;
        total += ScriptingArrayLength(ScriptingArrayNew(int32, 4, 256)) > 0;
        total += ScriptingObjectNew(Probe("ApiProbe", "Holder")) != nullptr;
    }
    EXPECT_EQ(total, 40000u * 1003u);
}

TEST_F(ScriptingAPILive, ClassQueriesTellKindsGenericListsAndNames)
{
    ScriptingClassHandle list = Corlib("System.Collections.Generic", "List`1");
    ScriptingClassHandle scriptList = Probe("ApiProbe", "List`1");
    ScriptingClassHandle holder = Probe("ApiProbe", "Holder");
    ScriptingClassHandle listOfInt = ScriptingFieldGetClass(ScriptingClassGetFieldFromName(holder, "numbers"));
    EXPECT_TRUE(IsGenericList(list));
    EXPECT_TRUE(IsGenericList(listOfInt));
    EXPECT_FALSE(IsGenericList(scriptList));
    EXPECT_FALSE(IsGenericList(nullptr));
    ScriptingFieldPtr items = GetGenericListItemsField(listOfInt);
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(ScriptingFieldGetName(items), "_items");
    EXPECT_EQ(GetGenericListItemsField(scriptList), nullptr);

    struct Case
    {
        ScriptingClassHandle klass;
        bool abstract, interface, generic, inflated;
    } cases[] = {
        {Probe("ApiProbe", "AbstractThing"), true, false, false, false},
        {Probe("ApiProbe", "IThing"), true, true, false, false},
        {scriptList, false, false, true, false},
        {listOfInt, false, false, false, true},
        {holder, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        const char* name = ScriptingClassGetName(c.klass);
        EXPECT_EQ(ScriptingClassIsAbstract(c.klass), c.abstract) << name;
        EXPECT_EQ(ScriptingClassIsInterface(c.klass), c.interface) << name;
        EXPECT_EQ(ScriptingClassIsGeneric(c.klass), c.generic) << name;
        EXPECT_EQ(ScriptingClassIsInflated(c.klass), c.inflated) << name;
    }

    core::string message;
    FormatUnsupportedEnumTypeMessage(message, ScriptingClassGetFieldFromName(holder, "wide"));
    EXPECT_EQ(message, "Unsupported enum type 'ApiProbe.Wide' used for field 'wide' in class 'Holder'");

    // The object model's entry points answer from the runtime.
    EXPECT_STREQ(ScriptingClassGetNamespace(holder), "ApiProbe");
    EXPECT_EQ(ScriptingTypeToClass(ScriptingClassGetSystemType(holder)), holder);
    EXPECT_EQ(ScriptingClassGetSystemType(nullptr), nullptr);
    EXPECT_TRUE(ScriptingClassIsSubclassOf(Probe("ApiProbe", "Derived"), Probe("ApiProbe", "Base")));
    EXPECT_FALSE(ScriptingClassIsSubclassOf(holder, holder));
    EXPECT_TRUE(ScriptingClassIsOrDerivesFrom(holder, holder));
    EXPECT_STREQ(ScriptingClassGetImageName(holder), "ApiProbe");
}

TEST_F(ScriptingAPILive, AThreadAttachesAndDetachesThroughTheLoadingThreadsEntryPoints)
{
    ScriptingDomainPtr domain = GetCurrentScriptingDomain();
    ASSERT_NE(domain, nullptr);
    bool attachedInside = false;
    bool detachedAfter = false;
    bool unattachedBefore = false;
    std::thread([&] {
        unattachedBefore = ScriptingThreadCurrent() == nullptr;
        AttachCurrentThreadToScriptingDomain(domain);
        attachedInside = ScriptingThreadCurrent() != nullptr && ScriptingDomainGet() == domain;
        DetachCurrentThreadFromScriptingDomain(domain);
        detachedAfter = ScriptingThreadCurrent() == nullptr;
    }).join();
    EXPECT_TRUE(unattachedBefore);
    EXPECT_TRUE(attachedInside);
    EXPECT_TRUE(detachedAfter);
}
} // namespace
