/*
 * Turns a particle renderer's settings into a vertex layout and a mesh cache, keeps its bounds,
 * and draws geometry that already lies in dynamic chunks. UpdateCachedMeshes resolves the mesh
 * references, and UpdateVertexFormat reads the first cached mesh, so the cache has to be current
 * before the layout is built. AddAsRenderNode copies m_RenderData into memory taken from an
 * allocator, and the static draw callbacks work from that copy without touching the renderer.
 * Material slot 0 stands for the particles and slot 1 for their trails throughout.
 */
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/TriangleStrips.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <algorithm>
#include <cstring>
#include <new>

TypeRecord ParticleSystemRenderer::s_TypeRecord{};

// The zero fill has to come first: the chunks and matrices have a cleared state of their own,
// which is put back on top of it.
void ParticleRenderData::Clear()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    chunk = DynamicGeometryChunk();
    trailChunk = DynamicGeometryChunk();
    particleToWorld.SetIdentity();
    worldToCamera.SetIdentity();
    worldToClip.SetIdentity();
}

// Bits 0 to 3 pass unchanged; from bit 4 up, the four lowest set bits stay and later ones are
// dropped. With bits 4 to 8 set, kept reaches 5 at bit 8 and that bit is cleared. Four is also the
// number of texture coordinate channels UpdateVertexFormat hands out.
int32_t TrimParticleStreamMask(int32_t mask)
{
    int kept = 0;
    for (int bit = 4; bit < kParticleStreamCount; ++bit)
        if ((mask & (1 << bit)) != 0 && ++kept > 4)
            mask &= ~(1 << bit);
    // Bits past the table name no stream.
    return mask & ((1 << kParticleStreamCount) - 1);
}

// ---- Lifetime

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode),
      m_CachedIndices{dynamic_array<uint16_t>(kMemDynamicArray), dynamic_array<uint16_t>(kMemDynamicArray),
                      dynamic_array<uint16_t>(kMemDynamicArray), dynamic_array<uint16_t>(kMemDynamicArray)}
{
    m_RenderData.Clear();
    // Each node must name its owner before UpdateCachedMeshes links it into a mesh's user list.
    for (MeshUser& user : m_MeshUsers)
        user.object = this;
    // Reset also clears the mesh slots, so it relies on the index arrays from the initialiser
    // list. The qualified call names this class's version outright, which is the one that runs
    // during construction in any case.
    ParticleSystemRenderer::Reset();
    SetShadowCastingMode(0);
    SetReceiveShadows(false);
    SetReflectionProbeUsage(0);
    // Renderable only once UpdateSceneRegistration sees a particle system beside it.
    SetRenderable(false);
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    // Unlinking matters as much as freeing here: the nodes are members, and a mesh's user list
    // must not keep one after the object is gone.
    for (int slot = 0; slot < kParticleMaxMeshes; ++slot)
        ClearMeshSlot(slot);
}

void ParticleSystemRenderer::CleanupOnMainThread()
{
    // Just the links are undone at this point; the cached pointers and indices stay until the
    // destructor, which unlinks again. Unlink is thus called on nodes that are in no list, as it
    // is in the constructor's Reset.
    for (MeshUser& user : m_MeshUsers)
        user.Unlink();
    Renderer::CleanupOnMainThread();
}

void ParticleSystemRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // Two materials, because the draws take entries of slot 0 as particles and those of slot 1 as
    // trail ribbons.
    SetMaterialCount(2);
    UpdateCachedMeshes();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Written so that a NaN lands on the bound as well.
    if (!(minParticleSize >= 0.0f))
        minParticleSize = 0.0f;
    // The minimum is corrected first because it is the bound used here: −1 and −2 become 0 and
    // then 0.
    if (!(maxParticleSize >= minParticleSize))
        maxParticleSize = minParticleSize;
    // A NaN fails the first comparison and becomes 0, while 1.5 reaches the second and becomes 1.
    if (!(normalDirection >= 0.0f))
        normalDirection = 0.0f;
    else if (normalDirection > 1.0f)
        normalDirection = 1.0f;
}

void ParticleSystemRenderer::Reset()
{
    Renderer::Reset();
    renderMode = kParticleRenderBillboard;
    sortMode = kParticleSortNone;
    minParticleSize = 0.0f;
    maxParticleSize = 0.5f;
    cameraVelocityScale = 0.0f;
    velocityScale = 0.0f;
    lengthScale = 2.0f;
    sortingFudge = 0.0f;
    normalDirection = 1.0f;
    renderAlignment = kParticleAlignView;
    pivot = Vector3f(0.0f, 0.0f, 0.0f);
    useCustomVertexStreams = false;
    vertexStreamMask = kParticleStreamsBillboardDefault;
    for (int slot = 0; slot < kParticleMaxMeshes; ++slot)
    {
        // The reference and the cache made from it are dropped together, so no slot goes on
        // showing a mesh that is no longer assigned.
        meshes[slot] = PPtr<Mesh>();
        ClearMeshSlot(slot);
    }
    m_LargestMeshRadius = 0.0f;
    // No layout counts as built after this, so the next UpdateVertexFormat doesn't return early
    // with the one from before the reset.
    m_CachedStreamMask = -1;
    m_WorldAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

template <typename TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    // The base class's fields come first in the data. The names and their order form the stored
    // layout, so changing either affects files already written.
    Renderer::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    transfer.Transfer(renderMode, "m_RenderMode");
    transfer.Transfer(sortMode, "m_SortMode");
    transfer.Transfer(minParticleSize, "m_MinParticleSize");
    transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(velocityScale, "m_VelocityScale");
    transfer.Transfer(lengthScale, "m_LengthScale");
    transfer.Transfer(sortingFudge, "m_SortingFudge");
    transfer.Transfer(normalDirection, "m_NormalDirection");
    transfer.Transfer(renderAlignment, "m_RenderAlignment");
    transfer.Transfer(pivot, "m_Pivot");
    transfer.Transfer(useCustomVertexStreams, "m_UseCustomVertexStreams");
    // Pads after the bool so that the mask behind it starts aligned; reading and writing share
    // this step and stay in line.
    transfer.Align();
    transfer.Transfer(vertexStreamMask, "m_VertexStreamMask");
    transfer.Transfer(meshes[0], "m_Mesh");
    transfer.Transfer(meshes[1], "m_Mesh1");
    transfer.Transfer(meshes[2], "m_Mesh2");
    transfer.Transfer(meshes[3], "m_Mesh3");
    // Files of the first layout had no switch: any mask but the default one was a custom one.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsFileVersionAtMost(1) && vertexStreamMask != kParticleStreamsBillboardDefault)
            useCustomVertexStreams = true;
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ParticleSystemRenderer, "ParticleSystemRenderer")

// ---- Scene registration and bounds

void ParticleSystemRenderer::UpdateSceneRegistration()
{
    GameObject* owner = GetGameObjectPtr();
    // Without a particle system on the same object nothing is switched on, and a new renderer
    // keeps the non-renderable state its constructor gave it.
    if (owner != nullptr && owner->QueryComponentByType(*TypeOf<ParticleSystem>()) != nullptr)
    {
        SetRenderable(true);
        // The base operation below adds it to the scene now; no second pass is needed.
        SetSceneUpdatePending(false);
        // The local box comes from the world box, which may have changed since, so
        // UpdateTransformInfo has to derive it again.
        SetBoundsDirty();
    }
    else
        SetSceneUpdatePending(false);
    Renderer::UpdateSceneRegistration();
}

// Takes the bounds in world space and leaves the local box alone. The pending scene update leads
// to UpdateSceneRegistration, which marks the bounds dirty.
void ParticleSystemRenderer::SetWorldAABB(const AABB& bounds)
{
    m_WorldAABB = bounds;
    SetSceneUpdatePending(true);
}

// Works from world to local, because the world box is the one supplied. The result encloses the
// transformed box, so under rotation it can be larger than the particles need. With no transform
// the world box is returned as it is.
AABB ParticleSystemRenderer::ComputeLocalAABB() const
{
    GameObject* owner = GetGameObjectPtr();
    const Transform* transform =
        owner != nullptr ? static_cast<const Transform*>(owner->FindTransform()) : nullptr;
    if (transform == nullptr)
        return m_WorldAABB;
    AABB local;
    TransformAABB(m_WorldAABB, transform->GetWorldToLocalMatrix(), local);
    return local;
}

void ParticleSystemRenderer::UpdateLocalAABB()
{
    m_RendererData.localAABB = ComputeLocalAABB();
}

void ParticleSystemRenderer::UpdateTransformInfo()
{
    GameObject* owner = GetGameObjectPtr();
    const Transform* transform =
        owner != nullptr ? static_cast<const Transform*>(owner->FindTransform()) : nullptr;
    // Without a transform the last matrix and type are kept.
    if (m_TransformDirty && transform != nullptr)
    {
        m_RendererData.transformType = static_cast<uint32_t>(transform->GetTransformType());
        m_RendererData.worldMatrix = transform->CalculateLocalToWorldMatrix();
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Copied from the stored box on each call instead of being computed from the local one, since
    // a trip through local space and back could enlarge it.
    m_RendererData.worldAABB = m_WorldAABB;
}

void ParticleSystemRenderer::RendererBecameVisible()
{
    Renderer::RendererBecameVisible();
    GameObject* owner = GetGameObjectPtr();
    // An object without a particle system, or a renderer without an object, just skips this step.
    if (auto* system = owner != nullptr ? static_cast<ParticleSystem*>(
                                              owner->QueryComponentByType(*TypeOf<ParticleSystem>()))
                                        : nullptr)
        system->ResumeFromCulling();
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    Renderer::RendererBecameInvisible();
    GameObject* owner = GetGameObjectPtr();
    // The counterpart of RendererBecameVisible: the system may pause here and is resumed there.
    if (auto* system = owner != nullptr ? static_cast<ParticleSystem*>(
                                              owner->QueryComponentByType(*TypeOf<ParticleSystem>()))
                                        : nullptr)
        system->CullIfPossible();
}

// ---- Vertex layout

void ParticleSystemRenderer::UpdateVertexFormat()
{
    // In this one case the channels of the first cached mesh help decide the layout, as well as
    // the settings.
    const bool defaultMesh = !useCustomVertexStreams && renderMode == kParticleRenderMesh;
    // A layout made for the default mesh case follows the mesh, so it never stands for another.
    const bool meshMode = renderMode == kParticleRenderMesh;
    // The compared settings say nothing about which mesh is cached, so the default mesh case is
    // rebuilt on each call. m_CachedDefaultMesh also forces one rebuild when that case is left.
    if (!defaultMesh && !m_CachedDefaultMesh && vertexStreamMask == m_CachedStreamMask &&
        useCustomVertexStreams == m_CachedUseCustomStreams && meshMode == m_CachedMeshMode)
        return;
    ++m_VertexFormatBuilds;
    m_CachedMeshMode = meshMode;
    m_CachedStreamMask = vertexStreamMask;
    m_CachedUseCustomStreams = useCustomVertexStreams;
    m_CachedDefaultMesh = defaultMesh;
    m_VertexStride = 0;
    m_MeshTexCoordCount = 0;
    // Channels are later collected by their non-zero dimension, so an entry left from the previous
    // layout would turn up in the new one.
    m_ChannelFormats = ChannelFormats{};

    const Mesh* firstMesh = m_CachedMeshes[0];
    int32_t mask;
    if (useCustomVertexStreams)
    {
        mask = TrimParticleStreamMask(vertexStreamMask);
        // The quad kernels write the position whatever bit 0 says; a layout without it would be
        // 12 bytes a vertex shorter than what they write.
        if (renderMode != kParticleRenderMesh)
            mask |= kParticleStreamPosition;
    }
    else if (renderMode != kParticleRenderMesh)
        mask = kParticleStreamsBillboardDefault;
    else
    {
        mask = kParticleStreamsMeshDefault;
        // Slots are filled without gaps, so slot 0 holds the first usable mesh, or null if there
        // is none; then neither normals nor tangents are added here.
        if (firstMesh != nullptr && firstMesh->HasChannel(kShaderChannelNormal))
            mask |= kParticleStreamNormal;
        if (firstMesh != nullptr && firstMesh->HasChannel(kShaderChannelTangent))
            mask |= kParticleStreamTangent;
    }
    m_EffectiveStreamMask = mask;

    uint32_t stride = 0;
    int texCoords = 0;
    for (int bit = 0; bit < kParticleStreamCount; ++bit)
    {
        if ((mask & (1 << bit)) == 0)
            continue;
        stride += kParticleStreamBytes[bit];
        switch (bit)
        {
        case 0:
            m_ChannelFormats[kShaderChannelVertex] = {kChannelFormatFloat, 3};
            break;
        case 1:
            m_ChannelFormats[kShaderChannelNormal] = {kChannelFormatFloat, 3};
            break;
        case 2:
            m_ChannelFormats[kShaderChannelTangent] = {kChannelFormatFloat, 4};
            break;
        case 3:
            m_ChannelFormats[kShaderChannelColor] = {kChannelFormatColor, 4};
            break;
        default:
            // Streams from bit 4 up take texture coordinate channels in bit order, whatever they
            // carry. Their size gives the dimension, so 8 bytes become two floats. The clamp keeps
            // the index on the fourth channel at most.
            m_ChannelFormats[kShaderChannelTexCoord0 + std::min(texCoords, 3)] = {
                kChannelFormatFloat, static_cast<uint8_t>(kParticleStreamBytes[bit] / 4)};
            ++texCoords;
            break;
        }
    }
    int meshTexCoords =
        ((mask & kParticleStreamUV) != 0 ? 1 : 0) + ((mask & kParticleStreamUV2BlendAndFrame) != 0 ? 1 : 0);
    if (defaultMesh && firstMesh != nullptr)
    {
        // The highest set present decides the count, gaps included: a mesh with sets 0 and 2 gets
        // 3, and set 1 still has its room in the vertex.
        for (int i = 0; i < 4; ++i)
            if (firstMesh->HasChannel(kShaderChannelTexCoord0 + i))
                meshTexCoords = std::max(meshTexCoords, i + 1);
        // Each set takes 8 bytes, and set 1 takes 8 more because it is laid out with four floats.
        // Three sets add 24 + 8 = 32 bytes, matching the dimensions 2, 4 and 2 assigned below.
        stride += 8u * uint32_t(meshTexCoords) + (meshTexCoords >= 2 ? 8u : 0u);
        for (int i = 0; i < meshTexCoords; ++i)
            m_ChannelFormats[kShaderChannelTexCoord0 + i] = {kChannelFormatFloat, uint8_t(i == 1 ? 4 : 2)};
    }
    m_VertexStride = static_cast<uint16_t>(stride);
    m_MeshTexCoordCount = static_cast<uint16_t>(meshTexCoords);

    uint32_t channels = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (m_ChannelFormats[c].dimension != 0)
            channels |= 1u << c;
    ChannelInfo layout[kShaderChannelCount];
    LayoutChannelsInOneStream(channels, m_ChannelFormats, layout);
    m_VertexFormat = VertexFormatCache::GetVertexFormat(layout);
}

// ---- Mesh cache

void ParticleSystemRenderer::ClearMeshSlot(int slot)
{
    // Pointer, user node and index list describe the same mesh and are cleared as one. A pointer
    // kept after the unlink would get no notice of the mesh's deletion.
    m_CachedMeshes[slot] = nullptr;
    m_MeshUsers[slot].Unlink();
    m_CachedIndices[slot].clear_dealloc();
}

void ParticleSystemRenderer::UpdateCachedMeshes()
{
    // All slots are emptied before any is filled, so the IsInList test below sees links made in
    // this pass alone.
    for (int slot = 0; slot < kParticleMaxMeshes; ++slot)
        ClearMeshSlot(slot);
    m_LargestMeshRadius = 0.0f;
    int filled = 0;
    for (int i = 0; i < kParticleMaxMeshes; ++i)
    {
        Mesh* mesh = meshes[i];
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        // A skipped mesh leaves no gap: if meshes[0] is empty and meshes[1] is usable, the latter
        // goes to slot 0. Slot numbers therefore needn't match the indices of meshes.
        const int slot = filled++;
        m_CachedMeshes[slot] = mesh;
        const SubMesh& sub = mesh->GetSubMesh(0);
        const uint16_t* strip = mesh->GetSubMeshIndexData(0);
        if (sub.topology == kPrimitiveTriangleStrip && strip != nullptr)
        {
            const int count = static_cast<int>(sub.indexCount);
            // The array isn't initialised and is filled through a bare pointer, so the count here
            // and the conversion below must agree on the triangles. A strip of 5 indices without
            // degenerate triangles gives 3 triangles, or 9 indices. Other topologies leave the
            // slot's array empty.
            m_CachedIndices[slot].resize_uninitialized(size_t(CountTrianglesInStrip(strip, count)) * 3);
            StripToTriangleList(strip, count, m_CachedIndices[slot].data());
        }
        // One node per mesh: a mesh in two slots is told to its renderer once.
        bool linked = false;
        // With one mesh in slots 0 and 1, slot 0's node is linked and slot 1's stays out of the
        // list.
        for (int earlier = 0; earlier < slot; ++earlier)
            linked = linked || (m_CachedMeshes[earlier] == mesh && m_MeshUsers[earlier].IsInList());
        if (!linked)
            mesh->AddObjectUser(m_MeshUsers[slot]);
        // The radius is the length of the extent vector, so an extent of (1, 2, 2) gives 3. It is
        // measured from the centre of the mesh's box and ignores any offset of that centre.
        m_LargestMeshRadius = std::max(m_LargestMeshRadius, Magnitude(mesh->GetLocalAABB().m_Extent));
    }
}

int ParticleSystemRenderer::GetMeshCount() const
{
    // Counts the references that resolve to a mesh, including those UpdateCachedMeshes passes over
    // for their submesh count, so the result can exceed the number of filled slots.
    int count = 0;
    for (const PPtr<Mesh>& mesh : meshes)
        count += static_cast<Mesh*>(mesh) != nullptr ? 1 : 0;
    return count;
}

void ParticleSystemRenderer::OnMeshDeleted(Mesh* mesh)
{
    // The loop doesn't stop at the first match, because one mesh can fill several slots while a
    // single node reports it. The other slots keep their places, and a cleared slot 0 reads as no
    // first mesh until the cache is rebuilt.
    for (int slot = 0; slot < kParticleMaxMeshes; ++slot)
        if (mesh != nullptr && m_CachedMeshes[slot] == mesh)
            ClearMeshSlot(slot);
}

namespace
{
void OnParticleRendererMeshDeleted(Object* receiver, int, MessageData& data)
{
    Object* sender = data.GetData<Object*>();
    // A sender that isn't a mesh becomes null, which OnMeshDeleted matches with no slot.
    Mesh* mesh =
        sender != nullptr && sender->IsDerivedFrom(*TypeOf<Mesh>()) ? static_cast<Mesh*>(sender) : nullptr;
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(mesh);
}
} // namespace

void ParticleSystemRenderer::InitializeClass()
{
    // The callback casts its receiver without a check, which holds because it is registered for
    // this class's type record.
    GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnDidModifyMeshDelete,
                                                &OnParticleRendererMeshDeleted,
                                                kOnDidModifyMeshDelete.parameterType);
    // The particle system gets the geometry step as a function pointer and can start it without
    // calling this class by name.
    ParticleSystem::SetPrepareGeometry(&ParticleSystemRenderer::PrepareGeometryJobs);
}

// ---- Render nodes

int ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    const int index = FlattenToRenderNode(queue, request);
    RenderNode& node = queue.GetNode(index);
    // The payload has to last until the node is drawn, so it comes from the request's allocator
    // or, if there is none, from the queue's main one.
    NodeLinearAllocator& allocator =
        request.allocator != nullptr ? *request.allocator : queue.GetMainAllocator();
    if (void* room = allocator.Allocate(sizeof(ParticleRenderNodeData), alignof(ParticleRenderNodeData)))
    {
        // No constructor runs on this memory, so each field a draw reads has to be written here,
        // the identity matrix for a missing camera included.
        auto* data = static_cast<ParticleRenderNodeData*>(room);
        Camera* camera = GetRenderManager().GetCurrentCameraPtr();
        if (camera != nullptr)
            data->cameraToWorld = camera->GetCameraToWorldMatrix();
        else
            data->cameraToWorld.SetIdentity();
        // The draws see the state as it is now; later changes to m_RenderData don't reach a node
        // already queued.
        std::memcpy(static_cast<void*>(&data->renderData), &m_RenderData, sizeof(ParticleRenderData));
        data->renderMode = renderMode;
        node.payload = data;
    }
    node.sortingFudge = sortingFudge;
    if (renderMode == kParticleRenderMesh)
    {
        node.drawCallback = &DrawMeshParticlesSingle;
        node.batchedDrawCallback = &DrawMeshParticles;
        // One key will do for all mesh nodes, as DrawMeshParticles submits each node with its own
        // chunk, format and matrix.
        node.meshKey = 1;
    }
    else
    {
        node.drawCallback = &DrawBillboardParticlesSingle;
        node.batchedDrawCallback = &DrawBillboardParticles;
        // A billboard batch is drawn with its first node's vertex format, so the key carries the
        // stream mask to keep different layouts apart: mask 9 gives 0x90001. Casting to 32 bits
        // unsigned first stops a negative mask from spreading into the upper half.
        node.meshKey = (uintptr_t(uint32_t(m_EffectiveStreamMask)) << 16) | 1u;
    }
    return index;
}

// ---- Draws

namespace
{
uint32_t ParticleChannelMaskOf(const uint32_t* channels)
{
    return channels != nullptr ? *channels : 0;
}

const ParticleRenderNodeData* ParticleNodeDataOf(const RenderNodeQueue& queue, int nodeIndex)
{
    // May be null when AddAsRenderNode found no room for the data; the draws test for that and
    // skip the entry.
    return static_cast<const ParticleRenderNodeData*>(queue.GetNode(nodeIndex).payload);
}

void SetParticleIdentityWorld(GfxDevice& device)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrixAndType(identity, 0);
}

void ApplyParticleNodeShaderState(GfxDevice& device, const RenderNode& node)
{
    if (ShaderPropertySheet* properties = GetNodeCustomProperties(node))
        device.SetShaderPrograms(properties);
}

// A range given as bytes becomes the buffer's record in whole vertices of the chunk.
DrawBuffersRange MakeParticleRange(uint32_t stride, uint32_t vertexByteOffset, uint32_t vertexCount,
                                   uint32_t indexByteOffset, uint32_t indexCount)
{
    DrawBuffersRange range;
    // The division rounds down, so the offset has to be a multiple of the stride: byte 640 at 32
    // bytes a vertex is vertex 20. A stride of 0 gives vertex 0 rather than a division by zero.
    range.firstVertex = stride != 0 ? vertexByteOffset / stride : 0;
    range.vertexCount = vertexCount;
    range.firstIndexByte = indexByteOffset;
    range.indexCount = indexCount;
    return range;
}

void DrawParticleRanges(GfxDevice& device, const DynamicGeometryChunk& chunk, const VertexFormat* format,
                        uint32_t channels, const dynamic_array<DrawBuffersRange>& ranges)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    // A chunk of an ended frame is never drawn; a threaded client's chunks carry no handle (the
    // jobs' output was sent on when they were waited on) and are drawn as they are.
    if (ranges.empty() || buffer == nullptr || (chunk.id != -1 && !buffer->IsChunkValid(chunk)))
        return;
    // A missing format is passed on as no available channels and no declaration.
    buffer->DrawChunk(chunk, channels, format != nullptr ? format->GetAvailableChannels() : 0,
                      format != nullptr ? format->GetVertexDeclaration(channels, nullptr) : nullptr,
                      ranges.data(), static_cast<int>(ranges.size()));
}

// The trail ribbons of the entries with material slot 1, in one draw.
void DrawParticleTrailRanges(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries,
                             int count, uint32_t channels)
{
    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    const DynamicGeometryChunk* chunk = nullptr;
    for (int i = 0; i < count; ++i)
    {
        if (entries[i].subMeshIndex != 1)
            continue;
        const ParticleRenderNodeData* data = ParticleNodeDataOf(queue, entries[i].nodeIndex);
        if (data == nullptr || data->renderData.particleCount == 0 || data->renderData.trailVertexCount == 0)
            continue;
        // The first entry with something to draw supplies the chunk for the whole call, so the
        // trails of one batch have to lie in the same chunk.
        if (chunk == nullptr)
            chunk = &data->renderData.trailChunk;
        ApplyParticleNodeShaderState(device, queue.GetNode(entries[i].nodeIndex));
        // Trails are drawn without indices, hence the two zeros.
        ranges.push_back(MakeParticleRange(kParticleTrailVertexStride, data->renderData.trailByteOffset,
                                           data->renderData.trailVertexCount, 0, 0));
    }
    if (chunk == nullptr)
        return;
    // Has to describe the same vertex as kParticleTrailVertexStride: position, colour and one
    // texture coordinate.
    constexpr uint32_t kTrailChannels =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    DrawParticleRanges(device, *chunk, GetOneStreamVertexFormat(kTrailChannels), channels, ranges);
}
} // namespace

void ParticleSystemRenderer::DrawBillboardParticles(RenderNodeQueue& queue,
                                                    const RenderNodeBatchEntry* entries, int count,
                                                    const uint32_t* channels)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || entries == nullptr || count <= 0)
        return;
    const uint32_t mask = ParticleChannelMaskOf(channels);
    SetParticleIdentityWorld(*device);
    DrawParticleTrailRanges(*device, queue, entries, count, mask);

    SetParticleIdentityWorld(*device);
    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    // Chunk and vertex format come from the first drawable entry and serve all the ranges, which
    // is why batched nodes must agree on both.
    const ParticleRenderData* first = nullptr;
    for (int i = 0; i < count; ++i)
    {
        if (entries[i].subMeshIndex != 0)
            continue;
        const ParticleRenderNodeData* data = ParticleNodeDataOf(queue, entries[i].nodeIndex);
        // The mode that draws no particles is skipped here but not in the trail draw above, so
        // such a system still shows its ribbons.
        if (data == nullptr || data->renderData.particleCount == 0 || data->renderMode == kParticleRenderNone)
            continue;
        const ParticleRenderData& render = data->renderData;
        if (first == nullptr)
            first = &render;
        ApplyParticleNodeShaderState(*device, queue.GetNode(entries[i].nodeIndex));
        uint32_t offset = render.vertexOffset;
        // Splits the quads into runs of at most kParticleMaxQuadsPerRun. Ten quads over the limit
        // make a second range of 40 vertices and 60 indices. Each run starts at index byte 0 and
        // moves its first vertex on instead, so all runs share the same quad indices.
        for (uint32_t done = 0; done < render.particleCount;)
        {
            const uint32_t run = std::min(render.particleCount - done, kParticleMaxQuadsPerRun);
            ranges.push_back(MakeParticleRange(render.vertexStride, offset, run * 4, 0, run * 6));
            offset += run * 4 * render.vertexStride;
            done += run;
        }
    }
    if (first != nullptr)
        DrawParticleRanges(*device, first->chunk, first->vertexFormat, mask, ranges);
}

void ParticleSystemRenderer::DrawMeshParticles(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries,
                                               int count, const uint32_t* channels)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || entries == nullptr || count <= 0)
        return;
    const uint32_t mask = ParticleChannelMaskOf(channels);
    // The trails need the identity matrix; the per-node matrices are set after they are drawn.
    SetParticleIdentityWorld(*device);
    DrawParticleTrailRanges(*device, queue, entries, count, mask);

    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        if (entries[i].subMeshIndex != 0)
            continue;
        const ParticleRenderNodeData* data = ParticleNodeDataOf(queue, entries[i].nodeIndex);
        if (data == nullptr || data->renderData.particleCount == 0)
            continue;
        const ParticleRenderData& render = data->renderData;
        // Mesh vertices are placed by each node's own matrix, and a flipped winding is reported
        // through the type argument, 4 instead of 0.
        device->SetWorldMatrixAndType(render.particleToWorld, render.windingFlip ? 4u : 0u);
        ApplyParticleNodeShaderState(*device, queue.GetNode(entries[i].nodeIndex));
        // Every node is submitted by itself, so ranges of the previous one must not be drawn again
        // with this matrix.
        ranges.clear();
        const ParticleMeshBatchInfo& batches = render.meshBatches;
        // The clamp keeps the loop inside the batch array whatever count was stored.
        const int batchCount = std::min<int>(batches.batchCount, kParticleMaxMeshBatches);
        for (int b = 0; b < batchCount; ++b)
        {
            // The totals are running sums, so a batch is the difference to the one before: totals
            // of 100 and 160 make the second batch 60 vertices from vertex 100 on.
            const uint32_t vertexBefore = b > 0 ? batches.batches[b - 1].vertexTotal : 0;
            const uint32_t indexBefore = b > 0 ? batches.batches[b - 1].indexTotal : 0;
            // Indices are 16 bits wide, hence the factor 2: with 300 indices before it, a batch
            // starts 600 bytes past the node's index offset.
            ranges.push_back(MakeParticleRange(
                render.vertexStride, render.vertexOffset + vertexBefore * render.vertexStride,
                batches.batches[b].vertexTotal - vertexBefore, render.indexOffset + 2 * indexBefore,
                batches.batches[b].indexTotal - indexBefore));
        }
        DrawParticleRanges(*device, render.chunk, render.vertexFormat, mask, ranges);
    }
}

void ParticleSystemRenderer::DrawBillboardParticlesSingle(RenderNodeQueue& queue, int nodeIndex,
                                                          const uint32_t* channels, int materialSlot)
{
    // A batch of one, with the material slot as its submesh index: slot 1 draws just the trails
    // and slot 0 just the quads. The entry lives on the stack, which is enough because the batched
    // draw uses it only during the call.
    const RenderNodeBatchEntry entry{nodeIndex, materialSlot};
    DrawBillboardParticles(queue, &entry, 1, channels);
}

void ParticleSystemRenderer::DrawMeshParticlesSingle(RenderNodeQueue& queue, int nodeIndex,
                                                     const uint32_t* channels, int materialSlot)
{
    // Slot 0 draws the mesh batches here and slot 1 the trails, by the same one-entry route as the
    // billboards.
    const RenderNodeBatchEntry entry{nodeIndex, materialSlot};
    DrawMeshParticles(queue, &entry, 1, channels);
}
