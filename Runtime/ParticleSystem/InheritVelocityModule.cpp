/*
 * Adds a share of the emitter's velocity to the animated velocity of world-simulated particles,
 * four at a time. Update leaves early when there is nothing to add, widens the range to whole
 * groups and picks a kernel from the form of the factor's curve; the wrappers forward to one
 * template, which does the arithmetic. NeedsInitialVelocity has to agree with those early exits,
 * since it tells when the birth velocity is read. The product is added to what the stream already
 * holds, so InitialModule::Update, which zeroes that stream, must run earlier in the step.
 */
#include "Runtime/ParticleSystem/InheritVelocityModule.h"

#include "Runtime/ParticleSystem/ParticleModuleSpace.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace
{
constexpr float kInheritVelocityScalarLimit = 100000.0f;

// factor × source added to animatedVelocity per group; the source is the emitter's velocity in
// every lane or each particle's birth velocity. The emitter velocity is a world-space vector and
// so is the simulation space here: no matrix.
template <ParticleCurveKernel K>
void AddInheritedVelocity(const MinMaxCurve& curve, ParticleSystemParticles& particles, size_t first, size_t end,
                          const Vector3f* emitter)
{
    const float* const lifetime = particles.lifetime.data();
    const uint32_t* const seeds = particles.randomSeed.data();
    // A fixed offset on the particle's stored seed yields the same fraction in every step, so a
    // random factor does not jump between its two curves while the particle lives.
    const __m128i offset = _mm_set1_epi32(static_cast<int>(kInheritVelocitySeedOffset));
    const __m128 hundredth = _mm_set1_ps(0.01f);
    __m128 current[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    // The lanes are filled once, ahead of the loop; in the birth mode they stay zero and are not
    // read.
    if (emitter != nullptr)
        for (int c = 0; c < 3; ++c)
            current[c] = _mm_set1_ps((*emitter)[c]);
    for (size_t g = first; g < end; g += 4)
    {
        // The lifetime stream holds the age in percent: 25 becomes 0.25. The aligned load needs g
        // to be a multiple of four, which Update's rounding provides.
        const __m128 t = _mm_mul_ps(_mm_load_ps(lifetime + g), hundredth);
        // Kernels without a random fraction get t as a filler and skip the work on the seeds.
        __m128 r = t;
        if constexpr (kParticleKernelUsesFractions<K>)
            r = RandomFirstFloat4(
                _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(seeds + g)), offset));
        const __m128 factor = EvaluateCurveKernel4<K>(curve, t, r);
        for (int c = 0; c < 3; ++c)
        {
            const __m128 source = emitter != nullptr ? current[c] : _mm_load_ps(particles.initialVelocity[c].data() + g);
            float* const a = particles.animatedVelocity[c].data() + g;
            // With a factor of 0.5 and a source x of 2, the lane's animated x grows by 1.
            _mm_store_ps(a, _mm_add_ps(_mm_load_ps(a), _mm_mul_ps(factor, source)));
        }
    }
}
} // namespace

InheritVelocityModule::InheritVelocityModule() : ParticleSystemModule(false), m_Mode(kInheritVelocityInitial)
{
    Reset();
}

void InheritVelocityModule::Reset()
{
    m_Enabled = false;
    m_Mode = kInheritVelocityInitial;
    m_Curve.SetScalar(0.0f);
}

void InheritVelocityModule::CheckConsistency()
{
    m_Mode = std::clamp<int32_t>(m_Mode, kInheritVelocityInitial, kInheritVelocityCurrent);
    const float scalar = m_Curve.GetScalar();
    // std::clamp would hand a NaN back unchanged, because both of its comparisons are false, so it
    // is tested first.
    m_Curve.SetScalar(std::isnan(scalar) ? 0.0f : std::clamp(scalar, -kInheritVelocityScalarLimit, kInheritVelocityScalarLimit));
}

bool InheritVelocityModule::NeedsInitialVelocity() const
{
    // With a constant factor Update returns before it touches the stream, so only the curve modes
    // ask for it.
    const MinMaxCurveMode mode = m_Curve.GetMode();
    return m_Mode == kInheritVelocityInitial && (mode == kMinMaxCurve || mode == kMinMaxTwoCurves);
}

void InheritVelocityModule::Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                                   ParticleSystemParticles& particles, size_t first, size_t end) const
{
    if (mainSettings.moveWithTransform != kParticleSimulationSpaceWorld)
        return;
    // Slots 5 to 9 become 4 to 12, so neighbours of the range are written too. Calls that share
    // out the particles must split at multiples of four, or the common group receives the product
    // twice.
    first &= ~size_t(3);
    end = (end + 3) & ~size_t(3);
    if (first >= end)
        return;
    const bool current = m_Mode == kInheritVelocityCurrent;
    const MinMaxCurveMode mode = m_Curve.GetMode();
    // A constant factor of the birth mode was applied to the birth velocity.
    if (!current && (mode == kMinMaxConstant || mode == kMinMaxTwoConstants))
        return;
    // Any mode but the current one reads the birth velocity: never past a stream that is absent
    // (a mode written past the stored check, or a stream switched on only from the next frame).
    if (!current && !particles.usesInitialVelocity)
        return;
    const Vector3f* emitter = current ? &state.emitterVelocity : nullptr;
    // The form of the curve is settled once per call, which keeps this choice out of the loop over
    // the groups.
    switch (SelectCurveKernel(m_Curve))
    {
    case kParticleKernelConstant:
        UpdateConstant(particles, first, end, emitter);
        break;
    case kParticleKernelOptimizedRandom:
        UpdateOptimizedRandom(particles, first, end, emitter);
        break;
    case kParticleKernelOptimized:
        UpdateOptimized(particles, first, end, emitter);
        break;
    case kParticleKernelCurves:
        UpdateCurves(particles, first, end, emitter);
        break;
    }
}

void InheritVelocityModule::UpdateConstant(ParticleSystemParticles& particles, size_t first, size_t end,
                                           const Vector3f* emitter) const
{
    AddInheritedVelocity<kParticleKernelConstant>(m_Curve, particles, first, end, emitter);
}

void InheritVelocityModule::UpdateOptimizedRandom(ParticleSystemParticles& particles, size_t first, size_t end,
                                                  const Vector3f* emitter) const
{
    AddInheritedVelocity<kParticleKernelOptimizedRandom>(m_Curve, particles, first, end, emitter);
}

void InheritVelocityModule::UpdateOptimized(ParticleSystemParticles& particles, size_t first, size_t end,
                                            const Vector3f* emitter) const
{
    AddInheritedVelocity<kParticleKernelOptimized>(m_Curve, particles, first, end, emitter);
}

void InheritVelocityModule::UpdateCurves(ParticleSystemParticles& particles, size_t first, size_t end,
                                         const Vector3f* emitter) const
{
    AddInheritedVelocity<kParticleKernelCurves>(m_Curve, particles, first, end, emitter);
}
