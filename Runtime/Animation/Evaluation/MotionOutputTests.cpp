/*
 * Tests reset, weighted blending, lerp, group selection and the velocity conversions of motion
 * records with GoogleTest. SampleOutput turns one number into a filled record, and the tests
 * combine two such records and compare the result with the same sums written out by hand. Exact
 * comparisons rely on the expected value being computed in the same order of operations as the
 * code under test; the others allow a small tolerance.
 */
#include "Runtime/Animation/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Human/HumanMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// For f from 0 up, the quaternions of two samples have a positive dot product, so sign alignment
// changes nothing unless a test negates one on purpose.
xform MotionSampleX(float f)
{
    xform x;
    x.t = float3(f, -2.0f * f, 0.5f + f);
    x.q = Normalize(float4(0.1f * f, -0.3f, 0.2f, 0.9f));
    x.s = float3(1.0f + f, 2.0f, 0.5f);
    return x;
}

// Each transform gets its own offset from f, so a transform taken from the wrong field shows up as
// a mismatch.
MotionOutput SampleOutput(float f)
{
    MotionOutput o;
    o.m_DeltaTime = 0.125f + f;
    o.m_Velocity = float3(f, 1.0f, -f);
    o.m_AngularVelocity = float3(0.5f, f, 0.25f);
    o.m_RootInMotionX = MotionSampleX(f);
    o.m_MotionX = MotionSampleX(f + 1.0f);
    o.m_MotionStartX = MotionSampleX(f + 2.0f);
    o.m_MotionStopX = MotionSampleX(f + 3.0f);
    o.m_LeftFootDeltaX = MotionSampleX(f + 4.0f);
    o.m_RightFootDeltaX = MotionSampleX(f + 5.0f);
    o.m_TargetX = MotionSampleX(f + 6.0f);
    o.m_LeftFootSpeedT = 1.0f + f;
    // Falls as f grows while m_LeftFootSpeedT rises, so the larger values of two samples come from
    // different records: f 0.5 and 1.5 give 2.5 and 1.5 here, but 1.5 and 2.5 there.
    o.m_LeftFootSpeedQ = 3.0f - f;
    o.m_RightFootSpeedT = 2.0f * f;
    o.m_RightFootSpeedQ = 0.5f;
    o.m_GravityWeight = 0.25f + f;
    o.m_FeetPivotWeight = 1.0f + 0.5f * f;
    return o;
}

HumanPoseMask FullMask()
{
    HumanPoseMask mask;
    HumanPoseMaskFull(mask);
    return mask;
}

// Compares component by component, so q and -q count as different although they are the same
// rotation.
void ExpectQuat(const float4& a, const float4& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}

// Both parts start from a filled record, so a field that is not reset would keep a sample value.
TEST(MotionOutput, NewAndResetOutputsAreIdentity)
{
    MotionOutput o = SampleOutput(0.5f);
    MotionOutputReset(o);
    const MotionOutput fresh;
    EXPECT_EQ(o.m_DeltaTime, 0.0f);
    EXPECT_EQ(fresh.m_MotionX, xform());
    EXPECT_EQ(o.m_TargetX, xform());
    EXPECT_EQ(o.m_MotionX.q, QuatIdentity());
    EXPECT_EQ(o.m_Velocity, float3());
    EXPECT_EQ(o.m_GravityWeight, 0.0f);
    EXPECT_EQ(o.m_RightFootSpeedQ, 0.0f);
    static_assert(alignof(MotionOutput) == 16);

    o = SampleOutput(0.5f);
    MotionOutputClear(o);
    // 0.125 + 0.5, the sample's own interval, has to survive the clear.
    EXPECT_EQ(o.m_DeltaTime, 0.625f);
    EXPECT_EQ(o.m_MotionStopX.q, float4());
    EXPECT_EQ(o.m_LeftFootDeltaX.q, float4());
    EXPECT_EQ(o.m_TargetX.s, float3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(o.m_FeetPivotWeight, 0.0f);
}

TEST(MotionOutput, WeightedBlendKeepsSumsAndFillsRotationsWithIdentity)
{
    const MotionOutput a = SampleOutput(0.5f);
    const MotionOutput b = SampleOutput(1.5f);
    // Filled with unrelated values that the clear has to remove; only its interval of 7.125 should
    // remain.
    MotionOutput blend = SampleOutput(7.0f);
    const HumanPoseMask mask = FullMask();
    MotionOutputClear(blend);
    MotionOutputAddWeighted(blend, a, 0.25f, true, true, mask);
    MotionOutputAddWeighted(blend, b, 0.25f, true, true, mask);
    // The weights add up to 0.5, so the other half of each rotation is filled with the identity.
    MotionOutputFinishBlend(blend, true, true, mask, 0.5f);

    EXPECT_EQ(blend.m_DeltaTime, 7.125f);
    EXPECT_EQ(blend.m_MotionX.t.x, 0.25f * a.m_MotionX.t.x + 0.25f * b.m_MotionX.t.x);
    EXPECT_EQ(blend.m_Velocity.y, 0.25f * a.m_Velocity.y + 0.25f * b.m_Velocity.y);
    // Added in the order the code uses, both inputs first and then the identity's share, which is
    // what allows an exact comparison.
    const float4 sum = a.m_MotionX.q * 0.25f + b.m_MotionX.q * 0.25f + float4(0.0f, 0.0f, 0.0f, 0.5f);
    EXPECT_EQ(blend.m_MotionX.q, NormalizeBlend(sum));
    // (0.25 * 0.75 + 0.25 * 1.75) / 0.5 = 1.25, the average of the two samples.
    EXPECT_FLOAT_EQ(blend.m_GravityWeight, (0.25f * a.m_GravityWeight + 0.25f * b.m_GravityWeight) / 0.5f);
    EXPECT_FLOAT_EQ(blend.m_FeetPivotWeight, (0.25f * a.m_FeetPivotWeight + 0.25f * b.m_FeetPivotWeight) / 0.5f);
    // The inputs have x scales of 2.5 and 3.5, yet the sum keeps the cleared 1, since adding
    // leaves scales alone.
    EXPECT_EQ(blend.m_MotionX.s, float3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(blend.m_LeftFootSpeedT, b.m_LeftFootSpeedT);
    EXPECT_EQ(blend.m_LeftFootSpeedQ, a.m_LeftFootSpeedQ);
    EXPECT_EQ(blend.m_RightFootSpeedT, b.m_RightFootSpeedT);
    EXPECT_NEAR(blend.m_TargetX.t.z, 0.25f * a.m_TargetX.t.z + 0.25f * b.m_TargetX.t.z, 1e-6f);

    // The same rotation with both signs adds up to twice the rotation.
    MotionOutput opposite = a;
    opposite.m_MotionX.q = a.m_MotionX.q * -1.0f;
    MotionOutputClear(blend);
    MotionOutputAddWeighted(blend, a, 1.0f, true, false, mask);
    MotionOutputAddWeighted(blend, opposite, 1.0f, true, false, mask);
    ExpectQuat(blend.m_MotionX.q, a.m_MotionX.q * 2.0f, 1e-6f, "aligned");
    // With a weight sum of 2 the identity's share is clamped to 0, so the doubled rotation is only
    // normalised back.
    MotionOutputFinishBlend(blend, true, false, mask, 2.0f);
    ExpectQuat(blend.m_MotionX.q, a.m_MotionX.q, 1e-6f, "normalised");
    EXPECT_EQ(blend.m_DeltaTime, 7.125f);

    // Nothing added and no weight: every rotation ends as the identity.
    MotionOutputClear(blend);
    MotionOutputFinishBlend(blend, true, true, mask, 0.0f);
    EXPECT_EQ(blend.m_RootInMotionX.q, QuatIdentity());
    EXPECT_EQ(blend.m_GravityWeight, 0.0f);
}

// Runs each combination of flags and mask through a copy and through a full weighted sum, and
// expects only the groups named in the row to change.
TEST(MotionOutput, FlagsAndMaskSelectTheGroups)
{
    struct Case
    {
        const char* what;
        bool rootMotion, humanoid;
        HumanPoseMask mask;
        bool root, pivot, target, leftFoot, rightFoot;
    };
    // The five flags at the end of a row are the expected groups in the order root, pivot, target,
    // left foot, right foot. Mask bits 53 and 54 lie in the second 32-bit word, at positions 21
    // and 22.
    const Case cases[] = {
        {"generic without root motion", false, false, FullMask(), false, false, false, false, false},
        {"generic root motion", true, false, HumanPoseMask{}, true, false, false, false, false},
        {"humanoid, empty mask", false, true, HumanPoseMask{}, false, true, false, false, false},
        {"humanoid, root bit", false, true, HumanPoseMask{1u, 0, 0}, true, true, true, false, false},
        {"humanoid, left foot", false, true, HumanPoseMask{0, 1u << (53 - 32), 0}, false, true, false, true, false},
        {"humanoid, right foot", false, true, HumanPoseMask{0, 1u << (54 - 32), 0}, false, true, false, false, true},
        {"everything", true, true, FullMask(), true, true, true, true, true},
    };
    // For f = 2 the compared fields differ from a new record's defaults, so equality after the
    // copy proves that the group was copied.
    const MotionOutput source = SampleOutput(2.0f);
    for (const Case& c : cases)
    {
        MotionOutput copy;
        MotionOutputCopy(copy, source, c.rootMotion, c.humanoid, c.mask);
        EXPECT_EQ(copy.m_MotionStopX == source.m_MotionStopX, c.root) << c.what;
        EXPECT_EQ(copy.m_AngularVelocity == source.m_AngularVelocity, c.root) << c.what;
        EXPECT_EQ(copy.m_GravityWeight == source.m_GravityWeight, c.root) << c.what;
        EXPECT_EQ(copy.m_FeetPivotWeight == source.m_FeetPivotWeight, c.pivot) << c.what;
        EXPECT_EQ(copy.m_TargetX == source.m_TargetX, c.target) << c.what;
        EXPECT_EQ(copy.m_LeftFootDeltaX == source.m_LeftFootDeltaX, c.leftFoot) << c.what;
        EXPECT_EQ(copy.m_LeftFootSpeedQ == source.m_LeftFootSpeedQ, c.leftFoot) << c.what;
        EXPECT_EQ(copy.m_RightFootSpeedT == source.m_RightFootSpeedT, c.rightFoot) << c.what;
        // The source has 2.125 here; a copy must not carry it over, whichever groups are chosen.
        EXPECT_EQ(copy.m_DeltaTime, 0.0f) << c.what;

        MotionOutput sum;
        MotionOutputClear(sum);
        MotionOutputAddWeighted(sum, source, 0.5f, c.rootMotion, c.humanoid, c.mask);
        MotionOutputFinishBlend(sum, c.rootMotion, c.humanoid, c.mask, 0.5f);
        // The cleared sum starts at 0, and the source's x of 3 at weight 0.5 gives 1.5 if the root
        // group takes part.
        EXPECT_EQ(sum.m_MotionX.t.x != 0.0f, c.root) << c.what;
        EXPECT_EQ(sum.m_RightFootDeltaX.t.y != 0.0f, c.rightFoot) << c.what;
        // A group left out of the sum keeps the cleared rotation.
        EXPECT_EQ(sum.m_TargetX.q == float4(), !c.target) << c.what;
    }
}

TEST(MotionOutput, LerpMovesTowardTheSourceAndCopiesFromWeightOne)
{
    const MotionOutput d0 = SampleOutput(0.5f);
    const MotionOutput s = SampleOutput(1.5f);
    const HumanPoseMask mask = FullMask();
    // One, above one and not a number must all end in a plain copy.
    for (float w : {1.0f, 1.5f, std::nanf("")})
    {
        MotionOutput d = d0;
        MotionOutputLerp(d, s, w, true, true, mask);
        EXPECT_EQ(d.m_MotionX, s.m_MotionX) << w;
        EXPECT_EQ(d.m_GravityWeight, s.m_GravityWeight) << w;
        EXPECT_EQ(d.m_FeetPivotWeight, s.m_FeetPivotWeight) << w;
        EXPECT_EQ(d.m_DeltaTime, d0.m_DeltaTime) << w;
    }
    MotionOutput d = d0;
    // Just below 1 must still blend: the x scale goes from 2.5 to about 3.499, not to the source's
    // 3.5.
    MotionOutputLerp(d, s, 0.999f, true, true, mask);
    EXPECT_EQ(d.m_MotionX.s.x, d0.m_MotionX.s.x + (s.m_MotionX.s.x - d0.m_MotionX.s.x) * 0.999f);
    EXPECT_NE(d.m_MotionX.s.x, s.m_MotionX.s.x);
    EXPECT_EQ(d.m_GravityWeight, d0.m_GravityWeight + (s.m_GravityWeight - d0.m_GravityWeight) * 0.999f);
    // Foot speeds are not blended. The larger is 2.5 from the destination here, and 2.5 from the
    // source on the next line.
    EXPECT_EQ(d.m_LeftFootSpeedQ, d0.m_LeftFootSpeedQ);
    EXPECT_EQ(d.m_LeftFootSpeedT, s.m_LeftFootSpeedT);

    d = d0;
    MotionOutput flipped = s;
    flipped.m_MotionX.q = s.m_MotionX.q * -1.0f;
    MotionOutputLerp(d, flipped, 0.5f, true, false, mask);
    // The expected value uses the source rotation before it was negated, so it matches only if the
    // lerp aligns the signs first.
    ExpectQuat(d.m_MotionX.q, Normalize(d0.m_MotionX.q + (s.m_MotionX.q + d0.m_MotionX.q * -1.0f) * 0.5f), 1e-6f,
               "aligned lerp");
}

TEST(MotionOutput, DeltasAndVelocitiesConvertThroughTheDeltaTime)
{
    MotionOutput o;
    o.m_Velocity = float3(1.0f, 2.0f, 3.0f);
    o.m_AngularVelocity = float3(0.0f, 4.0f, 0.0f);
    // The interval is still 0, so there is no movement even though both velocities are set.
    EXPECT_EQ(MotionOutputDeltaPosition(o), float3());
    EXPECT_EQ(MotionOutputDeltaRotation(o), QuatIdentity());
    xform delta;
    delta.t = float3(1.0f, 0.0f, 0.0f);
    delta.q = Normalize(float4(0.0f, 0.3f, 0.0f, 0.95f));
    // With an interval of 0 the earlier velocities must be overwritten with 0, not kept.
    MotionOutputSetDeltaX(o, delta);
    EXPECT_EQ(o.m_Velocity, float3());
    EXPECT_EQ(o.m_AngularVelocity, float3());

    o.m_DeltaTime = 0.5f;
    MotionOutputSetDeltaX(o, delta);
    EXPECT_EQ(o.m_Velocity, float3(2.0f, 0.0f, 0.0f));
    // The rotation is about y alone, so the y component is the sine of half the angle.
    const float angle = 2.0f * std::asin(delta.q.y);
    EXPECT_NEAR(o.m_AngularVelocity.y, angle / 0.5f, 1e-5f);
    const xform back = MotionOutputDeltaX(o);
    EXPECT_EQ(back.t, delta.t);
    ExpectQuat(back.q, delta.q, 1e-5f, "delta rotation");
    EXPECT_EQ(back.s, float3(1.0f, 1.0f, 1.0f));

    // The sign of w is not looked at: the angle is always taken about +v.
    MotionOutputSetAngularVelocity(o, delta.q * -1.0f);
    // The negated vector part points along -y with the same length, so the same speed comes back
    // with the opposite sign.
    EXPECT_NEAR(o.m_AngularVelocity.y, -angle / 0.5f, 1e-5f);
    // The identity has no axis; the velocity left by the previous call must still be replaced by
    // 0.
    MotionOutputSetAngularVelocity(o, QuatIdentity());
    EXPECT_EQ(o.m_AngularVelocity, float3());
}
} // namespace
