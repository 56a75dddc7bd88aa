#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Textures/Formats/TextureDecompression.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
using Pixel = std::array<uint8_t, 4>;

// Decodes one block into a 4 x 4 RGBA32 buffer.
std::vector<Pixel> DecodeBlock(int32_t format, const std::vector<uint8_t>& block)
{
    std::vector<Pixel> pixels(16, Pixel{0xCD, 0xCD, 0xCD, 0xCD});
    EXPECT_TRUE(
        DecompressNativeTextureFormat(format, kTexFormatRGBA32, 4, 4, block.data(), 4, pixels.data()));
    return pixels;
}

TEST(TextureDecompression, DXT1ThreeColorBlocksMakeIndexThreeTransparent)
{
    // c0 = c1 = white; row 0 uses indices 0, 1, 2, 3.
    const std::vector<Pixel> equal = DecodeBlock(kTexFormatDXT1, {0xFF, 0xFF, 0xFF, 0xFF, 0xE4, 0, 0, 0});
    EXPECT_EQ(equal[0], (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(equal[2], (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(equal[3], (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(equal[4], (Pixel{255, 255, 255, 255}));

    // c0 = red (0xF800) > c1 = blue (0x001F): four colours.
    const std::vector<Pixel> four = DecodeBlock(kTexFormatDXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0});
    EXPECT_EQ(four[0], (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(four[1], (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(four[2], (Pixel{170, 0, 85, 255}));
    EXPECT_EQ(four[3], (Pixel{85, 0, 170, 255}));

    // The colour part of DXT3 and DXT5 follows the same three-colour rule.
    std::vector<uint8_t> dxt5 = {200, 200, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    EXPECT_EQ(DecodeBlock(kTexFormatDXT5, dxt5)[3][0], 0);
    std::vector<uint8_t> dxt3 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0,    0,    0};
    const std::vector<Pixel> three = DecodeBlock(kTexFormatDXT3, dxt3);
    EXPECT_EQ(three[3], (Pixel{0, 0, 0, 255})) << "DXT3 then sets the stored alpha";
    EXPECT_EQ(three[2], (Pixel{127, 0, 127, 255}));
}

TEST(TextureDecompression, InterpolatedBlocksFollowBothPalettes)
{
    // a0 = a1 = 200: six-value palette, index 6 is 0 and 7 is 255. Pixels 0..7 use 0..7.
    const uint32_t indices = 0 | 1 << 3 | 2 << 6 | 3 << 9 | 4 << 12 | 5 << 15 | 6 << 18 | 7 << 21;
    std::vector<uint8_t> block = {200,
                                  200,
                                  static_cast<uint8_t>(indices),
                                  static_cast<uint8_t>(indices >> 8),
                                  static_cast<uint8_t>(indices >> 16),
                                  0,
                                  0,
                                  0,
                                  0xFF,
                                  0xFF,
                                  0xFF,
                                  0xFF,
                                  0,
                                  0,
                                  0,
                                  0};
    const std::vector<Pixel> dxt5 = DecodeBlock(kTexFormatDXT5, block);
    EXPECT_EQ(dxt5[5][3], 200);
    EXPECT_EQ(dxt5[6][3], 0);
    EXPECT_EQ(dxt5[7][3], 255);
    EXPECT_EQ(dxt5[8][3], 200);

    block[0] = 255;
    block[1] = 0;
    const std::vector<Pixel> eight = DecodeBlock(kTexFormatDXT5, block);
    EXPECT_EQ(eight[2][3], (6 * 255 + 3) / 7);
    EXPECT_EQ(eight[7][3], (255 + 3) / 7);

    const std::vector<Pixel> bc4 =
        DecodeBlock(kTexFormatBC4, std::vector<uint8_t>(block.begin(), block.begin() + 8));
    EXPECT_EQ(bc4[2], (Pixel{static_cast<uint8_t>((6 * 255 + 3) / 7), 0, 0, 0}));
    std::vector<uint8_t> bc5(block.begin(), block.begin() + 8);
    bc5.insert(bc5.end(), {10, 10, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(DecodeBlock(kTexFormatBC5, bc5)[1], (Pixel{0, 10, 0, 0}));
}

TEST(TextureDecompression, WholeBlocksAreWrittenAndOtherFormatsRefused)
{
    // A 5 x 3 DXT1 image is 2 x 1 blocks and writes 8 x 4 pixels.
    std::vector<uint8_t> blocks(2 * 8, 0);
    std::vector<Pixel> pixels(8 * 4 + 1, Pixel{0xCD, 0xCD, 0xCD, 0xCD});
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT1, kTexFormatRGBA32, 5, 3, blocks.data(), 8,
                                              pixels.data()));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(pixels[i], (Pixel{0, 0, 0, 255})) << i;
    EXPECT_EQ(pixels[32][0], 0xCD);
    EXPECT_EQ(GetDecompressionSourceSize(kTexFormatDXT1, 5, 3), 16);
    EXPECT_EQ(GetDecompressionSourceSize(kTexFormatPVRTC_RGB4, 5, 3), 0);

    for (int32_t format : {30, 31, 32, 33, 34, 35, 36, 41, 44, 45, 47, 48, 59, 60, 4})
    {
        Pixel untouched{1, 2, 3, 4};
        EXPECT_FALSE(
            DecompressNativeTextureFormat(format, kTexFormatRGBA32, 1, 1, blocks.data(), 4, &untouched))
            << format;
        EXPECT_EQ(untouched, (Pixel{1, 2, 3, 4}));
    }
}

TEST(TextureDecompression, WarningsNameTheFamilyOnTheConsoleOnly)
{
    struct Case
    {
        int32_t format;
        const char* text;
    };
    const Case cases[] = {
        {10, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {24, "WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n"},
        {28, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {27, "WARNING: BC4/BC5 texture format is not supported, decompressing texture\n"},
        {50, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {60, "WARNING: Compressed texture format (60) is not supported, decompressing texture\n"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        testing::internal::CaptureStdout();
        WarnDecompressingTextureFormat(c.format);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
        EXPECT_EQ(log.Count(), 0u);
    }
}
} // namespace
