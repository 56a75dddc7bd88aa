// The Debug, Cursor, Display, Gizmos, ColorUtility and CrashReport calls as a game's scripts make
// them: a child process writes a data folder with our builder, this process starts the engine from
// nothing with the real managed runtime, the Windows screen manager and the display list over the
// host's recording display scene and cursor (no window: the batch-mode player's cursor), and the
// probes of a test assembly make the calls.
#include "Platform/Host/Fakes/FakeCursorImages.h"
#include "Platform/Host/Fakes/FakeDisplays.h"
#include "Platform/Windows/CursorManager.h"
#include "Platform/Windows/DisplayInfo.h"
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Runtime/Core/Utilities/ShellExecute.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/LiveTests/LogRecordObserver.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/ScriptingAPI/DebugBindings.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char* kAssembly = "Assembly - DebugProbe.dll";
// These two strings must be defined above s_Environment: its initialiser hands them over, and
// within one source file globals are constructed in order of definition.
std::string s_Root;
std::string s_Data;
// The registered folder function takes no arguments, so the path reaches it through this global,
// which is set before each registration.
core::string s_ScriptingDataFolder;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// Runs in the writing child, so what it sets here is not seen by the tests' process;
// SetUpTestSuite therefore registers the scripting folder again. The result serves as an exit
// status: 0 when the folder is written, 1 with the reason on stderr.
int WriteFolder()
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), ScriptedFolderDescription(DEBUG_PROBE_ASSEMBLY_PATH, "DebugProbe"), &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and sets it up ahead of every suite, so s_Data is ready when SetUpTestSuite builds its paths
// from it.
const ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new ChildWrittenFolderEnvironment(
        TemporaryPath("nimbo-debug-display-XXXXXX"), &WriteFolder, s_Root, s_Data));

// The cast is unchecked, so use this only on probes whose managed method returns a string.
std::string Text(ScriptingObjectPtr string)
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str();
}

// A null box gives a zeroed T instead of a crash, so a caller that must tell "no result" from a
// real 0 has to check for it. The copy takes sizeof(T) bytes, so T must have the layout of the
// boxed managed value.
template <typename T>
T Unboxed(ScriptingObjectPtr boxed)
{
    T value{};
    if (boxed != nullptr)
        std::memcpy(&value, GetScriptingInvocationRuntime().unbox(boxed), sizeof(T));
    return value;
}

// For DebugCalls methods without arguments; a test that passes some builds its own
// ScriptingInvocation.
ScriptingObjectPtr Call(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "DebugCalls", method);
    return call.Invoke();
}

// Exception records as the scripting host hands them to the log, then on to it.
struct ExceptionRecord
{
    std::string message;
    int32_t mode;
    int32_t instanceID;
    // Taken at the moment of the dispatch, on the thread that makes it, which is how the worker
    // test sees where the exception was reported.
    bool mainThread;
};
std::vector<ExceptionRecord> s_Exceptions;
// The record is passed on after it is kept, so a LogCapture in the same test still sees the
// exception. The list has no lock: a test that logs from another thread must wait for that thread
// before reading it.
void RecordException(const LogMessage& record)
{
    s_Exceptions.push_back({record.message, record.mode, record.instanceID, CurrentThreadIsMainThread()});
    DispatchLogMessage(record);
}

// A GUI module with a developer console that records what scripts asked of it.
class ConsoleModule final : public IMGUIModuleInterface
{
public:
    int32_t GetScriptClassValue(const void*) override { return 0; }
    void AddGUIBehaviour(BehaviourListNode&) override {}
    bool CallOnGUI(Object&, void*&, void*, const void*, int32_t) override { return false; }
    void ReleaseGUIState(void*) override {}
    void ClearDeveloperConsole() override { ++clears; }
    bool IsDeveloperConsoleVisible() const override { return visible; }
    void SetDeveloperConsoleVisible(bool value) override { visible = value; }
    int clears = 0;
    bool visible = false;
};

// The engine starts once for the suite and its state carries over from test to test, as do the
// recording fakes. Tests therefore clear recorded calls or compare counters with a value taken
// beforehand.
class DebugDisplayLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // SDL reads these variables when it initialises, so they have to be set before the engine
        // starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // One 1280 x 720 monitor and the host's cursor, recorded; both outlive the engine.
        s_Host = new host::ScopedFakeDisplays;
        host::DisplayRecord primary;
        primary.name = "Primary";
        primary.bounds = RECT{0, 0, 1280, 720};
        primary.current = host::DisplayModeRecord{1280, 720, 60, 32};
        primary.modes = {primary.current};
        s_Host->displays.displays = {primary};
        s_CursorImages = new host::ScopedFakeCursorImages;

        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        // The hooks are filled in before the engine initialisation further down, which is to build
        // its screen manager and displays over the recorded monitor.
        EngineStartupHooks& hooks = GetEngineStartupHooks();
        hooks.createScreenManager = &CreateScreenManager;
        hooks.initDisplays = [] { InitDisplays(); };
        hooks.releaseHardwareCursor = &CleanupCursors;
        // The clock stands still at 0.0 and the second function does nothing, so no result depends
        // on real time.
        SetTimeManagerRealtime({[] { return 0.0; }, [](double) {}});
        InitializeRuntime();
        // Added before the runtime loads, so the managers' calls are among those the managed code
        // can bind to.
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        // Start-up output is held back and shown only if SetUp finds that the start failed.
        testing::internal::CaptureStdout();
        // The chain stops at the first step that fails, so no later step runs on a half-started
        // engine. StartFirstScene reports success with a null result, hence the comparison.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                    StartFirstScene(false) == nullptr;
        s_Console = testing::internal::GetCapturedStdout();
        if (s_Started)
        {
            // As the player's main routine does once graphics are up.
            RecreateDisplayList();
            // The instance ID of the object the probes pass as log context; it stays 0 if the
            // engine did not start.
            s_Context = Unboxed<int32_t>(Call("MakeContext"));
        }
    }
    // A fatal failure in SetUp skips the test body, so after a failed start each test fails here
    // with the start-up output instead of calling into a missing runtime.
    void SetUp() override { ASSERT_TRUE(s_Started) << s_Console; }

    static inline bool s_Started = false;
    static inline std::string s_Console;
    static inline int32_t s_Context = 0;
    static inline host::ScopedFakeDisplays* s_Host = nullptr;
    static inline host::ScopedFakeCursorImages* s_CursorImages = nullptr;
};

// ---- Debug and DebugLogHandler --------------------------------------------------------------

TEST_F(DebugDisplayLive, EachLogTypeLogsWithItsScriptModeTheBindingsSourceAndTheContext)
{
    // Messages without an object carry ID 0, so a context of 0 would make the comparisons below
    // prove nothing.
    ASSERT_NE(s_Context, 0);
    LogRecordObserver observer;
    LogCapture capture;
    testing::internal::CaptureStdout();
    Call("LogEveryType");
    testing::internal::GetCapturedStdout();
    struct Expected
    {
        const char* message;
        int32_t mode;
        LogType type;
    };
    // Each mode is a bit for the type joined with 0x4000, which all six share: type 0 gives 0x100
    // | 0x4000 = 0x4100. Type 7 expects the same mode and log type as type 1. The modes are
    // compared whole, so one extra bit fails the test.
    const Expected expected[] = {
        {"type 0", 0x100 | 0x4000, LogType_Error},       {"type 1", 0x200000 | 0x4000, LogType_Assert},
        {"type 2", 0x200 | 0x4000, LogType_Warning},     {"type 3", 0x400 | 0x4000, LogType_Log},
        {"type 4", 0x20000 | 0x4000, LogType_Exception}, {"type 7", 0x200000 | 0x4000, LogType_Assert},
    };
    const std::vector<LogRecordObserver::Record>& records = observer.Get();
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    // Fatal checks, because the loop indexes both lists by the position in the table; the probe
    // must log in the table's order.
    ASSERT_EQ(records.size(), std::size(expected));
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(records[i].message, expected[i].message);
        EXPECT_EQ(records[i].mode, expected[i].mode) << expected[i].message;
        // File and line are the same for every type: they name the binding that logged, not the
        // script's own source.
        EXPECT_EQ(records[i].file, "DebugBindings.gen") << expected[i].message;
        EXPECT_EQ(records[i].line, 51) << expected[i].message;
        EXPECT_EQ(records[i].instanceID, s_Context) << expected[i].message;
        EXPECT_EQ(entries[i].type, expected[i].type) << expected[i].message;
    }
}

TEST_F(DebugDisplayLive, AnExceptionIsLoggedWithItsClassMessageTraceAndContext)
{
    // The list is shared by the tests and may still hold another one's records.
    s_Exceptions.clear();
    SetScriptingExceptionDispatch(&RecordException);
    LogCapture capture;
    testing::internal::CaptureStdout();
    Call("LogAnException");
    testing::internal::GetCapturedStdout();
    // Taken out before the assertions: a failing ASSERT returns at once and would leave the
    // recorder installed for the tests that follow.
    SetScriptingExceptionDispatch(nullptr);
    ASSERT_EQ(s_Exceptions.size(), 1u);
    EXPECT_EQ(s_Exceptions[0].message, "InvalidOperationException: thrown by the probe");
    EXPECT_EQ(s_Exceptions[0].instanceID, s_Context);
    // Only the exception bit is looked at here; other bits of the mode are free to differ.
    EXPECT_NE(s_Exceptions[0].mode & 0x20000, 0);
    // One entry shows that the exception reached the ordinary log through RecordException, and
    // that it was not logged a second time.
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].type, LogType_Exception);
    EXPECT_NE(capture.Entries()[0].strippedStackTrace.find("DebugCalls.LogAnException"), std::string::npos)
        << capture.Entries()[0].strippedStackTrace;
}

TEST_F(DebugDisplayLive, OffTheMainThreadTheMessagesNameNoObject)
{
    LogRecordObserver observer;
    s_Exceptions.clear();
    SetScriptingExceptionDispatch(&RecordException);
    LogCapture capture;
    testing::internal::CaptureStdout();
    // The worker logs while this thread waits for it, so the records are never touched at once.
    Call("LogFromAWorker");
    testing::internal::GetCapturedStdout();
    SetScriptingExceptionDispatch(nullptr);
    // The observer is expected to hold the plain message alone. The exception goes through the
    // dispatch function instead, so the capture further down counts two entries.
    ASSERT_EQ(observer.Get().size(), 1u);
    EXPECT_EQ(observer.Get()[0].message, "from a worker");
    EXPECT_EQ(observer.Get()[0].mode, 0x400 | 0x4000);
    // The ID must be 0 off the main thread, for the message here and for the exception below.
    EXPECT_EQ(observer.Get()[0].instanceID, 0);
    ASSERT_EQ(s_Exceptions.size(), 1u);
    EXPECT_EQ(s_Exceptions[0].message, "ArgumentException: thrown on a worker");
    EXPECT_FALSE(s_Exceptions[0].mainThread);
    EXPECT_EQ(s_Exceptions[0].instanceID, 0);
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_FALSE(capture.Entries()[0].isMainThread);
}

TEST_F(DebugDisplayLive, ADebugLogReachesTheApplicationLogCallbackOnce)
{
    testing::internal::CaptureStdout();
    const int32_t heard = Unboxed<int32_t>(Call("LogCallbackHears"));
    const std::string console = testing::internal::GetCapturedStdout();
    // The callback's own count, set against the two lines that the console shows below.
    EXPECT_EQ(heard, 1);
    // Both calls reach the log, naming the bindings source.
    size_t lines = 0;
    // Each search resumes one character past the last match, so every line is counted once.
    for (size_t at = console.find("heard once\n"); at != std::string::npos; at = console.find("heard once\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << console;
    EXPECT_NE(console.find("(Filename: DebugBindings.gen Line: 51)"), std::string::npos) << console;
}

TEST_F(DebugDisplayLive, TheDebuggingCallsDoNothingAndTheConsoleIsTheGuiModules)
{
    BuildSettings* settings = GetBuildSettings();
    ASSERT_NE(settings, nullptr);
    settings->isDebugBuild = false;
    EXPECT_EQ(Text(Call("Misc")), "switches 0, console False False, debug build False");

    ConsoleModule console;
    // The module under test lives on the stack, so the previous one is kept and put back before
    // this function returns.
    IMGUIModuleInterface* previous = GetIMGUIModule();
    SetIMGUIModule(&console);
    settings->isDebugBuild = true;
    // The first False is the visibility read before the script changes it, the True the one read
    // afterwards.
    EXPECT_EQ(Text(Call("Misc")), "switches 0, console False True, debug build True");
    SetIMGUIModule(previous);
    // Read from the module itself, which shows that the script's calls arrived there and were not
    // merely echoed back.
    EXPECT_TRUE(console.visible);
    EXPECT_EQ(console.clears, 1);
}

TEST_F(DebugDisplayLive, OpenConsoleFileHandsTheLogPathToTheShellAsOneArgument)
{
    // Static, so that the lambda can use it without a capture; a lambda with captures would not
    // convert to a plain function pointer.
    static std::vector<std::string> asked;
    asked.clear();
    SetShellExecuteForTests([](const char* verb, const char* path) {
        asked.push_back(std::string(verb) + "|" + path);
        return 2; // refused: the other verb is tried
    });
    // A path a shell string would split or run.
    const std::string path = s_Root + "/a log; rm -rf x $(y).txt";
    SetLogFilePath(path.c_str());
    // Calls the engine's own Debug class, not a probe; the check that follows makes sure the
    // method was found before it is invoked.
    ScriptingInvocation call("NimboEngine.dll", "NimboEngine", "Debug", "OpenConsoleFile");
    ASSERT_FALSE(call.method.IsNull());
    call.Invoke();
    SetShellExecuteForTests(nullptr);
    ClosePlayerLogFile();
    // The path must arrive whole, with its space, semicolon and brackets unchanged, first under
    // "open" and then, after the refusal, under "edit".
    EXPECT_EQ(asked, (std::vector<std::string>{"open|" + path, "edit|" + path}));
}

// ---- ColorUtility ---------------------------------------------------------------------------

TEST_F(DebugDisplayLive, HtmlColourTextsParseAsTheTableSaysAndRefusalsGiveWhite)
{
    struct Case
    {
        const char* text;
        const char* result;
    };
    // Three or four hex digits are doubled: "#1234" becomes 11 22 33 44, which is 17,34,51,68. Six
    // or eight are read in pairs, and alpha is 255 where the text gives none. Other lengths are
    // refused, as is a digit outside hex. Names ignore case but must match exactly otherwise, so
    // "red " with its trailing space fails.
    const Case cases[] = {
        {"#F00", "True 255,0,0,255"},
        {"#ff000080", "True 255,0,0,128"},
        {"#1234", "True 17,34,51,68"},
        {"#00FF0080", "True 0,255,0,128"},
        {"#A0B1C2", "True 160,177,194,255"},
        {"red", "True 255,0,0,255"},
        {"RED", "True 255,0,0,255"},
        {"red ", "False 255,255,255,255"},
        {"#12345", "False 255,255,255,255"},
        {"#123456789", "False 255,255,255,255"},
        {"#12G", "False 255,255,255,255"},
        {"#", "False 255,255,255,255"},
        {"", "False 255,255,255,255"},
        {"rouge", "False 255,255,255,255"},
        {"darkblue", "True 0,0,160,255"},
        {"lightblue", "True 173,216,230,255"},
        {"cyan", "True 0,255,255,255"},
        {"blue", "True 0,0,255,255"},
        {"purple", "True 128,0,128,255"},
        {"yellow", "True 255,255,0,255"},
        {"lime", "True 0,255,0,255"},
        {"fuchsia", "True 255,0,255,255"},
        {"white", "True 255,255,255,255"},
        {"silver", "True 192,192,192,255"},
        {"grey", "True 128,128,128,255"},
        {"black", "True 0,0,0,255"},
        {"orange", "True 255,165,0,255"},
        {"brown", "True 165,42,42,255"},
        {"maroon", "True 128,0,0,255"},
        {"green", "True 0,128,0,255"},
        {"olive", "True 128,128,0,255"},
        {"navy", "True 0,0,128,255"},
        {"teal", "True 0,128,128,255"},
        {"aqua", "True 0,255,255,255"},
        {"Magenta", "True 255,0,255,255"},
    };
    const ScriptingClassHandle stringClass = GetScriptingClass("mscorlib.dll", "System", "String");
    // An array of references, so the element size is that of a pointer.
    ScriptingArrayPtr texts = ScriptingArrayNew(stringClass, sizeof(void*), std::size(cases));
    std::string expected;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ScriptingArraySetRef(texts, i, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(cases[i].text)));
        // The expected answers are joined with "; " in the order of the table, as the probe
        // returns all its results in one string; a new case needs only a new row.
        expected += (i == 0 ? "" : "; ") + std::string(cases[i].result);
    }
    ScriptingInvocation call(kAssembly, "", "DebugCalls", "Parse");
    call.AddObject(reinterpret_cast<ScriptingObjectPtr>(texts));
    EXPECT_EQ(Text(call.Invoke()), expected);

    // A null text is refused like an empty one.
    ScriptingInvocation nullText(kAssembly, "", "DebugCalls", "ParseAsAScriptDoes");
    nullText.AddStringObject(nullptr);
    // White again, this time as 1000 for each channel and as the hex text FFFFFFFF.
    EXPECT_EQ(Text(nullText.Invoke()), "False 1000,1000,1000,1000 FFFFFFFF");
}

// ---- Cursor ---------------------------------------------------------------------------------

TEST_F(DebugDisplayLive, TheLockStateAndVisibilityReadBackWhatWasSetOnTheHostCursor)
{
    // The fake cursor is shared by the suite, so earlier calls are dropped to make the indexes
    // below count from this test's first call.
    s_Host->cursor.calls.clear();
    EXPECT_EQ(Text(Call("CursorStates")), "Locked Confined None visible False True");
    // Locked at the centre of the (absent) window's rectangle, confined to it, then released.
    const std::vector<std::string>& calls = s_Host->cursor.calls;
    ASSERT_GE(calls.size(), 4u);
    // rfind with position 0 asks whether the text starts with the prefix; the coordinates after it
    // are left unchecked.
    EXPECT_EQ(calls[0].rfind("SetCursorPos", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1].rfind("ClipCursor ", 0), 0u) << calls[1];
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ClipCursor none"), calls.end());
}

TEST_F(DebugDisplayLive, CursorsOfManyTexturesKeepTheCacheAtFiveHundred)
{
    // The counter runs on for the whole suite, so only the difference from here counts.
    const int before = s_CursorImages->images.destructions;
    ScriptingInvocation call(kAssembly, "", "DebugCalls", "SetCursors");
    // One texture more than the cache holds: 501 cursors against a limit of 500 must destroy
    // exactly one.
    call.AddInt(501);
    call.Invoke();
    EXPECT_EQ(GetCachedCursorCount(), kMaxCachedCursors);
    EXPECT_EQ(s_CursorImages->images.destructions - before, 1);

    // The same texture with the same hotspot is the cached cursor; a moved hotspot makes a new one.
    const int creations = s_CursorImages->images.creations;
    ScriptingInvocation again(kAssembly, "", "DebugCalls", "SetCursorAgain");
    again.AddInt(500);
    again.AddFloat(1.0f);
    again.Invoke();
    // A repeated texture and hotspot must create nothing, so the counter stays where it was.
    EXPECT_EQ(s_CursorImages->images.creations, creations);
    ScriptingInvocation moved(kAssembly, "", "DebugCalls", "SetCursorAgain");
    moved.AddInt(500);
    moved.AddFloat(1.5f);
    moved.Invoke();
    // The hotspot moved from 1.0 to 1.5, which asks for one new cursor. The count below still
    // equals the limit, so an older entry has made room for it.
    EXPECT_EQ(s_CursorImages->images.creations, creations + 1);
    EXPECT_EQ(GetCachedCursorCount(), kMaxCachedCursors);

    // A null texture brings the default cursor back.
    Call("DefaultCursor");
    // Compares the cursor handles, so the very default cursor must be current, not a copy of it.
    EXPECT_EQ(GetCurrentCursorEntry().cursor, GetDefaultCursorEntry().cursor);
}

// ---- Display, CrashReport, Gizmos -----------------------------------------------------------

TEST_F(DebugDisplayLive, TheMainDisplayHasTheScreensSizeAndUnknownDisplaysLeaveTheOutputs)
{
    // The size comes from the single monitor recorded in SetUpTestSuite; changing that record
    // changes the text expected below.
    const Resolution screen = GetScreenManager()->GetCurrentResolution();
    ASSERT_EQ(screen.width, 1280);
    ASSERT_EQ(screen.height, 720);
    // The -5,-6 pairs are the values the outputs held before a query for a display that does not
    // exist, and they must come back untouched.
    EXPECT_EQ(Text(Call("Displays")), "count 1 main 1280x720 system 1280x720 beyond -5,-6 -5,-6 buffers 77,78"
                                      " after 1280x720 mouse 30,40 on 0 outside 0,0 on 0");
}

TEST_F(DebugDisplayLive, CrashReportsAreEmptyAndGizmosAreInert)
{
    LogCapture capture;
    EXPECT_EQ(Text(Call("CrashReports")), "reports 0, last none");
    // Whatever the probe sets, the colour reads back as white and the matrix as identity.
    EXPECT_EQ(Text(Call("Gizmo")), "color 1000,1000,1000,1000 identity True");
    // Checked last, so it covers both probes: neither may log a warning or an error.
    EXPECT_EQ(capture.Count(), 0u);
}
} // namespace
