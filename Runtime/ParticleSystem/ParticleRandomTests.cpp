// The 4-lane xorshift generator: its seeding and first outputs, the fraction's ends, the core's
// one-lane generator and lane seeding stepping the same state, and the closed form of a module's
// per-particle fraction.
#include "Runtime/ParticleSystem/ParticleLanesTestSupport.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Runs seeds 0 and 1 through the word, fraction and fresh-generator paths, which must agree. For
// seed 0, t is 0, so the first word is just w ^ (w >> 19) = 1900727103 ^ 3625 = 1900725526.
TEST(ParticleRandom, SeedingAndFirstOutputsOfSeedsZeroAndOne)
{
    struct Case
    {
        uint32_t seed;
        uint32_t firstWord;
        float firstFraction;
    };
    const Case cases[] = {{0u, 1900725526u, 0.58413965f}, {1u, 3690984874u, 0.99968469f}};
    for (const Case& c : cases)
    {
        ParticleRandom random;
        random.Seed({c.seed, c.seed, c.seed, c.seed});
        if (c.seed == 0)
            for (int lane = 0; lane < 4; ++lane)
            {
                EXPECT_EQ(random.x[lane], 0u);
                EXPECT_EQ(random.y[lane], 1u);
                EXPECT_EQ(random.z[lane], 1812433254u);
                EXPECT_EQ(random.w[lane], 1900727103u);
            }
        // NextUInt4 advances the state, so the fraction is drawn from a copy that still stands
        // before its first step.
        ParticleRandom copy = random;
        for (uint32_t word : WordLanes(random.NextUInt4()))
            EXPECT_EQ(word, c.firstWord) << c.seed;
        for (float fraction : FloatLanes(GetRandomFloat4(copy)))
            EXPECT_FLOAT_EQ(fraction, c.firstFraction) << c.seed;
        for (float fraction : FloatLanes(RandomFloat4FromSeeds({c.seed, c.seed, c.seed, c.seed})))
            EXPECT_FLOAT_EQ(fraction, c.firstFraction) << c.seed;
    }
}

TEST(ParticleRandom, FractionEndsAreExactlyZeroAndOne)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &kParticleRandomFractionScale, sizeof(bits));
    EXPECT_EQ(bits, 0x34000001u);
    // With n = 8388607 the exact product is 1 − 2^-46, which rounds to 1.0; a scale of plain 2^-23
    // would stop at 1 − 2^-23. Lane 1 masks to the same n, and lane 3 has bits only above the
    // mask, so it gives 0.
    const std::array<float, 4> f = FloatLanes(ParticleRandom::ToFraction(_mm_setr_epi32(0x7FFFFF, -1, 0, 0x7F800000)));
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 1.0f) << "only the low 23 bits count";
    EXPECT_EQ(f[2], 0.0f);
    EXPECT_EQ(f[3], 0.0f);
}

// The core's lane seeding and its one-lane generator run the same state as ParticleRandom.
TEST(ParticleRandom, SharesItsStateWithTheCoreGenerators)
{
    ParticleRandom lanes;
    const uint32_t seed[4] = {0xFFFFFF00u, 0, 0, 0};
    lanes.SetSeed(seed);
    Rand single[4];
    for (int lane = 0; lane < 4; ++lane)
        single[lane].SetSeed(0xFFFFFF00u + kRandomX4LaneSeedStep * lane); // wraps past 2^32
    // Seeded y, z and w reach the front of the recurrence only at steps two to four, so a single
    // step would not compare the whole state. The assert stops at the first mismatch because later
    // words derive from it.
    for (int step = 0; step < 50; ++step)
    {
        const std::array<uint32_t, 4> words = WordLanes(lanes.NextUInt4());
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(words[lane], single[lane].Get()) << step << " " << lane;
    }
    ParticleRandom seeded;
    // Each lane gets its own seed so that swapped lanes would show; lane 2 holds 7, the seed of
    // the one-lane generator.
    seeded.Seed({5u, 6u, 7u, 8u});
    Rand five;
    five.SetSeed(7u);
    // Both sides discard one output, so the comparison below is of their second words.
    seeded.NextUInt4();
    five.Get();
    EXPECT_EQ(WordLanes(seeded.NextUInt4())[2], five.Get());
}

TEST(ParticleRandom, ClosedFormOfTheFirstFractionMatchesTheGenerator)
{
    const uint32_t seeds[] = {0u, 1u, 2u, 12345u, 0x30000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xDEADBEEFu};
    const uint32_t offsets[] = {0u, 0xFF2BB1A4u, 0x96AA4DE3u, 0x0033E627u, 0xE0FBD834u, 884714267u};
    for (uint32_t seed : seeds)
        for (uint32_t offset : offsets)
        {
            const uint32_t s = seed + offset; // 0x30000000 + 0xE0FBD834 wraps past 2^32
            // Lane 1 takes a neighbouring seed: it goes through the odd-lane product of the
            // multiply, while lanes 0 and 2 go through the even one.
            const std::array<float, 4> four = FloatLanes(RandomFloat4FromSeeds({s, s + 1, s, s}));
            const float one = RandomFloatFromSeed(s);
            uint32_t a = 0;
            uint32_t b = 0;
            // The bit patterns are compared, so the closed form has no rounding tolerance.
            std::memcpy(&a, &four[0], 4);
            std::memcpy(&b, &one, 4);
            EXPECT_EQ(a, b) << seed << " + " << offset;
            EXPECT_EQ(four[2], one);
            EXPECT_EQ(four[1], RandomFloatFromSeed(s + 1));
            // The offset folded into the constant gives the same w.
            EXPECT_EQ(seed * kParticleRandomSeedCube + (offset * kParticleRandomSeedCube + kParticleRandomFirstW),
                      s * kParticleRandomSeedCube + kParticleRandomFirstW);
        }
}
} // namespace
