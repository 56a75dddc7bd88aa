/*
 * Turns particle state into the age and speed inputs of render-time modules. A speed range becomes
 * a scale and offset, which the constructor spreads over four lanes together with a mask choosing
 * between remap and step.
 */
#include "Runtime/ParticleSystem/ParticleRenderInputs.h"

#include <cmath>

ParticleSpeedRemap CalculateSpeedRemap(const Vector2f& range)
{
    // A range of (2, 6) gives scale 0.25 and offset −0.5, so speed 4 maps to 0.5. Equal ends
    // divide by zero here, which the constructor catches.
    const double scale = 1.0 / (double(range.y) - double(range.x));
    return ParticleSpeedRemap{static_cast<float>(scale), static_cast<float>(-double(range.x) * scale)};
}

ParticleSpeedInput::ParticleSpeedInput(const Vector2f& range)
{
    const ParticleSpeedRemap remap = CalculateSpeedRemap(range);
    // Ends that coincide (or lie so close that the scale overflows) would give inf − inf.
    const bool coincide = !(std::isfinite(remap.scale) && std::isfinite(remap.offset));
    scale = _mm_set1_ps(coincide ? 0.0f : remap.scale);
    offset = _mm_set1_ps(coincide ? 0.0f : remap.offset);
    threshold = _mm_set1_ps(range.x);
    // All bits set makes Evaluate4 take the threshold comparison; zero takes the remap.
    step = _mm_castsi128_ps(_mm_set1_epi32(coincide ? -1 : 0));
}

__m128 ParticleTotalSpeed4(const ParticleSystemParticles& particles, size_t i)
{
    __m128 q = _mm_setzero_ps();
    for (int c = 0; c < 3; ++c)
    {
        // Aligned loads: i must be the start of a group of four.
        const __m128 v = _mm_add_ps(_mm_load_ps(particles.velocity[c].data() + i),
                                    _mm_load_ps(particles.animatedVelocity[c].data() + i));
        q = _mm_add_ps(q, _mm_mul_ps(v, v));
    }
    return _mm_sqrt_ps(q);
}

float ParticleRecordAge(const ParticleSystemParticle& particle)
{
    if (particle.startLifetime == 0.0f)
        return 0.0f;
    // Not clamped: more time remaining than the start lifetime gives a negative age.
    return static_cast<float>((double(particle.startLifetime) - double(particle.remainingLifetime)) /
                              double(particle.startLifetime));
}

float ParticleRecordSpeed(const ParticleSystemParticle& particle)
{
    const Vector3f v = particle.velocity + particle.animatedVelocity;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
