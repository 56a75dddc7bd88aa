/*
 * Checks the block copies, the in-place pixel decoders and the HDR decode vectors against values
 * worked out by hand. Destinations are filled beforehand, and the fill differs from the expected
 * output wherever a test has to show that bytes were left alone. Buffers are sized in blocks and
 * not in pixels.
 */
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/ImageUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
void ExpectVector(const Vector4f& v, float x, float y, float z, float w)
{
    // These comparisons allow a few units in the last place, which the rounding of the power
    // functions needs.
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

TEST(ImageUtilities, CopiesBlockRowsIntoALargerSurface)
{
    std::vector<uint8_t> source(2 * 16);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> destination(4 * 32, 0xEE);
    // In 8-byte blocks of 4 x 4, 8 pixels make 2 blocks or 16 bytes a row, and 16 pixels make 32
    // bytes. Each of the first two rows is half copied and half cleared.
    CopyCompressedBlockRows(kTexFormatDXT1, source.data(), 8, 8, destination.data(), 16, 16, true);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(destination[row * 32 + i], i < 16 ? source[row * 16 + i] : 0) << row << " " << i;
    // Bytes 64 to 127 are the two rows of blocks the source does not reach.
    for (int i = 64; i < 128; ++i)
        EXPECT_EQ(destination[i], 0) << i;

    // ASTC 6x6 at 7 x 7 pixels is 2 x 2 blocks of 16 bytes; without clear-rest nothing else moves.
    std::vector<uint8_t> astc(2 * 32, 0x33);
    // 13 pixels need 3 blocks of 6, so the surface has 3 rows of 48 bytes.
    std::vector<uint8_t> surface(3 * 48, 0xEE);
    CopyCompressedBlockRows(kTexFormatASTC_RGB_6x6, astc.data(), 7, 7, surface.data(), 13, 13, false);
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 48; ++i)
            EXPECT_EQ(surface[row * 48 + i], row < 2 && i < 32 ? 0x33 : 0xEE) << row << " " << i;
}

TEST(ImageUtilities, DXT1BlocksGainAnOpaqueAlphaBlock)
{
    std::vector<uint8_t> source(4 * 8);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> destination(4 * 16, 0);
    // 5 pixels round up to 2 blocks each way, which makes 4 blocks; the result 32 is one
    // destination row of two 16-byte blocks.
    EXPECT_EQ(ConvertDXT1ToDXT5Blocks(source.data(), 5, 5, destination.data(), 5), 32);
    for (int block = 0; block < 4; ++block)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(destination[block * 16 + i], i < 8 ? 0xFF : source[block * 8 + i - 8])
                << block << " " << i;
    std::vector<uint8_t> untouched(16, 0x42);
    // A height of 0 has no rows of blocks, so nothing may be written.
    ConvertDXT1ToDXT5Blocks(source.data(), 4, 0, untouched.data(), 4);
    EXPECT_EQ(untouched[0], 0x42);
}

TEST(ImageUtilities, DecodesRGBMToHalfScale)
{
    // RGBA32 pixels: colour 255 with alpha 102 and 51; ARGB32 keeps alpha in byte 0.
    uint8_t rgba[8] = {255, 255, 255, 102, 255, 10, 0, 51};
    DecodeRGBMImage(2, 1, rgba, 8, kTexFormatRGBA32, 5);
    const uint8_t expected[8] = {255, 255, 255, 255, 127, 5, 0, 255};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rgba[i], expected[i]) << i;

    uint8_t argb[4] = {51, 255, 100, 0};
    // Alpha 51 times range 5 gives 255, half of 510, so 255 drops to 127 and 100 to 50.
    DecodeRGBMImage(1, 1, argb, 4, kTexFormatARGB32, 5);
    EXPECT_EQ(argb[0], 255);
    EXPECT_EQ(argb[1], 127);
    EXPECT_EQ(argb[2], 50);
}

TEST(ImageUtilities, RebuildsTheNormalsBlueChannel)
{
    uint8_t pixels[8] = {0, 128, 0, 128, 0, 255, 0, 255};
    ImageReference image(2, 1, 8, kTexFormatRGBA32, pixels);
    UnpackNormalMapImage(image);
    // In the first pixel 128 maps to about 0.004, so z is just under 1 and truncates to 254. In
    // the second x and y are both 1, which leaves no real root, and z becomes 0.
    const uint8_t expected[8] = {128, 128, 254, 255, 255, 255, 0, 255};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pixels[i], expected[i]) << i;
}

TEST(ImageUtilities, DecodeValuesByEncodingMode)
{
    ExpectVector(GetTextureDecodeValues(2, false), 5, 1, 0, 1);
    ExpectVector(GetTextureDecodeValues(2, true), 34.493244f, 2.2f, 0, 1);
    ExpectVector(GetTextureDecodeValues(5, true), 34.493244f, 2.2f, 0, 1);
    ExpectVector(GetTextureDecodeValues(3, true), 1, 1, 0, 0);
    ExpectVector(GetTextureDecodeValues(0, false), 1, 1, 0, 0);
    ExpectVector(GetTextureDecodeValues(4, false), 2, 1, -1, 0);
    ExpectVector(GetTextureDecodeValues(1, false), 2, 1, 0, 0);
    // The factor 2 is itself converted in linear mode, so the expected value is larger than 2.
    ExpectVector(GetTextureDecodeValues(7, true), GammaToLinearSpace(2.0f), 1, 0, 0);

    ExpectVector(GetTextureDecodeValuesScaled(0, false, true, 0.5f), GammaToLinearSpace(0.5f), 1, 0, 0);
    ExpectVector(GetTextureDecodeValuesScaled(0, false, false, 0.5f), 0.5f, 1, 0, 0);
    ExpectVector(GetTextureDecodeValuesScaled(1, true, false, 0.5f), GammaToLinearSpace(1.0f), 1, 0, 0);
    ExpectVector(GetTextureDecodeValuesScaled(2, false, true, 0.5f), 5 * GammaToLinearSpace(0.5f), 1, 0, 1);
    // The intensity is converted although the gamma flag is false, because the linear branch does
    // so regardless.
    ExpectVector(GetTextureDecodeValuesScaled(2, true, false, 0.5f), 34.493244f * GammaToLinearSpace(0.5f),
                 2.2f, 0, 1);
    // This mode ignores the intensity, and so does the unlisted mode below.
    ExpectVector(GetTextureDecodeValuesScaled(4, true, true, 0.5f), 2, 1, -1, 0);
    ExpectVector(GetTextureDecodeValuesScaled(9, true, true, 0.5f), 1, 1, 0, 0);
}
} // namespace
