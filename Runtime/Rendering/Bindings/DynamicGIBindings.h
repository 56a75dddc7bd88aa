#pragma once
// The internal calls of the managed "DynamicGI" and "NimboEngineInternal.GIDebugVisualisation":
// the scene's realtime GI settings, and calls that reach the realtime GI manager or its debugging
// object and do nothing (or answer false, 0) while that is absent, so games without realtime GI
// may call them freely. Only a null renderer or terrain given with a manager present raises.
// Main thread, like every script call.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace DynamicGIBindings
{
float get_indirectScale();
// Outside 0..5 warns "Clamping DynamicGI.indirectScale to 0-%i range, was set to %f." and clamps.
void set_indirectScale(float value);
float get_updateThreshold();
void set_updateThreshold(float value);
void INTERNAL_CALL_SetEmissive(ScriptingObjectPtr renderer, const ColorRGBAf* color);
void UpdateMaterialsForRenderer(ScriptingObjectPtr renderer);
bool INTERNAL_CALL_UpdateMaterialsForTerrain(ScriptingObjectPtr terrain, const Rectf* uvBounds);
void UpdateEnvironment();
bool get_synchronousMode();
void set_synchronousMode(bool value);
} // namespace DynamicGIBindings

namespace GIDebugVisualisationBindings
{
void ResetRuntimeInputTextures();
void PlayCycleMode();
void PauseCycleMode();
void StopCycleMode();
bool get_cycleMode();
bool get_pauseCycleMode();
int32_t get_texType();
void set_texType(int32_t value);
void CycleSkipInstances(int32_t skip);
void CycleSkipSystems(int32_t skip);
} // namespace GIDebugVisualisationBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(DynamicGI);
DECLARE_SCRIPTING_INTERNAL_CALLS(GIDebugVisualisation);
