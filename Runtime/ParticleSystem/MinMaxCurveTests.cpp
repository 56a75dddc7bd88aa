// MinMaxCurve evaluation by mode on its fast and curve paths, the polynomial forms it builds
// (fast-path rule, segment counts, split points), value ranges and the cubic solver, and
// evaluation of one curve from several threads with caches of their own.
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleLanesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
Keyframe CurveKey(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

AnimationCurve CurveOf(std::vector<Keyframe> keys)
{
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

// n keys evenly from `first` to 1, values alternating 0 and 1.
AnimationCurve EvenKeys(int n, float first)
{
    std::vector<Keyframe> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(CurveKey(first + (1.0f - first) * float(i) / float(n - 1), float(i % 2)));
    return CurveOf(keys);
}

float Min(__m128 range)
{
    return FloatLanes(range)[0];
}

float Max(__m128 range)
{
    return FloatLanes(range)[1];
}

TEST(MinMaxCurve, EvaluationByModeOnBothPaths)
{
    const __m128 t = Lanes(0.0f, 0.3f, 0.7f, 1.0f);

    MinMaxCurve constant;
    for (float v : FloatLanes(constant.Evaluate4(t, Lanes(0.0f, 0.2f, 0.9f, 1.0f))))
        EXPECT_EQ(v, 1.0f) << "default: mode 0, scalar 1";

    MinMaxCurve curve;
    curve.SetMode(kMinMaxCurve);
    ASSERT_FALSE(curve.IsOptimized()) << "the flag stays false until a rebuild";
    for (float v : FloatLanes(curve.Evaluate4(t, Broadcast(0.5f))))
        EXPECT_FLOAT_EQ(v, 1.0f) << "curve path";
    curve.RebuildOptimized();
    ASSERT_TRUE(curve.IsOptimized());
    for (float v : FloatLanes(curve.Evaluate4(t, Broadcast(0.5f))))
        EXPECT_FLOAT_EQ(v, 1.0f) << "fast path";

    MinMaxCurve twoConstants;
    twoConstants.SetMode(kMinMaxTwoConstants);
    twoConstants.GetMaxCurve().GetKey(0).value = 2.0f;
    twoConstants.GetMinCurve().GetKey(0).value = -1.0f;
    twoConstants.SetScalar(3.0f);
    EXPECT_FLOAT_EQ(twoConstants.Evaluate(0.9f, 0.5f), 1.5f) << "(6 - (-3)) * 0.5 + (-3)";
    EXPECT_FLOAT_EQ(twoConstants.Evaluate(0.9f, 0.0f), -3.0f);

    MinMaxCurve ramp;
    OptimizedPolynomialCurve rampPoly;
    SetCurveToLinearRamp(ramp.GetMaxCurve(), rampPoly);
    EXPECT_EQ(rampPoly.segments[0][0], 0.0f);
    EXPECT_EQ(rampPoly.segments[0][1], 0.0f);
    EXPECT_EQ(rampPoly.segments[0][2], 1.0f);
    EXPECT_EQ(rampPoly.segments[0][3], 0.0f);
    ramp.SetMode(kMinMaxCurve);
    EXPECT_FLOAT_EQ(ramp.Evaluate(0.5f, 0.3f), 0.5f) << "curve path, scalar 1";
    ramp.SetScalar(2.0f);
    ASSERT_TRUE(ramp.IsOptimized());
    EXPECT_FLOAT_EQ(ramp.Evaluate(0.5f, 0.3f), 1.0f) << "fast path";
    EXPECT_FLOAT_EQ(FloatLanes(ramp.EvaluateCurves4(Broadcast(0.5f), Broadcast(0.3f)))[0], 1.0f) << "curve path";

    MinMaxCurve twoCurves;
    twoCurves.SetMode(kMinMaxTwoCurves);
    SetCurveToLinearRamp(twoCurves.GetMinCurve(), rampPoly);
    twoCurves.SetScalar(2.0f);
    // lerp(ramp × 2, 1 × 2, r) at t = 0.25: 0.5 + (2 − 0.5) × r.
    for (const bool optimized : {true, false})
    {
        const __m128 r = Lanes(0.0f, 0.5f, 1.0f, 0.25f);
        const std::array<float, 4> v = FloatLanes(optimized ? twoCurves.EvaluateOptimized4(Broadcast(0.25f), r)
                                                            : twoCurves.EvaluateCurves4(Broadcast(0.25f), r));
        EXPECT_FLOAT_EQ(v[0], 0.5f);
        EXPECT_FLOAT_EQ(v[1], 1.25f);
        EXPECT_FLOAT_EQ(v[2], 2.0f);
        EXPECT_FLOAT_EQ(v[3], 0.875f);
    }
}

// A curve without keys can come from data: its first key reads as 0, never past the keys.
TEST(MinMaxCurve, TwoConstantsWithAMissingKeyReadZero)
{
    MinMaxCurve curve;
    curve.SetMode(kMinMaxTwoConstants);
    curve.GetMinCurve().Assign(nullptr, nullptr);
    curve.SetScalar(2.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, 0.25f), 0.5f) << "lerp(0, 1 × 2, 0.25)";
    curve.GetMaxCurve().Assign(nullptr, nullptr);
    curve.RebuildOptimized();
    EXPECT_EQ(curve.Evaluate(0.5f, 0.75f), 0.0f);
}

TEST(MinMaxCurve, SplitPointsOfBothPolynomialForms)
{
    // Three keys: segment 1 takes over above key 1's time only. Segment 1's constant is moved
    // so that the two segments differ at the split.
    OptimizedPolynomialCurve poly;
    ASSERT_TRUE(poly.BuildFromCurve(CurveOf({CurveKey(0, 0, 0, 2), CurveKey(0.4f, 1), CurveKey(1, 0)}), 1.0f));
    EXPECT_EQ(poly.timeValue, 0.4f);
    poly.segments[1][3] += 10.0f;
    const std::array<float, 4> v = FloatLanes(poly.Evaluate4(Lanes(0.4f, 0.40001f, 0.0f, 1.0f)));
    EXPECT_NEAR(v[0], 1.0f, 1e-5f) << "t equal to timeValue uses segment 0";
    EXPECT_GT(v[1], 10.0f);
    EXPECT_FLOAT_EQ(v[2], 0.0f);
    EXPECT_NEAR(v[3], 10.0f, 1e-5f);

    // Segmented, the last key short of 1: a constant tail whose end is 1.01, so t = 1 is in it.
    SegmentedPolynomialCurve segmented;
    ASSERT_TRUE(segmented.BuildFromCurve(CurveOf({CurveKey(0, 2), CurveKey(0.5f, 2)}), 1.0f));
    ASSERT_EQ(segmented.segmentCount, 2);
    EXPECT_EQ(segmented.endTimes[0], 0.5f);
    EXPECT_EQ(segmented.endTimes[1], 1.01f);
    segmented.segments[1][3] = 3.0f; // the tail: 3 instead of 2
    segmented.Integrate();
    const std::array<float, 4> integral = FloatLanes(segmented.EvaluateIntegrated4(Lanes(1.0f, 0.5f, 0.25f, 0.75f)));
    EXPECT_FLOAT_EQ(integral[0], 1.0f + 1.5f) << "t = 1 in the last segment";
    EXPECT_FLOAT_EQ(integral[1], 1.0f) << "t equal to an end time stays in that segment";
    EXPECT_FLOAT_EQ(integral[2], 0.5f);
    EXPECT_FLOAT_EQ(integral[3], 1.0f + 0.75f);
}

TEST(MinMaxCurve, FastPathRuleAndSegmentCounts)
{
    struct Case
    {
        const char* name;
        AnimationCurve curve;
        bool fastPath;
        bool segmented;
        int segments;
    };
    const Case cases[] = {
        {"ends within 0.0001", CurveOf({CurveKey(0.00005f, 1), CurveKey(0.99995f, 2)}), true, true, 3},
        {"first key at 0.0002", CurveOf({CurveKey(0.0002f, 1), CurveKey(1, 2)}), false, true, 2},
        {"last key at 0.9998", CurveOf({CurveKey(0, 1), CurveKey(0.9998f, 2)}), false, true, 2},
        {"four keys", EvenKeys(4, 0.0f), false, true, 3},
        {"nine keys from 0", EvenKeys(9, 0.0f), false, true, 8},
        {"nine keys from 0.1", EvenKeys(9, 0.1f), false, false, 8},
        {"one key", CurveOf({CurveKey(0.3f, 4)}), true, true, 1},
        {"no keys", AnimationCurve(), true, true, 1},
    };
    for (const Case& c : cases)
    {
        OptimizedPolynomialCurve poly;
        EXPECT_EQ(poly.BuildFromCurve(c.curve, 1.0f), c.fastPath) << c.name;
        EXPECT_EQ(SegmentedPolynomialCurve::IsSupported(c.curve), c.segmented) << c.name;
        SegmentedPolynomialCurve segmented;
        EXPECT_TRUE(segmented.BuildFromCurve(c.curve, 1.0f));
        EXPECT_EQ(segmented.segmentCount, c.segments) << c.name << ": never more than 8";
        EXPECT_EQ(segmented.endTimes[segmented.segmentCount - 1], 1.01f) << c.name;

        MinMaxCurve curve;
        curve.GetMaxCurve() = c.curve;
        curve.SetMode(kMinMaxCurve);
        curve.RebuildOptimized();
        EXPECT_EQ(curve.IsOptimized(), c.fastPath) << c.name;
    }
    // In modes 2 and 3 the min curve must fit too.
    EXPECT_TRUE(MinMaxCurve::SupportsSegmentedCurves(EvenKeys(4, 0), EvenKeys(9, 0.1f), kMinMaxCurve));
    EXPECT_FALSE(MinMaxCurve::SupportsSegmentedCurves(EvenKeys(4, 0), EvenKeys(9, 0.1f), kMinMaxTwoCurves));
    MinMaxCurve twoCurves;
    twoCurves.GetMinCurve() = EvenKeys(4, 0);
    twoCurves.SetMode(kMinMaxTwoCurves);
    twoCurves.RebuildOptimized();
    EXPECT_FALSE(twoCurves.IsOptimized());
}

TEST(MinMaxCurve, FastAndCurvePathsAgreeOnAThreeKeyCurve)
{
    MinMaxCurve curve;
    curve.GetMaxCurve() = CurveOf({CurveKey(0, 0.5f, 0, 3), CurveKey(0.35f, 2, -1, -1), CurveKey(1, -1, 2, 0)});
    curve.SetMode(kMinMaxCurve);
    curve.SetScalar(1.5f);
    ASSERT_TRUE(curve.IsOptimized());
    for (int i = 0; i <= 40; ++i)
    {
        const float t = i / 40.0f;
        EXPECT_NEAR(FloatLanes(curve.EvaluateOptimized4(Broadcast(t), Broadcast(0.0f)))[0],
                    FloatLanes(curve.EvaluateCurves4(Broadcast(t), Broadcast(0.0f)))[0], 1e-5f)
            << t;
    }
}

TEST(MinMaxCurve, ValueRanges)
{
    MinMaxCurve constant;
    constant.SetScalar(5.0f);
    EXPECT_EQ(Min(constant.FindMinMax()), 5.0f);
    EXPECT_EQ(Max(constant.FindMinMax()), 5.0f);
    constant.SetScalar(-2.0f);
    EXPECT_EQ(Min(constant.FindMinMax()), -2.0f);
    EXPECT_EQ(Max(constant.FindMinMax()), -2.0f);

    // Integrals of a constant 1 and −1, through the fast forms and (flag false) the segmented ones.
    for (const float value : {1.0f, -1.0f})
        for (const bool optimized : {true, false})
        {
            MinMaxCurve curve;
            if (optimized)
                curve.SetScalar(value);
            else
                curve.GetMaxCurve().GetKey(0).value = curve.GetMaxCurve().GetKey(1).value = value;
            ASSERT_EQ(curve.IsOptimized(), optimized);
            const __m128 range = curve.FindMinMaxIntegrated();
            EXPECT_FLOAT_EQ(Min(range), value > 0 ? 0.0f : -1.0f) << value << " " << optimized;
            EXPECT_FLOAT_EQ(Max(range), value > 0 ? 1.0f : 0.0f) << value << " " << optimized;
        }

    // A bump between two zero keys peaks inside its segment: value 1 at t = 0.5.
    MinMaxCurve bump;
    bump.GetMaxCurve() = CurveOf({CurveKey(0, 0, 0, 4), CurveKey(1, 0, -4, 0)});
    bump.SetMode(kMinMaxCurve);
    EXPECT_FLOAT_EQ(Min(bump.FindMinMax()), 0.0f);
    EXPECT_FLOAT_EQ(Max(bump.FindMinMax()), 1.0f);
    bump.SetScalar(-1.0f);
    EXPECT_FLOAT_EQ(Min(bump.FindMinMax()), -0.0f) << "a negative scalar swaps the pair as it stands";
    EXPECT_FLOAT_EQ(Max(bump.FindMinMax()), -1.0f);
    // Its integral 4t³/3 − 2t² runs from 0 at t = 0 down to −2/3 at t = 1.
    const __m128 integral = bump.FindMinMaxIntegrated();
    EXPECT_FLOAT_EQ(Max(integral), 0.0f);
    EXPECT_NEAR(Min(integral), -2.0f / 3.0f, 1e-6f);

    // f(t) = 0.2625 − t: the double integral D(t) = 0.2625 t²/2 − t³/6 peaks at t = 0.525,
    // between the samples 0.5 and 0.55, so the range is that of the 20 samples 0.05 ... 1.00.
    auto doubleIntegral = [](double t) { return 0.2625 * t * t / 2.0 - t * t * t / 6.0; };
    double sampledMax = 0.0;
    for (int i = 1; i <= 20; ++i)
        sampledMax = std::max(sampledMax, doubleIntegral(0.05 * i));
    for (const bool optimized : {true, false})
    {
        MinMaxCurve falling;
        falling.GetMaxCurve() = CurveOf({CurveKey(0, 0.2625f, -1, -1), CurveKey(1, -0.7375f, -1, -1)});
        falling.SetMode(kMinMaxCurve);
        if (optimized)
            falling.RebuildOptimized();
        const __m128 range = falling.FindMinMaxDoubleIntegrated();
        EXPECT_NEAR(Max(range), sampledMax, 1e-6) << optimized;
        EXPECT_LT(Max(range), doubleIntegral(0.525) - 1e-5) << "the peak itself is not sampled";
        EXPECT_NEAR(Min(range), doubleIntegral(1.0), 1e-6) << optimized;
    }
}

TEST(MinMaxCurve, SolveCubicRoots)
{
    struct Case
    {
        float a, b, c, d;
        std::vector<float> roots;
    };
    const Case cases[] = {
        {1, -6, 11, -6, {3, 2, 1}},     // (x − 1)(x − 2)(x − 3), largest root first
        {2, -12, 22, -12, {3, 2, 1}},   // the same, scaled
        {1, -2, 1, -2, {2}},            // (x − 2)(x² + 1)
        {1, 0, 0, -8, {2}},             // x³ − 8
        {0.00005f, 1, 0, -1, {1, -1}},  // |a| below 0.0001: the quadratic x² − 1
        {0, 0, 2, -4, {2}},             // linear
        {0, 0, 0, 3, {}},               // constant: none
        {0, 1, 0, 1, {}},               // x² + 1: none
    };
    for (const Case& c : cases)
    {
        float roots[3] = {};
        const int count = SolveCubicRoots(c.a, c.b, c.c, c.d, roots);
        ASSERT_EQ(count, static_cast<int>(c.roots.size())) << c.a << " " << c.b << " " << c.c << " " << c.d;
        for (int i = 0; i < count; ++i)
            EXPECT_FLOAT_EQ(roots[i], c.roots[i]) << i;
    }
}

// Render-time modules evaluate one system's curves from several geometry jobs: each passes its
// own caches and gets the values one thread alone gets.
TEST(MinMaxCurve, ThreadsWithTheirOwnCachesGetTheValuesOfOneThread)
{
    MinMaxCurve curve;
    std::vector<Keyframe> keys;
    for (int i = 0; i < 12; ++i)
        keys.push_back(CurveKey(i / 11.0f, std::sin(float(i)), 0.5f, -0.5f));
    curve.GetMaxCurve() = CurveOf(keys);
    curve.GetMinCurve() = CurveOf({CurveKey(0, -1, 0, 1), CurveKey(0.5f, 3), CurveKey(0.8f, 0), CurveKey(1, 1)});
    curve.SetMode(kMinMaxTwoCurves);
    curve.SetScalar(2.0f);
    ASSERT_FALSE(curve.IsOptimized()) << "the curve path is the one with caches";

    constexpr int kThreads = 4;
    constexpr int kGroups = 4000;
    // Each thread walks the curve in its own order, so their cached segments differ.
    auto inputs = [](int thread, int group) {
        const float base = std::fmod(float(group) * (0.013f + 0.007f * float(thread)), 1.0f);
        return Lanes(base, std::fmod(base + 0.37f, 1.0f), 1.0f - base, std::fmod(base * 3.0f, 1.0f));
    };
    std::vector<std::vector<std::array<float, 4>>> expected(kThreads);
    for (int thread = 0; thread < kThreads; ++thread)
    {
        MinMaxCurveCaches caches;
        for (int group = 0; group < kGroups; ++group)
            expected[thread].push_back(FloatLanes(curve.Evaluate4(inputs(thread, group), Broadcast(0.3f), &caches)));
    }
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            MinMaxCurveCaches caches;
            for (int round = 0; round < 5; ++round)
                for (int group = 0; group < kGroups; ++group)
                    if (FloatLanes(curve.Evaluate4(inputs(thread, group), Broadcast(0.3f), &caches)) != expected[thread][group])
                        ++mismatches[thread];
        });
    for (std::thread& t : threads)
        t.join();
    for (int thread = 0; thread < kThreads; ++thread)
        EXPECT_EQ(mismatches[thread], 0) << thread;
    // The same values as the curve's own caches give on one thread.
    for (int group = 0; group < 50; ++group)
        EXPECT_EQ(FloatLanes(curve.Evaluate4(inputs(1, group), Broadcast(0.3f))), expected[1][group]);
}
} // namespace
