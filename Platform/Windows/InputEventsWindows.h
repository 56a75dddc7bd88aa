#pragma once
// Touch messages become touches of the input object's tracker; touches can press the mouse
// buttons and move the mouse; and every window message the immediate-mode GUI must see becomes
// one InputEvent in the GUI event queue (display 0), along with the mouse events synthesized
// from the button state on every device poll. The previous-state values (last GUI mouse
// position, button states, live touch count) are process-wide and never reset by the player.
// Main thread only.
#include "Platform/Host/HostTypes.h"

struct Touch;
class InputEvent;

void InitializeTouch(HWND window);
void ProcessTouchMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ProcessTouchPoint(const TOUCHINPUT& record, HWND window);

int GetTouchCount();
bool GetTouch(int index, Touch& touch);
bool IsMultiTouchEnabled();
void SetMultiTouchEnabled(bool enabled);
int GetLiveTouchCount();
bool IsTouchSupported();
// Once per loop step, after the player loop.
void UpdateTouchFrame();

void MakeInputEventFromMessage(InputEvent& event, UINT message, WPARAM wParam, LPARAM lParam);
void PostInputEventForMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void FillMouseEvent(int display, InputEvent& event);
void PostMouseButtonEvent(int display, int button, bool down);
void PostMouseEvents(int display, bool left, bool right);
void SimulateMouseWithTouches(int display);
void PostMouseEventsFromInputState(int display);

// Test seam: the process-wide previous states as at start.
void ResetInputEventsForTests();
