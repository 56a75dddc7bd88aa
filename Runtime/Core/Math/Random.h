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
};

Rand& GetScriptingRandom();

struct RandomX4
{
    uint32_t x[4], y[4], z[4], w[4];

    // Only lane 0 of the seed vector is read; lane k starts from seed + 367 * k.
    void SetSeed(const uint32_t seedVector[4]);
};
