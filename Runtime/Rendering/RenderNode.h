#pragma once
// Stand-in of the render nodes and the intermediate renderers of the cameras and culling
// subsystem, as far as the device layer's transient renderers reach them: the node fields they
// set, the node queue with its payload pages, the intermediate renderer base and the lists a
// camera or the frame keeps them in, and the image filter entry of a camera. Main thread only.
#include "Platform/Host/StandIns.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class RenderNodeDataPages;
class RenderNodeQueue;
class ShaderPropertySheet;
struct RenderNode;

using RenderNodeDrawSingle = void (*)(const RenderNode& node);
using RenderNodeDrawBatched = void (*)(const RenderNode* const* nodes, int count, uint32_t channelMask);
// Drops what the node's payload references, when the queue goes.
using RenderNodeRelease = void (*)(RenderNodeQueue& queue, int nodeIndex);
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

enum RenderNodeBatchingFlags : uint32_t
{
    kRenderNodeBatchMergeable = 1 << 0, // the batcher may merge the node with others
};

// Bits of a node's transform type.
enum TransformTypeFlags : uint32_t
{
    kTransformUniformScale = 1 << 0,
    kTransformNonUniformScale = 1 << 1,
    kTransformMirror = 1 << 2, // odd negative scale: front faces flip
};

// What a node's payload begins with: kind 1 a mesh payload with its optional additional vertex
// stream, kinds above 8 a mesh payload alone; other kinds carry no mesh.
enum RenderNodePayloadKind : int32_t
{
    kRenderNodePayloadNone = 0,
    kRenderNodePayloadMesh = 1,
    kRenderNodePayloadMeshOnly = 9,
};

struct RenderNode
{
    RenderNode() : worldMatrix{}, rendererData{} {}
    // A renderer's node in one pass, as the flattening appends it (CopyRendererData's result).
    RenderNode(const BaseRenderer& renderer, float lodFade) : rendererData(renderer.GetRendererData())
    {
        CopyRendererData(renderer, lodFade, *this);
    }

    Matrix4x4f worldMatrix;
    AABB worldAABB{};
    int32_t materialInstanceID = 0;
    int32_t layer = 0;
    const void* meshData = nullptr;
    int32_t subMeshIndex = 0;
    void* payload = nullptr;
    int32_t payloadKind = kRenderNodePayloadNone;
    uint32_t transformType = 0;
    // Per-renderer property values, or null; the hash is the sheet's layout hash (0 without).
    const ShaderPropertySheet* customProperties = nullptr;
    uint32_t customPropertiesHash = 0;
    // The custom properties prepared for the device (one reference held by the node), or null.
    ShaderPropertySheet* sharedProperties = nullptr;
    float lodFade = 0.0f;
    // Equal keys mean the same mesh; set by the mesh renderer from the mesh it draws.
    uintptr_t meshKey = 0;
    // Non-zero when the node draws part of a static batch: the combined mesh's id.
    int32_t staticBatchIndex = 0;
    uint32_t batchingFlags = 0;
    RenderNodeDrawSingle drawSingle = nullptr;
    RenderNodeDrawBatched drawBatched = nullptr;
    RenderNodeRelease release = nullptr;
    // Sub-meshes from subMeshIndex on that the node covers (0: not given), and the draw of a
    // node filled for a command buffer (null: the node draws nothing).
    int32_t subMeshCount = 0;
    RenderNodeDrawCallback drawCallback = nullptr;

    // What a renderer flattens into its node (RenderNode::CopyRendererData): its data block, its
    // instance id (0 for a renderer that is no component), the second, batched and motion-vector
    // draws, the batch key, node flags and the probe usage bits with two probe indices.
    RendererData rendererData;
    int32_t rendererInstanceID = 0;
    RenderNodeDrawCallback secondDrawCallback = nullptr;
    RenderNodeDrawBatchedCallback batchedDrawCallback = nullptr;
    RenderNodeDrawCallback motionVectorDrawCallback = nullptr;
    uint32_t batchKey = 0;
    uint32_t nodeFlags = 0;
    uint32_t probeUsageBits = 0;
    int32_t probeIndices[2] = {-1, -1};
    // The renderer's materials as instance ids, in the render's per-node data pages.
    const InstanceID* materials = nullptr;
    int32_t materialCount = 0;

    static void CopyRendererData(const BaseRenderer& renderer, float lodFade, RenderNode& node);
    // Stores the light-probe usage (2 without a proxy volume counts as 1) and the tetrahedron
    // the renderer last had; there is no probe search yet.
    static void SetupLighting(const BaseRenderer& renderer, const void* lightProbeData, RenderNode& node);
    // Writes the material ids into the pages, loading a material not loaded yet (main thread);
    // false when they cannot be written.
    static bool FillMaterials(const BaseRenderer& renderer, RenderNodeDataPages& pages, RenderNode& node);
    // The worker-thread form: a material that is not loaded fails the node instead of loading.
    static bool FillMaterialsJob(const BaseRenderer& renderer, RenderNodeDataPages& pages, RenderNode& node);

private:
    static bool WriteMaterials(const BaseRenderer& renderer, RenderNodeDataPages& pages, RenderNode& node,
                               bool mayLoad);
};

inline void RenderNode::CopyRendererData(const BaseRenderer& renderer, float lodFade, RenderNode& node)
{
    const RendererData& data = renderer.GetRendererData();
    if (&node.rendererData != &data)
        node.rendererData = data;
    if (data.customProperties != nullptr)
        data.customProperties->AddRef();
    node.rendererInstanceID = renderer.GetRendererType() > kRendererBillboard ? 0 : renderer.GetRendererInstanceID();
    node.lodFade = lodFade;
    node.worldMatrix = data.worldMatrix;
    node.worldAABB = data.worldAABB;
    node.transformType = data.transformType;
    node.customProperties = data.customProperties;
    node.customPropertiesHash = data.customProperties != nullptr ? data.customProperties->GetHash() : 0;
    node.probeUsageBits = data.rendererFlags & (kRendererReflectionProbeMask | kRendererLightProbeMask);
}

// The per-node data pages of one render: bytes that stay put until the pages go, never freed
// one by one. One thread at a time; node-preparation jobs each fill pages of their own, which the
// queue adopts afterwards.
class RenderNodeDataPages
{
public:
    static constexpr size_t kPageSize = 32768;

    RenderNodeDataPages() = default;
    RenderNodeDataPages(RenderNodeDataPages&&) = default;
    RenderNodeDataPages& operator=(RenderNodeDataPages&&) = default;

    // Sizes rounded up to 4 bytes; a new page of at least kPageSize when the current one is full.
    void* AllocateNodeData(size_t bytes) { return Allocate((bytes + 3) & ~size_t(3), 4); }
    // Payloads start 16-byte aligned within a page.
    void* AllocatePayload(size_t bytes) { return Allocate((bytes + 15) & ~size_t(15), 16); }
    size_t GetPageCount() const { return m_Pages.size(); }

    // Takes the other's pages; allocations go on in this one's current page.
    void Adopt(RenderNodeDataPages& other)
    {
        for (std::unique_ptr<std::byte[]>& page : other.m_Pages)
            m_Pages.insert(m_Pages.begin(), std::move(page));
        other.m_Pages.clear();
        other.m_PageUsed = other.m_PageCapacity = 0;
    }

private:
    void* Allocate(size_t bytes, size_t alignment)
    {
        m_PageUsed = (m_PageUsed + alignment - 1) & ~(alignment - 1);
        if (m_Pages.empty() || m_PageUsed + bytes > m_PageCapacity)
        {
            m_PageCapacity = bytes > kPageSize ? bytes : kPageSize;
            m_Pages.push_back(std::make_unique<std::byte[]>(m_PageCapacity));
            m_PageUsed = 0;
        }
        void* data = m_Pages.back().get() + m_PageUsed;
        m_PageUsed += bytes;
        return data;
    }

    std::vector<std::unique_ptr<std::byte[]>> m_Pages;
    size_t m_PageUsed = 0;
    size_t m_PageCapacity = 0;
};

class RenderNodeQueue
{
public:
    static constexpr size_t kPageSize = RenderNodeDataPages::kPageSize;

    RenderNodeQueue() = default;
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;
    // Nodes are released when the queue goes, as at the end of a camera render.
    ~RenderNodeQueue()
    {
        for (int i = 0; i < GetNodeCount(); ++i)
        {
            RenderNode& node = m_Nodes[size_t(i)];
            if (node.release != nullptr)
                node.release(*this, i);
            // The reference CopyRendererData took.
            if (node.rendererData.customProperties != nullptr)
                node.rendererData.customProperties->Release();
        }
    }

    int Add() { return (m_Nodes.emplace_back(), static_cast<int>(m_Nodes.size()) - 1); }
    // Appends the renderer's node (RenderNode::CopyRendererData) and answers its index.
    int AddRendererNode(const BaseRenderer& renderer, float lodFade)
    {
        m_Nodes.emplace_back(renderer, lodFade);
        return static_cast<int>(m_Nodes.size()) - 1;
    }
    // Room for count more nodes without moving the ones there.
    void Reserve(int count)
    {
        if (count > 0)
            m_Nodes.reserve(m_Nodes.size() + static_cast<size_t>(count));
    }
    // Appends count empty nodes and answers the index of the first (the old size).
    int Grow(int count)
    {
        const int first = GetNodeCount();
        if (count > 0)
            m_Nodes.resize(m_Nodes.size() + static_cast<size_t>(count));
        return first;
    }
    // Moves count nodes from index from down to index to (to <= from), as a builder closes the
    // gaps its unwritten slots left; the slots they leave are emptied.
    void MoveNodes(int to, int from, int count)
    {
        if (to == from || count <= 0)
            return;
        for (int i = 0; i < count; ++i)
            m_Nodes[size_t(to + i)] = m_Nodes[size_t(from + i)];
        // Only the source slots the moved nodes no longer cover.
        for (int i = std::max(from, to + count); i < from + count; ++i)
            m_Nodes[size_t(i)] = RenderNode();
    }
    // Drops the empty nodes past count (they hold nothing to release).
    void Truncate(int count)
    {
        if (count >= 0 && count < GetNodeCount())
            m_Nodes.resize(size_t(count));
    }
    RenderNode& GetNode(int index) { return m_Nodes[index]; }
    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }

    RenderNodeDataPages& GetDataPages() { return m_Data; }
    void* AllocateNodeData(size_t bytes) { return m_Data.AllocateNodeData(bytes); }
    void* AllocatePayload(size_t bytes) { return m_Data.AllocatePayload(bytes); }
    size_t GetPageCount() const { return m_Data.GetPageCount(); }

private:
    std::vector<RenderNode> m_Nodes;
    RenderNodeDataPages m_Data;
};

inline void RenderNode::SetupLighting(const BaseRenderer& renderer, const void*, RenderNode& node)
{
    const RendererData& data = renderer.GetRendererData();
    uint32_t usage = (data.rendererFlags & kRendererLightProbeMask) >> kRendererLightProbeShift;
    if (usage == 2 && renderer.m_LightProbeVolumeOverride.IsNull())
        usage = 1;
    node.probeUsageBits = (node.probeUsageBits & ~kRendererLightProbeMask) | (usage << kRendererLightProbeShift);
    node.probeIndices[0] = data.lightProbeTetIndex;
}

inline bool RenderNode::WriteMaterials(const BaseRenderer& renderer, RenderNodeDataPages& pages, RenderNode& node,
                                       bool mayLoad)
{
    const int count = renderer.GetMaterialCount();
    node.materials = nullptr;
    node.materialCount = 0;
    if (count <= 0)
        return true;
    auto* ids = static_cast<InstanceID*>(pages.AllocateNodeData(sizeof(InstanceID) * size_t(count)));
    for (int i = 0; i < count; ++i)
    {
        const InstanceID id = renderer.GetMaterial(i).GetInstanceID();
        Object* material = mayLoad ? InstanceIDToObject(id) : Object::IDToPointer(id);
        if (!mayLoad && id != 0 && material == nullptr)
            return false;
        ids[i] = material != nullptr ? id : 0;
    }
    node.materials = ids;
    node.materialCount = count;
    return true;
}

inline bool RenderNode::FillMaterials(const BaseRenderer& renderer, RenderNodeDataPages& pages, RenderNode& node)
{
    return WriteMaterials(renderer, pages, node, true);
}

inline bool RenderNode::FillMaterialsJob(const BaseRenderer& renderer, RenderNodeDataPages& pages, RenderNode& node)
{
    return WriteMaterials(renderer, pages, node, false);
}

class IntermediateRenderer
{
public:
    IntermediateRenderer() = default;
    IntermediateRenderer(const IntermediateRenderer&) = delete;
    IntermediateRenderer& operator=(const IntermediateRenderer&) = delete;
    virtual ~IntermediateRenderer() = default;

    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t materialInstanceID, int layer,
                    int shadowCastingMode, bool receiveShadows)
    {
        m_Matrix = matrix;
        m_LocalAABB = localBounds;
        TransformAABB(localBounds, matrix, m_WorldAABB);
        m_MaterialInstanceID = materialInstanceID;
        m_Layer = layer >= 0 && layer <= 31 ? layer : 0;
        m_ShadowCastingMode = shadowCastingMode;
        m_ReceiveShadows = receiveShadows;
    }

    // Answers the node's index, -1 for no node.
    virtual int AddAsRenderNode(RenderNodeQueue& queue, const void* cullingContext) = 0;
    virtual int GetSubsetIndex() const { return 0; }
    virtual int GetStaticBatchIndex() const { return 0; }

    // Appends the renderer's node.
    int FlattenToRenderNode(RenderNodeQueue& queue) const
    {
        const int index = queue.Add();
        RenderNode& node = queue.GetNode(index);
        node.worldMatrix = m_Matrix;
        node.worldAABB = m_WorldAABB;
        node.materialInstanceID = m_MaterialInstanceID;
        node.layer = m_Layer;
        return index;
    }

    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    const AABB& GetWorldAABB() const { return m_WorldAABB; }
    int32_t GetMaterialInstanceID() const { return m_MaterialInstanceID; }
    int GetLayer() const { return m_Layer; }
    int GetShadowCastingMode() const { return m_ShadowCastingMode; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }

private:
    Matrix4x4f m_Matrix;
    AABB m_LocalAABB{};
    AABB m_WorldAABB{};
    int32_t m_MaterialInstanceID = 0;
    int m_Layer = 0;
    int m_ShadowCastingMode = 0;
    bool m_ReceiveShadows = false;
};

// The renderers added for one camera render (a camera's own list, or the global list for every
// camera); cleared, and so destroyed, when that render is done.
class IntermediateRenderers
{
public:
    IntermediateRenderers() = default;
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;
    ~IntermediateRenderers() { Clear(); }

    void Add(IntermediateRenderer* renderer) { m_Renderers.push_back(renderer); }
    int GetCount() const { return static_cast<int>(m_Renderers.size()); }
    IntermediateRenderer* Get(int index) const { return m_Renderers[index]; }
    void Clear()
    {
        for (IntermediateRenderer* renderer : m_Renderers)
            delete renderer;
        m_Renderers.clear();
    }

private:
    std::vector<IntermediateRenderer*> m_Renderers;
};

inline IntermediateRenderers& GetGlobalIntermediateRenderers()
{
    static IntermediateRenderers s_Renderers;
    return s_Renderers;
}

class Camera;
class Object;
class RenderTexture;
class Texture;

// An image effect of a script on a camera: the camera calls it while rendering its image effects.
struct CameraImageFilter
{
    using Callback = void (*)(Object* behaviour, RenderTexture* source, RenderTexture* destination);
    Object* behaviour = nullptr;
    Callback callback = nullptr;
    bool transformsToLDR = false;
    bool opaque = false;
};
