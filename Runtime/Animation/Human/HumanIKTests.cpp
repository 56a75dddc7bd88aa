/*
 * Each test builds a posed rig, writes goals, hints or a look-at target with weights into the
 * scene's work pose, runs the solver and checks the resulting local pose. IKScene fills the local
 * pose from muscle values and derives the global pose from it, so targets can be placed relative
 * to current joint positions before the solve. Refresh then rebuilds the global pose from the
 * solved local pose where a test measures joints in space. The limb root blend and the twist solve
 * are called directly. Scenes are built anew inside the tests, so no state passes between them.
 */
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Human/HumanIK.h"
#include "Runtime/Animation/Human/HumanMuscleSpace.h"
#include "Runtime/Animation/Human/HumanRetarget.h"
#include "Runtime/Animation/Human/HumanRigTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Folding the sign of w makes q and -q count as the same rotation, so the result lies between 0
// and 180 degrees.
float IKAngleDegrees(const float4& a, const float4& b)
{
    // From the relative rotation's vector part, which stays exact for tiny angles.
    const float4 r = QuatMul(QuatConj(a), b);
    const double v = std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
    return float(2.0 * std::atan2(v, std::fabs(double(r.w))) * 57.29577951308232);
}

// Neither vector may have zero length, because the division then gives not-a-number. The clamp
// matters for parallel vectors: rounding can lift the cosine just above 1, where acos has no
// value.
float IKVectorAngleDegrees(const float3& a, const float3& b)
{
    const float c = Dot(a, b) / (Length(a) * Length(b));
    return std::acos(c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c)) * 57.29578f;
}

// The rig in a pose written from muscles (knees and elbows a little bent), with its global pose.
struct IKScene
{
    HumanRig rig;
    HumanPose pose;
    // The solver reads its goals, hints and look-at settings from this pose, so tests write them
    // here and not into pose.
    HumanPose work;

    // A larger bend moves the knees and elbows further off the line between their limb's ends. The
    // twist values below stay in place even with a bend of 0.
    explicit IKScene(float bend = 0.3f)
    {
        HumanPoseInit(pose);
        HumanPoseInit(work);
        pose.m_RootX.t = float3(0.0f, 1.0f, 0.0f);
        for (int m : {21, 29}) // knees
            pose.m_DoFArray[m] = bend;
        for (int m : {39, 48}) // elbows
            pose.m_DoFArray[m] = bend;
        for (int m : {20, 28, 38, 47}) // some twist in the upper limbs
            pose.m_DoFArray[m] = 0.4f;
        for (int m : {22, 30, 40, 49})
            pose.m_DoFArray[m] = -0.3f;
        HumanPoseToSkeleton(*rig.human, pose, nullptr, xform(), work, *rig.local, *rig.global);
        // Goals are placed from G() right after construction, so the global pose has to match the
        // local one here.
        ComputeGlobalPose(*rig.skeleton, *rig.local, *rig.global);
    }
    const Skeleton& skeleton() const { return *rig.skeleton; }
    const xform& G(int bone) const { return rig.global->m_X[rig.Node(bone)]; }
    void Solve() { SolveHumanIK(*rig.human, work, *rig.local, *rig.global, *rig.scratch[0]); }
    void Refresh() { ComputeGlobalPose(*rig.skeleton, *rig.local, *rig.global); }
    // The head looks along -Y of its goal frame, unlike the eyes, whose look axis is +X in the eye
    // test below.
    float3 HeadLook() const
    {
        return QuatMulVec(HumanGoalFrame(skeleton(), *rig.global, rig.Node(kHumanBoneHead)), float3(0.0f, -1.0f, 0.0f));
    }
};

// The tolerance is a distance for translations and, times 100, an angle in degrees: 1e-5 allows
// 0.001 degrees. Scales are not compared. The node count comes from a, so b needs at least as many
// nodes.
void ExpectSamePose(const SkeletonPose& a, const SkeletonPose& b, float tolerance)
{
    for (uint32_t n = 0; n < a.m_Count; ++n)
    {
        EXPECT_LT(Length(a.m_X[n].t - b.m_X[n].t), tolerance) << n;
        EXPECT_LT(IKAngleDegrees(a.m_X[n].q, b.m_X[n].q), tolerance * 100.0f) << n;
    }
}
} // namespace

TEST(HumanIK, ZeroWeightsLeaveTheSkeleton)
{
    IKScene scene;
    // The targets lie well away from the pose, so a weight that was ignored would show as moved
    // bones.
    scene.work.m_LookAtPosition = float3(3.0f, 2.0f, 1.0f);
    scene.work.m_GoalArray[0].m_X.t = float3(1.0f, 0.0f, 0.0f);
    scene.work.m_GoalArray[1].m_HintT = float3(0.0f, 0.0f, 1.0f);
    SkeletonPose* before = CreateSkeletonPose(scene.skeleton(), scene.rig.arena);
    // Solve writes the local pose in place, so the copy has to come first. The exact comparison
    // afterwards also rejects a solver that rebuilds rotations and changes their last bits.
    CopyPose(*scene.rig.local, *before);
    scene.Solve();
    for (uint32_t n = 0; n < before->m_Count; ++n)
        EXPECT_EQ(scene.rig.local->m_X[n], before->m_X[n]) << n;
}

TEST(HumanIK, FootGoalPastReachStretchesTheLegAndReachesIt)
{
    IKScene scene;
    const int32_t knee = scene.rig.Node(kHumanBoneLeftLowerLeg);
    const int32_t foot = scene.rig.Node(kHumanBoneLeftFoot);
    const float3 hip = scene.G(kHumanBoneLeftUpperLeg).t;
    // Thigh plus shin gives the longest reach without stretch. The goal below is set at 1.03 times
    // this, 3 percent too far.
    const float length = Length(scene.G(kHumanBoneLeftLowerLeg).t - hip) +
                         Length(scene.G(kHumanBoneLeftFoot).t - scene.G(kHumanBoneLeftLowerLeg).t);
    const float3 direction = Normalize(float3(0.0f, -1.0f, 0.35f));
    HumanGoal& goal = scene.work.m_GoalArray[kLeftFootGoal];
    goal.m_X.t = hip + direction * (1.03f * length);
    goal.m_WeightT = 1.0f;
    const float3 kneeBefore = scene.rig.local->m_X[knee].t;
    const float3 footBefore = scene.rig.local->m_X[foot].t;
    // The expected 1.032 holds for this stretch limit, so another limit stops the test here
    // instead of failing on confusing ratios.
    ASSERT_EQ(scene.rig.human->m_LegStretch, 0.05f);
    scene.Solve();
    // The local translation of the knee spans the thigh and that of the foot spans the shin, so
    // these ratios are the stretch of the two segments. They exceed 1.03, which leaves a slight
    // bend: with two segments of 1 the stretched leg measures 2.064 for a distance of 2.06, and
    // each segment stays about 3.6 degrees off the hip-foot line.
    EXPECT_NEAR(Length(scene.rig.local->m_X[knee].t) / Length(kneeBefore), 1.032f, 1e-5f);
    EXPECT_NEAR(Length(scene.rig.local->m_X[foot].t) / Length(footBefore), 1.032f, 1e-5f);
    scene.Refresh();
    EXPECT_LT(Length(scene.G(kHumanBoneLeftFoot).t - goal.m_X.t), 1e-3f);
    // The other legs and arms did not move.
    EXPECT_EQ(scene.rig.local->m_X[scene.rig.Node(kHumanBoneRightLowerLeg)].t,
              scene.rig.human->m_SkeletonPose->m_X[scene.rig.Node(kHumanBoneRightLowerLeg)].t);
}

TEST(HumanIK, HandGoalsWithinReachAreReachedAtFullWeight)
{
    IKScene scene;
    HumanGoal& left = scene.work.m_GoalArray[kLeftHandGoal];
    // The offset is measured from the shoulder joint, about 0.44 long here and 0.42 for the right
    // arm. Both arms are solved in one call, so the test also shows that one goal does not spoil
    // the other.
    left.m_X.t = scene.G(kHumanBoneLeftUpperArm).t + float3(0.3f, -0.25f, 0.2f);
    left.m_WeightT = 1.0f;
    HumanGoal& right = scene.work.m_GoalArray[kRightHandGoal];
    right.m_X.t = scene.G(kHumanBoneRightUpperArm).t + float3(-0.2f, 0.1f, 0.35f);
    right.m_WeightT = 1.0f;
    scene.Solve();
    scene.Refresh();
    EXPECT_LT(Length(scene.G(kHumanBoneLeftHand).t - left.m_X.t), 1e-3f);
    EXPECT_LT(Length(scene.G(kHumanBoneRightHand).t - right.m_X.t), 1e-3f);
}

TEST(HumanIK, RootBlendKeepsTheFourthPowerOfTheMissingWeight)
{
    // The kept share is (1 - x)^4, so a weight of 0.5 leaves 0.5^4 = 0.0625.
    EXPECT_NEAR(LimbRootKeptShare(0.5f), 0.0625f, 1e-6f);
    EXPECT_LT(LimbRootKeptShare(1.0f), 1e-30f);
    EXPECT_NEAR(LimbRootKeptShare(0.0f), 1.0f, 1e-6f);
    // The tolerance is relative with a floor of 1e-9. At 0.999 the expected share is about 1e-12,
    // where the floor decides; at 0.1 the share is 0.6561 and the relative part does.
    for (float x : {0.1f, 0.25f, 0.7f, 0.9f, 0.999f})
        EXPECT_NEAR(LimbRootKeptShare(x), std::pow(1.0f - x, 4.0f), 1e-6f * std::pow(1.0f - x, 4.0f) + 1e-9f) << x;
}

TEST(HumanIK, HalfWeightGoalBlendsTheMiddleJointMidway)
{
    IKScene full;
    IKScene half;
    // Both scenes start from the same pose, so a target taken from one serves both. It and the old
    // elbow rotation must be read before the loop solves the full scene.
    const float3 target = full.G(kHumanBoneLeftUpperArm).t + float3(0.3f, -0.25f, 0.2f);
    const int32_t elbow = full.rig.Node(kHumanBoneLeftLowerArm);
    const float4 old = full.rig.local->m_X[elbow].q;
    for (IKScene* s : {&full, &half})
    {
        s->work.m_GoalArray[kLeftHandGoal].m_X.t = target;
        s->work.m_GoalArray[kLeftHandGoal].m_WeightT = s == &full ? 1.0f : 0.5f;
        s->Solve();
    }
    const float4 solved = full.rig.local->m_X[elbow].q;
    // A quaternion and its negative are the same rotation. Flipping to the sign nearer the old one
    // makes the midpoint lie on the shorter arc.
    const float4 s = Dot(old, solved) < 0.0f ? solved * -1.0f : solved;
    const float4 mid = Normalize(float4(old.x + (s.x - old.x) * 0.5f, old.y + (s.y - old.y) * 0.5f,
                                        old.z + (s.z - old.z) * 0.5f, old.w + (s.w - old.w) * 0.5f));
    EXPECT_LT(IKAngleDegrees(half.rig.local->m_X[elbow].q, mid), 1e-3f);
    half.Refresh();
    const float missed = Length(half.G(kHumanBoneLeftHand).t - target);
    // The hand must still miss the target, otherwise half weight would have acted like full
    // weight.
    EXPECT_GT(missed, 1e-3f);
}

TEST(HumanIK, HintTurnsOnlyABentLimb)
{
    // Straight legs (reference pose): a hint has no effect.
    IKScene straight(0.0f);
    HumanRig& rig = straight.rig;
    // A bend of 0 still leaves the twist muscles set, so the whole local pose is replaced.
    CopyPose(*rig.human->m_SkeletonPose, *rig.local);
    rig.local->m_X[0] = xform();
    // The global pose still describes the muscle pose until this call, and the hint below is
    // placed from it.
    straight.Refresh();
    SkeletonPose* before = CreateSkeletonPose(*rig.skeleton, rig.arena);
    CopyPose(*rig.local, *before);
    // With the knee on the hip-ankle line, turning about that line cannot bring it closer to the
    // hint. The pose must therefore stay exactly equal despite the full hint weight.
    straight.work.m_GoalArray[kLeftFootGoal].m_HintT = straight.G(kHumanBoneLeftLowerLeg).t + float3(0.5f, 0.0f, 0.0f);
    straight.work.m_GoalArray[kLeftFootGoal].m_HintWeightT = 1.0f;
    straight.Solve();
    for (uint32_t n = 0; n < before->m_Count; ++n)
        EXPECT_EQ(rig.local->m_X[n], before->m_X[n]) << n;

    // A bent knee turns about the hip-ankle line toward the hint.
    IKScene bent(0.8f);
    const float3 hip = bent.G(kHumanBoneLeftUpperLeg).t;
    const float3 ankle = bent.G(kHumanBoneLeftFoot).t;
    const float3 hint = bent.G(kHumanBoneLeftLowerLeg).t + float3(1.0f, 0.0f, 0.0f);
    bent.work.m_GoalArray[kLeftFootGoal].m_HintT = hint;
    bent.work.m_GoalArray[kLeftFootGoal].m_HintWeightT = 1.0f;
    const float kneeToHintBefore = Length(bent.G(kHumanBoneLeftLowerLeg).t - hint);
    bent.Solve();
    bent.Refresh();
    // The knee has to come at least 0.05 closer, so a mere rounding change does not pass.
    EXPECT_LT(Length(bent.G(kHumanBoneLeftLowerLeg).t - hint), kneeToHintBefore - 0.05f);
    EXPECT_LT(Length(bent.G(kHumanBoneLeftFoot).t - ankle), 1e-4f); // the end stays on the axis
    // The hip is the pivot of the turn, so its position must not change even by rounding.
    EXPECT_EQ(bent.G(kHumanBoneLeftUpperLeg).t, hip);
}

TEST(HumanIK, RotationGoalAtFullWeightGivesTheGoalFrame)
{
    IKScene scene;
    // The second frame has a negative w. The solver may return either sign, since the angle check
    // treats both as one rotation.
    const float4 frames[] = {Normalize(float4(0.2f, -0.4f, 0.1f, 0.9f)), Normalize(float4(-0.5f, 0.1f, 0.3f, -0.6f))};
    scene.work.m_GoalArray[kLeftHandGoal].m_X.q = frames[0];
    scene.work.m_GoalArray[kLeftHandGoal].m_WeightR = 1.0f;
    scene.work.m_GoalArray[kRightFootGoal].m_X.q = frames[1];
    scene.work.m_GoalArray[kRightFootGoal].m_WeightR = 1.0f;
    const float3 hand = scene.G(kHumanBoneLeftHand).t;
    scene.Solve();
    scene.Refresh();
    // The goal rotation is expressed in the bone's goal frame, so the check reads HumanGoalFrame
    // and not the node's own rotation.
    EXPECT_LT(IKAngleDegrees(HumanGoalFrame(scene.skeleton(), *scene.rig.global, scene.rig.Node(kHumanBoneLeftHand)),
                             frames[0]),
              0.01f);
    EXPECT_LT(IKAngleDegrees(HumanGoalFrame(scene.skeleton(), *scene.rig.global, scene.rig.Node(kHumanBoneRightFoot)),
                             frames[1]),
              0.01f);
    EXPECT_LT(Length(scene.G(kHumanBoneLeftHand).t - hand), 1e-5f); // the forearm kept its direction
}

TEST(HumanIK, LookAtClampPullsOnlyTargetsOutsideTheCone)
{
    // This scene is never solved, so the eye position and look direction stay valid for both
    // target angles.
    IKScene reference;
    const float3 eye = reference.G(kHumanBoneHead).t;
    const float3 look = reference.HeadLook();
    // Targets 60 and 120 degrees off the look direction, turned about the up axis.
    for (float degrees : {60.0f, 120.0f})
    {
        const float a = degrees * kDegToRad;
        const float3 side = Normalize(Cross(float3(0.0f, 1.0f, 0.0f), look));
        // Side is a unit vector square to look, so the target lies 2 units from the head at the
        // chosen angle. For 60 degrees the offset is 1.0 along look and 1.73 along side; for 120
        // degrees it is -1.0 and 1.73.
        const float3 target = eye + (look * std::cos(a) + side * std::sin(a)) * 2.0f;
        IKScene unclamped, clamped;
        for (IKScene* s : {&unclamped, &clamped})
        {
            s->work.m_LookAtPosition = target;
            // The lanes are clamp, body, head and eyes, in that order. Only the head turns here,
            // and a clamp of 0.5 gives a cone whose edge lies between the two test angles.
            s->work.m_LookAtWeight = float4(s == &clamped ? 0.5f : 0.0f, 0.0f, 1.0f, 0.0f);
            s->Solve();
        }
        if (degrees == 60.0f)
        {
            ExpectSamePose(*clamped.rig.local, *unclamped.rig.local, 1e-5f);
            // The margin is wide because the target is placed from the head joint, while the head
            // steps aim from the point between the eyes.
            EXPECT_NEAR(IKVectorAngleDegrees(unclamped.HeadLook(), look), 60.0f, 5.0f);
        }
        else
        {
            const float turned = IKVectorAngleDegrees(clamped.HeadLook(), look);
            // Together the two bounds say that a target outside the cone is pulled in, not
            // dropped: the head still turns, but at least 10 degrees less than without the clamp.
            EXPECT_GT(turned, 5.0f);
            EXPECT_LT(turned, IKVectorAngleDegrees(unclamped.HeadLook(), look) - 10.0f);
        }
    }
}

TEST(HumanIK, HeadWeightIsSquaredInEachHeadStep)
{
    IKScene scene;
    HumanRig& rig = scene.rig;
    const float3 target = scene.G(kHumanBoneHead).t + float3(1.0f, 0.5f, 1.0f);
    // The neck step and three head steps at weight 0.25, by hand.
    SkeletonPose* L = CreateSkeletonPose(*rig.skeleton, rig.arena);
    SkeletonPose* W = CreateSkeletonPose(*rig.skeleton, rig.arena);
    CopyPose(*rig.local, *L);
    CopyPose(*rig.global, *W);
    const int32_t neck = rig.Node(kHumanBoneNeck);
    const int32_t head = rig.Node(kHumanBoneHead);
    // The midpoint of the eyes' reference translations is carried by the current head transform.
    // It reads W at the time of the call, so a step sees the head where the previous step left it.
    const auto eyes = [&]
    {
        const SkeletonPose& r = *rig.human->m_SkeletonPose;
        const float3 mid = (r.m_X[rig.Node(kHumanBoneLeftEye)].t + r.m_X[rig.Node(kHumanBoneRightEye)].t) * 0.5f;
        return W->m_X[head].t + QuatMulVec(W->m_X[head].q, mid);
    };
    const float3 up(0.0f, 1.0f, 0.0f);
    // The turn is applied in global space, the node's local rotation is derived from it, and the
    // chain down to the head is rebuilt. In another order the next step would aim from an outdated
    // head position.
    const auto turn = [&](int32_t node)
    {
        const float4 r = LookAtRotation(W->m_X[node].t, eyes(), HumanGoalFrame(*rig.skeleton, *W, head), up, target, 0.25f);
        W->m_X[node].q = Normalize(QuatMul(r, W->m_X[node].q));
        ComputeLocalRotationChain(*rig.skeleton, *W, *L, node, node);
        ComputeGlobalChain(*rig.skeleton, *L, *W, head, node);
    };
    // The neck goes first because turning it moves the head and the eye point that the head steps
    // start from.
    turn(neck);
    for (int step = 0; step < 3; ++step)
        turn(head);

    scene.work.m_LookAtPosition = target;
    // The solver gets a head weight of 0.5, and the steps above used 0.5 * 0.5 = 0.25.
    scene.work.m_LookAtWeight = float4(0.0f, 0.0f, 0.5f, 0.0f);
    scene.Solve();
    ExpectSamePose(*rig.local, *L, 1e-6f);
}

TEST(HumanIK, EyesAndBodyTurnTowardTheTarget)
{
    IKScene scene;
    const float3 target = scene.G(kHumanBoneHead).t + float3(1.5f, 0.0f, 1.0f);
    const int32_t eye = scene.rig.Node(kHumanBoneLeftEye);
    const auto eyeLook = [&]
    { return QuatMulVec(HumanGoalFrame(scene.skeleton(), *scene.rig.global, eye), float3(1.0f, 0.0f, 0.0f)); };
    const float before = IKVectorAngleDegrees(eyeLook(), target - scene.rig.global->m_X[eye].t);
    const float4 spineBefore = scene.rig.local->m_X[scene.rig.Node(kHumanBoneSpine)].q;
    scene.work.m_LookAtPosition = target;
    // Body weight is 0.5, head 0 and eyes 1, so the eyes must make up what the body turn leaves.
    scene.work.m_LookAtWeight = float4(0.0f, 0.5f, 0.0f, 1.0f);
    scene.Solve();
    scene.Refresh();
    // The direction is measured again from the eye's new position, because the body turn moves the
    // eye too.
    EXPECT_LT(IKVectorAngleDegrees(eyeLook(), target - scene.rig.global->m_X[eye].t), 0.1f);
    // This guards the check above, which would mean nothing if the eye had already faced the
    // target.
    EXPECT_GT(before, 10.0f);
    EXPECT_GT(IKAngleDegrees(scene.rig.local->m_X[scene.rig.Node(kHumanBoneSpine)].q, spineBefore), 1.0f);
}

TEST(HumanIK, TwistSolveSpreadsTwistAndKeepsTheLimbEnds)
{
    constexpr int kEnds[] = {kHumanBoneLeftHand, kHumanBoneRightHand, kHumanBoneLeftFoot, kHumanBoneRightFoot};
    {
        IKScene scene;
        SkeletonPose* before = CreateSkeletonPose(scene.skeleton(), scene.rig.arena);
        CopyPose(*scene.rig.local, *before);
        Human& human = *scene.rig.human;
        // A share of 1 leaves all twist where it is, so the solve must hand the pose back
        // unchanged.
        human.m_ArmTwist = human.m_ForeArmTwist = human.m_UpperLegTwist = human.m_LegTwist = 1.0f;
        TwistSolve(human, *scene.rig.local, *scene.rig.scratch[0]);
        ExpectSamePose(*scene.rig.local, *before, 1e-5f);
    }
    IKScene scene;
    Human& human = *scene.rig.human;
    SkeletonPose* before = CreateSkeletonPose(scene.skeleton(), scene.rig.arena);
    // This copy holds the global pose, unlike the one above, because the limb ends are compared in
    // space.
    CopyPose(*scene.rig.global, *before);
    human.m_ArmTwist = human.m_ForeArmTwist = human.m_UpperLegTwist = human.m_LegTwist = 0.0f;
    TwistSolve(human, *scene.rig.local, *scene.rig.scratch[0]);
    for (int bone : {kHumanBoneLeftUpperArm, kHumanBoneRightUpperArm, kHumanBoneLeftUpperLeg, kHumanBoneRightUpperLeg})
    {
        const int32_t n = scene.rig.Node(bone);
        // The x lane in the node's axes is the twist about the bone. The scene's muscles put twist
        // there, so a value near 0 means the solve moved it out.
        EXPECT_NEAR(ToAxes(scene.rig.local->m_X[n].q, NodeAxes(scene.skeleton(), n)).x, 0.0f, 1e-3f)
            << GetHumanBodyBoneName(bone);
    }
    scene.Refresh();
    for (int bone : kEnds)
    {
        const int32_t n = scene.rig.Node(bone);
        // The twist taken from the upper limb has to reappear further down the chain, so the hands
        // and feet keep both position and rotation.
        EXPECT_LT(Length(scene.rig.global->m_X[n].t - before->m_X[n].t), 1e-5f) << GetHumanBodyBoneName(bone);
        EXPECT_LT(IKAngleDegrees(scene.rig.global->m_X[n].q, before->m_X[n].q), 0.05f) << GetHumanBodyBoneName(bone);
    }
}
