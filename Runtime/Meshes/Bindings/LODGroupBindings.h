#pragma once
// The internal calls of the managed LODGroup: its levels (the managed LOD structs read and
// written in place, at the offsets the runtime gives their fields), the reference point, size, fade mode, animated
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
// A null array clears the levels; more than 8 keep the first 8 after a warning; heights that do
// not fall log an error and change nothing.
void SetLODs(ScriptingObjectPtr self, ScriptingArrayPtr lods);
ScriptingArrayPtr GetLODs(ScriptingObjectPtr self);
} // namespace LODGroupBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(LODGroup);
