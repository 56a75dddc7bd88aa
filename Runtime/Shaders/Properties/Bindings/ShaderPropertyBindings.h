#pragma once
// The managed internal call "NimboEngine.Shader::PropertyToID": -1 for a null name; otherwise the
// managed name is read as UTF-8 and bound like any engine name, so scripts and engine code share
// one id per name.
// Any thread that may bind names; the scripting host calls it on the main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstddef>
#include <cstdint>

namespace ShaderPropertyBindings
{
int32_t PropertyToID(ICallString name);
} // namespace ShaderPropertyBindings

// The calls above under their managed names, for the host's registration pass.
DECLARE_SCRIPTING_INTERNAL_CALLS(ShaderProperty);
