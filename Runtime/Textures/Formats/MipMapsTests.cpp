/*
 * Builds small mip chains with known bytes, runs CreateMipMaps over them and compares single bytes
 * with averages worked out by hand. The buffers have at least one element more than the chain
 * needs, filled with a marker value, so a write past the last level shows up. The last two tests
 * cover the refusal of a zero size and the table of working formats.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Textures/Formats/MipMaps.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(MipMaps, TwoDimensionalLevelsAverageTwoByTwoBlocks)
{
    // Levels of 64, 16 and 4 bytes, then 4 guard bytes that must stay 0xEE.
    std::vector<uint8_t> chain(static_cast<size_t>(ComputeTextureSizeWithMips(4, 4, kTexFormatRGBA32)) + 4,
                               0xEE);
    for (int i = 0; i < 64; ++i)
        chain[i] = static_cast<uint8_t>(i * 3);
    CreateMipMaps(chain.data(), 4, 4, 1, kTexFormatRGBA32);
    // Level 1 pixel (0, 0) channel 0 from pixels (0,0), (1,0), (0,1), (1,1): 0, 12, 48, 60.
    const auto average = [](int a, int b, int c, int d) { return (((a + b) >> 1) + ((c + d) >> 1)) >> 1; };
    // The average halves each row pair first and then the two results, dropping the fraction each
    // time: 6 and 54 give 30.
    EXPECT_EQ(chain[64], average(0, 12, 48, 60));
    // Channel 1 of level 1 pixel (1, 0), from source bytes 9, 13, 25 and 29: 27, 39, 75 and 87
    // average to 57.
    EXPECT_EQ(chain[64 + 4 + 1], average(3 * 9, 3 * 13, 3 * 25, 3 * 29));
    const int level2 = 64 + 16;
    EXPECT_EQ(chain[level2], average(chain[64], chain[68], chain[72], chain[76]));
    EXPECT_EQ(chain[level2 + 4], 0xEE) << "nothing past the chain";
}

TEST(MipMaps, NarrowImagesKeepWidthOne)
{
    // Heights 8, 4, 2 and 1 at width 1, then one guard byte. With no second column, only row pairs
    // can be averaged.
    std::vector<uint8_t> chain(8 + 4 + 2 + 1 + 1, 0xEE);
    for (int i = 0; i < 8; ++i)
        chain[i] = static_cast<uint8_t>(i * 10);
    CreateMipMaps(chain.data(), 1, 8, 1, kTexFormatAlpha8);
    EXPECT_EQ(chain[8], 5);   // rows 0 and 1
    EXPECT_EQ(chain[11], 65); // rows 6 and 7
    EXPECT_EQ(chain[12], 15);
    // The last level averages 15 and 55 from the level before it, not the source rows directly.
    EXPECT_EQ(chain[14], 35);
    EXPECT_EQ(chain[15], 0xEE);
}

TEST(MipMaps, VolumeSlicesAverageInPairs)
{
    // 4 x 4 x 4 Alpha8: slice s is filled with 10 s.
    std::vector<uint8_t> chain(64 + 8 + 1 + 1, 0xEE);
    // The slices hold 1, 11, 21 and 31, so an average of the wrong pair gives a different number.
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 16; ++i)
            chain[s * 16 + i] = static_cast<uint8_t>(10 * s + 1);
    CreateMipMaps(chain.data(), 4, 4, 4, kTexFormatAlpha8);
    EXPECT_EQ(chain[64], (1 + 11) >> 1);
    EXPECT_EQ(chain[64 + 4], (21 + 31) >> 1);
    // Level 1 slices hold 6 and 26, so the single pixel of level 2 is 16.
    EXPECT_EQ(chain[72], (6 + 26) >> 1);
    EXPECT_EQ(chain[73], 0xEE);

    // Float slices average in double precision.
    std::vector<float> volume(8 + 1 + 1, 7.0f);
    for (int i = 0; i < 4; ++i)
    {
        volume[i] = 1.0f;
        volume[4 + i] = 2.0f;
    }
    CreateMipMaps(reinterpret_cast<uint8_t*>(volume.data()), 2, 2, 2, kTexFormatRFloat);
    // 1.5 would be lost if float samples were averaged as integers.
    EXPECT_EQ(volume[8], 1.5f);
    EXPECT_EQ(volume[9], 7.0f);
}

TEST(MipMaps, ZeroSizesAreReported)
{
    LogCapture log;
    std::vector<uint8_t> chain(4, 0xEE);
    // One zero dimension is enough for a warning, and the buffer stays as it was.
    CreateMipMaps(chain.data(), 0, 4, 1, kTexFormatRGBA32);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Invalid width (0) or height (4) used for creating mipmaps.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    EXPECT_EQ(chain[0], 0xEE);
}

TEST(MipMaps, ResizeFormatPrefersWhatKeepsAlpha)
{
    struct Case
    {
        int32_t source, destination, working;
    };
    // The source decides about alpha: RGB24 stays RGB24 even towards RGBA32, while RGBA32 stays
    // RGBA32 even towards RGB24. The packed 16-bit formats widen to 8 bits per channel, in the
    // same channel order for the two 4444 formats. RHalf to RGBAHalf has no working format and
    // gives 0.
    const Case cases[] = {
        {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatRGB24},
        {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatRGBA32},
        {kTexFormatRGBA32, kTexFormatARGB32, kTexFormatRGBA32},
        {kTexFormatRGBA4444, kTexFormatRGBA4444, kTexFormatRGBA32},
        {kTexFormatARGB4444, kTexFormatARGB4444, kTexFormatARGB32},
        {kTexFormatRGB565, kTexFormatRGB565, kTexFormatRGB24},
        {kTexFormatRHalf, kTexFormatRGBAHalf, 0},
        {kTexFormatAlpha8, kTexFormatAlpha8, kTexFormatAlpha8},
        {kTexFormatRGB565, kTexFormatRGBAFloat, kTexFormatRGBAFloat},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseResizeFormat(c.source, c.destination), c.working)
            << c.source << " -> " << c.destination;
}
} // namespace
