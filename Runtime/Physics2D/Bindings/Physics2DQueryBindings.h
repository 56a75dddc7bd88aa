#pragma once
// The script calls of Physics2D, the motion, force and query calls of Rigidbody2D and the cast
// calls of Collider2D, part of the module's internal calls.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetPhysics2DQueriesInternalCalls(size_t& count);
void RegisterPhysics2DQueriesInternalCalls();
