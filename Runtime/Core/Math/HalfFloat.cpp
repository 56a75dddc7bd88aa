/*
 * Builds both float-to-half tables at compile time and copies them into the writable globals that
 * FloatToHalf reads.
 */
#include "Runtime/Core/Math/HalfFloat.h"

#include <cstddef>
#include <utility>

namespace
{
// Row is a template argument and E counts up from 0, so entry e holds Row(e).
template <typename T, T (*Row)(int), std::size_t... E>
constexpr std::array<T, sizeof...(E)> MakeTable(std::index_sequence<E...>)
{
    return {Row(static_cast<int>(E))...};
}

constexpr auto kShiftTable =
    MakeTable<uint8_t, FloatToHalfShift>(std::make_index_sequence<kFloatToHalfTableSize>());
constexpr auto kBaseTable =
    MakeTable<uint16_t, FloatToHalfBase>(std::make_index_sequence<kFloatToHalfTableSize>());
static_assert(kBaseTable[127] == 0x3c00 && kShiftTable[127] == 13);
static_assert(kBaseTable[255] == 0x7c00 && kShiftTable[255] == 13);
// Row 103 (2^-24) gives 0x0400 >> 10 = 1; in row 102 a shift of 24 clears all 23 mantissa bits.
static_assert(kBaseTable[127 - 24] == 0x0001 && kShiftTable[127 - 25] == 24);
} // namespace

// Constant-initialized: no static initializer can observe the tables empty.
constinit std::array<uint8_t, kFloatToHalfTableSize> g_FloatToHalfShift = kShiftTable;
constinit std::array<uint16_t, kFloatToHalfTableSize> g_FloatToHalfBase = kBaseTable;

void InitFloatToHalfTables()
{
    g_FloatToHalfShift = kShiftTable;
    g_FloatToHalfBase = kBaseTable;
}
