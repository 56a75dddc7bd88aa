/*
 * Draws asked for a single camera render or frame become short-lived renderers here, in a mesh
 * kind and a canvas batch kind, each allocated from its own pool. A create function allocates and
 * initializes the object, then adds it to the camera's list or the scene-wide one. When a list is
 * prepared for rendering, AddAsRenderNode turns the renderer into a node in a RenderNodeQueue, or
 * returns -1 when there is nothing to draw. Both kinds listen to the owner of their geometry, so a
 * mesh or canvas that goes first leaves them without data rather than with a stale pointer. Canvas
 * nodes hold their own references, which the node's cleanup callback gives back.
 */
#include "Runtime/Rendering/IntermediateRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Meshes/RenderNodePreparation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <algorithm>
#include <new>

namespace
{
// Each pool is made by whichever comes first, the registered start-up function or the first
// operator new of its kind.
MemoryPool* s_MeshPool = nullptr;
MemoryPool* s_CanvasPool = nullptr;
constexpr int kPoolBlockBytes = 64 * 1024;

void CreateMeshPool(void*)
{
    // An early operator new may already have made the pool. Without this test the start-up call
    // would overwrite the pointer and lose the pool that live renderers sit in.
    if (s_MeshPool == nullptr)
        s_MeshPool = NIMBO_NEW(MemoryPool, kMemPoolAlloc, static_cast<int>(sizeof(MeshIntermediateRenderer)),
                               kPoolBlockBytes, kMemPoolAlloc, kDefaultMemoryAlignment, "MeshIntermediateRenderer");
}

void DestroyMeshPool(void*)
{
    NIMBO_DELETE(s_MeshPool, kMemPoolAlloc);
    // With the pointer back at null, a later CreateMeshPool makes a new pool instead of keeping
    // the deleted one.
    s_MeshPool = nullptr;
}

void CreateCanvasPool(void*)
{
    if (s_CanvasPool == nullptr)
        s_CanvasPool =
            NIMBO_NEW(MemoryPool, kMemPoolAlloc, static_cast<int>(sizeof(CanvasBatchIntermediateRenderer)),
                      kPoolBlockBytes, kMemPoolAlloc, kDefaultMemoryAlignment, "CanvasBatchIntermediateRenderer");
}

void DestroyCanvasPool(void*)
{
    NIMBO_DELETE(s_CanvasPool, kMemPoolAlloc);
    s_CanvasPool = nullptr;
}

// The comma expression registers the create and destroy pair while the constant is initialized;
// the constant itself is just true.
const bool s_MeshPoolRegistered = (RegisterRuntimeStatic(&CreateMeshPool, &DestroyMeshPool, 0, nullptr), true);
const bool s_CanvasPoolRegistered =
    (RegisterRuntimeStatic(&CreateCanvasPool, &DestroyCanvasPool, 0, nullptr), true);

void AddIntermediateRenderer(IntermediateRenderer& renderer, Camera* camera)
{
    IntermediateRenderers& list = camera != nullptr ? camera->GetIntermediateRenderers() : GetGlobalIntermediateRenderers();
    list.Add(&renderer);
}

// Takes the pointer by reference so that it can be nulled after the release. A second call on the
// same pointer then does nothing, which lets ReleaseDrawData run more than once.
template <typename T>
void ReleaseSharedReference(T*& object, MemoryLabel label)
{
    if (object != nullptr)
        object->Release(label);
    object = nullptr;
}
} // namespace

// Plain read that does not create the pool: null before start-up or the first allocation, and
// again after shutdown.
MemoryPool* GetMeshIntermediateRendererPool()
{
    return s_MeshPool;
}

MemoryPool* GetCanvasBatchIntermediateRendererPool()
{
    return s_CanvasPool;
}

// Because this is noexcept, a null result makes the new expression yield null without running the
// constructor. The create functions rely on that when they test the result.
void* MeshIntermediateRenderer::operator new(size_t size) noexcept
{
    if (s_MeshPool == nullptr)
        CreateMeshPool(nullptr); // drawn before start-up finished: the shutdown still frees it
    return s_MeshPool->Allocate(size);
}

void MeshIntermediateRenderer::operator delete(void* memory)
{
    // Gives the block back to the pool it came from, so renderers must be deleted before
    // DestroyMeshPool runs.
    if (memory != nullptr)
        s_MeshPool->Deallocate(memory);
}

MeshIntermediateRenderer::~MeshIntermediateRenderer()
{
    // The mesh may outlive this renderer and must not keep a destroyed listener in its list.
    MeshListener::Unlink();
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& bounds,
                                          Material* material, int layer, int shadowCastingMode, bool receiveShadows,
                                          int subMeshIndex)
{
    // Leaves the previous mesh's listener list first, so a renderer initialized again hears only
    // from its new mesh.
    MeshListener::Unlink();
    m_Mesh = mesh;
    if (mesh != nullptr)
    {
        mesh->AddListener(*this);
        // With two sub-meshes, index 1 stays while 2, 7 and -2 become 0. Without a mesh the index
        // is stored as given, which does not matter since no node is made then.
        if (subMeshIndex < 0 || subMeshIndex >= mesh->GetSubMeshCount())
            subMeshIndex = 0;
    }
    m_SubMeshIndex = subMeshIndex;
    IntermediateRenderer::Initialize(matrix, bounds, GetInstanceIDSafe(material), layer, shadowCastingMode,
                                     receiveShadows);
}

// The renderer stays in its list; the null mesh is what makes AddAsRenderNode return -1 later.
void MeshIntermediateRenderer::OnMeshDestroyed(Mesh&)
{
    MeshListener::Unlink();
    m_Mesh = nullptr;
}

int MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (m_Mesh == nullptr)
        return -1;
    // Pending mesh changes are brought to the device buffers before the node's payload is filled
    // from the mesh. The hook may not be installed, hence the test.
    if (m_Mesh->IsDeviceDataDirty() && GetMeshOperationHooks().updateDeviceBuffers != nullptr)
        GetMeshOperationHooks().updateDeviceBuffers(*m_Mesh);
    NodeLinearAllocator& pages = request.allocator != nullptr ? *request.allocator : queue.GetMainAllocator();
    // Allocated before FlattenToRenderNode, so running out of memory here leaves the queue without
    // a half-made node.
    auto* slot = pages.Allocate<RenderNodeMaterial>();
    if (slot == nullptr)
        return -1;
    const int index = FlattenToRenderNode(queue, request);
    RenderNode& node = queue.GetNode(index);
    node.meshKey = m_Mesh->GetMeshIndex();
    // Sub-mesh 1 gets the range {1, 1}: first sub-mesh 1, count 1. Sub-mesh 0 keeps the range that
    // FlattenToRenderNode left.
    node.subMeshIndex = m_SubMeshIndex;
    // The render loops, projectors and shadow casters take a node's sub-mesh from its range.
    if (m_SubMeshIndex != 0)
        node.rendererData.staticBatchInfo = StaticBatchInfo{uint16_t(m_SubMeshIndex), 1};
    node.payloadKind = kRenderNodePayloadMesh;
    if (FillMeshNodePayload(pages, node, *m_Mesh, nullptr, 0) == nullptr)
    {
        // The node is already in the queue at this point, so it has to be cleared before the
        // failure is reported.
        ClearRenderNode(node);
        return -1;
    }
    // One material for every slot; a missing one draws with the default material.
    Material* material = GetMaterial(0);
    // Read before the default material is put in, so a missing material leaves -1 here whatever
    // queue the default one has.
    const int32_t customQueue = material != nullptr ? material->GetCustomRenderQueue() : -1;
    if (material == nullptr)
        material = Material::GetDefaultMaterial();
    slot->sharedMaterialData = material != nullptr ? material->AcquireSharedData() : nullptr;
    slot->customRenderQueue = customQueue;
    node.materials = slot;
    node.materialCount = 1;
    // The batching flags; the renderer flags keep the type and shadow bits.
    node.batchingFlags = kRenderNodeBatchMergeable | kRenderNodeBatchInstanced;
    return index;
}

MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, Material* material,
                                                         int layer, int shadowCastingMode, bool receiveShadows,
                                                         int subMeshIndex, Camera* camera)
{
    auto* renderer = new MeshIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    // These are the mesh's local bounds; the matrix goes along separately to place them in the
    // world.
    const AABB bounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    renderer->Initialize(matrix, mesh, bounds, material, layer, shadowCastingMode, receiveShadows, subMeshIndex);
    // Added last, so the list receives only renderers that are fully initialized.
    AddIntermediateRenderer(*renderer, camera);
    return renderer;
}

// ---- The canvas kind

void* CanvasBatchIntermediateRenderer::operator new(size_t size) noexcept
{
    if (s_CanvasPool == nullptr)
        CreateCanvasPool(nullptr);
    return s_CanvasPool->Allocate(size);
}

void CanvasBatchIntermediateRenderer::operator delete(void* memory)
{
    if (memory != nullptr)
        s_CanvasPool->Deallocate(memory);
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    // Unlinked first, so the canvas can no longer call back into an object that is being
    // destroyed.
    CanvasDataListener::Unlink();
    ReleaseDrawData();
}

void CanvasBatchIntermediateRenderer::Initialize(CanvasBatchOwner* canvas, CanvasGeometryBuffer* vertexBuffer,
                                                 const CanvasClipData& clip, ShaderPropertySheet* sheet,
                                                 CanvasGeometryBuffer* indexBuffer, const Matrix4x4f& matrix,
                                                 int16_t sortOrder, const AABB& bounds, Material* material, int layer,
                                                 int shadowCastingMode, bool receiveShadows)
{
    if (canvas != nullptr)
        canvas->AddUser(*this);
    m_SortOrder = sortOrder;
    // The new references are taken before the old ones are dropped. If the same buffer is passed
    // again and its count is 1, it goes 1, 2, 1; the other order would reach 0 and lose the
    // buffer.
    if (vertexBuffer != nullptr)
        vertexBuffer->AddRef();
    if (indexBuffer != nullptr)
        indexBuffer->AddRef();
    ReleaseSharedReference(m_VertexBuffer, kMemGeometry);
    ReleaseSharedReference(m_IndexBuffer, kMemGeometry);
    m_VertexBuffer = vertexBuffer;
    m_IndexBuffer = indexBuffer;
    m_Clip = clip;
    // This sheet is borrowed: no reference is taken, and ReleaseDrawData leaves it alone, unlike
    // the sheets of the draw calls.
    m_Sheet = sheet;
    IntermediateRenderer::Initialize(matrix, bounds, GetInstanceIDSafe(material), layer, shadowCastingMode,
                                     receiveShadows);
}

void CanvasBatchIntermediateRenderer::AddDrawCall(const CanvasDrawParameters& parameters, ShaderPropertySheet* sheet)
{
    // Capacity doubles when full, going 0, 1, 2, 4, 8; the max with 1 gets it off zero.
    if (m_DrawCalls.size() == m_DrawCalls.capacity())
        m_DrawCalls.reserve(std::max<size_t>(m_DrawCalls.capacity() * 2, 1));
    if (sheet != nullptr)
        sheet->AddRef();
    m_DrawCalls.push_back(DrawCall{parameters, sheet});
}

// Reached from the destructor and from the canvas's release callback. The first call nulls the
// pointers and empties the list, so a second one releases nothing, and AddAsRenderNode makes no
// further nodes.
void CanvasBatchIntermediateRenderer::ReleaseDrawData()
{
    ReleaseSharedReference(m_VertexBuffer, kMemGeometry);
    ReleaseSharedReference(m_IndexBuffer, kMemGeometry);
    for (DrawCall& call : m_DrawCalls)
        ReleaseSharedReference(call.sheet, kMemShader);
    m_DrawCalls.clear();
}

int CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (m_DrawCalls.empty())
        return -1;
    NodeLinearAllocator& pages = request.allocator != nullptr ? *request.allocator : queue.GetMainAllocator();
    auto* payload = pages.Allocate<CanvasBatchNodePayload>();
    // Both allocations come before the node is made, so a failure returns with the queue
    // untouched. The count is at least 1 after the empty test above.
    auto* calls = pages.Allocate<DrawCall>(m_DrawCalls.size());
    if (payload == nullptr || calls == nullptr)
        return -1;
    const int index = FlattenToRenderNode(queue, request);
    RenderNode& node = queue.GetNode(index);
    RenderNode::FillMaterials(*this, pages, node);
    node.subOrder = m_SortOrder;
    for (size_t i = 0; i < m_DrawCalls.size(); ++i)
    {
        // Copying a DrawCall copies just the pointer, so each copy needs its own reference. The
        // node can then still be drawn after the batch has released its data.
        calls[i] = m_DrawCalls[i];
        if (calls[i].sheet != nullptr)
            calls[i].sheet->AddRef();
    }
    // The payload takes its own reference on each buffer for the same reason;
    // CanvasBatchNodeCleanup drops them.
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->AddRef();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->AddRef();
    *payload = CanvasBatchNodePayload{m_VertexBuffer, m_IndexBuffer, m_Sheet, m_Clip, int(m_DrawCalls.size()), calls};
    node.payload = payload;
    node.drawCallback = &CanvasBatchNodeDraw;
    node.cleanupCallback = &CanvasBatchNodeCleanup;
    return index;
}

void CanvasBatchNodeDraw(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int)
{
    const auto& payload = *static_cast<const CanvasBatchNodePayload*>(queue.GetNode(nodeIndex).payload);
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || payload.vertexBuffer == nullptr)
        return;
    const VertexStreamSource stream{payload.vertexBuffer->GetBuffer(), payload.vertexBuffer->GetStride()};
    // A null index buffer is allowed and passed on as null, whereas a missing vertex buffer ends
    // the draw above.
    GfxBuffer* indices = payload.indexBuffer != nullptr ? payload.indexBuffer->GetBuffer() : nullptr;
    for (int i = 0; i < payload.drawCallCount; ++i)
    {
        const CanvasBatchIntermediateRenderer::DrawCall& call = payload.drawCalls[i];
        // A call without a sheet applies nothing and draws with the programs already set on the
        // device.
        if (call.sheet != nullptr)
            device->ApplyShaderPrograms(*call.sheet);
        // One range per call keeps the calls in the order they were added. The channel mask is
        // read through the pointer, with null standing for 0.
        device->DrawBuffers(indices, &stream, 1, &call.parameters, 1, payload.vertexBuffer->GetDeclaration(),
                            channels != nullptr ? *channels : 0u);
    }
}

void CanvasBatchNodeCleanup(RenderNodeQueue& queue, int nodeIndex)
{
    auto& payload = *static_cast<CanvasBatchNodePayload*>(queue.GetNode(nodeIndex).payload);
    ReleaseSharedReference(payload.vertexBuffer, kMemGeometry);
    ReleaseSharedReference(payload.indexBuffer, kMemGeometry);
    // The copies are const, so their sheet pointers cannot be nulled as the buffers are. Setting
    // the count to 0 below is what keeps a second cleanup from releasing them twice.
    for (int i = 0; i < payload.drawCallCount; ++i)
        if (payload.drawCalls[i].sheet != nullptr)
            payload.drawCalls[i].sheet->Release(kMemShader);
    payload.drawCallCount = 0;
}

CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(
    CanvasBatchOwner* canvas, CanvasGeometryBuffer* vertexBuffer, const CanvasClipData& clip, ShaderPropertySheet* sheet,
    CanvasGeometryBuffer* indexBuffer, const Matrix4x4f& matrix, int16_t sortOrder, const AABB& bounds,
    Material* material, int layer, int shadowCastingMode, bool receiveShadows, Camera* camera)
{
    auto* renderer = new CanvasBatchIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    // The batch joins its list with no draw calls, and gives no node until AddDrawCall has been
    // called.
    renderer->Initialize(canvas, vertexBuffer, clip, sheet, indexBuffer, matrix, sortOrder, bounds, material, layer,
                         shadowCastingMode, receiveShadows);
    AddIntermediateRenderer(*renderer, camera);
    return renderer;
}
