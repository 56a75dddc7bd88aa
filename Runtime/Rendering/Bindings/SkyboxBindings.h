#pragma once
// The internal calls of the managed "Skybox": its material. A null self raises the
// null-reference exception. Main thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace SkyboxBindings
{
ScriptingObjectPtr get_material(ScriptingObjectPtr self);
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material);
} // namespace SkyboxBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Skybox);
