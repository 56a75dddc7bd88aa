#pragma once
// The script calls of Rigidbody.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetRigidbodyInternalCalls(size_t& count);
void RegisterRigidbodyInternalCalls();
