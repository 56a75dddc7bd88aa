/*
 * Turns one step's evaluated motion and foot goals into avatar movement and IK foot goals. The
 * pivot step corrects the velocity in the motion output and predicts the moved avatar transform;
 * integration later reads that same motion output, so it has to run second to include the
 * correction. The foot goal step takes the body's speed from the difference between the predicted
 * and the current avatar transform, so it belongs after the pivot step and before integration,
 * which would make that difference vanish. The pivot, its weight and the foot transforms stay in
 * the avatar memory and link one step to the next.
 */
#include "Runtime/Animation/Evaluation/RootMotion.h"

#include <algorithm>
#include <cmath>

namespace
{
// A weight of 0 gives a and 1 gives b. The spare fourth lane is blended separately because the
// three-float constructor does not receive it.
float3 LerpPivotLanes(const float3& a, const float3& b, float w)
{
    float3 r(a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w);
    r.lane3 = a.lane3 + (b.lane3 - a.lane3) * w;
    return r;
}

// Where a foot stood at the start of the step, seen in the avatar frame after the step.
float3 FootStartInMovedFrame(const xform& delta, const xform& foot, const xform& footDelta)
{
    const xform g = XFormMul(delta, foot);
    // This is the translation of the inverse of the foot's delta. With no rotation, a foot that
    // moved (0.3, 0, 0) gives (-0.3, 0, 0), which leads from where the foot is back to where it
    // started.
    const float3 back = QuatMulVec(QuatConj(footDelta.q), footDelta.t) * -1.0f;
    // Scaled and unscaled again so a degenerate scale lane does not blow the term up.
    const float3 term = DivideByScale(g.s * back, g.s);
    return g.t + QuatMulVec(g.q, term);
}

// Guards the two steps that read the human pose. IntegrateRootMotion does not use it, since
// generic avatars move by their root motion too.
bool HasMotionPoses(const AvatarConstant& constant, const AvatarWorkspace& workspace)
{
    return IsHumanoid(constant) && workspace.m_HumanPose != nullptr && workspace.m_MotionOutput != nullptr;
}
} // namespace

float3 QuaternionToRotationVector(const float4& q)
{
    // Near a half turn w approaches 0 and the divisions would blow up. With w at 1e-6, a lane of 1
    // gives 2 * atan(1e6), just under pi. Because each lane is divided by w, q and -q give the
    // same vector outside that small range.
    const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    return DoubleAtan(float3(q.x / w, q.y / w, q.z / w));
}

float4 RotationVectorToQuaternion(const float3& r)
{
    // Each lane is halved and put through the tangent on its own, so the vector's length is the
    // turn angle only for a turn about a single axis.
    return QuatFromTanHalf(HalfTan(r));
}

void EvaluateRootMotionPivot(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                             AvatarOutput& output, AvatarWorkspace& workspace)
{
    if (!HasMotionPoses(constant, workspace))
        return;
    MotionOutput& motion = *workspace.m_MotionOutput;
    const HumanPose& pose = *workspace.m_HumanPose;
    // This is a copy: the correction below reaches the motion output only through
    // MotionOutputSetVelocity.
    xform delta = MotionOutputDeltaX(motion);
    const xform& left = pose.m_GoalArray[kLeftFootGoal].m_X;
    const xform& right = pose.m_GoalArray[kRightFootGoal].m_X;
    const xform& leftDelta = motion.m_LeftFootDeltaX;
    const xform& rightDelta = motion.m_RightFootDeltaX;

    if (!memory.m_FirstEval)
    {
        const float3 leftStart = FootStartInMovedFrame(delta, left, leftDelta);
        const float3 rightStart = FootStartInMovedFrame(delta, right, rightDelta);
        // Uses last step's weight, because m_Pivot was blended with it. The new weight would
        // compare two different points between the feet and report a drift that did not happen.
        const float3 p = LerpPivotLanes(leftStart, rightStart, memory.m_PivotWeight);
        const float k = input.m_FeetPivotActive * motion.m_FeetPivotWeight;
        // The y term is zero, so the pivot adds no height in the delta's own frame.
        const float3 correction((memory.m_Pivot.x - p.x) * k * delta.s.x, 0.0f,
                                (memory.m_Pivot.z - p.z) * k * delta.s.z);
        delta.t = delta.t + QuatMulVec(delta.q, correction);
        MotionOutputSetVelocity(motion, delta.t);
    }

    const float dt = motion.m_DeltaTime;
    const float vLeft = dt != 0.0f ? Length(leftDelta.t) / dt : 0.0f;
    const float vRight = dt != 0.0f ? Length(rightDelta.t) / dt : 0.0f;
    // The foot that moves less carries the pivot: a fast left foot gives a weight near 1.
    const float raw = vLeft + vRight > 0.0f ? std::clamp(vLeft / (vLeft + vRight), 0.0f, 1.0f) : 0.5f;
    // The motion's pivot weight scales the distance from the midpoint: with raw at 1, a weight of
    // 0.5 gives 0.75, and a weight of 0 gives 0.5 whatever the feet do.
    memory.m_PivotWeight = motion.m_FeetPivotWeight * (raw - 0.5f) + 0.5f;
    // Has to come after the correction above, which still needs the previous pivot.
    memory.m_Pivot = LerpPivotLanes(left.t, right.t, memory.m_PivotWeight);

    // The human's scale goes into a copy for the prediction. IntegrateRootMotion applies the scale
    // itself, so scaling the motion output here would count it twice.
    xform scaled = delta;
    scaled.t = delta.t * constant.m_Human->m_Scale;
    scaled.t.lane3 = delta.t.lane3;
    output.m_RootMotionX = XFormMul(memory.m_AvatarX, scaled);
}

void IntegrateRootMotion(const AvatarConstant& constant, const AvatarInput&, AvatarWorkspace& workspace,
                         AvatarMemory& memory)
{
    if (workspace.m_MotionOutput == nullptr)
        return;
    xform delta = MotionOutputDeltaX(*workspace.m_MotionOutput);
    if (IsHumanoid(constant))
    {
        const float lane3 = delta.t.lane3;
        delta.t = delta.t * constant.m_Human->m_Scale;
        delta.t.lane3 = lane3;
    }
    memory.m_AvatarX = XFormMul(memory.m_AvatarX, delta);
}

void ComputeFootGoal(bool isLeftFoot, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                     AvatarOutput& output, AvatarWorkspace& workspace)
{
    if (!HasMotionPoses(constant, workspace))
        return;
    const Human& human = *constant.m_Human;
    const MotionOutput& motion = *workspace.m_MotionOutput;
    HumanGoal& goal = workspace.m_HumanPose->m_GoalArray[isLeftFoot ? kLeftFootGoal : kRightFootGoal];
    xform& footX = isLeftFoot ? memory.m_LeftFootX : memory.m_RightFootX;
    const float h = input.m_DeltaTime;

    // Set before the early return, so a paused frame has full weights as well.
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;

    if (input.m_StabilizeFeet && !memory.m_FirstEval)
    {
        if (h == 0.0f)
        {
            // A paused frame measures no speed: the foot keeps the goal the last IK step left.
            goal.m_X = footX;
            return;
        }
        const xform& avatarX = memory.m_AvatarX;
        const xform& movedX = output.m_RootMotionX;
        const float4 bodyTurn = QuatMul(QuatConj(avatarX.q), movedX.q);
        const float3 bodyMove = QuatMulVec(QuatConj(avatarX.q), movedX.t - avatarX.t);
        const float bodySpeed = Length(bodyMove) / h;
        const float bodyAngularSpeed = Length(QuaternionToRotationVector(bodyTurn)) / h;

        // The body's speed is added so that a foot can keep up with the avatar. A sum of 0.1 or
        // less holds the foot, 0.5 stays 0.5, and 2 becomes 4.
        float limit = (isLeftFoot ? motion.m_LeftFootSpeedT : motion.m_RightFootSpeedT) + bodySpeed;
        if (limit > 0.1f)
        {
            if (limit > 1.0f)
                limit *= 2.0f;
        }
        else
            limit = 0.0f;
        float angularLimit = (isLeftFoot ? motion.m_LeftFootSpeedQ : motion.m_RightFootSpeedQ) + bodyAngularSpeed;
        // Written as a negated test so that a not-a-number limit also ends up as 0. The two bounds
        // are 10 and 100 degrees per second in radians.
        if (!(angularLimit > 0.17453292f))
            angularLimit = 0.0f;
        else if (angularLimit > 1.7453293f)
            angularLimit *= 2.0f;

        const xform p = footX;
        float3 mt = QuatMulVec(QuatConj(p.q), goal.m_X.t - p.t);
        float4 mq = QuatMul(QuatConj(p.q), goal.m_X.q);
        const float distance = Length(mt);
        // Skips the 0 / 0 of a foot already at its goal.
        if (distance > 0.0f)
        {
            const float speed = distance / h;
            // Moving 0.06 in 0.1 s is a speed of 0.6; a limit of 0.5 scales the move by 0.5 / 0.6,
            // to 0.05.
            mt = mt * (std::min(speed, limit) / speed);
        }
        float3 r = QuaternionToRotationVector(mq);
        const float angle = Length(r);
        if (angle > 0.0f)
        {
            const float angularSpeed = angle / h;
            r = r * (std::min(angularSpeed, angularLimit) / angularSpeed);
            mq = RotationVectorToQuaternion(r);
        }
        xform relative;
        relative.t = mt;
        relative.q = mq;
        footX = XFormMul(p, relative);
        // The foot is remembered before the spacing is added. Otherwise the spread would be part
        // of the next step's starting point and would be measured as foot movement.
        goal.m_X = footX;
    }

    // Spacing spreads the feet sideways in the goal's own frame; height is never changed.
    const float k = human.m_FeetSpacing * human.m_Scale * (isLeftFoot ? -1.0f : 1.0f);
    const float3 offset = QuatMulVec(goal.m_X.q, float3(0.0f, 0.0f, k));
    goal.m_X.t.x += offset.x * memory.m_AvatarX.s.x;
    goal.m_X.t.z += offset.z * memory.m_AvatarX.s.z;
}
