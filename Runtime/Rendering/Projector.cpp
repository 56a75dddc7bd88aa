/*
 * Projects a material onto geometry by drawing that geometry again. When a camera's nodes are
 * collected, each registered projector tests the prepared nodes against its frustum and, if some
 * are hit, writes one callback node that lists them. InitializeClass installs the hooks that start
 * this, and AddToManager fills the list they walk. The node's payload carries the matrices, the
 * receiver indices and one reference on the material's shared data, so the draw callback never
 * goes back to the Projector. The cleanup callback drops that reference and therefore has to
 * follow the draw.
 */
#include "Runtime/Rendering/Projector.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Meshes/RenderNodePreparation.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"
#include "Runtime/Serialization/TransferNamedPPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The first queue above 2500, where the transparent range starts.
constexpr int kQueueAfterOpaque = 2501;
constexpr float kMinimumMagnitude = 1e-08f;
constexpr float kMinimumDepthRange = 0.01f;

// Holds a value away from zero but keeps its sign: -1e-09 becomes -1e-08 and 0 becomes 1e-08. NaN
// fails the first test and also comes out as 1e-08.
float KeepMagnitude(float value)
{
    if (std::fabs(value) >= kMinimumMagnitude)
        return value;
    return value < 0.0f ? -kMinimumMagnitude : kMinimumMagnitude;
}

// Gives a * b, where b acts on a point first; in the chains below the innermost factor,
// worldToLocal, is thus the first step.
Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// Identity whose first row reads the local depth.
Matrix4x4f DepthToX()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 0.0f;
    m.Get(0, 2) = 1.0f;
    return m;
}

// An upper bound for AddProjectorNodes: registered projectors all count here, though AddRenderNode
// may still reject some.
int CountProjectors()
{
    return static_cast<int>(GetRenderManager().GetProjectors().size());
}

// The index advances only on success, so the nodes stay contiguous: with nextNodeIndex 10 and the
// first of three projectors rejected, the other two land at 10 and 11.
int AddProjectorNodes(RenderNodeQueue& queue, int nextNodeIndex, NodeLinearAllocator& allocator)
{
    int written = 0;
    for (const auto& [renderQueue, projector] : GetRenderManager().GetProjectors())
        if (projector->AddRenderNode(renderQueue, nextNodeIndex + written, queue, allocator))
            ++written;
    return written;
}

// Null for a slot without shared data or shader; the draw then treats the slot as one that accepts
// projectors.
const RuntimeShader* RuntimeShaderOf(const SharedObject* sharedMaterial)
{
    const auto* data = static_cast<const SharedMaterialData*>(sharedMaterial);
    return data != nullptr && data->shader != nullptr ? data->shader->GetRuntimeShader() : nullptr;
}
} // namespace

TypeRecord Projector::s_TypeRecord{};

Projector::Projector(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Projector::~Projector() = default;

void Projector::InitializeClass()
{
    // The last name of each pair has to match the one Transfer uses.
    RegisterRenamedField("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterRenamedField("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
    GetProjectorNodeHooks().countProjectors = &CountProjectors;
    GetProjectorNodeHooks().addProjectorNodes = &AddProjectorNodes;
}

void Projector::CleanupClass()
{
    GetProjectorNodeHooks() = ProjectorNodeHooks();
}

// These values repeat the member initialisers in the header; change both together.
void Projector::Reset()
{
    Behaviour::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers = 0;
    m_Material = PPtr<Material>();
}

// Guards the divisions in ComputeMatrices. The camera-like setters run it after each write, so
// writing one field can move another: on a perspective projector with far 100, setting near to 200
// moves far to 200.01.
void Projector::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Orthographic)
    {
        // Orthographic planes may be negative or reversed; only a minimum gap is kept, on the side
        // it already had. Near 5 and far 4.995 give far 4.99, while near 5 and far 5 give 5.01.
        const float range = m_FarClipPlane - m_NearClipPlane;
        if (std::fabs(range) < kMinimumDepthRange)
            m_FarClipPlane = m_NearClipPlane + kMinimumDepthRange * (range < 0.0f ? -1.0f : 1.0f);
    }
    else
    {
        // The negated comparison also replaces NaN. The near plane is settled first because the
        // far plane is then measured from it.
        if (!(m_NearClipPlane >= kMinimumDepthRange))
            m_NearClipPlane = kMinimumDepthRange;
        if (m_NearClipPlane + kMinimumDepthRange > m_FarClipPlane)
            m_FarClipPlane = m_NearClipPlane + kMinimumDepthRange;
    }
    m_FieldOfView = KeepMagnitude(m_FieldOfView);
    m_AspectRatio = KeepMagnitude(m_AspectRatio);
    m_OrthographicSize = KeepMagnitude(m_OrthographicSize);
}

Material* Projector::GetMaterial() const
{
    return m_Material;
}

// Leaves the projector's entry in the render manager alone: the queue there is the one
// AddToManager computed.
void Projector::SetMaterial(Material* material)
{
    m_Material = PPtr<Material>(material);
}

int Projector::ComputeRenderQueue(const Material* material)
{
    if (material == nullptr)
        return kQueueAfterOpaque;
    const int queue = material->GetActualRenderQueue();
    return queue == 2000 ? kQueueAfterOpaque : queue;
}

// Removing first keeps a repeated call from leaving two entries, and files the projector under its
// material's present queue.
void Projector::AddToManager()
{
    RenderManager& manager = GetRenderManager();
    manager.RemoveProjector(this);
    manager.AddProjector(this, ComputeRenderQueue(GetMaterial()));
}

void Projector::RemoveFromManager()
{
    GetRenderManager().RemoveProjector(this);
}

// The results start from world space; the draw multiplies three of them by each receiver's world
// matrix. Scale is left out of worldToLocal, so scaling the object does not resize the projection.
void Projector::ComputeMatrices(ProjectorRenderData& data) const
{
    Matrix4x4f projection;
    if (m_Orthographic)
        projection.SetOrtho(-m_OrthographicSize * m_AspectRatio, m_OrthographicSize * m_AspectRatio,
                            -m_OrthographicSize, m_OrthographicSize, m_NearClipPlane, m_FarClipPlane);
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);

    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    const GameObject* gameObject = GetGameObjectPtr();
    if (const Transform* transform = gameObject != nullptr
                                         ? static_cast<Transform*>(gameObject->QueryComponentByType(*TypeOf<Transform>()))
                                         : nullptr)
        worldToLocal = transform->GetWorldToLocalMatrixNoScale();

    // The projection looks down negative z while the projector faces its positive local z, hence
    // the flip.
    const Matrix4x4f flipZ = Scale(1.0f, 1.0f, -1.0f);
    const Matrix4x4f projectionFlipped = Multiply(projection, flipZ);
    // Halving x and y and then adding 0.5 turns the -1..1 footprint into 0..1 texture coordinates.
    // The translation is multiplied by w, so the offset survives the perspective divide. With
    // orthographic size 0.25 and aspect 1, local x 0.25 is halved to 0.125, projects to 0.5 and
    // ends at 1.
    data.projectorMatrix = Multiply(
        Translation(0.5f, 0.5f, 0.0f),
        Multiply(projectionFlipped, Multiply(Scale(0.5f, 0.5f, 1.0f), worldToLocal)));
    // x becomes depth / far: depth 50 with far 100 gives 0.5.
    const float inverseFar = 1.0f / m_FarClipPlane;
    data.distanceMatrix = Multiply(DepthToX(), Multiply(Scale(inverseFar, inverseFar, inverseFar), worldToLocal));
    // x becomes (depth - near) / (far - near), which is 0 on the near plane and 1 on the far
    // plane.
    const float inverseRange = 1.0f / (m_FarClipPlane - m_NearClipPlane);
    data.clipMatrix = Multiply(
        DepthToX(),
        Multiply(Scale(inverseRange, inverseRange, inverseRange),
                 Multiply(Translation(-m_NearClipPlane, -m_NearClipPlane, -m_NearClipPlane), worldToLocal)));
    // Has no 0.5 offset, because ExtractProjectionPlanes works on the plain -w..w clip volume.
    data.cullingMatrix = Multiply(projectionFlipped, worldToLocal);
}

// All early returns come before the node is touched and the shared data acquired, so a false
// result leaves the node as it was and no reference held.
bool Projector::AddRenderNode(int renderQueue, int nodeIndex, RenderNodeQueue& queue, NodeLinearAllocator& pages)
{
    Material* material = GetMaterial();
    if (material == nullptr)
        return false;
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    const uint32_t layer = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetLayer() : 0u;
    if (camera == nullptr || (camera->GetCullingMask() & (1u << (layer & 31u))) == 0 ||
        camera->GetReplacementShader() != nullptr)
        return false;
    if (nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return false;

    ProjectorRenderData data{};
    ComputeMatrices(data);
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(data.cullingMatrix, planes);

    std::vector<int32_t> receivers;
    const int prepared = std::min(queue.GetPreparedCount(), nodeIndex);
    for (int i = 0; i < prepared; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // callbackNode has to be tested first: a projector's node keeps its render queue in the
        // layer field, which must not be read as a layer.
        if (node.callbackNode != 0 || (m_IgnoreLayers & (1u << (uint32_t(node.layer) & 31u))) != 0)
            continue;
        if (IntersectAABBFrustum(node.GetWorldAABB(), planes))
            receivers.push_back(i);
    }
    if (receivers.empty())
        return false;

    // The draw reads the list after this function has returned and the vector is gone, so it is
    // copied into the pages.
    auto* copied = static_cast<int32_t*>(pages.Allocate(receivers.size() * sizeof(int32_t), 4));
    auto* payload = pages.Allocate<ProjectorRenderData>();
    if (copied == nullptr || payload == nullptr)
        return false;
    std::memcpy(copied, receivers.data(), receivers.size() * sizeof(int32_t));

    Shader* shader = material->GetShader();
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    data.material = material;
    data.subShaderIndex = 0;
    // With no usable sub-shader the count is 0; the node is still written, but its draw issues
    // nothing.
    data.passCount = runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetSubShader(0).GetPassCount() : 0;
    data.receiverCount = static_cast<int32_t>(receivers.size());
    data.receivers = copied;
    data.sharedMaterial = material->AcquireSharedData();
    std::memcpy(static_cast<void*>(payload), &data, sizeof(data));

    RenderNode& node = queue.GetNode(nodeIndex);
    // Clears what the slot held before, so fields not assigned below read as zero or null.
    std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
    node.layer = renderQueue;
    node.callbackNode = 1;
    node.drawCallback = &ProjectorNodeDraw;
    node.cleanupCallback = &ProjectorNodeCleanup;
    node.payload = payload;
    return true;
}

// Draws by receiver, then pass, then material slot. The last two arguments are ignored: channels
// come from the projector's passes and sub-meshes from the receivers.
void ProjectorNodeDraw(RenderNodeQueue& queue, int nodeIndex, const uint32_t*, int)
{
    GfxDevice* device = GetCurrentGfxDevice();
    const ShaderStateContext* global = GetGlobalShaderState();
    const auto& data = *static_cast<const ProjectorRenderData*>(queue.GetNode(nodeIndex).payload);
    if (device == nullptr || global == nullptr || data.sharedMaterial == nullptr)
        return;
    // Callback nodes are handed no pass context; a copy of the global one keeps the keyword
    // changes below private to this draw, which may run on a render job.
    ShaderStateContext passContext(*global);
    ShaderStateContext* context = &passContext;
    SharedMaterialData& material = *data.sharedMaterial;
    const RuntimeShader* runtime = material.shader != nullptr ? material.shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() <= data.subShaderIndex)
        return;
    const SubShader& subShader = runtime->GetSubShader(data.subShaderIndex);

    // The loop overwrites the device's world matrix, so the transforms are saved here and put back
    // after it.
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedView = device->GetViewMatrix();
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    for (int r = 0; r < data.receiverCount; ++r)
    {
        const int receiverIndex = data.receivers[r];
        const RenderNode& receiver = queue.GetNode(receiverIndex);
        const Matrix4x4f& world = receiver.GetWorldMatrix();
        builtins.SetMatrixParam(kShaderMatProjector, Multiply(data.projectorMatrix, world));
        builtins.SetMatrixParam(kShaderMatProjectorDistance, Multiply(data.distanceMatrix, world));
        builtins.SetMatrixParam(kShaderMatProjectorClip, Multiply(data.clipMatrix, world));
        SetDeviceWorldMatrix(*device, receiver);

        for (int p = 0; p < data.passCount && p < subShader.GetPassCount(); ++p)
        {
            // The material's keywords join the global ones for ApplyPass alone. Restoring them
            // before the check below means that a skipped pass leaves nothing behind either.
            const ShaderKeywordSet savedKeywords = context->keywords;
            for (int k = 0; k < kMaxShaderKeywords; ++k)
                if (material.keywords.IsEnabled(k))
                    context->keywords.Enable(k);
            const uint32_t* channels =
                subShader.GetPass(p)->ApplyPass(0, &material.properties, *context, material.shader, nullptr, nullptr);
            context->keywords = savedKeywords;
            if (channels == nullptr || receiver.drawCallback == nullptr)
                continue;
            const StaticBatchInfo& batch = receiver.rendererData.staticBatchInfo;
            for (int slot = 0; slot < receiver.materialCount; ++slot)
            {
                const RuntimeShader* slotShader =
                    receiver.materials != nullptr ? RuntimeShaderOf(receiver.materials[slot].sharedMaterialData) : nullptr;
                if (slotShader != nullptr && slotShader->GetIgnoreProjector())
                    continue;
                // Slots beyond a static batch range reuse its last sub-mesh: with first sub-mesh 4
                // and count 2, slots 0, 1 and 2 draw 4, 5 and 5. A count of 0 uses the slot
                // unchanged.
                const int offset = batch.subMeshCount != 0 && slot >= batch.subMeshCount ? batch.subMeshCount - 1 : slot;
                receiver.drawCallback(queue, receiverIndex, channels, batch.firstSubMesh + offset);
            }
        }
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

// Clearing the pointer keeps a second call from releasing twice. The payload itself belongs to the
// queue's pages and is not freed here.
void ProjectorNodeCleanup(RenderNodeQueue& queue, int nodeIndex)
{
    auto* data = static_cast<ProjectorRenderData*>(queue.GetNode(nodeIndex).payload);
    if (data != nullptr && data->sharedMaterial != nullptr)
    {
        data->sharedMaterial->Release(kMemMaterial);
        data->sharedMaterial = nullptr;
    }
}

template <typename TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane");
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane");
    transfer.Transfer(m_FieldOfView, "m_FieldOfView");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic", kMetaFlagAlignBytes);
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material");
    // The mask travels as a BitField; copying it back lets a reading transfer reach the member,
    // and a writing one just stores the same value.
    BitField ignoreLayers(m_IgnoreLayers);
    transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
    m_IgnoreLayers = ignoreLayers.m_Bits;
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Projector, "Projector")
