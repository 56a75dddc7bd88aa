/*
 * Supplies the screen, display, main-window and cursor state that frame rendering, the render
 * manager and canvases ask for, by writing plain functions into their hook tables. Screen
 * questions go to the current screen manager, which is fetched again inside each function and may
 * be null; the fallback is then false, zero or no action. Window questions go through the main
 * window handle in the player's main state. One install call fills the slots, and the only state
 * lives in the tables and managers it reaches.
 */
#include "Platform/Windows/PresentationHooks.h"

#include "Platform/Host/HostWindows.h"
#include "Platform/Windows/DisplayInfo.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Player/FrameRendering.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/UI/CanvasDisplay.h"

namespace
{
// Display 0 always exists, also before the display list is read.
int DisplayCount()
{
    // A count of 0 or below becomes 1, while a count of 3 stays 3.
    const int count = GetDisplayCount();
    return count > 0 ? count : 1;
}

bool UpdateScreen()
{
    ScreenManager* screen = GetScreenManager();
    // Callers cannot tell a missing manager from an Update that returned false.
    return screen != nullptr && screen->Update();
}

void SelectDisplay(int displayIndex)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCurrentDisplay(displayIndex);
}

bool Stereoscopic()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsStereoscopic();
}

bool FullScreen()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsFullscreen();
}

int ScreenWidth()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int ScreenHeightPresentationHooks()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

// The game view fills the screen: the back buffer is the screen's size in full screen too.
Rectf GameViewRect()
{
    // With no manager both sizes are 0 and the rectangle is empty; a 320 by 240 screen gives (0,
    // 0, 320, 240).
    return Rectf(0.0f, 0.0f, static_cast<float>(ScreenWidth()), static_cast<float>(ScreenHeightPresentationHooks()));
}

bool MainWindowOnScreen()
{
    return host::IsWindowOnScreen(GetPlayerMainState().mainWindow);
}

bool CursorInMainWindow(int& x, int& y)
{
    return host::GetCursorPositionInWindow(GetPlayerMainState().mainWindow, x, y);
}

void CanvasScreenSize(int& width, int& height)
{
    width = ScreenWidth();
    height = ScreenHeightPresentationHooks();
}

void CursorInside(bool inside)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCursorInsideWindow(inside);
}
} // namespace

void InstallPresentationHooks()
{
    FrameRenderingHooks& hooks = GetFrameRenderingHooks();
    hooks.screenManagerUpdate = &UpdateScreen;
    hooks.getDisplayCount = &DisplayCount;
    hooks.isDisplayActive = &IsDisplayActive;
    // The render manager has a table of its own; the same function in both keeps them agreed on
    // which displays are active.
    GetRenderManagerHooks().isDisplayActive = &IsDisplayActive;
    hooks.setCurrentDisplay = &SelectDisplay;
    hooks.isStereoscopic = &Stereoscopic;
    hooks.isFullScreen = &FullScreen;
    hooks.getGameViewRect = &GameViewRect;
    hooks.getScreenWidth = &ScreenWidth;
    hooks.getScreenHeight = &ScreenHeightPresentationHooks;
    hooks.isMainWindowVisible = &MainWindowOnScreen;
    hooks.getCursorInMainWindow = &CursorInMainWindow;
    hooks.setCursorInsideWindow = &CursorInside;
    CanvasDisplayHooks& canvas = GetCanvasDisplayHooks();
    canvas.getDisplayCount = &DisplayCount;
    canvas.getDisplaySize = &GetDisplayRenderingResolution;
    canvas.getScreenSize = &CanvasScreenSize;
}
