#pragma once
// The polynomial forms of a keyframe curve that particle code evaluates four lanes at a time:
// `OptimizedPolynomialCurve` (at most two cubic segments, the fast path of `MinMaxCurve`) and
// `SegmentedPolynomialCurve` (up to 8 segments, built per use for integration), with their
// integrated and double-integrated rewrites and value ranges, and the cubic root solver behind
// the ranges.
//
// Value types, built on the caller's stack and never allocating; evaluation only reads them, so
// any number of threads may evaluate one form at once. A (min, max) pair travels in lanes 0 and 1
// of a 4-lane vector (the other lanes carry no meaning).
#include "Runtime/Core/Math/AnimationCurve.h"

#include <cstdint>
#include <emmintrin.h>

inline constexpr int kMaxPolynomialSegments = 8;

// The cubic a·x³ + b·x² + c·x + d of the curve's segment from key lhs to key rhs, in x = time −
// lhs time; coefficients in the order a, b, c, d.
void GetSegmentCoefficients(const AnimationCurve& curve, int lhs, int rhs, float (&coefficients)[4]);

// The real roots of a·x³ + b·x² + c·x + d into roots; their number (0 to 3). A cubic's first root
// is its only or largest real root.
int SolveCubicRoots(float a, float b, float c, float d, float (&roots)[3]);

// Widens (lanes 0 and 1 of minMax) by the curve's values between its first and last keys.
__m128 FindCurveMinMax(__m128 minMax, const AnimationCurve& curve);

struct alignas(16) OptimizedPolynomialCurve
{
    // Segment 0 is evaluated at x = t, segment 1 at x = t − timeValue; a, b, c, d each.
    float segments[2][4];
    // t above it uses segment 1; t equal to it still uses segment 0.
    float timeValue;
    // The first integral at timeValue; written only by DoubleIntegrate.
    float integralAtSplit;

    // False for more than 3 keys, or for 2 or 3 whose first and last times lie more than 0.0001
    // from 0 and 1.
    bool BuildFromCurve(const AnimationCurve& curve, float scalar);
    // Inline: the particle modules' inner loops call it for every four particles.
    __m128 Evaluate4(__m128 t) const
    {
        // One load per segment, its coefficients spread by shuffles.
        const __m128 k0 = _mm_loadu_ps(segments[0]);
        const __m128 k1 = _mm_loadu_ps(segments[1]);
        const __m128 split = _mm_set1_ps(timeValue);
        const __m128 x1 = _mm_sub_ps(t, split);
        __m128 v0 = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(k0, k0, 0x00), t), _mm_shuffle_ps(k0, k0, 0x55));
        __m128 v1 = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(k1, k1, 0x00), x1), _mm_shuffle_ps(k1, k1, 0x55));
        v0 = _mm_add_ps(_mm_mul_ps(v0, t), _mm_shuffle_ps(k0, k0, 0xAA));
        v1 = _mm_add_ps(_mm_mul_ps(v1, x1), _mm_shuffle_ps(k1, k1, 0xAA));
        v0 = _mm_add_ps(_mm_mul_ps(v0, t), _mm_shuffle_ps(k0, k0, 0xFF));
        v1 = _mm_add_ps(_mm_mul_ps(v1, x1), _mm_shuffle_ps(k1, k1, 0xFF));
        const __m128 second = _mm_cmpgt_ps(t, split);
        return _mm_or_ps(_mm_and_ps(second, v1), _mm_andnot_ps(second, v0));
    }

    // Rewrite the coefficients in place; the matching evaluation and range apply only afterwards.
    void Integrate();
    void DoubleIntegrate();
    __m128 EvaluateIntegrated4(__m128 t) const;
    __m128 EvaluateDoubleIntegrated4(__m128 t) const;
    __m128 FindMinMaxIntegrated() const;
    __m128 FindMinMaxDoubleIntegrated() const;
};

struct alignas(16) SegmentedPolynomialCurve
{
    // Segment i is evaluated at x = t − start(i): start(0) = 0, start(i) = endTimes[i − 1].
    float segments[kMaxPolynomialSegments][4];
    float integralOffsets[kMaxPolynomialSegments];       // integral from 0 to start(i)
    float doubleIntegralOffsets[kMaxPolynomialSegments]; // double integral from 0 to start(i)
    float endTimes[kMaxPolynomialSegments];              // the last one is 1.01, so t = 1 falls inside
    int32_t segmentCount;                                // 1 to kMaxPolynomialSegments

    // Whether the curve fits kMaxPolynomialSegments segments (lead-in and tail included).
    static bool IsSupported(const AnimationCurve& curve);
    // Always true. Callers check IsSupported first; a curve that needs more segments keeps the
    // first kMaxPolynomialSegments of them.
    bool BuildFromCurve(const AnimationCurve& curve, float scalar);

    void Integrate();
    void DoubleIntegrate();
    void CalculateIntegralOffsets();
    void CalculateDoubleIntegralOffsets();
    __m128 EvaluateIntegrated4(__m128 t) const;
    __m128 EvaluateDoubleIntegrated4(__m128 t) const;
    __m128 FindMinMaxIntegrated() const;
    __m128 FindMinMaxDoubleIntegrated() const;

    float SegmentStart(int i) const { return i == 0 ? 0.0f : endTimes[i - 1]; }
};
