#pragma once
// Node preparation: the per-renderer-type handler table, the context a type's add functions walk,
// the flattening steps a renderer's AddAsRenderNode takes (lighting fields, material lists) and
// the queue preparation from culled lists, partly on jobs (BeginPrepareRenderNodeQueue and
// EndPrepareRenderNodeQueue, in the cameras library). A job add function must not upload, update
// transform data or load objects: it hands such renderers to the main thread
// (DeferRendererToMainThread). Each job writes its own node range and its own allocator's pages.
// Header-inline apart from the queue preparation: the renderers below the cameras library make
// their nodes with it.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/JobWorkSplitting.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Rendering/RenderNodes/RendererSceneHooks.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/Material.h"

#include <cstdint>

struct RendererList;
struct VisibleIndexList;

enum RenderNodePrepareFlags : uint32_t
{
    kRenderNodePrepareProjectors = 1u << 0,       // append the render manager's projector nodes
    kRenderNodePrepareLighting = 1u << 1,         // the camera path sets it with the projectors
    kRenderNodePrepareShadowCastersOnly = 1u << 2, // only renderers whose shadow casting bits are set
};

// The renderer types the handler table has slots for.
constexpr int kRendererTypeHandlerCount = 16;
// Entries per preparation job, at least.
constexpr int kRenderNodeEntriesPerJob = 128;

// The LOD state of one LOD system for the render: masks and fades by LOD group index, as the
// camera's culling received them.
using RenderNodeLODData = LODDataArray;

// A visible renderer a job handed to the main thread: its list and position in that list.
struct RenderNodeDeferredEntry
{
    int32_t listIndex;
    int32_t visibleIndex;
};

// What a type's add function walks: the visible entries [visibleIndex, visibleEnd) of one list
// (scene-node indices into sceneNodes), the node slots it writes from nodes[writtenNodeCount] on,
// and its allocator.
struct RenderNodePreparationContext
{
    RenderNode* nodes = nullptr;
    int writtenNodeCount = 0;
    int visibleIndex = 0;
    int visibleEnd = 0;
    const int* visibleList = nullptr;
    const SceneNode* sceneNodes = nullptr;
    int listIndex = 0;
    NodeLinearAllocator* allocator = nullptr;
    // The queue the nodes belong to, on the main thread only (null on jobs).
    RenderNodeQueue* queue = nullptr;
    uint32_t flags = 0;
    const RenderNodeLODData* lodData = nullptr; // by LOD system index; null: no LOD
    int lodSystemCount = 0;
    // The type's per-preparation state (createJobState's result), or null.
    void* jobState = nullptr;
    // Where DeferRendererToMainThread appends; null on the main thread, which has no later pass.
    dynamic_array<RenderNodeDeferredEntry>* deferred = nullptr;

    const SceneNode& CurrentSceneNode() const { return sceneNodes[visibleList[visibleIndex]]; }
};

// Consumes a run of consecutive visible renderers of the function's type from the current
// position and stops at another type.
using RenderNodeAddFunction = void (*)(RenderNodePreparationContext& context);
using RenderNodeCreateJobState = void* (*)();
using RenderNodeDestroyJobState = void (*)(void* state);

struct RendererTypeHandlers
{
    RenderNodeCreateJobState createJobState = nullptr;
    RenderNodeDestroyJobState destroyJobState = nullptr;
    RenderNodeAddFunction addNodesMainThread = nullptr;
    RenderNodeAddFunction addNodesJob = nullptr;
};

inline RendererTypeHandlers* GetRendererTypeHandlers()
{
    static RendererTypeHandlers s_Table[kRendererTypeHandlerCount];
    return s_Table;
}

// At start-up, from the renderer type's class initialisation.
inline void RegisterRendererTypeHandlers(RendererType type, RenderNodeAddFunction addNodesMainThread,
                                         RenderNodeAddFunction addNodesJob,
                                         RenderNodeCreateJobState createJobState = nullptr,
                                         RenderNodeDestroyJobState destroyJobState = nullptr)
{
    if (static_cast<int>(type) >= kRendererTypeHandlerCount)
        return;
    RendererTypeHandlers& handlers = GetRendererTypeHandlers()[type];
    handlers.addNodesMainThread = addNodesMainThread;
    handlers.addNodesJob = addNodesJob;
    handlers.createJobState = createJobState;
    handlers.destroyJobState = destroyJobState;
}

// Records the context's current entry for the main thread.
inline void DeferRendererToMainThread(RenderNodePreparationContext& context)
{
    if (context.deferred != nullptr)
        context.deferred->push_back({context.listIndex, context.visibleIndex});
}

// The LOD fade of a scene node: for a node in a LOD group, from its own mask and its group's
// current mask and fade; 0 for every other node.
inline float GetNodeLODFade(const RenderNodePreparationContext& context, const SceneNode& node)
{
    if (context.lodData == nullptr || node.lodGroupIndex == 0 || node.lodMask == 0 ||
        node.lodSystemIndex >= context.lodSystemCount)
        return 0.0f;
    const RenderNodeLODData& lod = context.lodData[node.lodSystemIndex];
    if (node.lodGroupIndex >= lod.count)
        return 0.0f;
    return CalculateLODFade(node.lodMask, lod.masks[node.lodGroupIndex], lod.fades[node.lodGroupIndex]);
}

inline bool RenderNode::FillMaterials(BaseRenderer& renderer, NodeLinearAllocator& allocator, RenderNode& node,
                                      bool loadedOnly)
{
    const int count = renderer.GetMaterialCount();
    node.materials = nullptr;
    node.materialCount = 0;
    if (count <= 0)
        return true;
    RenderNodeMaterial* entries = allocator.Allocate<RenderNodeMaterial>(size_t(count));
    if (entries == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const InstanceID id = renderer.GetMaterial(i).GetInstanceID();
        SharedMaterialData* shared = nullptr;
        int32_t queue = -1;
        if (loadedOnly)
        {
            // A null reference takes the default material, which only the main thread may make.
            Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
            Material* material = object != nullptr && object->IsDerivedFrom(Material::s_TypeRecord)
                                     ? static_cast<Material*>(object)
                                     : nullptr;
            shared = material != nullptr ? material->GetSharedDataIfReady() : nullptr;
            if (shared == nullptr)
            {
                for (int j = 0; j < i; ++j)
                    if (entries[j].sharedMaterialData != nullptr)
                        entries[j].sharedMaterialData->Release(kMemMaterial);
                return false;
            }
            queue = material->GetCustomRenderQueue();
        }
        else
        {
            Material* material = renderer.GetMaterial(i);
            if (material != nullptr)
                queue = material->GetCustomRenderQueue();
            else
                material = Material::GetDefaultMaterial();
            shared = material != nullptr ? material->AcquireSharedData() : nullptr;
        }
        entries[i].sharedMaterialData = shared;
        entries[i].customRenderQueue = queue;
    }
    node.materials = entries;
    node.materialCount = count;
    return true;
}

inline void RenderNode::FillMaterials(BaseRenderer& renderer, NodeLinearAllocator& allocator, RenderNode& node)
{
    FillMaterials(renderer, allocator, node, false);
}

inline bool RenderNode::FillLoadedMaterials(BaseRenderer& renderer, NodeLinearAllocator& allocator, RenderNode& node)
{
    return FillMaterials(renderer, allocator, node, true);
}

// Drops the references a node took (its sheet and materials) and empties it, for a slot that
// gets no node after all.
inline void ClearRenderNode(RenderNode& node)
{
    if (node.rendererData.customProperties != nullptr)
        node.rendererData.customProperties->Release(kMemShader);
    for (int m = 0; node.materials != nullptr && m < node.materialCount; ++m)
        if (node.materials[m].sharedMaterialData != nullptr)
            node.materials[m].sharedMaterialData->Release(kMemMaterial);
    node = RenderNode();
}

// The render manager's projectors, until they exist: how many may add a node, and the call that
// lets each, in render-queue order, write one at the next index with the first job's allocator;
// it answers how many it wrote. Null: no projectors.
struct ProjectorNodeHooks
{
    int (*countProjectors)() = nullptr;
    int (*addProjectorNodes)(RenderNodeQueue& queue, int nextNodeIndex, NodeLinearAllocator& allocator) = nullptr;
};
inline ProjectorNodeHooks& GetProjectorNodeHooks()
{
    static ProjectorNodeHooks s_Hooks;
    return s_Hooks;
}

struct PrepareJobData;

// Cameras library. Begin: null when the visible lists are empty; else the jobs run (their count
// min(ceil(total / 128), 2 x workers + 2, 16), 1 without workers; workerCount -1 takes the job
// system's). End: the main-thread nodes, then the projector nodes; true when the queue holds a
// different number of nodes than at the begin (false for a null record).
PrepareJobData* BeginPrepareRenderNodeQueue(RenderNodeQueue& queue, const RendererList* lists,
                                            const VisibleIndexList* visible, const RenderNodeLODData* lodData,
                                            int lodSystemCount, uint32_t flags, int workerCount = -1);
bool EndPrepareRenderNodeQueue(PrepareJobData* data);
// The job count Begin takes for total visible renderers.
int ChooseRenderNodeJobCount(int total, int workerCount);
// Default main-thread add: BaseRenderer::AddAsRenderNode for each renderer with its LOD fade.
void AddRenderersMainThread(RenderNodePreparationContext& context);
