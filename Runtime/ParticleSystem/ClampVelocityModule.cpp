/*
 * Limits particle velocities four at a time with SSE, working on the sum of persistent and
 * animated velocity and storing the result back as persistent velocity alone. Update widens the
 * range to whole groups, turns dampen and the step into one factor k, and then takes one of two
 * paths. The speed path picks a kernel from the magnitude curve and rescales the whole vector in
 * ClampSpeed. The per-axis path may rotate the total into the limits' space, passes each component
 * through DampenTowardsLimit and rotates it back. Both paths use aligned loads and stores, so they
 * rely on the group bounds that Update sets.
 */
#include "Runtime/ParticleSystem/ClampVelocityModule.h"

#include "Runtime/ParticleSystem/ParticleFastMath.h"
#include "Runtime/ParticleSystem/ParticleModuleSpace.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <cmath>

namespace
{
// Below this squared length a total velocity has no direction to keep: it becomes 0.
constexpr float kClampVelocityMinSquaredSpeed = 1e-5f;

// The speed path over whole groups with the magnitude limit of kernel K.
template <ParticleCurveKernel K>
void ClampSpeed(const MinMaxCurve& magnitude, ParticleSystemParticles& particles, size_t first, size_t end, __m128 k)
{
    const float* const lifetime = particles.lifetime.data();
    const uint32_t* const seeds = particles.randomSeed.data();
    float* const v[3] = {particles.velocity[0].data(), particles.velocity[1].data(), particles.velocity[2].data()};
    const float* const a[3] = {particles.animatedVelocity[0].data(), particles.animatedVelocity[1].data(),
                               particles.animatedVelocity[2].data()};
    const __m128i offset = _mm_set1_epi32(static_cast<int>(kClampVelocitySeedOffset));
    const __m128 hundredth = _mm_set1_ps(0.01f);
    const __m128 minSquared = _mm_set1_ps(kClampVelocityMinSquaredSpeed);
    for (size_t g = first; g < end; g += 4)
    {
        // Lifetime is held as a percentage, so 50 becomes 0.5 on the curve's time axis.
        const __m128 t = _mm_mul_ps(_mm_load_ps(lifetime + g), hundredth);
        // For kernels that use no random fraction, t merely fills the argument and the generator
        // is skipped at compile time.
        __m128 r = t;
        if constexpr (kParticleKernelUsesFractions<K>)
            r = RandomFirstFloat4(_mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(seeds + g)), offset));
        const __m128 limit = EvaluateCurveKernel4<K>(magnitude, t, r);
        __m128 animated[3], total[3];
        for (int c = 0; c < 3; ++c)
        {
            animated[c] = _mm_load_ps(a[c] + g);
            total[c] = _mm_add_ps(_mm_load_ps(v[c] + g), animated[c]);
        }
        const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(total[0], total[0]), _mm_mul_ps(total[1], total[1])),
                                    _mm_mul_ps(total[2], total[2]));
        const __m128 s = _mm_sqrt_ps(q);
        // Lanes at or under the limit get a zero mask, so their speed stays s. For a total of (3,
        // 4, 0), limit 1 and k 1, s is 5, speed is 5 + (1 - 5) * 1 = 1 and scale is 0.2, which
        // gives (0.6, 0.8, 0).
        const __m128 beyond = _mm_cmplt_ps(limit, s);
        const __m128 speed = _mm_add_ps(s, _mm_and_ps(beyond, _mm_mul_ps(_mm_sub_ps(limit, s), k)));
        // The estimate of 1/s is infinite or not a number at 0: the mask drops it there.
        const __m128 inverse = _mm_and_ps(_mm_cmpgt_ps(q, minSquared), particle_math::Rsqrt4(q));
        const __m128 scale = _mm_mul_ps(inverse, speed);
        // Taking the animated part off again makes velocity + animated equal the limited total.
        // Where the mask zeroed the scale, velocity becomes exactly -animated, which cancels the
        // total.
        for (int c = 0; c < 3; ++c)
            _mm_store_ps(v[c] + g, _mm_sub_ps(_mm_mul_ps(total[c], scale), animated[c]));
    }
}
} // namespace

// Works on the absolute value and puts the sign back last, so one comparison serves both
// directions: v = -5, L = 1, k = 0.5 gives 5 + (1 - 5) * 0.5 = 3, then -3.
__m128 DampenTowardsLimit(__m128 v, __m128 L, __m128 k)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 a = particle_math::Abs4(v);
    const __m128 moved = _mm_add_ps(a, _mm_and_ps(_mm_cmplt_ps(L, a), _mm_mul_ps(_mm_sub_ps(L, a), k)));
    // Two strict comparisons leave 0 for a zero component, so even a negative limit cannot push a
    // resting axis into motion.
    const __m128 sign = _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(v, zero), _mm_set1_ps(1.0f)),
                                  _mm_and_ps(_mm_cmplt_ps(v, zero), _mm_set1_ps(-1.0f)));
    return _mm_mul_ps(moved, sign);
}

bool CalculateModuleSpaceMatrices(bool simulationInWorldSpace, bool limitsInWorldSpace, const Matrix4x4f& localToWorld,
                                  const Matrix4x4f& worldToLocal, Matrix3x3f& toLimits, Matrix3x3f& back)
{
    if (simulationInWorldSpace == limitsInWorldSpace)
    {
        toLimits.SetIdentity();
        back.SetIdentity();
        return false;
    }
    // The flags differ here, so world simulation implies local limits and the reverse. The second
    // matrix undoes the first only if the caller passes a pair that are inverses of each other.
    toLimits.FromMatrix4x4(simulationInWorldSpace ? worldToLocal : localToWorld);
    back.FromMatrix4x4(simulationInWorldSpace ? localToWorld : worldToLocal);
    return true;
}

__m128 ClampVelocityDampenFactor(float dampen, __m128 dt)
{
    const double base = 1.0 - double(ParticleClampSafe(dampen, 0.0f, 1.0f));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, dt);
    // With dampen 0.5 and a step of 1/60 the exponent is 0.5, so k = 1 - 0.7071 = 0.2929, and two
    // such steps leave half the excess. A step of 0 gives k = 0 even at dampen 1, because pow(0,
    // 0) is 1.
    for (float& lane : lanes)
        lane = ParticleClampSafe(static_cast<float>(1.0 - std::pow(base, 30.0 * double(lane))), 0.0f, 1.0f);
    return _mm_load_ps(lanes);
}

ClampVelocityModule::ClampVelocityModule()
    : ParticleSystemModule(false), inWorldSpace(false), separateAxis(false), dampen(1.0f)
{
    Reset();
}

void ClampVelocityModule::Reset()
{
    m_Enabled = false;
    separateAxis = false;
    inWorldSpace = false;
    dampen = 1.0f;
}

void ClampVelocityModule::CheckConsistency()
{
    dampen = ParticleClampSafe(dampen, 0.0f, 1.0f);
    // The test is written as "greater than 0" so that a NaN fails it and becomes 0, as a negative
    // scalar does.
    for (MinMaxCurve* limit : {&x, &y, &z, &magnitude})
        limit->SetScalar(limit->GetScalar() > 0.0f ? limit->GetScalar() : 0.0f);
}

void ClampVelocityModule::Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                                 ParticleSystemParticles& particles, size_t first, size_t end, __m128 dt) const
{
    // A range of 5 to 6 becomes 4 to 8, so neighbours in the same group are limited as well.
    // Ranges handled separately must therefore split at multiples of 4, or a shared group would be
    // dampened twice.
    first &= ~size_t(3);
    end = (end + 3) & ~size_t(3);
    if (first >= end)
        return;
    const __m128 k = ClampVelocityDampenFactor(dampen, dt);
    if (separateAxis)
    {
        UpdateSeparateAxes(mainSettings, state, particles, first, end, k);
        return;
    }
    // The kernel is chosen once per call, which keeps this decision out of the group loop. There
    // is no default, so a new kernel needs its own case or the velocities stay unlimited.
    switch (SelectCurveKernel(magnitude))
    {
    case kParticleKernelConstant:
        ClampMagnitudeConstant(particles, first, end, k);
        break;
    case kParticleKernelOptimizedRandom:
        ClampMagnitudeOptimizedRandom(particles, first, end, k);
        break;
    case kParticleKernelOptimized:
        ClampMagnitudeOptimized(particles, first, end, k);
        break;
    case kParticleKernelCurves:
        ClampMagnitudeCurves(particles, first, end, k);
        break;
    }
}

// Here x, y and z set the limits and magnitude is not read. The matrices are worked out once per
// call, since they are the same for every particle.
void ClampVelocityModule::UpdateSeparateAxes(const ParticleSystemMainSettings& mainSettings,
                                             const ParticleSystemState& state, ParticleSystemParticles& particles,
                                             size_t first, size_t end, __m128 k) const
{
    Matrix3x3f toLimits, back;
    const bool convert =
        CalculateModuleSpaceMatrices(mainSettings.moveWithTransform == kParticleSimulationSpaceWorld, inWorldSpace,
                                     state.localToWorld, state.worldToLocal, toLimits, back);
    const ParticleLaneMatrix in(toLimits), out(back);
    const float* const lifetime = particles.lifetime.data();
    const uint32_t* const seeds = particles.randomSeed.data();
    float* const v[3] = {particles.velocity[0].data(), particles.velocity[1].data(), particles.velocity[2].data()};
    const float* const a[3] = {particles.animatedVelocity[0].data(), particles.animatedVelocity[1].data(),
                               particles.animatedVelocity[2].data()};
    const __m128 hundredth = _mm_set1_ps(0.01f);
    for (size_t g = first; g < end; g += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(lifetime + g), hundredth);
        const ParticleAxisFractions f = AxisFractionsFromSeeds(seeds + g, kClampVelocitySeedOffset);
        __m128 animated[3], total[3];
        for (int c = 0; c < 3; ++c)
        {
            animated[c] = _mm_load_ps(a[c] + g);
            total[c] = _mm_add_ps(_mm_load_ps(v[c] + g), animated[c]);
        }
        // Only the total is converted; animated stays in simulation space for the subtraction at
        // the end. With an emitter whose X is world -Z, a world velocity of (0, 0, -5) becomes 5
        // along X, is cut to 1 there and returns as (0, 0, -1).
        if (convert)
            in.Apply(total[0], total[1], total[2]);
        __m128 cx = DampenTowardsLimit(total[0], x.Evaluate4(t, f.x), k);
        __m128 cy = DampenTowardsLimit(total[1], y.Evaluate4(t, f.y), k);
        __m128 cz = DampenTowardsLimit(total[2], z.Evaluate4(t, f.z), k);
        if (convert)
            out.Apply(cx, cy, cz);
        // This has to follow the conversion back, so that both operands are in simulation space.
        // Velocity 1 with animated 2 and limit 1 totals 3, is cut to 1 and stores -1.
        _mm_store_ps(v[0] + g, _mm_sub_ps(cx, animated[0]));
        _mm_store_ps(v[1] + g, _mm_sub_ps(cy, animated[1]));
        _mm_store_ps(v[2] + g, _mm_sub_ps(cz, animated[2]));
    }
}

void ClampVelocityModule::ClampMagnitudeConstant(ParticleSystemParticles& particles, size_t first, size_t end,
                                                 __m128 k) const
{
    // The kernel is a template argument, so it must match the case in Update that leads here.
    ClampSpeed<kParticleKernelConstant>(magnitude, particles, first, end, k);
}

void ClampVelocityModule::ClampMagnitudeOptimizedRandom(ParticleSystemParticles& particles, size_t first, size_t end,
                                                        __m128 k) const
{
    ClampSpeed<kParticleKernelOptimizedRandom>(magnitude, particles, first, end, k);
}

void ClampVelocityModule::ClampMagnitudeOptimized(ParticleSystemParticles& particles, size_t first, size_t end,
                                                  __m128 k) const
{
    ClampSpeed<kParticleKernelOptimized>(magnitude, particles, first, end, k);
}

void ClampVelocityModule::ClampMagnitudeCurves(ParticleSystemParticles& particles, size_t first, size_t end,
                                               __m128 k) const
{
    ClampSpeed<kParticleKernelCurves>(magnitude, particles, first, end, k);
}
