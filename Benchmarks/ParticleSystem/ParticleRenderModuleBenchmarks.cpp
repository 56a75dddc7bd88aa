// The render-time modules beside a plain scalar loop computing the same values, in one run:
// ParticleSystem::EvaluateRenderData with colour over lifetime (a keyed gradient, mode 1), size
// over lifetime (a curve on its fast form) and the texture sheet (a curve frame over time) over
// 100,000 particles; beside a loop over the same streams that lerps the gradient's two keys in
// floats per channel, evaluates the same cubic segments and the same frame formula per particle
// (figure to reach: at least 2 times its particles per second). Both are checked against each
// other before timing (colours within 2 steps, sizes and frames within 1e-5), and the label
// carries a hash of our values.
#include "Benchmarks/ParticleSystem/PlainCubics.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t kRenderBenchParticles = 100000;

void RenderBenchCurve(MinMaxCurve& curve, float a, float b, float c)
{
    const Keyframe keys[3] = {Keyframe(0.0f, a), Keyframe(0.4f, b), Keyframe(1.0f, c)};
    curve.GetMaxCurve().Assign(keys, keys + 3);
    curve.SetMode(kMinMaxCurve);
    curve.SetScalar(1.0f);
}


struct RenderBenchSetup
{
    ColorModule color;
    SizeModule size;
    UVModule sheet;
    ParticleSystemParticles particles;
    std::vector<uint32_t> colors;
    std::vector<float> sizes, frames;

    RenderBenchSetup()
    {
        color.SetEnabled(true);
        const Gradient::ColorKey colorKeys[2] = {{ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), 0.0f},
                                                 {ColorRGBAf(0.2f, 0.6f, 1.0f, 1.0f), 1.0f}};
        const Gradient::AlphaKey alphaKeys[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
        color.gradient.maxGradient.SetKeys(colorKeys, 2, alphaKeys, 2);
        size.SetEnabled(true);
        RenderBenchCurve(size.curve, 0.5f, 1.5f, 0.25f);
        sheet.SetEnabled(true);
        sheet.tilesX = sheet.tilesY = 4;
        sheet.cycles = 2.0f;
        RenderBenchCurve(sheet.frameOverTime, 0.0f, 0.6f, 0.9999f);
        particles.Reserve(kRenderBenchParticles + 32);
        particles.Resize(kRenderBenchParticles);
        uint32_t x = 12345;
        const size_t padded = (kRenderBenchParticles + 3) & ~size_t(3);
        for (size_t i = 0; i < padded; ++i)
        {
            x = x * 1664525u + 1013904223u;
            particles.color[i] = x | 0xFF000000u;
            particles.lifetime[i] = float((i * 37) % 101);
            particles.inverseStartLifetime[i] = 1.0f;
            particles.randomSeed[i] = uint32_t(i);
            particles.size[0][i] = 0.5f + float(i % 7) * 0.25f;
            for (int c = 0; c < 3; ++c)
                particles.velocity[c][i] = particles.animatedVelocity[c][i] = 0.0f;
        }
        colors.resize(padded);
        sizes.resize(padded);
        frames.resize(padded);
    }

    void OurPass()
    {
        ParticleRenderModules modules;
        modules.colorModule = &color;
        modules.sizeModule = &size;
        modules.uvModule = &sheet;
        ParticleRenderValues out;
        out.colors = colors.data();
        out.sizes[0] = sizes.data();
        out.frames = frames.data();
        ParticleSystem::EvaluateRenderData(modules, particles, out);
    }
};

// What the plain loop reads and writes: the same streams, the gradient's two key colours as floats.
struct RenderBenchPlain
{
    float key[2][4];
    PlainCubics size, frame;
    float cycles;
    std::vector<uint32_t> colors;
    std::vector<float> sizes, frames;

    explicit RenderBenchPlain(const RenderBenchSetup& setup)
        : size(setup.size.curve), frame(setup.sheet.frameOverTime), cycles(setup.sheet.cycles),
          colors(setup.colors.size()), sizes(setup.sizes.size()), frames(setup.frames.size())
    {
        OptimizedGradient keyed;
        keyed.Init(setup.color.gradient.maxGradient);
        for (int k = 0; k < 2; ++k)
        {
            const ColorRGBA32 c = keyed.colors[k];
            const uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
            for (int channel = 0; channel < 4; ++channel)
                key[k][channel] = float(bytes[channel]);
        }
    }

    void Pass(const ParticleSystemParticles& particles)
    {
        for (size_t i = 0; i < kRenderBenchParticles; ++i)
        {
            const float t = particles.lifetime[i] * 0.01f;
            const uint32_t c = particles.color[i];
            uint32_t out = 0;
            for (int channel = 0; channel < 4; ++channel)
            {
                const float g = key[0][channel] + (key[1][channel] - key[0][channel]) * t;
                const float v = float((c >> (8 * channel)) & 0xFFu) * g / 255.0f;
                out |= uint32_t(v + 0.5f) << (8 * channel);
            }
            colors[i] = out;
            const float f = size(t);
            sizes[i] = particles.size[0][i] * (f > 0.0f ? f : 0.0f);
            const float x = cycles * frame(t);
            frames[i] = x - std::floor(x);
        }
    }
};

uint32_t HashRenderValues(const RenderBenchSetup& setup)
{
    uint32_t h = 2166136261u;
    const auto mix = [&h](const void* data, size_t bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < bytes; ++i)
            h = (h ^ p[i]) * 16777619u;
    };
    mix(setup.colors.data(), kRenderBenchParticles * 4);
    mix(setup.sizes.data(), kRenderBenchParticles * 4);
    mix(setup.frames.data(), kRenderBenchParticles * 4);
    return h;
}

bool RenderBothAgree(RenderBenchSetup& setup, uint32_t& hash)
{
    setup.OurPass();
    RenderBenchPlain plain(setup);
    plain.Pass(setup.particles);
    hash = HashRenderValues(setup);
    for (size_t i = 0; i < kRenderBenchParticles; ++i)
    {
        for (int channel = 0; channel < 4; ++channel)
        {
            const int a = int((setup.colors[i] >> (8 * channel)) & 0xFFu);
            const int b = int((plain.colors[i] >> (8 * channel)) & 0xFFu);
            if (std::abs(a - b) > 2)
                return false;
        }
        // A frame at the wrap may land on either side of it.
        const float frameGap = std::fabs(setup.frames[i] - plain.frames[i]);
        if (!(std::fabs(setup.sizes[i] - plain.sizes[i]) <= 1e-5f) || !(frameGap <= 1e-5f || frameGap >= 1.0f - 1e-5f))
            return false;
    }
    return true;
}

void BM_RenderModulesColourSizeSheet(benchmark::State& benchState)
{
    RenderBenchSetup setup;
    uint32_t hash = 0;
    if (!RenderBothAgree(setup, hash))
    {
        benchState.SkipWithError("the modules and the plain loop disagree");
        return;
    }
    for (auto _ : benchState)
    {
        setup.OurPass();
        benchmark::DoNotOptimize(setup.colors.data());
        benchmark::ClobberMemory();
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kRenderBenchParticles));
    char label[32];
    std::snprintf(label, sizeof(label), "hash %08x", hash);
    benchState.SetLabel(label);
}
BENCHMARK(BM_RenderModulesColourSizeSheet);

void BM_PlainScalarColourSizeSheet(benchmark::State& benchState)
{
    RenderBenchSetup setup;
    RenderBenchPlain plain(setup);
    for (auto _ : benchState)
    {
        plain.Pass(setup.particles);
        benchmark::DoNotOptimize(plain.colors.data());
        benchmark::ClobberMemory();
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kRenderBenchParticles));
}
BENCHMARK(BM_PlainScalarColourSizeSheet);
} // namespace
