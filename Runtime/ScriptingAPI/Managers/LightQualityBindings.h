#pragma once
// The light's calls over the quality settings: Light.pixelLightCount reads and writes the current
// quality level's pixel light count (0 without quality settings, where a write does nothing).
// Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstdint>

namespace LightQualityBindings
{
int32_t get_pixelLightCount();
void set_pixelLightCount(int32_t value);
} // namespace LightQualityBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(LightQuality);
