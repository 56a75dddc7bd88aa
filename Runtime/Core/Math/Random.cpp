/*
 * Fills generator state from a seed by a multiply-and-add chain running x, y, z, w, the same for a
 * Rand and for each RandomX4 lane, and holds the one Rand that callers of GetScriptingRandom
 * share.
 */
#include "Runtime/Core/Math/Random.h"

void Rand::SetSeed(uint32_t seed)
{
    // Seed 0 still gives y = 1, so seeding cannot produce the all-zero state, from which Get
    // returns 0 forever.
    x = seed;
    y = x * kRandomSeedMultiplier + 1u;
    z = y * kRandomSeedMultiplier + 1u;
    w = z * kRandomSeedMultiplier + 1u;
}

Rand& GetScriptingRandom()
{
    // Zero until the start-up seeding runs; constant-initialized, so never observed unbuilt.
    static constinit Rand state{};
    return state;
}

void RandomX4::SetSeed(const uint32_t seedVector[4])
{
    const uint32_t seed = seedVector[0];
    for (uint32_t k = 0; k < 4; ++k)
    {
        x[k] = seed + kRandomX4LaneSeedStep * k;
        y[k] = x[k] * kRandomSeedMultiplier + 1u;
        z[k] = y[k] * kRandomSeedMultiplier + 1u;
        w[k] = z[k] * kRandomSeedMultiplier + 1u;
    }
}
