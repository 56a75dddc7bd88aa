#pragma once
// The internal calls of the managed Renderer: the flag fields, lightmaps, static batches, the
// material list (instances and shared), property blocks, sorting, the bounds, the matrices of
// the rendering transform and the closest reflection probes. A null or destroyed self raises NullReferenceException. Main thread
// only.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace RendererBindings
{
uint8_t get_enabled(ScriptingObjectPtr self);
void set_enabled(ScriptingObjectPtr self, uint8_t value);
int32_t get_shadowCastingMode(ScriptingObjectPtr self);
void set_shadowCastingMode(ScriptingObjectPtr self, int32_t value);
uint8_t get_castShadows(ScriptingObjectPtr self);
void set_castShadows(ScriptingObjectPtr self, uint8_t value);
uint8_t get_receiveShadows(ScriptingObjectPtr self);
void set_receiveShadows(ScriptingObjectPtr self, uint8_t value);
int32_t get_motionVectorGenerationMode(ScriptingObjectPtr self);
void set_motionVectorGenerationMode(ScriptingObjectPtr self, int32_t value);
int32_t get_reflectionProbeUsage(ScriptingObjectPtr self);
void set_reflectionProbeUsage(ScriptingObjectPtr self, int32_t value);
int32_t get_lightProbeUsage(ScriptingObjectPtr self);
void set_lightProbeUsage(ScriptingObjectPtr self, int32_t value);
uint8_t get_useLightProbes(ScriptingObjectPtr self);
void set_useLightProbes(ScriptingObjectPtr self, uint8_t value);
uint8_t get_isVisible(ScriptingObjectPtr self);
uint8_t get_isPartOfStaticBatch(ScriptingObjectPtr self);
int32_t get_staticBatchIndex(ScriptingObjectPtr self);
void SetStaticBatchInfo(ScriptingObjectPtr self, int32_t firstSubMesh, int32_t subMeshCount);
ScriptingObjectPtr get_staticBatchRootTransform(ScriptingObjectPtr self);
void set_staticBatchRootTransform(ScriptingObjectPtr self, ScriptingObjectPtr value);
ScriptingObjectPtr get_probeAnchor(ScriptingObjectPtr self);
void set_probeAnchor(ScriptingObjectPtr self, ScriptingObjectPtr value);
ScriptingObjectPtr get_lightProbeProxyVolumeOverride(ScriptingObjectPtr self);
void set_lightProbeProxyVolumeOverride(ScriptingObjectPtr self, ScriptingObjectPtr value);

int32_t get_lightmapIndex(ScriptingObjectPtr self);
void set_lightmapIndex(ScriptingObjectPtr self, int32_t value);
int32_t get_realtimeLightmapIndex(ScriptingObjectPtr self);
void set_realtimeLightmapIndex(ScriptingObjectPtr self, int32_t value);
void INTERNAL_get_lightmapScaleOffset(ScriptingObjectPtr self, Vector4f* value);
// On a statically batched renderer the value is stored after a warning.
void INTERNAL_set_lightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value);
void INTERNAL_get_realtimeLightmapScaleOffset(ScriptingObjectPtr self, Vector4f* value);
void INTERNAL_set_realtimeLightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value);

ScriptingObjectPtr get_material(ScriptingObjectPtr self);
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr value);
ScriptingObjectPtr get_sharedMaterial(ScriptingObjectPtr self);
void set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value);
ScriptingArrayPtr get_materials(ScriptingObjectPtr self);
// A null array raises NullReferenceException "material array is null" before self is tested.
void set_materials(ScriptingObjectPtr self, ScriptingArrayPtr value);
ScriptingArrayPtr get_sharedMaterials(ScriptingObjectPtr self);
void set_sharedMaterials(ScriptingObjectPtr self, ScriptingArrayPtr value);

void SetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr block);
// A null destination raises NullReferenceException "dest property block is null" before self is
// tested.
void GetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr dest);

int32_t get_sortingLayerID(ScriptingObjectPtr self);
void set_sortingLayerID(ScriptingObjectPtr self, int32_t value);
int32_t get_sortingOrder(ScriptingObjectPtr self);
void set_sortingOrder(ScriptingObjectPtr self, int32_t value);
ScriptingStringPtr get_sortingLayerName(ScriptingObjectPtr self);
void set_sortingLayerName(ScriptingObjectPtr self, ICallString value);

void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value);
void INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value);
void INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* value);
// Fills a List<ReflectionProbeBlendInfo> with the blend list of the closest probes for the world
// bounds, the probe anchor and the reflection-probe usage.
void GetClosestReflectionProbesInternal(ScriptingObjectPtr self, ScriptingObjectPtr result);
} // namespace RendererBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Renderer);
