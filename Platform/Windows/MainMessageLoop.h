#pragma once
// The main thread's message loop and the main window's procedure. The loop drains the thread's
// queue and runs a frame (PlayerLoopStep) whenever the queue is empty; inactive and paused it
// blocks, so an inactive player uses no processor time. During a window move or size frames go
// on through a 10 ms thread timer. Main thread only.
#include "Platform/Host/HostTypes.h"
#include "Platform/Windows/PlayerState.h"

#include <string>

// Returns the WM_QUIT exit code.
int MainMessageLoop();
// One pass without a pending message.
void PlayerLoopStep();
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void OnWindowResized(HWND window, int width, int height);
// True when the player is quitting.
bool RequestQuit(bool postQuitMessage);
void PlayerShutdown();
// Hands the URL to the desktop's opener as one argument (never through a shell); a URL that
// begins with "-" would read as an option of the opener and is refused.
void OpenURL(const std::string& url);
void ModalLoopTimerProc(HWND window, UINT message, uintptr_t timerId, uint32_t time);

// The modal-loop timer's id, 0 when none runs.
uintptr_t GetModalLoopTimer();
// Test seam: no modal-loop timer.
void ResetMainMessageLoopForTests();
