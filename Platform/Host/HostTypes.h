#pragma once
// The Windows-shaped values the platform code reasons in: handles, the message record and the
// constants of windows, dialogs and crash filters. Plain data; no behaviour lives here.
#include <cstdint>

struct HostWindow;
struct HostInstance;
using HWND = HostWindow*;
using HINSTANCE = HostInstance*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using ATOM = uint16_t;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// One queued message, as the window procedures receive it.
struct MSG
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    HWND hwnd;
    uint32_t time;
    uintptr_t extraInfo;
};

enum : UINT
{
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
};

// Show commands.
enum : int
{
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOW = 5,
    SW_SHOWDEFAULT = 10,
};

// Window class styles.
enum : UINT
{
    CS_VREDRAW = 0x0001,
    CS_HREDRAW = 0x0002,
    CS_DBLCLKS = 0x0008,
    CS_OWNDC = 0x0020,
};

// Message box styles and dialog answers.
enum : UINT
{
    MB_OK = 0x00000000,
    MB_ICONERROR = 0x00000010,
};

enum : int
{
    IDOK = 1,
    IDCANCEL = 2,
};

// Verdicts of an unhandled-exception filter.
enum : long
{
    EXCEPTION_CONTINUE_EXECUTION = -1,
    EXCEPTION_CONTINUE_SEARCH = 0,
    EXCEPTION_EXECUTE_HANDLER = 1,
};
