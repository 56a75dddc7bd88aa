#pragma once
// The script calls of the managed Physics class's scene queries.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetPhysicsQueriesInternalCalls(size_t& count);
void RegisterPhysicsQueriesInternalCalls();
