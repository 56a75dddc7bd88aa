/*
 * Human poses are written onto a code-built rig, read back off it, and the two compared. Writing
 * overwrites the rig's local and global poses and reading overwrites its three scratch poses, so
 * anything needed for a later comparison is first computed into a separate pose from the rig's
 * arena. Checks on node positions call ComputeGlobalPose on the local pose first instead of
 * relying on what the conversion left in the global one. Values in a HumanPose are in scale-free
 * units, so they are multiplied by the human's m_Scale before they are compared with node
 * positions.
 */
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Human/HumanMuscleSpace.h"
#include "Runtime/Animation/Human/HumanRetarget.h"
#include "Runtime/Animation/Human/HumanRigTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Bones whose global position and orientation a lossy read must keep. Upper and lower limbs are
// left out because reading may turn them to fit the muscles.
constexpr int kRetargetEnds[] = {kHumanBoneLeftHand, kHumanBoneRightHand, kHumanBoneLeftFoot, kHumanBoneRightFoot,
                                 kHumanBoneHead};

// Angle between two rotations, from 0 to 180 degrees.
float RetargetAngleDegrees(const float4& a, const float4& b)
{
    // From the relative rotation's vector part, which stays exact for tiny angles.
    const float4 r = QuatMul(QuatConj(a), b);
    // Doubles keep the small squares accurate before the square root.
    const double v = std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
    // q and -q are the same rotation, so the sign of w is dropped: a relative rotation of (0, 0,
    // 0, -1) gives 0 degrees, not 360. atan2 uses only the ratio, so a slightly unnormalised
    // product does no harm.
    return float(2.0 * std::atan2(v, std::fabs(double(r.w))) * 57.29577951308232);
}

// Body muscles in [-1, 1], different on every bone.
void RetargetMuscles(HumanPose& pose)
{
    // The factor 0.8 keeps each value within -0.8 to 0.8, clear of the ends of the muscle range; m
    // = 0 gives sin(0.3) * 0.8, about 0.24.
    for (int m = 0; m < HumanPose::kDoFCount; ++m)
        pose.m_DoFArray[m] = std::sin(1.7f * float(m) + 0.3f) * 0.8f;
}

// Poses the rig from a single human pose under a default root transform, so goals left in work can
// be compared directly with global node positions.
void WritePose(HumanRig& rig, const HumanPose& pose, HumanPose& work)
{
    HumanPoseToSkeleton(*rig.human, pose, nullptr, xform(), work, *rig.local, *rig.global);
}

// Reads without a translation reference. The local pose may be the rig's own, because the scratch
// poses are separate from it.
void ReadPose(HumanRig& rig, const SkeletonPose& local, HumanPose& pose)
{
    HumanPoseFromSkeleton(*rig.human, local, pose, nullptr, *rig.scratch[0], *rig.scratch[1], *rig.scratch[2]);
}
} // namespace

// An unmapped neck must hand its muscles to the head, and the folding must happen in the work
// pose, since the caller's pose is an input.
TEST(HumanRetarget, MissingNeckFoldsIntoTheHeadOnACopy)
{
    HumanRig rig({1.0f, {kHumanBoneNeck}});
    HumanPose pose;
    HumanPoseInit(pose);
    pose.m_RootX.t = float3(0.0f, 1.0f, 0.0f);
    // Muscles 6 to 8 belong to the neck and 9 to 11 to the head, so each head axis should end up
    // with 0.2 + 0.1 = 0.3.
    for (int m = 6; m < 9; ++m)
        pose.m_DoFArray[m] = 0.2f;
    for (int m = 9; m < 12; ++m)
        pose.m_DoFArray[m] = 0.1f;
    const HumanPose before = pose;
    HumanPose work;
    HumanPoseInit(work);
    WritePose(rig, pose, work);
    const int32_t head = rig.Node(kHumanBoneHead);
    const float4 applied = GetNodeMuscles(*rig.skeleton, *rig.local, head);
    EXPECT_NEAR(applied.x, 0.3f, 1e-5f);
    EXPECT_NEAR(applied.y, 0.3f, 1e-5f);
    EXPECT_NEAR(applied.z, 0.3f, 1e-5f);
    EXPECT_EQ(work.m_DoFArray[6], 0.0f);
    for (int m = 0; m < HumanPose::kDoFCount; ++m)
        EXPECT_EQ(pose.m_DoFArray[m], before.m_DoFArray[m]) << m;
}

// Calls the folding directly, which edits its argument in place: a source muscle is zeroed once it
// has been moved, so that it cannot count twice.
TEST(HumanRetarget, MissingShouldersFoldIntoTheArms)
{
    HumanRig rig({1.0f, {kHumanBoneLeftShoulder, kHumanBoneChest}});
    HumanPose pose;
    HumanPoseInit(pose);
    pose.m_DoFArray[34] = 1.0f;
    pose.m_DoFArray[35] = 1.0f;
    pose.m_DoFArray[3] = 0.25f;
    pose.m_DoFArray[43] = 1.0f; // the right shoulder is mapped: stays
    FoldMissingBoneMuscles(*rig.human, pose);
    // Shoulder values arrive in the arm scaled, 1.0 becoming 0.15 and 0.28125, while the chest's
    // 0.25 reaches spine muscle 0 unchanged.
    EXPECT_FLOAT_EQ(pose.m_DoFArray[36], 0.15f);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[37], 0.28125f);
    EXPECT_EQ(pose.m_DoFArray[34], 0.0f);
    EXPECT_EQ(pose.m_DoFArray[35], 0.0f);
    EXPECT_EQ(pose.m_DoFArray[0], 0.25f);
    EXPECT_EQ(pose.m_DoFArray[3], 0.0f);
    EXPECT_EQ(pose.m_DoFArray[43], 1.0f);
    // Muscle 45 is the right-hand counterpart of 36, nine further on like 43 from 34; it stays 0
    // because nothing folds on that side.
    EXPECT_EQ(pose.m_DoFArray[45], 0.0f);
}

TEST(HumanRetarget, WrittenPoseReadsBackWithItsMusclesAndBody)
{
    HumanRig rig;
    HumanPose pose;
    HumanPoseInit(pose);
    RetargetMuscles(pose);
    pose.m_RootX.t = float3(0.2f, 0.9f, -0.3f);
    pose.m_RootX.q = Normalize(float4(0.05f, 0.3f, -0.02f, 1.0f));
    HumanPose work;
    HumanPoseInit(work);
    WritePose(rig, pose, work);

    HumanPose back;
    HumanPoseInit(back);
    // Distinctive values, so that a read which touched these fields would show up below.
    back.m_LookAtWeight = float4(0.1f, 0.2f, 0.3f, 0.4f);
    back.m_GoalArray[2].m_WeightT = 0.7f;
    back.m_GoalArray[3].m_HintT = float3(1.0f, 2.0f, 3.0f);
    ReadPose(rig, *rig.local, back);
    for (int m = 0; m < HumanPose::kDoFCount; ++m)
        EXPECT_NEAR(back.m_DoFArray[m], pose.m_DoFArray[m], 2e-3f) << GetHumanMuscleName(m).c_str();
    EXPECT_NEAR(back.m_RootX.t.x, pose.m_RootX.t.x, 1e-4f);
    EXPECT_NEAR(back.m_RootX.t.y, pose.m_RootX.t.y, 1e-4f);
    EXPECT_NEAR(back.m_RootX.t.z, pose.m_RootX.t.z, 1e-4f);
    EXPECT_LT(RetargetAngleDegrees(back.m_RootX.q, pose.m_RootX.q), 0.05f);
    // Reading leaves the request parts alone.
    EXPECT_EQ(back.m_LookAtWeight, float4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(back.m_GoalArray[2].m_WeightT, 0.7f);
    EXPECT_EQ(back.m_GoalArray[3].m_HintT, float3(1.0f, 2.0f, 3.0f));
    // The foot goal lies the foot's length below the ankle; writing puts it back at the ankle. Read
    // goals are relative to the body, written ones to the root, as a clip composes them.
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        back.m_GoalArray[g].m_X = XFormMul(back.m_RootX, back.m_GoalArray[g].m_X);
    // Goals are in scale-free units; with the default root transform, multiplying by the scale
    // gives the global position of the sole.
    const float3 sole = back.m_GoalArray[kLeftFootGoal].m_X.t * rig.human->m_Scale;
    WritePose(rig, back, work);
    ComputeGlobalPose(*rig.skeleton, *rig.local, *rig.global);
    const xform& ankle = rig.global->m_X[rig.Node(kHumanBoneLeftFoot)];
    const xform& goal = work.m_GoalArray[kLeftFootGoal].m_X;
    EXPECT_NEAR(goal.t.x, ankle.t.x, 1e-4f);
    EXPECT_NEAR(goal.t.y, ankle.t.y, 1e-4f);
    EXPECT_NEAR(goal.t.z, ankle.t.z, 1e-4f);
    EXPECT_NEAR(Length(sole - ankle.t), GetBoneAxes(*rig.human, kHumanBoneLeftFoot).m_Length, 1e-4f);
}

// Starts from rotations that muscles cannot fully express, so the round trip must change the pose
// yet leave the limb ends where they were.
TEST(HumanRetarget, ReadingAnArbitraryPoseKeepsTheLimbEnds)
{
    HumanRig rig;
    CopyPose(*rig.human->m_SkeletonPose, *rig.local);
    // Node 0 keeps its rotation and is only moved below. Each other node turns by less than 48
    // degrees, as the vector part is at most about 0.44 long against w = 1 before normalising.
    for (int n = 1; n < HumanRig::kNodeCount; ++n)
    {
        const float f = float(n);
        rig.local->m_X[n].q = Normalize(QuatMul(
            rig.local->m_X[n].q, Normalize(float4(0.3f * std::sin(f), 0.25f * std::cos(2.0f * f), 0.2f * std::sin(3.0f * f), 1.0f))));
    }
    rig.local->m_X[0].t = float3(0.3f, 0.1f, -0.2f);
    // Taken before the write below replaces the local pose it is computed from.
    SkeletonPose* original = CreateSkeletonPose(*rig.skeleton, rig.arena);
    ComputeGlobalPose(*rig.skeleton, *rig.local, *original);

    HumanPose pose;
    HumanPoseInit(pose);
    ReadPose(rig, *rig.local, pose);
    HumanPose work;
    HumanPoseInit(work);
    WritePose(rig, pose, work);
    ComputeGlobalPose(*rig.skeleton, *rig.local, *rig.global);
    for (int bone : kRetargetEnds)
    {
        const int32_t n = rig.Node(bone);
        EXPECT_LT(Length(rig.global->m_X[n].t - original->m_X[n].t), 2e-3f) << GetHumanBodyBoneName(bone);
        EXPECT_LT(RetargetAngleDegrees(rig.global->m_X[n].q, original->m_X[n].q), 0.5f) << GetHumanBodyBoneName(bone);
    }
    // The limbs themselves were pushed into muscle space.
    EXPECT_GT(RetargetAngleDegrees(rig.global->m_X[rig.Node(kHumanBoneLeftLowerArm)].q,
                                   original->m_X[rig.Node(kHumanBoneLeftLowerArm)].q),
              0.5f);
}

// Carries a reference pose from a rig with normal legs to one with legs 1.3 times as long; the
// feet must still stand on the ground.
TEST(HumanRetarget, PosesMoveBetweenAvatarsOfDifferentProportions)
{
    HumanRig a;
    HumanRig b({1.3f, {}});
    CopyPose(*a.human->m_SkeletonPose, *a.local);
    HumanPose pose;
    HumanPoseInit(pose);
    ReadPose(a, *a.local, pose);
    HumanPose work;
    HumanPoseInit(work);
    WritePose(b, pose, work);
    ComputeGlobalPose(*b.skeleton, *b.local, *b.global);
    for (int bone : {kHumanBoneLeftFoot, kHumanBoneRightFoot})
    {
        // Both rigs have their ankles at 0.1, so hips placed at the wrong height for the longer
        // legs would show here.
        EXPECT_NEAR(b.global->m_X[b.Node(bone)].t.y, 0.1f, 1e-4f);
        const int goal = bone == kHumanBoneLeftFoot ? kLeftFootGoal : kRightFootGoal;
        HumanPose soles;
        HumanPoseInit(soles);
        ReadPose(b, *b.local, soles);
        // A read goal is relative to the body: rotate it by the body rotation, add the body
        // position, and scale both. The ankle is at 0.1 and the sole must come out at 0.
        const float3 sole = QuatMulVec(soles.m_RootX.q, soles.m_GoalArray[goal].m_X.t * b.human->m_Scale) +
                            soles.m_RootX.t * b.human->m_Scale;
        EXPECT_NEAR(sole.y, 0.0f, 1e-4f);
    }
    HumanPose onB;
    HumanPoseInit(onB);
    ReadPose(b, *b.local, onB);
    for (int m = 0; m < HumanPose::kDoFCount; ++m)
        EXPECT_NEAR(onB.m_DoFArray[m], pose.m_DoFArray[m], 1e-4f) << m;
}

TEST(HumanRetarget, SecondPoseDrivesEverythingButTheHips)
{
    HumanRig rig;
    HumanPose first, second, work;
    HumanPoseInit(first);
    HumanPoseInit(second);
    HumanPoseInit(work);
    RetargetMuscles(first);
    // Opposite signs make the source of a muscle visible: muscle 2 is about -0.42 in the first
    // pose and 0.42 in the second.
    for (int m = 0; m < HumanPose::kDoFCount; ++m)
        second.m_DoFArray[m] = -first.m_DoFArray[m];
    second.m_GoalArray[kLeftHandGoal].m_X.t = float3(0.5f, 0.5f, 0.5f);
    HumanPoseToSkeleton(*rig.human, first, &second, xform(), work, *rig.local, *rig.global);
    SkeletonPose* onlyFirst = CreateSkeletonPose(*rig.skeleton, rig.arena);
    HumanPose work1;
    HumanPoseInit(work1);
    // The hips from a first-pose-only write serve as the expected value. The rig's global pose is
    // free to be overwritten, as nothing below reads it.
    HumanPoseToSkeleton(*rig.human, first, nullptr, xform(), work1, *onlyFirst, *rig.global);
    const int32_t hips = rig.Node(kHumanBoneHips);
    EXPECT_EQ(rig.local->m_X[hips], onlyFirst->m_X[hips]);
    const float4 spine = GetNodeMuscles(*rig.skeleton, *rig.local, rig.Node(kHumanBoneSpine));
    // The x component of a node's muscles is the bone's third muscle, here number 2 of the spine's
    // 0 to 2.
    EXPECT_NEAR(spine.x, second.m_DoFArray[2], 1e-5f);
    EXPECT_NEAR(work.m_GoalArray[kLeftHandGoal].m_X.t.x, 0.5f * rig.human->m_Scale, 1e-5f);
}

TEST(HumanRetarget, TranslationDegreesOfFreedomRoundTripAgainstTheirReference)
{
    HumanRig rig;
    // Needed along with a reference array; without both, a read does not fill the translation
    // values.
    rig.human->m_HasTDoF = true;
    const float s = rig.human->m_Scale;
    // The reference offsets: what a read of the reference pose gives against none, in avatar units.
    float3 zero[kHumanTDoFCount];
    HumanPose pose;
    HumanPoseInit(pose);
    HumanPoseFromSkeleton(*rig.human, *rig.human->m_SkeletonPose, pose, zero, *rig.scratch[0], *rig.scratch[1],
                          *rig.scratch[2]);
    float3 reference[kHumanTDoFCount];
    // Read values are divided by the scale, whereas the reference is expected in avatar units.
    for (int i = 0; i < kHumanTDoFCount; ++i)
        reference[i] = pose.m_TDoFArray[i] * s;
    EXPECT_GT(Length(reference[0]), 0.01f); // the spine sits above the hips

    CopyPose(*rig.human->m_SkeletonPose, *rig.local);
    rig.local->m_X[rig.Node(kHumanBoneSpine)].t = rig.local->m_X[rig.Node(kHumanBoneSpine)].t + float3(0.0f, 0.03f, 0.01f);
    rig.local->m_X[rig.Node(kHumanBoneLeftUpperLeg)].t =
        rig.local->m_X[rig.Node(kHumanBoneLeftUpperLeg)].t + float3(0.01f, 0.02f, 0.0f);
    SkeletonPose* moved = CreateSkeletonPose(*rig.skeleton, rig.arena);
    ComputeGlobalPose(*rig.skeleton, *rig.local, *moved);
    HumanPoseFromSkeleton(*rig.human, *rig.local, pose, reference, *rig.scratch[0], *rig.scratch[1], *rig.scratch[2]);
    // Comparing lengths, about 0.0316 here, keeps the check independent of the frame in which the
    // offset is expressed.
    EXPECT_NEAR(Length(pose.m_TDoFArray[0]) * s, Length(float3(0.0f, 0.03f, 0.01f)), 1e-4f);
    // The neck is carried along by the spine, but its offset from its own parent is unchanged.
    EXPECT_LT(Length(pose.m_TDoFArray[2]), 1e-5f); // the neck did not move

    HumanPose work;
    HumanPoseInit(work);
    WritePose(rig, pose, work);
    ComputeGlobalPose(*rig.skeleton, *rig.local, *rig.global);
    // Positions are compared relative to the hips, so a shift of the whole body does not count.
    // The right leg was not moved and checks that an untouched bone keeps its offset.
    const float3 hips = rig.global->m_X[rig.Node(kHumanBoneHips)].t;
    const float3 movedHips = moved->m_X[rig.Node(kHumanBoneHips)].t;
    for (int bone : {kHumanBoneSpine, kHumanBoneLeftUpperLeg, kHumanBoneRightUpperLeg})
    {
        const float3 offset = rig.global->m_X[rig.Node(bone)].t - hips;
        const float3 expected = moved->m_X[rig.Node(bone)].t - movedHips;
        EXPECT_LT(Length(offset - expected), 1e-4f) << GetHumanBodyBoneName(bone);
    }
}
