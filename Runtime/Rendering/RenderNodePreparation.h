#pragma once
// Stand-in of the render-node builder of the cameras and culling subsystem, until that subsystem
// exists: the per-renderer-type table of node-preparation functions, the context they walk, and
// the least builder that runs the job functions over the visible list on the job system, then the
// main-thread functions over the renderers the jobs deferred. A job function must not upload,
// update transform data or load objects: it defers such renderers (RenderNodeBuilder::DeferRenderer).
// Each job writes its own node range and its own data pages; the queue adopts the pages and closes
// the gaps afterwards. Call the builder from the main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/JobWorkSplitting.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Meshes/RendererSceneHooks.h"
#include "Runtime/Rendering/RenderNode.h"

#include <algorithm>
#include <memory>
#include <vector>

enum RenderNodePreparationFlags : uint32_t
{
    kRenderNodePrepareLighting = 1u << 1,
    kRenderNodePrepareShadowCastersOnly = 1u << 2,
};

// The LOD state of one LOD system for the render: masks and fades by LOD group index.
struct RenderNodeLODData
{
    const uint32_t* masks = nullptr;
    const float* fades = nullptr;
    int count = 0;
};

struct RenderNodePreparationContext
{
    RenderNode* nodes = nullptr;   // this walk's node range
    int writtenNodeCount = 0;
    int visibleIndex = 0;          // the current position in the visible list
    int visibleEnd = 0;            // one past this walk's last entry
    const int* visibleList = nullptr; // scene-node indices
    const SceneNode* sceneNodes = nullptr;
    RenderNodeDataPages* dataPages = nullptr;
    uint32_t flags = 0;
    const RenderNodeLODData* lodData = nullptr; // by LOD system index; null: no LOD
    int lodSystemCount = 0;
    const void* lightProbeData = nullptr;
    // Where RenderNodeBuilder::DeferRenderer appends; null in the main-thread pass, which has no
    // later pass to hand a renderer to.
    dynamic_array<int>* deferred = nullptr;

    const SceneNode& CurrentSceneNode() const { return sceneNodes[visibleList[visibleIndex]]; }
};

using RenderNodePreparationFunction = void (*)(RenderNodePreparationContext& context);

struct RenderNodePreparationRecord
{
    RenderNodePreparationFunction mainThread = nullptr;
    RenderNodePreparationFunction job = nullptr;
    uint32_t reserved[2] = {};
};

inline RenderNodePreparationRecord* GetRenderNodePreparationTable()
{
    static RenderNodePreparationRecord s_Table[kRendererTypeCount];
    return s_Table;
}

inline void RegisterRenderNodePreparation(RendererType type, RenderNodePreparationFunction mainThread,
                                          RenderNodePreparationFunction job, uint32_t reserved0, uint32_t reserved1)
{
    if (static_cast<int>(type) >= kRendererTypeCount)
        return;
    RenderNodePreparationRecord& record = GetRenderNodePreparationTable()[type];
    record.mainThread = mainThread;
    record.job = job;
    record.reserved[0] = reserved0;
    record.reserved[1] = reserved1;
}

// The LOD fade of a scene node: non-zero only for a node in a LOD group whose mask meets the
// group's current LOD.
inline float GetSceneNodeLODFade(const RenderNodePreparationContext& context, const SceneNode& node)
{
    if (context.lodData == nullptr || node.lodGroupIndex == 0 || node.lodMask == 0 ||
        node.lodSystemIndex >= context.lodSystemCount)
        return 0.0f;
    const RenderNodeLODData& lod = context.lodData[node.lodSystemIndex];
    if (node.lodGroupIndex >= lod.count || (lod.masks[node.lodGroupIndex] & node.lodMask) == 0)
        return 0.0f;
    return lod.fades[node.lodGroupIndex];
}

class RenderNodeBuilder
{
public:
    static constexpr int kEntriesPerJob = 128;

    // min(ceil(count / 128), 2 x workers + 2, 16); 1 without workers.
    static int ChooseJobCount(int visibleCount, int workerCount)
    {
        return ::ChooseJobCount(visibleCount, kEntriesPerJob, workerCount);
    }

    // Appends the context's current visible entry to the deferred list.
    static void DeferRenderer(RenderNodePreparationContext& context)
    {
        if (context.deferred != nullptr)
            context.deferred->push_back(context.visibleList[context.visibleIndex]);
    }

    // Builds the nodes of the visible scene nodes into the queue and answers how many it wrote.
    static int Build(RenderNodeQueue& queue, const SceneNode* sceneNodes, const int* visible, int visibleCount,
                     uint32_t flags, const RenderNodeLODData* lodData = nullptr, int lodSystemCount = 0,
                     const void* lightProbeData = nullptr, int workerCount = -1)
    {
        if (visibleCount <= 0)
            return 0;
        const int first = queue.Grow(visibleCount);
        JobBlockRange blocks[kMaxJobsPerSplit];
        const int jobCount = SplitIntoBlocks(
            blocks, visibleCount, ChooseJobCount(visibleCount, workerCount < 0 ? GetWorkerThreadCount() : workerCount));
        std::vector<Job> jobs(static_cast<size_t>(jobCount));
        for (int j = 0; j < jobCount; ++j)
        {
            Job& job = jobs[size_t(j)];
            RenderNodePreparationContext& context = job.context;
            context.visibleIndex = blocks[j].start;
            context.visibleEnd = blocks[j].start + blocks[j].count;
            context.nodes = &queue.GetNode(first + context.visibleIndex);
            context.visibleList = visible;
            context.sceneNodes = sceneNodes;
            context.dataPages = &job.pages;
            context.flags = flags;
            context.lodData = lodData;
            context.lodSystemCount = lodSystemCount;
            context.lightProbeData = lightProbeData;
            context.deferred = &job.deferred;
            job.firstNode = first + context.visibleIndex;
        }
        JobGroupFence fence;
        SubmitParallelJob(fence, &RunJob, jobs.data(), jobCount, nullptr);
        WaitForFence(fence);

        // Close the gaps the jobs left, adopt their pages and gather the deferred renderers.
        int written = first;
        dynamic_array<int> deferred(kMemTempAlloc);
        for (Job& job : jobs)
        {
            queue.MoveNodes(written, job.firstNode, job.context.writtenNodeCount);
            written += job.context.writtenNodeCount;
            queue.GetDataPages().Adopt(job.pages);
            for (int entry : job.deferred)
                deferred.push_back(entry);
        }
        queue.Truncate(written + int(deferred.size()));

        if (!deferred.empty())
        {
            RenderNodePreparationContext context;
            context.nodes = &queue.GetNode(written);
            context.visibleEnd = int(deferred.size());
            context.visibleList = deferred.data();
            context.sceneNodes = sceneNodes;
            context.dataPages = &queue.GetDataPages();
            context.flags = flags;
            context.lodData = lodData;
            context.lodSystemCount = lodSystemCount;
            context.lightProbeData = lightProbeData;
            Walk(context, &queue, written, false);
            written += context.writtenNodeCount;
        }
        queue.Truncate(written);
        return written - first;
    }

private:
    struct Job
    {
        RenderNodePreparationContext context;
        RenderNodeDataPages pages;
        dynamic_array<int> deferred{kMemTempJobAlloc};
        int firstNode = 0;
    };

    static void RunJob(void* data, unsigned index)
    {
        Job& job = static_cast<Job*>(data)[index];
        Walk(job.context, nullptr, 0, true);
    }

    // Each type's function walks the entries of its type from the current position and stops at
    // another type; a type without a function is deferred from a job and flattened generically on
    // the main thread.
    static void Walk(RenderNodePreparationContext& context, RenderNodeQueue* queue, int firstNode, bool onJob)
    {
        while (context.visibleIndex < context.visibleEnd)
        {
            const SceneNode& node = context.CurrentSceneNode();
            const RendererType type = node.renderer != nullptr ? node.renderer->GetRendererType() : kRendererNone;
            const RenderNodePreparationRecord& record = GetRenderNodePreparationTable()[type];
            const RenderNodePreparationFunction function = onJob ? record.job : record.mainThread;
            const int before = context.visibleIndex;
            if (function != nullptr)
                function(context);
            if (context.visibleIndex != before)
                continue;
            // Nothing took the entry: the generic flattening, which only the main thread runs.
            if (onJob)
                DeferRenderer(context);
            else if (node.renderer != nullptr && queue != nullptr &&
                     ((context.flags & kRenderNodePrepareShadowCastersOnly) == 0 ||
                      node.renderer->GetShadowCastingMode() != 0))
            {
                RenderNodeInfo info;
                info.nodeIndex = firstNode + context.writtenNodeCount;
                info.lodFade = GetSceneNodeLODFade(context, node);
                if (node.renderer->AddAsRenderNode(*queue, info) >= 0)
                    ++context.writtenNodeCount;
            }
            ++context.visibleIndex;
        }
    }
};
