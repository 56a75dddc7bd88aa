/*
 * Turns one camera's view of a scene into a visible index list per renderer list, then into
 * callbacks and render nodes. CullScene gathers the lists and LOD data into a CullingResults,
 * which every later step reads and fills. ScheduleOcclusionQuery and ScheduleRendererCulling run
 * the tests as parallel jobs, each followed by a combine step that packs the survivors and frees
 * the job data. GatherCallbackRenderers picks out the visible renderers that have callbacks,
 * InvokeCullingCallbacks waits and calls them, and PrepareRenderNodeQueue converts the survivors
 * last. The jobs hold pointers into the results, which must stay in place until the fences are
 * done.
 */
#include "Runtime/Rendering/SceneCulling.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"
#include "Runtime/Meshes/RenderNodePreparation.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/TerrainModuleInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// One list's culling: the blocks write their survivors at their own start, the combine packs them.
struct RendererCullingJobData
{
    // Points into the CullingResults and is not a copy, so the parameters must not change until
    // the culling fence is done.
    const CullingParameters* parameters;
    RendererList list;
    // Shared by all blocks of the list. It needs room for the whole list, because each block
    // writes from its own start and every renderer may survive.
    VisibleIndexList* output;
    // Read when the job runs: the occlusion query's combine may have turned occlusion off.
    const uint8_t* useOcclusion;
    // Null exactly when useOcclusion is null: both are set from the results' occlusionVisibility.
    const OcclusionVisibility* visibility;
    int listIndex;
    int blockCount;
    JobBlockRange blocks[kMaxJobsPerSplit];
    // One count per block, written by that block alone and read by the combine, so no lock is
    // needed.
    int survivors[kMaxJobsPerSplit];
};

// Culling compares the low byte of a node's LOD mask with its group's active mask.
bool PassesLODTest(const CullingParameters& parameters, const SceneNode& node)
{
    // Group index 0 means the node is in no LOD group, so it passes at every level.
    if (node.lodGroupIndex == 0)
        return true;
    // A node that names a system or group without data is culled, not drawn at every level at
    // once.
    if (parameters.lodData == nullptr || node.lodSystemIndex >= parameters.lodDataCount)
        return false;
    const LODDataArray& lod = parameters.lodData[node.lodSystemIndex];
    if (node.lodGroupIndex >= lod.count)
        return false;
    // One shared bit is enough: a node mask of 2 passes against an active mask of 3 (2 & 3 = 2)
    // and fails against 4 (2 & 4 = 0).
    return (lod.masks[node.lodGroupIndex] & uint8_t(node.lodMask & 0xFFu)) != 0;
}

// Culls one block. Each test compacts the indices the previous one kept, in place, so later tests
// see fewer renderers and the block never writes outside its own range of the output.
void CullRendererListJob(void* data, unsigned blockIndex)
{
    RendererCullingJobData& job = *static_cast<RendererCullingJobData*>(data);
    const JobBlockRange& block = job.blocks[blockIndex];
    int* out = job.output->indices + block.start;
    const CullingParameters& parameters = *job.parameters;
    // Read here and not at scheduling, since a failed query clears the flag; the static list then
    // goes through the ordinary tests below.
    const bool occlusion = job.useOcclusion != nullptr && *job.useOcclusion != 0;
    if (occlusion && job.listIndex == kStaticRenderers)
    {
        // The occlusion runtime produced this list; the combine step tests what it kept.
        job.survivors[blockIndex] = 0;
        return;
    }
    // Writes list indices, not offsets within the block, so the combine can move them without
    // adjusting them.
    int count = BasicRendererTest(parameters, job.list, block.start, block.count, out);
    OcclusionCullingInterface* occlusionInterface = GetOcclusionCullingInterface();
    // With occlusion on, the box test takes the place of the frustum test for the lists other than
    // the static one.
    if (occlusion && occlusionInterface != nullptr)
        count = occlusionInterface->TestOcclusionBoxes(job.list.bounds, job.visibility->workBuffer, out, count);
    else
        count = FrustumCullIndices(parameters, job.list, out, count);
    count = LayerDistanceCullIndices(parameters, job.list, out, count);
    // The callback may shorten the list in place. Its result is clamped to 0..count, so a wrong
    // return value can't make the combine read past what this block wrote.
    if (parameters.filterCallback != nullptr)
        count = std::clamp(parameters.filterCallback(parameters, job.list, out, count, parameters.filterUserData), 0,
                           count);
    job.survivors[blockIndex] = count;
}

// Runs once after all blocks of the list, sets the final visible count and frees the job data the
// blocks shared.
void CombineRendererListJob(void* data)
{
    RendererCullingJobData* job = static_cast<RendererCullingJobData*>(data);
    int* indices = job->output->indices;
    if (job->useOcclusion != nullptr && *job->useOcclusion != 0 && job->listIndex == kStaticRenderers)
    {
        // The runtime's visible static objects, through the layer, flag, LOD and distance tests.
        const CullingParameters& parameters = *job->parameters;
        int kept = 0;
        for (int i = 0; i < job->output->count; ++i)
        {
            const int index = indices[i];
            // The occlusion data numbers its own static objects, so an index is checked against
            // the scene's static count before it is used on the node array.
            if (index < 0 || index >= job->list.count)
                continue;
            const SceneNode& node = job->list.nodes[index];
            if ((parameters.cullingMask & (1u << (node.layer & 31u))) == 0 || node.renderer == nullptr ||
                (node.flags & kSceneNodeRemovalQueued) != 0 || !PassesLODTest(parameters, node))
                continue;
            // kept never exceeds i, so the write can't overwrite an index still to be read.
            indices[kept++] = index;
        }
        kept = LayerDistanceCullIndices(parameters, job->list, indices, kept);
        if (parameters.filterCallback != nullptr)
            kept = std::clamp(
                parameters.filterCallback(parameters, job->list, indices, kept, parameters.filterUserData), 0, kept);
        job->output->count = kept;
        NIMBO_DELETE(job, kMemTempJobAlloc);
        return;
    }
    // Block 0's survivors already stand at the front, so packing starts with block 1.
    int total = job->blockCount > 0 ? job->survivors[0] : 0;
    for (int b = 1; b < job->blockCount; ++b)
    {
        // With blocks starting at 0 and 100 and 30 and 20 survivors, entries 100 to 119 move to 30
        // to 49 and the total becomes 50. Source and target can overlap when few were culled,
        // hence memmove and not memcpy.
        std::memmove(indices + total, indices + job->blocks[b].start, sizeof(int) * size_t(job->survivors[b]));
        total += job->survivors[b];
    }
    job->output->count = total;
    NIMBO_DELETE(job, kMemTempJobAlloc);
}

// True when the whole box lies behind the plane. The absolute normal times the extent is the box's
// reach towards the plane: for normal (1,0,0), distance 10 and extent 1, a center at x = -12 gives
// -12 + 10 + 1 = -1 and is outside, while -10.5 gives 0.5 and still touches.
bool IsOutsidePlane(const AABB& box, const Vector3f& normal, float distance)
{
    const Vector3f absNormal(std::abs(normal.x), std::abs(normal.y), std::abs(normal.z));
    return Dot(normal, box.m_Center) + distance + Dot(absNormal, box.m_Extent) < 0.0f;
}
} // namespace

// Tests count nodes from start on and writes the indices of those kept to out, which needs room
// for count entries. It uses no bounds, so a frustum or occlusion test has to follow.
int BasicRendererTest(const CullingParameters& parameters, const RendererList& list, int start, int count, int* out)
{
    int kept = 0;
    for (int i = start; i < start + count; ++i)
    {
        const SceneNode& node = list.nodes[i];
        // The layer mask first: a culled layer costs no bounds test.
        if ((parameters.cullingMask & (1u << (node.layer & 31u))) == 0)
            continue;
        // Placeholders have no renderer, and a node queued for removal may belong to a renderer
        // about to be destroyed; neither may reach the visible list.
        if (node.renderer == nullptr || (node.flags & kSceneNodeRemovalQueued) != 0)
            continue;
        if (!PassesLODTest(parameters, node))
            continue;
        out[kept++] = i;
    }
    return kept;
}

// Compacts indices in place, keeps their order and returns the new count; entries past that count
// are leftovers.
int FrustumCullIndices(const CullingParameters& parameters, const RendererList& list, int* indices, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = indices[i];
        if (IntersectAABBOptimizedPlanes(list.bounds[index], parameters.simdPlanes, parameters.simdPlaneCount))
            indices[kept++] = index;
    }
    return kept;
}

int LayerDistanceCullIndices(const CullingParameters& parameters, const RendererList& list, int* indices, int count)
{
    // Any other mode means no layer distances are in use: the list is returned as it came.
    if (parameters.layerCullMode != kLayerCullPlanar && parameters.layerCullMode != kLayerCullSpherical)
        return count;
    // With fewer than six planes the normal is zero, so the planar test compares the layer
    // distance alone with 0 and drops nothing unless that distance is negative.
    const Vector3f farNormal = parameters.planeCount > 5 ? parameters.planes[5].normal : Vector3f(0.0f, 0.0f, 0.0f);
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = indices[i];
        const AABB& box = list.bounds[index];
        // The node's layer picks the distance, masked to 0..31 as in the culling mask test.
        const float distance = parameters.layerCullDistances[list.nodes[index].layer & 31u];
        bool keep;
        // Planar mode uses the layer distance as the plane's distance term and counts the box's
        // extent. Spherical mode measures from the camera position to the box center only, and 0
        // means no limit: at distance 10, a center 12 away gives 144 > 100 and is dropped.
        if (parameters.layerCullMode == kLayerCullPlanar)
            keep = !IsOutsidePlane(box, farNormal, distance);
        else
            keep = distance == 0.0f || SqrMagnitude(box.m_Center - parameters.position) <= distance * distance;
        if (keep)
            indices[kept++] = index;
    }
    return kept;
}

// Fills the lists, sizes the visible lists and computes the LOD data; it starts no jobs. The
// renderer lists borrow the scene's arrays, so these must not grow or shrink while culling jobs
// read them.
void CullScene(const SceneCullRequest& request, CullingResults& results)
{
    CullingParameters& parameters = results.parameters;
    RendererList* lists = parameters.renderers;
    if (request.scene != nullptr)
    {
        RendererScene& scene = *request.scene;
        results.scene = &scene;
        // Without occlusion data no renderer counts as static: list 1 holds them all.
        const int staticCount = scene.GetOcclusionData() != nullptr ? scene.GetStaticNodeCount() : 0;
        const int total = scene.GetRendererCount();
        // An empty scene has no node 0 to take the address of.
        const SceneNode* nodes = total > 0 ? &scene.GetRendererNode(0) : nullptr;
        lists[kStaticRenderers] = {scene.GetBounds(), nodes, staticCount};
        // Dynamic indices count from the first dynamic node: with 100 nodes of which 30 are
        // static, index 0 in this list is scene node 30.
        lists[kDynamicRenderers] = {scene.GetBounds() + staticCount, nodes + staticCount, total - staticCount};
    }
    else
    {
        lists[kStaticRenderers] = {};
        lists[kDynamicRenderers] = {};
    }
    // Remembered so that PrepareRenderNodeQueue can fetch the arrays again if they have moved by
    // then.
    results.sceneIntermediate = request.sceneIntermediateRenderers;
    results.cameraIntermediate = request.cameraIntermediateRenderers;
    lists[kSceneIntermediateRenderers] = request.sceneIntermediateRenderers != nullptr
                                             ? GetIntermediateRendererList(*request.sceneIntermediateRenderers)
                                             : request.sceneIntermediate;
    lists[kCameraIntermediateRenderers] = request.cameraIntermediateRenderers != nullptr
                                              ? GetIntermediateRendererList(*request.cameraIntermediateRenderers)
                                              : request.cameraIntermediate;
    // Filled by the terrain module for this camera; empty without one.
    results.terrainNodes.clear();
    results.terrainBounds.clear();
    if (TerrainModuleInterface* terrain = GetTerrainModule())
    {
        terrain->CollectRenderers(request.camera, results.terrainNodes, results.terrainBounds);
        // The two arrays run in parallel: only as many as both hold.
        const size_t count = std::min(results.terrainNodes.size(), results.terrainBounds.size());
        results.terrainNodes.resize_uninitialized(count);
        results.terrainBounds.resize_uninitialized(count);
    }
    // The pointers are taken after the resize, when the arrays have their final size.
    lists[kTerrainRenderers] = {results.terrainBounds.data(), results.terrainNodes.data(),
                                int(results.terrainNodes.size())};
    // Needs the counts of all lists, so it comes after the terrain's renderers are in.
    AllocateVisibleLists(results, lists);
    ComputeLODData(results, request.camera);
}

namespace
{
// Also the length of the per-job arrays below, so a job count must not exceed it.
constexpr int kMaxOcclusionQueryJobs = 6;

struct OcclusionQueryJobData
{
    CullingResults* results;
    // A copy: the main thread goes on filling the results' parameters while the queries run.
    CullingParameters parameters;
    // Entry 0 belongs to the results; the others are made for this query and destroyed by its
    // combine.
    OcclusionVisibility* visibilities[kMaxOcclusionQueryJobs];
    uint8_t failed[kMaxOcclusionQueryJobs];
    int jobCount;
};

// Runs one share of the query into its own visibility object. A true return from the query is
// recorded as a failure.
void OcclusionQueryJob(void* data, unsigned jobIndex)
{
    OcclusionQueryJobData& job = *static_cast<OcclusionQueryJobData*>(data);
    const CullingParameters& parameters = job.parameters;
    job.failed[jobIndex] = GetOcclusionCullingInterface()->QueryOcclusionCameraVisibility(
                               job.visibilities[jobIndex], parameters, parameters.occlusionQueryFlags, int(jobIndex),
                               job.jobCount)
                               ? 1
                               : 0;
}

// Merges the shares into the static visible list, or turns occlusion off if one failed. The
// culling jobs must depend on this step, since they read both the flag and the list.
void CombineOcclusionQueryJob(void* data)
{
    OcclusionQueryJobData* job = static_cast<OcclusionQueryJobData*>(data);
    CullingResults& results = *job->results;
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    bool failed = false;
    for (int i = 0; i < job->jobCount; ++i)
        failed |= job->failed[i] != 0;
    VisibleIndexList& list0 = results.visibleLists[kStaticRenderers];
    if (failed)
        results.useOcclusion = 0;
    else
    {
        // The merge writes straight into list 0's buffer, so just the count has to be copied back.
        OcclusionIndexList merged{list0.indices, list0.capacity, 0};
        occlusion->CombineOcclusionVisibility(merged, job->parameters.occlusionData, job->visibilities,
                                              job->jobCount);
        list0.count = merged.count;
    }
    // Starts at 1: visibility 0 lives on in the results, where the culling jobs use its work
    // buffer.
    for (int i = 1; i < job->jobCount; ++i)
        occlusion->DestroyOcclusionVisibility(job->visibilities[i], true, kMemTempJobAlloc);
    NIMBO_DELETE(job, kMemTempJobAlloc);
}
} // namespace

// Replaces the occlusion state of an earlier cull. Without occlusion data or a runtime it leaves a
// null visibility and a cleared flag, which the later steps take as an ordinary cull.
void PrepareOcclusionCulling(CullingResults& results, const void* occlusionData)
{
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (results.occlusionVisibility != nullptr && occlusion != nullptr)
        occlusion->DestroyOcclusionVisibility(results.occlusionVisibility, false, kMemTempJobAlloc);
    results.occlusionVisibility = nullptr;
    if (occlusionData == nullptr || occlusion == nullptr)
    {
        results.useOcclusion = 0;
        return;
    }
    VisibleIndexList& list0 = results.visibleLists[kStaticRenderers];
    // Allocated first, because the visibility object is created over this buffer.
    list0.Allocate(occlusion->GetOcclusionStaticObjectCount(occlusionData));
    results.occlusionVisibility = occlusion->CreateOcclusionVisibility(occlusionData, list0.indices, kMemTempJobAlloc);
    results.useOcclusion = 1;
}

// Gives 1 job for up to two workers or when there is an attachment, and otherwise the full 6, even
// with three workers.
int GetOcclusionQueryJobCount(int workerCount, bool hasAttachment)
{
    return workerCount < 3 || hasAttachment ? 1 : kMaxOcclusionQueryJobs;
}

void ScheduleOcclusionQuery(CullingResults& results, int workerCount)
{
    // An earlier query may still be writing to these results.
    WaitForFence(results.occlusionFence);
    if (results.occlusionVisibility == nullptr || !results.useOcclusion)
        return;
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    OcclusionQueryJobData* job = NIMBO_NEW(OcclusionQueryJobData, kMemTempJobAlloc);
    job->results = &results;
    // Copied here, so the parameters the query reads must be complete before this call.
    job->parameters = results.parameters;
    job->jobCount = GetOcclusionQueryJobCount(workerCount, results.parameters.occlusionQueryAttachment != nullptr);
    job->visibilities[0] = results.occlusionVisibility;
    for (int i = 1; i < job->jobCount; ++i)
        job->visibilities[i] =
            occlusion->CreateOcclusionVisibility(results.parameters.occlusionData, nullptr, kMemTempJobAlloc);
    std::fill_n(job->failed, kMaxOcclusionQueryJobs, uint8_t(0));
    SubmitParallelJobAfter(results.occlusionFence, OcclusionQueryJob, job, unsigned(job->jobCount), JobGroupFence(),
                           CombineOcclusionQueryJob);
}

// Borrows the arrays without copying them; the pointers go stale if the intermediate renderers'
// storage moves.
RendererList GetIntermediateRendererList(const IntermediateRenderers& renderers)
{
    return {renderers.GetBounds(), renderers.GetNodes(), renderers.GetCount()};
}

void AllocateVisibleLists(CullingResults& results, const RendererList* lists)
{
    // List 0 was sized for the occlusion data's static objects when the cull uses occlusion.
    const int first = results.occlusionVisibility != nullptr ? 1 : 0;
    // Room for every renderer in the list, since the blocks write at their own starts before
    // anything is packed.
    for (int i = first; i < kRendererListCount; ++i)
        results.visibleLists[i].Allocate(lists[i].count);
    results.parameters.firstVisibleList = results.visibleLists;
}

// Builds the table that a node's lodSystemIndex looks up in PassesLODTest, so the order of the
// systems must be kept.
void ComputeLODData(CullingResults& results, Camera* camera)
{
    // One record per LOD system index (zeros for an empty slot); the terrain module's tree
    // managers follow the engine's own.
    results.lodData.clear();
    const InstanceID cameraID = GetInstanceIDSafe(camera);
    const TimeManager* time = GetTimeManager();
    // Without a time manager no time passes for the LOD systems.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    dynamic_array<LODGroupManager*> systems(kMemTempAlloc);
    GetLODSystemsForCamera(camera, systems);
    for (LODGroupManager* system : systems)
    {
        if (system == nullptr)
        {
            // Skipping the slot would shift every later system's index.
            results.lodData.push_back(LODDataArray());
            continue;
        }
        results.lodData.push_back(system->GetLODDataForCamera(results.parameters.lodParameters, cameraID, deltaTime));
        system->RemoveStaleCameraData(cameraID);
    }
    if (TerrainModuleInterface* terrain = GetTerrainModule())
        terrain->AddLODData(camera, results.lodData);
    // Taken after the terrain has added its records, because adding can move the array.
    results.parameters.lodData = results.lodData.data();
    results.parameters.lodDataCount = int(results.lodData.size());
}

int SplitRendererListIntoBlocks(JobBlockRange* out, int count, int workerCount)
{
    return SplitIntoBlocks(out, count, ChooseJobCount(count, kRenderersPerCullingJob, workerCount));
}

// Starts one parallel job per list that has renderers. When occlusion is used, the dependency must
// cover the occlusion query, whose flag and static list the jobs read.
void ScheduleRendererCulling(CullingResults& results, const JobGroupFence& dependency, int workerCount)
{
    // Jobs of an earlier cull may still be writing to the visible lists reset below.
    WaitForFence(results.cullingFences.fence);
    const RendererList* lists = results.parameters.renderers;
    int listsWithWork = 0;
    for (int i = 0; i < kRendererListCount; ++i)
        listsWithWork += lists[i].count > 0 ? 1 : 0;
    // With occlusion, list 0's count is left alone: the query's combine sets it and may already
    // have run.
    for (int i = results.occlusionVisibility != nullptr ? 1 : 0; i < kRendererListCount; ++i)
        results.visibleLists[i].count = 0;
    if (listsWithWork == 0)
        return;
    // The fence list is made for exactly as many jobs as are added below, so both places must skip
    // the same empty lists.
    CreateFenceList(results.cullingFences, listsWithWork);
    for (int i = 0; i < kRendererListCount; ++i)
    {
        if (lists[i].count <= 0)
            continue;
        // Owned by the job from here on; CombineRendererListJob frees it.
        RendererCullingJobData* job = NIMBO_NEW(RendererCullingJobData, kMemTempJobAlloc);
        job->parameters = &results.parameters;
        job->list = lists[i];
        job->output = &results.visibleLists[i];
        job->listIndex = i;
        // The address is passed, not the value, because the query may not have finished yet.
        job->useOcclusion = results.occlusionVisibility != nullptr ? &results.useOcclusion : nullptr;
        job->visibility = results.occlusionVisibility;
        // The static list of an occlusion cull is one block, also when the query fails.
        job->blockCount = i == kStaticRenderers && results.occlusionVisibility != nullptr
                              ? SplitIntoBlocks(job->blocks, lists[i].count, 1)
                              : SplitRendererListIntoBlocks(job->blocks, lists[i].count, workerCount);
        std::fill_n(job->survivors, kMaxJobsPerSplit, 0);
        AddParallelJobToFenceList(results.cullingFences, CullRendererListJob, job, job->blockCount, dependency,
                                  CombineRendererListJob);
    }
    // The fence covers all lists only from here on, after the last one is added.
    SubmitFenceListJob(results.cullingFences);
}

void ScheduleRendererCulling(CullingResults& results, const JobGroupFence& dependency)
{
    ScheduleRendererCulling(results, dependency, GetWorkerThreadCount());
}

namespace
{
// One pair of arrays per renderer list, so the parallel jobs append without locking.
struct GatherJobData
{
    CullingResults* results;
    dynamic_array<BaseRenderer*> collected[kRendererListCount];
    // Runs parallel to collected: 1 where the renderer itself wants the will-render message, 0
    // where only its type has a callback.
    dynamic_array<uint8_t> wantsWillRenderObject[kRendererListCount];
};

void GatherListJob(void* data, unsigned listIndex)
{
    GatherJobData& job = *static_cast<GatherJobData*>(data);
    bool typeHasCallbacks[kWillRenderTypeCount];
    // Looked up once per list, so the loop over visible renderers just reads a small array.
    for (int t = 0; t < kWillRenderTypeCount; ++t)
        typeHasCallbacks[t] = !GetEngineEventCallbacks().willRender[t].IsEmpty();
    const RendererList& list = job.results->parameters.renderers[listIndex];
    const VisibleIndexList& visible = job.results->visibleLists[listIndex];
    dynamic_array<BaseRenderer*>& collected = job.collected[listIndex];
    dynamic_array<uint8_t>& wants = job.wantsWillRenderObject[listIndex];
    for (int i = 0; i < visible.count; ++i)
    {
        const SceneNode& node = list.nodes[visible.indices[i]];
        if (node.renderer == nullptr)
            continue;
        const bool wantsMessage = (node.flags & kSceneNodeWillRender) != 0;
        const int type = int(node.renderer->GetRendererType());
        // Types at or above kWillRenderTypeCount have no callback slot; the range check must come
        // before the array is read.
        if (wantsMessage || (type < kWillRenderTypeCount && typeHasCallbacks[type]))
        {
            collected.push_back(node.renderer);
            wants.push_back(wantsMessage ? 1 : 0);
        }
    }
}

// Joins the per-list arrays in list order, so the callbacks' order doesn't depend on which job
// finished first.
void CombineGatherJob(void* data)
{
    GatherJobData* job = static_cast<GatherJobData*>(data);
    CullingResults& results = *job->results;
    for (int l = 0; l < kRendererListCount; ++l)
    {
        for (size_t i = 0; i < job->collected[l].size(); ++i)
        {
            BaseRenderer* renderer = job->collected[l][i];
            // A renderer can go into both results: one for its own message, one for its type's
            // callback.
            if (job->wantsWillRenderObject[l][i] != 0)
                results.willRenderObjects.push_back(renderer);
            const int type = int(renderer->GetRendererType());
            if (type < kWillRenderTypeCount && !GetEngineEventCallbacks().willRender[type].IsEmpty())
                results.willRenderByType[type].push_back(renderer);
        }
    }
    NIMBO_DELETE(job, kMemTempJobAlloc);
}

// Passes the scene its two own lists only; intermediate and terrain renderers come from other
// arrays, and their indices mean nothing to the scene's table.
void NotifySceneVisible(const VisibleIndexList* visible, const RendererList*)
{
    GetRendererScene().NotifyVisible(visible[kStaticRenderers].indices, visible[kStaticRenderers].count,
                                     visible[kDynamicRenderers].indices, visible[kDynamicRenderers].count);
}
} // namespace

// Must be called after ScheduleRendererCulling, because the gather job waits on the culling fence
// as it stands at this call.
void GatherCallbackRenderers(CullingResults& results)
{
    results.willRenderObjects.clear();
    for (dynamic_array<BaseRenderer*>& list : results.willRenderByType)
        list.clear();
    GatherJobData* job = NIMBO_NEW(GatherJobData, kMemTempJobAlloc);
    job->results = &results;
    for (int l = 0; l < kRendererListCount; ++l)
    {
        job->collected[l] = dynamic_array<BaseRenderer*>(kMemTempJobAlloc);
        job->wantsWillRenderObject[l] = dynamic_array<uint8_t>(kMemTempJobAlloc);
    }
    // One job index per renderer list, so GatherListJob's index is the list's own.
    SubmitParallelJobAfter(results.gatherFence, GatherListJob, job, kRendererListCount, results.cullingFences.fence,
                           CombineGatherJob);
}

void SendOnWillRenderObject(CullingResults& results)
{
    RendererScene* scene = results.scene;
    // A renderer destroyed by its script stays in the scene until the camera is done.
    if (scene != nullptr)
        scene->SetPreventAddRemove(true);
    // With the counter raised, a removal made by a script is queued and no node moves. Lowering it
    // doesn't carry out those removals; EndCameraRender does.
    for (BaseRenderer* renderer : results.willRenderObjects)
        renderer->SendWillRenderObject();
    if (scene != nullptr)
        scene->SetPreventAddRemove(false);
}

// The order matters: the culling-finished callbacks run first, so a renderer newly seen hears that
// it became visible before it hears that it will be rendered. Messages to single renderers come
// next, then the callbacks per type.
void InvokeCullingCallbacks(CullingResults& results, Camera* camera, const Matrix4x4f& worldToCamera)
{
    WaitForFence(results.cullingFences.fence);
    GetEngineEventCallbacks().cullingFinished.InvokeWithTwoArgs(
        static_cast<const VisibleIndexList*>(results.visibleLists),
        static_cast<const RendererList*>(results.parameters.renderers));
    // The gather job fills both will-render lists, so neither may be read before this.
    WaitForFence(results.gatherFence);
    SendOnWillRenderObject(results);
    for (int t = 0; t < kWillRenderTypeCount; ++t)
    {
        const dynamic_array<BaseRenderer*>& list = results.willRenderByType[t];
        if (!list.empty())
            GetEngineEventCallbacks().willRender[t].InvokeWithFourArgs(
                static_cast<BaseRenderer* const*>(list.data()), int(list.size()), camera, worldToCamera);
    }
}

void RegisterSceneVisibilityNotification()
{
    CullingFinishedCallback& callbacks = GetEngineEventCallbacks().cullingFinished;
    // Makes repeated calls harmless: a second registration would report each cull to the scene
    // twice.
    if (!callbacks.IsRegistered(NotifySceneVisible))
        callbacks.Register(NotifySceneVisible);
}

// Converts the visible renderers to render nodes at the end of the queue and returns how many were
// added.
int PrepareRenderNodeQueue(CullingResults& results, uint32_t flags, RenderNodeQueue& queue, int workerCount)
{
    results.SyncCullingJobs();
    // Only entries culled are read; entries added since stay after them.
    RendererList* lists = results.parameters.renderers;
    // Renderers added since CullScene can have made the intermediate arrays grow and move, so the
    // pointers are fetched again. The count stays as culled, which keeps the visible indices
    // valid.
    if (results.sceneIntermediate != nullptr)
    {
        lists[kSceneIntermediateRenderers].nodes = results.sceneIntermediate->GetNodes();
        lists[kSceneIntermediateRenderers].bounds = results.sceneIntermediate->GetBounds();
    }
    if (results.cameraIntermediate != nullptr)
    {
        lists[kCameraIntermediateRenderers].nodes = results.cameraIntermediate->GetNodes();
        lists[kCameraIntermediateRenderers].bounds = results.cameraIntermediate->GetBounds();
    }
    // The queue may already hold nodes: 40 before and 55 after gives a result of 15.
    const int before = queue.GetNodeCount();
    EndPrepareRenderNodeQueue(BeginPrepareRenderNodeQueue(queue, results.parameters.renderers, results.visibleLists,
                                                          results.lodData.data(), int(results.lodData.size()), flags,
                                                          workerCount));
    return queue.GetNodeCount() - before;
}

int PrepareRenderNodeQueue(CullingResults& results, uint32_t flags, RenderNodeQueue& queue)
{
    return PrepareRenderNodeQueue(results, flags, queue, GetWorkerThreadCount());
}
