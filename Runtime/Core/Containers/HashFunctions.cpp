/*
 * Computes three Murmur hashes over a byte range without keeping any state. Each one consumes
 * whole 4- or 8-byte blocks, folds in the bytes left over and ends with shifts and multiplies that
 * spread the last input across the result. The constants and the order of steps define the output,
 * so changing either changes every hash value.
 */
#include "Runtime/Core/Containers/HashFunctions.h"

#include <cstring>

namespace
{
// Copying through memcpy allows any address; a cast pointer would need an aligned one.
inline uint32_t Read32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
inline uint64_t Read64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
// r must stay within 1 to 31, since a shift by 32 is undefined; the callers pass 13 and 15.
inline uint32_t Rotl32(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}
} // namespace

uint32_t MurmurHash2A(const void* bytes, int length, uint32_t seed)
{
    constexpr uint32_t m = 0x5BD1E995u;
    constexpr int r = 24;
    const auto mix = [](uint32_t& h, uint32_t k)
    {
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
    };

    if (length < 0)
        length = 0;
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    // Saved before the loop, which counts length down to the 0-3 leftover bytes.
    const uint32_t totalLength = static_cast<uint32_t>(length);
    uint32_t h = seed;
    while (length >= 4)
    {
        mix(h, Read32(data));
        data += 4;
        length -= 4;
    }
    uint32_t tail = 0;
    switch (length)
    {
    case 3:
        tail ^= uint32_t(data[2]) << 16;
        [[fallthrough]];
    case 2:
        tail ^= uint32_t(data[1]) << 8;
        [[fallthrough]];
    case 1:
        tail ^= data[0];
    }
    // Runs even with no bytes left over, when tail is 0; skipping it then would change the hash.
    mix(h, tail);
    mix(h, totalLength);
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

void MurmurHash3_x86_32(const void* bytes, int length, uint32_t seed, void* out)
{
    constexpr uint32_t c1 = 0xCC9E2D51u;
    constexpr uint32_t c2 = 0x1B873593u;
    // Without this, -3 & 3 would be 1 and the switch below would read a tail byte.
    if (length < 0)
        length = 0;
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    const int blocks = length / 4;
    uint32_t h = seed;
    for (int i = 0; i < blocks; ++i)
    {
        uint32_t k = Read32(data + i * 4);
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5u + 0xE6546B64u;
    }
    const unsigned char* tail = data + blocks * 4;
    uint32_t k = 0;
    switch (length & 3)
    {
    // The cases fall through to gather the bytes: 01 02 03 gives k = 0x030201.
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
    }
    // Zero tail bytes leave h unchanged, so only the length separates inputs such as {0} and {0,
    // 0}.
    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    // The caller provides at least 4 bytes at out, with no alignment needed.
    std::memcpy(out, &h, sizeof(h));
}

uint64_t MurmurHash64A(const void* bytes, int length, uint64_t seed)
{
    constexpr uint64_t m = 0xC6A4A7935BD1E995ull;
    constexpr int r = 47;
    if (length < 0)
        length = 0;
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    // The length enters at the start here, so it must be clamped first.
    uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);
    const int blocks = length / 8;
    for (int i = 0; i < blocks; ++i)
    {
        uint64_t k = Read64(data + i * 8);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    const unsigned char* tail = data + blocks * 8;
    switch (length & 7)
    {
    case 7:
        h ^= uint64_t(tail[6]) << 48;
        [[fallthrough]];
    case 6:
        h ^= uint64_t(tail[5]) << 40;
        [[fallthrough]];
    case 5:
        h ^= uint64_t(tail[4]) << 32;
        [[fallthrough]];
    case 4:
        h ^= uint64_t(tail[3]) << 24;
        [[fallthrough]];
    case 3:
        h ^= uint64_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= uint64_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= uint64_t(tail[0]);
        // Reached once for every leftover of 1 to 7 bytes, and not at all when the length is a
        // multiple of 8.
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}
