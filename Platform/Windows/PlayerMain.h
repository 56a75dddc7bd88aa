#pragma once
// The player's main routine: it brings the engine up in a fixed order (command line, run-time,
// options, data folder and log, crash handling, managed runtime, engine, window, graphics, first
// scene), runs the main message loop and takes everything down again. Every start-up failure ends
// the process through FatalError with code 1. Main thread only; runs once per process.
#include "Platform/Host/HostTypes.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

class CrashHandler;
struct BatchModeWindow;
class PreloadManagerOperation;

// Adds the registration routines of the platform layer's bindings files (the speech classes)
// to the ones RegisterAllInternalCalls runs, and the immediate-mode GUI module, which sits above
// the player's lists; the main routine calls it first.
void AddPlatformInternalCallRegistrars();

// Start-up options; -1 means not forced.
struct PlayerStartupOptions
{
    uint8_t applicationActive = 1;
    int forcedWidth = -1;
    int forcedHeight = -1;
    int forcedQuality = -1;
    int forcedFullscreen = -1;
};

// The process-wide state the routine owns.
struct PlayerMainState
{
    PlayerStartupOptions options;
    bool batchMode = false;   // copy of the engine's batch-mode flag
    bool popupWindow = false; // "popupwindow"
    int forcedMonitor = -1;
    int adapterIndex = 0; // handed to the Direct3D back-ends
    HWND mainWindow = nullptr;
    BatchModeWindow* batchModeWindow = nullptr;
    core::string logPath; // the effective player log path, empty for none
    // The first scene loading behind the splash, whose activation is held back; or null.
    PreloadManagerOperation* pendingFirstScene = nullptr;
};

PlayerMainState& GetPlayerMainState();
// The crash handler between crash-handling set-up and shutdown, else null.
CrashHandler* GetPlayerCrashHandler();

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand);
int PlayerMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand);

// Gives the engine's start-up the platform's screen manager, displays, error details, hardware
// cursor and raw input release, and the core its shell.
void InstallPlatformStartupHooks();

// False when the player must end at once without a message.
bool ParsePlayerCommandLine();
void SetupCrashHandling(const core::string& logPath);
// Copies the player log's path where the crash callback finds it without allocating;
// SetupCrashHandling calls it.
void PreparePlayerCrashCallback();
// Runs inside the fatal-signal handler: async-signal-safe, nothing allocated or locked.
void PlayerCrashCallback(const char* crashFolder);
// "window-mode": "exclusive" or "borderless" (any case) set both full-screen modes.
void ApplyWindowModeOption();

// A command-line value as a decimal number: text that is not a number, or one out of range,
// reads as 0; trailing text after the digits is ignored.
int ParseDecimalOption(const core::string& value);

// How the routine loads and unloads the managed runtime: the runtime's own functions, which
// tests that run the routine without a runtime replace.
struct ScriptingRuntimeLoader
{
    bool (*load)(const std::vector<core::string>& searchPaths, const core::string& configFolder,
                 const core::string& libraryPath, const char* logPath, int flags);
    void (*unload)();
};
ScriptingRuntimeLoader& GetScriptingRuntimeLoader();

// Test seam: the routine's state, the crash handler and the stand-in flags as at start.
void ResetPlayerMainForTests();
