#pragma once
// The Direct3D 9, 11, 12 and Vulkan sides of a screen switch: their screen resets, swap chains
// and mode lists. None of those back-ends exists on this machine, so every switch answers false,
// mode lists stay empty and resizes do nothing; the screen manager's branches for them are kept
// so a back-end that lands later only fills these in.
#include "Platform/Host/HostTypes.h"
#include "Platform/Windows/ScreenManagerWindows.h"

struct ScreenSwitchRequest
{
    HWND window = nullptr;
    int backBufferWidth = 0, backBufferHeight = 0;
    int outputWidth = 0, outputHeight = 0;
    int refreshRate = 0;
    bool exclusive = false;
    bool stereo = false;
    int vSyncCount = 0;
    int samples = 0;
};

// Fills the four back-buffer values (color, front and depth bytes per pixel, sample count).
inline bool SwitchBackEndScreen(int deviceType, const ScreenSwitchRequest& request, int values[4])
{
    (void)deviceType, (void)request, (void)values;
    return false;
}

// Adds the back-end's modes to the list; false when it has none to offer.
inline bool CollectBackEndDisplayModes(int deviceType, ScreenManagerWin& screen)
{
    (void)deviceType, (void)screen;
    return false;
}

inline void ResizeSwapChainForWindow(int deviceType, HWND window, int width, int height)
{
    (void)deviceType, (void)window, (void)width, (void)height;
}

inline void RestoreSwapChainFullscreen() {}
