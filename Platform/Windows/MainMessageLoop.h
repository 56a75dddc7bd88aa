#pragma once
// Stand-in of the main message loop and the main window's procedure: the loop has no queue to
// drain yet and ends at once with exit code 0; the player shutdown destroys the main device once.
// Main thread only.
#include "Platform/Host/HostTypes.h"
#include "Platform/Host/StandInCalls.h"
#include "Platform/Windows/PlayerState.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

inline int MainMessageLoop()
{
    host::StandInAnswer("MainMessageLoop");
    return 0;
}

inline void PlayerShutdown()
{
    host::StandInAnswer("PlayerShutdown");
    PlayerState& state = GetPlayerState();
    if (state.shutDown)
        return;
    DestroyMainGfxDevice();
    state.shutDown = true;
    state.running = false;
}

inline LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)window;
    (void)message;
    (void)wParam;
    (void)lParam;
    return 0;
}
