#include "Platform/Windows/CrashHandler.h"
#include "Platform/Windows/FatalError.h"
#include "Platform/Host/IntegrityLevel.h"
#include "Platform/Windows/PlayerLogSetup.h"
#include "Platform/Windows/PlayerMainTestSupport.h"
#include "Platform/Windows/PlayerState.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/ShellExecute.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Platform/Windows/MainMessageLoopTestSupport.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Platform/Windows/ScreenSelectorTestSupport.h"
#include "Platform/Windows/ShellViewer.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/SplashScreen.h"

#include "Platform/Host/HostGL.h"
#include "Platform/Windows/SystemInfo.h"
#include "Runtime/GfxDevice/GfxUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassApply.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cmath>
#include <cstdio>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace
{
// Passes the length along, so a null character inside the engine string is kept and a comparison
// covers the whole text instead of stopping there.
std::string Text(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// Compares whole entries, arguments included: "ShowWindow 1" would not be found in a record that
// holds "ShowWindow 10".
bool Contains(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Settings the routine reads; the log stream stays on standard output.
using InstalledSettings = InstalledPlayerSettings;

using PlayerCommandLine = PlayerFolderFixture;

// The rows hold what parsing must leave in the main state for one command line. An option that is
// refused must leave the same value as an option that was not given.
TEST_F(PlayerCommandLine, OptionValuesForceOnlyWhatTheyMayForce)
{
    struct Case
    {
        std::vector<std::string> arguments;
        PlayerStartupOptions options;
        int monitor;
        int adapter;
    };
    // A default-constructed value stands for "nothing forced", so the rows need not repeat what
    // the defaults are and stay right if these change.
    const PlayerStartupOptions none;
    auto with = [](int width, int height, int quality, int fullscreen)
    {
        PlayerStartupOptions options;
        options.forcedWidth = width;
        options.forcedHeight = height;
        options.forcedQuality = quality;
        options.forcedFullscreen = fullscreen;
        return options;
    };
    // The limits are tested from both sides: 299 x 199 leaves the size alone, 300 x 200 is taken;
    // quality 0 is refused, 1 is taken. "-monitor" counts from one and is stored from zero, so "1"
    // gives index 0, and a value read as 0 gives -1, the same as no option. "1024px" gives 1024
    // because the number ends at the first character that is not a digit. "-screen-fullscreen"
    // without a value forces nothing.
    const Case cases[] = {
        {{"-screen-width", "299", "-screen-height", "199"}, none, -1, 0},
        {{"-screen-width", "300", "-screen-height", "200"}, with(300, 200, -1, -1), -1, 0},
        {{"-screen-quality", "0"}, none, -1, 0},
        {{"-screen-quality", "1"}, with(-1, -1, 1, -1), -1, 0},
        {{"-screen-fullscreen", "0"}, with(-1, -1, -1, 0), -1, 0},
        {{"-screen-fullscreen"}, none, -1, 0},
        {{"-monitor", "1"}, none, 0, 0},
        {{"-adapter", "2"}, none, -1, 2},
        // Text that is not a number reads as 0; a number out of range too.
        {{"-screen-width", "wide", "-adapter", "x", "-monitor", "99999999999"}, none, -1, 0},
        {{"-screen-width", "1024px"}, with(1024, -1, -1, -1), -1, 0},
    };
    for (const Case& c : cases)
    {
        // The parsed values outlive a pass of this loop. Without the reset the 300 x 200 of the
        // second row could still stand in the third, which expects no forced size.
        ResetPlayerMainForTests();
        SetArguments(c.arguments);
        SetupCommandLineFromProcess();
        EXPECT_TRUE(ParsePlayerCommandLine());
        const PlayerMainState& state = GetPlayerMainState();
        // Names the row in a failure by its first option and value. Each row has at least one
        // argument, so the first access is in range; the second is guarded for the bare
        // "-screen-fullscreen".
        const std::string label = c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : "");
        EXPECT_EQ(state.options.forcedWidth, c.options.forcedWidth) << label;
        EXPECT_EQ(state.options.forcedHeight, c.options.forcedHeight) << label;
        EXPECT_EQ(state.options.forcedQuality, c.options.forcedQuality) << label;
        EXPECT_EQ(state.options.forcedFullscreen, c.options.forcedFullscreen) << label;
        EXPECT_EQ(state.forcedMonitor, c.monitor) << label;
        EXPECT_EQ(state.adapterIndex, c.adapter) << label;
    }
}

// The two dialog options are tried one at a time, so that neither can pass on the other's account.
// The last run has neither of them and must read false, which also shows that the reset clears the
// suppression left by the loop.
TEST_F(PlayerCommandLine, FlagsSuppressDialogsMarkPopupAndBatchMode)
{
    for (const char* option : {"-no-dialogs", "-silent-crashes"})
    {
        ResetPlayerMainForTests();
        SetArguments({option});
        SetupCommandLineFromProcess();
        EXPECT_TRUE(ParsePlayerCommandLine());
        EXPECT_TRUE(AreDialogsSuppressed()) << option;
    }
    ResetPlayerMainForTests();
    SetArguments({"-popupwindow", "-batchmode"});
    SetupCommandLineFromProcess();
    EXPECT_TRUE(ParsePlayerCommandLine());
    EXPECT_FALSE(AreDialogsSuppressed());
    EXPECT_TRUE(GetPlayerMainState().popupWindow);
    EXPECT_TRUE(GetPlayerMainState().batchMode);
    // Batch mode is turned off again by hand, so that the option parsed here does not carry over
    // into later tests of this process.
    SetBatchMode(false);
}

// The listener for the cleaned log must write the bare message: the "file.cpp" and 12 given to the
// report do not appear in the file.
TEST_F(PlayerCommandLine, ACleanedLogGetsUndecoratedMessagesAndAnUnopenableOneIsIgnored)
{
    const std::string cleaned = PathOf("cleaned log.txt");
    SetArguments({"-cleanedLogFile", cleaned});
    SetupCommandLineFromProcess();
    EXPECT_TRUE(ParsePlayerCommandLine());
    // The capture keeps the message out of the test program's own output; its text is dropped,
    // since the file is what counts here.
    testing::internal::CaptureStdout();
    ReportLogMessage("kept", 0, "file.cpp", 12, kLogModeLog, 0, 0, 0);
    testing::internal::GetCapturedStdout();
    // The listeners are released before the file is read, so that the text is not still waiting in
    // a stream that the listener holds open.
    ReleaseLogListeners();
    EXPECT_EQ(ReadFile(cleaned), "kept\n\n");

    // The parent folder does not exist, so the file cannot be created. Parsing must still succeed:
    // a log that cannot be opened is no reason to stop the player.
    SetArguments({"-cleanedLogFile", PathOf("missing folder/x.txt")});
    SetupCommandLineFromProcess();
    EXPECT_TRUE(ParsePlayerCommandLine());
}

TEST_F(PlayerCommandLine, WindowModeSetsBothFullscreenModesForKnownValuesOnly)
{
    struct Case
    {
        const char* value;
        int before;
        int after;
    };
    InstalledSettings installed;
    // The known words match in any letter case, as "Borderless" and "EXCLUSIVE" show, and start
    // from the opposite mode so that a change is visible. The unknown word is tried from 0 and
    // from 1: with one start value, a routine that wrote that very value for unknown words would
    // pass. "borderless window" shows that the whole value must match and not just its beginning.
    for (const Case& c : {Case{"Borderless", 0, 1}, Case{"EXCLUSIVE", 1, 0}, Case{"fullscreen", 0, 0},
                          Case{"fullscreen", 1, 1}, Case{"borderless window", 0, 0}})
    {
        installed.settings.d3d9FullscreenMode = c.before;
        installed.settings.d3d11FullscreenMode = c.before;
        SetArguments({"-window-mode", c.value});
        SetupCommandLineFromProcess();
        ApplyWindowModeOption();
        EXPECT_EQ(installed.settings.d3d9FullscreenMode, c.after) << c.value;
        EXPECT_EQ(installed.settings.d3d11FullscreenMode, c.after) << c.value;
    }
}

using PlayerLogChoice = PlayerFolderFixture;

TEST_F(PlayerLogChoice, OptionsChooseThePathAndAPreviousRunsLogIsDeleted)
{
    const std::string fallback = m_DataFolder + "/output_log.txt";
    const std::string custom = PathOf("custom log.txt");
    struct Case
    {
        std::vector<std::string> arguments;
        std::string expected;
    };
    // An option without a value falls back to the default path. In the last row "-nolog" follows
    // "-logFile", is not taken as its path, and makes the result empty, which means no log file.
    const Case cases[] = {
        {{}, fallback},
        {{"-logfile", custom}, custom},
        {{"-logfile"}, fallback},
        {{"-logFile", "-nolog"}, ""},
    };
    for (const Case& c : cases)
    {
        // Both files are written anew for each row, because choosing a path deletes the old file
        // there and the next row needs both in place again.
        WriteFile(fallback, "previous run");
        WriteFile(custom, "previous run");
        SetArguments(c.arguments);
        SetupCommandLineFromProcess();
        EXPECT_EQ(Text(ChoosePlayerLogFile(m_DataFolder.c_str())), c.expected);
        // The chosen file must be gone and the other one untouched. With the empty path of
        // "-nolog" neither comparison names the chosen file, so both must still exist.
        EXPECT_EQ(Exists(fallback), c.expected != fallback);
        EXPECT_EQ(Exists(custom), c.expected != custom);
    }

    // With no option on the command line, the path in the environment variable goes ahead of the
    // default in the data folder. The variable belongs to the whole process, so it is removed
    // again after the check; otherwise later tests would get this path as well.
    setenv("NIMBO_LOG_FILE", custom.c_str(), 1);
    SetArguments({});
    SetupCommandLine(1, nullptr);
    SetupCommandLineFromProcess();
    EXPECT_EQ(Text(ChoosePlayerLogFile(m_DataFolder.c_str())), custom);
    unsetenv("NIMBO_LOG_FILE");
}

// The folder is empty on purpose: the C library's remove takes away an empty folder just as it
// does a file on POSIX systems, while a full one would survive by itself and prove nothing.
TEST_F(PlayerLogChoice, ALogPathNamingAFolderLeavesTheFolderAlone)
{
    const std::string folder = PathOf("empty folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    SetArguments({"-logfile", folder});
    SetupCommandLineFromProcess();
    EXPECT_EQ(Text(ChoosePlayerLogFile(m_DataFolder.c_str())), folder);
    EXPECT_TRUE(Exists(folder));
}

// The default path is built from the data folder. When that is empty the result must be empty too,
// and not a path such as "/output_log.txt" at the root.
TEST_F(PlayerLogChoice, WithoutADataFolderNoDefaultLogIsChosen)
{
    SetupCommandLineFromProcess();
    EXPECT_EQ(Text(ChoosePlayerLogFile(core::string())), "");
}

TEST_F(PlayerLogChoice, AtLowIntegrityTheLogGoesToThePerUserFolderThatAppInfoNames)
{
    host::SetIntegrityLevelQuery([](uint32_t& level) { level = kLowMandatoryIntegrityLevel; return 0; });
    ResetIntegrityLevelForTests();
    const std::string low = PathOf("low");
    // The per-user folder is moved into the test folder. With "Co" and "Game" as the two lines of
    // app.info the log path becomes low/Co/Game/output_log.txt, and the call must have made the
    // folders on the way.
    setenv("XDG_DATA_HOME", low.c_str(), 1);
    // The folder is read once a process: an earlier test of this process may have read it.
    ResetSystemInfoCachesForTests();
    WriteFile(m_DataFolder + "/app.info", "Co\nGame\n");
    SetupCommandLineFromProcess();
    EXPECT_EQ(Text(ChoosePlayerLogFile(m_DataFolder.c_str())), low + "/Co/Game/output_log.txt");
    EXPECT_TRUE(Exists(low + "/Co/Game"));

    // A missing file, or a line that would leave the per-user folder, counts as missing.
    for (const char* info : {static_cast<const char*>(nullptr), "Co\n", "..\nGame\n", "Co\n../../etc\n",
                             "Co/x\nGame\n", ".\nGame"})
    {
        // The file is removed first, so the null entry runs with no file at all and not with the
        // one from the entry before. The other entries lack a second line, climb up with "..",
        // hold a separator, or use "." as a name.
        std::remove((m_DataFolder + "/app.info").c_str());
        if (info != nullptr)
            WriteFile(m_DataFolder + "/app.info", info);
        // Boxes of earlier entries are dropped, so the count of one below belongs to this entry.
        m_Host->dialogs.boxes.clear();
        // A fatal error ends the process, which the fake host turns into a thrown ProcessExit. The
        // line after the call is therefore reached just when no fatal error came, and counts as a
        // failure.
        try
        {
            ChoosePlayerLogFile(m_DataFolder.c_str());
            ADD_FAILURE() << "no fatal error for " << (info ? info : "<missing>");
        }
        catch (const host::ProcessExit& exit)
        {
            EXPECT_EQ(exit.code, 1);
        }
        ASSERT_EQ(m_Host->dialogs.boxes.size(), 1u);
        EXPECT_EQ(m_Host->dialogs.boxes[0].text, "Missing 'app.info' in Data folder");
    }
    unsetenv("XDG_DATA_HOME");
}

using PlayerCrashHandling = PlayerFolderFixture;

// The order of the two installed filters matters: the handler puts in its own first, and the
// player's filter must come second, since the last one installed is the one in force.
TEST_F(PlayerCrashHandling, TheCrashHandlerIsConfiguredThenThePlayersFilterReplacesItsOwn)
{
    // The handler takes its silent flag from this setting. The second half repeats the setup after
    // a reset, without the suppression, and must find the handler not silent.
    SetDialogsSuppressed(true);
    SetupCrashHandling(PathOf("log.txt").c_str());
    const CrashHandler* handler = GetPlayerCrashHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->GetApplicationName(), "Nimbo Player");
    EXPECT_EQ(handler->GetInfo(), "Nimbo 5.5.0f3_38b4efef76f0");
    EXPECT_EQ(handler->GetFolder(), m_Folder);
    EXPECT_TRUE(handler->IsSilent());
    EXPECT_EQ(handler->GetCrashCallback(), &PlayerCrashCallback);
    ASSERT_EQ(handler->GetFiles().size(), 1u);
    EXPECT_EQ(handler->GetFiles()[0].first, PathOf("log.txt"));
    EXPECT_EQ(handler->GetFiles()[0].second, "Output log file");
    EXPECT_TRUE(handler->IsInstalled());
    ASSERT_EQ(m_Host->signals.installed.size(), 2u);
    EXPECT_NE(m_Host->signals.installed[0], &PlayerTopLevelExceptionFilter);
    EXPECT_EQ(m_Host->signals.installed[1], &PlayerTopLevelExceptionFilter);

    ResetPlayerMainForTests();
    m_Host->signals.installed.clear();
    // An empty log path must leave the list of files empty and not add an entry with an empty
    // name.
    SetupCrashHandling(core::string());
    EXPECT_TRUE(GetPlayerCrashHandler()->GetFiles().empty());
    EXPECT_FALSE(GetPlayerCrashHandler()->IsSilent());
}

// The callback has to copy the log named in the main state into the crash folder under the fixed
// name output_log.txt, whatever the log itself was called.
TEST_F(PlayerCrashHandling, TheCrashCallbackCopiesTheLogThatWasWritten)
{
    const std::string crashFolder = PathOf("Crash_1");
    ASSERT_EQ(mkdir(crashFolder.c_str(), 0700), 0);
    // A decoy at the default place. Its text differs from the effective log's, so a callback that
    // guessed the default path would copy the wrong words and be noticed.
    WriteFile(m_DataFolder + "/output_log.txt", "not this one");
    WriteFile(PathOf("elsewhere.txt"), "the effective log");
    // The path must be set before the preparation, which does its work ahead of a crash and here
    // also outside the stretch in which allocations are counted. The second half follows the same
    // order with an empty path.
    GetPlayerMainState().logPath = PathOf("elsewhere.txt").c_str();
    PreparePlayerCrashCallback();

    // It runs inside the fatal-signal handler: nothing it does may allocate (the crash may have
    // come from inside the allocator) or call into the display toolkit.
    struct Counter
    {
        // Remembers the thread that makes the counter, which is the one that calls the callback.
        // Other threads may allocate meanwhile, and their events must not count.
        std::thread::id thread = std::this_thread::get_id();
        size_t allocations = 0;
    } counter;
    // The capture starts before the observer is set, and its text is fetched after the observer is
    // put back. Both steps may allocate on this thread and would otherwise spoil the count of
    // zero.
    testing::internal::CaptureStdout();
    // The function gets the counter through the data pointer, since a lambda passed as a plain
    // function pointer cannot capture. Frees are left out of the count; the other kinds of event
    // are counted.
    const MemoryTestObserver previous = SetMemoryTestObserver(
        [](void* data, const MemoryTestEvent& event)
        {
            Counter& seen = *static_cast<Counter*>(data);
            if (event.kind != MemoryTestEvent::kFree && std::this_thread::get_id() == seen.thread)
                ++seen.allocations;
        },
        &counter);
    PlayerCrashCallback(crashFolder.c_str());
    SetMemoryTestObserver(previous, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "**** Crash! ****\n");
    EXPECT_EQ(counter.allocations, 0u);
    EXPECT_EQ(ReadFile(crashFolder + "/output_log.txt"), "the effective log");
    EXPECT_FALSE(Contains(Calls(), "ClipCursor none"));

    // With no log there is nothing to copy.
    std::remove((crashFolder + "/output_log.txt").c_str());
    GetPlayerMainState().logPath.clear();
    PreparePlayerCrashCallback();
    testing::internal::CaptureStdout();
    PlayerCrashCallback(crashFolder.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(Exists(crashFolder + "/output_log.txt"));
}

// The main routine with the engine's own start-up on a data folder the builder writes, each run
// in a child process of its own: the engine starts once per process and an accepted quit cleans
// it up. The engine's moments are named in the stand-in record through its event arrays, so
// their order against the platform's steps shows. The managed runtime is the recording loader's.
class PlayerStartup : public PlayerFolderFixture
{
protected:
    // The callbacks are registered in the test process, before a child starts, so that each child
    // has them from its first step. The base set-up goes first because it makes the folder that
    // the paths here are built on.
    void SetUp() override
    {
        PlayerFolderFixture::SetUp();
        // The preference store lives under the user's config folder: keep it inside the test folder.
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        // The value is copied at once, since the pointer from getenv may not stay valid after the
        // setenv below. The flag keeps "not set" apart from "set to nothing", so the clean-up can
        // restore either.
        m_SavedConfigHome = previous != nullptr ? previous : "";
        m_HadConfigHome = previous != nullptr;
        setenv("XDG_CONFIG_HOME", PathOf("config").c_str(), 1);
        WriteBuiltDataFolder();
        EngineEventCallbacks& events = GetEngineEventCallbacks();
        events.initializedEngineNoGraphics.Register(&EarlyManagersLoaded);
        events.initializedEngineGraphics.Register(&GraphicsInitialized);
        events.globalManagersLoaded.Register(&GlobalManagersLoaded);
        events.beforeFirstScene.Register(&FirstScene);
        events.quit.Register(&Quit);
    }
    // The event arrays belong to the process, so what SetUp registered is taken out again with the
    // same function pointers; otherwise the next test would record each moment twice. The base
    // clean-up runs last, in the reverse order of SetUp.
    void TearDown() override
    {
        EngineEventCallbacks& events = GetEngineEventCallbacks();
        events.initializedEngineNoGraphics.Unregister(&EarlyManagersLoaded);
        events.initializedEngineGraphics.Unregister(&GraphicsInitialized);
        events.globalManagersLoaded.Unregister(&GlobalManagersLoaded);
        events.beforeFirstScene.Unregister(&FirstScene);
        events.quit.Unregister(&Quit);
        if (m_HadConfigHome)
            setenv("XDG_CONFIG_HOME", m_SavedConfigHome.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        PlayerFolderFixture::TearDown();
    }
    // Reads the log at its default place. If there is no such file the result is an empty string,
    // so a search for an expected line fails rather than the read itself.
    std::string Log() const { return ReadFile(m_DataFolder + "/output_log.txt"); }
    static void EarlyManagersLoaded() { host::TraceCall("engine: early managers loaded"); }
    static void GraphicsInitialized() { host::TraceCall("engine: graphics initialized"); }
    static void GlobalManagersLoaded() { host::TraceCall("engine: global managers loaded"); }
    static void FirstScene() { host::TraceCall("engine: first scene"); }
    static void Quit() { host::TraceCall("engine: quit"); }

public:
    // Opens the protected RunPlayer to the free template below, which is not a member of the
    // fixture and could not call it otherwise.
    Outcome RunPlayerForTest(const std::vector<std::string>& arguments, unsigned quitAfterMilliseconds = 0)
    {
        return RunPlayer(arguments, quitAfterMilliseconds);
    }

protected:
    std::string m_SavedConfigHome;
    bool m_HadConfigHome = false;
};

// The routine's run and the checks on what it left, in a child process (see InChildProcess).
template <typename Checks>
void RunPlayerInChild(PlayerStartup& fixture, const std::vector<std::string>& arguments, Checks checks)
{
    // The checks follow the run inside the same child, because the record, the dialogs and the
    // engine's globals they look at were changed there and not in the parent.
    InChildProcess([&] { checks(fixture.RunPlayerForTest(arguments)); });
}
// The body is taken as variable arguments, because the preprocessor splits at commas that stand in
// braces and joins them again here. An argument list with commas of its own must be put in
// parentheses, as the forced-options test does. The body can use the fixture's members, since the
// lambda captures by reference and with them the fixture.
#define RUN_PLAYER_IN_CHILD(arguments, ...) RunPlayerInChild(*this, arguments, [&]([[maybe_unused]] const Outcome& outcome) __VA_ARGS__)

using Arguments = std::vector<std::string>;

// The whole record is compared, so a missing, extra or swapped step fails. With no quit time the
// routine leaves at its first pass, which keeps the list short and fixed. The order it holds:
// early managers load before a window exists, graphics start once the screen manager has the
// window, the first scene loads before the window is shown, and the managed runtime goes last,
// after the engine's quit and the input.
TEST_F(PlayerStartup, AWindowedStartCallsEveryStepInOrderAndReturnsZero)
{
    RUN_PLAYER_IN_CHILD(Arguments{}, {
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.code, 0);
        const std::string log = m_DataFolder + "/output_log.txt";
        const std::vector<std::string> expected = {
            "LoadScriptingRuntime " + m_DataFolder + "/Managed " + m_DataFolder + "/Mono " + m_DataFolder +
                "/Mono/etc " + m_DataFolder + "/Mono/mono.dll " + log,
            "InitDisplays",
            "engine: early managers loaded",
            "CreateMainWindow",
            "ScreenManager::SetWindow",
            "engine: graphics initialized",
            "engine: global managers loaded",
            "ShowScreenSelector",
            "MoveWindowCorner 0,0",
            "InitializeInput",
            // The OpenGL device switches the window to the settings' resolution and makes its
            // window context there.
            "SetWindowLongA 2147483648",
            "SetWindowPos 336",
            "SetForegroundWindow",
            "UpdateInputWindowMode fullscreen",
            "SetFocus",
            "UpdateInputWindowMode fullscreen",
            "InitializeTouch",
            "engine: first scene",
            "ShowWindow 10",
            "MainMessageLoop",
            "ReleaseTaskbarList",
            "ClipCursor none",
            "ShowCursor true",
            "PlayerShutdown",
            "ClipCursor none", // the quit's pause forbids cursor locking
            "engine: quit",
            "CleanupCursors",
            "ShutdownInput",
            "UnloadScriptingRuntime",
        };
        EXPECT_EQ(Calls(), expected);
        EXPECT_TRUE(m_Host->dialogs.boxes.empty());
        EXPECT_EQ(GetPlayerCrashHandler(), nullptr);
        EXPECT_EQ(m_Host->signals.filter, nullptr); // the crash handler put back what was there
        // The first scene was loaded, the engine cleaned up, the run-time shut down.
        EXPECT_NE(Log().find("UnloadTime: "), std::string::npos) << Log();
        EXPECT_FALSE(HasMainGfxDevice());
        EXPECT_EQ(GetScreenManager(), nullptr);
        EXPECT_EQ(GetFileSystem(), nullptr);
    });
}

TEST_F(PlayerStartup, WithASplashTheFirstSceneLoadsBehindItWithItsActivationHeldBack)
{
    // SetUp has already written a plain folder. It is written again with the splash turned on,
    // before the child starts and reads it.
    WriteBuiltDataFolder({"--splash"});
    RUN_PLAYER_IN_CHILD(Arguments{}, {
        EXPECT_EQ(outcome.code, 0);
        EXPECT_TRUE(GetPlayerState().splashActive);
        EXPECT_EQ(GetSplashScreenState().state, kSplashShowingLogos);
        // The quit came before the splash let the scene in: the operation was let go at shutdown.
        EXPECT_EQ(GetPlayerMainState().pendingFirstScene, nullptr);
    });
}

TEST_F(PlayerStartup, ForcedOptionsAreWrittenToThePreferences)
{
    // The default of -1 passed to each read is a value that no expectation uses. A preference that
    // was not stored therefore fails, even the fullscreen one, whose expected 0 could be mistaken
    // for a common default.
    RUN_PLAYER_IN_CHILD(
        (Arguments{"-screen-width", "800", "-screen-height", "600", "-screen-quality", "2", "-screen-fullscreen", "0"}),
        {
            EXPECT_EQ(outcome.code, 0);
            // The loaded player settings name the preference store.
            // The OpenGL device's switch applies the forced size and stores it.
            EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1), 800);
            EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", -1), 600);
            EXPECT_EQ(PlayerPrefs::GetInt("NimboGraphicsQuality", -1), 2);
            EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 0);
        });
}

// A failing step must end the run through the process service with code 1 and show its own
// message. The rows follow the start-up's course from the managed runtime to the screen manager's
// window.
TEST_F(PlayerStartup, EachStartupFailureEndsWithCodeOneAndItsMessage)
{
    struct Case
    {
        const char* label;
        const char* flipped;     // a platform step that fails, or null
        const char* removedFile; // a data-folder file taken away, or null
        bool batchMode;
        const char* message;
        const char* logged; // the engine's own line in the console or log, or null
    };
    const Case cases[] = {
        {"runtime", "LoadScriptingRuntime", nullptr, false, "Failed to load mono", nullptr},
        {"managers", nullptr, "globalgamemanagers", false, "Failed to initialize player",
         "No GlobalGameManagers file was found, quitting player!\n"},
        {"preload", nullptr, "globalgamemanagers.assets", false, "Failed to initialize player",
         "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n"},
        {"batch window", "CreateBatchModeWindow", nullptr, true, "Failed to create batch mode window.", nullptr},
        {"screen", "ScreenManager::SetWindow", nullptr, true, "Failed to set screen manager window.", nullptr},
    };
    for (const Case& c : cases)
    {
        // A file removed in a child is gone from the disk for the parent and later children too,
        // unlike changes in memory, which end with the child.
        WriteBuiltDataFolder(); // whole again after the case before
        // The changes and the run share one child per row, so a step made to fail here works again
        // for the next row.
        InChildProcess([&] {
            if (c.flipped != nullptr)
                Flip(c.flipped);
            if (c.removedFile != nullptr)
                std::remove((m_DataFolder + "/" + c.removedFile).c_str());
            const Outcome outcome = RunPlayer(c.batchMode ? Arguments{"-batchmode"} : Arguments{});
            EXPECT_TRUE(outcome.exited) << c.label;
            EXPECT_EQ(outcome.code, 1) << c.label;
            // The message can appear in the dialog with details or in a plain message box. The
            // dialog is looked at first, then the box; with neither, the text is empty and the
            // comparison fails without reading past the end of a list.
            const bool details = !m_Host->dialogs.dialogs.empty();
            const std::string shown = details ? m_Host->dialogs.dialogs[0].GetItemText(IDC_ERROR_MESSAGE)
                                              : (m_Host->dialogs.boxes.empty() ? "" : m_Host->dialogs.boxes[0].text);
            EXPECT_EQ(shown, c.message) << c.label;
            if (c.logged != nullptr)
            {
                // The engine's line may come before or after the log file takes over from standard
                // output, so it is searched for in both joined together.
                EXPECT_NE((m_Stdout + Log()).find(c.logged), std::string::npos) << c.label << "\n" << m_Stdout << Log();
            }
        });
    }
}

// The window's destruction must be the step right after the loop, with nothing recorded between
// them. If the first scene were missing from the record, the search would give the end, which lies
// behind the loop, so the order check would fail as well.
TEST_F(PlayerStartup, BatchModeForcesTheNullDeviceAndNeverShowsTheSelector)
{
    RUN_PLAYER_IN_CHILD(Arguments{"-batchmode"}, {
        EXPECT_EQ(outcome.code, 0);
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(GetRequestedGfxRenderer(), 4);
        // Named after the loaded settings' product name (a builder-written folder leaves it empty).
        const std::string product = GetPlayerSettings()->productName.c_str();
        EXPECT_TRUE(Contains(calls, "CreateBatchModeWindow" + (product.empty() ? "" : " " + product)))
            << testing::PrintToString(calls);
        EXPECT_FALSE(Contains(calls, "ShowScreenSelector"));
        EXPECT_FALSE(Contains(calls, "CreateMainWindow"));
        const auto loop = std::find(calls.begin(), calls.end(), "MainMessageLoop");
        ASSERT_NE(loop, calls.end());
        EXPECT_EQ(*(loop + 1), "DestroyBatchModeWindow");
        // The first scene loads before the loop, with no splash.
        EXPECT_LT(std::find(calls.begin(), calls.end(), "engine: first scene"), loop);
        EXPECT_FALSE(GetPlayerState().splashActive);
        const std::string log = Log();
        EXPECT_NE(log.find("Forcing GfxDevice: Null\n"), std::string::npos) << log;
        EXPECT_NE(log.find("NullGfxDevice:\n"), std::string::npos) << log;
    });
}

TEST_F(PlayerStartup, WithoutALogNoPathReachesTheManagedRuntime)
{
    // Text from an earlier run. It must be unchanged afterwards: with "-nolog" the old file is
    // neither deleted nor written over.
    WriteFile(m_DataFolder + "/output_log.txt", "previous run");
    RUN_PLAYER_IN_CHILD(Arguments{"-nolog"}, {
        EXPECT_EQ(ReadFile(m_DataFolder + "/output_log.txt"), "previous run");
        const std::vector<std::string> calls = Calls();
        const auto load =
            std::find_if(calls.begin(), calls.end(),
                         [](const std::string& call) { return call.rfind("LoadScriptingRuntime", 0) == 0; });
        ASSERT_NE(load, calls.end());
        EXPECT_EQ(load->substr(load->size() - 7), " <none>");
        // Everything went to standard output instead.
        EXPECT_NE(m_Stdout.find("Initialize engine version: 5.5.0f3 (38b4efef76f0)\n"), std::string::npos);
    });
}

// The run ends at the search for the data folder, so it is made in the test process itself and not
// in a child.
TEST_F(PlayerStartup, AMissingDataFolderNamesTheExpectedFolderAndEndsWithCodeOne)
{
    SetDataFolderForTests(PathOf("Other_Data").c_str()); // not there
    // A file with the log's default name, but beside the executable. It must survive: without a
    // data folder there is no default log, so nothing may be deleted on its account.
    WriteFile(PathOf("output_log.txt"), "someone else's");
    const Outcome outcome = RunPlayer({});
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.code, 1);
    // The folder looked in is named too, with what it lacks.
    const std::string lookedIn = "The folder '" + m_Executable + "_Data' holds no 'globalgamemanagers'.";
    // The two texts differ in their line ends. The console gets a plain line feed before and after
    // the second sentence, while the dialog joins the sentences with a carriage return and line
    // feed. The first sentence names the folder expected, the second the full path that was
    // searched.
    EXPECT_EQ(m_Stdout, "There should be 'Game_Data'\r\nfolder next to the executable\n" + lookedIn + "\n");
    ASSERT_EQ(m_Host->dialogs.dialogs.size(), 1u);
    EXPECT_EQ(m_Host->dialogs.dialogs[0].GetItemText(IDC_ERROR_MESSAGE), "Data folder not found");
    EXPECT_EQ(m_Host->dialogs.dialogs[0].GetItemText(IDC_ERROR_DETAILS),
              "There should be 'Game_Data'\r\nfolder next to the executable\r\n" + lookedIn);
    EXPECT_TRUE(Exists(PathOf("output_log.txt")));
}

TEST_F(PlayerStartup, TheBuiltFolderSaysWhenTheSelectorShows)
{
    // The value 2 makes the folder hide the selector unless the command line asks for it. The two
    // runs differ in that one option, so the difference in the count comes from it.
    WriteBuiltDataFolder({"--screen-selector", "2"});
    ScriptedScreenSelectorView view;
    // The script presses OK as soon as the selector runs. The first child must not use it at all.
    view.steps = {[](ScriptedScreenSelectorView& v) { v.Command(IDOK); }};
    RUN_PLAYER_IN_CHILD(Arguments{}, {
        EXPECT_EQ(outcome.code, 0);
        EXPECT_EQ(view.runs, 0) << "hidden unless asked";
        EXPECT_TRUE(Contains(Calls(), "engine: first scene"));
    });
    // The count is 1 and not a running total: each child starts with the parent's view, whose
    // count is still 0, and what the first child did to its copy is gone.
    RUN_PLAYER_IN_CHILD(Arguments{"-show-screen-selector"}, {
        EXPECT_EQ(view.runs, 1);
        EXPECT_TRUE(Contains(Calls(), "engine: first scene"));
        EXPECT_EQ(outcome.code, 0);
    });
}

TEST_F(PlayerStartup, QuittingFromTheSelectorSkipsTheLoopButStillShutsDown)
{
    ScriptedScreenSelectorView view;
    // The script cancels the selector, which is the user's way to quit before the first scene.
    view.steps = {[](ScriptedScreenSelectorView& v) { v.Command(IDCANCEL); }};
    // Everything recorded after the selector is compared. Input is still set up, and the usual end
    // follows, but there is no first scene, no shown window and no message loop. Leaving this way
    // is no error, so the routine returns 0 instead of ending the process.
    RUN_PLAYER_IN_CHILD(Arguments{}, {
        EXPECT_EQ(view.runs, 1);
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.code, 0);
        const std::vector<std::string> calls = Calls();
        const auto selector = std::find(calls.begin(), calls.end(), "ShowScreenSelector");
        ASSERT_NE(selector, calls.end());
        EXPECT_EQ(std::vector<std::string>(selector + 1, calls.end()),
                  (std::vector<std::string>{// the dialog reads input from its own window
                                            "InitializeInput",
                                            "ClipCursor none", "ShowCursor true", "PlayerShutdown", "ClipCursor none",
                                            "engine: quit",
                                            "CleanupCursors", "ShutdownInput",
                                            "UnloadScriptingRuntime"}));
        EXPECT_EQ(GetFileSystem(), nullptr);
    });
}

TEST_F(PlayerStartup, HiddenWindowOptionsShowTheMainWindowWithHide)
{
    // Three separate reasons to keep the window hidden, tried one by one. The value 0 is the hide
    // command of ShowWindow; 10 is what the ordinary start records.
    for (const Arguments& arguments : {Arguments{"-hideWindow"}, Arguments{"-parentHWND", "DELAYED"},
                                       Arguments{"-nscreenid", "3"}})
    {
        // Both values are checked, since a window that was first shown and then hidden would still
        // flash up on the screen.
        RUN_PLAYER_IN_CHILD(arguments, {
            EXPECT_EQ(outcome.code, 0) << arguments[0];
            EXPECT_TRUE(Contains(Calls(), "ShowWindow 0")) << arguments[0];
            EXPECT_FALSE(Contains(Calls(), "ShowWindow 10")) << arguments[0];
        });
    }
}

// Runs as a callback once the early managers are loaded, because the player settings do not exist
// before that. It is a named function, so that the same pointer can take it out of the event array
// afterwards.
void RequireASingleInstance()
{
    GetPlayerSettings()->forceSingleInstance = true;
}

TEST_F(PlayerStartup, ASecondInstanceEndsQuietlyWithTheOptionAndWithAMessageUnderTheSetting)
{
    Flip("SingleInstance::IsAnotherInstanceRunning");
    // The option is known from the command line, so the check comes before crash handling and
    // before the engine starts. The run ends with 0, shows nothing and leaves the other window
    // where it is.
    RUN_PLAYER_IN_CHILD(Arguments{"-single-instance"}, {
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.code, 0);
        EXPECT_TRUE(m_Host->dialogs.boxes.empty());
        EXPECT_FALSE(Contains(Calls(), "SingleInstance::BringOtherToFront"));
        EXPECT_TRUE(m_Host->signals.installed.empty()); // no crash handling was set up
        EXPECT_FALSE(Contains(Calls(), "engine: early managers loaded"));
    });

    // The setting comes with the loaded player settings.
    GetEngineEventCallbacks().initializedEngineNoGraphics.Register(&RequireASingleInstance);
    // The setting is known once the managers are loaded, so the check comes right after that
    // event. This time the run ends with 1, brings the other instance to the front and tells the
    // user, though the routine still returns instead of ending the process.
    RUN_PLAYER_IN_CHILD(Arguments{}, {
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.code, 1);
        ASSERT_EQ(m_Host->dialogs.boxes.size(), 1u);
        EXPECT_EQ(m_Host->dialogs.boxes[0].text, "Player is already running");
        const std::vector<std::string> calls = Calls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
                  (std::vector<std::string>{"engine: early managers loaded", "SingleInstance::IsAnotherInstanceRunning",
                                            "SingleInstance::BringOtherToFront"}));
        EXPECT_EQ(GetFileSystem(), nullptr); // the run-time was shut down
    });
    // The callback was registered in the parent and would otherwise demand a single instance in
    // later tests of this process.
    GetEngineEventCallbacks().initializedEngineNoGraphics.Unregister(&RequireASingleInstance);
}

TEST_F(PlayerStartup, AWindowClassThatCannotBeRegisteredIsPrintedAndStartupGoesOn)
{
    SetInstanceHandle(host::GetProcessInstance());
    UnregisterPlayerWindowClass("NimboWndClass"); // left by earlier runs in this process
    // Takes the class name with a window procedure that does nothing, so that the player's own
    // registration under the same name is refused as a duplicate. The check below makes sure that
    // the name was really taken; without that the test would prove nothing.
    const ATOM taken = RegisterPlayerWindowClass(
        "NimboWndClass", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, 0);
    ASSERT_NE(taken, 0);
    RUN_PLAYER_IN_CHILD(Arguments{}, {
        EXPECT_NE((m_Stdout + Log()).find("Failed to register window class NimboWndClass: File exists\n"),
                  std::string::npos);
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.code, 0);
        EXPECT_TRUE(Contains(Calls(), "MainMessageLoop"));
    });
    // Frees the name again, so that later starts in this process can register the player's own
    // class.
    UnregisterPlayerWindowClass("NimboWndClass");
}

TEST_F(PlayerStartup, TheCallersLocaleComesBackAfterTheRoutine)
{
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // A copy, because a later setlocale call may overwrite the string behind the returned pointer.
    const std::string previous = before != nullptr ? before : "";
    // This locale's name differs from the plain "C", so a routine that merely went back to "C"
    // would be noticed. If the locale is not installed the call changes nothing, and the test can
    // skip without restoring.
    if (std::setlocale(LC_NUMERIC, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    RUN_PLAYER_IN_CHILD(Arguments{}, { EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C.UTF-8"); });
    std::setlocale(LC_NUMERIC, previous.c_str());
}

// The real GL host with every call passed on; it counts frames' swaps and keeps the swap
// intervals the contexts were given (from whichever thread made them).
class SwapIntervalWatch final : public host::GLHost
{
public:
    // The host in use is fetched before this object takes its place. In the other order the
    // reference would lead back to this object, and each passed-on call would call itself without
    // end. The host that SetGLHost returns goes back in the destructor.
    SwapIntervalWatch() : m_Real(host::GetGLHost()) { m_Previous = host::SetGLHost(this); }
    ~SwapIntervalWatch() override { host::SetGLHost(m_Previous); }
    // Returns a copy made under the lock, so the caller can go through it while a graphics thread
    // may still be adding to the list.
    std::vector<int> Intervals()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Intervals;
    }

    bool OpenDisplay(void* display) override { return m_Real.OpenDisplay(display); }
    bool IsDisplayOpen() const override { return m_Real.IsDisplayOpen(); }
    void CloseDisplay() override { m_Real.CloseDisplay(); }
    std::string GetDisplayExtensions() override { return m_Real.GetDisplayExtensions(); }
    int GetDisplayVersion() override { return m_Real.GetDisplayVersion(); }
    bool ChooseConfigs(const host::GLConfigRequest& request, std::vector<host::GLConfigInfo>& configs) override
    {
        return m_Real.ChooseConfigs(request, configs);
    }
    host::GLSurfaceHandle CreatePbufferSurface(host::GLConfigHandle config, int width, int height) override
    {
        return m_Real.CreatePbufferSurface(config, width, height);
    }
    host::GLSurfaceHandle CreateWindowSurface(host::GLConfigHandle config, uintptr_t window, bool srgb) override
    {
        return m_Real.CreateWindowSurface(config, window, srgb);
    }
    void DestroySurface(host::GLSurfaceHandle surface) override { m_Real.DestroySurface(surface); }
    host::GLNativeContext CreateContext(host::GLConfigHandle config, const host::GLContextRequest& request) override
    {
        return m_Real.CreateContext(config, request);
    }
    void DestroyContext(host::GLNativeContext context) override { m_Real.DestroyContext(context); }
    bool MakeCurrent(host::GLSurfaceHandle surface, host::GLNativeContext context) override
    {
        return m_Real.MakeCurrent(surface, context);
    }
    bool SwapBuffers(host::GLSurfaceHandle surface) override { return m_Real.SwapBuffers(surface); }
    bool SwapInterval(int interval) override
    {
        {
            // The lock ends with the inner block, before the real host is called, so a slow driver
            // call does not hold up a reader. The interval is noted before the result is known, so
            // a refused one is in the list too.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Intervals.push_back(interval);
        }
        return m_Real.SwapInterval(interval);
    }
    void* GetProcAddress(const char* name, bool es) override { return m_Real.GetProcAddress(name, es); }
    std::string GetLastErrorText() override { return m_Real.GetLastErrorText(); }
    bool GetPrimaryDisplayDevice(int& vendor, int& device) override
    {
        return m_Real.GetPrimaryDisplayDevice(vendor, device);
    }
    int GetRendererVideoMemoryMB() override { return m_Real.GetRendererVideoMemoryMB(); }

private:
    host::GLHost& m_Real;
    host::GLHost* m_Previous = nullptr;
    std::mutex m_Mutex;
    std::vector<int> m_Intervals;
};

// Frames counted from the first scene to the quit, by the time manager and the clock.
struct FrameRate
{
    // The members are static because the event callbacks are plain functions with no data pointer.
    // They are filled in the child that runs the frames, so the next test starts again from zero.
    static inline int firstFrame = 0;
    static inline int lastFrame = 0;
    static inline std::chrono::steady_clock::time_point start;
    static inline std::chrono::steady_clock::time_point end;
    static void FirstScene()
    {
        firstFrame = GetTimeFrameCount();
        start = std::chrono::steady_clock::now();
    }
    static void Quit()
    {
        lastFrame = GetTimeFrameCount();
        end = std::chrono::steady_clock::now();
    }
    // For example, 45 frames between the two moments and 1.5 seconds on the clock give 30. If the
    // callbacks did not run, both times are equal and the result is 0, which avoids a division by
    // zero and fails the lower bounds of the tests.
    static double PerSecond()
    {
        const double seconds = std::chrono::duration<double>(end - start).count();
        return seconds > 0.0 ? (lastFrame - firstFrame) / seconds : 0.0;
    }
};

// The quality levels of the built folder ask for every second vertical blank. The OpenGL device
// does not wait for the blank itself, so the first hook of each frame waits for 60 / 2 frames a
// second (the dummy display reports 60 Hz, and no rate counts as 60); every context the device
// makes gets the level's count as its swap interval.
TEST_F(PlayerStartup, FramesArePacedToTheQualityLevelsVSyncCountOnTheScreensRefreshRate)
{
    WriteBuiltDataFolder({"--vsync-count", "2"});
    InChildProcess([&] {
        // Put in place before the run, so that the contexts made during start-up go through it.
        SwapIntervalWatch watch;
        GetEngineEventCallbacks().beforeFirstScene.Register(&FrameRate::FirstScene);
        GetEngineEventCallbacks().quit.Register(&FrameRate::Quit);
        const Outcome outcome = RunPlayerForTest({}, 1500);
        EXPECT_EQ(outcome.code, 0);
        const double rate = FrameRate::PerSecond();
        // The target is 60 / 2 = 30 frames a second, about 45 frames in the 1.5 seconds of the
        // run. The limit of 33 leaves a tenth for inexact timing, yet lies well below the 60 of an
        // unpaced-by-count loop.
        EXPECT_LE(rate, 33.0);
        EXPECT_GE(rate, 12.0) << "frames ran"; // a loaded machine may miss some
        const std::vector<int> intervals = watch.Intervals();
        // An empty list has to stop the test here: the comparison below would be 0 against 0 and
        // pass.
        ASSERT_FALSE(intervals.empty());
        EXPECT_EQ(std::count(intervals.begin(), intervals.end(), 2), static_cast<long>(intervals.size()));
    });
}

// A device that waits for the vertical blank itself leaves the loop unpaced. No device of this
// machine does: the test says the OpenGL device can, once its capabilities are filled.
TEST_F(PlayerStartup, ADeviceThatWaitsForTheVerticalBlankItselfIsNotWaitedFor)
{
    WriteBuiltDataFolder({"--vsync-count", "2"});
    InChildProcess([&] {
        // The value must be changed after the device has filled its capabilities and before the
        // first frame, which is when this event comes. It equals the level's count of 2, so the
        // device can do the whole wait. The callback is not taken out again, as it was registered
        // in the child.
        GetEngineEventCallbacks().initializedEngineGraphics.Register([] { GetGraphicsCaps().maxVSyncCount = 2; });
        GetEngineEventCallbacks().beforeFirstScene.Register(&FrameRate::FirstScene);
        GetEngineEventCallbacks().quit.Register(&FrameRate::Quit);
        EXPECT_EQ(RunPlayerForTest({}, 1500).code, 0);
        // Quicker than the paced loop's 30 a second can ever be (a loaded machine slows the frames).
        EXPECT_GT(FrameRate::PerSecond(), 33.0);
    });
}

// What the start-up and the clean-up do, in order, as the engine's own moments see it.
struct EngineSteps
{
    static inline std::vector<std::string> steps;
    static void Add(const std::string& step) { steps.push_back(step); }
    // Counts textures in use and those kept for reuse. The result is also 0 when there is no
    // manager, so the steps can call this during the clean-up.
    static size_t TemporaryTextures()
    {
        TempBufferManager* manager = GetTempBufferManager();
        return manager != nullptr ? manager->GetFreeCount() + manager->GetTakenCount() : 0;
    }
    // Reads the device current on the calling thread, so it may be called just while there is one.
    // The short number format drops trailing zeros, which gives "0.02" and not "0.020000" in the
    // expected texts.
    static std::string Vector(BuiltinShaderVectorParam param)
    {
        const Vector4f& v = GetCurrentGfxDevice()->GetBuiltinParamValues().GetVectorParam(param);
        char text[96];
        std::snprintf(text, sizeof(text), "%g %g %g %g", v.x, v.y, v.z, v.w);
        return text;
    }
    // The built-in time vectors right after the graphics start, before any frame: time 0, the
    // time manager's first delta of 20 ms and its smoothed delta 0, clamped up to 5 ms.
    static void GlobalManagersLoaded() { Add("time values " + Vector(kShaderVecTime) + ", " + Vector(kShaderVecDeltaTime)); }
    // The quit leaves the calling thread without the device and one temporary texture released
    // for reuse, so the clean-up's own steps show.
    static void Quit()
    {
        TempBufferDesc desc;
        desc.width = desc.height = 16;
        TempBufferManager* manager = GetTempBufferManager();
        // Taking a texture and giving it back at once leaves one free and none taken, so the count
        // in the next step is 1.
        if (RenderTexture* texture = manager != nullptr ? manager->GetTempBuffer(desc) : nullptr)
            manager->ReleaseTempBuffer(texture);
        // With the device taken from this thread, the "yes" recorded when the clean-up opens can
        // come from the clean-up alone, which must make the device current again.
        SetCurrentGfxDeviceForThread(nullptr);
        Add("quit, temporary textures " + std::to_string(TemporaryTextures()));
    }
    static void CleanupOpens()
    {
        Add(std::string("clean-up opens, device current ") + (GetCurrentGfxDevice() != nullptr ? "yes" : "no"));
    }
    static void TextResources()
    {
        // Held by this thread: another one cannot take it.
        bool locked = false;
        // The attempt is made from a second thread because a lock that its owner may take again
        // would let this thread in and look free. If the attempt succeeds, the lock is given back
        // at once. The join comes before the flag is read, so the two threads do not touch it
        // together.
        std::thread([&locked] {
            locked = !GetObjectLock().TryLock();
            if (!locked)
                GetObjectLock().Unlock();
        }).join();
        Add("text resources, temporary textures " + std::to_string(TemporaryTextures()) + (locked ? ", locked" : ""));
    }
    static void CleanupCallbacks()
    {
        BuiltinResourceManager* builtins = GetBuiltinResourceManager();
        Add("clean-up callbacks, temporary textures " + std::to_string(TemporaryTextures()) + ", built-ins " +
            std::to_string(builtins != nullptr ? builtins->GetResources().size() : 0));
    }
};

TEST_F(PlayerStartup, StartUpSetsTheTimeValuesAndCleanUpRunsItsStepsInOrder)
{
    InChildProcess([&] {
        EngineEventCallbacks& events = GetEngineEventCallbacks();
        events.globalManagersLoaded.Register(&EngineSteps::GlobalManagersLoaded);
        events.quit.Register(&EngineSteps::Quit);
        events.engineCleanup.Register(&EngineSteps::CleanupOpens);
        events.engineCleanupLate.Register(&EngineSteps::CleanupCallbacks);
        // The hook is called during the clean-up, between its opening and the late callbacks, and
        // so adds a step at that point.
        GetEngineStartupHooks().releaseTextResources = &EngineSteps::TextResources;
        EXPECT_EQ(RunPlayerForTest({}).code, 0);
        // The manager is looked up again after the run; gone or empty, it counts as 0.
        BuiltinResourceManager* builtins = GetBuiltinResourceManager();
        EngineSteps::Add("after, built-ins " + std::to_string(builtins != nullptr ? builtins->GetResources().size() : 0));
        // In the first line the delta vector holds each delta and its reciprocal: 0.02 and 1 /
        // 0.02 = 50, then 0.005 and 1 / 0.005 = 200. The texture left by the quit is still counted
        // at the text resources and gone at the late callbacks, so the temporary textures are
        // released between those two steps.
        const std::vector<std::string> expected = {
            "time values 0 0 0 0, 0.02 50 0.005 200",
            "quit, temporary textures 1",
            "clean-up opens, device current yes",
            "text resources, temporary textures 1, locked",
            // The built-in resources are still registered while the objects go.
            "clean-up callbacks, temporary textures 0, built-ins 56",
            "after, built-ins 0",
        };
        EXPECT_EQ(EngineSteps::steps, expected);
    });
}

// After real frames the built-in time vectors follow the time manager: its time for a negative
// time, and its deltas.
TEST_F(PlayerStartup, AfterRealFramesTheBuiltinTimeValuesAreTheTimeManagers)
{
    InChildProcess([&] {
        // Static, because the callback captures nothing and could not reach a local variable. It
        // is set on the callback's last line; without it, a run in which the callback was not
        // called would skip the checks inside and still pass.
        static std::string s_Checked;
        GetEngineEventCallbacks().quit.Register([] {
            // A negative argument asks for the time manager's own time, which the rows below are
            // worked out from.
            SetBuiltinShaderTimeValues(-1.0f);
            const TimeManager* time = GetTimeManager();
            const BuiltinShaderParamValues& values = GetCurrentGfxDevice()->GetBuiltinParamValues();
            const float t = static_cast<float>(time->GetCurTime());
            // The limits keep the reciprocals finite: between 1 / 0.2 = 5 and 1 / 0.005 = 200,
            // even for a delta of 0.
            const float dt = std::clamp(time->GetDeltaTime(), 0.005f, 0.2f);
            const float sdt = std::clamp(time->GetSmoothDeltaTime(), 0.005f, 0.2f);
            EXPECT_GT(time->GetFrameCount(), 1);
            EXPECT_GT(t, 0.0f);
            // For a time of 4 the first row is 0.2, 4, 8, 12, and the first part of the pi row is
            // 4 - 3.1415927 = 0.8584073. The sine and cosine rows use the time divided by 8, 4, 2
            // and 1.
            const struct
            {
                BuiltinShaderVectorParam param;
                Vector4f expected;
            } rows[] = {
                {kShaderVecTime, Vector4f(t / 20.0f, t, 2.0f * t, 3.0f * t)},
                {kShaderVecSinTime, Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t))},
                {kShaderVecCosTime, Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t))},
                {kShaderVecPiTime, Vector4f(std::fmod(t, 3.1415927f), std::fmod(2.0f * t, 3.1415927f),
                                            std::fmod(3.0f * t, 3.1415927f), std::fmod(4.0f * t, 3.1415927f))},
                {kShaderVecDeltaTime, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt)},
            };
            for (const auto& row : rows)
            {
                const Vector4f& v = values.GetVectorParam(row.param);
                EXPECT_FLOAT_EQ(v.x, row.expected.x) << row.param;
                EXPECT_FLOAT_EQ(v.y, row.expected.y) << row.param;
                EXPECT_FLOAT_EQ(v.z, row.expected.z) << row.param;
                EXPECT_FLOAT_EQ(v.w, row.expected.w) << row.param;
            }
            s_Checked = "checked";
        });
        EXPECT_EQ(RunPlayerForTest({}, 1200).code, 0);
        EXPECT_EQ(s_Checked, "checked");
    });
}

// The OpenGL device's capabilities learn the video memory from the platform: here no driver
// reports any (no window system), so the fixed fallback of 64 MB; a 2-sample back buffer of
// 1024 x 720 fits in it, and the default material has the built-in "Standard" shader.
TEST_F(PlayerStartup, TheOpenGLDeviceLearnsItsVideoMemoryAndTheDefaultMaterialIsStandard)
{
    InChildProcess([&] {
        static std::string s_Seen;
        // The values are read at the first scene, while the device and the materials exist, and
        // are kept as one text in a static string for the check after the run.
        GetEngineEventCallbacks().beforeFirstScene.Register([] {
            const char* method = nullptr;
            const int platform = GetVideoMemoryMB(nullptr, &method);
            s_Seen = std::string(static_cast<int>(GetGraphicsCaps().videoMemoryMB) == platform ? "the platform's "
                                                                                                : "other ") +
                     std::to_string(platform) + " MB (" + method + "), " +
                     std::to_string(ClampAntiAliasingToVideoMemory(1024, 720, 4, 4, 1, 2)) + " samples";
            Material* standard = Material::GetDefaultMaterial();
            Material* stencil = Material::GetStencilWriteMaterial();
            // A material that is missing is written as "none", so the failure shows in the text
            // and no null pointer is followed.
            s_Seen += std::string(", ") + (standard != nullptr ? standard->GetShader()->GetName() : "none") + ", " +
                      (stencil != nullptr ? stencil->GetShader()->GetName() : "none");
        });
        EXPECT_EQ(RunPlayerForTest({}).code, 0);
        // A machine whose DRM card publishes its memory answers with that instead.
        const char* method = nullptr;
        // The platform is asked again for the expected text, so the test does not depend on the
        // amount or the method of one machine.
        const int platform = GetVideoMemoryMB(nullptr, &method);
        EXPECT_EQ(s_Seen, "the platform's " + std::to_string(platform) + " MB (" + method +
                              "), 2 samples, Standard, Hidden/Internal-StencilWrite");
        EXPECT_GE(platform, 64);
    });
}

TEST_F(PlayerStartup, StartUpGivesTheCoreTheDesktopViewerAsItsShell)
{
    InChildProcess([&] {
        // Setting a function returns the one set before, so passing null reads and clears it.
        // Nothing may be installed yet; otherwise the check after the run could not tell who put
        // the viewer there.
        ASSERT_EQ(SetShellExecuteFunction(nullptr), nullptr);
        EXPECT_EQ(RunPlayerForTest({}).code, 0);
        // Reads back what the start-up installed. It is still there after the routine has
        // returned, so the shut-down leaves it in place.
        EXPECT_EQ(SetShellExecuteFunction(nullptr), &OpenWithShellViewer);
    });
}
} // namespace
