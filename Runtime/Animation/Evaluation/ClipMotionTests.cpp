// A muscle clip's root motion over one interval: loop factors by cycles crossed and by the sign of
// the speed, the delta time, the root-derived motion's heading and baking, the orientation offset,
// the level with the height from the feet, and what a generic evaluation leaves alone.
#include "Runtime/Animation/Evaluation/ClipMotion.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/MuscleClipTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Builds the unit quaternion (axis * sin(h), cos(h)) with h half the angle: 40 degrees about y
// gives about (0, 0.342, 0, 0.940). Normalizing first lets a caller pass an axis such as (1, 0,
// 1).
float4 MotionTestRotation(float3 axis, float degrees)
{
    axis = Normalize(axis);
    const float h = degrees * kDegToRad * 0.5f;
    return float4(axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h), std::cos(h));
}

xform MotionTestX(float3 t, float4 q)
{
    xform x;
    x.t = t;
    x.q = q;
    return x;
}

// Lanes 0 to 2 are the translation, 3 to 6 the quaternion. The comparison is per component, so q
// and -q count as different although they are the same rotation.
void ExpectXNear(const xform& a, const xform& b, float tolerance, const std::string& what)
{
    const float values[2][7] = {{a.t.x, a.t.y, a.t.z, a.q.x, a.q.y, a.q.z, a.q.w},
                                {b.t.x, b.t.y, b.t.z, b.q.x, b.q.y, b.q.z, b.q.w}};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(values[0][i], values[1][i], tolerance) << what << " lane " << i;
}

// A clip whose curve slots are a group's seven floats: the group of `first` at slots 0..6, with
// its first- and last-frame transforms.
struct MotionClip
{
    MuscleClipHolder holder;
    ClipMuscleConstant* c = nullptr;

    MotionClip(int first, const xform& start, const xform& stop)
    {
        holder.allocator.Reserve(8192);
        c = new (holder.allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
        // Minus one marks a curve the clip does not have. Binding one group alone decides what the
        // evaluation works from: the motion curves themselves, or a motion derived from the root.
        for (int i = 0; i < kClipMuscleIndexCount; ++i)
            c->m_IndexArray[i] = -1;
        for (int k = 0; k < 7; ++k)
            c->m_IndexArray[first + k] = k;
        // This order, translation and then quaternion x y z w, has to match MotionTestValues,
        // because curve k must mean the same component in the deltas and in the sampled arrays.
        const float s[7] = {start.t.x, start.t.y, start.t.z, start.q.x, start.q.y, start.q.z, start.q.w};
        const float e[7] = {stop.t.x, stop.t.y, stop.t.z, stop.q.x, stop.q.y, stop.q.z, stop.q.w};
        FillBlob<ValueDelta>(holder.allocator, c->m_ValueArrayDelta,
                             {{s[0], e[0]}, {s[1], e[1]}, {s[2], e[2]}, {s[3], e[3]}, {s[4], e[4]}, {s[5], e[5]},
                              {s[6], e[6]}});
        c->m_StartTime = 0.0f;
        c->m_StopTime = 2.0f;
    }
};

// Compares exactly, so it suits outputs that should come from the same arithmetic or from a reset.
// Failures print an index into the arrays below, so both sides must list their fields in the same
// order.
void ExpectMotionOutputsEqual(const MotionOutput& a, const MotionOutput& b, const char* what)
{
    EXPECT_EQ(a.m_DeltaTime, b.m_DeltaTime) << what;
    EXPECT_EQ(a.m_Velocity, b.m_Velocity) << what;
    EXPECT_EQ(a.m_AngularVelocity, b.m_AngularVelocity) << what;
    const xform* xa[] = {&a.m_RootInMotionX, &a.m_MotionX, &a.m_MotionStartX, &a.m_MotionStopX,
                         &a.m_LeftFootDeltaX, &a.m_RightFootDeltaX, &a.m_TargetX};
    const xform* xb[] = {&b.m_RootInMotionX, &b.m_MotionX, &b.m_MotionStartX, &b.m_MotionStopX,
                         &b.m_LeftFootDeltaX, &b.m_RightFootDeltaX, &b.m_TargetX};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(*xa[i], *xb[i]) << what << " transform " << i;
    const float fa[] = {a.m_LeftFootSpeedT, a.m_LeftFootSpeedQ, a.m_RightFootSpeedT, a.m_RightFootSpeedQ,
                        a.m_GravityWeight, a.m_FeetPivotWeight};
    const float fb[] = {b.m_LeftFootSpeedT, b.m_LeftFootSpeedQ, b.m_RightFootSpeedT, b.m_RightFootSpeedQ,
                        b.m_GravityWeight, b.m_FeetPivotWeight};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(fa[i], fb[i]) << what << " float " << i;
}

std::vector<float> MotionTestValues(const xform& x)
{
    return {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w};
}

// The clip runs from 1 to 3 seconds. When it loops, the offset is added before the split: 1.75 +
// 0.5 = 2.25 is cycle 2 and fraction 0.25, so the time is 1 + 0.25 * 2 = 1.5. Without looping,
// 1.75 is clamped to 1 and gives 3. A reversed clip mirrors the fraction: 0.25 becomes 0.75, at
// 2.5 seconds.
TEST(ClipMotion, ClipTimeTable)
{
    struct Case
    {
        float a, offset;
        bool loop;
        float speed;
        bool negative;
        float time, n, cycle;
    } cases[] = {
        {0.25f, 0.0f, false, 1.0f, false, 1.5f, 0.25f, 0.0f}, // start 1, stop 3
        {1.75f, 0.0f, true, 1.0f, false, 2.5f, 0.75f, 1.0f},
        {1.75f, 0.5f, true, 1.0f, false, 1.5f, 0.25f, 2.0f},  // the offset moves the loop
        {1.75f, 0.5f, false, 1.0f, false, 3.0f, 1.0f, 0.0f},  // but not a clamped clip
        {-0.25f, 0.0f, true, 1.0f, true, 2.5f, 0.75f, -0.0f}, // backwards: fraction plus one
        {0.25f, 0.0f, false, -1.0f, false, 2.5f, 0.75f, 0.0f},
        {0.25f, 0.0f, false, -0.0f, false, 2.5f, 0.75f, 0.0f}, // the sign bit alone reverses
    };
    for (const Case& k : cases)
    {
        float n = 0.0f, cycle = 0.0f;
        EXPECT_NEAR(ComputeClipTime(k.a, 1.0f, 3.0f, k.offset, k.loop, k.speed, k.negative, n, cycle), k.time, 1e-5f)
            << k.a << " " << k.offset << " " << k.speed;
        // The cycle below is compared by value, and the two zeros are equal, so -0.0f in the table
        // accepts a zero of either sign.
        EXPECT_NEAR(n, k.n, 1e-5f);
        EXPECT_EQ(cycle, k.cycle);
    }
}

struct LoopCase
{
    const char* what;
    float previous, current, speed;
    int loopsForward; // +n: (E S^-1)^n, -n: (S E^-1)^n
    float deltaTime;
};

// The clip lasts two seconds, so the delta time is the normalized step times 2, divided by the
// size of the speed: 0.3 * 2 / 2 = 0.3 at speed -2, and zero at zero speed. The loop count is the
// difference of the two cycles: 2 - 0 from 0.7 to 2.3, 0 - 1 from 1.2 to 0.8.
TEST(ClipMotion, LoopsCrossedAddLoopFactorsBySpeedSignAndTheDeltaTimeFollowsTheSpeed)
{
    const xform S = MotionTestX(float3(0, 0, 0), QuatIdentity());
    // E turns as well as travels, so a loop factor multiplied on the wrong side gives a different
    // result.
    const xform E = MotionTestX(float3(0.5f, 0, 2), MotionTestRotation(float3(0, 1, 0), 40));
    MotionClip clip(kMotionCurveGroup, S, E);
    clip.c->m_LoopTime = true;
    const LoopCase cases[] = {
        {"two loops forward", 0.7f, 2.3f, 1.0f, 2, 3.2f},
        {"two loops at a negative speed", 0.7f, 2.3f, -1.0f, -2, 3.2f},
        {"minus zero reverses the times but keeps E S^-1", 0.7f, 2.3f, -0.0f, 2, 0.0f},
        {"back across one loop", 1.2f, 0.8f, 1.0f, -1, -0.8f},
        {"speed -2 halves the clip time", 0.1f, 0.4f, -2.0f, 0, 0.3f},
    };
    for (const LoopCase& k : cases)
    {
        ClipTimeInput input;
        input.m_PreviousNormalizedTime = k.previous;
        input.m_NormalizedTime = k.current;
        input.m_PlaybackSpeed = k.speed;
        float nA, cA, nB, cB;
        // Repeats the time mapping with the clip's own range, so that the samples built below
        // match the times. At speed 1, 2.3 gives fraction 0.3 and cycle 2; at speed -1 the
        // fraction is 0.7.
        ComputeClipTime(k.previous, 0, 2, 0, true, k.speed, false, nA, cA);
        ComputeClipTime(k.current, 0, 2, 0, true, k.speed, false, nB, cB);
        // The samples at both ends: the motion at the normalized time along a curve of our own.
        const xform A = MotionTestX(float3(nA, 0.1f, 2 * nA), MotionTestRotation(float3(0, 1, 0), 40 * nA));
        const xform B = MotionTestX(float3(nB, 0.1f, 2 * nB), MotionTestRotation(float3(0, 1, 0), 40 * nB));
        const std::vector<float> a = MotionTestValues(A), b = MotionTestValues(B);
        MotionOutput out;
        EvaluateClipMotion(*clip.c, input, a.data(), b.data(), 7, out, false);
        EXPECT_NEAR(out.m_DeltaTime, k.deltaTime, 1e-5f) << k.what;
        const xform forward = XFormMul(E, XFormInvMul(S, xform()));
        const xform backward = XFormMul(S, XFormInvMul(E, xform()));
        // Each crossed loop is multiplied on from the left of B. The expected step is then A^-1 *
        // F^n * B, which joins the two samples across the wraps.
        xform loops = B;
        for (int i = 0; i < std::abs(k.loopsForward); ++i)
            loops = XFormMul(k.loopsForward > 0 ? forward : backward, loops);
        const xform expected = XFormInvMul(A, loops);
        // With a zero delta time both velocities must be zero and carry no displacement, so there
        // is no step to compare with the expected one.
        if (out.m_DeltaTime != 0.0f)
            ExpectXNear(MotionOutputDeltaX(out), expected, 2e-4f, k.what);
        else
        {
            EXPECT_EQ(out.m_Velocity, float3()) << k.what;
            EXPECT_EQ(out.m_AngularVelocity, float3()) << k.what;
        }
        // The loop factor itself, also where a zero delta time hides it.
        ExpectXNear(AccumulateCycles(B, S, E, cB - cA, k.speed), loops, 1e-5f, k.what);
        // The frame is the plain sample B: crossed cycles show up in the step, not here.
        ExpectXNear(out.m_MotionX, B, 1e-5f, k.what); // frames are written whatever the speed
        ExpectXNear(out.m_MotionStopX, E, 1e-6f, k.what);
    }
}

// One loop turns 3 degrees, so 200 loops turn 600. As the quaternions are compared lane by lane,
// AccumulateCycles has to reach the same sign as repeated multiplication, not just the same
// rotation.
TEST(ClipMotion, ManyLoopsComposeTheSameFactorAsOneByOne)
{
    const xform S = MotionTestX(float3(0.1f, 0, 0), MotionTestRotation(float3(0, 1, 0), 5));
    const xform E = MotionTestX(float3(0.3f, 0, 1), MotionTestRotation(float3(0, 1, 0), 8));
    const xform X = MotionTestX(float3(1, 2, 3), QuatIdentity());
    const xform loop = XFormMul(E, XFormInvMul(S, xform()));
    for (float k : {64.0f, 65.0f, 200.0f})
    {
        xform expected = X;
        for (int i = 0; i < int(k); ++i)
            expected = XFormMul(loop, expected);
        ExpectXNear(AccumulateCycles(X, S, E, k, 1.0f), expected, 2e-3f, std::to_string(k));
    }
}

// Normalized time moves from 0.2 to 0.6, so the zero delta time comes from the speed and not from
// an empty interval. Relative to the start, the sample (1, 0, 2) less (1, 0, 0) gives (0, 0, 2),
// and the start frame becomes the identity.
TEST(ClipMotion, SpeedZeroGivesNoDeltaTimeButWritesEveryFrame)
{
    const xform S = MotionTestX(float3(1, 0, 0), QuatIdentity());
    const xform E = MotionTestX(float3(1, 0, 3), QuatIdentity());
    MotionClip clip(kMotionCurveGroup, S, E);
    ClipTimeInput input;
    input.m_PreviousNormalizedTime = 0.2f;
    input.m_NormalizedTime = 0.6f;
    input.m_PlaybackSpeed = 0.0f;
    input.m_RelativeToStart = true;
    const std::vector<float> a = MotionTestValues(MotionTestX(float3(1, 0, 1), QuatIdentity()));
    const std::vector<float> b = MotionTestValues(MotionTestX(float3(1, 0, 2), QuatIdentity()));
    MotionOutput out;
    EvaluateClipMotion(*clip.c, input, a.data(), b.data(), 7, out, true);
    EXPECT_EQ(out.m_DeltaTime, 0.0f);
    EXPECT_EQ(out.m_Velocity, float3());
    EXPECT_EQ(out.m_LeftFootSpeedT, 0.0f);
    EXPECT_EQ(out.m_LeftFootDeltaX, xform());
    ExpectXNear(out.m_MotionX, MotionTestX(float3(0, 0, 2), QuatIdentity()), 1e-6f, "relative to start");
    ExpectXNear(out.m_MotionStopX, MotionTestX(float3(0, 0, 3), QuatIdentity()), 1e-6f, "stop relative to start");
    EXPECT_EQ(out.m_MotionStartX, xform());
}

// Just the root curves are bound, so the motion has to be derived from the root. The x and z lanes
// are compared with exactly zero, so even a rounding remainder of the tilt fails.
TEST(ClipMotion, RootDerivedMotionTurnsOnlyAboutTheVerticalAxis)
{
    MotionClip clip(kRootCurveGroup, xform(), xform());
    ClipTimeInput input;
    input.m_PreviousNormalizedTime = 0.0f;
    input.m_NormalizedTime = 0.5f;
    // The root tilts about x and z as well as turning about y.
    const xform RA = MotionTestX(float3(0, 1, 0), MotionTestRotation(float3(1, 0, 0), 20));
    const xform RB = MotionTestX(float3(0, 1, 1),
                                 QuatMul(MotionTestRotation(float3(0, 1, 0), 30), MotionTestRotation(float3(1, 0, 1), 25)));
    const std::vector<float> a = MotionTestValues(RA), b = MotionTestValues(RB);
    MotionOutput out;
    EvaluateClipMotion(*clip.c, input, a.data(), b.data(), 7, out, false);
    EXPECT_GT(std::fabs(out.m_AngularVelocity.y), 0.1f);
    EXPECT_EQ(out.m_AngularVelocity.x, 0.0f);
    EXPECT_EQ(out.m_AngularVelocity.z, 0.0f);
    EXPECT_EQ(out.m_MotionX.q.x, 0.0f);
    EXPECT_EQ(out.m_MotionX.q.z, 0.0f);
    EXPECT_EQ(out.m_FeetPivotWeight, 1.0f);
}

// Half of 180 degrees is 90, where a tangent has no finite value, which makes this the edge case
// for half-angle work. Both (0, 1, 0, 0) and its negative are this half turn, hence the absolute
// value on y.
TEST(ClipMotion, OrientationOffsetOfHalfATurnStopsShortOfTheQuarterTurnHalfAngle)
{
    MotionClip clip(kRootCurveGroup, xform(), xform());
    clip.c->m_OrientationOffsetY = 180.0f;
    ClipTimeInput input;
    const std::vector<float> a = MotionTestValues(xform());
    MotionOutput out;
    EvaluateClipMotion(*clip.c, input, a.data(), a.data(), 7, out, false);
    // The start frame is the offset itself (an identity root).
    const float4 r = out.m_MotionStartX.q;
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(r.y), 1.0f, 1e-6f);
    EXPECT_NEAR(r.z, 0.0f, 1e-6f);
    EXPECT_NEAR(r.w, 0.0f, 1e-6f);
}

// An offset past a half turn turns the other way round: 270 degrees is -90.
TEST(ClipMotion, OrientationOffsetsPastAHalfTurnWrapToTheOtherSign)
{
    struct Case
    {
        float degrees, turnsDegrees;
    };
    // For 270 the expected half angle is -45 degrees: y is -0.707 and w is 0.707. Halving 270
    // directly gives 135 degrees and the negated quaternion, the same rotation but a failure here.
    // So the wrap fixes the sign too, with w positive in all five rows.
    for (const Case& c : {Case{270.0f, -90.0f}, Case{-270.0f, 90.0f}, Case{90.0f, 90.0f}, Case{450.0f, 90.0f},
                          Case{200.0f, -160.0f}})
    {
        MotionClip clip(kRootCurveGroup, xform(), xform());
        clip.c->m_OrientationOffsetY = c.degrees;
        ClipTimeInput input;
        const std::vector<float> a = MotionTestValues(xform());
        MotionOutput out;
        EvaluateClipMotion(*clip.c, input, a.data(), a.data(), 7, out, false);
        const float4 r = out.m_MotionStartX.q;
        const float half = c.turnsDegrees * 0.5f * 0.017453292f;
        EXPECT_NEAR(r.y, std::sin(half), 1e-5f) << c.degrees;
        EXPECT_NEAR(r.w, std::cos(half), 1e-5f) << c.degrees;
    }
}

// Curves, start and stop hold one pose at height 1.0, so nothing moves and the settings decide the
// height. The exact comparison leaves no room for a remainder from the root's height or from the
// feet.
TEST(ClipMotion, KeepingTheOriginalHeightFromTheFeetPutsTheStartAtTheLevel)
{
    const xform start = MotionTestX(float3(0, 1.0f, 0), QuatIdentity());
    MotionClip clip(kRootCurveGroup, start, start);
    clip.c->m_StartX = start;
    clip.c->m_StopX = start;
    clip.c->m_LeftFootStartX = MotionTestX(float3(-0.1f, -0.93f, 0), QuatIdentity());
    clip.c->m_RightFootStartX = MotionTestX(float3(0.1f, -0.95f, 0), QuatIdentity());
    clip.c->m_HeightFromFeet = true;
    clip.c->m_KeepOriginalPositionY = true;
    clip.c->m_Level = 0.37f;
    ClipTimeInput input;
    const std::vector<float> a = MotionTestValues(start);
    MotionOutput out;
    EvaluateClipMotion(*clip.c, input, a.data(), a.data(), 7, out, true);
    EXPECT_EQ(out.m_MotionStartX.t.y, 0.37f);
}

TEST(ClipMotion, GenericClipWithoutMotionOrRootCurvesAndMirrorLeaveTheOutputAlone)
{
    MotionClip none(kLeftFootCurveGroup, xform(), xform()); // foot curves only: not a generic motion
    ClipTimeInput input;
    input.m_NormalizedTime = 0.5f;
    const std::vector<float> a = MotionTestValues(MotionTestX(float3(1, 2, 3), QuatIdentity()));
    MotionOutput reset, out;
    MotionOutputReset(reset);
    // These values differ from a reset output, so the equality below shows that the evaluation
    // overwrites them instead of returning early with the output untouched.
    out.m_DeltaTime = 5.0f;
    out.m_Velocity = float3(1, 1, 1);
    out.m_MotionX.t = float3(4, 4, 4);
    out.m_FeetPivotWeight = 0.5f;
    EvaluateClipMotion(*none.c, input, a.data(), a.data(), 7, out, false);
    ExpectMotionOutputsEqual(out, reset, "no motion or root curves");

    // A generic clip with root curves: mirroring changes nothing.
    MotionClip root(kRootCurveGroup, xform(), MotionTestX(float3(1, 0, 1), QuatIdentity()));
    const std::vector<float> b = MotionTestValues(MotionTestX(float3(0.5f, 0, 0.7f), MotionTestRotation(float3(0, 1, 0), 30)));
    MotionOutput plain, mirrored;
    EvaluateClipMotion(*root.c, input, a.data(), b.data(), 7, plain, false);
    root.c->m_Mirror = true;
    EvaluateClipMotion(*root.c, input, a.data(), b.data(), 7, mirrored, false);
    ExpectMotionOutputsEqual(plain, mirrored, "mirrored generic");
    // Slots past the values read as missing.
    MotionOutput shortValues;
    // With a count of 3, curves 0 to 2 (translation) are present and 3 to 6 (rotation) are not, so
    // the rotation becomes the identity. The sample b holds a 30 degree turn there, so a read past
    // the count would show.
    EvaluateClipMotion(*root.c, input, a.data(), b.data(), 3, shortValues, false);
    EXPECT_EQ(shortValues.m_MotionX.q, QuatIdentity());
}
} // namespace
