#pragma once
// The script calls of the 2D rigidbody and the box and circle colliders, part of the module's
// internal calls.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetPhysics2DComponentsInternalCalls(size_t& count);
void RegisterPhysics2DComponentsInternalCalls();
// The script calls of the edge, polygon and capsule colliders.
const ScriptingInternalCall* GetPhysics2DColliderShapesInternalCalls(size_t& count);
void RegisterPhysics2DColliderShapesInternalCalls();
