#pragma once
// The script calls of Effector2D and its five kinds, part of the module's internal calls.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetPhysics2DEffectorsInternalCalls(size_t& count);
void RegisterPhysics2DEffectorsInternalCalls();
