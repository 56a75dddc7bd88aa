/*
 * Pins the half-float conversions and the software blitter to exact bit patterns and bytes. The
 * conversion tests send chosen floats, and then the 65536 half patterns, through the tables and
 * the direct formulas. The blit tests enter at two levels: `ConvertOne` wraps byte vectors in 1 x
 * 1 `ImageReference` views and calls `BlitImageInternal`, while the others call `BlitImage` on
 * `Image` objects that own their pixels. Where a blit must leave its destination alone, the test
 * fills it with a marker byte first and looks for that byte afterwards.
 */
#include "Runtime/Textures/Formats/Blitter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace
{
// Lets a case name a NaN by its exact payload, which a float literal cannot spell.
float Bits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

struct HalfCase
{
    float value;
    uint16_t half;
};

// Truncation drops the low 13 mantissa bits: 1.0009765f has mantissa 0x1FFF, and 0x1FFF >> 13 is
// 0, so it stays 0x3C00. 2^-25 is half the smallest denormal and goes to 0 for the same reason.
TEST(HalfConversion, FloatToHalfTruncates)
{
    const HalfCase cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65536.0f, 0x7C00},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0000},
        {1.0009765f, 0x3C00},
        {Bits(0x7F800001u), 0x7C01}, // a NaN whose payload truncates away stays a NaN
        {Bits(0xFF800001u), 0xFC01},
        {Bits(0x7FC00000u), 0x7E00},
    };
    for (const HalfCase& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << std::hex << std::bit_cast<uint32_t>(c.value);
}

// 1.00048828125 is an exact tie with mantissa 0x1000: (0x1000 + 0x1000) >> 13 is 1, giving 0x3C01.
// 65520 has exponent byte 142, whose table entry is 0, so the slow path runs: 0x7FF000 + 0x2000
// carries, the half exponent goes from 30 to 31 and the result is infinity. 65519 has bit 0x1000
// clear and stays 0x7BFF.
TEST(HalfConversion, FloatToHalfRoundedRoundsHalfAwayFromZero)
{
    // 2047.9999f carries inside the table path: its entry is 0x6400, and (0x7FFFFF + 0x1000) >> 13
    // is 0x400, which spills into the exponent field and makes 0x6800.
    const HalfCase cases[] = {
        {1.00048828125f, 0x3C01},
        {-1.00048828125f, 0xBC01},
        {1.000244140625f, 0x3C00},
        {65520.0f, 0x7C00},
        {65519.0f, 0x7BFF},
        {-std::ldexp(1.0f, -30), 0x0000},
        {-0.0f, 0x0000},
        {0.0f, 0x0000},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.5f, -24), 0x0002}, // a denormal tie rounds up
        {std::ldexp(1.0f, -15), 0x0200},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {Bits(0x7F800001u), 0x7C01},
        {Bits(0xFF800001u), 0xFC01},
        {2047.9999f, 0x6800}, // the carry out of the mantissa raises the exponent
    };
    for (const HalfCase& c : cases)
        EXPECT_EQ(FloatToHalfRounded(c.value), c.half) << std::hex << std::bit_cast<uint32_t>(c.value);
}

TEST(HalfConversion, HalfToFloatIsExactForEveryPattern)
{
    // The checks above the `InitHalfFloatTables` call need nothing but the table's constant
    // initialization.
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    // Compared as bits because -0.0f == 0.0f would hide a lost sign.
    EXPECT_EQ(std::bit_cast<uint32_t>(HalfToFloat(0x8000)), 0x80000000u);
    EXPECT_EQ(HalfToFloat(0x7C00), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
    InitHalfFloatTables();
    EXPECT_TRUE(g_HalfTablesInitialised);
    for (uint32_t h = 0; h < 65536; ++h)
    {
        const uint16_t half = static_cast<uint16_t>(h);
        // Bits again, since a NaN is unequal to itself. ASSERT stops at the first bad pattern
        // instead of printing thousands.
        ASSERT_EQ(std::bit_cast<uint32_t>(HalfToFloat(half)),
                  std::bit_cast<uint32_t>(HalfToFloatExact(half)));
        // NaN payloads survive the truncating conversion too.
        ASSERT_EQ(FloatToHalf(HalfToFloat(half)), half) << std::hex << h;
        // The rounding conversion drops the sign of zero.
        if (half != 0x8000)
        {
            ASSERT_EQ(FloatToHalfRounded(HalfToFloat(half)), half) << std::hex << h;
        }
    }
}

// Indices 112 and 142 lie just outside the range, and their 0 selects the slow path. 256 + 127 is
// the sign bit plus the exponent byte of -1.0f, so the half exponent is 127 - 112 = 15.
TEST(HalfConversion, ExponentTableCoversHalfExponentsOneToTwentyNine)
{
    EXPECT_EQ(g_HalfExponentTable[112], 0);
    EXPECT_EQ(g_HalfExponentTable[113], 1 << 10);
    EXPECT_EQ(g_HalfExponentTable[141], 29 << 10);
    EXPECT_EQ(g_HalfExponentTable[142], 0);
    EXPECT_EQ(g_HalfExponentTable[256 + 127], 0x8000 | (15 << 10));
}
} // namespace

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Textures/Formats/Image.h"

#include <cstring>
#include <vector>

namespace
{
// One pixel of format in, one pixel of another out, through a 1 x 1 blit.
std::vector<uint8_t> ConvertOne(int32_t from, const std::vector<uint8_t>& pixel, int32_t to)
{
    // The 0xCD fill makes a blit that writes nothing show up as wrong bytes.
    std::vector<uint8_t> in(pixel), out(GetImagePixelSize(to), 0xCD);
    const ImageReference source(1, 1, static_cast<int32_t>(in.size()), from, in.data());
    ImageReference destination(1, 1, static_cast<int32_t>(out.size()), to, out.data());
    BlitImageInternal(source, destination, kImageBlitConvert);
    return out;
}

std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

float FloatAt(const std::vector<uint8_t>& bytes, int index)
{
    float value;
    // Copied rather than cast, because the vector holds bytes and not float objects; the index
    // counts floats.
    std::memcpy(&value, bytes.data() + index * 4, 4);
    return value;
}

using PixelBytes = std::vector<uint8_t>;

// Narrow channels widen by repeating their top bits: 0x8410 holds red 16 and green 32, which
// become (16 << 3) | (16 >> 2) = 132 and (32 << 2) | (32 >> 4) = 130. A source without alpha reads
// as opaque, while Alpha8 reads as black with that alpha. Pixels are little-endian: bytes 0x21,
// 0x43 are 0x4321, and moving alpha from the top nibble to the bottom gives 0x3214.
TEST(Blitter, ConvertsIntegerPixelsByTheChannelRule)
{
    EXPECT_EQ(ConvertOne(kTexFormatRGB565, {0x10, 0x84}, kTexFormatARGB32), (PixelBytes{255, 132, 130, 132}));
    EXPECT_EQ(ConvertOne(kTexFormatAlpha8, {128}, kTexFormatRGBA32), (PixelBytes{0, 0, 0, 128}));
    EXPECT_EQ(ConvertOne(kTexFormatRGBA32, {1, 2, 3, 4}, kTexFormatRGB24), (PixelBytes{1, 2, 3}));
    EXPECT_EQ(ConvertOne(kTexFormatRGB24, {1, 2, 3}, kTexFormatRGBA32), (PixelBytes{1, 2, 3, 255}));
    EXPECT_EQ(ConvertOne(kTexFormatRGBA32, {1, 2, 3, 4}, kTexFormatAlpha8), (PixelBytes{4}));
    EXPECT_EQ(ConvertOne(kTexFormatARGB4444, {0x21, 0x43}, kTexFormatRGBA4444), (PixelBytes{0x14, 0x32}));
    EXPECT_EQ(ConvertOne(kTexFormatRGB24, {255, 0, 255}, kTexFormatRGBA4444), (PixelBytes{0xFF, 0xF0}));
    EXPECT_EQ(ConvertOne(kTexFormatBGRA32, {1, 2, 3, 4}, kTexFormatABGR32Image), (PixelBytes{4, 1, 2, 3}));
}

// Channels that a float source lacks read as 1, unlike the zeros Alpha8 supplies. Writing to bytes
// clamps and rounds: 2.0 gives 255, -1.0 gives 0, and 0.25 x 255 = 63.75 gives 64.
TEST(Blitter, ConvertsFloatAndIntegerFamilies)
{
    const PixelBytes rgbaFloat = ConvertOne(kTexFormatRFloat, Floats({0.5f}), kTexFormatRGBAFloat);
    EXPECT_EQ(FloatAt(rgbaFloat, 0), 0.5f);
    EXPECT_EQ(FloatAt(rgbaFloat, 1), 1.0f);
    EXPECT_EQ(FloatAt(rgbaFloat, 2), 1.0f);
    EXPECT_EQ(FloatAt(rgbaFloat, 3), 1.0f);
    EXPECT_EQ(ConvertOne(kTexFormatRFloat, Floats({0.5f}), kTexFormatARGB32),
              (PixelBytes{255, 128, 255, 255}));
    // Half 1.0 is written by the rounding conversion.
    EXPECT_EQ(ConvertOne(kTexFormatRFloat, Floats({1.0f}), kTexFormatRHalf), (PixelBytes{0x00, 0x3C}));
    const PixelBytes argbFloat = ConvertOne(kTexFormatRGBA32, {255, 0, 51, 102}, kTexFormatARGBFloat);
    EXPECT_FLOAT_EQ(FloatAt(argbFloat, 0), 102 * 0.003921569f);
    EXPECT_FLOAT_EQ(FloatAt(argbFloat, 1), 255 * 0.003921569f);
    EXPECT_EQ(FloatAt(argbFloat, 2), 0.0f);
    EXPECT_EQ(ConvertOne(kTexFormatRGBAFloat, Floats({2.0f, -1.0f, 0.25f, 0.5f}), kTexFormatRGBA32),
              (PixelBytes{255, 0, 64, 128}));
}

TEST(Blitter, Mode0CopiesOrConvertsTheLowerLeftOverlap)
{
    Image source(4, 4, kTexFormatRGBA32);
    // The 64 source bytes are all different, so a wrong row or column cannot pass by chance.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t i = 0; i < 16; ++i)
            source.GetRowPtr(y)[i] = static_cast<uint8_t>(y * 16 + i);
    Image same(2, 3, kTexFormatRGBA32);
    same.BlitImage(source, kImageBlitConvert);
    for (int32_t y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(same.GetRowPtr(y), source.GetRowPtr(y), 8), 0);
    Image converted(2, 3, kTexFormatRGB24);
    converted.BlitImage(source, kImageBlitConvert);
    // Bytes 3 and 5 are red and blue of pixel 1 at three bytes per pixel; the same channels sit at
    // bytes 4 and 6 in the four-byte source.
    EXPECT_EQ(converted.GetRowPtr(2)[3], source.GetRowPtr(2)[4]);
    EXPECT_EQ(converted.GetRowPtr(2)[5], source.GetRowPtr(2)[6]);
}

TEST(Blitter, BilinearScalingAveragesAndRepeats)
{
    Image source(2, 2, kTexFormatRGBA32);
    for (int32_t y = 0; y < 2; ++y)
    {
        std::memset(source.GetRowPtr(y), 0, 4);
        std::memset(source.GetRowPtr(y) + 4, 255, 4);
    }
    // The single destination pixel lies midway between a 0 column and a 255 column; 127.5 is
    // stored as 127 here, not rounded up.
    Image one(1, 1, kTexFormatRGBA32);
    one.BlitImage(source, kImageBlitBilinear);
    EXPECT_EQ(PixelBytes(one.GetImageData(), one.GetImageData() + 4), (PixelBytes{127, 127, 127, 127}));

    Image single(1, 1, kTexFormatRGBA32);
    const uint8_t pixel[4] = {9, 8, 7, 6};
    std::memcpy(single.GetImageData(), pixel, 4);
    // With a one-pixel source, the neighbours that bilinear sampling asks for must resolve to that
    // same pixel, or its colour would fade towards the edges.
    Image big(4, 4, kTexFormatRGBA32);
    big.BlitImage(single, kImageBlitBilinear);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(std::memcmp(big.GetRowPtr(y) + x * 4, pixel, 4), 0) << x << "," << y;

    // Point sampling picks pixel centres; converting formats on the way.
    Image wide(4, 1, kTexFormatRGB24);
    for (int i = 0; i < 12; ++i)
        wide.GetImageData()[i] = static_cast<uint8_t>(i);
    // Destination pixel 0 has its centre at 0.5 x 4 / 2 = 1, so it takes source pixel 1 (bytes 3
    // to 5); pixel 1 takes source pixel 3.
    Image half(2, 1, kTexFormatRGBA32);
    half.BlitImage(wide, kImageBlitPointSample);
    EXPECT_EQ(PixelBytes(half.GetImageData(), half.GetImageData() + 8),
              (PixelBytes{3, 4, 5, 255, 9, 10, 11, 255}));
    Image mixed(1, 1, kTexFormatRGB24);
    mixed.BlitImage(source, kImageBlitBilinear);
    EXPECT_EQ(PixelBytes(mixed.GetImageData(), mixed.GetImageData() + 3), (PixelBytes{127, 127, 127}));
}

// Asking for point sampling between float images still gives the bilinear 0.5, where a picked
// pixel would be 0 or 1.
TEST(Blitter, FloatScalingIsBilinearAndNeedsOneFormat)
{
    Image source(2, 1, kTexFormatRFloat);
    const float values[2] = {0.0f, 1.0f};
    std::memcpy(source.GetImageData(), values, 8);
    Image point(1, 1, kTexFormatRFloat), bilinear(1, 1, kTexFormatRFloat);
    point.BlitImage(source, kImageBlitPointSample);
    bilinear.BlitImage(source, kImageBlitBilinear);
    float a, b;
    std::memcpy(&a, point.GetImageData(), 4);
    std::memcpy(&b, bilinear.GetImageData(), 4);
    EXPECT_EQ(a, b);
    EXPECT_FLOAT_EQ(b, 0.5f);

    // Float to half with scaling is refused: one message is logged and the 0x5A marker survives.
    Image rgbaFloat(2, 2, kTexFormatRGBAFloat);
    std::memset(rgbaFloat.GetImageData(), 0, 64);
    Image halfImage(1, 1, kTexFormatRGBAHalf);
    std::memset(halfImage.GetImageData(), 0x5A, 8);
    LogCapture log;
    halfImage.BlitImage(rgbaFloat, kImageBlitBilinear);
    EXPECT_EQ(
        log.CountContaining("Bilinear floating-point blitter is not supported for different pixel formats"),
        1u);
    EXPECT_EQ(halfImage.GetImageData()[7], 0x5A);

    // Bytes scaled into a float image are allowed and keep their precision: a byte average of 127
    // would give about 0.498 and miss the tolerance.
    Image bytes(2, 1, kTexFormatRGBA32);
    const uint8_t twoPixels[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    std::memcpy(bytes.GetImageData(), twoPixels, 8);
    Image floats(1, 1, kTexFormatRGBAFloat);
    floats.BlitImage(bytes, kImageBlitBilinear);
    float r;
    std::memcpy(&r, floats.GetImageData(), 4);
    EXPECT_NEAR(r, 0.5f, 1e-6f);
}

// Tried in both directions, once as a plain conversion and once as a bilinear blit; both must
// leave the destination's last byte as it was.
TEST(Blitter, Packed422HasNoConverter)
{
    Image packed(2, 2, kTexFormatPacked422);
    std::memset(packed.GetImageData(), 1, 8);
    Image rgba(2, 2, kTexFormatRGBA32);
    std::memset(rgba.GetImageData(), 0x77, 16);
    rgba.BlitImage(packed, kImageBlitConvert);
    packed.BlitImage(rgba, kImageBlitBilinear);
    EXPECT_EQ(rgba.GetImageData()[15], 0x77);
    EXPECT_EQ(packed.GetImageData()[7], 1);
}
} // namespace
