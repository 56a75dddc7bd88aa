#pragma once
// The software blitter: the pixel layout of a texture format number, the half-precision
// conversions its rows use, and the copy of one image into another. The layouts are the core's
// constant tables. The half tables are constant-initialized with their final values, so a static
// initializer never sees them empty; `InitHalfFloatTables` rewrites the same values for the
// start-up sequence. Everything here is header-inline except the blit itself, so the core's
// start-up and its tests read the tables without linking the texture code. Any thread.
#include "Runtime/Core/Init/StartupConstantTables.h"
#include "Runtime/Core/Math/HalfFloat.h"

#include <array>
#include <bit>
#include <cstdint>

inline constexpr int kHalfToFloatTableSize = 65536;

// Every format number without a layout of its own (0, negatives, 9-12, 21, 22, above 23 other
// than 1000) gets the layout of format 4.
inline const PixelFormatDesc* GetPixelFormatDesc(int32_t format)
{
    switch (format)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 23:
    case 1000:
        return &kPixelFormatDescs[FindPixelFormatDescIndex(format)].desc;
    default:
        return &kPixelFormatDescs[FindPixelFormatDescIndex(kDefaultPixelFormat)].desc;
    }
}

// Exact: every half value, denormals, infinities and NaN payloads included, is a float.
constexpr float HalfToFloatExact(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1f;
    const uint32_t mantissa = half & 0x3ff;
    if (exponent == 0)
    {
        const float magnitude = static_cast<float>(mantissa) * (1.0f / 16777216.0f); // 2^-24
        return std::bit_cast<float>(std::bit_cast<uint32_t>(magnitude) | sign);
    }
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

constexpr std::array<float, kHalfToFloatTableSize> MakeHalfToFloatTable()
{
    std::array<float, kHalfToFloatTableSize> table{};
    for (int half = 0; half < kHalfToFloatTableSize; ++half)
        table[half] = HalfToFloatExact(static_cast<uint16_t>(half));
    return table;
}

// One float per 16-bit half pattern.
inline constinit std::array<float, kHalfToFloatTableSize> g_HalfToFloatTable = MakeHalfToFloatTable();

inline constexpr int kHalfExponentTableSize = 512;

// Indexed by the float's top nine bits (sign and exponent byte): the half's sign and exponent
// for the float exponents that map to half exponents 1 to 29, 0 for the rest (the slow path of
// the rounding conversion, which also takes half exponent 30 so its carry can reach infinity).
constexpr uint16_t HalfExponentEntry(int index)
{
    const int e = index & 0xff;
    if (e < 113 || e > 141)
        return 0;
    const uint16_t entry = static_cast<uint16_t>((e - 112) << 10);
    return index >= 256 ? static_cast<uint16_t>(0x8000 | entry) : entry;
}

constexpr std::array<uint16_t, kHalfExponentTableSize> MakeHalfExponentTable()
{
    std::array<uint16_t, kHalfExponentTableSize> table{};
    for (int i = 0; i < kHalfExponentTableSize; ++i)
        table[i] = HalfExponentEntry(i);
    return table;
}

inline constinit std::array<uint16_t, kHalfExponentTableSize> g_HalfExponentTable = MakeHalfExponentTable();
inline constinit bool g_HalfTablesInitialised = false;

// Filled in place: a temporary copy of the table would put 256 KB on the caller's stack.
inline void InitHalfFloatTables()
{
    for (int half = 0; half < kHalfToFloatTableSize; ++half)
        g_HalfToFloatTable[half] = HalfToFloatExact(static_cast<uint16_t>(half));
    for (int i = 0; i < kHalfExponentTableSize; ++i)
        g_HalfExponentTable[i] = HalfExponentEntry(i);
    g_HalfTablesInitialised = true;
}

// Exact; the table and the direct computation give the same bits.
inline float HalfToFloat(uint16_t half)
{
    return g_HalfToFloatTable[half];
}

// Rounds half away from zero. Zero of either sign, and values too small for a denormal, give
// +0; values past the half range give infinity; a NaN stays a NaN.
inline uint16_t FloatToHalfRounded(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    if ((bits & 0x7fffffffu) == 0)
        return 0;
    uint32_t mantissa = bits & 0x7fffff;
    const uint16_t fast = g_HalfExponentTable[bits >> 23];
    if (fast != 0)
        return static_cast<uint16_t>(fast + ((mantissa + 0x1000) >> 13));

    const uint32_t exponentByte = (bits >> 23) & 0xff;
    int exponent = static_cast<int>(exponentByte) - 112;
    const uint32_t sign = (bits >> 16) & 0x8000;
    if (exponent <= 0)
    {
        if (exponent < -10)
            return 0;
        uint32_t m = (mantissa | 0x800000) >> (1 - exponent);
        if ((m & 0x1000) != 0)
            m += 0x2000;
        return static_cast<uint16_t>((m >> 13) | sign);
    }
    if (exponentByte == 0xff)
    {
        if (mantissa == 0)
            return static_cast<uint16_t>(sign | 0x7c00);
        const uint32_t payload = mantissa >> 13;
        return static_cast<uint16_t>(sign | 0x7c00 | payload | (payload == 0 ? 1u : 0u));
    }
    if ((mantissa & 0x1000) != 0)
    {
        mantissa += 0x2000;
        if ((mantissa & 0x800000) != 0)
        {
            mantissa = 0;
            ++exponent;
        }
    }
    if (exponent > 30)
        return static_cast<uint16_t>(sign | 0x7c00);
    return static_cast<uint16_t>((mantissa >> 13) | (static_cast<uint32_t>(exponent) << 10) | sign);
}

class ImageReference;

// Copies source into destination: mode 0 copies the overlapping lower-left rectangle, 1 scales
// with point sampling, 2 bilinearly. Nothing happens when either image is empty. Any thread.
void BlitImageInternal(const ImageReference& source, ImageReference& destination, int mode);
