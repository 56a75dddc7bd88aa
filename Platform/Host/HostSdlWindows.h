#pragma once
// Back-end only: what the SDL event translation needs of the host's windows. Main thread only.
#include "Platform/Host/HostTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host
{
// The host window behind an SDL window id, or null.
HWND FindWindowForSdlId(uint32_t windowId);
// The host windows with SDL's keyboard and mouse focus, or null.
HWND GetKeyboardFocusWindow();
HWND GetMouseFocusWindow();
} // namespace host

union SDL_Event;

namespace host
{
// The records one SDL input event becomes (see HostInputEvents.cpp); answers how many.
size_t TranslateInputEvent(const SDL_Event& event, std::vector<MSG>& out, HWND fallback = nullptr);
// Test seam: no finger down, no primary contact.
void ResetFingersForTests();
} // namespace host
