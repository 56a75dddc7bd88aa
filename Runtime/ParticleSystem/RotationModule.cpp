/*
 * Adds curve-driven spin to particles in groups of four, as angular velocity or, for rotation over
 * lifetime, as the angle turned since birth. Both Update methods go through UpdateRotationAxes and
 * differ in the input (age or mapped speed) and the seed offset; the curve's kernel is chosen once
 * per axis, outside the loop. IntegrateRotation integrates local copies of the curves and writes
 * the rotation streams directly, so CurvesAreIntegrable has to hold before it is used. Results are
 * added to what the streams already contain.
 */
#include "Runtime/ParticleSystem/RotationModule.h"

#include "Runtime/ParticleSystem/ParticleModuleSpace.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleRenderInputs.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <cmath>

namespace
{
constexpr float kDefaultRotationSpeed = 0.7853982f; // π/4 per second

// The draw depends on the stored seed and the offset alone and advances no state, so a particle
// gets the same fraction in each step. i must be a multiple of four for the aligned load.
[[gnu::always_inline]] inline __m128 RotationDraw4(const uint32_t* seeds, size_t i, uint32_t offset)
{
    return RandomFirstFloat4(_mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(seeds + i)),
                                           _mm_set1_epi32(static_cast<int>(offset))));
}

// +1 where the threshold is below the direction draw, else −1.
[[gnu::always_inline]] inline __m128 RotationDirection4(const uint32_t* seeds, size_t i, __m128 threshold)
{
    // The comparison is strict: at threshold 0.5 a draw of 0.7 gives +1 and a draw of exactly 0.5
    // gives −1.
    const __m128 forward = _mm_cmplt_ps(threshold, RotationDraw4(seeds, i, kRotationDirectionSeedOffset));
    return _mm_or_ps(_mm_and_ps(forward, _mm_set1_ps(1.0f)), _mm_andnot_ps(forward, _mm_set1_ps(-1.0f)));
}

// One axis: its curve under kernel K at each group's input, signed, added to the stream.
template <ParticleCurveKernel K, typename Input>
void AddAngularVelocity(const MinMaxCurve& curve, const ParticleSystemParticles& particles, size_t first, size_t end,
                        uint32_t seedOffset, __m128 threshold, const Input& input, float* out)
{
    const uint32_t* seeds = particles.randomSeed.data();
    for (size_t i = first; i < end; i += 4)
    {
        const __m128 t = input(i);
        __m128 r = _mm_setzero_ps();
        // Kernels that take no fraction leave r at 0 and save the seed work.
        if constexpr (kParticleKernelUsesFractions<K>)
            r = RotationDraw4(seeds, i, seedOffset);
        const __m128 value = EvaluateCurveKernel4<K>(curve, t, r);
        _mm_store_ps(out + i, _mm_add_ps(_mm_load_ps(out + i), _mm_mul_ps(RotationDirection4(seeds, i, threshold), value)));
    }
}

template <typename Input>
void AddAngularVelocityByKernel(const MinMaxCurve& curve, const ParticleSystemParticles& particles, size_t first,
                                size_t end, uint32_t seedOffset, __m128 threshold, const Input& input, float* out)
{
    // Resolving the mode here keeps the branch out of the group loop. A kernel outside these four
    // adds nothing.
    switch (SelectCurveKernel(curve))
    {
    case kParticleKernelConstant:
        AddAngularVelocity<kParticleKernelConstant>(curve, particles, first, end, seedOffset, threshold, input, out);
        break;
    case kParticleKernelOptimizedRandom:
        AddAngularVelocity<kParticleKernelOptimizedRandom>(curve, particles, first, end, seedOffset, threshold, input,
                                                           out);
        break;
    case kParticleKernelOptimized:
        AddAngularVelocity<kParticleKernelOptimized>(curve, particles, first, end, seedOffset, threshold, input, out);
        break;
    case kParticleKernelCurves:
        AddAngularVelocity<kParticleKernelCurves>(curve, particles, first, end, seedOffset, threshold, input, out);
        break;
    }
}

// The axis loop both updates share: Z from curve, and X and Y from x and y with separate axes
// where the buffer keeps them.
template <typename Module, typename Input>
void UpdateRotationAxes(const Module& module, ParticleSystemParticles& particles, size_t first, size_t end,
                        uint32_t seedOffset, __m128 threshold, const Input& input)
{
    if (!particles.usesAngularVelocity)
        return;
    // Widens the range to whole groups: [5, 10) becomes [4, 12). Neighbouring ranges therefore
    // have to meet at multiples of four, or the group they share is added to twice.
    first &= ~size_t(3);
    end = (end + 3) & ~size_t(3);
    if (first >= end)
        return;
    if (module.separateAxes && particles.usesRotation3D)
    {
        AddAngularVelocityByKernel(module.x, particles, first, end, seedOffset, threshold, input,
                                   particles.angularVelocity[0].data());
        AddAngularVelocityByKernel(module.y, particles, first, end, seedOffset, threshold, input,
                                   particles.angularVelocity[1].data());
    }
    AddAngularVelocityByKernel(module.curve, particles, first, end, seedOffset, threshold, input,
                               particles.angularVelocity[2].data());
}

void ResetRotationCurves(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& curve)
{
    // In the order of the curves below: X and Y stand still and Z turns at the default speed.
    const float scalars[3] = {0.0f, 0.0f, kDefaultRotationSpeed};
    MinMaxCurve* const curves[3] = {&x, &y, &curve};
    for (int i = 0; i < 3; ++i)
    {
        *curves[i] = MinMaxCurve();
        curves[i]->SetMode(kMinMaxConstant);
        curves[i]->SetScalar(scalars[i]);
    }
}

// 1 / x as the estimate refined by two Newton steps; where that is not a number, the estimate.
[[gnu::always_inline]] inline __m128 RefinedReciprocal4(__m128 x)
{
    // The hardware estimate is good to about 12 bits, and a step e × (2 − x × e) roughly doubles
    // that.
    const __m128 estimate = _mm_rcp_ps(x);
    const __m128 two = _mm_set1_ps(2.0f);
    __m128 e = _mm_mul_ps(estimate, _mm_sub_ps(two, _mm_mul_ps(x, estimate)));
    e = _mm_mul_ps(e, _mm_sub_ps(two, _mm_mul_ps(x, e)));
    // For x = 0 the estimate is infinite and 0 × infinity makes both steps NaN; the mask then
    // keeps the infinity.
    const __m128 ordered = _mm_cmpord_ps(e, e);
    return _mm_or_ps(_mm_and_ps(ordered, e), _mm_andnot_ps(ordered, estimate));
}

// rotation += sign × L × lerp(I_min(t), I_max(t), r) for one axis with integrated pair P.
template <typename PolyPair>
void AddIntegratedRotation(const PolyPair& integrals, ParticleSystemParticles& particles, __m128 threshold,
                           float* out)
{
    const size_t end = (particles.array_size() + 3) & ~size_t(3);
    const float* lifetime = particles.lifetime.data();
    const float* inverse = particles.inverseStartLifetime.data();
    const uint32_t* seeds = particles.randomSeed.data();
    for (size_t i = 0; i < end; i += 4)
    {
        // The stream holds the age as a percentage of the life, while the curves run from 0 to 1.
        const __m128 t = _mm_mul_ps(_mm_load_ps(lifetime + i), _mm_set1_ps(0.01f));
        const __m128 r = RotationDraw4(seeds, i, kRotationModuleSeedOffset);
        // The integral runs over normalized age, so the life in seconds scales it: a 4 s life at t
        // = 0.3 with a constant 2 rad/s gives 4 × 0.6 = 2.4 radians.
        const __m128 L = RefinedReciprocal4(_mm_load_ps(inverse + i));
        // Blending the two integrals equals integrating the blended curve, because r is fixed for
        // the particle's whole life.
        const __m128 angle = MinMaxCurveLerp4(integrals.min.EvaluateIntegrated4(t), integrals.max.EvaluateIntegrated4(t), r);
        const __m128 turned = _mm_mul_ps(_mm_mul_ps(RotationDirection4(seeds, i, threshold), L), angle);
        _mm_store_ps(out + i, _mm_add_ps(_mm_load_ps(out + i), turned));
    }
}

void IntegrateRotationAxis(const MinMaxCurve& curve, ParticleSystemParticles& particles, __m128 threshold, float* out)
{
    if (curve.IsOptimized())
    {
        // Integration rewrites the coefficients, so it works on a copy and the module's curve
        // stays as Update needs it.
        MinMaxOptimizedPolyCurves integrals = curve.GetPolyCurves();
        MinMaxCurve::IntegrateOptimized(integrals);
        AddIntegratedRotation(integrals, particles, threshold, out);
        return;
    }
    // A curve without the optimized form is rebuilt as segments first; CurvesAreIntegrable tells
    // whether that form exists, and nothing here checks it again.
    MinMaxPolyCurves integrals;
    MinMaxCurve::BuildSegmentedCurves(integrals, curve.GetMaxCurve(), curve.GetMinCurve(), curve.GetScalar(),
                                      curve.GetRawMode());
    MinMaxCurve::IntegrateSegmented(integrals);
    AddIntegratedRotation(integrals, particles, threshold, out);
}
} // namespace

// ---- RotationModule

RotationModule::RotationModule() : ParticleSystemModule(false), separateAxes(false)
{
    Reset();
}

void RotationModule::Reset()
{
    m_Enabled = false;
    separateAxes = false;
    ResetRotationCurves(x, y, curve);
}

void RotationModule::Update(const ParticleSystemMainSettings&, const ParticleSystemState&,
                            ParticleSystemParticles& particles, __m128 directionThreshold, size_t first,
                            size_t end) const
{
    UpdateRotationAxes(*this, particles, first, end, kRotationModuleSeedOffset, directionThreshold,
                       ParticleAgeInput4{particles.lifetime.data()});
}

void RotationModule::IntegrateRotation(const ParticleSystemState&, ParticleSystemParticles& particles,
                                       __m128 directionThreshold) const
{
    // Covers the whole buffer and adds, so a second call on the same particles would turn them
    // twice.
    if (particles.array_size() == 0)
        return;
    if (separateAxes && particles.usesRotation3D)
    {
        IntegrateRotationAxis(x, particles, directionThreshold, particles.rotation[0].data());
        IntegrateRotationAxis(y, particles, directionThreshold, particles.rotation[1].data());
    }
    IntegrateRotationAxis(curve, particles, directionThreshold, particles.rotation[2].data());
}

bool RotationModule::CurvesAreIntegrable() const
{
    for (const MinMaxCurve* axis : {&x, &y, &curve})
    {
        // Without separate axes IntegrateRotation does not read x and y, so their shape must not
        // rule out the closed form.
        if (axis != &curve && !separateAxes)
            continue;
        if (!axis->IsOptimized() &&
            !MinMaxCurve::SupportsSegmentedCurves(axis->GetMaxCurve(), axis->GetMinCurve(), axis->GetRawMode()))
            return false;
    }
    return true;
}

// ---- RotationBySpeedModule

RotationBySpeedModule::RotationBySpeedModule() : ParticleSystemModule(false), separateAxes(false), range(0.0f, 1.0f)
{
    Reset();
}

void RotationBySpeedModule::Reset()
{
    m_Enabled = false;
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
    ResetRotationCurves(x, y, curve);
}

void RotationBySpeedModule::CheckConsistency()
{
    // A stored range of (2, 1) becomes (2, 2.001). The negated comparison below is what catches
    // NaN; a plain range.y < least would let it through.
    const float least = static_cast<float>(double(range.x) + 0.001);
    if (!(range.y >= least))
        range.y = least;
}

void RotationBySpeedModule::Update(const ParticleSystemMainSettings&, const ParticleSystemState&,
                                   ParticleSystemParticles& particles, __m128 directionThreshold, size_t first,
                                   size_t end) const
{
    // The seed offset differs from RotationModule's, so the two modules' curve fractions are
    // separate draws, while the shared direction draw makes them turn a particle the same way.
    UpdateRotationAxes(*this, particles, first, end, kRotationBySpeedModuleSeedOffset, directionThreshold,
                       ParticleSpeedInput4{particles, ParticleSpeedInput(range)});
}
