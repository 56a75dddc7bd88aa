#pragma once
// The script calls of the collision records' managed classes.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetPhysicsContactsInternalCalls(size_t& count);
void RegisterPhysicsContactsInternalCalls();
