#include "Runtime/Rendering/IntermediateRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Meshes/MeshRenderNode.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderNodePreparation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <new>

namespace
{
MemoryPool* s_MeshPool = nullptr;
constexpr int kPoolBlockBytes = 64 * 1024;

void CreateMeshPool(void*)
{
    if (s_MeshPool == nullptr)
        s_MeshPool = NIMBO_NEW(MemoryPool, kMemPoolAlloc, static_cast<int>(sizeof(MeshIntermediateRenderer)),
                               kPoolBlockBytes, kMemPoolAlloc, kDefaultMemoryAlignment, "MeshIntermediateRenderer");
}

void DestroyMeshPool(void*)
{
    NIMBO_DELETE(s_MeshPool, kMemPoolAlloc);
    s_MeshPool = nullptr;
}

const bool s_MeshPoolRegistered = (RegisterRuntimeStatic(&CreateMeshPool, &DestroyMeshPool, 0, nullptr), true);
} // namespace

MemoryPool* GetMeshIntermediateRendererPool()
{
    return s_MeshPool;
}

void* MeshIntermediateRenderer::operator new(size_t size) noexcept
{
    if (s_MeshPool == nullptr)
        CreateMeshPool(nullptr); // drawn before start-up finished: the shutdown still frees it
    return s_MeshPool->Allocate(size);
}

void MeshIntermediateRenderer::operator delete(void* memory)
{
    if (memory != nullptr)
        s_MeshPool->Deallocate(memory);
}

MeshIntermediateRenderer::~MeshIntermediateRenderer()
{
    MeshListener::Unlink();
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& bounds,
                                          Material* material, int layer, int shadowCastingMode, bool receiveShadows,
                                          int subMeshIndex)
{
    MeshListener::Unlink();
    m_Mesh = mesh;
    if (mesh != nullptr)
    {
        mesh->AddListener(*this);
        if (subMeshIndex < 0 || subMeshIndex >= mesh->GetSubMeshCount())
            subMeshIndex = 0;
    }
    m_SubMeshIndex = subMeshIndex;
    IntermediateRenderer::Initialize(matrix, bounds, GetInstanceIDSafe(material), layer, shadowCastingMode,
                                     receiveShadows);
}

void MeshIntermediateRenderer::OnMeshDestroyed(Mesh&)
{
    MeshListener::Unlink();
    m_Mesh = nullptr;
}

int MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (m_Mesh == nullptr)
        return -1;
    if (m_Mesh->IsDeviceDataDirty() && GetMeshOperationHooks().updateDeviceBuffers != nullptr)
        GetMeshOperationHooks().updateDeviceBuffers(*m_Mesh);
    NodeLinearAllocator& pages = request.allocator != nullptr ? *request.allocator : queue.GetMainAllocator();
    auto* slot = pages.Allocate<RenderNodeMaterial>();
    if (slot == nullptr)
        return -1;
    const int index = FlattenToRenderNode(queue, request);
    RenderNode& node = queue.GetNode(index);
    node.meshKey = m_Mesh->GetMeshIndex();
    node.subMeshIndex = m_SubMeshIndex;
    // The render loops, projectors and shadow casters take a node's sub-mesh from its range.
    if (m_SubMeshIndex != 0)
        node.rendererData.staticBatchInfo = StaticBatchInfo{uint16_t(m_SubMeshIndex), 1};
    node.payloadKind = kRenderNodePayloadMesh;
    if (FillMeshNodePayload(pages, node, *m_Mesh, nullptr, 0) == nullptr)
    {
        ClearRenderNode(node);
        return -1;
    }
    // One material for every slot; a missing one draws with the default material.
    Material* material = GetMaterial(0);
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
    const AABB bounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    renderer->Initialize(matrix, mesh, bounds, material, layer, shadowCastingMode, receiveShadows, subMeshIndex);
    IntermediateRenderers& list = camera != nullptr ? camera->GetIntermediateRenderers() : GetGlobalIntermediateRenderers();
    list.Add(renderer);
    return renderer;
}
