#pragma once
// The calls of NimboEngine.AnimationClip: creating clips from script, their range, frame rate,
// wrap mode, bounds and legacy flag, curve editing, sampling onto a game object and their events.
// Registered with the legacy animation table. Main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

extern const ScriptingInternalCall kAnimationClipInternalCalls[];
