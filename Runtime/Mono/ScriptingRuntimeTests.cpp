/*
 * Tests the loading, start, shutdown and failure paths of the scripting runtime, plus plug-in path
 * lookup, without running managed code. Most tests load a library made of recording functions:
 * each appends its name and arguments to one shared list, and the tests compare that list with the
 * expected order of calls. Error details are collected in a second list. The fixtures replace
 * process-wide hooks, the internal-call registrars and at times the file system, so each must put
 * them back before the next test. One test loads a real shared library that lacks some exports.
 */
#include "Runtime/Mono/ScriptingRuntime.h"

#include "Platform/Host/ModuleLoaderTestSupport.h"
#include "Platform/Host/ProcessArguments.h"
#include "Platform/Host/SignalHandlers.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingErrorDetails.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Player/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Shared by all the recorders and emptied in SetUp. A test that cares only about a later phase
// clears it again just before that phase.
std::vector<std::string> s_Calls;
std::vector<std::string> s_Details;
// These two flags make the recorders answer null, which drives the failure branches of the start
// and of the frame lookup.
bool s_JitInitAnswersNull = false;
bool s_DomainGetAnswersNull = false;
// Only the addresses of these two variables matter. They serve as recognisable non-null handles
// that the recorders can compare.
int s_Domain = 0;
int s_Thread = 0;

std::string Text(const char* text)
{
    // A null pointer and an empty string must stay distinguishable in the log: "(null)" stands for
    // the first and nothing at all for the second.
    return text ? text : "(null)";
}

// Recording stand-ins of the entries the start and the shutdown call.
extern "C" {
void RecConfigParse(const char* file)
{
    s_Calls.push_back("mono_config_parse(" + Text(file) + ")");
}
void RecDebugInit(int format)
{
    s_Calls.push_back("mono_debug_init(" + std::to_string(format) + ")");
}
void RecSetDirs(const char* assemblies, const char* config)
{
    s_Calls.push_back("mono_set_dirs(" + Text(assemblies) + ", " + Text(config) + ")");
}
void RecSetAssembliesPath(const char* path)
{
    s_Calls.push_back("mono_set_assemblies_path(" + Text(path) + ")");
}
void RecSetSignalChaining(mono_bool chain)
{
    s_Calls.push_back("mono_set_signal_chaining(" + std::to_string(chain) + ")");
}
int RecParseDefaultOptimizations(const char* text)
{
    s_Calls.push_back("mono_parse_default_optimizations(" + Text(text) + ")");
    // An arbitrary value that has to reappear in "mono_set_defaults(0, 77)", which proves that the
    // parsed result is forwarded.
    return 77;
}
void RecSetDefaults(int verbose, uint32_t optimizations)
{
    s_Calls.push_back("mono_set_defaults(" + std::to_string(verbose) + ", " + std::to_string(optimizations) + ")");
}
void RecSetCommandLineArguments(int argc, const char* argv[], const char* base)
{
    // Arguments are quoted so that empty ones stay visible: a single empty argument is logged as
    // "(1, '', (null))".
    std::string call = "mono_set_commandline_arguments(" + std::to_string(argc);
    for (int i = 0; i < argc; ++i)
        call += ", '" + Text(argv[i]) + "'";
    s_Calls.push_back(call + ", " + Text(base) + ")");
}
MonoDomain* RecJitInitVersion(const char* name, const char* version)
{
    s_Calls.push_back("mono_jit_init_version(" + Text(name) + ", " + Text(version) + ")");
    return s_JitInitAnswersNull ? nullptr : reinterpret_cast<MonoDomain*>(&s_Domain);
}
MonoThread* RecThreadCurrent()
{
    s_Calls.push_back("mono_thread_current()");
    return reinterpret_cast<MonoThread*>(&s_Thread);
}
void RecThreadSetMain(MonoThread* thread)
{
    // Logs whether the thread passed in is the one RecThreadCurrent returned, since a raw address
    // would differ from run to run.
    s_Calls.push_back(std::string("mono_thread_set_main(") +
                      (thread == reinterpret_cast<MonoThread*>(&s_Thread) ? "current" : "other") + ")");
}
void RecSetEmbeddingHostName(const char* name)
{
    s_Calls.push_back("mono_nimbo_set_embeddinghostname(" + Text(name) + ")");
}
void RecUnhandledPolicy(int policy)
{
    s_Calls.push_back("mono_runtime_unhandled_exception_policy_set(" + std::to_string(policy) + ")");
}
void RecAddInternalCall(const char* name, const void*)
{
    // The function pointer is not logged, so the tests check which names are registered and in
    // what order, not their targets.
    s_Calls.push_back("mono_add_internal_call(" + Text(name) + ")");
}
void RecThreadsSetShuttingDown()
{
    s_Calls.push_back("mono_threads_set_shutting_down()");
}
void RecRuntimeSetShuttingDown()
{
    s_Calls.push_back("mono_runtime_set_shutting_down()");
}
void RecThreadPoolCleanup()
{
    s_Calls.push_back("mono_thread_pool_cleanup()");
}
void RecSuspendAllOtherThreads()
{
    s_Calls.push_back("mono_thread_suspend_all_other_threads()");
}
MonoDomain* RecGetRootDomain()
{
    s_Calls.push_back("mono_get_root_domain()");
    return reinterpret_cast<MonoDomain*>(&s_Domain);
}
void RecJitCleanup(MonoDomain* domain)
{
    s_Calls.push_back(std::string("mono_jit_cleanup(") +
                      (domain == reinterpret_cast<MonoDomain*>(&s_Domain) ? "root" : "other") + ")");
}
void RecUnexpected()
{
    // The default behind every table name that has no recorder of its own. Its entry in the log
    // shows that the code under test called something the fixture did not foresee.
    s_Calls.push_back("unexpected entry");
}

// The layout probe of the start: objects shaped as the 64-bit runtime lays them out.
alignas(16) unsigned char s_ProbeString[64];
alignas(16) unsigned char s_ProbeArray[64];
// Writes the length at byte 16 and 16-bit characters from byte 20: "ab" puts 2 at 16, 'a' at 20
// and 'b' at 22. The loop bound keeps writes inside the 64 bytes, which hold at most 22
// characters. Each call overwrites the same buffer, so an earlier result does not survive the next
// one.
MonoString* ProbeStringNewWrapper(const char* text)
{
    std::memset(s_ProbeString, 0, sizeof(s_ProbeString));
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    std::memcpy(s_ProbeString + 16, &length, sizeof(length));
    for (int32_t i = 0; i < length && 20 + 2 * i + 2 <= static_cast<int32_t>(sizeof(s_ProbeString)); ++i)
    {
        const uint16_t unit = static_cast<unsigned char>(text[i]);
        std::memcpy(s_ProbeString + 20 + 2 * i, &unit, sizeof(unit));
    }
    return reinterpret_cast<MonoString*>(s_ProbeString);
}
MonoDomain* ProbeDomainGet()
{
    return s_DomainGetAnswersNull ? nullptr : reinterpret_cast<MonoDomain*>(&s_Domain);
}
MonoJitInfo* RecJitInfoTableFind(MonoDomain*, void*)
{
    // Logged so that a test can prove the lookup was not reached; the null answer means that no
    // managed code covers the address.
    s_Calls.push_back("mono_jit_info_table_find()");
    return nullptr;
}
// What a manager's constructor tells the runtime.
void RecSetFindPluginCallback(MonoFindPluginCallback)
{
    s_Calls.push_back("mono_set_find_plugin_callback()");
}
MonoDlFallbackHandler* RecDlFallbackRegister(MonoDlFallbackLoad, MonoDlFallbackSymbol, MonoDlFallbackClose, void*)
{
    s_Calls.push_back("mono_dl_fallback_register()");
    return nullptr;
}
int RecClassGetUserdataOffset()
{
    return 0;
}
MonoClass* ProbeInt32Class()
{
    // Any non-null handle will do, because ProbeArrayNew ignores the class it is given.
    return reinterpret_cast<MonoClass*>(&s_Domain);
}
// The element count goes at byte 24 and the elements begin at byte 32, the offset
// ProbeArrayAddress relies on. The two functions must be changed together.
MonoArray* ProbeArrayNew(MonoDomain*, MonoClass*, uintptr_t count)
{
    std::memset(s_ProbeArray, 0, sizeof(s_ProbeArray));
    std::memcpy(s_ProbeArray + 24, &count, sizeof(count));
    return reinterpret_cast<MonoArray*>(s_ProbeArray);
}
char* ProbeArrayAddress(MonoArray* array, int size, uintptr_t index)
{
    // Index 2 with 4-byte elements lies at 32 + 4 * 2 = 40 bytes from the start of the array.
    return reinterpret_cast<char*>(array) + 32 + size * index;
}
}

// These are registered for their names and addresses. The first also serves as an address of
// native code in the frame lookup test.
void TestInternalCallA() {}
void TestInternalCallB() {}
// A is registered before B, and the start-up test expects the same order in the log.
void RegisterTestInternalCalls()
{
    ScriptingRegisterInternalCall("NimboEngine.Test::A", reinterpret_cast<const void*>(&TestInternalCallA));
    ScriptingRegisterInternalCall("NimboEngine.Test::B", reinterpret_cast<const void*>(&TestInternalCallB));
}
const InternalCallRegistrar kTestRegistrars[] = {&RegisterTestInternalCalls};

// The start-up registers the test's internal calls only: the engine modules in the process (their
// classes need an object model these tests do not bring up) register nothing.
void RegisterNoModuleForTheRecordingRuntime() {}
// Every slot is filled with the empty function, so code that walks the table finds something
// callable in each place.
const auto kNoModules = []
{
    std::array<ModuleRegistrationFunction, kModuleCount> table{};
    table.fill(&RegisterNoModuleForTheRecordingRuntime);
    return table;
}();

void CollectDetails(const char* text)
{
    s_Details.push_back(text);
}

bool EveryEntryIsNull()
{
    for (int i = 0; i < kScriptingFunctionCount; ++i)
    {
        // The loop covers the whole table, so a single entry left bound after a release is enough
        // to fail the caller.
        if (GetScriptingFunctionEntry(i) != nullptr)
            return false;
    }
    return true;
}

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A runtime library made of recording functions behind the recording module loader.
class RecordingRuntimeTest : public ::testing::Test
{
protected:
    // Global hooks are replaced here and their previous values kept for TearDown. The runtime
    // itself is not loaded, so a test can first change the flags or the loader.
    void SetUp() override
    {
        s_Calls.clear();
        s_Details.clear();
        s_JitInitAnswersNull = false;
        s_DomainGetAnswersNull = false;
        m_PreviousAppender = SetScriptingErrorDetailsAppender(&CollectDetails);
        SetInternalCallRegistrarsForTests(kTestRegistrars, 1);
        m_PreviousModules = SetModuleRegistrationFunctionsForTests(kNoModules.data());
        // Every name needs a symbol, or the load stops with "function not found". The defaults go
        // in first because the Bind calls below overwrite individual names.
        for (int i = 0; i < kScriptingFunctionCount; ++i)
            m_Loader.symbols[kScriptingFunctionNames[i]] = reinterpret_cast<void*>(&RecUnexpected);
        Bind("mono_config_parse", &RecConfigParse);
        Bind("mono_debug_init", &RecDebugInit);
        Bind("mono_set_dirs", &RecSetDirs);
        Bind("mono_set_assemblies_path", &RecSetAssembliesPath);
        Bind("mono_set_signal_chaining", &RecSetSignalChaining);
        Bind("mono_parse_default_optimizations", &RecParseDefaultOptimizations);
        Bind("mono_set_defaults", &RecSetDefaults);
        Bind("mono_set_commandline_arguments", &RecSetCommandLineArguments);
        Bind("mono_jit_init_version", &RecJitInitVersion);
        Bind("mono_thread_current", &RecThreadCurrent);
        Bind("mono_thread_set_main", &RecThreadSetMain);
        Bind("mono_nimbo_set_embeddinghostname", &RecSetEmbeddingHostName);
        Bind("mono_runtime_unhandled_exception_policy_set", &RecUnhandledPolicy);
        Bind("mono_add_internal_call", &RecAddInternalCall);
        Bind("mono_threads_set_shutting_down", &RecThreadsSetShuttingDown);
        Bind("mono_runtime_set_shutting_down", &RecRuntimeSetShuttingDown);
        Bind("mono_thread_pool_cleanup", &RecThreadPoolCleanup);
        Bind("mono_thread_suspend_all_other_threads", &RecSuspendAllOtherThreads);
        Bind("mono_get_root_domain", &RecGetRootDomain);
        Bind("mono_jit_cleanup", &RecJitCleanup);
        Bind("mono_string_new_wrapper", &ProbeStringNewWrapper);
        Bind("mono_domain_get", &ProbeDomainGet);
        Bind("mono_jit_info_table_find", &RecJitInfoTableFind);
        Bind("mono_set_find_plugin_callback", &RecSetFindPluginCallback);
        Bind("mono_dl_fallback_register", &RecDlFallbackRegister);
        Bind("mono_class_get_userdata_offset", &RecClassGetUserdataOffset);
        Bind("mono_get_int32_class", &ProbeInt32Class);
        Bind("mono_array_new", &ProbeArrayNew);
        Bind("mono_array_addr_with_size", &ProbeArrayAddress);

        // mkdtemp replaces the X characters in place, so the string holds the real directory name
        // only after the call.
        std::string pattern = TemporaryPath("nimbo-mono-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Data = pattern;
        // The folders have to exist because the start resolves them to absolute paths, which one
        // test compares with the canonical ones.
        fs::create_directories(m_Data + "/Managed");
        fs::create_directories(m_Data + "/Mono/etc");
    }
    void TearDown() override
    {
        // Shutdown calls through the table, so it must run before the unload clears it. After a
        // failed load, or when the test has already unloaded, the entries are null and shutdown
        // only removes the engine-side hooks.
        ShutdownScriptingRuntime();
        UnloadScriptingRuntime();
        SetAbortSignalHandler(nullptr);
        SetInternalCallRegistrarsForTests(nullptr, 0);
        SetModuleRegistrationFunctionsForTests(m_PreviousModules);
        SetScriptingErrorDetailsAppender(m_PreviousAppender);
        fs::remove_all(m_Data);
    }

    // The cast accepts any signature, so the compiler does not notice a recorder whose parameters
    // differ from those of the entry it is bound to.
    template <typename F>
    void Bind(const char* name, F* function)
    {
        m_Loader.symbols[name] = reinterpret_cast<void*>(function);
    }

    bool Load()
    {
        // Two search folders are passed so that both the joined path and the special role of the
        // first folder show up in the log.
        return LoadScriptingRuntime({(m_Data + "/Managed").c_str(), (m_Data + "/Mono").c_str()},
                                    (m_Data + "/Mono/etc").c_str(), (m_Data + "/Mono/mono.dll").c_str());
    }

    size_t IndexOf(const std::string& call) const
    {
        // Finds the first match and returns the list size when there is none. A caller comparing
        // positions should first check that the result is below the size, since an absent call
        // would otherwise count as a very late one.
        auto it = std::find(s_Calls.begin(), s_Calls.end(), call);
        return it == s_Calls.end() ? s_Calls.size() : static_cast<size_t>(it - s_Calls.begin());
    }

    RecordingModuleLoader m_Loader;
    std::string m_Data;
    ScriptingErrorDetailsAppender m_PreviousAppender = nullptr;
    const ModuleRegistrationFunction* m_PreviousModules = nullptr;
};

TEST_F(RecordingRuntimeTest, UnloadableLibraryReportsItsPathAndErrorAndBindsNothing)
{
    // The load itself fails here, so the code must return before asking for any symbol; the query
    // count of zero below checks that.
    m_Loader.failLoads = true;
    m_Loader.loadError = 2;
    EXPECT_FALSE(Load());
    EXPECT_EQ(s_Details,
              (std::vector<std::string>{"Unable to load mono library from \"" + m_Data + "/Mono/mono.dll\" (error = 2).",
                                        "The system could not load it: recorded failure."}));
    EXPECT_EQ(m_Loader.symbolQueries, 0);
    EXPECT_TRUE(EveryEntryIsNull());
    EXPECT_FALSE(IsScriptingRuntimeLoaded());
}

TEST_F(RecordingRuntimeTest, FailedRootDomainStartReleasesTheLibraryAndClearsTheTable)
{
    // The library loads and all names bind, so this exercises the release path that runs after a
    // complete binding.
    s_JitInitAnswersNull = true;
    EXPECT_FALSE(Load());
    EXPECT_EQ(s_Details, std::vector<std::string>{"mono: initialization failed"});
    EXPECT_EQ(m_Loader.calls.back(), "free");
    EXPECT_EQ(m_Loader.loadedCount, 0);
    EXPECT_TRUE(EveryEntryIsNull());
    EXPECT_FALSE(IsScriptingRuntimeLoaded());
    // This is the first call after domain creation, so its absence shows that the start stopped at
    // the null domain.
    EXPECT_FALSE(Contains(s_Calls, "mono_thread_current()"));
}

TEST_F(RecordingRuntimeTest, StartUpTellsTheRuntimeInOrderAndRegistersEveryInternalCall)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Load());
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(s_Details.empty());
    EXPECT_TRUE(IsScriptingRuntimeLoaded());
    for (int i = 0; i < kScriptingFunctionCount; ++i)
        EXPECT_NE(GetScriptingFunctionEntry(i), nullptr) << kScriptingFunctionNames[i];

    const std::string managed = m_Data + "/Managed", mono = m_Data + "/Mono", etc = m_Data + "/Mono/etc";
    const std::string lines = "Mono path[0] = '" + managed + "'\nMono path[1] = '" + mono + "'\nMono config path = '" +
                              etc + "'\n";
    EXPECT_NE(console.find(lines), std::string::npos) << console;

    std::string arguments = "mono_set_commandline_arguments(";
    // The expected text is built from the real command line, because the test runner's arguments
    // vary. The comparison holds for arguments that fit the loader's copy buffer.
    const std::vector<core::string> process = GetProcessArguments();
    arguments += std::to_string(process.size());
    for (const core::string& argument : process)
        arguments += ", '" + std::string(argument.c_str()) + "'";
    arguments += ", (null))";

    // The folder holds no symbol file, so no mono_debug_init call appears between the
    // configuration and the signal setup.
    const std::vector<std::string> expected = {
        "mono_set_dirs(" + managed + ", " + etc + ")",
        "mono_set_assemblies_path(" + managed + ":" + mono + ")",
        "mono_config_parse((null))",
        "mono_set_signal_chaining(1)",
        "mono_parse_default_optimizations((null))",
        "mono_set_defaults(0, 77)",
        arguments,
        "mono_jit_init_version(Nimbo Root Domain, v2.0.50727)",
        "mono_thread_current()",
        "mono_thread_set_main(current)",
        "mono_nimbo_set_embeddinghostname(Nimbo)",
        "mono_runtime_unhandled_exception_policy_set(0)",
        "mono_add_internal_call(NimboEngine.Test::A)",
        "mono_add_internal_call(NimboEngine.Test::B)",
    };
    // Checked with ASSERT because the next line forms an iterator range of this length, which
    // would run past the end of a shorter list. Only the first 14 calls are compared, so calls
    // made by later install steps do not matter.
    ASSERT_GE(s_Calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(s_Calls.begin(), s_Calls.begin() + expected.size()), expected);
    EXPECT_FALSE(Contains(s_Calls, "unexpected entry"));

    const std::vector<core::string>& absolute = GetScriptingAbsoluteSearchFolders();
    ASSERT_EQ(absolute.size(), 2u);
    // Compared with the canonical form because the temporary directory may be reached through a
    // symbolic link.
    EXPECT_EQ(absolute[0], fs::canonical(managed).string().c_str());
    EXPECT_EQ(absolute[1], fs::canonical(mono).string().c_str());
}

// An assembly with its symbols beside it turns the runtime's debug support on before the domain
// starts, so that traces carry file and line; without symbols it stays off.
TEST_F(RecordingRuntimeTest, SymbolsBesideTheAssembliesTurnTheDebugSupportOnBeforeTheDomainStarts)
{
    // The symbol search goes through the engine's file functions, so a file system backed by local
    // files is installed for the duration of both loads.
    FileSystem* const previous = GetFileSystem();
    FileSystem* const files = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
    SetFileSystem(files);
    std::ofstream(m_Data + "/Managed/Assembly - Game.dll") << "assembly";
    // Outcomes are kept in variables and asserted only after the file system is restored. A
    // failing ASSERT returns at once and would leave the global pointing at the test's own object.
    const bool loadedWithout = Load();
    const bool debugWithout = Contains(s_Calls, "mono_debug_init(1)");
    // The first runtime is fully taken down before the second load, which then starts with an
    // empty table and no library held.
    ShutdownScriptingRuntime();
    UnloadScriptingRuntime();

    std::ofstream(m_Data + "/Managed/Assembly - Game.dll.mdb") << "symbols";
    // Without this, calls from the first load would remain in the list and IndexOf would find
    // those instead.
    s_Calls.clear();
    const bool loaded = Load();
    SetFileSystem(previous);
    NIMBO_DELETE(files, kMemFile);

    ASSERT_TRUE(loadedWithout);
    EXPECT_FALSE(debugWithout);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(m_Loader.lastSymbols, ModuleSymbols::kShared) << "the class library's helper binds to the runtime";
    const size_t debug = IndexOf("mono_debug_init(1)");
    // Guards the ordering checks below: an absent call would have the list size as its index and
    // pass the first of them.
    ASSERT_LT(debug, s_Calls.size());
    EXPECT_GT(debug, IndexOf("mono_config_parse((null))"));
    EXPECT_LT(debug, IndexOf("mono_jit_init_version(Nimbo Root Domain, v2.0.50727)"));
}

TEST_F(RecordingRuntimeTest, StartWithoutArgumentVectorPassesOneEmptyArgument)
{
    ASSERT_TRUE(Load());
    // The load has already passed the real arguments, so its calls are dropped and only the direct
    // start below is examined.
    s_Calls.clear();
    ASSERT_TRUE(StartScriptingRootDomain({}, "", 0, nullptr));
    EXPECT_TRUE(Contains(s_Calls, "mono_set_commandline_arguments(1, '', (null))"));
    // The assembly root is a null pointer, while the configuration folder is an empty string and
    // so prints as nothing.
    EXPECT_TRUE(Contains(s_Calls, "mono_set_dirs((null), )"));
    EXPECT_TRUE(Contains(s_Calls, "mono_set_assemblies_path()"));
}

TEST_F(RecordingRuntimeTest, ShutdownStopsTheRuntimeInOrderAndForgetsTheSearchFolders)
{
    ASSERT_TRUE(Load());
    // Static because the callback must be a plain function pointer, so its lambda cannot capture a
    // local counter.
    static int s_TraceRequests = 0;
    s_TraceRequests = 0;
    SetScriptingStackTraceCallback([](const core::string&, core::string&, core::string&, int, core::string&, int*,
                                      int32_t, int32_t) { ++s_TraceRequests; });
    const StackTraceLogType previousPolicy = GetStackTraceLogType(LogType_Log);
    // This policy makes a plain log message ask for a script stack trace, so a callback left
    // behind by the shutdown would raise the counter.
    SetStackTraceLogType(LogType_Log, StackTraceLogType_ScriptOnly);
    s_Calls.clear();
    ShutdownScriptingRuntime();
    LogString("after the shutdown");
    SetStackTraceLogType(LogType_Log, previousPolicy);
    EXPECT_EQ(s_TraceRequests, 0);
    // Compared as a whole list, so an additional runtime call during shutdown fails the test just
    // as a changed order does.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{
                           "mono_threads_set_shutting_down()",
                           "mono_runtime_set_shutting_down()",
                           "mono_thread_pool_cleanup()",
                           "mono_thread_suspend_all_other_threads()",
                           "mono_get_root_domain()",
                           "mono_jit_cleanup(root)",
                       }));
    EXPECT_TRUE(GetScriptingAbsoluteSearchFolders().empty());

    UnloadScriptingRuntime();
    EXPECT_TRUE(EveryEntryIsNull());
    EXPECT_EQ(m_Loader.calls.back(), "free");
    EXPECT_EQ(m_Loader.loadedCount, 0);

    // Nothing loaded: only the entries are cleared.
    SetScriptingFunctionEntry(5, reinterpret_cast<void*>(&RecUnexpected));
    // With no library held, the unload must clear the entry set above without a single call to the
    // loader, so this count has to stay the same.
    const size_t loaderCalls = m_Loader.calls.size();
    UnloadScriptingRuntime();
    EXPECT_TRUE(EveryEntryIsNull());
    EXPECT_EQ(m_Loader.calls.size(), loaderCalls);
}

TEST_F(RecordingRuntimeTest, AbortSignalAfterTheStartIsReportedAndTheProcessGoesOn)
{
    ASSERT_TRUE(Load());
    testing::internal::CaptureStdout();
    // raise returns only if the handler does. A result of 0 therefore shows that the signal was
    // handled and that execution continued.
    ASSERT_EQ(std::raise(SIGABRT), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Received abort signal from the operating system\n");
}

TEST_F(RecordingRuntimeTest, ManagedFrameInfoNeedsTheManagerAndACurrentDomain)
{
    ASSERT_TRUE(Load());
    const void* address = reinterpret_cast<const void*>(&TestInternalCallA);
    ManagedStackFrame frame;
    EXPECT_FALSE(GetManagedFrameInfo(address, frame)) << "no manager";

    EnsurePlayerClassesInitialized();
    Object* manager = Object::Produce(TypeOf<MonoManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    ASSERT_EQ(GetMonoManager(), manager);
    // The manager exists now, so the only reason left for the lookup to fail at this point is the
    // null domain.
    s_DomainGetAnswersNull = true;
    EXPECT_FALSE(GetManagedFrameInfo(address, frame)) << "no current domain";
    s_DomainGetAnswersNull = false;
    // Removed within the test so that the manager does not stay registered for the tests that
    // follow.
    DeleteObjectImmediate(manager);

    // Neither case asked the runtime for JIT records.
    EXPECT_FALSE(Contains(s_Calls, "mono_jit_info_table_find()"));
    // A rejected lookup returns before writing to the frame, so the caller's object is unchanged.
    EXPECT_TRUE(frame.methodName.empty());
}

TEST(ScriptingRuntime, LibraryLackingExportsNamesEachInTableOrderAndLeavesNothingBound)
{
    std::vector<std::string> details;
    static std::vector<std::string>* s_Sink = nullptr;
    // The appender is a plain function pointer and cannot capture the local list, so it reaches it
    // through this static pointer. The previous appender must be back in place before the list
    // goes out of scope.
    s_Sink = &details;
    ScriptingErrorDetailsAppender previous =
        SetScriptingErrorDetailsAppender([](const char* text) { s_Sink->push_back(text); });
    EXPECT_FALSE(LoadScriptingRuntime({"Managed"}, "etc", MONO_LACKING_EXPORTS_SHIM_PATH));
    SetScriptingErrorDetailsAppender(previous);
    // Three names are expected because binding continues after the first absent export and reports
    // each one before the library is released.
    EXPECT_EQ(details, (std::vector<std::string>{
                           "mono: function mono_jit_init not found",
                           "mono: function mono_class_get_userdata not found",
                           "mono: function g_free not found",
                       }));
    EXPECT_TRUE(EveryEntryIsNull());
    EXPECT_FALSE(IsScriptingRuntimeLoaded());

    // A path the system loader cannot open: its errno is the reported error.
    details.clear();
    SetScriptingErrorDetailsAppender([](const char* text) { s_Sink->push_back(text); });
    EXPECT_FALSE(LoadScriptingRuntime({"Managed"}, "etc", "/nonexistent/Mono/mono.dll"));
    SetScriptingErrorDetailsAppender(previous);
    // The size is asserted first because both elements are indexed below.
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0], "Unable to load mono library from \"/nonexistent/Mono/mono.dll\" (error = 2).");
    // The loader's own words name the file and the reason.
    EXPECT_EQ(details[1], "The system could not load it: /nonexistent/Mono/mono.dll: cannot open shared object file: "
                          "No such file or directory.");
}

TEST(ScriptingRuntime, ErrorDetailsGoToTheConsoleUntilAnAppenderIsInstalled)
{
    // Null selects the console fallback, and the returned appender is put back at the end.
    ScriptingErrorDetailsAppender previous = SetScriptingErrorDetailsAppender(nullptr);
    testing::internal::CaptureStdout();
    AppendScriptingErrorDetails("mono: function %s not found", "g_free");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mono: function g_free not found\n");
    SetScriptingErrorDetailsAppender(previous);
}

class PluginPathTest : public ::testing::Test
{
protected:
    // The data folder hook takes a function pointer without context, so both this function and the
    // path it returns have to be static.
    static core::string DataFolder() { return s_Data.c_str(); }
    void SetUp() override
    {
        std::string pattern = TemporaryPath("nimbo-plugins-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_Data = pattern;
        m_Previous = GetFileSystem();
        m_FileSystem = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(m_FileSystem);
        SetScriptingDataFolderFunction(&DataFolder);
    }
    void TearDown() override
    {
        // The folder hook is removed first, and the previous file system is restored before the
        // test's own is deleted, so the global does not point at a destroyed object.
        SetScriptingDataFolderFunction(nullptr);
        SetFileSystem(m_Previous);
        NIMBO_DELETE(m_FileSystem, kMemFile);
        fs::remove_all(s_Data);
    }
    void MakeFile(const std::string& relative)
    {
        // Parent folders are created on demand, so "Plugins/x86/foo.dll" works even when neither
        // folder exists yet.
        fs::create_directories(fs::path(s_Data + "/" + relative).parent_path());
        std::ofstream(s_Data + "/" + relative) << "x";
    }

    static std::string s_Data;
    FileSystem* m_FileSystem = nullptr;
    FileSystem* m_Previous = nullptr;
};
std::string PluginPathTest::s_Data;

TEST_F(PluginPathTest, FileInTheChosenFolderElseTheNameUnchanged)
{
    // The same name is looked up in four successive states of the folder, so the order of these
    // steps is part of the test.
    EXPECT_EQ(GetPluginPath("foo"), "foo");
    MakeFile("Plugins/foo.dll");
    EXPECT_EQ(GetPluginPath("foo"), (s_Data + "/Plugins/foo.dll").c_str());
    fs::create_directories(s_Data + "/Plugins/x86");
    EXPECT_EQ(GetPluginPath("foo"), "foo"); // "x86" is chosen whenever it exists
    MakeFile("Plugins/x86/foo.dll");
    EXPECT_EQ(GetPluginPath("foo"), (s_Data + "/Plugins/x86/foo.dll").c_str());
}

TEST_F(PluginPathTest, NamesThatCouldLeaveThePluginsFolderAreNotJoined)
{
    // These files exist where joining "sub/foo", "../foo" and "a..b" would lead, so getting the
    // name back unchanged proves that it was refused and not merely that no file was found.
    MakeFile("Plugins/sub/foo.dll");
    MakeFile("foo.dll");
    MakeFile("Plugins/a..b.dll");
    // "a..b" would stay inside the folder, but the check looks for ".." anywhere in the name and
    // so refuses it too.
    for (const char* name : {"sub/foo", "sub\\foo", "../foo", "..", "a..b", "/tmp/foo"})
        EXPECT_EQ(GetPluginPath(name), name);
}
} // namespace
