#pragma once
// Colour records and the small colour operations. ColorRGBAf is a plain float record;
// ColorRGBA32 packs four 8-bit channels r, g, b, a in this memory order into one 32-bit word
// (r is the low byte on the little-endian target). Pure functions, any thread, except
// GetActiveColorSpace, which reads the player settings on the main thread.
//
// The Transfer templates of the math records are instantiated only by the transfer classes of
// the serialization library; nothing in Core instantiates them, so Core never depends on it.
#include <cstdint>
#include <cstring>
#include <type_traits>

// The transfer framework's "hide in editor" field flag, which Core cannot include; the
// serialization tests check it against the framework's own value.
inline constexpr uint32_t kMathTransferHideInEditor = 0x1;

struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}
};

static_assert(sizeof(ColorRGBAf) == 16);
static_assert(std::is_trivially_copyable_v<ColorRGBAf> && std::is_standard_layout_v<ColorRGBAf>);

// A [0, 1] channel as a byte: clamped, times 255, plus 0.5, truncated (single precision).
inline uint8_t NormalizedToByte(float value)
{
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); // NaN clamps to 0 below
    const float scaled = value * 255.0f + 0.5f;
    return scaled >= 0.0f ? static_cast<uint8_t>(scaled) : 0;
}

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA)
    {
    }
    explicit ColorRGBA32(const ColorRGBAf& c)
        : r(NormalizedToByte(c.r)), g(NormalizedToByte(c.g)), b(NormalizedToByte(c.b)),
          a(NormalizedToByte(c.a))
    {
    }

    uint32_t GetUInt32() const
    {
        uint32_t word;
        std::memcpy(&word, this, sizeof(word));
        return word;
    }
    static ColorRGBA32 FromUInt32(uint32_t word)
    {
        ColorRGBA32 c;
        std::memcpy(&c, &word, sizeof(word));
        return c;
    }

    // One "unsigned int" word whose four bytes are red, green, blue, alpha in every stream: a
    // reader of the other byte order reverses the word, and the colour reverses it back.
    static constexpr const char* GetTypeString() { return "ColorRGBA"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba = GetUInt32();
        transfer.Transfer(rgba, "rgba");
        if constexpr (TransferFunction::IsReading())
        {
            if constexpr (requires { transfer.ReadsSwappedScalars(); })
                if (transfer.ReadsSwappedScalars())
                    rgba = (rgba >> 24) | ((rgba >> 8) & 0xFF00u) | ((rgba << 8) & 0xFF0000u) | (rgba << 24);
            *this = FromUInt32(rgba);
        }
    }

    friend constexpr bool operator==(const ColorRGBA32& x, const ColorRGBA32& y)
    {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
};

static_assert(sizeof(ColorRGBA32) == 4);
static_assert(std::is_trivially_copyable_v<ColorRGBA32> && std::is_standard_layout_v<ColorRGBA32>);

// Parses "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" or one of the 22 colour names (any ASCII
// case). The output is opaque white first and stays so when the string is rejected (false).
bool ParseHtmlColor(const char* string, ColorRGBA32& out);

// One channel of a pixel scaled by factor/510, at most 255, returned in place:
// ((factor * ((pixel & mask) >> shift) / 510) clamped to [0, 255]) << shift.
uint32_t ScaleChannel(uint32_t pixel, int factor, uint32_t mask, int shift);

// The active colour space of the player settings (0 gamma, 1 linear), -1 before they exist.
int GetActiveColorSpace();

// Colour-space conversion of one channel, with the exact branches shaders expect; values above
// 1 (HDR colours) take the plain power curve.
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);

// Red, green and blue converted, alpha kept.
ColorRGBAf ColorGammaToLinear(const ColorRGBAf& color);
ColorRGBAf ColorLinearToGamma(const ColorRGBAf& color);
// A gamma colour as the active colour space wants it: linearised only in linear space.
ColorRGBAf ColorGammaToActiveSpace(const ColorRGBAf& color);
// A linear colour as the active colour space wants it: converted only in gamma space, so it
// stays as it is in linear space and while no player settings exist.
ColorRGBAf ColorLinearToActiveSpace(const ColorRGBAf& color);

// The name colour packing uses for NormalizedToByte.
inline uint8_t NormalizedFloatToByte(float value)
{
    return NormalizedToByte(value);
}

// 1 - e^(-(a b)^2): the soft edge of flares.
float GaussianFalloff(float a, float b);
