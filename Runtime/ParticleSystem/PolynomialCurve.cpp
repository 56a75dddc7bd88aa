/*
 * Turns animation curves into piecewise cubics over the time range 0 to 1 and evaluates their
 * first and second integrals at four times at once. One representation has at most two segments
 * that meet at a split time and needs no search; the other holds a list of segments and picks one
 * per lane. Either is built from a curve, then integrated once or twice in place. Integrating
 * overwrites the coefficients, so only the evaluator and range finder that match the call made are
 * valid afterwards. Coefficients run from the cubic term down to the constant, with time measured
 * from the segment's start.
 */
#include "Runtime/ParticleSystem/PolynomialCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
// Integrating a cubic's coefficients; double integration with zero value and slope at the start.
const __m128 kIntegrateFactors = _mm_setr_ps(0.25f, 1.0f / 3.0f, 0.5f, 1.0f);
// The factors are 1/20, 1/12, 1/6 and 1/2. Both sets leave out a common power of x that the
// evaluators multiply back in, x for the single integral and x² for the double. So x³ integrates
// twice to x⁵/20, stored as 0.05 and evaluated as 0.05·x³·x².
const __m128 kDoubleIntegrateFactors = _mm_setr_ps(0.05f, 0.083333336f, 0.16666667f, 0.5f);

float Cubic(const float (&k)[4], float x)
{
    return ((k[0] * x + k[1]) * x + k[2]) * x + k[3];
}

__m128 CubicLanes(const float (&k)[4], __m128 x)
{
    __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(k[0]), x), _mm_set1_ps(k[1]));
    v = _mm_add_ps(_mm_mul_ps(v, x), _mm_set1_ps(k[2]));
    return _mm_add_ps(_mm_mul_ps(v, x), _mm_set1_ps(k[3]));
}

void Scale(float (&k)[4], __m128 factors)
{
    _mm_storeu_ps(k, _mm_mul_ps(_mm_loadu_ps(k), factors));
}

// Works bit by bit, so each mask lane must be all ones or all zeros, as the SSE comparisons
// produce.
__m128 Select(__m128 mask, __m128 ifTrue, __m128 ifFalse)
{
    return _mm_or_ps(_mm_and_ps(mask, ifTrue), _mm_andnot_ps(mask, ifFalse));
}

float Lane0(__m128 v)
{
    return _mm_cvtss_f32(v);
}

// Lane 0 holds the minimum and lane 1 the maximum. The argument order of std::min and std::max
// keeps the old bound when value is NaN.
__m128 Widen(__m128 minMax, float value)
{
    const float lo = std::min(_mm_cvtss_f32(minMax), value);
    const float hi = std::max(_mm_cvtss_f32(_mm_shuffle_ps(minMax, minMax, _MM_SHUFFLE(1, 1, 1, 1))), value);
    return _mm_setr_ps(lo, hi, 0.0f, 0.0f);
}

// b·x² + c·x + d; a b below 0.00001 makes it linear.
int SolveQuadraticRoots(float b, float c, float d, float* roots)
{
    if (std::fabs(b) < 0.00001f)
    {
        if (std::fabs(c) > 0.00001f)
        {
            roots[0] = -d / c;
            return 1;
        }
        return 0;
    }
    const float disc = c * c - 4.0f * b * d;
    // The negated test also turns away a NaN discriminant. A zero discriminant passes and yields
    // the same root twice.
    if (!(disc >= 0.0f))
        return 0;
    const float root = std::sqrt(disc);
    roots[0] = (root - c) * (0.5f / b);
    roots[1] = (-root - c) * (0.5f / b);
    return 2;
}

// The only real root of the monic cubic, or the largest of three.
double LargestRealRootOfMonicCubic(double a, double b, double c)
{
    const double q = (3.0 * b - a * a) / 9.0;
    const double r = (9.0 * a * b - 27.0 * c - 2.0 * a * a * a) / 54.0;
    const double disc = q * q * q + r * r;
    // A positive discriminant means one real root, which Cardano's formula gives directly.
    // Otherwise q is zero or negative and the trigonometric form applies. For x³ − 6x² + 11x − 6,
    // q is −1/3 and r is 0, so the angle is 90° / 3 = 30° and the result is 1 + 2 = 3, the largest
    // of 1, 2 and 3.
    if (disc > 0.0)
    {
        const double s = std::sqrt(disc);
        return std::cbrt(r + s) + std::cbrt(r - s) - a / 3.0;
    }
    if (q == 0.0)
        return -a / 3.0; // a triple root
    // Rounding can push the ratio just outside [−1, 1], where acos would return NaN.
    const double cosine = std::clamp(r / std::sqrt(-q * q * q), -1.0, 1.0);
    return 2.0 * std::sqrt(-q) * std::cos(std::acos(cosine) / 3.0) - a / 3.0;
}

// Lane by lane the value of the first segment whose end time is at least the lane's t; lanes
// past every end (above 1.01, or NaN) take the last segment.
template <typename SegmentValue>
__m128 EvaluateBySegment(const SegmentedPolynomialCurve& curve, __m128 t, SegmentValue value)
{
    const int count = std::clamp(static_cast<int>(curve.segmentCount), 1, kMaxPolynomialSegments);
    int i = 0;
    // Skips leading segments that all four lanes have passed. With ends 0.3, 0.6 and 1.01 and
    // times 0.4, 0.5, 0.7 and 0.8, the search starts at segment 1, which serves two lanes, and
    // segment 2 serves the rest.
    while (i < count - 1 && _mm_movemask_ps(_mm_cmpgt_ps(t, _mm_set1_ps(curve.endTimes[i]))) == 0xF)
        ++i;
    __m128 result = _mm_setzero_ps();
    __m128 done = _mm_setzero_ps();
    for (; i < count; ++i)
    {
        __m128 inside = i == count - 1 ? _mm_castsi128_ps(_mm_set1_epi32(-1))
                                       : _mm_cmple_ps(t, _mm_set1_ps(curve.endTimes[i]));
        // A lane that already has its value also satisfies the later end times, so it is masked
        // out to keep the first match.
        inside = _mm_andnot_ps(done, inside);
        if (_mm_movemask_ps(inside) == 0)
            continue;
        const __m128 x = _mm_sub_ps(t, _mm_set1_ps(curve.SegmentStart(i)));
        result = Select(inside, value(i, x), result);
        done = _mm_or_ps(done, inside);
        if (_mm_movemask_ps(done) == 0xF)
            break;
    }
    return result;
}

// Widens by the integral at the roots of its derivative (the segment's own cubic) inside
// [start, end) and at end.
template <typename Integral>
__m128 WidenByIntegralOfSegment(__m128 minMax, const float (&integrated)[4], float start, float end, Integral integral)
{
    // Multiplying by 4, 3 and 2 undoes the single integration factors, so the coefficients must
    // come from Integrate. The value at start needs no sample: the previous segment's end covers
    // it, or the zero that the callers begin with.
    float roots[3];
    const int count = SolveCubicRoots(integrated[0] * 4.0f, integrated[1] * 3.0f, integrated[2] * 2.0f,
                                      integrated[3], roots);
    for (int k = 0; k < count; ++k)
    {
        const float at = start + roots[k];
        if (start <= at && at < end)
            minMax = Widen(minMax, integral(at));
    }
    return Widen(minMax, integral(end));
}

// The double integral sampled at 0.05, 0.10, ..., 1.00.
template <typename Curve>
__m128 SampleDoubleIntegral(const Curve& curve)
{
    // Zero stands for the value at t = 0; five passes of four lanes supply the other 20 samples.
    __m128 minMax = _mm_setzero_ps();
    __m128 t = _mm_setr_ps(0.05f, 0.1f, 0.15f, 0.2f);
    for (int step = 0; step < 5; ++step)
    {
        float values[4];
        _mm_storeu_ps(values, curve.EvaluateDoubleIntegrated4(t));
        for (float value : values)
            minMax = Widen(minMax, value);
        t = _mm_add_ps(t, _mm_set1_ps(0.2f));
    }
    return minMax;
}
} // namespace

void GetSegmentCoefficients(const AnimationCurve& curve, int lhs, int rhs, float (&coefficients)[4])
{
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, lhs, rhs, 0.0f);
    std::copy(cache.coeff, cache.coeff + 4, coefficients);
}

int SolveCubicRoots(float a, float b, float c, float d, float (&roots)[3])
{
    // With a large enough, one real root is found and divided out, and the remaining quadratic
    // adds none or two. For x³ − 6x² + 11x − 6 the first root is 3, leaving x² − 3x + 2 with roots
    // 2 and 1. Roots may be repeated and may lie anywhere, so callers filter them by range.
    if (std::fabs(a) >= 0.0001f)
    {
        const float first = static_cast<float>(LargestRealRootOfMonicCubic(double(b) / a, double(c) / a, double(d) / a));
        roots[0] = first;
        // The cubic divided by (x − first).
        return 1 + SolveQuadraticRoots(a, first * a + b, first * b + c + first * first * a, roots + 1);
    }
    return SolveQuadraticRoots(b, c, d, roots);
}

// Widens the range passed in, so an empty curve returns it unchanged. Extremes lie at keys or
// where a segment's slope is zero; coefficients 0, −4, 4, 0 over one second give a root at 4/8 =
// 0.5 and a peak of 1, though both ends are 0.
__m128 FindCurveMinMax(__m128 minMax, const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return minMax;
    minMax = Widen(minMax, curve.GetKey(0).value);
    for (int i = 0; i + 1 < n; ++i)
    {
        float k[4];
        GetSegmentCoefficients(curve, i, i + 1, k);
        const float start = curve.GetKey(i).time;
        const float end = curve.GetKey(i + 1).time;
        // Where the derivative 3a·x² + 2b·x + c vanishes.
        float roots[2];
        int count = 0;
        const float a3 = 3.0f * k[0];
        const float b2 = 2.0f * k[1];
        if (std::fabs(a3) < 0.00001f)
        {
            if (std::fabs(b2) > 0.00001f)
                roots[count++] = -k[2] / b2;
        }
        else
        {
            const float disc = b2 * b2 - 4.0f * a3 * k[2];
            if (disc >= 0.0f)
            {
                const float root = std::sqrt(disc);
                roots[count++] = (root - b2) * (0.5f / a3);
                roots[count++] = (-root - b2) * (0.5f / a3);
            }
        }
        for (int r = 0; r < count; ++r)
            if (roots[r] >= 0.0f && start + roots[r] < end)
                minMax = Widen(minMax, Cubic(k, roots[r]));
        minMax = Widen(minMax, Cubic(k, end - start));
    }
    return minMax;
}

// --- OptimizedPolynomialCurve ---

bool OptimizedPolynomialCurve::BuildFromCurve(const AnimationCurve& curve, float scalar)
{
    const int n = curve.GetKeyCount();
    if (n > 3)
        return false;
    // Curves with several keys must span 0 to 1, since there is no room for flat pieces before or
    // after them. A single key is a constant, so its time does not matter. Both rejections come
    // before any member is changed.
    if (n > 1)
    {
        // Written so that a NaN time fails too.
        const float kEnds = 0.0001f;
        if (!(std::fabs(curve.GetKey(0).time - 0.0f) <= kEnds) || !(std::fabs(curve.GetKey(n - 1).time - 1.0f) <= kEnds))
            return false;
    }
    timeValue = 1.0f;
    integralAtSplit = 0.0f;
    std::fill(&segments[0][0], &segments[0][0] + 8, 0.0f);
    if (n == 0)
        return true;
    if (n == 1)
    {
        segments[0][3] = segments[1][3] = curve.GetKey(0).value * scalar;
        return true;
    }
    // Ends up as the time where segment 1 takes over: the middle key's time with three keys, or 1
    // with two keys, where segment 1 is a mere copy that is not reached within the range.
    float remembered = 1.0f;
    for (int j = 0; j < 2; ++j)
    {
        if (j + 1 < n)
        {
            GetSegmentCoefficients(curve, j, j + 1, segments[j]);
            remembered = curve.GetKey(j).time;
        }
        else
        {
            std::copy(segments[0], segments[0] + 4, segments[1]);
            remembered = 1.0f;
        }
    }
    for (float(&k)[4] : segments)
        Scale(k, _mm_set1_ps(scalar));
    timeValue = remembered;
    return true;
}

void OptimizedPolynomialCurve::Integrate()
{
    for (float(&k)[4] : segments)
        Scale(k, kIntegrateFactors);
}

void OptimizedPolynomialCurve::DoubleIntegrate()
{
    // The integral up to the split needs the single integration factors, so it is taken from a
    // copy before the stored coefficients are scaled for double integration.
    float integrated[4];
    std::copy(segments[0], segments[0] + 4, integrated);
    Scale(integrated, kIntegrateFactors);
    integralAtSplit = Cubic(integrated, timeValue) * timeValue;
    for (float(&k)[4] : segments)
        Scale(k, kDoubleIntegrateFactors);
}

__m128 OptimizedPolynomialCurve::EvaluateIntegrated4(__m128 t) const
{
    const __m128 split = _mm_set1_ps(timeValue);
    // Time is divided between the segments instead of branching. Before the split v is 0 and the
    // second product vanishes; after it u stays at the split, so the first product gives the whole
    // integral of segment 0.
    const __m128 u = _mm_min_ps(t, split);
    const __m128 v = _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(t, split));
    return _mm_add_ps(_mm_mul_ps(CubicLanes(segments[0], u), u), _mm_mul_ps(CubicLanes(segments[1], v), v));
}

__m128 OptimizedPolynomialCurve::EvaluateDoubleIntegrated4(__m128 t) const
{
    const __m128 split = _mm_set1_ps(timeValue);
    const __m128 u = _mm_min_ps(t, split);
    const __m128 v = _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(t, split));
    const __m128 first = _mm_mul_ps(CubicLanes(segments[0], u), _mm_mul_ps(u, u));
    const __m128 second = _mm_mul_ps(CubicLanes(segments[1], v), _mm_mul_ps(v, v));
    // The first integral reached at the split keeps accumulating linearly after it. For a constant
    // 2 split at 0.4, t = 1 gives 0.16 + 0.36 + 0.8·0.6 = 1, which equals 2·1²/2.
    return _mm_add_ps(_mm_add_ps(first, second), _mm_mul_ps(_mm_set1_ps(integralAtSplit), v));
}

__m128 OptimizedPolynomialCurve::FindMinMaxIntegrated() const
{
    auto integral = [this](float at) { return Lane0(EvaluateIntegrated4(_mm_set1_ps(at))); };
    __m128 minMax = _mm_setzero_ps();
    minMax = WidenByIntegralOfSegment(minMax, segments[0], 0.0f, timeValue, integral);
    return WidenByIntegralOfSegment(minMax, segments[1], timeValue, 1.0f, integral);
}

__m128 OptimizedPolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    return SampleDoubleIntegral(*this);
}

// --- SegmentedPolynomialCurve ---

bool SegmentedPolynomialCurve::IsSupported(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    // Each pair of neighbouring keys takes a segment, plus a flat one if the first key is not at 0
    // and another if the last is not at 1. Keys at 0.2, 0.5 and 0.8 need 2 + 1 + 1 = 4.
    const int needed = (n - 1) + (curve.GetKey(0).time != 0.0f ? 1 : 0) + (curve.GetKey(n - 1).time != 1.0f ? 1 : 0);
    return needed <= kMaxPolynomialSegments;
}

// Segments are added only up to kMaxPolynomialSegments and the result is true even then, so
// IsSupported is the test for whether a curve fits whole.
bool SegmentedPolynomialCurve::BuildFromCurve(const AnimationCurve& curve, float scalar)
{
    // The reset state is already a complete curve: one segment of constant zero covering the full
    // range, which is what an empty curve keeps.
    segmentCount = 1;
    std::fill(&segments[0][0], &segments[0][0] + 4 * kMaxPolynomialSegments, 0.0f);
    std::fill(integralOffsets, integralOffsets + kMaxPolynomialSegments, 0.0f);
    std::fill(doubleIntegralOffsets, doubleIntegralOffsets + kMaxPolynomialSegments, 0.0f);
    std::fill(endTimes, endTimes + kMaxPolynomialSegments, 0.0f);
    endTimes[0] = 1.01f;
    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    if (n == 1)
    {
        segments[0][3] = curve.GetKey(0).value * scalar;
        return true;
    }

    int count = 0;
    const Keyframe& first = curve.GetKey(0);
    const Keyframe& last = curve.GetKey(n - 1);
    // Holds the first value until the first key. Keys at 0.2 and 0.7 produce three segments ending
    // at 0.2, 0.7 and 1.01, the outer two flat.
    if (first.time != 0.0f)
    {
        segments[count][3] = first.value;
        endTimes[count++] = first.time;
    }
    for (int i = 0; i + 1 < n && count < kMaxPolynomialSegments; ++i)
    {
        GetSegmentCoefficients(curve, i, i + 1, segments[count]);
        endTimes[count++] = curve.GetKey(i + 1).time;
    }
    if (last.time != 1.0f && count < kMaxPolynomialSegments)
        segments[count++][3] = last.value;
    endTimes[count - 1] = 1.01f;
    for (int i = 0; i < count; ++i)
        Scale(segments[i], _mm_set1_ps(scalar));
    segmentCount = count;
    return true;
}

// Stores for each segment the integral accumulated before it starts. It applies the single
// integration factors to a copy, so it must run while the segments still hold the curve's own
// coefficients.
void SegmentedPolynomialCurve::CalculateIntegralOffsets()
{
    integralOffsets[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
    {
        float integrated[4];
        std::copy(segments[i - 1], segments[i - 1] + 4, integrated);
        Scale(integrated, kIntegrateFactors);
        const float length = endTimes[i - 1] - SegmentStart(i - 1);
        integralOffsets[i] = integralOffsets[i - 1] + Cubic(integrated, length) * length;
    }
}

// Needs integralOffsets filled and the segments already scaled for double integration. Each step
// evaluates a segment's double integral at its full length, including the linear share of the area
// gathered before it.
void SegmentedPolynomialCurve::CalculateDoubleIntegralOffsets()
{
    doubleIntegralOffsets[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        const float length = std::max(0.0f, endTimes[i] - SegmentStart(i));
        doubleIntegralOffsets[i + 1] =
            doubleIntegralOffsets[i] + Cubic(segments[i], length) * length * length + integralOffsets[i] * length;
    }
}

void SegmentedPolynomialCurve::Integrate()
{
    CalculateIntegralOffsets();
    for (int i = 0; i < segmentCount; ++i)
        Scale(segments[i], kIntegrateFactors);
}

void SegmentedPolynomialCurve::DoubleIntegrate()
{
    // The order matters: the first offsets read the unscaled coefficients, and the second offsets
    // read the scaled ones together with the first offsets.
    CalculateIntegralOffsets();
    for (int i = 0; i < segmentCount; ++i)
        Scale(segments[i], kDoubleIntegrateFactors);
    CalculateDoubleIntegralOffsets();
}

__m128 SegmentedPolynomialCurve::EvaluateIntegrated4(__m128 t) const
{
    return EvaluateBySegment(*this, t, [this](int i, __m128 x) {
        return _mm_add_ps(_mm_mul_ps(CubicLanes(segments[i], x), x), _mm_set1_ps(integralOffsets[i]));
    });
}

__m128 SegmentedPolynomialCurve::EvaluateDoubleIntegrated4(__m128 t) const
{
    // For a constant 2 with segments meeting at 0.5, t = 1 has x = 0.5 in the second one: 0.25
    // from its own cubic, 1·0.5 from the earlier area and 0.25 from the earlier double integral, 1
    // in total.
    return EvaluateBySegment(*this, t, [this](int i, __m128 x) {
        const __m128 value = _mm_mul_ps(CubicLanes(segments[i], x), _mm_mul_ps(x, x));
        return _mm_add_ps(_mm_add_ps(value, _mm_mul_ps(_mm_set1_ps(integralOffsets[i]), x)),
                          _mm_set1_ps(doubleIntegralOffsets[i]));
    });
}

__m128 SegmentedPolynomialCurve::FindMinMaxIntegrated() const
{
    // Broadcasts one time to all four lanes and reads one back, so the range comes from the same
    // evaluation that is used for sampling. At a shared end time that evaluation picks the earlier
    // segment.
    auto integral = [this](float at) { return Lane0(EvaluateIntegrated4(_mm_set1_ps(at))); };
    __m128 minMax = _mm_setzero_ps();
    const int count = std::clamp(static_cast<int>(segmentCount), 1, kMaxPolynomialSegments);
    for (int i = 0; i < count; ++i)
    {
        // The last segment ends at 1.01 only so that t = 1 falls inside; the range is over [0, 1].
        const float end = i == count - 1 ? std::min(endTimes[i], 1.0f) : endTimes[i];
        minMax = WidenByIntegralOfSegment(minMax, segments[i], SegmentStart(i), end, integral);
    }
    return minMax;
}

__m128 SegmentedPolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    return SampleDoubleIntegral(*this);
}
