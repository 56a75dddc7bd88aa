#pragma once
// The internal calls of the managed "WindZone": plain accessors of its six settings, without range
// checks or change notification; a setter writes only a differing value (a NaN always). A null or
// destroyed self raises the null-reference exception. Main thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace WindZoneBindings
{
int32_t get_mode(ScriptingObjectPtr self);
void set_mode(ScriptingObjectPtr self, int32_t value);
float get_radius(ScriptingObjectPtr self);
void set_radius(ScriptingObjectPtr self, float value);
float get_windMain(ScriptingObjectPtr self);
void set_windMain(ScriptingObjectPtr self, float value);
float get_windTurbulence(ScriptingObjectPtr self);
void set_windTurbulence(ScriptingObjectPtr self, float value);
float get_windPulseMagnitude(ScriptingObjectPtr self);
void set_windPulseMagnitude(ScriptingObjectPtr self, float value);
float get_windPulseFrequency(ScriptingObjectPtr self);
void set_windPulseFrequency(ScriptingObjectPtr self, float value);
} // namespace WindZoneBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(WindZone);
