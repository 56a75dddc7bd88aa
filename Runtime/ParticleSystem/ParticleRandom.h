#pragma once
// The particle simulation's random numbers: xorshift-128 with 32-bit words in four independent
// lanes, one SSE2 step serving four particles. The state is the core's `RandomX4` (words x, y,
// z, w, each four lanes), so modules that seed it the core's way (`RandomX4::SetSeed`, one seed
// spread over the lanes) and callers of `ParticleRandom` step one generator state.
//
// A state belongs to one thread at a time; per-particle fractions use a fresh state on the stack
// (`RandomFloat4FromSeeds`). No tables, no branches, no library generator: all arithmetic is on
// unsigned 32-bit lanes modulo 2^32.
#include "Runtime/Core/Math/Random.h"

#include <cstdint>
#include <emmintrin.h>

// One unit in the last place above 2^-23 (bits 0x34000001): the largest 23-bit value, 8388607,
// maps to exactly 1.0, so both ends of [0, 1] can occur.
inline constexpr float kParticleRandomFractionScale = 1.192093e-7f;
// Seeding multiplies by the core's constant; the one-lane closed form of the first step uses its
// cube and the sum of its square, itself and one.
inline constexpr uint32_t kParticleRandomSeedCube = 1790253981u;
inline constexpr uint32_t kParticleRandomFirstW = 1900727103u;

struct alignas(16) ParticleRandom : RandomX4
{
    // Lane i starts from seeds[i]: x = seed, then y, z, w each the previous word times
    // 1812433253 plus 1.
    void Seed(const uint32_t (&seeds)[4]) { Seed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds))); }
    void Seed(__m128i seeds)
    {
        const __m128i one = _mm_set1_epi32(1);
        const __m128i y = _mm_add_epi32(MultiplyLanes(seeds, kRandomSeedMultiplier), one);
        const __m128i z = _mm_add_epi32(MultiplyLanes(y, kRandomSeedMultiplier), one);
        const __m128i w = _mm_add_epi32(MultiplyLanes(z, kRandomSeedMultiplier), one);
        Store(x, seeds);
        Store(this->y, y);
        Store(this->z, z);
        Store(this->w, w);
    }

    // One step per lane; the new w.
    __m128i NextUInt4()
    {
        const __m128i x0 = Load(x);
        const __m128i t = _mm_xor_si128(x0, _mm_slli_epi32(x0, 11));
        const __m128i w0 = Load(w);
        Store(x, Load(y));
        Store(y, Load(z));
        Store(z, w0);
        const __m128i w1 = _mm_xor_si128(_mm_xor_si128(w0, _mm_srli_epi32(w0, 19)),
                                         _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
        Store(w, w1);
        return w1;
    }
    // One step per lane; the low 23 bits of the new w as a fraction in [0, 1].
    __m128 NextFloat4() { return ToFraction(NextUInt4()); }

    static __m128 ToFraction(__m128i word)
    {
        const __m128i low = _mm_and_si128(word, _mm_set1_epi32(0x7FFFFF));
        return _mm_mul_ps(_mm_cvtepi32_ps(low), _mm_set1_ps(kParticleRandomFractionScale));
    }

private:
    static __m128i Load(const uint32_t (&lanes)[4]) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)); }
    static void Store(uint32_t (&lanes)[4], __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), value); }
    // The low 32 bits of each lane times a constant (SSE2 has only the even-lane 32x32->64 product).
    static __m128i MultiplyLanes(__m128i a, uint32_t k)
    {
        const __m128i factor = _mm_set1_epi32(static_cast<int>(k));
        const __m128i even = _mm_mul_epu32(a, factor);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), factor);
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
};

static_assert(sizeof(ParticleRandom) == sizeof(RandomX4) && alignof(ParticleRandom) == 16);

inline __m128 GetRandomFloat4(ParticleRandom& random)
{
    return random.NextFloat4();
}

// A generator's state held in four registers through a loop over particle groups: with the state
// in memory the compiler reloads it after every stream store (an SSE store may alias anything).
// It steps exactly as ParticleRandom; StoreTo hands the state back.
struct ParticleLaneRandom
{
    __m128i x, y, z, w;

    explicit ParticleLaneRandom(const ParticleRandom& random)
        : x(_mm_loadu_si128(reinterpret_cast<const __m128i*>(random.x))),
          y(_mm_loadu_si128(reinterpret_cast<const __m128i*>(random.y))),
          z(_mm_loadu_si128(reinterpret_cast<const __m128i*>(random.z))),
          w(_mm_loadu_si128(reinterpret_cast<const __m128i*>(random.w)))
    {
    }
    void StoreTo(ParticleRandom& random) const
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(random.x), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(random.y), y);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(random.z), z);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(random.w), w);
    }
    [[gnu::always_inline]] __m128i NextUInt4()
    {
        const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
        x = y;
        y = z;
        z = w;
        w = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
        return w;
    }
    [[gnu::always_inline]] __m128 NextFloat4() { return ParticleRandom::ToFraction(NextUInt4()); }
};

[[gnu::always_inline]] inline __m128 GetRandomFloat4(ParticleLaneRandom& random)
{
    return random.NextFloat4();
}

// The first fraction of a fresh generator per lane: a module's per-particle fraction is this of
// (the particle's seed + the module's offset), the sum wrapping modulo 2^32.
inline __m128 RandomFloat4FromSeeds(__m128i seeds)
{
    ParticleRandom random;
    random.Seed(seeds);
    return random.NextFloat4();
}
inline __m128 RandomFloat4FromSeeds(const uint32_t (&seeds)[4])
{
    return RandomFloat4FromSeeds(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds)));
}

// The same first fraction for one particle, in closed form: after seeding, x = s and the first
// step's w is s times the cube of the seeding constant plus a constant.
inline float RandomFloatFromSeed(uint32_t seed)
{
    const uint32_t t = seed ^ (seed << 11);
    const uint32_t w = seed * kParticleRandomSeedCube + kParticleRandomFirstW;
    const uint32_t next = w ^ (w >> 19) ^ t ^ (t >> 8);
    return static_cast<float>(next & 0x7FFFFFu) * kParticleRandomFractionScale;
}

// RandomFloat4FromSeeds in the same closed form: one lane multiply instead of the seeding's three.
inline __m128 RandomFirstFloat4(__m128i seeds)
{
    const __m128i factor = _mm_set1_epi32(static_cast<int>(kParticleRandomSeedCube));
    const __m128i even = _mm_mul_epu32(seeds, factor);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(seeds, 32), factor);
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    const __m128i w = _mm_add_epi32(product, _mm_set1_epi32(static_cast<int>(kParticleRandomFirstW)));
    const __m128i t = _mm_xor_si128(seeds, _mm_slli_epi32(seeds, 11));
    const __m128i next = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    return ParticleRandom::ToFraction(next);
}

// One lane of xorshift128 as scalar words, for the streams that are not per particle (the
// emission counts, the automatic random seeds). Default-constructed it is the generator seeded
// with 0.
struct ParticleSeedGenerator
{
    uint32_t x = 0;
    uint32_t y = 1;
    uint32_t z = 1812433254u;
    uint32_t w = 1900727103u;

    // x = s, then y, z, w each the previous word times 1812433253 plus 1 (modulo 2^32).
    void Seed(uint32_t s)
    {
        x = s;
        y = x * kRandomSeedMultiplier + 1u;
        z = y * kRandomSeedMultiplier + 1u;
        w = z * kRandomSeedMultiplier + 1u;
    }
    // t = x ^ (x << 11); x = y; y = z; z = w; w = w ^ (w >> 19) ^ t ^ (t >> 8); the new w.
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // The low 23 bits of the next w as a fraction in [0, 1].
    float NextFloat() { return static_cast<float>(Next() & 0x7FFFFFu) * kParticleRandomFractionScale; }
};
