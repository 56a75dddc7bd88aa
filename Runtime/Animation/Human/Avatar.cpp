/*
 * Answers questions about an avatar's human bones and changes its constant. Queries on bone axes
 * run through GetHumanBoneIndex and FindBoneAxes, from bone id to skeleton node to axes, and fall
 * back to a neutral value when a step finds nothing. Installing a constant, loading and cleanup
 * tell the registered users; SetParameter and SetMuscleMinMax write into the constant in place and
 * send no message.
 */
#include "Runtime/Animation/Human/Avatar.h"

#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/HumanMuscleSpace.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"
#include "Runtime/Objects/MessageIdentifier.h"

#include <cmath>
#include <iterator>

namespace
{
// Degrees to radians in single precision, as the human tables are stored.
constexpr float kAvatarDegreesToRadians = 0.017453292f;

float& AvatarLane(float3& v, int lane)
{
    return lane == 0 ? v.x : lane == 1 ? v.y : v.z;
}
float AvatarLane(const float3& v, int lane)
{
    return lane == 0 ? v.x : lane == 1 ? v.y : v.z;
}

// The unit quaternion of q, or the identity when q is too short to give a direction.
float4 AvatarUnitOrIdentity(const float4& q)
{
    // The comparison is negated so that a NaN length also yields the identity; the bound on the
    // square corresponds to a length of about 1e-15.
    const float squaredLength = Dot(q, q);
    if (!(squaredLength > 1e-30f))
        return QuatIdentity();
    return q * (1.0f / std::sqrt(squaredLength));
}
} // namespace

void Avatar::InstallConstant(const AvatarConstant& constant, const PathTable& paths)
{
    // Ends the life of the old constant, so nothing may keep a pointer into it; the users are told
    // last, when constant, size and paths already belong together.
    m_Arena.Release();
    size_t size = 0;
    m_Avatar = CopyBlob(constant, m_Arena, size);
    m_AvatarSize = m_Avatar != nullptr ? static_cast<uint32_t>(size) : 0;
    if (&paths != &m_TOS)
        m_TOS = paths;
    NotifyUsers();
}

void Avatar::NotifyUsers()
{
    m_UserList.SendMessage(kOnDidModifyAvatar);
}

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    NotifyUsers();
}

void Avatar::CleanupOnMainThread()
{
    // Users hear of it first, while the constant is still in place; after Clear there would be
    // nobody left to tell.
    NotifyUsers();
    m_UserList.Clear();
    NamedObject::CleanupOnMainThread();
}

void Avatar::CheckConsistency()
{
    NamedObject::CheckConsistency();
    RepairHumanIndexMap();
}

void Avatar::RepairHumanIndexMap()
{
    if (m_Avatar == nullptr)
        return;
    const Human* human = m_Avatar->m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    if (humanSkeleton == nullptr || humanSkeleton->m_Count == 0)
        return;
    const uint32_t count = humanSkeleton->m_Count;
    // Only the size is compared: a map of the right length is kept whatever its entries.
    BlobArray<int32_t>& map = m_Avatar->m_HumanSkeletonIndexArray;
    if (map.count == count)
        return;
    int32_t* entries = map.Resize(m_Arena, count);
    if (entries == nullptr)
        return;
    // Without an avatar skeleton no human node has a counterpart, which -1 in each entry records.
    if (const Skeleton* avatarSkeleton = m_Avatar->m_AvatarSkeleton.Get())
        BuildIndexMapByID(entries, *humanSkeleton, *avatarSkeleton);
    else
        for (uint32_t i = 0; i < count; ++i)
            entries[i] = -1;
}

float Avatar::GetHumanScale() const
{
    return IsHuman() ? m_Avatar->m_Human->m_Scale : 1.0f;
}

float Avatar::GetLeftFeetBottomHeight() const
{
    const Axes* axes = IsHuman() ? FindBoneAxes(kHumanBoneLeftFoot) : nullptr;
    return axes != nullptr ? axes->m_Length : 0.0f;
}

float Avatar::GetRightFeetBottomHeight() const
{
    const Axes* axes = IsHuman() ? FindBoneAxes(kHumanBoneRightFoot) : nullptr;
    return axes != nullptr ? axes->m_Length : 0.0f;
}

int32_t Avatar::GetHumanBoneIndex(int humanBoneId) const
{
    if (!IsHuman() || humanBoneId < 0 || humanBoneId >= kHumanBoneTotal)
        return -1;
    const Human& human = *m_Avatar->m_Human;
    if (humanBoneId < kHumanBodyBoneCount)
        return human.m_HumanBoneIndex[humanBoneId];
    // Finger ids run on from the body bones, left hand before right; taking off the hand's first
    // id gives its own index, so kHumanRightHandBoneBase itself maps to entry 0 of the right hand.
    const bool left = humanBoneId < kHumanRightHandBoneBase;
    const Hand* hand = left ? human.m_LeftHand.Get() : human.m_RightHand.Get();
    if (hand == nullptr)
        return -1;
    return hand->m_HandBoneIndex[humanBoneId - (left ? kHumanLeftHandBoneBase : kHumanRightHandBoneBase)];
}

bool Avatar::HasCollider(int humanBoneId) const
{
    return IsHuman() && humanBoneId >= 0 && humanBoneId < kHumanBodyBoneCount &&
           m_Avatar->m_Human->m_ColliderIndex[humanBoneId] != -1;
}

const Axes* Avatar::FindBoneAxes(int humanBoneId) const
{
    const int32_t node = GetHumanBoneIndex(humanBoneId);
    // A node of 0 or more proves that the constant and its human exist, so they are dereferenced
    // without another test.
    if (node < 0)
        return nullptr;
    const Skeleton& skeleton = *m_Avatar->m_Human->m_Skeleton;
    if (uint32_t(node) >= skeleton.m_Count)
        return nullptr;
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId < 0 || uint32_t(axesId) >= skeleton.m_AxesCount)
        return nullptr;
    return &skeleton.m_AxesArray[axesId];
}

void Avatar::SetParameter(int parameterId, float value)
{
    Human* human = m_Avatar != nullptr ? m_Avatar->m_Human.Get() : nullptr;
    if (human == nullptr)
        return;
    // The position in this list is the parameter id, from 0 for m_ArmTwist to 6 for m_FeetSpacing;
    // reordering it would change what callers set.
    float* const fields[] = {&human->m_ArmTwist,   &human->m_ForeArmTwist, &human->m_UpperLegTwist,
                             &human->m_LegTwist,   &human->m_ArmStretch,   &human->m_LegStretch,
                             &human->m_FeetSpacing};
    if (parameterId >= 0 && parameterId < int(std::size(fields)))
        *fields[parameterId] = value;
}

void Avatar::SetMuscleMinMax(int muscleId, float minDegrees, float maxDegrees)
{
    const int bone = HumanTrait::BoneFromMuscle(muscleId);
    if (bone < 0)
        return;
    // The constant is the avatar's own; the queries only hand it out read-only.
    Axes* axes = const_cast<Axes*>(FindBoneAxes(bone));
    if (axes == nullptr)
        return;
    // A bone has up to three muscles, one per lane of its limit; the lane whose muscle matches
    // takes the values in radians, 90 degrees becoming about 1.5708.
    for (int dof = 0; dof < 3; ++dof)
        if (HumanTrait::MuscleFromBone(bone, dof) == muscleId)
        {
            AvatarLane(axes->m_Limit.m_Min, dof) = minDegrees * kAvatarDegreesToRadians;
            AvatarLane(axes->m_Limit.m_Max, dof) = maxDegrees * kAvatarDegreesToRadians;
            return;
        }
}

float Avatar::GetAxisLength(int humanBoneId) const
{
    const Axes* axes = FindBoneAxes(humanBoneId);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

float4 Avatar::GetPreRotation(int humanBoneId) const
{
    const Axes* axes = FindBoneAxes(humanBoneId);
    return axes != nullptr ? AvatarUnitOrIdentity(axes->m_PreQ) : QuatIdentity();
}

float4 Avatar::GetPostRotation(int humanBoneId) const
{
    const Axes* axes = FindBoneAxes(humanBoneId);
    return axes != nullptr ? AvatarUnitOrIdentity(axes->m_PostQ) : QuatIdentity();
}

float3 Avatar::GetLimitSign(int humanBoneId) const
{
    const Axes* axes = FindBoneAxes(humanBoneId);
    return axes != nullptr ? float3(axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z) : float3(1.0f, 1.0f, 1.0f);
}

float4 Avatar::GetZYRoll(int humanBoneId, const float3& muscles) const
{
    const Axes* axes = FindBoneAxes(humanBoneId);
    if (axes == nullptr)
        return QuatIdentity();
    float3 t = HalfTan(LimitUnproject(axes->m_Limit, muscles));
    // Signs go in before composing, because the products below need the signed lanes; negating a
    // half tangent negates its angle. With t = (0.5, 0, 1) the composition is (0.5, 0.5, 1, 1)
    // before normalising.
    for (int lane = 0; lane < 3; ++lane)
        if (AvatarLane(axes->m_Sgn, lane) < 0.0f)
            AvatarLane(t, lane) = -AvatarLane(t, lane);
    // (0, t.y, t.z, 1) composed with the twist (t.x, 0, 0, 1) acting first.
    const float4 q = Normalize(float4(t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f));
    return AvatarUnitOrIdentity(q);
}

float4 Avatar::GetZYPostQ(int humanBoneId, const float4& parentRotation, const float4& rotation) const
{
    const Axes* axes = FindBoneAxes(humanBoneId);
    if (axes == nullptr)
        return QuatIdentity();
    // The conjugate undoes parentRotation only when that is a unit quaternion.
    const float4 local = Normalize(QuatMul(QuatConj(parentRotation), rotation));
    float4 muscles = ToAxes(local, *axes);
    // x is the twist lane, so clearing it leaves just the swing in y and z; the parent rotation is
    // multiplied back in afterwards.
    muscles.x = 0.0f;
    const float4 untwisted = FromAxes(muscles, *axes);
    return AvatarUnitOrIdentity(QuatMul(QuatMul(parentRotation, untwisted), axes->m_PostQ));
}
