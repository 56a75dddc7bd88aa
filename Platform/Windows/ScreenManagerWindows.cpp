#include "Platform/Windows/ScreenManagerWindows.h"

#include "Platform/Host/StandInCalls.h"
#include "Platform/Windows/WindowApi.h"

namespace
{
bool s_ResizingWindow = false;
}

void CreateScreenManager()
{
    ReleaseScreenManager();
    SetScreenManagerForTests(new ScreenManagerWin());
}

ScreenManagerWin& GetScreenManagerWin()
{
    if (GetScreenManager() == nullptr)
        CreateScreenManager();
    return *static_cast<ScreenManagerWin*>(GetScreenManager());
}

bool ScreenManagerWin::SetWindow(HWND window)
{
    m_Window = window;
    RECT client{0, 0, 0, 0};
    if (GetClientRect(window, &client))
    {
        m_Width = client.right - client.left;
        m_Height = client.bottom - client.top;
    }
    return host::StandInAnswer("ScreenManager::SetWindow");
}

void ScreenManagerWin::OnWindowResized(int width, int height)
{
    m_Width = width;
    m_Height = height;
}

bool ScreenManagerWin::SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
{
    (void)refreshRate;
    if (width <= 0 || height <= 0)
        return false;
    m_Fullscreen = fullscreen;
    if (m_Window != nullptr && !fullscreen)
        SetWindowPos(m_Window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_Width = width;
    m_Height = height;
    return true;
}

bool IsResizingWindow()
{
    return s_ResizingWindow;
}

void SetResizingWindow(bool resizing)
{
    s_ResizingWindow = resizing;
}
