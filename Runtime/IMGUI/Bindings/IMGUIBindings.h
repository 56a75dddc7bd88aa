#pragma once
// The immediate-mode GUI's internal calls, six tables handed to the scripting host in this order:
// "NimboEngine.Event" (32), "NimboEngine.GUI" (35), "NimboEngine.GUILayoutUtility" (3),
// "NimboEngine.GUISettings" (1), "NimboEngine.GUIStyleState" with "NimboEngine.GUIStyle" (61),
// and "NimboEngine.GUIUtility" with "NimboEngine.GUIClip" (40). Events, styles and style states
// hold their native record in their first field; a call on an object without one raises the
// managed null-reference exception "GetRef", and a state or offset index outside its range the
// index exception. Values from scripts are refused where they could reach past a table: a
// display index outside 0..7 reads display 0's state, an event type outside 0..16 is not
// stored, and non-finite numbers read as 0. Main thread only (the clean-ups also run on the
// runtime's finalizer thread, and touch only native records).
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

inline constexpr int kIMGUIInternalCallTableCount = 6;
// One of the six tables (0 to 5 in hand-over order); null outside.
const ScriptingInternalCall* GetIMGUIInternalCallTable(int table, size_t& count);
// The six tables one after the other.
DECLARE_SCRIPTING_INTERNAL_CALLS(IMGUI);
