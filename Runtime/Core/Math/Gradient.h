#pragma once
// Colour gradients: at most 8 colour keys and 8 alpha keys on a 16-bit time scale, evaluated
// four times at once, and the prepared form the particle system samples. Value types with no
// shared state: any thread may use its own gradients. Key counts read from outside data are
// capped at 8 before any key is read.
#include "Runtime/Core/Math/Color.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A [0, 1] time as a fraction of 65535: clamped, times 65535, plus 0.5, truncated.
inline uint16_t NormalizedToWord(float value)
{
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    const float scaled = value * 65535.0f + 0.5f;
    return scaled >= 0.0f ? static_cast<uint16_t>(scaled) : 0;
}

enum GradientMode
{
    kGradientModeBlend = 0, // linear blend between keys
    kGradientModeFixed = 1, // step to the next key
};

class Gradient
{
public:
    static constexpr int kMaxKeys = 8;

    struct ColorKey
    {
        ColorRGBAf color;
        float time;
    };
    struct AlphaKey
    {
        float alpha;
        float time;
    };

    // Two white, opaque colour and alpha keys at 0 and 1; blend mode.
    Gradient();

    void SetColorKeys(const ColorKey* keys, int count);
    void SetAlphaKeys(const AlphaKey* keys, int count);
    void SetKeys(const ColorKey* colorKeys, int colorCount, const AlphaKey* alphaKeys, int alphaCount);
    void ValidateColorKeys();
    void ValidateAlphaKeys();

    // The stream order differs from the memory order. A read repairs key counts below 2 and
    // caps those above 8, so a gradient from outside data always has 2..8 keys of each kind.
    static constexpr const char* GetTypeString() { return "Gradient"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static constexpr const char* kKeyNames[kMaxKeys] = {"key0", "key1", "key2", "key3",
                                                            "key4", "key5", "key6", "key7"};
        static constexpr const char* kColorTimeNames[kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                                  "ctime4", "ctime5", "ctime6", "ctime7"};
        static constexpr const char* kAlphaTimeNames[kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                                  "atime4", "atime5", "atime6", "atime7"};
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_Keys[i], kKeyNames[i], kMathTransferHideInEditor);
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i], kMathTransferHideInEditor);
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i], kMathTransferHideInEditor);
        transfer.Transfer(m_Mode, "m_Mode", kMathTransferHideInEditor);
        transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", kMathTransferHideInEditor);
        transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", kMathTransferHideInEditor);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            ValidateColorKeys();
            ValidateAlphaKeys();
        }
    }

    // Colours at four times in [0, 1]; a caller with one time fills all four lanes. Lanes are
    // selected with masks; on SSE2 targets the four lanes run in one register.
    void EvaluateBlend(const float (&times)[4], ColorRGBA32 (&out)[4]) const;
    void EvaluateFixed(const float (&times)[4], ColorRGBA32 (&out)[4]) const;
    // The portable form of the two above, lane by lane; the vector form gives the same bits.
    void EvaluateBlendScalar(const float (&times)[4], ColorRGBA32 (&out)[4]) const;
    void EvaluateFixedScalar(const float (&times)[4], ColorRGBA32 (&out)[4]) const;

    // Slot i: colour key i in r, g, b and alpha key i in a.
    ColorRGBA32 m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

// Per byte a + floor(((b - a) * w + 128) / 256), b - a signed, w the byte of 'weights' at the
// same position: weight 255 stops one short of b (0 to 255 gives 254). Works in 16-bit lanes
// whose products may wrap; only the low 8 bits of each sum are kept, which the wrap leaves intact.
void LerpColor32x4(const ColorRGBA32 (&a)[4], const ColorRGBA32 (&b)[4], const uint8_t (&weights)[16],
                   ColorRGBA32 (&out)[4]);

#if defined(__SSE2__)
// The same on packed registers: four colours per register, one weight byte per colour byte.
inline __m128i LerpColor32x4(__m128i a, __m128i b, __m128i weights)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i lowByte = _mm_set1_epi16(0xFF);
    const __m128i aLo = _mm_unpacklo_epi8(a, zero);
    const __m128i aHi = _mm_unpackhi_epi8(a, zero);
    const __m128i dLo = _mm_sub_epi16(_mm_unpacklo_epi8(b, zero), aLo);
    const __m128i dHi = _mm_sub_epi16(_mm_unpackhi_epi8(b, zero), aHi);
    const __m128i wLo = _mm_unpacklo_epi8(weights, zero);
    const __m128i wHi = _mm_unpackhi_epi8(weights, zero);
    __m128i lo = _mm_add_epi16(aLo, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(dLo, wLo), half), 8));
    __m128i hi = _mm_add_epi16(aHi, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(dHi, wHi), half), 8));
    lo = _mm_and_si128(lo, lowByte);
    hi = _mm_and_si128(hi, lowByte);
    return _mm_packus_epi16(lo, hi);
}
#endif

// A gradient prepared for sampling: its colour at each of up to 16 ascending times.
struct alignas(16) OptimizedGradient
{
    ColorRGBA32 colors[16];
    float times[16];    // entries at and past count hold 1.0
    float invSpans[15]; // 1 / (times[i + 1] - times[i]): the inverse length of the span ending at i + 1
    int32_t count;      // 1..16

    void Init(const Gradient& gradient);

#if defined(__SSE2__)
    // The colour at each lane's t, linear between neighbouring times in 8-bit steps of the lerp
    // factor; t past the last time gives the last colour.
    __m128i EvaluateBlend4(__m128 t) const;
    // The colour of the first time above each lane's t (a t equal to a time takes the next
    // one's colour), or the last colour.
    __m128i EvaluateFixed4(__m128 t) const;
#endif
};
