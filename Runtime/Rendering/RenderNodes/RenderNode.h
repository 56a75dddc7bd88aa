#pragma once
// Render nodes: a visible renderer flattened for one camera render (its data block, sort and
// lighting fields, material list and draw callbacks), so that sorting, batching and drawing never
// touch the renderer again and may run on worker threads; the queue that owns a render's nodes
// with the pages their per-node data lives in; and the transient renderers the device layer adds
// (the intermediate renderer base and the lists a camera or the frame keeps them in). Header-only:
// the device layer's batched draws and command buffers, below the cameras subsystem, fill and read
// nodes. The queue is used from one thread at a time, except that node-preparation jobs each write
// their own node range and their own allocator's pages.
#include "Platform/Host/StandIns.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/PageAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RenderNodes/RendererSceneHooks.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

class RenderNodeQueue;
class ShaderPropertySheet;
struct RenderNode;

// Drops what the node's payload references, when the queue goes.
using RenderNodeCleanupCallback = void (*)(RenderNodeQueue& queue, int nodeIndex);
// Draws one node after a pass was applied: the queue, the node's index, the pass's vertex
// channels and the sub-mesh to draw.
using RenderNodeDrawCallback = void (*)(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels,
                                        int subMesh);
// One entry of a batched draw: the node and the sub-mesh drawn.
struct RenderNodeBatchEntry
{
    int32_t nodeIndex;
    int32_t subMeshIndex;
};
using RenderNodeDrawBatchedCallback = void (*)(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries,
                                               int count, const uint32_t* channels);

// The node's batching flags word, apart from the renderer flags.
enum RenderNodeBatchingFlags : uint32_t
{
    kRenderNodeBatchMergeable = 1 << 0, // may join a run of batched draws
    kRenderNodeBatchInstanced = 1 << 1, // may be drawn instanced
};

// Bits of a node's transform type.
enum TransformTypeFlags : uint32_t
{
    kTransformUniformScale = 1 << 0,
    kTransformNonUniformScale = 1 << 1,
    kTransformMirror = 1 << 2, // odd negative scale: front faces flip
};

// What a node's payload begins with (the node's kind word): kind 1 a mesh payload with its
// optional additional vertex stream, kinds above 8 a mesh payload alone; other kinds carry no mesh.
enum RenderNodePayloadKind : int32_t
{
    kRenderNodePayloadNone = 0,
    kRenderNodePayloadMesh = 1,
    kRenderNodePayloadMeshOnly = 9,
};

// One material slot of a node: the material's shared data (one reference held, released with
// the queue under the material label; held as its shared-object base, since the device layer
// below the materials reads nodes) and its custom render queue (-1: the shader's).
struct RenderNodeMaterial
{
    SharedObject* sharedMaterialData;
    int32_t customRenderQueue;
};

// The light-probe interpolation of a node: the four tetrahedron weights and t, and the
// tetrahedron found (or the fixed probe index).
struct LightProbeSample
{
    float weights[4];
    float t;
    int32_t tetrahedronIndex;
};

struct RenderNode
{
    // Copied from the renderer; its flags word is the node's flags.
    RendererData rendererData;
    // 0 for renderer nodes; a projector's node sets 1 and keeps its render queue in the layer.
    uint32_t callbackNode;
    int32_t layer;
    int32_t materialCount;
    // Owned by the renderer type: mesh renderers keep their mesh's key (equal keys: same mesh).
    uintptr_t meshKey;
    float lodFade;
    float lodFadeUnused; // cleared when the node is made
    // Added to the node's sorting distance (particle renderers set it; 0 for the others).
    float sortingFudge;
    // The custom property sheet's two identity words (its hash and layout hash; 0 without one).
    uint32_t customPropertiesHash;
    uint32_t customPropertiesLayoutHash;
    int16_t lightProbeProxyVolumeIndex;
    // Compared last when sorting; canvas batches copy their sort order here.
    int16_t subOrder;
    int16_t reflectionProbeIndices[2];
    AABB probeLookupBounds;
    LightProbeSample lightProbeSample;
    // materialCount entries in the queue's pages, or null.
    const RenderNodeMaterial* materials;
    // Type-specific payload (mesh rendering data for mesh nodes), in the queue's pages.
    void* payload;
    RenderNodeDrawCallback drawCallback;
    RenderNodeDrawCallback secondDrawCallback;
    RenderNodeDrawBatchedCallback batchedDrawCallback;
    RenderNodeCleanupCallback cleanupCallback;
    int32_t payloadKind;
    // Only for component renderers (types 0-8), else 0.
    int32_t rendererInstanceID;
    BaseRenderer* renderer;

    // Filled by the producers that need them: the batching flags, the mesh renderer's node flags,
    // the combined mesh of a static batch (0: none), the sub-mesh range a command buffer's node
    // covers (count 0: not given) and the custom properties prepared for the device (one
    // reference held), or null.
    uint32_t batchingFlags;
    uint32_t nodeFlags;
    int32_t staticBatchIndex;
    int32_t subMeshIndex;
    int32_t subMeshCount;
    ShaderPropertySheet* sharedProperties;

    const Matrix4x4f& GetWorldMatrix() const { return rendererData.worldMatrix; }
    const AABB& GetWorldAABB() const { return rendererData.worldAABB; }
    uint32_t GetTransformType() const { return rendererData.transformType; }
    ShaderPropertySheet* GetCustomProperties() const { return rendererData.customProperties; }

    // RendererData, the sheet's identity words and reference, layer, LOD fade, instance id and
    // renderer; clears the words a producer sets; no proxy volume nor reflection probe yet.
    static void CopyRendererData(BaseRenderer& renderer, float lodFade, RenderNode& node);
    // Probe-lit: not lightmapped at all (both indices 0xFFFE or 0xFFFF) and either a light probe
    // usage with probe cells present (withTetrahedra) or the fixed-probe bit with probes present.
    static bool UsesLightProbes(const RenderNode& node, bool withTetrahedra, bool present)
    {
        const uint32_t flags = node.rendererData.rendererFlags;
        if (node.rendererData.lightmapIndex[0] < 0xFFFE || node.rendererData.lightmapIndex[1] < 0xFFFE)
            return false;
        return (((flags & kRendererLightProbeMask) >> kRendererLightProbeShift) != 0 && withTetrahedra) ||
               ((flags & kRendererFixedLightProbeTet) != 0 && present);
    }
    // Defined with the node preparation (RenderNodePreparation.h), above the materials: the
    // lighting fields, and the material list resolved on the main thread (loading a material,
    // the default one for a missing one) or, on a job, from loaded materials only (false, with
    // nothing held, when one is not ready).
    static void SetupLighting(BaseRenderer& renderer, RenderNode& node);
    static void FillMaterials(BaseRenderer& renderer, NodeLinearAllocator& allocator, RenderNode& node);
    static bool FillLoadedMaterials(BaseRenderer& renderer, NodeLinearAllocator& allocator, RenderNode& node);

private:
    static bool FillMaterials(BaseRenderer& renderer, NodeLinearAllocator& allocator, RenderNode& node,
                              bool loadedOnly);
};
static_assert(std::is_trivially_copyable_v<RenderNode>, "nodes are plain records moved as bytes");
static_assert(offsetof(RenderNode, rendererData) == 0, "the renderer data block starts the node");

inline void RenderNode::CopyRendererData(BaseRenderer& renderer, float lodFade, RenderNode& node)
{
    std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
    node.rendererData = renderer.GetRendererData();
    if (ShaderPropertySheet* sheet = node.rendererData.customProperties)
    {
        sheet->AddRef();
        node.customPropertiesHash = sheet->GetHash();
        node.customPropertiesLayoutHash = sheet->GetLayoutHash();
    }
    node.layer = static_cast<int32_t>(renderer.GetLayer());
    node.lodFade = lodFade;
    node.rendererInstanceID = renderer.GetRendererType() > kRendererBillboard ? 0 : renderer.GetRendererInstanceID();
    node.renderer = &renderer;
    node.lightProbeProxyVolumeIndex = -1;
    node.reflectionProbeIndices[0] = -1;
    node.reflectionProbeIndices[1] = -1;
    node.lightProbeSample.tetrahedronIndex = -1;
}

// One producer's bump allocator over the queue's page allocator: per-node data (material lists,
// payloads) that stays put until the queue goes and is never freed one by one. One thread at a
// time; each preparation job has its own.
class NodeLinearAllocator
{
public:
    static constexpr size_t kPageSize = PageAllocator::kDefaultPageSize;

    NodeLinearAllocator() = default;
    explicit NodeLinearAllocator(PageAllocator& pages) { m_Chain.allocator = &pages; }
    void SetPageAllocator(PageAllocator& pages) { m_Chain = PageChain(); m_Chain.allocator = &pages; }

    // A new page of max(bytes, 32 KB) when the current one is full; null when the page
    // allocator has none left (it logs that).
    void* Allocate(size_t bytes, size_t alignment = 16)
    {
        size_t offset = (m_Chain.used + alignment - 1) & ~(alignment - 1);
        if (m_Chain.page == nullptr || offset + bytes > m_Chain.pageSize)
        {
            if (m_Chain.allocator == nullptr || !m_Chain.StartNewPage(bytes > kPageSize ? bytes : kPageSize))
                return nullptr;
            offset = 0;
        }
        m_Chain.used = offset + bytes;
        return static_cast<std::byte*>(m_Chain.page) + offset;
    }
    template <typename T>
    T* Allocate(size_t count = 1)
    {
        return static_cast<T*>(Allocate(sizeof(T) * count, alignof(T) > 4 ? alignof(T) : 4));
    }

private:
    PageChain m_Chain;
};

class RenderNodeQueue
{
public:
    static constexpr size_t kPageSize = NodeLinearAllocator::kPageSize;

    explicit RenderNodeQueue(MemoryLabel label = kMemTempJobAlloc)
        : m_Nodes(label), m_PageAllocator("RenderNodeQueue", label), m_MainAllocator(m_PageAllocator)
    {
    }
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;
    // Runs every node's cleanup callback once, drops the references the nodes hold, then frees
    // the array and the pages.
    ~RenderNodeQueue()
    {
        for (int i = 0; i < GetNodeCount(); ++i)
        {
            if (m_Nodes[size_t(i)].cleanupCallback != nullptr)
                m_Nodes[size_t(i)].cleanupCallback(*this, i);
            const RenderNode& node = m_Nodes[size_t(i)];
            if (node.rendererData.customProperties != nullptr)
                node.rendererData.customProperties->Release(kMemShader);
            for (int m = 0; node.materials != nullptr && m < node.materialCount; ++m)
                if (node.materials[m].sharedMaterialData != nullptr)
                    node.materials[m].sharedMaterialData->Release(kMemMaterial);
        }
        m_Nodes.clear_dealloc();
        m_PageAllocator.ReleaseAll();
    }

    // Appends count empty (all-zero) nodes and answers the index of the first.
    int Grow(int count)
    {
        const int first = GetNodeCount();
        if (count > 0)
        {
            // Nodes added one at a time (a renderer flattened without a reserved index) must not
            // move the whole array each time: the capacity at least doubles, as a push does.
            const size_t wanted = m_Nodes.size() + size_t(count);
            if (wanted > m_Nodes.capacity())
                m_Nodes.reserve(std::max(wanted, size_t(m_Nodes.capacity()) * 2));
            m_Nodes.resize(wanted);
        }
        return first;
    }
    int Add() { return Grow(1); }
    RenderNode& GetNode(int index) { return m_Nodes[size_t(index)]; }
    const RenderNode& GetNode(int index) const { return m_Nodes[size_t(index)]; }
    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    dynamic_array<RenderNode>& GetNodes() { return m_Nodes; }

    // Nodes made by preparation, and the projector nodes after them; their sum is the node count
    // preparation leaves.
    int GetPreparedCount() const { return m_PreparedCount; }
    int GetCustomCount() const { return m_CustomCount; }
    void SetPreparedCount(int count) { m_PreparedCount = count; }
    void SetCustomCount(int count) { m_CustomCount = count; }

    PageAllocator& GetPageAllocator() { return m_PageAllocator; }
    // The allocator of nodes made on the main thread outside the preparation jobs.
    NodeLinearAllocator& GetMainAllocator() { return m_MainAllocator; }
    int GetPageCount() const { return m_PageAllocator.GetPageCount(); }

private:
    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_PageAllocator;
    NodeLinearAllocator m_MainAllocator;
    int m_PreparedCount = 0;
    int m_CustomCount = 0;
};

// A renderer that is no component: one draw request (an immediate mesh draw, a canvas batch, an
// instanced draw) living for one camera render or one frame, culled and drawn like a component
// renderer. It carries one material for every slot, a layer and an optional sheet of its own;
// its matrix never changes, so its bounds are computed once. Kinds write their own nodes
// (FlattenToRenderNode, then their payload and callbacks). Main thread only.
class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer() : BaseRenderer(kRendererIntermediate) {}
    ~IntermediateRenderer() override
    {
        SetCustomProperties(nullptr);
        if (m_OwnProperties != nullptr)
            m_OwnProperties->Release(kMemShader);
    }

    // A layer outside 0..31 becomes 0. Marks the renderer visible and its transform data current.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t materialInstanceID, int layer,
                    int shadowCastingMode, bool receiveShadows)
    {
        RendererData& data = m_RendererData;
        data.worldMatrix = data.prevWorldMatrix = matrix;
        data.transformType = static_cast<uint32_t>(ClassifyMatrixScale(matrix, 1e-05f));
        data.localAABB = localBounds;
        TransformAABB(localBounds, matrix, data.worldAABB);
        m_MaterialInstanceID = materialInstanceID;
        m_Layer = layer >= 0 && layer <= 31 ? layer : 0;
        SetShadowCastingMode(shadowCastingMode);
        SetReceiveShadows(receiveShadows);
        // Light probes only when the caller asks for them.
        SetLightProbeUsage(0);
        RendererBecameVisible();
        ClearDirtyBytes();
    }

    uint32_t GetLayer() const override { return static_cast<uint32_t>(m_Layer); }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>::FromInstanceID(m_MaterialInstanceID); }
    // The matrix is fixed at creation.
    void UpdateTransformInfo() override {}

    int32_t GetMaterialInstanceID() const { return m_MaterialInstanceID; }
    const Matrix4x4f& GetMatrix() const { return m_RendererData.worldMatrix; }
    const AABB& GetLocalAABB() const { return m_RendererData.localAABB; }

    ShaderPropertySheet* GetCustomProperties() const { return m_RendererData.customProperties; }
    // Holds one reference on the sheet (null: none), dropping the one on the previous sheet.
    void SetCustomProperties(ShaderPropertySheet* sheet)
    {
        ShaderPropertySheet*& current = m_RendererData.customProperties;
        if (sheet == current)
            return;
        if (current != nullptr)
            current->Release(kMemShader);
        current = sheet;
        if (sheet != nullptr)
            sheet->AddRef();
    }
    // The block (its hash computed by the caller) is copied into the renderer's own sheet unless
    // that already holds a block of the same hash; the own sheet becomes the custom properties.
    // Two renderers given blocks of equal hash thus still keep a sheet each.
    void SetPropertyBlock(const ShaderPropertySheet& block)
    {
        if (m_OwnProperties == nullptr || m_OwnProperties->GetHash() != block.GetHash())
        {
            MakePropertiesUnique();
            m_OwnProperties->CopyFrom(block);
            m_OwnProperties->ComputeHash();
        }
        SetCustomProperties(m_OwnProperties);
    }
    // The own sheet, private to this renderer (made when there is none).
    ShaderPropertySheet& GetWritableProperties()
    {
        MakePropertiesUnique();
        return *m_OwnProperties;
    }

    // Fills the node at the request's index (appended when it has none) from the renderer data:
    // the sheet's reference and identity, layer, lighting fields; no material list, payload or
    // callbacks. Defined with the node preparation (RenderNodePreparation.h). A kind that leaves
    // the material list empty gets it filled by the cameras' node preparation.
    int FlattenToRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request);
protected:
    void MakePropertiesUnique()
    {
        if (m_OwnProperties == nullptr)
            m_OwnProperties = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
        else if (m_OwnProperties->GetRefCount() != 1)
        {
            ShaderPropertySheet* copy = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader, *m_OwnProperties);
            const bool wasCustom = m_RendererData.customProperties == m_OwnProperties;
            if (wasCustom)
                SetCustomProperties(copy);
            m_OwnProperties->Release(kMemShader);
            m_OwnProperties = copy;
        }
    }

private:
    int32_t m_MaterialInstanceID = 0;
    ShaderPropertySheet* m_OwnProperties = nullptr;
    int m_Layer = 0;
};

// The intermediate renderers of one camera (drawn by that camera only) or of the frame (drawn by
// every camera): scene nodes and their world bounds in two parallel arrays, which culling reads
// as renderer lists. The list owns its renderers: clearing destroys them.
class IntermediateRenderers
{
public:
    IntermediateRenderers() = default;
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;
    ~IntermediateRenderers() { Clear(); }

    void Add(IntermediateRenderer* renderer)
    {
        if (renderer == nullptr)
            return;
        SceneNode node;
        node.renderer = renderer;
        node.layer = renderer->GetLayer();
        node.staticIndex = -1;
        m_Nodes.push_back(node);
        m_Bounds.push_back(renderer->GetWorldAABB());
    }
    int GetCount() const { return static_cast<int>(m_Nodes.size()); }
    IntermediateRenderer* Get(int index) const { return static_cast<IntermediateRenderer*>(m_Nodes[size_t(index)].renderer); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    // Destroys the renderers from start on.
    void Clear(int start = 0)
    {
        start = std::max(start, 0);
        for (size_t i = size_t(start); i < m_Nodes.size(); ++i)
            delete m_Nodes[i].renderer;
        if (size_t(start) < m_Nodes.size())
        {
            m_Nodes.resize(size_t(start));
            m_Bounds.resize(size_t(start));
        }
    }

private:
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
};

// The scene-wide list (the renderer scene empties it after each frame).
inline IntermediateRenderers& GetGlobalIntermediateRenderers()
{
    static IntermediateRenderers s_Renderers;
    return s_Renderers;
}

class Camera;
class Object;
class RenderTexture;
class Texture;


// The reflection probes live above this library; they install the anchor lookup: true, with the
// probe's slot and importance, when the anchor carries a cube probe that has a slot this frame.
struct ReflectionProbeAnchorHooks
{
    bool (*anchorProbe)(Transform& anchor, int16_t& slot, int16_t& importance) = nullptr;
};
inline ReflectionProbeAnchorHooks& GetReflectionProbeAnchorHooks()
{
    static ReflectionProbeAnchorHooks s_Hooks;
    return s_Hooks;
}

// The index of the proxy volume that lights a renderer of light probe usage 2 (-1: none), filled
// while the volumes' manager exists.
struct LightProbeProxyVolumeNodeHooks
{
    int (*findVolumeIndex)(const BaseRenderer& renderer) = nullptr;
};
inline LightProbeProxyVolumeNodeHooks& GetLightProbeProxyVolumeNodeHooks()
{
    static LightProbeProxyVolumeNodeHooks s_Hooks;
    return s_Hooks;
}

// Probe lookup bounds (the world bounds when the anchor carries a probe, whose slot and
// importance become the node's reflection-probe words; else the anchor's position with the world
// bounds' extent; without an anchor the world bounds and no words); light probe usage 2 without
// a proxy volume becomes 1; with probes in use, the tetrahedron hint (or the fixed probe index)
// as the probe sample.
inline void RenderNode::SetupLighting(BaseRenderer& renderer, RenderNode& node)
{
    const RendererData& data = renderer.GetRendererData();
    node.probeLookupBounds = data.worldAABB;
    node.reflectionProbeIndices[0] = node.reflectionProbeIndices[1] = -1;
    if (!renderer.m_ProbeAnchor.IsNull())
        if (Transform* anchor = renderer.m_ProbeAnchor)
        {
            const auto anchorProbe = GetReflectionProbeAnchorHooks().anchorProbe;
            if (anchorProbe == nullptr ||
                !anchorProbe(*anchor, node.reflectionProbeIndices[0], node.reflectionProbeIndices[1]))
            {
                node.reflectionProbeIndices[0] = node.reflectionProbeIndices[1] = -1;
                node.probeLookupBounds.m_Center = anchor->GetPosition();
            }
        }
    // The proxy volumes live above the nodes: their manager installs the lookup.
    const auto findVolume = GetLightProbeProxyVolumeNodeHooks().findVolumeIndex;
    node.lightProbeProxyVolumeIndex = int16_t(findVolume != nullptr ? findVolume(renderer) : -1);
    uint32_t usage = (node.rendererData.rendererFlags & kRendererLightProbeMask) >> kRendererLightProbeShift;
    if (usage == 2 && node.lightProbeProxyVolumeIndex == -1)
    {
        usage = 1;
        node.rendererData.rendererFlags =
            (node.rendererData.rendererFlags & ~kRendererLightProbeMask) | (usage << kRendererLightProbeShift);
    }
    node.lightProbeSample = LightProbeSample{{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, -1};
    if (usage == 1 || usage == 2)
        node.lightProbeSample.tetrahedronIndex = data.lightProbeTetIndex;
}

inline int IntermediateRenderer::FlattenToRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    int index = request.nodeIndex;
    if (index < 0 || index >= queue.GetNodeCount())
        index = queue.Add();
    RenderNode& node = queue.GetNode(index);
    RenderNode::CopyRendererData(*this, request.lodFade, node);
    RenderNode::SetupLighting(*this, node);
    return index;
}
