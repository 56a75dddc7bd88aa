/*
 * Turns pixel coordinates into byte addresses and converts between stored layouts and colours.
 * Single-pixel calls first wrap their coordinates into the image, while rectangle calls refuse
 * what lies outside. Uncompressed pixels then go through the unpack and pack switches; block
 * formats go through DecompressImageRegion, which decodes the blocks around the rectangle into a
 * temporary buffer that ReadDecodedRectangle copies from. That buffer lives for one call, and no
 * state is kept between calls.
 */
#include "Runtime/Textures/Formats/PixelAccess.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/Formats/Blitter.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureDecompression.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kReadFormatMessage = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, "
                                       "RGB24, Alpha8, RGBAFloat, RGBAHalf or one "
                                       "of supported compressed formats.";
// The tests compare this text word for word, so a new wording has to be changed there too.
const char* const kWriteFormatMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

// Scales for 4, 5 and 6-bit channels. The reciprocals are rounded, so a full channel may miss 1 by
// a tiny amount.
const float kInv15 = 1.0f / 15.0f;
const float kInv31 = 1.0f / 31.0f;
const float kInv63 = 1.0f / 63.0f;
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Maps a coordinate into 0 to n - 1. With n = 4, repeat turns -5 into 3 and 9 into 1, while clamp
// turns them into 0 and 3. An empty dimension gives 0 in both modes.
int32_t WrapCoordinate(int32_t c, int32_t n, int wrap)
{
    if (c >= 0 && c < n)
        return c;
    if (wrap != 0)
        return n < 1 || c < 0 ? 0 : n - 1;
    // Keeps the remainder below from dividing by zero.
    if (n == 0)
        return 0;
    const int32_t r = c % n;
    // C++ remainders take the sign of the dividend: -5 % 4 is -1, and adding n gives 3.
    return r < 0 ? r + n : r;
}

// Clamps to 0 to 1, then rounds half up: 0.5 at scale 255 is 127.5 + 0.5, so 128. The clamp also
// keeps a packed channel from spilling into its neighbour's bits.
uint32_t Round(float value, float scale)
{
    return static_cast<uint32_t>(std::clamp(value, 0.0f, 1.0f) * scale + 0.5f);
}

// The index counts channels, not bytes. Copying the bytes avoids any alignment demand on the pixel
// pointer.
float ReadFloat(const uint8_t* p, int index)
{
    float value;
    std::memcpy(&value, p + index * 4, 4);
    return value;
}

void WriteFloat(uint8_t* p, int index, float value)
{
    std::memcpy(p + index * 4, &value, 4);
}

float ReadHalf(const uint8_t* p, int index)
{
    uint16_t value;
    std::memcpy(&value, p + index * 2, 2);
    return HalfToFloat(value);
}

void WriteHalf(uint8_t* p, int index, float value)
{
    const uint16_t bits = FloatToHalf(value);
    std::memcpy(p + index * 2, &bits, 2);
}

// Narrower than UnpackPixelToColor: formats such as 2, 13 and 18 can be read one pixel at a time
// but are refused for rectangles. A format added here needs a case in that switch as well.
bool IsReadableRectFormat(int32_t format)
{
    switch (format)
    {
    case 1:
    case 3:
    case 4:
    case 5:
    case 7:
    case 14:
    case 17:
    case 20:
        return true;
    default:
        return false;
    }
}

// Differs from the readable set in both directions: 14 can be read but not written, while 15, 16,
// 18 and 19 can be written but not read. PackColorToPixel must handle each format listed.
bool IsWritableRectFormat(int32_t format)
{
    switch (format)
    {
    case 1:
    case 3:
    case 4:
    case 5:
    case 7:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
        return true;
    default:
        return false;
    }
}

// The rectangle rule in 64 bits, so a coordinate near the int limit cannot wrap.
bool CheckRectangle(int32_t width, int32_t height, int32_t x, int32_t y, int32_t blockWidth,
                    int32_t blockHeight)
{
    const int64_t right = static_cast<int64_t>(x) + blockWidth;
    const int64_t top = static_cast<int64_t>(y) + blockHeight;
    if (x >= 0 && y >= 0 && right >= 0 && top >= 0 && right <= width && top <= height)
        return true;
    // Each failing rule below overwrites the message, so one error is logged and it names the last
    // rule that failed, in the order x, y, right edge, top edge.
    char message[256] = "Texture rectangle is out of bounds";
    if (x < 0)
        std::snprintf(message, 255, "Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        std::snprintf(message, 255, "Texture rectangle is out of bounds (%d < 0)", y);
    if (right > width)
        std::snprintf(message, 255, "Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth,
                      width);
    if (top > height)
        std::snprintf(message, 255, "Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight,
                      height);
    ErrorString(message);
    return false;
}

// Values outside 0 to 1 are clipped, so a float channel of 1.5 becomes 255.
ColorRGBA32 ToBytes(const ColorRGBAf& c)
{
    return ColorRGBA32(static_cast<uint8_t>(Round(c.r, 255.0f)), static_cast<uint8_t>(Round(c.g, 255.0f)),
                       static_cast<uint8_t>(Round(c.b, 255.0f)), static_cast<uint8_t>(Round(c.a, 255.0f)));
}

// Moves 8-bit channels straight across without a trip through floats; formats without a case here
// are converted from UnpackPixelToColor's result.
ColorRGBA32 UnpackPixelToColor32(const uint8_t* p, int32_t format)
{
    switch (format)
    {
    case 1:
        return ColorRGBA32(255, 255, 255, p[0]);
    case 3:
        return ColorRGBA32(p[0], p[1], p[2], 255);
    case 4:
        return ColorRGBA32(p[0], p[1], p[2], p[3]);
    case 5:
        return ColorRGBA32(p[1], p[2], p[3], p[0]);
    case 14:
        return ColorRGBA32(p[2], p[1], p[0], p[3]);
    case 7:
    {
        const uint32_t v = p[0] | (p[1] << 8);
        const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        // Repeats the top bits in the low ones so the range is filled: 31 becomes 248 | 7 = 255,
        // and 16 becomes 128 | 4 = 132.
        return ColorRGBA32(static_cast<uint8_t>((r << 3) | (r >> 2)),
                           static_cast<uint8_t>((g << 2) | (g >> 4)),
                           static_cast<uint8_t>((b << 3) | (b >> 2)), 255);
    }
    default:
        return ToBytes(UnpackPixelToColor(p, format));
    }
}

// Reads the rectangle of a block-decodable image; false when its format has no decoder.
template <typename Out, typename Store>
bool ReadDecodedRectangle(const uint8_t* data, int32_t width, int32_t height, int32_t format, int32_t x,
                          int32_t y, int32_t blockWidth, int32_t blockHeight, Out* out, Store store)
{
    // Owns the decoded buffer and frees it on each way out of this function.
    DecodedImageRegion region;
    DecompressImageRegion(data, width, height, format, x, y, blockWidth, blockHeight, region);
    if (region.buffer == nullptr)
    {
        ErrorString(kReadFormatMessage);
        return false;
    }
    // Four floats or four bytes per decoded pixel, matching the output format picked in
    // DecompressImageRegion.
    const int pixelSize = region.isFloat ? 16 : 4;
    for (int32_t j = 0; j < blockHeight; ++j)
    {
        // The region starts at a block corner, not at the rectangle. For pixel (5, 6) the region
        // starts at (4, 4) and is 4 wide, so the row begins at pixel 2 * 4 + 1 = 9.
        const uint8_t* row =
            region.buffer +
            (static_cast<int64_t>(y - region.y0 + j) * region.regionWidth + (x - region.x0)) * pixelSize;
        for (int32_t i = 0; i < blockWidth; ++i, row += pixelSize)
            store(out[static_cast<int64_t>(j) * blockWidth + i], row, region.isFloat);
    }
    return true;
}

ColorRGBAf DecodedToFloat(const uint8_t* p, bool isFloat)
{
    if (isFloat)
        return ColorRGBAf(ReadFloat(p, 0), ReadFloat(p, 1), ReadFloat(p, 2), ReadFloat(p, 3));
    return ColorRGBAf(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
}
} // namespace

// Formats that are read through DecompressImageRegion. The single-pixel readers combine this with
// the general compressed check, so that only compressed formats not listed here are refused.
bool IsBlockDecodableFormat(int32_t format)
{
    switch (format)
    {
    case 10:
    case 11:
    case 12:
    case 24:
    case 25:
    case 26:
    case 27:
        return true;
    default:
        return false;
    }
}

// Reads one uncompressed pixel. Channels the format lacks come back as 1, both colour and alpha.
// Float and half values are passed on without clamping. Block formats have no case here and end in
// the error at the bottom.
ColorRGBAf UnpackPixelToColor(const uint8_t* p, int32_t format)
{
    switch (format)
    {
    case 1:
        return ColorRGBAf(1.0f, 1.0f, 1.0f, p[0] / 255.0f);
    case 2:
    case 13:
    {
        // The two bytes form a 16-bit value, low byte first. For 0x1234, format 2 gives alpha 1,
        // red 2, green 3, blue 4; format 13 gives red 1, green 2, blue 3, alpha 4, each out of 15.
        const uint32_t v = p[0] | (p[1] << 8);
        const auto field = [&](int shift) { return static_cast<float>((v >> shift) & 15) * kInv15; };
        return format == 2 ? ColorRGBAf(field(8), field(4), field(0), field(12))
                           : ColorRGBAf(field(12), field(8), field(4), field(0));
    }
    case 3:
        return ColorRGBAf(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f);
    case 8:
        return ColorRGBAf(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f);
    case 4:
        return ColorRGBAf(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
    case 5:
        return ColorRGBAf(p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f, p[0] / 255.0f);
    case 14:
        return ColorRGBAf(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f);
    case 6:
        // Alpha is the first float in this layout, so the colour channels start at index 1.
        return ColorRGBAf(ReadFloat(p, 1), ReadFloat(p, 2), ReadFloat(p, 3), ReadFloat(p, 0));
    case 7:
    {
        const uint32_t v = p[0] | (p[1] << 8);
        return ColorRGBAf(static_cast<float>(v >> 11) * kInv31, static_cast<float>((v >> 5) & 63) * kInv63,
                          static_cast<float>(v & 31) * kInv31, 1.0f);
    }
    case 15:
        return ColorRGBAf(ReadHalf(p, 0), 1.0f, 1.0f, 1.0f);
    case 16:
        return ColorRGBAf(ReadHalf(p, 0), ReadHalf(p, 1), 1.0f, 1.0f);
    case 17:
        return ColorRGBAf(ReadHalf(p, 0), ReadHalf(p, 1), ReadHalf(p, 2), ReadHalf(p, 3));
    case 18:
        return ColorRGBAf(ReadFloat(p, 0), 1.0f, 1.0f, 1.0f);
    case 19:
        return ColorRGBAf(ReadFloat(p, 0), ReadFloat(p, 1), 1.0f, 1.0f);
    case 20:
        return ColorRGBAf(ReadFloat(p, 0), ReadFloat(p, 1), ReadFloat(p, 2), ReadFloat(p, 3));
    case 23:
        return ColorRGBAf(ReadFloat(p, 0), ReadFloat(p, 1), ReadFloat(p, 2), 1.0f);
    default:
        ErrorString(kReadFormatMessage);
        return kWhite;
    }
}

// The inverse of UnpackPixelToColor. Integer formats clamp and round through Round, float and half
// formats store the value unclamped, and channels the format lacks are dropped. An unknown format
// logs an error and leaves the pixel alone.
void PackColorToPixel(uint8_t* p, const ColorRGBAf& c, int32_t format)
{
    switch (format)
    {
    case 1:
        p[0] = static_cast<uint8_t>(Round(c.a, 255.0f));
        return;
    case 2:
    case 13:
    {
        const uint32_t r = Round(c.r, 15.0f), g = Round(c.g, 15.0f), b = Round(c.b, 15.0f),
                       a = Round(c.a, 15.0f);
        const uint32_t v = format == 2 ? (a << 12 | r << 8 | g << 4 | b) : (r << 12 | g << 8 | b << 4 | a);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    case 3:
    case 4:
    case 5:
    case 8:
    case 14:
    case kTexFormatABGR32Image:
    {
        // These layouts differ only in where each channel sits, so the shifts come from the
        // format's descriptor. A zero mask marks an absent channel, which must be skipped so that
        // it sets no bits.
        const PixelFormatDesc& desc = *GetPixelFormatDesc(format);
        uint32_t v = 0;
        if (desc.red.mask != 0)
            v |= Round(c.r, 255.0f) << desc.red.shift;
        if (desc.green.mask != 0)
            v |= Round(c.g, 255.0f) << desc.green.shift;
        if (desc.blue.mask != 0)
            v |= Round(c.b, 255.0f) << desc.blue.shift;
        if (desc.alpha.mask != 0)
            v |= Round(c.a, 255.0f) << desc.alpha.shift;
        // Lowest byte first, so a channel with shift 16 lands in byte 2 on any host.
        for (uint32_t i = 0; i < desc.bytesPerPixel; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
        return;
    }
    case 7:
    {
        const uint32_t v = Round(c.r, 31.0f) << 11 | Round(c.g, 63.0f) << 5 | Round(c.b, 31.0f);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    case 6:
        WriteFloat(p, 0, c.a), WriteFloat(p, 1, c.r), WriteFloat(p, 2, c.g), WriteFloat(p, 3, c.b);
        return;
    case 18:
        WriteFloat(p, 0, c.r);
        return;
    case 19:
        WriteFloat(p, 0, c.r), WriteFloat(p, 1, c.g);
        return;
    case 20:
        WriteFloat(p, 0, c.r), WriteFloat(p, 1, c.g), WriteFloat(p, 2, c.b), WriteFloat(p, 3, c.a);
        return;
    case 23:
        WriteFloat(p, 0, c.r), WriteFloat(p, 1, c.g), WriteFloat(p, 2, c.b);
        return;
    case 15:
        WriteHalf(p, 0, c.r);
        return;
    case 16:
        WriteHalf(p, 0, c.r), WriteHalf(p, 1, c.g);
        return;
    case 17:
        WriteHalf(p, 0, c.r), WriteHalf(p, 1, c.g), WriteHalf(p, 2, c.b), WriteHalf(p, 3, c.a);
        return;
    default:
        ErrorString(kWriteFormatMessage);
        return;
    }
}

ColorRGBAf GetImagePixel(const uint8_t* data, int32_t width, int32_t height, int32_t format, int wrap,
                         int32_t x, int32_t y)
{
    // Wrapping comes before the format is looked at, so the block path below receives coordinates
    // that already lie inside a non-empty image.
    x = WrapCoordinate(x, width, wrap);
    y = WrapCoordinate(y, height, wrap);
    if (IsBlockDecodableFormat(format))
    {
        // Stays white if the rectangle read refuses, as it does for an empty image; that call has
        // then logged the error.
        ColorRGBAf color = kWhite;
        GetImagePixels(data, width, height, format, x, y, 1, 1, &color);
        return color;
    }
    // What is left here is compressed without a decoder, and has no per-pixel address to compute.
    if (IsCompressedTextureFormat(format) || IsETCAlign8Format(format))
    {
        ErrorString(kReadFormatMessage);
        return kWhite;
    }
    return UnpackPixelToColor(data + (static_cast<int64_t>(y) * width + x) * GetBytesPerPixel(format),
                              format);
}

ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int32_t width, int32_t height, int32_t format, int wrap,
                                 float u, float v)
{
    // Refused once up front; otherwise each of the four pixel reads below would log its own error.
    if ((IsCompressedTextureFormat(format) || IsETCAlign8Format(format)) && !IsBlockDecodableFormat(format))
    {
        ErrorString(kReadFormatMessage);
        return kWhite;
    }
    // No half-pixel shift: with width 4, u = 0.125 gives 0.5, halfway between pixels 0 and 1, and
    // u = 0 is exactly pixel 0.
    const float fxFull = u * static_cast<float>(width);
    const float fyFull = v * static_cast<float>(height);
    // Floor rather than truncation, so that -0.25 becomes pixel -1 with fraction 0.75 and the
    // blend stays continuous across 0.
    const float fix = std::floor(fxFull), fiy = std::floor(fyFull);
    const float fx = fxFull - fix, fy = fyFull - fiy;
    // Coordinates far outside any image are wrapped from a clamped integer.
    const int32_t ix = static_cast<int32_t>(std::clamp(fix, -1e9f, 1e9f));
    const int32_t iy = static_cast<int32_t>(std::clamp(fiy, -1e9f, 1e9f));
    ColorRGBAf c[4]; // c00, c10, c01, c11
    // When the 2 x 2 block lies inside the image, one region is decoded instead of one per pixel.
    // The rectangle's row order already matches c, so the body is empty. At the edges, or if that
    // read fails, the branch below reads and wraps each pixel on its own.
    if (IsBlockDecodableFormat(format) && ix >= 0 && iy >= 0 && ix + 1 < width && iy + 1 < height &&
        GetImagePixels(data, width, height, format, ix, iy, 2, 2, c))
    {
    }
    else
    {
        c[0] = GetImagePixel(data, width, height, format, wrap, ix, iy);
        c[1] = GetImagePixel(data, width, height, format, wrap, ix + 1, iy);
        c[2] = GetImagePixel(data, width, height, format, wrap, ix, iy + 1);
        c[3] = GetImagePixel(data, width, height, format, wrap, ix + 1, iy + 1);
    }
    // Blends along x in both rows, then between the rows along y.
    const auto mix = [&](float c00, float c10, float c01, float c11)
    { return (c00 * (1.0f - fx) + c10 * fx) * (1.0f - fy) + (c01 * (1.0f - fx) + c11 * fx) * fy; };
    return ColorRGBAf(mix(c[0].r, c[1].r, c[2].r, c[3].r), mix(c[0].g, c[1].g, c[2].g, c[3].g),
                      mix(c[0].b, c[1].b, c[2].b, c[3].b), mix(c[0].a, c[1].a, c[2].a, c[3].a));
}

void SetImagePixel(ImageReference& image, int32_t x, int32_t y, int wrap, const ColorRGBAf& color)
{
    // An image without data is skipped silently, with no error logged.
    if (image.GetImageData() == nullptr)
        return;
    x = WrapCoordinate(x, image.GetWidth(), wrap);
    y = WrapCoordinate(y, image.GetHeight(), wrap);
    // The address comes from the image's own row pointer, not from width times pixel size as in
    // the rectangle calls. A format that cannot be packed logs its error in PackColorToPixel.
    PackColorToPixel(image.GetRowPtr(y) + static_cast<int64_t>(x) * image.GetPixelSize(), color,
                     image.GetFormat());
}

bool GetImagePixels(const uint8_t* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y,
                    int32_t blockWidth, int32_t blockHeight, ColorRGBAf* out)
{
    // Sizes are checked first, then bounds, then the format, and the first failure returns, so a
    // refused call logs one error.
    if (blockWidth < 1 || blockHeight < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    if (IsBlockDecodableFormat(format))
        return ReadDecodedRectangle(data, width, height, format, x, y, blockWidth, blockHeight, out,
                                    [](ColorRGBAf& o, const uint8_t* p, bool isFloat)
                                    { o = DecodedToFloat(p, isFloat); });
    if (!IsReadableRectFormat(format))
    {
        ErrorString(kReadFormatMessage);
        return false;
    }
    const int size = GetBytesPerPixel(format);
    for (int32_t j = 0; j < blockHeight; ++j)
    {
        // Computed in 64 bits, since y * width * size can exceed 32 bits in a large image.
        const uint8_t* row = data + (static_cast<int64_t>(y + j) * width + x) * size;
        for (int32_t i = 0; i < blockWidth; ++i, row += size)
            out[static_cast<int64_t>(j) * blockWidth + i] = UnpackPixelToColor(row, format);
    }
    return true;
}

bool GetImagePixels32(const uint8_t* data, int32_t width, int32_t height, int32_t format, int32_t x,
                      int32_t y, int32_t blockWidth, int32_t blockHeight, ColorRGBA32* out)
{
    if (blockWidth < 1 || blockHeight < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    if (IsBlockDecodableFormat(format))
        return ReadDecodedRectangle(data, width, height, format, x, y, blockWidth, blockHeight, out,
                                    [](ColorRGBA32& o, const uint8_t* p, bool isFloat) {
                                        // Float regions are clipped to 0 to 1 on their way to
                                        // bytes; byte regions are copied unchanged.
                                        o = isFloat ? ToBytes(DecodedToFloat(p, true))
                                                    : ColorRGBA32(p[0], p[1], p[2], p[3]);
                                    });
    if (!IsReadableRectFormat(format))
    {
        ErrorString(kReadFormatMessage);
        return false;
    }
    const int size = GetBytesPerPixel(format);
    // RGBA32 rows are already the output's bytes: copied whole (one block for whole rows).
    if (format == kTexFormatRGBA32)
    {
        // Full-width rows lie next to each other in both the source and the output, so one copy
        // covers them. Narrower rectangles must skip the rest of each source row.
        if (x == 0 && blockWidth == width)
            std::memcpy(out, data + static_cast<int64_t>(y) * width * 4, static_cast<size_t>(blockWidth) * blockHeight * 4);
        else
            for (int32_t j = 0; j < blockHeight; ++j)
                std::memcpy(out + static_cast<int64_t>(j) * blockWidth,
                            data + (static_cast<int64_t>(y + j) * width + x) * 4, static_cast<size_t>(blockWidth) * 4);
        return true;
    }
    for (int32_t j = 0; j < blockHeight; ++j)
    {
        const uint8_t* row = data + (static_cast<int64_t>(y + j) * width + x) * size;
        for (int32_t i = 0; i < blockWidth; ++i, row += size)
            out[static_cast<int64_t>(j) * blockWidth + i] = UnpackPixelToColor32(row, format);
    }
    return true;
}

bool SetImagePixels(uint8_t* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y,
                    int32_t blockWidth, int32_t blockHeight, int64_t arrayLength, const ColorRGBAf* colors)
{
    // Unlike the reads, the format is tested before the sizes. Each check stands ahead of the
    // first write, so a refused call leaves the image as it was.
    if (IsCompressedTextureFormat(format) || IsETCAlign8Format(format))
    {
        ErrorString(kWriteFormatMessage);
        return false;
    }
    if (blockWidth < 1 || blockHeight < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // The product is taken in 64 bits and refused above the 32-bit limit, however long the array
    // is. An array longer than needed is accepted and its tail ignored.
    const int64_t count = static_cast<int64_t>(blockWidth) * blockHeight;
    if (count > INT32_MAX || arrayLength < count)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    const int64_t right = static_cast<int64_t>(x) + blockWidth;
    const int64_t top = static_cast<int64_t>(y) + blockHeight;
    if (!(x >= 0 && y >= 0 && right <= width && top <= height))
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    // Catches uncompressed formats that have a layout but are not accepted for rectangle writes.
    if (!IsWritableRectFormat(format))
    {
        ErrorString(kWriteFormatMessage);
        return false;
    }
    const int size = GetBytesPerPixel(format);
    for (int32_t j = 0; j < blockHeight; ++j)
    {
        uint8_t* row = data + (static_cast<int64_t>(y + j) * width + x) * size;
        for (int32_t i = 0; i < blockWidth; ++i, row += size)
            PackColorToPixel(row, colors[static_cast<int64_t>(j) * blockWidth + i], format);
    }
    return true;
}

DecodedImageRegion::~DecodedImageRegion()
{
    // The label must match the one DecompressImageRegion allocates with. A region that was not
    // filled has nothing to free.
    if (buffer != nullptr)
        FreeWithLabel(buffer, kMemTempAlloc);
}

// Decodes the whole blocks that touch the rectangle. The region must come in empty, because its
// buffer pointer is overwritten without being freed; on return it owns the new buffer.
void DecompressImageRegion(const uint8_t* data, int32_t width, int32_t height, int32_t format, int32_t x,
                           int32_t y, int32_t blockWidth, int32_t blockHeight, DecodedImageRegion& region)
{
    (void)height;
    // BC6H holds values above 1, which bytes could not keep.
    const bool isFloat = format == kTexFormatBC6H;
    const int32_t outputFormat = isFloat ? kTexFormatRGBAFloat : kTexFormatRGBA32;
    // Clearing the low two bits rounds down to a block corner: 5 becomes 4.
    const int32_t x0 = x & ~3;
    const int32_t y0 = y & ~3;
    // Rounds the far edge up to a block. For x = 3 and width 2, x0 is 0 and 5 rounds up to 8, so
    // two blocks; for x = 5 and width 1 it is 4, one block.
    const int64_t regionWidth = ((static_cast<int64_t>(x) + blockWidth - x0) + 3) & ~int64_t(3);
    const int64_t regionHeight = ((static_cast<int64_t>(y) + blockHeight - y0) + 3) & ~int64_t(3);
    const int64_t bytes = ComputeTextureSize(static_cast<int32_t>(regionWidth),
                                             static_cast<int32_t>(regionHeight), outputFormat);
    // Leaves before allocating, so the null buffer tells the caller that nothing was decoded.
    if (bytes <= 0 || GetDecompressionSourceSize(format, 4, 4) == 0)
        return;
    uint8_t* buffer = static_cast<uint8_t*>(AllocateWithLabel(static_cast<size_t>(bytes), kMemTempAlloc,
                                                              kDefaultMemoryAlignment, __FILE__, __LINE__));
    const int pixelSize = isFloat ? 16 : 4;
    // An image narrower than a block still stores one whole block per row.
    const int32_t rowWidth = std::max(width, 4);
    // One row of blocks at a time, because the region's blocks are contiguous only within such a
    // row.
    for (int64_t r = y0; r < y0 + regionHeight; r += 4)
    {
        // Skips the full-width block rows above, then the blocks to the left. For a DXT5 image 8
        // wide with the region at (4, 4), that is 32 + 16 = 48 bytes, the fourth block.
        const uint8_t* blocks = data + ComputeTextureSize(rowWidth, static_cast<int32_t>(r), format) +
                                ComputeTextureSize(x0, 4, format);
        uint8_t* out = buffer + (r - y0) * regionWidth * pixelSize;
        DecompressNativeTextureFormat(format, outputFormat, static_cast<int32_t>(regionWidth), 4, blocks,
                                      static_cast<int32_t>(regionWidth), out);
    }
    region.buffer = buffer;
    region.x0 = x0;
    region.y0 = y0;
    region.regionWidth = static_cast<int32_t>(regionWidth);
    region.regionHeight = static_cast<int32_t>(regionHeight);
    region.isFloat = isFloat;
}
