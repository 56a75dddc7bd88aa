#pragma once
// The script calls of ConstantForce and of the collider base.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetPhysicsComponentsInternalCalls(size_t& count);
void RegisterPhysicsComponentsInternalCalls();
