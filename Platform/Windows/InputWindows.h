#pragma once
// Stand-in of the platform input set-up the main routine makes: keyboard and mouse input bound
// to the main window, and touch input. No input arrives yet. Main thread only.
#include "Platform/Host/HostTypes.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Host/StandInCalls.h"

namespace inputwindows_detail
{
inline bool& Initialized()
{
    static bool initialized = false;
    return initialized;
}
} // namespace inputwindows_detail

// At quit, with the device-change notification; no raw input device is registered yet.
inline void ReleaseRawInputDevices()
{
    host::StandInAnswer("ReleaseRawInputDevices");
}

inline bool IsInputInitialized()
{
    return inputwindows_detail::Initialized();
}

inline bool InitializeInput(HWND window)
{
    (void)window;
    inputwindows_detail::Initialized() = true;
    return host::StandInAnswer("InitializeInput");
}

inline void SetInputWindow(HWND window)
{
    (void)window;
    host::StandInAnswer("SetInputWindow");
}

inline void UpdateInputWindowMode(HWND window, bool fullscreen)
{
    (void)window;
    host::StandInAnswer("UpdateInputWindowMode", true, fullscreen ? "fullscreen" : "windowed");
}

inline void InitializeTouch(HWND window)
{
    (void)window;
    host::StandInAnswer("InitializeTouch");
}

// The input layer's part of the message loop and the window procedure. Until keyboard, mouse
// and touch input land, nothing is swallowed or handled: every record reaches its window.
inline void DispatchPlayerMessage(const MSG& message)
{
    host::DispatchMessage(&message);
}

inline void UpdateInput()
{
    host::StandInAnswer("UpdateInput");
}

inline void ActivateInput()
{
    host::StandInAnswer("ActivateInput");
}

inline void DeactivateInput()
{
    host::StandInAnswer("DeactivateInput");
}

inline void UpdateTouchFrame()
{
    host::StandInAnswer("UpdateTouchFrame");
}

// The software cursor and input overlays drawn over a repaint while paused.
inline void DrawInputOverlay() {}

// Sets handled when the input layer answers the message itself.
inline LRESULT HandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    (void)window, (void)message, (void)wParam, (void)lParam;
    handled = false;
    return 0;
}

inline void PostInputEventForMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)window, (void)message, (void)wParam, (void)lParam;
}
