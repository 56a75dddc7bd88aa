/*
 * Checks the humanoid setup against values worked out from the rig's proportions. The tests read
 * the body transform, axes and colliders that a newly built HumanRig already holds; only the
 * main-axis test calls SetupBoneAxes itself. Bones listed when the rig is built are left unmapped,
 * which is how the fallback choices and the gaps in the collider indices are reached. SetupAxisX
 * turns a stored joint frame back into an avatar-space direction for comparison.
 */
#include "Runtime/Animation/Human/HumanMuscleSpace.h"
#include "Runtime/Animation/Human/HumanRigTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The node's reference rotation times m_PostQ is the frame SetupBoneAxes built, so turning +x by
// it gives the direction the bone was aimed in.
float3 SetupAxisX(const HumanRig& rig, int bone)
{
    const int32_t node = rig.Node(bone);
    const Axes axes = GetBoneAxes(*rig.human, bone);
    return QuatMulVec(Normalize(QuatMul(rig.referenceGlobal->m_X[node].q, axes.m_PostQ)), float3(1.0f, 0.0f, 0.0f));
}

// Uses EXPECT, not ASSERT, so a mismatch in one component still lets the others report.
void ExpectSetupVec(const float3& a, const float3& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}
} // namespace

TEST(HumanSetup, BodyFrameScaleAndReferencePoseComeFromTheGlobalPose)
{
    HumanRig rig;
    const Human& human = *rig.human;
    // Left bones at +x: the body frame is a half turn about y.
    EXPECT_NEAR(std::fabs(human.m_RootX.q.y), 1.0f, 1e-6f);
    // A half turn about y has only a y component, of either sign because q and -q are the same
    // rotation; x, z and w must vanish.
    EXPECT_NEAR(human.m_RootX.q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(human.m_RootX.q.z, 0.0f, 1e-6f);
    EXPECT_NEAR(human.m_RootX.q.w, 0.0f, 1e-6f);
    // Exact equality is fine here, as the scale is the y of the same function on the same pose.
    EXPECT_EQ(human.m_Scale, BodyPosition(human, *rig.referenceGlobal).y);
    EXPECT_GT(human.m_Scale, 0.5f);
    // The stored reference pose is the local form of the global one.
    ComputeGlobalPose(*rig.skeleton, *human.m_SkeletonPose, *rig.global);
    // A node's position depends on its ancestors' rotations, so comparing translations checks
    // those as well, though not the rotation of a leaf node.
    for (int n = 0; n < HumanRig::kNodeCount; ++n)
        ExpectSetupVec(rig.global->m_X[n].t, rig.referenceGlobal->m_X[n].t, 1e-6f, "reference node");
}

TEST(HumanSetup, HandAndFootLengthsAndFrames)
{
    HumanRig rig;
    // The forearm is 0.25 long: 0.5 squared times that, the frame pointing away from the elbow.
    EXPECT_NEAR(GetBoneAxes(*rig.human, kHumanBoneLeftHand).m_Length, 0.0625f, 1e-6f);
    ExpectSetupVec(SetupAxisX(rig, kHumanBoneLeftHand), float3(1.0f, 0.0f, 0.0f), 1e-6f, "left hand");
    // Left bones lie at +x, so outward is -x on this side.
    ExpectSetupVec(SetupAxisX(rig, kHumanBoneRightHand), float3(-1.0f, 0.0f, 0.0f), 1e-6f, "right hand");
    // The ankle is 0.1 above the ground: the foot's length, its axis straight down.
    EXPECT_NEAR(GetBoneAxes(*rig.human, kHumanBoneLeftFoot).m_Length, 0.1f, 1e-6f);
    ExpectSetupVec(SetupAxisX(rig, kHumanBoneLeftFoot), float3(0.0f, -1.0f, 0.0f), 1e-6f, "left foot");
    // Limbs point at their child with the child distance as length.
    EXPECT_NEAR(GetBoneAxes(*rig.human, kHumanBoneLeftLowerArm).m_Length, 0.25f, 1e-6f);
    ExpectSetupVec(SetupAxisX(rig, kHumanBoneLeftUpperLeg), float3(0.0f, -1.0f, 0.0f), 1e-6f, "upper leg");
    // Limits are the defaults in radians; the zero of the knee is the reference bent by its offset.
    const Axes knee = GetBoneAxes(*rig.human, kHumanBoneLeftLowerLeg);
    EXPECT_NEAR(knee.m_Limit.m_Max.z, 80.0f * kDegToRad, 1e-6f);
    const float4 referenceMuscles = ToAxes(rig.human->m_SkeletonPose->m_X[rig.Node(kHumanBoneLeftLowerLeg)].q, knee);
    // The offset of 0.839 is about 80 degrees and the z limit is 80, so the straight reference leg
    // reads close to 1, a full muscle range away from zero. The absolute value leaves the sign
    // open.
    EXPECT_NEAR(std::fabs(referenceMuscles.z), 2.0f * std::atan(0.839f) / (80.0f * kDegToRad), 1e-4f);
    // An unmapped bone reads as default axes.
    HumanRig noNeck({1.0f, {kHumanBoneNeck}});
    EXPECT_EQ(GetBoneAxes(*noNeck.human, kHumanBoneNeck), Axes());
}

TEST(HumanSetup, ChildChoicesFallThroughUnmappedBones)
{
    HumanRig rig({1.0f, {kHumanBoneChest, kHumanBoneNeck}});
    const SkeletonPose& g = *rig.referenceGlobal;
    const float spineToHead = Length(g.m_X[rig.Node(kHumanBoneHead)].t - g.m_X[rig.Node(kHumanBoneSpine)].t);
    // With chest and neck unmapped the spine falls through to its third choice, the head, at
    // factor 1.
    EXPECT_NEAR(GetBoneAxes(*rig.human, kHumanBoneSpine).m_Length, spineToHead, 1e-6f);
    // The head's third choice is the spine at -0.25, and the factor counts twice: 0.25 * 0.25 =
    // 0.0625.
    EXPECT_NEAR(GetBoneAxes(*rig.human, kHumanBoneHead).m_Length, 0.0625f * spineToHead, 1e-6f);
    // The head points away from the spine, then its secondary axis (+y) takes over the frame.
    ExpectSetupVec(SetupAxisX(rig, kHumanBoneHead), float3(0.0f, 1.0f, 0.0f), 1e-6f, "head");
}

TEST(HumanSetup, ChildAlongTheMainAxisKeepsTheIdentityFrame)
{
    HumanRig rig;
    // Works on a copy, because the defaults table is constant and shared.
    BoneAxesDefaults record = *GetBodyBoneAxesDefaults(kHumanBoneLeftLowerArm);
    record.m_MainAxis[0] = 1.0f; // the forearm runs along +x
    record.m_MainAxis[1] = 0.0f;
    record.m_MainAxis[2] = 0.0f;
    const int32_t node = rig.Node(kHumanBoneLeftLowerArm);
    // Child direction and main axis are now both +x, so their cross product vanishes and the frame
    // step is skipped.
    SetupBoneAxes(*rig.skeleton, *rig.referenceGlobal, record, node, rig.Node(kHumanBoneLeftHand), true, 2.0f);
    const Axes& axes = rig.skeleton->m_AxesArray[rig.skeleton->m_Node[node].m_AxesId];
    // The forearm's 0.25 plays no part: the length is the factor 2 times the default 1.
    EXPECT_EQ(axes.m_Length, 2.0f);
    // m_PostQ is the inverse of the node's rotation times the identity frame, so this also relies
    // on the forearm node being unrotated in the rig.
    EXPECT_NEAR(std::fabs(axes.m_PostQ.w), 1.0f, 1e-6f);
}

TEST(HumanSetup, RightFingersMirrorTheSharedRecords)
{
    HumanRig rig;
    for (int p = 0; p < HumanRig::kFingerNodes; ++p)
    {
        const Axes& left = rig.skeleton->m_AxesArray[rig.skeleton->m_Node[HumanRig::FingerNode(true, p)].m_AxesId];
        const Axes& right = rig.skeleton->m_AxesArray[rig.skeleton->m_Node[HumanRig::FingerNode(false, p)].m_AxesId];
        // Mirroring leaves the limits alone; of the record's values it changes only the signs and
        // the offset rotation.
        EXPECT_EQ(left.m_Limit, right.m_Limit) << p;
        EXPECT_EQ(right.m_Sgn, left.m_Sgn * float3(-1.0f, 1.0f, -1.0f)) << p;
        EXPECT_EQ(left.m_Type, right.m_Type);
    }
    // Proximal and intermediate point at the next phalanx; the distal back at the intermediate.
    const float step = 0.035f;
    const Axes& proximal = rig.skeleton->m_AxesArray[rig.skeleton->m_Node[HumanRig::FingerNode(true, 0)].m_AxesId];
    const Axes& distal = rig.skeleton->m_AxesArray[rig.skeleton->m_Node[HumanRig::FingerNode(true, 2)].m_AxesId];
    EXPECT_NEAR(proximal.m_Length, step, 1e-6f);
    // The factor of -0.75 acts on the vector and again on its length: 0.5625 * 0.035 = 0.0196875.
    EXPECT_NEAR(distal.m_Length, 0.75f * 0.75f * step, 1e-6f);
}

TEST(HumanSetup, CollidersAreConsecutiveOverMappedBones)
{
    // Neck and shoulder leave gaps between mapped bones, so an index that merely copied the bone
    // number would fail.
    HumanRig rig({1.0f, {kHumanBoneNeck, kHumanBoneLeftShoulder, kHumanBoneJaw}});
    const Human& human = *rig.human;
    int32_t next = 0;
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        if (human.m_HumanBoneIndex[bone] == -1)
            EXPECT_EQ(human.m_ColliderIndex[bone], -1) << bone;
        else
            EXPECT_EQ(human.m_ColliderIndex[bone], next++) << bone;
    }
    // The mapped bones use up the allocated records exactly, with none left over.
    EXPECT_EQ(uint32_t(next), human.m_ColliderArray.count);

    const SkeletonPose& g = *rig.referenceGlobal;
    const float shW = Length(g.m_X[rig.Node(kHumanBoneLeftUpperArm)].t - g.m_X[rig.Node(kHumanBoneRightUpperArm)].t);
    const float hipW = Length(g.m_X[rig.Node(kHumanBoneLeftUpperLeg)].t - g.m_X[rig.Node(kHumanBoneRightUpperLeg)].t);
    const human::Collider& hips = human.m_ColliderArray[uint32_t(human.m_ColliderIndex[kHumanBoneHips])];
    EXPECT_EQ(hips.m_Type, 1u);
    // The hips row writes this zero itself instead of keeping the allocated value.
    EXPECT_EQ(hips.m_X.t.x, 0.0f);
    EXPECT_NEAR(hips.m_X.s.z, 1.5f * hipW, 1e-6f);
    const human::Collider& foot = human.m_ColliderArray[uint32_t(human.m_ColliderIndex[kHumanBoneLeftFoot])];
    EXPECT_NEAR(foot.m_X.s.x, 0.1f, 1e-6f);
    // Half the foot length of 0.1, which comes from the ankle's height.
    EXPECT_NEAR(foot.m_X.t.x, 0.05f, 1e-6f);
    EXPECT_NEAR(foot.m_X.s.y, 0.85f * shW, 1e-6f);
    // The y centre follows the collider's own y size, which makes it -0.2125 shoulder widths.
    EXPECT_NEAR(foot.m_X.t.y, -0.25f * 0.85f * shW, 1e-6f);
    EXPECT_EQ(foot.m_MinLimitX, -45.0f);
    EXPECT_EQ(foot.m_MaxLimitZ, 50.0f);
    const human::Collider& head = human.m_ColliderArray[uint32_t(human.m_ColliderIndex[kHumanBoneHead])];
    EXPECT_NEAR(head.m_X.s.x, 0.6f * shW, 1e-6f);
    EXPECT_NEAR(head.m_X.t.y, 0.2f * 0.6f * shW, 1e-6f);
    const human::Collider& rightForearm = human.m_ColliderArray[uint32_t(human.m_ColliderIndex[kHumanBoneRightLowerArm])];
    EXPECT_EQ(rightForearm.m_YMotionType, 1u);
    // The right forearm bends from 0 to 130, where the left row has -130 to 0.
    EXPECT_EQ(rightForearm.m_MaxLimitX, 130.0f);
    // Shoulders and eyes keep the allocated limits.
    const human::Collider& eye = human.m_ColliderArray[uint32_t(human.m_ColliderIndex[kHumanBoneLeftEye])];
    EXPECT_EQ(eye.m_Type, 0u);
    EXPECT_EQ(eye.m_MinLimitX, human::Collider().m_MinLimitX);
    // The eye row sets only the x size, so y must still have its default.
    EXPECT_EQ(eye.m_X.s.y, human::Collider().m_X.s.y);
}
