#pragma once
// Stand-in of the host's window and cursor calls the main routine makes: showing and moving a
// window, the cursor clip and the cursor's visibility. Nothing is on screen yet. Main thread only.
#include "Platform/Host/HostTypes.h"
#include "Platform/Host/StandInCalls.h"

#include <string>

struct RECT
{
    int left, top, right, bottom;
};

// Window geometry: no window has a place on screen yet, so every rectangle is empty and the
// desktop is the only parent.
inline HWND GetDesktopWindow()
{
    static char token;
    return reinterpret_cast<HWND>(&token);
}

inline HWND GetParent(HWND window)
{
    (void)window;
    return nullptr;
}

inline bool GetWindowRect(HWND window, RECT* rectangle)
{
    (void)window;
    if (rectangle == nullptr)
        return false;
    *rectangle = RECT{0, 0, 0, 0};
    return true;
}

inline bool ShowWindow(HWND window, int command)
{
    (void)window;
    return host::StandInAnswer("ShowWindow", true, std::to_string(command));
}

// Moves the window's left and top corner; size, z-order and activation stay.
inline bool MoveWindowCorner(HWND window, int left, int top)
{
    (void)window;
    return host::StandInAnswer("MoveWindowCorner", true, std::to_string(left) + "," + std::to_string(top));
}

// Null releases the clip.
inline bool ClipCursor(const void* rectangle)
{
    return host::StandInAnswer("ClipCursor", true, rectangle == nullptr ? "none" : "rect");
}

inline int ShowCursor(bool show)
{
    host::StandInAnswer("ShowCursor", true, show ? "true" : "false");
    return show ? 0 : -1;
}
