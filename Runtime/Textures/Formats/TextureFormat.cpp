/*
 * Answers questions about a texture format number from range checks, two constant tables and
 * switches, without any mutable state. ComputeTextureSize is the centre of the size arithmetic:
 * the mip functions derive the sides of a level and call it, and it falls back to GetBytesPerPixel
 * for formats without a block rule. The family tests and block queries are independent of it, so a
 * new format number has to be entered in each place that applies to it.
 */
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <array>

namespace
{
constexpr int kBytesPerPixelTableSize = 62;
// Indexed by format number. The entries not listed are zero-initialized, so a format added past 23
// reads 0 until it gets a value here.
constexpr std::array<int32_t, kBytesPerPixelTableSize> kBytesPerPixel = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, 4, 2, 4, 8, 4, 8, 16, 2, 0, 12,
    // 24..61: block-compressed, no per-pixel size
};

// Both ends are included.
constexpr bool InRange(int32_t value, int32_t first, int32_t last)
{
    return value >= first && value <= last;
}

// The block footprint of the ASTC formats above 4x4, 0 for every other format.
constexpr int32_t ASTCFootprint(int32_t format)
{
    switch (format)
    {
    case kTexFormatASTC_RGB_5x5:
    case kTexFormatASTC_RGBA_5x5:
        return 5;
    case kTexFormatASTC_RGB_6x6:
    case kTexFormatASTC_RGBA_6x6:
        return 6;
    case kTexFormatASTC_RGB_8x8:
    case kTexFormatASTC_RGBA_8x8:
        return 8;
    case kTexFormatASTC_RGB_10x10:
    case kTexFormatASTC_RGBA_10x10:
        return 10;
    case kTexFormatASTC_RGB_12x12:
    case kTexFormatASTC_RGBA_12x12:
        return 12;
    default:
        return 0;
    }
}
} // namespace

// Formats 60 and 61 answer false here although they have no per-pixel size; IsETCAlign8Format
// recognizes them.
bool IsCompressedTextureFormat(int32_t format)
{
    return InRange(format, 10, 12) || InRange(format, 24, 36) || InRange(format, 41, 59);
}

// The gap 37 to 40 and the value 0 are not valid formats.
bool IsValidTextureFormat(int32_t format)
{
    return InRange(format, 1, 36) || InRange(format, 41, 61);
}

bool HasAlphaTextureFormat(int32_t format)
{
    // The lambda runs at compile time and turns the list of numbers into a lookup table.
    static constexpr std::array<bool, kBytesPerPixelTableSize> kHasAlpha = []
    {
        std::array<bool, kBytesPerPixelTableSize> table{};
        for (int f : {1,  2,  4,  5,  6,  9,  11, 12, 13, 14, 17, 20, 25,
                      29, 31, 33, 36, 46, 47, 54, 55, 56, 57, 58, 59, 61})
            table[f] = true;
        return table;
    }();
    // The range check must come first: it short-circuits, so a negative or too large number never
    // indexes the table.
    return InRange(format, 0, kBytesPerPixelTableSize - 1) && kHasAlpha[format];
}

bool IsHalfTextureFormat(int32_t format)
{
    return InRange(format, 15, 17);
}

bool IsFloatTextureFormat(int32_t format)
{
    return format == 6 || format == 18 || format == 19 || format == 20 || format == 23;
}

// Joins the half and float formats and adds BC6H (24), which neither IsHalfTextureFormat nor
// IsFloatTextureFormat reports.
bool IsHDRTextureFormat(int32_t format)
{
    return format == 6 || InRange(format, 15, 20) || format == 23 || format == 24;
}

bool IsBC4BC5Format(int32_t format)
{
    return format == kTexFormatBC4 || format == kTexFormatBC5;
}

bool IsBC6HBC7Format(int32_t format)
{
    return format == kTexFormatBC6H || format == kTexFormatBC7;
}

bool IsCrunchFormat(int32_t format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
}

bool IsATCFormat(int32_t format)
{
    return format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8;
}

bool IsETCAlign8Format(int32_t format)
{
    return format == kTexFormatETC_RGB4_Align8 || format == kTexFormatETC_RGBA8_Align8;
}

bool IsDepthRTFormat(int32_t renderTextureFormat)
{
    return renderTextureFormat == kRTFormatDepth || renderTextureFormat == kRTFormatShadowMap;
}

int32_t GetBytesPerPixel(int32_t format)
{
    return InRange(format, 0, kBytesPerPixelTableSize - 1) ? kBytesPerPixel[format] : 0;
}

int64_t GetRowBytesFromWidthAndFormat(int32_t width, int32_t format)
{
    // Widening before the multiplication keeps the product from overflowing 32 bits. A negative
    // width is not rejected and gives a negative result.
    return static_cast<int64_t>(width) * GetBytesPerPixel(format);
}

int32_t GetTextureFormatPaddingBytes(int32_t format)
{
    return IsCompressedTextureFormat(format) ? 0 : GetBytesPerPixel(format);
}

// Not a general footprint query: PVRTC, ASTC and formats 60 and 61 answer 1, and
// ComputeTextureSize does not use it.
int32_t GetTextureFormatBlockSize(int32_t format)
{
    if (InRange(format, 10, 12) || InRange(format, 24, 29) || InRange(format, 34, 36) ||
        InRange(format, 41, 47))
        return 4;
    return 1;
}

// Differs from GetTextureFormatBlockSize in places: PVRTC and formats 60 and 61 have an alignment
// above 1, while the crunched formats 28 and 29 answer 1 here and 4 there.
int32_t GetTextureFormatBlockAlignment(int32_t format)
{
    if (format == 30 || format == 31)
        return 16;
    if (format == 32 || format == 33 || format == 60 || format == 61)
        return 8;
    if (format == 34 || InRange(format, 41, 47) || format == 35 || format == 36 || InRange(format, 10, 12) ||
        format == 26 || format == 27 || format == 24 || format == 25)
        return 4;
    return 1;
}

int64_t ComputeTextureSize(int32_t width, int32_t height, int32_t format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t w = width;
    const int64_t h = height;
    // Partial blocks count as whole ones: 5 x 3 is 2 x 1 blocks, or 16 bytes at 8 bytes a block.
    const int64_t blocks4x4 = ((w + 3) >> 2) * ((h + 3) >> 2);
    switch (format)
    {
    case 10:
    case 26:
    case 35:
        return blocks4x4 * 8;
    case 11:
    case 12:
    case 24:
    case 25:
    case 27:
    case 36:
    case 48:
    case 54:
        return blocks4x4 * 16;
    case 21:
        return w * h * 2;
    case 30:
    case 31:
        // Two bits per pixel with sides of at least 16 x 8, so a 1 x 1 level still takes 16 * 8 *
        // 2 / 8 = 32 bytes.
        return (std::max<int64_t>(w, 16) * std::max<int64_t>(h, 8) * 2 + 7) >> 3;
    case 32:
    case 33:
        return (std::max<int64_t>(w, 8) * std::max<int64_t>(h, 8) * 4 + 7) >> 3;
    case 34:
    case 41:
    case 42:
    case 45:
    case 46:
    case 60:
        // Clamped to 4 but not rounded to a multiple of 4: 6x6 is 18 bytes.
        return (std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) * 4 + 7) >> 3;
    case 43:
    case 44:
    case 47:
    case 61:
        // One byte per pixel with the same clamp to 4 and no rounding: 6 x 6 is 36 bytes.
        return std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4);
    default:
        break;
    }
    // An ASTC block is 16 bytes whatever its footprint. A 13 x 13 image in 12x12 blocks needs 2 x
    // 2 of them, 64 bytes. The 4x4 formats were handled in the switch.
    if (const int64_t n = ASTCFootprint(format); n != 0)
        return ((w + n - 1) / n) * ((h + n - 1) / n) * 16;
    // Formats with a table entry of 0, the crunched ones among them, come out as 0 bytes.
    return w * GetBytesPerPixel(format) * h;
}

// The count is the highest set bit of the largest side plus one: 300 has bit 8 set, giving 9
// levels (300, 150, 75, 37, 18, 9, 4, 2, 1). Three zero sides give 0. A negative side becomes a
// large unsigned value and gives 32.
int32_t CalculateMipMapCount3D(int32_t width, int32_t height, int32_t depth)
{
    // Highest set bit of the last nibble; -1 for 0.
    static constexpr int8_t kHighestBit[16] = {-1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
    const auto highestBit = [](uint32_t v)
    {
        int result = 0;
        if (v & 0xFFFF0000u)
        {
            v >>= 16;
            result += 16;
        }
        if (v & 0xFF00u)
        {
            v >>= 8;
            result += 8;
        }
        if (v & 0xF0u)
        {
            v >>= 4;
            result += 4;
        }
        // By now v is below 16, so the index is in range. It is 0 only when the input was 0, since
        // each shift keeps the set bits it tested for.
        return kHighestBit[v] < 0 ? -1 : result + kHighestBit[v];
    };
    const int top =
        std::max({highestBit(static_cast<uint32_t>(width)), highestBit(static_cast<uint32_t>(height)),
                  highestBit(static_cast<uint32_t>(depth))});
    return top + 1;
}

int64_t ComputeMipChainOffset(int32_t width, int32_t height, int32_t format, int32_t levels)
{
    // Negative sides (read from a file) size nothing, as a zero side does.
    if (width <= 0 || height <= 0 || levels < 1)
        return 0;
    // From level 31 on every level is 1 x 1: a level count read from a file never loops long.
    constexpr int32_t kShiftLimit = 31;
    int64_t total = 0;
    // The limit also keeps the shift below 32, the width of the type, where it would be undefined.
    // Three levels of 8 x 8 RGBA32 add up to 256 + 64 + 16 = 336.
    for (int32_t i = 0; i < std::min(levels, kShiftLimit); ++i)
        total += ComputeTextureSize(std::max(width >> i, 1), std::max(height >> i, 1), format);
    if (levels > kShiftLimit)
        total += static_cast<int64_t>(levels - kShiftLimit) * ComputeTextureSize(1, 1, format);
    return total;
}

// Covers the full chain down to 1 x 1. Small block-compressed levels still take a whole block: 8 x
// 8 DXT1 is 32 + 8 + 8 + 8 = 56 bytes.
int64_t ComputeTextureSizeWithMips(int32_t width, int32_t height, int32_t format)
{
    return ComputeMipChainOffset(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

int64_t ComputeMipLevelSize(int32_t width, int32_t height, int32_t format, int32_t level)
{
    // A negative level counts as level 0. The sides are raised to at least 1, so unlike in
    // ComputeMipChainOffset a zero or negative side is sized as 1, not as nothing.
    const int32_t w = level < 31 ? std::max(width >> std::max(level, 0), 1) : 1;
    const int32_t h = level < 31 ? std::max(height >> std::max(level, 0), 1) : 1;
    return ComputeTextureSize(w, h, format);
}

int64_t AdvanceMipLevel(int32_t format, int32_t& width, int32_t& height)
{
    // The size must be taken before the sides change. For 5 x 3 RGB24 it is 45 and the sides
    // become 2 x 1. At 1 x 1 they stay put, so the caller has to count the levels itself.
    const int64_t size = ComputeTextureSize(width, height, format);
    width = std::max(width / 2, 1);
    height = std::max(height / 2, 1);
    return size;
}
