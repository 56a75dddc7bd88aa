/*
 * Expands block-compressed textures into pixels on the CPU. DecompressNativeTextureFormat picks a
 * decoder by format, walks the blocks in stream order and passes each the address of its top-left
 * pixel; the decoder places its sixteen pixels through the pitch. The DXT, BC4 and BC5 decoders
 * are built mostly from two shared parts, one for colours and one for an interpolated channel, and
 * the part that writes whole pixels has to run before the one that fills a single channel.
 * NeedsCpuDecompression tells whether a format has to take this path at all.
 */
#include "Runtime/Textures/Formats/TextureDecompression.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstring>

namespace
{
constexpr int kBlockPixels = 4;

// The pitch counts pixels, not bytes; widening y first keeps the product from overflowing 32 bits
// on large images.
uint8_t* PixelAt(uint8_t* destination, int32_t pitchInPixels, int x, int y)
{
    return destination + (static_cast<int64_t>(y) * pitchInPixels + x) * 4;
}

// The colour part of DXT1, DXT3 and DXT5 blocks; with c0 <= c1 colour 3 is transparent black.
void DecodeColorPart(const uint8_t* part, uint8_t* destination, int32_t pitchInPixels)
{
    const uint16_t c0 = static_cast<uint16_t>(part[0] | (part[1] << 8));
    const uint16_t c1 = static_cast<uint16_t>(part[2] | (part[3] << 8));
    uint8_t colors[4][4];
    // Widens 5:6:5 colour to 8 bits by repeating the top bits in the low ones, so the full range
    // is reached: red 31 becomes 248 | 7 = 255, and red 16 becomes 128 | 4 = 132.
    const auto expand = [](uint16_t c, uint8_t* out)
    {
        const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        out[3] = 255;
    };
    expand(c0, colors[0]);
    expand(c1, colors[1]);
    for (int i = 0; i < 3; ++i)
    {
        // The order of the two stored colours selects the palette. Channel values 255 and 0 with
        // c0 > c1 give 170 and 85 as the in-between colours; otherwise there is one midpoint, and
        // the fourth entry is black.
        if (c0 > c1)
        {
            colors[2][i] = static_cast<uint8_t>((2 * colors[0][i] + colors[1][i]) / 3);
            colors[3][i] = static_cast<uint8_t>((colors[0][i] + 2 * colors[1][i]) / 3);
        }
        else
        {
            colors[2][i] = static_cast<uint8_t>((colors[0][i] + colors[1][i]) / 2);
            colors[3][i] = 0;
        }
    }
    colors[2][3] = 255;
    colors[3][3] = c0 > c1 ? 255 : 0;
    for (int y = 0; y < kBlockPixels; ++y)
    {
        // One byte holds a row of four 2-bit indices, with the leftmost pixel in the lowest bits.
        const uint8_t indices = part[4 + y];
        for (int x = 0; x < kBlockPixels; ++x)
            std::memcpy(PixelAt(destination, pitchInPixels, x, y), colors[(indices >> (2 * x)) & 3], 4);
    }
}

// An interpolated 8-bit block into one channel of each pixel.
void DecodeInterpolatedPart(const uint8_t* part, uint8_t* destination, int32_t pitchInPixels, int channel)
{
    const uint32_t a0 = part[0], a1 = part[1];
    uint8_t palette[8] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
    // The order of the end values selects the palette: six steps between them, or four steps plus
    // fixed 0 and 255. The added 3 or 2 rounds to nearest: 255 and 0 give (6 * 255 + 3) / 7 = 219
    // as the first step.
    if (a0 > a1)
    {
        for (int i = 1; i <= 6; ++i)
            palette[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1 + 3) / 7);
    }
    else
    {
        for (int i = 1; i <= 4; ++i)
            palette[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
    // The sixteen 3-bit indices fill 48 bits. Split into two 24-bit halves of eight indices each,
    // none straddles a 32-bit word; pixel 8 starts at bit 0 of the upper half.
    const uint32_t low = part[2] | (part[3] << 8) | (part[4] << 16);
    const uint32_t high = part[5] | (part[6] << 8) | (part[7] << 16);
    for (int i = 0; i < 16; ++i)
    {
        const uint32_t bits = i < 8 ? low >> (3 * i) : high >> (3 * (i - 8));
        PixelAt(destination, pitchInPixels, i % 4, i / 4)[channel] = palette[bits & 7];
    }
}

using BlockDecoder = void (*)(const uint8_t*, uint8_t*, int32_t);

// The 0 for other formats also makes GetDecompressionSourceSize return 0 for them.
int BlockBytesOf(int32_t format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatBC4:
        return 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatBC5:
    case kTexFormatBC6H:
    case kTexFormatBC7:
        return 16;
    default:
        return 0;
    }
}

// BC6H has no entry, because its decoder also needs the output format and so does not fit the
// BlockDecoder signature; DecompressNativeTextureFormat calls it separately.
BlockDecoder DecoderOf(int32_t format)
{
    switch (format)
    {
    case kTexFormatDXT1:
        return &DecodeDXT1Block;
    case kTexFormatDXT3:
        return &DecodeDXT3Block;
    case kTexFormatDXT5:
        return &DecodeDXT5Block;
    case kTexFormatBC4:
        return &DecodeBC4Block;
    case kTexFormatBC5:
        return &DecodeBC5Block;
    case kTexFormatBC7:
        return &DecodeBC7Block;
    default:
        return nullptr;
    }
}
} // namespace

void DecodeDXT1Block(const uint8_t* block, uint8_t* destination, int32_t pitchInPixels)
{
    DecodeColorPart(block, destination, pitchInPixels);
}

void DecodeDXT3Block(const uint8_t* block, uint8_t* destination, int32_t pitchInPixels)
{
    // The colours sit in the second half of the block and go first, since writing them also sets
    // alpha, which the loop below then replaces.
    DecodeColorPart(block + 8, destination, pitchInPixels);
    for (int i = 0; i < 16; ++i)
    {
        // Two pixels share a byte, the even one in the low nibble. Multiplying by 17 spreads 0..15
        // over 0..255: 8 becomes 136 and 15 becomes 255.
        const uint8_t nibble = (block[i / 2] >> (4 * (i & 1))) & 15;
        PixelAt(destination, pitchInPixels, i % 4, i / 4)[3] = static_cast<uint8_t>(nibble * 17);
    }
}

void DecodeDXT5Block(const uint8_t* block, uint8_t* destination, int32_t pitchInPixels)
{
    // Colour first: it writes all four channels, and would overwrite alpha if it ran second.
    DecodeColorPart(block + 8, destination, pitchInPixels);
    DecodeInterpolatedPart(block, destination, pitchInPixels, 3);
}

void DecodeBC4Block(const uint8_t* block, uint8_t* destination, int32_t pitchInPixels)
{
    // The interpolated part writes one channel only, so the four pixels (16 bytes) of each row are
    // cleared first; green, blue and alpha stay 0.
    for (int y = 0; y < kBlockPixels; ++y)
        std::memset(PixelAt(destination, pitchInPixels, 0, y), 0, 16);
    DecodeInterpolatedPart(block, destination, pitchInPixels, 0);
}

void DecodeBC5Block(const uint8_t* block, uint8_t* destination, int32_t pitchInPixels)
{
    for (int y = 0; y < kBlockPixels; ++y)
        std::memset(PixelAt(destination, pitchInPixels, 0, y), 0, 16);
    // Two independent 8-byte halves: the first fills red, the second green, over the cleared
    // pixels.
    DecodeInterpolatedPart(block, destination, pitchInPixels, 0);
    DecodeInterpolatedPart(block + 8, destination, pitchInPixels, 1);
}

int64_t GetDecompressionSourceSize(int32_t format, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Partial blocks count as whole ones: a 5x5 DXT1 image takes 2 * 2 * 8 = 32 bytes.
    return ((static_cast<int64_t>(width) + 3) / 4) * ((static_cast<int64_t>(height) + 3) / 4) *
           BlockBytesOf(format);
}

bool DecompressNativeTextureFormat(int32_t format, int32_t outputFormat, int32_t width, int32_t height,
                                   const uint8_t* source, int32_t destinationPitchInPixels, void* destination)
{
    const BlockDecoder decode = DecoderOf(format);
    const bool halfFloatBlocks = format == kTexFormatBC6H;
    // Tested before the sizes and pointers, so an undecodable format reports false even for an
    // empty image, while a decodable one with nothing to do reports true.
    if (decode == nullptr && !halfFloatBlocks)
        return false;
    if (width <= 0 || height <= 0 || source == nullptr || destination == nullptr)
        return true;
    const int blockBytes = BlockBytesOf(format);
    // Only the half-float blocks honour the output format; every other decoder writes RGBA32.
    int pixelBytes = 4;
    if (halfFloatBlocks && outputFormat == kTexFormatRGBAFloat)
        pixelBytes = 16;
    else if (halfFloatBlocks && outputFormat == kTexFormatRGBAHalf)
        pixelBytes = 8;
    const int64_t blocksAcross = (static_cast<int64_t>(width) + 3) / 4;
    const int64_t blocksDown = (static_cast<int64_t>(height) + 3) / 4;
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (int64_t by = 0; by < blocksDown; ++by)
        for (int64_t bx = 0; bx < blocksAcross; ++bx, source += blockBytes)
        {
            // The pitch and the column are in pixels, so pixelBytes scales both; it must agree
            // with the pixel size DecodeBC6HBlockTo writes for the same output format.
            uint8_t* blockOut = out + (by * 4 * destinationPitchInPixels + bx * 4) * pixelBytes;
            if (halfFloatBlocks)
                DecodeBC6HBlockTo(source, outputFormat, blockOut, destinationPitchInPixels);
            else
                decode(source, blockOut, destinationPitchInPixels);
        }
    return true;
}

void WarnDecompressingTextureFormat(int32_t format)
{
    // The number ranges do not overlap, so the order of the tests is free. A number outside them
    // leaves family null and is printed itself.
    const char* family = nullptr;
    if (format >= 10 && format <= 12)
        family = "DXT";
    else if (format >= 30 && format <= 33)
        family = "PVRTC";
    else if (format == 34)
        family = "ETC";
    else if (format == 35 || format == 36)
        family = "ATC";
    else if (format >= 41 && format <= 44)
        family = "EAC";
    else if (format >= 45 && format <= 47)
        family = "ETC2";
    else if (format >= 48 && format <= 59)
        family = "ASTC";
    else if (format == 28 || format == 29)
        family = "Crunch";
    else if (format == 26 || format == 27)
        family = "BC4/BC5";
    else if (format == 24 || format == 25)
        family = "BC6H/BC7";
    if (family != nullptr)
        PrintToConsole("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        PrintToConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n",
                       format);
}

bool NeedsCpuDecompression(int32_t format, const bool* supportsTextureFormat, int32_t formatCount)
{
    if (!IsCompressedTextureFormat(format))
        return false;
    // A missing table, or a format number beyond its end, counts as unsupported; the bound has to
    // be tested before the table is indexed.
    return supportsTextureFormat == nullptr || format >= formatCount || !supportsTextureFormat[format];
}
