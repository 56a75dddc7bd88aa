/*
 * Creates the player's main window from the command line and the player settings, and a separate
 * window for batch mode together with the procedure that serves it. Either one becomes the host's
 * quit window and lets a pending quit signal cut a frame's wait short. The batch mode window is
 * tied to a heap record: creation passes the record along, WM_CREATE stores it in the window's
 * user data, and WM_DESTROY cuts the link on both sides. Its window class is counted, so each
 * record handed out has to go back through DestroyBatchModeWindow.
 */
#include "Platform/Windows/MainWindow.h"

#include "Platform/Host/CallTrace.h"
#include "Platform/Host/HostSystemError.h"
#include "Platform/Host/HostWindowClasses.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Windows/FatalError.h"
#include "Platform/Windows/MainMessageLoop.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Player/ApplicationPause.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/PlayerSettings.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <strings.h>

namespace
{
const char kBatchModeClassName[] = "Nimbo.BatchModeWindow";
// The class stays registered while this is above zero.
int s_BatchClassCount = 0;
ATOM s_BatchClassAtom = 0;

// Registers the class for the first user only. The count rises only on success, so a failed call
// needs no release, while each successful one needs exactly one.
bool AcquireBatchModeClass()
{
    // The shell library version check of the original platform has no counterpart: it passes.
    if (s_BatchClassCount == 0)
    {
        host::WindowClass windowClass;
        windowClass.name = kBatchModeClassName;
        windowClass.procedure = &BatchModeWindowProc;
        windowClass.instance = GetInstanceHandle();
        windowClass.hostOnly = true;
        s_BatchClassAtom = host::RegisterWindowClass(windowClass);
        if (s_BatchClassAtom == 0)
        {
            AppendErrorDetails("Failed to register batch mode window class: %s",
                               FormatSystemErrorMessage(host::GetLastError()).c_str());
            return false;
        }
    }
    ++s_BatchClassCount;
    return true;
}

void ReleaseBatchModeClass()
{
    // The first test keeps an unmatched release from taking the count below zero. With a count of
    // 2 the call leaves 1 and returns; with 1 it reaches 0 and goes on to unregister.
    if (s_BatchClassCount == 0 || --s_BatchClassCount > 0)
        return;
    if (!host::UnregisterWindowClass(kBatchModeClassName, GetInstanceHandle()))
        PrintToConsole("Failed to unregister batch mode window class: %s\n",
                       FormatSystemErrorMessage(host::GetLastError()).c_str());
    s_BatchClassAtom = 0;
}

BatchModeWindow* RecordOf(HWND window)
{
    // A null result can mean that no record is stored or that the call failed. Clearing the error
    // first lets callers tell them apart: null with a nonzero error is a failure.
    host::SetLastError(0);
    return reinterpret_cast<BatchModeWindow*>(host::GetWindowUserData(window));
}

// strtol with base 0: decimal, "0x" hexadecimal or leading-zero octal.
intptr_t ParseWindowHandle(const core::string& text)
{
    // "0x1F" gives 31 and "010" gives 8. Text without digits gives 0, which the caller reports as
    // an invalid handle; characters after the number are ignored.
    return static_cast<intptr_t>(std::strtoll(text.c_str(), nullptr, 0));
}
} // namespace

// The resizable style adds a sizing border and a maximize box. Without settings the window gets
// the fixed style.
UINT WindowStyleForSettings()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings != nullptr && settings->resizableWindow)
        return WS_OVERLAPPEDWINDOW;
    return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}

HWND CreateMainWindow()
{
    host::TraceCall("CreateMainWindow");
    UINT style = WindowStyleForSettings();
    UINT exStyle = 0;
    HWND parent = nullptr;
    int width = 320;
    int height = 240;
    if (HasCommandLineArgument("nscreenid") || HasCommandLineArgument("hideWindow"))
        exStyle = WS_EX_NOACTIVATE;
    if (HasCommandLineArgument("parentHWND"))
    {
        const core::string value = GetCommandLineValue("parentHWND");
        // strcasecmp returns 0 on a match, so this branch handles real handle values. "delayed" in
        // any letter case takes the other one and gets a top-level window of 300 by 300.
        if (strcasecmp(value.c_str(), "delayed") != 0)
        {
            // No foreign window can be a parent here: the host only owns its own windows, so
            // creation below fails for every value, as it does for 0.
            style = WS_CHILD | WS_VISIBLE;
            parent = reinterpret_cast<HWND>(ParseWindowHandle(value));
            if (parent == nullptr)
                ErrorString("A valid value has to be passed to -parentHWND");
            // If the parent's rectangle can't be read, the size stays at 320 by 240.
            RECT outer{0, 0, 0, 0};
            if (parent != nullptr && host::GetWindowRect(parent, &outer))
            {
                width = outer.right - outer.left;
                height = outer.bottom - outer.top;
            }
        }
        else
        {
            style = WS_OVERLAPPED;
            width = 300;
            height = 300;
        }
        // Also drops the WS_EX_NOACTIVATE that the options above may have set, so -parentHWND wins
        // over them.
        exStyle = 0;
        // Replaces the stored resolution and fullscreen choice with this window's own size in
        // windowed mode; for "delayed" that is 300 by 300.
        PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
        PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 0);
        if (PlayerSettings* settings = GetPlayerSettings())
            settings->displayResolutionDialog = 0;
    }

    HWND window = host::CreateWindowEx(exStyle, "NimboWndClass", "", style, CW_USEDEFAULT, CW_USEDEFAULT, width,
                                       height, parent, GetInstanceHandle(), nullptr);
    if (window == nullptr)
        FatalError("Failed to create window");
    host::SetQuitWindow(window);
    // A quit signal ends a frame's wait for its rate at once; it is handled between frames.
    SetFrameWaitQuitQuery(&host::IsQuitSignalPending);
    if (SingleInstance* guard = FindSingleInstance())
        guard->SetAnswerWindow(window);
    if (!GetScreenManagerWin().SetWindow(window))
        FatalError("Failed to initialize OpenGL");
    const PlayerSettings* settings = GetPlayerSettings();
    host::SetWindowText(window, settings != nullptr ? settings->productName.c_str() : "");
    return window;
}

// Returns null on failure, after undoing the steps already taken. On success the caller owns the
// record.
BatchModeWindow* CreateBatchModeWindow(const std::string& name)
{
    host::TraceCall("CreateBatchModeWindow", name);
    if (!host::InjectableAnswer("CreateBatchModeWindow", true))
        return nullptr;
    if (!AcquireBatchModeClass())
        return nullptr;
    BatchModeWindow* record = new (std::nothrow) BatchModeWindow();
    if (record == nullptr)
    {
        AppendErrorDetails("Failed to create batch mode window: Out of memory.");
        ReleaseBatchModeClass();
        return nullptr;
    }
    // The record travels as the creation parameter and comes back in WM_CREATE, which fills in
    // record->window before this call returns. An answer of -1 there makes the creation fail, and
    // window is null.
    HWND window = host::CreateWindowEx(0, kBatchModeClassName, name.c_str(), 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr, GetInstanceHandle(), record);
    if (window == nullptr)
    {
        // The error is read before the cleanup below, whose own calls could replace it.
        AppendErrorDetails("Failed to create batch mode window: %s",
                           FormatSystemErrorMessage(host::GetLastError()).c_str());
        delete record;
        ReleaseBatchModeClass();
        return nullptr;
    }
    host::SetQuitWindow(window);
    // A quit signal ends a frame's wait for its rate at once; it is handled between frames.
    SetFrameWaitQuitQuery(&host::IsQuitSignalPending);
    return record;
}

void DestroyBatchModeWindow(BatchModeWindow* record)
{
    host::TraceCall("DestroyBatchModeWindow");
    if (record == nullptr)
        return;
    // The window is already null when WM_DESTROY ran earlier, for instance after an accepted
    // close; then only the record and the class are left to release. Otherwise DestroyWindow runs
    // WM_DESTROY before it returns, and that writes to the record, so the delete must come after.
    if (record->window != nullptr && !host::DestroyWindow(record->window))
        PrintToConsole("Failed to destroy batch mode window: %s\n",
                       FormatSystemErrorMessage(host::GetLastError()).c_str());
    delete record;
    ReleaseBatchModeClass();
}

LRESULT BatchModeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CREATE:
    {
        const CREATESTRUCT* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        BatchModeWindow* record = create != nullptr ? static_cast<BatchModeWindow*>(create->lpCreateParams) : nullptr;
        if (record == nullptr)
            return -1;
        record->window = window;
        host::SetLastError(0);
        // The call returns the previous value, which is 0 for a new window, so 0 alone is no
        // failure. The error, cleared just before, decides.
        if (host::SetWindowUserData(window, reinterpret_cast<intptr_t>(record)) == 0 && host::GetLastError() != 0)
        {
            AppendErrorDetails("Failed to initialize batch mode window: %s",
                               FormatSystemErrorMessage(host::GetLastError()).c_str());
            return -1;
        }
        return 0;
    }
    case WM_DESTROY:
    {
        BatchModeWindow* record = RecordOf(window);
        if (record == nullptr && host::GetLastError() != 0)
        {
            QuitApplication(true);
            FatalError("Invalid batch mode window handle.");
        }
        // Ends the message loop with code 0, even for a window that has no record stored.
        host::PostQuitMessage(0);
        if (record != nullptr)
            record->window = nullptr;
        // The record may be deleted soon after, so the window must not keep a pointer to it.
        host::SetWindowUserData(window, 0);
        return 0;
    }
    case WM_CLOSE:
    {
        BatchModeWindow* record = RecordOf(window);
        if (record == nullptr && host::GetLastError() != 0)
        {
            QuitApplication(true);
            FatalError("Invalid batch mode window handle.");
        }
        // Asked as the main window asks, so the accepted quit is remembered and the shutdown
        // after the loop does not run the quit sequence a second time.
        if (RequestQuit(false) && !host::DestroyWindow(window))
            PrintToConsole("Failed to destroy batch mode window: %s\n",
                           FormatSystemErrorMessage(host::GetLastError()).c_str());
        // The message ends here in either case, because the default processing of WM_CLOSE would
        // destroy the window despite a refusal.
        return 0;
    }
    default:
        return host::DefWindowProc(window, message, wParam, lParam);
    }
}
