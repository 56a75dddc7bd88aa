#pragma once
// The internal calls of the managed "Cursor": the screen manager's show-cursor state and cursor
// lock mode (0 none, 1 locked, 2 confined), and the cursor image made from a texture, kept by the
// platform's cursor manager (cached per texture, at most 500). Without a screen manager the
// getters answer true and 0 and the setters do nothing. Main thread only.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

namespace CursorBindings
{
bool get_visible();
void set_visible(bool value);
int32_t get_lockState();
void set_lockState(int32_t value);
// A null or destroyed texture restores the default cursor.
void INTERNAL_CALL_SetCursor(ScriptingObjectPtr texture, const Vector2f* hotspot, int32_t cursorMode);
} // namespace CursorBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Cursor);
