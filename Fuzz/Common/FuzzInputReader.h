#pragma once
// Plain values taken one after another from a fuzz input; past its end they read as zero bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct FuzzInputReader
{
    const uint8_t* at;
    const uint8_t* end;
    template <typename T>
    T Next()
    {
        T value{};
        const size_t n = std::min<size_t>(sizeof(T), size_t(end - at));
        std::memcpy(&value, at, n);
        at += n;
        return value;
    }
};
