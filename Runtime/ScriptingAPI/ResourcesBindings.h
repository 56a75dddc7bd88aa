#pragma once
// The internal calls of the managed Resources class that load by path and hand out the built-in
// resources. Each checks its arguments the way the managed API promises (raising into managed
// code), then calls the loader and wraps what it found. Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>

namespace ResourcesBindings
{
// "NimboEngine.Resources::Load"
ScriptingObjectPtr Load(ICallString path, ScriptingTypePtr systemTypeInstance);
// "NimboEngine.Resources::LoadAll"
ScriptingArrayPtr LoadAll(ICallString path, ScriptingTypePtr systemTypeInstance);
// "NimboEngine.Resources::GetBuiltinResource"
ScriptingObjectPtr GetBuiltinResource(ScriptingTypePtr type, ICallString path);
} // namespace ResourcesBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Resources);
