#pragma once
// The internal calls of the managed "Rendering.GraphicsSettings": the mode and shader of each
// built-in shader slot, and the settings object. A kind outside 1..7 addresses the
// deferred-shading slot. Without loaded settings the getters answer 0 or null and the setters do
// nothing. Main thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace GraphicsSettingsBindings
{
void SetShaderMode(int32_t kind, int32_t mode);
int32_t GetShaderMode(int32_t kind);
void SetCustomShader(int32_t kind, ScriptingObjectPtr shader);
ScriptingObjectPtr GetCustomShader(int32_t kind);
ScriptingObjectPtr GetGraphicsSettings();
} // namespace GraphicsSettingsBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(GraphicsSettings);
