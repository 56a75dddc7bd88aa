// MinMaxGradient colours by mode and variant, the packed-colour lerp's rounding, and the keyed
// forms' blended and stepped colours.
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleLanesTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr ColorRGBA32 kBlack(0, 0, 0, 255);
constexpr ColorRGBA32 kWhite(255, 255, 255, 255);

Gradient TwoKeys(ColorRGBA32 from, ColorRGBA32 to, GradientMode mode = kGradientModeBlend)
{
    Gradient g;
    const Gradient::ColorKey keys[] = {{ColorRGBAf(from.r / 255.0f, from.g / 255.0f, from.b / 255.0f, 1), 0.0f},
                                       {ColorRGBAf(to.r / 255.0f, to.g / 255.0f, to.b / 255.0f, 1), 1.0f}};
    g.SetColorKeys(keys, 2);
    g.m_Mode = mode;
    return g;
}

ColorRGBA32 GradientAt(const Gradient& g, float t)
{
    const float times[4] = {t, t, t, t};
    ColorRGBA32 out[4];
    if (g.m_Mode == kGradientModeFixed)
        g.EvaluateFixed(times, out);
    else
        g.EvaluateBlend(times, out);
    return out[0];
}

std::array<ColorRGBA32, 4> ColorLanes(__m128i v)
{
    std::array<ColorRGBA32, 4> out;
    const std::array<uint32_t, 4> words = WordLanes(v);
    for (int i = 0; i < 4; ++i)
        out[i] = ColorRGBA32::FromUInt32(words[i]);
    return out;
}

TEST(MinMaxGradient, ColoursByModeAndKeyedForm)
{
    MinMaxGradient twoColors;
    twoColors.minMaxState = kGradientTwoColors;
    twoColors.minColor = kBlack;
    twoColors.maxColor = kWhite;
    const std::array<ColorRGBA32, 4> lerped = ColorLanes(twoColors.Evaluate4(Broadcast(0.3f), Lanes(0.0f, 0.5f, 1.0f, 0.999f)));
    EXPECT_EQ(lerped[0], kBlack);
    EXPECT_EQ(lerped[1], ColorRGBA32(127, 127, 127, 255)) << "factor 127: (255 × 127 + 128) >> 8";
    EXPECT_EQ(lerped[2], ColorRGBA32(254, 254, 254, 255)) << "factor 255 stops one short";
    EXPECT_EQ(lerped[3], ColorRGBA32(253, 253, 253, 255)) << "factor 254, truncated";
    EXPECT_EQ(twoColors.Evaluate(0.0f, 0.5f), ColorRGBA32(127, 127, 127, 255));

    // Downward lerps shift arithmetically: white to black at factor 127.
    EXPECT_EQ(ColorLane0(LerpColors4(_mm_set1_epi32(-1), _mm_set1_epi32(0), Broadcast(0.5f))), ColorRGBA32(128, 128, 128, 128));

    // The keyed blend form of black to white at 0.5: factor 127 of the colours at its times. The
    // gradient's own colour at time 1 is 254 (its blend stops one step short), so 126; between
    // black and a full white key colour, 127.
    OptimizedGradient keyed;
    keyed.Init(TwoKeys(kBlack, kWhite));
    ASSERT_EQ(keyed.count, 3);
    ASSERT_EQ(keyed.colors[1], ColorRGBA32(254, 254, 254, 255));
    EXPECT_EQ(ColorLane0(keyed.EvaluateBlend4(Broadcast(0.5f))), ColorRGBA32(126, 126, 126, 255));
    const std::array<ColorRGBA32, 4> ends = ColorLanes(keyed.EvaluateBlend4(Lanes(0.0f, 1.0f, 1.5f, -0.5f)));
    EXPECT_EQ(ends[0], kBlack);
    EXPECT_EQ(ends[1], keyed.colors[1]);
    EXPECT_EQ(ends[2], keyed.colors[2]) << "past the last time: the last colour";
    EXPECT_EQ(ends[3], kBlack);
    keyed.colors[1] = keyed.colors[2] = kWhite;
    const std::array<ColorRGBA32, 4> steps = ColorLanes(keyed.EvaluateBlend4(Lanes(0.5f, 0.25f, 0.999f, 0.75f)));
    EXPECT_EQ(steps[0], ColorRGBA32(127, 127, 127, 255));
    EXPECT_EQ(steps[1], ColorRGBA32(63, 63, 63, 255)) << "factor 63";
    EXPECT_EQ(steps[2], ColorRGBA32(253, 253, 253, 255)) << "factor 254";
    EXPECT_EQ(steps[3], ColorRGBA32(190, 190, 190, 255)) << "factor 191";

    // The keyed stepped form: a t exactly at a key time takes the next key's colour.
    Gradient stepped;
    const Gradient::ColorKey keys[] = {{ColorRGBAf(1, 0, 0, 1), 0.25f}, {ColorRGBAf(0, 1, 0, 1), 0.5f},
                                       {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    stepped.SetColorKeys(keys, 3);
    stepped.m_Mode = kGradientModeFixed;
    keyed.Init(stepped);
    ASSERT_GE(keyed.count, 4);
    for (int i = 0; i + 1 < keyed.count; ++i)
    {
        EXPECT_EQ(ColorLane0(keyed.EvaluateFixed4(Broadcast(keyed.times[i]))), keyed.colors[i + 1]) << i;
        EXPECT_EQ(ColorLane0(keyed.EvaluateFixed4(Broadcast(keyed.times[i] - 0.001f))), keyed.colors[i]) << i;
    }
    EXPECT_EQ(ColorLane0(keyed.EvaluateFixed4(Broadcast(2.0f))), keyed.colors[keyed.count - 1]);

    // Mode 4 samples the max gradient at r, whatever t; any value outside 0..3 is mode 4.
    for (const int16_t mode : {int16_t(kGradientRandomColor), int16_t(9), int16_t(-1)})
    {
        MinMaxGradient random;
        random.maxGradient = TwoKeys(kBlack, kWhite);
        random.minMaxState = mode;
        for (const ColorRGBA32& c : ColorLanes(random.Evaluate4(Lanes(0.0f, 0.3f, 0.7f, 1.0f), Broadcast(0.25f))))
            EXPECT_EQ(c, GradientAt(random.maxGradient, 0.25f)) << mode;
    }

    MinMaxGradient constant;
    constant.maxColor = ColorRGBA32(1, 2, 3, 4);
    constant.minColor = kBlack;
    EXPECT_EQ(constant.Evaluate(0.6f, 0.2f), ColorRGBA32(1, 2, 3, 4)) << "mode 0: maxColor";
}

// Each variant evaluates each gradient in its own mode, chosen once per call.
TEST(MinMaxGradient, VariantsFollowTheGradientsModes)
{
    for (const GradientMode maxMode : {kGradientModeBlend, kGradientModeFixed})
        for (const GradientMode minMode : {kGradientModeBlend, kGradientModeFixed})
        {
            MinMaxGradient g;
            g.maxGradient = TwoKeys(ColorRGBA32(0, 100, 200, 255), ColorRGBA32(200, 40, 0, 255), maxMode);
            g.minGradient = TwoKeys(ColorRGBA32(10, 10, 10, 255), ColorRGBA32(250, 250, 250, 255), minMode);
            const float t = 0.4f;
            const float r = 0.6f;

            g.minMaxState = kGradientGradient;
            EXPECT_EQ(g.Evaluate(t, r), GradientAt(g.maxGradient, t)) << maxMode << minMode;

            g.minMaxState = kGradientTwoGradients;
            const ColorRGBA32 expected =
                ColorLane0(LerpColors4(_mm_set1_epi32(int(GradientAt(g.minGradient, t).GetUInt32())),
                                       _mm_set1_epi32(int(GradientAt(g.maxGradient, t).GetUInt32())), Broadcast(r)));
            EXPECT_EQ(g.Evaluate(t, r), expected) << maxMode << minMode;

            // The keyed forms of both gradients, built per pass, through the keyed lerp.
            OptimizedGradient maxKeyed;
            OptimizedGradient minKeyed;
            g.BuildOptimized(maxKeyed, minKeyed);
            __m128i keyed;
            if (maxMode == kGradientModeBlend)
                keyed = minMode == kGradientModeBlend
                            ? LerpTwoOptimizedGradients4<kGradientModeBlend, kGradientModeBlend>(minKeyed, maxKeyed, Broadcast(t), Broadcast(r))
                            : LerpTwoOptimizedGradients4<kGradientModeBlend, kGradientModeFixed>(minKeyed, maxKeyed, Broadcast(t), Broadcast(r));
            else
                keyed = minMode == kGradientModeBlend
                            ? LerpTwoOptimizedGradients4<kGradientModeFixed, kGradientModeBlend>(minKeyed, maxKeyed, Broadcast(t), Broadcast(r))
                            : LerpTwoOptimizedGradients4<kGradientModeFixed, kGradientModeFixed>(minKeyed, maxKeyed, Broadcast(t), Broadcast(r));
            const ColorRGBA32 viaKeys = ColorLane0(keyed);
            // Keyed blend steps the factor in 8 bits: within two steps of the direct evaluation.
            EXPECT_NEAR(viaKeys.r, expected.r, 2) << maxMode << minMode;
            EXPECT_NEAR(viaKeys.g, expected.g, 2) << maxMode << minMode;
            EXPECT_NEAR(viaKeys.b, expected.b, 2) << maxMode << minMode;
        }
}
} // namespace
