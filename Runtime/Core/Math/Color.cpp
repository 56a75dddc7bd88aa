/*
 * Parses colour text, scales packed channels and converts colours between gamma and linear space.
 * The two per-channel curves carry the conversions: the colour functions apply them to red, green
 * and blue, and the active-space functions choose between converting and returning the input by
 * GetActiveColorSpace. Nothing is stored between calls; the player settings are the one outside
 * state read.
 */
#include "Runtime/Core/Math/Color.h"

#include "Runtime/Core/Utilities/Word.h"

#include "Runtime/Core/Utilities/CorePlayerSettings.h"

#include <array>
#include <cmath>

namespace
{
struct NamedColor
{
    const char* name;
    ColorRGBA32 color;
};

// Searched in this order; the first match wins.
constexpr std::array<NamedColor, 22> kNamedColors = {{
    {"red", {255, 0, 0, 255}},       {"cyan", {0, 255, 255, 255}},        {"blue", {0, 0, 255, 255}},
    {"darkblue", {0, 0, 160, 255}},  {"lightblue", {173, 216, 230, 255}}, {"purple", {128, 0, 128, 255}},
    {"yellow", {255, 255, 0, 255}},  {"lime", {0, 255, 0, 255}},          {"fuchsia", {255, 0, 255, 255}},
    {"white", {255, 255, 255, 255}}, {"silver", {192, 192, 192, 255}},    {"grey", {128, 128, 128, 255}},
    {"black", {0, 0, 0, 255}},       {"orange", {255, 165, 0, 255}},      {"brown", {165, 42, 42, 255}},
    {"maroon", {128, 0, 0, 255}},    {"green", {0, 128, 0, 255}},         {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},      {"teal", {0, 128, 128, 255}},        {"aqua", {0, 255, 255, 255}},
    {"magenta", {255, 0, 255, 255}},
}};

} // namespace

bool ParseHtmlColor(const char* string, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (string == nullptr)
        return false;

    if (string[0] != '#')
    {
        for (const NamedColor& named : kNamedColors)
            if (StrICmp(string, named.name) == 0)
            {
                out = named.color;
                return true;
            }
        return false;
    }

    // Count no further than one past the longest accepted form.
    int length = 0;
    while (length <= 9 && string[length] != 0)
        ++length;
    // Must come before the digits are read: the array holds eight, which is length 9 less the '#'.
    if (length > 9)
        return false;
    int digits[8];
    for (int i = 1; i < length; ++i)
        if ((digits[i - 1] = HexDigitValue(string[i])) < 0)
            return false;

    // Alpha starts at 255, so the forms without alpha digits come out opaque.
    uint8_t channels[4] = {255, 255, 255, 255};
    switch (length)
    {
    case 4:
    case 5:
        // One digit stands for the same digit twice: 'A' gives 10 * 16 + 10 = 170, the same as
        // "AA".
        for (int i = 0; i < length - 1; ++i)
            channels[i] = uint8_t(digits[i] * 16 + digits[i]);
        break;
    case 7:
    case 9:
        for (int i = 0; i < (length - 1) / 2; ++i)
            channels[i] = uint8_t(digits[2 * i] * 16 + digits[2 * i + 1]);
        break;
    // Lengths 1, 2, 3, 6 and 8 end here; the '#' is counted.
    default:
        return false;
    }
    out = ColorRGBA32(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

uint32_t ScaleChannel(uint32_t pixel, int factor, uint32_t mask, int shift)
{
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined in C++.
    if (shift < 0 || shift > 31)
        return 0;
    const int64_t channel = (pixel & mask) >> shift;
    // The product is taken in 64 bits because a large factor times a channel can overflow 32.
    // Factor 510 keeps the channel; factor 255 turns 255 into 127, as the division truncates.
    int64_t value = int64_t(factor) * channel / 510;
    value = value < 0 ? 0 : (value > 255 ? 255 : value);
    return uint32_t(value) << shift;
}

int GetActiveColorSpace()
{
    const CorePlayerSettings* settings = GetCorePlayerSettings();
    return settings != nullptr ? settings->m_ActiveColorSpace : -1;
}

float GammaToLinearSpace(float value)
{
    // Negative input also takes this straight segment and keeps its sign, whereas
    // LinearToGammaSpace returns 0 for it.
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return static_cast<float>(pow((static_cast<double>(value) + 0.055) / 1.055, 2.4));
    if (value == 1.0f)
        return 1.0f;
    // Above 1 the exponent is 2.2 with no offset: 2 gives about 4.595.
    return static_cast<float>(pow(static_cast<double>(value), 2.2));
}

float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * static_cast<float>(pow(static_cast<double>(value), 0.41666667f)) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return static_cast<float>(pow(static_cast<double>(value), 0.45454547f));
}

ColorRGBAf ColorGammaToLinear(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

ColorRGBAf ColorLinearToGamma(const ColorRGBAf& color)
{
    return ColorRGBAf(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g), LinearToGammaSpace(color.b), color.a);
}

ColorRGBAf ColorGammaToActiveSpace(const ColorRGBAf& color)
{
    return GetActiveColorSpace() == 1 ? ColorGammaToLinear(color) : color;
}

ColorRGBAf ColorLinearToActiveSpace(const ColorRGBAf& color)
{
    return GetActiveColorSpace() == 0 ? ColorLinearToGamma(color) : color;
}

float GaussianFalloff(float a, float b)
{
    const float x = a * b;
    // The product is squared, so the signs of a and b don't matter. 1 and 2 give 1 - e^-4, about
    // 0.98.
    return 1.0f - std::exp(-(x * x));
}
