// The noise module's sampling beside libnoise's Perlin module in one run: FractalNoiseDerivative
// in three dimensions with one octave (two derivatives, four lanes a call) against
// noise::module::Perlin::GetValue with one octave (one value a call) on the same coordinates;
// figure to reach: at least the peer's samples per second. The two compute different outputs
// (derivatives against a value), so only the coordinates are shared; each label carries a sum
// of its outputs so neither loop is dropped. Then NoiseModule::Update over 10,000 particles at
// qualities 0, 1 and 2 with 1 and 4 octaves on 4 workers (no peer does the same work).
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ParticleSystem/NoiseModule.h"
#include "Runtime/ParticleSystem/ParticleSystemMainSettings.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <benchmark/benchmark.h>
#include <libnoise/noise.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr size_t kNoiseBenchSamples = 4096;

struct NoiseBenchCoordinates
{
    std::vector<float> x, y, z;
    NoiseBenchCoordinates() : x(kNoiseBenchSamples), y(kNoiseBenchSamples), z(kNoiseBenchSamples)
    {
        for (size_t i = 0; i < kNoiseBenchSamples; ++i)
        {
            x[i] = std::sin(float(i) * 0.37f) * 40.0f;
            y[i] = std::cos(float(i) * 0.11f) * 25.0f - 3.0f;
            z[i] = float(i % 97) * 0.61f - 30.0f;
        }
    }
};

const NoiseBenchCoordinates& Coordinates()
{
    static const NoiseBenchCoordinates coordinates;
    return coordinates;
}

void BM_NoiseFractalDerivative3D(benchmark::State& state)
{
    const NoiseBenchCoordinates& c = Coordinates();
    double sum = 0.0;
    for (auto _ : state)
    {
        __m128 acc = _mm_setzero_ps();
        for (size_t i = 0; i < kNoiseBenchSamples; i += 4)
        {
            const NoiseDerivatives4 d =
                FractalNoiseDerivative(_mm_loadu_ps(&c.x[i]), _mm_loadu_ps(&c.y[i]), _mm_loadu_ps(&c.z[i]), 1, 1.0f,
                                       2.0f, 0.5f);
            acc = _mm_add_ps(acc, _mm_add_ps(d.d0, d.d1));
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, acc);
        sum += lanes[0] + lanes[1] + lanes[2] + lanes[3];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseBenchSamples));
    char label[64];
    std::snprintf(label, sizeof(label), "sum %.3f", sum / double(state.iterations()));
    state.SetLabel(label);
}

void BM_NoiseLibnoisePerlinPeer(benchmark::State& state)
{
    const NoiseBenchCoordinates& c = Coordinates();
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(1);
    perlin.SetFrequency(1.0);
    double sum = 0.0;
    for (auto _ : state)
    {
        double acc = 0.0;
        for (size_t i = 0; i < kNoiseBenchSamples; ++i)
            acc += perlin.GetValue(c.x[i], c.y[i], c.z[i]);
        sum += acc;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseBenchSamples));
    char label[64];
    std::snprintf(label, sizeof(label), "sum %.3f", sum / double(state.iterations()));
    state.SetLabel(label);
}

// Arguments: quality, octaves.
void BM_NoiseModuleUpdate(benchmark::State& state)
{
    constexpr size_t kParticles = 10000;
    if (GetJobQueue() == nullptr)
        InitializeJobSystem(4);
    ParticleSystemParticles particles;
    particles.Reserve(kParticles);
    particles.Resize(kParticles);
    for (size_t i = 0; i < kParticles; ++i)
    {
        particles.position[0][i] = std::sin(float(i) * 0.37f) * 10.0f;
        particles.position[1][i] = std::cos(float(i) * 0.11f) * 10.0f;
        particles.position[2][i] = float(i % 97) * 0.2f;
        particles.lifetime[i] = float(i % 100);
        particles.randomSeed[i] = uint32_t(i) * 2654435761u;
        for (int a = 0; a < 3; ++a)
            particles.animatedVelocity[a][i] = 0.0f;
    }
    ParticleSystemMainSettings main;
    main.randomSeed = 99;
    NoiseModule module;
    module.SetEnabled(true);
    module.quality = int32_t(state.range(0));
    module.octaves = int32_t(state.range(1));
    module.CheckConsistency();
    for (auto _ : state)
    {
        module.Update(main, particles, 0, kParticles, 0.0f, _mm_set1_ps(0.02f));
        benchmark::DoNotOptimize(particles.animatedVelocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
} // namespace

BENCHMARK(BM_NoiseFractalDerivative3D);
BENCHMARK(BM_NoiseLibnoisePerlinPeer);
BENCHMARK(BM_NoiseModuleUpdate)
    ->Args({0, 1})
    ->Args({0, 4})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({2, 1})
    ->Args({2, 4})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
