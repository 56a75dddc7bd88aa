#pragma once
// The internal calls of the managed "Light": its settings with the setters' clamps, the enum
// checks that raise argument exceptions, and the manager's lights of a type on a layer. A null
// self raises the null-reference exception. Main thread, like every script call.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace LightBindings
{
// "Invalid value for shadows" above 2.
void set_shadows(ScriptingObjectPtr self, int32_t value);
int32_t get_shadows(ScriptingObjectPtr self);
// Clamped to [0, 1] with a warning.
void set_shadowStrength(ScriptingObjectPtr self, float value);
float get_shadowStrength(ScriptingObjectPtr self);
// "Invalid value for shadowResolution" outside -1..3.
void set_shadowResolution(ScriptingObjectPtr self, int32_t value);
// "Invalid value for renderMode" outside 0..2.
void set_renderMode(ScriptingObjectPtr self, int32_t value);
void set_spotAngle(ScriptingObjectPtr self, float value);
float get_spotAngle(ScriptingObjectPtr self);
void set_range(ScriptingObjectPtr self, float value);
float get_range(ScriptingObjectPtr self);
void set_alreadyLightmapped(ScriptingObjectPtr self, bool value);
bool get_alreadyLightmapped(ScriptingObjectPtr self);
bool get_isBaked(ScriptingObjectPtr self);
ScriptingArrayPtr GetLights(int32_t type, int32_t layer);
// Per light event: a null or released buffer raises "GetRef" before the light is looked at, an
// event outside the four light events raises an argument exception.
void AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer);
void RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer);
void RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event);
void RemoveAllCommandBuffers(ScriptingObjectPtr self);
ScriptingArrayPtr GetCommandBuffers(ScriptingObjectPtr self, int32_t event);
int32_t get_commandBufferCount(ScriptingObjectPtr self);
} // namespace LightBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Light);
