/*
 * Checks the noise where the answer is known (lattice points, mirrored, repeated and non-finite
 * inputs), then samples a slanted line to bound its range.
 */
#include "Runtime/Core/Math/PerlinNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double kOffset = static_cast<double>(0.69f);
constexpr double kScale = static_cast<double>(1.483f);

TEST(PerlinNoise, LatticePointsAreZeroAndNegativeInputsMirror)
{
    for (double x : {0.0, 1.0, 17.0, 255.0, 256.0, 1000.0})
        EXPECT_EQ(ImprovedNoise(x, 3.0, 0.0), 0.0) << x;
    // The noise is 0 here, so only offset over scale is left, about 0.465.
    EXPECT_EQ(PerlinNoise2D(3.0f, 7.0f), static_cast<float>(kOffset / kScale));
    EXPECT_EQ(PerlinNoise2D(-1.5f, 2.5f), PerlinNoise2D(1.5f, 2.5f));
    EXPECT_EQ(PerlinNoise2D(-0.3f, -4.7f), PerlinNoise2D(0.3f, 4.7f));
    // Cells repeat every 256 along an axis.
    EXPECT_NEAR(ImprovedNoise(0.25, 0.5, 0.0), ImprovedNoise(256.25, 0.5, 0.0), 1e-9);
}

TEST(PerlinNoise, ValuesStayInRangeAndVaryBetweenLatticePoints)
{
    double lowest = 1.0, highest = -1.0;
    // Samples run to x = 1479.63, y = 439.89, past the 256 repeat on both axes.
    for (int i = 0; i < 4000; ++i)
    {
        const double n = ImprovedNoise(i * 0.37, i * 0.11, 0.0);
        lowest = std::min(lowest, n);
        highest = std::max(highest, n);
    }
    EXPECT_GE(lowest, -1.0);
    EXPECT_LE(highest, 1.0);
    // Noise stuck at 0 would pass the two range checks above but fails these.
    EXPECT_LT(lowest, -0.3);
    EXPECT_GT(highest, 0.3);
}

TEST(PerlinNoise, NonFiniteInputsGiveTheMidValue)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN equals nothing, so a NaN result would fail here too.
    for (float bad : {inf, -inf, nan})
        EXPECT_EQ(PerlinNoise2D(bad, 1.5f), static_cast<float>(kOffset / kScale)) << bad;
}
} // namespace
