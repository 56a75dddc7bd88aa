#pragma once
// Node preparation over one flat visible list, for tests and benchmarks that make scene nodes by
// hand: the list stands as the dynamic renderers' list of otherwise empty culling results.
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Meshes/RenderNodePreparation.h"

// Answers the number of nodes made; workerCount -1 takes the job system's.
inline int PrepareNodesOfList(RenderNodeQueue& queue, const SceneNode* nodes, const int* visible, int count,
                              uint32_t flags, int workerCount = -1)
{
    RendererList lists[kRendererListCount];
    VisibleIndexList visibleLists[kRendererListCount];
    lists[kDynamicRenderers].nodes = nodes;
    lists[kDynamicRenderers].count = count;
    visibleLists[kDynamicRenderers].indices = const_cast<int*>(visible);
    visibleLists[kDynamicRenderers].count = count;
    const int before = queue.GetNodeCount();
    EndPrepareRenderNodeQueue(
        BeginPrepareRenderNodeQueue(queue, lists, visibleLists, nullptr, 0, flags, workerCount));
    return queue.GetNodeCount() - before;
}
