#pragma once
// The internal calls of the managed "LightmapSettings": static calls over the active scene's
// lightmap settings (manager slot 26). Without active settings the getters answer zero, empty or
// null and the setters do nothing. Main thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace LightmapSettingsBindings
{
ScriptingArrayPtr get_lightmaps();
void set_lightmaps(ScriptingArrayPtr lightmaps);
int32_t get_lightmapsMode();
// Values above 2 raise System.ArgumentException "Invalid value for lightmaps mode".
void set_lightmapsMode(int32_t mode);
int32_t get_lightmapsModeLegacy();
void set_lightmapsModeLegacy(int32_t mode);
ScriptingObjectPtr get_lightProbes();
void set_lightProbes(ScriptingObjectPtr probes);
void Reset();
} // namespace LightmapSettingsBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(LightmapSettings);
