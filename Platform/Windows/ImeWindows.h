#pragma once
// The input method messages of the player's windows: the composition feeds the InputManager's
// composition string with a key-down GUI event per update, the committed text arrives as
// character events and in the typed text, a click commits a pending composition first, and in
// full screen the system's candidate window is kept away. Committed text is joined across
// surrogate pairs, so a character outside the basic plane reaches the typed text whole. Main
// thread only.
#include "Platform/Host/HostTypes.h"

#include <cstdint>

// True when the message was handled; result then holds the window procedure's answer.
bool HandleImeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// One committed UTF-16 unit into the typed text (a high surrogate waits for its low half).
void AppendCharacterToInputString(uint16_t unit);

// Test seam: no half character waiting.
void ResetImeInputForTests();
