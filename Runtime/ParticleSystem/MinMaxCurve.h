#pragma once
// `MinMaxCurve`: a particle module's numeric parameter, one constant, a curve over a normalized
// input, or a per-particle random choice between two curves or two constants, evaluated four
// particles at a time. Next to its serialized curves it keeps their polynomial fast form; the
// caller supplies the random fractions (ParticleRandom.h).
//
// Threads: the fast path and the constant modes only read. The curve path (taken while the
// optimized flag is false or a curve does not fit the fast form) uses an evaluation cache: the
// curves' own ones unless the caller passes a `MinMaxCurveCaches` of its own. The system's update
// job may use the curves' own caches; every other evaluating thread (render-time modules in
// geometry jobs) passes its own pair, so several threads can evaluate one curve at once. Writers
// run on the main thread after the particle jobs were waited for, and rebuild the fast form.
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/ParticleSystem/PolynomialCurve.h"

#include <cstdint>
#include <emmintrin.h>

enum MinMaxCurveMode : int16_t
{
    kMinMaxConstant = 0,     // scalar
    kMinMaxCurve = 1,        // maxCurve(t) × scalar
    kMinMaxTwoCurves = 2,    // lerp of the two curves × scalar by r
    kMinMaxTwoConstants = 3, // lerp of the curves' first key values × scalar by r
};

// The two bounds' polynomial forms, rewritten and ranged together; in modes other than 2 and 3
// the min is a copy of the max.
template <typename PolynomialForm>
struct alignas(16) MinMaxPolyPair
{
    PolynomialForm max;
    PolynomialForm min;

    void Integrate()
    {
        max.Integrate();
        min.Integrate();
    }
    void DoubleIntegrate()
    {
        max.DoubleIntegrate();
        min.DoubleIntegrate();
    }
    // (smaller minimum, larger maximum) in lanes 0 and 1.
    __m128 FindMinMaxIntegrated() const { return Combine(max.FindMinMaxIntegrated(), min.FindMinMaxIntegrated()); }
    __m128 FindMinMaxDoubleIntegrated() const
    {
        return Combine(max.FindMinMaxDoubleIntegrated(), min.FindMinMaxDoubleIntegrated());
    }

private:
    static __m128 Combine(__m128 a, __m128 b)
    {
        const __m128 lo = _mm_min_ps(a, b);
        const __m128 hi = _mm_max_ps(a, b);
        return _mm_shuffle_ps(_mm_unpacklo_ps(lo, hi), _mm_setzero_ps(), _MM_SHUFFLE(0, 0, 3, 0));
    }
};
using MinMaxOptimizedPolyCurves = MinMaxPolyPair<OptimizedPolynomialCurve>;
using MinMaxPolyCurves = MinMaxPolyPair<SegmentedPolynomialCurve>;

// A caller's own evaluation caches for the curve path, one per curve.
struct MinMaxCurveCaches
{
    AnimationCurve::Cache max;
    AnimationCurve::Cache min;
};

// The managed MinMaxCurve struct of the particle scripting layer, as its bindings pass it.
struct MonoMinMaxCurve
{
    int32_t mode;
    float multiplier;
    ScriptingObjectPtr minCurve; // managed AnimationCurve or null
    ScriptingObjectPtr maxCurve;
    float minConstant;
    float maxConstant;
};

class alignas(16) MinMaxCurve
{
public:
    // Scalar 1, mode 0, maxCurve (0, 1) and (1, 1), minCurve (0, 0) and (1, 0), both flat; the
    // fast forms are built but the optimized flag stays false until the first rebuild.
    MinMaxCurve();

    __m128 Evaluate4(__m128 t, __m128 r, MinMaxCurveCaches* caches = nullptr) const;
    __m128 EvaluateOptimized4(__m128 t, __m128 r) const;
    __m128 EvaluateCurves4(__m128 t, __m128 r, MinMaxCurveCaches* caches = nullptr) const;
    // One lane's value; the caller's caches as for Evaluate4.
    float Evaluate(float t, float r, MinMaxCurveCaches* caches = nullptr) const;

    float GetScalar() const { return m_Scalar; }
    // Stores the scalar and rebuilds the fast forms.
    void SetScalar(float scalar);
    MinMaxCurveMode GetMode() const { return static_cast<MinMaxCurveMode>(m_MinMaxState); }
    int16_t GetRawMode() const { return m_MinMaxState; }
    // Writers of the mode or the curves call RebuildOptimized afterwards.
    void SetMode(int16_t mode) { m_MinMaxState = mode; }
    bool IsOptimized() const { return m_IsOptimized; }
    void RebuildOptimized();

    AnimationCurve& GetMaxCurve() { return m_MaxCurve; }
    AnimationCurve& GetMinCurve() { return m_MinCurve; }
    const AnimationCurve& GetMaxCurve() const { return m_MaxCurve; }
    const AnimationCurve& GetMinCurve() const { return m_MinCurve; }
    const MinMaxOptimizedPolyCurves& GetPolyCurves() const { return m_PolyCurves; }

    // True only when both fast forms could be built (the min is not tried once the max failed).
    static bool BuildOptimizedCurves(MinMaxOptimizedPolyCurves& polyCurves, const AnimationCurve& maxCurve,
                                     const AnimationCurve& minCurve, float scalar, int16_t mode);
    static bool SupportsSegmentedCurves(const AnimationCurve& maxCurve, const AnimationCurve& minCurve, int16_t mode);
    static void BuildSegmentedCurves(MinMaxPolyCurves& polyCurves, const AnimationCurve& maxCurve,
                                     const AnimationCurve& minCurve, float scalar, int16_t mode);
    static void IntegrateOptimized(MinMaxOptimizedPolyCurves& polyCurves) { polyCurves.Integrate(); }
    static void DoubleIntegrateOptimized(MinMaxOptimizedPolyCurves& polyCurves) { polyCurves.DoubleIntegrate(); }
    static void IntegrateSegmented(MinMaxPolyCurves& polyCurves) { polyCurves.Integrate(); }
    static void DoubleIntegrateSegmented(MinMaxPolyCurves& polyCurves) { polyCurves.DoubleIntegrate(); }

    // Value ranges (lanes 0 and 1) of the parameter, of its integral from 0 to t and of its
    // double integral, over t in [0, 1], the scalar applied.
    __m128 FindMinMax() const;
    __m128 FindMinMaxIntegrated() const;
    __m128 FindMinMaxDoubleIntegrated() const;

    // The particle scripting layer's assignment and read-back (called after the particle jobs
    // were waited for, on the main thread).
    void SetFromScript(const MonoMinMaxCurve& script);
    void GetForScript(MonoMinMaxCurve& script) const;

    // "scalar", "maxCurve", "minCurve", "minMaxState", aligned; every read rebuilds the fast forms.
    static constexpr const char* GetTypeString() { return "MinMaxCurve"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Scalar, "scalar");
        transfer.Transfer(m_MaxCurve, "maxCurve");
        transfer.Transfer(m_MinCurve, "minCurve");
        transfer.Transfer(m_MinMaxState, "minMaxState");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            RebuildOptimized();
    }

private:
    // The range of the integral (twice: of the double integral) through the fast forms when
    // they are valid, else through the segmented ones.
    __m128 FindMinMaxOfIntegral(bool twice) const;
    // The value of the first key; a curve without keys (possible only in data) reads as 0.
    static float FirstKeyValue(const AnimationCurve& curve)
    {
        return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
    }

    MinMaxOptimizedPolyCurves m_PolyCurves;
    float m_Scalar;
    int16_t m_MinMaxState;
    bool m_IsOptimized;
    AnimationCurve m_MaxCurve;
    AnimationCurve m_MinCurve;
};

// (b − a) × r + a per lane.
inline __m128 MinMaxCurveLerp4(__m128 a, __m128 b, __m128 r)
{
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, a), r), a);
}

// Inline, as the particle modules call them for every four particles.
inline __m128 MinMaxCurve::Evaluate4(__m128 t, __m128 r, MinMaxCurveCaches* caches) const
{
    if (m_MinMaxState == kMinMaxConstant)
        return _mm_set1_ps(m_Scalar);
    if (m_MinMaxState == kMinMaxTwoConstants)
        return MinMaxCurveLerp4(_mm_set1_ps(FirstKeyValue(m_MinCurve) * m_Scalar),
                                _mm_set1_ps(FirstKeyValue(m_MaxCurve) * m_Scalar), r);
    if (m_IsOptimized)
        return EvaluateOptimized4(t, r);
    return EvaluateCurves4(t, r, caches);
}

inline __m128 MinMaxCurve::EvaluateOptimized4(__m128 t, __m128 r) const
{
    const __m128 max = m_PolyCurves.max.Evaluate4(t);
    // Outside modes 2 and 3 the min form is a copy of the max one: the lerp would give max itself.
    if (m_MinMaxState != kMinMaxTwoCurves && m_MinMaxState != kMinMaxTwoConstants)
        return max;
    return MinMaxCurveLerp4(m_PolyCurves.min.Evaluate4(t), max, r);
}

// Keys (0, value) and (1, value), flat; the fast form built with multiplier 1.
void SetCurveToConstant(AnimationCurve& curve, OptimizedPolynomialCurve& polyCurve, float value);
// Keys (0, 0) with out slope 1 and (1, 1) with in slope 1; the fast form built with multiplier 1.
void SetCurveToLinearRamp(AnimationCurve& curve, OptimizedPolynomialCurve& polyCurve);
