#include "Runtime/Core/Math/Gradient.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr float kInvWordScale = 1.5259022e-05f; // 1/65535 as the preparation multiplies it

// Forward exchange sort stepping back after each swap: equal times keep their order.
template <typename Time, typename Swap>
void ExchangeSort(Time* times, int count, Swap swap)
{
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

int ClampKeyCount(int count)
{
    return std::min(static_cast<int>(count), Gradient::kMaxKeys);
}

int ChannelBlend(int c0, int c1, int f)
{
    // Arithmetic shift, as the packed-lane blend does for a falling channel.
    return (c0 + (((c1 - c0) * f + 128) >> 8)) & 0xFF;
}

// First key index from 'start' whose time is not below t; the last key when none is.
int FirstKeyNotBelow(const uint16_t* keyTimes, int start, int count, float t)
{
    for (int k = start; k < count; ++k)
        if (float(keyTimes[k]) >= t)
            return k;
    return count - 1;
}

float ClampToKeys(float t, const uint16_t* keyTimes, int count)
{
    return std::min(std::max(t, float(keyTimes[0])), float(keyTimes[count - 1]));
}

// Blend factor in 1/255 steps between keys k-1 and k at the scaled time t.
int BlendFactor(const uint16_t* keyTimes, int k, float t)
{
    const float span = std::max(float(keyTimes[k]) - float(keyTimes[k - 1]), 1e-5f);
    return int(std::min((t - float(keyTimes[k - 1])) / span, 1.0f) * 255.0f);
}
} // namespace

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
                         std::swap(m_Keys[a].r, m_Keys[b].r);
                         std::swap(m_Keys[a].g, m_Keys[b].g);
                         std::swap(m_Keys[a].b, m_Keys[b].b);
                         std::swap(m_ColorTimes[a], m_ColorTimes[b]);
                     });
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
    if (m_NumAlphaKeys < 2)
        ValidateAlphaKeys();
}

void Gradient::SetKeys(const ColorKey* colorKeys, int colorCount, const AlphaKey* alphaKeys, int alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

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

void Gradient::EvaluateBlend(const float (&times)[4], ColorRGBA32 (&out)[4]) const
{
    const int numColor = ClampKeyCount(m_NumColorKeys);
    const int numAlpha = ClampKeyCount(m_NumAlphaKeys);
    for (int lane = 0; lane < 4; ++lane)
    {
        ColorRGBA32 result(255, 255, 255, 255);
        const float scaled = times[lane] * 65535.0f + 0.5f;
        if (numColor > 1)
        {
            const float t = ClampToKeys(scaled, m_ColorTimes, numColor);
            const int k = FirstKeyNotBelow(m_ColorTimes, 1, numColor, t);
            const int f = BlendFactor(m_ColorTimes, k, t);
            const ColorRGBA32 c0 = m_Keys[k - 1];
            const ColorRGBA32 c1 = m_Keys[k];
            // The whole key word blends; alpha is replaced below when alpha keys are in use.
            result = ColorRGBA32(uint8_t(ChannelBlend(c0.r, c1.r, f)), uint8_t(ChannelBlend(c0.g, c1.g, f)),
                                 uint8_t(ChannelBlend(c0.b, c1.b, f)), uint8_t(ChannelBlend(c0.a, c1.a, f)));
        }
        if (numAlpha > 1)
        {
            const float t = ClampToKeys(scaled, m_AlphaTimes, numAlpha);
            const int k = FirstKeyNotBelow(m_AlphaTimes, 1, numAlpha, t);
            result.a = uint8_t(ChannelBlend(m_Keys[k - 1].a, m_Keys[k].a, BlendFactor(m_AlphaTimes, k, t)));
        }
        out[lane] = result;
    }
}

void Gradient::EvaluateFixed(const float (&times)[4], ColorRGBA32 (&out)[4]) const
{
    const int numColor = ClampKeyCount(m_NumColorKeys);
    const int numAlpha = ClampKeyCount(m_NumAlphaKeys);
    for (int lane = 0; lane < 4; ++lane)
    {
        ColorRGBA32 result(255, 255, 255, 255);
        const float scaled = times[lane] * 65535.0f + 0.5f;
        if (numColor > 1)
        {
            const float t = ClampToKeys(scaled, m_ColorTimes, numColor);
            const ColorRGBA32 key = m_Keys[FirstKeyNotBelow(m_ColorTimes, 0, numColor, t)];
            result.r = key.r;
            result.g = key.g;
            result.b = key.b;
        }
        if (numAlpha > 1)
        {
            const float t = ClampToKeys(scaled, m_AlphaTimes, numAlpha);
            result.a = m_Keys[FirstKeyNotBelow(m_AlphaTimes, 0, numAlpha, t)].a;
        }
        out[lane] = result;
    }
}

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
            if (times[j] == times[i])
                times[j] = times[--n];
            else
                ++j;
        }

    if (gradient.m_Mode == kGradientModeFixed)
        for (int i = 0; i < n; ++i)
            times[i] -= kInvWordScale;

    ExchangeSort(times, n, [this](int a, int b) { std::swap(times[a], times[b]); });

    if (n < 16)
        times[n++] = 1.0f;
    else
        times[15] = 1.0f;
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
    for (int i = 0; i < 15; ++i)
        invSpans[i] = i < n - 1 ? 1.0f / (times[i + 1] - times[i]) : 0.0f;
}
