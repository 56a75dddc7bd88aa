#pragma once
// Hash functions: the integer hash of the engine's integer-keyed maps and the published
// MurmurHash2A, MurmurHash3 (x86, 32-bit) and MurmurHash64A. Pure functions, any thread;
// byte input may be unaligned and is read little-endian; a negative length counts as 0.
#include <cstddef>
#include <cstdint>

namespace core::detail
{
// An empty asm the value passes through: the compiler cannot fold the constant of an xor step
// back behind its shift, which would make the two one chain again. Costs no instruction.
constexpr uint32_t KeepApart(uint32_t value)
{
    if (!__builtin_is_constant_evaluated())
        asm("" : "+r"(value));
    return value;
}
} // namespace core::detail

// Robert Jenkins' 32-bit integer hash:
//   h = h * 4097 + 0x7ED55D16;  h = h ^ 0xC761C23C ^ (h >> 19);  h = h * 33 + 0x165667B1;
//   h = (h + 0xD3A2646C) ^ (h << 9);  h = h * 9 + 0xFD7046C5;  h = h ^ 0xB55A4F09 ^ (h >> 16).
// Written so that its steps wait on each other less (the same result for every input): both
// sides of the fourth step are computed from the second step's result, and the constant of each
// xor step is applied beside its shift rather than after it. Hash-map lookups wait on this chain
// before their first load.
constexpr uint32_t JenkinsIntegerHash(uint32_t h)
{
    const uint32_t a = h + (h << 12) + 0x7ED55D16u;
    const uint32_t b = core::detail::KeepApart(a ^ 0xC761C23Cu) ^ (a >> 19);
    // c = b * 33 + 0x165667B1, then (c + 0xD3A2646C) ^ (c << 9).
    const uint32_t sum = b + (b << 5) + (0x165667B1u + 0xD3A2646Cu);
    const uint32_t shifted = (b << 14) + (b << 9) + (0x165667B1u << 9);
    const uint32_t e = (sum ^ shifted) * 9u + 0xFD7046C5u;
    return core::detail::KeepApart(e ^ 0xB55A4F09u) ^ (e >> 16);
}

uint32_t MurmurHash2A(const void* bytes, int length, uint32_t seed);
void MurmurHash3_x86_32(const void* bytes, int length, uint32_t seed, void* out);
uint64_t MurmurHash64A(const void* bytes, int length, uint64_t seed);
