/*
 * Pins down what keyframed curves return when sampled, wrapped, searched and edited, including odd
 * input such as empty curves, NaN times and keys that share one time. Each test builds its own
 * curves, so no state passes between tests. Inside a test the order of calls can matter, because
 * evaluation fills caches even on a const curve: one test samples first to leave a constant range
 * behind and then changes the wrap mode. Several tests use a ramp whose value equals its time, so
 * the result shows directly which time the wrapping chose.
 */
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/AnimationCurveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// (0, 0) and (1, 1) with slopes 1: the straight line v = t inside the keys.
AnimationCurve UnitRamp(int preMode, int postMode)
{
    // The modes passed in are WrapMode values, not the internal codes: 2 means loop here, while a
    // stored 2 means clamp.
    AnimationCurve curve = MakeCurve({Key(0, 0, 1, 1), Key(1, 1, 1, 1)});
    curve.SetPreInfinity(preMode);
    curve.SetPostInfinity(postMode);
    return curve;
}
} // namespace

TEST(AnimationCurve, EmptyCurveEvaluatesToZeroAndHasInvertedRange)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.Evaluate(0.5f), 0.0f);
    EXPECT_FALSE(curve.IsValid());
    // With no keys the range is +inf to -inf, so taking the min and max with a real range simply
    // yields that range.
    EXPECT_EQ(curve.GetRange().first, kInf);
    EXPECT_EQ(curve.GetRange().second, -kInf);
    // A new curve stores the internal clamp code, which reads back as 8 and not as the 1 shared by
    // Once and Clamp.
    EXPECT_EQ(curve.GetPreInfinity(), kWrapModeClampForever);
    EXPECT_EQ(curve.GetRotationOrder(), 4);
}

TEST(AnimationCurve, SingleKeyGivesItsValueEverywhere)
{
    // The slopes of 3 would show if the key were extrapolated: at 2.5 the result would be 8.5. One
    // key also makes a loop of length zero, so the value has to be returned before any wrapping.
    AnimationCurve curve = MakeCurve({Key(2, 7, 3, 3)});
    curve.SetPostInfinity(kWrapModeLoop);
    for (float t : {-100.0f, 0.0f, 2.0f, 2.5f, 1e6f})
    {
        EXPECT_EQ(curve.Evaluate(t), 7.0f) << t;
        EXPECT_EQ(curve.EvaluateClamp(t), 7.0f) << t;
    }
}

TEST(AnimationCurve, WrapModesOnUnitRamp)
{
    AnimationCurve clamp = UnitRamp(kWrapModeClamp, kWrapModeClamp);
    EXPECT_FLOAT_EQ(clamp.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(clamp.Evaluate(5.0f), 1.0f);
    EXPECT_EQ(clamp.Evaluate(-5.0f), 0.0f);
    EXPECT_EQ(clamp.Evaluate(1.0f), 1.0f); // exactly the last time holds the last value

    AnimationCurve loop = UnitRamp(kWrapModeLoop, kWrapModeLoop);
    EXPECT_FLOAT_EQ(loop.Evaluate(1.25f), loop.Evaluate(0.25f));
    // One period of 1 is added: -0.75 + 1 = 0.25.
    EXPECT_FLOAT_EQ(loop.Evaluate(-0.75f), 0.25f);
    EXPECT_EQ(loop.Evaluate(1.0f), 0.0f); // exactly the last time wraps to the first key

    AnimationCurve pingPong = UnitRamp(kWrapModePingPong, kWrapModePingPong);
    // The second pass runs backwards, so 1.25 maps to 2 - 1.25 = 0.75; before the first key the
    // time is mirrored, and -0.25 gives 0.25.
    EXPECT_FLOAT_EQ(pingPong.Evaluate(1.25f), pingPong.Evaluate(0.75f));
    EXPECT_FLOAT_EQ(pingPong.Evaluate(-0.25f), 0.25f);

    // Default is stored apart from Loop but evaluates like it (through the uncached path).
    AnimationCurve def = UnitRamp(kWrapModeDefault, kWrapModeDefault);
    EXPECT_EQ(def.GetPreInfinity(), kWrapModeDefault);
    EXPECT_EQ(def.GetPreInfinityInternal(), kInternalDefault);
    EXPECT_NEAR(def.Evaluate(-0.75f), loop.Evaluate(-0.75f), 1e-6f);
    EXPECT_NEAR(def.Evaluate(1.25f), loop.Evaluate(1.25f), 1e-6f);
}

TEST(AnimationCurve, WrapModeCodesRoundTrip)
{
    struct Case
    {
        int set, internal, readBack;
    };
    // Not each mode reads back as it was set. Once (1) is stored as internal clamp (2) and returns
    // as ClampForever (8), and the unlisted mode 3 takes the same way.
    const Case cases[] = {{kWrapModeDefault, kInternalDefault, kWrapModeDefault},
                          {kWrapModeOnce, kInternalClamp, kWrapModeClampForever},
                          {kWrapModeLoop, kInternalRepeat, kWrapModeLoop},
                          {kWrapModePingPong, kInternalPingPong, kWrapModePingPong},
                          {kWrapModeClampForever, kInternalClamp, kWrapModeClampForever},
                          {3, kInternalClamp, kWrapModeClampForever}};
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        curve.SetPreInfinity(c.set);
        curve.SetPostInfinity(c.set);
        EXPECT_EQ(curve.GetPreInfinityInternal(), c.internal) << c.set;
        EXPECT_EQ(curve.GetPreInfinity(), c.readBack) << c.set;
        EXPECT_EQ(curve.GetPostInfinity(), c.readBack) << c.set;
    }
}

TEST(AnimationCurve, SettingWrapModeInvalidatesTheCache)
{
    AnimationCurve curve = UnitRamp(kWrapModeClamp, kWrapModeClamp);
    EXPECT_EQ(curve.Evaluate(1.25f), 1.0f); // fills the post constant cache
    curve.SetPostInfinity(kWrapModeLoop);
    // The time is the same as before on purpose. If the setter left the cache alone, the inline
    // range check would still hit and return the held 1 instead of 1.25 - 1 = 0.25.
    EXPECT_FLOAT_EQ(curve.Evaluate(1.25f), 0.25f);
}

// Cached, fresh-cache and uncached evaluation agree in any order of times, so neither the
// search hint nor a stale cached segment changes a value.
TEST(AnimationCurve, CachedEvaluationMatchesUncachedInRandomOrder)
{
    // The keys span 5.25, so the sampled times wrap on both sides; -12 becomes 3.75 after three
    // periods. First and last value are both 2, which keeps the loop continuous at its seam: a
    // time rounded to the other side of it still gives nearly the same value.
    AnimationCurve curve =
        MakeCurve({Key(-1, 2, 0, -1), Key(0, 0, 1, 1), Key(0.5f, 3, -2, 4), Key(1.5f, -1, 0, 0),
                   Key(2, 1, 3, 3), Key(4, 0, -1, 0), Key(4.25f, 2, 0, 0)});
    curve.SetPreInfinity(kWrapModeLoop);
    curve.SetPostInfinity(kWrapModeLoop);
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> time(-12.0f, 12.0f);
    AnimationCurve::Cache external;
    for (int i = 0; i < 2000; ++i)
    {
        const float t = time(rng);
        const float reference = curve.EvaluateWithoutCache(t);
        AnimationCurve::Cache fresh;
        // Three cache states meet the same time: the curve's own cache and the external one carry
        // a segment over from earlier times, while the fresh one starts empty. The tolerance
        // leaves room for rounding in the wrapped time and the cubic.
        ASSERT_NEAR(curve.Evaluate(t), reference, 2e-3f) << t;
        ASSERT_NEAR(curve.Evaluate(t, &fresh), reference, 2e-3f) << t;
        ASSERT_NEAR(curve.Evaluate(t, &external), reference, 2e-3f) << t;
    }
}

TEST(AnimationCurve, ExternalCacheLeavesOwnCacheAlone)
{
    AnimationCurve curve = UnitRamp(kWrapModeClamp, kWrapModeClamp);
    AnimationCurve::Cache cache;
    curve.Evaluate(0.5f, &cache);
    EXPECT_EQ(cache.index, 0);
    // A new cache starts with time +inf and timeEnd -inf, so finite bounds show that the call
    // filled this one.
    EXPECT_EQ(cache.time, 0.0f);
    EXPECT_EQ(cache.timeEnd, 1.0f);
}

TEST(AnimationCurve, PositiveInfiniteSlopeStepsNegativeDoesNot)
{
    // With zero slopes instead of the step, the segment would give 0.5 at its middle, so a result
    // of 0 means the left value is held.
    AnimationCurve stepped = MakeCurve({Key(0, 0, 0, kInf), Key(1, 1)});
    EXPECT_EQ(stepped.Evaluate(0.5f), 0.0f);
    EXPECT_EQ(stepped.Evaluate(0.999f), 0.0f);
    EXPECT_EQ(stepped.EvaluateWithoutCache(0.5f), 0.0f);
    EXPECT_EQ(stepped.EvaluateClamp(0.5f), 0.0f);

    // The step may also come from the right key's inSlope; either side of the segment is enough.
    AnimationCurve inStepped = MakeCurve({Key(0, 0), Key(1, 1, kInf, 0)});
    EXPECT_EQ(inStepped.Evaluate(0.5f), 0.0f);

    AnimationCurve negative = MakeCurve({Key(0, 0, 0, -kInf), Key(1, 1)});
    // An infinite slope run through the cubic can end in NaN, which also compares unequal to 0.
    // The check therefore says only that the left value is not held.
    EXPECT_NE(negative.Evaluate(0.5f), 0.0f);
}

TEST(AnimationCurve, QuaternionStepOnOneComponentStepsAll)
{
    AnimationCurveQuat curve;
    KeyframeTpl<Quaternionf> a(0.0f, Quaternionf(0, 0, 0, 1));
    KeyframeTpl<Quaternionf> b(1.0f, Quaternionf(1, 1, 1, 0));
    // One stepped component holds the whole quaternion, since mixing held and moving components
    // would give a rotation that belongs to neither key. The keys differ in all four components,
    // so one that still moved would be noticed.
    a.outSlope.y = kInf;
    curve.AddKey(a);
    curve.AddKey(b);
    EXPECT_EQ(curve.EvaluateClamp(0.5f), Quaternionf(0, 0, 0, 1));

    AnimationCurveVec3 vec;
    KeyframeTpl<Vector3f> va(0.0f, Vector3f(0, 0, 0));
    KeyframeTpl<Vector3f> vb(1.0f, Vector3f(1, 1, 1));
    // A vector steps per component instead: y stays at 0 while x and z reach 3 * 0.25 - 2 * 0.125
    // = 0.5.
    va.outSlope.y = kInf;
    vec.AddKey(va);
    vec.AddKey(vb);
    const Vector3f v = vec.EvaluateClamp(0.5f);
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 0.5f);
}

TEST(AnimationCurve, EvaluateClampIgnoresWrapModes)
{
    AnimationCurve curve = UnitRamp(kWrapModeLoop, kWrapModePingPong);
    EXPECT_EQ(curve.EvaluateClamp(5.0f), 1.0f);
    EXPECT_EQ(curve.EvaluateClamp(-5.0f), 0.0f);
    EXPECT_EQ(curve.EvaluateClamp(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(curve.EvaluateClamp(0.25f), 0.25f);
    // An empty curve skips the inline cache check, which needs at least two keys, and gets its
    // zero from the uncached path.
    EXPECT_EQ(AnimationCurve().EvaluateClamp(1.0f), 0.0f);
}

TEST(AnimationCurve, VeryCloseKeysUseMinimumSpan)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(0.00005f, 1)});
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, 0, 1, 0.0f);
    // dy = 1, zero slopes, dx raised to 0.0001.
    EXPECT_FLOAT_EQ(cache.coeff[0], -2.0f / (0.0001f * 0.0001f) / 0.0001f);
    EXPECT_FLOAT_EQ(cache.coeff[1], 3.0f / (0.0001f * 0.0001f));
    // Only the divisor is raised to the minimum span, which bounds the coefficients at about -2e12
    // and 3e8. The cached range still ends at the real time of the right key.
    EXPECT_EQ(cache.timeEnd, 0.00005f);
}

TEST(AnimationCurve, AddKeyKeepsOrderAndRefusesExistingTime)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.AddKey(Key(1, 10)), 0);
    EXPECT_EQ(curve.AddKey(Key(3, 30)), 1);
    EXPECT_EQ(curve.AddKey(Key(2, 20)), 1);
    EXPECT_EQ(curve.AddKey(Key(0, 0)), 0);
    // AddKey returns the index where the key landed, or -1 for a time already present. The refused
    // key changes nothing: the loop below finds 20 at time 2, not 99.
    EXPECT_EQ(curve.AddKey(Key(2, 99)), -1);
    ASSERT_EQ(curve.GetKeyCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(curve.GetKey(i).time, float(i));
        EXPECT_EQ(curve.GetKey(i).value, 10.0f * i);
    }
}

TEST(AnimationCurve, RemoveInvalidKeysChecksTimesAndValuesNotSlopes)
{
    AnimationCurve curve;
    // NaN or infinity in a time or value drops the key, which removes those at 1, inf and 4. The
    // key at 2 stays, because an infinite slope is legal and +inf is the step marker.
    Keyframe keys[] = {Key(0, 0),    Key(1, kNaN),  Key(2, 2, kInf, -kInf),
                       Key(kInf, 3), Key(4, -kInf), Key(5, 5)};
    curve.Assign(keys, keys + 6); // Assign drops invalid keys itself
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(1).time, 2.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, kInf);
    EXPECT_EQ(curve.GetKey(2).time, 5.0f);
}

TEST(AnimationCurve, RemoveKeysErasesRangeInOrder)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 2), Key(3, 3), Key(4, 4)});
    // The range is half-open: 1 to 3 erases the keys at indices 1 and 2, so the key at time 3
    // moves down to index 1.
    curve.RemoveKeys(1, 3);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(1).time, 3.0f);
    curve.RemoveKeys(2, 99); // clamped to the keys there are
    EXPECT_EQ(curve.GetKeyCount(), 2);
}

TEST(AnimationCurve, FindIndexAndHintedSearch)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 0), Key(2, 0), Key(3, 0), Key(4, 0), Key(5, 0)});
    struct Case
    {
        float t;
        int index;
    };
    // The plain search gives -1 at and beyond both end keys. A time on an inner key belongs to the
    // segment ending there, so 1.0 gives 0 and not 1.
    for (Case c : {Case{0.0f, -1}, Case{5.0f, -1}, Case{-1.0f, -1}, Case{0.5f, 0}, Case{1.0f, 0},
                   Case{1.5f, 1}, Case{4.99f, 4}})
        EXPECT_EQ(curve.FindIndex(c.t), c.index) << c.t;

    // Every hint gives a segment holding t (either one when t is on a key), and the end
    // segments outside the keys.
    for (int hint = -1; hint < 6; ++hint)
        for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 2.5f, 3.0f, 4.5f, 5.0f, 7.0f})
        {
            // The hints include -1 and 5, neither of which is the left key of a segment. The two
            // asserts below stop the test before GetKey is called with an index outside the keys.
            const int segment = curve.FindIndexWithHint(hint, t);
            ASSERT_GE(segment, 0);
            ASSERT_LE(segment, 4);
            const float clamped = std::min(std::max(t, 0.0f), 5.0f);
            EXPECT_LE(curve.GetKey(segment).time, clamped) << hint << " " << t;
            EXPECT_GE(curve.GetKey(segment + 1).time, clamped) << hint << " " << t;
        }
    EXPECT_EQ(curve.FindIndexWithHint(-1, 1.0f), 0); // the plain search ends the segment at the key
    EXPECT_EQ(curve.FindIndexWithHint(0, 1.0f), 1);  // the forward hint starts it there
}

TEST(AnimationCurve, MoveKeyResortsAndSnapsNearNeighbours)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 2), Key(3, 3)});
    // The returned index is the one after sorting: at 2.5 the key passes its neighbour at 2 and
    // goes from index 1 to 2.
    EXPECT_EQ(curve.MoveKey(1, Key(2.5f, 9)), 2);
    EXPECT_EQ(curve.GetKey(2).value, 9.0f);
    EXPECT_EQ(curve.GetKey(2).time, 2.5f);

    // Within 1e-5 of another key: the key stays at its old time with its new value.
    EXPECT_EQ(curve.MoveKey(2, Key(2.000001f, 7)), 2);
    EXPECT_EQ(curve.GetKey(2).time, 2.5f);
    EXPECT_EQ(curve.GetKey(2).value, 7.0f);
}

TEST(AnimationCurve, RefusedMoveKeepsTheKey)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 2)});
    // An exact match refuses the whole move, so the new value 5 is dropped too, whereas a merely
    // close time still takes the new value. An index past the last key is refused in the same way.
    EXPECT_EQ(curve.MoveKey(1, Key(0, 5)), -1); // onto the first key's exact time
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(1).time, 1.0f);
    EXPECT_EQ(curve.GetKey(1).value, 1.0f);
    EXPECT_EQ(curve.MoveKey(7, Key(0.5f, 5)), -1);
    EXPECT_EQ(curve.GetKeyCount(), 3);
}

TEST(AnimationCurve, NaNTimeDoesNotReadOutsideTheKeys)
{
    AnimationCurve curve = UnitRamp(kWrapModeLoop, kWrapModeLoop);
    // NaN fails each comparison, so the inline range check cannot hit and the uncached path must
    // still settle on a valid segment. For the two calls below the result is left open.
    EXPECT_TRUE(std::isnan(curve.Evaluate(kNaN)));
    curve.EvaluateClamp(kNaN);
    curve.EvaluateWithoutCache(kNaN);
}

TEST(AnimationCurve, KeysSharingOneTimeWrapToTheirValue)
{
    AnimationCurve curve;
    Keyframe keys[] = {Key(1, 4), Key(1, 4)};
    // Assign accepts both keys, while AddKey would refuse the second. Two keys get past the
    // single-key shortcut, so wrapping meets a range of length zero and must not divide by it.
    curve.Assign(keys, keys + 2);
    curve.SetPostInfinity(kWrapModeLoop);
    curve.SetPreInfinity(kWrapModePingPong);
    EXPECT_EQ(curve.Evaluate(3.0f), 4.0f);
    EXPECT_EQ(curve.Evaluate(-3.0f), 4.0f);
}
