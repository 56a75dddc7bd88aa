// Queue preparation from culled lists: jobs make the nodes of the types that can be made off the
// main thread, one combine step closes the gaps between the jobs' ranges, and the main thread makes
// the rest, then the projector nodes. A lighting preparation also finds each probe-lit node's
// light-probe cell where the node is made; the main thread hands the cells back to the renderers.
#include "Runtime/Meshes/RenderNodePreparation.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightmapSettings.h"

#include <algorithm>
#include <cstring>
#include <new>

struct PrepareJob
{
    RenderNodePreparationContext context; // the walk's settings; written count per job
    NodeLinearAllocator allocator;
    dynamic_array<RenderNodeDeferredEntry> deferred{kMemTempJobAlloc};
    int blockStart = 0;
    int blockEnd = 0;
};

struct PrepareJobData
{
    RenderNodeQueue* queue = nullptr;
    const RendererList* lists = nullptr;
    const VisibleIndexList* visible = nullptr;
    const RenderNodeLODData* lodData = nullptr;
    int lodSystemCount = 0;
    uint32_t flags = 0;
    int nodeCountAtBegin = 0;
    int firstNode = 0;
    int total = 0;
    int jobCount = 0;
    // The scene's probes, when the nodes take their light-probe cell (lighting preparations with
    // a tetrahedralization); read only while the preparation runs.
    const LightProbes* probes = nullptr;
    void* jobStates[kRendererTypeHandlerCount] = {};
    PrepareJob jobs[kMaxJobsPerSplit];
    JobGroupFence fence;
};

namespace
{
RenderNodeAddFunction JobFunctionOf(const SceneNode& node)
{
    const RendererType type = node.renderer != nullptr ? node.renderer->GetRendererType() : kRendererNone;
    if (static_cast<int>(type) >= kRendererTypeHandlerCount)
        return nullptr;
    const RendererTypeHandlers& handlers = GetRendererTypeHandlers()[type];
    return handlers.addNodesMainThread != nullptr ? handlers.addNodesJob : nullptr;
}

void* JobStateOf(const PrepareJobData& data, const SceneNode& node)
{
    const RendererType type = node.renderer != nullptr ? node.renderer->GetRendererType() : kRendererNone;
    return static_cast<int>(type) < kRendererTypeHandlerCount ? data.jobStates[type] : nullptr;
}

// The light-probe cell of every probe-lit node in [nodes, nodes + count): the search starts from
// the renderer's stored cell, which the node carries. A fixed-probe node keeps its probe index.
void SampleNodeLightProbes(const LightProbes& probes, RenderNode* nodes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        RenderNode& node = nodes[i];
        const uint32_t flags = node.rendererData.rendererFlags;
        const uint32_t usage = (flags & kRendererLightProbeMask) >> kRendererLightProbeShift;
        if ((usage != 1 && usage != 2) || (flags & kRendererFixedLightProbeTet) != 0)
            continue;
        LightProbeSample& sample = node.lightProbeSample;
        int tetrahedron = sample.tetrahedronIndex;
        probes.GetTetrahedronWeights(node.probeLookupBounds.m_Center, tetrahedron, sample.weights, sample.t);
        sample.tetrahedronIndex = tetrahedron;
    }
}

// Walks the job's block across the five lists in order.
void PrepareNodesJob(void* userData, unsigned index)
{
    PrepareJobData& data = *static_cast<PrepareJobData*>(userData);
    PrepareJob& job = data.jobs[index];
    RenderNodePreparationContext& context = job.context;
    int listStart = 0;
    for (int l = 0; l < kRendererListCount; ++l)
    {
        const int count = data.visible[l].count;
        const int from = std::max(job.blockStart, listStart);
        const int to = std::min(job.blockEnd, listStart + count);
        listStart += count;
        if (from >= to)
            continue;
        context.listIndex = l;
        context.visibleList = data.visible[l].indices;
        context.sceneNodes = data.lists[l].nodes;
        context.visibleIndex = from - (listStart - count);
        context.visibleEnd = to - (listStart - count);
        while (context.visibleIndex < context.visibleEnd)
        {
            const SceneNode& node = context.CurrentSceneNode();
            const RenderNodeAddFunction add = JobFunctionOf(node);
            const int before = context.visibleIndex;
            if (add != nullptr)
            {
                context.jobState = JobStateOf(data, node);
                add(context);
            }
            if (context.visibleIndex == before)
            {
                // Nothing took the entry: it is made on the main thread.
                DeferRendererToMainThread(context);
                ++context.visibleIndex;
            }
        }
    }
    // The job's own nodes, before the combine step moves them.
    if (data.probes != nullptr)
        SampleNodeLightProbes(*data.probes, context.nodes, context.writtenNodeCount);
}

// Moves the nodes of jobs 1..n down behind job 0's, keeping order.
void CompactPreparedNodes(void* userData)
{
    PrepareJobData& data = *static_cast<PrepareJobData*>(userData);
    RenderNode* nodes = data.queue->GetNodes().data();
    int written = data.firstNode;
    for (int j = 0; j < data.jobCount; ++j)
    {
        const PrepareJob& job = data.jobs[j];
        const int from = data.firstNode + job.blockStart;
        if (from != written && job.context.writtenNodeCount > 0)
            std::memmove(static_cast<void*>(nodes + written), nodes + from,
                         sizeof(RenderNode) * size_t(job.context.writtenNodeCount));
        written += job.context.writtenNodeCount;
    }
    data.queue->SetPreparedCount(written);
}
} // namespace

int ChooseRenderNodeJobCount(int total, int workerCount)
{
    return ChooseJobCount(total, kRenderNodeEntriesPerJob, workerCount);
}

void AddRenderersMainThread(RenderNodePreparationContext& context)
{
    if (context.queue == nullptr)
        return;
    RenderNodeQueue& queue = *context.queue;
    for (; context.visibleIndex < context.visibleEnd; ++context.visibleIndex)
    {
        const SceneNode& node = context.CurrentSceneNode();
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr)
            continue;
        if ((context.flags & kRenderNodePrepareShadowCastersOnly) != 0 && renderer->GetShadowCastingMode() == 0)
            continue;
        RenderNodeAddRequest request;
        request.renderer = renderer;
        request.lodFade = GetNodeLODFade(context, node);
        request.nodeIndex = int(context.nodes - queue.GetNodes().data()) + context.writtenNodeCount;
        request.allocator = context.allocator;
        const int index = renderer->AddAsRenderNode(queue, request);
        if (index < 0)
            continue;
        ++context.writtenNodeCount;
        // Intermediate kinds made below the materials leave their one material to this layer.
        RenderNode& made = queue.GetNode(index);
        if (renderer->GetRendererType() == kRendererIntermediate && made.materials == nullptr)
            RenderNode::FillMaterials(*renderer, context.allocator != nullptr ? *context.allocator : queue.GetMainAllocator(), made);
    }
}

PrepareJobData* BeginPrepareRenderNodeQueue(RenderNodeQueue& queue, const RendererList* lists,
                                            const VisibleIndexList* visible, const RenderNodeLODData* lodData,
                                            int lodSystemCount, uint32_t flags, int workerCount)
{
    int total = 0;
    for (int l = 0; l < kRendererListCount; ++l)
        total += visible[l].count;
    if (total <= 0)
        return nullptr;
    auto* data = NIMBO_NEW(PrepareJobData, kMemTempJobAlloc);
    data->queue = &queue;
    data->lists = lists;
    data->visible = visible;
    data->lodData = lodData;
    data->lodSystemCount = lodSystemCount;
    data->flags = flags;
    data->total = total;
    data->nodeCountAtBegin = queue.GetNodeCount();
    if ((flags & kRenderNodePrepareLighting) != 0)
        if (const LightmapSettings* lightmaps = GetLightmapSettings(); lightmaps != nullptr && lightmaps->HasLightProbes())
            if (const LightProbes* probes = lightmaps->GetLightProbes(); probes != nullptr && probes->GetTetrahedraCount() > 0)
                data->probes = probes;
    for (int t = 0; t < kRendererTypeHandlerCount; ++t)
        if (GetRendererTypeHandlers()[t].createJobState != nullptr)
            data->jobStates[t] = GetRendererTypeHandlers()[t].createJobState();

    const int projectors = (flags & kRenderNodePrepareProjectors) != 0 && GetProjectorNodeHooks().countProjectors != nullptr
                               ? GetProjectorNodeHooks().countProjectors()
                               : 0;
    dynamic_array<RenderNode>& nodes = queue.GetNodes();
    nodes.reserve(nodes.size() + size_t(total) + size_t(projectors));
    data->firstNode = queue.Grow(total);

    JobBlockRange blocks[kMaxJobsPerSplit];
    data->jobCount = SplitIntoBlocks(
        blocks, total, ChooseRenderNodeJobCount(total, workerCount < 0 ? GetWorkerThreadCount() : workerCount));
    for (int j = 0; j < data->jobCount; ++j)
    {
        PrepareJob& job = data->jobs[j];
        job.blockStart = blocks[j].start;
        job.blockEnd = blocks[j].start + blocks[j].count;
        job.allocator.SetPageAllocator(queue.GetPageAllocator());
        RenderNodePreparationContext& context = job.context;
        context.nodes = nodes.data() + data->firstNode + job.blockStart;
        context.allocator = &job.allocator;
        context.flags = flags;
        context.lodData = lodData;
        context.lodSystemCount = lodSystemCount;
        context.deferred = &job.deferred;
    }
    SubmitParallelJob(data->fence, &PrepareNodesJob, data, data->jobCount, &CompactPreparedNodes);
    return data;
}

bool EndPrepareRenderNodeQueue(PrepareJobData* data)
{
    if (data == nullptr)
        return false;
    WaitForFence(data->fence);
    RenderNodeQueue& queue = *data->queue;
    int written = queue.GetPreparedCount();
    const int jobsWritten = written;
    // Room for every deferred renderer; what they do not fill is cut off below.
    int deferredCount = 0;
    for (int j = 0; j < data->jobCount; ++j)
        deferredCount += int(data->jobs[j].deferred.size());
    queue.GetNodes().resize(size_t(written + deferredCount));

    dynamic_array<int> indices(kMemTempJobAlloc);
    for (int j = 0; j < data->jobCount; ++j)
    {
        const dynamic_array<RenderNodeDeferredEntry>& deferred = data->jobs[j].deferred;
        for (int l = 0; l < kRendererListCount; ++l)
        {
            indices.clear();
            for (const RenderNodeDeferredEntry& entry : deferred)
                if (entry.listIndex == l)
                    indices.push_back(data->visible[l].indices[entry.visibleIndex]);
            if (indices.empty())
                continue;
            RenderNodePreparationContext context;
            context.nodes = queue.GetNodes().data() + written;
            context.visibleEnd = int(indices.size());
            context.visibleList = indices.data();
            context.sceneNodes = data->lists[l].nodes;
            context.listIndex = l;
            context.allocator = &data->jobs[j].allocator;
            context.queue = &queue;
            context.flags = data->flags;
            context.lodData = data->lodData;
            context.lodSystemCount = data->lodSystemCount;
            // Runs of one type through its main-thread function, or the default.
            while (context.visibleIndex < context.visibleEnd)
            {
                const SceneNode& node = context.CurrentSceneNode();
                const RendererType type = node.renderer != nullptr ? node.renderer->GetRendererType() : kRendererNone;
                const RendererTypeHandlers* handlers =
                    static_cast<int>(type) < kRendererTypeHandlerCount ? &GetRendererTypeHandlers()[type] : nullptr;
                const int before = context.visibleIndex;
                if (handlers != nullptr && handlers->addNodesMainThread != nullptr)
                {
                    context.jobState = data->jobStates[type];
                    handlers->addNodesMainThread(context);
                }
                if (context.visibleIndex != before)
                    continue;
                // The default consumes one renderer at a time here, so that a run of another
                // registered type after it still reaches its own function.
                const int end = context.visibleEnd;
                context.visibleEnd = context.visibleIndex + 1;
                AddRenderersMainThread(context);
                context.visibleEnd = end;
            }
            written += context.writtenNodeCount;
        }
    }
    queue.GetNodes().resize(size_t(written));
    queue.SetPreparedCount(written);
    if (data->probes != nullptr)
    {
        RenderNode* nodes = queue.GetNodes().data();
        SampleNodeLightProbes(*data->probes, nodes + jobsWritten, written - jobsWritten);
        // The cells found go back to the renderers here, on the main thread once every job is done:
        // the next search of each renderer starts where this one ended.
        for (int n = data->firstNode; n < written; ++n)
        {
            const RenderNode& node = nodes[n];
            const uint32_t flags = node.rendererData.rendererFlags;
            const uint32_t usage = (flags & kRendererLightProbeMask) >> kRendererLightProbeShift;
            if (node.renderer != nullptr && (usage == 1 || usage == 2) && (flags & kRendererFixedLightProbeTet) == 0)
                node.renderer->GetRendererDataWritable().lightProbeTetIndex = node.lightProbeSample.tetrahedronIndex;
        }
    }

    int custom = 0;
    const ProjectorNodeHooks& projectors = GetProjectorNodeHooks();
    if ((data->flags & kRenderNodePrepareProjectors) != 0 && projectors.addProjectorNodes != nullptr &&
        projectors.countProjectors != nullptr)
    {
        queue.GetNodes().resize(size_t(written + projectors.countProjectors()));
        custom = projectors.addProjectorNodes(queue, written, data->jobs[0].allocator);
    }
    queue.SetCustomCount(custom);
    queue.GetNodes().resize(size_t(written + custom));

    for (int t = 0; t < kRendererTypeHandlerCount; ++t)
        if (data->jobStates[t] != nullptr && GetRendererTypeHandlers()[t].destroyJobState != nullptr)
            GetRendererTypeHandlers()[t].destroyJobState(data->jobStates[t]);
    const bool changed = queue.GetNodeCount() != data->nodeCountAtBegin;
    NIMBO_DELETE(data, kMemTempJobAlloc);
    return changed;
}
