#pragma once
// The internal calls of the managed "LensFlare": its flare, brightness, fade speed and colour.
// Each setter writes a registered source's entry again. A null self raises the null-reference
// exception. Main thread, like every script call.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace LensFlareBindings
{
ScriptingObjectPtr get_flare(ScriptingObjectPtr self);
void set_flare(ScriptingObjectPtr self, ScriptingObjectPtr flare);
float get_brightness(ScriptingObjectPtr self);
void set_brightness(ScriptingObjectPtr self, float value);
float get_fadeSpeed(ScriptingObjectPtr self);
void set_fadeSpeed(ScriptingObjectPtr self, float value);
void INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value);
void INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value);
} // namespace LensFlareBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(LensFlare);
