/*
 * Colours four particles per call, from t and r held in four-lane vectors. The public Evaluate4
 * reads both gradients' modes and picks one of four variants; the variant switches on minMaxState
 * and returns a flat colour, a gradient sample or a lerp. Gradient samples leave SSE for a plain
 * array and come back as packed words, while the lerps stay in registers. Evaluate is the same
 * path with one particle copied into every lane.
 */
#include "Runtime/ParticleSystem/MinMaxGradient.h"

namespace
{
__m128i ToColors4(const ColorRGBA32 (&colours)[4])
{
    // The unaligned load is needed because a ColorRGBA32 array is not guaranteed 16-byte
    // alignment.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours));
}

template <GradientMode kMaxMode, GradientMode kMinMode>
__m128i EvaluateVariant(const MinMaxGradient& gradient, __m128 t, __m128 r)
{
    return gradient.Evaluate4<kMaxMode, kMinMode>(t, r);
}
} // namespace

__m128i LerpColors4(__m128i a, __m128i b, __m128 r)
{
    // Truncation, not rounding: r = 0.5 gives 127.5, so the factor is 127.
    const __m128i factor = _mm_cvttps_epi32(_mm_mul_ps(r, _mm_set1_ps(255.0f)));
    // Saturated to 0..255, then into the four bytes of each lane.
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(factor, factor), _mm_setzero_si128());
    // Factors f0 f1 f2 f3 become f0 f0 f1 f1 and so on here, then f0 four times, f1 four times
    // after the 16-bit unpack, so the four channels of a colour share one factor.
    bytes = _mm_unpacklo_epi8(bytes, bytes);
    bytes = _mm_unpacklo_epi16(bytes, bytes);
    return LerpColor32x4(a, b, bytes);
}

template <GradientMode kMode>
__m128i EvaluateGradient4(const Gradient& gradient, __m128 x)
{
    // _mm_store_ps faults on an address that is not 16-byte aligned.
    alignas(16) float times[4];
    _mm_store_ps(times, x);
    ColorRGBA32 colours[4];
    if constexpr (kMode == kGradientModeFixed)
        gradient.EvaluateFixed(times, colours);
    else
        gradient.EvaluateBlend(times, colours);
    return ToColors4(colours);
}

// The header only declares this template, yet its inline LerpTwoGradients4 calls it, so both modes
// must be instantiated here for other translation units to link.
template __m128i EvaluateGradient4<kGradientModeBlend>(const Gradient&, __m128);
template __m128i EvaluateGradient4<kGradientModeFixed>(const Gradient&, __m128);

__m128i EvaluateGradientByMode4(const Gradient& gradient, __m128 x)
{
    return gradient.m_Mode == kGradientModeFixed ? EvaluateGradient4<kGradientModeFixed>(gradient, x)
                                                 : EvaluateGradient4<kGradientModeBlend>(gradient, x);
}

MinMaxGradient::MinMaxGradient()
    : minColor(255, 255, 255, 255), maxColor(255, 255, 255, 255), minMaxState(kGradientColor)
{
}

__m128i MinMaxGradient::LerpTwoColors4(__m128 r) const
{
    return LerpColors4(_mm_set1_epi32(static_cast<int>(minColor.GetUInt32())),
                       _mm_set1_epi32(static_cast<int>(maxColor.GetUInt32())), r);
}

template <GradientMode kMaxMode, GradientMode kMinMode>
__m128i MinMaxGradient::Evaluate4(__m128 t, __m128 r) const
{
    switch (minMaxState)
    {
    case kGradientColor:
        return _mm_set1_epi32(static_cast<int>(maxColor.GetUInt32()));
    case kGradientGradient:
        return EvaluateGradient4<kMaxMode>(maxGradient, t);
    case kGradientTwoColors:
        return LerpTwoColors4(r);
    case kGradientTwoGradients:
        return LerpTwoGradients4<kMaxMode, kMinMode>(t, r);
    default:
        // r stands in for t, and the mode is read from the gradient itself, not from kMaxMode.
        return EvaluateGradientByMode4(maxGradient, r);
    }
}

template __m128i MinMaxGradient::Evaluate4<kGradientModeBlend, kGradientModeBlend>(__m128, __m128) const;
template __m128i MinMaxGradient::Evaluate4<kGradientModeFixed, kGradientModeBlend>(__m128, __m128) const;
template __m128i MinMaxGradient::Evaluate4<kGradientModeBlend, kGradientModeFixed>(__m128, __m128) const;
template __m128i MinMaxGradient::Evaluate4<kGradientModeFixed, kGradientModeFixed>(__m128, __m128) const;

__m128i MinMaxGradient::Evaluate4(__m128 t, __m128 r) const
{
    const bool minFixed = minGradient.m_Mode == kGradientModeFixed;
    const bool maxFixed = maxGradient.m_Mode == kGradientModeFixed;
    // Any mode other than fixed counts as blend. The max mode comes first in the arguments: a
    // fixed max with a blended min is <Fixed, Blend>.
    if (!minFixed)
        return maxFixed ? EvaluateVariant<kGradientModeFixed, kGradientModeBlend>(*this, t, r)
                        : EvaluateVariant<kGradientModeBlend, kGradientModeBlend>(*this, t, r);
    return maxFixed ? EvaluateVariant<kGradientModeFixed, kGradientModeFixed>(*this, t, r)
                    : EvaluateVariant<kGradientModeBlend, kGradientModeFixed>(*this, t, r);
}

ColorRGBA32 MinMaxGradient::Evaluate(float t, float r) const
{
    return ColorRGBA32::FromUInt32(static_cast<uint32_t>(_mm_cvtsi128_si32(Evaluate4(_mm_set1_ps(t), _mm_set1_ps(r)))));
}

void MinMaxGradient::BuildOptimized(OptimizedGradient& maxOut, OptimizedGradient& minOut) const
{
    // Outside mode 3 minOut keeps its earlier contents, so callers should evaluate it in that mode
    // only.
    maxOut.Init(maxGradient);
    if (minMaxState == kGradientTwoGradients)
        minOut.Init(minGradient);
}
