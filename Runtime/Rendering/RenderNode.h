#pragma once
// Stand-in of the render nodes and the intermediate renderers of the cameras and culling
// subsystem, as far as the device layer's transient renderers reach them: the node fields they
// set, the node queue with its payload pages, the intermediate renderer base and the lists a
// camera or the frame keeps them in. Main thread only.
#include "Platform/Host/StandIns.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"

#include <cstddef>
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
};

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
            if (node.release != nullptr)
                node.release(node);
    }

    int Add() { return (m_Nodes.emplace_back(), static_cast<int>(m_Nodes.size()) - 1); }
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
    void* AllocatePayload(size_t bytes)
    {
        bytes = (bytes + 15) & ~size_t(15);
        if (m_Pages.empty() || m_PageUsed + bytes > kPageSize)
        {
            m_Pages.push_back(std::make_unique<std::byte[]>(kPageSize));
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

class Object;
class GameObject;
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

// The part of a camera that takes intermediate renderers and image filters, and its size in pixels.
class Camera
{
public:
    // The viewport as a fraction of the render target, (0, 0, 1, 1) until set.
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect)
    {
        host::StandInAnswer(host::StandIn::CameraSetNormalizedViewportRect);
        m_NormalizedViewPortRect = rect;
    }
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic) { m_Orthographic = orthographic; }
    // Implicit until a matrix is set: from the orthographic flag, the default field of view,
    // size and clip planes, and the aspect of the pixel size (1 for a height of 0).
    Matrix4x4f GetProjectionMatrix() const
    {
        if (!m_ImplicitProjection)
            return m_ProjectionMatrix;
        const float aspect = m_PixelHeight != 0 ? float(m_PixelWidth) / float(m_PixelHeight) : 1.0f;
        Matrix4x4f projection;
        if (m_Orthographic)
            projection.SetOrtho(-5.0f * aspect, 5.0f * aspect, -5.0f, 5.0f, 0.3f, 1000.0f);
        else
            projection.SetPerspective(60.0f, aspect, 0.3f, 1000.0f);
        return projection;
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix)
    {
        host::StandInAnswer(host::StandIn::CameraSetProjectionMatrix);
        m_ProjectionMatrix = matrix;
        m_ImplicitProjection = false;
    }
    void ResetProjectionMatrix()
    {
        host::StandInAnswer(host::StandIn::CameraResetProjectionMatrix);
        m_ImplicitProjection = true;
    }
    bool IsImplicitProjectionMatrix() const { return m_ImplicitProjection; }

    void AddImageFilter(const CameraImageFilter& filter) { m_ImageFilters.push_back(filter); }
    // Removes the filters of that behaviour and callback.
    void RemoveImageFilter(const CameraImageFilter& filter)
    {
        std::erase_if(m_ImageFilters, [&](const CameraImageFilter& f)
                      { return f.behaviour == filter.behaviour && f.callback == filter.callback; });
    }
    const std::vector<CameraImageFilter>& GetImageFilters() const { return m_ImageFilters; }

    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }

    int GetPixelWidth() const { return m_PixelWidth; }
    int GetPixelHeight() const { return m_PixelHeight; }
    void SetPixelSize(int width, int height)
    {
        m_PixelWidth = width;
        m_PixelHeight = height;
    }
    // The camera's viewport in pixels: at (0, 0) of its pixel size until cameras place it.
    Rectf GetPixelRect() const { return Rectf(m_PixelX, m_PixelY, float(m_PixelWidth), float(m_PixelHeight)); }
    void SetPixelRect(const Rectf& rect)
    {
        m_PixelX = rect.x;
        m_PixelY = rect.y;
        SetPixelSize(int(rect.width), int(rect.height));
    }
    // True while the camera renders.
    bool IsRendering() const { return m_IsRendering; }
    void SetIsRendering(bool rendering) { m_IsRendering = rendering; }
    // Whether the camera renders in HDR (chooses the grab texture format).
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    // The rectangle of the camera's target (its texture or the screen) in pixels.
    Rectf GetRenderTargetRect() const { return m_RenderTargetRect; }
    void SetRenderTargetRect(const Rectf& rect) { m_RenderTargetRect = rect; }

    // Built-in render texture types: 1 the active target, 2 the camera's target, 3 to 15 the
    // textures of the camera's current render loop.
    static constexpr int kBuiltinRenderTextureCount = 16;
    // Null for the screen.
    Texture* GetTargetTexture() const { return m_TargetTexture; }
    void SetTargetTexture(Texture* texture) { m_TargetTexture = texture; }
    // Types 2 to 15; the active target (type 1) is the device's, read by the caller, and other
    // types answer null.
    Texture* GetBuiltinRenderTexture(int type) const
    {
        if (type == 2)
            return m_TargetTexture;
        return type > 2 && type < kBuiltinRenderTextureCount ? m_RenderLoopTextures[type] : nullptr;
    }
    // Set by the render loop while it holds the texture of a type (3 to 15).
    void SetRenderLoopTexture(int type, Texture* texture)
    {
        if (type > 2 && type < kBuiltinRenderTextureCount)
            m_RenderLoopTextures[type] = texture;
    }

private:
    Rectf m_NormalizedViewPortRect{0.0f, 0.0f, 1.0f, 1.0f};
    Matrix4x4f m_ProjectionMatrix{};
    bool m_ImplicitProjection = true;
    bool m_Orthographic = false;
    IntermediateRenderers m_IntermediateRenderers;
    std::vector<CameraImageFilter> m_ImageFilters;
    int m_PixelWidth = 0;
    int m_PixelHeight = 0;
    float m_PixelX = 0.0f;
    float m_PixelY = 0.0f;
    bool m_IsRendering = false;
    bool m_HDR = false;
    Rectf m_RenderTargetRect{0.0f, 0.0f, 0.0f, 0.0f};
    Texture* m_TargetTexture = nullptr;
    Texture* m_RenderLoopTextures[kBuiltinRenderTextureCount] = {};
};

// The camera of a game object. Cameras are not components of this player yet: the lookup is
// installed by whoever attaches cameras to game objects, and answers null without one.
using CameraOfGameObjectLookup = Camera* (*)(GameObject& gameObject);
inline CameraOfGameObjectLookup& GetCameraOfGameObjectLookup()
{
    static CameraOfGameObjectLookup s_Lookup = nullptr;
    return s_Lookup;
}
inline Camera* FindCameraOfGameObject(GameObject* gameObject)
{
    return gameObject != nullptr && GetCameraOfGameObjectLookup() != nullptr ? GetCameraOfGameObjectLookup()(*gameObject)
                                                                            : nullptr;
}
