/*
 * Stores up to eight colour and eight alpha keys and evaluates them for four times at once, with
 * SSE2 or with scalar code written to give the same results. Both kinds share one key array, r, g
 * and b for colour and a for alpha, but have separate times and counts, so each is searched on its
 * own and byte A is merged last. The setters sort the keys and keep at least two of each kind,
 * which a blend needs for a segment. OptimizedGradient::Init samples a gradient into one sorted
 * table; its evaluators read only that table, so Init must run before them and again after the
 * gradient changes.
 */
#include "Runtime/Core/Math/Gradient.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace
{
constexpr float kInvWordScale = 1.5259022e-05f; // 1/65535 as the preparation multiplies it

// Forward exchange sort stepping back after each swap: equal times keep their order.
template <typename Time, typename Swap>
void ExchangeSort(Time* times, int count, Swap swap)
{
    // The swap must exchange the times as well as the key data, or the same pair would stay out of
    // order for ever. Times 5, 3, 4 become 3, 5, 4 and then 3, 4, 5; the step back rechecks 4
    // against 3.
    int j = 0;
    while (j + 1 < count)
    {
        if (times[j + 1] < times[j])
        {
            swap(j, j + 1);
            if (j > 0)
                --j;
        }
        else
            ++j;
    }
}

// Limits only the upper end, which keeps reads inside the key arrays. A count of 0 or 1 passes
// through, and the evaluators skip that part.
int ClampKeyCount(int count)
{
    return std::min(static_cast<int>(count), Gradient::kMaxKeys);
}

// The scalar forms mirror the vector instructions exactly: max and min give their second
// operand when either is NaN, and an out-of-range truncation gives INT32_MIN.
float MaxLikeVector(float a, float b)
{
    return a > b ? a : b;
}

float MinLikeVector(float a, float b)
{
    return a < b ? a : b;
}

int32_t TruncateLikeVector(float x)
{
    // The lower bound is the next float below -2^31, so -2^31 itself still converts. NaN fails
    // both comparisons and returns here too; casting such values would be undefined.
    if (!(x > -2147483904.0f && x < 2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    return int32_t(x);
}

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kAlphaByte = 0xFF000000u; // byte A of a packed colour word

// Blends each byte on its own, with the weight in 256ths and 128 added for rounding. From 200 to 0
// at weight 128, -25600 + 128 = -25472 shifts down to -100 and gives 100. From 0 to 255, weight
// 255 gives 254.
uint32_t LerpWord(uint32_t a, uint32_t b, uint8_t w)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int ca = int((a >> shift) & 0xFF);
        const int cb = int((b >> shift) & 0xFF);
        out |= uint32_t((ca + (((cb - ca) * int(w) + 128) >> 8)) & 0xFF) << shift;
    }
    return out;
}

// The times clamped to the keys, and the first index from 'first' that not every lane lies past.
int ClampAndSharedStart(const uint16_t* keyTimes, int first, int n, const float (&scaled)[4], float (&t)[4])
{
    // The operand order matters: a NaN time fails the first comparison and becomes the first key
    // time. The upper clamp puts the last key at or after each lane's time, so the searches always
    // find a key.
    for (int lane = 0; lane < 4; ++lane)
        t[lane] = MinLikeVector(MaxLikeVector(scaled[lane], float(keyTimes[0])), float(keyTimes[n - 1]));
    int i = first;
    while (i < n && float(keyTimes[i]) < t[0] && float(keyTimes[i]) < t[1] && float(keyTimes[i]) < t[2] &&
           float(keyTimes[i]) < t[3])
        ++i;
    return i;
}

// One kind of key (colour or alpha) evaluated lane by lane. The first segment index is shared by
// the four lanes, as in the vector form, so that unsorted stored times give the same result.
void BlendPartScalar(const ColorRGBA32* keys, const uint16_t* keyTimes, int n, const float (&scaled)[4],
                     uint32_t (&out)[4])
{
    float t[4];
    const int i = ClampAndSharedStart(keyTimes, 1, n, scaled, t);
    for (int lane = 0; lane < 4; ++lane)
    {
        out[lane] = kOpaqueWhite;
        // Each round overwrites the lane until its segment is reached. With keys at 0 and 65535, a
        // time of 0.25 scales to 16384.25, and 255 * f is about 63.75, which truncates to weight
        // 63.
        for (int k = i; k < n; ++k)
        {
            // Stored times are whole numbers, so the floor of 1e-5 acts only on keys that coincide
            // or are out of order, and prevents a division by zero. A lane on two coinciding first
            // keys gets 0 / 1e-5 = 0, the first colour.
            const float span = MaxLikeVector(float(keyTimes[k]) - float(keyTimes[k - 1]), 1e-5f);
            const float f = MinLikeVector((t[lane] - float(keyTimes[k - 1])) / span, 1.0f);
            const uint8_t w = uint8_t(TruncateLikeVector(255.0f * f) & 0xFF);
            out[lane] = LerpWord(keys[k - 1].GetUInt32(), keys[k].GetUInt32(), w);
            if (t[lane] <= float(keyTimes[k]))
                break;
        }
    }
}

// A key's colour covers the times after the previous key up to and including its own. With keys at
// 0, 32768 and 65535, a time of 0.25 scales to 16384.25 and picks key 1.
void FixedPartScalar(const ColorRGBA32* keys, const uint16_t* keyTimes, int n, const float (&scaled)[4],
                     uint32_t (&out)[4])
{
    float t[4];
    const int i = ClampAndSharedStart(keyTimes, 0, n, scaled, t);
    for (int lane = 0; lane < 4; ++lane)
    {
        out[lane] = kOpaqueWhite;
        for (int k = i; k < n; ++k)
            if (t[lane] <= float(keyTimes[k]))
            {
                out[lane] = keys[k].GetUInt32();
                break;
            }
    }
}

#if defined(__SSE2__)
// The eight key times of one kind as floats.
struct alignas(16) KeyTimesAsFloats
{
    // Loads eight words whatever the key count, so the array must hold all eight. Unpacking with
    // zero widens without a sign: 65535 stays 65535 rather than turning into -1. The aligned
    // stores rely on the alignment of the struct.
    explicit KeyTimesAsFloats(const uint16_t* keyTimes)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keyTimes));
        _mm_store_ps(values, _mm_cvtepi32_ps(_mm_unpacklo_epi16(raw, zero)));
        _mm_store_ps(values + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(raw, zero)));
    }
    float values[Gradient::kMaxKeys];
};

// Per lane the first index k >= first whose key time is at or after the lane's time. Walking the
// keys downwards, the last match written is the first one, with no data-dependent branch; the
// last key always matches, as the times are clamped to it.
__m128i FirstKeyAtOrAfter(__m128 t, const KeyTimesAsFloats& times, int first, int n)
{
    __m128i index = _mm_set1_epi32(n - 1);
    for (int i = n - 2; i >= first; --i)
    {
        const __m128i hit = _mm_castps_si128(_mm_cmple_ps(t, _mm_load1_ps(times.values + i)));
        index = _mm_or_si128(_mm_andnot_si128(hit, index), _mm_and_si128(hit, _mm_set1_epi32(i)));
    }
    return index;
}

// SSE2 moves a 32-bit integer out of lane 0 only, so each shuffle first copies the wanted lane
// there.
void LaneIndices(__m128i index, int (&out)[4])
{
    out[0] = _mm_cvtsi128_si32(index);
    out[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 0x55));
    out[2] = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 0xAA));
    out[3] = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 0xFF));
}

__m128 ClampToKeys(__m128 scaled, const KeyTimesAsFloats& times, int n)
{
    return _mm_min_ps(_mm_max_ps(scaled, _mm_load1_ps(times.values)), _mm_load1_ps(times.values + n - 1));
}

// Inlined so that the colour and alpha parts overlap; each is one long dependency chain.
// Each lane interpolates the first segment whose end time is at or after its time: the same as
// interpolating every segment until a lane is done, as the scalar form does.
[[gnu::always_inline]] inline __m128i BlendPart(const ColorRGBA32* keys, const uint16_t* keyTimes, int n, __m128 scaled)
{
    const KeyTimesAsFloats times(keyTimes);
    const __m128 t = ClampToKeys(scaled, times, n);
    int index[4];
    // Searching from 1 keeps index - 1 valid, so n must be at least 2.
    LaneIndices(FirstKeyAtOrAfter(t, times, 1, n), index);
    // Built in registers rather than stored lane by lane and reloaded, which would stall on the
    // store forwarding.
    const __m128 previous = _mm_setr_ps(times.values[index[0] - 1], times.values[index[1] - 1],
                                        times.values[index[2] - 1], times.values[index[3] - 1]);
    const __m128 current = _mm_setr_ps(times.values[index[0]], times.values[index[1]], times.values[index[2]],
                                       times.values[index[3]]);
    const __m128i previousKey = _mm_setr_epi32(int32_t(keys[index[0] - 1].GetUInt32()), int32_t(keys[index[1] - 1].GetUInt32()),
                                               int32_t(keys[index[2] - 1].GetUInt32()), int32_t(keys[index[3] - 1].GetUInt32()));
    const __m128i currentKey = _mm_setr_epi32(int32_t(keys[index[0]].GetUInt32()), int32_t(keys[index[1]].GetUInt32()),
                                              int32_t(keys[index[2]].GetUInt32()), int32_t(keys[index[3]].GetUInt32()));
    const __m128 span = _mm_max_ps(_mm_sub_ps(current, previous), _mm_set1_ps(1e-5f));
    const __m128 f = _mm_min_ps(_mm_div_ps(_mm_sub_ps(t, previous), span), _mm_set1_ps(1.0f));
    __m128i w = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(_mm_set1_ps(255.0f), f)), _mm_set1_epi32(0xFF));
    // Spreads the weight over the lane, 0x3F to 0x3F3F to 0x3F3F3F3F, because the blend takes one
    // weight per byte.
    w = _mm_or_si128(w, _mm_slli_epi32(w, 8));
    w = _mm_or_si128(w, _mm_slli_epi32(w, 16));
    return LerpColor32x4(previousKey, currentKey, w);
}

[[gnu::always_inline]] inline __m128i FixedPart(const ColorRGBA32* keys, const uint16_t* keyTimes, int n, __m128 scaled)
{
    const KeyTimesAsFloats times(keyTimes);
    int index[4];
    LaneIndices(FirstKeyAtOrAfter(ClampToKeys(scaled, times, n), times, 0, n), index);
    return _mm_setr_epi32(int32_t(keys[index[0]].GetUInt32()), int32_t(keys[index[1]].GetUInt32()),
                          int32_t(keys[index[2]].GetUInt32()), int32_t(keys[index[3]].GetUInt32()));
}

// Brings times from 0..1 to the scale of the stored words and adds half a step, so 0.5 becomes
// 32768. ScaledTimesScalar needs the same formula, or the two forms could pick different keys.
__m128 ScaledTimes(const float (&times)[4])
{
    return _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(times), _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f));
}

// Byte A of 'alpha' over the colour part.
__m128i MergeAlpha(__m128i colour, __m128i alpha)
{
    const __m128i mask = _mm_set1_epi32(int32_t(kAlphaByte));
    return _mm_or_si128(_mm_andnot_si128(mask, colour), _mm_and_si128(mask, alpha));
}
#endif

void ScaledTimesScalar(const float (&times)[4], float (&scaled)[4])
{
    for (int lane = 0; lane < 4; ++lane)
        scaled[lane] = times[lane] * 65535.0f + 0.5f;
}

void StoreWords(const uint32_t (&words)[4], ColorRGBA32 (&out)[4])
{
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = ColorRGBA32::FromUInt32(words[lane]);
}
// Both modes: the colour part over the colour keys, then byte A from the alpha part.
template <typename Part>
void EvaluateScalar(const Gradient& g, Part part, const float (&times)[4], ColorRGBA32 (&out)[4])
{
    const int numColor = ClampKeyCount(g.m_NumColorKeys);
    const int numAlpha = ClampKeyCount(g.m_NumAlphaKeys);
    float scaled[4];
    ScaledTimesScalar(times, scaled);
    uint32_t result[4] = {kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite};
    if (numColor > 1)
        part(g.m_Keys, g.m_ColorTimes, numColor, scaled, result);
    if (numAlpha > 1)
    {
        // The colour part also filled byte A, but at the colour times. The alpha part searches the
        // same keys by the alpha times, and only its byte A is used.
        uint32_t alpha[4];
        part(g.m_Keys, g.m_AlphaTimes, numAlpha, scaled, alpha);
        for (int lane = 0; lane < 4; ++lane)
            result[lane] = (result[lane] & ~kAlphaByte) | (alpha[lane] & kAlphaByte);
    }
    StoreWords(result, out);
}

#if defined(__SSE2__)
// Register form of EvaluateScalar with the same skipping and merging, so a change to one belongs
// in the other as well. All bits set is opaque white, the result when neither kind has two keys.
template <typename Part>
[[gnu::always_inline]] inline void EvaluateVector(const Gradient& g, Part part, const float (&times)[4],
                                                  ColorRGBA32 (&out)[4])
{
    const int numColor = ClampKeyCount(g.m_NumColorKeys);
    const int numAlpha = ClampKeyCount(g.m_NumAlphaKeys);
    const __m128 scaled = ScaledTimes(times);
    __m128i result = numColor > 1 ? part(g.m_Keys, g.m_ColorTimes, numColor, scaled) : _mm_set1_epi32(-1);
    if (numAlpha > 1)
        result = MergeAlpha(result, part(g.m_Keys, g.m_AlphaTimes, numAlpha, scaled));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
}
#endif
} // namespace

// Starts opaque white throughout, with two equal keys at the outermost times. The other slots are
// cleared because the vector code loads whole time arrays.
Gradient::Gradient()
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_Keys[i] = ColorRGBA32(0, 0, 0, 0);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
    m_ColorTimes[1] = m_AlphaTimes[1] = 65535;
    m_NumColorKeys = m_NumAlphaKeys = 2;
    m_Mode = kGradientModeBlend;
}

// Leaves byte a alone, as it belongs to the alpha key in the same slot. Null or a negative count
// means no keys. Keys beyond the limit are dropped before sorting, so the first ones passed in
// stay, not the earliest in time.
void Gradient::SetColorKeys(const ColorKey* keys, int count)
{
    count = keys == nullptr ? 0 : std::clamp(count, 0, int(kMaxKeys));
    for (int i = 0; i < count; ++i)
    {
        m_Keys[i].r = NormalizedToByte(keys[i].color.r);
        m_Keys[i].g = NormalizedToByte(keys[i].color.g);
        m_Keys[i].b = NormalizedToByte(keys[i].color.b);
        m_ColorTimes[i] = NormalizedToWord(keys[i].time);
    }
    m_NumColorKeys = uint8_t(count);
    if (count >= 2)
        ExchangeSort(m_ColorTimes, count,
                     [this](int a, int b)
                     {
                         // Swapping whole colours would carry alpha values away from their own
                         // times.
                         std::swap(m_Keys[a].r, m_Keys[b].r);
                         std::swap(m_Keys[a].g, m_Keys[b].g);
                         std::swap(m_Keys[a].b, m_Keys[b].b);
                         std::swap(m_ColorTimes[a], m_ColorTimes[b]);
                     });
    // A single key loses its time and its colour fills the whole range. With no keys, slot 0 still
    // holds the old first colour, and that becomes the constant colour.
    if (m_NumColorKeys < 2)
        ValidateColorKeys();
}

void Gradient::SetAlphaKeys(const AlphaKey* keys, int count)
{
    count = keys == nullptr ? 0 : std::clamp(count, 0, int(kMaxKeys));
    for (int i = 0; i < count; ++i)
    {
        m_Keys[i].a = NormalizedToByte(keys[i].alpha);
        m_AlphaTimes[i] = NormalizedToWord(keys[i].time);
    }
    m_NumAlphaKeys = uint8_t(count);
    if (count >= 2)
        ExchangeSort(m_AlphaTimes, count,
                     [this](int a, int b)
                     {
                         std::swap(m_Keys[a].a, m_Keys[b].a);
                         std::swap(m_AlphaTimes[a], m_AlphaTimes[b]);
                     });
    // As with colours, one key gives constant alpha, and an empty set spreads the alpha already in
    // slot 0.
    if (m_NumAlphaKeys < 2)
        ValidateAlphaKeys();
}

void Gradient::SetKeys(const ColorKey* colorKeys, int colorCount, const AlphaKey* alphaKeys, int alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

// Repairs the count alone; with two or more keys, the times and colours stay as they are, sorted
// or not.
void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys > kMaxKeys)
        m_NumColorKeys = kMaxKeys;
    if (m_NumColorKeys <= 1)
    {
        m_NumColorKeys = 2;
        m_Keys[1].r = m_Keys[0].r;
        m_Keys[1].g = m_Keys[0].g;
        m_Keys[1].b = m_Keys[0].b;
        m_ColorTimes[0] = 0;
        m_ColorTimes[1] = 65535;
    }
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys > kMaxKeys)
        m_NumAlphaKeys = kMaxKeys;
    if (m_NumAlphaKeys <= 1)
    {
        m_NumAlphaKeys = 2;
        m_Keys[1].a = m_Keys[0].a;
        m_AlphaTimes[0] = 0;
        m_AlphaTimes[1] = 65535;
    }
}

// Built with and without SSE2, so both forms can be compared in one build.
void Gradient::EvaluateBlendScalar(const float (&times)[4], ColorRGBA32 (&out)[4]) const
{
    EvaluateScalar(*this, BlendPartScalar, times, out);
}

void Gradient::EvaluateFixedScalar(const float (&times)[4], ColorRGBA32 (&out)[4]) const
{
    EvaluateScalar(*this, FixedPartScalar, times, out);
}

#if defined(__SSE2__)
void Gradient::EvaluateBlend(const float (&times)[4], ColorRGBA32 (&out)[4]) const
{
    EvaluateVector(*this, BlendPart, times, out);
}

void Gradient::EvaluateFixed(const float (&times)[4], ColorRGBA32 (&out)[4]) const
{
    EvaluateVector(*this, FixedPart, times, out);
}

// Each byte has its own weight, four per colour in the order r, g, b, a. All input is loaded
// before the store, so out may be the same array as a or b.
void LerpColor32x4(const ColorRGBA32 (&a)[4], const ColorRGBA32 (&b)[4], const uint8_t (&weights)[16],
                   ColorRGBA32 (&out)[4])
{
    const __m128i result = LerpColor32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
}
#else
void Gradient::EvaluateBlend(const float (&times)[4], ColorRGBA32 (&out)[4]) const
{
    EvaluateBlendScalar(times, out);
}

void Gradient::EvaluateFixed(const float (&times)[4], ColorRGBA32 (&out)[4]) const
{
    EvaluateFixedScalar(times, out);
}

void LerpColor32x4(const ColorRGBA32 (&a)[4], const ColorRGBA32 (&b)[4], const uint8_t (&weights)[16],
                   ColorRGBA32 (&out)[4])
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint8_t* w = weights + lane * 4;
        uint8_t bytes[4];
        // Each word holds a single byte here, so the upper bytes blend 0 with 0. Indexing from r
        // relies on r, g, b and a being adjacent in that order.
        for (int c = 0; c < 4; ++c)
            bytes[c] = uint8_t(LerpWord(uint32_t((&a[lane].r)[c]), uint32_t((&b[lane].r)[c]), w[c]));
        out[lane] = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
}
#endif

// The order of steps matters: duplicates go first, then come the shift for fixed mode, the sort
// and the closing time of 1. Colours are sampled last, so the sort moves times alone.
void OptimizedGradient::Init(const Gradient& gradient)
{
    const int numColor = ClampKeyCount(gradient.m_NumColorKeys);
    const int numAlpha = ClampKeyCount(gradient.m_NumAlphaKeys);
    int n = 0;
    for (int i = 0; i < numColor; ++i)
        times[n++] = float(gradient.m_ColorTimes[i]) * kInvWordScale;
    // The alpha times go through double: both forms stay when they differ in the last bit.
    for (int i = 0; i < numAlpha; ++i)
        times[n++] = float(double(gradient.m_AlphaTimes[i]) / 65535.0);

    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n;)
        {
            // The last time fills the gap, which breaks the order until the sort below. j stays
            // put so that the time moved in is compared too.
            if (times[j] == times[i])
                times[j] = times[--n];
            else
                ++j;
        }

    // Evaluation adds half a step, so a time on stored word 100 would scale to 100.5 and pick the
    // next key. One step less gives 99.5 and picks the key at 100, whose colour holds up to that
    // time.
    if (gradient.m_Mode == kGradientModeFixed)
        for (int i = 0; i < n; ++i)
            times[i] -= kInvWordScale;

    ExchangeSort(times, n, [this](int a, int b) { std::swap(times[a], times[b]); });

    // The table must end at 1; when all sixteen slots are taken, 1 replaces the last time.
    if (n < 16)
        times[n++] = 1.0f;
    else
        times[15] = 1.0f;
    // The unused tail is sampled as well, in groups of four, so it needs defined times. count
    // keeps it out of the later searches.
    for (int i = n; i < 16; ++i)
        times[i] = 1.0f;

    for (int group = 0; group < 16; group += 4)
    {
        float lanes[4];
        ColorRGBA32 colours[4];
        std::copy(times + group, times + group + 4, lanes);
        if (gradient.m_Mode == kGradientModeBlend)
            gradient.EvaluateBlend(lanes, colours);
        else
            gradient.EvaluateFixed(lanes, colours);
        std::copy(colours, colours + 4, colors + group);
    }

    count = n;
    // A blend key already at 1 is followed by the added 1, and that zero span has an infinite
    // inverse. In EvaluateBlend4 a lane there gets 0 * infinity = NaN, which truncates to
    // INT32_MIN and saturates to weight 0, the earlier key's colour.
    for (int i = 0; i < 15; ++i)
        invSpans[i] = i < n - 1 ? 1.0f / (times[i + 1] - times[i]) : 0.0f;
}

#if defined(__SSE2__)
namespace
{
// The first index from `first` whose time some lane's t does not exceed, at most count - 1.
int FirstKeyReached(const OptimizedGradient& g, __m128 t, int first)
{
    // Skips keys that all four lanes have passed, as their rounds would be overwritten anyway.
    // Stopping at count - 1 leaves the last key for times beyond the table.
    int i = first;
    while (i < g.count - 1 && _mm_movemask_ps(_mm_cmpgt_ps(t, _mm_set1_ps(g.times[i]))) == 0xF)
        ++i;
    return i;
}

__m128i BroadcastColor(ColorRGBA32 c)
{
    return _mm_set1_epi32(static_cast<int>(c.GetUInt32()));
}
} // namespace

__m128i OptimizedGradient::EvaluateBlend4(__m128 t) const
{
    const int n = count < 1 ? 1 : (count > 16 ? 16 : count);
    __m128i result = _mm_set1_epi32(-1);
    __m128 done = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    for (int i = FirstKeyReached(*this, t, 1); i < n; ++i)
    {
        // u is still a distance in time, not a fraction. Between 0.25 and 0.75 the inverse span is
        // 2, so t = 0.5 gives 0.25 * 2 * 255 = 127.5 and weight 127. A lane before the first time
        // gets 0.
        const __m128 u = _mm_min_ps(_mm_max_ps(_mm_sub_ps(t, _mm_set1_ps(times[i - 1])), _mm_setzero_ps()), one);
        const __m128i factor = _mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(u, _mm_set1_ps(invSpans[i - 1])), _mm_set1_ps(255.0f)));
        // Saturated to 0..255, then into the four bytes of each lane.
        __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(factor, factor), _mm_setzero_si128());
        bytes = _mm_unpacklo_epi8(bytes, bytes);
        bytes = _mm_unpacklo_epi16(bytes, bytes);
        const __m128i colour = LerpColor32x4(BroadcastColor(colors[i - 1]), BroadcastColor(colors[i]), bytes);
        // The mask has ones in lanes that are already finished; those keep their result and the
        // others take this round's colour.
        const __m128i open = _mm_castps_si128(done);
        result = _mm_or_si128(_mm_and_si128(open, result), _mm_andnot_si128(open, colour));
        // A lane exactly on times[i] is not finished: the next round, if there is one, starts from
        // colors[i] with weight 0.
        done = _mm_or_ps(done, _mm_cmplt_ps(t, _mm_set1_ps(times[i])));
        if (_mm_movemask_ps(done) == 0xF)
            break;
    }
    return result;
}

// Takes the first colour whose time is greater than t, so a lane exactly on a time already gets
// the next colour. Past the last time the last colour stays, since each round overwrites
// unfinished lanes.
__m128i OptimizedGradient::EvaluateFixed4(__m128 t) const
{
    const int n = count < 1 ? 1 : (count > 16 ? 16 : count);
    __m128i result = _mm_set1_epi32(-1);
    __m128 done = _mm_setzero_ps();
    for (int i = FirstKeyReached(*this, t, 0); i < n; ++i)
    {
        const __m128i open = _mm_castps_si128(done);
        result = _mm_or_si128(_mm_and_si128(open, result), _mm_andnot_si128(open, BroadcastColor(colors[i])));
        done = _mm_or_ps(done, _mm_cmplt_ps(t, _mm_set1_ps(times[i])));
        if (_mm_movemask_ps(done) == 0xF)
            break;
    }
    return result;
}
#endif
