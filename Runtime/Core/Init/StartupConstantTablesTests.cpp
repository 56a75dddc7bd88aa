#include "Runtime/Core/Init/StartupConstantTables.h"

#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/Textures/Formats/Blitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

bool SameChannel(const PixelFormatChannel& channel, uint32_t bits, uint32_t shift, uint32_t mask)
{
    return channel == PixelFormatChannel{bits, shift, mask};
}

TEST(PixelFormatDesc, FormatsWithoutALayoutGetFormatFour)
{
    const PixelFormatDesc* rgba32 = GetPixelFormatDesc(4);
    ASSERT_NE(rgba32, nullptr);
    EXPECT_EQ(rgba32->bytesPerPixel, 4u);
    EXPECT_EQ(rgba32->isInteger, 1);
    EXPECT_TRUE(SameChannel(rgba32->alpha, 8, 24, 0xFF000000));
    EXPECT_TRUE(SameChannel(rgba32->red, 8, 0, 0xFF));
    for (int32_t format : {0, -1, -2147483647 - 1, 9, 10, 11, 12, 21, 22, 24, 999, 1001, 2000, 2147483647})
        EXPECT_EQ(GetPixelFormatDesc(format), rgba32) << format;
}

TEST(PixelFormatDesc, EveryTabledFormatHasItsOwnConsistentLayout)
{
    for (const PixelFormatTableEntry& entry : kPixelFormatDescs)
    {
        const PixelFormatDesc* desc = GetPixelFormatDesc(entry.format);
        EXPECT_EQ(desc, &entry.desc) << entry.format;
        EXPECT_EQ(desc->isInteger + desc->isFloat + desc->isHalf, 1) << entry.format;
        EXPECT_EQ(desc->reserved[0] | desc->reserved[1] | desc->reserved[2], 0u) << entry.format;
        const PixelFormatChannel* channels[] = {&desc->alpha, &desc->red, &desc->green, &desc->blue};
        uint32_t bitCount = 0, usedMask = 0;
        for (const PixelFormatChannel* channel : channels)
        {
            if (channel->bits == 0)
            {
                EXPECT_EQ(channel->shift | channel->mask, 0u) << entry.format;
                continue;
            }
            if (desc->isInteger)
            {
                // The mask is exactly the channel's bits at its shift, and channels never overlap.
                const uint32_t expected =
                    static_cast<uint32_t>(((1ull << channel->bits) - 1) << channel->shift);
                EXPECT_EQ(channel->mask, expected) << entry.format;
                EXPECT_EQ(usedMask & channel->mask, 0u) << entry.format;
                usedMask |= channel->mask;
                bitCount += channel->bits;
            }
            else
            {
                EXPECT_EQ(channel->bits, 1u) << entry.format;
                EXPECT_EQ(channel->mask, 1u << channel->shift) << entry.format;
                bitCount += desc->isFloat ? 32 : 16;
            }
        }
        EXPECT_EQ(bitCount, desc->bytesPerPixel * 8) << entry.format;
    }
}

TEST(PixelFormatDesc, RGB565AndARGBLayouts)
{
    const PixelFormatDesc* rgb565 = GetPixelFormatDesc(7);
    EXPECT_EQ(rgb565->bytesPerPixel, 2u);
    EXPECT_TRUE(SameChannel(rgb565->alpha, 0, 0, 0));
    EXPECT_TRUE(SameChannel(rgb565->red, 5, 11, 0xF800));
    EXPECT_TRUE(SameChannel(rgb565->green, 6, 5, 0x07E0));
    EXPECT_TRUE(SameChannel(rgb565->blue, 5, 0, 0x001F));

    const PixelFormatDesc* argb = GetPixelFormatDesc(1000);
    EXPECT_TRUE(SameChannel(argb->alpha, 8, 0, 0xFF));
    EXPECT_TRUE(SameChannel(argb->red, 8, 24, 0xFF000000));
    const PixelFormatDesc* halfRGBA = GetPixelFormatDesc(17);
    EXPECT_EQ(halfRGBA->isHalf, 1);
    EXPECT_TRUE(SameChannel(halfRGBA->alpha, 1, 3, 8));
}

TEST(HalfFloatTables, EveryPatternConvertsBackThroughFloatToHalf)
{
    InitHalfFloatTables();
    EXPECT_EQ(g_HalfToFloatTable[0x3c00], 1.0f);
    EXPECT_EQ(g_HalfToFloatTable[0x0001], std::ldexp(1.0f, -24));
    EXPECT_EQ(g_HalfToFloatTable[0x7bff], 65504.0f);
    EXPECT_EQ(g_HalfToFloatTable[0xfc00], -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(g_HalfToFloatTable[0x7e00]));
    for (int half = 0; half < kHalfToFloatTableSize; ++half)
    {
        if ((half & 0x7c00) == 0x7c00 && (half & 0x03ff) != 0)
            continue; // NaN payloads need not round-trip
        ASSERT_EQ(FloatToHalf(g_HalfToFloatTable[half]), half) << std::hex << half;
    }
}

TEST(StartupConstants, SphericalHarmonicsBitsMatchTheirFormulas)
{
    const uint32_t expectedBits[9] = {0x3E906EBA, 0xBEA6C6BD, 0x3EA6C6BD, 0xBEA6C6BD, 0x3E8BD8A0,
                                      0xBE8BD8A0, 0x3DA17B01, 0xBE8BD8A0, 0x3E0BD8A0};
    const double sqrtPi = std::sqrt(3.14159265358979323846);
    const double formulas[9] = {
        1.0 / (2.0 * sqrtPi),
        -std::sqrt(3.0) / (3.0 * sqrtPi),
        std::sqrt(3.0) / (3.0 * sqrtPi),
        -std::sqrt(3.0) / (3.0 * sqrtPi),
        std::sqrt(15.0) / (8.0 * sqrtPi),
        -std::sqrt(15.0) / (8.0 * sqrtPi),
        std::sqrt(5.0) / (16.0 * sqrtPi),
        -std::sqrt(15.0) / (8.0 * sqrtPi),
        std::sqrt(15.0) / (16.0 * sqrtPi),
    };
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(Bits(kSHBasisConstants[i]), expectedBits[i]) << i;
        // Within one unit in the last place of the double-precision formula.
        EXPECT_NEAR(kSHBasisConstants[i], formulas[i], std::abs(formulas[i]) * 1.2e-7) << i;
    }
}

TEST(StartupConstants, InfinitiesDifferOnlyInTheSignBit)
{
    EXPECT_EQ(Bits(kInfinityVector3.x), 0x7F800000u);
    EXPECT_EQ(Bits(kInfinityVector3.y), 0x7F800000u);
    EXPECT_EQ(Bits(kInfinityVector3.z), 0x7F800000u);
    EXPECT_EQ(Bits(kPhysics2DInfinity), 0x7F800000u);
    EXPECT_EQ(Bits(kGeometryInfinity), 0x7F800000u);
    for (float negative : kAudioMixerNegativeInfinity)
        EXPECT_EQ(Bits(negative), Bits(kFloatInfinity) ^ 0x80000000u);
}

TEST(StartupConstants, VectorSetsHoldTheirBitPatterns)
{
    EXPECT_EQ(kVectorSignConstants[7], FloatLanes(-1, 1, 1, -1));
    EXPECT_EQ(kVectorBasicConstants[0].Lane(0), 0.001f);
    EXPECT_EQ(kVectorBasicConstants[1].Lane(2), 1e-35f);
    EXPECT_EQ(kVectorBasicConstants[5], kVectorBasicConstants[10]);
    EXPECT_EQ(kVectorBasicConstants[17].Lane(3), std::ldexp(1.0f, 40));
    EXPECT_EQ(kVectorPackingConstants[2].Lane(0), -1.0f / 127.0f);
    EXPECT_EQ(kVectorPackingConstants[2].lanes[3], 0u);
    EXPECT_EQ(kVectorPackingConstants[4].Lane(1), 1.0f / 31.0f);
    EXPECT_EQ(kVectorPackingConstants[20].Lane(0), 1.0f / 14.0f);
    EXPECT_EQ(kVectorPackingConstants[21].Lane(0), 15.0f / 14.0f);
    EXPECT_EQ(kOcclusionVectorConstants[7].Lane(0), 1.0f / 65535.0f);
    EXPECT_EQ(kOcclusionVectorConstants[5].Lane(0), std::ldexp(1.0f, -23));
    EXPECT_EQ(alignof(VectorConstant), 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&kVectorPackingConstants[3]) % 16, 0u);
}

TEST(StartupConstants, ScalarsColoursAndDirections)
{
    EXPECT_EQ(kPhysics2DSettingsSquared, 10000.0f);
    EXPECT_FLOAT_EQ(kPhysics2DEngineSquared, 24674.0117f);
    EXPECT_EQ(Bits(kLargestFloatBelow2Pow63), 0x5EFFFFFFu);
    EXPECT_LT(static_cast<double>(kLargestFloatBelow2Pow63), std::ldexp(1.0, 63));
    EXPECT_EQ(kPhysicsQueryEpsilon.Lane(3), 1e-5f);
    EXPECT_FLOAT_EQ(kGLDeviceRate, 1.0f / 6000.0f);
    EXPECT_EQ(Bits(kSplashBackgroundColor.r), 0x3E088889u);
    EXPECT_EQ(Bits(kSplashBackgroundColor.g), 0x3E30B0B1u);
    EXPECT_EQ(Bits(kSplashBackgroundColor.b), 0x3E58D8D9u);
    EXPECT_EQ(kLightProbeProxyVolumeDefaultBounds.m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
    for (const Vector2f& direction : kParticleDirections2D)
        EXPECT_NEAR(direction.x * direction.x + direction.y * direction.y, 1.0f, 1e-6f);
    EXPECT_EQ(kParticleDirections2D[6], Vector2f(0.707106769f, -0.707106769f));
    for (const BuiltinTextureRecord& record : kBuiltinTextureRecords)
        EXPECT_EQ(
            std::memcmp(record.words, BuiltinTextureRecord{{0, 0, 1, 0, -1}}.words, sizeof(record.words)), 0);
    EXPECT_STREQ(kGLLegacyMatrixAliases[3].glslName, "gl_ModelViewMatrixInverseTranspose");
    EXPECT_STREQ(kGLLegacyMatrixAliases[3].builtinName, "glstate_matrix_invtrans_modelview0");
}
} // namespace
