// The velocity modules' pre pass beside a plain scalar loop computing the same result, in one run:
// VelocityModule::Update with three curve axes on their fast form followed by
// ClampVelocityModule::Update on the speed path (a curve limit, dampen 0.5, a step of 0.02 s) over
// 10,000 particles, the animated velocity cleared first as the initial module does; beside a loop
// over the same structure-of-arrays streams that evaluates the same cubic segments per particle,
// adds them, limits the speed and dampens with std::pow per particle (figure to reach: at least
// 1.5 times its particles per second). Both are checked against each other before timing, and
// the label carries a hash of our state after ten passes, so the run is also a determinism check.
#include "Benchmarks/ParticleSystem/PlainCubics.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t kVelocityBenchParticles = 10000;
constexpr float kVelocityBenchStep = 0.02f;
constexpr float kVelocityBenchDampen = 0.5f;

void ThreeKeyCurve(MinMaxCurve& curve, float a, float b, float c)
{
    const Keyframe keys[3] = {Keyframe(0.0f, a), Keyframe(0.4f, b), Keyframe(1.0f, c)};
    curve.GetMaxCurve().Assign(keys, keys + 3);
    curve.SetMode(kMinMaxCurve);
    curve.SetScalar(1.0f);
}

struct VelocityBenchSetup
{
    VelocityModule velocity;
    ClampVelocityModule clamp;
    ParticleSystemMainSettings main;
    ParticleSystemState state;
    std::vector<float> lifetime, v[3];

    VelocityBenchSetup()
    {
        ThreeKeyCurve(velocity.x, 0.0f, 3.0f, 1.0f);
        ThreeKeyCurve(velocity.y, 1.0f, -2.0f, 0.5f);
        ThreeKeyCurve(velocity.z, -1.0f, 0.0f, 2.0f);
        ThreeKeyCurve(clamp.magnitude, 4.0f, 2.0f, 1.0f);
        clamp.dampen = kVelocityBenchDampen;
        lifetime.resize(kVelocityBenchParticles);
        uint32_t x = 12345;
        for (int c = 0; c < 3; ++c)
            v[c].resize(kVelocityBenchParticles);
        for (size_t i = 0; i < kVelocityBenchParticles; ++i)
        {
            lifetime[i] = float((i * 37) % 100);
            for (int c = 0; c < 3; ++c)
            {
                x = x * 1664525u + 1013904223u;
                v[c][i] = float(x >> 8) / float(1 << 24) * 6.0f - 3.0f;
            }
        }
    }

    void Fill(ParticleSystemParticles& particles) const
    {
        particles.Reserve(kVelocityBenchParticles + 32);
        particles.Resize(kVelocityBenchParticles);
        for (size_t i = 0; i < kVelocityBenchParticles; ++i)
        {
            particles.lifetime[i] = lifetime[i];
            particles.inverseStartLifetime[i] = 1.0f;
            particles.randomSeed[i] = uint32_t(i);
            for (int c = 0; c < 3; ++c)
            {
                particles.velocity[c][i] = v[c][i];
                particles.animatedVelocity[c][i] = 0.0f;
            }
        }
    }

    void OurPass(ParticleSystemParticles& particles) const
    {
        for (ParticleFloatStream& stream : particles.animatedVelocity)
            std::memset(stream.data(), 0, kVelocityBenchParticles * sizeof(float));
        velocity.Update(main, state, particles, 0, kVelocityBenchParticles);
        clamp.Update(main, state, particles, 0, kVelocityBenchParticles, _mm_set1_ps(kVelocityBenchStep));
    }
};


struct PlainStreams
{
    std::vector<float> lifetime, v[3], a[3];
};

void PlainPass(PlainStreams& s, const PlainCubics (&axes)[3], const PlainCubics& limit)
{
    for (size_t i = 0; i < kVelocityBenchParticles; ++i)
    {
        const float t = s.lifetime[i] * 0.01f;
        float total[3], animated[3];
        for (int c = 0; c < 3; ++c)
        {
            s.a[c][i] = 0.0f;
            animated[c] = s.a[c][i] + axes[c](t);
            s.a[c][i] = animated[c];
            total[c] = s.v[c][i] + animated[c];
        }
        const float q = total[0] * total[0] + total[1] * total[1] + total[2] * total[2];
        const float speed = std::sqrt(q);
        const float L = limit(t);
        const float k = float(1.0 - std::pow(1.0 - double(kVelocityBenchDampen), 30.0 * double(kVelocityBenchStep)));
        const float moved = L < speed ? speed + (L - speed) * k : speed;
        const float scale = q > 1e-5f ? moved / speed : 0.0f;
        for (int c = 0; c < 3; ++c)
            s.v[c][i] = total[c] * scale - animated[c];
    }
}

PlainStreams MakePlain(const VelocityBenchSetup& setup)
{
    PlainStreams s;
    s.lifetime = setup.lifetime;
    for (int c = 0; c < 3; ++c)
    {
        s.v[c] = setup.v[c];
        s.a[c].assign(kVelocityBenchParticles, 0.0f);
    }
    return s;
}

uint32_t HashVelocities(const ParticleSystemParticles& particles)
{
    uint32_t h = 2166136261u;
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < kVelocityBenchParticles; ++i)
        {
            uint32_t bits;
            std::memcpy(&bits, &particles.velocity[c][i], 4);
            h = (h ^ bits) * 16777619u;
        }
    return h;
}

// Ten passes of each from the same start; true when they agree within single-precision noise.
bool BothAgree(const VelocityBenchSetup& setup, uint32_t& hash)
{
    ParticleSystemParticles ours;
    setup.Fill(ours);
    PlainStreams plain = MakePlain(setup);
    const PlainCubics axes[3] = {PlainCubics(setup.velocity.x), PlainCubics(setup.velocity.y),
                                 PlainCubics(setup.velocity.z)};
    const PlainCubics limit(setup.clamp.magnitude);
    for (int pass = 0; pass < 10; ++pass)
    {
        setup.OurPass(ours);
        PlainPass(plain, axes, limit);
    }
    hash = HashVelocities(ours);
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < kVelocityBenchParticles; ++i)
            if (!(std::fabs(ours.velocity[c][i] - plain.v[c][i]) <= 1e-4f) ||
                ours.animatedVelocity[c][i] != plain.a[c][i])
                return false;
    return true;
}

void BM_VelocityThenLimitOverLifetime(benchmark::State& benchState)
{
    VelocityBenchSetup setup;
    uint32_t hash = 0;
    if (!BothAgree(setup, hash))
    {
        benchState.SkipWithError("the modules and the plain loop disagree");
        return;
    }
    ParticleSystemParticles particles;
    setup.Fill(particles);
    for (auto _ : benchState)
    {
        setup.OurPass(particles);
        benchmark::DoNotOptimize(particles.velocity[0].data());
        benchmark::ClobberMemory();
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kVelocityBenchParticles));
    char label[32];
    std::snprintf(label, sizeof(label), "hash %08x", hash);
    benchState.SetLabel(label);
}
BENCHMARK(BM_VelocityThenLimitOverLifetime);

void BM_PlainScalarVelocityThenLimit(benchmark::State& benchState)
{
    VelocityBenchSetup setup;
    PlainStreams plain = MakePlain(setup);
    const PlainCubics axes[3] = {PlainCubics(setup.velocity.x), PlainCubics(setup.velocity.y),
                                 PlainCubics(setup.velocity.z)};
    const PlainCubics limit(setup.clamp.magnitude);
    for (auto _ : benchState)
    {
        PlainPass(plain, axes, limit);
        benchmark::DoNotOptimize(plain.v[0].data());
        benchmark::ClobberMemory();
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kVelocityBenchParticles));
}
BENCHMARK(BM_PlainScalarVelocityThenLimit);
} // namespace
