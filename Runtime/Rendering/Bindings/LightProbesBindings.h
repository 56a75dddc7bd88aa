#pragma once
// The internal calls of the managed "LightProbes" (the baked probes asset: positions, baked
// coefficients, counts and the interpolation at a point) and "LightProbeGroup" (whose probe
// positions live only in the baked asset, so it offers none). A null self raises the
// null-reference exception. Main thread, like every script call.
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace LightProbesBindings
{
// Searches from the renderer's cached cell (-1 without a renderer); the ambient probe without
// probe cells.
void INTERNAL_CALL_GetInterpolatedProbe(const Vector3f* position, ScriptingObjectPtr renderer,
                                        SphericalHarmonicsL2* coefficients);
ScriptingArrayPtr get_positions(ScriptingObjectPtr self);
ScriptingArrayPtr get_bakedProbes(ScriptingObjectPtr self);
// An array whose length differs from the probe count raises System.ArgumentException.
void set_bakedProbes(ScriptingObjectPtr self, ScriptingArrayPtr probes);
int32_t get_count(ScriptingObjectPtr self);
int32_t get_cellCount(ScriptingObjectPtr self);
} // namespace LightProbesBindings

namespace LightProbeGroupBindings
{
ScriptingArrayPtr get_probePositions(ScriptingObjectPtr self);
void set_probePositions(ScriptingObjectPtr self, ScriptingArrayPtr positions);
} // namespace LightProbeGroupBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(LightProbes);
DECLARE_SCRIPTING_INTERNAL_CALLS(LightProbeGroup);
