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

// ---- The renderer scene: every registered renderer's node and world bounds, which cameras
// cull. A handle is the node's index. While rendering callbacks run (the prevent-add-remove
// counter is above 0) additions are refused and removals are queued until EndCameraRender.

enum SceneNodeFlags : uint8_t
{
    kSceneNodeWillRender = 1 << 0, // the game object's component flags carry bit 4 (value 16)
    kSceneNodeBoundsDirty = 1 << 1,
    kSceneNodeRemovalQueued = 1 << 2,
};

struct SceneNode
{
    BaseRenderer* renderer = nullptr;
    uint32_t layer = 0;
    int32_t staticIndex = -1;
    uint16_t lodSystemIndex = 0;
    uint16_t lodGroupIndex = 0; // 0 = none
    uint32_t lodMask = 0;
    uint8_t flags = 0;
};

class RendererScene
{
public:
    // Answers the handle, or -1 while rendering callbacks run.
    int AddRenderer(BaseRenderer& renderer)
    {
        if (m_PreventAddRemove > 0)
        {
            ReportLogMessage(Format("Enabling or adding a Renderer during rendering; this is not allowed. Renderer "
                                    "'%s' will not be added.",
                                    renderer.GetRendererName()),
                             0, __FILE__, __LINE__, kLogModeError, renderer.GetRendererInstanceID(), 0, 0);
            return -1;
        }
        const AABB bounds = renderer.GetWorldAABB();
        renderer.UpdatePreviousMatrix();
        SceneNode node;
        node.renderer = &renderer;
        node.layer = renderer.GetLayer();
        m_Nodes.push_back(node);
        m_Bounds.push_back(bounds);
        m_Visibility.push_back(0);
        return static_cast<int>(m_Nodes.size()) - 1;
    }

    // Answers the renderer the node held (null for a bad handle). The last node moves into the
    // freed slot and its renderer learns the new handle.
    BaseRenderer* RemoveRenderer(int handle)
    {
        if (handle < 0 || handle >= GetRendererCount())
        {
            ErrorString("Invalid SceneHandle");
            return nullptr;
        }
        BaseRenderer* removed = m_Nodes[handle].renderer;
        if (m_PreventAddRemove > 0)
        {
            m_PendingRemovals.push_back(handle);
            m_Nodes[handle].flags |= kSceneNodeRemovalQueued;
            return removed;
        }
        const int last = GetRendererCount() - 1;
        if (handle != last && m_Nodes[last].renderer != nullptr)
        {
            m_Nodes[handle] = m_Nodes[last];
            m_Bounds[handle] = m_Bounds[last];
            m_Visibility[handle] = m_Visibility[last];
            if (m_Nodes[handle].flags & kSceneNodeBoundsDirty)
                AppendDirty(handle);
            m_Nodes[handle].renderer->SetSceneHandle(handle);
        }
        m_Nodes.pop_back();
        m_Bounds.pop_back();
        m_Visibility.pop_back();
        return removed;
    }

    // The scene refreshes the node's bounds before the next cull.
    void SetBoundsDirty(int handle)
    {
        SceneNode& node = m_Nodes[handle];
        if (node.flags & kSceneNodeBoundsDirty)
            return;
        node.flags |= kSceneNodeBoundsDirty;
        AppendDirty(handle);
    }
    void SetNodeDirty(int handle) { SetBoundsDirty(handle); }

    // Skips stale entries: moved or removed nodes no longer carry the dirty flag.
    void UpdateDirtyBounds()
    {
        for (int i = 0; i < m_DirtyCount; ++i)
        {
            const int handle = m_DirtyList[i];
            if (handle >= GetRendererCount() || !(m_Nodes[handle].flags & kSceneNodeBoundsDirty))
                continue;
            if (m_Nodes[handle].renderer != nullptr)
                m_Bounds[handle] = m_Nodes[handle].renderer->GetWorldAABB();
            m_Nodes[handle].flags &= ~kSceneNodeBoundsDirty;
        }
        m_DirtyCount = 0;
    }

    void BeginCameraRender() {}
    // Performs the removals queued during the camera, highest handle first so that no queued
    // node is moved before its own removal.
    void EndCameraRender()
    {
        if (m_PendingRemovals.empty())
            return;
        std::vector<int> pending;
        pending.swap(m_PendingRemovals);
        std::sort(pending.begin(), pending.end());
        pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            if (*it < GetRendererCount())
            {
                m_Nodes[*it].flags &= ~kSceneNodeRemovalQueued;
                RemoveRenderer(*it);
            }
    }
    // True raises the counter, false lowers it.
    void SetPreventAddRemove(bool prevent) { m_PreventAddRemove += prevent ? 1 : -1; }
    bool IsAddRemovePrevented() const { return m_PreventAddRemove > 0; }

    int GetRendererCount() const { return static_cast<int>(m_Nodes.size()); }
    SceneNode& GetRendererNode(int handle) { return m_Nodes[handle]; }
    AABB& GetRendererAABB(int handle) { return m_Bounds[handle]; }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    int GetDirtyCount() const { return m_DirtyCount; }
    int GetDirtyCapacity() const { return m_DirtyCapacity; }
    int GetPendingRemovalCount() const { return static_cast<int>(m_PendingRemovals.size()); }

private:
    // The dirty list doubles when full.
    void AppendDirty(int handle)
    {
        if (m_DirtyCount == m_DirtyCapacity)
        {
            const int capacity = m_DirtyCapacity == 0 ? 16 : m_DirtyCapacity * 2;
            std::unique_ptr<int[]> grown(new int[capacity]);
            for (int i = 0; i < m_DirtyCount; ++i)
                grown[i] = m_DirtyList[i];
            m_DirtyList = std::move(grown);
            m_DirtyCapacity = capacity;
        }
        m_DirtyList[m_DirtyCount++] = handle;
    }

    std::vector<int> m_PendingRemovals;
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<uint8_t> m_Visibility;
    std::unique_ptr<int[]> m_DirtyList;
    int m_DirtyCount = 0;
    int m_DirtyCapacity = 0;
    int m_PreventAddRemove = 0;
};

inline RendererScene& GetRendererScene()
{
    static RendererScene s_Scene;
    return s_Scene;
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
