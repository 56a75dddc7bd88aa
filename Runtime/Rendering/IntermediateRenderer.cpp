#include "Runtime/Rendering/IntermediateRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Rendering/Camera.h"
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
    if (m_OwnProperties != nullptr)
        m_OwnProperties->Release(kMemShader);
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
    m_Material = material;
    IntermediateRenderer::Initialize(matrix, bounds, GetInstanceIDSafe(material), layer, shadowCastingMode,
                                     receiveShadows);
}

void MeshIntermediateRenderer::OnMeshDestroyed(Mesh&)
{
    MeshListener::Unlink();
    m_Mesh = nullptr;
}

void MeshIntermediateRenderer::SetPropertyBlock(const ShaderPropertySheet& block)
{
    if (m_OwnProperties == nullptr || m_OwnProperties->GetHash() != block.GetHash())
    {
        if (m_OwnProperties == nullptr)
            m_OwnProperties = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
        m_OwnProperties->CopyFrom(block);
        m_OwnProperties->ComputeHash();
    }
}

int MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const void*)
{
    if (m_Mesh == nullptr)
        return -1;
    if (m_Mesh->IsDeviceDataDirty() && GetMeshOperationHooks().updateDeviceBuffers != nullptr)
        GetMeshOperationHooks().updateDeviceBuffers(*m_Mesh);
    NodeLinearAllocator& pages = queue.GetMainAllocator();
    auto* slot = pages.Allocate<RenderNodeMaterial>();
    if (slot == nullptr)
        return -1;
    const int index = FlattenToRenderNode(queue);
    RenderNode& node = queue.GetNode(index);
    node.meshKey = m_Mesh->GetMeshIndex();
    node.subMeshIndex = m_SubMeshIndex;
    if (FillMeshNodePayload(pages, node, *m_Mesh, nullptr, 0) == nullptr)
    {
        queue.GetNodes().resize(size_t(index));
        return -1;
    }
    // One material for every slot.
    slot->sharedMaterialData = m_Material != nullptr ? m_Material->AcquireSharedData() : nullptr;
    slot->customRenderQueue = m_Material != nullptr ? m_Material->GetCustomRenderQueue() : -1;
    node.materials = slot;
    node.materialCount = 1;
    if (m_OwnProperties != nullptr)
    {
        m_OwnProperties->AddRef();
        node.rendererData.customProperties = m_OwnProperties;
        node.customPropertiesHash = m_OwnProperties->GetHash();
        node.customPropertiesLayoutHash = m_OwnProperties->GetLayoutHash();
    }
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
