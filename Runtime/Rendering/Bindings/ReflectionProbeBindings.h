#pragma once
// The internal calls of the managed "ReflectionProbe": its stored settings, the setters that
// re-queue a realtime probe or patch its slot in the frame's probe data, the script's render
// requests and the cubemap blend. A null self raises the null-reference exception. Main thread,
// like every script call.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace ReflectionProbeBindings
{
int32_t get_type(ScriptingObjectPtr self);
void set_type(ScriptingObjectPtr self, int32_t value);
bool get_hdr(ScriptingObjectPtr self);
void set_hdr(ScriptingObjectPtr self, bool value);
void INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value);
void INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value);
float get_nearClipPlane(ScriptingObjectPtr self);
void set_nearClipPlane(ScriptingObjectPtr self, float value);
float get_farClipPlane(ScriptingObjectPtr self);
void set_farClipPlane(ScriptingObjectPtr self, float value);
float get_shadowDistance(ScriptingObjectPtr self);
void set_shadowDistance(ScriptingObjectPtr self, float value);
int32_t get_resolution(ScriptingObjectPtr self);
void set_resolution(ScriptingObjectPtr self, int32_t value);
int32_t get_cullingMask(ScriptingObjectPtr self);
void set_cullingMask(ScriptingObjectPtr self, int32_t value);
int32_t get_clearFlags(ScriptingObjectPtr self);
void set_clearFlags(ScriptingObjectPtr self, int32_t value);
void INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* value);
void INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value);
float get_intensity(ScriptingObjectPtr self);
void set_intensity(ScriptingObjectPtr self, float value);
float get_blendDistance(ScriptingObjectPtr self);
void set_blendDistance(ScriptingObjectPtr self, float value);
bool get_boxProjection(ScriptingObjectPtr self);
void set_boxProjection(ScriptingObjectPtr self, bool value);
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value);
int32_t get_mode(ScriptingObjectPtr self);
void set_mode(ScriptingObjectPtr self, int32_t value);
int32_t get_importance(ScriptingObjectPtr self);
// Narrowed to 16 bits; a negative result is stored as 0, with a log entry.
void set_importance(ScriptingObjectPtr self, int32_t value);
int32_t get_refreshMode(ScriptingObjectPtr self);
void set_refreshMode(ScriptingObjectPtr self, int32_t value);
int32_t get_timeSlicingMode(ScriptingObjectPtr self);
void set_timeSlicingMode(ScriptingObjectPtr self, int32_t value);
ScriptingObjectPtr get_bakedTexture(ScriptingObjectPtr self);
void set_bakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
ScriptingObjectPtr get_customBakedTexture(ScriptingObjectPtr self);
void set_customBakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
ScriptingObjectPtr get_texture(ScriptingObjectPtr self);
// The render id of the request (the probe's own time-slicing mode, the target or null).
int32_t RenderProbe(ScriptingObjectPtr self, ScriptingObjectPtr targetTexture);
bool IsFinishedRendering(ScriptingObjectPtr self, int32_t renderID);
// target = lerp(src, dst, blend) on all faces, the blend clamped to [0, 1].
bool BlendCubemap(ScriptingObjectPtr src, ScriptingObjectPtr dst, float blend, ScriptingObjectPtr target);
int32_t get_minBakedCubemapResolution();
int32_t get_maxBakedCubemapResolution();
} // namespace ReflectionProbeBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(ReflectionProbe);
