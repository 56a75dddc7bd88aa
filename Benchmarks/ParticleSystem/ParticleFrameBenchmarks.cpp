// The frame update of 100 live systems beside oneTBB, each pair in one run: BeginUpdateAll then
// SyncJobs on 8 workers (the main thread helps) over 100 systems of 1,000 particles each (no
// births, nothing dies), beside tbb::parallel_for in an arena of the same 9 threads calling
// ParticleSystem::Update directly over the same systems (figure to reach: within 1.2 times TBB's
// time per frame); 100 systems of 0 particles give the frame's fixed cost.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Player/EngineStartup.h"

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <vector>

namespace
{
constexpr int kSystems = 100;
constexpr int kWorkers = 8;

// The engine, a time manager at 50 frames a second and the workers, once.
bool StartFrameBench()
{
    static const bool started = [] {
        if (!InitializeEngine())
            return false;
        GetMessageHandler().ResolveCallbacks();
        if (GetTimeManager() == nullptr)
        {
            auto* time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, time);
        }
        GetTimeManager()->SetCaptureFramerate(50);
        if (GetJobQueue() == nullptr)
            InitializeJobSystem(kWorkers);
        return true;
    }();
    return started;
}

// kSystems playing systems of n particles on active game objects, in the live list.
std::vector<ParticleSystem*> MakeLiveSystems(size_t n)
{
    std::vector<ParticleSystem*> systems;
    for (int s = 0; s < kSystems; ++s)
    {
        GameObject* object = CreateGameObjectWithComponents("Bench", "Transform", nullptr);
        AddComponentsByName(*object, "ParticleSystem", nullptr);
        auto* system = static_cast<ParticleSystem*>(object->QueryComponentByType(*TypeOf<ParticleSystem>()));
        system->GetEmissionModule().SetEnabled(false);
        system->GetShapeModule().SetEnabled(false);
        system->GetMainSettings().looping = true;
        system->Play(false);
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
            particles.inverseStartLifetime[i] = 1e-6f;
        }
        systems.push_back(system);
    }
    return systems;
}

void DestroySystems(std::vector<ParticleSystem*>& systems)
{
    ParticleSystem::SyncJobs(true);
    for (ParticleSystem* system : systems)
        DestroyObjectChecked(&system->GetGameObject(), true);
    systems.clear();
}

void BM_FrameUpdateOfLiveSystemsOnWorkers(benchmark::State& benchState)
{
    if (!StartFrameBench())
    {
        benchState.SkipWithError("engine start-up failed");
        return;
    }
    std::vector<ParticleSystem*> systems = MakeLiveSystems(size_t(benchState.range(0)));
    for (auto _ : benchState)
    {
        GetTimeManager()->Update();
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::SyncJobs(true);
    }
    benchmark::DoNotOptimize(systems[0]->GetParticles().position[0].data());
    DestroySystems(systems);
}
BENCHMARK(BM_FrameUpdateOfLiveSystemsOnWorkers)->Arg(1000)->Arg(0)->UseRealTime();

void BM_TbbParallelForOverTheSameSystems(benchmark::State& benchState)
{
    if (!StartFrameBench())
    {
        benchState.SkipWithError("engine start-up failed");
        return;
    }
    std::vector<ParticleSystem*> systems = MakeLiveSystems(size_t(benchState.range(0)));
    tbb::task_arena arena(kWorkers + 1);
    for (auto _ : benchState)
    {
        GetTimeManager()->Update();
        const float dt = GetTimeManager()->GetDeltaTime();
        arena.execute([&] {
            tbb::parallel_for(0, kSystems, [&](int s) {
                systems[size_t(s)]->Update(systems[size_t(s)]->GetParticles(), dt, 0, 0);
            });
        });
    }
    benchmark::DoNotOptimize(systems[0]->GetParticles().position[0].data());
    DestroySystems(systems);
}
BENCHMARK(BM_TbbParallelForOverTheSameSystems)->Arg(1000)->Arg(0)->UseRealTime();
} // namespace
