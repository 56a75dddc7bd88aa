#include "Runtime/Core/Math/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct HalfCase
{
    float value;
    uint16_t half;
};

TEST(HalfFloat, ConvertsBoundaryValues)
{
    const HalfCase cases[] = {
        {1.0f, 0x3c00},
        {-1.0f, 0xbc00},
        {65504.0f, 0x7bff},
        {65536.0f, 0x7c00}, // past the largest half: infinity
        {1e30f, 0x7c00},
        {std::ldexp(1.0f, -14), 0x0400},  // smallest normal
        {std::ldexp(1.0f, -24), 0x0001},  // smallest denormal
        {std::ldexp(1.0f, -25), 0x0000},  // below it: flushed to zero
        {-std::ldexp(1.0f, -25), 0x8000}, // keeps the sign
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f + std::ldexp(1.0f, -11), 0x3c00}, // below half a unit of the half: truncated
        {65519.0f, 0x7bff},                     // truncation, not rounding to infinity
        {std::numeric_limits<float>::infinity(), 0x7c00},
        {-std::numeric_limits<float>::infinity(), 0xfc00},
    };
    for (const HalfCase& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
}

TEST(HalfFloat, NaNStaysNaN)
{
    const uint16_t half = FloatToHalf(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(half & 0x7c00, 0x7c00);
    EXPECT_NE(half & 0x03ff, 0);
}

TEST(HalfFloat, TablesMatchTheRowsAndSurviveReinitialization)
{
    InitFloatToHalfTables();
    for (int e = 0; e < kFloatToHalfTableSize; ++e)
    {
        EXPECT_EQ(g_FloatToHalfShift[e], FloatToHalfShift(e)) << e;
        EXPECT_EQ(g_FloatToHalfBase[e], FloatToHalfBase(e)) << e;
    }
    // Every denormal step lands where the table row says: 2^i for i = -24..-15.
    for (int i = -24; i < -14; ++i)
        EXPECT_EQ(FloatToHalf(std::ldexp(1.0f, i)), 1u << (i + 24)) << i;
}
} // namespace
