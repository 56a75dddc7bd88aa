#pragma once
// Random-number state records. `Rand` is one xorshift-128 generator (x, y, z, w); the
// process-wide one behind the scripting Random calls is main-thread state. `RandomX4` holds four
// generators in structure-of-arrays order, one per lane, for the particle simulation; each
// instance belongs to its caller. Seeding wraps around in 32 bits.
#include <cstdint>

inline constexpr uint32_t kRandomSeedMultiplier = 1812433253u;
// Distance between the seeds of neighbouring lanes of `RandomX4`.
inline constexpr uint32_t kRandomX4LaneSeedStep = 367u;

struct Rand
{
    uint32_t x, y, z, w;

    // x = seed, then each following word is the previous one times 1812433253 plus 1.
    void SetSeed(uint32_t seed);
    // One xorshift-128 step; the new w.
    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // The low 23 bits of a step scaled to [0, 1]: all ones give exactly 1.
    float GetFloat() { return static_cast<float>((Get() & 0x7fffffu) * 1.1920930376163597e-07); }
};

Rand& GetScriptingRandom();

struct RandomX4
{
    uint32_t x[4], y[4], z[4], w[4];

    // Only lane 0 of the seed vector is read; lane k starts from seed + 367 * k.
    void SetSeed(const uint32_t seedVector[4]);
};
