#pragma once
// The immediate-mode GUI's internal calls that scripts reach so far, one table:
// "NimboEngine.Event" (Init, Cleanup, get_type, set_type, Internal_Use), "NimboEngine.GUIUtility"
// (GetPermanentControlID) and "NimboEngine.GUIClip" (INTERNAL_CALL_Push, Pop). An Event holds
// its native InputEvent in its first field; a call on an Event without one raises the managed
// null-reference exception "GetRef". Values from scripts are refused where they could reach
// past a table: a display index outside 0..7 reads display 0's state, an event type outside
// 0..16 is not stored, and a pushed rectangle's non-finite numbers read as 0. Main thread only
// (Cleanup also runs on the runtime's finalizer thread, and touches only the native record).
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

DECLARE_SCRIPTING_INTERNAL_CALLS(IMGUI);
