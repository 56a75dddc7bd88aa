#pragma once
// The root motion, IK, look-at, target matching, bone and feet calls of NimboEngine.Animator
// (54 calls), registered by the animation module's internal-call callback. Every call checks its
// Animator first; humanoid calls on a generic or unbound Animator answer zero values, null or
// false. Main thread.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

extern const ScriptingInternalCall kAnimatorIKInternalCalls[];

// NimboEngine.MatchTargetWeightMask as it crosses (by pointer).
struct MatchTargetWeightMask
{
    Vector3f positionXYZWeight;
    float rotationWeight;
};
static_assert(sizeof(MatchTargetWeightMask) == 16);
