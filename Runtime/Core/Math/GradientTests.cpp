/*
 * Checks gradients in three stages: how keys are stored, how the blend and fixed evaluators read
 * them, and how OptimizedGradient::Init turns them into ascending sample times. Expected values
 * are exact bytes and words, so a change in rounding, clamping or the lerp formula fails here.
 * Many cases build a gradient with the setters and probe it through Lane, which fills four lanes
 * and keeps the first; others mix times to show that lanes do not affect each other. Some write
 * counts and times straight into the members, to reach states the setters repair.
 */
#include "Runtime/Core/Math/Gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The colour's alpha of 1.0 is not stored by SetColorKeys; the slot alphas 11, 22 and 33 in the
// sorting case show that.
Gradient::ColorKey CKey(float r, float g, float b, float time)
{
    return {ColorRGBAf(r, g, b, 1.0f), time};
}

// The flag alone picks the evaluator; m_Mode is not consulted here.
ColorRGBA32 Lane(const Gradient& gradient, float t, bool fixed = false)
{
    const float times[4] = {t, t, t, t};
    ColorRGBA32 out[4];
    if (fixed)
        gradient.EvaluateFixed(times, out);
    else
        gradient.EvaluateBlend(times, out);
    return out[0];
}

// Non-fatal checks, so one run reports each channel that differs.
void ExpectColor(const ColorRGBA32& c, int r, int g, int b, int a)
{
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}
} // namespace

TEST(Gradient, DefaultIsTwoWhiteOpaqueKeys)
{
    Gradient g;
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_AlphaTimes[1], 65535);
    EXPECT_EQ(g.m_Keys[1], ColorRGBA32(255, 255, 255, 255));
    // Slots past the count are zeroed, not left unset; Transfer streams all eight slots whatever
    // the count.
    EXPECT_EQ(g.m_Keys[2], ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(g.m_Mode, kGradientModeBlend);
}

TEST(Gradient, TimeEncoding)
{
    struct Case
    {
        float time;
        int word;
    };
    // 0.5 gives 32767.5 + 0.5 = 32768. NaN passes both clamp comparisons unchanged and becomes 0
    // only through the final scaled >= 0 test; casting it would be undefined.
    for (Case c : {Case{1.2f, 65535}, Case{-0.1f, 0}, Case{0.5f, 32768}, Case{0.0f, 0}, Case{1.0f, 65535},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(NormalizedToWord(c.time), c.word) << c.time;
}

TEST(Gradient, ColorKeysAreCappedSortedAndValidated)
{
    Gradient::ColorKey nine[9];
    for (int i = 0; i < 9; ++i)
        nine[i] = CKey(i / 8.0f, 0, 0, i / 8.0f);
    Gradient g;
    // The ninth key, at time 1, is dropped, so the last stored time is 7/8.
    g.SetColorKeys(nine, 9);
    EXPECT_EQ(g.m_NumColorKeys, 8);
    EXPECT_EQ(g.m_ColorTimes[7], NormalizedToWord(7 / 8.0f));

    Gradient one;
    one.SetAlphaKeys(nullptr, 0); // validates with slot 0's alpha (255)
    const Gradient::ColorKey single = CKey(1, 0.5f, 0, 0.3f);
    // A lone key becomes two of the same colour at 0 and 1, and its own time 0.3 is lost. The 0.5
    // channel is 127.5, stored as 128.
    one.SetColorKeys(&single, 1);
    EXPECT_EQ(one.m_NumColorKeys, 2);
    EXPECT_EQ(one.m_ColorTimes[0], 0);
    EXPECT_EQ(one.m_ColorTimes[1], 65535);
    ExpectColor(one.m_Keys[0], 255, 128, 0, 255);
    ExpectColor(one.m_Keys[1], 255, 128, 0, 255);

    // Sorted by time, equal times in input order, alpha left in its slot.
    Gradient sorted;
    // Distinct slot alphas expose a sort that moves whole colours: the red key goes from input 0
    // to slot 2 and must meet 33 there, not bring 11 along.
    sorted.m_Keys[0].a = 11;
    sorted.m_Keys[1].a = 22;
    sorted.m_Keys[2].a = 33;
    const Gradient::ColorKey unsorted[] = {CKey(1, 0, 0, 0.8f), CKey(0, 1, 0, 0.2f), CKey(0, 0, 1, 0.2f)};
    sorted.SetColorKeys(unsorted, 3);
    EXPECT_EQ(sorted.m_ColorTimes[0], sorted.m_ColorTimes[1]);
    EXPECT_EQ(sorted.m_ColorTimes[2], NormalizedToWord(0.8f));
    ExpectColor(sorted.m_Keys[0], 0, 255, 0, 11);
    ExpectColor(sorted.m_Keys[1], 0, 0, 255, 22);
    ExpectColor(sorted.m_Keys[2], 255, 0, 0, 33);
}

TEST(Gradient, AlphaKeysSortWithoutTouchingColours)
{
    Gradient g;
    const Gradient::AlphaKey keys[] = {{1.0f, 0.9f}, {0.0f, 0.1f}};
    g.SetAlphaKeys(keys, 2);
    EXPECT_EQ(g.m_Keys[0].a, 0);
    EXPECT_EQ(g.m_Keys[1].a, 255);
    EXPECT_EQ(g.m_AlphaTimes[0], NormalizedToWord(0.1f));
    EXPECT_EQ(g.m_Keys[0].r, 255);
}

TEST(Gradient, BlendUsesEightBitSteps)
{
    Gradient g;
    const Gradient::ColorKey colours[] = {CKey(1, 0, 0, 0), CKey(0, 0, 1, 1)};
    const Gradient::AlphaKey alphas[] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    g.SetKeys(colours, 2, alphas, 2);
    ExpectColor(Lane(g, 0.0f), 255, 0, 0, 0);
    // The weight is 127 here. Blue: (255 * 127 + 128) / 256 floors to 127. Red: (-255 * 127 + 128)
    // / 256 is just below -126 and floors to -127, leaving 128.
    ExpectColor(Lane(g, 0.5f), 128, 0, 127, 127);
    ExpectColor(Lane(g, 1.0f), 1, 0, 254, 254); // a full step of 255/256
    ExpectColor(Lane(g, 2.0f), 1, 0, 254, 254); // clamped to the last key

    // Four lanes are independent.
    const float times[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    ColorRGBA32 out[4];
    g.EvaluateBlend(times, out);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], Lane(g, times[i])) << i;

    // Without alpha keys in use the alpha blends with the colour key words.
    g.m_NumAlphaKeys = 1;
    EXPECT_EQ(Lane(g, 0.5f).a, 127);
    // With no colour keys the result is opaque white, although the slots still hold red and blue.
    g.m_NumColorKeys = 0;
    ExpectColor(Lane(g, 0.5f), 255, 255, 255, 255);
}

TEST(Gradient, FixedStepsToTheNextKey)
{
    Gradient g;
    const Gradient::ColorKey colours[] = {CKey(1, 0, 0, 0), CKey(0, 1, 0, 0.5f), CKey(0, 0, 1, 1)};
    const Gradient::AlphaKey alphas[] = {{0.2f, 0.0f}, {0.6f, 0.3f}, {1.0f, 1.0f}};
    g.SetKeys(colours, 3, alphas, 3);
    // The half-step rounding of the scaled time moves a time on a key to the next key; the
    // prepared form shifts its times one step earlier for that.
    ExpectColor(Lane(g, -1.5259022e-05f, true), 255, 0, 0, 51);
    ExpectColor(Lane(g, 0.0f, true), 0, 255, 0, 153);
    ExpectColor(Lane(g, 0.25f, true), 0, 255, 0, 153);
    // The key at 0.5 is stored as 32768 while 0.5 * 65535 is 32767.5, so this time is still short
    // of its key and stays green; 0.0 lies exactly on a key and moves on.
    ExpectColor(Lane(g, 0.5f, true), 0, 255, 0, 255);
    ExpectColor(Lane(g, 0.6f, true), 0, 0, 255, 255);
}

TEST(Gradient, CorruptKeyCountsAreCapped)
{
    Gradient g;
    // Written directly because the setters cap counts. Evaluation and Init run before validation
    // repairs them, so each must cope with counts above 8 by itself.
    g.m_NumColorKeys = 200;
    g.m_NumAlphaKeys = 9;
    Lane(g, 0.5f);
    Lane(g, 0.5f, true);
    OptimizedGradient prepared;
    prepared.Init(g);
    EXPECT_LE(prepared.count, 16);
    g.ValidateColorKeys();
    g.ValidateAlphaKeys();
    EXPECT_EQ(g.m_NumColorKeys, 8);
    EXPECT_EQ(g.m_NumAlphaKeys, 8);
}

TEST(OptimizedGradient, DefaultGradientHasThreeTimes)
{
    // Prepared times are words multiplied by this factor. The product for 65535 must be exactly
    // 1.0, or the last key would miss the 1.0 expected below.
    EXPECT_EQ(65535 * 1.5259022e-05f, 1.0f);
    OptimizedGradient prepared;
    prepared.Init(Gradient());
    // Colour and alpha both have keys at 0 and 1; equal times merge, and a closing 1.0 makes
    // three. The last span has zero length, so its inverse is infinity.
    EXPECT_EQ(prepared.count, 3);
    EXPECT_EQ(prepared.times[0], 0.0f);
    EXPECT_EQ(prepared.times[1], 1.0f);
    EXPECT_EQ(prepared.times[2], 1.0f);
    EXPECT_EQ(prepared.invSpans[0], 1.0f);
    EXPECT_EQ(prepared.invSpans[1], std::numeric_limits<float>::infinity());
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ(prepared.times[i], 1.0f);
    for (const ColorRGBA32& c : prepared.colors)
        EXPECT_EQ(c, ColorRGBA32(255, 255, 255, 255));
}

TEST(OptimizedGradient, SixteenDistinctTimesEndAtOne)
{
    Gradient g;
    Gradient::ColorKey colours[8];
    Gradient::AlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        colours[i] = CKey(i / 7.0f, 0, 0, i / 16.0f);
        alphas[i] = {i / 7.0f, (i + 8.5f) / 16.0f};
    }
    g.SetKeys(colours, 8, alphas, 8);
    OptimizedGradient prepared;
    prepared.Init(g);
    EXPECT_EQ(prepared.count, 16);
    // The largest key time is 15.5 / 16 = 0.96875, yet slot 15 holds 1.0: the keys need all 16
    // slots, leaving no room for a separate closing entry.
    EXPECT_EQ(prepared.times[15], 1.0f);
    for (int i = 0; i < 15; ++i)
    {
        // Strict, since equal neighbours would let the next check compare infinity with infinity
        // and pass.
        ASSERT_LT(prepared.times[i], prepared.times[i + 1]) << i;
        EXPECT_EQ(prepared.invSpans[i], 1.0f / (prepared.times[i + 1] - prepared.times[i]));
    }
    // The colours are the gradient's own at the prepared times.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(prepared.colors[i], Lane(g, prepared.times[i])) << i;
}

TEST(OptimizedGradient, FixedModeShiftsTimesEarlier)
{
    Gradient g;
    const Gradient::ColorKey colours[] = {CKey(1, 0, 0, 0.25f), CKey(0, 0, 1, 0.75f)};
    g.SetColorKeys(colours, 2);
    // Init receives only the gradient, so the mode must be set before it runs.
    g.m_Mode = kGradientModeFixed;
    OptimizedGradient prepared;
    prepared.Init(g);
    const float c = 1.5259022e-05f;
    ASSERT_EQ(prepared.count, 5); // alpha 0 and 1, colour 0.25 and 0.75, then the closing 1.0
    EXPECT_EQ(prepared.times[0], 0.0f - c);
    EXPECT_EQ(prepared.times[1], float(g.m_ColorTimes[0]) * c - c);
    EXPECT_EQ(prepared.times[2], float(g.m_ColorTimes[1]) * c - c);
    EXPECT_EQ(prepared.times[3], 1.0f - c);
    // The closing entry is not shifted, so it stays one step above the last key's time.
    EXPECT_EQ(prepared.times[4], 1.0f);
    EXPECT_EQ(prepared.colors[1], Lane(g, prepared.times[1], true));
}

TEST(Gradient, LerpColor32x4PerByte)
{
    // Per byte a + floor(((b - a) w + 128) / 256), falling channels included.
    const ColorRGBA32 a[4] = {{0, 255, 10, 200}, {0, 0, 0, 0}, {255, 255, 255, 255}, {7, 100, 0, 255}};
    const ColorRGBA32 b[4] = {{255, 0, 20, 100}, {255, 255, 255, 255}, {0, 0, 0, 0}, {7, 50, 255, 0}};
    uint8_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = uint8_t(i < 4 ? 255 : (i < 8 ? 127 : (i < 12 ? 1 : 200)));
    ColorRGBA32 out[4];
    LerpColor32x4(a, b, w, out);
    ExpectColor(out[0], 254, 1, 20, 100);
    ExpectColor(out[1], 127, 127, 127, 127);
    // At weight 1, (-255 + 128) / 256 is about -0.5 and floors to -1, giving 254; truncation
    // towards zero would leave 255.
    ExpectColor(out[2], 254, 254, 254, 254);
    // Blue: 255 * 200 = 51000 wraps to -14536 in a signed 16-bit lane; adding 128 and shifting
    // right by 8 gives -57, whose low byte is 199, equal to floor(51128 / 256).
    ExpectColor(out[3], 7, 61, 199, 56);
}

TEST(Gradient, BlackToWhiteAndFixedSteps)
{
    Gradient g;
    const Gradient::ColorKey bw[] = {CKey(0, 0, 0, 0), CKey(1, 1, 1, 1)};
    g.SetColorKeys(bw, 2);
    // Alpha stays 255 because both keys hold it: a zero difference adds floor(128 / 256) = 0.
    ExpectColor(Lane(g, 0.5f), 127, 127, 127, 255);
    ExpectColor(Lane(g, 1.0f), 254, 254, 254, 255);

    Gradient fixed;
    const Gradient::ColorKey rgb[] = {CKey(1, 0, 0, 0), CKey(0, 0, 1, 0.5f), CKey(0, 1, 0, 1)};
    fixed.SetColorKeys(rgb, 3);
    fixed.m_Mode = kGradientModeFixed;
    struct Case
    {
        float t;
        ColorRGBA32 expected;
    };
    for (const Case& c : {Case{0.25f, {0, 0, 255, 255}}, Case{0.75f, {0, 255, 0, 255}}, Case{0.0f, {0, 0, 255, 255}},
                          Case{-3.0f, {255, 0, 0, 255}}, Case{7.0f, {0, 255, 0, 255}}})
        EXPECT_EQ(Lane(fixed, c.t, true), c.expected) << c.t;
}

TEST(Gradient, AlphaRunsOnItsOwnTimesAndReplacesOnlyByteA)
{
    Gradient g;
    const Gradient::ColorKey colours[] = {CKey(1, 0, 0, 0), CKey(0, 1, 0, 0.9f), CKey(0, 0, 1, 1)};
    const Gradient::AlphaKey alphas[] = {{0.0f, 0.0f}, {1.0f, 0.1f}};
    g.SetKeys(colours, 3, alphas, 2);
    const ColorRGBA32 c = Lane(g, 0.5f);
    EXPECT_EQ(c.a, 254); // past the last alpha key: weight 255 of 0 to 255
    // The copy differs only in its alpha count, so equal r, g and b show that the alpha keys
    // change nothing but byte a.
    Gradient colourOnly = g;
    colourOnly.m_NumAlphaKeys = 1;
    const ColorRGBA32 o = Lane(colourOnly, 0.5f);
    EXPECT_EQ(o.r, c.r);
    EXPECT_EQ(o.g, c.g);
    EXPECT_EQ(o.b, c.b);
    // Lane-wise: every lane takes the first segment ending at or after its time.
    const float times[4] = {0.05f, 0.45f, 0.9f, 0.95f};
    ColorRGBA32 out[4];
    g.EvaluateBlend(times, out);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], Lane(g, times[i])) << i;
    EXPECT_GT(out[1].g, 0);
    EXPECT_EQ(out[1].b, 0);
    // 0.95 is midway between the keys at 0.9 and 1, hence half blue.
    EXPECT_EQ(out[3].b, 127);
}

TEST(Gradient, VectorFormMatchesScalarForm)
{
    // Random stored gradients, unsorted times and odd counts included, at times in and out of range.
    uint32_t state = 12345;
    // The fixed seed makes each run draw the same sequence, so a failing round can be repeated.
    // The shift drops the low bits, which have the shortest periods in such a generator.
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const float odd[] = {-1.0f, 0.0f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1e-6f};
    for (int round = 0; round < 2000; ++round)
    {
        Gradient g;
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
        {
            // next() yields 24 bits; multiplying by 257 adds a copy shifted by 8, which reaches
            // the top byte too.
            g.m_Keys[i] = ColorRGBA32::FromUInt32(next() * 257u);
            g.m_ColorTimes[i] = uint16_t(next());
            g.m_AlphaTimes[i] = uint16_t(next());
        }
        if (round % 2 == 0)
        {
            std::sort(g.m_ColorTimes, g.m_ColorTimes + 8);
            std::sort(g.m_AlphaTimes, g.m_AlphaTimes + 8);
        }
        // Counts run from 0 to 9, covering empty, single-key and over-capacity gradients.
        g.m_NumColorKeys = uint8_t(next() % 10);
        g.m_NumAlphaKeys = uint8_t(next() % 10);
        float times[4];
        // About one time in five comes from the odd values; the rest span -0.1 to just under 1.15.
        for (float& t : times)
            t = next() % 5 == 0 ? odd[next() % 8] : float(next() % 20000) / 16000.0f - 0.1f;
        ColorRGBA32 vector[4], scalar[4];
        g.EvaluateBlend(times, vector);
        g.EvaluateBlendScalar(times, scalar);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(vector[i], scalar[i]) << "blend round " << round << " lane " << i;
        g.EvaluateFixed(times, vector);
        g.EvaluateFixedScalar(times, scalar);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(vector[i], scalar[i]) << "fixed round " << round << " lane " << i;
    }
}
