#pragma once
// The player's one top-level window: the main window of "NimboWndClass", or in batch mode a
// hidden window of the host only ("Nimbo.BatchModeWindow"), so the message loop, WM_CLOSE and
// WM_QUIT work the same way without a display. Main thread only.
#include "Platform/Host/HostTypes.h"
#include "Platform/Windows/SingleInstance.h"

#include <string>

// Creates the main window, hands it to the screen manager and titles it; failures end the
// player through FatalError.
HWND CreateMainWindow();
UINT WindowStyleForSettings();

struct BatchModeWindow
{
    HWND window = nullptr; // none until WM_CREATE stores it, none again after WM_DESTROY
};

// Null when the window cannot be made (the reason is printed).
BatchModeWindow* CreateBatchModeWindow(const std::string& name);
void DestroyBatchModeWindow(BatchModeWindow* record);
LRESULT BatchModeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
