// The trail module's step beside a plain loop, in one run: 10,000 particles each moving 0.1 per
// step of 0.02 s, every point lasting 0.29 s, so every ring holds 15 points of a ring of 16 once
// steady. The plain loop keeps one std::deque of 16-byte points per particle with the same expiry
// and distance rule (figure to reach: at least 2 times its particles per second). Both report the
// points held. Then the lights module's placement of 1,000 flagged particles in steady state, with
// the "Particles" allocations made per frame (0 when the records are pooled).
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/TrailModule.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Rendering/Light.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

namespace
{
// Each benchmark brings its data to a steady state before the timed loop starts. TrailBench runs
// its warm-up in the constructor and the deque loop runs the same number of steps by hand, so both
// time full trails rather than growing ones. The lights benchmark builds a lamp and a particle
// system from real engine objects, places once untimed, then repeats a prepare, update and release
// cycle. The counters are read after the timed loops, and the trail pair shares the constants
// below, so changing one changes both sides.
constexpr size_t kTrailParticles = 10000;
constexpr float kTrailStep = 0.02f;
// Expiry runs before the new point is laid, so 14 older points aged 0.02 to 0.28 s survive and the
// new one makes 15.
constexpr float kTrailKeep = 0.29f;
constexpr float kTrailMove = 0.1f;
constexpr size_t kLitParticles = 1000;

struct TrailBench
{
    ParticleSystemParticles particles;
    ParticleSystemMainSettings main;
    ParticleSystemState state;
    TrailModule module;

    TrailBench()
    {
        particles.Reserve(kTrailParticles);
        particles.Resize(kTrailParticles);
        // Particles differ only in height and seed. Step moves x alone and never writes lifetime,
        // so no particle ages here.
        for (size_t i = 0; i < kTrailParticles; ++i)
        {
            for (int c = 0; c < 3; ++c)
                particles.position[c][i] = c == 1 ? float(i % 100) : 0.0f;
            particles.lifetime[i] = 50.0f;
            particles.inverseStartLifetime[i] = 1.0f;
            particles.randomSeed[i] = uint32_t(i) * 2654435761u;
            particles.size[0][i] = 1.0f;
        }
        particles.SetUsesTrails();
        module.SetEnabled(true);
        module.lifetime.SetScalar(kTrailKeep);
        // A step moves 0.1, twice this distance, so each step lays a point. A move at or below
        // this value would lay fewer points and break the expected count.
        module.minVertexDistance = 0.05f;
        // Steady rings first.
        for (int s = 0; s < 40; ++s)
            Step();
    }
    // The move is part of the timed work, as it is in the plain loop. It has to come before Update
    // so that the trail sees the new position.
    void Step()
    {
        float* x = particles.position[0].data();
        for (size_t i = 0; i < kTrailParticles; ++i)
            x[i] += kTrailMove;
        module.Update(main, state, particles, 0, _mm_set1_ps(kTrailStep));
    }
    // Sums the per-particle counts instead of assuming 15 each, so the reported counter shows
    // whether the rings really are steady. With 15 points each the sum is 150,000.
    size_t Points() const
    {
        size_t n = 0;
        for (size_t i = 0; i < kTrailParticles; ++i)
            n += particles.trails.pointCount[i];
        return n;
    }
};

void BM_TrailModuleUpdate(benchmark::State& state)
{
    TrailBench bench;
    for (auto _ : state)
        bench.Step();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTrailParticles));
    state.counters["points"] = double(bench.Points());
    state.counters["ring"] = double(bench.particles.trails.ringLength);
}
BENCHMARK(BM_TrailModuleUpdate)->Unit(benchmark::kMicrosecond);

// Four floats fill 16 bytes exactly, so the alignment adds no padding.
struct alignas(16) PlainPoint
{
    float x, y, z, time;
};

void BM_TrailPlainDequeLoop(benchmark::State& state)
{
    std::vector<float> x(kTrailParticles, 0.0f), y(kTrailParticles), z(kTrailParticles, 0.0f);
    for (size_t i = 0; i < kTrailParticles; ++i)
        y[i] = float(i % 100);
    std::vector<std::deque<PlainPoint>> trails(kTrailParticles);
    float clock = 0.0f;
    // Comparing squared lengths spares the loop a square root: a move of 0.1 gives 0.01 against
    // 0.0025.
    const float minSquared = 0.05f * 0.05f;
    auto step = [&] {
        clock += kTrailStep;
        for (size_t i = 0; i < kTrailParticles; ++i)
        {
            x[i] += kTrailMove;
            std::deque<PlainPoint>& ring = trails[i];
            // Points are pushed at the back with a rising clock, so the front is the oldest and
            // the walk can stop at the first point still alive.
            while (!ring.empty() && clock > ring.front().time + kTrailKeep)
                ring.pop_front();
            // An empty ring has no newest point to measure from, so it takes a point whatever the
            // distance.
            if (!ring.empty())
            {
                const PlainPoint& newest = ring.back();
                const float dx = x[i] - newest.x, dy = y[i] - newest.y, dz = z[i] - newest.z;
                // Too short a move skips only the push; the expiry above has already run for this
                // particle.
                if (!(dx * dx + dy * dy + dz * dz > minSquared))
                    continue;
            }
            ring.push_back({x[i], y[i], z[i], clock});
        }
    };
    // 40 steps are 0.8 s, well past the 0.29 s a point lasts, so the first points have expired
    // before timing starts.
    for (int s = 0; s < 40; ++s)
        step();
    for (auto _ : state)
        step();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTrailParticles));
    size_t points = 0;
    for (const auto& ring : trails)
        points += ring.size();
    state.counters["points"] = double(points);
}
BENCHMARK(BM_TrailPlainDequeLoop)->Unit(benchmark::kMicrosecond);

// The static runs the start-up once per process and keeps its result, failure included, because
// the library may call a benchmark function several times. Callbacks are resolved only after the
// engine has started.
bool StartLightBench()
{
    static const bool started = [] {
        if (!InitializeEngine())
            return false;
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    return started;
}

void BM_LightsModuleUpdate(benchmark::State& state)
{
    if (!StartLightBench())
    {
        state.SkipWithError("engine start-up failed");
        return;
    }
    // The nullptr ends the list of component names.
    GameObject* lamp = CreateGameObject("Lamp", true, 0, "Transform", "Light", nullptr);
    GameObject* owner = CreateGameObjectWithComponents("Glow", "Transform", nullptr);
    AddComponentsByName(*owner, "ParticleSystem", nullptr);
    auto* system = static_cast<ParticleSystem*>(owner->QueryComponentByType(*TypeOf<ParticleSystem>()));
    auto* light = static_cast<Light*>(lamp->QueryComponentByType(*TypeOf<Light>()));
    light->SetEnabled(false);
    LightsModule& module = system->GetLightsModule();
    module.SetEnabled(true);
    module.ratio = 1.0f;
    module.light = light;
    ParticleSystemParticles& particles = system->GetParticles();
    particles.SetUsesLights();
    particles.Reserve(kLitParticles);
    particles.Resize(kLitParticles);
    for (size_t i = 0; i < kLitParticles; ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            // Positions repeat every ten particles: particle 7 and particle 17 both sit at (7, 14,
            // 21).
            particles.position[c][i] = float(i % 10) * float(c + 1);
            particles.velocity[c][i] = particles.animatedVelocity[c][i] = 0.0f;
        }
        particles.size[0][i] = 1.0f;
        particles.color[i] = 0xFFFFFFFFu;
        particles.lifetime[i] = 50.0f;
        particles.inverseStartLifetime[i] = 1.0f;
        particles.randomSeed[i] = uint32_t(i);
        particles.lightBits.Set(i, true);
    }
    ParticleSystemState& systemState = system->GetState();
    // One frame's work. Update places from the template that PrepareTemplate sets up in the system
    // state, so the release has to come last, and each frame pays for the whole cycle.
    auto place = [&] {
        module.PrepareTemplate(systemState);
        module.Update(system->GetMainSettings(), systemState, particles, *system);
        LightsModule::ReleaseTemplate(systemState);
    };
    // The first placement stays out of the timing and comes before the count is read, so that
    // one-time allocations are not charged to the frames.
    place();
    Allocator* allocator = GetMemoryManager().GetAllocator(kMemParticles);
    const int before = allocator->GetAllocationCount();
    int64_t frames = 0;
    for (auto _ : state)
    {
        place();
        ++frames;
    }
    state.SetItemsProcessed(frames * int64_t(kLitParticles));
    state.counters["allocationsPerFrame"] = double(allocator->GetAllocationCount() - before) / double(frames);
    state.counters["lights"] = double(module.GetActiveLights().count);
    // The light count above is read while the system still exists. The owner goes before the lamp
    // because its module still points at the lamp's light.
    DestroyObjectChecked(owner, false);
    DestroyObjectChecked(lamp, false);
}
BENCHMARK(BM_LightsModuleUpdate)->Unit(benchmark::kMicrosecond);
} // namespace
