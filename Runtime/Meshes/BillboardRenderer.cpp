/*
 * Turns billboard renderers into render nodes and draws those nodes singly or in batches. A
 * renderer caches its asset and its scale, rotation and matrix; preparation copies these into a
 * node payload that holds a reference to the asset's data, so drawing reads only the node. A
 * single draw builds one shape under the node's world matrix, while a batch groups nodes by data
 * block and has jobs write world positions into the vertices. Each reference taken for a node is
 * given back by its cleanup callback, and each one taken for a job by the job itself. The camera
 * functions set the keyword and vectors that the shaders share.
 */
#include "Runtime/Meshes/BillboardRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Meshes/RenderNodePreparation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <type_traits>

TypeRecord BillboardRenderer::s_TypeRecord;

// DrawBillboard and DrawBillboardBatch fill instances by position in a braced list, so members in
// another order would get the wrong values without a compile error.
static_assert(offsetof(BillboardInstance, data) == 0 && offsetof(BillboardInstance, x) == sizeof(void*) &&
                  offsetof(BillboardInstance, reserved) == sizeof(void*) + 6 * sizeof(float),
              "an instance is the data pointer, the position, then the four instance values");
static_assert(offsetof(BillboardRenderingData, data) == 0 &&
                  offsetof(BillboardRenderingData, instanceID) == sizeof(void*) + 4 * sizeof(float),
              "the node data is the asset data, the four instance values, then the renderer's id");

// ---- Module state

namespace
{
constexpr float kBillboardTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr const char kFaceCameraKeyword[] = "BILLBOARD_FACE_CAMERA_POS";

struct BillboardModuleState
{
    void* batchDrawer = nullptr; // the one-byte object standing for the batch drawer
    const VertexFormat* format = nullptr;
    // Negative means no keyword yet; GetBillboardFaceCameraKeyword then tries again.
    int faceCameraKeyword = -1;
};
BillboardModuleState s_Module;

constexpr ChannelFormats kBillboardChannelFormats = {{
    {kChannelFormatFloat, 3},
    {kChannelFormatFloat, 3},
    {kChannelFormatColor, 4},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 4},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 4},
}};
} // namespace

// The format is kept only if the computed stride equals the constant one, since
// BuildBillboardGeometry steps through vertices by that constant. On a mismatch the answer stays
// null and the next call tries again.
const VertexFormat* GetBillboardVertexFormat()
{
    if (s_Module.format == nullptr)
    {
        ChannelInfo layout[kShaderChannelCount] = {};
        const uint32_t stride = LayoutChannelsInOneStream(kBillboardChannelMask, kBillboardChannelFormats, layout);
        if (stride == kBillboardVertexStride)
            s_Module.format = VertexFormatCache::GetVertexFormat(layout);
    }
    return s_Module.format;
}

// Creates the keyword on the first call that finds a keyword map. Until then, or if creation gives
// a negative index, callers get a negative value and must leave the keyword set alone.
int GetBillboardFaceCameraKeyword()
{
    if (s_Module.faceCameraKeyword < 0)
        if (ShaderKeywordMap* map = GetShaderKeywordMap())
            s_Module.faceCameraKeyword = map->CreateOrReportOverflow(kFaceCameraKeyword);
    return s_Module.faceCameraKeyword;
}

// ---- Camera vectors

BillboardVectors CalculateBillboardVectors(const Matrix4x4f& worldToCamera)
{
    // The rotation part of a view matrix without scale has its transpose as its inverse, so the
    // columns of m are the camera's axes in world space. The translation is not read. With an
    // identity matrix the view axis is (0, 0, 1), the tangent (-1, 0, 0), the normal (0, 0, -1)
    // and the angle π/2.
    Matrix4x4f m = worldToCamera;
    m.Transpose();
    const Vector3f view(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
    const Vector3f up(0.0f, 1.0f, 0.0f);
    BillboardVectors out;
    // The cross product's length is the sine of the angle between view and up, so the limit of
    // 0.000001 on its square means 0.001, about 0.06 degrees from the vertical. The first axis is
    // at right angles to the view and so still lies flat there, which keeps the normal's length
    // from vanishing too.
    const Vector3f t = Cross(view, up);
    // Looking straight up or down the cross product vanishes; the camera's first axis stands in.
    if (SqrMagnitude(t) <= 0.000001f)
        out.tangent = Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
    else
        out.tangent = t / Magnitude(t);
    const Vector3f n = Cross(out.tangent, up);
    out.normal = n / Magnitude(n);
    // atan2 answers from -π to π; negative results are moved up by a full turn. A tangent of (1,
    // 0, 0) gives -π/2, which becomes 3π/2.
    out.angle = std::atan2(-out.tangent.x, out.tangent.z);
    if (out.angle < 0.0f)
        out.angle += kBillboardTwoPi;
    return out;
}

void SetupBillboardsForCamera(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params, bool faceCameraPosition,
                              const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    const int keyword = GetBillboardFaceCameraKeyword();
    if (keyword >= 0)
    {
        // The set may still carry the choice of the previous camera, so the keyword is switched
        // off explicitly as well as on.
        if (faceCameraPosition)
            keywords.Enable(keyword);
        else
            keywords.Disable(keyword);
    }
    const BillboardVectors v = CalculateBillboardVectors(worldToCamera);
    params.SetVectorParam(kShaderVecBillboardNormal, Vector4f(v.normal.x, v.normal.y, v.normal.z, 0.0f));
    params.SetVectorParam(kShaderVecBillboardTangent, Vector4f(v.tangent.x, v.tangent.y, v.tangent.z, 0.0f));
    // The fourth component, unused in the other two vectors, carries the camera angle.
    params.SetVectorParam(kShaderVecBillboardCameraParams,
                          Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, v.angle));
}

BillboardCameraStateScope::BillboardCameraStateScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params)
    : m_Keywords(keywords), m_Params(params)
{
    // The state is saved once, at construction. However often Set runs afterwards, Restore goes
    // back to this state and not to the one before the last Set.
    const int keyword = GetBillboardFaceCameraKeyword();
    m_KeywordEnabled = keyword >= 0 && keywords.IsEnabled(keyword);
    m_Normal = params.GetVectorParam(kShaderVecBillboardNormal);
    m_Tangent = params.GetVectorParam(kShaderVecBillboardTangent);
    m_CameraParams = params.GetVectorParam(kShaderVecBillboardCameraParams);
}

void BillboardCameraStateScope::Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                                    const Vector3f& cameraPosition)
{
    SetupBillboardsForCamera(m_Keywords, m_Params, faceCameraPosition, worldToCamera, cameraPosition);
    m_Modified = true;
}

void BillboardCameraStateScope::Restore()
{
    // Without a Set there is nothing to put back. The flag is cleared at the end, so a second
    // Restore does not overwrite values that others have set since.
    if (!m_Modified)
        return;
    const int keyword = GetBillboardFaceCameraKeyword();
    if (keyword >= 0)
    {
        if (m_KeywordEnabled)
            m_Keywords.Enable(keyword);
        else
            m_Keywords.Disable(keyword);
    }
    m_Params.SetVectorParam(kShaderVecBillboardNormal, m_Normal);
    m_Params.SetVectorParam(kShaderVecBillboardTangent, m_Tangent);
    m_Params.SetVectorParam(kShaderVecBillboardCameraParams, m_CameraParams);
    m_Modified = false;
}

// ---- Object

BillboardRenderer::BillboardRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererBillboard, label, mode)
{
    // The asset reaches the renderer through this pointer; a node without an owner is passed over
    // when the asset notifies its users.
    m_UserNode.owner = this;
    // Zero is the mode that Prepare leaves out when only shadow casters are wanted.
    SetShadowCastingMode(0);
    SetReceiveShadows(false);
    SetReflectionProbeUsage(0);
    SetLightProbeUsage(0);
}

BillboardRenderer::~BillboardRenderer()
{
    // The node is part of this object, so it must leave the asset's list before the memory goes.
    m_UserNode.Unlink();
}

template <typename TransferFunction>
void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_Billboard, "m_Billboard");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(BillboardRenderer, "BillboardRenderer")

void BillboardRenderer::CleanupOnMainThread()
{
    // With no cached asset GetMaterialCount answers 0, so no render node is made for the renderer
    // from here on.
    m_UserNode.Unlink();
    m_CachedAsset = nullptr;
    Renderer::CleanupOnMainThread();
}

void BillboardRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // Transfer sets only the reference, so the cached pointer and the list membership are brought
    // up to date here. The bounds are marked once more because UpdateCachedBillboard returns early
    // when the asset is unchanged.
    UpdateCachedBillboard();
    SetBoundsDirty();
}

void BillboardRenderer::SetBillboard(InstanceID asset)
{
    if (asset == m_Billboard.GetInstanceID())
        return;
    m_Billboard = PPtr<BillboardAsset>::FromInstanceID(asset);
    UpdateCachedBillboard();
}

// Compares resolved objects, not ids, so a reference whose asset has since been loaded or
// destroyed is noticed too. The node leaves the old list even when there is no new asset to join.
void BillboardRenderer::UpdateCachedBillboard()
{
    BillboardAsset* asset = m_Billboard;
    if (asset == m_CachedAsset)
        return;
    m_CachedAsset = asset;
    OnAssetChanged();
    m_UserNode.Unlink();
    if (asset != nullptr)
        asset->AddUser(m_UserNode);
}

void BillboardRenderer::OnAssetChanged()
{
    // UpdateTransformInfo rebuilds the matrix and world box only when this flag is set, so a new
    // size must set it even though the transform has not moved.
    m_TransformDirty = 1;
    SetBoundsDirty();
}

void BillboardRenderer::UpdateLocalAABB()
{
    m_RendererData.localAABB =
        m_CachedAsset != nullptr ? m_CachedAsset->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

int BillboardRenderer::GetMaterialCount() const
{
    // Only the reference is tested. AddAsRenderNode also checks that it leads to a material
    // object.
    return m_CachedAsset != nullptr && !m_CachedAsset->GetMaterial().IsNull() ? 1 : 0;
}

PPtr<Material> BillboardRenderer::GetMaterial(int) const
{
    // A billboard has one material at most, so the index is ignored.
    return m_CachedAsset != nullptr ? m_CachedAsset->GetMaterial() : PPtr<Material>();
}

void BillboardRenderer::UpdateTransformInfo()
{
    // Read before the base update runs, so that the rest of the method depends on the flag as it
    // was on entry.
    const bool transformDirty = m_TransformDirty != 0;
    Renderer::UpdateTransformInfo();
    if (!transformDirty || m_GameObject == nullptr)
        return;
    const auto* transform = static_cast<const Transform*>(m_GameObject->FindTransform());
    if (transform == nullptr)
        return;
    const Vector3f scale = transform->GetLossyScale();
    const Vector3f position = transform->GetPosition();
    m_ScaleX = scale.x;
    m_ScaleY = scale.y;
    // Only the turn about the vertical axis is kept, wrapped to one positive turn. For -π/2 the
    // floor is -1, so 2π is added and the result is 3π/2.
    const float angle = QuaternionToEuler(transform->GetRotation(), kOrderZXY).y;
    m_Rotation = angle - kBillboardTwoPi * std::floor(angle / kBillboardTwoPi);
    // Billboards turn in the shader: the matrix places and scales only.
    m_RendererData.worldMatrix.SetTRS(position, Quaternionf::identity(), Vector3f(m_ScaleX, m_ScaleY, m_ScaleX));
    TransformAABB(m_RendererData.localAABB, m_RendererData.worldMatrix, m_RendererData.worldAABB);
}

// ---- Render nodes

bool BillboardRenderer::FillNodePayload(NodeLinearAllocator& allocator, RenderNode& node) const
{
    // Needs a cached asset; both callers make sure of one through GetMaterialCount. On failure the
    // node is not touched and no reference is taken.
    void* block = allocator.Allocate(sizeof(BillboardRenderingData), alignof(BillboardRenderingData));
    if (block == nullptr)
        return false;
    auto* payload = new (block) BillboardRenderingData();
    // This reference keeps the block alive and unchanged until the node is cleaned up: while it is
    // held, a setter on the asset writes to a copy. The payload is placed in the allocator's
    // memory, with no delete that could give the reference back, so ReleaseBillboardNode must do
    // it.
    payload->data = m_CachedAsset->AcquireData();
    payload->scaleX = m_ScaleX;
    payload->scaleY = m_ScaleY;
    payload->rotation = m_Rotation;
    payload->reserved = m_Reserved;
    payload->instanceID = GetInstanceID();
    node.payload = payload;
    node.drawCallback = &DrawBillboardNode;
    node.batchedDrawCallback = &DrawBillboardBatchNodes;
    node.cleanupCallback = &ReleaseBillboardNode;
    node.secondDrawCallback = nullptr;
    return true;
}

int BillboardRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    // Covers both a missing reference and one that resolves to no material.
    if (GetMaterialCount() == 0 || static_cast<Material*>(GetMaterial(0)) == nullptr)
        return -1;
    const int index = FlattenToRenderNode(queue, request);
    RenderNode& node = queue.GetNode(index);
    // Out of pages the node stays without a payload, which every billboard callback skips.
    FillNodePayload(request.allocator != nullptr ? *request.allocator : queue.GetMainAllocator(), node);
    node.nodeFlags = 0;
    node.batchingFlags = kRenderNodeBatchMergeable;
    return index;
}

// Handles one run of billboards and stops at the first scene node of another kind, with
// visibleIndex left on it. Skipped and deferred renderers still move the index on, but only
// finished nodes raise writtenNodeCount. The job form changes no renderer: whatever needs an
// update goes to the main thread.
template <bool OnJob>
void BillboardRenderer::Prepare(RenderNodePreparationContext& context)
{
    for (; context.visibleIndex < context.visibleEnd; ++context.visibleIndex)
    {
        const SceneNode& sceneNode = context.CurrentSceneNode();
        BaseRenderer* base = sceneNode.renderer;
        if (base == nullptr || base->GetRendererType() != kRendererBillboard)
            break;
        BillboardRenderer& renderer = *static_cast<BillboardRenderer*>(base);
        if ((context.flags & kRenderNodePrepareShadowCastersOnly) != 0 && renderer.GetShadowCastingMode() == 0)
            continue;
        if (renderer.GetMaterialCount() == 0)
            continue;
        if constexpr (OnJob)
        {
            if (renderer.IsTransformDirty() || renderer.IsBoundsDirty())
            {
                DeferRendererToMainThread(context);
                continue;
            }
        }
        else if (renderer.IsTransformDirty() || renderer.IsBoundsDirty())
        {
            // Brings the matrix, scale and rotation up to date before they are copied into the
            // node; clearing the marks afterwards saves the next preparation from repeating the
            // work.
            renderer.UpdateTransformInfo();
            renderer.ClearDirtyBytes();
        }
        // The slot is claimed only by the increment at the end of the loop, so after a failure the
        // next renderer reuses it.
        RenderNode& node = context.nodes[context.writtenNodeCount];
        RenderNode::CopyRendererData(renderer, GetNodeLODFade(context, sceneNode), node);
        bool filled = true;
        if constexpr (OnJob)
            filled = RenderNode::FillLoadedMaterials(renderer, *context.allocator, node);
        else
            RenderNode::FillMaterials(renderer, *context.allocator, node);
        if (filled)
            filled = renderer.FillNodePayload(*context.allocator, node);
        if (!filled)
        {
            // Wipes what was copied or filled so far, so that nothing of this renderer stays in a
            // slot that another will use.
            ClearRenderNode(node);
            DeferRendererToMainThread(context);
            continue;
        }
        node.nodeFlags = 0;
        // The batch renderer reads this word: billboards may join a run, never instanced.
        node.batchingFlags = kRenderNodeBatchMergeable;
        ++context.writtenNodeCount;
    }
}

void BillboardRenderer::PrepareRenderNodes(RenderNodePreparationContext& context)
{
    Prepare<false>(context);
}

void BillboardRenderer::PrepareRenderNodesJob(RenderNodePreparationContext& context)
{
    Prepare<true>(context);
}

void ReleaseBillboardNode(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* payload = static_cast<BillboardRenderingData*>(node.payload);
    if (payload != nullptr && payload->data != nullptr)
    {
        // Clearing the pointer makes a second clean-up of the same node harmless; it would
        // otherwise drop a reference that belongs to another holder.
        payload->data->Release();
        payload->data = nullptr;
    }
}

// ---- Geometry

bool IsBillboardGeometryDrawable(const BillboardAssetData& data)
{
    // The batch relies on these limits: it divides 65535 by the vertex count, so zero is refused
    // and the result is at least 1. One bad index rejects the whole shape: with 4 vertices, index
    // 4 is already too large.
    const size_t vertexCount = data.vertices.size();
    if (vertexCount == 0 || vertexCount > 65535 || data.indices.empty())
        return false;
    // A file may name vertices the shape does not have; such an index would fetch past the draw.
    return std::all_of(data.indices.begin(), data.indices.end(),
                       [vertexCount](uint16_t index) { return index < vertexCount; });
}

// Writes the instances from first up to, but not including, end. Both output pointers must already
// stand at the place of the first one, with room for the whole range, and baseVertex is the number
// of the first vertex written here, counted within the chunk.
void BuildBillboardGeometry(uint8_t* vertices, uint16_t* indices, const BillboardAssetData& data,
                            const BillboardInstance* instances, int first, int end, uint32_t baseVertex)
{
    const uint32_t vertexCount = uint32_t(data.vertices.size());
    const size_t indexCount = data.indices.size();
    const size_t pairs = indexCount / 2;
    const uint16_t* source = data.indices.data();
    uint32_t b = baseVertex;
    for (int i = first; i < end; ++i, b += vertexCount)
    {
        // Shifts two 16-bit indices with one addition. With b = 4 the offset is 0x00040004, and
        // the pair 1, 2 becomes 5, 6. No carry passes from one half to the other as long as index
        // plus b stays within 65535, which the group capacity in DrawBillboardBatch ensures. Both
        // halves are alike, so byte order does not matter.
        const uint32_t offset = b | (b << 16);
        for (size_t p = 0; p < pairs; ++p)
        {
            uint32_t word;
            // Index data is only sure to be 2-byte aligned; memcpy reads and writes 4 bytes
            // without needing more.
            memcpy(&word, source + 2 * p, sizeof(word));
            word += offset;
            memcpy(indices + 2 * p, &word, sizeof(word));
        }
        // An odd count leaves one index beyond the pairs; it gets the same offset on its own.
        if ((indexCount & 1) != 0)
            indices[indexCount - 1] = uint16_t(source[indexCount - 1] + b);
        indices += indexCount;
    }
    const Vector2f* shape = data.vertices.data();
    for (int i = first; i < end; ++i)
    {
        const BillboardInstance& instance = instances[i];
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            // Each vertex repeats its instance's position and four values around its own shape
            // point, 3 + 2 + 4 floats. The order has to match the channel layout of
            // GetBillboardVertexFormat.
            const float values[9] = {instance.x,      instance.y,      instance.z,        shape[v].x,       shape[v].y,
                                     instance.scaleX, instance.scaleY, instance.rotation, instance.reserved};
            memcpy(vertices, values, sizeof(values));
            vertices += kBillboardVertexStride;
        }
    }
}

namespace
{
ShaderPropertySheet* BillboardNodeProperties(const RenderNode& node)
{
    // Shared properties win over the renderer's own; null tells the caller to leave the device's
    // properties as they are.
    return node.sharedProperties != nullptr ? node.sharedProperties : node.rendererData.customProperties;
}

VertexDeclaration* BillboardDeclaration(uint32_t channels)
{
    const VertexFormat* format = GetBillboardVertexFormat();
    return format != nullptr ? format->GetVertexDeclaration(channels, nullptr) : nullptr;
}

void ApplyBillboardProperties(GfxDevice& device, const BillboardAssetData& data)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    SetBillboardMaterialProperties(data, sheet);
    // Hashed after the last property is set, so the hash covers the sheet that is applied.
    sheet.ComputeHash();
    device.ApplyShaderPrograms(sheet);
}

void DrawBillboard(GfxDevice& device, const BillboardRenderingData& node, const uint32_t* channels)
{
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones.
    if (!(node.scaleX > 0.0f) || !(node.scaleY > 0.0f) || node.data == nullptr)
        return;
    const BillboardAssetData& data = *node.data;
    if (!IsBillboardGeometryDrawable(data))
        return;
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    const uint32_t vertexCount = uint32_t(data.vertices.size());
    const uint32_t indexCount = uint32_t(data.indices.size());
    DynamicGeometryChunk chunk;
    if (buffer == nullptr ||
        !buffer->GetChunk(kBillboardVertexStride, vertexCount, indexCount, kPrimitiveTriangles, chunk) ||
        chunk.vertexData == nullptr || chunk.indexData == nullptr)
        return;
    // Position 0 and scale 1, because the device's world matrix already places and scales the
    // shape; giving the real values here would apply them twice. The rotation is not in that
    // matrix and is passed on.
    const BillboardInstance instance{&data, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, node.rotation, node.reserved};
    BuildBillboardGeometry(static_cast<uint8_t*>(chunk.vertexData), chunk.indexData, data, &instance, 0, 1, 0);
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);
    ApplyBillboardProperties(device, data);
    // Without a channel mask from the pass, all billboard channels are used.
    const uint32_t pass = channels != nullptr ? *channels : kBillboardChannelMask;
    buffer->DrawChunk(chunk, pass, kBillboardChannelMask, BillboardDeclaration(pass), nullptr, 0);
}

// The batch's instances, shared by its jobs, each of which holds a reference.
class BillboardInstanceArray : public SharedObject
{
public:
    explicit BillboardInstanceArray(size_t count) : SharedObject(kMemTempJobAlloc), instances(kMemTempJobAlloc)
    {
        // Left uninitialised because jobs are given only ranges that DrawBillboardBatch has
        // filled.
        instances.resize_uninitialized(count);
    }
    dynamic_array<BillboardInstance> instances;
};

struct BillboardJob
{
    BillboardAssetData* data;
    BillboardInstanceArray* instances;
    int first;
    int end;
    uint32_t baseVertex;
};

// At most floor(65535 / 3) instances in a group make this many jobs of 512.
constexpr int kMaxBillboardJobs = 65535 / 3 / kBillboardInstancesPerJob + 1;

// Serves one group after another; the fence wait in each round is what allows the next group to
// overwrite it.
struct BillboardBatchJobs
{
    DynamicGeometryJobHeader header;
    DynamicGeometryJobEntry entries[kMaxBillboardJobs];
    BillboardJob jobs[kMaxBillboardJobs];
};

void BillboardGeometryJob(void* userData, unsigned index)
{
    auto* header = static_cast<DynamicGeometryJobHeader*>(userData);
    auto* batch = static_cast<BillboardBatchJobs*>(header->userData);
    const DynamicGeometryJobEntry& entry = header->entries[index];
    BillboardJob& job = batch->jobs[index];
    // No memory means no geometry, but the two releases below must still run, or the references
    // taken for this job would never be given back.
    if (entry.vertexData != nullptr && entry.indexData != nullptr)
        BuildBillboardGeometry(static_cast<uint8_t*>(entry.vertexData), entry.indexData, *job.data,
                               job.instances->instances.data(), job.first, job.end, job.baseVertex);
    job.data->Release();
    job.instances->Release();
}

void DrawBillboardBatch(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count,
                        const uint32_t* channels)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    // The vertices of a batch hold world positions, so the matrix must add nothing.
    device.SetWorldMatrixAndType(identity, 0);
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    const uint32_t pass = channels != nullptr ? *channels : kBillboardChannelMask;
    VertexDeclaration* declaration = BillboardDeclaration(pass);

    auto* instances = NIMBO_NEW(BillboardInstanceArray, kMemTempJobAlloc, size_t(count));
    auto* batch = static_cast<BillboardBatchJobs*>(
        AllocateWithLabel(sizeof(BillboardBatchJobs), kMemTempJobAlloc, 16, __FILE__, __LINE__));
    // Taken marks the billboards already in a group (or left out).
    dynamic_array<uint8_t> taken(kMemTempAlloc);
    taken.resize_initialized(size_t(count), 0);
    BillboardInstance* slots = instances->instances.data();
    int next = 0;
    // Each round takes the first entry not yet taken and gathers the later ones with the same data
    // block, so A B A B is drawn as A A, then B B. Blocks are compared by address: nodes made
    // before and after a change of the asset may fall into different groups.
    for (;;)
    {
        while (next < count && taken[size_t(next)] != 0)
            ++next;
        if (next >= count)
            break;
        const RenderNode& opener = queue.GetNode(entries[next].nodeIndex);
        const auto* openerPayload = static_cast<const BillboardRenderingData*>(opener.payload);
        // Marked before the checks, so an opener that cannot be drawn is not tried again in the
        // next round.
        taken[size_t(next)] = 1;
        // Unscaled billboards, nodes without data and assets that cannot be drawn take no place.
        if (openerPayload == nullptr || openerPayload->data == nullptr || !(openerPayload->scaleX > 0.0f) ||
            !(openerPayload->scaleY > 0.0f) || !IsBillboardGeometryDrawable(*openerPayload->data))
            continue;
        BillboardAssetData* data = openerPayload->data;
        const uint32_t vertexCount = uint32_t(data->vertices.size());
        const uint32_t indexCount = uint32_t(data->indices.size());
        // Keeps the group's vertices within 16-bit indices: a shape of 4 vertices allows 16383
        // instances, 65532 vertices. Entries beyond that stay untaken and open another group.
        const int capacity = int(65535u / vertexCount);
        int groupCount = 0;
        BillboardInstance* group = slots;
        for (int i = next; i < count && groupCount < capacity; ++i)
        {
            // The opener is already marked but must still be added. It has passed the checks
            // above, so a group has at least one instance.
            if (i != next && taken[size_t(i)] != 0)
                continue;
            const RenderNode& node = queue.GetNode(entries[i].nodeIndex);
            const auto* payload = static_cast<const BillboardRenderingData*>(node.payload);
            if (payload == nullptr || payload->data != data)
                continue;
            taken[size_t(i)] = 1;
            // Marked as taken but given no slot, so an unscaled billboard neither leaves a gap nor
            // opens a group later.
            if (!(payload->scaleX > 0.0f) || !(payload->scaleY > 0.0f))
                continue;
            const Matrix4x4f& world = node.rendererData.worldMatrix;
            // Elements 12 to 14 are the matrix's translation, the position set in
            // UpdateTransformInfo.
            group[groupCount++] = BillboardInstance{data,           world[12],         world[13],        world[14],
                                                    payload->scaleX, payload->scaleY, payload->rotation,
                                                    payload->reserved};
        }
        // Groups lie one after another in the array. Each entry fills one slot at most, so count
        // slots are enough.
        slots += groupCount;
        const int groupStart = int(group - instances->instances.data());
        const int jobCount = GetBillboardJobCount(groupCount);
        const int share = groupCount / jobCount;
        for (int j = 0; j < jobCount; ++j)
        {
            const int first = groupStart + j * share;
            // The last job takes the remainder: 1030 instances in 3 jobs have a share of 343 and
            // run 0 to 343, 343 to 686 and 686 to 1030.
            const int end = j + 1 == jobCount ? groupStart + groupCount : first + share;
            // One reference of each kind per job, taken before scheduling, since a job may finish
            // and release its own at once.
            data->AddRef();
            instances->AddRef();
            // The base vertex counts from the start of the group, as each group has its own chunk.
            // With 4 vertices per shape, a job that starts at the group's instance 343 begins at
            // vertex 1372.
            batch->jobs[j] = BillboardJob{data, instances, first, end, uint32_t(first - groupStart) * vertexCount};
            batch->entries[j] = DynamicGeometryJobEntry{nullptr, nullptr, uint32_t(end - first) * vertexCount,
                                                        uint32_t(end - first) * indexCount, kBillboardVertexStride};
        }
        batch->header.entries = batch->entries;
        batch->header.userData = batch;
        batch->header.fence = device.GetGeometryJobFencePool().Allocate();
        DynamicGeometryChunk chunk;
        device.ScheduleDynamicGeometryJobs(&BillboardGeometryJob, nullptr, &batch->header, jobCount,
                                           kPrimitiveTriangles, chunk);
        // The chunk must be fully written before it is drawn, and the next round reuses the
        // header, entries and jobs.
        device.WaitOnGeometryJobFence(batch->header.fence);
        // Without memory only this group is lost; the loop goes on with the others.
        if (chunk.vertexData == nullptr || chunk.indexData == nullptr)
            continue;
        ApplyBillboardProperties(device, *data);
        buffer->DrawChunk(chunk, pass, kBillboardChannelMask, declaration, nullptr, 0);
    }
    FreeWithLabel(batch, kMemTempJobAlloc);
    // Drops the reference held since creation. The jobs have been waited for and have dropped
    // theirs.
    instances->Release();
}
} // namespace

void DrawBillboardNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* payload = static_cast<const BillboardRenderingData*>(node.payload);
    GfxDevice* device = GetCurrentGfxDevice();
    if (payload == nullptr || device == nullptr)
        return;
    if (ShaderPropertySheet* properties = BillboardNodeProperties(node))
        device->SetShaderPrograms(properties);
    DrawBillboard(*device, *payload, channels);
}

void DrawBillboardBatchNodes(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count,
                             const uint32_t* channels)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || entries == nullptr || count <= 0)
        return;
    // The first node's properties are used for the whole batch; those of the other entries are not
    // looked at.
    const RenderNode& first = queue.GetNode(entries[0].nodeIndex);
    if (ShaderPropertySheet* properties = BillboardNodeProperties(first))
        device->SetShaderPrograms(properties);
    if (count > 1)
    {
        DrawBillboardBatch(*device, queue, entries, count, channels);
        return;
    }
    const auto* payload = static_cast<const BillboardRenderingData*>(first.payload);
    if (payload == nullptr)
        return;
    // One billboard is drawn at the origin of its own matrix, so that matrix is set here; a batch
    // sets the identity instead.
    SetDeviceWorldMatrix(*device, first);
    DrawBillboard(*device, *payload, channels);
}

// ---- Registration

void BillboardRenderer::InitializeClass()
{
    if (s_Module.batchDrawer == nullptr)
        s_Module.batchDrawer = AllocateWithLabel(1, kMemTerrain, 1, __FILE__, __LINE__);
    // Creates the keyword early if the map exists; if not, the first later use does it.
    GetBillboardFaceCameraKeyword();
    RegisterRendererTypeHandlers(kRendererBillboard, &BillboardRenderer::PrepareRenderNodes,
                                 &BillboardRenderer::PrepareRenderNodesJob);
}

void BillboardRenderer::CleanupClass()
{
    if (s_Module.batchDrawer != nullptr)
        FreeWithLabel(s_Module.batchDrawer, kMemTerrain);
    // Also forgets the cached format and keyword index, so they are looked up afresh after another
    // InitializeClass.
    s_Module = BillboardModuleState{};
}

