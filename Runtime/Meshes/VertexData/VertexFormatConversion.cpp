#include "Runtime/Meshes/VertexData/VertexFormatConversion.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/HalfFloat.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
// Exact, and without a branch per value so the loops stay tight: a subnormal half is rebuilt as
// the float 1.m x 2^-14 minus 2^-14, which is exact in single precision.
inline float HalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t m = uint32_t(h & 0x7FFFu) << 13;
    const uint32_t exponent = m & 0x0F800000u;
    const float subnormal = std::bit_cast<float>(m + 0x38800000u) - 6.103515625e-05f;
    const uint32_t special = m + (exponent == 0x0F800000u ? 0x70000000u : 0x38000000u);
    const uint32_t magnitude = exponent == 0 ? std::bit_cast<uint32_t>(subnormal) : special;
    return std::bit_cast<float>((m == 0 ? 0u : magnitude) | sign);
}

// A NaN becomes 0: converting it to an integer would be undefined.
inline float Clamp(float x, float low, float high)
{
    return x >= low ? (x <= high ? x : high) : (x < low ? low : 0.0f);
}

// One rule per supported pair: the stored component types and the per-component conversion.
struct HalfToFloatRule
{
    using Source = uint16_t;
    using Dest = float;
    static float Convert(uint16_t h) { return HalfToFloat(h); }
};
struct ColorToFloatRule
{
    using Source = uint8_t;
    using Dest = float;
    static float Convert(uint8_t c) { return static_cast<float>(double(c) / 255.0); }
};
struct ByteToFloatRule
{
    using Source = int8_t;
    using Dest = float;
    static float Convert(int8_t b) { return static_cast<float>(double(b) * 0.007874015718698502); }
};
struct FloatToHalfRule
{
    using Source = float;
    using Dest = uint16_t;
    static uint16_t Convert(float x) { return FloatToHalf(x); }
};
struct FloatToColorRule
{
    using Source = float;
    using Dest = uint8_t;
    static uint8_t Convert(float x)
    {
        const float y = static_cast<float>(double(Clamp(x, 0.0f, 1.0f)) * 255.0);
        return static_cast<uint8_t>(double(y) + 0.5);
    }
};
struct FloatToByteRule
{
    using Source = float;
    using Dest = int8_t;
    static int8_t Convert(float x)
    {
        const float scaled = static_cast<float>(double(Clamp(x, -1.0f, 1.0f)) * 127.0);
        const float y = static_cast<float>(double(scaled) + 0.5);
        return static_cast<int8_t>(y >= 0.0f ? double(y) : double(y) - 0.9999999403953552);
    }
};

template <typename T>
inline T Load(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T>
inline void Store(uint8_t* p, T value)
{
    std::memcpy(p, &value, sizeof(T));
}

// kCount components converted, then the destination's missing ones (fill at index 3).
template <typename Rule, int kCount>
void ConvertLoop(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint8_t* dest,
                 uint32_t destStride, uint32_t destDimension, typename Rule::Dest fill)
{
    using S = typename Rule::Source;
    using D = typename Rule::Dest;
    const bool pads = destDimension > uint32_t(kCount);
    for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, dest += destStride)
    {
        for (int k = 0; k < kCount; ++k)
            Store<D>(dest + k * sizeof(D), Rule::Convert(Load<S>(source + k * sizeof(S))));
        if (pads)
            for (uint32_t k = kCount; k < destDimension; ++k)
                Store<D>(dest + k * sizeof(D), k == 3 ? fill : D(0));
    }
}

template <typename Rule>
void ConvertWith(uint32_t vertexCount, const uint8_t* source, uint8_t sourceStride, uint8_t sourceDimension,
                 uint8_t* dest, uint8_t destStride, uint8_t destDimension, typename Rule::Dest fill)
{
    switch (std::min(sourceDimension, destDimension))
    {
    case 0:
        ConvertLoop<Rule, 0>(vertexCount, source, sourceStride, dest, destStride, destDimension, fill);
        break;
    case 1:
        ConvertLoop<Rule, 1>(vertexCount, source, sourceStride, dest, destStride, destDimension, fill);
        break;
    case 2:
        ConvertLoop<Rule, 2>(vertexCount, source, sourceStride, dest, destStride, destDimension, fill);
        break;
    case 3:
        ConvertLoop<Rule, 3>(vertexCount, source, sourceStride, dest, destStride, destDimension, fill);
        break;
    default:
        ConvertLoop<Rule, 4>(vertexCount, source, sourceStride, dest, destStride, destDimension, fill);
        break;
    }
}

constexpr int PairOf(uint8_t source, uint8_t dest)
{
    return source * kChannelFormatCount + dest;
}
} // namespace

void ConvertVertexChannel(uint8_t sourceFormat, uint8_t destFormat, uint32_t vertexCount, const uint8_t* source,
                          uint8_t sourceStride, uint8_t sourceDimension, uint8_t* dest, uint8_t destStride,
                          uint8_t destDimension, float fillValue)
{
    const int pair = sourceFormat < kChannelFormatCount && destFormat < kChannelFormatCount
                         ? PairOf(sourceFormat, destFormat)
                         : -1;
    // A dimension above 4 has no component slots to fill; nothing larger is ever laid out.
    sourceDimension = std::min<uint8_t>(sourceDimension, 4);
    destDimension = std::min<uint8_t>(destDimension, 4);
    switch (pair)
    {
    case PairOf(kChannelFormatFloat16, kChannelFormatFloat):
    case PairOf(kChannelFormatColor, kChannelFormatFloat):
    case PairOf(kChannelFormatByte, kChannelFormatFloat):
    case PairOf(kChannelFormatFloat, kChannelFormatFloat16):
    case PairOf(kChannelFormatFloat, kChannelFormatColor):
    case PairOf(kChannelFormatFloat, kChannelFormatByte):
        break;
    default:
        ErrorString("Unsupported conversion of vertex formats");
        return;
    }
    if (vertexCount == 0)
        return;
    switch (pair)
    {
    case PairOf(kChannelFormatFloat16, kChannelFormatFloat):
        ConvertWith<HalfToFloatRule>(vertexCount, source, sourceStride, sourceDimension, dest, destStride,
                                     destDimension, fillValue);
        break;
    case PairOf(kChannelFormatColor, kChannelFormatFloat):
        ConvertWith<ColorToFloatRule>(vertexCount, source, sourceStride, sourceDimension, dest, destStride,
                                      destDimension, fillValue);
        break;
    case PairOf(kChannelFormatByte, kChannelFormatFloat):
        ConvertWith<ByteToFloatRule>(vertexCount, source, sourceStride, sourceDimension, dest, destStride,
                                     destDimension, fillValue);
        break;
    case PairOf(kChannelFormatFloat, kChannelFormatFloat16):
        ConvertWith<FloatToHalfRule>(vertexCount, source, sourceStride, sourceDimension, dest, destStride,
                                     destDimension, FloatToHalfRule::Convert(fillValue));
        break;
    case PairOf(kChannelFormatFloat, kChannelFormatColor):
        ConvertWith<FloatToColorRule>(vertexCount, source, sourceStride, sourceDimension, dest, destStride,
                                      destDimension, FloatToColorRule::Convert(fillValue));
        break;
    default:
        ConvertWith<FloatToByteRule>(vertexCount, source, sourceStride, sourceDimension, dest, destStride,
                                     destDimension, FloatToByteRule::Convert(fillValue));
        break;
    }
}
