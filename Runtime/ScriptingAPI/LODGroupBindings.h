#pragma once
// The internal calls of the managed LODGroup: its levels (set from flattened arrays the managed
// SetLODs builds, read back level by level), the reference point, size, fade mode, animated
// cross-fading, enabled flag, ForceLOD, RecalculateBounds and the global cross-fade animation
// duration. A null or destroyed self raises System.NullReferenceException. Main thread.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace LODGroupBindings
{
void INTERNAL_get_localReferencePoint(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_localReferencePoint(ScriptingObjectPtr self, const Vector3f* value);
float get_size(ScriptingObjectPtr self);
void set_size(ScriptingObjectPtr self, float value);
int32_t get_lodCount(ScriptingObjectPtr self);
int32_t get_fadeMode(ScriptingObjectPtr self);
void set_fadeMode(ScriptingObjectPtr self, int32_t value);
uint8_t get_animateCrossFading(ScriptingObjectPtr self);
void set_animateCrossFading(ScriptingObjectPtr self, uint8_t value);
uint8_t get_enabled(ScriptingObjectPtr self);
void set_enabled(ScriptingObjectPtr self, uint8_t value);
float get_crossFadeAnimationDuration();
void set_crossFadeAnimationDuration(float value);
void RecalculateBounds(ScriptingObjectPtr self);
void ForceLOD(ScriptingObjectPtr self, int32_t index);
// heights and widths per level, rendererCounts per level, rendererIDs all levels' renderers in
// order (0 for a null entry).
void Internal_SetLODs(ScriptingObjectPtr self, ScriptingArrayPtr heights, ScriptingArrayPtr widths,
                      ScriptingArrayPtr rendererCounts, ScriptingArrayPtr rendererIDs);
float Internal_GetLODHeight(ScriptingObjectPtr self, int32_t level);
float Internal_GetLODFadeWidth(ScriptingObjectPtr self, int32_t level);
ScriptingArrayPtr Internal_GetLODRenderers(ScriptingObjectPtr self, int32_t level);
} // namespace LODGroupBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(LODGroup);
