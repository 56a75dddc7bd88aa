#pragma once
// The internal calls of the managed "LightProbeProxyVolume": whether the device can use the
// volumes, the world bounds, the custom box and the modes, density and custom resolution (the
// setters store without clamping and mark the volume dirty on a change), and the script's refresh
// request. A null self raises the null-reference exception. Main thread, like every script call.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace LightProbeProxyVolumeBindings
{
bool get_isFeatureSupported();
void INTERNAL_get_boundsGlobal(ScriptingObjectPtr self, AABB* value);
void INTERNAL_get_sizeCustom(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_sizeCustom(ScriptingObjectPtr self, const Vector3f* value);
void INTERNAL_get_originCustom(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_originCustom(ScriptingObjectPtr self, const Vector3f* value);
int32_t get_boundingBoxMode(ScriptingObjectPtr self);
void set_boundingBoxMode(ScriptingObjectPtr self, int32_t value);
int32_t get_resolutionMode(ScriptingObjectPtr self);
void set_resolutionMode(ScriptingObjectPtr self, int32_t value);
int32_t get_probePositionMode(ScriptingObjectPtr self);
void set_probePositionMode(ScriptingObjectPtr self, int32_t value);
int32_t get_refreshMode(ScriptingObjectPtr self);
void set_refreshMode(ScriptingObjectPtr self, int32_t value);
float get_probeDensity(ScriptingObjectPtr self);
void set_probeDensity(ScriptingObjectPtr self, float value);
int32_t get_gridResolutionX(ScriptingObjectPtr self);
void set_gridResolutionX(ScriptingObjectPtr self, int32_t value);
int32_t get_gridResolutionY(ScriptingObjectPtr self);
void set_gridResolutionY(ScriptingObjectPtr self, int32_t value);
int32_t get_gridResolutionZ(ScriptingObjectPtr self);
void set_gridResolutionZ(ScriptingObjectPtr self, int32_t value);
void Update(ScriptingObjectPtr self);
} // namespace LightProbeProxyVolumeBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(LightProbeProxyVolume);
