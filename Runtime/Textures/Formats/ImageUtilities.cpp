/*
 * Copies and widens compressed block data, rewrites 4-byte pixels in place and picks the decode
 * vector for an HDR encoding. The block routines turn pixel sizes into block counts through the
 * same helpers, so the byte count offered to callers agrees with what the row copy walks over. The
 * pixel routines return at once when there is no data and otherwise trust the size and row stride
 * they are given. Nothing here allocates memory or keeps state between calls.
 */
#include "Runtime/Textures/Formats/ImageUtilities.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Formats/Blitter.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Any format not listed counts as 16 bytes a block, uncompressed ones included, so callers must
// pass block formats only.
int32_t BlockBytes(int32_t format)
{
    switch (format)
    {
    case 10:
    case 26:
    case 34:
    case 35:
    case 41:
    case 42:
    case 45:
    case 46:
        return 8;
    default:
        return 16;
    }
}

// Gives the side of a square block. Formats outside the list use 4, so a new format with larger
// blocks needs a case here and, if its blocks take 8 bytes, one above too.
int32_t BlockPixels(int32_t format)
{
    switch (format)
    {
    case 49:
    case 55:
        return 5;
    case 50:
    case 56:
        return 6;
    case 51:
    case 57:
        return 8;
    case 52:
    case 58:
        return 10;
    case 53:
    case 59:
        return 12;
    default:
        return 4;
    }
}

int64_t BlockCount(int32_t pixels, int32_t blockSize)
{
    // Rounds up so that a partly filled block counts: 7 pixels in blocks of 6 give (7 + 5) / 6 =
    // 2. The sum is made in 64 bits, so a width near the int limit does not wrap, and zero or
    // negative sizes give no blocks.
    return pixels > 0 ? (static_cast<int64_t>(pixels) + blockSize - 1) / blockSize : 0;
}

uint32_t ReadWord(const uint8_t* p)
{
    uint32_t value;
    // Copying the bytes puts no alignment demand on the pixel pointer. The word has the machine's
    // byte order, which the channel masks applied to it have to match.
    std::memcpy(&value, p, sizeof(value));
    return value;
}

void WriteWord(uint8_t* p, uint32_t value)
{
    std::memcpy(p, &value, sizeof(value));
}

// The exponent is the 32-bit float 2.2; the power is taken in double precision.
const float kGammaExponent = 2.2f;
// About 34.493; it must follow the exponent it is built from.
const float kRGBMLinearScale = static_cast<float>(std::pow(5.0, static_cast<double>(kGammaExponent)));

float LinearIf(bool linear, float value)
{
    return linear ? GammaToLinearSpace(value) : value;
}
} // namespace

void CopyCompressedBlockRows(int32_t format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                             uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                             bool clearRest)
{
    const int32_t blockBytes = BlockBytes(format);
    const int32_t blockSize = BlockPixels(format);
    const size_t sourceRow = static_cast<size_t>(blockBytes * BlockCount(sourceWidth, blockSize));
    const size_t destinationRow = static_cast<size_t>(blockBytes * BlockCount(destinationWidth, blockSize));
    const int64_t sourceRows = BlockCount(sourceHeight, blockSize);
    const int64_t destinationRows = BlockCount(destinationHeight, blockSize);
    // A narrower destination cuts each row, but the number of rows is not cut, so the destination
    // needs room for at least the source's rows of blocks.
    const size_t copied = std::min(sourceRow, destinationRow);
    int64_t row = 0;
    for (; row < sourceRows; ++row)
    {
        std::memcpy(destination, source, copied);
        // Bytes right of the copied part are cleared row by row. Without clearRest they keep their
        // old content, which lets a caller fill one part of a shared surface.
        if (clearRest && destinationRow > copied)
            std::memset(destination + copied, 0, destinationRow - copied);
        source += sourceRow;
        destination += destinationRow;
    }
    // Continues from the row where the copy stopped, with the destination pointer already there.
    if (clearRest)
        for (; row < destinationRows; ++row, destination += destinationRow)
            std::memset(destination, 0, destinationRow);
}

uint64_t CompressedBlockRowsBytes(int32_t format, int32_t width, int32_t height)
{
    const int32_t blockSize = BlockPixels(format);
    // The factors are widened before multiplying. A 5 x 5 image with 8-byte blocks of 4 pixels
    // needs 8 * 2 * 2 = 32 bytes.
    return uint64_t(BlockBytes(format)) * uint64_t(BlockCount(width, blockSize)) *
           uint64_t(BlockCount(height, blockSize));
}

int32_t ConvertDXT1ToDXT5Blocks(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination,
                                int32_t destinationWidth)
{
    constexpr int kDXT1BlockBytes = 8;
    constexpr int kDXT5BlockBytes = 16;
    const int64_t blocksAcross = BlockCount(width, 4);
    const int32_t destinationRowBytes =
        static_cast<int32_t>(BlockCount(destinationWidth, 4) * kDXT5BlockBytes);
    const int64_t blockRows = BlockCount(height, 4);
    for (int64_t row = 0; row < blockRows; ++row)
    {
        // The destination steps by its own width and the source by its packed rows, so blocks
        // beyond the source's width are left alone. The two buffers must not overlap, since the
        // output advances 16 bytes for every 8 read.
        uint8_t* out = destination + row * destinationRowBytes;
        const uint8_t* in = source + row * blocksAcross * kDXT1BlockBytes;
        for (int64_t block = 0; block < blocksAcross; ++block, in += kDXT1BlockBytes, out += kDXT5BlockBytes)
        {
            // End points 255 and every index 7: an opaque alpha block.
            std::memset(out, 0xFF, 8);
            std::memcpy(out + 8, in, kDXT1BlockBytes);
        }
    }
    return destinationRowBytes;
}

void DecodeRGBMImage(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes, int32_t format,
                     int32_t range)
{
    if (pixels == nullptr)
        return;
    const PixelFormatDesc& desc = *GetPixelFormatDesc(format);
    for (int32_t y = 0; y < height; ++y)
    {
        uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x, p += 4)
        {
            const uint32_t pixel = ReadWord(p);
            const int alpha = static_cast<int>((pixel & desc.alpha.mask) >> desc.alpha.shift);
            // With range 5 and alpha 51 the factor is 255, so a channel of 255 becomes 255 * 255 /
            // 510 = 127. At alpha 102 the factor is 510 and the colour stays as it is.
            const int factor = range * alpha;
            // The channels are found through the format's masks, so one loop serves both byte
            // orders. Alpha is read before it is overwritten with its full mask.
            const uint32_t decoded = ScaleChannel(pixel, factor, desc.red.mask, desc.red.shift) |
                                     ScaleChannel(pixel, factor, desc.green.mask, desc.green.shift) |
                                     ScaleChannel(pixel, factor, desc.blue.mask, desc.blue.shift) |
                                     desc.alpha.mask;
            WriteWord(p, decoded);
        }
    }
}

void UnpackNormalMapImage(ImageReference& image)
{
    if (image.GetImageData() == nullptr)
        return;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* p = image.GetRowPtr(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x, p += 4)
        {
            const float nx = p[3] / 255.0f * 2.0f - 1.0f;
            const float ny = p[1] / 255.0f * 2.0f - 1.0f;
            // Taken from x² + y² + z² = 1. Rounded or filtered inputs can make it negative, as
            // with x = y = 1, and z then stays 0 instead of taking the root of a negative number.
            const float squared = 1.0f - nx * nx - ny * ny;
            int z = 0;
            if (squared >= 0.0f)
                z = std::min(static_cast<int>(std::sqrt(squared) * 255.0f), 255);
            // Byte 3 holds x and must be copied to byte 0 before it is set to 255.
            p[0] = p[3];
            p[2] = static_cast<uint8_t>(z);
            p[3] = 255;
        }
    }
}

Vector4f GetTextureDecodeValues(int32_t hdrEncodingMode, bool linear)
{
    switch (hdrEncodingMode)
    {
    case 1:
    case 7:
        return Vector4f(LinearIf(linear, 2.0f), 1.0f, 0.0f, 0.0f);
    case 2:
    case 5:
        return linear ? Vector4f(kRGBMLinearScale, kGammaExponent, 0.0f, 1.0f)
                      : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
    case 4:
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}

Vector4f GetTextureDecodeValuesScaled(int32_t hdrEncodingMode, bool linear, bool intensityInGammaSpace,
                                      float intensity)
{
    // Only mode 0 and the non-linear branch of modes 2 and 5 use this value; the other cases work
    // from the raw intensity or ignore it.
    const float scaled = intensityInGammaSpace ? GammaToLinearSpace(intensity) : intensity;
    switch (hdrEncodingMode)
    {
    case 0:
        return Vector4f(scaled, 1.0f, 0.0f, 0.0f);
    case 1:
    case 7:
        // The doubling comes before the conversion: intensity 0.5 in linear mode converts 1.0. The
        // conversion is not proportional, so doubling afterwards would give another result.
        return Vector4f(LinearIf(linear, intensity * 2.0f), 1.0f, 0.0f, 0.0f);
    case 2:
    case 5:
        return linear ? Vector4f(kRGBMLinearScale * GammaToLinearSpace(intensity), kGammaExponent, 0.0f, 1.0f)
                      : Vector4f(5.0f * scaled, 1.0f, 0.0f, 1.0f);
    case 4:
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}
