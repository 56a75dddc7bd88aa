#pragma once
// The animation module's internal calls: RegisterICalls_Animation (the module's internal-call
// callback) registers every bindings table of the module. The legacy table holds the calls of
// NimboEngine.Animation and NimboEngine.AnimationState, registered with the AnimationClip table;
// the override controller, animation playable and controller playable tables follow. The tables
// of the animator, its runtime controllers and avatars register empty until their classes land.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

void RegisterICalls_Animation();

// The legacy animation table (ended by a null entry) and how often RegisterICalls_Animation ran.
extern const ScriptingInternalCall kLegacyAnimationInternalCalls[];
extern const ScriptingInternalCall kAnimatorOverrideControllerInternalCalls[];
int GetAnimationInternalCallRegistrations();
