// One system's update beside a plain scalar loop computing the same result, each pair in one run:
// ParticleSystem::Update of one step of 0.02 s over 1,000, 10,000 and 100,000 particles (the
// initial module with gravity only, no births, a start lifetime long enough that none die) beside
// a loop over the same structure-of-arrays streams doing the same lifetime update, gravity,
// integration and dead-particle test (figure to reach: at least 1.5 times its particles per
// second at 10,000 and 100,000 particles).
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Player/EngineClassLists.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
// Both benchmarks start from the same positions, velocities and lifetimes and advance them by the
// same step and gravity. The engine side gets gravity through a physics module installed for the
// length of the run, so that module has to be set before the first update and taken out before it
// leaves scope. State carries over from one iteration to the next: particles keep falling and
// ageing, and nothing is reset between steps.
constexpr float kUpdateStep = 0.02f;
constexpr float kGravityY = -9.81f;

// Only gravity is overridden; everything else stays with the null module. The vector is written to
// the caller's storage and returned as well.
class BenchGravity final : public NullPhysicsModule
{
public:
    Vector3f GetGravity(Vector3f& out) const override { return out = Vector3f(0.0f, kGravityY, 0.0f); }
};

ParticleSystem* MakeUpdateBenchSystem(size_t n)
{
    // The benchmark runs for three sizes, but the class lists and object model are set up once per
    // process.
    static const bool initialized = [] {
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        return true;
    }();
    (void)initialized;
    auto* system = static_cast<ParticleSystem*>(
        Object::Produce(TypeOf<ParticleSystem>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // With emission off the particle count can only stay or fall, which the check after the timed
    // loop relies on.
    system->GetEmissionModule().SetEnabled(false);
    system->GetShapeModule().SetEnabled(false);
    system->GetInitialModule().gravityModifier.SetScalar(1.0f);
    system->GetState().playState = kParticleStatePlaying;
    system->GetState().wasPlayed = false;
    ParticleSystemParticles& particles = system->GetParticles();
    particles.Reserve(n + 32);
    particles.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            particles.position[c][i] = float(i % 97) * 0.1f;
            particles.velocity[c][i] = 1.0f;
            particles.animatedVelocity[c][i] = 0.0f;
        }
        particles.lifetime[i] = 0.0f;
        // Lifetime counts in percent from 0 to 100. One step adds 1e-6 * 100 * 0.02 = 2e-6, so
        // reaching 100 would take about 50 million steps.
        particles.inverseStartLifetime[i] = 1e-6f;
    }
    return system;
}

void BM_UpdateOneSystemWithGravity(benchmark::State& benchState)
{
    BenchGravity physics;
    SetPhysicsModule(&physics);
    const size_t n = size_t(benchState.range(0));
    ParticleSystem* system = MakeUpdateBenchSystem(n);
    ParticleSystemParticles& particles = system->GetParticles();
    for (auto _ : benchState)
    {
        system->Update(particles, kUpdateStep, kParticleSimulateFixedTimeStep, 0);
        benchmark::DoNotOptimize(particles.position[1].data());
        benchmark::ClobberMemory();
    }
    // A lost particle would mean later steps did less work than the n items reported, so the
    // result is rejected.
    if (particles.array_size() != n)
        benchState.SkipWithError("particles died");
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(n));
    // The system is deleted while the module is still installed, and the pointer is cleared before
    // physics goes out of scope.
    DeleteObjectImmediate(system);
    SetPhysicsModule(nullptr);
}
BENCHMARK(BM_UpdateOneSystemWithGravity)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_ScalarUpdateOfTheSameStreams(benchmark::State& benchState)
{
    const size_t n = size_t(benchState.range(0));
    std::vector<float> p[3], v[3], a[3], lifetime(n, 0.0f), inverse(n, 1e-6f);
    for (int c = 0; c < 3; ++c)
    {
        p[c].resize(n);
        v[c].assign(n, 1.0f);
        a[c].assign(n, 0.0f);
        for (size_t i = 0; i < n; ++i)
            p[c][i] = float(i % 97) * 0.1f;
    }
    const float s = kUpdateStep;
    for (auto _ : benchState)
    {
        size_t count = n;
        // Gravity goes first, so the integration below uses the new velocity: after one step v[1]
        // is 1 - 0.1962 = 0.8038.
        for (size_t i = 0; i < count; ++i)
            v[1][i] += kGravityY * s;
        for (size_t i = 0; i < count; ++i)
        {
            // The cap is the next float above 100. An expired lifetime stops there and still
            // passes the > 100 test below.
            lifetime[i] = std::min(lifetime[i] + inverse[i] * 100.0f * s, 100.0000076f);
            for (int c = 0; c < 3; ++c)
                p[c][i] += (v[c][i] + a[c][i]) * s;
        }
        // Removal moves the last particle into the gap and leaves i where it is, because the moved
        // particle has not been tested yet. The a and inverse streams hold one value throughout,
        // so they need no move.
        for (size_t i = 0; i < count;)
            if (lifetime[i] > 100.0f)
            {
                --count;
                lifetime[i] = lifetime[count];
                for (int c = 0; c < 3; ++c)
                {
                    p[c][i] = p[c][count];
                    v[c][i] = v[c][count];
                }
            }
            else
                ++i;
        benchmark::DoNotOptimize(p[1].data());
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(n));
}
BENCHMARK(BM_ScalarUpdateOfTheSameStreams)->Arg(1000)->Arg(10000)->Arg(100000);
} // namespace
