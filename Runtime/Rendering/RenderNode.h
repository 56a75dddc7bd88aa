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

class RenderNodeQueue;
class ShaderPropertySheet;
struct RenderNode;

using RenderNodeDrawSingle = void (*)(const RenderNode& node);
using RenderNodeDrawBatched = void (*)(const RenderNode* const* nodes, int count, uint32_t channelMask);
using RenderNodeRelease = void (*)(RenderNode& node);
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

    static void CopyRendererData(const BaseRenderer& renderer, float lodFade, RenderNode& node);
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

class RenderNodeQueue
{
public:
    static constexpr size_t kPageSize = 32768;

    RenderNodeQueue() = default;
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;
    // Nodes are released when the queue goes, as at the end of a camera render.
    ~RenderNodeQueue()
    {
        for (RenderNode& node : m_Nodes)
        {
            if (node.release != nullptr)
                node.release(node);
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
    RenderNode& GetNode(int index) { return m_Nodes[index]; }
    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }

    // Bytes from the page chain; they stay put while the queue lives.
    // Per-node data from the same pages: sizes rounded up to 4 bytes, a new page of at least
    // kPageSize when the current one is full; freed only with the queue.
    void* AllocateNodeData(size_t bytes)
    {
        bytes = (bytes + 3) & ~size_t(3);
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
    size_t GetPageCount() const { return m_Pages.size(); }

    void* AllocatePayload(size_t bytes)
    {
        bytes = (bytes + 15) & ~size_t(15);
        // Payloads start 16-byte aligned within a page.
        m_PageUsed = (m_PageUsed + 15) & ~size_t(15);
        if (m_Pages.empty() || m_PageUsed + bytes > m_PageCapacity)
        {
            m_PageCapacity = bytes > kPageSize ? bytes : kPageSize;
            m_Pages.push_back(std::make_unique<std::byte[]>(m_PageCapacity));
            m_PageUsed = 0;
        }
        void* payload = m_Pages.back().get() + m_PageUsed;
        m_PageUsed += bytes;
        return payload;
    }

private:
    std::vector<RenderNode> m_Nodes;
    std::vector<std::unique_ptr<std::byte[]>> m_Pages;
    size_t m_PageUsed = 0;
    size_t m_PageCapacity = 0;
};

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
