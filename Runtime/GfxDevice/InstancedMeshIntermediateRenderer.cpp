/*
 * Turns a request to draw one mesh with many matrices into a pooled renderer, and later that
 * renderer into a render node. DrawMeshInstanced bounds the instances, packs their matrices into a
 * property sheet and files the renderer in a camera's list or the global one. AddAsRenderNode then
 * gives the queue a node whose payload holds its own references, and the queue reaches DrawBatched
 * and ReleaseNode through callbacks stored in that node. The pool and the installed draw function
 * are process-wide and used without a lock.
 */
#include "Runtime/GfxDevice/InstancedMeshIntermediateRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/GfxDevice/CurrentCameraHooks.h" // the camera's own renderers
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <algorithm>
#include <limits>
#include <new>

namespace
{
MemoryPool* s_Pool = nullptr;
InstancedNodesDraw s_InstancedNodesDraw = nullptr;

void CreatePool(void*)
{
    const int renderers = 64;
    // Rounds up to whole granules: if the granularity is 4096 and the renderers need 10000 bytes,
    // (10000 + 4095) / 4096 gives 3, so the bubble is 12288 bytes.
    const int bubble = (static_cast<int>(sizeof(InstancedMeshIntermediateRenderer)) * renderers +
                        MemoryPool::kBubbleGranularity - 1) /
                       MemoryPool::kBubbleGranularity * MemoryPool::kBubbleGranularity;
    s_Pool = NIMBO_NEW(MemoryPool, kMemPoolAlloc, static_cast<int>(sizeof(InstancedMeshIntermediateRenderer)),
                       bubble, kMemPoolAlloc, kDefaultMemoryAlignment, "InstancedMeshIntermediateRenderer");
}

void DestroyPool(void*)
{
    NIMBO_DELETE(s_Pool, kMemPoolAlloc);
    s_Pool = nullptr;
}

// Initialising this constant is what runs the registration; the comma operator drops the call's
// result and leaves true.
const bool s_PoolRegistered = (RegisterRuntimeStatic(&CreatePool, &DestroyPool, 0, nullptr), true);

// Drawn only in batches: the single draw does nothing.
void DrawNothing(RenderNodeQueue&, int, const uint32_t*, int) {}

void DrawBatched(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count, const uint32_t* channels)
{
    const uint32_t channelMask = channels != nullptr ? *channels : 0;
    for (int i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(entries[i].nodeIndex);
        const auto& payload = *static_cast<const InstancedMeshNodePayload*>(node.payload);
        // The packing prepares the draw itself; a payload without the mesh's records has none.
        if (payload.meshData.sharedMeshData == nullptr || payload.meshData.deviceBuffers == nullptr)
            continue;
        if (s_InstancedNodesDraw != nullptr)
            s_InstancedNodesDraw(node, payload.meshData, *payload.sheet, channelMask);
    }
}

// Gives back the references AddAsRenderNode took. The payload was built by placement new in the
// allocator's pages, so its destructor is called by hand and its memory is not freed here.
void ReleaseNode(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto& payload = *static_cast<InstancedMeshNodePayload*>(node.payload);
    payload.meshData.Release();
    payload.sheet->Release(kMemShader);
    payload.~InstancedMeshNodePayload();
}

FastPropertyName ObjectToWorldArrayName()
{
    static const FastPropertyName name = [] {
        FastPropertyName bound;
        bound.Init("nimbo_ObjectToWorldArray");
        return bound;
    }();
    return name;
}
} // namespace

MemoryPool* GetInstancedMeshIntermediateRendererPool()
{
    return s_Pool;
}

void SetInstancedNodesDraw(InstancedNodesDraw draw)
{
    s_InstancedNodesDraw = draw;
}

// Being noexcept, a null result makes the new expression skip the constructor and yield null,
// which DrawMeshInstanced tests for.
void* InstancedMeshIntermediateRenderer::operator new(size_t size) noexcept
{
    if (s_Pool == nullptr)
        CreatePool(nullptr); // drawn before start-up finished: the cleanup still frees it
    return s_Pool->Allocate(size);
}

void InstancedMeshIntermediateRenderer::operator delete(void* memory)
{
    if (memory != nullptr)
        s_Pool->Deallocate(memory);
}

InstancedMeshIntermediateRenderer::InstancedMeshIntermediateRenderer(Mesh& mesh, int subMeshIndex)
    : m_Mesh(&mesh), m_SubMeshIndex(subMeshIndex)
{
    AddMeshListener(mesh, *this);
}

InstancedMeshIntermediateRenderer::~InstancedMeshIntermediateRenderer()
{
    // The mesh can outlive this renderer, so the link must go before the mesh could notify a
    // destroyed listener.
    MeshListener::Unlink();
    if (m_InstanceSheet != nullptr)
        m_InstanceSheet->Release(kMemShader);
}

void InstancedMeshIntermediateRenderer::SetInstanceSheet(ShaderPropertySheet* sheet)
{
    if (m_InstanceSheet != nullptr)
        m_InstanceSheet->Release(kMemShader);
    m_InstanceSheet = sheet;
}

// The renderer stays in its list without a mesh; AddAsRenderNode then returns -1 for it.
void InstancedMeshIntermediateRenderer::OnMeshDestroyed(Mesh&)
{
    m_Mesh = nullptr;
}

int InstancedMeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (m_Mesh == nullptr || m_InstanceSheet == nullptr)
        return -1;
    // The upload is the meshes library's, above this one.
    UpdateMeshDeviceBuffersIfDirty(*m_Mesh);
    NodeLinearAllocator& pages = request.allocator != nullptr ? *request.allocator : queue.GetMainAllocator();
    // Allocated before the node is added, so a failure returns -1 without leaving a node that has
    // no payload.
    void* memory = pages.Allocate(sizeof(InstancedMeshNodePayload), 16);
    if (memory == nullptr)
        return -1;
    const int index = FlattenToRenderNode(queue, request);
    RenderNode& node = queue.GetNode(index);
    node.meshKey = GetMeshIndexOf(*m_Mesh);
    node.subMeshIndex = m_SubMeshIndex;
    // Submesh 2 becomes {2, 1}; submesh 0 keeps what FlattenToRenderNode wrote. The index is
    // narrowed to 16 bits here.
    if (m_SubMeshIndex != 0)
        node.rendererData.staticBatchInfo = StaticBatchInfo{uint16_t(m_SubMeshIndex), 1};

    auto* payload = new (memory) InstancedMeshNodePayload();
    payload->meshData.Init(*m_Mesh, nullptr, 0, nullptr, nullptr);
    payload->sheet = m_InstanceSheet;
    // The node's own reference, which keeps the sheet alive if the renderer is destroyed before
    // the queue releases the node.
    m_InstanceSheet->AddRef();
    node.payload = payload;
    node.batchingFlags = kRenderNodeBatchInstanced;
    node.drawCallback = &DrawNothing;
    node.batchedDrawCallback = &DrawBatched;
    node.cleanupCallback = &ReleaseNode;
    return index;
}

void FillInstancedPropertySheet(ShaderPropertySheet& sheet, const Matrix4x4f* matrices, int count,
                                const ShaderPropertySheet* source)
{
    const int sourceCount = source != nullptr ? source->GetPropertyCount() : 0;
    const size_t sourceBytes = source != nullptr ? source->GetDataSize() : 0;
    sheet.Reserve(sourceCount + 1);
    // Clamped because a negative count would turn into a huge size_t. Three 64-byte matrices
    // reserve 192 bytes plus the source's data.
    sheet.ReserveData(size_t(std::max(count, 0)) * sizeof(Matrix4x4f) + sourceBytes);
    if (source != nullptr)
        sheet.CopyFrom(*source);
    if (count > 0)
        sheet.SetArrayProperty(ObjectToWorldArrayName(), kShaderPropertyMatrix, matrices, sizeof(Matrix4x4f),
                               size_t(count));
}

void DrawMeshInstanced(Mesh& mesh, int subMeshIndex, const Object* material, int shadowCastingMode,
                       bool receiveShadows, int layer, Camera* camera, const Matrix4x4f* matrices, int count,
                       const ShaderPropertySheet* properties)
{
    // No instance has no bounds to draw in.
    if (count <= 0 || matrices == nullptr)
        return;
    // Inverted infinities let the first instance set both corners without a special case.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf);
    Vector3f maximum(-inf, -inf, -inf);
    for (int i = 0; i < count; ++i)
    {
        AABB bounds;
        TransformAABB(GetMeshLocalAABB(mesh), matrices[i], bounds);
        for (int axis = 0; axis < 3; ++axis)
        {
            minimum[axis] = std::min(minimum[axis], bounds.m_Center[axis] - bounds.m_Extent[axis]);
            maximum[axis] = std::max(maximum[axis], bounds.m_Center[axis] + bounds.m_Extent[axis]);
        }
    }
    Vector3f center;
    Vector3f extent;
    for (int axis = 0; axis < 3; ++axis)
    {
        // For a box of half size 0.5 placed at x = -10, 0 and 10, the corners are -10.5 and 10.5,
        // giving centre 0 and extent 10.5.
        center[axis] = (minimum[axis] + maximum[axis]) * 0.5f;
        extent[axis] = (maximum[axis] - minimum[axis]) * 0.5f;
    }

    // Created before the sheet, so the early return on null has nothing to release.
    auto* renderer = new InstancedMeshIntermediateRenderer(mesh, subMeshIndex);
    if (renderer == nullptr)
        return;
    // The renderer's matrix only moves the origin-centred box to the middle of all instances; the
    // instance matrices travel in the sheet.
    Matrix4x4f translation;
    translation.SetTranslate(center);
    renderer->Initialize(translation, AABB(Vector3f(0, 0, 0), extent), GetInstanceIDSafe(material), layer,
                         shadowCastingMode, receiveShadows);

    // The reference from creation passes to the renderer, so it is not released here.
    ShaderPropertySheet* sheet = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    FillInstancedPropertySheet(*sheet, matrices, count, properties);
    renderer->SetInstanceSheet(sheet);

    IntermediateRenderers* own = camera != nullptr ? GetCameraIntermediateRenderers(*camera) : nullptr;
    (own != nullptr ? *own : GetGlobalIntermediateRenderers()).Add(renderer);
}
