#pragma once
// The system text clipboard behind the GUI's copy buffer: UTF-8 engine strings here, UTF-16 text
// on the clipboard. Failures give an empty result or leave the clipboard as it was; nothing logs.
// Main thread only.
#include "Runtime/Core/Containers/String.h"

void SetClipboardText(const core::string& text);
core::string GetClipboardText();

// Installs the two above as the GUI's copy buffer (the player's start-up).
void InstallClipboardHooks();
