/*
 * Checks the records an avatar evaluation runs on and the steps that work on them. Records made
 * over generic and humanoid avatar constants are examined for which parts exist, what values they
 * start with and whether their blocks go back to the counting allocator. The later tests run
 * retarget, goal solving and the skeleton pose write on such records, marking transforms
 * beforehand so that an overwritten node differs from one left alone. Constants built in an arena
 * stay outside the block count, so a count of zero speaks for the records alone.
 */
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"

#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluationTestSupport.h"
#include "Runtime/Animation/Evaluation/ValueArrayTestSupport.h"
#include "Runtime/Animation/Human/HumanIK.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace
{
const xform kIdentityX;

// Gives a transform that is recognisable by its f: MarkedX(3) has the translation (3, -3, 6). Even
// f = 0 differs from identity, because the y and z parts of the rotation do not depend on f. Equal
// arguments give equal results, so a test can rebuild the expected value instead of storing it.
xform MarkedX(float f)
{
    xform x;
    x.t = float3(f, -f, 2.0f * f);
    x.q = Normalize(float4(0.1f * f, 0.2f, -0.3f, 1.0f));
    return x;
}
} // namespace

// The constant comes from the arena and the three records from the counting allocator, so the
// final count of zero covers just the records. Fields whose starting value is not zero, such as a
// target index of -1 or a pivot weight of 0.5, are the ones a plain zero fill would get wrong.
TEST(AvatarRecords, CreationDefaults)
{
    AvatarEvaluationAllocator allocator;
    BlobAllocator arena;
    const AvatarConstant* constant = BuildTestGenericConstant(arena);
    AvatarInput* input = CreateAvatarInput(allocator);
    EXPECT_EQ(input->m_DeltaTime, 0.0f);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_TargetTime, 1.0f);
    EXPECT_EQ(input->m_FeetPivotActive, 1.0f);
    EXPECT_FALSE(input->m_StabilizeFeet || input->m_LayersAffectMassCenter || input->m_BlendLinearVelocity);

    AvatarMemory* memory = CreateAvatarMemory(*constant, allocator);
    EXPECT_EQ(memory->m_AvatarX, kIdentityX);
    EXPECT_EQ(memory->m_LeftFootX, kIdentityX);
    EXPECT_EQ(memory->m_RightFootX, kIdentityX);
    EXPECT_EQ(memory->m_Pivot, float3());
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    // The flag starts set and stays so until ClearFirstEval sees a delta other than zero.
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);

    AvatarOutput* output = CreateAvatarOutput(*constant, allocator);
    EXPECT_EQ(output->m_RootMotionX, kIdentityX);
    EXPECT_FALSE(output->m_ComputeHints || output->m_IKActive || output->m_WritePending);

    DestroyAvatarOutput(output, allocator);
    DestroyAvatarMemory(memory, allocator);
    DestroyAvatarInput(input, allocator);
    EXPECT_EQ(allocator.live, 0);
}

// Which poses exist follows from three facts: whether the avatar has a skeleton, whether it has a
// human, and whether a transform hierarchy is present. Callers must therefore test these pointers
// for null instead of assuming that a workspace is complete.
TEST(AvatarRecords, PosesExistByAvatarKindAndHierarchy)
{
    BlobAllocator arena;
    HumanoidAvatarFixture humanoid;
    const AvatarConstant* generic = BuildTestGenericConstant(arena);
    const AvatarConstant* empty = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), arena);
    // A human whose avatar has no skeleton: human poses, but nothing to write them into.
    const AvatarConstant* humanNoSkeleton =
        CreateAvatarConstant(nullptr, nullptr, nullptr, humanoid.rig.human, nullptr, -1, xform(), humanoid.rig.arena);
    // The avatar pose needs an avatar skeleton, and the matrix pose also needs the hierarchy to be
    // absent. The workspace's human poses need only a human, while the output's skeleton poses
    // need both a human and an avatar skeleton. The last row separates these rules: it has human
    // poses but none of the others.
    const struct
    {
        const char* name;
        const AvatarConstant* constant;
        bool hierarchy;
        bool avatarPose, matrixPose, humanPoses, outputPoses;
    } cases[] = {
        {"humanoid, hierarchy", humanoid.constant, true, true, false, true, true},
        {"humanoid, optimized", humanoid.constant, false, true, true, true, true},
        {"generic, hierarchy", generic, true, false, false, false, false},
        {"generic, optimized", generic, false, true, true, false, false},
        {"no skeleton", empty, false, false, false, false, false},
        {"human without avatar skeleton", humanNoSkeleton, true, false, false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh allocator for each case keeps a block left over in one row from being counted in
        // the next.
        AvatarEvaluationAllocator allocator;
        AvatarWorkspace* workspace = CreateAvatarWorkspace(*c.constant, c.hierarchy, allocator);
        AvatarOutput* output = CreateAvatarOutput(*c.constant, allocator);
        EXPECT_EQ(workspace->m_AvatarPose != nullptr, c.avatarPose);
        EXPECT_EQ(workspace->m_AvatarMatrixPose != nullptr, c.matrixPose);
        EXPECT_EQ(workspace->m_HumanPose != nullptr, c.humanPoses);
        EXPECT_EQ(workspace->m_BaseHumanPose != nullptr, c.humanPoses);
        EXPECT_EQ(output->m_HumanSkeletonPose != nullptr, c.outputPoses);
        EXPECT_EQ(output->m_HumanSkeletonPoseA != nullptr, c.outputPoses);
        EXPECT_EQ(output->m_HumanSkeletonPoseB != nullptr, c.outputPoses);
        // Creation leaves these three null for both avatar kinds; they appear when
        // BindAvatarWorkspace is given a value constant.
        EXPECT_TRUE(workspace->m_EvaluatedValues == nullptr && workspace->m_ValuesMask == nullptr &&
                    workspace->m_MotionOutput == nullptr);
        // The matrix pose is null in the other cases, so its contents can be read only here. The
        // first matrix must start with the unit axes, not with zeros.
        if (c.matrixPose)
        {
            const float4x4& m = workspace->m_AvatarMatrixPose->m_X[0];
            EXPECT_TRUE(m.m0 == float4(1, 0, 0, 0) && m.m1 == float4(0, 1, 0, 0) && m.m2 == float4(0, 0, 1, 0));
        }
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        EXPECT_EQ(allocator.live, 0);
    }
}

// Binding adds the parts that depend on a controller's values, and unbinding removes exactly
// those. The poses belong to the avatar and live from create to destroy, so a pointer to one
// survives a rebind.
TEST(AvatarRecords, BindMakesValuesAndAResetMotionOutputAndUnbindGivesThemBack)
{
    BlobAllocator arena;
    const AvatarConstant* generic = BuildTestGenericConstant(arena);
    AvatarEvaluationAllocator allocator;
    ValueArrayConstant* values = MakeValueConstant(arena, {kValueTypePosition, kValueTypeFloat, kValueTypeBool});
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*generic, false, allocator);
    // The baseline holds the workspace and its poses, which lets the count after the unbind show
    // that nothing more and nothing less was given back.
    const int afterCreate = allocator.live;

    BindAvatarWorkspace(*workspace, true, *values, allocator);
    ASSERT_NE(workspace->m_MotionOutput, nullptr);
    // The allocator aligns a block only as far as it is asked to, so the request for the motion
    // output has to carry the 16-byte alignment itself.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(workspace->m_MotionOutput) % 16, 0u);
    EXPECT_EQ(workspace->m_MotionOutput->m_MotionX, kIdentityX);
    EXPECT_EQ(workspace->m_MotionOutput->m_DeltaTime, 0.0f);
    ASSERT_NE(workspace->m_EvaluatedValues, nullptr);
    // The value constant lists one position, one float and one bool, so each typed array holds a
    // single element.
    EXPECT_EQ(workspace->m_EvaluatedValues->m_PositionValues.count, 1u);
    EXPECT_EQ(workspace->m_EvaluatedValues->m_FloatValues.count, 1u);
    EXPECT_NE(workspace->m_ValuesMask, nullptr);

    // A rebind to another controller leaves the poses alone.
    SkeletonPose* pose = workspace->m_AvatarPose;
    UnbindAvatarWorkspace(*workspace, allocator);
    EXPECT_EQ(allocator.live, afterCreate);
    EXPECT_TRUE(workspace->m_EvaluatedValues == nullptr && workspace->m_ValuesMask == nullptr &&
                workspace->m_MotionOutput == nullptr);
    // Binding again without motion output must leave the pointer null, not bring back the one that
    // was freed.
    BindAvatarWorkspace(*workspace, false, *values, allocator);
    EXPECT_EQ(workspace->m_MotionOutput, nullptr);
    EXPECT_EQ(workspace->m_AvatarPose, pose);

    // The workspace is still bound here, so destroying it must also release the values and the
    // mask for the count to reach zero. Destroying null is allowed and leaves the count unchanged.
    DestroyAvatarWorkspace(workspace, allocator);
    DestroyAvatarWorkspace(nullptr, allocator);
    DestroyAvatarOutput(nullptr, allocator);
    EXPECT_EQ(allocator.live, 0);
}

// Skeleton and human are allocated by the caller and are only referred to by the constant.
// Destroying the constant must leave both in place, which the count shows by returning to the
// caller's blocks and not to zero.
TEST(AvatarRecords, DestroyAvatarConstantFreesItsIndexArraysAndItself)
{
    AvatarEvaluationAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(2, 0, allocator);
    skeleton->m_Node[1].m_ParentId = 0;
    // The human is built in place in a block of the same allocator, so that freeing it together
    // with the constant would show up in the count.
    Human* human = new (allocator.Allocate(sizeof(Human), alignof(Human))) Human();
    human->m_Skeleton.Set(skeleton);
    const int callerBlocks = allocator.live;
    AvatarConstant* constant = CreateAvatarConstant(skeleton, nullptr, nullptr, human, nullptr, -1, xform(), allocator);
    // Three blocks are the constant itself and its index arrays. An array added to the constant
    // changes this number and needs a matching release in DestroyAvatarConstant.
    EXPECT_EQ(allocator.live - callerBlocks, 3);
    DestroyAvatarConstant(constant, allocator);
    DestroyAvatarConstant(nullptr, allocator);
    EXPECT_EQ(allocator.live, callerBlocks);
}

// Values and mask exist for each combination, and motion output follows the root motion flag
// alone. A base pose needs a human and the no-base-pose flag to be off, so human = true with
// noBasePose = true gives a human pose without a base pose.
TEST(EvaluationOutputRecord, PartsFollowTheFlags)
{
    AvatarEvaluationAllocator allocator;
    BlobAllocator arena;
    ValueArrayConstant* values = MakeValueConstant(arena, {kValueTypeFloat});
    const struct
    {
        bool rootMotion, human, noBasePose;
        bool motion, humanPose, basePose;
    } cases[] = {
        {false, false, false, false, false, false}, {true, false, false, true, false, false},
        {false, true, false, true, true, true},     {false, true, true, true, true, false},
        {true, true, true, true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rootMotion << c.human << c.noBasePose);
        EvaluationOutput* output = CreateEvaluationOutput(*values, c.rootMotion, c.human, c.noBasePose, allocator);
        EXPECT_TRUE(output->m_Values != nullptr && output->m_Mask != nullptr);
        EXPECT_EQ(output->m_MotionOutput != nullptr, c.motion);
        EXPECT_EQ(output->m_HumanPose != nullptr, c.humanPose);
        EXPECT_EQ(output->m_BaseHumanPose != nullptr, c.basePose);
        DestroyEvaluationOutput(output, allocator);
        EXPECT_EQ(allocator.live, 0);
    }
}

// The view holds the workspace's own pointers, so evaluating into it fills the workspace directly.
// The mass center flag is read when the view is made, so a view built before the flag changes
// still carries the base pose.
TEST(AvatarRecords, WorkspaceViewLeavesTheBasePoseOutWhenLayersAffectTheMassCenter)
{
    HumanoidAvatarFixture humanoid;
    BlobAllocator arena;
    ValueArrayConstant* values = MakeValueConstant(arena, {kValueTypeFloat});
    AvatarRecords records(*humanoid.constant, true, values, true);
    EvaluationOutput view = AvatarWorkspaceEvaluationView(*records.workspace, *records.input);
    EXPECT_EQ(view.m_Values, records.workspace->m_EvaluatedValues);
    EXPECT_EQ(view.m_MotionOutput, records.workspace->m_MotionOutput);
    EXPECT_EQ(view.m_HumanPose, records.workspace->m_HumanPose);
    EXPECT_EQ(view.m_BaseHumanPose, records.workspace->m_BaseHumanPose);
    records.input->m_LayersAffectMassCenter = true;
    EXPECT_EQ(AvatarWorkspaceEvaluationView(*records.workspace, *records.input).m_BaseHumanPose, nullptr);
}

// Bits are compared because a float comparison would accept -0 where +0 is stored. Each row lists
// x, y, z and w, and goals 0 and 1 share the same rotation.
TEST(HumanGoalRotationOffsets, AreTheStoredBitPatterns)
{
    const uint32_t h = 0x3F3504F7u;
    const uint32_t half = std::bit_cast<uint32_t>(0.5f);
    const uint32_t minusHalf = std::bit_cast<uint32_t>(-0.5f);
    const uint32_t expected[4][4] = {
        {half, minusHalf, half, half}, {half, minusHalf, half, half}, {h, 0, h, 0}, {0, h, 0, h}};
    for (int goal = 0; goal < 4; ++goal)
    {
        const float4 q = HumanGoalRotationOffset(goal);
        EXPECT_EQ(std::bit_cast<uint32_t>(q.x), expected[goal][0]) << goal;
        EXPECT_EQ(std::bit_cast<uint32_t>(q.y), expected[goal][1]) << goal;
        EXPECT_EQ(std::bit_cast<uint32_t>(q.z), expected[goal][2]) << goal;
        EXPECT_EQ(std::bit_cast<uint32_t>(q.w), expected[goal][3]) << goal;
    }
}

// A step of zero time does not count as an evaluation, so the flag outlasts it. Once cleared by a
// delta such as 1/60, the flag is not set again by a later zero.
TEST(ClearFirstEval, OnlyANonZeroDeltaEndsTheFirstEvaluation)
{
    AvatarMemory memory;
    ClearFirstEval(memory, 0.0f);
    EXPECT_TRUE(memory.m_FirstEval);
    ClearFirstEval(memory, 1.0f / 60.0f);
    EXPECT_FALSE(memory.m_FirstEval);
    ClearFirstEval(memory, 0.0f);
    EXPECT_FALSE(memory.m_FirstEval);
}

// With no goal weight set and no hints wanted, the solve still has two effects: the pose's root
// goes into node 0, and both foot goals are stored in the memory. These have to happen on frames
// without IK as well.
TEST(SolveHumanGoals, WithoutAnyRequestOnlyPlacesTheRootAndKeepsTheFeet)
{
    HumanoidAvatarFixture humanoid;
    AvatarRecords records(*humanoid.constant, true, nullptr, false);
    AvatarOutput& output = *records.output;
    HumanPose& pose = *records.workspace->m_HumanPose;
    const uint32_t count = output.m_HumanSkeletonPose->m_Count;
    // The two poses get marks 100 apart, so node 3 is MarkedX(3) in one and MarkedX(103) in the
    // other. A copy between them could not go unnoticed.
    for (uint32_t n = 0; n < count; ++n)
    {
        output.m_HumanSkeletonPose->m_X[n] = MarkedX(float(n));
        output.m_HumanSkeletonPoseA->m_X[n] = MarkedX(100.0f + float(n));
    }
    pose.m_RootX = MarkedX(-7.0f);
    pose.m_GoalArray[kLeftFootGoal].m_X = MarkedX(-1.0f);
    pose.m_GoalArray[kRightFootGoal].m_X = MarkedX(-2.0f);

    SolveHumanGoals(*humanoid.constant, *records.input, *records.workspace, *records.memory, output, false);
    EXPECT_EQ(output.m_HumanSkeletonPose->m_X[0], pose.m_RootX);
    for (uint32_t n = 1; n < count; ++n)
        EXPECT_EQ(output.m_HumanSkeletonPose->m_X[n], MarkedX(float(n))) << n; // no IK solve
    for (uint32_t n = 0; n < count; ++n)
        EXPECT_EQ(output.m_HumanSkeletonPoseA->m_X[n], MarkedX(100.0f + float(n))) << n; // no global pose
    EXPECT_EQ(records.memory->m_LeftFootX, MarkedX(-1.0f));
    EXPECT_EQ(records.memory->m_RightFootX, MarkedX(-2.0f));

    // Computing hints needs the global pose, and the hand hint is the elbow.
    SolveHumanGoals(*humanoid.constant, *records.input, *records.workspace, *records.memory, output, true);
    // The expected global pose is computed separately from the local output and then compared
    // exactly with the one the solve left in pose A.
    SkeletonPose& global = *humanoid.rig.global;
    ComputeGlobalPose(*humanoid.rig.skeleton, *output.m_HumanSkeletonPose, global);
    EXPECT_EQ(output.m_HumanSkeletonPoseA->m_X[5], global.m_X[5]);
    EXPECT_EQ(pose.m_GoalArray[kLeftHandGoal].m_HintT, global.m_X[humanoid.rig.Node(kHumanBoneLeftLowerArm)].t);
}

// A goal is a request for one solve. Its weight is back at zero afterwards, so the caller has to
// set it again to keep the hand on its target.
TEST(SolveHumanGoals, SolvesAGoalAndClearsTheRequestAfterwards)
{
    HumanoidAvatarFixture humanoid;
    AvatarRecords records(*humanoid.constant, true, nullptr, false);
    AvatarOutput& output = *records.output;
    HumanPose& pose = *records.workspace->m_HumanPose;
    // Retargeting first puts a real arm pose into the output for the solver to bend. It has to
    // come before the goal is set, because it clears goal weights.
    RetargetHumanPose(*humanoid.constant, *records.input, *records.workspace, *records.memory, output, true);
    const int32_t hand = humanoid.rig.Node(kHumanBoneLeftHand);
    ComputeGlobalPose(*humanoid.rig.skeleton, *output.m_HumanSkeletonPose, *humanoid.rig.global);
    // The position is copied, since the global pose is overwritten after the solve.
    const float3 start = humanoid.rig.global->m_X[hand].t;

    HumanGoal& goal = pose.m_GoalArray[kLeftHandGoal];
    // The target lies about 0.27 from the starting position, the root of 0.01 + 0.04 + 0.0225.
    // That is far beyond the tolerance of 0.001, so an arm that did not move fails the check.
    goal.m_X.t = start + float3(-0.1f, -0.2f, 0.15f);
    goal.m_WeightT = 1.0f;
    SolveHumanGoals(*humanoid.constant, *records.input, *records.workspace, *records.memory, output, false);
    ComputeGlobalPose(*humanoid.rig.skeleton, *output.m_HumanSkeletonPose, *humanoid.rig.global);
    EXPECT_LT(Length(humanoid.rig.global->m_X[hand].t - goal.m_X.t), 1e-3f);
    EXPECT_EQ(goal.m_WeightT, 0.0f);
}

// Weights that arrive with the pose must not reach the solver, so a caller sets its own goals
// between RetargetHumanPose and SolveHumanGoals. Both values of baseIsFull are run because the
// clearing must not depend on it.
TEST(RetargetHumanPose, DropsTheGoalWeightsAndLookAtTheClipProduced)
{
    HumanoidAvatarFixture humanoid;
    for (bool baseIsFull : {true, false})
    {
        SCOPED_TRACE(baseIsFull);
        AvatarRecords records(*humanoid.constant, true, nullptr, false);
        HumanPose& pose = *records.workspace->m_HumanPose;
        for (int g = 0; g < HumanPose::kGoalCount; ++g)
        {
            HumanGoal& goal = pose.m_GoalArray[g];
            goal.m_WeightT = 0.7f;
            goal.m_WeightR = 0.6f;
            goal.m_HintWeightT = 0.5f;
        }
        pose.m_LookAtWeight = float4(1, 1, 1, 1);
        RetargetHumanPose(*humanoid.constant, *records.input, *records.workspace, *records.memory, *records.output,
                          baseIsFull);
        for (int g = 0; g < HumanPose::kGoalCount; ++g)
        {
            const HumanGoal& goal = pose.m_GoalArray[g];
            EXPECT_TRUE(goal.m_WeightT == 0.0f && goal.m_WeightR == 0.0f && goal.m_HintWeightT == 0.0f) << g;
        }
        EXPECT_EQ(pose.m_LookAtWeight, float4(0, 0, 0, 0));
    }
}

// All three human steps must return early when the avatar has no human. The goal weight serves as
// the probe, since a retarget that ran would have set it to zero.
TEST(RetargetHumanPose, DoesNothingForAGenericAvatar)
{
    BlobAllocator arena;
    const AvatarConstant* generic = BuildTestGenericConstant(arena);
    AvatarRecords records(*generic, false, nullptr, false);
    HumanPose pose;
    HumanPoseInit(pose);
    records.workspace->m_HumanPose = &pose; // even when handed a pose
    pose.m_GoalArray[0].m_WeightT = 1.0f;
    RetargetHumanPose(*generic, *records.input, *records.workspace, *records.memory, *records.output, true);
    SolveHumanGoals(*generic, *records.input, *records.workspace, *records.memory, *records.output, true);
    FinishHumanSkeleton(*generic, *records.input, *records.workspace, *records.memory, *records.output);
    EXPECT_EQ(pose.m_GoalArray[0].m_WeightT, 1.0f);
    // The pose is a local variable and not a block of the allocator. The pointer must be cleared
    // before the records are destroyed, or the workspace would release it as its own.
    records.workspace->m_HumanPose = nullptr;
}

// Translation and rotation are chosen separately for each node: a bound index reads the evaluated
// value, and an unbound one falls back to the avatar's default pose. Node 2 is bound for position
// only and node 3 for rotation only, so both mixtures occur.
TEST(PrepareSkeletonPoseWrite, GenericNodeZeroTakesTheAvatarXAndTheRestComesFromValuesOrDefaults)
{
    BlobAllocator arena;
    const AvatarConstant* generic = BuildTestGenericConstant(arena);
    ValueArrayConstant* values = MakeValueConstant(arena, {kValueTypePosition, kValueTypeQuaternion});
    AvatarRecords records(*generic, false, values, false);
    ValueArray& evaluated = *records.workspace->m_EvaluatedValues;
    evaluated.m_PositionValues[0] = float3(5.0f, 6.0f, 7.0f);
    evaluated.m_QuaternionValues[0] = Normalize(float4(0.0f, 1.0f, 0.0f, 1.0f));
    SkeletonNodeBinding bindings[5];
    bindings[0].m_PositionIndex = 0; // the root is skipped even when bound
    bindings[2].m_PositionIndex = 0;
    bindings[3].m_RotationIndex = 0;
    // This differs from the value (5, 6, 7) bound to node 0, so the check on the root shows which
    // source won.
    records.memory->m_AvatarX = MarkedX(3.0f);
    // Set by hand so that the clearing done by the prepare step can be seen.
    records.output->m_WritePending = true;

    ASSERT_TRUE(PrepareSkeletonPoseWrite(*generic, *records.workspace, *records.memory, *records.output, bindings));
    EXPECT_FALSE(records.output->m_WritePending);
    EXPECT_TRUE(records.memory->m_SkeletonPoseOutputReady);
    const SkeletonPose& pose = *records.workspace->m_AvatarPose;
    const SkeletonPose& defaults = *generic->m_AvatarSkeletonPose;
    EXPECT_EQ(pose.m_X[0], MarkedX(3.0f));
    EXPECT_EQ(pose.m_X[1], defaults.m_X[1]);
    EXPECT_EQ(pose.m_X[2].t, evaluated.m_PositionValues[0]);
    EXPECT_EQ(pose.m_X[2].q, defaults.m_X[2].q);
    EXPECT_EQ(pose.m_X[3].t, defaults.m_X[3].t);
    EXPECT_EQ(pose.m_X[3].q, evaluated.m_QuaternionValues[0]);
    // The matrices are global: node 2's translation is where node 2 ends up.
    SkeletonPose* global = CreateSkeletonPose(*generic->m_AvatarSkeleton, arena);
    ComputeGlobalPose(*generic->m_AvatarSkeleton, pose, *global);
    const float4& t = records.workspace->m_AvatarMatrixPose->m_X[2].m3;
    EXPECT_NEAR(t.x, global->m_X[2].t.x, 1e-4f);
    EXPECT_NEAR(t.y, global->m_X[2].t.y, 1e-4f);
    EXPECT_NEAR(t.z, global->m_X[2].t.z, 1e-4f);
}

// Each node is bound to a position value, yet none may take it, because the IK result in the
// avatar pose has priority on human nodes. This includes node 0, which in a generic avatar is
// replaced by the avatar X.
TEST(PrepareSkeletonPoseWrite, HumanDrivenNodesKeepWhatIKWroteAndAnEmptySkeletonWritesNothing)
{
    HumanoidAvatarFixture humanoid;
    BlobAllocator arena;
    ValueArrayConstant* values = MakeValueConstant(arena, {kValueTypePosition});
    AvatarRecords records(*humanoid.constant, false, values, false);
    const uint32_t count = records.workspace->m_AvatarPose->m_Count;
    std::vector<SkeletonNodeBinding> bindings(count);
    for (SkeletonNodeBinding& b : bindings)
        b.m_PositionIndex = 0;
    for (uint32_t n = 0; n < count; ++n)
        records.workspace->m_AvatarPose->m_X[n] = MarkedX(float(n));
    EXPECT_TRUE(PrepareSkeletonPoseWrite(*humanoid.constant, *records.workspace, *records.memory, *records.output,
                                         bindings.data()));
    // Every node of this avatar is a human skeleton node.
    for (uint32_t n = 0; n < count; ++n)
        EXPECT_EQ(records.workspace->m_AvatarPose->m_X[n], MarkedX(float(n))) << n;

    const AvatarConstant* empty = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), arena);
    AvatarRecords none(*empty, false, values, false);
    none.output->m_WritePending = true;
    // With no skeleton there is nothing to write, so the null bindings are acceptable. The pending
    // flag is still cleared, but the pose is not reported as ready.
    EXPECT_FALSE(PrepareSkeletonPoseWrite(*empty, *none.workspace, *none.memory, *none.output, nullptr));
    EXPECT_FALSE(none.output->m_WritePending);
    EXPECT_FALSE(none.memory->m_SkeletonPoseOutputReady);
}

// A chain runs from a given node up through its parents and excludes the stop node; a stop of -1
// takes it through the root. Values to pose and pose to values must cover the same nodes, or a
// round trip would lose part of the chain.
TEST(PoseChains, WalkParentsFirstAndStopAtTheStopNode)
{
    BlobAllocator arena;
    const AvatarConstant* generic = BuildTestGenericConstant(arena);
    const Skeleton& skeleton = *generic->m_AvatarSkeleton;
    const SkeletonPose& defaults = *generic->m_AvatarSkeletonPose;
    ValueArrayConstant* valueConstant = MakeValueConstant(arena, {kValueTypePosition, kValueTypePosition});
    AvatarEvaluationAllocator allocator;
    ValueArray* values = CreateValueArray(*valueConstant, allocator);
    values->m_PositionValues[0] = float3(1, 2, 3);
    values->m_PositionValues[1] = float3(4, 5, 6);
    SkeletonNodeBinding bindings[5];
    bindings[2].m_PositionIndex = 0;
    bindings[3].m_PositionIndex = 1;
    // Maps each skeleton node to the avatar node of the same index, so bindings and poses can be
    // read with one numbering.
    const int32_t identity[5] = {0, 1, 2, 3, 4};

    SkeletonPose* pose = CreateSkeletonPose(skeleton, arena);
    // Starting at node 3 with stop 1 writes nodes 3 and 2. Nodes 1 and 4 keep the identity that a
    // new pose starts with.
    ValuesToPoseChain(skeleton, defaults, *values, bindings, identity, *pose, 3, 1);
    EXPECT_EQ(pose->m_X[3].t, float3(4, 5, 6));
    EXPECT_EQ(pose->m_X[2].t, float3(1, 2, 3));
    EXPECT_EQ(pose->m_X[2].q, defaults.m_X[2].q);
    EXPECT_EQ(pose->m_X[1], kIdentityX); // the stop node is not touched
    EXPECT_EQ(pose->m_X[4], kIdentityX);

    // Both nodes change, but the chain below starts at node 2, so only the first value may follow.
    // The whole-pose write after it picks up node 3 as well.
    pose->m_X[2].t = float3(7, 8, 9);
    pose->m_X[3].t = float3(-1, -2, -3);
    PoseChainToValues(skeleton, *pose, bindings, identity, *values, 2, -1);
    EXPECT_EQ(values->m_PositionValues[0], float3(7, 8, 9));
    EXPECT_EQ(values->m_PositionValues[1], float3(4, 5, 6)); // node 3 is not on the chain
    PoseToValues(4, *pose, bindings, *values);
    EXPECT_EQ(values->m_PositionValues[1], float3(-1, -2, -3));

    // A chain deeper than the walk keeps on its stack is still filled from its root.
    constexpr uint32_t kDeep = 300;
    Skeleton* deep = CreateSkeleton(kDeep, 0, arena);
    // Each node hangs from the one before it and node 0 gets parent -1, which makes a single chain
    // of 300 nodes.
    for (uint32_t n = 0; n < kDeep; ++n)
        deep->m_Node[n].m_ParentId = int32_t(n) - 1;
    SkeletonPose* deepDefaults = CreateSkeletonPose(*deep, arena);
    SkeletonPose* deepPose = CreateSkeletonPose(*deep, arena);
    std::vector<SkeletonNodeBinding> deepBindings(kDeep);
    std::vector<int32_t> deepMap(kDeep);
    for (uint32_t n = 0; n < kDeep; ++n)
    {
        deepBindings[n].m_PositionIndex = 0;
        deepMap[n] = int32_t(n);
    }
    ValuesToPoseChain(*deep, *deepDefaults, *values, deepBindings.data(), deepMap.data(), *deepPose, kDeep - 1, -1);
    // Checks the root, the leaf and two neighbours in between. Nodes 44 to 299 are the 256 nodes
    // nearest the leaf, so 43 is the first beyond that many.
    for (uint32_t n : {0u, 43u, 44u, 299u})
        EXPECT_EQ(deepPose->m_X[n].t, float3(7, 8, 9)) << n;
    // The values came from the counting allocator and are given back here, while skeletons and
    // poses belong to the arena.
    DestroyValueRecord(values, allocator);
}
