/*
 * Combines motion records field by field and converts between a movement over an interval and
 * velocities. Copy, add, lerp and finish first ask Select which field groups to touch, so the
 * steps of one weighted sum must pass the same flags and mask, or a group could be finished
 * without having been summed. Rotations in a sum stay unnormalised until MotionOutputFinishBlend,
 * whereas a lerp normalises at once. The conversions go through m_DeltaTime, which must be set
 * before velocities are derived from a movement.
 */
#include "Runtime/Animation/Evaluation/MotionOutput.h"

#include "Runtime/Animation/Evaluation/BlendLanes.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Groups
{
    bool root, pivot, target, leftFoot, rightFoot;
};

// rootMotion alone opens the root group whatever the mask holds; a humanoid needs the root bit for
// it. With humanoid set, rootMotion off and an empty mask, only pivot comes out true.
Groups Select(bool rootMotion, bool humanoid, const HumanPoseMask& mask)
{
    const bool rootBit = HumanPoseMaskTest(mask, kHumanPoseMaskRootBit);
    return {rootMotion || (humanoid && rootBit), humanoid, humanoid && rootBit,
            humanoid && HumanPoseMaskTest(mask, kHumanPoseMaskFirstGoalBit + kLeftFootGoal),
            humanoid && HumanPoseMaskTest(mask, kHumanPoseMaskFirstGoalBit + kRightFootGoal)};
}

// Calls f on each transform of the root group.
template <typename F>
void ForRootTransforms(MotionOutput& o, const MotionOutput& s, F f)
{
    f(o.m_RootInMotionX, s.m_RootInMotionX);
    f(o.m_MotionX, s.m_MotionX);
    f(o.m_MotionStartX, s.m_MotionStartX);
    f(o.m_MotionStopX, s.m_MotionStopX);
}

// Adds translation and rotation only; the scale of a stays as it was. As q and -q are the same
// rotation, an input on the far side of the sum is subtracted, or the two would cancel out.
void AddWeightedX(xform& a, const xform& s, float w)
{
    AddWeightedXYZ(a.t, s.t, w);
    const float4 q = s.q * w;
    // The side is tested with the unweighted s.q, so a negative w does not flip the test.
    a.q = std::signbit(Dot(a.q, s.q)) ? float4(a.q.x - q.x, a.q.y - q.y, a.q.z - q.z, a.q.w - q.w) : a.q + q;
}

float Lerp(float a, float b, float w)
{
    return a + (b - a) * w;
}

// Unlike AddWeightedX this blends the scale too, and it normalises here because no finishing step
// follows a lerp.
void LerpX(xform& d, const xform& s, float w)
{
    d.t = LerpSlot(d.t, s.t, w);
    d.s = LerpSlot(d.s, s.s, w);
    d.q = NormalizeBlend(LerpSlot(d.q, SignAlignedTo(s.q, d.q), w));
}

// Adding fill to w adds the identity rotation with that weight. A cleared rotation with fill 1
// thus becomes the identity, and fill 0 only normalises.
void FillRotation(xform& x, float fill)
{
    x.q = NormalizeBlend(x.q + float4(0.0f, 0.0f, 0.0f, fill));
}

// A default xform holds the identity rotation, which a sum would count as one more input, so the
// rotation is zeroed. The scale stays 1.
void ClearX(xform& x)
{
    x = xform();
    x.q = float4();
}
} // namespace

void MotionOutputReset(MotionOutput& output)
{
    output = MotionOutput();
}

void MotionOutputClear(MotionOutput& output)
{
    // Saved first, because the assignment of a fresh record sets it to 0.
    const float deltaTime = output.m_DeltaTime;
    output = MotionOutput();
    output.m_DeltaTime = deltaTime;
    // The output stands in for the source as well; the lambda ignores the second argument.
    ForRootTransforms(output, output, [](xform& x, const xform&) { ClearX(x); });
    ClearX(output.m_LeftFootDeltaX);
    ClearX(output.m_RightFootDeltaX);
    ClearX(output.m_TargetX);
}

void MotionOutputCopy(MotionOutput& d, const MotionOutput& s, bool rootMotion, bool humanoid, const HumanPoseMask& mask)
{
    // Groups that are not selected keep the destination's values.
    const Groups groups = Select(rootMotion, humanoid, mask);
    if (groups.root)
    {
        d.m_Velocity = s.m_Velocity;
        d.m_AngularVelocity = s.m_AngularVelocity;
        ForRootTransforms(d, s, [](xform& x, const xform& from) { x = from; });
        d.m_GravityWeight = s.m_GravityWeight;
    }
    if (groups.pivot)
        d.m_FeetPivotWeight = s.m_FeetPivotWeight;
    if (groups.target)
        d.m_TargetX = s.m_TargetX;
    if (groups.leftFoot)
    {
        d.m_LeftFootDeltaX = s.m_LeftFootDeltaX;
        d.m_LeftFootSpeedT = s.m_LeftFootSpeedT;
        d.m_LeftFootSpeedQ = s.m_LeftFootSpeedQ;
    }
    if (groups.rightFoot)
    {
        d.m_RightFootDeltaX = s.m_RightFootDeltaX;
        d.m_RightFootSpeedT = s.m_RightFootSpeedT;
        d.m_RightFootSpeedQ = s.m_RightFootSpeedQ;
    }
}

void MotionOutputAddWeighted(MotionOutput& a, const MotionOutput& s, float w, bool rootMotion, bool humanoid,
                             const HumanPoseMask& mask)
{
    const Groups groups = Select(rootMotion, humanoid, mask);
    if (groups.root)
    {
        AddWeightedXYZ(a.m_Velocity, s.m_Velocity, w);
        AddWeightedXYZ(a.m_AngularVelocity, s.m_AngularVelocity, w);
        ForRootTransforms(a, s, [w](xform& x, const xform& from) { AddWeightedX(x, from, w); });
        a.m_GravityWeight += w * s.m_GravityWeight;
    }
    if (groups.target)
        AddWeightedX(a.m_TargetX, s.m_TargetX, w);
    if (groups.leftFoot)
    {
        AddWeightedX(a.m_LeftFootDeltaX, s.m_LeftFootDeltaX, w);
        // The maximum ignores w, so an input with a tiny weight still counts with its full speed.
        a.m_LeftFootSpeedT = std::max(a.m_LeftFootSpeedT, s.m_LeftFootSpeedT);
        a.m_LeftFootSpeedQ = std::max(a.m_LeftFootSpeedQ, s.m_LeftFootSpeedQ);
    }
    if (groups.rightFoot)
    {
        AddWeightedX(a.m_RightFootDeltaX, s.m_RightFootDeltaX, w);
        a.m_RightFootSpeedT = std::max(a.m_RightFootSpeedT, s.m_RightFootSpeedT);
        a.m_RightFootSpeedQ = std::max(a.m_RightFootSpeedQ, s.m_RightFootSpeedQ);
    }
    if (groups.pivot)
        a.m_FeetPivotWeight += w * s.m_FeetPivotWeight;
}

void MotionOutputLerp(MotionOutput& d, const MotionOutput& s, float w, bool rootMotion, bool humanoid,
                      const HumanPoseMask& mask)
{
    // Written as a negated test so that a NaN weight, which fails every comparison, also takes the
    // copy. A weight of 1.5 therefore copies and does not overshoot, and the foot speeds become
    // the source's, not the larger ones.
    if (!(w < 1.0f))
    {
        MotionOutputCopy(d, s, rootMotion, humanoid, mask);
        return;
    }
    const Groups groups = Select(rootMotion, humanoid, mask);
    if (groups.root)
    {
        d.m_Velocity = LerpSlot(d.m_Velocity, s.m_Velocity, w);
        d.m_AngularVelocity = LerpSlot(d.m_AngularVelocity, s.m_AngularVelocity, w);
        ForRootTransforms(d, s, [w](xform& x, const xform& from) { LerpX(x, from, w); });
        d.m_GravityWeight = Lerp(d.m_GravityWeight, s.m_GravityWeight, w);
    }
    if (groups.pivot)
        d.m_FeetPivotWeight = Lerp(d.m_FeetPivotWeight, s.m_FeetPivotWeight, w);
    if (groups.target)
        LerpX(d.m_TargetX, s.m_TargetX, w);
    if (groups.leftFoot)
    {
        LerpX(d.m_LeftFootDeltaX, s.m_LeftFootDeltaX, w);
        d.m_LeftFootSpeedT = std::max(d.m_LeftFootSpeedT, s.m_LeftFootSpeedT);
        d.m_LeftFootSpeedQ = std::max(d.m_LeftFootSpeedQ, s.m_LeftFootSpeedQ);
    }
    if (groups.rightFoot)
    {
        LerpX(d.m_RightFootDeltaX, s.m_RightFootDeltaX, w);
        d.m_RightFootSpeedT = std::max(d.m_RightFootSpeedT, s.m_RightFootSpeedT);
        d.m_RightFootSpeedQ = std::max(d.m_RightFootSpeedQ, s.m_RightFootSpeedQ);
    }
}

void MotionOutputFinishBlend(MotionOutput& a, bool rootMotion, bool humanoid, const HumanPoseMask& mask,
                             float weightSum)
{
    const Groups groups = Select(rootMotion, humanoid, mask);
    // A sum of 0.25 leaves 0.75 for the identity. A sum of 2 gives -1, clamped to 0, so surplus
    // weight is never taken off the rotation.
    const float rest = 1.0f - weightSum;
    const float fill = rest < 0.0f ? 0.0f : (rest > 1.0f ? 1.0f : rest);
    if (groups.root)
        ForRootTransforms(a, a, [fill](xform& x, const xform&) { FillRotation(x, fill); });
    if (groups.target)
        FillRotation(a.m_TargetX, fill);
    if (groups.leftFoot)
        FillRotation(a.m_LeftFootDeltaX, fill);
    if (groups.rightFoot)
        FillRotation(a.m_RightFootDeltaX, fill);
    // A sum of 0 skips the division and leaves the cleared weights at 0. Gravity weights 0.75 and
    // 1.75, each added at 0.25, sum to 0.625 and become 1.25 after division by 0.5.
    if (weightSum > 0.0f)
    {
        if (groups.root)
            a.m_GravityWeight /= weightSum;
        if (groups.pivot)
            a.m_FeetPivotWeight /= weightSum;
    }
}

float3 MotionOutputDeltaPosition(const MotionOutput& output)
{
    return output.m_Velocity * output.m_DeltaTime;
}

// Treats velocity times interval as a rotation vector: its length is the angle, its direction the
// axis. A y velocity of 4 over 0.5 gives angle 2, so the result is (0, sin 1, 0, cos 1).
float4 MotionOutputDeltaRotation(const MotionOutput& output)
{
    const float3 a = output.m_AngularVelocity * output.m_DeltaTime;
    const float angle = Length(a);
    // Without a rotation there is no axis, and the division by angle below would be 0 / 0.
    if (angle == 0.0f)
        return QuatIdentity();
    const float half = angle * 0.5f;
    const float s = PolySin(half);
    return float4(a.x / angle * s, a.y / angle * s, a.z / angle * s, PolyCos(half));
}

xform MotionOutputDeltaX(const MotionOutput& output)
{
    xform x;
    x.t = MotionOutputDeltaPosition(output);
    x.q = MotionOutputDeltaRotation(output);
    return x;
}

void MotionOutputSetVelocity(MotionOutput& output, const float3& deltaPosition)
{
    const float dt = output.m_DeltaTime;
    output.m_Velocity =
        dt == 0.0f ? float3() : float3(deltaPosition.x / dt, deltaPosition.y / dt, deltaPosition.z / dt);
}

void MotionOutputSetAngularVelocity(MotionOutput& output, const float4& deltaRotation)
{
    const float dt = output.m_DeltaTime;
    // Cleared up front so that both early returns leave a velocity of 0.
    output.m_AngularVelocity = float3();
    if (dt == 0.0f)
        return;
    // The arcsine needs a vector part no longer than 1.
    const float4 q = NormalizeBlend(deltaRotation);
    const float3 v(q.x, q.y, q.z);
    const float length = Length(v);
    if (length == 0.0f)
        return;
    // The sign of w is not examined: the clip evaluation passes rotations with w >= 0.
    const float factor = 2.0f * PolyAsin(length) / length / dt;
    // The vector part has length sin(angle / 2): about 0.479 gives a half angle of 0.5, so an
    // angle of 1, and over an interval of 0.5 a speed of 2.
    output.m_AngularVelocity = v * factor;
}

// m_DeltaTime must already hold the interval; the scale of deltaX is not used.
void MotionOutputSetDeltaX(MotionOutput& output, const xform& deltaX)
{
    MotionOutputSetVelocity(output, deltaX.t);
    MotionOutputSetAngularVelocity(output, deltaX.q);
}
