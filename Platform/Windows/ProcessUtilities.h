#pragma once
// Small process-wide utilities of the platform layer: the stored instance handle, the system
// text of an error code, window-class registration, the command line taken from the process and
// split, and the player's own unhandled-exception filter, which writes a native stack trace to
// the player log before it hands the crash on to the crash handler. Main thread only, except the
// crash path, which runs on the crashing thread.
#include "Platform/Host/HostFatalSignals.h"
#include "Platform/Host/HostTypes.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

void SetInstanceHandle(HINSTANCE instance);
HINSTANCE GetInstanceHandle();

// The system's text for the code, or "Unknown error [<code>]" when it has none.
core::string FormatSystemErrorMessage(int code);

// The class atom, or 0 after printing "Failed to register window class <name>: <system text>\n".
ATOM RegisterPlayerWindowClass(const char* className, WNDPROC procedure, UINT classStyle);
void UnregisterPlayerWindowClass(const char* className);

// Places the window centred over its parent, or over the desktop when it has none, keeping its
// size (integer division, as the system's coordinates are).
void CenterWindowOnParent(HWND window);
// The left and top corner that centres a window of the given rectangle over the parent's.
void CenterRectOnParent(int parentLeft, int parentTop, int parentWidth, int parentHeight, int width,
                        int height, int& left, int& top);

// No NT version exists here: always 0.
int GetWindowsVersionNumber();

// The process's arguments become the command line: an empty first element, the executable, then
// the rest unchanged (the shell did the quoting). The list lives until the process ends.
void SetupCommandLineFromProcess();
// Splits text in place; the first element is an empty string, the executable's token the second.
std::vector<char*> SplitCommandLine(char* text);

void InstallPlayerExceptionFilter();
long PlayerTopLevelExceptionFilter(host::ExceptionPointers* exception);
// Writes the crash and its stack to the player log; a crash inside it is reported once and the
// search for a handler goes on. Returns the crash handler's verdict when asked to use it.
long ProcessInternalCrash(host::ExceptionPointers* exception, bool useCrashHandler);
void PrintDbgHelpError(const char* functionName, int errorCode, uint64_t address);
// Test seam: a fresh re-entry counter, as at start.
void ResetCrashReentryForTests();
