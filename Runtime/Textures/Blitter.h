#pragma once
// What the core reads of the software blitter until the textures subsystem exists: the pixel
// layout of a texture format number, and the blitter's 65,536-entry half-to-float table. The
// layouts are the core's constant tables. The half table is constant-initialized with its final
// values, so a static initializer never sees it empty; `InitHalfFloatTables` rewrites the same
// values for the start-up sequence. Any thread may read both.
#include "Runtime/Core/Init/StartupConstantTables.h"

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

// Filled in place: a temporary copy of the table would put 256 KB on the caller's stack.
inline void InitHalfFloatTables()
{
    for (int half = 0; half < kHalfToFloatTableSize; ++half)
        g_HalfToFloatTable[half] = HalfToFloatExact(static_cast<uint16_t>(half));
}
