#pragma once
// The 32-bit string hash used as a cache key for by-name comparisons: FNV-1a over the bytes
// (each byte sign-extended before the exclusive-or), then a final mix. Equal strings always give
// equal hashes; unequal strings may collide, so callers compare the bytes on a match. Pure, any
// thread.
#include <cstddef>
#include <cstdint>

constexpr uint32_t HashString32(const char* text, size_t length)
{
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i)
    {
        h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
        h *= 16777619u;
    }
    h *= 8193u;
    h ^= h >> 7;
    h *= 9u;
    h ^= h >> 17;
    h *= 33u;
    return h;
}

constexpr uint32_t HashString32(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return HashString32(text, length);
}
