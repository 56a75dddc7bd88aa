#pragma once
// One camera's cull: its parameters, the visible index list of each renderer list (temporary
// job memory, freed with the results), the culling fences, the renderers gathered for the
// will-render callbacks and the shared render data the render loops take. Owned by the camera
// that culls; the destructor waits out every job still reading it.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/VisibleLights.h"

class BaseRenderer;
class IntermediateRenderers;
class RendererScene;
struct ShadowCullData;
struct OcclusionVisibility;

constexpr int kWillRenderTypeCount = kRendererTypeCount;

struct VisibleIndexList
{
    int* indices = nullptr;
    int count = 0;
    int capacity = 0;

    void Allocate(int newCapacity);
    void Free();
};

// What the render loops of one cull share: the visible renderers' nodes and the nodes camera
// event command buffers flatten. Reference counted; the results hold the first reference.
class SharedSceneRenderData : public SharedObject
{
public:

    SharedSceneRenderData();
    RenderNodeQueue nodeQueue;
    RenderNodeQueue commandBufferNodeQueue;
    // The nodes' scored light lists: node i's entries are [offsets[i], offsets[i + 1]) with bit 31
    // masked off (set: the list holds off-screen lights). Empty offsets: no lists this render.
    JobGroupFence forwardLightsFence;
    dynamic_array<ForwardLightIndex> forwardLights{kMemTempJobAlloc};
    dynamic_array<uint32_t> forwardLightOffsets{kMemTempJobAlloc};
};

// One shadowed light's caster cull: the visible light, the camera's parameters turned into the
// light's, the surviving casters of each renderer list and the fence of its jobs.
struct LightShadowCullRecord
{
    int visibleLightIndex = -1;
    CullingParameters parameters;
    VisibleIndexList lists[kRendererListCount];
    JobFenceList fences;
    bool excludeLightmapped = false;
    uint32_t layerMask = 0;
    // With occlusion: the light's shadow query object (owned, made by the occlusion interface),
    // the fence of the job that fills it and whether that query failed (the planes cull instead).
    void* occlusionQuery = nullptr;
    JobGroupFence occlusionFence;
    uint8_t occlusionFailed = 0;
};

struct CullingResults
{
    CullingResults();
    ~CullingResults();
    CullingResults(const CullingResults&) = delete;
    CullingResults& operator=(const CullingResults&) = delete;

    // Waits on every culling job still reading these results.
    void SyncCullingJobs();
    // Created on first call.
    SharedSceneRenderData& GetSharedSceneRenderData();

    JobGroupFence occlusionFence;
    JobFenceList cullingFences;
    VisibleIndexList visibleLists[kRendererListCount];
    // Written by the occlusion query's combine job: read it only after the occlusion fence.
    uint8_t useOcclusion = 0;
    // The occlusion query's output over list 0's storage; null when this cull uses no occlusion.
    OcclusionVisibility* occlusionVisibility = nullptr;
    JobGroupFence gatherFence;
    dynamic_array<BaseRenderer*> willRenderObjects{kMemTempJobAlloc};
    dynamic_array<BaseRenderer*> willRenderByType[kWillRenderTypeCount]{
        dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
        dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
        dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
        dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
        dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc)};
    CullingParameters parameters;
    dynamic_array<LODDataArray> lodData{kMemTempJobAlloc};
    dynamic_array<SceneNode> terrainNodes{kMemTempJobAlloc};
    dynamic_array<AABB> terrainBounds{kMemTempJobAlloc};
    // The scene the lists were taken from (null for lists given by hand).
    RendererScene* scene = nullptr;
    // Where lists 2 and 3 were taken from, or null: a draw made by a script while culling
    // callbacks run may move their arrays, so node preparation reads them again.
    const IntermediateRenderers* sceneIntermediate = nullptr;
    const IntermediateRenderers* cameraIntermediate = nullptr;
    int replacementTagID = -1;
    const void* replacementShader = nullptr;
    uint8_t culled = 0;
    SharedSceneRenderData* sharedRenderData = nullptr;
    // Filled by CullLights when the cull takes lights; holds a reference on each light's data.
    VisibleLightList visibleLights{kMemTempJobAlloc};
    // Owned; null unless the cull takes lights.
    ShadowCullData* shadowCullData = nullptr;
    // One per shadowed visible light, in visible-light order; owned.
    dynamic_array<LightShadowCullRecord*> shadowCullRecords{kMemTempJobAlloc};
    // The receivers of the lights' occlusion shadow queries, gathered once per cull after the
    // camera's culling: the camera-visible renderers of lists 0 to 3 as one index array (each
    // index offset by the renderer counts of the lists before it; the first count entries are
    // filled) and the min and max corners of every renderer of those lists.
    JobGroupFence shadowReceiversFence;
    dynamic_array<int> shadowReceiverIndices{kMemTempJobAlloc};
    int shadowReceiverCount = 0;
    uint8_t shadowReceiversScheduled = 0;
    dynamic_array<Vector3f> shadowReceiverCorners{kMemTempJobAlloc};
};
