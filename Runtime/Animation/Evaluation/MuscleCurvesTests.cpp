// The 155 muscle curve names and their lookup by name id, and a clip's human pose from its
// samples: missing curves, loop-pose blending only on looping clips, and the mirror applied before
// the root comes from the motion and the goals are placed under it.
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Evaluation/MuscleCurves.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/MuscleClipTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
// The cases sit at the edges of the table's blocks, where a wrong block size or order shows first.
// Four goals of seven curves each start at 14, so the last one ends at 14 + 4 * 7 - 1 = 41 and the
// body muscles begin at 42; 93 and 94, then 133 and 134, pin the next borders.
TEST(MuscleCurves, NamesFollowTheTableAndTheirIdsFindTheirIndex)
{
    BuildMuscleCurveTable();
    struct Case
    {
        int index;
        const char* name;
    } cases[] = {{0, "MotionT.x"},        {6, "MotionQ.w"},
                 {7, "RootT.x"},          {13, "RootQ.w"},
                 {14, "LeftFootT.x"},     {20, "LeftFootQ.w"},
                 {41, "RightHandQ.w"},    {42, "Spine Front-Back"},
                 {93, "Right Hand In-Out"}, {94, "LeftHand.Thumb.1 Stretched"},
                 {99, "LeftHand.Index.Spread"}, {133, "RightHand.Little.3 Stretched"},
                 {134, "SpineTDOF.x"},    {154, "RightShoulderTDOF.z"}};
    for (const Case& k : cases)
    {
        EXPECT_EQ(std::string(GetMuscleCurveName(k.index)), k.name) << k.index;
        EXPECT_EQ(GetMuscleCurveIndex(ComputeCRC32OfString(k.name)), k.index) << k.name;
    }
    // A well-formed name outside the table and the id 0 both have to miss. Index 0 is a real
    // curve, so a miss has to come back as -1.
    EXPECT_EQ(GetMuscleCurveIndex(ComputeCRC32OfString("GravityWeight")), -1);
    EXPECT_EQ(GetMuscleCurveIndex(0), -1);
    EXPECT_STREQ(GetMuscleCurveName(155), "");
    // Curves are found by the hash of their name alone, so two names with the same CRC-32 would
    // hide one another. A set of 155 distinct ids proves there is no such pair, and the loop
    // proves the round trip from index to name to id and back.
    std::set<uint32_t> ids;
    for (int i = 0; i < kMuscleCurveCount; ++i)
    {
        ids.insert(ComputeCRC32OfString(GetMuscleCurveName(i)));
        EXPECT_EQ(GetMuscleCurveIndex(ComputeCRC32OfString(GetMuscleCurveName(i))), i);
    }
    EXPECT_EQ(ids.size(), size_t(kMuscleCurveCount));
}

// A humanoid clip: the root at slots 0-6, the left foot goal at 7-13, body muscle 0 at 14, the
// left thumb's first muscle at 15 and the spine's translation x at 16.
struct PoseClip
{
    MuscleClipHolder holder;
    // Points into the holder's allocator, so it is valid for as long as the holder lives.
    ClipMuscleConstant* c = nullptr;
    PoseClip()
    {
        holder.allocator.Reserve(8192);
        c = new (holder.allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
        // Slot 0 is a real slot, so an unmapped curve needs -1. This has to come before the
        // mappings below, which it would otherwise erase.
        for (int i = 0; i < kClipMuscleIndexCount; ++i)
            c->m_IndexArray[i] = -1;
        for (int k = 0; k < 7; ++k)
        {
            // Curve 7 + k is the root and 14 + k the left foot goal, so RootQ.w (curve 13) reads
            // slot 6 and LeftFootQ.w (curve 20) reads slot 13.
            c->m_IndexArray[7 + k] = k;
            c->m_IndexArray[14 + k] = 7 + k;
        }
        c->m_IndexArray[42] = 14;
        c->m_IndexArray[94] = 15;
        c->m_IndexArray[134] = 16;
        // One pair per slot, 17 in all, the first number being the start value. The ones in slots
        // 6 and 13 are the w of the two rotations. The start values at 7, 14, 15 and 16 differ
        // from the samples the tests pass in, so a result shows which source it was read from.
        FillBlob<ValueDelta>(holder.allocator, c->m_ValueArrayDelta,
                             {{0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}, {0.1f, 0}, {0, 0}, {0, 0}, {0, 0},
                              {0, 0}, {0, 0}, {1, 1}, {0.25f, 0}, {0.5f, 0}, {0.75f, 0}});
        c->m_StartTime = 0.0f;
        c->m_StopTime = 1.0f;
        HumanPoseReset(c->m_DeltaPose);
        // Muscle 0 is the one the loop-pose test reads: it expects the blend weight times this 0.4
        // on top of the sample.
        c->m_DeltaPose.m_DoFArray[0] = 0.4f;
        c->m_DeltaPose.m_DoFArray[1] = 0.8f;
    }
};

TEST(MuscleCurves, PoseFromValuesAndStartValuesReadsTheMappedCurvesAndLeavesTheRestAtZero)
{
    PoseClip clip;
    // Slot 6 holds 2, which makes the root rotation (0, 0, 0, 2), so the check below passes only
    // if the rotation is normalised.
    const std::vector<float> v = {0, 1, 0, 0, 0, 0, 2, 0.2f, 0, 0, 0, 0, 0, 1, 0.3f, 0.6f, 0.9f};
    HumanPose pose;
    HumanPoseReset(pose);
    // Two leftovers from an earlier use of the pose: the goal scale has to survive the call, while
    // the unmapped finger muscle has to be overwritten with 0.
    pose.m_GoalArray[0].m_X.s = float3(2, 2, 2);
    pose.m_LeftHandPose.m_DoFArray[1] = 5.0f;
    ClipHumanPoseFromValues(*clip.c, v.data(), uint32_t(v.size()), pose);
    EXPECT_EQ(pose.m_RootX.t, float3(0, 1, 0));
    EXPECT_EQ(pose.m_RootX.q, float4(0, 0, 0, 1)) << "normalised";
    EXPECT_EQ(pose.m_GoalArray[0].m_X.t, float3(0.2f, 0, 0));
    EXPECT_EQ(pose.m_GoalArray[0].m_X.s, float3(2, 2, 2)) << "goal scales are kept";
    EXPECT_EQ(pose.m_GoalArray[1].m_X.q, float4(0, 0, 0, 1)) << "a missing rotation reads w 1";
    EXPECT_EQ(pose.m_DoFArray[0], 0.3f);
    EXPECT_EQ(pose.m_DoFArray[1], 0.0f);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[0], 0.6f);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[1], 0.0f) << "missing finger curves read 0";
    for (int j = 0; j < HandPose::kDoFCount; ++j)
        EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[j], 0.0f) << j;
    EXPECT_EQ(pose.m_TDoFArray[0], float3(0.9f, 0, 0));

    // The pose is not reset in between, so 0.1 and 0.25 have to replace the 0.2 and 0.3 of the
    // call above.
    ClipHumanPoseFromStartValues(*clip.c, clip.c->m_ValueArrayDelta, pose);
    EXPECT_EQ(pose.m_GoalArray[0].m_X.t, float3(0.1f, 0, 0));
    EXPECT_EQ(pose.m_DoFArray[0], 0.25f);
    // Values shorter than the slots: the slots past them read as missing.
    ClipHumanPoseFromValues(*clip.c, v.data(), 14, pose);
    // With a count of 14 the last readable slot is 13. The vector still holds 0.3 in slot 14 and
    // 0.9 in slot 16, so zeros here prove that the count, not the stored data, decides.
    EXPECT_EQ(pose.m_DoFArray[0], 0.0f);
    EXPECT_EQ(pose.m_TDoFArray[0], float3());
}

TEST(MuscleCurves, LoopPoseOnlyOnLoopingClipsAndTheMirrorComesBeforeTheRootAndGoals)
{
    PoseClip clip;
    const std::vector<float> v = {0, 1, 0, 0, 0, 0, 1, 0.2f, 0.1f, 0, 0, 0, 0, 1, 0.3f, 0, 0};
    MotionOutput motion;
    MotionOutputReset(motion);
    // A shift along x plus a quarter turn about y, so that a goal left in its own frame cannot
    // pass by chance. With scales of 1, the goal (0.2, 0.1, 0) turns to (0, 0.1, -0.2) and lands
    // near (1, 0.1, -0.2).
    motion.m_RootInMotionX.t = float3(1, 0, 0);
    motion.m_RootInMotionX.q = float4(0, 0.70710678f, 0, 0.70710678f);
    ClipTimeInput input;
    input.m_NormalizedTime = 0.5f;

    HumanPose pose;
    // Blending is switched on while loop time is off, so the check below shows that loop time
    // gates the blend.
    clip.c->m_LoopTime = false;
    clip.c->m_LoopBlend = true;
    EvaluateClipHumanPose(*clip.c, input, v.data(), uint32_t(v.size()), motion, pose);
    EXPECT_EQ(pose.m_DoFArray[0], 0.3f) << "no loop time: the delta pose is never applied";
    EXPECT_EQ(pose.m_RootX, motion.m_RootInMotionX);
    const xform goal = XFormMul(motion.m_RootInMotionX, [] {
        xform x;
        x.t = float3(0.2f, 0.1f, 0);
        return x;
    }());
    EXPECT_EQ(pose.m_GoalArray[0].m_X.t, goal.t) << "the goal is placed under the motion's root";

    clip.c->m_LoopTime = true;
    EvaluateClipHumanPose(*clip.c, input, v.data(), uint32_t(v.size()), motion, pose);
    // The normalised time 0.5 is the weight of the delta pose: 0.3 + 0.5 * 0.4 = 0.5.
    EXPECT_NEAR(pose.m_DoFArray[0], 0.3f + 0.5f * 0.4f, 1e-6f) << "half the delta at half the cycle";

    // Mirrored: the muscles and goals are mirrored from the clip's values, then the root is the
    // motion's as it is, and the goals are composed with it.
    clip.c->m_LoopTime = false;
    // Loop time is off again, so the expected pose can be built from the raw samples and the
    // mirror alone.
    input.m_MirrorFlag = true;
    HumanPose expected;
    HumanPoseReset(expected);
    ClipHumanPoseFromValues(*clip.c, v.data(), uint32_t(v.size()), expected);
    HumanPoseMirror(expected);
    EvaluateClipHumanPose(*clip.c, input, v.data(), uint32_t(v.size()), motion, pose);
    EXPECT_EQ(pose.m_RootX, motion.m_RootInMotionX);
    // Both sides go through the same XFormMul with the same inputs, which is why exact equality
    // can be asked for. Mirroring after the composition would put the goals elsewhere.
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        EXPECT_EQ(pose.m_GoalArray[g].m_X, XFormMul(motion.m_RootInMotionX, expected.m_GoalArray[g].m_X)) << g;
    EXPECT_EQ(pose.m_DoFArray[0], expected.m_DoFArray[0]);
    EXPECT_NE(pose.m_GoalArray[1].m_X.t, goal.t) << "the left goal went to the right";
}

TEST(MuscleCurves, ClipCurveCountAddsStreamedDenseAndConstantCurves)
{
    MuscleClipHolder holder;
    BuildMuscleClip(holder, 4);
    // This sum is made up of one kind of curve; the larger clip below is what shows the kinds
    // being added together.
    EXPECT_EQ(GetClipCurveCount(*holder.clip->m_Clip), 3u) << "constant curves only";
    MuscleClipHolder all;
    BuildMuscleClip(all, 7);
    EXPECT_EQ(GetClipCurveCount(*all.clip->m_Clip), 6u);
}
} // namespace
