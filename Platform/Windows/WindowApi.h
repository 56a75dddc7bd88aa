#pragma once
// The window calls of the platform layer, over the host's windows. Showing, moving, raising and
// destroying a window also name themselves to the host's call record, so the start-up and
// window-procedure tests see their order; a test can turn the answer of SetWindowPos around to
// reach the paths where a move fails. Main thread only.
#include "Platform/Host/CallTrace.h"
#include "Platform/Host/HostDisplays.h"
#include "Platform/Host/HostTypes.h"
#include "Platform/Host/HostWindows.h"

#include <string>

// The desktop stands for the whole screen; it is no window of the host, and its rectangle is the
// primary display's desktop size (empty while no display is open).
inline HWND GetDesktopWindow()
{
    static char token;
    return reinterpret_cast<HWND>(&token);
}

inline HWND GetParent(HWND window)
{
    return host::GetParent(window);
}

inline bool GetWindowRect(HWND window, RECT* rectangle)
{
    if (window == GetDesktopWindow() && rectangle != nullptr)
    {
        int width = 0, height = 0;
        host::GetDesktopSize(width, height);
        *rectangle = RECT{0, 0, width, height};
        return true;
    }
    return host::GetWindowRect(window, rectangle);
}

inline bool GetClientRect(HWND window, RECT* rectangle)
{
    return host::GetClientRect(window, rectangle);
}

inline bool ShowWindow(HWND window, int command)
{
    const bool wasVisible = host::ShowWindow(window, command);
    host::TraceCall("ShowWindow", command);
    return wasVisible;
}

inline bool SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags)
{
    const bool done = host::SetWindowPos(window, after, x, y, width, height, flags);
    host::TraceCall("SetWindowPos", flags);
    return host::InjectableAnswer("SetWindowPos", done);
}

// Moves the window's left and top corner; size, z-order and activation stay.
inline bool MoveWindowCorner(HWND window, int left, int top)
{
    const bool done = host::SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    host::TraceCall("MoveWindowCorner", left, ",", top);
    return done;
}

inline bool DestroyWindow(HWND window)
{
    host::TraceCall("DestroyWindow");
    return host::DestroyWindow(window);
}

// Null releases the clip; a one-point rectangle holds the cursor there. The window is the one
// whose area the clip confines (the host confines the mouse per window).
inline bool ClipCursor(const RECT* rectangle, HWND window = nullptr)
{
    const bool done = host::GetCursor().ClipCursor(window, rectangle);
    host::TraceCall("ClipCursor", rectangle == nullptr ? "none" : "rect");
    return done;
}

// The system's counter: the cursor shows while it is >= 0.
inline int ShowCursor(bool show)
{
    host::TraceCall("ShowCursor", show ? "true" : "false");
    return host::GetCursor().ShowCursor(show);
}

inline bool SetCursorPos(int x, int y)
{
    return host::GetCursor().SetCursorPos(x, y);
}

enum : int
{
    GWL_STYLE = -16,
};

// Only GWL_STYLE is kept; answers the previous style.
inline UINT SetWindowLongA(HWND window, int index, UINT value)
{
    if (index != GWL_STYLE)
        return 0;
    const UINT previous = host::GetWindowStyle(window);
    host::SetWindowStyle(window, value);
    host::TraceCall("SetWindowLongA", value);
    return previous;
}

inline UINT GetWindowLongA(HWND window, int index)
{
    return index == GWL_STYLE ? host::GetWindowStyle(window) : 0;
}

// Sizes of the host are client sizes, so the outer rectangle is the client one.
inline bool AdjustWindowRectEx(RECT* rectangle, UINT style, bool menu, UINT exStyle)
{
    (void)style, (void)menu, (void)exStyle;
    return rectangle != nullptr;
}

inline bool SetForegroundWindow(HWND window)
{
    host::TraceCall("SetForegroundWindow");
    return host::IsWindow(window);
}

namespace windowapi_detail
{
inline HWND& FocusWindow()
{
    static HWND focus = nullptr;
    return focus;
}
} // namespace windowapi_detail

// The window with the keyboard focus, as far as this thread's calls set it.
inline HWND GetFocus()
{
    return windowapi_detail::FocusWindow();
}

inline HWND SetFocus(HWND window)
{
    host::TraceCall("SetFocus");
    const HWND previous = windowapi_detail::FocusWindow();
    windowapi_detail::FocusWindow() = window;
    return previous;
}
