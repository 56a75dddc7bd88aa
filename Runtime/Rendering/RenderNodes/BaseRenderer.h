#pragma once
// The renderer interface that culling, the render loops and command buffers use without knowing a
// renderer's class: the block of renderer state copied whole into every render node, the dirty
// bytes of its transform data and the operations that flatten it into nodes. Header-only: the
// shaders' command buffers, below the meshes library that holds the renderer classes, reach
// renderers through it, and the object behind an instance id becomes its renderer through a
// lookup the meshes library installs (null until then: no object is a renderer). Main thread only, except that render nodes read copies.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <type_traits>

class Camera;
class GameObject;
class Material;
class Object;
class RenderNodeQueue;
class ShaderPropertySheet;
class Transform;

// Kept in bits 0-5 of the renderer flags; selects the will-render callback array.
enum RendererType : uint32_t
{
    kRendererNone = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererLegacyParticle = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererParticleSystem = 7,
    kRendererBillboard = 8,
    kRendererIntermediate = 9,
};

// Fields of `RendererData::rendererFlags`.
enum RendererFlagBits : uint32_t
{
    kRendererTypeMask = 0x3Fu,
    kRendererShadowCastingShift = 6,
    kRendererShadowCastingMask = 0x3u << 6,
    kRendererReceiveShadowsShift = 8,
    kRendererReceiveShadows = 1u << 8,
    kRendererMotionVectorShift = 10,
    kRendererMotionVectorMask = 0x3u << 10,
    kRendererVisible = 1u << 12,
    kRendererFixedLightProbeTet = 1u << 13,
    kRendererReflectionProbeShift = 14,
    kRendererReflectionProbeMask = 0x3u << 14,
    kRendererLightProbeShift = 16,
    kRendererLightProbeMask = 0x3u << 16,
};

// The renderer flags word (bits as RendererFlagBits). Made from an existing word, it keeps that
// word's bits 6, 8, 10 and 18-31, clears the others, then sets the type and 0x540 (shadow
// casting mode 1, receive shadows, motion vectors 1). Reads and writes as a plain word.
struct RendererFlags
{
    static constexpr uint32_t kKeptBits = (1u << 6) | (1u << 8) | (1u << 10) | 0xFFFC0000u;

    uint32_t bits;

    RendererFlags() = default;
    constexpr RendererFlags(uint32_t word) : bits(word) {}
    constexpr RendererFlags(uint32_t existing, RendererType type)
        : bits((existing & kKeptBits) | (static_cast<uint32_t>(type) & kRendererTypeMask) | 0x540u)
    {
    }
    constexpr operator uint32_t() const { return bits; }
    RendererFlags& operator|=(uint32_t value) { return bits |= value, *this; }
    RendererFlags& operator&=(uint32_t value) { return bits &= value, *this; }
};
static_assert(sizeof(RendererFlags) == 4 && std::is_trivially_copyable_v<RendererFlags>, "one flags word");

inline constexpr uint16_t kNoLightmapIndex = 0xFFFF;
// 0xFFFE is the other reserved index (the renderer is lit without a realtime lightmap).
inline constexpr uint16_t kLightmapIndexDynamicReserved = 0xFFFE;

// The sub-meshes a renderer draws from a combined static-batch mesh; subMeshCount 0 = no batch.
struct StaticBatchInfo
{
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0;

    static const char* GetTypeString() { return "StaticBatchInfo"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSubMesh, "firstSubMesh");
        transfer.Transfer(subMeshCount, "subMeshCount");
    }
};

// Copied whole into each render node, so it stays one trivially copyable block in this order.
struct RendererData
{
    Matrix4x4f worldMatrix;
    Matrix4x4f prevWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    uint32_t transformType;
    StaticBatchInfo staticBatchInfo;
    uint32_t sortingKey;
    // Shared with the render nodes made from the renderer (each holds a reference); null = none.
    ShaderPropertySheet* customProperties;
    Vector4f lightmapST[2];
    uint16_t lightmapIndex[2];
    int32_t lightProbeTetIndex;
    RendererFlags rendererFlags;
};
static_assert(std::is_trivially_copyable_v<RendererData>, "render nodes copy the block whole");

inline constexpr uint32_t kDefaultSortingKey = 0x80008000u;

// ((layer value + 0x8000) << 16) | (order + 0x8000), each taken as signed 16 bits, so that an
// unsigned comparison orders by layer value, then by order.
inline uint32_t ComputeSortingKey(int32_t layerValue, int32_t order)
{
    const uint32_t high = static_cast<uint16_t>(static_cast<int16_t>(layerValue) + 0x8000);
    const uint32_t low = static_cast<uint16_t>(static_cast<int16_t>(order) + 0x8000);
    return (high << 16) | low;
}

class NodeLinearAllocator;

// What BaseRenderer::AddAsRenderNode is asked to make: the renderer, its LOD fade, where the node
// goes (an index the caller sized the queue for, or -1 to append one) and the allocator its
// per-node data comes from (null: the queue's main-thread allocator).
struct RenderNodeAddRequest
{
    BaseRenderer* renderer = nullptr;
    float lodFade = 0.0f;
    int nodeIndex = -1;
    NodeLinearAllocator* allocator = nullptr;
};

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type = kRendererNone)
    {
        m_RendererData.worldMatrix.SetIdentity();
        m_RendererData.prevWorldMatrix.SetIdentity();
        m_RendererData.worldAABB = AABB();
        m_RendererData.localAABB = AABB();
        m_RendererData.transformType = 0;
        m_RendererData.staticBatchInfo = StaticBatchInfo();
        m_RendererData.sortingKey = kDefaultSortingKey;
        m_RendererData.customProperties = nullptr;
        m_RendererData.lightmapST[0] = m_RendererData.lightmapST[1] = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
        m_RendererData.lightmapIndex[0] = m_RendererData.lightmapIndex[1] = kNoLightmapIndex;
        m_RendererData.lightProbeTetIndex = -1;
        // The serialized renderer defaults blend both kinds of probes.
        m_RendererData.rendererFlags = RendererFlags(0, type) | (1u << kRendererReflectionProbeShift) |
                                       (1u << kRendererLightProbeShift);
    }
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;
    virtual ~BaseRenderer() = default;

    // Fills one node for a camera render (at request.nodeIndex, or appended) and answers its
    // index, -1 when the renderer has nothing to draw.
    virtual int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) = 0;
    // The will-render callbacks of the renderer's type, for this one renderer.
    virtual void InvokeWillRenderCallbacks()
    {
        if (GetRendererType() >= kRendererTypeCount)
            return;
        BaseRenderer* const self = this;
        Matrix4x4f identity;
        identity.SetIdentity();
        GetEngineEventCallbacks().willRender[GetRendererType()].InvokeWithFourArgs(
            &self, 1, static_cast<Camera*>(nullptr), identity);
    }
    // Sent after culling to a renderer whose game object asked for "OnWillRenderObject".
    virtual void SendWillRenderObject() {}
    // Culling tells a renderer when its visibility changes.
    virtual void RendererBecameVisible() { m_RendererData.rendererFlags |= kRendererVisible; }
    virtual void RendererBecameInvisible() { m_RendererData.rendererFlags &= ~kRendererVisible; }
    virtual uint32_t GetLayer() const { return 0; }
    virtual int GetMaterialCount() const { return 0; }
    // No bounds check: callers check the index against GetMaterialCount.
    virtual PPtr<Material> GetMaterial(int) const { return PPtr<Material>(); }
    // The sub-mesh drawn for a material: clamped to the static batch's last one when batched.
    virtual int GetSubsetIndex(int materialIndex) const
    {
        const StaticBatchInfo& batch = m_RendererData.staticBatchInfo;
        int index = materialIndex;
        if (batch.subMeshCount != 0 && materialIndex >= batch.subMeshCount)
            index = batch.subMeshCount - 1;
        return index + batch.firstSubMesh;
    }
    virtual int GetStaticBatchIndex() const { return 0; }
    virtual void UpdatePreviousMatrix() { m_RendererData.prevWorldMatrix = m_RendererData.worldMatrix; }
    // Refreshes the world matrix and bounds; leaves the dirty bytes as they are.
    virtual void UpdateTransformInfo() { TransformAABB(m_RendererData.localAABB, m_RendererData.worldMatrix, m_RendererData.worldAABB); }

    // What the renderer scene asks of the renderer it keeps: its instance id (0 for a renderer that
    // is no object) and name for its messages.
    virtual int32_t GetRendererInstanceID() const { return 0; }
    virtual const char* GetRendererName() const { return "<null>"; }

    // The index of the renderer's node in the renderer scene, -1 while unregistered. The scene
    // writes it when it moves or drops the node: a plain field, so the scene's moves and the
    // culling that reads it touch no virtual table.
    void SetSceneHandle(int handle) { m_SceneHandle = handle; }
    int GetSceneHandle() const { return m_SceneHandle; }

    // Refreshes the transform data when either dirty byte is set, then clears both.
    const AABB& GetWorldAABB()
    {
        if (m_TransformDirty || m_BoundsDirty)
        {
            UpdateTransformInfo();
            m_TransformDirty = m_BoundsDirty = 0;
        }
        return m_RendererData.worldAABB;
    }

    const RendererData& GetRendererData() const { return m_RendererData; }
    RendererData& GetRendererDataWritable() { return m_RendererData; }
    RendererType GetRendererType() const
    {
        return static_cast<RendererType>(m_RendererData.rendererFlags & kRendererTypeMask);
    }
    bool IsTransformDirty() const { return m_TransformDirty != 0; }
    bool IsBoundsDirty() const { return m_BoundsDirty != 0; }
    void ClearDirtyBytes() { m_TransformDirty = m_BoundsDirty = 0; }

    int GetShadowCastingMode() const { return (m_RendererData.rendererFlags & kRendererShadowCastingMask) >> kRendererShadowCastingShift; }
    bool GetReceiveShadows() const { return (m_RendererData.rendererFlags & kRendererReceiveShadows) != 0; }
    int GetMotionVectorMode() const { return (m_RendererData.rendererFlags & kRendererMotionVectorMask) >> kRendererMotionVectorShift; }
    int GetReflectionProbeUsage() const { return (m_RendererData.rendererFlags & kRendererReflectionProbeMask) >> kRendererReflectionProbeShift; }
    int GetLightProbeUsage() const { return (m_RendererData.rendererFlags & kRendererLightProbeMask) >> kRendererLightProbeShift; }
    void SetShadowCastingMode(int mode) { SetFlagField(kRendererShadowCastingShift, kRendererShadowCastingMask, mode); }
    void SetReceiveShadows(bool receive) { SetFlagField(kRendererReceiveShadowsShift, kRendererReceiveShadows, receive ? 1 : 0); }
    void SetMotionVectorModeBits(int mode) { SetFlagField(kRendererMotionVectorShift, kRendererMotionVectorMask, mode); }
    void SetReflectionProbeUsage(int usage) { SetFlagField(kRendererReflectionProbeShift, kRendererReflectionProbeMask, usage); }
    void SetLightProbeUsage(int usage) { SetFlagField(kRendererLightProbeShift, kRendererLightProbeMask, usage); }

    PPtr<GameObject> m_LightProbeVolumeOverride;
    PPtr<Transform> m_ProbeAnchor;

protected:
    // Out-of-range values are masked into the field.
    void SetFlagField(uint32_t shift, uint32_t mask, int value)
    {
        m_RendererData.rendererFlags = (m_RendererData.rendererFlags & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask);
    }

    RendererData m_RendererData;
    uint8_t m_TransformDirty = 1;
    uint8_t m_BoundsDirty = 1;
    int m_SceneHandle = -1;
};

using BaseRendererLookup = BaseRenderer* (*)(Object& object);
inline BaseRendererLookup& GetBaseRendererLookup()
{
    static BaseRendererLookup s_Lookup = nullptr;
    return s_Lookup;
}
inline BaseRenderer* FindBaseRenderer(Object* object)
{
    return object != nullptr && GetBaseRendererLookup() != nullptr ? GetBaseRendererLookup()(*object) : nullptr;
}
