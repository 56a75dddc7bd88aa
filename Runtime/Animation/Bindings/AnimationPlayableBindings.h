#pragma once
// The calls that create and configure animation playables from script: mixers, layer mixers,
// clip playables (clip, speed, foot IK, start offset) and offset playables (position and
// rotation). Handles cross as the managed Playable value. Registered by the animation module's
// internal-call callback. Main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

extern const ScriptingInternalCall kAnimationPlayableInternalCalls[];
