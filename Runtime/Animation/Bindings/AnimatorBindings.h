#pragma once
// The calls of NimboEngine.Animator over its parameters, layers, states, clip infos, state
// machine behaviours, state changes, controller and avatar, manual update, flags, playback and
// recording, and the one call of NimboEngine.AnimatorClipInfo. Registered by the animation
// module's internal-call callback; the name hash is the controller playable table's entry, which
// serves both classes. Every instance call checks its self first (after its arguments); failed
// parameter statuses are silent. Main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

extern const ScriptingInternalCall kAnimatorInternalCalls[];
