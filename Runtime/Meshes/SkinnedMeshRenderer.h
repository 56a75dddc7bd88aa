#pragma once
// The renderer of a mesh deformed every frame by bones and blend-shape weights. It keeps its own
// device vertex buffer for the deformed stream 0: once per frame (the player-loop hook, before
// the cameras render) every renderer in the skin list (visible, enabled, active) is skinned on
// the job workers through device geometry jobs, or by the device itself (stream output) when no
// blend shape is active and the device and the player settings allow it; its render node draws
// that buffer in place of the mesh's stream 0. Renderers with a cloth are skinned only by the
// cloth pass, which hands the vertices to the cloth and takes the simulated ones back.
//
// Threads: everything here runs on the main thread except SkinJob, which touches only its own
// SkinMeshInfo, the mesh's shared data it holds a reference on, and the mapped target buffer. A
// renderer waits on its geometry job fence before it prepares its next skin and before it builds
// a render node, so no draw and no second write overlaps a job's write.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Objects/AnimationModuleInterface.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <vector>

class BatchedJobSubmitter;
class GfxDevice;
class NodeLinearAllocator;
class SharedGfxBuffer;
struct GeometryJobRecord;
struct GPUSkinningInfo;
struct RenderNode;

class SkinnedMeshRenderer;

// Links a renderer into the global skin list.
struct SkinListNode : IntrusiveListNode
{
    SkinnedMeshRenderer* owner = nullptr;
};

// What the skinned renderer reads of the player's settings; the player installs them at start-up.
// Without them GPU skinning is off and the quality level skins with 4 bones.
struct SkinnedMeshSettingsHooks
{
    bool (*gpuSkinning)() = nullptr;
    int (*qualityBlendWeights)() = nullptr;
};
SkinnedMeshSettingsHooks& GetSkinnedMeshSettingsHooks();

// PrepareSkin flags.
enum SkinPrepareFlags : uint32_t
{
    kSkinPrepareNoDeviceBuffer = 1,
    kSkinPrepareIntoClothVertices = 2,
    kSkinPrepareAllowGPU = 8,
};

// Bit of a skinned node's renderer flags: the node draws skinned motion vectors.
inline constexpr uint32_t kSkinnedMotionVectorsNodeFlag = 0x200;

// The blend-shape curves of the animation module ("blendShape.<name>", kind 20).
inline constexpr int kBlendShapeBindingKind = 20;

class SkinnedMeshRenderer : public Renderer
{
public:
    SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(int mode) override;
    void SetEnabled(bool enabled) override;
    void UpdateSceneRegistration() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // BaseRenderer
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    void UpdatePreviousMatrix() override;
    void UpdateTransformInfo() override;

    // Visibility, from the "OnBecameVisible" and "OnBecameInvisible" messages.
    virtual void BecameVisible();
    virtual void BecameInvisible();

    // Script-facing state.
    Mesh* GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(Mesh* mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    // A non-empty array clears the animator binding.
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    Transform* GetRootBone() const { return m_RootBone; }
    void SetRootBone(Transform* root);
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update);
    bool GetSkinnedMotionVectors() const { return m_SkinnedMotionVectors; }
    void SetSkinnedMotionVectors(bool on);
    AABB GetLocalBounds();
    void SetLocalBounds(const AABB& bounds);
    const AABB& GetStoredAABB() const { return m_AABB; }
    bool IsAABBDirty() const { return m_DirtyAABB; }
    // 0 for an index at or past the stored weights or the channel count.
    float GetBlendShapeWeight(int index) const;
    // Logs and changes nothing for an index not below the channel count.
    void SetBlendShapeWeight(int index, float weight);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    uint32_t GetBlendShapeChannelCount() const { return m_BlendShapeChannelCount; }
    // The weights that count: up to the channel count, without trailing weights of 0.0001 or less.
    int GetValidBlendShapeWeightCount() const;
    // The current deformed shape into target (nothing for the renderer's own mesh).
    void BakeMesh(Mesh& target);

    // The transform the skinned vertices and bounds are expressed in (the caller knows the
    // renderer has a transform), and the same as a pointer, null without any.
    Transform& GetActualRootBone() const;
    Transform* FindActualRootBone() const;

    // Skinning.
    SkinMeshInfo* PrepareSkin(uint32_t flags, BatchedJobSubmitter* batch);
    // Appends this renderer's geometry job record (CPU) or skins on the device (GPU, freeing info).
    void DispatchSkin(SkinMeshInfo& info, bool isLast, GfxDevice& device, GeometryJobRecord* records, int& count);
    // For emitters that sample the skinned shape: the palette relative to rootMatrix and the
    // weights, without vertex pointers and without touching the device; null without a mesh or
    // when the bones do not resolve. Freed with FreeSkinMeshInfo.
    SkinMeshInfo* PrepareSkinForSampling(const Matrix4x4f& rootMatrix);
    // The record a particle shape samples single vertices through for one emission: the same,
    // with the bone matrices times the given matrix (the system's world-to-local) and a reference
    // on the mesh data its influences belong to. Null without a mesh. ReleaseSkinningRecord.
    SkinMeshInfo* PrepareShapeSkinning(const Matrix4x4f& matrix);
    bool CalculateSkinMatrices(const Matrix4x4f& rootMatrix, Matrix4x4f* palette, int count);
    bool GetBoneWorldMatrices(Matrix4x4f* out, int count);
    bool CanSkinOnGpu() const;
    bool IsInSkinList() const { return m_SkinListNode.IsInList(); }
    bool NeedsSkinBeforeDraw() const { return m_NeedsSkinBeforeDraw; }
    SharedGfxBuffer* GetSkinBuffer() const { return m_SkinBuffer; }
    SharedGfxBuffer* GetPreviousSkinBuffer() const { return m_PreviousSkinBuffer; }
    uint32_t GetGeometryJobFence() const { return m_GeometryJobFence; }
    GPUSkinningInfo* GetGpuSkinningInfo() const { return m_GpuSkinningInfo; }
    bool IsVisibleForSkinning() const { return m_Visible; }

    // Bounds.
    bool AccumulateBoneBounds(const Matrix4x4f* matrices, int count, MinMaxAABB& box);
    bool CalculateLocalBoundsFromBones(MinMaxAABB& box);

    // Cloth: the physics module's Cloth component sets itself here and reads the array.
    void SetCloth(Component* cloth);
    Component* GetCloth() const { return m_Cloth; }
    dynamic_array<uint8_t>& GetClothVertices() { return m_ClothVertices; }
    void SkinForCloth();
    // The cloth's simulated vertices into the skin buffer, its world bounds into m_AABB.
    void UploadClothVerticesToSkinBuffer(GfxDevice* device);

    // Animator-driven bones (an empty m_Bones under an animator).
    void BindBonesToAnimator();
    void ClearAnimatorBinding();
    const dynamic_array<uint16_t>& GetAnimatorBinding();
    Object* GetBoundAnimator() const { return m_BoundAnimator; }

    // Mesh changes.
    void UpdateCachedMesh();
    void OnMeshDeleted();

    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

private:
    void UpdateSkinListMembership(bool active);
    void ReleaseSkinBuffers();
    // The animation module's record for this renderer's skeleton; null without binding or job.
    AnimatorSkinJobRecord* CreateAnimatorSkinJob(Matrix4x4f* output, int count, bool takeSharedData, int mode);
    // The node's payload and callbacks: the one place that fills a skinned render node; false
    // when the pages ran out.
    bool FillNodePayload(NodeLinearAllocator& allocator, RenderNode& node);
    static void OnAnimatorEvent(void* userData, Object* sender, int32_t kind);

    JobGroupFence m_SkinMatrixFence;
    uint32_t m_GeometryJobFence = 0;
    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    dynamic_array<uint16_t> m_AnimatorBinding;
    uint16_t m_AnimatorRootIndex = 0;
    Object* m_BoundAnimator = nullptr;
    uint32_t m_BlendShapeChannelCount = 0;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_SkinnedMotionVectors = true;
    bool m_DirtyAABB = true;
    bool m_Visible = false;
    SharedGfxBuffer* m_SkinBuffer = nullptr;
    SharedGfxBuffer* m_PreviousSkinBuffer = nullptr;
    dynamic_array<uint8_t> m_ClothVertices;
    uint32_t m_SkinnedChannelMask = 0;
    bool m_NeedsSkinBeforeDraw = false;
    Component* m_Cloth = nullptr;
    GPUSkinningInfo* m_GpuSkinningInfo = nullptr;
    MeshObjectUser m_MeshUserNode;
    SkinListNode m_SkinListNode;
};

// The skinning record of one pass: header, palette (boneCount matrices, at least one when
// needOneMatrix) and weights in one 64-byte-aligned "TempJobAlloc" block, free-after-skin set.
SkinMeshInfo* AllocSkinMeshInfo(int boneCount, int blendCount, bool needOneMatrix);
// Waits on the record's fence, drops its shared-data reference and frees it.
void FreeSkinMeshInfo(SkinMeshInfo* info);
// Frees a record of PrepareShapeSkinning with its references; null is accepted.
void ReleaseSkinningRecord(SkinMeshInfo* record);
// The body of every skinning job: the mapped pointer becomes the output, then SkinMesh.
void SkinJob(void* info);

// The per-frame pass over the skin list: update type 1 (the hook) skins renderers without cloth
// through device geometry jobs or on the device; update type 0 (the cloth pass) skins those with
// a cloth as batch jobs and hands the result to each cloth. outRenderers receives the renderers
// taken, in order.
void UpdateAllSkinnedMeshes(int updateType, std::vector<SkinnedMeshRenderer*>* outRenderers);
// Fills the player loop's skinned-mesh slot (UpdateAllSkinnedMeshes(1, none)) unless it is set;
// the class initialization and the player's start-up call it.
void InstallSkinnedMeshPlayerLoopServices();
// After the cloth simulation: each renderer's cloth vertices become its skin buffer's contents.
void UploadClothVertices(const std::vector<SkinnedMeshRenderer*>& renderers);
// The renderers in the skin list, in its order.
std::vector<SkinnedMeshRenderer*> GetSkinList();

// The blend-shape curves ("blendShape.<name>", custom type 20 of class 137): the attribute is the
// CRC-32 of the channel name, the bound channel index is kept in the bound record's handler word.
// The serialized-path conversions need the channel names of the target's mesh, so they are the
// handler's own forms with the target; the interface's path-only forms answer empty.
class BlendShapeAnimationBinding final : public CustomBindingHandler
{
public:
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, InstanceID) const override {}
    InstanceID GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& outBinding) const override;
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    core::string SerializedPropertyPathToCurveAttribute(const char*) const override { return core::string(); }
    core::string CurveAttributeToSerializedPath(const GenericBinding&) const override { return core::string(); }

    // "m_BlendShapeWeights.Array.data[n]" to "blendShape." plus channel n's name, and back; empty
    // when the target's mesh has no such channel.
    core::string SerializedPathToCurveAttributeOf(Object& target, const char* path) const;
    core::string CurveAttributeToSerializedPathOf(Object& target, const GenericBinding& binding) const;
};

// Registered for class 137 by the class initialization when the animation module is present
// (once per process run); freed at class cleanup. The accessor answers null when not registered.
void RegisterBlendShapeAnimationBinding();
void CleanupBlendShapeAnimationBinding();
BlendShapeAnimationBinding* GetBlendShapeAnimationBinding();

// The draw callback of skinned nodes: like a mesh node's, with stream 0 the node's skin buffer
// and, with usePrevious, the previous frame's appended.
void DrawSkinnedNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMeshIndex,
                     bool usePrevious);
