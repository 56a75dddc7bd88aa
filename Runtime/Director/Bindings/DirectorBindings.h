#pragma once
// The internal calls of the director API of "NimboEngine.Experimental.Director": director
// players (play a graph, stop, time and time update mode) and playables (validity, creation,
// capabilities, state, time, duration, ports, weights, connection, destruction, casts, types).
// Playables cross as the managed Playable value, read and written through the layout the
// runtime gave it. Main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

DECLARE_SCRIPTING_INTERNAL_CALLS(Director);
