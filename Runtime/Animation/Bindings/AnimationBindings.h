#pragma once
// The animation module's internal calls: RegisterICalls_Animation (the module's internal-call
// callback) registers every bindings table of the module. The legacy table holds the calls of
// NimboEngine.Animation and NimboEngine.AnimationState, registered with the AnimationClip table;
// the override controller, animation playable, controller playable, animator, avatar and human
// trait tables follow. The runtime controller tables register empty until their classes land.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

void RegisterICalls_Animation();

class AnimationState;
// The state's one managed wrapper (made on first request, kept while it lives); null for null.
// Main thread.
ScriptingObjectPtr WrapAnimationState(AnimationState* state);

// The legacy animation table (ended by a null entry) and how often RegisterICalls_Animation ran.
extern const ScriptingInternalCall kLegacyAnimationInternalCalls[];
extern const ScriptingInternalCall kAnimatorOverrideControllerInternalCalls[];
int GetAnimationInternalCallRegistrations();
