#pragma once
// The script calls of WheelCollider, registered by the vehicles module (RegisterICalls_Vehicles).
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetWheelColliderInternalCalls(size_t& count);
void RegisterWheelColliderInternalCalls();
void RegisterICalls_Vehicles();
