#pragma once
// The entry points through which the main routine, the loop step and the window procedure reach
// the one input object: its creation and shutdown, window binding, activation, the per-frame
// update, the window-message table, counted mouse capture and the conversion of screen points
// to game-view positions (origin bottom left). Without the object (before start-up, or after its
// initialisation failed) key messages are ignored, while mouse buttons, characters and mouse
// moves still reach the InputManager. The entry points name themselves in the host's call
// record, so start-up and loop tests see their order. Main thread only.
#include "Platform/Host/HostTypes.h"
#include "Runtime/Core/Math/Vector2.h"

class PlatformInput;

void InitializeInput(HWND window);
void ShutdownInput();
bool IsInputInitialized();
void SetInputWindow(HWND window);
void UpdateInputWindowMode(HWND window, bool fullScreen);
void ActivateInput();
void DeactivateInput();
void UpdateInput();
// Pending device input is read and thrown away, then the InputManager's axes are reset. The
// player's input-reset hooks lead here while the object exists.
void ResetPlatformInputAxes();
bool IsMousePresent();

// final: the window procedure answers result itself, without default processing.
LRESULT HandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& final);
// TranslateMessage and DispatchMessage, except for mouse records made from a pen or touch
// contact over the game's window, which touch input delivers instead; false when dropped.
bool DispatchPlayerMessage(const MSG& message);

void CaptureMouse(HWND window);
void ReleaseMouseCapture();

bool ScreenToGamePosition(HWND window, int screenX, int screenY, bool clamp, Vector2f& out);
// The engine key code of a virtual key below 256; 0 for none.
int GetKeyCodeForVirtualKey(int virtualKey);

// The software cursor and input overlays drawn over a repaint while paused.
inline void DrawInputOverlay() {}

// The input object, or null.
PlatformInput* GetPlatformInput();

// Test seams: the object InitializeInput makes (null: the real one), the capture record, and a
// start from nothing (no object, no capture, no saved trail length, no held surrogate).
using PlatformInputFactory = PlatformInput* (*)();
void SetPlatformInputFactoryForTests(PlatformInputFactory factory);
HWND GetMouseCaptureOwner();
int GetMouseCaptureCount();
void ResetInputForTests();

#include "Platform/Windows/InputEventsWindows.h"
