/*
 * Converts between a bound transform hierarchy and a human pose in both directions. Reading goes
 * from the transforms to an avatar-sized local pose, then to a human-sized one, and
 * HumanPoseFromSkeleton turns that into body transform and muscles. Writing runs the other way
 * through HumanPoseToSkeleton and TwistSolve, then fits the human skeleton back under the avatar's
 * own nodes before the transforms are written. The poses are members reused by both directions, so
 * their contents mean nothing between calls, and IsUsable must pass before the constant is
 * followed.
 */
#include "Runtime/Animation/Human/HumanPoseHandler.h"

#include "Runtime/Animation/AvatarTransformBindings.h"
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Human/HumanIK.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/HumanPose.h"
#include "Runtime/Animation/Human/HumanRetarget.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <new>

namespace
{
// What the handler converts through: the human of a human avatar with a non-empty skeleton and
// the human-to-avatar node map.
bool PoseHandlerHasUsableHuman(const AvatarConstant& constant)
{
    const Human* human = constant.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    if (!IsHumanoid(constant) || humanSkeleton == nullptr || humanSkeleton->m_Count == 0 ||
        avatarSkeleton == nullptr || constant.m_AvatarSkeletonPose.IsNull())
        return false;
    // The index array holds an avatar node for each human node it covers, so it may be shorter
    // than the human skeleton but not longer.
    const uint32_t mapped = constant.m_HumanSkeletonIndexArray.size();
    if (mapped == 0 || mapped > humanSkeleton->m_Count)
        return false;
    for (uint32_t i = 0; i < mapped; ++i)
        if (constant.m_HumanSkeletonIndexArray[i] >= int32_t(avatarSkeleton->m_Count))
            return false;
    // Later entries may be negative. Entry 0 may not, because both conversions use it directly as
    // an avatar node index.
    return constant.m_HumanSkeletonIndexArray[0] >= 0;
}

// The pose is built in allocator memory, so whoever releases it must run its destructor and then
// Deallocate, as the handler's destructor does.
HumanPose* NewPoseHandlerHumanPose(RuntimeAllocator& allocator)
{
    HumanPose* pose = new (allocator.Allocate(sizeof(HumanPose), alignof(HumanPose))) HumanPose();
    HumanPoseInit(*pose);
    return pose;
}

// The muscle array's three parts.
constexpr size_t kPoseHandlerBodyMuscles = HumanPose::kDoFCount;
constexpr size_t kPoseHandlerHandMuscles = HandPose::kDoFCount;
static_assert(kPoseHandlerBodyMuscles + 2 * kPoseHandlerHandMuscles == kHumanPoseHandlerMuscleCount);
} // namespace

HumanPoseHandler* HumanPoseHandler::Create(Avatar* avatar, Transform* root)
{
    if (avatar == nullptr || root == nullptr || avatar->GetConstant() == nullptr ||
        !PoseHandlerHasUsableHuman(*avatar->GetConstant()))
        return nullptr;
    // The label here must match the one in Destroy, which runs the destructor by hand and then
    // frees this block.
    void* memory = AllocateWithLabel(sizeof(HumanPoseHandler), kMemAnimation, alignof(HumanPoseHandler),
                                     __FILE__, __LINE__);
    return new (memory) HumanPoseHandler(*avatar, *root);
}

void HumanPoseHandler::Destroy(HumanPoseHandler* handler)
{
    if (handler == nullptr)
        return;
    handler->~HumanPoseHandler();
    FreeWithLabel(handler, kMemAnimation);
}

HumanPoseHandler::HumanPoseHandler(Avatar& avatar, Transform& root)
    : m_Allocator(kMemAnimation), m_Avatar(&avatar), m_Constant(avatar.GetConstant()), m_Root(&root)
{
    const Skeleton& avatarSkeleton = *m_Constant->m_AvatarSkeleton.Get();
    const Skeleton& humanSkeleton = *m_Constant->m_Human->m_Skeleton.Get();
    // Bindings and poses take their sizes from the constant's two skeletons, which is why the
    // handler cannot carry on with another constant.
    m_Binding = CreateAvatarTransformBindings(root, *m_Constant, m_Allocator);
    m_AvatarLocalPose = CreateSkeletonPose(avatarSkeleton, m_Allocator);
    m_AvatarGlobalPose = CreateSkeletonPose(avatarSkeleton, m_Allocator);
    m_HumanLocalPose = CreateSkeletonPose(humanSkeleton, m_Allocator);
    for (SkeletonPose*& work : m_WorkPoses)
        work = CreateSkeletonPose(humanSkeleton, m_Allocator);
    m_Pose = NewPoseHandlerHumanPose(m_Allocator);
    m_WorkPose = NewPoseHandlerHumanPose(m_Allocator);
}

HumanPoseHandler::~HumanPoseHandler()
{
    DestroyAvatarTransformBindings(m_Binding, m_Allocator);
    DestroySkeletonPose(m_AvatarLocalPose, m_Allocator);
    DestroySkeletonPose(m_AvatarGlobalPose, m_Allocator);
    DestroySkeletonPose(m_HumanLocalPose, m_Allocator);
    for (SkeletonPose* work : m_WorkPoses)
        DestroySkeletonPose(work, m_Allocator);
    // This body runs before the members are destroyed, so m_Allocator can still take everything
    // back.
    for (HumanPose* pose : {m_Pose, m_WorkPose})
    {
        pose->~HumanPose();
        m_Allocator.Deallocate(pose);
    }
}

bool HumanPoseHandler::IsUsable() const
{
    // Compared, never followed: a rebuilt avatar has freed the constant this handler was made
    // over, and its bindings and poses are sized by that one.
    const Avatar* avatar = m_Avatar;
    const Transform* root = m_Root;
    return avatar != nullptr && root != nullptr && avatar->GetConstant() == m_Constant && m_Binding != nullptr;
}

bool HumanPoseHandler::GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles,
                                    size_t muscleCount)
{
    if (!IsUsable() || muscles == nullptr || muscleCount < kHumanPoseHandlerMuscleCount)
        return false;
    const Skeleton& avatarSkeleton = *m_Constant->m_AvatarSkeleton.Get();
    const Human& human = *m_Constant->m_Human.Get();
    const int32_t r = m_Constant->m_HumanSkeletonIndexArray[0];

    ReadSkeletonPoseFromTransforms(*m_Binding, *m_AvatarLocalPose);
    // Only the chain from node r up to the root is needed in global form, since only r is read
    // from this pose.
    ComputeGlobalChain(avatarSkeleton, *m_AvatarLocalPose, *m_AvatarGlobalPose, r, 0);
    CopyPoseByID(avatarSkeleton, *m_AvatarLocalPose, *human.m_Skeleton.Get(), *m_HumanLocalPose);
    // Human node 0 takes the global transform of its avatar node, so avatar nodes above it that
    // the human skeleton lacks still count towards the body's placement.
    m_HumanLocalPose->m_X[0] = m_AvatarGlobalPose->m_X[r];

    HumanPoseInit(*m_Pose);
    // With no translation reference the translation degrees of freedom are not measured, and they
    // keep the 0 from HumanPoseInit.
    HumanPoseFromSkeleton(human, *m_HumanLocalPose, *m_Pose, nullptr, *m_WorkPoses[0], *m_WorkPoses[1],
                          *m_WorkPoses[2]);

    const xform& body = m_Pose->m_RootX;
    bodyPosition = Vector3f(body.t.x, body.t.y, body.t.z);
    // A zero quaternion has no direction to normalize, so it is reported as the identity. A NaN
    // length also fails the comparison and ends there.
    const float squared = body.q.x * body.q.x + body.q.y * body.q.y + body.q.z * body.q.z + body.q.w * body.q.w;
    if (squared > 1e-30f)
    {
        const float4 q = Normalize(body.q);
        bodyRotation = Quaternionf(q.x, q.y, q.z, q.w);
    }
    else
        bodyRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    for (size_t i = 0; i < kPoseHandlerBodyMuscles; ++i)
        muscles[i] = m_Pose->m_DoFArray[i];
    for (size_t i = 0; i < kPoseHandlerHandMuscles; ++i)
    {
        // For i = 3 the left hand's value goes to 52 + 3 = 55 and the right hand's to 52 + 20 + 3
        // = 75.
        muscles[kPoseHandlerBodyMuscles + i] = m_Pose->m_LeftHandPose.m_DoFArray[i];
        muscles[kPoseHandlerBodyMuscles + kPoseHandlerHandMuscles + i] = m_Pose->m_RightHandPose.m_DoFArray[i];
    }
    return true;
}

bool HumanPoseHandler::SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation,
                                    const float* muscles, size_t muscleCount)
{
    if (!IsUsable() || muscles == nullptr || muscleCount < kHumanPoseHandlerMuscleCount)
        return false;
    const Skeleton& avatarSkeleton = *m_Constant->m_AvatarSkeleton.Get();
    const Human& human = *m_Constant->m_Human.Get();
    const Skeleton& humanSkeleton = *human.m_Skeleton.Get();
    const int32_t r = m_Constant->m_HumanSkeletonIndexArray[0];
    Transform& root = *m_Root;

    // Clearing first leaves goals, look-at and translations at their initial state, since the
    // caller supplies only the body transform and the muscles.
    HumanPoseInit(*m_Pose);
    HumanPoseInit(*m_WorkPose);
    m_Pose->m_RootX.t = float3(bodyPosition.x, bodyPosition.y, bodyPosition.z);
    m_Pose->m_RootX.q = float4(bodyRotation.x, bodyRotation.y, bodyRotation.z, bodyRotation.w);
    for (size_t i = 0; i < kPoseHandlerBodyMuscles; ++i)
        m_Pose->m_DoFArray[i] = muscles[i];
    for (size_t i = 0; i < kPoseHandlerHandMuscles; ++i)
    {
        m_Pose->m_LeftHandPose.m_DoFArray[i] = muscles[kPoseHandlerBodyMuscles + i];
        m_Pose->m_RightHandPose.m_DoFArray[i] = muscles[kPoseHandlerBodyMuscles + kPoseHandlerHandMuscles + i];
    }

    // The root's world transform carries the body from root space to world space.
    xform rootX;
    const Vector3f position = root.GetPosition();
    const Quaternionf rotation = root.GetRotation();
    const Vector3f scale = root.GetLossyScale();
    rootX.t = float3(position.x, position.y, position.z);
    rootX.q = float4(rotation.x, rotation.y, rotation.z, rotation.w);
    rootX.s = float3(scale.x, scale.y, scale.z);

    SkeletonPose& work = *m_WorkPoses[0];
    HumanPoseToSkeleton(human, *m_Pose, nullptr, rootX, *m_WorkPose, *m_HumanLocalPose, work);
    CopyPose(*m_HumanLocalPose, work);
    TwistSolve(human, work, *m_WorkPoses[1]);

    // Starting from the avatar's skeleton pose gives nodes outside the index map that pose's
    // values instead of whatever their transforms held.
    CopyPose(*m_Constant->m_AvatarSkeletonPose.Get(), *m_AvatarLocalPose);
    m_AvatarLocalPose->m_X[0] = rootX;
    // The avatar chain down to the hips' parent and the hips under the human root, global then
    // local again: the hips end up expressed under their real parent node.
    ComputeGlobalChain(avatarSkeleton, *m_AvatarLocalPose, *m_AvatarLocalPose, r, 0);
    // Human node 1 goes global while node 0 still holds the body transform from
    // HumanPoseToSkeleton. Afterwards node 0 can be replaced without moving node 1.
    ComputeGlobalChain(humanSkeleton, work, work, 1, 1);
    // This must come before the avatar chain is made local again, because node r's global
    // transform is needed as the new parent of human node 1.
    work.m_X[0] = m_AvatarLocalPose->m_X[r];
    ComputeLocalChain(avatarSkeleton, *m_AvatarLocalPose, *m_AvatarLocalPose, r, 0);
    ComputeLocalChain(humanSkeleton, work, work, 1, 1);
    // The index map below copies human node 0 onto avatar node r. Giving it r's own local value
    // makes that copy change nothing, where the global value would apply the ancestors twice.
    work.m_X[0] = m_AvatarLocalPose->m_X[r];
    CopyPoseByIndexMap(work, *m_AvatarLocalPose, m_Constant->m_HumanSkeletonIndexArray.size(),
                       m_Constant->m_HumanSkeletonIndexArray.data.Get());

    WriteSkeletonPoseToTransforms(*m_Binding, *m_AvatarLocalPose, true);
    // The notification goes out after the whole pose has been written.
    root.NotifyHierarchyChanged(kPositionAndRotationChanged);
    return true;
}
