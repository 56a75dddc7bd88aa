#pragma once
// Turning a frame into pixels: the device-state check, the per-display render pass with its GUI
// and overlay callbacks, when a rendered frame is presented (at the end of its own frame with a
// threaded device or after a screen change, else at the start of the next frame), and the
// per-frame test whether the mouse is over the game view. Main thread only.
#include "Runtime/Core/Math/Rect.h"

class RenderTexture;

// What presentation needs of the screen manager and the main window, which live in the platform
// layer above the player. The platform installs its entries when it creates the screen manager;
// a null entry answers as a single, visible, windowed display with no cursor information.
struct FrameRenderingHooks
{
    // The screen manager's Update; true when the resolution, full screen or window changed.
    bool (*screenManagerUpdate)() = nullptr;
    int (*getDisplayCount)() = nullptr;
    bool (*isDisplayActive)(int displayIndex) = nullptr;
    void (*setCurrentDisplay)(int displayIndex) = nullptr;
    bool (*isStereoscopic)() = nullptr;
    bool (*isFullScreen)() = nullptr;
    Rectf (*getGameViewRect)() = nullptr;
    int (*getScreenWidth)() = nullptr;
    int (*getScreenHeight)() = nullptr;
    // The screen-sized presentation target when the device presents through one, else null.
    RenderTexture* (*getPresentationRenderTexture)() = nullptr;
    bool (*isMainWindowVisible)() = nullptr;
    // The cursor in the main window's client coordinates; false when the cursor cannot be read
    // or the window under it is not the main window.
    bool (*getCursorInMainWindow)(int& x, int& y) = nullptr;
    void (*setCursorInsideWindow)(bool inside) = nullptr;
};
FrameRenderingHooks& GetFrameRenderingHooks();

bool EnsureDeviceValidState();
void PlayerRenderFrame(bool presentNow);
void DrawStereoOverlays(int displayIndex);
void PresentFrameNow();
void PresentIfWindowVisible();
// 0 not threaded, 1 threaded.
void PresentAfterEndFrame(int threaded);
void InvokePerDisplayCanvasCallback(int displayIndex);
void InvokePerDisplayGUICallback(int displayIndex);
void UpdateCursorInsideWindow();

// The player-loop hooks of slots 16, 85, 88 and 13 (slot 81, the frame render, calls
// PlayerRenderFrame directly).
void PresentPendingFrame();
void EndFrameAndPresent();
void ScreenManagerUpdate();
void UpdateMouseOverWindow();

// Puts the hooks' bodies into the player loop's services (entries already set stay).
void InstallFrameRendering();
