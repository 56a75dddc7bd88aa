/*
 * Checks the block loop and its edge filling by building the expected 4x4 block by hand, encoding
 * it directly with stb_dxt and comparing the bytes. Buffers prefilled with 0xEE show which bytes
 * were written.
 */
#include "Runtime/Textures/Formats/TextureCompression.h"

#include <gtest/gtest.h>
#include <stb_dxt.h>

#include <cstring>
#include <vector>

namespace
{
// A width x height RGBA32 image whose pixel (x, y) is distinct.
std::vector<uint8_t> Pattern(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &pixels[(y * width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 40);
            p[1] = static_cast<uint8_t>(y * 35);
            p[2] = static_cast<uint8_t>((x * y * 17) & 255);
            p[3] = static_cast<uint8_t>(255 - x * 20 - y * 9);
        }
    return pixels;
}

// All sixteen pixels of the expected block equal the single source pixel, so both column and row
// filling must have run.
TEST(TextureCompression, SinglePixelFillsItsBlock)
{
    const uint8_t pixel[4] = {200, 100, 50, 255};
    uint8_t ours[8] = {}, stb[8] = {};
    CompressImageDXT(1, 1, pixel, ours, false, false);
    uint8_t block[64];
    for (int i = 0; i < 16; ++i)
        std::memcpy(block + i * 4, pixel, 4);
    stb_compress_dxt_block(stb, block, 0, STB_DXT_NORMAL);
    EXPECT_EQ(std::memcmp(ours, stb, 8), 0);
}

// Sizes 5, 6 and 7 leave one, two and three pixels in the last block, which covers each partial
// case of the column switch.
TEST(TextureCompression, EdgeBlocksReplicateColumnsAndRows)
{
    for (int size : {5, 6, 7})
    {
        const std::vector<uint8_t> image = Pattern(size, size);
        std::vector<uint8_t> ours(4 * 16, 0xEE);
        CompressImageDXT(size, size, image.data(), ours.data(), true, true);
        const int used = size - 4;
        // The top-right block, built by hand: columns 4.. of rows 4..
        uint8_t block[64];
        for (int y = 0; y < 4; ++y)
        {
            // Missing rows wrap around the used ones: with two used rows, y = 3 reads source row 4
            // + 1 = 5.
            const int sourceRow = 4 + (y < used ? y : y % used);
            uint8_t columns[4][4];
            for (int x = 0; x < used; ++x)
                std::memcpy(columns[x], &image[(sourceRow * size + 4 + x) * 4], 4);
            const int map[3][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}};
            for (int x = 0; x < 4; ++x)
                std::memcpy(block + (y * 4 + x) * 4, columns[map[used - 1][x]], 4);
        }
        uint8_t stb[16];
        stb_compress_dxt_block(stb, block, 1, STB_DXT_NORMAL);
        // A 2x2 grid of 16-byte blocks puts the last one at byte 48.
        EXPECT_EQ(std::memcmp(&ours[3 * 16], stb, 16), 0) << size;
    }
}

TEST(TextureCompression, SixBySixIsFourBlocks)
{
    const std::vector<uint8_t> image = Pattern(6, 6);
    // The extra byte after the four blocks is a guard: it must still be 0xEE after encoding.
    std::vector<uint8_t> dxt1(32 + 1, 0xEE), dxt5(64 + 1, 0xEE);
    CompressImageDXT(6, 6, image.data(), dxt1.data(), false, false);
    CompressImageDXT(6, 6, image.data(), dxt5.data(), true, false);
    EXPECT_EQ(dxt1[32], 0xEE);
    EXPECT_EQ(dxt5[64], 0xEE);
    // The sum differs from the fill only if the end of the last block was written.
    EXPECT_NE(dxt1[31] + dxt1[30] + dxt1[29], 3 * 0xEE);
}
} // namespace
