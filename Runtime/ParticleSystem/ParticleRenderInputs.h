#pragma once
// The inputs the render-time modules share: a particle's normalized age and its total speed
// remapped by a speed range, four particles at a time from the buffer or for one particle from
// its managed record. Value functions, any thread, no allocation.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <cstddef>
#include <emmintrin.h>

// A speed range as a remap into [0, 1]: scale = 1 / (y − x), offset = −x × scale (double
// precision, stored as floats).
struct ParticleSpeedRemap
{
    float scale;
    float offset;
};
ParticleSpeedRemap CalculateSpeedRemap(const Vector2f& range);

// The remapped input of four speeds: min(1, max(0, s × scale + offset)). A range whose ends
// coincide (only a binding or script write can store one), or whose scale overflows a float, has
// no remap: there the input is 1 at a speed of at least range.x and 0 below, never infinite or
// not a number.
struct ParticleSpeedInput
{
    explicit ParticleSpeedInput(const Vector2f& range);
    [[gnu::always_inline]] __m128 Evaluate4(__m128 speed) const
    {
        const __m128 remapped = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(speed, scale), offset), _mm_setzero_ps()),
                                           _mm_set1_ps(1.0f));
        const __m128 stepped = _mm_and_ps(_mm_cmpge_ps(speed, threshold), _mm_set1_ps(1.0f));
        return _mm_or_ps(_mm_and_ps(step, stepped), _mm_andnot_ps(step, remapped));
    }
    float Evaluate(float speed) const { return _mm_cvtss_f32(Evaluate4(_mm_set1_ps(speed))); }

    __m128 scale, offset, threshold, step;
};

// |velocity + animatedVelocity| of the four particles from i.
__m128 ParticleTotalSpeed4(const ParticleSystemParticles& particles, size_t i);
// A record's normalized age: (start − remaining) / start in double precision, 0 for a start
// lifetime of exactly 0.
float ParticleRecordAge(const ParticleSystemParticle& particle);

// The record's |velocity + animated velocity|.
float ParticleRecordSpeed(const ParticleSystemParticle& particle);

// The arrays' inputs as the modules' loops take them: the group from i.
struct ParticleAgeInput4
{
    const float* lifetime;
    [[gnu::always_inline]] __m128 operator()(size_t i) const
    {
        return _mm_mul_ps(_mm_load_ps(lifetime + i), _mm_set1_ps(0.01f));
    }
};
struct ParticleSpeedInput4
{
    const ParticleSystemParticles& particles;
    ParticleSpeedInput remap;
    [[gnu::always_inline]] __m128 operator()(size_t i) const
    {
        return remap.Evaluate4(ParticleTotalSpeed4(particles, i));
    }
};
