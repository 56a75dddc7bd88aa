/*
 * Checks the key editing operations on short curves whose slopes and values can be worked out by
 * hand. Results are read back key by key and, where the shape matters, compared with Evaluate on
 * the source curve at the same times. Each test builds its own curves and edits them in place, so
 * the steps inside a test depend on their order.
 */
#include "Runtime/Core/Math/CurveUtility.h"
#include "Runtime/Core/Math/AnimationCurveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float kInfiniteSlope = std::numeric_limits<float>::infinity();

// Keys sit at times 0, 1, 2 and so on, so the slope between neighbours is simply the difference of
// their values.
AnimationCurveQuat MakeQuatCurve(std::initializer_list<Quaternionf> values)
{
    AnimationCurveQuat curve;
    float t = 0.0f;
    for (const Quaternionf& q : values)
        curve.AddKey(KeyframeTpl<Quaternionf>(t++, q));
    return curve;
}
} // namespace

// Key 1 has slope 1 on its left and -1 on its right. The expected values fit left * (1 + weight) /
// 2 + right * (1 - weight) / 2: a weight of 0.5 gives 0.75 - 0.25 = 0.5, while 1 and -1 take one
// side alone.
TEST(CurveUtility, SmoothTangentsWeightsLeanTowardsOneSide)
{
    struct Case
    {
        float weight, slope;
    };
    for (Case c : {Case{0.0f, 0.0f}, Case{1.0f, 1.0f}, Case{-1.0f, -1.0f}, Case{0.5f, 0.5f}})
    {
        AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 0)});
        curve.SmoothTangents(1, c.weight);
        EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, c.slope) << c.weight;
        EXPECT_FLOAT_EQ(curve.GetKey(1).outSlope, c.slope) << c.weight;
    }

    // An end key takes the slope of its only segment: 1 / 1 at the start and (0 - 1) / (3 - 1) =
    // -0.5 at the end.
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1), Key(3, 0)});
    curve.SmoothTangents(0, 0.0f);
    curve.SmoothTangents(2, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).inSlope, -0.5f);
}

TEST(CurveUtility, SmoothTangentsIgnoresNeighboursAtTheSameTime)
{
    AnimationCurve curve;
    Keyframe keys[] = {Key(0, 5), Key(0, 1), Key(1, 3)};
    curve.Assign(keys, keys + 3);
    curve.SmoothTangents(1, 0.0f); // left spacing 0: only the right slope (2) counts, halved
    EXPECT_FLOAT_EQ(curve.GetKey(1).outSlope, 1.0f);
    curve.SmoothTangents(0, 0.0f); // end key over a zero spacing: flat, not infinite
    EXPECT_EQ(curve.GetKey(0).outSlope, 0.0f);
}

// Slopes are plain component differences, so w going from 1 to 4 gives 3 and nothing is
// normalised. An end key gets the same slope on both sides.
TEST(CurveUtility, SmoothTangentsOnQuaternionsWorksPerComponent)
{
    AnimationCurveQuat curve = MakeQuatCurve({Quaternionf(0, 0, 0, 1), Quaternionf(1, 2, 3, 4)});
    curve.SmoothTangents(0, 0.0f);
    EXPECT_EQ(curve.GetKey(0).outSlope, Quaternionf(1, 2, 3, 3));
    EXPECT_EQ(curve.GetKey(0).inSlope, Quaternionf(1, 2, 3, 3));
}

// The new key changes the segments beside it, so the neighbours need new tangents too: one segment
// now rises by 1, the other falls by 1.
TEST(CurveUtility, AddKeySmoothSmoothsTheNewKeyAndItsNeighbours)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(2, 0)});
    EXPECT_EQ(curve.AddKeySmooth(1, 1), 1);
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).outSlope, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).inSlope, -1.0f);

    EXPECT_EQ(curve.AddKeySmooth(1, 5), -1);
    EXPECT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(1).value, 1.0f);
}

TEST(CurveUtility, InterpolateKeyOnAndOffTheSegment)
{
    const Keyframe a = Key(0, 0, 0, 2);
    const Keyframe b = Key(1, 1, -1, 0);
    AnimationCurve curve = MakeCurve({a, b});
    const Keyframe mid = InterpolateKey(a, b, 0.3f);
    EXPECT_EQ(mid.time, 0.3f);
    EXPECT_NEAR(mid.value, curve.Evaluate(0.3f), 1e-6f);
    // A central difference gives the slope without using the analytic derivative. On this cubic
    // the step of 1e-3 is off by about 1e-6 plus float rounding, well inside the tolerance.
    const float h = 1e-3f;
    EXPECT_NEAR(mid.outSlope, (curve.Evaluate(0.3f + h) - curve.Evaluate(0.3f - h)) / (2 * h), 1e-3f);
    EXPECT_EQ(mid.inSlope, mid.outSlope);

    // Outside the segment the nearer key's value is held with flat slopes, but the result keeps
    // the time that was asked for.
    const Keyframe past = InterpolateKey(a, b, 3.0f);
    EXPECT_EQ(past.time, 3.0f);
    EXPECT_EQ(past.value, 1.0f);
    EXPECT_EQ(past.inSlope, 0.0f);
    EXPECT_EQ(past.outSlope, 0.0f);
    const Keyframe before = InterpolateKey(a, b, -1.0f);
    EXPECT_EQ(before.value, 0.0f);
    EXPECT_EQ(before.time, -1.0f);
}

// A rise of 1 over 1e-7 is very steep, yet both slopes must come out as the same finite number.
// The time 5e-8 is half the span and must give half the rise.
TEST(CurveUtility, InterpolateKeyOnTinySegmentGivesSteepSlope)
{
    const Keyframe a = Key(0, 0);
    const Keyframe b = Key(1e-7f, 1);
    const Keyframe k = InterpolateKey(a, b, 5e-8f);
    EXPECT_EQ(k.outSlope, 5729578.0f);
    EXPECT_EQ(k.inSlope, 5729578.0f);
    EXPECT_NEAR(k.value, 0.5f, 1e-5f);

    const Keyframe same = InterpolateKey(a, Key(0, 1), 0.0f); // no NaN from a zero span
    EXPECT_EQ(same.value, 0.0f);
}

TEST(CurveUtility, InterpolateKeyKeepsSteps)
{
    // An infinite slope leaving the first key makes the segment a step: halfway the value is still
    // 2, and the new key stays infinite so that the rest remains a step.
    const Keyframe k = InterpolateKey(Key(0, 2, 0, kInfiniteSlope), Key(1, 5), 0.5f);
    EXPECT_EQ(k.value, 2.0f);
    EXPECT_EQ(k.outSlope, kInfiniteSlope);

    KeyframeTpl<Quaternionf> qa(0.0f, Quaternionf(0, 0, 0, 1));
    KeyframeTpl<Quaternionf> qb(1.0f, Quaternionf(1, 1, 1, 1));
    // One infinite component arriving at the second key is enough to hold the whole quaternion at
    // qa, but the infinity does not spread to the slope of x.
    qb.inSlope.z = kInfiniteSlope;
    const KeyframeTpl<Quaternionf> q = InterpolateKey(qa, qb, 0.5f);
    EXPECT_EQ(q.value, Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(q.outSlope.z, kInfiniteSlope);
    EXPECT_NE(q.outSlope.x, kInfiniteSlope);
}

TEST(CurveUtility, FindClosestKeyIndexPrefersEarlierOnTies)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 0), Key(2, 0)});
    struct Case
    {
        float t;
        int index;
    };
    for (Case c : {Case{0.5f, 0}, Case{1.5f, 1}, Case{0.6f, 1}, Case{-3.0f, 0}, Case{9.0f, 2}, Case{2.0f, 2}})
        EXPECT_EQ(FindClosestKeyIndex(curve, c.t), c.index) << c.t;
    EXPECT_EQ(FindClosestKeyIndex(AnimationCurve(), 0.0f), -1);
}

TEST(CurveUtility, SubRangeRefusesTinyAndInvalidRanges)
{
    AnimationCurve source = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 2)});
    AnimationCurve destination = MakeCurve({Key(5, 5)});
    EXPECT_FALSE(GetCurveSubRange(source, destination, 1.0f, 1.0005f));
    EXPECT_FALSE(GetCurveSubRange(source, destination, 3.0f, 4.0f)); // both clamp to the last key
    EXPECT_FALSE(GetCurveSubRange(AnimationCurve(), destination, 0.0f, 1.0f));
    ASSERT_EQ(destination.GetKeyCount(), 1);
    EXPECT_EQ(destination.GetKey(0).time, 5.0f);
}

TEST(CurveUtility, SubRangeCutsBetweenKeysAndShiftsByBegin)
{
    AnimationCurve source = MakeCurve({Key(0, 0, 1, 1), Key(1, 2, 0, 0), Key(2, 1, -1, -1), Key(3, 0, 0, 0)});
    AnimationCurve cut;
    ASSERT_TRUE(GetCurveSubRange(source, cut, 0.5f, 2.5f));
    const float times[] = {0.0f, 0.5f, 1.5f, 2.0f};
    ASSERT_EQ(cut.GetKeyCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(cut.GetKey(i).time, times[i]);
        EXPECT_NEAR(cut.GetKey(i).value, source.Evaluate(times[i] + 0.5f), 1e-5f);
    }
    // Sampling between the keys also tests the slopes at the cuts. Steps of 0.125 are exact in
    // binary, so t does reach 2.
    for (float t = 0.0f; t <= 2.0f; t += 0.125f)
        EXPECT_NEAR(cut.Evaluate(t), source.Evaluate(t + 0.5f), 1e-4f) << t;

    // From before the start: times move by the unclamped begin.
    ASSERT_TRUE(GetCurveSubRange(source, cut, -1.0f, 3.0f));
    ASSERT_EQ(cut.GetKeyCount(), 4);
    EXPECT_EQ(cut.GetKey(0).time, 1.0f);
    EXPECT_EQ(cut.GetKey(3).time, 4.0f);

    // Begin and end on keys copy the keys themselves, and the curve may be its own destination.
    ASSERT_TRUE(GetCurveSubRange(source, source, 1.0f, 2.0f));
    // The cut has overwritten source, so this part must stay after the checks that evaluate it.
    ASSERT_EQ(source.GetKeyCount(), 2);
    EXPECT_EQ(source.GetKey(0).value, 2.0f);
    EXPECT_EQ(source.GetKey(1).time, 1.0f);
    EXPECT_EQ(source.GetKey(1).inSlope, -1.0f);
}

// q and -q are the same rotation, but blending components from one to the other passes through
// zero, so neighbouring keys need matching signs.
TEST(CurveUtility, EnsureContinuityFlipsAgainstThePreviousKey)
{
    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    AnimationCurveQuat three = MakeQuatCurve({q, -q, q});
    three.EnsureContinuity();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(three.GetKey(i).value, q) << i;
    EXPECT_EQ(three.GetKey(1).outSlope, Quaternionf(0, 0, 0, 0));

    // Here the first key is the one that changes: both end with the sign of the last key.
    AnimationCurveQuat two = MakeQuatCurve({-q, q});
    two.EnsureContinuity();
    EXPECT_EQ(two.GetKey(0).value, q);
    EXPECT_EQ(two.GetKey(1).value, q);

    AnimationCurveQuat loop = MakeQuatCurve({q, q, -q});
    loop.EnsureLoopContinuity();
    EXPECT_EQ(loop.GetKey(2).value, q);
}

// The added key lands at time 2 with the value 1. The tangents are recomputed, so the first key's
// slope of 3 becomes (2 - 1) / 1 = 1; smoothing across the seam would average 1 and -1 to 0.
TEST(CurveUtility, AddLoopKeyClosesTheCurveWithTheFirstValue)
{
    AnimationCurve curve = MakeCurve({Key(0, 1, 0, 3), Key(1, 2)});
    curve.AddLoopKey(2.0f);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(2).value, 1.0f);
    // The seam neighbours keep their own times: the first key sees only the rising segment
    // 0->1 from both sides, the last only the falling one.
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).inSlope, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).inSlope, -1.0f);

    AnimationCurve empty;
    empty.AddLoopKey(1.0f);
    EXPECT_EQ(empty.GetKeyCount(), 0);
}

TEST(CurveUtility, ScaleTimeAndLinearTangents)
{
    AnimationCurve curve = MakeCurve({Key(0, 0, 2, 2), Key(1, 4, 2, 2), Key(2, 0)});
    // Doubling the times halves the slopes, from 2 to 1, which keeps the shape of the curve.
    curve.ScaleTime(2.0f);
    EXPECT_EQ(curve.GetKey(1).time, 2.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 1.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(2.0f), 4.0f);

    // The keys are now (0, 0), (2, 4) and (4, 0), so the middle key gets 4 / 2 on one side and -4
    // / 2 on the other, and time 3 lies halfway down at 2.
    curve.SetLinearTangents();
    EXPECT_EQ(curve.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).outSlope, -2.0f);
    EXPECT_EQ(curve.GetKey(2).inSlope, -2.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(3.0f), 2.0f);
}

// Setting a component adds the key times it lacks. Components set earlier are interpolated at the
// added keys, so their shape must survive.
TEST(CurveUtility, SetComponentCurveMergesKeyTimes)
{
    AnimationCurve x = MakeCurve({Key(0, 1, 1, 1), Key(2, 3, 1, 1)});
    AnimationCurve y = MakeCurve({Key(0, 0), Key(1, 5), Key(2, 0)});
    y.SmoothTangents(1, 0.0f);
    x.SetPreInfinity(kWrapModeLoop);
    x.SetRotationOrder(2);

    AnimationCurveVec3 curve;
    const Vector3f defaults(7, 8, 9);
    curve.SetComponentCurve(x, 0, defaults);
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).value, Vector3f(3, 8, 9));
    EXPECT_EQ(curve.GetPreInfinity(), kWrapModeLoop);
    EXPECT_EQ(curve.GetRotationOrder(), 2);

    curve.SetComponentCurve(y, 1, defaults);
    // An empty curve sets its component to 0 at the keys, replacing the default 9.
    curve.SetComponentCurve(AnimationCurve(), 2, defaults);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    for (float t : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f})
    {
        const Vector3f v = curve.EvaluateClamp(t);
        EXPECT_NEAR(v.x, x.Evaluate(t), 1e-5f) << t;
        EXPECT_NEAR(v.y, y.Evaluate(t), 1e-5f) << t;
        EXPECT_EQ(v.z, 0.0f) << t;
    }
    EXPECT_EQ(curve.GetPreInfinity(), kWrapModeLoop); // only component 0 copies the wrap modes

    AnimationCurveQuat quat;
    // A curve with one key is constant, so the keys that y adds get w = 0.5; the default of 1 does
    // not replace a component already set.
    quat.SetComponentCurve(MakeCurve({Key(0, 0.5f)}), 3, Quaternionf(0, 0, 0, 1));
    quat.SetComponentCurve(y, 0, Quaternionf(0, 0, 0, 1));
    ASSERT_EQ(quat.GetKeyCount(), 3);
    EXPECT_EQ(quat.GetKey(1).value.w, 0.5f);
    EXPECT_EQ(quat.GetKey(1).value.x, 5.0f);
}
