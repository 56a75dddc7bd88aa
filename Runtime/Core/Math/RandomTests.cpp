/*
 * Checks seeding and stepping against values worked out by hand. A RandomX4 lane must match a Rand
 * given the same seed, and the tests read the state words directly because they are public.
 */
#include "Runtime/Core/Math/Random.h"

#include <gtest/gtest.h>

namespace
{
TEST(Random, X4LanesStartFromSeedsSpacedBy367)
{
    RandomX4 random;
    const uint32_t seed[4] = {0, 99, 99, 99}; // only lane 0 counts
    random.SetSeed(seed);
    EXPECT_EQ(random.x[0], 0u);
    EXPECT_EQ(random.y[0], 1u);
    EXPECT_EQ(random.z[0], 1812433254u);
    EXPECT_EQ(random.x[1], 367u);
    EXPECT_EQ(random.x[3], 3u * 367u);
    EXPECT_EQ(random.y[1], 367u * 1812433253u + 1u);
    // Lane 2 starts from 2 * 367 = 734, and w is three multiply-and-add steps after x.
    EXPECT_EQ(random.w[2], (((734u * 1812433253u + 1u) * 1812433253u + 1u) * 1812433253u + 1u));
}

TEST(Random, SeedsWrapAroundAndMatchALaneOfX4)
{
    // This is 2^32 - 367, so adding the lane step of 367 brings lane 1 to exactly 0.
    const uint32_t seedVector[4] = {0xFFFFFFFFu - 366u, 0, 0, 0};
    RandomX4 lanes;
    lanes.SetSeed(seedVector);
    EXPECT_EQ(lanes.x[1], 0u); // wrapped

    Rand single;
    single.SetSeed(seedVector[0]);
    EXPECT_EQ(single.x, lanes.x[0]);
    EXPECT_EQ(single.y, lanes.y[0]);
    EXPECT_EQ(single.z, lanes.z[0]);
    EXPECT_EQ(single.w, lanes.w[0]);
}

TEST(Random, ScriptingRandomIsOneProcessWideRecord)
{
    Rand& state = GetScriptingRandom();
    // The record outlives this test, so its state is copied here and put back at the end.
    const Rand saved = state;
    state.SetSeed(5);
    EXPECT_EQ(&GetScriptingRandom(), &state);
    EXPECT_EQ(GetScriptingRandom().y, 5u * 1812433253u + 1u);
    state = saved;
}
TEST(Random, StepsAreXorshift128AndValuesMapTheLow23Bits)
{
    Rand random;
    random.SetSeed(0);
    // t = 0 ^ 0; w = w ^ (w >> 19) ^ t ^ (t >> 8) with the seeded w.
    const uint32_t w = 1900727103u;
    EXPECT_EQ(random.Get(), w ^ (w >> 19));
    // A step moves each word down one place: x takes the seeded y, and z takes the seeded w.
    EXPECT_EQ(random.x, 1u);
    EXPECT_EQ(random.z, 1900727103u);

    struct Case
    {
        Rand state;
        float value;
    };
    // w = 0x7FFFF0 steps to 0x7FFFFF; all zeros stay zero.
    const Case cases[] = {{{0, 0, 0, 0x7FFFF0u}, 1.0f}, {{0, 0, 0, 0}, 0.0f}};
    for (const Case& c : cases)
    {
        // GetFloat advances the state, so it runs on a copy and the failure message still shows
        // the starting w.
        Rand r = c.state;
        EXPECT_EQ(r.GetFloat(), c.value) << c.state.w;
    }
    Rand zero{0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(zero.Get(), 0u);
}
} // namespace
