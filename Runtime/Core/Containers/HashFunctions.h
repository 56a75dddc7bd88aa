#pragma once
// Hash functions: the integer hash of the engine's integer-keyed maps and the published
// MurmurHash2A, MurmurHash3 (x86, 32-bit) and MurmurHash64A. Pure functions, any thread;
// byte input may be unaligned and is read little-endian; a negative length counts as 0.
#include <cstddef>
#include <cstdint>

// Robert Jenkins' 32-bit integer hash.
constexpr uint32_t JenkinsIntegerHash(uint32_t h)
{
    h = h * 4097u + 0x7ED55D16u;
    h = h ^ 0xC761C23Cu ^ (h >> 19);
    h = h * 33u + 0x165667B1u;
    h = (h + 0xD3A2646Cu) ^ (h << 9);
    h = h * 9u + 0xFD7046C5u;
    h = h ^ 0xB55A4F09u ^ (h >> 16);
    return h;
}

uint32_t MurmurHash2A(const void* bytes, int length, uint32_t seed);
void MurmurHash3_x86_32(const void* bytes, int length, uint32_t seed, void* out);
uint64_t MurmurHash64A(const void* bytes, int length, uint64_t seed);
