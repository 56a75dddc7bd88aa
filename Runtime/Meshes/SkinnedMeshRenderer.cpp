/*
 * Turns a mesh, its bone poses and its blend-shape weights into deformed vertices, and draws them.
 * PrepareSkin fills one SkinMeshInfo per renderer. DispatchSkin then turns it into a GPU pass or a
 * geometry job, while cloth and baking run the kernels into main memory. Two fences order the
 * work: m_GeometryJobFence covers the skin buffer a job writes, and m_SkinMatrixFence covers the
 * animator binding a palette job reads, so whatever changes either one waits first. Renderers
 * reach the per-frame pass through an intrusive list that holds those that are visible, enabled
 * and active. The rest keeps the bounds in step with the bones and exposes blend-shape weights as
 * animation curves.
 */
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Threads/JobBatchDispatcher.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/MeshSkinning.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <algorithm>
#include <cstring>
#include <limits>

// The device writes its geometry-job output header over the record's first words.
static_assert(offsetof(SkinMeshInfo, mappedVertices) == offsetof(GeometryJobData, vertexData));
// SkinJob reads mappedVertices after the device has filled vertexData. A field placed ahead of
// these four would make the device overwrite skinning inputs instead, and these asserts stop such
// a build.
static_assert(offsetof(SkinMeshInfo, mappedIndices) == offsetof(GeometryJobData, indexData));
static_assert(offsetof(SkinMeshInfo, mappedVertexBytes) == offsetof(GeometryJobData, vertexBytes));
static_assert(offsetof(SkinMeshInfo, mappedIndexBytes) == offsetof(GeometryJobData, indexBytes));

TypeRecord SkinnedMeshRenderer::s_TypeRecord;

namespace
{
// The test against this value is strictly greater, so a weight of exactly 0.0001 counts as
// inactive.
constexpr float kActiveBlendWeight = 0.0001f;
// The type is looked up in the registry at run time. If no type is registered under this ID, no
// animator is found and a renderer with an empty bone list stays unbound.
constexpr int32_t kAnimatorClassID = 95;
// Scratch arrays below this many bytes (plus 3) live on the stack.
constexpr size_t kSkinningStackScratchBytes = 2000;

// A function-local static, so the head exists whichever caller comes first.
// UpdateSkinListMembership is where nodes are linked in. Nothing here locks, so list changes and
// walks must not run at the same time.
IntrusiveListNode& SkinList()
{
    static IntrusiveListNode s_Head;
    // Initializing a head that already has nodes behind it would lose them, hence the test.
    if (!s_Head.IsInList())
        s_Head.InitializeAsListHead();
    return s_Head;
}

// The result is passed on as a kernel's influence count, so it must be 1, 2 or 4. A hook that is
// absent, or that answers 0 or 3, gives 4.
int QualityBlendWeights()
{
    const SkinnedMeshSettingsHooks& hooks = GetSkinnedMeshSettingsHooks();
    const int weights = hooks.qualityBlendWeights != nullptr ? hooks.qualityBlendWeights() : 4;
    return weights == 1 || weights == 2 || weights == 4 ? weights : 4;
}

// Without a hook GPU skinning is off, and CanSkinOnGpu then sends every renderer down the CPU
// path.
bool GpuSkinningSetting()
{
    const SkinnedMeshSettingsHooks& hooks = GetSkinnedMeshSettingsHooks();
    return hooks.gpuSkinning != nullptr && hooks.gpuSkinning();
}

bool IsOpenGLFamily(const GfxDevice& device)
{
    const GfxDeviceRenderer renderer = device.GetRenderer();
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

// The palette follows the header; the weights follow the palette.
Matrix4x4f* PaletteStorage(SkinMeshInfo& info)
{
    // SkinMeshInfo is aligned to 64 bytes, so its size is a multiple of 64 and the address just
    // past it is aligned to 64 as well, more than the 16 the palette needs.
    return reinterpret_cast<Matrix4x4f*>(&info + 1);
}

// Matrices for a bone count: on the stack when small, else a "TempAlloc" block.
class ScratchMatrices
{
public:
    explicit ScratchMatrices(int count)
    {
        // A matrix of 16 floats takes 64 bytes: 31 of them are 1984 bytes, and 1984 + 3 is below
        // 2000, so they stay on the stack; 32 take 2048 bytes and go to the allocator. A count of
        // zero or less also uses the stack array, so Get() still returns a usable address.
        const size_t bytes = sizeof(Matrix4x4f) * size_t(std::max(count, 0));
        m_Data = bytes + 3 < kSkinningStackScratchBytes
                     ? m_Stack
                     : static_cast<Matrix4x4f*>(NIMBO_MALLOC_ALIGNED(kMemTempAlloc, std::max<size_t>(bytes, 1), 16));
    }
    ~ScratchMatrices()
    {
        // The address is the only record of ownership: a pointer other than the member array came
        // from the allocator.
        if (m_Data != m_Stack)
            NIMBO_FREE(kMemTempAlloc, m_Data);
    }
    // A copy would point into the other object's array, or free the same block twice.
    ScratchMatrices(const ScratchMatrices&) = delete;
    ScratchMatrices& operator=(const ScratchMatrices&) = delete;
    Matrix4x4f* Get() { return m_Data; }

private:
    // Holds 31 matrices, the largest count the constructor's test lets through. Both come from the
    // same constant and have to stay in step.
    alignas(16) Matrix4x4f m_Stack[kSkinningStackScratchBytes / sizeof(Matrix4x4f)];
    Matrix4x4f* m_Data;
};

// The channels of stream 0, the only stream skinning writes.
uint32_t Stream0Channels(const VertexData& data)
{
    // PrepareSkin uses this mask to decide whether the GPU path is open, and DispatchSkin uses it
    // to pick the source buffers, so both have to see the same channels.
    return data.GetStream(0).channelMask;
}

// A channel the kernels transform in place inside stream 0: float components within the stride.
bool SkinnableChannel(const VertexData& data, int channel, int components)
{
    const ChannelInfo& info = data.GetChannel(channel);
    // A three-float normal at offset 12 ends at byte 24, so the stride must be at least 24. A
    // channel that fails any of these tests is left untransformed rather than written outside its
    // vertex.
    return info.dimension >= components && info.stream == 0 && info.format == kChannelFormatFloat &&
           uint32_t(info.offset) + uint32_t(components) * 4 <= data.GetStream(0).stride;
}

// The search starts at the object itself and goes up through the parents. An animator on the same
// object therefore wins, and BindBonesToAnimator then needs no root node lookup.
Component* FindNearestAnimator(const GameObject& gameObject)
{
    const TypeRecord* animator = FindTypeByPersistentID(kAnimatorClassID);
    if (animator == nullptr)
        return nullptr;
    for (Transform* transform = static_cast<Transform*>(gameObject.FindTransform()); transform != nullptr;
         transform = transform->GetParent())
        if (Component* found = transform->GetGameObject().QueryComponentByType(*animator))
            return found;
    return nullptr;
}

// The CRC-32 of the transform path from the ancestor (exclusive) down to the transform.
uint32_t TransformPathHash(const Transform& ancestor, const Transform& transform)
{
    std::vector<const char*> names;
    // Names are gathered leaf first and joined in reverse. For a transform B under A under the
    // ancestor the list is {B, A} and the hashed path is "A/B". If the ancestor is not among the
    // parents, the path starts at the top of the hierarchy.
    for (const Transform* at = &transform; at != nullptr && at != &ancestor; at = at->GetParent())
        names.push_back(at->GetGameObject().GetName());
    core::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
    {
        if (!path.empty())
            path += "/";
        path += *it;
    }
    return ComputeCRC32OfString(path.c_str());
}

void LogError(const char* message, InstanceID context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, context, 0, 0);
}

ICloth* Cloth()
{
    return GetClothModule();
}
} // namespace

// One process-wide set of hooks, handed out by reference so that it can be filled in. It is read
// again on each query, so a changed setting applies from the next prepared skin.
SkinnedMeshSettingsHooks& GetSkinnedMeshSettingsHooks()
{
    static SkinnedMeshSettingsHooks s_Hooks;
    return s_Hooks;
}

// ---- Skin records

SkinMeshInfo* AllocSkinMeshInfo(int boneCount, int blendCount, bool needOneMatrix)
{
    // The spare matrix serves the cloth that has no bones, where PrepareSkin stores a single scale
    // matrix. The block for 2 bones and 3 weights is the header plus 2 * 64 + 3 * 4 = 140 bytes.
    const int matrices = boneCount == 0 && needOneMatrix ? 1 : std::max(boneCount, 0);
    const size_t bytes =
        sizeof(SkinMeshInfo) + sizeof(Matrix4x4f) * size_t(matrices) + sizeof(float) * size_t(std::max(blendCount, 0));
    void* block = NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 64);
    // Only the header is initialized. The palette and the weights hold garbage until the caller
    // has written them.
    SkinMeshInfo* info = new (block) SkinMeshInfo();
    // By default the job that consumes the record also frees it. UpdateAllSkinnedMeshes clears the
    // flag for cloth, whose record is still read after the job.
    info->freeAfterSkin = true;
    // The offset uses the allocated matrix count, not the bone count: with no bones and the spare
    // matrix, the weights start after that one matrix. The pointer is set even when there are no
    // weights, so blendCount is what tells whether it may be read.
    info->blendWeights = reinterpret_cast<const float*>(PaletteStorage(*info) + matrices);
    return info;
}

void FreeSkinMeshInfo(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // A palette job may still be writing into this very block, so the memory must not go back
    // before its fence has passed.
    if (!info->fence.IsEmpty())
        WaitForFence(info->fence);
    // These references kept the influences and the blend-shape frames alive while a job used them.
    // They are null when the record took none.
    if (info->sharedMeshData != nullptr)
        info->sharedMeshData->Release(kMemVertexData);
    if (info->sharedBlendShapes != nullptr)
        info->sharedBlendShapes->Release();
    // The record was built with placement new in raw memory, so its destructor is called by hand
    // before the block is returned.
    info->~SkinMeshInfo();
    NIMBO_FREE(kMemTempJobAlloc, info);
}

void SkinJob(void* data)
{
    SkinMeshInfo& info = *static_cast<SkinMeshInfo*>(data);
    // In a geometry job the device has put the mapped buffer address here. A cloth record keeps
    // null and writes to the array PrepareSkin chose.
    if (info.mappedVertices != nullptr)
        info.outputVertices = info.mappedVertices;
    SkinMesh(info);
    // Where the flag is set the record is gone after this call, so whoever scheduled the job must
    // not touch it again.
    if (info.freeAfterSkin)
        FreeSkinMeshInfo(&info);
}

// ---- Construction and lifecycle

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode), m_Bones(kMemDynamicArray), m_AnimatorBinding(kMemDynamicArray),
      m_BlendShapeWeights(label), m_AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), m_ClothVertices(kMemDynamicArray)
{
    // The back pointers let the mesh's user list and the skin list lead from a node to this
    // renderer.
    m_MeshUserNode.object = this;
    m_SkinListNode.owner = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // A palette job reads m_AnimatorBinding through a raw pointer, and that array dies with this
    // object.
    WaitForFence(m_SkinMatrixFence);
    m_SkinListNode.Unlink();
    m_MeshUserNode.Unlink();
    ReleaseSkinBuffers();
}

void SkinnedMeshRenderer::ReleaseSkinBuffers()
{
    // A job still writing the buffer must finish before it goes.
    if (m_GeometryJobFence != 0)
        if (GfxDevice* device = GetCurrentGfxDevice())
            device->WaitOnGeometryJobFence(m_GeometryJobFence);
    // The fence and both pointers are cleared so that a second call, as from the destructor after
    // CleanupOnMainThread, finds nothing left to wait for or release.
    m_GeometryJobFence = 0;
    if (m_SkinBuffer != nullptr)
        m_SkinBuffer->Release(kMemGeometry);
    if (m_PreviousSkinBuffer != nullptr)
        m_PreviousSkinBuffer->Release(kMemGeometry);
    m_SkinBuffer = m_PreviousSkinBuffer = nullptr;
}

void SkinnedMeshRenderer::Reset()
{
    Renderer::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
    m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Created once and kept across repeated loads. Without it CanSkinOnGpu answers false and the
    // renderer skins on the CPU.
    if (m_GpuSkinningInfo == nullptr)
        if (GfxDevice* device = GetCurrentGfxDevice())
            m_GpuSkinningInfo = device->CreateGpuSkinningInfo();
    Renderer::AwakeFromLoad(mode);
    UpdateCachedMesh();
    // The previous buffer holds vertices from before the load, and motion vectors taken against
    // them would mix two different states.
    if (m_PreviousSkinBuffer != nullptr)
        m_PreviousSkinBuffer->Release(kMemGeometry);
    m_PreviousSkinBuffer = nullptr;
    UpdateSkinListMembership(m_GameObject != nullptr && m_GameObject->IsActive());
    SetTransformDirty();
}

void SkinnedMeshRenderer::Deactivate(int mode)
{
    Renderer::Deactivate(mode);
    // Unlinked directly instead of through UpdateSkinListMembership, so that the result does not
    // depend on what the object's active flag says at this moment.
    m_SkinListNode.Unlink();
    ClearAnimatorBinding();
}

void SkinnedMeshRenderer::SetEnabled(bool enabled)
{
    // The base class goes first because the membership test reads GetEnabled.
    Renderer::SetEnabled(enabled);
    UpdateSkinListMembership(m_GameObject != nullptr && m_GameObject->IsActive());
}

void SkinnedMeshRenderer::CleanupOnMainThread()
{
    // The nodes and the animator event all hold a pointer to this renderer, so they are taken out
    // before the device objects go.
    m_MeshUserNode.Unlink();
    m_SkinListNode.Unlink();
    ClearAnimatorBinding();
    if (m_GpuSkinningInfo != nullptr)
        if (GfxDevice* device = GetCurrentGfxDevice())
            device->DeleteGpuSkinningInfo(m_GpuSkinningInfo);
    m_GpuSkinningInfo = nullptr;
    ReleaseSkinBuffers();
    Renderer::CleanupOnMainThread();
}

// The names are part of the saved format. InitializeClass maps an old name to "m_Mesh", and the
// curve binding parses paths that begin with "m_BlendShapeWeights", so a rename here must be
// carried through in both places.
template <typename TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality");
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen");
    transfer.Transfer(m_SkinnedMotionVectors, "m_SkinnedMotionVectors", kMetaFlagAlignBytes);
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", kMetaFlagAlignBytes);
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", 1 | kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(SkinnedMeshRenderer, "SkinnedMeshRenderer")

// ---- Script-facing state

void SkinnedMeshRenderer::SetSharedMesh(Mesh* mesh)
{
    m_Mesh = PPtr<Mesh>(mesh);
    // Skinning and drawing read m_CachedMesh, not the reference, so the cached pointer and the
    // values derived from it are refreshed at once.
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    m_Bones.assign(bones.begin(), bones.end());
    // Explicit bones replace the animator as the source of matrices. With an empty list the
    // binding is kept, because the renderer is then driven by the animator if its mesh has bind
    // poses.
    if (!bones.empty())
        ClearAnimatorBinding();
}

void SkinnedMeshRenderer::SetRootBone(Transform* root)
{
    m_RootBone = PPtr<Transform>(root);
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    // The flag decides which box UpdateTransformInfo produces, so the bounds are stale even though
    // nothing has moved.
    m_UpdateWhenOffscreen = update;
    SetSceneUpdatePending(m_GameObject != nullptr && m_GameObject->IsActive());
    SetBoundsDirty();
}

void SkinnedMeshRenderer::SetSkinnedMotionVectors(bool on)
{
    m_SkinnedMotionVectors = on;
    // Once the flag is off UpdatePreviousMatrix stops swapping, and a buffer left here would stay
    // at an old pose.
    if (!on && m_PreviousSkinBuffer != nullptr)
    {
        m_PreviousSkinBuffer->Release(kMemGeometry);
        m_PreviousSkinBuffer = nullptr;
    }
}

AABB SkinnedMeshRenderer::GetLocalBounds()
{
    // Bounds are computed lazily, so a pending change has to be worked in before the box is
    // returned.
    if (IsTransformDirty() || IsBoundsDirty())
    {
        UpdateTransformInfo();
        ClearDirtyBytes();
    }
    // The stored box is in the root bone's local space. The renderer data's box may be expressed
    // in the node's unscaled frame instead, so it is returned only when the bones define it each
    // time.
    return m_UpdateWhenOffscreen ? m_RendererData.localAABB : m_AABB;
}

void SkinnedMeshRenderer::SetLocalBounds(const AABB& bounds)
{
    m_AABB = bounds;
    // A box given from outside ends the automatic one: UpdateTransformInfo recomputes m_AABB only
    // while this flag is set.
    m_DirtyAABB = false;
}

int SkinnedMeshRenderer::GetValidBlendShapeWeightCount() const
{
    // The result is the length of a prefix, not a number of active weights. Weights {50, 0, 20, 0,
    // 0} on five channels give 3, because the zero in the middle has to keep its place. Negative
    // and NaN weights fail the comparison too, so they are trimmed at the end like zeros.
    size_t count = std::min<size_t>(m_BlendShapeWeights.size(), m_BlendShapeChannelCount);
    while (count > 0 && !(m_BlendShapeWeights[count - 1] > kActiveBlendWeight))
        --count;
    return int(count);
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const
{
    // The array can be shorter than the channel count, since it grows only on the first write
    // beyond its end. Channels without an entry read as 0.
    if (index < 0 || uint32_t(index) >= m_BlendShapeChannelCount || size_t(index) >= m_BlendShapeWeights.size())
        return 0.0f;
    return m_BlendShapeWeights[size_t(index)];
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight)
{
    if (index < 0 || uint32_t(index) >= m_BlendShapeChannelCount)
    {
        LogError(Format("Array index (%d) is out of bounds (size=%d)", index, int(m_BlendShapeChannelCount)).c_str(),
                 GetInstanceID());
        return;
    }
    // Grows straight to the full channel count: writing index 3 of 10 into an empty array leaves
    // ten entries, nine of them 0. The index was checked against the channel count above, so this
    // resize can only enlarge.
    if (size_t(index) >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize_initialized(m_BlendShapeChannelCount, 0.0f);
    // Only the array changes here. The value reaches the vertices when the next PrepareSkin copies
    // the weights into its record.
    m_BlendShapeWeights[size_t(index)] = weight;
}

Transform* SkinnedMeshRenderer::FindActualRootBone() const
{
    // A loaded root only: looking the bone up never loads it.
    if (m_RootBone.GetInstanceID() != 0)
        if (Object* object = Object::IDToPointer(m_RootBone.GetInstanceID()))
            if (object->IsDerivedFrom(*TypeOf<Transform>()))
                return static_cast<Transform*>(object);
    // With no usable root bone the renderer's own transform takes its place. Null means that there
    // is no transform at all, which callers must rule out before they call GetActualRootBone.
    if (m_GameObject == nullptr || m_GameObject->FindTransform() == nullptr)
        return nullptr;
    return &GetRenderingTransform();
}

// Dereferences without a test: call it only where FindActualRootBone is known to return a
// transform.
Transform& SkinnedMeshRenderer::GetActualRootBone() const
{
    return *FindActualRootBone();
}

// ---- Mesh changes, visibility and the skin list

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        SetTransformDirty();
        // The node can sit in one mesh's user list at a time, so it leaves the old one before it
        // joins the new one. That list is how the mesh's messages reach this renderer.
        m_MeshUserNode.Unlink();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshUserNode);
        if (m_Cloth != nullptr)
            SkinForCloth();
    }
    // Also done when the pointer is unchanged, since the same mesh may have been given other blend
    // shapes or bones. The binding is dropped for the same reason: its indices come from the
    // mesh's bone name hashes.
    m_BlendShapeChannelCount = mesh != nullptr ? uint32_t(mesh->GetBlendShapeChannelCount()) : 0;
    ClearAnimatorBinding();
}

// Reached through the mesh's delete message. While the cached pointer is null, PrepareSkin and
// AddAsRenderNode return early and so do not read the dead mesh.
void SkinnedMeshRenderer::OnMeshDeleted()
{
    // The dying mesh empties its user list itself.
    m_CachedMesh = nullptr;
    m_BlendShapeChannelCount = 0;
}

void SkinnedMeshRenderer::SetCloth(Component* cloth)
{
    // Having a cloth moves the renderer from update type 1 to type 0 in UpdateAllSkinnedMeshes and
    // rules out GPU skinning.
    m_Cloth = cloth;
}

void SkinnedMeshRenderer::BecameVisible()
{
    m_Visible = true;
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)
        m_TransformDirty = 1;
    UpdateSkinListMembership(m_GameObject != nullptr && m_GameObject->IsActive());
    // The frame's skinning pass may already be over by the time the renderer becomes visible. The
    // flag makes AddAsRenderNode skin on the spot, and PrepareSkin clears it.
    m_NeedsSkinBeforeDraw = true;
}

void SkinnedMeshRenderer::BecameInvisible()
{
    m_Visible = false;
    UpdateSkinListMembership(m_GameObject != nullptr && m_GameObject->IsActive());
}

void SkinnedMeshRenderer::UpdateSkinListMembership(bool active)
{
    // The one rule for the list. Each change of visibility, enabled state or activity has to come
    // through here, or an entry goes stale.
    const bool belongs = m_Visible && GetEnabled() && active;
    if (belongs == m_SkinListNode.IsInList())
        return;
    // Inserting before the head of a circular list appends at its end.
    if (belongs)
        m_SkinListNode.InsertBefore(SkinList());
    else
        m_SkinListNode.Unlink();
}

void SkinnedMeshRenderer::UpdateSceneRegistration()
{
    const bool active = m_GameObject != nullptr && m_GameObject->IsActive();
    // Bounds that follow bones or a root bone are refreshed by the next processing of the
    // deferred renderers, once per frame.
    if (GetEnabled() && active && (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0))
    {
        SetSceneUpdatePending(true);
        SetTransformDirty();
    }
    UpdateSkinListMembership(active);
    Renderer::UpdateSceneRegistration();
}

void SkinnedMeshRenderer::UpdatePreviousMatrix()
{
    BaseRenderer::UpdatePreviousMatrix();
    // The vertices just drawn become the previous ones, and the older buffer becomes the next
    // target. After the first swap m_SkinBuffer is null, which makes the next PrepareSkin create a
    // second buffer; from then on the two alternate.
    if (m_SkinnedMotionVectors)
        std::swap(m_SkinBuffer, m_PreviousSkinBuffer);
}

std::vector<SkinnedMeshRenderer*> GetSkinList()
{
    // A copy, so that the caller can change renderers in ways that link or unlink nodes while it
    // goes through them.
    std::vector<SkinnedMeshRenderer*> out;
    IntrusiveListNode& head = SkinList();
    for (IntrusiveListNode* node = head.GetNext(); node != &head; node = node->GetNext())
        out.push_back(static_cast<SkinListNode*>(node)->owner);
    return out;
}

// ---- Animator-driven bones

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object*, int32_t kind)
{
    // The binding stores skeleton node indices, which mean nothing once the skeleton has been
    // invalidated. The next CreateAnimatorSkinJob or PrepareSkin binds again.
    if (kind == kAnimatorSkeletonInvalidatedEvent)
        static_cast<SkinnedMeshRenderer*>(userData)->ClearAnimatorBinding();
}

void SkinnedMeshRenderer::ClearAnimatorBinding()
{
    // A filled binding comes with an animator, so null here means that there is nothing to undo.
    if (m_BoundAnimator == nullptr)
        return;
    m_BoundAnimator->RemoveEvent(&OnAnimatorEvent, this);
    // Queued palette jobs hold the address of the index array that the next line frees.
    WaitForFence(m_SkinMatrixFence);
    // Swapping with a temporary releases the storage too. An empty array is also the sign that the
    // bones need binding.
    dynamic_array<uint16_t>(kMemDynamicArray).swap(m_AnimatorBinding);
    m_AnimatorRootIndex = 0;
    m_BoundAnimator = nullptr;
}

const dynamic_array<uint16_t>& SkinnedMeshRenderer::GetAnimatorBinding()
{
    WaitForFence(m_SkinMatrixFence);
    return m_AnimatorBinding;
}

void SkinnedMeshRenderer::BindBonesToAnimator()
{
    ClearAnimatorBinding();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || m_GameObject == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    // The palette is indexed by bind pose, so there must be exactly one name hash, and later one
    // node index, for each bind pose.
    if (hashes.size() != mesh->GetBindposes().size())
    {
        LogError("Bones do not match bindpose.", mesh->GetInstanceID());
        return;
    }
    Component* animator = FindNearestAnimator(*m_GameObject);
    AnimationModuleInterface* animation = GetAnimationInterface();
    if (animator == nullptr || animation == nullptr)
        return;
    WaitForFence(m_SkinMatrixFence);
    // Index 0 stays when the animator sits on this object. Otherwise the node that stands for this
    // renderer's object is looked up by the mesh's root hash or, when that is 0, by the hash of
    // the path from the animator down to here.
    uint16_t rootIndex = 0;
    if (&animator->GetGameObject() != m_GameObject)
    {
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        if (rootHash == 0)
            rootHash = TransformPathHash(*static_cast<Transform*>(animator->GetGameObject().FindTransform()),
                                         *static_cast<Transform*>(m_GameObject->FindTransform()));
        if (rootHash == 0 || !animation->BindSkeletonNodes(*animator, &rootHash, 1, &rootIndex))
            return;
    }
    // BindSkeletonNodes writes into the array, so it must have its full size beforehand.
    m_AnimatorBinding.resize_initialized(hashes.size(), 0);
    if (!animation->BindSkeletonNodes(*animator, hashes.data(), int(hashes.size()), m_AnimatorBinding.data()))
    {
        // Emptied again on failure, because PrepareSkin takes a filled array as proof of a usable
        // binding.
        dynamic_array<uint16_t>(kMemDynamicArray).swap(m_AnimatorBinding);
        return;
    }
    m_AnimatorRootIndex = rootIndex;
    // Set only after every step has succeeded, together with the event. ClearAnimatorBinding
    // relies on the two going together when it removes the event.
    m_BoundAnimator = animator;
    animator->AddEvent(&OnAnimatorEvent, this);
}

AnimatorSkinJobRecord* SkinnedMeshRenderer::CreateAnimatorSkinJob(Matrix4x4f* output, int count, bool takeSharedData,
                                                                  int mode)
{
    // Binds on demand. Null is returned if that fails or if the animation module offers no job.
    if (m_AnimatorBinding.empty())
        BindBonesToAnimator();
    AnimationModuleInterface* animation = GetAnimationInterface();
    if (m_AnimatorBinding.empty() || animation == nullptr || animation->GetSkinMatrixJob() == nullptr ||
        m_CachedMesh == nullptr)
        return nullptr;
    // The record keeps a raw pointer into m_AnimatorBinding, so a job that runs later needs
    // m_SkinMatrixFence to guard the array. Callers hand the record on to the job and do not free
    // it themselves.
    AnimatorSkinJobRecord* record = NIMBO_NEW(AnimatorSkinJobRecord, kMemTempJobAlloc);
    record->animator = m_BoundAnimator;
    record->boneIndices = m_AnimatorBinding.data();
    record->rootIndex = m_AnimatorRootIndex;
    record->count = count;
    // A queued job can outlive the main thread's hold on the mesh data and takes a reference; a
    // direct call returns before anything can change.
    record->sharedMeshData = takeSharedData ? m_CachedMesh->AcquireSharedData() : nullptr;
    record->mode = mode;
    record->output = output;
    return record;
}

// ---- Skin matrices

bool SkinnedMeshRenderer::GetBoneWorldMatrices(Matrix4x4f* out, int count)
{
    // An empty bone list on a mesh with bind poses means that the animator supplies the matrices.
    const bool animatorDriven = m_Bones.empty() && m_CachedMesh != nullptr && !m_CachedMesh->GetBindposes().empty();
    if (animatorDriven)
    {
        AnimatorSkinJobRecord* record = CreateAnimatorSkinJob(out, count, false, 1);
        if (record == nullptr)
            return false;
        // The job function is called directly, so the matrices are ready on return and no fence is
        // involved. Mode 1 is used here for world matrices, while PrepareSkin uses mode 0 for a
        // finished palette.
        GetAnimationInterface()->GetSkinMatrixJob()(record);
        return true;
    }
    if (count < 0 || size_t(count) > m_Bones.size())
        return false;
    // A missing bone gets an identity matrix and does not fail the call, as long as at least one
    // other bone is found. With all bones missing, or a count of 0, the result is false.
    bool resolved = false;
    for (int i = 0; i < count; ++i)
    {
        if (Transform* bone = m_Bones[size_t(i)])
        {
            out[i] = bone->CalculateLocalToWorldMatrix();
            resolved = true;
        }
        else
            out[i].SetIdentity();
    }
    return resolved;
}

bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& rootMatrix, Matrix4x4f* palette, int count)
{
    // A negative count turns into a huge unsigned number and is rejected by the same comparison.
    if (m_CachedMesh == nullptr || size_t(count) > m_CachedMesh->GetBindposes().size() ||
        !GetBoneWorldMatrices(palette, count))
        return false;
    // Works in place: the palette first holds the bones' world matrices, then each entry becomes
    // root * bone * bind pose. A vertex thus goes from mesh space to bone space, to the world and
    // into the root's frame. The local matrix keeps each product's output apart from its inputs.
    const dynamic_array<Matrix4x4f>& bindPoses = m_CachedMesh->GetBindposes();
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f boneToRoot;
        MultiplyMatrices4x4(rootMatrix, palette[i], boneToRoot);
        MultiplyMatrices4x4(boneToRoot, bindPoses[size_t(i)], palette[i]);
    }
    return true;
}

bool SkinnedMeshRenderer::CanSkinOnGpu() const
{
    // A cloth takes its input vertices from main memory, which the GPU path does not fill.
    return m_Cloth == nullptr && m_GpuSkinningInfo != nullptr && GpuSkinningSetting() && GetGraphicsCaps().hasGPUSkinning;
}

// ---- Skin preparation and dispatch

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkin(uint32_t flags, BatchedJobSubmitter* batch)
{
    // On success the caller owns the returned record and must dispatch or free it. Null means that
    // there is nothing to skin; a log message is written only where the mesh's influences do not
    // fit its bones.
    m_NeedsSkinBeforeDraw = false;
    Mesh* mesh = m_CachedMesh;
    // Without a transform there is no space to skin into.
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || FindActualRootBone() == nullptr)
        return nullptr;
    GfxDevice* device = GetCurrentGfxDevice();
    // The last job may still write the buffer this pass resizes or rewrites.
    if (m_GeometryJobFence != 0 && device != nullptr)
    {
        device->WaitOnGeometryJobFence(m_GeometryJobFence);
        m_GeometryJobFence = 0;
    }
    const int bindPoseCount = int(mesh->GetBindposes().size());
    const int blendCount = GetValidBlendShapeWeightCount();
    bool skin = false;
    bool animatorDriven = false;
    if (bindPoseCount > 0)
    {
        // An influence beyond the bind poses would make the kernels read past the palette.
        if (!mesh->CheckBoneIndicesInRange(bindPoseCount))
        {
            LogError("Bone influences do not match bones.", GetInstanceID());
            return nullptr;
        }
        animatorDriven = m_Bones.empty();
        if (mesh->GetSharedMeshData()->HasBoneWeights())
        {
            if (animatorDriven && m_AnimatorBinding.empty())
                BindBonesToAnimator();
            // When no animator can be bound the mesh is still processed, with no bones: its
            // vertices keep their mesh pose and only blend shapes act on them.
            skin = !animatorDriven || !m_AnimatorBinding.empty();
        }
    }
    // Stream output writes position, normal and tangent packed: a stream 0 with other channels
    // would come out in another layout than the one drawn, so it stays on the CPU.
    const uint32_t stream0Channels = Stream0Channels(mesh->GetVertexData());
    // A stream 0 with position, normal and colour leaves the colour bit set after the mask, so the
    // test fails and the CPU path is taken.
    const bool packedStream0 = (stream0Channels & ~uint32_t(kSkinnedStreamLayout.channelMasks[0])) == 0;
    const bool onGpu =
        skin && (flags & kSkinPrepareAllowGPU) != 0 && blendCount == 0 && packedStream0 && CanSkinOnGpu();
    const int boneCount = skin ? bindPoseCount : 0;
    const int appliedBlend = skin || m_BlendShapeChannelCount > 0 ? blendCount : 0;

    // Kept in a member because BakeMesh needs the same mask after this call, for copying the
    // geometry and marking channels dirty.
    m_SkinnedChannelMask = mesh->GetAvailableChannels();
    SkinMeshInfo* info = AllocSkinMeshInfo(boneCount, appliedBlend, appliedBlend == 0 || m_Cloth != nullptr);
    info->boneCount = boneCount;
    info->blendCount = appliedBlend;
    info->vertexCount = int32_t(mesh->GetVertexCount());
    info->skinOnGPU = onGpu;
    Matrix4x4f* palette = PaletteStorage(*info);
    if (skin)
    {
        // A quality outside 1, 2 and 4 would select no kernel and leave the buffer unwritten: it
        // takes the quality level's count, as 0 does.
        const int bonesPerVertex = m_Quality == 1 || m_Quality == 2 || m_Quality == 4 ? m_Quality : QualityBlendWeights();
        info->bonesPerVertex = bonesPerVertex;
        // The influences are fetched for the same count that is stored in the record, as the
        // kernel chosen by that count expects that layout.
        info->boneInfluences = mesh->GetBoneWeights(bonesPerVertex);
        info->palette = palette;
        // The root's scale is left in the vertices, because UpdateTransformInfo gives the node a
        // matrix of translation and rotation only. Under a root scaled by 2, a point 1 unit from
        // the root comes out at 2 and is not scaled again when drawn.
        const Matrix4x4f rootMatrix = GetActualRootBone().GetWorldToLocalMatrixNoScale();
        if (animatorDriven)
        {
            AnimatorSkinJobRecord* record = CreateAnimatorSkinJob(palette, bindPoseCount, true, 0);
            if (record == nullptr)
            {
                FreeSkinMeshInfo(info);
                return nullptr;
            }
            AnimationModuleInterface& animation = *GetAnimationInterface();
            // The palette job reads the animator's pose, so it must run after the job that writes
            // it.
            const JobGroupFence pose = animation.GetPoseFence(*m_BoundAnimator);
            JobGroupFence fence;
            // With a batch the job only goes out at the next flush, so the caller has to flush
            // before anything waits on this fence.
            if (batch != nullptr)
                batch->Submit(fence, animation.GetSkinMatrixJob(), record, pose);
            else
                SubmitJobAfter(fence, animation.GetSkinMatrixJob(), record, pose, 0);
            ClearFence(m_SkinMatrixFence);
            // The fence is kept twice: the member protects the binding array that the job reads,
            // and the record's copy protects the palette that it writes.
            m_SkinMatrixFence = fence;
            info->fence = fence;
        }
        else if (!CalculateSkinMatrices(rootMatrix, palette, bindPoseCount))
        {
            FreeSkinMeshInfo(info);
            return nullptr;
        }
    }
    else if (m_Cloth != nullptr)
    {
        // A cloth without bones takes the vertices scaled as the root is, in the root's own axes:
        // the space bones skin into, the cloth's frame, and what the node's matrix (translation
        // and rotation) draws.
        const Transform& root = GetActualRootBone();
        MultiplyMatrices4x4(root.GetWorldToLocalMatrixNoScale(), root.GetLocalToWorldMatrix(), palette[0]);
        info->palette = palette;
    }
    if (appliedBlend > 0)
    {
        // The weights are copied so that a job running later sees the values of this moment. The
        // const_cast writes into the record's own block, and the count cannot exceed the array
        // since it came from GetValidBlendShapeWeightCount.
        std::memcpy(const_cast<float*>(info->blendWeights), m_BlendShapeWeights.data(), sizeof(float) * size_t(appliedBlend));
        info->sharedBlendShapes = mesh->AcquireBlendShapes();
        info->blendShapes = &info->sharedBlendShapes->data;
    }

    const VertexData& vertices = mesh->GetVertexData();
    const StreamInfo& stream0 = vertices.GetStream(0);
    info->inputVertices = vertices.GetDataPtr() != nullptr ? vertices.GetDataPtr() + stream0.offset : nullptr;
    // Output vertices have the layout of stream 0, so the result can stand in for that stream when
    // drawing.
    info->inputStride = info->outputStride = int32_t(stream0.stride);
    const size_t streamBytes = size_t(stream0.stride) * mesh->GetVertexCount();

    if ((flags & kSkinPrepareNoDeviceBuffer) == 0 && device != nullptr)
    {
        // MakeUnique returns the buffer to write to, which need not be the one held so far, so the
        // result has to be stored back.
        if (m_SkinBuffer != nullptr)
            m_SkinBuffer = m_SkinBuffer->MakeUnique(*device);
        else
            m_SkinBuffer = SharedGfxBuffer::Create(*device, kGfxBufferKindVertex);
        const int usage = onGpu ? 3 : IsOpenGLFamily(*device) && GetGraphicsCaps().gles.hasMapBufferRange ? 2 : 1;
        GfxBuffer* buffer = m_SkinBuffer->GetBuffer();
        // The contents are rewritten each pass, so storage is made anew only when it no longer
        // fits. 1000 vertices of 40 bytes need 40000; a change to 1200 vertices asks for 48000 and
        // comes through here, as does a switch between CPU and GPU skinning, whose usage values
        // differ.
        if (buffer != nullptr && (buffer->m_Usage != usage || buffer->IsContentsLost() || buffer->m_Size != streamBytes))
            device->UpdateBuffer(buffer, usage, 0, streamBytes, nullptr, 0);
    }
    if (!onGpu)
    {
        // The offsets are filled in either way, and count only where the matching flag is true.
        info->hasNormals = SkinnableChannel(vertices, kShaderChannelNormal, 3);
        info->normalOffset = vertices.GetChannel(kShaderChannelNormal).offset;
        info->hasTangents = SkinnableChannel(vertices, kShaderChannelTangent, 4);
        info->tangentOffset = vertices.GetChannel(kShaderChannelTangent).offset;
        if ((flags & kSkinPrepareIntoClothVertices) != 0)
        {
            // The address stays good until the array is next resized, so a record from an earlier
            // pass must be finished by then. Without this flag outputVertices stays null until
            // SkinJob or BakeMesh sets it.
            m_ClothVertices.resize_uninitialized(streamBytes);
            info->outputVertices = m_ClothVertices.data();
        }
    }
    return info;
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinForSampling(const Matrix4x4f& rootMatrix)
{
    // Makes a record with palette and weights but without input stream, output or strides.
    // Animator matrices are computed right here as well, so the record's fence stays empty.
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return nullptr;
    const int bindPoseCount = int(mesh->GetBindposes().size());
    // Influences out of range only switch bones off here, whereas PrepareSkin gives up on the
    // whole record.
    const bool skin = bindPoseCount > 0 && mesh->GetSharedMeshData()->HasBoneWeights() &&
                      mesh->CheckBoneIndicesInRange(bindPoseCount);
    const int blendCount = GetValidBlendShapeWeightCount();
    SkinMeshInfo* info = AllocSkinMeshInfo(skin ? bindPoseCount : 0, blendCount, false);
    info->vertexCount = int32_t(mesh->GetVertexCount());
    if (skin)
    {
        Matrix4x4f* palette = PaletteStorage(*info);
        if (!CalculateSkinMatrices(rootMatrix, palette, bindPoseCount))
        {
            FreeSkinMeshInfo(info);
            return nullptr;
        }
        const int bonesPerVertex = m_Quality == 1 || m_Quality == 2 || m_Quality == 4 ? m_Quality : QualityBlendWeights();
        info->boneCount = bindPoseCount;
        info->bonesPerVertex = bonesPerVertex;
        info->boneInfluences = mesh->GetBoneWeights(bonesPerVertex);
        info->palette = palette;
    }
    if (blendCount > 0)
    {
        std::memcpy(const_cast<float*>(info->blendWeights), m_BlendShapeWeights.data(), sizeof(float) * size_t(blendCount));
        info->blendCount = blendCount;
        info->sharedBlendShapes = mesh->AcquireBlendShapes();
        info->blendShapes = &info->sharedBlendShapes->data;
    }
    return info;
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareShapeSkinning(const Matrix4x4f& matrix)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return nullptr;
    SkinMeshInfo* info = PrepareSkinForSampling(matrix);
    if (info == nullptr)
        return nullptr;
    // Influences of fewer vertices than the mesh has would be read past their end: unskinned.
    if (mesh->GetSharedMeshData()->m_BoneWeights.size() < mesh->GetVertexCount())
    {
        info->palette = nullptr;
        info->boneInfluences = nullptr;
        info->boneCount = 0;
    }
    // Keeps the influences the record points to alive after this call. ReleaseSkinningRecord drops
    // the reference along with the record.
    info->sharedMeshData = mesh->AcquireSharedData();
    return info;
}

void ReleaseSkinningRecord(SkinMeshInfo* record)
{
    FreeSkinMeshInfo(record);
}

void SkinnedMeshRenderer::DispatchSkin(SkinMeshInfo& info, bool isLast, GfxDevice& device, GeometryJobRecord* records,
                                       int& count)
{
    // Takes over the record in every case: it is freed here, or given to a job that frees it.
    if (m_GeometryJobFence != 0)
    {
        device.WaitOnGeometryJobFence(m_GeometryJobFence);
        m_GeometryJobFence = 0;
    }
    Mesh* mesh = m_CachedMesh;
    GfxBuffer* target = m_SkinBuffer != nullptr ? m_SkinBuffer->GetBuffer() : nullptr;
    if (mesh == nullptr || target == nullptr)
    {
        FreeSkinMeshInfo(&info);
        return;
    }
    if (info.skinOnGPU)
    {
        // The palette is handed to the device on the next line, so an animator job that fills it
        // must have finished.
        if (!info.fence.IsEmpty())
            WaitForFence(info.fence);
        device.UpdateGpuSkinningPoses(m_GpuSkinningInfo, info.palette, info.boneCount);
        // Dirty mesh data has to be uploaded first, or the GPU would skin from outdated source
        // buffers.
        if (mesh->IsDeviceDataDirty())
            mesh->UpdateDeviceBuffers();
        const uint32_t channels = Stream0Channels(mesh->GetVertexData());
        MeshBuffers buffers;
        mesh->GetMeshBuffers(buffers, channels);
        GpuSkinningParams params;
        params.source = buffers.streamCount > 0 ? buffers.streams[0] : VertexStreamSource{};
        params.boneInfluences = info.gpuBoneBuffer;
        params.info = m_GpuSkinningInfo;
        params.output = target;
        params.vertexCount = info.vertexCount;
        params.bonesPerVertex = info.bonesPerVertex;
        params.flags = channels;
        // Only the last GPU renderer of a pass sets this, so PrepareSkin results from one pass
        // reach the device as a series that ends with it.
        params.runNow = isLast;
        device.SkinOnGpu(params);
        FreeSkinMeshInfo(&info);
        return;
    }
    // The job keeps the source alive whatever the main thread does to the mesh meanwhile.
    info.sharedMeshData = mesh->AcquireSharedData();
    m_GeometryJobFence = device.GetGeometryJobFencePool().Allocate();
    // The count grows on the CPU path only, which keeps the records dense: five renderers with two
    // on the GPU fill records 0 to 2. One record per renderer is therefore enough room.
    GeometryJobRecord& record = records[count++];
    record = GeometryJobRecord();
    record.fence = m_GeometryJobFence;
    // The device writes its output header through this pointer into the record's first fields,
    // where SkinJob picks up the mapped address.
    record.jobData = &info;
    record.vertexBuffer = target;
    record.vertexOffset = 0;
    record.vertexBytes = target->m_Size;
}

// Each renderer belongs to one kind of pass. Type 0 takes those with a cloth, skins them into main
// memory and waits for the result; type 1 takes those without and hands them to the device. Type 1
// without a device ends in the last branch, which just frees the records.
void UpdateAllSkinnedMeshes(int updateType, std::vector<SkinnedMeshRenderer*>* outRenderers)
{
    if (outRenderers != nullptr)
        outRenderers->clear();
    const uint32_t flags = updateType == 1 ? kSkinPrepareAllowGPU : kSkinPrepareIntoClothVertices;
    IntrusiveListNode& head = SkinList();
    // Counted first so that the two arrays are reserved at their largest possible size.
    size_t listed = 0;
    for (IntrusiveListNode* node = head.GetNext(); node != &head; node = node->GetNext())
        ++listed;
    if (listed == 0)
        return;
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    dynamic_array<SkinMeshInfo*> infos(kMemTempAlloc);
    renderers.reserve(listed);
    infos.reserve(listed);
    // Palette jobs from PrepareSkin collect in this batch and go out together at the flush below,
    // before any code here waits on their fences.
    BatchedJobSubmitter batch(0, BatchedJobSubmitter::kBatchSizeManual);
    SkinMeshInfo* lastGpu = nullptr;
    for (IntrusiveListNode* node = head.GetNext(); node != &head; node = node->GetNext())
    {
        SkinnedMeshRenderer& renderer = *static_cast<SkinListNode*>(node)->owner;
        const bool hasCloth = renderer.GetCloth() != nullptr;
        // Skips cloth renderers when the type is 1 and those without a cloth when it is 0.
        if (hasCloth != (updateType == 0))
            continue;
        SkinMeshInfo* info = renderer.PrepareSkin(flags, &batch);
        if (info == nullptr)
            continue;
        if (info->skinOnGPU)
        {
            info->gpuBoneBuffer = renderer.GetCachedMesh()->GetSkinWeightsBuffer(info->bonesPerVertex);
            // Overwritten by each GPU record, so after the loop it names the last one, which
            // DispatchSkin has to know.
            lastGpu = info;
        }
        // A cloth record is read again on this thread after its job has finished, so the job must
        // not free it.
        info->freeAfterSkin = !hasCloth;
        // The two arrays run in parallel. A renderer whose preparation failed enters neither.
        renderers.push_back(&renderer);
        infos.push_back(info);
    }
    batch.Flush();
    if (renderers.empty())
        return;
    GfxDevice* device = GetCurrentGfxDevice();
    if (updateType == 1 && device != nullptr)
    {
        const size_t bytes = sizeof(GeometryJobRecord) * renderers.size();
        GeometryJobRecord stackRecords[kSkinningStackScratchBytes / sizeof(GeometryJobRecord)];
        // Uninitialized heap memory will do, because DispatchSkin assigns a whole record before it
        // sets any field.
        GeometryJobRecord* records = bytes + 3 < kSkinningStackScratchBytes
                                         ? stackRecords
                                         : static_cast<GeometryJobRecord*>(NIMBO_MALLOC(kMemTempAlloc, bytes));
        int count = 0;
        for (size_t i = 0; i < renderers.size(); ++i)
            renderers[i]->DispatchSkin(*infos[i], infos[i] == lastGpu, *device, records, count);
        if (count > 0)
            device->ScheduleGeometryJobs(&SkinJob, records, count);
        if (records != stackRecords)
            NIMBO_FREE(kMemTempAlloc, records);
    }
    else if (updateType == 0)
    {
        dynamic_array<JobGroupFence> fences(kMemTempAlloc);
        // Sized in full before the first submission, so that each job's fence stays at a fixed
        // address.
        fences.resize_initialized(renderers.size(), JobGroupFence());
        for (size_t i = 0; i < renderers.size(); ++i)
            batch.Submit(fences[i], &SkinJob, infos[i]);
        batch.Flush();
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            // The output pointer and the vertices behind it may be read only once this renderer's
            // job is done.
            WaitForFence(fences[i]);
            SkinMeshInfo& info = *infos[i];
            if (ICloth* cloth = Cloth())
            {
                uint8_t* output = static_cast<uint8_t*>(info.outputVertices);
                // Normals and tangents are passed as pointers into the same interleaved array:
                // with a normal offset of 12 and a stride of 40 the cloth starts at byte 12 and
                // steps by 40. A channel that was not transformed is passed as null.
                cloth->SetSkinnedVertices(*renderers[i]->GetCloth(), output,
                                          info.hasNormals && output != nullptr ? output + info.normalOffset : nullptr,
                                          info.hasTangents && output != nullptr ? output + info.tangentOffset : nullptr,
                                          info.outputStride, false);
            }
            FreeSkinMeshInfo(&info);
        }
    }
    else
        for (SkinMeshInfo* info : infos)
            FreeSkinMeshInfo(info);
    // Lists the renderers that were prepared, leaving out those that were skipped. After a type 0
    // pass this is the list UploadClothVertices can work through.
    if (outRenderers != nullptr)
        outRenderers->assign(renderers.begin(), renderers.end());
}

// ---- Render nodes

void DrawSkinnedNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMeshIndex,
                     bool usePrevious)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    GfxDevice* device = GetCurrentGfxDevice();
    // The payload can be missing when FillNodePayload could not allocate it, and the node then
    // draws nothing.
    if (node.payload == nullptr || device == nullptr)
        return;
    const auto& data = *static_cast<const MeshRenderingData*>(node.payload);
    const uint32_t mask = channels != nullptr ? *channels : 0;
    MeshBuffers buffers;
    if (!data.GetMeshBuffers(mask, buffers, false, usePrevious))
        return;
    const std::vector<SubMesh>& subMeshes = data.sharedMeshData->m_SubMeshes;
    if (subMeshes.empty())
        return;
    // An index past the end draws the last sub-mesh: 5 of 3 becomes 2. A negative index turns into
    // a very large unsigned number and ends up there too.
    const size_t index = std::min<size_t>(static_cast<uint32_t>(subMeshIndex), subMeshes.size() - 1);
    SubMeshDrawRange range;
    subMeshes[index].GetDrawRange(range, MeshRenderingData::IsTessellationActive());
    SetDeviceWorldMatrix(*device, node);
    if (ShaderPropertySheet* properties = GetNodeCustomProperties(node))
        device->SetShaderPrograms(properties);
    device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration, mask);
}

namespace
{
// The callback signature has no parameter for the choice of buffer, so the current and the
// previous vertices each get their own function.
void DrawSkinnedNodeCurrent(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMeshIndex)
{
    DrawSkinnedNode(queue, nodeIndex, channels, subMeshIndex, false);
}

void DrawSkinnedNodePrevious(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMeshIndex)
{
    DrawSkinnedNode(queue, nodeIndex, channels, subMeshIndex, true);
}
} // namespace

bool SkinnedMeshRenderer::FillNodePayload(NodeLinearAllocator& allocator, RenderNode& node)
{
    // Expects a cached mesh, which AddAsRenderNode has checked before it gets here.
    node.meshKey = m_CachedMesh->GetMeshIndex();
    node.payloadKind = kRenderNodePayloadMesh;
    MeshRenderingData* data = AllocateMeshRenderingData(allocator);
    if (data == nullptr)
        return false;
    // Both skin buffers go into the payload, so that one node can draw this frame's vertices and
    // the previous ones for motion vectors.
    data->Init(*m_CachedMesh, nullptr, GetInstanceID(), m_SkinBuffer, m_PreviousSkinBuffer);
    node.payload = data;
    node.drawCallback = &DrawSkinnedNodeCurrent;
    node.secondDrawCallback = &DrawSkinnedNodePrevious;
    // Skinned nodes are never batched: each draws its own buffer.
    node.batchedDrawCallback = nullptr;
    node.cleanupCallback = &ReleaseMeshNode;
    node.nodeFlags = 0;
    // The bit is cleared before it is set again, so a value already present in the flags cannot
    // outlast a change of the setting.
    node.rendererData.rendererFlags = (node.rendererData.rendererFlags & ~kSkinnedMotionVectorsNodeFlag) |
                                      (m_SkinnedMotionVectors ? kSkinnedMotionVectorsNodeFlag : 0u);
    return true;
}

int SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    Mesh* mesh = m_CachedMesh;
    GfxDevice* device = GetCurrentGfxDevice();
    if (mesh == nullptr || device == nullptr)
        return -1;
    // Skinning replaces stream 0 only. The indices and the other streams are still drawn from the
    // mesh's own buffers, so these must be up to date.
    if (mesh->IsDeviceDataDirty())
        mesh->UpdateDeviceBuffers();
    // Covers a renderer that became visible after the frame's pass, one that has no buffer yet, as
    // after the first swap in UpdatePreviousMatrix, and one whose buffer contents were lost.
    const bool skinNow = m_NeedsSkinBeforeDraw || m_SkinBuffer == nullptr || m_SkinBuffer->GetBuffer() == nullptr ||
                         m_SkinBuffer->GetBuffer()->IsContentsLost();
    if (skinNow)
    {
        SkinMeshInfo* skin = PrepareSkin(kSkinPrepareAllowGPU, nullptr);
        if (skin == nullptr)
            return -1;
        if (skin->skinOnGPU)
            skin->gpuBoneBuffer = mesh->GetSkinWeightsBuffer(skin->bonesPerVertex);
        GeometryJobRecord record;
        int count = 0;
        DispatchSkin(*skin, true, *device, &record, count);
        // On the GPU path DispatchSkin adds no record, so the count stays 0 and there is nothing
        // to schedule.
        if (count > 0)
            device->ScheduleGeometryJobs(&SkinJob, &record, 1);
    }
    // Applies to a job started just above as well as one from the frame's pass. The node must not
    // be drawn from a buffer that is still being written.
    if (m_GeometryJobFence != 0)
    {
        device->WaitOnGeometryJobFence(m_GeometryJobFence);
        m_GeometryJobFence = 0;
    }
    const int index = FlattenToRenderNode(queue, request);
    FillNodePayload(request.allocator != nullptr ? *request.allocator : queue.GetMainAllocator(), queue.GetNode(index));
    return index;
}

// ---- Bounds

bool SkinnedMeshRenderer::AccumulateBoneBounds(const Matrix4x4f* matrices, int count, MinMaxAABB& box)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || !mesh->CheckBoneIndicesInRange(count))
        return false;
    // The boxes are in bone space, one per bone. Each is moved by its matrix and merged into the
    // caller's box, which therefore ends up in whatever space the matrices lead to.
    const dynamic_array<MinMaxAABB>& bones = mesh->GetBonesBounds();
    if (bones.size() < size_t(count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        const MinMaxAABB& bone = bones[size_t(i)];
        // A bone that influences no vertex has an empty box.
        if (!bone.IsValid())
            continue;
        AABB moved;
        // The mesh stores minimum and maximum, while the transform takes centre and half size: -1
        // to 3 along an axis becomes centre 1 and half size 2.
        TransformAABB(AABB(bone.GetCenter(), (bone.m_Max - bone.m_Min) * 0.5f), matrices[i], moved);
        box.Encapsulate(MinMaxAABB(moved));
    }
    // True even when every bone was skipped. The box is then still empty, so callers test IsValid
    // as well.
    return true;
}

bool SkinnedMeshRenderer::CalculateLocalBoundsFromBones(MinMaxAABB& box)
{
    const int count = m_CachedMesh != nullptr ? int(m_CachedMesh->GetBindposes().size()) : 0;
    ScratchMatrices matrices(count);
    if (FindActualRootBone() == nullptr || !GetBoneWorldMatrices(matrices.Get(), count))
        return false;
    // The full inverse including scale, since m_AABB is kept in the root's own local space and is
    // scaled again when it is turned into a world box.
    const Matrix4x4f toRoot = GetActualRootBone().GetWorldToLocalMatrix();
    for (int i = 0; i < count; ++i)
    {
        // Copied first because the product is written back to the slot it came from.
        const Matrix4x4f world = matrices.Get()[i];
        MultiplyMatrices4x4(toRoot, world, matrices.Get()[i]);
    }
    return AccumulateBoneBounds(matrices.Get(), count, box);
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    if (m_GameObject == nullptr || m_GameObject->FindTransform() == nullptr)
    {
        BaseRenderer::UpdateTransformInfo();
        return;
    }
    Transform& root = GetActualRootBone();
    Vector3f position;
    Quaternionf rotation;
    root.GetPositionAndRotation(position, rotation);
    // Zero means that the transform has no scale, which lets the code below take the simpler
    // rotate-and-translate routes.
    const uint32_t type = uint32_t(root.GetTransformType());
    Mesh* mesh = m_CachedMesh;
    const bool hasWeights = mesh != nullptr && mesh->GetSharedMeshData()->HasBoneWeights();
    bool scaled = false;
    if (hasWeights || m_Cloth != nullptr || mesh == nullptr || type == 0)
    {
        // Skinned vertices carry the scale: the node's matrix is translation and rotation, and
        // only the mirroring bit survives so that the winding still flips.
        m_RendererData.worldMatrix.SetTR(position, rotation);
        m_RendererData.transformType = type & kOddNegativeScaleTransform;
        // Remembers that the node's matrix leaves out a scale, because the local box then has to
        // carry it.
        scaled = type != 0;
    }
    else
    {
        // A mesh without weights or cloth keeps unscaled vertices, so the node's matrix must bring
        // the scale in.
        m_RendererData.worldMatrix = root.CalculateLocalToWorldMatrix();
        m_RendererData.transformType = type;
    }

    // The bones' world matrices give the world box directly, and the local box is derived from it
    // through the inverse of the node's matrix. The stored m_AABB is not touched. If the bones
    // cannot be resolved, the code goes on with the stored box.
    if (m_UpdateWhenOffscreen && (hasWeights || mesh == nullptr))
    {
        const int count = mesh != nullptr ? int(mesh->GetBindposes().size()) : 0;
        ScratchMatrices matrices(count);
        MinMaxAABB box;
        if (GetBoneWorldMatrices(matrices.Get(), count) && AccumulateBoneBounds(matrices.Get(), count, box) &&
            box.IsValid())
        {
            m_RendererData.worldAABB = AABB(box.GetCenter(), (box.m_Max - box.m_Min) * 0.5f);
            m_RendererData.localAABB = InverseRotateAndTranslateAABB(m_RendererData.worldAABB, position, rotation);
            return;
        }
    }

    // An unskinned mesh supplies its own box; a skinned one gets the union of its bones' boxes in
    // the root's space. If the bones give no valid box, a zero box is used and the flag stays set,
    // so the next update tries again.
    if (m_DirtyAABB)
    {
        if (mesh != nullptr && !hasWeights)
        {
            m_AABB = mesh->GetLocalAABB();
            m_DirtyAABB = false;
        }
        else
        {
            MinMaxAABB box;
            if (CalculateLocalBoundsFromBones(box) && box.IsValid())
            {
                m_AABB = AABB(box.GetCenter(), (box.m_Max - box.m_Min) * 0.5f);
                m_DirtyAABB = false;
            }
            else
                m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        }
    }

    m_RendererData.localAABB = m_AABB;
    if (type == 0)
        m_RendererData.worldAABB = RotateAndTranslateAABB(m_AABB, position, rotation);
    else
    {
        const Matrix4x4f localToWorld = root.CalculateLocalToWorldMatrix();
        TransformAABB(m_AABB, localToWorld, m_RendererData.worldAABB);
        if (scaled)
        {
            // Expressed in the frame of the translation-rotation world matrix above.
            Matrix4x4f toFrame;
            // Local box and node matrix must agree. With a root scaled by 2, a stored half size of
            // 1 becomes 2 here, since the node's matrix will not apply that scale.
            MultiplyMatrices4x4(root.GetWorldToLocalMatrixNoScale(), localToWorld, toFrame);
            TransformAABB(m_AABB, toFrame, m_RendererData.localAABB);
        }
    }
}

// ---- Cloth

void UploadClothVertices(const std::vector<SkinnedMeshRenderer*>& renderers)
{
    GfxDevice* device = GetCurrentGfxDevice();
    for (SkinnedMeshRenderer* renderer : renderers)
        if (renderer != nullptr)
            renderer->UploadClothVerticesToSkinBuffer(device);
}

void SkinnedMeshRenderer::UploadClothVerticesToSkinBuffer(GfxDevice* device)
{
    // Empty until a cloth pass has skinned into the array, and then there is nothing to upload.
    if (m_ClothVertices.empty())
        return;
    if (device != nullptr && m_SkinBuffer != nullptr)
    {
        m_SkinBuffer = m_SkinBuffer->MakeUnique(*device);
        GfxBuffer* buffer = m_SkinBuffer->GetBuffer();
        // A buffer that cannot be mapped skips the copy, but the bounds below are still brought up
        // to date.
        if (void* mapped = buffer != nullptr ? device->BeginBufferWrite(buffer, 0, 0) : nullptr)
        {
            // Never past the buffer, whatever the cloth left in the array.
            const size_t bytes = std::min(m_ClothVertices.size(), buffer->m_Size);
            std::memcpy(mapped, m_ClothVertices.data(), bytes);
            device->EndBufferWrite(buffer, bytes);
        }
    }
    // The cloth's box is taken into the root bone's local space, the one in which m_AABB is kept.
    if (ICloth* cloth = Cloth(); cloth != nullptr && m_Cloth != nullptr && FindActualRootBone() != nullptr)
        TransformAABB(cloth->GetClothBounds(*m_Cloth), GetActualRootBone().GetWorldToLocalMatrix(), m_AABB);
    // Keeps UpdateTransformInfo from replacing the cloth's box with one computed from the bones.
    m_DirtyAABB = false;
    SetBoundsDirty();
}

void SkinnedMeshRenderer::SkinForCloth()
{
    ICloth* cloth = Cloth();
    if (m_Cloth == nullptr)
        return;
    // Runs at once on this thread, without the device: no skin buffer is prepared, and since the
    // GPU flag is absent the vertices go to m_ClothVertices.
    SkinMeshInfo* info = PrepareSkin(kSkinPrepareNoDeviceBuffer | kSkinPrepareIntoClothVertices, nullptr);
    if (info == nullptr)
        return;
    SkinMesh(*info);
    if (cloth != nullptr)
    {
        uint8_t* output = static_cast<uint8_t*>(info->outputVertices);
        // These pointers lead into m_ClothVertices and not into the record, so freeing the record
        // below leaves them valid until the array is resized.
        cloth->SetSkinnedVertices(*m_Cloth, output, info->hasNormals && output ? output + info->normalOffset : nullptr,
                                  info->hasTangents && output ? output + info->tangentOffset : nullptr,
                                  info->outputStride, true);
    }
    FreeSkinMeshInfo(info);
}

// ---- Baking

void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    Mesh* source = m_CachedMesh;
    // Baking into the source itself is refused, because the steps below clear the target's bone
    // weights and overwrite its geometry while the source is still being read.
    if (source == nullptr || &target == source || m_GameObject == nullptr || m_GameObject->FindTransform() == nullptr)
        return;
    // The renderer's own transform is the root for the bake.
    const PPtr<Transform> savedRoot = m_RootBone;
    // PrepareSkin finds its root through this member, so it is changed for the duration of the
    // bake. Each way out from here on has to restore it.
    m_RootBone = PPtr<Transform>();
    SkinMeshInfo* info = PrepareSkin(kSkinPrepareNoDeviceBuffer, nullptr);
    if (info == nullptr)
    {
        m_RootBone = savedRoot;
        return;
    }
    // The baked vertices are already in their final place, so the target must not carry influences
    // that would deform them again.
    target.SetBoneWeights(nullptr, 0);
    // The source's layout with every stream copied; skinning then rewrites stream 0.
    target.CopyGeometryForBake(*source, m_SkinnedChannelMask);
    VertexData& out = target.GetVertexData();
    // The kernels write with the source's stride. If the target had another one, they would place
    // vertices wrongly and could run past its data.
    if (out.GetDataPtr() != nullptr && out.GetStream(0).stride == uint32_t(info->inputStride))
    {
        info->outputVertices = out.GetDataPtr() + out.GetStream(0).offset;
        SkinMesh(*info);
    }
    FreeSkinMeshInfo(info);
    // Set after the vertices have been written, so that the upload picks up the baked data.
    target.SetChannelsDirty(m_SkinnedChannelMask, true);

    const int count = int(source->GetBindposes().size());
    ScratchMatrices matrices(count);
    MinMaxAABB box;
    if (GetBoneWorldMatrices(matrices.Get(), count))
    {
        // The same unscaled frame that the vertices were skinned into, so the box fits them. If
        // the bones give no box, the target keeps the one it has.
        const Matrix4x4f toOwn = GetRenderingTransform().GetWorldToLocalMatrixNoScale();
        for (int i = 0; i < count; ++i)
        {
            const Matrix4x4f world = matrices.Get()[i];
            MultiplyMatrices4x4(toOwn, world, matrices.Get()[i]);
        }
        if (AccumulateBoneBounds(matrices.Get(), count, box) && box.IsValid())
            target.SetLocalAABB(AABB(box.GetCenter(), (box.m_Max - box.m_Min) * 0.5f));
    }
    m_RootBone = savedRoot;
}

// ---- Blend-shape curves

namespace
{
constexpr const char kBlendShapePrefix[] = "blendShape.";
constexpr const char kWeightsPathPrefix[] = "m_BlendShapeWeights.Array.data[";

SkinnedMeshRenderer* BoundSkinnedRenderer(const BoundCurve& bound)
{
    Object* target = bound.targetObject;
    return target != nullptr && target->IsDerivedFrom(*TypeOf<SkinnedMeshRenderer>())
               ? static_cast<SkinnedMeshRenderer*>(target)
               : nullptr;
}

Mesh* MeshOf(Object& target)
{
    return target.IsDerivedFrom(*TypeOf<SkinnedMeshRenderer>()) ? static_cast<SkinnedMeshRenderer&>(target).GetSharedMesh()
                                                                 : nullptr;
}
} // namespace

float BlendShapeAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    SkinnedMeshRenderer* renderer = BoundSkinnedRenderer(bound);
    // The handler word is the channel index that BindValue stored. A target of another type, or
    // one that is gone, reads as 0.
    return renderer != nullptr ? renderer->GetBlendShapeWeight(int(GetBoundCurveHandlerWord(bound))) : 0.0f;
}

void BlendShapeAnimationBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    // SetBlendShapeWeight checks the index again, so a curve bound to a channel that the current
    // mesh lacks logs an error and writes nothing.
    if (SkinnedMeshRenderer* renderer = BoundSkinnedRenderer(bound))
        renderer->SetBlendShapeWeight(int(GetBoundCurveHandlerWord(bound)), value);
}

bool BlendShapeAnimationBinding::GenerateBinding(const core::string& attribute, bool pptrCurve,
                                                 GenericBinding& outBinding) const
{
    // The array's size includes the terminating zero, hence the minus one, which leaves 11
    // characters. "blendShape.smile" is thus stored as the CRC-32 of "smile", the key by which
    // BindValue looks the channel up.
    const size_t prefix = sizeof(kBlendShapePrefix) - 1;
    if (pptrCurve || attribute.compare(0, prefix, kBlendShapePrefix) != 0)
        return false;
    outBinding.attribute = ComputeCRC32OfString(attribute.c_str() + prefix);
    outBinding.isPPtrCurve = 0;
    return true;
}

int32_t BlendShapeAnimationBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
{
    Mesh* mesh = MeshOf(target);
    const int channel = mesh != nullptr ? mesh->GetBlendShapeData().GetChannelIndexByHash(binding.attribute) : -1;
    if (channel < 0)
        return kNotBound;
    bound.targetObject = &target;
    // The index is stored, not the name. If the renderer gets another mesh, the curve keeps
    // driving the same slot number until it is bound again.
    SetBoundCurveHandlerWord(bound, uint32_t(channel));
    return kBindingValueFloat;
}

core::string BlendShapeAnimationBinding::SerializedPathToCurveAttributeOf(Object& target, const char* path) const
{
    const size_t prefix = sizeof(kWeightsPathPrefix) - 1;
    if (path == nullptr || std::strncmp(path, kWeightsPathPrefix, prefix) != 0)
        return core::string();
    const char* digits = path + prefix;
    // At least one digit must follow the bracket, otherwise a path without an index would be taken
    // for channel 0.
    if (*digits < '0' || *digits > '9')
        return core::string();
    long index = 0;
    for (; *digits >= '0' && *digits <= '9' && index <= std::numeric_limits<int>::max(); ++digits)
        index = index * 10 + (*digits - '0');
    Mesh* mesh = MeshOf(target);
    // The index is checked against the mesh and not the weight array, since a valid channel may
    // have no entry there yet. "m_BlendShapeWeights.Array.data[3]" gives "blendShape." plus the
    // name of channel 3.
    if (mesh == nullptr || index >= mesh->GetBlendShapeChannelCount())
        return core::string();
    return core::string(kBlendShapePrefix) + mesh->GetBlendShapeName(int(index));
}

core::string BlendShapeAnimationBinding::CurveAttributeToSerializedPathOf(Object& target,
                                                                          const GenericBinding& binding) const
{
    Mesh* mesh = MeshOf(target);
    const int channel = mesh != nullptr ? mesh->GetBlendShapeData().GetChannelIndexByHash(binding.attribute) : -1;
    if (channel < 0)
        return core::string();
    // The inverse of the function above: the prefix already ends in the opening bracket, so
    // channel 3 gives "m_BlendShapeWeights.Array.data[3]".
    return Format("%s%d]", kWeightsPathPrefix, channel);
}

namespace
{
// Non-null between registration and cleanup, which is how a repeated registration is recognized.
BlendShapeAnimationBinding* s_BlendShapeBinding = nullptr;
} // namespace

BlendShapeAnimationBinding* GetBlendShapeAnimationBinding()
{
    return s_BlendShapeBinding;
}

void RegisterBlendShapeAnimationBinding()
{
    // The class hook may run again on a later start-up of the same process: one handler is enough.
    AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation == nullptr || s_BlendShapeBinding != nullptr)
        return;
    s_BlendShapeBinding = NIMBO_NEW(BlendShapeAnimationBinding, kMemAnimation);
    animation->RegisterCustomBinding(137, kBlendShapeBindingKind, s_BlendShapeBinding);
}

void CleanupBlendShapeAnimationBinding()
{
    NIMBO_DELETE(s_BlendShapeBinding, kMemAnimation);
    // Cleared so that a later start-up in the same process creates and registers a new handler.
    s_BlendShapeBinding = nullptr;
}

namespace
{

void OnBecameVisibleCallback(Object* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->BecameVisible();
}
void OnBecameInvisibleCallback(Object* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->BecameInvisible();
}
void OnSkinnedMeshDeletedCallback(Object* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted();
}
// Changed vertices need no work here, because PrepareSkin reads the mesh's streams afresh on each
// pass.
void OnSkinnedMeshModifiedCallback(Object*, int, MessageData&) {}

void UpdateSkinnedMeshesHook()
{
    // Type 1 covers the renderers without a cloth. Those with one are left alone by this hook.
    UpdateAllSkinnedMeshes(1, nullptr);
}
} // namespace

void SkinnedMeshRenderer::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(s_TypeRecord, kOnBecameVisible, &OnBecameVisibleCallback,
                                    kOnBecameVisible.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnBecameInvisible, &OnBecameInvisibleCallback,
                                    kOnBecameInvisible.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidModifyMeshDelete, &OnSkinnedMeshDeletedCallback,
                                    kOnDidModifyMeshDelete.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidModifyMesh, &OnSkinnedMeshModifiedCallback,
                                    kOnDidModifyMesh.parameterType);
    // Data saved under "m_LodMesh" is read into the field that Transfer names "m_Mesh".
    RegisterRenamedField("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterRenamedField("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    RegisterBlendShapeAnimationBinding();
    InstallSkinnedMeshPlayerLoopServices();
}

void InstallSkinnedMeshPlayerLoopServices()
{
    // Fills an empty slot only, so a hook that is already installed stays and calling this twice
    // does no harm.
    if (GetPlayerLoopServices().updateSkinnedMeshes == nullptr)
        GetPlayerLoopServices().updateSkinnedMeshes = &UpdateSkinnedMeshesHook;
}

void SkinnedMeshRenderer::CleanupClass()
{
    CleanupBlendShapeAnimationBinding();
    // Removes the hook only if it is the one installed here, so another one in the slot is kept.
    if (GetPlayerLoopServices().updateSkinnedMeshes == &UpdateSkinnedMeshesHook)
        GetPlayerLoopServices().updateSkinnedMeshes = nullptr;
}
