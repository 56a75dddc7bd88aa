#pragma once
// Float-to-half conversion through two tables indexed by the float's biased exponent. The
// conversion truncates, produces denormals for small values and infinity for large ones, and
// keeps infinity or NaN for exponent 255 (a NaN whose payload would truncate away keeps its
// lowest mantissa bit, so it never turns into infinity). The tables are constant-initialized, so conversions
// made by other static initializers already see final values; `InitFloatToHalfTables` rewrites
// the same values and exists for the start-up sequence. Reads are safe from any thread.
#include <array>
#include <bit>
#include <cstdint>

inline constexpr int kFloatToHalfTableSize = 256;

// The table row for biased float exponent e (0..255).
constexpr uint8_t FloatToHalfShift(int e)
{
    const int i = e - 127;
    if (i < -24)
        return 24;
    if (i < -14)
        return static_cast<uint8_t>(-i - 1);
    if (i <= 15)
        return 13;
    if (i < 128)
        return 24;
    return 13;
}

constexpr uint16_t FloatToHalfBase(int e)
{
    const int i = e - 127;
    if (i < -24)
        return 0;
    if (i < -14)
        return static_cast<uint16_t>(0x0400 >> (-i - 14));
    if (i <= 15)
        return static_cast<uint16_t>((i + 15) << 10);
    return 0x7c00;
}

extern std::array<uint8_t, kFloatToHalfTableSize> g_FloatToHalfShift;
extern std::array<uint16_t, kFloatToHalfTableSize> g_FloatToHalfBase;

void InitFloatToHalfTables();

inline uint16_t FloatToHalf(float value)
{
    const uint32_t f = std::bit_cast<uint32_t>(value);
    const uint32_t e = (f >> 23) & 0xff;
    const uint32_t mantissa = f & 0x7fffff;
    const uint32_t nanBit = (e == 0xff && mantissa != 0 && (mantissa >> 13) == 0) ? 1u : 0u;
    return static_cast<uint16_t>((mantissa >> g_FloatToHalfShift[e]) | g_FloatToHalfBase[e] |
                                 ((f >> 16) & 0x8000) | nanBit);
}
