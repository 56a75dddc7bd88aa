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

using TIMERPROC = void (*)(HWND window, UINT message, uintptr_t timerId, uint32_t time);

struct POINT
{
    int x, y;
};

struct RECT
{
    int left, top, right, bottom;
};

// What WM_CREATE points its lParam at.
struct CREATESTRUCT
{
    void* lpCreateParams;
    HINSTANCE hInstance;
    HWND hwndParent;
    int cy, cx, y, x;
    UINT style;
    const char* lpszName;
    const char* lpszClass;
    UINT dwExStyle;
};

// What WM_GETMINMAXINFO points its lParam at.
struct MINMAXINFO
{
    POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

enum : UINT
{
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_GETMINMAXINFO = 0x0024,
    WM_WINDOWPOSCHANGING = 0x0046,
    WM_DISPLAYCHANGE = 0x007E,
    WM_NCLBUTTONDOWN = 0x00A1,
    WM_KEYDOWN = 0x0100,
    WM_SYSKEYDOWN = 0x0104,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_EXITSIZEMOVE = 0x0232,
    WM_USER = 0x0400,
};

// WM_SIZE kinds, WM_ACTIVATE states, WM_SYSCOMMAND commands, virtual keys.
enum : UINT
{
    SIZE_RESTORED = 0,
    SIZE_MINIMIZED = 1,
    WA_INACTIVE = 0,
    WA_ACTIVE = 1,
    SC_KEYMENU = 0xF100,
    SC_SCREENSAVE = 0xF140,
    SC_MONITORPOWER = 0xF170,
    VK_RETURN = 0x0D,
};

// Window styles.
enum : UINT
{
    WS_OVERLAPPED = 0x00000000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_THICKFRAME = 0x00040000,
    WS_SYSMENU = 0x00080000,
    WS_CAPTION = 0x00C00000,
    WS_VISIBLE = 0x10000000,
    WS_CHILD = 0x40000000,
    WS_POPUP = 0x80000000,
    WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
    WS_EX_NOACTIVATE = 0x08000000,
};

// SetWindowPos flags and PeekMessage removal.
enum : UINT
{
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOACTIVATE = 0x0010,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
    SWP_NOCOPYBITS = 0x0100,
    PM_NOREMOVE = 0x0000,
    PM_REMOVE = 0x0001,
};

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
#define HWND_TOP (static_cast<HWND>(nullptr))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))

constexpr uint16_t LOWORD(uintptr_t value)
{
    return static_cast<uint16_t>(value & 0xFFFF);
}
constexpr uint16_t HIWORD(uintptr_t value)
{
    return static_cast<uint16_t>((value >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(unsigned low, unsigned high)
{
    return static_cast<LPARAM>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}

// Show commands.
enum : int
{
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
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
