#include "Runtime/Textures/Formats/Blitter.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct SizeCase
{
    int32_t width, height, format;
    int64_t bytes;
};

TEST(TextureFormat, LevelSizesFollowEachFamilysRule)
{
    const SizeCase cases[] = {
        {0, 16, kTexFormatRGBA32, 0},
        {16, -1, kTexFormatRGBA32, 0},
        {1, 1, kTexFormatDXT1, 8},
        {5, 5, kTexFormatDXT5, 64},
        {4, 4, kTexFormatPVRTC_RGB4, 32},  // clamped to 8 x 8
        {8, 8, kTexFormatPVRTC_RGBA2, 32}, // clamped to 16 x 8
        {2, 2, kTexFormatETC_RGB4, 8},     // clamped to 4 x 4
        {6, 6, kTexFormatETC_RGB4, 18},    // not rounded to a multiple of 4
        {6, 6, kTexFormatETC_RGB4_Align8, 18},
        {6, 6, kTexFormatETC2_RGBA8, 36},
        {6, 6, kTexFormatASTC_RGB_5x5, 64},
        {1, 1, kTexFormatASTC_RGBA_12x12, 16},
        {5, 5, kTexFormatASTC_RGB_4x4, 64},
        {3, 2, kTexFormatPacked422, 12},
        {3, 2, kTexFormatRGB24, 18},
        {16, 16, 22, 0},
        {16, 16, kTexFormatDXT1Crunched, 0},
        {16, 16, kTexFormatDXT5Crunched, 0},
        {16, 16, 62, 0},
        {16, 16, -5, 0},
        // 2^32 bytes: no 32-bit wrap.
        {16384, 16384, kTexFormatRGBAFloat, 4294967296LL},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(ComputeTextureSize(c.width, c.height, c.format), c.bytes)
            << c.width << "x" << c.height << " format " << c.format;
}

TEST(TextureFormat, ChainsPackEveryLevelLargestFirst)
{
    EXPECT_EQ(ComputeTextureSizeWithMips(4, 4, kTexFormatRGBA32), 84);
    EXPECT_EQ(ComputeTextureSizeWithMips(4, 4, kTexFormatDXT1), 24);
    EXPECT_EQ(ComputeMipChainOffset(4, 4, kTexFormatRGBA32, 2), 80);
    EXPECT_EQ(ComputeMipChainOffset(4, 4, kTexFormatRGBA32, 0), 0);
    EXPECT_EQ(ComputeMipChainOffset(0, 4, kTexFormatRGBA32, 3), 0);
    EXPECT_EQ(ComputeMipChainOffset(-4, 4, kTexFormatRGBA32, 3), 0);
    EXPECT_EQ(ComputeMipLevelSize(8, 2, kTexFormatRGBA32, 2), 2 * 1 * 4);
    // A level count read from a file adds 1 x 1 levels without looping for ever.
    EXPECT_EQ(ComputeMipChainOffset(1, 1, kTexFormatRGBA32, 0x7fffffff), 4LL * 0x7fffffff);

    int32_t width = 5, height = 1;
    EXPECT_EQ(AdvanceMipLevel(kTexFormatRGBA32, width, height), 20);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
}

TEST(TextureFormat, MipCountsComeFromTheLargestSide)
{
    EXPECT_EQ(CalculateMipMapCount3D(256, 1, 1), 9);
    EXPECT_EQ(CalculateMipMapCount3D(1, 1, 1), 1);
    EXPECT_EQ(CalculateMipMapCount3D(0, 0, 0), 0);
    EXPECT_EQ(CalculateMipMapCount3D(3, 17, 2), 5);
    EXPECT_EQ(CalculateMipMapCount3D(1, 1, 1 << 20), 21);
    EXPECT_EQ(CalculateMipMapCount3D(0x7fffffff, 1, 1), 31);
}

TEST(TextureFormat, FamilyTestsAndTables)
{
    EXPECT_FALSE(IsCompressedTextureFormat(60));
    EXPECT_EQ(GetTextureFormatBlockAlignment(60), 8);
    EXPECT_EQ(GetBytesPerPixel(22), 0);
    EXPECT_TRUE(IsValidTextureFormat(22));
    EXPECT_FALSE(IsValidTextureFormat(37));
    EXPECT_FALSE(IsValidTextureFormat(62));
    EXPECT_FALSE(IsValidTextureFormat(0));
    EXPECT_EQ(GetTextureFormatBlockAlignment(30), 16);
    EXPECT_EQ(GetTextureFormatBlockAlignment(28), 1);
    EXPECT_EQ(GetTextureFormatBlockAlignment(50), 1);
    EXPECT_EQ(GetTextureFormatBlockSize(47), 4);
    EXPECT_EQ(GetTextureFormatBlockSize(33), 1);
    EXPECT_EQ(GetTextureFormatPaddingBytes(kTexFormatDXT5), 0);
    EXPECT_EQ(GetTextureFormatPaddingBytes(kTexFormatRGB24), 3);
    EXPECT_TRUE(IsDepthRTFormat(1) && IsDepthRTFormat(3) && !IsDepthRTFormat(2));

    const std::set<int32_t> alpha = {1,  2,  4,  5,  6,  9,  11, 12, 13, 14, 17, 20, 25,
                                     29, 31, 33, 36, 46, 47, 54, 55, 56, 57, 58, 59, 61};
    for (int32_t format = -1; format <= 1001; ++format)
        EXPECT_EQ(HasAlphaTextureFormat(format), alpha.count(format) == 1) << format;
}

TEST(TextureFormat, FormatsWithoutALayoutUseTheRGBA32One)
{
    for (int32_t format : {9, 10, 21, 22, 12, 48, 0, -1})
        EXPECT_EQ(GetPixelFormatDesc(format), GetPixelFormatDesc(kTexFormatRGBA32)) << format;
    const PixelFormatDesc& image = *GetPixelFormatDesc(1000);
    EXPECT_EQ(image.alpha.bits, 8u);
    EXPECT_EQ(image.alpha.shift, 0u);
    EXPECT_EQ(image.red.shift, 24u);
    EXPECT_EQ(image.green.shift, 16u);
    EXPECT_EQ(image.blue.shift, 8u);
}
} // namespace
