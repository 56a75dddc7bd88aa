// Particle birth beside plain scalar loops computing the same results, each pair in one run:
// - one step's start of 10,000 particles on the default cone with constant start values beside
//   a loop over an array of 120-byte particle records doing the same start values, the cone
//   placement with glibc's sinf, cosf and sqrtf, the start speed and each particle's age within
//   the step (figure to reach: at least 1.5 times its particles per second);
// - the preparation of a simulation from the start of the cycle over spans of 5, 100 and 1000 s
//   (steps of 0.02 s) beside a loop calling EmissionModule::EmitOverTime the same number of
//   times over the same cycle times (figure to reach: within 1.2 times the loop's time).
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Player/EngineClassLists.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr uint32_t kBornParticles = 10000;
constexpr float kBirthStep = 0.02f;
constexpr float kBirthInterval = 1.0f / kBornParticles;

ParticleSystem* MakeBirthBenchSystem()
{
    static const bool initialized = [] {
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        return true;
    }();
    (void)initialized;
    return static_cast<ParticleSystem*>(
        Object::Produce(TypeOf<ParticleSystem>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

void BM_StartParticlesOnTheDefaultCone(benchmark::State& benchState)
{
    ParticleSystem* system = MakeBirthBenchSystem();
    system->GetInitialModule().maxNumParticles = int32_t(kBornParticles);
    ParticleSystemParticles& particles = system->GetParticles();
    particles.Reserve(kBornParticles + 32);
    EmissionState emission;
    emission.interval = kBirthInterval;
    Matrix4x4f identity;
    identity.SetIdentity();
    const Vector3f still(0.0f, 0.0f, 0.0f);
    for (auto _ : benchState)
    {
        particles.Resize(0);
        uint32_t count = kBornParticles;
        size_t unaligned = 0;
        const size_t aligned = system->BeginEmission(particles, count, unaligned);
        system->StartParticles(system->GetMainSettings(), system->GetState(), emission, false, still, identity,
                               particles, aligned, kBirthStep, 1.0f, count, 0.0f, count);
        ParticleSystem::EndEmission(particles, aligned, unaligned, count);
        benchmark::DoNotOptimize(particles.position[0].data());
        benchmark::ClobberMemory();
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * kBornParticles);
    DeleteObjectImmediate(system);
}
BENCHMARK(BM_StartParticlesOnTheDefaultCone);

void BM_ScalarStartOfParticleRecords(benchmark::State& benchState)
{
    std::vector<ParticleSystemParticle> records(kBornParticles);
    ParticleRandom random;
    const float twoPi = 6.2831853f;
    const float angle = 25.0f / 360.0f * twoPi;
    const float lifetime = 5.0f, speed = 5.0f, radius = 1.0f;
    for (auto _ : benchState)
    {
        const uint32_t seeds[4] = {7, 0, 0, 0};
        random.SetSeed(seeds);
        for (uint32_t group = 0; group < kBornParticles; group += 4)
        {
            alignas(16) uint32_t w[4];
            alignas(16) float u[2][4];
            _mm_store_si128(reinterpret_cast<__m128i*>(w), random.NextUInt4());
            _mm_store_ps(u[0], random.NextFloat4());
            _mm_store_ps(u[1], random.NextFloat4());
            for (uint32_t lane = 0; lane < 4; ++lane)
            {
                ParticleSystemParticle& r = records[group + lane];
                r.randomSeed = w[lane];
                r.startLifetime = lifetime;
                r.size = Vector3f(1.0f, 1.0f, 1.0f);
                r.rotation = Vector3f(0.0f, 0.0f, 0.0f);
                r.color = 0xFFFFFFFFu;
                r.animatedVelocity = Vector3f(0.0f, 0.0f, 0.0f);
                // The cone's disc point and direction.
                const float t = twoPi * (1.0f - u[0][lane]);
                const float s = sqrtf((1.0f - u[1][lane]) * 1.0f + u[1][lane] * 0.005f);
                const float cx = cosf(t) * s, cy = sinf(t) * s;
                float d[3] = {sinf(angle) * cx, sinf(angle) * cy, cosf(angle)};
                const float inverse = 1.0f / sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                const Vector3f velocity(d[0] * inverse * speed, d[1] * inverse * speed, d[2] * inverse * speed);
                // Its age within the step, and the motion and life of that age.
                const float k = float(group + lane);
                const float p = std::min(std::max(k * kBirthInterval, 0.0f), 1.0f);
                const float a = p * kBirthStep;
                r.velocity = velocity;
                r.position = Vector3f(cx * radius + a * velocity.x, cy * radius + a * velocity.y, a * velocity.z);
                r.remainingLifetime = lifetime - a;
            }
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * kBornParticles);
}
BENCHMARK(BM_ScalarStartOfParticleRecords);

void BM_PrepareSimulateFromStart(benchmark::State& benchState)
{
    ParticleSystem* system = MakeBirthBenchSystem();
    ParticleSystemMainSettings& main = system->GetMainSettings();
    main.looping = true;
    main.prewarm = true;
    main.lengthInSec = 5.0f;
    system->GetInitialModule().startLifetime.SetScalar(float(benchState.range(0)));
    system->GetEmissionModule().rateOverTime.SetScalar(33.0f);
    float length = 0.0f;
    for (auto _ : benchState)
    {
        benchmark::DoNotOptimize(system->PrepareSimulateFromStart(0.0f, length));
        benchmark::ClobberMemory();
    }
    benchState.counters["steps"] = float(benchState.range(0)) / 0.02f;
    DeleteObjectImmediate(system);
}
BENCHMARK(BM_PrepareSimulateFromStart)->Arg(5)->Arg(100)->Arg(1000);

void BM_EmitOverTimeLoop(benchmark::State& benchState)
{
    EmissionModule module;
    module.rateOverTime.SetScalar(33.0f);
    const float span = float(benchState.range(0));
    const float h = 0.02f, duration = 5.0f;
    for (auto _ : benchState)
    {
        EmissionState emission;
        emission.Reset(0);
        uint32_t rateCount = 0;
        for (double at = 0.0; double(span) > at + 0.0001; at += h)
            benchmark::DoNotOptimize(EmissionModule::EmitOverTime(emission, rateCount, module,
                                                                  std::fmod(float(at), duration),
                                                                  std::fmod(float(at + h), duration), duration));
        benchmark::DoNotOptimize(emission.accumulator);
    }
    benchState.counters["steps"] = span / h;
}
BENCHMARK(BM_EmitOverTimeLoop)->Arg(5)->Arg(100)->Arg(1000);
} // namespace
