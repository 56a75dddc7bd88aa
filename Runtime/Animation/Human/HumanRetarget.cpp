/*
 * Converts human poses to skeleton poses and back. HumanPoseToSkeleton applies muscles to the
 * human's reference pose and re-expresses the hips under the body transform. HumanPoseFromSkeleton
 * inverts this: it reduces the input to rotations the muscles can express, moves the remainder
 * into parent bones, and then derives the body transform and goals. During that, G keeps the
 * input's global pose as the target, while L and W are the local and global working poses and must
 * be brought back in step after each change. Lengths in a human pose are free of the avatar's
 * size: they are multiplied by m_Scale on the way out and divided by it on the way back.
 */
#include "Runtime/Animation/Human/HumanRetarget.h"

#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/HumanMuscleSpace.h"
#include "Runtime/Animation/Human/HumanSetup.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"

#include <cmath>

namespace
{
constexpr float kRetargetRadToDeg = 57.29578f;

struct RetargetLimb
{
    int root, middle, end;
};
// The rows follow HumanGoalIndex, so a goal index selects its limb directly: row kLeftHandGoal
// ends at the left hand.
constexpr RetargetLimb kRetargetLimbs[HumanPose::kGoalCount] = {
    {kHumanBoneLeftUpperLeg, kHumanBoneLeftLowerLeg, kHumanBoneLeftFoot},
    {kHumanBoneRightUpperLeg, kHumanBoneRightLowerLeg, kHumanBoneRightFoot},
    {kHumanBoneLeftUpperArm, kHumanBoneLeftLowerArm, kHumanBoneLeftHand},
    {kHumanBoneRightUpperArm, kHumanBoneRightLowerArm, kHumanBoneRightHand},
};

// The result is -1 for a bone this human does not map, so callers check optional bones before
// using it as an index.
int32_t RetargetNode(const Human& human, int bone)
{
    return human.m_HumanBoneIndex[bone];
}

int32_t RetargetParent(const Skeleton& skeleton, int32_t node)
{
    return skeleton.m_Node[node].m_ParentId;
}

float3 RetargetScaled(const float3& v, float s)
{
    float3 r = v;
    r.x *= s;
    r.y *= s;
    r.z *= s;
    return r;
}

// Moves a weighted muscle into another one. With 0.2 in the target, 0.4 in the source and a factor
// of 0.15 the target becomes 0.26. The source is cleared, so a second call adds nothing.
void RetargetAddMuscle(HumanPose& pose, int to, int from, float factor)
{
    pose.m_DoFArray[to] += factor * pose.m_DoFArray[from];
    pose.m_DoFArray[from] = 0.0f;
}

// The muscles of one bone from L into humanPose and back (lanes without a muscle become 0).
void ProjectBoneToMuscles(const Human& human, int bone, int top, const SkeletonPose& G, SkeletonPose& W,
                          SkeletonPose& L, HumanPose& humanPose)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t node = RetargetNode(human, bone);
    const int32_t topNode = RetargetNode(human, top);
    const float4 v = GetNodeMuscles(skeleton, L, node);
    const float lanes[3] = {v.x, v.y, v.z};
    float kept[3] = {0.0f, 0.0f, 0.0f};
    for (int dof = 0; dof < 3; ++dof)
        if (const int muscle = HumanTrait::MuscleFromBone(bone, dof); muscle >= 0)
        {
            humanPose.m_DoFArray[muscle] = lanes[dof];
            kept[dof] = lanes[dof];
        }
    // L is rewritten from the kept lanes alone, which drops any rotation the bone has no muscle
    // for.
    SetNodeMuscles(skeleton, L, float4(kept[0], kept[1], kept[2], 0.0f), node);
    // The chain starts at topNode, so a parent corrected earlier passes its new rotation on to
    // this bone.
    ComputeGlobalRotationChain(skeleton, L, W, node, topNode);
    // The rebuilt rotation in W is adjusted against the input's rotation in G. Only W changes, so
    // the local chain below must carry the result back to L.
    KeepBoneAxis(skeleton, G.m_X[node].q, W.m_X[node].q, node);
    ComputeLocalRotationChain(skeleton, W, L, node, topNode);
}

// The type 1 split of a tangent-of-half-angle rotation into twist and the swings that follow it.
void RetargetSplitTwist(const float3& t, float& y, float& z)
{
    // Undoes the product of swing (0, y, z) and twist (x, 0, 0), where t.y = y + x*z and t.z = z -
    // x*y. For t = (0.5, 0.4, 0.2), d is 1.25, y is 0.3 / 1.25 = 0.24 and z is 0.4 / 1.25 = 0.32.
    // The divisor is at least 1.
    const float d = 1.0f + t.x * t.x;
    y = (t.y - t.x * t.z) / d;
    z = (t.z + t.x * t.y) / d;
}

// The input is the tangent of half the angle, so 1 gives 90 degrees. The sign is dropped because
// callers only compare sizes.
float DoubleAtanDegrees(float t)
{
    return std::fabs(2.0f * std::atan(t)) * kRetargetRadToDeg;
}

// Removes the middle bone's y swing (elbows and knees have no y muscle) by twisting the upper bone.
void FixMiddleJointSwing(const Human& human, int upperBone, int middleBone, float threshold, int iterations,
                         SkeletonPose& L, SkeletonPose& S)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t upper = RetargetNode(human, upperBone);
    const int32_t middle = RetargetNode(human, middleBone);
    const Axes& axes = NodeAxes(skeleton, middle);
    // An identity parent puts the two-bone chain in the upper bone's parent space, where the upper
    // bone's local and global rotations are the same. It also spoils S as a global pose, so the
    // caller must rebuild it.
    if (const int32_t parent = RetargetParent(skeleton, upper); parent >= 0)
        S.m_X[parent].q = QuatIdentity();
    ComputeGlobalRotationChain(skeleton, L, S, middle, upper);
    const float4 U0 = L.m_X[upper].q;
    // The middle bone's rotation at entry is the fixed target: each pass only changes how it is
    // shared between the two bones.
    const float4 M = S.m_X[middle].q;
    float previous = 360.0f;
    for (int i = 0; i < iterations; ++i)
    {
        const float3 t = QuatToTanHalf(BoneToAxesRotation(L.m_X[middle].q, axes));
        float y, z;
        RetargetSplitTwist(t, y, z);
        const float angle = DoubleAtanDegrees(y);
        // With a threshold of 0.1 the loop ends below 0.1 degrees, or below 1 degree once the
        // angle starts to grow. A starting value of 360 keeps the first pass from counting as
        // growth.
        if (threshold > angle || (angle < 10.0f * threshold && angle > previous))
            break;
        // Rebuilds the rotation with y = 0 but the same twist and z. By the split's formula t.y is
        // then x*z and t.z is z.
        L.m_X[middle].q = AxesToBoneRotation(Normalize(float4(t.x, t.x * z, z, 1.0f)), axes);
        S.m_X[middle].q = Normalize(QuatMul(S.m_X[upper].q, L.m_X[middle].q));
        // The rotation the middle bone just lost is handed to the upper bone, and KeepBoneAxis
        // then corrects that against the upper bone's original rotation U0.
        L.m_X[upper].q = Normalize(QuatMul(QuatMul(M, QuatConj(S.m_X[middle].q)), L.m_X[upper].q));
        KeepBoneAxis(skeleton, U0, L.m_X[upper].q, upper);
        ComputeGlobalRotationChain(skeleton, L, S, middle, upper);
        // Restoring M and solving the local rotation from it leaves the middle bone where it was,
        // even when the iterations run out.
        S.m_X[middle].q = M;
        L.m_X[middle].q = Normalize(QuatMul(QuatConj(S.m_X[upper].q), M));
        previous = angle;
    }
}

// Turns the limb root so the working end lands on the input end position, then recomputes W.
void AimLimbAtEnd(const Human& human, int endBone, int rootBone, const SkeletonPose& G, SkeletonPose& W,
                  SkeletonPose& L)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t end = RetargetNode(human, endBone);
    const int32_t root = RetargetNode(human, rootBone);
    const float3 d = W.m_X[end].t - W.m_X[root].t;
    const float3 m = G.m_X[end].t - W.m_X[root].t;
    const float3 c = Cross(d, m);
    // This is the shortest turn from d to m, without trigonometry. For d = (1, 0, 0) and m = (0,
    // 2, 0) the cross product is (0, 0, 2) and w is 2, which normalizes to a quarter turn about z.
    const float4 arc = Normalize(float4(c.x, c.y, c.z, Length(d) * Length(m) + Dot(d, m)));
    W.m_X[root].q = Normalize(QuatMul(arc, W.m_X[root].q));
    // The changed root goes back to L first, because the global chain down to the end is computed
    // from L.
    ComputeLocalChain(skeleton, W, L, root, root);
    ComputeGlobalChain(skeleton, L, W, end, root);
}

// Both the moving bone and the bone it is measured against must exist. Reading and writing share
// this test, so they skip the same entries.
bool TDoFMapped(const Human& human, int index)
{
    return RetargetNode(human, GetTDoFBone(index)) != -1 && RetargetNode(human, GetTDoFReferenceBone(index)) != -1;
}
} // namespace

const Axes& NodeAxes(const Skeleton& skeleton, int32_t node)
{
    // The default is static because a reference to it is returned, and callers may keep that for
    // as long as they like.
    static const Axes kDefault;
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    return axesId >= 0 ? skeleton.m_AxesArray[axesId] : kDefault;
}

// Goals and translation degrees of freedom share this frame, so reading and writing agree on its
// axes.
float4 HumanGoalFrame(const Skeleton& skeleton, const SkeletonPose& globalPose, int32_t node)
{
    return Normalize(QuatMul(globalPose.m_X[node].q, NodeAxes(skeleton, node).m_PostQ));
}

// Muscles of an unmapped bone would have no effect, so they are added to muscles of another bone.
// Without a neck, muscle 6 goes into 9. Without a left shoulder, a value of 1 in muscle 34 adds
// 0.15 to muscle 36. The pose is changed in place, so callers pass a working copy or accept the
// change.
void FoldMissingBoneMuscles(const Human& human, HumanPose& pose)
{
    if (RetargetNode(human, kHumanBoneNeck) == -1)
        for (int i = 0; i < 3; ++i)
            RetargetAddMuscle(pose, 9 + i, 6 + i, 1.0f);
    if (RetargetNode(human, kHumanBoneChest) == -1)
        for (int i = 0; i < 3; ++i)
            RetargetAddMuscle(pose, 0 + i, 3 + i, 1.0f);
    if (RetargetNode(human, kHumanBoneLeftShoulder) == -1)
    {
        RetargetAddMuscle(pose, 36, 34, 0.15f);
        RetargetAddMuscle(pose, 37, 35, 0.28125f);
    }
    if (RetargetNode(human, kHumanBoneRightShoulder) == -1)
    {
        RetargetAddMuscle(pose, 45, 43, 0.15f);
        RetargetAddMuscle(pose, 46, 44, 0.28125f);
    }
}

void HumanPoseToSkeleton(const Human& human, const HumanPose& firstPose, const HumanPose* secondPose,
                         const xform& rootX, HumanPose& workPose, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const float s = human.m_Scale;
    HumanPoseCopy(workPose, firstPose, false);

    // Scaling comes before the root transform, so only the offset in root space is resized and not
    // the root's own position.
    workPose.m_RootX.t = RetargetScaled(workPose.m_RootX.t, s);
    workPose.m_RootX = XFormMul(rootX, workPose.m_RootX);

    const HumanPose& goalSource = secondPose != nullptr ? *secondPose : firstPose;
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        xform x = goalSource.m_GoalArray[g].m_X;
        x.t = RetargetScaled(x.t, s);
        x = XFormMul(rootX, x);
        if (g == kLeftFootGoal || g == kRightFootGoal)
        {
            const float length = GetBoneAxes(human, kRetargetLimbs[g].end).m_Length;
            // A stored foot goal lies the foot's axis length along the goal's x from the foot
            // node. This takes it back to the node, undoing the addition in HumanPoseFromSkeleton.
            x.t = x.t - QuatMulVec(x.q, float3(length * x.s.x, 0.0f, 0.0f));
        }
        workPose.m_GoalArray[g].m_X = x;
    }

    // Nodes that no muscle drives keep the reference pose.
    CopyPose(*human.m_SkeletonPose, localPose);
    FoldMissingBoneMuscles(human, workPose);
    SetHumanMuscles(human, workPose, localPose);
    ComputeGlobalPose(skeleton, localPose, globalPose);

    const float4 bodyQ = BodyRotation(human, globalPose);
    const float3 bodyT = BodyPosition(human, globalPose);
    const int32_t hips = RetargetNode(human, kHumanBoneHips);
    const xform hipsGlobal = globalPose.m_X[hips];
    xform& hipsLocal = localPose.m_X[hips];
    // Expresses the hips in the body's frame, because node 0 becomes the body transform at the
    // end. With an unturned body at (0, 1, 0) and hips at (0, 0.9, 0), the local position is (0,
    // -0.1, 0).
    hipsLocal.t = QuatMulVec(QuatConj(bodyQ), hipsGlobal.t - bodyT);
    hipsLocal.q = Normalize(QuatMul(QuatConj(bodyQ), hipsGlobal.q));
    hipsLocal.s = hipsGlobal.s;

    // The second pose replaces the muscles after the body frame was derived from the first, and
    // that frame is not computed again. Its arrays arrive unfolded, so folding has to be repeated.
    if (secondPose != nullptr)
    {
        workPose.m_DoFArray = secondPose->m_DoFArray;
        workPose.m_LeftHandPose.m_DoFArray = secondPose->m_LeftHandPose.m_DoFArray;
        workPose.m_RightHandPose.m_DoFArray = secondPose->m_RightHandPose.m_DoFArray;
        workPose.m_TDoFArray = secondPose->m_TDoFArray;
        FoldMissingBoneMuscles(human, workPose);
        SetHumanMuscles(human, workPose, localPose);
    }
    // Translations come after the muscles because their frames depend on the rotations in
    // localPose. From here globalPose is only scratch space.
    if (human.m_HasTDoF)
        SetTranslationDoF(human, workPose, localPose, globalPose);
    localPose.m_X[0] = workPose.m_RootX;
}

void HumanPoseFromSkeleton(const Human& human, const SkeletonPose& localPose, HumanPose& humanPose,
                           const float3* tdofReference, SkeletonPose& G, SkeletonPose& W, SkeletonPose& L)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const SkeletonPose& reference = *human.m_SkeletonPose;
    const float s = human.m_Scale;
    ComputeGlobalPose(skeleton, localPose, G);
    CopyPose(G, W);
    CopyPose(localPose, L);

    // A node without axes has no muscles, so it takes its reference rotation under its parent.
    // Nodes with axes keep their input global rotation, and recomputing the local rotations moves
    // the difference into them. Node 0 is left alone.
    for (uint32_t n = 1; n < skeleton.m_Count; ++n)
        if (skeleton.m_Node[n].m_AxesId == -1)
        {
            const int32_t parent = RetargetParent(skeleton, static_cast<int32_t>(n));
            if (parent >= 0)
                W.m_X[n].q = Normalize(QuatMul(W.m_X[parent].q, reference.m_X[n].q));
        }
    ComputeLocalRotations(skeleton, W, L);

    const int32_t hips = RetargetNode(human, kHumanBoneHips);
    if (human.m_HasTDoF && tdofReference != nullptr)
    {
        // With node 0 at the identity, the hips' global transform can serve as their local one.
        L.m_X[0] = xform();
        L.m_X[hips] = G.m_X[hips];
        GetTranslationDoF(human, G, tdofReference, humanPose, L, W);
    }

    const auto mapped = [&](int bone) { return RetargetNode(human, bone) != -1; };
    const auto project = [&](int bone, int top) { ProjectBoneToMuscles(human, bone, top, G, W, L, humanPose); };
    if (mapped(kHumanBoneLeftShoulder))
        project(kHumanBoneLeftShoulder, kHumanBoneLeftShoulder);
    if (mapped(kHumanBoneRightShoulder))
        project(kHumanBoneRightShoulder, kHumanBoneRightShoulder);
    // Parents are projected before children, since each chain reads the rotations already
    // corrected above it. An arm's chain starts at the shoulder when there is one and at the upper
    // arm otherwise.
    project(kHumanBoneLeftUpperArm, mapped(kHumanBoneLeftShoulder) ? kHumanBoneLeftShoulder : kHumanBoneLeftUpperArm);
    project(kHumanBoneRightUpperArm,
            mapped(kHumanBoneRightShoulder) ? kHumanBoneRightShoulder : kHumanBoneRightUpperArm);
    project(kHumanBoneLeftUpperLeg, kHumanBoneLeftUpperLeg);
    project(kHumanBoneRightUpperLeg, kHumanBoneRightUpperLeg);
    project(kHumanBoneLeftLowerArm, kHumanBoneLeftUpperArm);
    project(kHumanBoneRightLowerArm, kHumanBoneRightUpperArm);
    project(kHumanBoneLeftLowerLeg, kHumanBoneLeftUpperLeg);
    project(kHumanBoneRightLowerLeg, kHumanBoneRightUpperLeg);

    // W is rebuilt from L after the swing fixes, so it serves as their scratch pose.
    FixMiddleJointSwing(human, kHumanBoneLeftUpperArm, kHumanBoneLeftLowerArm, 0.1f, 10, L, W);
    FixMiddleJointSwing(human, kHumanBoneRightUpperArm, kHumanBoneRightLowerArm, 0.1f, 10, L, W);
    FixMiddleJointSwing(human, kHumanBoneLeftUpperLeg, kHumanBoneLeftLowerLeg, 0.1f, 10, L, W);
    FixMiddleJointSwing(human, kHumanBoneRightUpperLeg, kHumanBoneRightLowerLeg, 0.1f, 10, L, W);

    // Reading the muscles and writing them straight back leaves L with only what muscles can
    // express. The limb ends may drift by this, which the aiming below corrects using a freshly
    // built W.
    GetHumanMuscles(human, L, humanPose);
    SetHumanMuscles(human, humanPose, L);
    ComputeGlobalPose(skeleton, L, W);

    AimLimbAtEnd(human, kHumanBoneLeftFoot, kHumanBoneLeftUpperLeg, G, W, L);
    AimLimbAtEnd(human, kHumanBoneRightFoot, kHumanBoneRightUpperLeg, G, W, L);
    AimLimbAtEnd(human, kHumanBoneLeftHand, kHumanBoneLeftUpperArm, G, W, L);
    AimLimbAtEnd(human, kHumanBoneRightHand, kHumanBoneRightUpperArm, G, W, L);

    for (int bone : {kHumanBoneLeftHand, kHumanBoneRightHand, kHumanBoneLeftFoot, kHumanBoneRightFoot, kHumanBoneHead})
    {
        const int32_t node = RetargetNode(human, bone);
        // Hands, feet and head take back their exact input rotation, as aiming a limb also turned
        // its end.
        W.m_X[node].q = G.m_X[node].q;
        L.m_X[node].q = Normalize(QuatMul(QuatConj(W.m_X[RetargetParent(skeleton, node)].q), W.m_X[node].q));
    }

    // W is not read again before the body is rebuilt from the reference pose below.
    MoveEndTwistToParent(human, kHumanBoneLeftLowerArm, kHumanBoneLeftHand, 0.1f, 5, L, W);
    MoveEndTwistToParent(human, kHumanBoneRightLowerArm, kHumanBoneRightHand, 0.1f, 5, L, W);
    MoveEndTwistToParent(human, kHumanBoneLeftLowerLeg, kHumanBoneLeftFoot, 0.1f, 5, L, W);
    MoveEndTwistToParent(human, kHumanBoneRightLowerLeg, kHumanBoneRightFoot, 0.1f, 5, L, W);

    // The limbs have changed since the first reading, so the muscles are read again and these
    // values are the result.
    GetHumanMuscles(human, L, humanPose);

    // The body is measured on the reference pose with the final muscles, the same way
    // HumanPoseToSkeleton derives it, so that the two directions cancel out.
    CopyPose(reference, L);
    SetHumanMuscles(human, humanPose, L);
    ComputeGlobalPose(skeleton, L, W);
    const float3 bodyT = BodyPosition(human, W);
    const float4 bodyQ = BodyRotation(human, W);
    const xform& hR = W.m_X[hips];
    const xform& hG = G.m_X[hips];
    const float3 relT = DivideByScale(QuatMulVec(QuatConj(hR.q), bodyT - hR.t), hR.s);
    const float4 relQ = QuatMul(QuatConj(hR.q), bodyQ);
    xform& root = humanPose.m_RootX;
    // Carries the body's offset from the rebuilt hips over to the input hips. An offset of (0,
    // 0.1, 0) with unturned, unscaled input hips at (2, 0.8, 0) gives a body at (2, 0.9, 0).
    root.t = hG.t + QuatMulVec(hG.q, hG.s * relT);
    root.q = Normalize(QuatMul(hG.q, relQ));
    root.s = float3(1.0f, 1.0f, 1.0f);

    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const int32_t end = RetargetNode(human, kRetargetLimbs[g].end);
        float3 t = G.m_X[end].t;
        float4 q = HumanGoalFrame(skeleton, G, end);
        if (g == kLeftFootGoal || g == kRightFootGoal)
            t = t + QuatMulVec(q, float3(NodeAxes(skeleton, end).m_Length, 0.0f, 0.0f));
        xform& x = humanPose.m_GoalArray[g].m_X;
        // Goals are stored relative to the body and divided by the scale: with a scale of 2, a
        // foot 1.8 below the body is stored as -0.9.
        x.t = RetargetScaled(QuatMulVec(QuatConj(root.q), t - root.t), 1.0f / s);
        x.q = Normalize(QuatMul(QuatConj(root.q), q));
        x.s = float3(1.0f, 1.0f, 1.0f);
    }
    // The root is divided by the scale last, because the goals above are measured from its
    // unscaled position.
    root.t = RetargetScaled(root.t, 1.0f / s);
}

// Measures how far each mapped bone has moved from its reference offset. The reference needs one
// entry per translation degree of freedom, and entries for unmapped bones are set to zero.
void GetTranslationDoF(const Human& human, const SkeletonPose& G, const float3* reference, HumanPose& humanPose,
                       SkeletonPose& L, SkeletonPose& W)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const float s = human.m_Scale;
    for (int i = 0; i < kHumanTDoFCount; ++i)
    {
        if (!TDoFMapped(human, i))
        {
            humanPose.m_TDoFArray[i] = float3();
            continue;
        }
        const int32_t bone = RetargetNode(human, GetTDoFBone(i));
        const int32_t ref = RetargetNode(human, GetTDoFReferenceBone(i));
        ComputeGlobalChain(skeleton, L, W, bone, -1);
        // The bone takes its input placement and keeps it in L, so entries handled later build on
        // it.
        W.m_X[bone] = G.m_X[bone];
        ComputeLocalChain(skeleton, W, L, bone, bone);
        const float4 F = HumanGoalFrame(skeleton, W, ref);
        // The offset is turned into the reference bone's frame and freed of its scale before the
        // rest value is subtracted. A measured 0.32 against a reference of 0.30 leaves 0.02, which
        // is then divided by the human scale.
        const float3 value =
            DivideByScale(QuatMulVec(QuatConj(F), W.m_X[bone].t - W.m_X[ref].t), W.m_X[ref].s) - reference[i];
        humanPose.m_TDoFArray[i] = RetargetScaled(value, 1.0f / s);
    }
}

void SetTranslationDoF(const Human& human, const HumanPose& humanPose, SkeletonPose& L, SkeletonPose& W)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const float s = human.m_Scale;
    for (int i = 0; i < kHumanTDoFCount; ++i)
    {
        if (!TDoFMapped(human, i))
            continue;
        const int32_t bone = RetargetNode(human, GetTDoFBone(i));
        const int32_t ref = RetargetNode(human, GetTDoFReferenceBone(i));
        // Only the position relative to the reference bone matters, so the chain may start from an
        // identity parent instead of the real global pose.
        if (const int32_t parent = RetargetParent(skeleton, ref); parent >= 0)
            W.m_X[parent] = xform();
        W.m_X[ref] = L.m_X[ref];
        ComputeGlobalChain(skeleton, L, W, bone, ref);
        const float4 F = HumanGoalFrame(skeleton, W, ref);
        // L already holds the rest offset, so only the stored difference is added, scaled and
        // turned into the reference bone's frame.
        W.m_X[bone].t = W.m_X[bone].t + QuatMulVec(F, W.m_X[ref].s * RetargetScaled(humanPose.m_TDoFArray[i], s));
        ComputeLocalChain(skeleton, W, L, bone, bone);
    }
}

// Shifts the twist of a hand or foot into the lower arm or leg. The end bone's overall rotation is
// kept, and S is scratch space whose rotations are no longer those of a global pose afterwards.
void MoveEndTwistToParent(const Human& human, int lowerBone, int endBone, float threshold, int iterations,
                          SkeletonPose& L, SkeletonPose& S)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t lower = RetargetNode(human, lowerBone);
    const int32_t end = RetargetNode(human, endBone);
    const Axes& lowerAxes = NodeAxes(skeleton, lower);
    const Axes& endAxes = NodeAxes(skeleton, end);
    if (const int32_t parent = RetargetParent(skeleton, lower); parent >= 0)
        S.m_X[parent].q = QuatIdentity();
    ComputeGlobalRotationChain(skeleton, L, S, end, lower);
    const float4 E = S.m_X[end].q;
    const float4 L0 = L.m_X[lower].q;
    const float4 zeroLower = FromAxes(float4(), lowerAxes);
    const float4 zeroEnd = FromAxes(float4(), endAxes);
    float previous = 360.0f;
    for (int i = 0; i < iterations; ++i)
    {
        const float3 t = QuatToTanHalf(BoneToAxesRotation(L.m_X[end].q, endAxes));
        const float angle = DoubleAtanDegrees(t.x);
        // A twist already under the threshold leaves both bones untouched. Growth counts only from
        // the third pass, because the first one starts over from other rotations and its angle is
        // no fair comparison.
        if (threshold > angle || (i > 1 && angle > previous))
            break;
        // The first pass discards both current rotations and starts from FromAxes of a default
        // float4, so the lower bone's new rotation is derived from E and not from its previous
        // twist.
        if (i == 0)
        {
            L.m_X[lower].q = zeroLower;
            L.m_X[end].q = zeroEnd;
            ComputeGlobalRotationChain(skeleton, L, S, end, lower);
        }
        else
        {
            float y, z;
            RetargetSplitTwist(t, y, z);
            // Leaving x at 0 removes the twist and keeps both swings, so the correction below
            // passes just the twist to the lower bone.
            L.m_X[end].q = AxesToBoneRotation(Normalize(float4(0.0f, y, z, 1.0f)), endAxes);
            S.m_X[end].q = Normalize(QuatMul(S.m_X[lower].q, L.m_X[end].q));
        }
        L.m_X[lower].q = Normalize(QuatMul(QuatMul(E, QuatConj(S.m_X[end].q)), L.m_X[lower].q));
        KeepBoneAxis(skeleton, L0, L.m_X[lower].q, lower);
        ComputeGlobalRotationChain(skeleton, L, S, end, lower);
        // As in FixMiddleJointSwing, the target is put back and the local rotation solved from it,
        // so the end bone does not turn when the loop stops early or runs out.
        S.m_X[end].q = E;
        L.m_X[end].q = Normalize(QuatMul(QuatConj(S.m_X[lower].q), E));
        previous = angle;
    }
}
