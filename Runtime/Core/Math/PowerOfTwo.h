#pragma once
// Powers of two of 32-bit values, taken as unsigned.
#include <cstdint>

// The smallest power of two not below v; 0 for 0 and for values above 2^31.
inline constexpr uint32_t NextPowerOfTwo(uint32_t v)
{
    v -= 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}

// The nearer of the powers of two around v; a tie goes to the larger.
inline constexpr uint32_t ClosestPowerOfTwo(uint32_t v)
{
    const uint32_t next = NextPowerOfTwo(v);
    const uint32_t previous = next / 2;
    return v - previous < next - v ? previous : next;
}

// True for 0 as well.
inline constexpr bool IsPowerOfTwo(uint32_t v)
{
    return (v & (v - 1)) == 0;
}
