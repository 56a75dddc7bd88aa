/*
 * Fills the plane inputs of a cull and manages the lifetime of what a cull produces. Visible index
 * lists are raw blocks of temporary job memory with no destructor of their own, so the results
 * free them by hand. The destructor first waits on the culling fences and then releases, because
 * jobs may still use that storage.
 */
#include "Runtime/Rendering/CullingResults.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"
#include "Runtime/Rendering/ShadowCullData.h"

#include <algorithm>

void SetCullingPlanes(CullingParameters& parameters, const LODParameters& lod, uint32_t cullingMask,
                      const Plane* planes, int planeCount)
{
    parameters.lodParameters = lod;
    // A count outside 0 to 10 is clamped: 12 planes keep the first 10, and a negative count copies
    // nothing.
    const int count = std::clamp(planeCount, 0, kMaxCullingPlanes);
    std::copy_n(planes, count, parameters.planes);
    parameters.planeCount = count;
    parameters.cullingMask = cullingMask;
    // Regroups the stored copy, so it has to follow the copy and use the clamped count.
    parameters.simdPlaneCount = PrepareOptimizedPlanes(parameters.planes, count, parameters.simdPlanes);
    parameters.layerCullMode = kLayerCullNone;
}

void VisibleIndexList::Allocate(int newCapacity)
{
    // The old block goes first, so a filled list can be allocated again; the new entries hold no
    // values until something writes them.
    Free();
    if (newCapacity > 0)
        indices = static_cast<int*>(NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(int) * size_t(newCapacity), 16));
    capacity = newCapacity > 0 ? newCapacity : 0;
    count = 0;
}

void VisibleIndexList::Free()
{
    if (indices != nullptr)
        NIMBO_FREE(kMemTempJobAlloc, indices);
    // Clearing the pointer makes a second Free do nothing.
    indices = nullptr;
    count = capacity = 0;
}

SharedSceneRenderData::SharedSceneRenderData() : SharedObject(kMemTempJobAlloc) {}

CullingResults::CullingResults() = default;

CullingResults::~CullingResults()
{
    SyncCullingJobs();
    if (sharedRenderData != nullptr)
        sharedRenderData->Release(kMemTempJobAlloc);
    // List 0 keeps its own storage: the visibility only writes into it.
    if (occlusionVisibility != nullptr)
        if (OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface())
            occlusion->DestroyOcclusionVisibility(occlusionVisibility, false, kMemTempJobAlloc);
    for (VisibleIndexList& list : visibleLists)
        list.Free();
    visibleLights.Clear();
    for (LightShadowCullRecord* record : shadowCullRecords)
    {
        for (VisibleIndexList& list : record->lists)
            list.Free();
        if (record->occlusionQuery != nullptr)
            if (OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface())
                occlusion->DestroyOcclusionQuery(record->occlusionQuery);
        NIMBO_DELETE(record, kMemTempJobAlloc);
    }
    NIMBO_DELETE(shadowCullData, kMemTempJobAlloc);
}

void CullingResults::SyncCullingJobs()
{
    WaitForFence(occlusionFence);
    WaitForFence(cullingFences.fence);
    WaitForFence(gatherFence);
    WaitForFence(shadowReceiversFence);
    // A record's lists and occlusion query may be freed after both of its own fences have passed.
    for (LightShadowCullRecord* record : shadowCullRecords)
    {
        WaitForFence(record->occlusionFence);
        WaitForFence(record->fences.fence);
    }
    // The light-list jobs read the node queue and the visible lights.
    if (sharedRenderData != nullptr)
        WaitForFence(sharedRenderData->forwardLightsFence);
}

SharedSceneRenderData& CullingResults::GetSharedSceneRenderData()
{
    if (sharedRenderData == nullptr)
        sharedRenderData = NIMBO_NEW(SharedSceneRenderData, kMemTempJobAlloc);
    return *sharedRenderData;
}
