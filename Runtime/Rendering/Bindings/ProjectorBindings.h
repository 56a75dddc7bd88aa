#pragma once
// The internal calls of the managed "Projector": its camera-like values (the setters keep them
// usable), the ignored layers and the material. A null self raises the null-reference
// exception. Main thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace ProjectorBindings
{
float get_nearClipPlane(ScriptingObjectPtr self);
void set_nearClipPlane(ScriptingObjectPtr self, float value);
float get_farClipPlane(ScriptingObjectPtr self);
void set_farClipPlane(ScriptingObjectPtr self, float value);
float get_fieldOfView(ScriptingObjectPtr self);
void set_fieldOfView(ScriptingObjectPtr self, float value);
float get_aspectRatio(ScriptingObjectPtr self);
void set_aspectRatio(ScriptingObjectPtr self, float value);
bool get_orthographic(ScriptingObjectPtr self);
void set_orthographic(ScriptingObjectPtr self, bool value);
float get_orthographicSize(ScriptingObjectPtr self);
void set_orthographicSize(ScriptingObjectPtr self, float value);
int32_t get_ignoreLayers(ScriptingObjectPtr self);
void set_ignoreLayers(ScriptingObjectPtr self, int32_t value);
ScriptingObjectPtr get_material(ScriptingObjectPtr self);
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material);
} // namespace ProjectorBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Projector);
