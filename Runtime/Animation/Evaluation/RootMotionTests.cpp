/*
 * Runs the root motion steps on a small humanoid rig and compares the results with numbers worked
 * out by hand. A case sets inputs through the rig's references, calls one step, and reads the
 * results back from the same records. Most tests loop over a table and build a new rig per row,
 * because the steps write pivot and foot state into the memory that the next call would read. The
 * foot goal tests do not run the pivot step first, so their speed limits come from the foot speeds
 * alone.
 */
#include "Runtime/Animation/Evaluation/RootMotion.h"

#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluationTestSupport.h"
#include "Runtime/Animation/Evaluation/ValueArrayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void ExpectFloat3Near(const float3& a, const float3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A quaternion holds the sine and cosine of half the angle, hence the 0.5.
float4 TurnAboutY(float angle)
{
    return float4(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f));
}

// Taking the magnitude of w makes q and -q read as the same turn. The result lies between 0 and pi
// and has no sign, so the direction of a turn is not checked.
float AngleOf(const float4& q)
{
    return 2.0f * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), std::fabs(q.w));
}

// A humanoid's records bound with a motion output, for the root motion steps.
struct RootMotionRig
{
    // Members are built in the order they are declared: the records need the avatar constant and
    // the value constant, and the references below bind into the records and the rig. Moving a
    // member above what it uses would bind it to something not yet built.
    HumanoidAvatarFixture humanoid;
    BlobAllocator arena;
    ValueArrayConstant* values = MakeValueConstant(arena, {kValueTypeFloat});
    AvatarRecords records{*humanoid.constant, true, values, true};
    AvatarInput& input = *records.input;
    AvatarMemory& memory = *records.memory;
    MotionOutput& motion = *records.workspace->m_MotionOutput;
    HumanPose& pose = *records.workspace->m_HumanPose;
    Human& human = *humanoid.rig.human;

    void Pivot() { EvaluateRootMotionPivot(*humanoid.constant, input, memory, *records.output, *records.workspace); }
    void FootGoal(bool left)
    {
        ComputeFootGoal(left, *humanoid.constant, input, memory, *records.output, *records.workspace);
    }
};
} // namespace

TEST(FeetPivot, WeightPivotAndCorrectionByCase)
{
    // In the two rows where the left foot moves, it covers 0.3 in 0.1 s while the right is still,
    // so the raw weight is 1. With a pivot weight of 1 the pivot lands on the right foot at (-0.1,
    // 0, 0.2); with 0 the weight stays 0.5 and the pivot is the midpoint.
    const struct
    {
        const char* name;
        bool firstEval;
        float feetPivotWeight, feetPivotActive;
        float3 leftFootDelta;
        float pivotWeight;
        float3 pivot, velocity;
    } cases[] = {
        // Both feet still: the midpoint, and the root moved so the old pivot stays put.
        {"feet still", false, 1.0f, 1.0f, float3(), 0.5f, float3(0.0f, 0.0f, 0.1f), float3(5.0f, 0.0f, 4.0f)},
        {"pivot factor 0", false, 0.0f, 1.0f, float3(0.3f, 0.0f, 0.0f), 0.5f, float3(0.0f, 0.0f, 0.1f),
         float3(0.0f, 0.0f, 1.0f)},
        // A moving left foot puts the pivot on the right foot, but nothing is corrected.
        {"pivot inactive", false, 1.0f, 0.0f, float3(0.3f, 0.0f, 0.0f), 1.0f, float3(-0.1f, 0.0f, 0.2f),
         float3(0.0f, 0.0f, 1.0f)},
        {"first step", true, 1.0f, 1.0f, float3(), 0.5f, float3(0.0f, 0.0f, 0.1f), float3(0.0f, 0.0f, 1.0f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new rig per row, since Pivot overwrites the pivot, its weight and the velocity.
        RootMotionRig rig;
        rig.memory.m_FirstEval = c.firstEval;
        // In the row with still feet, the step of 0.1 along z puts the feet at (0.1, 0, 0.1) and
        // (-0.1, 0, 0.3), with their midpoint at (0, 0, 0.2). The old pivot is (0.5, 0, 0.3) away
        // from that, so the delta grows from (0, 0, 0.1) to (0.5, 0, 0.4), which over 0.1 s is the
        // velocity (5, 0, 4).
        rig.memory.m_Pivot = float3(0.5f, 0.0f, 0.5f);
        rig.input.m_FeetPivotActive = c.feetPivotActive;
        rig.motion.m_DeltaTime = 0.1f;
        rig.motion.m_Velocity = float3(0.0f, 0.0f, 1.0f);
        rig.motion.m_FeetPivotWeight = c.feetPivotWeight;
        rig.motion.m_LeftFootDeltaX.t = c.leftFootDelta;
        rig.pose.m_GoalArray[kLeftFootGoal].m_X.t = float3(0.1f, 0.0f, 0.0f);
        rig.pose.m_GoalArray[kRightFootGoal].m_X.t = float3(-0.1f, 0.0f, 0.2f);
        rig.Pivot();
        EXPECT_FLOAT_EQ(rig.memory.m_PivotWeight, c.pivotWeight);
        ExpectFloat3Near(rig.memory.m_Pivot, c.pivot);
        ExpectFloat3Near(rig.motion.m_Velocity, c.velocity);
        // The avatar X this step leads to, the delta scaled by the human.
        ExpectFloat3Near(rig.records.output->m_RootMotionX.t, c.velocity * (0.1f * rig.human.m_Scale));
    }
}

// The left foot has a delta of 0.3, which divided by no time would give an infinite speed. Both
// speeds are taken as 0 instead, the raw weight falls back to 0.5, and the full pivot weight
// leaves it there.
TEST(FeetPivot, AZeroDeltaTimeGivesEvenWeightAndNoVelocity)
{
    RootMotionRig rig;
    rig.memory.m_FirstEval = false;
    rig.memory.m_Pivot = float3(0.5f, 0.0f, 0.5f);
    rig.motion.m_FeetPivotWeight = 1.0f;
    rig.motion.m_LeftFootDeltaX.t = float3(0.3f, 0.0f, 0.0f);
    rig.Pivot();
    EXPECT_EQ(rig.memory.m_PivotWeight, 0.5f);
    EXPECT_EQ(rig.motion.m_Velocity, float3());
}

TEST(IntegrateRootMotion, MovesTheAvatarInItsOwnFrameAndScalesAHumansStep)
{
    BlobAllocator arena;
    const AvatarConstant* generic = BuildTestGenericConstant(arena);
    HumanoidAvatarFixture humanoid;
    // Differs from 1 so that the humanoid's step can be told from the generic avatar's, which has
    // no human scale.
    humanoid.rig.human->m_Scale = 1.5f;
    ValueArrayConstant* values = MakeValueConstant(arena, {kValueTypeFloat});
    for (const AvatarConstant* constant : {generic, static_cast<const AvatarConstant*>(humanoid.constant)})
    {
        const float scale = constant == generic ? 1.0f : 1.5f;
        AvatarRecords records(*constant, true, values, true);
        MotionOutput& motion = *records.workspace->m_MotionOutput;
        motion.m_DeltaTime = 0.5f;
        motion.m_Velocity = float3(0.0f, 0.0f, 1.0f);
        motion.m_AngularVelocity = float3(0.0f, 1.0f, 0.0f);
        AvatarMemory& memory = *records.memory;
        memory.m_AvatarX.t = float3(1.0f, 0.0f, 0.0f);
        // A quarter turn about y points the avatar's forward z along world x, so the step has to
        // show up in x.
        memory.m_AvatarX.q = TurnAboutY(float(M_PI_2));
        memory.m_AvatarX.s = float3(2.0f, 2.0f, 2.0f);
        IntegrateRootMotion(*constant, *records.input, *records.workspace, memory);
        // The velocity of 1 over 0.5 s moves 0.5, and the avatar's own scale of 2 doubles it. The
        // generic avatar ends at x = 2, and the humanoid, with its extra 1.5, at x = 2.5.
        ExpectFloat3Near(memory.m_AvatarX.t, float3(1.0f + 2.0f * 0.5f * scale, 0.0f, 0.0f));
        EXPECT_NEAR(AngleOf(memory.m_AvatarX.q), float(M_PI_2) + 0.5f, 1e-4f);
        ExpectFloat3Near(memory.m_AvatarX.s, float3(2.0f, 2.0f, 2.0f));
    }
}

TEST(FootGoal, LinearStabilisationLimitsTheFootSpeed)
{
    // Each row covers one step of 0.1 s. In the last one, 0.5 in 0.1 s is a speed of 5, the limit
    // of 2 is doubled to 4, and the foot gets 0.4 of the way. The 0.1 row sits exactly on the
    // bound, which still counts as holding.
    const struct
    {
        float footSpeed, goalDistance, expectedDistance;
    } cases[] = {
        {0.05f, 0.06f, 0.0f},  {0.1f, 0.06f, 0.0f},  // at or below 0.1 the foot is held
        {0.5f, 0.06f, 0.05f},                         // 0.6/s slowed to 0.5/s
        {0.8f, 0.06f, 0.06f},                         // slower than the limit: unchanged
        {2.0f, 0.5f, 0.4f},                           // a limit above 1 is doubled
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.footSpeed);
        RootMotionRig rig;
        rig.memory.m_FirstEval = false;
        rig.input.m_StabilizeFeet = true;
        rig.input.m_DeltaTime = 0.1f;
        rig.motion.m_RightFootSpeedT = c.footSpeed;
        // The start and the goal share x = 0.2 and differ only in z, so the expected distance can
        // be read straight from z while x shows that nothing drifts sideways.
        rig.memory.m_RightFootX.t = float3(0.2f, 0.0f, 0.0f);
        HumanGoal& goal = rig.pose.m_GoalArray[kRightFootGoal];
        goal.m_X.t = float3(0.2f, 0.0f, c.goalDistance);
        rig.FootGoal(false);
        ExpectFloat3Near(goal.m_X.t, float3(0.2f, 0.0f, c.expectedDistance));
        // Exact equality holds because no feet spacing is added here; the foot is stored before
        // any spread is applied to the goal.
        EXPECT_EQ(rig.memory.m_RightFootX.t, goal.m_X.t);
        EXPECT_TRUE(goal.m_WeightT == 1.0f && goal.m_WeightR == 1.0f);
    }
}

TEST(FootGoal, AngularStabilisationLimitsTheFootTurn)
{
    // Over 0.1 s, 0.05 rad is 0.5 rad/s and passes under a limit of 1, while 0.2 rad is 2 rad/s
    // and is cut to 0.1. In the last row 5 rad/s meets a limit of 2 doubled to 4, which leaves
    // 0.4.
    const struct
    {
        float turnSpeed, goalAngle, expectedAngle;
    } cases[] = {
        {0.17453292f, 0.1f, 0.0f}, // ten degrees a second or less holds the rotation
        {1.0f, 0.05f, 0.05f},
        {1.0f, 0.2f, 0.1f},
        {2.0f, 0.5f, 0.4f}, // above a hundred degrees a second the limit is doubled
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.turnSpeed);
        RootMotionRig rig;
        rig.memory.m_FirstEval = false;
        rig.input.m_StabilizeFeet = true;
        rig.input.m_DeltaTime = 0.1f;
        rig.motion.m_LeftFootSpeedQ = c.turnSpeed;
        HumanGoal& goal = rig.pose.m_GoalArray[kLeftFootGoal];
        // The remembered foot has no rotation, so this angle is the whole turn the step has to
        // limit.
        goal.m_X.q = TurnAboutY(c.goalAngle);
        rig.FootGoal(true);
        EXPECT_NEAR(AngleOf(goal.m_X.q), c.expectedAngle, 1e-4f);
        EXPECT_EQ(rig.memory.m_LeftFootX.q, goal.m_X.q);
    }
}

TEST(FootGoal, StabilisationWaitsForTheFirstStepAndAPausedFrameKeepsTheFoot)
{
    {
        RootMotionRig rig;
        rig.input.m_StabilizeFeet = true;
        rig.input.m_DeltaTime = 0.1f;
        rig.pose.m_GoalArray[kLeftFootGoal].m_X.t = float3(0.0f, 0.0f, 0.3f);
        rig.FootGoal(true);
        // The foot speed is not set, so a limit applied on this step would have held the foot at
        // its remembered place instead of letting the goal through.
        EXPECT_EQ(rig.pose.m_GoalArray[kLeftFootGoal].m_X.t, float3(0.0f, 0.0f, 0.3f));
    }
    {
        // No speed can be measured over no time: the goal stays where the last IK step left it.
        RootMotionRig rig;
        rig.memory.m_FirstEval = false;
        rig.input.m_StabilizeFeet = true;
        rig.input.m_DeltaTime = 0.0f;
        // A speed well above the holding bound, so the foot staying put has to come from the zero
        // delta time and not from a small limit.
        rig.motion.m_LeftFootSpeedT = 3.0f;
        rig.memory.m_LeftFootX.t = float3(0.1f, 0.0f, 0.2f);
        rig.memory.m_AvatarX.t = float3(1.0f, 0.0f, 0.0f); // the body moved too
        rig.pose.m_GoalArray[kLeftFootGoal].m_X.t = float3(0.0f, 0.0f, 0.3f);
        rig.FootGoal(true);
        EXPECT_EQ(rig.pose.m_GoalArray[kLeftFootGoal].m_X, rig.memory.m_LeftFootX);
        EXPECT_EQ(rig.memory.m_LeftFootX.t, float3(0.1f, 0.0f, 0.2f));
        EXPECT_EQ(rig.pose.m_GoalArray[kLeftFootGoal].m_WeightT, 1.0f);
    }
}

TEST(FootGoal, FeetSpacingSpreadsSidewaysAndNeverChangesHeight)
{
    // The value is pi / 2, a quarter turn: about y it carries the z axis, along which the spacing
    // is applied, onto x.
    const float halfTurn = float(M_PI_2);
    const struct
    {
        bool left;
        float4 rotation;
        float avatarScaleX;
        float3 expectedOffset;
    } cases[] = {
        {false, TurnAboutY(halfTurn), 1.0f, float3(0.2f, 0.0f, 0.0f)},
        {true, TurnAboutY(halfTurn), 1.0f, float3(-0.2f, 0.0f, 0.0f)},
        {false, TurnAboutY(halfTurn), 3.0f, float3(0.6f, 0.0f, 0.0f)},
        {false, QuatIdentity(), 1.0f, float3(0.0f, 0.0f, 0.2f)},
        // Pitched so the spacing points down: height is still kept.
        {false, float4(std::sin(halfTurn * 0.5f), 0.0f, 0.0f, std::cos(halfTurn * 0.5f)), 1.0f, float3()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.avatarScaleX);
        RootMotionRig rig;
        // The spacing of 0.1 times the human scale of 2 moves each foot by 0.2, towards negative z
        // of the goal's frame for the left foot. An avatar x scale of 3 makes that 0.6.
        rig.human.m_FeetSpacing = 0.1f;
        rig.human.m_Scale = 2.0f;
        // The y scale of 5 would stand out at once if the offset ever reached the height.
        rig.memory.m_AvatarX.s = float3(c.avatarScaleX, 5.0f, 1.0f);
        HumanGoal& goal = rig.pose.m_GoalArray[c.left ? kLeftFootGoal : kRightFootGoal];
        // A start away from zero in all three axes shows that the offset is added to the goal and
        // does not replace it.
        const float3 start(0.3f, 0.7f, -0.2f);
        goal.m_X.t = start;
        goal.m_X.q = c.rotation;
        rig.FootGoal(c.left);
        // Compared exactly, since y is not written at all. In the pitched row the whole 0.2 points
        // along y, so nothing is left for x and z.
        EXPECT_EQ(goal.m_X.t.y, start.y);
        ExpectFloat3Near(goal.m_X.t - start, c.expectedOffset);
    }
}
