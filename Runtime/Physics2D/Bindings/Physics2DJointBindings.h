#pragma once
// The script calls of Joint2D, AnchoredJoint2D and the joint kinds, part of the module's internal
// calls.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetPhysics2DJointsInternalCalls(size_t& count);
void RegisterPhysics2DJointsInternalCalls();
