#pragma once
// Stand-in of the platform input set-up the main routine makes: keyboard and mouse input bound
// to the main window, and touch input. No input arrives yet. Main thread only.
#include "Platform/Host/HostTypes.h"
#include "Platform/Host/StandInCalls.h"

namespace inputwindows_detail
{
inline bool& Initialized()
{
    static bool initialized = false;
    return initialized;
}
} // namespace inputwindows_detail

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
