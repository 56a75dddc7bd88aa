#pragma once
// What the modules that add per-axis vectors over a particle's age share (velocity over
// lifetime, force over lifetime): the matrix that brings a module's vectors into the simulation
// space, the choice of one evaluation kernel for a curve or for three per-axis curves, the
// kernels' per-lane evaluation and the three per-axis random fractions of a group.
//
// Value functions on the caller's data, no allocation, any thread. The kernels are picked once
// per call so the per-particle loops carry no mode branch.
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

#include <cstdint>
#include <emmintrin.h>

// How a module evaluates its curves in one call.
enum ParticleCurveKernel : int32_t
{
    kParticleKernelConstant = 0,       // the scalars
    kParticleKernelOptimizedRandom = 1, // lerp of the min and max polynomials by the fraction
    kParticleKernelOptimized = 2,       // the max polynomial alone
    kParticleKernelCurves = 3,          // MinMaxCurve::EvaluateCurves4
};

inline bool IsRandomCurveMode(MinMaxCurveMode mode)
{
    return mode == kMinMaxTwoCurves || mode == kMinMaxTwoConstants;
}

// One curve's kernel: constant mode the scalar; with the fast form, a random mode lerps both
// polynomials and any other mode takes the max one; else the curve path.
inline ParticleCurveKernel SelectCurveKernel(const MinMaxCurve& curve)
{
    if (curve.GetMode() == kMinMaxConstant)
        return kParticleKernelConstant;
    if (!curve.IsOptimized())
        return kParticleKernelCurves;
    return IsRandomCurveMode(curve.GetMode()) ? kParticleKernelOptimizedRandom : kParticleKernelOptimized;
}

// Three axes share one kernel: all constant, or all with the fast form (random only when all
// three are random: an axis in a random mode beside one that is not follows its max curve), or
// else all on the curve path.
inline ParticleCurveKernel SelectAxisKernel(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    if (x.GetMode() == kMinMaxConstant && y.GetMode() == kMinMaxConstant && z.GetMode() == kMinMaxConstant)
        return kParticleKernelConstant;
    if (!(x.IsOptimized() && y.IsOptimized() && z.IsOptimized()))
        return kParticleKernelCurves;
    return IsRandomCurveMode(x.GetMode()) && IsRandomCurveMode(y.GetMode()) && IsRandomCurveMode(z.GetMode())
               ? kParticleKernelOptimizedRandom
               : kParticleKernelOptimized;
}

// The value of a curve at t with fraction r under kernel K; the curve path uses the caller's
// caches when given (every thread but the update job's passes its own).
template <ParticleCurveKernel K>
[[gnu::always_inline]] inline __m128 EvaluateCurveKernel4(const MinMaxCurve& curve, __m128 t, __m128 r,
                                                          MinMaxCurveCaches* caches = nullptr)
{
    if constexpr (K == kParticleKernelConstant)
    {
        (void)t;
        (void)r;
        (void)caches;
        return _mm_set1_ps(curve.GetScalar());
    }
    else if constexpr (K == kParticleKernelOptimizedRandom)
    {
        (void)caches;
        return MinMaxCurveLerp4(curve.GetPolyCurves().min.Evaluate4(t), curve.GetPolyCurves().max.Evaluate4(t), r);
    }
    else if constexpr (K == kParticleKernelOptimized)
    {
        (void)r;
        (void)caches;
        return curve.GetPolyCurves().max.Evaluate4(t);
    }
    else
        return curve.EvaluateCurves4(t, r, caches);
}

// Whether kernel K reads the random fractions at all.
template <ParticleCurveKernel K>
inline constexpr bool kParticleKernelUsesFractions = K == kParticleKernelOptimizedRandom || K == kParticleKernelCurves;

// The first three outputs of a generator seeded with each lane's seed + offset: x takes the third,
// y the second and z the first, so a particle keeps its per-axis fractions for life.
struct ParticleAxisFractions
{
    __m128 x, y, z;
};
[[gnu::always_inline]] inline ParticleAxisFractions AxisFractionsFromSeeds(const uint32_t* seeds, uint32_t offset)
{
    ParticleRandom random;
    random.Seed(_mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(seeds)),
                              _mm_set1_epi32(static_cast<int>(offset))));
    ParticleLaneRandom lanes(random);
    ParticleAxisFractions f;
    f.z = lanes.NextFloat4();
    f.y = lanes.NextFloat4();
    f.x = lanes.NextFloat4();
    return f;
}

// A 3x3 matrix spread over lanes for products with the x, y and z of four particles.
struct ParticleLaneMatrix
{
    __m128 m[3][3]; // [row][column]

    explicit ParticleLaneMatrix(const Matrix3x3f& matrix)
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                m[row][column] = _mm_set1_ps(matrix.Get(row, column));
    }
    [[gnu::always_inline]] void Apply(__m128& x, __m128& y, __m128& z) const
    {
        const __m128 a = x, b = y, c = z;
        x = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[0][0], a), _mm_mul_ps(m[0][1], b)), _mm_mul_ps(m[0][2], c));
        y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[1][0], a), _mm_mul_ps(m[1][1], b)), _mm_mul_ps(m[1][2], c));
        z = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[2][0], a), _mm_mul_ps(m[2][1], b)), _mm_mul_ps(m[2][2], c));
    }
};

// The matrix M that takes a module's vectors into the simulation space. When the module's space
// is the simulation's, M is the identity and the result false; otherwise M is the upper 3x3 of
// localToWorld (world simulation, values in the emitter's space) or of worldToLocal (local or
// custom simulation, values in world space), and the result true. Vectors only: no translation.
inline bool CalculateModuleToSimulationMatrix(bool simulationInWorldSpace, bool valuesInWorldSpace,
                                              const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal,
                                              Matrix3x3f& out)
{
    if (simulationInWorldSpace == valuesInWorldSpace)
    {
        out.SetIdentity();
        return false;
    }
    out.FromMatrix4x4(simulationInWorldSpace ? localToWorld : worldToLocal);
    return true;
}
