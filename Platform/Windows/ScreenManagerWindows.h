#pragma once
// Stand-in of the screen manager as the main routine uses it: it takes the window, allows the
// cursor lock, and is windowed. Main thread only.
#include "Platform/Host/HostTypes.h"
#include "Platform/Host/StandInCalls.h"

class ScreenManagerWin
{
public:
    bool SetWindow(HWND window)
    {
        m_Window = window;
        return host::StandInAnswer("ScreenManager::SetWindow");
    }
    void SetAllowCursorLock(bool allow)
    {
        host::StandInAnswer("ScreenManager::SetAllowCursorLock", true, allow ? "true" : "false");
    }
    bool IsFullscreen() const { return false; }
    HWND GetWindow() const { return m_Window; }

private:
    HWND m_Window = nullptr;
};

inline ScreenManagerWin& GetScreenManager()
{
    static ScreenManagerWin screenManager;
    return screenManager;
}
