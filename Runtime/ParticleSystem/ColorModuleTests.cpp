// The colour modules: what a disabled or default module leaves, the fading gradient on the
// four-lane path and on the one-particle path, the speed input (animated velocity counted, the
// range clamped at load, coinciding ends), and the random fraction shared by both paths.
#include "Runtime/ParticleSystem/ColorModule.h"
#include "Runtime/ParticleSystem/ParticleRenderModulesTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
uint32_t ColorModuleChannel(uint32_t c, int channel)
{
    return (c >> (8 * channel)) & 0xFFu;
}
} // namespace

TEST_F(ParticleSystemTest, DisabledOrDefaultColourAndSizeModulesLeaveTheRenderValuesUnchanged)
{
    ParticleSystem* system = MakeSystem("Plain");
    ParticleSystemParticles& particles = system->GetParticles();
    particles.Reserve(32);
    particles.Resize(6);
    for (size_t i = 0; i < 8; ++i)
    {
        particles.color[i] = 0x80402010u + uint32_t(i) * 0x01030507u;
        particles.size[0][i] = 0.25f * float(i + 1);
        particles.lifetime[i] = 12.5f * float(i);
        particles.inverseStartLifetime[i] = 1.0f;
        particles.randomSeed[i] = uint32_t(i) * 7919u;
        for (int c = 0; c < 3; ++c)
            particles.velocity[c][i] = particles.animatedVelocity[c][i] = float(i);
    }
    alignas(16) uint32_t colors[8];
    alignas(16) float sizes[8];
    ParticleRenderValues out;
    out.colors = colors;
    out.sizes[0] = sizes;
    const ParticleRenderModules modules = GetParticleRenderModules(*system);
    for (bool enabled : {false, true})
    {
        // Enabled with their defaults: opaque white (c × 255 / 255) and a flat factor of 1.
        system->GetColorModule().SetEnabled(enabled);
        system->GetColorBySpeedModule().SetEnabled(enabled);
        system->GetSizeModule().SetEnabled(enabled);
        system->GetSizeBySpeedModule().SetEnabled(enabled);
        ParticleSystem::EvaluateRenderData(modules, particles, out);
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_EQ(colors[i], particles.color[i]) << enabled << " " << i;
            EXPECT_EQ(sizes[i], particles.size[0][i]) << enabled << " " << i;
        }
    }
    system->KillAllParticles();
}

TEST(ColorModule, AFadeToTransparentHalvesAlphaAtHalfLifeOnBothPathsAndALifetimeOfZeroIsBirth)
{
    ColorModule module;
    SetFadingGradient(module.gradient.maxGradient, ColorRGBAf(1, 1, 1, 1), 1.0f, 0.0f);
    RenderModuleBuffer buffer(5);
    const float ages[5] = {0.0f, 50.0f, 100.0f, 25.0f, 50.0f};
    for (size_t i = 0; i < 5; ++i)
        buffer.SetAge(i, ages[i]);
    buffer.particles.color[4] = 0x80FF4020u;
    const ParticleRenderValues out = buffer.CopyOut();
    module.Evaluate(buffer.particles, out.colors);
    // The keyed blend at 0.5 takes factor 127 toward the keyed colour at time 1, which is the
    // gradient's own blend there (alpha 1: weight 255 stops one short), so alpha is
    // 255 + ((−254 × 127 + 128) >> 8) = 129, one step above an exact key's 128.
    EXPECT_EQ(buffer.colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(buffer.colors[1], 0x81FFFFFFu);
    EXPECT_EQ(buffer.colors[2], 0x01FFFFFFu);
    EXPECT_EQ(buffer.colors[4] >> 24, 65u); // 128 × 129 / 255 rounded
    EXPECT_EQ(buffer.colors[4] & 0xFFFFFFu, 0xFF4020u) << "colour keys white leave r, g, b";

    for (size_t i = 0; i < 5; ++i)
    {
        // ((g + 1) × c) >> 8 against the rounded product: at most one step apart.
        uint32_t one = buffer.particles.color[i];
        module.EvaluateParticle(buffer.Record(i), one);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_LE(std::abs(int(ColorModuleChannel(one, channel)) - int(ColorModuleChannel(buffer.colors[i], channel))), 1)
                << i << " channel " << channel;
    }
    ParticleSystemParticle born = buffer.Record(1);
    born.startLifetime = 0.0f;
    born.remainingLifetime = 0.0f;
    uint32_t color = 0xFFFFFFFFu;
    module.EvaluateParticle(born, color);
    EXPECT_EQ(color, 0xFFFFFFFFu) << "start lifetime 0 samples t = 0";
}

TEST(ColorBySpeedModule, SpeedsMapThroughTheRangeWithAnimatedVelocityAndCoincidingEndsStep)
{
    struct Case
    {
        Vector2f range;
        Vector3f velocity, animated;
        uint32_t red; // black at 0 to white at 1 through the keyed blend (254 at 1, 126 at 0.5)
    };
    const Case cases[] = {
        {Vector2f(0, 10), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0},          // at rest: t = 0
        {Vector2f(0, 10), Vector3f(3, 0, 0), Vector3f(0, 4, 0), 126},        // |(3, 4, 0)| = 5: t = 0.5
        {Vector2f(0, 10), Vector3f(0, 0, 12), Vector3f(0, 0, 8), 254},       // 20: t = 1
        {Vector2f(5, 5), Vector3f(5, 0, 0), Vector3f(0, 0, 0), 254},         // ends coincide: at range.x, 1
        {Vector2f(5, 5), Vector3f(4.99f, 0, 0), Vector3f(0, 0, 0), 0},       // below it, 0
        {Vector2f(5, 5), Vector3f(50, 0, 0), Vector3f(0, 0, 0), 254},        // above it, 1
    };
    RenderModuleBuffer buffer(4);
    for (const Case& c : cases)
    {
        ColorBySpeedModule module;
        module.range = c.range;
        SetBlackToWhiteGradient(module.gradient.maxGradient);
        for (size_t i = 0; i < 4; ++i)
        {
            buffer.SetVelocity(i, c.velocity);
            buffer.SetAnimated(i, c.animated);
        }
        const ParticleRenderValues out = buffer.CopyOut();
        module.Evaluate(buffer.particles, out.colors);
        EXPECT_EQ(ColorModuleChannel(buffer.colors[0], 0), c.red) << c.range.x << " " << c.velocity.x;
        EXPECT_EQ(buffer.colors[0] >> 24, 255u);
        uint32_t one = 0xFFFFFFFFu;
        module.EvaluateParticle(buffer.Record(0), one);
        // The plain gradient gives 127 at 0.5 where the keyed form gives 126.
        EXPECT_LE(std::abs(int(ColorModuleChannel(one, 0)) - int(c.red)), 1) << "the one-particle input matches";
    }
}

TEST_F(ParticleSystemTest, StoredSpeedRangesLoadWithTheirLowerEndBelowTheUpperOne)
{
    struct Case
    {
        Vector2f stored, loaded;
    };
    for (const Case& c : {Case{Vector2f(5, 2), Vector2f(1.999f, 2)}, Case{Vector2f(0, 10), Vector2f(0, 10)},
                          Case{Vector2f(std::nanf(""), 1), Vector2f(0.999f, 1)}})
    {
        ParticleSystem* system = MakeSystem("Ranges");
        system->GetColorBySpeedModule().range = c.stored;
        system->GetSizeBySpeedModule().range = c.stored;
        const ParticleStoredForm form = WriteParticleObject(*system);
        for (int reader = 0; reader < 2; ++reader)
        {
            ParticleSystem* read = MakeLooseSystem();
            if (reader == 0)
                SafeReadParticleForm(form, *read);
            else
                StreamReadParticleForm(form, *read);
            for (const Vector2f& range : {read->GetColorBySpeedModule().range, read->GetSizeBySpeedModule().range})
            {
                EXPECT_FLOAT_EQ(range.x, c.loaded.x) << c.stored.x << " reader " << reader;
                EXPECT_FLOAT_EQ(range.y, c.loaded.y) << c.stored.x << " reader " << reader;
            }
        }
    }
}

TEST(ColorModule, BothPathsDrawTheSameFractionAndEachModuleItsOwn)
{
    // Two colours, black and white: with white particles both multiplies give the module colour
    // itself, so the two paths agree exactly when their fractions do.
    ColorModule overLifetime;
    ColorBySpeedModule bySpeed;
    for (MinMaxGradient* g : {&overLifetime.gradient, &bySpeed.gradient})
    {
        g->minMaxState = kGradientTwoColors;
        g->minColor = ColorRGBA32(0, 0, 0, 255);
        g->maxColor = ColorRGBA32(255, 255, 255, 255);
    }
    RenderModuleBuffer buffer(64);
    for (size_t i = 0; i < 64; ++i)
        buffer.particles.randomSeed[i] = uint32_t(i) * 2654435761u;
    buffer.particles.randomSeed[1] = buffer.particles.randomSeed[0];
    std::vector<uint32_t> lifetimeColors, speedColors;
    for (int m = 0; m < 2; ++m)
    {
        const ParticleRenderValues out = buffer.CopyOut();
        if (m == 0)
            overLifetime.Evaluate(buffer.particles, out.colors);
        else
            bySpeed.Evaluate(buffer.particles, out.colors);
        (m == 0 ? lifetimeColors : speedColors) = buffer.colors;
        for (size_t i = 0; i < 64; ++i)
        {
            uint32_t one = 0xFFFFFFFFu;
            if (m == 0)
                overLifetime.EvaluateParticle(buffer.Record(i), one);
            else
                bySpeed.EvaluateParticle(buffer.Record(i), one);
            ASSERT_EQ(one, buffer.colors[i]) << "module " << m << " particle " << i;
        }
    }
    EXPECT_EQ(lifetimeColors[0], lifetimeColors[1]) << "one seed, one colour";
    int differ = 0;
    for (size_t i = 0; i < 64; ++i)
        differ += lifetimeColors[i] != speedColors[i];
    EXPECT_GT(differ, 48) << "the two offsets give different fractions";
}

TEST(ColorBySpeedModule, AByteSwappedRangeReadsEachEndSwappedBeforeTheCheck)
{
    // (5, 2) as a big-endian file stores it: each float's four bytes reversed.
    const float ends[2] = {5.0f, 2.0f};
    dynamic_array<uint8_t> bytes(kMemSerialization);
    for (float end : ends)
    {
        uint8_t word[4];
        std::memcpy(word, &end, 4);
        for (int b = 3; b >= 0; --b)
            bytes.push_back(word[b]);
    }
    ColorBySpeedModule module;
    MemoryCacheReader reader(bytes);
    SwappedStreamReadTransfer transfer(kSwapEndianess);
    transfer.SetupRead(reader, 0, bytes.size());
    transfer.Transfer(module.range, "range");
    EXPECT_EQ(transfer.EndRead(), bytes.size());
    EXPECT_EQ(module.range.x, 5.0f);
    EXPECT_EQ(module.range.y, 2.0f);
    module.CheckConsistency();
    EXPECT_FLOAT_EQ(module.range.x, 1.999f);
}

TEST(ColorModule, EachOfTheEightPathsFollowsTheOneParticleEvaluationOfItsMode)
{
    // Gradients of distinct colours, blend or fixed; particles of mixed colours at spread ages.
    // The keyed forms may sit one step from the plain evaluation and the multiplies round apart:
    // two steps at most, where a wrong mode or variant would be tens of steps off.
    const auto makeGradient = [](Gradient& g, bool fixed, float shift) {
        const Gradient::ColorKey colors[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f},
                                              {ColorRGBAf(0, 1, shift, 1), 0.5f},
                                              {ColorRGBAf(shift, 0, 1, 1), 1.0f}};
        const Gradient::AlphaKey alphas[2] = {{1.0f, 0.0f}, {0.25f, 1.0f}};
        g.SetKeys(colors, 3, alphas, 2);
        g.m_Mode = fixed ? kGradientModeFixed : kGradientModeBlend;
    };
    RenderModuleBuffer buffer(61);
    for (size_t i = 0; i < 61; ++i)
    {
        buffer.SetAge(i, float((i * 29) % 100) + 0.37f);
        buffer.particles.color[i] = 0xFF000000u | (uint32_t(i) * 0x030507u + 0x406080u);
        buffer.particles.randomSeed[i] = uint32_t(i) * 2654435761u;
    }
    for (int16_t mode = 0; mode <= 4; ++mode)
        for (int variant = 0; variant < 4; ++variant)
        {
            ColorModule module;
            module.gradient.minMaxState = mode;
            makeGradient(module.gradient.maxGradient, (variant & 1) != 0, 0.3f);
            makeGradient(module.gradient.minGradient, (variant & 2) != 0, 0.8f);
            module.gradient.minColor = ColorRGBA32(10, 200, 30, 255);
            module.gradient.maxColor = ColorRGBA32(250, 40, 90, 128);
            const ParticleRenderValues out = buffer.CopyOut();
            module.Evaluate(buffer.particles, out.colors);
            for (size_t i = 0; i < 61; ++i)
            {
                uint32_t one = buffer.particles.color[i];
                module.EvaluateParticle(buffer.Record(i), one);
                for (int channel = 0; channel < 4; ++channel)
                    ASSERT_LE(std::abs(int(ColorModuleChannel(one, channel)) -
                                       int(ColorModuleChannel(buffer.colors[i], channel))),
                              2)
                        << "mode " << mode << " variant " << variant << " particle " << i << " channel " << channel;
            }
        }
}
