#pragma once
// The internal calls of NimboEngine.Avatar and NimboEngine.HumanTrait over the avatar's queries
// and the human bone and muscle tables, of NimboEngine.HumanPoseHandler over the pose handler and
// of NimboEngine.AvatarBuilder over the avatar builder; registered with the animation module's
// tables. Main thread (the managed runtime's).
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

// Each ended by a null entry.
extern const ScriptingInternalCall kAvatarInternalCalls[];
extern const ScriptingInternalCall kHumanTraitInternalCalls[];
extern const ScriptingInternalCall kHumanPoseHandlerInternalCalls[];
extern const ScriptingInternalCall kAvatarBuilderInternalCalls[];
