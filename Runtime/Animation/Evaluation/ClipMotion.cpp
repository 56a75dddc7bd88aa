/*
 * Turns a clip's samples at the two ends of an interval into root motion. EvaluateClipMotion rests
 * on four frames: S and E at the clip's first and last frame, A and B at the interval's start and
 * end. They are first read or derived from the root, then shifted and baked, and only after that
 * used for the loop pose, the delta and the output, so the order of these steps matters. Mirroring
 * comes last, because the products before it work on unmirrored transforms.
 */
#include "Runtime/Animation/Evaluation/ClipMotion.h"

#include "Runtime/Animation/Human/HumanMath.h"

#include <cfloat>
#include <cmath>

namespace
{
// A slot of the clip's sampled values (from the values, or the first- or last-frame deltas).
enum class ClipSource
{
    kValues,
    kStart,
    kStop
};

// Builds one transform from seven curve slots. Each slot is checked against the size of the array
// it is read from, and values is read for kValues only, so it may be null for the other two
// sources.
xform ClipGroupX(const ClipMuscleConstant& c, ClipSource source, const float* values, uint32_t valueCount, int group)
{
    const float defaults[7] = {0, 0, 0, 0, 0, 0, 1};
    float v[7];
    for (int k = 0; k < 7; ++k)
    {
        const int32_t slot = c.m_IndexArray[group + k];
        v[k] = defaults[k];
        if (slot < 0)
            continue;
        const uint32_t at = uint32_t(slot);
        if (source == ClipSource::kValues && at < valueCount)
            v[k] = values[at];
        else if (source != ClipSource::kValues && at < c.m_ValueArrayDelta.size())
            v[k] = source == ClipSource::kStart ? c.m_ValueArrayDelta[at].m_Start : c.m_ValueArrayDelta[at].m_Stop;
    }
    xform x;
    x.t = float3(v[0], v[1], v[2]);
    // The four components are separate curves, so a sample between keys need not have unit length.
    x.q = Normalize(float4(v[3], v[4], v[5], v[6]));
    return x;
}

bool AnyCurveOf(const ClipMuscleConstant& c, int group)
{
    for (int k = 0; k < 7; ++k)
        if (c.m_IndexArray[group + k] != -1)
            return true;
    return false;
}

xform ClipInverse(const xform& x)
{
    return XFormInvMul(x, xform());
}

// The rotation q scaled by n.
float4 ClipWeight(const float4& q, float n)
{
    // Scaling x, y and z against a fixed w scales the half-angle tangent, not the angle: a 90
    // degree turn at n = 0.5 comes out as about 53 degrees, not 45.
    return Normalize(float4(n * q.x, n * q.y, n * q.z, q.w));
}

// The twist of q about the vertical axis.
float4 ClipHeading(const float4& q)
{
    const float3 up(0.0f, 1.0f, 0.0f);
    const float3 u = QuatMulVec(q, up);
    const float3 axis = Cross(u, up);
    // The shortest rotation from the tilted up vector back to up. Applied after q it cancels the
    // tilt and leaves a turn about y; zeroing x and z below drops what rounding leaves.
    const float4 fromTo(axis.x, axis.y, axis.z, Length(u) * Length(up) + Dot(u, up));
    const float4 r = QuatMul(fromTo, q);
    return Normalize(float4(0.0f, r.y, 0.0f, r.w));
}

xform ClipMotionFromRoot(const xform& root)
{
    xform m;
    m.t = root.t;
    m.q = ClipHeading(root.q);
    return m;
}

// The half-angle tangent of the orientation offset: the half angle stops just short of a quarter
// turn, so 180 degrees gives a large finite tangent rather than the largest float.
float ClipOffsetHalfTan(float angle)
{
    constexpr float kClamp = 1.5707954f;
    float h = WrapHalfTanAngle(angle) * 0.5f;
    h = h < -kClamp ? -kClamp : (h > kClamp ? kClamp : h);
    return PolySin(h) / PolyCos(h);
}

// Reflection in the plane x = 0: a turn about the x axis keeps its sense, while turns about y and
// z reverse.
xform ClipMirrorX(xform x)
{
    x.t.x = -x.t.x;
    x.q.y = -x.q.y;
    x.q.z = -x.q.z;
    return x;
}

xform ClipMirrorZ(xform x)
{
    x.t.z = -x.t.z;
    x.q.x = -x.q.x;
    x.q.y = -x.q.y;
    return x;
}

float3 ClipTanHalfOf(const float4& q)
{
    // Keeps the division finite near a half turn, where w approaches 0.
    const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    return float3(q.x / w, q.y / w, q.z / w);
}

// With scaled set, n weights the stored delta and scale is ignored; otherwise the delta comes back
// whole with the given scale and n is ignored.
xform ClipGoalOfDelta(const HumanPose& delta, int goal, const float3& scale, float n, bool scaled)
{
    xform g;
    const xform& d = delta.m_GoalArray[goal].m_X;
    if (scaled)
    {
        g.t = d.t * n;
        g.q = ClipWeight(d.q, n);
    }
    else
    {
        g.t = d.t;
        g.q = d.q;
        g.s = scale;
    }
    return g;
}
} // namespace

float ComputeClipTime(float a, float startTime, float stopTime, float cycleOffset, bool loop, float speed,
                      bool negative, float& n, float& cycle)
{
    if (loop)
    {
        const float x = a + cycleOffset;
        const float whole = std::trunc(x);
        n = x - whole;
        if (negative)
            n += 1.0f;
        cycle = whole;
    }
    else
    {
        n = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
        cycle = 0.0f;
    }
    if (std::signbit(speed))
        n = 1.0f - n;
    return startTime + n * (stopTime - startTime);
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    return AnyCurveOf(constant, kMotionCurveGroup);
}

xform AccumulateCycles(const xform& x, const xform& start, const xform& stop, float k, float sign)
{
    if (k == 0.0f)
        return x;
    // With start at z 0, stop at z 2 and no rotation, stop * start^-1 moves x by 2 per loop. A
    // sign of 0 counts as positive, so the direction then follows k alone.
    const xform loop = (k < 0.0f) == (sign < 0.0f) ? XFormMul(stop, ClipInverse(start)) : XFormMul(start, ClipInverse(stop));
    // One factor per loop for the counts a clip plays through; beyond that (a time far from the
    // clip's, by script or damage) the factor is raised by squaring, bounded by what a float
    // counts exactly, so the cost stays small.
    constexpr float kLoopsComposedOneByOne = 64.0f;
    const float count = std::fmin(std::fabs(k), 16777216.0f);
    xform result = x;
    if (count <= kLoopsComposedOneByOne)
    {
        for (float i = 0.0f; i < count; i += 1.0f)
            result = XFormMul(loop, result);
        return result;
    }
    xform power = loop;
    // Powers of one transform commute, so the order in which the set bits are applied does not
    // matter: 65 applies loop once and its 64th power once.
    for (uint32_t n = uint32_t(count); n != 0; n >>= 1)
    {
        if ((n & 1u) != 0)
            result = XFormMul(power, result);
        power = XFormMul(power, power);
    }
    return result;
}

xform ClipValuesX(const ClipMuscleConstant& constant, const float* values, uint32_t valueCount, int group)
{
    return ClipGroupX(constant, ClipSource::kValues, values, valueCount, group);
}

// Nothing is sampled here: previousValues and values must already belong to the two normalized
// times in input, which serve for loop counts, blend weights and the time step.
void EvaluateClipMotion(const ClipMuscleConstant& c, const ClipTimeInput& input, const float* previousValues,
                        const float* values, uint32_t valueCount, MotionOutput& output, bool humanoid)
{
    const bool hasMotion = HasMotionCurves(c);
    const bool hasRoot = AnyCurveOf(c, kRootCurveGroup) || humanoid;
    MotionOutputReset(output);
    if (!hasMotion && !hasRoot)
        return;
    const bool mirror = c.m_Mirror != input.m_MirrorFlag;

    const float offset = c.m_CycleOffset + input.m_ExtraCycleOffset;
    const bool negative = input.m_NormalizedTime < 0.0f;
    float nA = 0.0f, cA = 0.0f, nB = 0.0f, cB = 0.0f;
    ComputeClipTime(input.m_PreviousNormalizedTime, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime,
                    input.m_PlaybackSpeed, negative, nA, cA);
    ComputeClipTime(input.m_NormalizedTime, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime, input.m_PlaybackSpeed,
                    negative, nB, cB);

    xform RA = ClipValuesX(c, previousValues, valueCount, kRootCurveGroup);
    xform RB = ClipValuesX(c, values, valueCount, kRootCurveGroup);
    xform LA, LB, FA, FB;
    if (humanoid)
    {
        LA = ClipValuesX(c, previousValues, valueCount, kLeftFootCurveGroup);
        LB = ClipValuesX(c, values, valueCount, kLeftFootCurveGroup);
        FA = ClipValuesX(c, previousValues, valueCount, kRightFootCurveGroup);
        FB = ClipValuesX(c, values, valueCount, kRightFootCurveGroup);
    }

    xform S, E, A, B;
    if (hasMotion)
    {
        // Motion curves are taken as they are; the offsets and baking in the other branch apply
        // only to frames derived from the root.
        S = ClipGroupX(c, ClipSource::kStart, nullptr, 0, kMotionCurveGroup);
        E = ClipGroupX(c, ClipSource::kStop, nullptr, 0, kMotionCurveGroup);
        A = ClipValuesX(c, previousValues, valueCount, kMotionCurveGroup);
        B = ClipValuesX(c, values, valueCount, kMotionCurveGroup);
    }
    else
    {
        S = ClipMotionFromRoot(ClipGroupX(c, ClipSource::kStart, nullptr, 0, kRootCurveGroup));
        E = ClipMotionFromRoot(ClipGroupX(c, ClipSource::kStop, nullptr, 0, kRootCurveGroup));
        A = ClipMotionFromRoot(RA);
        B = ClipMotionFromRoot(RB);
        if (humanoid && c.m_HeightFromFeet)
        {
            const xform G0 = ClipGoalOfDelta(c.m_DeltaPose, 0, c.m_LeftFootStartX.s, 0.0f, false);
            const xform G1 = ClipGoalOfDelta(c.m_DeltaPose, 1, c.m_RightFootStartX.s, 0.0f, false);
            S.t.y = std::fmin(S.t.y, std::fmin(XFormMul(c.m_StartX, c.m_LeftFootStartX).t.y,
                                               XFormMul(c.m_StartX, c.m_RightFootStartX).t.y));
            // The last-frame foot is rebuilt from the first-frame one. The stored delta leads from
            // the last frame back to the first, so its inverse goes the other way.
            E.t.y = std::fmin(E.t.y,
                              std::fmin(XFormMul(XFormMul(c.m_StopX, c.m_LeftFootStartX), ClipInverse(G0)).t.y,
                                        XFormMul(XFormMul(c.m_StopX, c.m_RightFootStartX), ClipInverse(G1)).t.y));
            A.t.y = std::fmin(A.t.y, std::fmin(XFormMul(RA, LA).t.y, XFormMul(RA, FA).t.y));
            B.t.y = std::fmin(B.t.y, std::fmin(XFormMul(RB, LB).t.y, XFormMul(RB, FB).t.y));
        }
        // d and r must be taken from S before the loop below moves S. With level 0.2, S at height
        // 0.9 and m_KeepOriginalPositionY set, d.y is -0.7: S lands at 0.2 and a B at 1.0 lands at
        // 0.3.
        float3 d(0.0f, c.m_Level, 0.0f);
        if (c.m_KeepOriginalPositionY)
            d.y -= S.t.y;
        if (c.m_KeepOriginalPositionXZ)
        {
            d.x -= S.t.x;
            d.z -= S.t.z;
        }
        // The quaternion (0, tan h, 0, 1) normalized is a turn by 2h: a 90 degree offset has
        // tangent 1 and gives y and w of about 0.707.
        float4 r = Normalize(float4(0.0f, ClipOffsetHalfTan(c.m_OrientationOffsetY * kDegToRad), 0.0f, 1.0f));
        if (c.m_KeepOriginalOrientation)
            r = QuatMul(r, QuatConj(S.q));
        for (xform* x : {&S, &E, &A, &B})
        {
            x->t = x->t + d;
            x->q = QuatMul(r, x->q);
        }
        // Follows the shift so that the parts copied from S are its final ones. A part held at S
        // adds no motion, and the root's own movement shows up in m_RootInMotionX instead.
        for (xform* x : {&E, &A, &B})
        {
            if (c.m_LoopBlendOrientation)
                x->q = S.q;
            if (c.m_LoopBlendPositionY)
                x->t.y = S.t.y;
            if (c.m_LoopBlendPositionXZ)
            {
                x->t.x = S.t.x;
                x->t.z = S.t.z;
            }
        }
        output.m_FeetPivotWeight = c.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    if (c.m_LoopTime && c.m_LoopBlend)
    {
        const xform X1 = XFormInvMul(S, c.m_StartX);
        const xform X2 = XFormInvMul(E, c.m_StopX);
        // D leads from the root's last-frame pose, seen from the motion frame, back to its
        // first-frame pose. Weighted by n it changes nothing at 0 and closes the loop at 1; at
        // 0.25 it adds a quarter of D's translation.
        const xform D = XFormInvMul(X2, X1);
        auto loopPose = [&](float n) {
            xform x;
            x.t = D.t * n;
            x.q = ClipWeight(D.q, n);
            return x;
        };
        RA = XFormMul(RA, loopPose(nA));
        RB = XFormMul(RB, loopPose(nB));
        if (humanoid)
        {
            LA = XFormMul(LA, ClipGoalOfDelta(c.m_DeltaPose, 0, float3(), nA, true));
            LB = XFormMul(LB, ClipGoalOfDelta(c.m_DeltaPose, 0, float3(), nB, true));
            FA = XFormMul(FA, ClipGoalOfDelta(c.m_DeltaPose, 1, float3(), nA, true));
            FB = XFormMul(FB, ClipGoalOfDelta(c.m_DeltaPose, 1, float3(), nB, true));
        }
    }

    xform DX;
    xform Lk; // identity unless loops were crossed
    if (!c.m_LoopTime)
        DX = input.m_NormalizedTime == input.m_PreviousNormalizedTime ? xform() : XFormInvMul(A, B);
    else
    {
        // Going from 0.9 to 1.1 at speed 1 without offset gives cycles 0 and 1, so k is 1 and one
        // factor carries B past the clip's end. With S at z 0, E at 2, A at 1.8 and B at 0.2, the
        // delta is 0.4, not -1.6.
        const float k = std::trunc(cB - cA);
        Lk = AccumulateCycles(xform(), S, E, k, input.m_PlaybackSpeed);
        DX = XFormInvMul(A, XFormMul(Lk, B));
    }
    // RB never has loops added, so m_RootInMotionX must be taken against B as it was before
    // accumulation.
    const xform B0 = B;
    if (input.m_AccumulateCycles)
        B = AccumulateCycles(B0, S, E, std::trunc(cB), 0.0f);

    // As half-angle tangents the rotation can have its x and z parts cleared and still be rebuilt
    // below with w = 1.
    float3 v = ClipTanHalfOf(DX.q);
    if (!hasMotion)
    {
        v.x = 0.0f;
        v.z = 0.0f;
        if (c.m_LoopBlendPositionY)
            DX.t.y = 0.0f;
        if (c.m_LoopBlendPositionXZ)
        {
            DX.t.x = 0.0f;
            DX.t.z = 0.0f;
        }
        if (c.m_LoopBlendOrientation)
            v.y = 0.0f;
    }
    DX.q = Normalize(float4(v.x, v.y, v.z, 1.0f));
    DX.s = float3(1.0f, 1.0f, 1.0f);
    if (humanoid && mirror)
        DX = ClipMirrorX(DX);

    const float speed = std::fabs(input.m_PlaybackSpeed);
    // From 0.2 to 0.3 in a 2 second clip at speed 2 this is 0.1 s. Speed 0 gives 0, which also
    // skips the foot block below, where this value is a divisor.
    output.m_DeltaTime = speed == 0.0f ? 0.0f
                                       : (input.m_NormalizedTime - input.m_PreviousNormalizedTime) *
                                             (c.m_StopTime - c.m_StartTime) / speed;
    MotionOutputSetDeltaX(output, DX);

    output.m_RootInMotionX = XFormInvMul(B0, RB);
    if (!input.m_RelativeToStart)
    {
        output.m_MotionX = B;
        output.m_MotionStartX = S;
        output.m_MotionStopX = E;
    }
    else
    {
        // Seen from S, the start frame itself is the identity.
        output.m_MotionX = XFormInvMul(S, B);
        output.m_MotionStartX = xform();
        output.m_MotionStopX = XFormInvMul(S, E);
    }
    if (humanoid && mirror)
        for (xform* x : {&output.m_RootInMotionX, &output.m_MotionX, &output.m_MotionStartX, &output.m_MotionStopX})
            *x = ClipMirrorX(*x);

    if (humanoid && output.m_DeltaTime != 0.0f)
    {
        // Compares root times foot at both ends of the interval; Lk carries the later one over the
        // loops crossed, as it does for DX.
        xform left = XFormInvMul(XFormMul(RA, LA), XFormMul(Lk, XFormMul(RB, LB)));
        xform right = XFormInvMul(XFormMul(RA, FA), XFormMul(Lk, XFormMul(RB, FB)));
        if (mirror)
        {
            // Under mirroring each side takes the other foot's motion, so the old left value is
            // saved before it is overwritten.
            const xform swapped = left;
            left = ClipMirrorZ(right);
            right = ClipMirrorZ(swapped);
        }
        output.m_LeftFootDeltaX = left;
        output.m_RightFootDeltaX = right;
        output.m_LeftFootSpeedT = Length(left.t) / output.m_DeltaTime;
        output.m_LeftFootSpeedQ = Length(DoubleAtan(ClipTanHalfOf(left.q))) / output.m_DeltaTime;
        output.m_RightFootSpeedT = Length(right.t) / output.m_DeltaTime;
        output.m_RightFootSpeedQ = Length(DoubleAtan(ClipTanHalfOf(right.q))) / output.m_DeltaTime;
    }
}
