#pragma once
// The internal calls of the managed "Screen": the window's size, the current resolution and the
// display modes, dots per inch, resolution and full-screen requests (applied by the screen
// manager's update after the frame is presented, never inside the call), orientation,
// auto-rotation and sleep timeout. Every call is static and forwards to the platform's screen
// manager; nothing is checked here. Without a screen manager (before graphics start-up) the
// getters answer 0, false or an empty array and the setters do nothing. Main thread only.
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

static_assert(sizeof(Resolution) == 12, "the managed Resolution is three ints");

namespace ScreenBindings
{
void SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate);
bool get_fullScreen();
// Sets only the pending full-screen field, and only when the value differs from the pending
// request (or, with none, from the current state).
void set_fullScreen(bool value);
int32_t get_width();
int32_t get_height();
Resolution get_currentResolution();
ScriptingArrayPtr get_resolutions();
float get_dpi();
int32_t get_orientation();
void set_orientation(int32_t value);
bool get_autorotateToPortrait();
void set_autorotateToPortrait(bool value);
bool get_autorotateToPortraitUpsideDown();
void set_autorotateToPortraitUpsideDown(bool value);
bool get_autorotateToLandscapeLeft();
void set_autorotateToLandscapeLeft(bool value);
bool get_autorotateToLandscapeRight();
void set_autorotateToLandscapeRight(bool value);
int32_t get_sleepTimeout();
// -1 is kept; any other value is stored as -2 (the system's setting).
void set_sleepTimeout(int32_t value);
} // namespace ScreenBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Screen);
