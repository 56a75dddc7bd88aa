#pragma once
// Drawing a prepared shadow map: how many device render jobs one light's casters go on and which
// share each gets, the order the caster parts draw in, the bias each caster draws with, the
// cascade cell a directional map draws into, and the receiver values the render loops publish
// (fade vector, cascade globals, shadow keywords). Pure functions unless a device is passed;
// the device functions write only the state of the device they are given (a render job's own).
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;
struct ShadowMapJob;

// Worker count used only with graphics jobs on; without them one job draws everything.
int ChooseShadowRenderJobCount(int lightType, int casterCount, int workerCount, bool graphicsJobs);

// One render job's share: casters [firstCaster, firstCaster + casterCount) and cube faces
// [firstFace, lastFace] (0 and 5 for lights other than point lights).
struct ShadowRenderJobShare
{
    int firstCaster = 0;
    int casterCount = 0;
    int firstFace = 0;
    int lastFace = 5;
};
// Point lights: every job draws all casters over 6 / jobCount consecutive faces. Other lights:
// c / n consecutive casters each, the last job the remainder.
void SplitShadowRenderJobs(int lightType, int casterCount, int jobCount, ShadowRenderJobShare* out);

// Renderer types whose casters draw without normal bias (legacy particles, trails, lines,
// particle systems).
bool IsShadowCasterWithoutNormalBias(int rendererType);

// The 64-bit draw-order key of one caster part; ascending is the draw order, two-sided last.
struct ShadowCasterSortInput
{
    bool twoSided = false;
    uint32_t materialSortId = 0;  // 23 bits kept
    uint32_t rendererTypeWord = 0; // 16 bits kept
    int subMeshIndex = 0;
    bool staticBatched = false;
    int staticBatchFirstSubMesh = 0;
    float depth = 0.0f; // z / w of the bounds centre in clip space
};
uint64_t MakeShadowCasterSortKey(const ShadowCasterSortInput& input);
// True when two keys differ in material or two-sidedness: a new pass must be applied.
inline bool ShadowCasterKeysChangeState(uint64_t a, uint64_t b)
{
    return (a >> 40) != (b >> 40);
}

// One caster part in a slice: its key and (caster, part) payload.
struct ShadowCasterSortEntry
{
    uint64_t key = 0;
    uint32_t caster = 0;
    uint32_t part = 0;
};
void SortShadowCasterEntries(ShadowCasterSortEntry* entries, size_t count);

// Device shadow support: image effects, render to cube maps and depth render textures.
bool DeviceSupportsShadows();
// DeviceSupportsShadows and the device's raw depth sampling.
bool DeviceSupportsRawShadowDepthSampling();
// The device supports shadows, the quality level's shadows setting is not 0 and, when asked, its
// shadow distance is above 0.
bool AreShadowsEnabled(bool requireDistance);
// The quality level's shadows setting is 2 (soft), the distance is above 0 and the device does
// not rule soft shadows out.
bool AreSoftShadowsEnabled(int qualityShadows, float qualityShadowDistance);

// x = 1 - strength; with radius > 0: y = far / distance, z = 1 / (0.2 distance),
// w = -(radius - 0.2 distance) z; else (+inf, 0, 1).
void CalculateLightShadowData(float cameraFar, float strength, float shadowDistance, float fadeRadius,
                              Vector4f& out);

// The "nimbo_LightShadowBias" a directional cascade draws with.
struct DirectionalShadowBiasInput
{
    float bias = 0.05f;
    float normalBias = 0.4f;
    float projection22 = 1.0f; // the device projection's third diagonal element
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    int shadowType = 1;
    int shaderLevel = 30;
    bool tierUsesCascades = true;
    bool softShadowsEnabled = false;
};
Vector4f CalculateDirectionalShadowBias(const DirectionalShadowBiasInput& input);
// A spot light's bias: (bias x k x s, 0, 0, 0), k = 2 with OpenGL texture coordinates,
// s = -1 with a reversed depth buffer.
Vector4f CalculateSpotShadowBias(float bias, bool openGLTextureCoords, bool reversedZ);
// A point light's bias, doubled with OpenGL texture coordinates.
Vector4f CalculatePointShadowBias(float bias, bool openGLTextureCoords);

// Cell c (row-major) of the cascade grid, and a single cascade's scissor one pixel inside it.
RectInt GetShadowCascadeCell(int columns, int cascadeWidth, int cascadeHeight, int cascade);
RectInt InsetShadowScissor(const RectInt& cell);

// Sets viewport, the cascade's matrices, the bias and (a single cascade) the scissor for one
// directional cascade on the job's own device; false for an invalid cascade (nothing set).
bool BeginDirectionalShadowCascade(GfxDevice& device, const ShadowMapJob& job, int cascade,
                                   const DirectionalShadowBiasInput& biasBase);
// Removes the single-cascade scissor again.
void EndDirectionalShadowCascade(GfxDevice& device, const ShadowMapJob& job);

// Caster bias for a caster's renderer type: the kept bias, or a copy without normal bias (z).
inline Vector4f ShadowBiasForCaster(const Vector4f& kept, int rendererType)
{
    return IsShadowCasterWithoutNormalBias(rendererType) ? Vector4f(kept.x, kept.y, 0.0f, kept.w) : kept;
}

// Shadow keywords for sampling a light's map: soft, split spheres, exactly one of screen, cube
// and depth.
void SetShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, int projectionMode,
                       bool screenSpace, bool softAllowed);

// The cascade globals the receivers read: matrices 1..3, split near/far, spheres, squared radii
// and cascade scales; "SHADOWS_SINGLE_CASCADE" below two cascades.
void SetCascadedShadowParams(GfxDevice& device, const Matrix4x4f* worldToShadow, int cascadeCount,
                             const float* splitDistances, const Vector4f* splitSpheres, ShaderKeywordSet& keywords);
