/*
 * Converts one vertex channel between 32-bit float and half float, unsigned byte colour or signed
 * byte, in either direction. ConvertVertexChannel checks the format pair, limits the dimensions
 * and picks a rule type that holds the component types and the conversion of one value.
 * ConvertWith then treats tightly packed data as a single run of components, with SSE2 blocks for
 * the two half-float rules, and walks anything else vertex by vertex, padding missing components.
 * Vector blocks and scalar code can work on the same array, so a change to one must keep its
 * results equal to the other's.
 */
#include "Runtime/Meshes/VertexData/VertexFormatConversion.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/HalfFloat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Exact, and without a branch per value so the loops stay tight: a subnormal half is rebuilt as
// the float 1.m x 2^-14 minus 2^-14, which is exact in single precision.
inline float HalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    // Moves the 10 mantissa bits up to the top of the float's 23, which puts the half's exponent
    // at bits 23 to 27, where the next mask picks it out.
    const uint32_t m = uint32_t(h & 0x7FFFu) << 13;
    const uint32_t exponent = m & 0x0F800000u;
    // 0x38800000 is the float 2^-14. For h = 0x0001, m is 0x2000, the sum reads as 2^-14 + 2^-24,
    // and the subtraction leaves 2^-24.
    const float subnormal = std::bit_cast<float>(m + 0x38800000u) - 6.103515625e-05f;
    // Adding 0x38000000 raises the exponent by 112, the difference between the biases 127 and 15:
    // 0x3C00 gives 0x07800000, then 0x3F800000, which is 1.0. Infinity and NaN need the top
    // exponent 255, so they get twice that: 0x7C00 becomes 0x7F800000.
    const uint32_t special = m + (exponent == 0x0F800000u ? 0x70000000u : 0x38000000u);
    const uint32_t magnitude = exponent == 0 ? std::bit_cast<uint32_t>(subnormal) : special;
    // The sign goes in last, so 0x8000 stays a negative zero.
    return std::bit_cast<float>((m == 0 ? 0u : magnitude) | sign);
}

// A NaN becomes 0: converting it to an integer would be undefined.
inline float Clamp(float x, float low, float high)
{
    // A NaN fails both x >= low and x < low, and so reaches the final 0.0f.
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
    // The factor is a little under 1/127, yet 127 still rounds to exactly 1.0f. -128 gives about
    // -1.0079, as nothing is clamped in this direction.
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
        // Rounds to nearest by adding a half and truncating: 0.5 becomes 127.5, then 128; 1.0
        // becomes 255.5, then 255.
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
        // The clamp keeps the result within -127 to 127, so -128 is never written.
        const float scaled = static_cast<float>(double(Clamp(x, -1.0f, 1.0f)) * 127.0);
        const float y = static_cast<float>(double(scaled) + 0.5);
        // The cast truncates toward zero, so negative values are first lowered by just under 1 to
        // round down instead. An input of -1 gives y = -126.5, then about -127.5, stored as -127.
        // With a full 1, a whole y such as -63 would wrongly drop to -64.
        return static_cast<int8_t>(y >= 0.0f ? double(y) : double(y) - 0.9999999403953552);
    }
};

template <typename T>
inline T Load(const uint8_t* p)
{
    T value;
    // Copied rather than dereferenced, since strides and offsets may leave a component unaligned
    // for its type.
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
    // Going from 2 to 4 components writes 0 at index 2 and fill at index 3. When the destination
    // has fewer components, the source's extra ones are skipped, and bytes past destDimension are
    // left alone.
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

// A tightly packed channel (a view of a script's array, a one-channel stream) is one run of
// components: converted without the per-vertex walk.
template <typename Rule>
void ConvertPacked(size_t componentCount, const uint8_t* source, uint8_t* dest)
{
    using S = typename Rule::Source;
    using D = typename Rule::Dest;
    // Shared by the vector blocks and the scalar loop at the end: of 19 components, two blocks
    // take 16 and the loop the last 3.
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Rule, HalfToFloatRule>)
    {
        // HalfToFloat four lanes at a time, every lane's case (zero, subnormal, normal,
        // infinity or NaN) computed and the right one selected.
        const __m128i zero = _mm_setzero_si128();
        const __m128i magnitudeMask = _mm_set1_epi32(0x7FFF);
        const __m128i signMask = _mm_set1_epi32(0x8000);
        const __m128i exponentMask = _mm_set1_epi32(0x0F800000);
        const __m128i normalBias = _mm_set1_epi32(0x38000000);
        const __m128i subnormalBias = _mm_set1_epi32(0x38800000);
        const __m128 subnormalOffset = _mm_set1_ps(6.103515625e-05f);
        // Each 32-bit lane holds one half in its low 16 bits, with the upper bits zero.
        auto convert4 = [&](__m128i h) {
            const __m128i sign = _mm_slli_epi32(_mm_and_si128(h, signMask), 16);
            const __m128i m = _mm_slli_epi32(_mm_and_si128(h, magnitudeMask), 13);
            const __m128i exponent = _mm_and_si128(m, exponentMask);
            const __m128i special = _mm_cmpeq_epi32(exponent, exponentMask);
            const __m128i subnormal = _mm_cmpeq_epi32(exponent, zero);
            // Normal: m + 0x38000000; infinity or NaN: m + 0x70000000.
            const __m128i normal = _mm_add_epi32(_mm_add_epi32(m, normalBias), _mm_and_si128(special, normalBias));
            const __m128i small = _mm_castps_si128(
                _mm_sub_ps(_mm_castsi128_ps(_mm_add_epi32(m, subnormalBias)), subnormalOffset));
            // The compares give all-ones or all-zero lanes, so and/andnot choose between the two
            // results without a branch.
            __m128i magnitude = _mm_or_si128(_mm_and_si128(subnormal, small), _mm_andnot_si128(subnormal, normal));
            magnitude = _mm_andnot_si128(_mm_cmpeq_epi32(m, zero), magnitude);
            return _mm_or_si128(magnitude, sign);
        };
        // A block reads 16 bytes and writes 32; the bound keeps both inside the arrays, and the
        // unaligned forms accept any address.
        for (; i + 8 <= componentCount; i += 8)
        {
            const __m128i halves = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * 2));
            // Interleaving with zero widens unsigned 16-bit values to 32 bits, the low four here
            // and the high four next.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i * 4), convert4(_mm_unpacklo_epi16(halves, zero)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i * 4 + 16), convert4(_mm_unpackhi_epi16(halves, zero)));
        }
    }
    if constexpr (std::is_same_v<Rule, FloatToHalfRule>)
    {
        // The exponent tables give, per lane: below 2^-24 the signed zero, from 2^-14 up to
        // 65504 and a bit the rebiased exponent over the top mantissa bits, above that
        // infinity. Four lanes in those rows are computed together; four with a lane in another
        // row (half subnormals, infinity or NaN) take the tables one by one.
        const __m128i exponentByte = _mm_set1_epi32(0xFF);
        const __m128i signBit = _mm_set1_epi32(0x8000);
        const __m128i mantissaBits = _mm_set1_epi32(0x3FF);
        const __m128i infinity = _mm_set1_epi32(0x7C00);
        // These are float exponents with their bias of 127: 113 is 2^-14, 142 is 2^15 and 103 is
        // 2^-24. The compares are strict, so 113 to 142 count as normal, and 103 to 112 fall to
        // the scalar path.
        const __m128i lowestNormal = _mm_set1_epi32(112);  // exponents above: normal halves
        const __m128i highestNormal = _mm_set1_epi32(143); // below: normal halves
        const __m128i belowSubnormal = _mm_set1_epi32(103);
        // Exponent 255 covers both infinity and NaN, which the exponent alone cannot tell apart,
        // so such lanes also go to the scalar path.
        const __m128i notNaN = _mm_set1_epi32(255);
        const __m128i packBias = _mm_set1_epi32(0x8000);
        const __m128i unbias = _mm_set1_epi16(int16_t(0x8000));
        auto convert4 = [&](__m128i bits, bool& simple) {
            const __m128i sign = _mm_and_si128(_mm_srli_epi32(bits, 16), signBit);
            const __m128i exponent = _mm_and_si128(_mm_srli_epi32(bits, 23), exponentByte);
            const __m128i isNormal =
                _mm_and_si128(_mm_cmpgt_epi32(exponent, lowestNormal), _mm_cmplt_epi32(exponent, highestNormal));
            const __m128i isZero = _mm_cmplt_epi32(exponent, belowSubnormal);
            const __m128i isInfinite =
                _mm_andnot_si128(_mm_cmplt_epi32(exponent, highestNormal), _mm_cmplt_epi32(exponent, notNaN));
            // The byte mask is 0xFFFF only if all four lanes fell into one of the three rows.
            simple = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(isNormal, isZero), isInfinite)) == 0xFFFF;
            // Subtracting 112 rebiases the exponent, and the lower 13 mantissa bits are cut off,
            // not rounded: 1.0 has exponent 127, giving 15 << 10 = 0x3C00, and 65535.0 gives
            // 0x7BFF, which is 65504.
            const __m128i normal = _mm_or_si128(_mm_slli_epi32(_mm_sub_epi32(exponent, lowestNormal), 10),
                                                _mm_and_si128(_mm_srli_epi32(bits, 13), mantissaBits));
            const __m128i magnitude =
                _mm_or_si128(_mm_and_si128(isNormal, normal), _mm_and_si128(isInfinite, infinity));
            // SSE2 packs 32-bit lanes to 16 bits with signed saturation only, so 0xBC00 (-1.0)
            // would be stored as 0x7FFF. Shifted down by 0x8000 it is 0x3C00, which fits, and the
            // xor after packing restores 0xBC00.
            return _mm_sub_epi32(_mm_or_si128(magnitude, sign), packBias);
        };
        for (; i + 8 <= componentCount; i += 8)
        {
            bool simpleLow = false, simpleHigh = false;
            const __m128i low = convert4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * 4)), simpleLow);
            const __m128i high =
                convert4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * 4 + 16)), simpleHigh);
            // A single odd lane sends all eight through the scalar rule; 1e-5, with exponent 110,
            // is one such value.
            if (simpleLow && simpleHigh)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i * 2),
                                 _mm_xor_si128(_mm_packs_epi32(low, high), unbias));
            else
                for (size_t k = i; k < i + 8; ++k)
                    Store<D>(dest + k * sizeof(D), Rule::Convert(Load<S>(source + k * sizeof(S))));
        }
    }
#endif
    // Takes what the blocks left, and the whole run for the byte rules or without SSE2.
    for (; i < componentCount; ++i)
        Store<D>(dest + i * sizeof(D), Rule::Convert(Load<S>(source + i * sizeof(S))));
}

template <typename Rule>
void ConvertWith(uint32_t vertexCount, const uint8_t* source, uint8_t sourceStride, uint8_t sourceDimension,
                 uint8_t* dest, uint8_t destStride, uint8_t destDimension, typename Rule::Dest fill)
{
    using S = typename Rule::Source;
    using D = typename Rule::Dest;
    // Packed means equal dimensions and no gap on either side, for example three floats at stride
    // 12 to three halves at stride 6. Nothing needs padding then, so fill is not passed on.
    if (sourceDimension == destDimension && sourceStride == sourceDimension * sizeof(S) &&
        destStride == destDimension * sizeof(D))
    {
        // Widened before multiplying, since a large vertex count times 4 can exceed 32 bits.
        ConvertPacked<Rule>(size_t(vertexCount) * destDimension, source, dest);
        return;
    }
    // Turns the run-time count into a template argument, so the inner loop has a fixed length. The
    // caller has limited both dimensions to 4, which makes 4 the default case.
    switch (std::min(sourceDimension, destDimension))
    {
    // Without source components everything written is padding: a four-component destination gets
    // 0, 0, 0, fill.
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

// Gives each pair its own number as long as dest is below kChannelFormatCount, and is constexpr so
// it can serve as a case label.
constexpr int PairOf(uint8_t source, uint8_t dest)
{
    return source * kChannelFormatCount + dest;
}
} // namespace

void ConvertVertexChannel(uint8_t sourceFormat, uint8_t destFormat, uint32_t vertexCount, const uint8_t* source,
                          uint8_t sourceStride, uint8_t sourceDimension, uint8_t* dest, uint8_t destStride,
                          uint8_t destDimension, float fillValue)
{
    // Out-of-range formats are caught before PairOf, where a large dest could produce the number
    // of another pair; -1 matches no case.
    const int pair = sourceFormat < kChannelFormatCount && destFormat < kChannelFormatCount
                         ? PairOf(sourceFormat, destFormat)
                         : -1;
    // A dimension above 4 has no component slots to fill; nothing larger is ever laid out.
    sourceDimension = std::min<uint8_t>(sourceDimension, 4);
    destDimension = std::min<uint8_t>(destDimension, 4);
    // Runs before the vertex count test, so an unsupported pair is reported even for zero
    // vertices. Equal formats are not in the list either: a plain copy ends here with the
    // destination untouched.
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
        // The fill is converted by the same rule as the data, so ConvertLoop can store it
        // directly. For the integer formats below, 1.0 becomes 255 as a colour and 127 as a signed
        // byte.
        ConvertWith<FloatToHalfRule>(vertexCount, source, sourceStride, sourceDimension, dest, destStride,
                                     destDimension, FloatToHalfRule::Convert(fillValue));
        break;
    case PairOf(kChannelFormatFloat, kChannelFormatColor):
        ConvertWith<FloatToColorRule>(vertexCount, source, sourceStride, sourceDimension, dest, destStride,
                                      destDimension, FloatToColorRule::Convert(fillValue));
        break;
    // Only float to signed byte is left here, as the first switch has let through just the listed
    // pairs. A pair added there needs its own case here, or it would be converted as this one.
    default:
        ConvertWith<FloatToByteRule>(vertexCount, source, sourceStride, sourceDimension, dest, destStride,
                                     destDimension, FloatToByteRule::Convert(fillValue));
        break;
    }
}
