#pragma once
// Helpers of the avatar constant tests, the fuzz target and the file tests: skeletons with
// identifiers and axes, a humanoid constant (a 6-node avatar skeleton, a 3-node human skeleton
// mapped onto it by identifier, hands, a handle and a collider) and a generic one with a
// root-motion skeleton, all made with CreateAvatarConstant; and an owner of a constant outside
// the object model, as the avatar asset holds one.
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"
#include "Runtime/Core/Math/CRC32.h"

#include <string>

// A chain of count nodes (node i under i - 1) with identifiers firstID + i; every other node has
// axes of its own.
inline Skeleton* BuildTestSkeleton(RuntimeAllocator& arena, uint32_t count, uint32_t firstID)
{
    Skeleton* skeleton = CreateSkeleton(count, (count + 1) / 2, arena);
    for (uint32_t i = 0; i < count; ++i)
    {
        skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_Node[i].m_AxesId = i % 2 == 0 ? int32_t(i / 2) : -1;
        skeleton->m_ID[i] = firstID + i;
    }
    for (uint32_t a = 0; a < skeleton->m_AxesCount; ++a)
    {
        Axes& axes = skeleton->m_AxesArray[a];
        const float f = static_cast<float>(a);
        axes.m_PreQ = Normalize(float4(0.1f * f, 0.2f, -0.1f, 0.9f));
        axes.m_Sgn = float3(-1.0f, 1.0f, -1.0f);
        axes.m_Limit = Limit{float3(-0.5f, -0.25f - f, -1.0f), float3(0.75f, 0.5f, 1.0f + f)};
        axes.m_Length = 0.25f + f;
        axes.m_Type = 2;
    }
    return skeleton;
}

inline SkeletonPose* BuildTestPose(RuntimeAllocator& arena, const Skeleton& skeleton, float offset)
{
    SkeletonPose* pose = CreateSkeletonPose(skeleton, arena);
    for (uint32_t i = 0; i < pose->m_Count; ++i)
    {
        const float f = static_cast<float>(i) + offset;
        pose->m_X[i].t = float3(f, 0.5f * f, -f);
        pose->m_X[i].q = Normalize(float4(0.1f, -0.05f * f, 0.2f, 1.0f));
        pose->m_X[i].s = float3(1.0f, 1.0f + 0.125f * f, 1.0f);
    }
    return pose;
}

// Human nodes 0, 1, 2 carry the identifiers of avatar nodes 4, none and 1.
inline AvatarConstant* BuildTestHumanoidConstant(RuntimeAllocator& arena)
{
    Skeleton* skeleton = BuildTestSkeleton(arena, 6, 100);
    Human* human = NewInArena<Human>(arena);
    Skeleton* humanSkeleton = BuildTestSkeleton(arena, 3, 0);
    humanSkeleton->m_ID[0] = 104;
    humanSkeleton->m_ID[1] = 999;
    humanSkeleton->m_ID[2] = 101;
    human->m_Skeleton.Set(humanSkeleton);
    human->m_SkeletonPose.Set(BuildTestPose(arena, *humanSkeleton, 0.5f));
    Hand* left = NewInArena<Hand>(arena);
    left->m_HandBoneIndex[0] = 2;
    human->m_LeftHand.Set(left);
    human->m_RightHand.Set(NewInArena<Hand>(arena));
    human->m_HumanBoneIndex[0] = 0;
    human->m_HumanBoneIndex[1] = 1;
    human->m_HumanBoneIndex[7] = 2;
    Handle* handles = human->m_Handles.Resize(arena, 1);
    handles[0].m_ParentHumanIndex = 17;
    handles[0].m_ID = 5;
    human::Collider* colliders = human->m_ColliderArray.Resize(arena, 2);
    colliders[1].m_Type = 4;
    colliders[1].m_MaxLimitY = 45.0f;
    human->m_ColliderIndex[0] = 0;
    human->m_ColliderIndex[1] = 1;
    human->m_RootX.t = float3(0.0f, 1.0f, 0.0f);
    human->m_Scale = 1.25f;
    human->m_HasLeftHand = true;
    human->m_HasTDoF = true;
    AvatarConstant* constant = CreateAvatarConstant(skeleton, BuildTestPose(arena, *skeleton, 0.0f),
                                                    BuildTestPose(arena, *skeleton, 2.0f), human, nullptr, -1, xform(),
                                                    arena);
    uint32_t* names = constant->m_SkeletonNameIDArray.Resize(arena, skeleton->m_Count);
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        names[i] = 0xC0DE0000 + i;
    return constant;
}

// The transform path "N1/N2/../N<depth>" of a chain of nodes N1..N<depth> under a root.
inline std::string TestChainPath(int depth)
{
    std::string path;
    for (int i = 1; i <= depth; ++i)
        path += (i == 1 ? "N" : "/N") + std::to_string(i);
    return path;
}

// The humanoid constant over a scene chain N1..N5 under the Animator's root: node i of the
// avatar skeleton carries the path hash of N1/../Ni, node 0 the root's 0.
inline AvatarConstant* BuildTestHumanoidChainConstant(RuntimeAllocator& arena)
{
    AvatarConstant* constant = BuildTestHumanoidConstant(arena);
    Skeleton& skeleton = *constant->m_AvatarSkeleton.Get();
    skeleton.m_ID[0] = 0;
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
        skeleton.m_ID[i] = ComputeCRC32OfString(TestChainPath(int(i)).c_str());
    return constant;
}

// A generic avatar of 5 nodes whose root motion goes through node 1.
inline AvatarConstant* BuildTestGenericConstant(RuntimeAllocator& arena)
{
    Skeleton* skeleton = BuildTestSkeleton(arena, 5, 200);
    Skeleton* rootMotion = BuildTestSkeleton(arena, 2, 200);
    xform bone;
    bone.t = float3(0.0f, 0.5f, 0.0f);
    AvatarConstant* constant =
        CreateAvatarConstant(skeleton, BuildTestPose(arena, *skeleton, 0.0f), BuildTestPose(arena, *skeleton, 1.0f),
                             nullptr, rootMotion, 1, bone, arena);
    constant->m_RootMotionSkeletonPose.Set(BuildTestPose(arena, *rootMotion, 0.0f));
    return constant;
}

// An owner of an avatar constant outside the object model: the recorded size and the constant,
// validated after a read.
struct AvatarConstantHolder
{
    BlobAllocator arena;
    AvatarConstant* constant = nullptr;
    uint32_t recordedSize = 0;

    static const char* GetTypeString() { return "AvatarConstantHolder"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferAvatarConstant(transfer, arena, constant, recordedSize, "Holder");
        if constexpr (TransferFunction::IsReading())
            RefuseInvalidAvatarConstant(arena, constant, "Holder");
    }
};
