/*
 * Checks colour packing, HTML parsing, channel scaling and the colour-space conversions, mostly
 * through tables of input and expected output. The tests of the active colour space install player
 * settings through SetPlayerSettingsForTests, which is state shared between tests. Each of them
 * clears the settings again, because a result of -1 is expected when none are installed.
 */
#include "Runtime/Core/Math/Color.h"

#include "Runtime/Core/Utilities/CorePlayerSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(Color, PackedWordHasRedInTheLowByte)
{
    const ColorRGBA32 c(0x11, 0x22, 0x33, 0x44);
    // Red is the first byte in memory, hence the lowest byte of a little-endian word.
    EXPECT_EQ(c.GetUInt32(), 0x44332211u);
    EXPECT_EQ(ColorRGBA32::FromUInt32(0x44332211u), c);
    // 0.5 * 255 + 0.5 is 128, while -1 and 2 are clamped to 0 and 255.
    EXPECT_EQ(ColorRGBA32(ColorRGBAf(1.0f, 0.5f, -1.0f, 2.0f)), ColorRGBA32(255, 128, 0, 255));
}

TEST(Color, ParseHtmlColor)
{
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA32 color;
    };
    const ColorRGBA32 white(255, 255, 255, 255);
    // Accepted forms come first, then rejected ones. In "#f0a8" the last digit is alpha: 8 * 16 +
    // 8 = 136.
    const Case cases[] = {
        {"#F0A", true, {255, 0, 170, 255}},
        {"#f0a8", true, {255, 0, 170, 136}},
        {"#12AbEf", true, {0x12, 0xAB, 0xEF, 255}},
        {"#12AbEf80", true, {0x12, 0xAB, 0xEF, 0x80}},
        {"RED", true, {255, 0, 0, 255}},
        {"LightBlue", true, {173, 216, 230, 255}},
        {"aqua", true, {0, 255, 255, 255}},
        {"magenta", true, {255, 0, 255, 255}},
        {"#12345", false, white},
        {"#GG0000", false, white},
        {"#1234567890", false, white},
        {"#", false, white},
        {"#12", false, white},
        {"#1234567", false, white},
        {"reddish", false, white},
        {"", false, white},
    };
    for (const Case& c : cases)
    {
        // Starts from a colour no row expects, so a rejected string passes only if the parser
        // itself wrote white.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseHtmlColor(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.color) << c.text;
    }
    ColorRGBA32 out(1, 2, 3, 4);
    EXPECT_FALSE(ParseHtmlColor(nullptr, out));
    EXPECT_EQ(out, white);
}

TEST(Color, ScaleChannelMultipliesByAlpha)
{
    struct Case
    {
        uint32_t pixel;
        int factor;
        uint32_t mask;
        int shift;
        uint32_t result;
    };
    // The factors are written as 5 times an alpha, so alpha 102 gives 510 and leaves the channel
    // unchanged. In the negative row -5 * 200 / 510 truncates to -1, which is then clamped to 0.
    const Case cases[] = {
        {0x00FF0000u, 5 * 255, 0x00FF0000u, 16, 0x00FF0000u}, // clamped at 255
        {0x000000FFu, 5 * 51, 0xFFu, 0, 127u},                // 255 * 255 / 510
        {0x0000C800u, 5 * 102, 0xFF00u, 8, 200u << 8},        // 200 * 510 / 510
        {0x0000C800u, -5, 0xFF00u, 8, 0u},                    // never below zero
        {0xFFFFFFFFu, 510, 0xFFu, 40, 0u},                    // no shift past the word
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleChannel(c.pixel, c.factor, c.mask, c.shift), c.result) << std::hex << c.pixel;
}

TEST(Color, ActiveColorSpaceFollowsPlayerSettings)
{
    // Holds only while no earlier test has left settings installed.
    EXPECT_EQ(GetActiveColorSpace(), -1);
    CorePlayerSettings settings;
    settings.m_ActiveColorSpace = 1;
    SetPlayerSettingsForTests(&settings);
    EXPECT_EQ(GetActiveColorSpace(), 1);
    SetPlayerSettingsForTests(nullptr);
    EXPECT_EQ(GetActiveColorSpace(), -1);
}

TEST(Color, GammaAndLinearConversionsTakeEachBranch)
{
    struct Case
    {
        float gamma;
        float linear;
    };
    // Below the knee, on the curve, exactly 1, and HDR values above 1.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.04045f, 0.04045f / 12.92f}, Case{0.5f, 0.21404114f},
                          Case{1.0f, 1.0f}, Case{2.0f, 4.5947938f}})
    {
        // Each row is checked in both directions. The knee row changes branch on the way back:
        // 0.04045 / 12.92 is about 0.003130805, just above 0.0031308, so LinearToGammaSpace uses
        // its power curve there.
        EXPECT_NEAR(GammaToLinearSpace(c.gamma), c.linear, 1e-6f) << c.gamma;
        EXPECT_NEAR(LinearToGammaSpace(c.linear), c.gamma, 2e-5f) << c.linear;
    }
    EXPECT_EQ(LinearToGammaSpace(-1.0f), 0.0f);
    EXPECT_EQ(LinearToGammaSpace(0.002f), 0.002f * 12.92f);
    EXPECT_EQ(GammaToLinearSpace(-0.5f), -0.5f / 12.92f);
}

TEST(Color, PowerCurveAboveOneAndByteRounding)
{
    EXPECT_EQ(LinearToGammaSpace(1.0f), 1.0f);
    EXPECT_NEAR(LinearToGammaSpace(2.0f), std::pow(2.0f, 1.0f / 2.2f), 1e-6f);
    EXPECT_NEAR(GammaToLinearSpace(2.0f), std::pow(2.0f, 2.2f), 1e-5f);
    struct Case
    {
        float value;
        int byte;
    };
    // 0.998 * 255 + 0.5 is 254.99 and truncates to 254; 0.999 gives 255.245 and so 255.
    for (const Case& c : {Case{0.998f, 254}, Case{0.999f, 255}, Case{0.5f, 128}, Case{-3.0f, 0}, Case{7.0f, 255}})
        EXPECT_EQ(NormalizedFloatToByte(c.value), c.byte) << c.value;
    EXPECT_FLOAT_EQ(GaussianFalloff(0.0f, 5.0f), 0.0f);
    EXPECT_FLOAT_EQ(GaussianFalloff(1.0f, 2.0f), 1.0f - std::exp(-4.0f));
}

TEST(Color, ActiveSpaceConversionsConvertOnlyInTheirOwnSpace)
{
    // Blue lies above 1 to reach the HDR branch, and alpha is a value that either curve would
    // change, so converting it by mistake would show.
    const ColorRGBAf color(0.5f, 0.25f, 2.0f, 0.3f);
    const ColorRGBAf linear = ColorGammaToLinear(color);
    const ColorRGBAf gamma = ColorLinearToGamma(color);
    EXPECT_FLOAT_EQ(linear.g, GammaToLinearSpace(0.25f));
    EXPECT_FLOAT_EQ(gamma.b, LinearToGammaSpace(2.0f));
    EXPECT_EQ(linear.a, 0.3f);
    EXPECT_EQ(gamma.a, 0.3f);

    // Exact comparison works because both sides come from the same functions on the same input.
    auto same = [](const ColorRGBAf& x, const ColorRGBAf& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    };
    struct Case
    {
        int space; // -1: no player settings
        ColorRGBAf fromGamma;
        ColorRGBAf fromLinear;
    };
    // Space 0 converts just the linear input, space 1 just the gamma input, and without settings
    // neither is converted.
    for (const Case& c : {Case{-1, color, color}, Case{0, color, gamma}, Case{1, linear, color}})
    {
        CorePlayerSettings settings;
        settings.m_ActiveColorSpace = c.space;
        SetPlayerSettingsForTests(c.space >= 0 ? &settings : nullptr);
        EXPECT_TRUE(same(ColorGammaToActiveSpace(color), c.fromGamma)) << c.space;
        EXPECT_TRUE(same(ColorLinearToActiveSpace(color), c.fromLinear)) << c.space;
        // Cleared in every pass, before the local settings object goes out of scope.
        SetPlayerSettingsForTests(nullptr);
    }
}
