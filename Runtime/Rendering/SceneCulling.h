#pragma once
// Culling of the renderer lists on jobs: per list with renderers, a split into job blocks, each
// block keeping the renderers that pass the layer, flag and LOD test, the plane test and the
// per-layer distance, then a combine step that packs the blocks' survivors in block order.
// Schedule from the main thread; the results may be read once the culling fences are waited on.
#include "Runtime/Core/Threads/JobWorkSplitting.h"
#include "Runtime/Rendering/CullingResults.h"

class Camera;
class Matrix4x4f;
class RendererScene;

// At least this many renderers per culling job when the list allows.
constexpr int kRenderersPerCullingJob = 256;

// What CullScene takes the lists from. The intermediate and terrain arrays are optional.
struct SceneCullRequest
{
    RendererScene* scene = nullptr;
    // The culling camera, handed to the terrain module; may be null.
    Camera* camera = nullptr;
    RendererList sceneIntermediate;
    RendererList cameraIntermediate;
    // When given, lists 2 and 3 are taken from these instead (the frame's and the camera's).
    const IntermediateRenderers* sceneIntermediateRenderers = nullptr;
    const IntermediateRenderers* cameraIntermediateRenderers = nullptr;
};

// The renderer list culling reads from an intermediate list.
RendererList GetIntermediateRendererList(const IntermediateRenderers& renderers);

// Without data clears useOcclusion; with data (and the occlusion module) allocates visible list 0
// for the static objects and creates the occlusion visibility over it.
void PrepareOcclusionCulling(CullingResults& results, const void* occlusionData);
// 1 with fewer than 3 workers or a query attachment, else 6.
int GetOcclusionQueryJobCount(int workerCount, bool hasAttachment);
// The occlusion query jobs into the results' visibility; a job that fails turns occlusion off for
// this cull. The results' occlusion fence follows them.
void ScheduleOcclusionQuery(CullingResults& results, int workerCount);

// Fills the five renderer lists (list 0 holds the occlusion data's static renderers, none
// without occlusion data), allocates the visible lists and gathers the LOD data.
void CullScene(const SceneCullRequest& request, CullingResults& results);
void AllocateVisibleLists(CullingResults& results, const RendererList* lists);
void ComputeLODData(CullingResults& results, Camera* camera);

// The blocks a list of count renderers is culled in with workerCount workers; out needs room
// for kMaxJobsPerSplit records. Returns the block count.
int SplitRendererListIntoBlocks(JobBlockRange* out, int count, int workerCount);
// Schedules the culling of every non-empty list into the results' visible lists, after
// dependency; workerCount chooses the split (GetWorkerThreadCount() in the player).
void ScheduleRendererCulling(CullingResults& results, const JobGroupFence& dependency, int workerCount);
void ScheduleRendererCulling(CullingResults& results, const JobGroupFence& dependency);

// The per-renderer steps, over indices of one list; each returns the survivors' count, packed
// at the front in their order.
int BasicRendererTest(const CullingParameters& parameters, const RendererList& list, int start, int count,
                      int* out);
int FrustumCullIndices(const CullingParameters& parameters, const RendererList& list, int* indices, int count);
int LayerDistanceCullIndices(const CullingParameters& parameters, const RendererList& list, int* indices,
                             int count);

// Schedules, after the culling fences, the jobs that collect the visible renderers wanting
// "OnWillRenderObject" (node flag 1) and those whose renderer type has will-render callbacks, in
// list order then visible order. Reads the will-render arrays' counts: no registration until the
// gathering fence is waited on.
void GatherCallbackRenderers(CullingResults& results);
// Waits on culling, raises the culling-finished callbacks, waits on gathering, sends
// "OnWillRenderObject" while the scene defers removals, then raises each renderer type's
// will-render callbacks with its non-empty list.
void InvokeCullingCallbacks(CullingResults& results, Camera* camera, const Matrix4x4f& worldToCamera);
void SendOnWillRenderObject(CullingResults& results);
// Registers the renderer scene's visibility bookkeeping in the culling-finished callbacks (once).
void RegisterSceneVisibilityNotification();

// Begin and end of the queue's preparation on the results' lists (job-made nodes, then the
// renderers the jobs deferred, made on the main thread, then projector nodes with prepare flag 1;
// flags as RenderNodePrepareFlags). Returns the number of nodes made. workerCount chooses the job
// split.
int PrepareRenderNodeQueue(CullingResults& results, uint32_t flags, RenderNodeQueue& queue, int workerCount);
int PrepareRenderNodeQueue(CullingResults& results, uint32_t flags, RenderNodeQueue& queue);
