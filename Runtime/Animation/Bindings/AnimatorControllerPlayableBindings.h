#pragma once
// The 42 calls of NimboEngine.Experimental.Director.AnimatorControllerPlayable: creating a
// controller playable, its layers, state, transition and clip infos, state changes, and its
// parameters by name or hash with the warnings of their status. Registered by the animation
// module's internal-call callback, with the hash also serving NimboEngine.Animator. Main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

extern const ScriptingInternalCall kAnimatorControllerPlayableInternalCalls[];

// 0 for null; otherwise the CRC-32 of the name's UTF-8 bytes.
int32_t ScriptingStringToHash(ScriptingStringPtr name);
