#include "Platform/Windows/PlayerMain.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"

#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/PlayerFolderServices.h"

#include "Platform/Host/HostInput.h"
#include "Platform/Host/IntegrityLevel.h"
#include "Platform/Host/HostProcess.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Windows/CrashHandler.h"
#include "Platform/Windows/Clipboard.h"
#include "Platform/Windows/CursorManager.h"
#include "Platform/Windows/Bindings/DictationRecognizerBindings.h"
#include "Platform/Windows/DisplayInfo.h"
#include "Platform/Windows/FatalError.h"
#include "Platform/Windows/InputWindows.h"
#include "Platform/Windows/MainMessageLoop.h"
#include "Platform/Windows/MainWindow.h"
#include "Platform/Windows/PlayerLogSetup.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Platform/Windows/SystemInfo.h"
#include "Platform/Windows/Bindings/PhraseRecognizerBindings.h"
#include "Platform/Windows/PlayerState.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Platform/Host/ProcessorId.h"
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Platform/Windows/ScreenSelector.h"
#include "Platform/Windows/ShellViewer.h"
#include "Platform/Windows/WinRTLoader.h"
#include "Platform/Windows/WindowApi.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/ShellExecute.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Mono/ScriptingErrorDetails.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ApplicationPause.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/SplashScreen.h"

#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <climits>
#include <clocale>
#include <csignal>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

namespace
{
// The scripting host's and the device creation's start-up failures join the details the fatal
// error shows.
void AppendStartupErrorText(const char* text)
{
    AppendErrorDetails("%s", text);
}
} // namespace

void InstallPlatformStartupHooks()
{
    EngineStartupHooks& hooks = GetEngineStartupHooks();
    hooks.createScreenManager = &CreateScreenManager;
    hooks.initDisplays = [] { InitDisplays(); };
    GLContextServices& gl = GetGLContextServices();
    gl.isFullscreen = [] { return GetScreenManager() != nullptr && GetScreenManager()->IsFullscreen(); };
    gl.presentDownscaled = [] {
        if (GetScreenManager() != nullptr)
            GetScreenManagerWin().PresentDownscaled();
    };
    // EGL reaches the player's X11 window only on the display connection the window lives on.
    gl.getNativeDisplay = &host::GetNativeDisplayHandle;
    InstallGfxDeviceGLES();
    GlslProgramCacheServices& programCache = GetGlslProgramCacheServices();
    programCache.computeMD5 = &ComputeMD5Digest;
    programCache.getOperatingSystemDescription = &GetOperatingSystemName;
    // The device's capabilities learn the video memory of the adapter showing the primary monitor.
    GetGraphicsCapsGLESServices().getVideoMemoryMB = [] { return GetVideoMemoryMB(nullptr); };
    GfxDeviceGLESServices& glDevice = GetGfxDeviceGLESServices();
    glDevice.pluginsSetGraphicsDevice = &PluginsSetGraphicsDevice;
    glDevice.getDisplayCount = [] { return GetDisplayCount(); };
    hooks.appendErrorDetails = &AppendStartupErrorText;
    hooks.releaseHardwareCursor = &CleanupCursors;
    InstallCursorHooks();
    InstallClipboardHooks();
    hooks.releaseRawInputDevices = &ShutdownInput;
    // The log's console file and the scripts' URLs open through the desktop's viewer.
    SetShellExecuteFunction(&OpenWithShellViewer);
}

ScriptingRuntimeLoader& GetScriptingRuntimeLoader()
{
    static ScriptingRuntimeLoader s_Loader{&LoadScriptingRuntime, &UnloadScriptingRuntime};
    return s_Loader;
}

namespace
{
// The build's source revision, printed by the engine's start-up as well.
constexpr const char* kBuildRevision = "38b4efef76f0";
constexpr const char* kEngineVersion = "5.5.0f3";

PlayerMainState s_PlayerMain;
CrashHandler* s_CrashHandler = nullptr;

bool ProcessorHasSSE2()
{
    uint32_t regs[4];
    ReadCpuid(1, 0, regs);
    return (regs[3] & (1u << 26)) != 0;
}

// A line of "app.info" names one folder below the per-user folder, never a way out of it.
bool IsPlainFolderName(const core::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == core::string::npos &&
           name.find('\\') == core::string::npos;
}

// The global C and C++ locales of the caller, put back when the routine ends.
class ScopedClassicLocale
{
public:
    ScopedClassicLocale()
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_PreviousCLocale = current != nullptr ? current : "C";
        m_PreviousLocale = std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }
    ~ScopedClassicLocale()
    {
        std::locale::global(m_PreviousLocale);
        std::setlocale(LC_ALL, m_PreviousCLocale.c_str());
    }
    ScopedClassicLocale(const ScopedClassicLocale&) = delete;
    ScopedClassicLocale& operator=(const ScopedClassicLocale&) = delete;

private:
    std::string m_PreviousCLocale;
    std::locale m_PreviousLocale;
};

void ShowOrHideMainWindow(int showCommand)
{
    const bool hidden = HasCommandLineArgument("nscreenid") || HasCommandLineArgument("hideWindow") ||
                        StrICmp(GetCommandLineValue("parentHWND").c_str(), "delayed") == 0;
    ShowWindow(s_PlayerMain.mainWindow, hidden ? SW_HIDE : showCommand);
}

void WriteForcedOptionsToPreferences()
{
    const PlayerStartupOptions& options = s_PlayerMain.options;
    if (options.forcedWidth > 0)
        PlayerPrefs::SetInt("Screenmanager Resolution Width", options.forcedWidth);
    if (options.forcedHeight > 0)
        PlayerPrefs::SetInt("Screenmanager Resolution Height", options.forcedHeight);
    if (options.forcedQuality >= 0)
        PlayerPrefs::SetInt("NimboGraphicsQuality", options.forcedQuality);
    if (options.forcedFullscreen >= 0)
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", options.forcedFullscreen);
}

void StartFirstSceneOrSplash()
{
    PlayerState& state = GetPlayerState();
    if (ShouldShowSplash())
    {
        PreloadManagerOperation* operation = StartFirstScene(true);
        if (operation != nullptr)
        {
            s_PlayerMain.pendingFirstScene = operation;
            operation->SetAllowSceneActivation(false);
            state.splashActive = true;
            BeginSplashScreen();
        }
        else
        {
            state.splashActive = false;
        }
        return;
    }
    state.splashActive = false;
    StartFirstScene(false);
    SendInitialPauseAndFocus();
}
} // namespace

PlayerMainState& GetPlayerMainState()
{
    return s_PlayerMain;
}

CrashHandler* GetPlayerCrashHandler()
{
    return s_CrashHandler;
}

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand)
{
    // The player's file system is made with the platform's handler of the local disk.
    InstallLocalFileSystemHandler();
    InstallPlayerFolderServices();
    return PlayerMain(instance, previousInstance, commandLine, showCommand);
}

int ParseDecimalOption(const core::string& value)
{
    int result = 0;
    const char* begin = value.c_str();
    const auto [end, error] = std::from_chars(begin, begin + value.size(), result);
    (void)end;
    return error == std::errc() ? result : 0;
}

// The batch-mode window's size is left to the system (a default-sized hidden window), and the
// batch-mode start skips the stored resolution. Its screen is what a script sees and a capture
// holds, so it gets the size a windowed start would: "screen-width" and "screen-height" when
// given, else the player settings' default resolution. The stored preferences are neither read
// nor written: a batch run leaves the user's chosen resolution alone.
static void SizeBatchModeWindow(HWND window, const PlayerSettings* settings)
{
    const PlayerStartupOptions& options = s_PlayerMain.options;
    const int width = options.forcedWidth > 0 ? options.forcedWidth
                      : settings != nullptr   ? settings->defaultScreenWidth
                                              : 0;
    const int height = options.forcedHeight > 0 ? options.forcedHeight
                       : settings != nullptr    ? settings->defaultScreenHeight
                                                : 0;
    if (width <= 0 || height <= 0)
        return;
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool ParsePlayerCommandLine()
{
    if (HasCommandLineArgument("dbgbreak"))
        std::raise(SIGTRAP);

    s_PlayerMain.batchMode = IsBatchMode();
    if (s_PlayerMain.batchMode)
        host::SetNoWindowsShown();

    PlayerStartupOptions& options = s_PlayerMain.options;
    const core::string fullscreen = GetCommandLineValue("screen-fullscreen");
    if (!fullscreen.empty())
        options.forcedFullscreen = ParseDecimalOption(fullscreen);
    if (HasCommandLineArgument("screen-width"))
    {
        const int width = ParseDecimalOption(GetCommandLineValue("screen-width"));
        if (width >= 300)
            options.forcedWidth = width;
    }
    if (HasCommandLineArgument("screen-height"))
    {
        const int height = ParseDecimalOption(GetCommandLineValue("screen-height"));
        if (height >= 200)
            options.forcedHeight = height;
    }
    if (HasCommandLineArgument("screen-quality"))
    {
        // Level 0 cannot be forced.
        const int quality = ParseDecimalOption(GetCommandLineValue("screen-quality"));
        if (quality > 0)
            options.forcedQuality = quality;
    }
    if (HasCommandLineArgument("adapter"))
        s_PlayerMain.adapterIndex = ParseDecimalOption(GetCommandLineValue("adapter"));
    if (HasCommandLineArgument("monitor"))
    {
        const int monitor = ParseDecimalOption(GetCommandLineValue("monitor"));
        s_PlayerMain.forcedMonitor = monitor > INT_MIN ? monitor - 1 : INT_MIN;
    }

    ParseGfxDeviceOptions();

    if (HasCommandLineArgument("silent-crashes") || HasCommandLineArgument("no-dialogs"))
        SetDialogsSuppressed(true);

    bool result = true;
    if (HasCommandLineArgument("single-instance") && GetSingleInstance().IsAnotherInstanceRunning())
        result = false;

    if (HasCommandLineArgument("cleanedLogFile"))
        OpenCleanedLogFileOption();

    if (HasCommandLineArgument("popupwindow"))
        s_PlayerMain.popupWindow = true;
    return result;
}

FILE* OpenCleanedLogFileOption()
{
    if (!HasCommandLineArgument("cleanedLogFile"))
        return nullptr;
    const core::string path = GetCommandLineValue("cleanedLogFile");
    if (path.empty())
        return nullptr;
    FILE* file = std::fopen(path.c_str(), "w");
    if (file != nullptr)
        SetCleanedLogFile(file);
    return file;
}

core::string ChoosePlayerLogFile(const core::string& dataFolder)
{
    core::string path;
    const bool noLog = HasCommandLineArgument("nolog");
    if (!noLog && HasCommandLineArgument("logfile"))
        path = GetCommandLineValue("logfile");
    // Without a data folder there is no default: its "/output_log.txt" would be the root's.
    if (!noLog && path.empty() && !dataFolder.empty())
    {
        if (IsLowIntegrityProcess())
        {
            core::string info;
            std::vector<core::string> lines;
            if (ReadTextFile(info, JoinPath(dataFolder, "app.info")))
                SplitString(info, '\n', lines);
            if (lines.size() < 2 || !IsPlainFolderName(lines[0]) || !IsPlainFolderName(lines[1]))
                FatalError("Missing 'app.info' in Data folder");
            const core::string folder = GetLocalAppDataLowFolder() + "/" + (lines[0] + "/" + lines[1]);
            CreateDirectoryWithParents(folder);
            path = folder + "/" + "output_log.txt";
        }
        else
        {
            path = dataFolder + "/" + "output_log.txt";
        }
    }
    const core::string effective = SetLogFilePath(path);
    // Only a file goes, as the system's file deletion does: a folder of that name stays.
    std::error_code error;
    if (!effective.empty() && !std::filesystem::is_directory(effective.c_str(), error))
        std::remove(effective.c_str());
    s_PlayerMain.logPath = effective;
    return effective;
}

void SetupCrashHandling(const core::string& logPath)
{
    const core::string executable = host::GetProcess().GetExecutablePath().c_str();
    const core::string folder = GetParentPath(executable);
    const core::string info = core::string("Nimbo ") + kEngineVersion + "_" + kBuildRevision;
    PreparePlayerCrashCallback();
    s_CrashHandler = new CrashHandler(nullptr, "Nimbo Player", info.c_str(), folder.c_str());
    s_CrashHandler->SetCrashCallback(&PlayerCrashCallback, AreDialogsSuppressed());
    s_CrashHandler->Install();
    if (!logPath.empty())
        s_CrashHandler->AddFile(logPath.c_str(), "Output log file");
    // Last, so it replaces the filter the crash handler set.
    InstallPlayerExceptionFilter();
}

namespace
{
// What the crash callback needs, made ready at start-up: it runs inside the fatal-signal
// handler, perhaps with the allocator's lock held by the crashed thread, so from there on it
// only copies bytes between fixed buffers and calls open, read, write and close.
char s_CrashLogSource[4096];
char s_CrashLogTarget[4096 + 64];
char s_CrashCopyBuffer[16384];
constexpr char kCrashLogName[] = "/output_log.txt";
constexpr char kCrashBanner[] = "**** Crash! ****\n";

void WriteAll(int file, const char* bytes, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = write(file, bytes, size);
        if (written <= 0)
            return;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}
} // namespace

void PreparePlayerCrashCallback()
{
    // A path the buffer cannot hold whole is not copied rather than copied from somewhere else.
    const core::string& log = s_PlayerMain.logPath;
    s_CrashLogSource[0] = '\0';
    if (!log.empty() && log.size() < sizeof(s_CrashLogSource))
        std::memcpy(s_CrashLogSource, log.c_str(), log.size() + 1);
}

void PlayerCrashCallback(const char* crashFolder)
{
    // The cursor clip and visibility belong to the display connection, which the system gives
    // back when the process ends right after the report; its calls are not safe in here.
    WriteAll(1, kCrashBanner, sizeof(kCrashBanner) - 1);
    // The log actually written, wherever it went; with no log there is nothing to copy.
    if (s_CrashLogSource[0] == '\0' || crashFolder == nullptr)
        return;
    const size_t folderLength = strlen(crashFolder);
    if (folderLength + sizeof(kCrashLogName) > sizeof(s_CrashLogTarget))
        return;
    std::memcpy(s_CrashLogTarget, crashFolder, folderLength);
    std::memcpy(s_CrashLogTarget + folderLength, kCrashLogName, sizeof(kCrashLogName));
    const int source = open(s_CrashLogSource, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return;
    const int target = open(s_CrashLogTarget, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (target >= 0)
    {
        ssize_t got;
        while ((got = read(source, s_CrashCopyBuffer, sizeof(s_CrashCopyBuffer))) > 0)
            WriteAll(target, s_CrashCopyBuffer, static_cast<size_t>(got));
        close(target);
    }
    close(source);
}

void ApplyWindowModeOption()
{
    if (!HasCommandLineArgument("window-mode"))
        return;
    PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return;
    const core::string mode = ToLower(GetCommandLineValue("window-mode"));
    if (mode == "exclusive")
    {
        settings->d3d9FullscreenMode = 0;
        settings->d3d11FullscreenMode = 0;
    }
    else if (mode == "borderless")
    {
        settings->d3d9FullscreenMode = 1;
        settings->d3d11FullscreenMode = 1;
    }
}

void AddPlatformInternalCallRegistrars()
{
    // The speech classes' internal calls go to the runtime with the engine's own.
    AddInternalCallRegistrar(&RegisterPhraseRecognizerInternalCalls);
    // The immediate-mode GUI sits above the player's library lists: its module joins here.
    AddEngineModule(kModuleIndex_ImmediateModeGUI, &RegisterModule_ImmediateModeGUI);
    AddInternalCallRegistrar(&RegisterDictationRecognizerInternalCalls);
}

int PlayerMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand)
{
    (void)previousInstance;
    (void)commandLine; // the command line comes from the process
    ScopedClassicLocale locale;

    LoadWindowsRuntimeLibraries();
    AddPlatformInternalCallRegistrars();
    SetupCommandLineFromProcess();
    // The engine reaches the screen, the displays, the error dialog and the input devices through these.
    InstallPlatformStartupHooks();
    InitializeRuntime();
    SetPhysicalMemoryMBQuery(&GetPhysicalMemoryMB);
    SetInstanceHandle(instance);

    if (!ProcessorHasSSE2())
    {
        AppendErrorDetails("This product requires a SSE2 capable CPU to run.");
        FatalError("SSE2 required");
    }

    if (!ParsePlayerCommandLine())
    {
        ShutdownRuntime();
        return 0;
    }

    core::string dataFolder = GetDataFolder();
    if (!dataFolder.empty() && !DirectoryExists(dataFolder))
        dataFolder.clear();
    const core::string logPath = ChoosePlayerLogFile(dataFolder);

    if (IsLowIntegrityProcess())
        PrintToConsole("Process is running in low integrity mode...\n");

    if (dataFolder.empty())
    {
        const core::string executable = host::GetProcess().GetExecutablePath().c_str();
        AppendErrorDetails("There should be '%s_Data'\r\nfolder next to the executable",
                           GetFileNameWithoutExtension(executable).c_str());
        // Which folder was looked in, and what it lacks when it is there.
        const core::string expected = StripFileExtension(executable) + "_Data";
        if (DirectoryExists(expected))
            AppendErrorDetails("The folder '%s' holds no 'globalgamemanagers'.", expected.c_str());
        else
            AppendErrorDetails("There is no folder '%s'.", expected.c_str());
        FatalError("Data folder not found");
    }

    SetupCrashHandling(logPath);

    SetScriptingErrorDetailsAppender(&AppendStartupErrorText);
    SetGfxDeviceErrorDetailsAppender(&AppendStartupErrorText);
    const core::string monoFolder = JoinPath(dataFolder, "Mono");
    const std::vector<core::string> searchFolders = {JoinPath(dataFolder, "Managed"), monoFolder};
    if (!GetScriptingRuntimeLoader().load(searchFolders, monoFolder + "/etc", monoFolder + "/mono.dll",
                                          logPath.empty() ? nullptr : logPath.c_str(), 0))
        FatalError("Failed to load mono");

    if (!PlayerInitEngineNoGraphics(dataFolder, dataFolder))
        FatalError("Failed to initialize player");

    PlayerSettings* settings = GetPlayerSettings();
    if (settings != nullptr && settings->forceSingleInstance && GetSingleInstance().IsAnotherInstanceRunning())
    {
        ShowErrorMessage("Player is already running");
        GetSingleInstance().BringOtherToFront();
        ShutdownRuntime();
        return 1;
    }

    // A failure is printed and start-up goes on.
    RegisterPlayerWindowClass("NimboWndClass", &MainWindowProc,
                              CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC);
    ApplyWindowModeOption();

    const bool batchMode = s_PlayerMain.batchMode;
    if (batchMode)
    {
        SetRequestedGfxRenderer(4);
        s_PlayerMain.batchModeWindow =
            CreateBatchModeWindow(settings != nullptr ? settings->productName.c_str() : "");
        if (s_PlayerMain.batchModeWindow == nullptr)
            FatalError("Failed to create batch mode window.");
        SizeBatchModeWindow(s_PlayerMain.batchModeWindow->window, settings);
        if (!GetScreenManagerWin().SetWindow(s_PlayerMain.batchModeWindow->window))
            FatalError("Failed to set screen manager window.");
    }
    else
    {
        s_PlayerMain.mainWindow = CreateMainWindow();
    }

    if (!PlayerInitEngineGraphics(0))
        FatalError("Failed to initialize player");

    PlayerState& state = GetPlayerState();
    bool quitFromSelector = false;
    if (batchMode)
    {
        state.splashActive = false;
        StartFirstScene(false);
        SendInitialPauseAndFocus();
    }
    else if (!ShowScreenSelector())
    {
        quitFromSelector = true;
    }
    else
    {
        if (const DisplayInfo* display =
                GetDisplayInfo(PlayerPrefs::GetInt("NimboSelectMonitor", s_PlayerMain.adapterIndex)))
            MoveWindowCorner(s_PlayerMain.mainWindow, display->left, display->top);
        WriteForcedOptionsToPreferences();

        if (IsInputInitialized())
            SetInputWindow(s_PlayerMain.mainWindow);
        else
            InitializeInput(s_PlayerMain.mainWindow);
        RecreateDisplayList();

        if (!ApplyResolutionPreferences())
            FatalError("Failed to switch resolution");
        UpdateInputWindowMode(s_PlayerMain.mainWindow, GetScreenManagerWin().IsFullscreen());
        InitializeTouch(s_PlayerMain.mainWindow);

        StartFirstSceneOrSplash();
    }

    if (!quitFromSelector)
    {
        if (!batchMode)
            GetScreenManagerWin().SetAllowCursorLock(true);
        state.running = true;
        if (batchMode)
        {
            MainMessageLoop();
            DestroyBatchModeWindow(s_PlayerMain.batchModeWindow);
            s_PlayerMain.batchModeWindow = nullptr;
        }
        else
        {
            ShowOrHideMainWindow(showCommand);
            MainMessageLoop();
        }
        ReleaseTaskbarList();
    }

    ClipCursor(nullptr);
    ShowCursor(true);

    PlayerShutdown();
    // A quit during the splash leaves the first scene's operation held back; its load was
    // finished by the quit's stop of the preload manager, so only the reference goes.
    if (s_PlayerMain.pendingFirstScene != nullptr)
    {
        s_PlayerMain.pendingFirstScene->Release();
        s_PlayerMain.pendingFirstScene = nullptr;
    }
    GetScriptingRuntimeLoader().unload();
    FlushRepeatedCauseCounts();
    ClosePlayerLogFile();
    delete s_CrashHandler; // uninstalls it
    s_CrashHandler = nullptr;

    ShutdownRuntime();
    return 0;
}

void ResetPlayerMainForTests()
{
    // A start-up that failed after making the batch-mode window ended on a simulated exit, which
    // leaves the window behind.
    if (s_PlayerMain.batchModeWindow != nullptr)
        DestroyBatchModeWindow(s_PlayerMain.batchModeWindow);
    s_PlayerMain = PlayerMainState();
    delete s_CrashHandler;
    s_CrashHandler = nullptr;
    GetPlayerState() = PlayerState();
    SetDialogsSuppressed(false);
    ReleaseErrorDetails();
    ResetCrashReentryForTests();
    ResetSingleInstanceForTests();
    ResetInputForTests();
    host::ResetHostInputForTests();
    host::ResetWindowsForTests();
    ReleaseScreenManager();
    ResetMainMessageLoopForTests();
    // Start-up installed the desktop viewer as the core's shell; the next run starts without one.
    SetShellExecuteFunction(nullptr);
}
