#pragma once
// The script calls of the joint base and HingeJoint.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetJointsInternalCalls(size_t& count);
void RegisterJointsInternalCalls();
