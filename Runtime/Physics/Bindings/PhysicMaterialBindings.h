#pragma once
// The script calls of PhysicMaterial and of a collider's material.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetPhysicMaterialsInternalCalls(size_t& count);
void RegisterPhysicMaterialsInternalCalls();
