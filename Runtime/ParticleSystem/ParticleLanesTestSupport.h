#pragma once
// Lane access for the particle value-type tests: 4-lane vectors to and from plain arrays.
#include "Runtime/Core/Math/Color.h"

#include <array>
#include <cstdint>
#include <emmintrin.h>

inline std::array<float, 4> FloatLanes(__m128 v)
{
    std::array<float, 4> lanes;
    _mm_storeu_ps(lanes.data(), v);
    return lanes;
}

inline std::array<uint32_t, 4> WordLanes(__m128i v)
{
    std::array<uint32_t, 4> lanes;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes.data()), v);
    return lanes;
}

inline ColorRGBA32 ColorLane0(__m128i v)
{
    return ColorRGBA32::FromUInt32(WordLanes(v)[0]);
}

inline __m128 Lanes(float a, float b, float c, float d)
{
    return _mm_setr_ps(a, b, c, d);
}

inline __m128 Broadcast(float v)
{
    return _mm_set1_ps(v);
}
