#pragma once
// The internal calls of "NimboEngine.QualitySettings": static calls over the quality levels of
// manager slot 11, every field call acting on the level current now. The clamps and the
// follow-ups of a change (texture and LOD state, the screen mode re-request) are the manager's;
// the queued-frame count is the current device's. Without levels the getters answer 0 and the
// setters do nothing. Main thread.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace QualitySettingsBindings
{
ScriptingArrayPtr get_names();
int32_t GetQualityLevel();
void SetQualityLevel(int32_t index, bool applyExpensiveChanges);
void set_currentLevel(int32_t index);
void IncreaseLevel(bool applyExpensiveChanges);
void DecreaseLevel(bool applyExpensiveChanges);
int32_t get_shadows();
void set_shadows(int32_t value);
int32_t get_shadowResolution();
void set_shadowResolution(int32_t value);
int32_t get_shadowProjection();
void set_shadowProjection(int32_t value);
int32_t get_shadowCascades();
void set_shadowCascades(int32_t value);
float get_shadowDistance();
void set_shadowDistance(float value);
float get_shadowNearPlaneOffset();
void set_shadowNearPlaneOffset(float value);
float get_shadowCascade2Split();
void set_shadowCascade2Split(float value);
void INTERNAL_get_shadowCascade4Split(Vector3f* value);
void INTERNAL_set_shadowCascade4Split(const Vector3f* value);
int32_t get_masterTextureLimit();
void set_masterTextureLimit(int32_t value);
int32_t get_anisotropicFiltering();
void set_anisotropicFiltering(int32_t value);
float get_lodBias();
void set_lodBias(float value);
int32_t get_maximumLODLevel();
void set_maximumLODLevel(int32_t value);
int32_t get_particleRaycastBudget();
void set_particleRaycastBudget(int32_t value);
int32_t get_blendWeights();
void set_blendWeights(int32_t value);
int32_t get_antiAliasing();
void set_antiAliasing(int32_t value);
int32_t get_vSyncCount();
void set_vSyncCount(int32_t value);
bool get_softParticles();
void set_softParticles(bool value);
bool get_softVegetation();
void set_softVegetation(bool value);
bool get_realtimeReflectionProbes();
void set_realtimeReflectionProbes(bool value);
bool get_billboardsFaceCameraPosition();
void set_billboardsFaceCameraPosition(bool value);
int32_t get_asyncUploadTimeSlice();
void set_asyncUploadTimeSlice(int32_t value);
int32_t get_asyncUploadBufferSize();
void set_asyncUploadBufferSize(int32_t value);
int32_t get_maxQueuedFrames();
void set_maxQueuedFrames(int32_t value);
int32_t get_desiredColorSpace();
int32_t get_activeColorSpace();
} // namespace QualitySettingsBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(QualitySettings);
