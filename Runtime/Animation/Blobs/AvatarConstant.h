#pragma once
// The avatar constant: the constant data of an avatar asset, one blob. It holds the avatar's own
// skeleton with its poses and node name identifiers, an optional humanoid description (Human:
// the human skeleton and reference pose, hands, handles, colliders and per-bone tables), the maps
// between the human and the avatar skeleton, and the root-motion bone with its own skeleton.
//
// Every OffsetPtr field is given a default target by the readers and the writer, so a stored
// generic avatar reads back with a Human whose skeleton is empty (IsHumanoid tells them apart).
// The tolerant reader upgrades data of version 1 (no root-motion skeleton) and 2 (no reverse
// human map). Indices inside the constant are only trusted after ValidateAvatarConstant.
#include "Runtime/Animation/Blobs/OwnedBlob.h"
#include "Runtime/Animation/Blobs/Skeleton.h"

#include <cstdint>

inline constexpr int kHumanBoneCount = 24;
inline constexpr int kHandBoneCount = 15;

struct Hand
{
    staticvector<int32_t, kHandBoneCount> m_HandBoneIndex;
    Hand()
    {
        for (int i = 0; i < kHandBoneCount; ++i)
            m_HandBoneIndex[i] = -1;
    }
    static const char* GetTypeString() { return "Hand"; }
    static constexpr size_t kStoredBytesAtLeast = 4;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_HandBoneIndex, "m_HandBoneIndex");
    }
};

struct alignas(16) Handle
{
    xform m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFF;
    uint32_t m_ID = 0xFFFFFFFF;
    static const char* GetTypeString() { return "Handle"; }
    static constexpr size_t kStoredBytesAtLeast = 48;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_X, "m_X");
        TransferBlob(transfer, m_ParentHumanIndex, "m_ParentHumanIndex");
        TransferBlob(transfer, m_ID, "m_ID");
    }
};

// The human ragdoll's collider record; in its own namespace, apart from the physics component of
// the same name.
namespace human
{
struct alignas(16) Collider
{
    xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;
    static const char* GetTypeString() { return "Collider"; }
    static constexpr size_t kStoredBytesAtLeast = 72;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_X, "m_X");
        TransferBlob(transfer, m_Type, "m_Type");
        TransferBlob(transfer, m_XMotionType, "m_XMotionType");
        TransferBlob(transfer, m_YMotionType, "m_YMotionType");
        TransferBlob(transfer, m_ZMotionType, "m_ZMotionType");
        TransferBlob(transfer, m_MinLimitX, "m_MinLimitX");
        TransferBlob(transfer, m_MaxLimitX, "m_MaxLimitX");
        TransferBlob(transfer, m_MaxLimitY, "m_MaxLimitY");
        TransferBlob(transfer, m_MaxLimitZ, "m_MaxLimitZ");
    }
};
} // namespace human

// Mass of each human bone before normalisation, in bone order; they add up to 82.5.
inline constexpr float kHumanBoneDefaultMass[kHumanBoneCount] = {
    12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f, 24.0f, 1.0f, 4.0f, 0.5f,
    0.5f,  2.0f,  2.0f,  1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f,  0.0f, 0.0f, 0.0f};

struct alignas(16) Human
{
    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    BlobArray<Handle> m_Handles;
    BlobArray<human::Collider> m_ColliderArray;
    staticvector<int32_t, kHumanBoneCount> m_HumanBoneIndex;
    staticvector<float, kHumanBoneCount> m_HumanBoneMass;
    staticvector<int32_t, kHumanBoneCount> m_ColliderIndex;
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    Human();
    static const char* GetTypeString() { return "Human"; }
    // An xform, an empty skeleton, pose and two hands, two empty arrays, three empty tables, eight
    // floats and three bools.
    static constexpr size_t kStoredBytesAtLeast = 40 + 12 + 4 + 4 + 4 + 4 + 4 + 12 + 32 + 3;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_RootX, "m_RootX");
        TransferBlob(transfer, m_Skeleton, "m_Skeleton");
        TransferBlob(transfer, m_SkeletonPose, "m_SkeletonPose");
        TransferBlob(transfer, m_LeftHand, "m_LeftHand");
        TransferBlob(transfer, m_RightHand, "m_RightHand");
        TransferBlob(transfer, m_Handles, "m_Handles");
        TransferBlob(transfer, m_ColliderArray, "m_ColliderArray");
        TransferBlob(transfer, m_HumanBoneIndex, "m_HumanBoneIndex");
        TransferBlob(transfer, m_HumanBoneMass, "m_HumanBoneMass");
        TransferBlob(transfer, m_ColliderIndex, "m_ColliderIndex");
        TransferBlob(transfer, m_Scale, "m_Scale");
        TransferBlob(transfer, m_ArmTwist, "m_ArmTwist");
        TransferBlob(transfer, m_ForeArmTwist, "m_ForeArmTwist");
        TransferBlob(transfer, m_UpperLegTwist, "m_UpperLegTwist");
        TransferBlob(transfer, m_LegTwist, "m_LegTwist");
        TransferBlob(transfer, m_ArmStretch, "m_ArmStretch");
        TransferBlob(transfer, m_LegStretch, "m_LegStretch");
        TransferBlob(transfer, m_FeetSpacing, "m_FeetSpacing");
        TransferBlob(transfer, m_HasLeftHand, "m_HasLeftHand");
        TransferBlob(transfer, m_HasRightHand, "m_HasRightHand");
        TransferBlob(transfer, m_HasTDoF, "m_HasTDoF");
        transfer.Align();
    }
};

// A new constant has every pointer null, every count 0 and no root-motion bone.
struct alignas(16) AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    BlobArray<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    BlobArray<int32_t> m_HumanSkeletonIndexArray;
    BlobArray<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    BlobArray<int32_t> m_RootMotionSkeletonIndexArray;

    static constexpr int kVersion = 3;
    static const char* GetTypeString() { return "AvatarConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 12 + 4 + 4 + 4 + Human::kStoredBytesAtLeast + 4 + 4 + 4 + 40 + 12 + 4 + 4;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The upgrades of older data after a tolerant read (memory from allocator): version 1 gets a
// root-motion skeleton copied from the avatar skeleton with the identity map, version 2 the
// reverse human map.
void UpgradeAvatarConstant(AvatarConstant& constant, bool fromVersion1, bool fromVersion2, RuntimeAllocator& allocator);

template <typename TransferFunction>
void AvatarConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    TransferBlob(transfer, m_AvatarSkeleton, "m_AvatarSkeleton");
    TransferBlob(transfer, m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    TransferBlob(transfer, m_DefaultPose, "m_DefaultPose");
    TransferBlob(transfer, m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
    TransferBlob(transfer, m_Human, "m_Human");
    TransferBlob(transfer, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
    TransferBlob(transfer, m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray");
    TransferBlob(transfer, m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    TransferBlob(transfer, m_RootMotionBoneX, "m_RootMotionBoneX");
    TransferBlob(transfer, m_RootMotionSkeleton, "m_RootMotionSkeleton");
    TransferBlob(transfer, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    TransferBlob(transfer, m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        const bool fromVersion1 = transfer.IsFileVersionAtMost(1);
        const bool fromVersion2 = transfer.IsFileVersionAtMost(2);
        if (fromVersion2)
        {
            if (RuntimeAllocator* allocator = blob_transfer_detail::UsableAllocator(transfer))
                UpgradeAvatarConstant(*this, fromVersion1, fromVersion2, *allocator);
        }
    }
}
DECLARE_BLOB_ROOT_TRANSFERS(AvatarConstant)
// And the compaction's (BlobCompaction.cpp).
extern template void AvatarConstant::Transfer(BlobSize&);
extern template void AvatarConstant::Transfer(BlobWriter&);

// True when the constant has a human whose skeleton has at least one node.
bool IsHumanoid(const AvatarConstant& constant);

// A new constant from allocator over the given records (null for none; see the invariants of
// the index maps in AvatarConstant.cpp). The name identifiers are left empty.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose,
                                     Human* human, Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                     const xform& rootMotionBoneX, RuntimeAllocator& allocator);

// Former field names of the avatar constant for the tolerant reader: a stored "m_Skeleton" is
// m_AvatarSkeleton and "m_SkeletonPose" m_AvatarSkeletonPose. Called by the Animator's class
// initialisation.
void RegisterAvatarConstantRenamedFields();

// Checks every index inside the constant against its table: the skeletons (parents, axes), the
// poses against their skeletons, the human's bone, collider and hand indices, the index maps
// and the root-motion bone. True when all hold; otherwise false with reason naming the first.
bool ValidateAvatarConstant(const AvatarConstant& constant, core::string& reason);

// The owner's "m_AvatarSize" and "m_Avatar" (the rules of TransferOwnedBlob).
template <typename TransferFunction>
void TransferAvatarConstant(TransferFunction& transfer, BlobAllocator& arena, AvatarConstant*& constant,
                            uint32_t& recordedSize, const char* ownerName)
{
    static constexpr OwnedBlobNames kNames{"m_AvatarSize", "m_Avatar", "avatar constant"};
    TransferOwnedBlob(transfer, arena, constant, recordedSize, kNames, ownerName);
}

// After the owner's whole read: refuses (error, arena released, constant null) a constant whose
// indices do not all lie in their tables. True when the constant is kept (or there is none).
bool RefuseInvalidAvatarConstant(BlobAllocator& arena, AvatarConstant*& constant, const char* ownerName);
