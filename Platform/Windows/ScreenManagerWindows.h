#pragma once
// The Windows screen manager in its least form, until the full one lands: it keeps its window
// and the window's client size, applies a windowed size to the window and remembers the
// full-screen flag. Taking the window still answers through the host's stand-in record, so a
// test can make it fail as a device that cannot start would. Main thread only.
#include "Platform/Host/HostTypes.h"
#include "Platform/Windows/ScreenManager.h"

class ScreenManagerWin : public ScreenManager
{
public:
    bool SetWindow(HWND window);
    HWND GetWindow() const { return m_Window; }
    // The window's client area now has this size.
    virtual void OnWindowResized(int width, int height);

    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;

private:
    HWND m_Window = nullptr;
    int m_Width = 0;
    int m_Height = 0;
};

// The global screen manager as the Windows one; the engine's graphics start-up makes it, and
// the window steps that run before it make it on first use.
ScreenManagerWin& GetScreenManagerWin();

// Set while the window procedure hands a new client size to the screen manager.
bool IsResizingWindow();
void SetResizingWindow(bool resizing);
