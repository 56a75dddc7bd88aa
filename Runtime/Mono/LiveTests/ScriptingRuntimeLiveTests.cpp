// The real runtime, loaded through the shim from a data folder laid out as a player ships it:
// "Managed" (with the class library's corlib under "mono/4.5"), "Mono/mono.dll" and "Mono/etc".
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"

#include "Platform/Host/ProcessArguments.h"
#include "Runtime/Mono/ScriptingErrorDetails.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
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

// A null string becomes "(null)", so a failed comparison prints something readable.
std::string ToText(MonoString* string)
{
    if (string == nullptr)
        return "(null)";
    char* utf8 = Runtime().mono_string_to_utf8(string);
    // The text is copied before g_free releases the runtime's buffer, so the result outlives it.
    std::string text = utf8;
    Runtime().g_free(utf8);
    return text;
}

// Passes a null target and no argument array, so it suits static methods without parameters. An
// exception lands in localException and fails the test under the method's name; a caller that
// hands in its own slot leaves localException null and must judge the exception itself.
MonoObject* InvokeStatic(MonoClass* klass, const char* name, int parameters, MonoObject** exception = nullptr)
{
    MonoMethod* method = Runtime().mono_class_get_method_from_name(klass, name, parameters);
    EXPECT_NE(method, nullptr) << name;
    if (method == nullptr)
        return nullptr;
    MonoObject* localException = nullptr;
    MonoObject* result = Runtime().mono_runtime_invoke(method, nullptr, nullptr, exception ? exception : &localException);
    EXPECT_EQ(localException, nullptr) << name;
    return result;
}

std::string ExceptionMessage(MonoObject* exception)
{
    // The getter is looked up on the base exception class, so an exception object of a derived
    // class can be passed too.
    MonoMethod* getMessage = Runtime().mono_class_get_method_from_name(Runtime().mono_get_exception_class(), "get_Message", 0);
    MonoObject* nested = nullptr;
    MonoObject* message = Runtime().mono_runtime_invoke(getMessage, exception, nullptr, &nested);
    return ToText(reinterpret_cast<MonoString*>(message));
}

const char* FindProbePlugin(const char* name)
{
    // A substring match, so a name the runtime has decorated with a prefix or suffix still
    // matches; any other library name gets null.
    return std::strstr(name, "nimboshimprobe") != nullptr ? SHIM_PROBE_PLUGIN_PATH : nullptr;
}

// One runtime serves the whole suite. It is loaded once in SetUpTestSuite and its state is held in
// static members, because each test gets a fresh fixture object. What one test leaves in the
// runtime is therefore visible to those after it.
class LiveRuntime : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = TemporaryPath("nimbo-live-runtime-XXXXXX");
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer. If it fails, the assertion returns early and s_Loaded stays false.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_Root = pattern;
        s_Data = s_Root + "/Game_Data";
        fs::create_directories(s_Data + "/Managed/mono/4.5");
        fs::create_directories(s_Data + "/Mono/etc");
        fs::copy_file(MONO_CORLIB_PATH, s_Data + "/Managed/mono/4.5/mscorlib.dll");
        fs::copy_file(SHIM_PROBE_ASSEMBLY_PATH, s_Data + "/Managed/ShimProbe.dll");
        fs::copy_file(MONO_SHIM_PATH, s_Data + "/Mono/mono.dll");

        // Set before the load, so that errors the load reports are collected as well.
        SetScriptingErrorDetailsAppender([](const char* text) { s_Details.push_back(text); });
        // The runtime starts on one processor, as a player held to one by an affinity mask; the
        // process's own set is given back once the runtime runs.
        s_UserProcessorCount = std::getenv("GC_NPROCS") != nullptr || std::getenv("GC_MARKERS") != nullptr;
        cpu_set_t own;
        CPU_ZERO(&own);
        // When the mask cannot be read, the load runs unpinned and there is nothing to give back.
        const bool pinned = sched_getaffinity(0, sizeof(own), &own) == 0 && CPU_COUNT(&own) > 0;
        if (pinned)
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            // Picks the lowest processor the process may already use: a set of {2, 3} gives {2}.
            // Processor 0 cannot be assumed, since it may lie outside the set.
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &own))
                {
                    CPU_SET(cpu, &one);
                    break;
                }
            // An id of 0 means the calling thread; threads created while this mask holds inherit
            // it.
            sched_setaffinity(0, sizeof(one), &one);
        }
        // Capturing starts right before the load and ends right after it, so s_Console holds what
        // was printed during the load and no test output.
        testing::internal::CaptureStdout();
        // The temporary strings live until the end of this full expression, so the pointers are
        // good during the call but not after it.
        s_Loaded = LoadScriptingRuntime({(s_Data + "/Managed").c_str(), (s_Data + "/Mono").c_str()},
                                        (s_Data + "/Mono/etc").c_str(), (s_Data + "/Mono/mono.dll").c_str());
        s_Console = testing::internal::GetCapturedStdout();
        if (pinned)
            sched_setaffinity(0, sizeof(own), &own);
    }

    static void TearDownTestSuite()
    {
        // False when the shutdown test has already ended the runtime; a run without that test does
        // both steps here, shutdown before unload.
        if (IsScriptingRuntimeLoaded())
        {
            ShutdownScriptingRuntime();
            UnloadScriptingRuntime();
        }
        SetScriptingErrorDetailsAppender(nullptr);
        // Removed last, once the library loaded from this folder has been unloaded.
        fs::remove_all(s_Root);
    }

    void SetUp() override
    {
        // The first collected detail, if there is one, is shown as the reason for a failed load.
        ASSERT_TRUE(s_Loaded) << (s_Details.empty() ? "" : s_Details.front());
        // s_Loaded only records the outcome of the load and stays true after a shutdown. This asks
        // for the present state, so a test run after the shutdown test stops here.
        ASSERT_TRUE(IsScriptingRuntimeLoaded());
    }

    static MonoClass* ProbeClass()
    {
        // Cached after the first success. A failed lookup leaves it null, so the next call tries
        // again, and callers check for null.
        static MonoClass* probe = nullptr;
        if (probe == nullptr)
        {
            MonoAssembly* assembly =
                Runtime().mono_domain_assembly_open(Runtime().mono_domain_get(), (s_Data + "/Managed/ShimProbe.dll").c_str());
            if (assembly != nullptr)
                probe = Runtime().mono_class_from_name(Runtime().mono_assembly_get_image(assembly), "ShimProbe", "Probe");
        }
        return probe;
    }

    static MonoClass* CorlibClass(const char* nameSpace, const char* name)
    {
        return Runtime().mono_class_from_name(Runtime().mono_get_corlib(), nameSpace, name);
    }

    static inline std::string s_Root;
    static inline std::string s_Data;
    static inline std::string s_Console;
    static inline std::vector<std::string> s_Details;
    static inline bool s_Loaded = false;
    // Sampled before the load, because GC_NPROCS is expected to be set by the time the load is
    // over and could then no longer be told from the user's own setting.
    static inline bool s_UserProcessorCount = false;
};

TEST_F(LiveRuntime, ACollectorStartedOnOneOfSeveralProcessorsIsToldItMayUseOne)
{
    if (s_UserProcessorCount)
        GTEST_SKIP() << "the environment sets the collector's processor count itself";
    // The online count does not follow the affinity mask: a process held to one of eight
    // processors would still see eight, which is the case this test is about.
    if (sysconf(_SC_NPROCESSORS_ONLN) < 2)
        GTEST_SKIP() << "one processor online: the collector's own count is already right";
    // The skip above ruled out a value from the environment, so one found here appeared during the
    // load.
    const char* count = std::getenv("GC_NPROCS");
    ASSERT_NE(count, nullptr);
    EXPECT_STREQ(count, "1");
}

TEST_F(LiveRuntime, StartsTheNamedRootDomainWithTheMainThreadAttached)
{
    EXPECT_TRUE(s_Details.empty());
    // Each table slot must have been resolved; the name printed tells which function the library
    // lacked.
    for (int i = 0; i < kScriptingFunctionCount; ++i)
        EXPECT_NE(GetScriptingFunctionEntry(i), nullptr) << kScriptingFunctionNames[i];

    MonoDomain* root = Runtime().mono_get_root_domain();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Runtime().mono_domain_get(), root);
    EXPECT_NE(Runtime().mono_thread_current(), nullptr);

    MonoClass* appDomain = CorlibClass("System", "AppDomain");
    ASSERT_NE(appDomain, nullptr);
    MonoObject* current = InvokeStatic(appDomain, "get_CurrentDomain", 0);
    ASSERT_NE(current, nullptr);
    // An instance getter, so it is invoked on the domain object directly rather than through
    // InvokeStatic.
    MonoMethod* friendlyName = Runtime().mono_class_get_method_from_name(appDomain, "get_FriendlyName", 0);
    MonoObject* exception = nullptr;
    MonoObject* name = Runtime().mono_runtime_invoke(friendlyName, current, nullptr, &exception);
    EXPECT_EQ(ToText(reinterpret_cast<MonoString*>(name)), "Nimbo Root Domain");
}

TEST_F(LiveRuntime, ConsoleNamesTheSearchFoldersThenTheConfigurationFolder)
{
    // Searched for as one block, so the three lines must follow each other in this order with
    // nothing in between.
    const std::string lines = "Mono path[0] = '" + s_Data + "/Managed'\nMono path[1] = '" + s_Data +
                              "/Mono'\nMono config path = '" + s_Data + "/Mono/etc'\n";
    EXPECT_NE(s_Console.find(lines), std::string::npos) << s_Console;
    const std::vector<core::string>& absolute = GetScriptingAbsoluteSearchFolders();
    ASSERT_EQ(absolute.size(), 2u);
    // The stored folder is expected with symbolic links resolved, whereas the console lines show
    // the path as it was passed in.
    EXPECT_EQ(absolute[0], fs::canonical(s_Data + "/Managed").string().c_str());
}

TEST_F(LiveRuntime, ManagedCodeSeesTheProcessArguments)
{
    ASSERT_NE(ProbeClass(), nullptr);
    MonoObject* array = InvokeStatic(ProbeClass(), "Arguments", 0);
    ASSERT_NE(array, nullptr);
    const std::vector<core::string> expected = GetProcessArguments();
    uintptr_t length;
    // Reads the length straight from the array's memory, where it follows three pointer-sized
    // fields: two of the object header and the bounds pointer. On a 64-bit build that is byte 24.
    // A different array layout in the runtime would break this read.
    std::memcpy(&length, reinterpret_cast<char*>(array) + 3 * sizeof(void*), sizeof(length));
    // Must stop the test on a mismatch, since the loop below indexes the managed array by the
    // expected size.
    ASSERT_EQ(length, expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        MonoString* element;
        // The call gives the address of the element, not the element, so the reference is loaded
        // from there.
        std::memcpy(&element, Runtime().mono_array_addr_with_size(reinterpret_cast<MonoArray*>(array), sizeof(void*), i),
                    sizeof(element));
        EXPECT_EQ(ToText(element), expected[i].c_str());
    }
}

TEST_F(LiveRuntime, GenericDefinitionsAndInstancesAreTold)
{
    MonoClass* probe = ProbeClass();
    ASSERT_NE(probe, nullptr);
    // Metadata names carry the number of type parameters after a backtick; this lookup yields the
    // open definition.
    MonoClass* list = CorlibClass("System.Collections.Generic", "List`1");
    MonoClassField* numbers = Runtime().mono_class_get_field_from_name(probe, "numbers");
    ASSERT_NE(numbers, nullptr);
    // The instantiated list is reached through the type of a field declared with it, as the name
    // lookup gives just the definition.
    MonoClass* listOfInt = Runtime().mono_class_from_mono_type(Runtime().mono_field_get_type(numbers));
    MonoClass* string = Runtime().mono_get_string_class();
    MonoClass* intArray = Runtime().mono_array_class_get(Runtime().mono_get_int32_class(), 1);

    // Generic means an open definition and inflated means an instance made from one, so no row
    // expects both. Strings, arrays and plain classes are neither.
    struct Case
    {
        MonoClass* klass;
        mono_bool generic;
        mono_bool inflated;
    } cases[] = {{list, 1, 0}, {listOfInt, 0, 1}, {string, 0, 0}, {intArray, 0, 0}, {probe, 0, 0}};
    for (const Case& c : cases)
    {
        ASSERT_NE(c.klass, nullptr);
        EXPECT_EQ(Runtime().mono_class_is_generic(c.klass), c.generic) << Runtime().mono_class_get_name(c.klass);
        EXPECT_EQ(Runtime().mono_class_is_inflated(c.klass), c.inflated) << Runtime().mono_class_get_name(c.klass);
    }

    MonoMethod* genericMethod = Runtime().mono_class_get_method_from_name(probe, "Generic", 0);
    // Add has no type parameters of its own; it counts as inflated because it is looked up on an
    // instantiated class.
    MonoMethod* inflatedAdd = Runtime().mono_class_get_method_from_name(listOfInt, "Add", 1);
    MonoMethod* plain = Runtime().mono_class_get_method_from_name(probe, "Arguments", 0);
    ASSERT_NE(genericMethod, nullptr);
    ASSERT_NE(inflatedAdd, nullptr);
    EXPECT_TRUE(Runtime().nimbo_mono_method_is_generic(genericMethod));
    EXPECT_FALSE(Runtime().nimbo_mono_method_is_inflated(genericMethod));
    EXPECT_FALSE(Runtime().nimbo_mono_method_is_generic(inflatedAdd));
    EXPECT_TRUE(Runtime().nimbo_mono_method_is_inflated(inflatedAdd));
    EXPECT_FALSE(Runtime().nimbo_mono_method_is_generic(plain));
    EXPECT_FALSE(Runtime().nimbo_mono_method_is_inflated(plain));

    // A round trip: the reflection object made for a method must lead back to the same method
    // pointer.
    MonoReflectionMethod* reflected = Runtime().mono_method_get_object(Runtime().mono_domain_get(), plain, nullptr);
    EXPECT_EQ(Runtime().nimbo_mono_reflection_method_get_method(reflected), plain);
}

TEST_F(LiveRuntime, ClassQueriesUserDataAndHandles)
{
    MonoClass* disposable = CorlibClass("System", "IDisposable");
    MonoClass* probe = ProbeClass();
    MonoClass* string = Runtime().mono_get_string_class();
    ASSERT_NE(disposable, nullptr);
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(Runtime().mono_nimbo_class_is_interface(disposable));
    EXPECT_FALSE(Runtime().mono_nimbo_class_is_interface(probe));
    EXPECT_TRUE(Runtime().mono_nimbo_class_is_abstract(probe));
    EXPECT_FALSE(Runtime().mono_nimbo_class_is_abstract(string));

    // No offset is offered for direct access, so user data has to go through the getter and setter
    // used below.
    EXPECT_EQ(Runtime().mono_class_get_userdata_offset(), kMonoClassNoUserDataOffset);
    int marker = 0;
    EXPECT_EQ(Runtime().mono_class_get_userdata(string), nullptr);
    Runtime().mono_class_set_userdata(string, &marker);
    EXPECT_EQ(Runtime().mono_class_get_userdata(string), &marker);
    EXPECT_EQ(Runtime().mono_class_get_userdata(probe), nullptr);
    // The class outlives this test while marker is a local, so the pointer must not stay behind.
    Runtime().mono_class_set_userdata(string, nullptr);
    EXPECT_EQ(Runtime().mono_class_get_userdata(string), nullptr);

    // The runtime fills an assembly name in place, so the caller supplies raw storage of
    // sufficient size and alignment.
    alignas(16) unsigned char name[kMonoAssemblyNameStorageSize];
    ASSERT_TRUE(Runtime().mono_assembly_name_parse("mscorlib", reinterpret_cast<MonoAssemblyName*>(name)));
    // Finds an assembly that is already loaded, so the result must share its image with the
    // runtime's own corlib.
    MonoAssembly* corlib = Runtime().mono_assembly_loaded(reinterpret_cast<MonoAssemblyName*>(name));
    ASSERT_NE(corlib, nullptr);
    EXPECT_EQ(Runtime().mono_assembly_get_image(corlib), Runtime().mono_get_corlib());

    MonoObject* text = reinterpret_cast<MonoObject*>(Runtime().mono_string_new_wrapper("held"));
    const uint32_t handle = Runtime().mono_gchandle_new(text, 0);
    EXPECT_TRUE(Runtime().mono_gchandle_is_in_domain(handle, Runtime().mono_get_root_domain()));
    EXPECT_FALSE(Runtime().mono_gchandle_is_in_domain(handle, nullptr));
    Runtime().mono_gchandle_free(handle);
}

TEST_F(LiveRuntime, FullCollectionFromNativeCodeKeepsHeldObjects)
{
    MonoObject* text = reinterpret_cast<MonoObject*>(Runtime().mono_string_new_wrapper("kept across a collection"));
    // The second argument pins the object. The handle is what keeps it alive, and the text is read
    // back through the handle instead of the earlier pointer.
    const uint32_t handle = Runtime().mono_gchandle_new(text, 1);
    // Naming the highest generation makes this a full collection.
    Runtime().mono_gc_collect(Runtime().mono_gc_max_generation());
    EXPECT_EQ(ToText(reinterpret_cast<MonoString*>(Runtime().mono_gchandle_get_target(handle))),
              "kept across a collection");
    Runtime().mono_gchandle_free(handle);
}

TEST_F(LiveRuntime, UnloadableSignatureBecomesATypeLoadExceptionNamingTheMethod)
{
    ASSERT_NE(ProbeClass(), nullptr);
    // A count of -1 accepts any number of parameters, so the method is found by name alone.
    MonoMethod* take = Runtime().mono_class_get_method_from_name(ProbeClass(), "Take", -1);
    ASSERT_NE(take, nullptr);
    // The failed call is what records the loader error, so it has to come before the query below.
    EXPECT_EQ(Runtime().mono_method_signature(take), nullptr);
    void* error = Runtime().mono_loader_get_last_error();
    // The error is an opaque value that here equals the method pointer; it is just handed on to be
    // turned into an exception.
    ASSERT_EQ(error, static_cast<void*>(take));
    MonoException* exception = Runtime().mono_loader_error_prepare_exception(error);
    ASSERT_NE(exception, nullptr);
    MonoObject* object = reinterpret_cast<MonoObject*>(exception);
    EXPECT_STREQ(Runtime().mono_class_get_name(Runtime().mono_object_get_class(object)), "TypeLoadException");
    EXPECT_NE(ExceptionMessage(object).find("ShimProbe.Probe:Take"), std::string::npos) << ExceptionMessage(object);
    // Preparing the exception also clears the error, so a later query does not report it again.
    EXPECT_EQ(Runtime().mono_loader_get_last_error(), nullptr);
}

TEST_F(LiveRuntime, UnhandledExceptionOnAManagedThreadLeavesTheProcessRunning)
{
    ASSERT_NE(ProbeClass(), nullptr);
    MonoObject* result = InvokeStatic(ProbeClass(), "ThrowOnAThread", 0);
    ASSERT_NE(result, nullptr);
    // A value type returned by an invoke comes back boxed. Getting as far as this check already
    // shows that the process outlived the exception.
    EXPECT_EQ(*static_cast<int*>(Runtime().mono_object_unbox(result)), 7);
}

TEST_F(LiveRuntime, NativeLibraryOfAManagedDeclarationIsFoundThroughThePluginCallback)
{
    ASSERT_NE(ProbeClass(), nullptr);
    MonoMethod* ask = Runtime().mono_class_get_method_from_name(ProbeClass(), "AskThePluginEarly", 0);
    MonoObject* exception = nullptr;
    // Has to run before the callback is registered below, or the library would be found and no
    // exception thrown.
    Runtime().mono_runtime_invoke(ask, nullptr, nullptr, &exception);
    ASSERT_NE(exception, nullptr); // the library is nowhere the runtime looks by itself
    EXPECT_STREQ(Runtime().mono_class_get_name(Runtime().mono_object_get_class(exception)), "DllNotFoundException");

    Runtime().mono_set_find_plugin_callback(&FindProbePlugin);
    MonoObject* result = InvokeStatic(ProbeClass(), "AskThePlugin", 0);
    ASSERT_NE(result, nullptr);
    // 42 is what the native plug-in returns, so the managed call reached the library the callback
    // named.
    EXPECT_EQ(*static_cast<int*>(Runtime().mono_object_unbox(result)), 42);
}

// The engine's threads call the runtime in the blocking state the runtime left them in, while the
// runtime's own threads (the finalizer's, a managed thread's) take its locks. Walking classes never
// set up takes the loader lock once a class or more: with another thread setting up the same
// library, some of those takes find it held, and the call must wait for it rather than abort.
TEST_F(LiveRuntime, ClassWalksFromTheEnginesThreadWaitForALoaderLockAnotherThreadHolds)
{
    ASSERT_NE(ProbeClass(), nullptr);
    MonoMethod* setUp = Runtime().mono_class_get_method_from_name(ProbeClass(), "SetUpTheClassLibrary", 0);
    ASSERT_NE(setUp, nullptr);
    // Written by the other thread and read only after the join, which makes a plain int
    // sufficient. It stays 0 if the managed call throws.
    int setUpElsewhere = 0;
    // No fatal assertion may stand between here and the join: returning early would destroy a
    // joinable thread, which terminates the process, and the lambda refers to locals of this
    // function.
    std::thread other(
        [&]
        {
            // A native thread must be attached before it runs managed code, and it is detached
            // before it ends.
            MonoThread* thread = Runtime().mono_thread_attach(Runtime().mono_get_root_domain());
            MonoObject* exception = nullptr;
            MonoObject* count = Runtime().mono_runtime_invoke(setUp, nullptr, nullptr, &exception);
            if (exception == nullptr && count != nullptr)
                setUpElsewhere = *static_cast<int*>(Runtime().mono_object_unbox(count));
            Runtime().mono_thread_detach(thread);
        });

    // From the library's last type definition back, so the two walks meet classes neither set up.
    constexpr int kTypeDefinitionTable = 2;
    // A metadata token holds the table number in its top byte and the row, counted from 1, below
    // it: row 5 of table 2 is 0x02000005.
    constexpr uint32_t kTypeDefinitionToken = 0x02000000;
    MonoImage* corlib = Runtime().mono_get_corlib();
    const int rows = Runtime().mono_image_get_table_rows(corlib, kTypeDefinitionTable);
    int walked = 0;
    // Stops at row 2, because row 1 is the pseudo-class for the module's global members.
    for (int row = rows; row >= 2; --row)
    {
        MonoClass* klass =
            Runtime().mono_class_get(corlib, kTypeDefinitionToken | static_cast<uint32_t>(row));
        if (klass == nullptr)
            continue;
        // The iterator is the runtime's own position and must be null at the start of each walk.
        // The loop bodies are empty because the walking itself is what sets the class up.
        void* iterator = nullptr;
        while (Runtime().mono_class_get_methods(klass, &iterator) != nullptr)
        {
        }
        iterator = nullptr;
        while (Runtime().mono_class_get_properties(klass, &iterator) != nullptr)
        {
        }
        iterator = nullptr;
        while (Runtime().mono_class_get_interfaces(klass, &iterator) != nullptr)
        {
        }
        ++walked;
    }
    other.join();
    // Both counts must be large, otherwise the two threads might hardly have met and the test
    // would show little.
    EXPECT_GT(walked, 1000);
    EXPECT_GT(setUpElsewhere, 1000);
}

// Declared last: it ends the runtime of this process.
TEST_F(LiveRuntime, ShutdownAndUnloadLeaveEveryEntryNull)
{
    ShutdownScriptingRuntime();
    // The folders are already forgotten after the shutdown, before the library is unloaded.
    EXPECT_TRUE(GetScriptingAbsoluteSearchFolders().empty());
    UnloadScriptingRuntime();
    EXPECT_FALSE(IsScriptingRuntimeLoaded());
    // The reverse of the start-up check: no slot may keep pointing into a library that is gone.
    for (int i = 0; i < kScriptingFunctionCount; ++i)
        EXPECT_EQ(GetScriptingFunctionEntry(i), nullptr) << kScriptingFunctionNames[i];
}
} // namespace
