/*
 * Turns a bone's local rotation into muscle values and back, and derives a body's centre and
 * facing from global bone positions. A rotation is first moved into the joint's axes frame, then
 * split into up to three angles, then scaled by the joint's limits; the way back runs the same
 * steps in reverse. The whole-pose functions repeat this per mapped bone and use the muscle tables
 * to decide which lane goes to which array slot. Reading and writing muscles needs a local pose,
 * while the body position and rotation need a global one, because they compare positions of
 * different bones.
 */
#include "Runtime/Animation/Human/HumanMuscleSpace.h"

#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/HumanTrait.h"

#include <cmath>

// Muscle numbers from the tables index the pose arrays below without a range check, so a size
// mismatch has to stop the build.
static_assert(HumanPose::kDoFCount == kHumanBodyMuscleCount && HandPose::kDoFCount == kHumanHandMuscleCount &&
                  HumanPose::kTDoFCount == kHumanTDoFCount,
              "a pose holds every muscle of the tables");

namespace
{
float3 SignLanes(const float3& t, const float3& sign)
{
    return float3(std::signbit(sign.x) ? -t.x : t.x, std::signbit(sign.y) ? -t.y : t.y,
                  std::signbit(sign.z) ? -t.z : t.z);
}

bool IsTwistSwingType(uint32_t type)
{
    return type <= 2;
}

// Treats x, y, z, w as four consecutive floats, so lane must be 0 to 3; the loops here pass 0 to
// 2.
float Lane(const float4& v, int lane)
{
    return (&v.x)[lane];
}

void SetLane(float4& v, int lane, float value)
{
    (&v.x)[lane] = value;
}

// The values of one bone's lanes from the muscle array (0 for a lane without a muscle) and back.
template <typename MuscleOf>
float4 GatherLanes(const float* muscles, MuscleOf muscleOf)
{
    // Lanes without a muscle are not assigned below, so they keep the zero of the default
    // constructor.
    float4 values;
    for (int dof = 0; dof < 3; ++dof)
        if (const int muscle = muscleOf(dof); muscle >= 0)
            SetLane(values, dof, muscles[muscle]);
    return values;
}

// A lane without a muscle is dropped and its array slots are left alone, so values written earlier
// by other bones survive.
template <typename MuscleOf>
void ScatterLanes(const float4& values, float* muscles, MuscleOf muscleOf)
{
    for (int dof = 0; dof < 3; ++dof)
        if (const int muscle = muscleOf(dof); muscle >= 0)
            muscles[muscle] = Lane(values, dof);
}

// Both the flag and the pointer must agree: a human that stores a hand blob but has its flag off
// counts as having no hand.
const Hand* HandOf(const Human& human, bool left)
{
    if (left ? !human.m_HasLeftHand : !human.m_HasRightHand)
        return nullptr;
    const OffsetPtr<Hand>& hand = left ? human.m_LeftHand : human.m_RightHand;
    return hand.IsNull() ? nullptr : hand.Get();
}

// The muscle of a finger bone's lane as an index into its hand's 20 values.
auto FingerMuscleOf(int fingerBone)
{
    // The left hand's table serves both hands, as the result is relative to the hand. The test for
    // a missing muscle comes before the subtraction so that it stays -1.
    return [fingerBone](int dof) {
        const int muscle = HumanTrait::MuscleFromBone(kHumanLeftHandBoneBase + fingerBone, dof);
        return muscle < 0 ? -1 : muscle - kHumanLeftHandMuscleBase;
    };
}

auto BodyMuscleOf(int bone)
{
    return [bone](int dof) { return HumanTrait::MuscleFromBone(bone, dof); };
}

float3 Midpoint(const float3& a, const float3& b)
{
    return (a + b) * 0.5f;
}

float3 DivideLanes(const float3& v, float d)
{
    return float3(v.x / d, v.y / d, v.z / d);
}

// Looks up positions by human bone instead of by node. It holds references, so it must not outlive
// the human or the pose.
struct BonePositions
{
    const Human& human;
    const SkeletonPose& pose;
    bool Mapped(int bone) const { return human.m_HumanBoneIndex[bone] != -1; }
    // An unmapped bone (only optional ones in a built human) reads as the origin.
    float3 operator()(int bone) const
    {
        const int32_t node = human.m_HumanBoneIndex[bone];
        return node < 0 ? float3() : pose.m_X[node].t;
    }
};

// The point at which a bone's mass is taken to sit, mostly halfway to the next bone of the limb.
// The caller skips unmapped bones, so only the neighbours read here can be missing.
float3 BoneCentre(const BonePositions& p, int bone)
{
    switch (bone)
    {
        case kHumanBoneHips:
            return DivideLanes(p(kHumanBoneLeftUpperLeg) + p(kHumanBoneRightUpperLeg) + p(kHumanBoneSpine), 3.0f);
        case kHumanBoneLeftUpperLeg:
            return Midpoint(p(kHumanBoneLeftUpperLeg), p(kHumanBoneLeftLowerLeg));
        case kHumanBoneRightUpperLeg:
            return Midpoint(p(kHumanBoneRightUpperLeg), p(kHumanBoneRightLowerLeg));
        case kHumanBoneLeftLowerLeg:
            return Midpoint(p(kHumanBoneLeftLowerLeg), p(kHumanBoneLeftFoot));
        case kHumanBoneRightLowerLeg:
            return Midpoint(p(kHumanBoneRightLowerLeg), p(kHumanBoneRightFoot));
        case kHumanBoneSpine:
            if (p.Mapped(kHumanBoneChest))
                return Midpoint(p(kHumanBoneSpine), p(kHumanBoneChest));
            // Without a chest the spine's mass moves up between the upper arms. The weights add up
            // to 1 (0.45 + 0.45 + 0.1), so the result is still a mean position.
            return p(kHumanBoneLeftUpperArm) * 0.45f + p(kHumanBoneRightUpperArm) * 0.45f + p(kHumanBoneSpine) * 0.1f;
        case kHumanBoneChest:
            // All three optional neighbours must be mapped, since a missing one would read as the
            // origin and drag the mean towards it.
            if (p.Mapped(kHumanBoneNeck) && p.Mapped(kHumanBoneLeftShoulder) && p.Mapped(kHumanBoneRightShoulder))
                return (p(kHumanBoneChest) + p(kHumanBoneNeck) + p(kHumanBoneLeftShoulder) + p(kHumanBoneRightShoulder)) *
                       0.25f;
            return DivideLanes(p(kHumanBoneLeftUpperArm) + p(kHumanBoneChest) + p(kHumanBoneRightUpperArm), 3.0f);
        case kHumanBoneNeck:
            return Midpoint(p(kHumanBoneNeck), p(kHumanBoneHead));
        case kHumanBoneLeftShoulder:
            return Midpoint(p(kHumanBoneLeftShoulder), p(kHumanBoneLeftUpperArm));
        case kHumanBoneRightShoulder:
            return Midpoint(p(kHumanBoneRightShoulder), p(kHumanBoneRightUpperArm));
        case kHumanBoneLeftUpperArm:
            return Midpoint(p(kHumanBoneLeftUpperArm), p(kHumanBoneLeftLowerArm));
        case kHumanBoneRightUpperArm:
            return Midpoint(p(kHumanBoneRightUpperArm), p(kHumanBoneRightLowerArm));
        // The left forearm's centre is taken from the upper arm and the hand, unlike the right
        // one: stored humanoid clips and retargeting share this centre of mass, so it stays.
        case kHumanBoneLeftLowerArm:
            return Midpoint(p(kHumanBoneLeftUpperArm), p(kHumanBoneLeftHand));
        case kHumanBoneRightLowerArm:
            return Midpoint(p(kHumanBoneRightLowerArm), p(kHumanBoneRightHand));
        default:
            return p(bone);
    }
}
} // namespace

float4 BoneToAxesRotation(const float4& q, const Axes& axes)
{
    // The exact reverse of AxesToBoneRotation for unit quaternions: an identity in the axes frame
    // corresponds to the local rotation m_PreQ * conj(m_PostQ).
    return Normalize(QuatMul(QuatMul(QuatConj(axes.m_PreQ), q), axes.m_PostQ));
}

float4 AxesToBoneRotation(const float4& qa, const Axes& axes)
{
    return Normalize(QuatMul(QuatMul(axes.m_PreQ, qa), QuatConj(axes.m_PostQ)));
}

float4 ToAxes(const float4& q, const Axes& axes)
{
    const float4 qa = BoneToAxesRotation(q, axes);
    float3 values;
    if (!IsTwistSwingType(axes.m_Type))
        values = LimitProject(axes.m_Limit, QuaternionToEulerByOrder(qa, 0));
    else
    {
        // Tangents of half angles let the twist about x be separated from the swing with plain
        // arithmetic. The divisor d is at least 1, so the divisions below cannot hit zero.
        const float3 h = QuatToTanHalf(qa);
        float3 t = h;
        const float d = 1.0f + h.x * h.x;
        // Undoes the mixing of FromAxes. With t = (0.5, 0.2, 0.4) type 1 stores h = (0.5, 0.4,
        // 0.3); here d = 1.25, and (0.4 - 0.15) / 1.25 = 0.2 and (0.3 + 0.2) / 1.25 = 0.4 come
        // back.
        if (axes.m_Type == 1)
            t = float3(h.x, (h.y - h.x * h.z) / d, (h.z + h.x * h.y) / d);
        else if (axes.m_Type == 2)
            t = float3(h.x, (h.y + h.x * h.z) / d, (h.z - h.x * h.y) / d);
        values = LimitProject(axes.m_Limit, DoubleAtan(SignLanes(t, axes.m_Sgn)));
    }
    return float4(values.x, values.y, values.z, 0.0f);
}

float4 FromAxes(const float4& values, const Axes& axes)
{
    const float3 v(values.x, values.y, values.z);
    float4 qa;
    if (!IsTwistSwingType(axes.m_Type))
        qa = EulerToQuaternion(v);
    else
    {
        // Values become angles through the limits first and are flipped afterwards, so a limit
        // refers to the joint's own direction and not to the flipped one. ToAxes flips before
        // projecting for the same reason.
        const float3 t = SignLanes(HalfTan(LimitUnproject(axes.m_Limit, v)), axes.m_Sgn);
        // Types 1 and 2 are the written-out product of a twist (t.x, 0, 0, 1) and a swing (0, t.y,
        // t.z, 1), in opposite orders. A change to a sign here needs the matching change in
        // ToAxes.
        if (axes.m_Type == 1)
            qa = Normalize(float4(t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f));
        else if (axes.m_Type == 2)
            qa = Normalize(float4(t.x, t.y - t.x * t.z, t.z + t.x * t.y, 1.0f));
        else
            qa = QuatFromTanHalf(t);
    }
    return AxesToBoneRotation(qa, axes);
}

float4 GetNodeMuscles(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
{
    const float4& q = pose.m_X[node].q;
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId != -1)
        return ToAxes(q, skeleton.m_AxesArray[axesId]);
    const float3 t = QuatToTanHalf(q);
    return float4(t.x, t.y, t.z, 0.0f);
}

void SetNodeMuscles(const Skeleton& skeleton, SkeletonPose& pose, const float4& values, int32_t node)
{
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    pose.m_X[node].q = axesId != -1 ? FromAxes(values, skeleton.m_AxesArray[axesId])
                                    : QuatFromTanHalf(float3(values.x, values.y, values.z));
}

void GetHumanMuscles(const Human& human, const SkeletonPose& localPose, HumanPose& humanPose)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    // Starts at 1 because bone 0, the hips, carries no muscles. The slots of an unmapped bone keep
    // what the caller had in them.
    for (int bone = 1; bone < kHumanBodyBoneCount; ++bone)
        if (const int32_t node = human.m_HumanBoneIndex[bone]; node != -1)
            ScatterLanes(GetNodeMuscles(skeleton, localPose, node), humanPose.m_DoFArray.data, BodyMuscleOf(bone));
    for (const bool left : {true, false})
    {
        const Hand* hand = HandOf(human, left);
        if (hand == nullptr)
            continue;
        HandPose& handPose = left ? humanPose.m_LeftHandPose : humanPose.m_RightHandPose;
        for (int finger = 0; finger < kHandBoneCount; ++finger)
            if (const int32_t node = hand->m_HandBoneIndex[finger]; node != -1)
                ScatterLanes(GetNodeMuscles(skeleton, localPose, node), handPose.m_DoFArray.data, FingerMuscleOf(finger));
    }
}

void SetHumanMuscles(const Human& human, const HumanPose& humanPose, SkeletonPose& localPose)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    // Each mapped bone's rotation is rebuilt from its muscles alone: a lane without a muscle is
    // set to zero, so a turn about it in the old pose is lost.
    for (int bone = 1; bone < kHumanBodyBoneCount; ++bone)
        if (const int32_t node = human.m_HumanBoneIndex[bone]; node != -1)
            SetNodeMuscles(skeleton, localPose, GatherLanes(humanPose.m_DoFArray.data, BodyMuscleOf(bone)), node);
    for (const bool left : {true, false})
    {
        const Hand* hand = HandOf(human, left);
        if (hand == nullptr)
            continue;
        const HandPose& handPose = left ? humanPose.m_LeftHandPose : humanPose.m_RightHandPose;
        for (int finger = 0; finger < kHandBoneCount; ++finger)
            if (const int32_t node = hand->m_HandBoneIndex[finger]; node != -1)
                SetNodeMuscles(skeleton, localPose, GatherLanes(handPose.m_DoFArray.data, FingerMuscleOf(finger)),
                               node);
    }
}

float3 BodyPosition(const Human& human, const SkeletonPose& globalPose)
{
    const BonePositions p{human, globalPose};
    float3 sum;
    double mass = 0.0;
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        if (!p.Mapped(bone))
            continue;
        // Masses need not add up to 1. Centres at y 1 and 2 with masses 1 and 3 give 7 / 4 = 1.75.
        sum = sum + BoneCentre(p, bone) * human.m_HumanBoneMass[bone];
        mass += human.m_HumanBoneMass[bone];
    }
    const float total = static_cast<float>(mass);
    return total != 0.0f ? DivideLanes(sum, total) : float3();
}

float4 BodyRotation(const Human& human, const SkeletonPose& globalPose)
{
    const BonePositions p{human, globalPose};
    // Up runs from the middle of the upper legs to the middle of the upper arms, and is the one
    // axis kept as measured.
    const float3 up = Normalize(Midpoint(p(kHumanBoneLeftUpperArm), p(kHumanBoneRightUpperArm)) -
                                Midpoint(p(kHumanBoneLeftUpperLeg), p(kHumanBoneRightUpperLeg)));
    // The hip and shoulder lines are added before normalizing, so the wider of the two has more
    // say in the direction.
    const float3 right = Normalize((p(kHumanBoneRightUpperLeg) - p(kHumanBoneLeftUpperLeg)) +
                                   (p(kHumanBoneRightUpperArm) - p(kHumanBoneLeftUpperArm)));
    const float3 forward = Cross(right, up);
    // Rebuilds the sideways axis at a right angle to up, since the measured right may lean: this
    // equals right minus its part along up.
    const float3 side = Cross(up, forward);
    // Multiplying the result by m_RootX.q gives the body frame again, so a body standing exactly
    // in its reference frame yields the identity.
    return QuatMul(QuaternionFromMatrixColumns(side, up, forward), QuatConj(human.m_RootX.q));
}
