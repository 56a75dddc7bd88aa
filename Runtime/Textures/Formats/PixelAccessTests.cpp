/*
 * Checks the pixel calls on tiny images whose contents are simple enough to work out by hand.
 * Refusals are observed through LogCapture, which lets a test compare the exact message and count,
 * while accepted calls are checked byte by byte or colour by colour. The compressed test builds
 * its DXT5 blocks itself, so it depends on no encoder.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/PixelAccess.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace
{
// A 4 x 4 Alpha8 image whose pixel (x, y) holds 16 y + x.
std::vector<uint8_t> CountingAlpha()
{
    std::vector<uint8_t> pixels(16);
    // Pixel (x, y) receives its index 4 y + x, so (3, 0) holds 3 and (0, 1) holds 4.
    for (int i = 0; i < 16; ++i)
        pixels[i] = static_cast<uint8_t>(i);
    return pixels;
}

float AlphaAt(const std::vector<uint8_t>& image, int x, int y, int wrap)
{
    // Multiplying by 255 undoes the unpacking, so results compare directly with the stored bytes.
    return GetImagePixel(image.data(), 4, 4, kTexFormatAlpha8, wrap, x, y).a * 255.0f;
}

TEST(PixelAccess, RectangleChecksNameTheLastRuleThatFails)
{
    const std::vector<uint8_t> image(4 * 4 * 4, 0);
    std::vector<ColorRGBAf> out(4);
    struct Case
    {
        int32_t x, y, w, h;
        const char* message;
    };
    // The INT_MAX case needs the sum in 64 bits: in 32 bits the right edge would not compare as
    // greater than 4. With (3, 3) both edges fail, yet a single message is expected.
    const Case cases[] = {
        {-1, 0, 2, 2, "Texture rectangle is out of bounds (-1 < 0)"},
        {3, 3, 2, 2, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {0, 0, 0, 2, "Width and height must be positive"},
        {INT_MAX, 0, 2, 1, "Texture rectangle is out of bounds (2147483647 + 2 > 4)"},
        {0, INT_MIN, 1, 1, "Texture rectangle is out of bounds (-2147483648 < 0)"},
    };
    for (const Case& c : cases)
    {
        // Created anew for each case, so the count starts from nothing and one refusal must log
        // exactly one error.
        LogCapture log;
        EXPECT_FALSE(GetImagePixels(image.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out.data()));
        ASSERT_EQ(log.Count(), 1u) << c.message;
        EXPECT_EQ(log.Entries()[0].text, c.message);
    }
}

TEST(PixelAccess, SetPixelsChecksFormatSizesAndBounds)
{
    std::vector<uint8_t> image(4 * 4 * 4, 0);
    const std::vector<ColorRGBAf> colors(9, ColorRGBAf(1, 0, 0, 1));
    struct Case
    {
        int32_t format, x, w, h;
        int64_t length;
        const char* message;
    };
    // Each row breaks one rule and passes the ones tested before it. The third needs 9 colours and
    // offers 8; the fourth ends at 2 + 3 = 5 in a width of 4; the last has fitting sizes and fails
    // on the format alone.
    const Case cases[] = {
        {kTexFormatDXT1, 0, 1, 1, 9,
         "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"},
        {kTexFormatRGBA32, 0, 0, 3, 9, "Width and height must be positive"},
        {kTexFormatRGBA32, 0, 3, 3, 8, "Array size must be at least width*height"},
        {kTexFormatRGBA32, 2, 3, 3, 9, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, INT_MAX, 2, 1, 9, "Texture rectangle is out of bounds"},
        {kTexFormatBGRA32, 0, 1, 1, 9,
         "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(SetImagePixels(image.data(), 4, 4, c.format, c.x, 0, c.w, c.h, c.length, colors.data()));
        ASSERT_EQ(log.Count(), 1u) << c.message;
        EXPECT_EQ(log.Entries()[0].text, c.message);
        // The colours are red, so a write before the refusal would leave a 255 here in RGBA32.
        EXPECT_EQ(image[0], 0);
    }
    // BGRA32 cannot be written by the rectangle call but reads fine.
    image[0] = 30;
    // Blue is byte 0 and red is byte 2 in this layout, so the read must swap them.
    image[2] = 10;
    std::vector<ColorRGBA32> read(1);
    EXPECT_TRUE(GetImagePixels32(image.data(), 4, 4, kTexFormatBGRA32, 0, 0, 1, 1, read.data()));
    EXPECT_EQ(read[0].r, 10);
    EXPECT_EQ(read[0].b, 30);

    // Nine colours fill the rectangle from (1, 1) to the far corner (3, 3), ending exactly on both
    // edges.
    EXPECT_TRUE(SetImagePixels(image.data(), 4, 4, kTexFormatRGBA32, 1, 1, 3, 3, 9, colors.data()));
    EXPECT_EQ(image[(1 * 4 + 1) * 4], 255);
    // Alpha of pixel (3, 3), the last byte of the image.
    EXPECT_EQ(image[(3 * 4 + 3) * 4 + 3], 255);
}

TEST(PixelAccess, RGBA32RectanglesReadTheirRowsWholeOrInPart)
{
    std::vector<uint8_t> image(4 * 3 * 4);
    // Bytes 0 to 47 are distinct, so a row read from the wrong offset cannot match.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i);
    struct Case
    {
        // The first two rectangles span the full width and take the single copy, the second from
        // row 1; the other two copy row by row.
        int x, y, w, h;
    } const cases[] = {{0, 0, 4, 3}, {0, 1, 4, 2}, {1, 1, 2, 2}, {3, 2, 1, 1}};
    for (const Case& c : cases)
    {
        std::vector<ColorRGBA32> read(size_t(c.w) * c.h);
        ASSERT_TRUE(GetImagePixels32(image.data(), 4, 3, kTexFormatRGBA32, c.x, c.y, c.w, c.h, read.data()));
        for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i)
            {
                const uint8_t* pixel = &image[((c.y + j) * 4 + c.x + i) * 4];
                const ColorRGBA32& got = read[j * c.w + i];
                EXPECT_TRUE(got.r == pixel[0] && got.g == pixel[1] && got.b == pixel[2] && got.a == pixel[3])
                    << c.x << "," << c.y << " " << c.w << "x" << c.h << " at " << i << "," << j;
            }
    }
}

TEST(PixelAccess, WrapModesRepeatOrClamp)
{
    const std::vector<uint8_t> image = CountingAlpha();
    EXPECT_FLOAT_EQ(AlphaAt(image, -1, 0, 0), 3);
    EXPECT_FLOAT_EQ(AlphaAt(image, -1, 0, 1), 0);
    EXPECT_FLOAT_EQ(AlphaAt(image, 9, 0, 0), 1);
    EXPECT_FLOAT_EQ(AlphaAt(image, 9, 0, 1), 3);
    // More than one width below zero, where adding the width once to the coordinate would still
    // leave it negative.
    EXPECT_FLOAT_EQ(AlphaAt(image, -5, 0, 0), 3);
    // Row 5 repeats to row 1, whose first pixel holds 4.
    EXPECT_FLOAT_EQ(AlphaAt(image, 0, 5, 0), 4);
}

TEST(PixelAccess, PacksAndUnpacksChannels)
{
    uint8_t alpha = 0;
    PackColorToPixel(&alpha, ColorRGBAf(0, 0, 0, 0.5f), kTexFormatAlpha8);
    // 127.5 rounds up.
    EXPECT_EQ(alpha, 128);
    uint8_t rgb565[2] = {};
    PackColorToPixel(rgb565, ColorRGBAf(0.5f, 0, 0, 1), kTexFormatRGB565);
    // Red is the top five bits: 0.5 * 31 = 15.5 rounds up to 16.
    EXPECT_EQ((rgb565[0] | rgb565[1] << 8) >> 11, 16);
    float rgbaFloat[4] = {};
    PackColorToPixel(reinterpret_cast<uint8_t*>(rgbaFloat), ColorRGBAf(1.5f, -2, 0, 1), kTexFormatRGBAFloat);
    // Float formats keep values outside 0 to 1.
    EXPECT_EQ(rgbaFloat[0], 1.5f);
    EXPECT_EQ(rgbaFloat[1], -2.0f);

    const uint8_t white565[2] = {0xFF, 0xFF};
    const ColorRGBAf white = UnpackPixelToColor(white565, kTexFormatRGB565);
    // A tolerance is needed because the channel is multiplied by a rounded reciprocal; the alpha
    // below is a constant and compares exactly.
    EXPECT_NEAR(white.r, 1.0f, 1e-6f);
    EXPECT_NEAR(white.g, 1.0f, 1e-6f);
    EXPECT_NEAR(white.b, 1.0f, 1e-6f);
    EXPECT_EQ(white.a, 1.0f);
    // Alpha comes first in memory, so red is the second float.
    const float argb[4] = {0.25f, 1, 2, 3};
    const ColorRGBAf fromArgb =
        UnpackPixelToColor(reinterpret_cast<const uint8_t*>(argb), kTexFormatARGBFloat);
    EXPECT_EQ(fromArgb.r, 1.0f);
    EXPECT_EQ(fromArgb.a, 0.25f);
    const uint16_t rHalf = 0x3800; // 0.5
    const ColorRGBAf half = UnpackPixelToColor(reinterpret_cast<const uint8_t*>(&rHalf), kTexFormatRHalf);
    EXPECT_EQ(half.r, 0.5f);
    EXPECT_EQ(half.g, 1.0f);
    uint16_t halves[4] = {};
    // The input lies just below the next half value after 1, so rounding to nearest would give
    // 0x3C01.
    PackColorToPixel(reinterpret_cast<uint8_t*>(halves), ColorRGBAf(1.0009765f, 0, 0, 1), kTexFormatRGBAHalf);
    EXPECT_EQ(halves[0], 0x3C00) << "half pixels are written truncating";

    LogCapture log;
    const uint8_t dxt[8] = {};
    // The single-pixel unpacker does not decode blocks: it logs one error and returns white.
    const ColorRGBAf unsupported = UnpackPixelToColor(dxt, kTexFormatDXT1);
    EXPECT_EQ(unsupported.r, 1.0f);
    EXPECT_EQ(log.Count(), 1u);
}

TEST(PixelAccess, BilinearReadsWithoutAHalfPixelOffset)
{
    std::vector<uint8_t> image(4 * 4, 0);
    image[0] = 10;
    image[1] = 30;
    EXPECT_FLOAT_EQ(GetImagePixelBilinear(image.data(), 4, 4, kTexFormatAlpha8, 1, 0, 0).a * 255.0f, 10.0f);
    // Position 0.5 lies midway between 10 and 30. With v = 0 the row above, which is zero, has no
    // weight.
    EXPECT_NEAR(GetImagePixelBilinear(image.data(), 4, 4, kTexFormatAlpha8, 1, 0.5f / 4, 0).a * 255.0f, 20.0f,
                1e-4f);
}

TEST(PixelAccess, CompressedRectanglesDecodeTheirBlocks)
{
    // A DXT5 8 x 8 texture: every block white, alpha index k at pixel k; the block at (4, 4)
    // gets endpoints 200 and 100 so its pixel (1, 2) is told apart.
    std::vector<uint8_t> blocks(4 * 16);
    for (int b = 0; b < 4; ++b)
    {
        uint8_t* block = &blocks[b * 16];
        // The first endpoint is the larger one in both cases, which selects the DXT5 mode with six
        // interpolated alphas; index 2 is then (6 * first + second) / 7.
        block[0] = b == 3 ? 200 : 50;
        block[1] = b == 3 ? 100 : 40;
        // Pixel 9, (1, 2), uses index 2 (bits 3 to 5 of bytes 5 to 7); the others index 0.
        std::memset(block + 2, 0, 6);
        block[5] = 2 << 3;
        std::memset(block + 8, 0xFF, 4); // c0 = c1 = white, indices 0
        std::memset(block + 12, 0, 4);
    }
    ColorRGBA32 pixel;
    // Pixel (5, 6) is pixel (1, 2) of the block at (4, 4), so both the block address and the
    // offset inside the region must be right.
    ASSERT_TRUE(GetImagePixels32(blocks.data(), 8, 8, kTexFormatDXT5, 5, 6, 1, 1, &pixel));
    // 1303 / 7 gives 186, the 3 being there for rounding.
    EXPECT_EQ(pixel.a, (6 * 200 + 100 + 3) / 7);
    EXPECT_EQ(pixel.r, 255);
    ColorRGBAf corner;
    ASSERT_TRUE(GetImagePixels(blocks.data(), 8, 8, kTexFormatDXT5, 4, 4, 1, 1, &corner));
    EXPECT_FLOAT_EQ(corner.a, 200 / 255.0f);
    // The same position in the first block gives 343 / 7 = 49, this time through the single-pixel
    // call.
    EXPECT_FLOAT_EQ(GetImagePixel(blocks.data(), 8, 8, kTexFormatDXT5, 0, 1, 2).a,
                    (6 * 50 + 40 + 3) / 7 / 255.0f);

    std::vector<ColorRGBA32> all(64);
    // Spans the four blocks, and must agree with the single-pixel read at index 53.
    ASSERT_TRUE(GetImagePixels32(blocks.data(), 8, 8, kTexFormatDXT5, 0, 0, 8, 8, all.data()));
    EXPECT_EQ(all[6 * 8 + 5].a, pixel.a);
    EXPECT_EQ(all[0].a, 50);

    LogCapture log;
    // A compressed format without a decoder is refused with one error.
    EXPECT_FALSE(GetImagePixels32(blocks.data(), 8, 8, kTexFormatPVRTC_RGB4, 0, 0, 1, 1, &pixel));
    EXPECT_EQ(log.Count(), 1u);
}
} // namespace
