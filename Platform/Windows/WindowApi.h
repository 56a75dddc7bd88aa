#pragma once
// The window calls of the platform layer, over the host's windows. Showing, moving, raising and
// destroying a window also name themselves to the host's call record, so the start-up and
// window-procedure tests see their order; a test can turn their answer around. Main thread only.
#include "Platform/Host/HostTypes.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Host/StandInCalls.h"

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
    return host::StandInAnswer("ShowWindow", wasVisible, std::to_string(command));
}

inline bool SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags)
{
    const bool done = host::SetWindowPos(window, after, x, y, width, height, flags);
    return host::StandInAnswer("SetWindowPos", done, std::to_string(flags));
}

// Moves the window's left and top corner; size, z-order and activation stay.
inline bool MoveWindowCorner(HWND window, int left, int top)
{
    const bool done = host::SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return host::StandInAnswer("MoveWindowCorner", done, std::to_string(left) + "," + std::to_string(top));
}

inline bool DestroyWindow(HWND window)
{
    host::StandInAnswer("DestroyWindow");
    return host::DestroyWindow(window);
}

// Null releases the clip. Cursor clipping lands with the cursor code.
inline bool ClipCursor(const void* rectangle)
{
    return host::StandInAnswer("ClipCursor", true, rectangle == nullptr ? "none" : "rect");
}

inline int ShowCursor(bool show)
{
    host::StandInAnswer("ShowCursor", true, show ? "true" : "false");
    return show ? 0 : -1;
}
