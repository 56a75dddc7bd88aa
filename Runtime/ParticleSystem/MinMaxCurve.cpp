/*
 * Keeps a particle parameter's keyed curves and their polynomial forms in step, and evaluates or
 * ranges the parameter from them. A rebuild bakes scalar and mode into the fast pair and records
 * in the optimized flag whether both halves fit. Range queries over integrals use that pair when
 * the flag is set and otherwise build a segmented pair on the stack, while plain value ranges and
 * the slow evaluation path read the keyed curves and multiply by the scalar themselves.
 */
#include "Runtime/ParticleSystem/MinMaxCurve.h"

#include <limits>

namespace
{
bool UsesMinCurve(int16_t mode)
{
    return mode == kMinMaxTwoCurves || mode == kMinMaxTwoConstants;
}
} // namespace

void SetCurveToConstant(AnimationCurve& curve, OptimizedPolynomialCurve& polyCurve, float value)
{
    const Keyframe keys[2] = {Keyframe(0.0f, value), Keyframe(1.0f, value)};
    curve.Assign(keys, keys + 2);
    // Multiplier 1 leaves out any owner's scalar, so a MinMaxCurve with another scalar needs a
    // rebuild afterwards.
    polyCurve.BuildFromCurve(curve, 1.0f);
}

void SetCurveToLinearRamp(AnimationCurve& curve, OptimizedPolynomialCurve& polyCurve)
{
    Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
    // The facing slopes equal the rise over the run, (1 − 0) / (1 − 0) = 1, which reduces the
    // cubic to value = t.
    keys[0].outSlope = 1.0f;
    keys[1].inSlope = 1.0f;
    curve.Assign(keys, keys + 2);
    polyCurve.BuildFromCurve(curve, 1.0f);
}

MinMaxCurve::MinMaxCurve() : m_Scalar(1.0f), m_MinMaxState(kMinMaxConstant), m_IsOptimized(false)
{
    SetCurveToConstant(m_MaxCurve, m_PolyCurves.max, 1.0f);
    SetCurveToConstant(m_MinCurve, m_PolyCurves.min, 0.0f);
}

bool MinMaxCurve::BuildOptimizedCurves(MinMaxOptimizedPolyCurves& polyCurves, const AnimationCurve& maxCurve,
                                       const AnimationCurve& minCurve, float scalar, int16_t mode)
{
    if (!polyCurves.max.BuildFromCurve(maxCurve, scalar))
        return false;
    // Repeating the max curve keeps an unused min curve from widening the combined ranges or
    // failing the build.
    return polyCurves.min.BuildFromCurve(UsesMinCurve(mode) ? minCurve : maxCurve, scalar);
}

bool MinMaxCurve::SupportsSegmentedCurves(const AnimationCurve& maxCurve, const AnimationCurve& minCurve, int16_t mode)
{
    return SegmentedPolynomialCurve::IsSupported(maxCurve) &&
           (!UsesMinCurve(mode) || SegmentedPolynomialCurve::IsSupported(minCurve));
}

void MinMaxCurve::BuildSegmentedCurves(MinMaxPolyCurves& polyCurves, const AnimationCurve& maxCurve,
                                       const AnimationCurve& minCurve, float scalar, int16_t mode)
{
    polyCurves.max.BuildFromCurve(maxCurve, scalar);
    polyCurves.min.BuildFromCurve(UsesMinCurve(mode) ? minCurve : maxCurve, scalar);
}

void MinMaxCurve::SetScalar(float scalar)
{
    m_Scalar = scalar;
    // The polynomials hold values already multiplied by the scalar, so a new scalar would not
    // reach the fast path without this.
    RebuildOptimized();
}

void MinMaxCurve::RebuildOptimized()
{
    m_IsOptimized = BuildOptimizedCurves(m_PolyCurves, m_MaxCurve, m_MinCurve, m_Scalar, m_MinMaxState);
}

__m128 MinMaxCurve::EvaluateCurves4(__m128 t, __m128 r, MinMaxCurveCaches* caches) const
{
    alignas(16) float times[4];
    alignas(16) float values[4];
    _mm_store_ps(times, t);
    AnimationCurve::Cache* maxCache = caches != nullptr ? &caches->max : nullptr;
    for (int i = 0; i < 4; ++i)
        values[i] = m_MaxCurve.Evaluate(times[i], maxCache) * m_Scalar;
    const __m128 max = _mm_load_ps(values);
    // Mode 3 is not blended here; Evaluate4 answers it, and mode 0, before coming this way.
    if (m_MinMaxState != kMinMaxTwoCurves)
        return max;
    AnimationCurve::Cache* minCache = caches != nullptr ? &caches->min : nullptr;
    for (int i = 0; i < 4; ++i)
        values[i] = m_MinCurve.Evaluate(times[i], minCache) * m_Scalar;
    return MinMaxCurveLerp4(_mm_load_ps(values), max, r);
}

float MinMaxCurve::Evaluate(float t, float r, MinMaxCurveCaches* caches) const
{
    return _mm_cvtss_f32(Evaluate4(_mm_set1_ps(t), _mm_set1_ps(r), caches));
}

__m128 MinMaxCurve::FindMinMax() const
{
    const float inf = std::numeric_limits<float>::infinity();
    // An inverted, empty range: the first finite value compared replaces both bounds.
    __m128 minMax = _mm_setr_ps(inf, -inf, 0.0f, 0.0f);
    minMax = FindCurveMinMax(minMax, m_MaxCurve);
    if (UsesMinCurve(m_MinMaxState))
        minMax = FindCurveMinMax(minMax, m_MinCurve);
    // As they stand: with a negative scalar the first lane is the larger.
    return _mm_mul_ps(minMax, _mm_set1_ps(m_Scalar));
}

__m128 MinMaxCurve::FindMinMaxIntegrated() const
{
    return FindMinMaxOfIntegral(false);
}

__m128 MinMaxCurve::FindMinMaxDoubleIntegrated() const
{
    return FindMinMaxOfIntegral(true);
}

__m128 MinMaxCurve::FindMinMaxOfIntegral(bool twice) const
{
    // The forms are rewritten on copies; nothing of them is kept.
    auto range = [twice](auto polyCurves) {
        if (twice)
        {
            // The range is read from the rewritten coefficients, so integration comes first.
            polyCurves.DoubleIntegrate();
            return polyCurves.FindMinMaxDoubleIntegrated();
        }
        polyCurves.Integrate();
        return polyCurves.FindMinMaxIntegrated();
    };
    // Both pairs are built with the scalar, so unlike FindMinMax nothing is multiplied afterwards.
    if (m_IsOptimized)
        return range(m_PolyCurves);
    MinMaxPolyCurves segmented;
    BuildSegmentedCurves(segmented, m_MaxCurve, m_MinCurve, m_Scalar, m_MinMaxState);
    return range(segmented);
}
