#include "Runtime/Textures/Formats/Blitter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace
{
float Bits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

struct HalfCase
{
    float value;
    uint16_t half;
};

TEST(HalfConversion, FloatToHalfTruncates)
{
    const HalfCase cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65536.0f, 0x7C00},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0000},
        {1.0009765f, 0x3C00},
        {Bits(0x7F800001u), 0x7C01}, // a NaN whose payload truncates away stays a NaN
        {Bits(0xFF800001u), 0xFC01},
        {Bits(0x7FC00000u), 0x7E00},
    };
    for (const HalfCase& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << std::hex << std::bit_cast<uint32_t>(c.value);
}

TEST(HalfConversion, FloatToHalfRoundedRoundsHalfAwayFromZero)
{
    const HalfCase cases[] = {
        {1.00048828125f, 0x3C01},
        {-1.00048828125f, 0xBC01},
        {1.000244140625f, 0x3C00},
        {65520.0f, 0x7C00},
        {65519.0f, 0x7BFF},
        {-std::ldexp(1.0f, -30), 0x0000},
        {-0.0f, 0x0000},
        {0.0f, 0x0000},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.5f, -24), 0x0002}, // a denormal tie rounds up
        {std::ldexp(1.0f, -15), 0x0200},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {Bits(0x7F800001u), 0x7C01},
        {Bits(0xFF800001u), 0xFC01},
        {2047.9999f, 0x6800}, // the carry out of the mantissa raises the exponent
    };
    for (const HalfCase& c : cases)
        EXPECT_EQ(FloatToHalfRounded(c.value), c.half) << std::hex << std::bit_cast<uint32_t>(c.value);
}

TEST(HalfConversion, HalfToFloatIsExactForEveryPattern)
{
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(std::bit_cast<uint32_t>(HalfToFloat(0x8000)), 0x80000000u);
    EXPECT_EQ(HalfToFloat(0x7C00), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
    InitHalfFloatTables();
    EXPECT_TRUE(g_HalfTablesInitialised);
    for (uint32_t h = 0; h < 65536; ++h)
    {
        const uint16_t half = static_cast<uint16_t>(h);
        ASSERT_EQ(std::bit_cast<uint32_t>(HalfToFloat(half)), std::bit_cast<uint32_t>(HalfToFloatExact(half)));
        const bool isNaN = (half & 0x7C00) == 0x7C00 && (half & 0x03FF) != 0;
        if (!isNaN)
        {
            ASSERT_EQ(FloatToHalf(HalfToFloat(half)), half) << std::hex << h;
            if (half != 0x8000) // the rounding conversion drops the sign of zero
                ASSERT_EQ(FloatToHalfRounded(HalfToFloat(half)), half) << std::hex << h;
        }
        else
        {
            // NaN payloads survive both ways.
            ASSERT_EQ(FloatToHalf(HalfToFloat(half)), half) << std::hex << h;
        }
    }
}

TEST(HalfConversion, ExponentTableCoversHalfExponentsOneToTwentyNine)
{
    EXPECT_EQ(g_HalfExponentTable[112], 0);
    EXPECT_EQ(g_HalfExponentTable[113], 1 << 10);
    EXPECT_EQ(g_HalfExponentTable[141], 29 << 10);
    EXPECT_EQ(g_HalfExponentTable[142], 0);
    EXPECT_EQ(g_HalfExponentTable[256 + 127], 0x8000 | (15 << 10));
}
} // namespace
