#pragma once
// The renderer that places one BillboardAsset at its transform. It has no mesh: per camera
// render its node carries a BillboardRenderingData (a reference on the asset's data, the world
// scale, the rotation about the vertical axis), and the draw callbacks write one shape per
// billboard into the device's dynamic geometry buffer, singly, or batched with the vertices of
// every billboard of a group written by geometry jobs. The facing itself happens in the shader,
// from the camera vectors SetupBillboardsForCamera writes into the device's built-in vectors
// for every camera render (and the shadow-caster pass through BillboardCameraStateScope).
// Main thread, apart from the node-preparation job and the geometry jobs, which read payloads.
#include "Runtime/Meshes/MeshClassIDs.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/BillboardAsset.h"
#include "Runtime/Meshes/Renderer.h"

#include <cstdint>

class BuiltinShaderParamValues;
class NodeLinearAllocator;
class RenderNodeQueue;
class VertexFormat;
struct RenderNode;
struct RenderNodeBatchEntry;
struct RenderNodePreparationContext;
struct ShaderKeywordSet;

// The payload of a billboard node, from the node allocator's pages; the node owns one reference
// on the asset data.
struct BillboardRenderingData
{
    BillboardAssetData* data = nullptr;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f;
    float reserved = 0.0f;
    int32_t instanceID = 0;
};

// One billboard of a batched draw.
struct BillboardInstance
{
    const BillboardAssetData* data;
    float x, y, z;
    float scaleX, scaleY, rotation, reserved;
};

// position (vertex, float3), asset vertex (texcoord, float2), instance values (texcoord1, float4).
inline constexpr uint32_t kBillboardChannelMask = 0x19;
inline constexpr uint32_t kBillboardVertexStride = 36;
// Instances per geometry job of a batch, at least.
inline constexpr int kBillboardInstancesPerJob = 512;
const VertexFormat* GetBillboardVertexFormat();
// The keyword index of "BILLBOARD_FACE_CAMERA_POS" (-1 before the keyword map exists).
int GetBillboardFaceCameraKeyword();

class BillboardRenderer : public Renderer, private BillboardAssetListener
{
public:
    static constexpr int32_t kPersistentTypeID = MeshClassPersistentID("BillboardRenderer");

    BillboardRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~BillboardRenderer() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void UpdateLocalAABB() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // BaseRenderer
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    int GetMaterialCount() const override;
    PPtr<Material> GetMaterial(int index) const override;
    void UpdateTransformInfo() override;

    BillboardAsset* GetBillboard() const { return m_Billboard; }
    InstanceID GetBillboardID() const { return m_Billboard.GetInstanceID(); }
    void SetBillboard(InstanceID asset);
    BillboardAsset* GetCachedBillboard() const { return m_CachedAsset; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    float GetRotation() const { return m_Rotation; }
    void UpdateCachedBillboard();

    static void PrepareRenderNodes(RenderNodePreparationContext& context);
    static void PrepareRenderNodesJob(RenderNodePreparationContext& context);

    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

private:
    void OnAssetDestroyed() override { m_CachedAsset = nullptr; }
    void OnAssetChanged() override;
    template <bool OnJob>
    static void Prepare(RenderNodePreparationContext& context);
    // False, with the node untouched, when the allocator has no pages left.
    bool FillNodePayload(NodeLinearAllocator& allocator, RenderNode& node) const;

    PPtr<BillboardAsset> m_Billboard;
    BillboardUserNode m_UserNode;
    BillboardAsset* m_CachedAsset = nullptr;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    float m_Rotation = 0.0f;
    float m_Reserved = 0.0f;
};

// The current quality level's "billboards face camera position": the quality settings, which
// stand above this library, install it at class registration; null answers false.
struct BillboardSettingsHooks
{
    bool (*faceCameraPosition)() = nullptr;
};
inline BillboardSettingsHooks& GetBillboardSettingsHooks()
{
    static BillboardSettingsHooks s_Hooks;
    return s_Hooks;
}
inline bool BillboardsFaceCameraPosition()
{
    const BillboardSettingsHooks& hooks = GetBillboardSettingsHooks();
    return hooks.faceCameraPosition != nullptr && hooks.faceCameraPosition();
}

// The camera's facing vectors from its world-to-camera matrix.
struct BillboardVectors
{
    Vector3f tangent;
    Vector3f normal;
    float angle; // in [0, 2π)
};
BillboardVectors CalculateBillboardVectors(const Matrix4x4f& worldToCamera);

// Sets or clears "BILLBOARD_FACE_CAMERA_POS" in the keyword set and writes the normal, the
// tangent and (camera position, facing angle) into the built-in vectors.
void SetupBillboardsForCamera(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params, bool faceCameraPosition,
                              const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);

// Save on construction, Set for a shadow view, Restore (also on destruction) puts the saved
// keyword bit and vectors back, only when Set modified them.
class BillboardCameraStateScope
{
public:
    BillboardCameraStateScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params);
    ~BillboardCameraStateScope() { Restore(); }
    BillboardCameraStateScope(const BillboardCameraStateScope&) = delete;
    BillboardCameraStateScope& operator=(const BillboardCameraStateScope&) = delete;

    void Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);
    void Restore();

private:
    ShaderKeywordSet& m_Keywords;
    BuiltinShaderParamValues& m_Params;
    bool m_KeywordEnabled = false;
    Vector4f m_Normal, m_Tangent, m_CameraParams;
    bool m_Modified = false;
};

// Writes the geometry of instances [first, end): per instance the asset's indices offset by its
// base vertex (starting at baseVertex, growing by the vertex count), then its vertices. Indices
// go two at a time as one 32-bit word; an odd last index is written alone.
void BuildBillboardGeometry(uint8_t* vertices, uint16_t* indices, const BillboardAssetData& data,
                            const BillboardInstance* instances, int first, int end, uint32_t baseVertex);
// Jobs of a batch group: one under 512 instances, else floor(instances / 512) of equal share,
// the last taking the remainder.
inline int GetBillboardJobCount(int instances)
{
    return instances < kBillboardInstancesPerJob ? 1 : instances / kBillboardInstancesPerJob;
}
// The asset can be drawn: vertices and indices present, every index below the vertex count.
bool IsBillboardGeometryDrawable(const BillboardAssetData& data);

// Node callbacks.
void DrawBillboardNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMesh);
void DrawBillboardBatchNodes(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count,
                             const uint32_t* channels);
void ReleaseBillboardNode(RenderNodeQueue& queue, int nodeIndex);

