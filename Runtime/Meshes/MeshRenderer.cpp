/*
 * Turns a mesh renderer into render nodes and holds the draw functions for meshes and line nodes.
 * UpdateCachedMesh resolves the two mesh references into raw pointers and links a user node into
 * each mesh, whose change and delete messages come back through the callbacks set up in
 * InitializeClass. Nodes are built by AddAsRenderNode or by Prepare; both bring the device buffers
 * up to date before FillNodePayload, or leave the renderer to the main thread. The free functions
 * draw at once through the current device, with line vertices and some GUI meshes coming from the
 * dynamic geometry buffer.
 */
#include "Runtime/Meshes/MeshRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Rendering/RenderNodes/RendererSceneHooks.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/VertexData/VertexFormatRequests.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Meshes/RenderNodePreparation.h"

#include <cstring>
#include <limits>

TypeRecord MeshRenderer::s_TypeRecord;

MeshRenderer::MeshRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode)
{
    // Both user nodes name this renderer as their object; UpdateCachedMesh links them into a mesh
    // later.
    m_MeshUserNode.object = this;
    m_AdditionalStreamsUserNode.object = this;
}

MeshRenderer::~MeshRenderer() = default;

template <typename TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", 1);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(MeshRenderer, "MeshRenderer")

void MeshRenderer::CleanupOnMainThread()
{
    // The nodes are members of this object, so they must leave the meshes' user lists before it
    // goes away.
    m_MeshUserNode.Unlink();
    m_AdditionalStreamsUserNode.Unlink();
    Renderer::CleanupOnMainThread();
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // The references have been read by now, so this is where they first become cached pointers and
    // user links.
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(InstanceID mesh)
{
    m_SharedMesh = PPtr<Mesh>::FromInstanceID(mesh);
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = PPtr<Mesh>(mesh);
    UpdateCachedMesh();
}

// Compares what the references resolve to with the cached pointers and acts only on a difference,
// so calling it again without a change costs no relinking. Call it after either reference changes:
// node building and bounds read only the cached pointers.
void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_SharedMesh;
    if (mesh != m_CachedMesh)
    {
        // The first mesh keeps the static-batch range it was loaded with; a later change drops it.
        if (m_CachedMesh != nullptr)
            ClearStaticBatchInfo();
        m_CachedMesh = mesh;
        SetTransformDirty();
        // A user node sits in one mesh's list at a time, so it leaves the old list before joining
        // the new one. With no new mesh it stays unlinked.
        m_MeshUserNode.Unlink();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshUserNode);
    }
    Mesh* additional = m_AdditionalVertexStreams;
    if (additional != m_CachedAdditionalVertexStreams)
    {
        m_CachedAdditionalVertexStreams = additional;
        m_AdditionalStreamsUserNode.Unlink();
        if (additional != nullptr)
            additional->AddObjectUser(m_AdditionalStreamsUserNode);
    }
}

void MeshRenderer::OnMeshModified()
{
    // The dirty mark makes the next preparation refresh this renderer: the job form defers it and
    // the main-thread form calls UpdateTransformInfo.
    SetTransformDirty();
}

void MeshRenderer::OnMeshDeleted()
{
    // The dying mesh empties its user list itself.
    m_CachedMesh = nullptr;
    // With the cached pointers cleared, AddAsRenderNode returns -1 and Prepare passes over the
    // renderer until UpdateCachedMesh finds a mesh again.
    m_CachedAdditionalVertexStreams = nullptr;
}

// Picks the box by the size of the batch range: no range gives the whole mesh's box, a single
// sub-mesh gives its own box, and a longer range gives the union. With firstSubMesh 2,
// subMeshCount 3 and a mesh of four sub-meshes, only 2 and 3 are joined.
AABB CalculateStaticBatchSubMeshBounds(const Renderer& renderer, const Mesh& mesh)
{
    const StaticBatchInfo& batch = renderer.GetStaticBatchInfo();
    const int count = mesh.GetSubMeshCount();
    if (batch.subMeshCount == 0)
        return mesh.GetLocalAABB();
    if (batch.subMeshCount == 1)
        return batch.firstSubMesh < count ? mesh.GetSubMesh(batch.firstSubMesh).localAABB : AABB();
    MinMaxAABB box;
    // A range past the mesh's sub-meshes reads only those present.
    for (int i = batch.firstSubMesh; i < batch.firstSubMesh + batch.subMeshCount && i < count; ++i)
        box.Encapsulate(MinMaxAABB(mesh.GetSubMesh(i).localAABB));
    // The box is still invalid when the range starts past the last sub-mesh and nothing was added.
    if (!box.IsValid())
        return AABB();
    // AABB takes a centre and half sizes: a range from 2 to 6 on one axis becomes centre 4 and
    // extent 2.
    return AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}

void MeshRenderer::UpdateLocalAABB()
{
    m_RendererData.localAABB = m_CachedMesh != nullptr ? CalculateStaticBatchSubMeshBounds(*this, *m_CachedMesh)
                                                       : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

int MeshRenderer::GetStaticBatchIndex() const
{
    // 0 stands for no static batch, and is also the answer while no mesh is cached.
    return m_CachedMesh != nullptr && IsPartOfStaticBatch() ? m_CachedMesh->GetInstanceID() : 0;
}

// Needs a cached mesh, which it dereferences without a test; both callers leave early when there
// is none. The device buffers must be current as well, since the payload is built from them.
bool MeshRenderer::FillNodePayload(NodeLinearAllocator& allocator, RenderNode& node)
{
    node.meshKey = m_CachedMesh->GetMeshIndex();
    node.payloadKind = kRenderNodePayloadMesh;
    // The batched draw merges the ranges of nodes that name the same combined mesh.
    node.staticBatchIndex = GetStaticBatchIndex();
    return FillMeshNodePayload(allocator, node, *m_CachedMesh, m_CachedAdditionalVertexStreams, GetInstanceID()) !=
           nullptr;
}

int MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (m_CachedMesh == nullptr)
        return -1;
    // Uploads come before the payload is filled, because the payload carries the device buffers
    // and would otherwise take outdated ones.
    if (m_CachedMesh->IsDeviceDataDirty())
        m_CachedMesh->UpdateDeviceBuffers();
    if (m_CachedAdditionalVertexStreams != nullptr && m_CachedAdditionalVertexStreams->IsDeviceDataDirty())
        m_CachedAdditionalVertexStreams->UpdateDeviceBuffers();
    const int index = FlattenToRenderNode(queue, request);
    RenderNode& node = queue.GetNode(index);
    // The payload comes from the request's own allocator when it has one, otherwise from the
    // queue's main allocator.
    FillNodePayload(request.allocator != nullptr ? *request.allocator : queue.GetMainAllocator(), node);
    return index;
}

// ---- Node preparation

template <bool OnJob>
void MeshRenderer::Prepare(RenderNodePreparationContext& context)
{
    // The index lives in the context, so when the loop breaks at a renderer of another type it
    // stays on that entry and the caller can go on from there. Each continue still advances it.
    for (; context.visibleIndex < context.visibleEnd; ++context.visibleIndex)
    {
        const SceneNode& sceneNode = context.CurrentSceneNode();
        BaseRenderer* base = sceneNode.renderer;
        if (base == nullptr || base->GetRendererType() != kRendererMesh)
            break;
        MeshRenderer& renderer = *static_cast<MeshRenderer*>(base);
        // A pass that wants only shadow casters leaves out renderers whose casting mode is 0; they
        // take no node and are not deferred.
        if ((context.flags & kRenderNodePrepareShadowCastersOnly) != 0 && renderer.GetShadowCastingMode() == 0)
            continue;
        Mesh* mesh = renderer.m_CachedMesh;
        if (mesh == nullptr)
            continue;
        Mesh* additional = renderer.m_CachedAdditionalVertexStreams;
        if constexpr (OnJob)
        {
            // Uploads and transform updates belong to the main thread.
            if (mesh->IsDeviceDataDirty() || (additional != nullptr && additional->IsDeviceDataDirty()) ||
                renderer.IsTransformDirty() || renderer.IsBoundsDirty())
            {
                DeferRendererToMainThread(context);
                continue;
            }
        }
        else
        {
            if (mesh->IsDeviceDataDirty())
                mesh->UpdateDeviceBuffers();
            if (additional != nullptr && additional->IsDeviceDataDirty())
                additional->UpdateDeviceBuffers();
            if (renderer.IsTransformDirty() || renderer.IsBoundsDirty())
            {
                // Refreshing comes before the dirty bytes are cleared, and both before
                // CopyRendererData, so the node receives the current transform and the same work
                // is not repeated next time.
                renderer.UpdateTransformInfo();
                renderer.ClearDirtyBytes();
            }
        }
        // Nodes are packed without gaps: the slot is taken by written count, not by visible index.
        // If the first of three visible renderers has no mesh, the other two fill the next two
        // slots.
        RenderNode& node = context.nodes[context.writtenNodeCount];
        RenderNode::CopyRendererData(renderer, GetNodeLODFade(context, sceneNode), node);
        RenderNode::SetupLighting(renderer, node);
        bool filled = true;
        // The job may use only materials that are already loaded and learns from the result
        // whether that was enough; the main-thread form has no such failure to handle.
        if constexpr (OnJob)
            filled = RenderNode::FillLoadedMaterials(renderer, *context.allocator, node);
        else
            RenderNode::FillMaterials(renderer, *context.allocator, node);
        if (filled)
            filled = renderer.FillNodePayload(*context.allocator, node);
        if (!filled)
        {
            // No partial node: the slot goes to the next renderer, this one to the main thread.
            ClearRenderNode(node);
            DeferRendererToMainThread(context);
            continue;
        }
        // Both bits state an absence. A renderer without wind and outside a batch gets 1 | 2 = 3,
        // and one with wind inside a batch gets 0.
        node.nodeFlags = (renderer.m_TreeWindActive == 0 ? kMeshNodeNoTreeWind : 0u) |
                         (renderer.IsPartOfStaticBatch() ? 0u : kMeshNodeNotStaticBatched);
        // What the batch renderer reads: a node under tree wind keeps its own draw, and one drawn
        // from a static batch's combined mesh cannot be instanced.
        node.batchingFlags = (renderer.m_TreeWindActive == 0 ? uint32_t(kRenderNodeBatchMergeable) : 0u) |
                             (renderer.IsPartOfStaticBatch() ? 0u : uint32_t(kRenderNodeBatchInstanced));
        // The slot counts as written only here, after every step that can fail, which is what lets
        // a failed renderer's slot be reused.
        ++context.writtenNodeCount;
    }
}

void MeshRenderer::PrepareRenderNodes(RenderNodePreparationContext& context)
{
    Prepare<false>(context);
}

void MeshRenderer::PrepareRenderNodesJob(RenderNodePreparationContext& context)
{
    Prepare<true>(context);
}

// ---- Draws without a node

namespace
{
bool IsTessellationActive(GfxDevice& device)
{
    // Either of the two stages being active is enough.
    return device.IsShaderStageActive(kShaderHull) || device.IsShaderStageActive(kShaderDomain);
}

uint32_t MaskOf(const uint32_t* channels)
{
    return channels != nullptr ? *channels : 0;
}
} // namespace

// Draws one sub-mesh from buffers the caller has already fetched for the same mesh and channels.
// Without a device, without sub-meshes or with an empty vertex range it does nothing.
void DrawMeshSubset(const MeshBuffers& buffers, const Mesh& mesh, const uint32_t* channels, int subMeshIndex)
{
    GfxDevice* device = GetCurrentGfxDevice();
    const int count = mesh.GetSubMeshCount();
    if (device == nullptr || count == 0)
        return;
    // The unsigned conversion clamps both ends at once: with three sub-meshes, 5 becomes 2, and -1
    // turns into the largest 32-bit value and also becomes 2. The earlier return on a count of 0
    // keeps count - 1 from wrapping.
    const int index = int(std::min<uint32_t>(static_cast<uint32_t>(subMeshIndex), uint32_t(count - 1)));
    SubMeshDrawRange range;
    // The range is asked for with the tessellation state, so the shader stages must already be set
    // on the device.
    mesh.GetSubMeshDrawRange(range, index, IsTessellationActive(*device));
    if (range.vertexCount == 0)
        return;
    device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration,
                        MaskOf(channels));
}

void DrawMeshSubsetWithStreams(const uint32_t* channels, Mesh& mesh, int subMeshIndex, Mesh* additionalStreams)
{
    MeshBuffers buffers;
    mesh.GetMeshBuffers(buffers, MaskOf(channels), additionalStreams);
    // No index buffer means the mesh has nothing to draw on the device.
    if (buffers.indexBuffer != nullptr)
        DrawMeshSubset(buffers, mesh, channels, subMeshIndex);
}

void DrawMeshWithMatrix(const uint32_t* channels, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex,
                        uint32_t transformType)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    // The world matrix is saved here and put back after the loop, so the caller's later draws do
    // not inherit this one.
    const Matrix4x4f saved = device->GetWorldMatrix();
    SetDeviceWorldMatrix(*device, matrix, transformType);
    const int count = mesh.GetSubMeshCount();
    const int first = subMeshIndex == -1 ? 0 : subMeshIndex;
    // For a mesh of three sub-meshes, -1 gives the range 0 to 3 and 1 gives 1 to 2. An index past
    // the end still makes one pass, and DrawMeshSubset clamps it; a mesh without sub-meshes makes
    // none.
    const int end = subMeshIndex == -1 ? count : (count == 0 ? 0 : first + 1);
    for (int i = first; i < end; ++i)
    {
        MeshBuffers buffers;
        mesh.GetMeshBuffers(buffers, MaskOf(channels));
        if (buffers.indexBuffer != nullptr)
            DrawMeshSubset(buffers, mesh, channels, i);
        if (subMeshIndex != -1)
            break;
    }
    device->SetWorldMatrix(saved);
}

void DrawMeshNow(const uint32_t* channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation,
                 int subMeshIndex)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    // Position and rotation bring no scale, so the transform type is 0.
    DrawMeshWithMatrix(channels, mesh, matrix, subMeshIndex, 0);
}

void DrawMeshNowMatrix(const uint32_t* channels, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex)
{
    DrawMeshWithMatrix(channels, mesh, matrix, subMeshIndex, kTransformUniformScale);
}

// Takes one of two paths by device type. Most devices draw sub-mesh 0 from the mesh's own buffers;
// on D3D12 the mesh's vertices and indices are copied into a dynamic chunk and drawn from there as
// a triangle list.
void DrawGUIMesh(const uint32_t* channels, Mesh& mesh, const VertexFormatRequest& request)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    if (device->GetRenderer() != kGfxRendererD3D12)
    {
        MeshBuffers buffers;
        mesh.GetMeshBuffers(buffers, MaskOf(channels));
        if (buffers.indexBuffer != nullptr)
            DrawMeshSubset(buffers, mesh, channels, 0);
        return;
    }
    // That device draws GUI meshes from the dynamic geometry buffer.
    uint32_t stride = 0;
    // The stride is the sum of the default sizes of the requested channels, so the mesh's vertex
    // data has to be laid out in those formats.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if ((request.channelMask & (1u << channel)) != 0)
            stride += GetChannelFormatSize(kDefaultVertexChannelFormats[size_t(channel)].format) *
                      kDefaultVertexChannelFormats[size_t(channel)].dimension;
    const SharedMeshData& data = *mesh.GetSharedMeshData();
    const uint32_t vertexCount = mesh.GetVertexCount();
    // Indices are taken as 16-bit values: 12 bytes make 6 indices.
    const uint32_t indexCount = uint32_t(data.m_IndexBuffer.size() / 2);
    const uint8_t* vertices = data.m_VertexData.GetDataPtr();
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk;
    if (buffer == nullptr || vertices == nullptr ||
        !buffer->GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    // The smaller of the two sizes keeps the copy inside both the chunk and the mesh's data.
    const size_t vertexBytes = std::min<size_t>(size_t(vertexCount) * stride, data.m_VertexData.GetDataSize());
    std::memcpy(chunk.vertexData, vertices, vertexBytes);
    std::memcpy(chunk.indexData, data.m_IndexBuffer.data(), size_t(indexCount) * 2);
    // Writing has to be finished before the draw, so the chunk is released with its final counts
    // first.
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);
    const VertexFormat* format = request.format;
    buffer->DrawChunk(chunk, MaskOf(channels), format != nullptr ? format->GetAvailableChannels() : 0,
                      format != nullptr ? format->GetVertexDeclaration(request.channelMask, nullptr) : nullptr, nullptr,
                      0);
}

// ---- Line and trail nodes

namespace
{
// The record of one node's vertices: the device rounds the byte offset up to whole vertices.
DrawBuffersRange LineRecordOf(const LineRenderNodePayload& payload)
{
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    // The division rounds up: byte offset 48 gives vertex 2, while offset 100 gives (100 + 23) /
    // 24 = 5, which starts at byte 120.
    range.firstVertex = (payload.vertexByteOffset + kLineVertexStride - 1) / kLineVertexStride;
    range.vertexCount = payload.vertexCount;
    return range;
}

void DrawLineRecords(GfxDevice& device, const DynamicGeometryChunk& chunk, const uint32_t* channels,
                     DrawBuffersRange* records, int count)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    const VertexFormatRuntime& formats = GetVertexFormatRuntime();
    // The format hook may be unset. The draw then passes the fixed line channels and no
    // declaration.
    const VertexFormat* format = formats.oneStreamFormat != nullptr ? formats.oneStreamFormat(kLineVertexChannels) : nullptr;
    if (buffer == nullptr)
        return;
    const uint32_t mask = MaskOf(channels);
    buffer->DrawChunk(chunk, mask, format != nullptr ? format->GetAvailableChannels() : kLineVertexChannels,
                      format != nullptr ? format->GetVertexDeclaration(mask, nullptr) : nullptr, records, count);
}

// Line vertices are already in world space, so any other world matrix would move them a second
// time.
void SetIdentityWorld(GfxDevice& device)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrixAndType(identity, 0);
}
} // namespace

void DrawLineNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    GfxDevice* device = GetCurrentGfxDevice();
    if (node.payload == nullptr || device == nullptr)
        return;
    const auto& payload = *static_cast<const LineRenderNodePayload*>(node.payload);
    SetIdentityWorld(*device);
    // The node's own properties go to the device before the draw that is to use them.
    if (ShaderPropertySheet* properties = GetNodeCustomProperties(node))
        device->SetShaderPrograms(properties);
    DrawBuffersRange record = LineRecordOf(payload);
    DrawLineRecords(*device, payload.chunk, channels, &record, 1);
}

// Gathers one record for each node that has a payload and issues a single draw. All records are
// drawn from the first payload's chunk, so the nodes of a batch must share that chunk.
void DrawLineNodesBatched(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count,
                          const uint32_t* channels)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (count <= 0 || entries == nullptr || device == nullptr)
        return;
    SetIdentityWorld(*device);
    // Small batches keep their records on the stack.
    constexpr size_t kStackBytes = 2000;
    const size_t bytes = sizeof(DrawBuffersRange) * size_t(count);
    DrawBuffersRange stackRecords[kStackBytes / sizeof(DrawBuffersRange)];
    // The array on the stack serves while the records and 3 spare bytes stay under 2000 bytes;
    // larger batches take a temporary allocation, which is freed at the end.
    DrawBuffersRange* records =
        bytes + 3 < kStackBytes ? stackRecords : static_cast<DrawBuffersRange*>(NIMBO_MALLOC(kMemTempAlloc, bytes));
    const LineRenderNodePayload* first = nullptr;
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(entries[i].nodeIndex);
        if (node.payload == nullptr)
            continue;
        const auto& payload = *static_cast<const LineRenderNodePayload*>(node.payload);
        if (first == nullptr)
            first = &payload;
        if (ShaderPropertySheet* properties = GetNodeCustomProperties(node))
            device->SetShaderPrograms(properties);
        // Nodes without a payload leave no gap, so written can end below count.
        records[written++] = LineRecordOf(payload);
    }
    if (first != nullptr)
        DrawLineRecords(*device, first->chunk, channels, records, written);
    // The pointer comparison tells the two cases apart; the array on the stack must not be freed.
    if (records != stackRecords)
        NIMBO_FREE(kMemTempAlloc, records);
}

// ---- Class

namespace
{
void OnMeshModifiedCallback(Object* receiver, int, MessageData&)
{
    // The cast relies on the callback being registered for MeshRenderer's own type record.
    static_cast<MeshRenderer*>(receiver)->OnMeshModified();
}

void OnMeshDeletedCallback(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}
} // namespace

// Connects the mesh's messages to this class. A change of bounds and a change of the mesh share
// one callback, as both only mark the renderer dirty; deletion has its own because the cached
// pointers must go. It also registers the two preparation functions under the mesh renderer type,
// which is the type Prepare checks for.
void MeshRenderer::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidModifyMeshBounds, &OnMeshModifiedCallback,
                                    kOnDidModifyMeshBounds.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidModifyMesh, &OnMeshModifiedCallback,
                                    kOnDidModifyMesh.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidModifyMeshDelete, &OnMeshDeletedCallback,
                                    kOnDidModifyMeshDelete.parameterType);
    RegisterRendererTypeHandlers(kRendererMesh, &MeshRenderer::PrepareRenderNodes, &MeshRenderer::PrepareRenderNodesJob);
}

void RegisterMeshRendererClasses()
{
// Each ENGINE_CLASS entry of the included list expands to one registration call, so a class is
// added in that list and not here. The macro is undefined afterwards so that another list can
// define it anew.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                               \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Meshes/MeshRendererClasses.inc"
#undef ENGINE_CLASS
    RegisterLineRendererClasses();
}
