/*
 * Decodes small hand-built compressed blocks and compares single pixels with values worked out by
 * hand, so the expected numbers also spell out the palette and mode rules. DecodeBlock serves the
 * one-block RGBA32 cases, while float and half output, larger images and refused formats call
 * DecompressNativeTextureFormat directly. BC6HRampBlock builds the gradient that three of the
 * tests share. Several buffers are prefilled with a marker value and some are longer than the
 * image, so that a missed or an extra write shows up. One further test compares warning texts
 * captured from stdout.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/Textures/Formats/PixelAccess.h"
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
    // The 0xCD fill is a marker: a pixel the decoder skips keeps it and fails the caller's
    // comparison.
    std::vector<Pixel> pixels(16, Pixel{0xCD, 0xCD, 0xCD, 0xCD});
    // EXPECT is needed here because the ASSERT macros return without a value, which does not
    // compile in a function that returns a vector.
    EXPECT_TRUE(
        DecompressNativeTextureFormat(format, kTexFormatRGBA32, 4, 4, block.data(), 4, pixels.data()));
    return pixels;
}

// The order of the two 16-bit colours selects the palette: c0 > c1 gives four opaque colours,
// otherwise index 2 is the midpoint and index 3 is black. The index byte 0xE4 is 11 10 01 00 in
// binary and is read from the low bits, two per pixel.
TEST(TextureDecompression, DXT1ThreeColorBlocksMakeIndexThreeTransparent)
{
    // c0 = c1 = white; row 0 uses indices 0, 1, 2, 3.
    const std::vector<Pixel> equal = DecodeBlock(kTexFormatDXT1, {0xFF, 0xFF, 0xFF, 0xFF, 0xE4, 0, 0, 0});
    EXPECT_EQ(equal[0], (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(equal[2], (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(equal[3], (Pixel{0, 0, 0, 0}));
    // Pixel 4 starts the second row, whose index byte is 0, so it takes c0 again.
    EXPECT_EQ(equal[4], (Pixel{255, 255, 255, 255}));

    // c0 = red (0xF800) > c1 = blue (0x001F): four colours.
    const std::vector<Pixel> four = DecodeBlock(kTexFormatDXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0});
    EXPECT_EQ(four[0], (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(four[1], (Pixel{0, 0, 255, 255}));
    // Index 2 is two parts c0 and one part c1: red (2 * 255 + 0) / 3 = 170, blue 255 / 3 = 85.
    // Index 3 swaps the weights.
    EXPECT_EQ(four[2], (Pixel{170, 0, 85, 255}));
    EXPECT_EQ(four[3], (Pixel{85, 0, 170, 255}));

    // The colour part of DXT3 and DXT5 follows the same three-colour rule.
    std::vector<uint8_t> dxt5 = {200, 200, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    // Blue (0x001F) is c0 and red (0xF800) is c1, so c0 < c1. Red 0 at index 3 proves the black
    // entry; the four-colour palette would give 170 there.
    EXPECT_EQ(DecodeBlock(kTexFormatDXT5, dxt5)[3][0], 0);
    std::vector<uint8_t> dxt3 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0,    0,    0};
    const std::vector<Pixel> three = DecodeBlock(kTexFormatDXT3, dxt3);
    EXPECT_EQ(three[3], (Pixel{0, 0, 0, 255})) << "DXT3 then sets the stored alpha";
    // The midpoint truncates: 255 / 2 = 127. With four colours, index 2 would be (85, 0, 170).
    EXPECT_EQ(three[2], (Pixel{127, 0, 127, 255}));
}

// An alpha block is two endpoint bytes followed by sixteen 3-bit indices, lowest bits first. As
// with the colours, the endpoint order picks the palette: a0 > a1 gives eight values, otherwise
// six plus the constants 0 and 255.
TEST(TextureDecompression, InterpolatedBlocksFollowBothPalettes)
{
    // a0 = a1 = 200: six-value palette, index 6 is 0 and 7 is 255. Pixels 0..7 use 0..7.
    const uint32_t indices = 0 | 1 << 3 | 2 << 6 | 3 << 9 | 4 << 12 | 5 << 15 | 6 << 18 | 7 << 21;
    // Eight indices of three bits fill exactly bytes 2 to 4; the zero bytes after them give pixels
    // 8 to 15 index 0. The second half is a plain white colour block.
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

    // Only the endpoints change, so the same indices now read the eight-value palette, where 6 and
    // 7 are interpolated as well.
    block[0] = 255;
    block[1] = 0;
    const std::vector<Pixel> eight = DecodeBlock(kTexFormatDXT5, block);
    // The + 3 rounds to nearest: 1533 / 7 = 219, while 1530 / 7 would truncate to 218.
    EXPECT_EQ(eight[2][3], (6 * 255 + 3) / 7);
    EXPECT_EQ(eight[7][3], (255 + 3) / 7);

    // BC4 is the alpha block on its own, decoded into red. The other channels, alpha included, are
    // expected to be 0.
    const std::vector<Pixel> bc4 =
        DecodeBlock(kTexFormatBC4, std::vector<uint8_t>(block.begin(), block.begin() + 8));
    EXPECT_EQ(bc4[2], (Pixel{static_cast<uint8_t>((6 * 255 + 3) / 7), 0, 0, 0}));
    std::vector<uint8_t> bc5(block.begin(), block.begin() + 8);
    bc5.insert(bc5.end(), {10, 10, 0, 0, 0, 0, 0, 0});
    // Pixel 1 has index 1 in the first half, which is the endpoint 0, and index 0 in the second
    // half, which is 10. Red and green therefore come from separate halves.
    EXPECT_EQ(DecodeBlock(kTexFormatBC5, bc5)[1], (Pixel{0, 10, 0, 0}));
}

TEST(TextureDecompression, WholeBlocksAreWrittenAndOtherFormatsRefused)
{
    // A 5 x 3 DXT1 image is 2 x 1 blocks and writes 8 x 4 pixels.
    std::vector<uint8_t> blocks(2 * 8, 0);
    // The one extra pixel is a guard behind the 8 x 4 output.
    std::vector<Pixel> pixels(8 * 4 + 1, Pixel{0xCD, 0xCD, 0xCD, 0xCD});
    // The 8 is the output row length in pixels, that is the width 5 rounded up to whole blocks.
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT1, kTexFormatRGBA32, 5, 3, blocks.data(), 8,
                                              pixels.data()));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(pixels[i], (Pixel{0, 0, 0, 255})) << i;
    EXPECT_EQ(pixels[32][0], 0xCD);
    EXPECT_EQ(GetDecompressionSourceSize(kTexFormatDXT1, 5, 3), 16);
    EXPECT_EQ(GetDecompressionSourceSize(kTexFormatPVRTC_RGB4, 5, 3), 0);

    // A refused format must return false and leave the output alone. The last entry, 4, is RGBA32,
    // which is not block-compressed at all.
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
    // Pairs a format number with the exact line expected on stdout, newline included.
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
        // Both captures must be in place before the call: stdout has to hold the text while the
        // log receives nothing. GetCapturedStdout also ends the capture, which the next pass needs
        // before it can start its own.
        LogCapture log;
        testing::internal::CaptureStdout();
        WarnDecompressingTextureFormat(c.format);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
        EXPECT_EQ(log.Count(), 0u);
    }
}
} // namespace

// A BC6H block of the one-region 10-bit mode: endpoint 0 black, endpoint 1 at the top of the range,
// pixel i using index i (pixel 0 is the anchor and keeps index 0).
static std::vector<uint8_t> BC6HRampBlock()
{
    std::vector<uint8_t> block(16, 0);
    int position = 0;
    // Appends the low bits of a value, lowest first, at a running bit position shared by all the
    // calls. The buffer must start zeroed because bits are only ORed in.
    const auto put = [&](uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++position)
            block[position >> 3] |= static_cast<uint8_t>(((value >> i) & 1) << (position & 7));
    };
    put(0x03, 5);
    for (int i = 0; i < 3; ++i)
        put(0, 10);
    for (int i = 0; i < 3; ++i)
        put(1023, 10);
    // The anchor index has 3 bits instead of 4, its top bit being implied as 0. The block is then
    // exactly full: 5 + 30 + 30 + 3 + 15 * 4 = 128 bits.
    put(0, 3);
    for (int i = 1; i < 16; ++i)
        put(static_cast<uint32_t>(i), 4);
    return block;
}

TEST(TextureDecompression, PartitionedBlockFormatsFollowTheOutputAndEmptyModeRules)
{
    // BC7 without a mode bit is transparent black; a reserved BC6H mode is opaque black in every output.
    EXPECT_EQ(DecodeBlock(kTexFormatBC7, std::vector<uint8_t>(16, 0))[5], (Pixel{0, 0, 0, 0}));
    std::vector<uint8_t> reserved(16, 0xFF); // mode bits 11111
    EXPECT_EQ(DecodeBlock(kTexFormatBC6H, reserved)[9], (Pixel{0, 0, 0, 255}));
    float floats[16][4];
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBAFloat, 4, 4, reserved.data(), 4, floats));
    EXPECT_EQ(std::vector<float>(floats[3], floats[3] + 4), (std::vector<float>{0, 0, 0, 1.0f}));

    // BC7 mode 6 with every endpoint and index bit set is opaque white.
    std::vector<uint8_t> white(16, 0xFF);
    // The BC7 mode is the position of the lowest set bit. 0xC0 has bit 6 set, which is mode 6, and
    // bit 7 already belongs to the first endpoint; 0xFF would select mode 0.
    white[0] = 0xC0;
    EXPECT_EQ(DecodeBlock(kTexFormatBC7, white)[15], (Pixel{255, 255, 255, 255}));

    // The ramp runs from 0 to the largest half, 65504; the half output is the truncating conversion
    // of the float one, and the byte output clamps to [0, 1].
    const std::vector<uint8_t> ramp = BC6HRampBlock();
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBAFloat, 4, 4, ramp.data(), 4, floats));
    EXPECT_EQ(floats[0][0], 0.0f);
    EXPECT_EQ(floats[15][2], 65504.0f);
    EXPECT_EQ(floats[15][3], 1.0f);
    // The comparison is strict, so two indices that decode to the same value fail as well.
    for (int i = 1; i < 16; ++i)
        EXPECT_LT(floats[i - 1][1], floats[i][1]) << i;
    uint16_t halves[16][4];
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBAHalf, 4, 4, ramp.data(), 4, halves));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(halves[i][0], FloatToHalf(floats[i][0])) << i;
    // 0x3C00 is 1.0 as a half: BC6H stores no alpha, so the decoder supplies an opaque one.
    EXPECT_EQ(halves[0][3], 0x3C00);
    EXPECT_EQ(DecodeBlock(kTexFormatBC6H, ramp)[15], (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(DecodeBlock(kTexFormatBC6H, ramp)[0], (Pixel{0, 0, 0, 255}));
}

TEST(TextureDecompression, HalfFloatBlockRowsFollowEachOtherWithoutOverlap)
{
    // A 4 x 8 image: the ramp block above a reserved one, as 16-byte float pixels.
    std::vector<uint8_t> blocks = BC6HRampBlock();
    blocks.insert(blocks.end(), 16, 0xFF);
    // Neither block can produce -1, so it marks unwritten floats; the last four form a guard
    // pixel.
    std::vector<float> pixels(4 * 8 * 4 + 4, -1.0f);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBAFloat, 4, 8, blocks.data(), 4,
                                              pixels.data()));
    EXPECT_EQ(pixels[(3 * 4 + 3) * 4], 65504.0f);
    // Pixels 16 to 31 are the second block row. A row step that ignored the 16-byte pixel size
    // would put it over the ramp or leave markers behind.
    for (int p = 16; p < 32; ++p)
        EXPECT_EQ(std::vector<float>(pixels.begin() + p * 4, pixels.begin() + p * 4 + 4),
                  (std::vector<float>{0, 0, 0, 1.0f}))
            << p;
    EXPECT_EQ(pixels[32 * 4], -1.0f);
}

TEST(TextureDecompression, PixelReadsOfPartitionedBlockImagesDecodeTheirBlocks)
{
    std::vector<uint8_t> white(16, 0xFF);
    white[0] = 0xC0;
    ColorRGBAf color(0, 0, 0, 0);
    ASSERT_TRUE(GetImagePixels(white.data(), 4, 4, kTexFormatBC7, 1, 2, 1, 1, &color));
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.a, 1.0f);
    const std::vector<uint8_t> ramp = BC6HRampBlock();
    // Pixel (3, 3) has index 15, the one index that reaches 65504, so this checks both the
    // position and that the read does not clamp to 1.
    ASSERT_TRUE(GetImagePixels(ramp.data(), 4, 4, kTexFormatBC6H, 3, 3, 1, 1, &color));
    EXPECT_EQ(color.g, 65504.0f);
}
