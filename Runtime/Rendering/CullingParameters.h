#pragma once
// What one cull reads: the camera's LOD inputs, its planes (also regrouped for four-lane tests),
// layer mask and per-layer distances, and the five renderer lists. Filled on the main thread
// before the culling jobs are scheduled; the jobs only read it.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Rendering/RenderNodes/RendererSceneHooks.h"

#include <cstdint>

enum RendererListKind : int
{
    kStaticRenderers = 0,
    kDynamicRenderers = 1,
    kSceneIntermediateRenderers = 2,
    kCameraIntermediateRenderers = 3,
    kTerrainRenderers = 4,
    kRendererListCount = 5,
};

enum LayerCullMode : int
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

constexpr int kMaxCullingPlanes = 10;
constexpr int kMaxCullingPlaneGroups = 3;
constexpr int kCullingLayerCount = 32;

// One input list: bounds and nodes run in parallel.
struct RendererList
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    int count = 0;
};

struct CullingParameters;
struct VisibleIndexList;
// May shrink a block's survivors in place; returns the new count.
using CullingFilterCallback = int (*)(const CullingParameters& parameters, const RendererList& list,
                                      int* indices, int count, void* userData);

struct CullingParameters
{
public:
    LODParameters lodParameters;
    Plane planes[kMaxCullingPlanes] = {};
    int planeCount = 0;
    uint32_t cullingMask = 0;
    float layerCullDistances[kCullingLayerCount] = {};
    int layerCullMode = kLayerCullNone;
    Vector3f lightDirection{0.0f, 0.0f, 0.0f};
    OptimizedPlanes simdPlanes[kMaxCullingPlaneGroups] = {};
    int simdPlaneCount = 0; // padded to a multiple of four
    Matrix4x4f worldToClipMatrix;
    Vector3f position{0.0f, 0.0f, 0.0f};
    uint32_t occlusionQueryWord = 0;
    Matrix4x4f extraMatrices[2];
    RendererList renderers[kRendererListCount];
    const LODDataArray* lodData = nullptr;
    int lodDataCount = 0;
    uint8_t valid = 0;
    uint8_t cullLights = 0;
    uint8_t stereo = 0;
    int renderPath = 1;
    int cameraType = 0;
    VisibleIndexList* firstVisibleList = nullptr;
    const void* occlusionData = nullptr;
    const uint8_t* portalStates = nullptr;
    const void* occlusionQueryAttachment = nullptr;
    uint32_t occlusionQueryFlags = 0;
    CullingFilterCallback filterCallback = nullptr;
    void* filterUserData = nullptr;
};

// Copies the LOD inputs, the planes (at most kMaxCullingPlanes), their count and the mask,
// regroups the planes four at a time and resets the layer cull mode until the camera sets it.
void SetCullingPlanes(CullingParameters& parameters, const LODParameters& lod, uint32_t cullingMask,
                      const Plane* planes, int planeCount);
