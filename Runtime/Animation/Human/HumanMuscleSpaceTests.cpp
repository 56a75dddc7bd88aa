/*
 * Checks the muscle mapping from a single joint up to a whole human, then the body centre and
 * rotation. Most tests write muscles into a rotation and read them back, so they hold only while
 * the two directions stay inverse to each other. The pose tests share a small rig with one node
 * per human bone, which lets a bone id serve as node index too. Expected centres are worked out
 * from raw node positions, independently of the code under test.
 */
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/HumanMuscleSpace.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Degrees to radians, as the limits are written in degrees but stored in radians.
constexpr float kRadian = 0.017453292f;

// Compares lane by lane, so q and -q count as different although they are the same rotation. This
// also makes it usable for plain muscle values.
void ExpectNearQuat(const float4& a, const float4& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}

// A deliberately uneven joint: two different frame rotations, a flipped y lane, and limits that
// differ on the two sides of zero. Mixing up frames, signs or bounds therefore changes the result.
Axes TestAxes(uint32_t type)
{
    Axes axes;
    axes.m_PreQ = Normalize(float4(0.1f, -0.3f, 0.2f, 0.9f));
    axes.m_PostQ = Normalize(float4(-0.2f, 0.1f, 0.05f, 0.95f));
    axes.m_Sgn = float3(1.0f, -1.0f, 1.0f);
    axes.m_Limit = Limit{float3(-40 * kRadian, -60 * kRadian, -30 * kRadian), float3(50 * kRadian, 70 * kRadian, 80 * kRadian)};
    axes.m_Type = type;
    return axes;
}

TEST(HumanMuscleSpace, TwistSwingTypesRoundTripThroughARotation)
{
    // The last set sits exactly on the limits: x at its maximum of 50 degrees and y at its minimum
    // of -60.
    const float4 values[] = {float4(0.3f, -0.2f, 0.5f, 0.0f), float4(-0.9f, 0.7f, -0.4f, 0.0f),
                             float4(1.0f, -1.0f, 0.0f, 0.0f)};
    for (uint32_t type : {0u, 1u, 2u})
        for (const float4& v : values)
        {
            const float4 back = ToAxes(FromAxes(v, TestAxes(type)), TestAxes(type));
            EXPECT_NEAR(back.x, v.x, 2e-5f) << type;
            EXPECT_NEAR(back.y, v.y, 2e-5f) << type;
            EXPECT_NEAR(back.z, v.z, 2e-5f) << type;
        }
    // Type 3 composes raw radians but reads back against the limits.
    const float4 v(0.3f, -0.2f, 0.5f, 0.0f);
    // Reading back divides each angle by its limit, so 0.3, -0.2 and 0.5 return as about 0.344,
    // -0.191 and 0.358. The differences add up to roughly 0.195, well above the 0.1 asked for.
    const float4 back = ToAxes(FromAxes(v, TestAxes(3)), TestAxes(3));
    EXPECT_GT(std::fabs(back.x - v.x) + std::fabs(back.y - v.y) + std::fabs(back.z - v.z), 0.1f);
    // ...which it undoes when the limits are one radian each way.
    Axes unit = TestAxes(3);
    // With bounds of -1 and 1 radian the projection leaves an angle's number unchanged.
    unit.m_Limit = Limit{float3(-1.0f, -1.0f, -1.0f), float3(1.0f, 1.0f, 1.0f)};
    ExpectNearQuat(ToAxes(FromAxes(v, unit), unit), float4(v.x, v.y, v.z, 0.0f), 2e-5f, "unit limits");
}

TEST(HumanMuscleSpace, ZeroMusclesGiveTheJointFrameAndSignsFlipTheTurn)
{
    for (uint32_t type : {0u, 1u, 2u, 3u})
    {
        const Axes axes = TestAxes(type);
        const float4 zero = FromAxes(float4(), axes);
        // Zero values give an identity in the axes frame for each type, so only the two frame
        // rotations remain.
        ExpectNearQuat(zero, Normalize(QuatMul(axes.m_PreQ, QuatConj(axes.m_PostQ))), 1e-6f, "zero muscles");
        const float4 back = ToAxes(zero, axes);
        EXPECT_NEAR(back.x, 0.0f, 1e-6f);
        EXPECT_NEAR(back.y, 0.0f, 1e-6f);
        EXPECT_NEAR(back.z, 0.0f, 1e-6f);
    }
    // In the joint frame itself, a negative sign lane turns the other way for the same value.
    Axes plain = TestAxes(1);
    // Identity frames make FromAxes return the joint's own rotation, so its lanes can be inspected
    // directly.
    plain.m_PreQ = plain.m_PostQ = QuatIdentity();
    plain.m_Sgn = float3(1.0f, 1.0f, 1.0f);
    Axes flipped = plain;
    flipped.m_Sgn = float3(1.0f, -1.0f, 1.0f);
    const float4 value(0.0f, 0.5f, 0.0f, 0.0f);
    const float4 a = FromAxes(value, plain);
    const float4 b = FromAxes(value, flipped);
    EXPECT_GT(a.y, 0.1f);
    // Exact equality is fair here: with x and z at zero, flipping the sign only negates y and
    // leaves the length, and so w, as it was.
    EXPECT_EQ(b.y, -a.y);
    EXPECT_EQ(b.w, a.w);
    // Half of the 70 degree maximum is a 35 degree turn, which shows that values scale linearly
    // with the angle.
    EXPECT_NEAR(2.0f * std::atan2(a.y, a.w), 0.5f * 70 * kRadian, 1e-5f);
}

// A human skeleton of one node per human bone (node = bone id), parents by the bone hierarchy,
// axes from the bone defaults, except the jaw which has none.
struct TestHuman
{
    // The human, skeleton, hands and poses are all placed in this arena, so the pointers below go
    // with it and are not deleted one by one.
    BlobAllocator arena;
    Human* human = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;

    TestHuman()
    {
        human = new (arena.Allocate(sizeof(Human), alignof(Human))) Human();
        // Reserves an axes entry per bone, so that an axes index can equal the bone id.
        Skeleton* skeleton = CreateSkeleton(kHumanBoneTotal, kHumanBoneTotal, arena);
        for (int bone = 0; bone < kHumanBoneTotal; ++bone)
        {
            skeleton->m_Node[bone].m_ParentId = HumanTrait::GetParentBone(bone);
            // The jaw gets no axes so that the path storing half-angle tangents is exercised too,
            // also in the full round trip.
            skeleton->m_Node[bone].m_AxesId = bone == kHumanBoneJaw ? -1 : bone;
            // Finger defaults are shared by both hands: the remainder makes the first right-hand
            // bone start again at 0.
            const BoneAxesDefaults& d =
                bone < kHumanBodyBoneCount
                    ? *GetBodyBoneAxesDefaults(bone)
                    : *GetFingerBoneAxesDefaults((bone - kHumanLeftHandBoneBase) % kHandBoneCount);
            Axes& axes = skeleton->m_AxesArray[bone];
            const float* o = d.m_OffsetRotation;
            axes.m_PreQ = Normalize(float4(o[0], o[1], o[2], o[3]));
            // A small rotation that is not the identity, so that leaving out m_PostQ in one
            // direction would show.
            axes.m_PostQ = Normalize(float4(0.05f, 0.0f, -0.1f, 1.0f));
            axes.m_Sgn = float3(d.m_Sign[0], d.m_Sign[1], d.m_Sign[2]);
            axes.m_Limit = Limit{float3(d.m_Min[0], d.m_Min[1], d.m_Min[2]) * kRadian,
                                 float3(d.m_Max[0], d.m_Max[1], d.m_Max[2]) * kRadian};
            axes.m_Type = uint32_t(d.m_AxesType);
        }
        human->m_Skeleton.Set(skeleton);
        Hand* hands[2];
        for (int side = 0; side < 2; ++side)
        {
            hands[side] = new (arena.Allocate(sizeof(Hand), alignof(Hand))) Hand();
            // Finger nodes follow the bone ids, the right hand's directly after the left hand's.
            for (int finger = 0; finger < kHandBoneCount; ++finger)
                hands[side]->m_HandBoneIndex[finger] = kHumanLeftHandBoneBase + side * kHandBoneCount + finger;
        }
        human->m_LeftHand.Set(hands[0]);
        human->m_RightHand.Set(hands[1]);
        // The right hand is stored above but its flag is not set, which gives the tests a hand
        // that exists in the blob and must still be ignored.
        human->m_HasLeftHand = true;
        for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
            human->m_HumanBoneIndex[bone] = bone;
        local = CreateSkeletonPose(*skeleton, arena);
        global = CreateSkeletonPose(*skeleton, arena);
    }
};

// Writes a full set of muscles, reads it into a fresh pose, and checks on the way that hips, the
// disabled hand and unmapped bones are left alone.
TEST(HumanMuscleSpace, HumanMusclesRoundTripThroughASkeletonPose)
{
    TestHuman rig;
    HumanPose pose;
    // The sine varies from muscle to muscle and stays within 0.9, so values landing in the wrong
    // slot are noticed.
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        pose.m_DoFArray[i] = std::sin(1.7f * float(i)) * 0.9f;
    for (int i = 0; i < HandPose::kDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = std::cos(0.9f * float(i)) * 0.8f;
        pose.m_RightHandPose.m_DoFArray[i] = 0.5f;
    }
    // Taken as copies before the write, since references would simply show the changed pose.
    const float4 untouchedRightFinger = rig.local->m_X[kHumanRightHandBoneBase + 4].q;
    const xform hips = rig.local->m_X[kHumanBoneHips];
    SetHumanMuscles(*rig.human, pose, *rig.local);
    // No right hand: its fingers keep their rotations, and the hips carry no muscles.
    EXPECT_EQ(rig.local->m_X[kHumanRightHandBoneBase + 4].q, untouchedRightFinger);
    EXPECT_EQ(rig.local->m_X[kHumanBoneHips], hips);

    HumanPose read;
    // A marker value far from anything the pose holds: it survives only if the right hand is not
    // read.
    read.m_RightHandPose.m_DoFArray[3] = 7.0f;
    GetHumanMuscles(*rig.human, *rig.local, read);
    // The tolerance leaves room for the trigonometry and normalizing of both directions.
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        EXPECT_NEAR(read.m_DoFArray[i], pose.m_DoFArray[i], 3e-5f) << GetHumanMuscleName(i).c_str();
    for (int i = 0; i < HandPose::kDoFCount; ++i)
        EXPECT_NEAR(read.m_LeftHandPose.m_DoFArray[i], pose.m_LeftHandPose.m_DoFArray[i], 3e-5f) << i;
    EXPECT_EQ(read.m_RightHandPose.m_DoFArray[3], 7.0f);

    // A bone not mapped is neither written nor read.
    rig.human->m_HumanBoneIndex[kHumanBoneChest] = -1;
    // The other body bones are still mapped, so this slot keeps its 9 only because it belongs to
    // the chest.
    read.m_DoFArray[3] = 9.0f;
    GetHumanMuscles(*rig.human, *rig.local, read);
    EXPECT_EQ(read.m_DoFArray[3], 9.0f);
}

TEST(HumanMuscleSpace, NodesWithoutAxesKeepTheirHalfAngleTangents)
{
    TestHuman rig;
    const Skeleton& skeleton = *rig.human->m_Skeleton;
    // The third set goes beyond 1, which is valid here: these are tangents and no limit applies. A
    // lane of 2 alone would be a turn of about 127 degrees.
    const float4 values[] = {float4(0.25f, -0.5f, 0.125f, 0.0f), float4(0.3f, -0.2f, 0.7f, 0.0f),
                             float4(-1.5f, 0.0f, 2.0f, 0.0f)};
    for (const float4& v : values)
    {
        SetNodeMuscles(skeleton, *rig.local, v, kHumanBoneJaw);
        EXPECT_EQ(rig.local->m_X[kHumanBoneJaw].q, QuatFromTanHalf(float3(v.x, v.y, v.z)));
        const float4 back = GetNodeMuscles(skeleton, *rig.local, kHumanBoneJaw);
        EXPECT_EQ(back.x, v.x);
        EXPECT_EQ(back.y, v.y);
        EXPECT_EQ(back.z, v.z);
    }
    // Only the rotation changes.
    rig.local->m_X[kHumanBoneJaw].t = float3(1.0f, 2.0f, 3.0f);
    // Written again after the position was set, to see that the position stays.
    SetNodeMuscles(skeleton, *rig.local, values[0], kHumanBoneJaw);
    EXPECT_EQ(rig.local->m_X[kHumanBoneJaw].t, float3(1.0f, 2.0f, 3.0f));
}

// Left bones at +x, right ones at -x, arms above the legs.
void PlaceReferenceBody(SkeletonPose& global)
{
    // Gives each node its own filler position, so that reading a wrong bone would tilt the frame;
    // the four bones the body frame depends on are placed afterwards.
    for (uint32_t i = 0; i < global.m_Count; ++i)
        global.m_X[i].t = float3(0.0f, 1.0f + 0.01f * float(i), 0.1f * float(i % 3));
    // From these, up is +y and right is -x (-0.2 from the legs plus -0.4 from the arms), so the
    // body faces -z.
    global.m_X[kHumanBoneLeftUpperLeg].t = float3(0.1f, 1.0f, 0.0f);
    global.m_X[kHumanBoneRightUpperLeg].t = float3(-0.1f, 1.0f, 0.0f);
    global.m_X[kHumanBoneLeftUpperArm].t = float3(0.2f, 1.5f, 0.0f);
    global.m_X[kHumanBoneRightUpperArm].t = float3(-0.2f, 1.5f, 0.0f);
}

TEST(HumanMuscleSpace, BodyRotationIsTheBodyFrameAgainstTheReference)
{
    TestHuman rig;
    PlaceReferenceBody(*rig.global);
    const float4 turned = BodyRotation(*rig.human, *rig.global);
    // Facing -z with up on +y is a half turn about y, hence y = 1 and w = 0.
    ExpectNearQuat(turned, float4(0.0f, 1.0f, 0.0f, 0.0f), 1e-6f, "identity reference");
    // The reference now equals the measured frame, so the two cancel out.
    rig.human->m_RootX.q = float4(0.0f, 1.0f, 0.0f, 0.0f);
    ExpectNearQuat(BodyRotation(*rig.human, *rig.global), QuatIdentity(), 1e-6f, "own reference");
}

TEST(HumanMuscleSpace, BodyPositionWeighsEachBoneCentre)
{
    TestHuman rig;
    SkeletonPose& g = *rig.global;
    // The squared y keeps the nodes off a straight line. Nodes 2 and 4 average to x = 3 just like
    // node 3, but their y is 1.25 against 1.125, so a wrong choice of bones is still detected.
    for (uint32_t i = 0; i < g.m_Count; ++i)
        g.m_X[i].t = float3(float(i), float(i * i) * 0.125f, -0.5f * float(i));
    const auto p = [&](int bone) { return g.m_X[bone].t; };
    const auto mid = [](const float3& a, const float3& b) { return (a + b) * 0.5f; };
    // One bone that carries all the counted mass, optionally one bone to unmap (-1 for none), and
    // the centre expected from that.
    struct Case
    {
        const char* what;
        int bone;
        int unmapped;
        float3 centre;
    };
    const float3 hips = (p(kHumanBoneLeftUpperLeg) + p(kHumanBoneRightUpperLeg) + p(kHumanBoneSpine)) * (1.0f / 3.0f);
    const Case cases[] = {
        {"hips", kHumanBoneHips, -1, hips},
        {"upper leg", kHumanBoneLeftUpperLeg, -1, mid(p(kHumanBoneLeftUpperLeg), p(kHumanBoneLeftLowerLeg))},
        {"lower leg", kHumanBoneRightLowerLeg, -1, mid(p(kHumanBoneRightLowerLeg), p(kHumanBoneRightFoot))},
        {"spine", kHumanBoneSpine, -1, mid(p(kHumanBoneSpine), p(kHumanBoneChest))},
        {"spine without chest", kHumanBoneSpine, kHumanBoneChest,
         p(kHumanBoneLeftUpperArm) * 0.45f + p(kHumanBoneRightUpperArm) * 0.45f + p(kHumanBoneSpine) * 0.1f},
        {"chest", kHumanBoneChest, -1,
         (p(kHumanBoneChest) + p(kHumanBoneNeck) + p(kHumanBoneLeftShoulder) + p(kHumanBoneRightShoulder)) * 0.25f},
        {"chest without neck", kHumanBoneChest, kHumanBoneNeck,
         (p(kHumanBoneLeftUpperArm) + p(kHumanBoneChest) + p(kHumanBoneRightUpperArm)) * (1.0f / 3.0f)},
        {"neck", kHumanBoneNeck, -1, mid(p(kHumanBoneNeck), p(kHumanBoneHead))},
        {"shoulder", kHumanBoneRightShoulder, -1, mid(p(kHumanBoneRightShoulder), p(kHumanBoneRightUpperArm))},
        {"upper arm", kHumanBoneLeftUpperArm, -1, mid(p(kHumanBoneLeftUpperArm), p(kHumanBoneLeftLowerArm))},
        // The left forearm's centre runs from the upper arm to the hand; the right one's does not.
        {"left lower arm", kHumanBoneLeftLowerArm, -1, mid(p(kHumanBoneLeftUpperArm), p(kHumanBoneLeftHand))},
        {"right lower arm", kHumanBoneRightLowerArm, -1, mid(p(kHumanBoneRightLowerArm), p(kHumanBoneRightHand))},
        {"foot", kHumanBoneLeftFoot, -1, p(kHumanBoneLeftFoot)},
        {"head", kHumanBoneHead, -1, p(kHumanBoneHead)},
    };
    for (const Case& c : cases)
    {
        // A new rig per case, because masses and the bone mapping are changed below and must not
        // leak into the next case.
        TestHuman one;
        for (uint32_t i = 0; i < g.m_Count; ++i)
            one.global->m_X[i] = g.m_X[i];
        // A mass of 2 instead of 1 also tests the division: without it the centre would come out
        // doubled.
        for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
            one.human->m_HumanBoneMass[bone] = bone == c.bone ? 2.0f : 0.0f;
        if (c.unmapped >= 0)
        {
            one.human->m_HumanBoneIndex[c.unmapped] = -1;
            // The unmapped bone's mass counts neither in the sum nor in the divisor.
            one.human->m_HumanBoneMass[c.unmapped] = 5.0f;
        }
        const float3 centre = BodyPosition(*one.human, *one.global);
        EXPECT_NEAR(centre.x, c.centre.x, 1e-5f) << c.what;
        // Looser than x and z because y grows with the square of the node index and so carries
        // larger rounding errors.
        EXPECT_NEAR(centre.y, c.centre.y, 2e-5f) << c.what;
        EXPECT_NEAR(centre.z, c.centre.z, 1e-5f) << c.what;
    }

    // With the default masses the centre is their weighted mean; bones without mass give the origin.
    const float3 all = BodyPosition(*rig.human, g);
    // Only a rough check: each node except node 0 lies above y = 0, so a weighted mean over the
    // body must too.
    EXPECT_GT(all.y, 0.0f);
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
        rig.human->m_HumanBoneMass[bone] = 0.0f;
    // Exact, because a total mass of zero returns the zero vector without dividing.
    EXPECT_EQ(BodyPosition(*rig.human, g), float3());
}
} // namespace
