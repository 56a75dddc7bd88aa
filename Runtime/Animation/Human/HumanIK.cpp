/*
 * Bends a finished human pose toward look-at and limb goals, then, in a separate entry point,
 * shares twist between neighbouring limb bones. SolveHumanIK turns the torso, head and eyes first,
 * places each limb next, and sets hand and foot rotations last, because each stage moves the bones
 * the next one hangs from. Most steps turn one node in the global pose W and derive its local
 * rotation in L. Nodes below it in W are then out of date until ComputeGlobalChain rebuilds them,
 * so the order of these calls matters.
 */
#include "Runtime/Animation/Human/HumanIK.h"

#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/HumanMuscleSpace.h"
#include "Runtime/Animation/Human/HumanRetarget.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"

#include <cmath>
#include <cstring>

namespace
{
// Holds human bone indices, not skeleton nodes; IKNode maps them. The arm flag chooses between the
// arm and leg stretch settings.
struct IKLimb
{
    int root, middle, end;
    bool arm;
};
// Indexed by goal number, so the order must match m_GoalArray: left foot, right foot, left hand,
// right hand.
constexpr IKLimb kIKLimbs[HumanPose::kGoalCount] = {
    {kHumanBoneLeftUpperLeg, kHumanBoneLeftLowerLeg, kHumanBoneLeftFoot, false},
    {kHumanBoneRightUpperLeg, kHumanBoneRightLowerLeg, kHumanBoneRightFoot, false},
    {kHumanBoneLeftUpperArm, kHumanBoneLeftLowerArm, kHumanBoneLeftHand, true},
    {kHumanBoneRightUpperArm, kHumanBoneRightLowerArm, kHumanBoneRightHand, true},
};

int32_t IKNode(const Human& human, int bone)
{
    return human.m_HumanBoneIndex[bone];
}

int32_t IKParent(const Skeleton& skeleton, int32_t node)
{
    return skeleton.m_Node[node].m_ParentId;
}

float IKClamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Builds the rotation without trigonometry: the cross product and the w term are in the ratio of
// the half angle's sine to its cosine. For unit vectors at 90 degrees both are 1, which normalises
// to 0.707 and 0.707. The inputs need not be unit length.
float4 IKShortestArc(const float3& from, const float3& to)
{
    const float3 c = Cross(from, to);
    return Normalize(float4(c.x, c.y, c.z, Length(from) * Length(to) + Dot(from, to)));
}

float4 IKNegated(const float4& q)
{
    return float4(-q.x, -q.y, -q.z, -q.w);
}

// q1 + (q2 - q1) * x, q2 turned to q1's side first, normalised.
float4 IKBlendToward(const float4& q1, const float4& q2, float x)
{
    const float4 b = Dot(q1, q2) < 0.0f ? IKNegated(q2) : q2;
    return Normalize(float4(q1.x + (b.x - q1.x) * x, q1.y + (b.y - q1.y) * x, q1.z + (b.z - q1.z) * x,
                            q1.w + (b.w - q1.w) * x));
}

// Turns node by rot in W and takes its local rotation from W.
void IKTurnGlobal(const Skeleton& skeleton, SkeletonPose& L, SkeletonPose& W, int32_t node, const float4& rot)
{
    // Only this node's entry in W changes. A caller that goes on to read a descendant from W must
    // rebuild the chain below first.
    W.m_X[node].q = Normalize(QuatMul(rot, W.m_X[node].q));
    ComputeLocalRotationChain(skeleton, W, L, node, node);
}

// log2 of a positive finite value: the exponent plus an odd series in (m - 1)/(m + 1) of the
// mantissa m in [1, 2); -128 for anything not above zero.
float PolyLog2(float v)
{
    if (!(v > 0.0f))
        return -128.0f;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;
    // Keeps the mantissa bits and sets the exponent field to that of 1.0, which puts m in [1, 2).
    // For 8.0 the exponent is 3 and m is 1, so the series is 0 and the result is 3.
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &bits, sizeof m);
    if (exponent == -127) // subnormal: renormalise
    {
        // Scaling by 2^23 lifts even the smallest subnormal, 2^-149, to the normal value 2^-126,
        // so the recursion goes one level deep. The 23 is then taken off again.
        const float r = PolyLog2(v * 8388608.0f);
        return r - 23.0f;
    }
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float series = t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
    return static_cast<float>(exponent) + 2.8853901f * series;
}

// 2^y: the integer part exactly, the fraction by its Taylor series to degree 9.
float PolyExp2(float y)
{
    // Using floor rather than truncation keeps the fraction in [0, 1) for negative y too: -1.25
    // splits into -2 and 0.75.
    const float whole = std::floor(y);
    const float f = (y - whole) * 0.6931472f;
    float p = 1.0f / 362880.0f;
    for (const float c : {1.0f / 40320.0f, 1.0f / 5040.0f, 1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f, 1.0f / 6.0f,
                          0.5f, 1.0f, 1.0f})
        p = p * f + c;
    return std::ldexp(p, static_cast<int>(whole));
}

// The eye centre: the head position plus the midpoint of the eyes' reference offsets under the
// head, when both eyes are mapped.
float3 IKEyeCentre(const Human& human, const SkeletonPose& W)
{
    const int32_t head = IKNode(human, kHumanBoneHead);
    const int32_t left = IKNode(human, kHumanBoneLeftEye);
    const int32_t right = IKNode(human, kHumanBoneRightEye);
    if (left == -1 || right == -1)
        return W.m_X[head].t;
    // The eye offsets come from the reference pose, so turning the eyes does not shift the centre;
    // it follows only the head's position, rotation and scale.
    const SkeletonPose& reference = *human.m_SkeletonPose;
    const float3 mid = (reference.m_X[left].t + reference.m_X[right].t) * 0.5f;
    return W.m_X[head].t + QuatMulVec(W.m_X[head].q, W.m_X[head].s * mid);
}

// Limits how far the target may lie from the head's forward direction and returns a moved target.
// Clamp 1 allows only straight ahead, and 0.5 allows 90 degrees either way. The caller skips a
// clamp of 0, so the limit c used as a divisor is above zero.
float3 ClampLookAtTarget(const Human& human, const SkeletonPose& W, const float3& target, float clamp)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const float3 P = IKEyeCentre(human, W);
    const float4 F = HumanGoalFrame(skeleton, W, IKNode(human, kHumanBoneHead));
    const float3 v = target - P;
    const float3 f = QuatMulVec(F, float3(0.0f, -Length(v), 0.0f));
    float4 q = Normalize(IKShortestArc(f, v));
    // Of the two quaternions for this turn, the one with w at or above 0 is needed, since w is
    // compared below as the cosine of the half angle.
    if (q.w < 0.0f)
        q = IKNegated(q);
    const float c = PolyCos((1.0f - clamp) * 90.0f * kDegToRad);
    float4 qc = q;
    if (!(q.w >= c))
    {
        // Past the limit the turn shrinks back toward forward instead of staying at the edge. With
        // c = 0.707 and q.w = 0.354, k is 0.5: the vector part is halved and w becomes 0.854. A
        // target directly behind gives k = 1, which is no turn.
        const float k = (c - q.w) / c;
        qc = float4((1.0f - k) * q.x, (1.0f - k) * q.y, (1.0f - k) * q.z, c + (1.0f - c) * k);
    }
    const float3 qv(qc.x, qc.y, qc.z);
    const float3 a = Cross(qv, f);
    return P + f + a * (2.0f * qc.w) + Cross(qv, a) * 2.0f;
}

// Works from the spine outward, since each turn moves the bones above it. Chest, neck and eyes are
// optional, while spine and head are indexed directly and must be mapped when their weights are in
// use.
void SolveLookAt(const Human& human, const HumanPose& pose, SkeletonPose& L, SkeletonPose& W)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const float clamp = IKClamp01(pose.m_LookAtWeight.x);
    const float body = IKClamp01(pose.m_LookAtWeight.y);
    const float headWeight = IKClamp01(pose.m_LookAtWeight.z);
    const float eyes = IKClamp01(pose.m_LookAtWeight.w);
    float3 target = pose.m_LookAtPosition;
    const int32_t spine = IKNode(human, kHumanBoneSpine);
    const int32_t chest = IKNode(human, kHumanBoneChest);
    const int32_t neck = IKNode(human, kHumanBoneNeck);
    const int32_t head = IKNode(human, kHumanBoneHead);
    const float3 up(0.0f, 1.0f, 0.0f);
    // Evaluated at each call, so every turn starts from the head frame left by the one before.
    const auto headFrame = [&] { return HumanGoalFrame(skeleton, W, head); };

    if (clamp > 0.0f)
        target = ClampLookAtTarget(human, W, target, clamp);
    if (body > 0.0f)
    {
        // With a chest, the spine takes half the body weight and the chest then applies the full
        // weight to what remains; without one, the spine takes it all.
        const float spineWeight = chest != -1 ? body * 0.5f : body;
        IKTurnGlobal(skeleton, L, W, spine,
                   LookAtRotation(W.m_X[spine].t, W.m_X[head].t, headFrame(), up, target, spineWeight));
        ComputeGlobalChain(skeleton, L, W, head, spine);
        if (chest != -1)
        {
            IKTurnGlobal(skeleton, L, W, chest, LookAtRotation(W.m_X[chest].t, W.m_X[head].t, headFrame(), up, target, body));
            ComputeGlobalChain(skeleton, L, W, head, chest);
        }
    }
    if (headWeight > 0.0f)
    {
        ComputeGlobalChain(skeleton, L, W, head, spine);
        if (neck != -1)
        {
            IKTurnGlobal(skeleton, L, W, neck,
                       LookAtRotation(W.m_X[neck].t, IKEyeCentre(human, W), headFrame(), up, target, headWeight * 0.5f));
            ComputeGlobalChain(skeleton, L, W, head, neck);
        }
        // Turning the head also moves the eye centre, and each turn is partial, so the aim is
        // measured again and corrected three times. The weight is squared: 0.5 applies 0.25 per
        // step.
        for (int step = 0; step < 3; ++step)
        {
            IKTurnGlobal(skeleton, L, W, head,
                       LookAtRotation(W.m_X[head].t, IKEyeCentre(human, W), headFrame(), up, target,
                                      headWeight * headWeight));
            ComputeGlobalChain(skeleton, L, W, head, head);
        }
    }
    if (eyes > 0.0f)
        for (int bone : {kHumanBoneLeftEye, kHumanBoneRightEye})
        {
            const int32_t eye = IKNode(human, bone);
            if (eye == -1)
                continue;
            ComputeGlobalChain(skeleton, L, W, eye, spine);
            // An eye turns about its own position, so both points are the same. The axis is
            // negative x because an eye frame looks along its positive x, while the head frame
            // looks along negative y.
            IKTurnGlobal(skeleton, L, W, eye,
                       LookAtRotation(W.m_X[eye].t, W.m_X[eye].t, HumanGoalFrame(skeleton, W, eye),
                                      float3(-1.0f, 0.0f, 0.0f), target, eyes));
        }
}

void SetEndRotation(const Human& human, const IKLimb& limb, const float4& r, SkeletonPose& L, SkeletonPose& W,
                    SkeletonPose& B)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t end = IKNode(human, limb.end);
    // The wanted rotation r is global, so the parent's global rotation is taken out. W must
    // therefore be current down to that parent.
    L.m_X[end].q = Normalize(QuatMul(QuatConj(W.m_X[IKParent(skeleton, end)].q), r));
    MoveEndTwistToParent(human, limb.middle, limb.end, 0.05f, 1, L, B);
}

// Keeps the share factor of the parent's rotation about its x axis and leaves the rest to the
// child, whose overall orientation stays as it was. A factor of 1 scales nothing; 0 removes the
// whole x part.
void TransferTwist(const Human& human, int parentBone, int childBone, float factor, SkeletonPose& L, SkeletonPose& S)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t parent = IKNode(human, parentBone);
    const int32_t child = IKNode(human, childBone);
    if (parent == -1 || child == -1)
        return;
    if (const int32_t above = IKParent(skeleton, parent); above >= 0)
        S.m_X[above].q = QuatIdentity();
    ComputeGlobalRotationChain(skeleton, L, S, child, parent);
    const float4 P0 = L.m_X[parent].q;
    const float4 C = S.m_X[child].q;
    const Axes& axes = NodeAxes(skeleton, parent);
    float4 v = ToAxes(L.m_X[parent].q, axes);
    v.x = v.x * factor;
    L.m_X[parent].q = FromAxes(v, axes);
    KeepBoneAxis(skeleton, P0, L.m_X[parent].q, parent);
    ComputeGlobalRotationChain(skeleton, L, S, child, parent);
    S.m_X[child].q = C;
    // The parent has changed, so the child's local rotation is solved again from its saved
    // orientation C. This is what hands the removed twist to the child.
    L.m_X[child].q = Normalize(QuatMul(QuatConj(S.m_X[parent].q), C));
}
} // namespace

float LimbRootKeptShare(float x)
{
    // For x = 0.5 the logarithm is -1, so e is -4 and the share 0.0625. For x = 1 PolyLog2 returns
    // -128, and the limit on e then gives 2^-127, practically zero.
    float e = 4.0f * PolyLog2(1.0f - x);
    if (e < -127.0f)
        e = -127.0f;
    return PolyExp2(e);
}

float4 LookAtRotation(const float3& bonePos, const float3& eyePos, const float4& frame, const float3& axis,
                      const float3& target, float weight)
{
    const float dist = Length(target - eyePos);
    // The point now looked at, taken at the target's distance and measured from the bone. Turning
    // the bone carries this point toward d, which allows for eyes that sit away from the pivot.
    const float3 c = eyePos - QuatMulVec(frame, axis * dist) - bonePos;
    const float3 d = target - bonePos;
    const float4 a = IKShortestArc(c, d);
    // Scaling only the vector part scales the tangent of the half angle, not the angle itself: a
    // 90 degree turn at weight 0.5 becomes about 53 degrees. Weight 0 gives no turn and 1 the full
    // one.
    return Normalize(float4(a.x * weight, a.y * weight, a.z * weight, a.w));
}

// Lengthens the limb smoothly as the target nears or passes full reach. Only local offsets change,
// so the caller must rebuild W before solving.
void StretchLimb(SkeletonPose& L, const SkeletonPose& W, int32_t root, int32_t middle, int32_t end, const float3& t,
                 float h)
{
    const float length = Length(W.m_X[middle].t - W.m_X[root].t) + Length(W.m_X[end].t - W.m_X[middle].t);
    if (!(length > 0.0f) || !(h > 0.0f))
        return;
    const float r = Length(t - W.m_X[root].t) / length;
    if (!(r > 1.0f - h))
        return;
    // The ramp runs from 1 - h to 1 + h times the limb length. With h = 0.1, a target at exactly
    // full length gives k = 0.5 and factor 1.025; at 1.1 the factor is 1.1, which just reaches it.
    const float k = IKClamp01((r - (1.0f - h)) / (2.0f * h));
    const float factor = 1.0f + h * k * k;
    for (int32_t node : {middle, end})
    {
        float3& lt = L.m_X[node].t;
        lt.x *= factor;
        lt.y *= factor;
        lt.z *= factor;
    }
}

// Bends the middle joint until the end is as far from the root as the goal, then swings the root
// to aim the end at it. W must be current at the root on entry.
void SolveLimb(const Skeleton& skeleton, SkeletonPose& L, SkeletonPose& W, int32_t root, int32_t middle, int32_t end,
               const float3& goal, float x)
{
    const float4 Lr = L.m_X[root].q;
    const float4 Lm = L.m_X[middle].q;
    const float4 v = GetNodeMuscles(skeleton, L, middle);
    // The bend starts from an adjusted middle joint: x kept, z cut to 90 percent, the others
    // zeroed. The bend plane below comes from this pose, while the saved Lm serves for the blend.
    SetNodeMuscles(skeleton, L, float4(v.x, 0.0f, 0.9f * v.z, 0.0f), middle);
    ComputeGlobalChain(skeleton, L, W, end, middle);

    const float3 rootT = W.m_X[root].t;
    const float3 upper = W.m_X[middle].t - rootT;
    const float3 lower = W.m_X[end].t - W.m_X[middle].t;
    const float a = Length(upper);
    const float b = Length(lower);
    const float c = Length(W.m_X[end].t - rootT);
    const float d = Length(goal - rootT);
    // Compares the joint's inner angle at the present and the wanted reach, halved for the
    // quaternion. With a = b = 1, closing from 120 to 90 degrees gives a half angle of 15; a
    // positive value bends the limb further.
    const float half = (TriangleAngle(a, b, c) - TriangleAngle(a, b, d)) * 0.5f;
    const float3 n = Normalize(Cross(upper, lower));
    const float sinHalf = PolySin(half);
    const float4 Q(n.x * sinHalf, n.y * sinHalf, n.z * sinHalf, PolyCos(half));
    IKTurnGlobal(skeleton, L, W, middle, Q);

    L.m_X[middle].q = IKBlendToward(Lm, L.m_X[middle].q, x);
    ComputeGlobalChain(skeleton, L, W, end, middle);

    // Uses the end position after the middle joint's blend, so the root aims the limb as it now
    // stands.
    IKTurnGlobal(skeleton, L, W, root, IKShortestArc(W.m_X[end].t - rootT, goal - rootT));
    const float4 R = L.m_X[root].q;
    // Blends back toward the old root rotation in L only. W keeps the full turn, so it has to be
    // rebuilt before the next use.
    L.m_X[root].q = IKBlendToward(R, Lr, LimbRootKeptShare(x));
}

void ApplyHint(const Skeleton& skeleton, SkeletonPose& L, SkeletonPose& W, int32_t root, int32_t middle, int32_t end,
               const float3& hint, float w, float e)
{
    const float3 rootT = W.m_X[root].t;
    const float3 l = W.m_X[end].t - rootT;
    const float ll = Length(l);
    if (ll == 0.0f)
        return;
    const float3 n = l * (1.0f / ll);
    const float3 m = W.m_X[middle].t - rootT;
    // The middle joint's offset at right angles to the line from root to end. The hint gets the
    // same projection, so the turn is about that line and leaves the end in place.
    const float3 v = m - n * Dot(m, n);
    const float lv = Length(v);
    if (lv == 0.0f)
        return;
    const float3 hr = hint - rootT;
    const float3 p = hr - n * Dot(hr, n);
    if (Length(p) == 0.0f)
        return;
    const float G = (Length(W.m_X[end].t - W.m_X[middle].t) + Length(m)) * e;
    const float H = 2.0f * G;
    if (!(lv > G))
        return;
    // Fades the hint in as the limb bends, because a nearly straight limb has no clear side. For a
    // limb length of 1 and e = 0.05, an offset of 0.05 has no effect, 0.075 gives half and 0.1 the
    // full hint.
    const float k = lv > H ? 1.0f : (lv - G) / (H - G);
    const float4 a = IKShortestArc(v, p);
    const float4 scaled(a.x * w * k, a.y * w * k, a.z * w * k, a.w);
    W.m_X[root].q = Normalize(QuatMul(scaled, W.m_X[root].q));
    ComputeLocalChain(skeleton, W, L, root, root);
}

void SolveHumanIK(const Human& human, const HumanPose& humanPose, SkeletonPose& L, SkeletonPose& W, SkeletonPose& B)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    SolveLookAt(human, humanPose, L, W);

    const int32_t hips = IKNode(human, kHumanBoneHips);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const HumanGoal& goal = humanPose.m_GoalArray[g];
        const IKLimb& limb = kIKLimbs[g];
        const int32_t root = IKNode(human, limb.root);
        const int32_t middle = IKNode(human, limb.middle);
        const int32_t end = IKNode(human, limb.end);
        // A human record read from a file may leave a limb's bones unmapped: nothing to solve.
        if (root < 0 || middle < 0 || end < 0)
            continue;
        if (goal.m_WeightT > 0.0f)
        {
            // Rebuilt from the hips because the look-at may have turned the spine and chest that
            // carry the arms.
            ComputeGlobalChain(skeleton, L, W, end, hips);
            const float3 t = W.m_X[end].t + (goal.m_X.t - W.m_X[end].t) * goal.m_WeightT;
            const float stretch = limb.arm ? human.m_ArmStretch : human.m_LegStretch;
            StretchLimb(L, W, root, middle, end, t, stretch * goal.m_WeightT);
            ComputeGlobalChain(skeleton, L, W, end, root);
            // Takes the full goal, not the blended t: the weight is applied inside by blending
            // rotations.
            SolveLimb(skeleton, L, W, root, middle, end, goal.m_X.t, goal.m_WeightT);
        }
        if (goal.m_HintWeightT > 0.0f)
        {
            ComputeGlobalChain(skeleton, L, W, end, root);
            ApplyHint(skeleton, L, W, root, middle, end, goal.m_HintT, goal.m_HintWeightT, 0.05f);
        }
    }
    // A separate pass after all positions and hints, since those still turn the bones above the
    // hand or foot and would carry a rotation set earlier away from its goal.
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const HumanGoal& goal = humanPose.m_GoalArray[g];
        if (!(goal.m_WeightR > 0.0f))
            continue;
        const IKLimb& limb = kIKLimbs[g];
        const int32_t end = IKNode(human, limb.end);
        if (IKNode(human, limb.root) < 0 || IKNode(human, limb.middle) < 0 || end < 0)
            continue;
        ComputeGlobalChain(skeleton, L, W, end, hips);
        const float4 F = HumanGoalFrame(skeleton, W, end);
        const float4 q = Dot(goal.m_X.q, F) < 0.0f ? IKNegated(goal.m_X.q) : goal.m_X.q;
        const float w = goal.m_WeightR;
        const float4 blended = Normalize(
            float4(F.x + (q.x - F.x) * w, F.y + (q.y - F.y) * w, F.z + (q.z - F.z) * w, F.w + (q.w - F.w) * w));
        // The goal frame includes the node's post-rotation, which is removed here to get back to
        // the bone's own rotation.
        const float4 boneRotation = Normalize(QuatMul(blended, QuatConj(NodeAxes(skeleton, end).m_PostQ)));
        SetEndRotation(human, limb, boneRotation, L, W, B);
    }
}

// Within each limb the lower bone goes first. In the other order, twist passed down from the upper
// bone would be scaled again by the lower bone's factor and partly reach the hand or foot.
void TwistSolve(const Human& human, SkeletonPose& L, SkeletonPose& S)
{
    TransferTwist(human, kHumanBoneLeftLowerArm, kHumanBoneLeftHand, human.m_ForeArmTwist, L, S);
    TransferTwist(human, kHumanBoneLeftUpperArm, kHumanBoneLeftLowerArm, human.m_ArmTwist, L, S);
    TransferTwist(human, kHumanBoneRightLowerArm, kHumanBoneRightHand, human.m_ForeArmTwist, L, S);
    TransferTwist(human, kHumanBoneRightUpperArm, kHumanBoneRightLowerArm, human.m_ArmTwist, L, S);
    TransferTwist(human, kHumanBoneLeftLowerLeg, kHumanBoneLeftFoot, human.m_LegTwist, L, S);
    TransferTwist(human, kHumanBoneLeftUpperLeg, kHumanBoneLeftLowerLeg, human.m_UpperLegTwist, L, S);
    TransferTwist(human, kHumanBoneRightLowerLeg, kHumanBoneRightFoot, human.m_LegTwist, L, S);
    TransferTwist(human, kHumanBoneRightUpperLeg, kHumanBoneRightLowerLeg, human.m_UpperLegTwist, L, S);
}
