/*
 * Cuts the image into 4x4 blocks, left to right and top to bottom, gathers each into a 64-byte
 * scratch block, fills what the image edge leaves empty, and lets stb_dxt encode it straight into
 * the advancing destination.
 */
#include "Runtime/Textures/Formats/TextureCompression.h"

#include <stb_dxt.h>

#include <algorithm>
#include <cstring>

void CompressImageDXT(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination, bool alpha,
                      bool highQuality)
{
    if (width <= 0 || height <= 0 || source == nullptr || destination == nullptr)
        return;
    // The packaged encoder ignores its dithering flag, so high quality gives the blocks of normal
    // quality; either way it runs one refinement pass.
    const int mode = highQuality ? STB_DXT_DITHER : STB_DXT_NORMAL;
    const int blockBytes = alpha ? 16 : 8;
    const int64_t rowBytes = static_cast<int64_t>(width) * 4;
    uint8_t block[16 * 4];
    for (int32_t by = 0; by < height; by += 4)
    {
        const int rows = std::min(4, height - by);
        for (int32_t bx = 0; bx < width; bx += 4)
        {
            const int columns = std::min(4, width - bx);
            for (int y = 0; y < rows; ++y)
            {
                uint8_t* out = block + y * 16;
                std::memcpy(out, source + (by + y) * rowBytes + static_cast<int64_t>(bx) * 4, columns * 4);
                // Missing columns repeat existing pixels of the same row: one column gives
                // 0,0,0,0, two give 0,1,0,1 and three give 0,1,2,1.
                switch (columns)
                {
                case 1:
                    for (int x = 1; x < 4; ++x)
                        std::memcpy(out + x * 4, out, 4);
                    break;
                case 2:
                    std::memcpy(out + 8, out, 8);
                    break;
                case 3:
                    std::memcpy(out + 12, out + 4, 4);
                    break;
                default:
                    break;
                }
            }
            // Runs after the columns are filled, because it copies whole 16-byte rows. With two
            // rows, rows 2 and 3 repeat 0 and 1; with one, each row copies the one above.
            for (int y = rows; y < 4; ++y)
                std::memcpy(block + y * 16, block + (y - rows) * 16, 16);
            stb_compress_dxt_block(destination, block, alpha ? 1 : 0, mode);
            destination += blockBytes;
        }
    }
}
