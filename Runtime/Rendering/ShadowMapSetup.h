#pragma once
// The size, format, cascade layout and split distances of one light's shadow map, and the
// per-light projection inputs the shadow-map drawing reads. The device's capabilities come in
// as a plain record so a test can stand in for any GPU (llvmpipe reports its own memory).
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/VisibleLights.h"

class Shader;
class SharedMaterialData;
struct CullingResults;
struct GraphicsCaps;
struct LightShadowCullRecord;

// What the shadow-map rules read of the device.
struct ShadowMapDeviceCaps
{
    float videoMemoryMB = 0.0f;
    int maxRenderTextureSize = 4096;
    int maxCubeMapSize = 4096;
    bool nativeShadowMaps = false;
    bool pointLightShadows = true;
    // Point-light shadows must go into an 8-bit colour map.
    bool pointShadowsIn8BitColor = false;
    // Indexed by render-texture format number; formats past the table read as unsupported.
    static constexpr int kFormatCount = 32;
    bool renderable[kFormatCount] = {};
};
ShadowMapDeviceCaps MakeShadowMapDeviceCaps(const GraphicsCaps& caps);

// The smallest power of two not below x; 1 for x below 1.
int NextPowerOfTwo(int x);

struct ShadowMapSizeInput
{
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    int lightType = 1;
    float screenX = 1.0f; // the light's screen size as viewport fractions
    float screenY = 1.0f;
    int resolutionShift = 0;
    int customResolution = -1;
};
int CalculateShadowMapSize(const ShadowMapSizeInput& input, const ShadowMapDeviceCaps& caps);
// The light's m_Resolution, or the quality level's when that is -1; 0..3.
int GetShadowResolutionLevel(int lightResolution, int qualityResolution);

// False when the device cannot hold the light's map. Point lights need a colour or float
// format (and point-light shadow support); other lights Shadowmap (3) with native sampling,
// else Depth (1).
bool ChooseShadowMapFormat(int lightType, const ShadowMapDeviceCaps& caps, int& format);

// min(0.01 x range, 0.1).
float GetPointLightShadowNearPlane(float range);

constexpr int kMaxShadowCascades = 4;

// fractions and distances need count + 1 entries: fractions from 0 to 1 through the quality
// level's splits, distances = near + fraction x (far - near).
void CalculateCascadeSplits(float* fractions, int count, float nearDistance, float farDistance, float* distances,
                            float cascade2Split, const Vector3f& cascade4Split);

// The cascade part of a shadow-map job, as the map's drawing reads it.
struct ShadowMapLayout
{
    int width = 0;
    int height = 0;
    int cascadeCount = 1;
    int cascadeColumns = 1;
    int cascadeRows = 1;
    int cascadeWidth = 0;
    int cascadeHeight = 0;
    float splitDistances[kMaxShadowCascades + 1] = {};
    float splitFractions[kMaxShadowCascades + 1] = {};
};

struct ShadowMapLayoutInput
{
    int lightType = 1;
    bool orthographicCamera = false;
    bool useCascades = true; // the tier uses cascaded shadow maps
    int qualityCascades = 1;
    float nearClip = 0.3f;
    float shadowDistance = 40.0f;
    float cascade2Split = 1.0f / 3.0f;
    Vector3f cascade4Split{0.0667f, 0.2f, 0.467f};
};
// size is the map's edge length; a directional light with 2 cascades gets a map half as high.
void InitShadowMapLayout(const ShadowMapLayoutInput& input, int size, ShadowMapLayout& out);

// Face f of a point light's cube: view matrix from the light position and its axes.
void CalculatePointLightFaceView(int face, const Vector3f& lightPosition, Matrix4x4f& view, Vector3f& direction);

// The quality level and tier values one shadow map reads.
struct ShadowMapQuality
{
    int projection = 1; // 0 close fit, 1 stable fit
    int resolution = 1;
    int cascades = 1;
    float cascade2Split = 1.0f / 3.0f;
    Vector3f cascade4Split{0.0667f, 0.2f, 0.467f};
    float nearPlaneOffset = 3.0f;
    bool useCascades = true;
    int shadows = 2;
    float shadowDistance = 40.0f;
};

struct ShadowCascade
{
    bool valid = false;
    Matrix4x4f lightToWorld;
    Matrix4x4f worldToView;
    Matrix4x4f projection;
    Matrix4x4f viewProjection;
    Matrix4x4f worldToShadow;
    Vector3f sphereCentre{0.0f, 0.0f, 0.0f};
    float sphereRadius = 0.0f;
    float splitNear = 0.0f;
    float splitFar = 0.0f;
};

// One drawable (material, shadow-caster pass) of a caster node.
struct ShadowCasterPart
{
    int subMeshIndex = 0;
    int passIndex = -1;
    int subShaderIndex = 0;
    Shader* shader = nullptr;
    SharedMaterialData* material = nullptr;
};

// A caster node of the job's queue: bit i of cascadeMask draws it into cascade (slice) i; its
// parts are [firstPart, endPart) of the job's parts.
struct ShadowCaster
{
    const AABB* worldBounds = nullptr;
    int nodeIndex = 0;
    uint32_t cascadeMask = 1;
    int firstPart = 0;
    int endPart = 0;
};

// One shadowed light's map for one camera render: what the shadow-map drawing reads once the
// setup job's fence is waited on. Allocated in job-temporary memory; ReleaseShadowMapJob frees it.
struct ShadowMapJob
{
    // Points at ownCasterBounds: the setup job reads it after the caller's box is gone.
    const MinMaxAABB* casterBounds = nullptr;
    MinMaxAABB ownCasterBounds;
    VisibleLight light;
    const LightShadowCullRecord* casterRecord = nullptr;
    // The renderer lists the caster record indexes (the cull's own arrays, alive for the frame).
    RendererList rendererLists[kRendererListCount];
    // Casters that meet the camera's frustum; the others' box when none do.
    MinMaxAABB frustumCasterBounds;
    Vector3f lightRight{1.0f, 0.0f, 0.0f};
    Vector3f lightUp{0.0f, 1.0f, 0.0f};
    int projectionMode = 1;
    Matrix4x4f stableProjection;
    Matrix4x4f stableCameraToWorld;
    bool cube = false;
    int resolutionShift = 0;
    int customResolution = -1;
    float nearPlaneOffset = 0.0f;
    int format = 3;
    ShadowMapLayout layout;
    ShadowCullData cullData;
    int lightType = 1;
    float range = 0.0f;
    float lightNearPlane = 0.2f;
    Vector3f lightPosition{0.0f, 0.0f, 0.0f};
    Vector3f lightDirection{0.0f, 0.0f, 1.0f};
    Matrix4x4f lightWorldToLocal;
    float spotAngle = 30.0f;
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    JobGroupFence setupFence;
    ShadowCascade cascades[kMaxShadowCascades];
    Matrix4x4f faceView[6];
    Matrix4x4f faceProjection[6];
    Vector3f faceDirection[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;
    bool reversedZ = false;
    int qualityShadows = 2;
    float qualityShadowDistance = 0.0f;
    // The light's culled casters as render nodes (filled on the main thread before the setup
    // job), and what the setup job makes of them.
    RenderNodeQueue nodes{kMemTempJobAlloc};
    dynamic_array<ShadowCaster> casters{kMemTempJobAlloc};
    dynamic_array<ShadowCasterPart> parts{kMemTempJobAlloc};
};

// The job's casters from its node queue: per node and material slot the shadow-caster pass of
// the (replacement) sub-shader; nodes without one are no casters. Every caster starts in slice 0.
// A directional light's casters meeting the camera's frustum make frustumCasterBounds, the others
// a second box that stands in when none do; other lights' casters all go to that second box.
void CollectShadowCasters(ShadowMapJob& job);

// Rewrites each caster's cascade mask: a stable-fit caster whose sphere misses a cascade's circle
// in the light's view plane, or (several cascades) whose bounds lie outside the cascade's caster
// volume, leaves that cascade. Close fit with one cascade keeps the masks.
void CullCastersPerCascade(ShadowCaster* casters, int casterCount, const ShadowCascade* cascades, int cascadeCount,
                           const Vector3f& lightRight, const Vector3f& lightUp, const Vector3f& lightDirection,
                           const ShadowCullData& cullData, int projectionMode);

// Null when the caster bounds are empty, the device has no format for the light or the light's
// culled casters make no render node; else the job, whose ShadowMapSetupJob is scheduled. Waits
// for the light's caster cull and runs the culling-finished callbacks with the light's casters
// first.
ShadowMapJob* PrepareShadowMap(CullingResults& results, const VisibleLight& light, const MinMaxAABB& casterBounds,
                               const ShadowMapDeviceCaps& caps, const ShadowMapQuality& quality, bool reversedZ);
// A directional cascade's matrices from the casters' box and the camera slice; false (and an
// identity light frame) without casters in view, with a slice past the shadow distance or, with
// close fit, when the slice holds none of the light's caster box.
bool CalculateCascadeProjection(ShadowMapJob& job, int cascadeIndex, ShadowCascade& cascade);
// Waits for the setup job, then frees the job.
void ReleaseShadowMapJob(ShadowMapJob* job);
// The light's matrices: six cube faces (point), one perspective (spot) or the cascade grid
// (directional; a cascade without casters in the camera's frustum is invalid).
void ShadowMapSetupJob(void* job);
