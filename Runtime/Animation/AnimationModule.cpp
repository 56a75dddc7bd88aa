/*
 * Publishes the animation module's interface object and supplies the skinning callback that turns
 * an optimized animator's evaluated pose into bone matrices. A caller first resolves its bone
 * hashes to skeleton indices through the bone check; those indices later travel in a job to the
 * callback, which reads the pose by them. A renderer's own record takes the same path after being
 * copied into a job. The callback consumes its job and the job's bind pose reference whether or
 * not there is a pose. Create and destroy work as a pair over one module object and two slots.
 */
#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Evaluation/MuscleCurves.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"

namespace
{
// Holds no data and forwards each call. The Object& parameters are cast to Animator without a
// check, so a caller must pass an Animator.
class AnimationModule final : public AnimationModuleInterface
{
public:
    bool CheckAvatarBones(Object& animator, const uint32_t* boneHashes, int boneCount,
                          uint16_t* outSkeletonIndices) override
    {
        return CheckOptimizedAnimatorBones(static_cast<Animator&>(animator), boneHashes, boneCount,
                                           outSkeletonIndices);
    }
    void RegisterCustomBinding(int32_t classID, int32_t customType, CustomBindingHandler* handler) override
    {
        GetAnimationBindingRegistry().RegisterCustomBinding(classID, customType, handler);
    }
    JobGroupFence* GetAnimatorJobFence(Object& animator) override
    {
        return &static_cast<Animator&>(animator).GetJobFence();
    }
    JobFunc GetSkinMatrixJob() override { return &SkinFromRendererRecord; }

private:
    // The skinned renderer's record, carried over into the callback's own (which frees it).
    static void SkinFromRendererRecord(void* data)
    {
        // Only pointers are copied: the bone indices and the output array stay the caller's and
        // must live until the callback returns. The bind pose reference in sharedMeshData moves to
        // the job, which drops it. Mode 1 gives global matrices, any other value root-relative
        // ones.
        AnimatorSkinJobRecord* record = static_cast<AnimatorSkinJobRecord*>(data);
        OptimizedSkinningJob* job = NIMBO_NEW(OptimizedSkinningJob, kMemTempJobAlloc);
        job->animator = record->animator;
        job->boneSkeletonIndices = record->boneIndices;
        job->rootNodeIndex = record->rootIndex;
        job->boneCount = record->count;
        job->bindPoses = record->sharedMeshData;
        job->globalSpace = record->mode == 1;
        job->outputMatrices = record->output;
        NIMBO_DELETE(record, kMemTempJobAlloc);
        SkinFromOptimizedAnimator(job);
    }
};
AnimationModule* s_AnimationModule = nullptr;

// Makes the matrix affine again. The global path needs this because it copies the pose matrix
// whole, bottom row included.
void ForceSkinBottomRow(Matrix4x4f& m)
{
    m.Get(3, 0) = 0.0f;
    m.Get(3, 1) = 0.0f;
    m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 1.0f;
}
} // namespace

bool CheckOptimizedAnimatorBones(const Animator& animator, const uint32_t* boneHashes, int boneCount,
                                 uint16_t* outSkeletonIndices)
{
    if (animator.GetHasTransformHierarchy())
        return false;
    const AvatarConstant* constant = animator.GetAvatarConstant();
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    for (int bone = 0; bone < boneCount; ++bone)
    {
        uint16_t index = 0xFFFF;
        // The first node with the hash wins if an id occurs twice. The search is linear, so the
        // cost grows with bones times nodes.
        for (uint32_t node = 0; node < skeleton->m_Count; ++node)
            if (skeleton->m_ID[node] == boneHashes[bone])
            {
                index = uint16_t(node);
                break;
            }
        // Stored before the check so the caller can see which bone failed. Entries after it are
        // left as they were.
        outSkeletonIndices[bone] = index;
        if (index == 0xFFFF)
        {
            Avatar* avatar = animator.GetAvatar();
            const core::string message = Format(
                "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is "
                "generated in optimized mode, or if the Avatar is valid for the attached "
                "SkinnedMeshRenderer.",
                avatar != nullptr ? avatar->GetName() : "NULL");
            ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError,
                             avatar != nullptr ? avatar->GetInstanceID() : 0, 0, 0);
            return false;
        }
    }
    return true;
}

void SkinFromOptimizedAnimator(void* data)
{
    OptimizedSkinningJob* job = static_cast<OptimizedSkinningJob*>(data);
    const Matrix4x4f* pose = nullptr;
    int nodeCount = 0;
    Quaternionf rootRotation = Quaternionf::identity();
    const Animator* animator = static_cast<const Animator*>(job->animator);
    // With a null animator the pose call is skipped, so pose stays null and nodeCount 0.
    const bool posed = animator != nullptr && animator->GetSkeletonGlobalPose(pose, nodeCount, rootRotation);
    const dynamic_array<Matrix4x4f>* bindPoses =
        job->bindPoses != nullptr ? &job->bindPoses->m_BindPose : nullptr;
    if (!posed)
    {
        ErrorString("no animated pose. thread failure.");
        for (int i = 0; i < job->boneCount; ++i)
            job->outputMatrices[i].SetIdentity();
    }
    else
    {
        // Node indices come from the renderer's binding against this skeleton; one that lies
        // outside the pose (a skeleton changed since) gets the identity rather than a stray read.
        auto node = [&](uint16_t index) -> const Matrix4x4f*
        { return int(index) < nodeCount ? &pose[index] : nullptr; };
        // Stays the identity for global output, and also when the root index lies outside the
        // pose; bones then come out relative to the skeleton's own space.
        Matrix4x4f inverseRoot;
        inverseRoot.SetIdentity();
        if (!job->globalSpace)
            if (const Matrix4x4f* root = node(job->rootNodeIndex))
                inverseRoot.SetTRInverse(Vector3f(root->Get(0, 3), root->Get(1, 3), root->Get(2, 3)),
                                         Normalize(rootRotation));
        for (int i = 0; i < job->boneCount; ++i)
        {
            Matrix4x4f& out = job->outputMatrices[i];
            const Matrix4x4f* bone = node(job->boneSkeletonIndices[i]);
            if (bone == nullptr)
                out.SetIdentity();
            else if (job->globalSpace)
            {
                out = *bone;
                ForceSkinBottomRow(out);
            }
            else
            {
                Matrix3x4MultiplyAffine(inverseRoot, *bone, out);
                // Bind poses are matched by bone position, not by node index. A bone beyond the
                // end of the array keeps its root-relative matrix.
                if (bindPoses != nullptr && size_t(i) < bindPoses->size())
                    Matrix3x4MultiplyAffine(out, (*bindPoses)[size_t(i)], out);
            }
        }
    }
    // Must follow the loop, which reads the matrices through a plain pointer into this shared
    // data. Both the posed and the unposed path come through here.
    if (job->bindPoses != nullptr)
        job->bindPoses->Release(kMemVertexData);
    NIMBO_DELETE(job, kMemTempJobAlloc);
}

void CreateAnimationModuleInterface()
{
    BuildMuscleCurveTable(); // before any clip binds, so the readers on jobs never build it
    OptimizedSkinningCallbackSlot() = &SkinFromOptimizedAnimator;
    // A second call keeps the existing object and publishes it again.
    if (s_AnimationModule == nullptr)
        s_AnimationModule = NIMBO_NEW(AnimationModule, kMemAnimation);
    SetAnimationInterface(s_AnimationModule);
}

void DestroyAnimationModuleInterface()
{
    // Each slot is cleared only while it still holds this module's value, so a replacement
    // installed by other code survives. The interface is unpublished before its object is deleted.
    if (OptimizedSkinningCallbackSlot() == &SkinFromOptimizedAnimator)
        OptimizedSkinningCallbackSlot() = nullptr;
    if (GetAnimationInterface() == s_AnimationModule)
        SetAnimationInterface(nullptr);
    NIMBO_DELETE(s_AnimationModule, kMemAnimation);
    s_AnimationModule = nullptr;
}
