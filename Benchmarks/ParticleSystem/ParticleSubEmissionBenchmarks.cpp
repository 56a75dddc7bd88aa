// Death sub-emission beside a plain loop, in one run: 10,000 particles of a parent die in one step
// and its one death sub-emitter (one burst of 3) starts 3 particles at each (the queueing in the
// parent's update, the delivery at its end and the sub-system's births), beside a loop that pushes
// the same records into a std::vector and then writes the same 30,000 particles (place, travel
// along the parent's, start values) into a plain array of 120-byte particle records (figure to
// reach: at least the loop's deaths per second). Both report the count and the coordinate sum of
// the child particles (ours also hashes the child's streams). BM_DeathSubEmission/1 times the end of the parent's update alone (the
// delivery and the child's births), /0 the whole frame; BM_DeathSubEmissionOneRunFloor the same
// deaths and births with the births in one run.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/SubEmitterParameters.h"
#include "Runtime/Player/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
constexpr size_t kDyingParticles = 10000;
constexpr int32_t kDeathBurst = 3;
constexpr float kDeathStep = 0.02f;
constexpr float kChildSpeed = 2.0f;
constexpr float kChildLifetime = 5.0f;

bool StartSubEmissionBench()
{
    static const bool started = []
    {
        if (!InitializeEngine())
            return false;
        GetMessageHandler().ResolveCallbacks();
        if (GetTimeManager() == nullptr)
        {
            auto* time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject,
                                                                   ObjectCreationMode::RegisterLocked));
            time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, time);
        }
        return true;
    }();
    return started;
}

ParticleSystem* MakeDeathBenchSystem(const char* name)
{
    GameObject* object = CreateGameObjectWithComponents(name, "Transform", nullptr);
    AddComponentsByName(*object, "ParticleSystem", nullptr);
    auto* system = static_cast<ParticleSystem*>(object->QueryComponentByType(*TypeOf<ParticleSystem>()));
    system->GetShapeModule().SetEnabled(false);
    system->GetMainSettings().moveWithTransform = kParticleSimulationSpaceWorld;
    system->GetMainSettings().looping = true;
    system->GetInitialModule().maxNumParticles = int32_t(kDyingParticles) * kDeathBurst;
    // Fixed seeds: the label's frame draws the same values in every run.
    system->GetMainSettings().autoRandomSeed = false;
    system->GetMainSettings().randomSeed = 12345;
    return system;
}

// The parent's particles, each one step from its death, spread over a grid and moving apart.
void FillDyingParticles(ParticleSystemParticles& particles)
{
    particles.Reserve(kDyingParticles + 32);
    particles.Resize(kDyingParticles);
    for (size_t i = 0; i < kDyingParticles; ++i)
    {
        const float x = float(i % 100), y = float(i / 100);
        particles.position[0][i] = x;
        particles.position[1][i] = y;
        particles.position[2][i] = 0.0f;
        particles.velocity[0][i] = 1.0f + x * 0.01f;
        particles.velocity[1][i] = 0.5f;
        particles.velocity[2][i] = y * 0.01f;
        for (int c = 0; c < 3; ++c)
            particles.animatedVelocity[c][i] = 0.0f;
        particles.lifetime[i] = 99.0f;
        particles.inverseStartLifetime[i] = 1.0f;
    }
}

// The sum of the child particles' coordinates: both sides land the same particles in the same
// places (to rounding).
double ChildPositionSum(const float* const xyz[3], size_t stride, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            sum += xyz[c][i * stride];
    return sum;
}

// FNV-1a over the child's streams in buffer order: the bits and the order of what the spawns
// wrote, so a change to them shows whether the particles moved.
std::string ChildStreamsHash(const ParticleSystemParticles& born)
{
    uint32_t hash = 2166136261u;
    const size_t n = born.array_size();
    auto add = [&hash, n](const void* data, size_t elementBytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n * elementBytes; ++i)
            hash = (hash ^ p[i]) * 16777619u;
    };
    for (int c = 0; c < 3; ++c)
    {
        add(born.position[c].data(), sizeof(float));
        add(born.velocity[c].data(), sizeof(float));
    }
    add(born.lifetime.data(), sizeof(float));
    add(born.inverseStartLifetime.data(), sizeof(float));
    add(born.randomSeed.data(), sizeof(uint32_t));
    add(born.color.data(), sizeof(uint32_t));
    add(born.size[0].data(), sizeof(float));
    add(born.rotation[2].data(), sizeof(float));
    char text[32];
    std::snprintf(text, sizeof(text), "streams=%08x", hash);
    return text;
}

void BM_DeathSubEmission(benchmark::State& benchState)
{
    if (!StartSubEmissionBench())
    {
        benchState.SkipWithError("the engine did not start");
        return;
    }
    ParticleSystem* parent = MakeDeathBenchSystem("Parent");
    ParticleSystem* child = MakeDeathBenchSystem("Child");
    parent->GetEmissionModule().SetEnabled(false);
    EmissionModule& burst = child->GetEmissionModule();
    burst.rateOverTime.SetScalar(0.0f);
    burst.burstCount = 1;
    burst.burstTime[0] = 0.0f;
    burst.burstMinCount[0] = burst.burstMaxCount[0] = kDeathBurst;
    child->GetInitialModule().startSpeed.SetScalar(kChildSpeed);
    child->GetInitialModule().startLifetime.SetScalar(kChildLifetime);
    child->Stop(false);
    SubModule& module = parent->GetSubModule();
    module.subEmitters.clear();
    module.subEmitters.push_back({child, kSubEmitterDeath, 0});
    module.SetEnabled(true);
    parent->Play(false);
    child->GetParticles().Reserve(kDyingParticles * kDeathBurst + 32);
    // Argument 1 times the end of the update alone: the delivery and the child's births.
    const bool deliveryOnly = benchState.range(0) != 0;
    // One frame from the seeds for the label; the timed frames go on from where it left off.
    FillDyingParticles(parent->GetParticles());
    child->KillAllParticles();
    parent->PrepareUpdate(kDeathStep, 0);
    parent->Update(parent->GetParticles(), kDeathStep, 0, 0);
    parent->EndUpdate(0);
    parent->ReleaseFrameMeshData();
    benchState.SetLabel(ChildStreamsHash(child->GetParticles()));
    for (auto _ : benchState)
    {
        benchState.PauseTiming();
        FillDyingParticles(parent->GetParticles());
        child->KillAllParticles();
        if (!deliveryOnly)
            benchState.ResumeTiming();
        parent->PrepareUpdate(kDeathStep, 0);
        parent->Update(parent->GetParticles(), kDeathStep, 0, 0);
        if (deliveryOnly)
            benchState.ResumeTiming();
        parent->EndUpdate(0);
        parent->ReleaseFrameMeshData();
        benchmark::DoNotOptimize(child->GetParticles().position[0].data());
        benchmark::ClobberMemory();
    }
    const ParticleSystemParticles& born = child->GetParticles();
    const float* const xyz[3] = {born.position[0].data(), born.position[1].data(), born.position[2].data()};
    benchState.counters["children"] = float(born.array_size());
    benchState.counters["positionSum"] = ChildPositionSum(xyz, 1, born.array_size());
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kDyingParticles));
    parent->Stop(false);
    child->Stop(false);
    DestroyObjectChecked(&parent->GetGameObject(), true);
    DestroyObjectChecked(&child->GetGameObject(), true);
}
BENCHMARK(BM_DeathSubEmission)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The floor a spawn over many entries could reach at best, in the same run: the parent's update of
// the same 10,000 deaths with no sub-emitter listed, then the child starting the same 30,000
// particles as one run of its own burst (one emitter matrix, one start of the initial module over
// the run) instead of 10,000 runs of 3 along each parent's travel. Its children sit at the
// child's origin, so only the count matches the other two.
void BM_DeathSubEmissionOneRunFloor(benchmark::State& benchState)
{
    if (!StartSubEmissionBench())
    {
        benchState.SkipWithError("the engine did not start");
        return;
    }
    ParticleSystem* parent = MakeDeathBenchSystem("FloorParent");
    ParticleSystem* child = MakeDeathBenchSystem("FloorChild");
    parent->GetEmissionModule().SetEnabled(false);
    parent->GetSubModule().SetEnabled(false);
    EmissionModule& burst = child->GetEmissionModule();
    burst.rateOverTime.SetScalar(0.0f);
    burst.burstCount = 1;
    burst.burstTime[0] = 0.0f;
    burst.burstMinCount[0] = burst.burstMaxCount[0] = int32_t(kDyingParticles) * kDeathBurst;
    child->GetInitialModule().startSpeed.SetScalar(kChildSpeed);
    child->GetInitialModule().startLifetime.SetScalar(kChildLifetime);
    parent->Play(false);
    child->GetParticles().Reserve(kDyingParticles * kDeathBurst + 32);
    for (auto _ : benchState)
    {
        benchState.PauseTiming();
        FillDyingParticles(parent->GetParticles());
        child->Stop(false);
        child->Play(false);
        benchState.ResumeTiming();
        for (ParticleSystem* system : {parent, child})
        {
            system->PrepareUpdate(kDeathStep, 0);
            system->Update(system->GetParticles(), kDeathStep, 0, 0);
            system->EndUpdate(0);
            system->ReleaseFrameMeshData();
        }
        benchmark::DoNotOptimize(child->GetParticles().position[0].data());
        benchmark::ClobberMemory();
    }
    benchState.counters["children"] = float(child->GetParticles().array_size());
    benchState.counters["parentsLeft"] = float(parent->GetParticles().array_size());
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kDyingParticles));
    parent->Stop(false);
    child->Stop(false);
    DestroyObjectChecked(&parent->GetGameObject(), true);
    DestroyObjectChecked(&child->GetGameObject(), true);
}
BENCHMARK(BM_DeathSubEmissionOneRunFloor)->Unit(benchmark::kMicrosecond);

void BM_PlainDeathRecordsIntoParticleRecords(benchmark::State& benchState)
{
    ParticleSystemParticles dying;
    FillDyingParticles(dying);
    std::vector<PendingSubEmission> queue;
    std::vector<ParticleSystemParticle> born(kDyingParticles * kDeathBurst);
    for (auto _ : benchState)
    {
        queue.clear();
        ParticleSeedGenerator words;
        words.Seed(1);
        for (size_t i = 0; i < kDyingParticles; ++i)
        {
            PendingSubEmission entry;
            entry.emission.random.Seed(words.x);
            // Where the particle is at the end of its last step.
            entry.velocity = Vector3f(dying.velocity[0][i], dying.velocity[1][i], dying.velocity[2][i]);
            entry.position = Vector3f(dying.position[0][i], dying.position[1][i], dying.position[2][i]) +
                             entry.velocity * kDeathStep;
            entry.count = kDeathBurst + int32_t(entry.emission.random.Next() % 1u);
            entry.deltaTime = entry.time = 0.0001f;
            queue.push_back(entry);
        }
        size_t n = 0;
        ParticleSeedGenerator seeds;
        seeds.Seed(7);
        for (const PendingSubEmission& entry : queue)
        {
            const float speed =
                std::sqrt(entry.velocity.x * entry.velocity.x + entry.velocity.y * entry.velocity.y +
                          entry.velocity.z * entry.velocity.z);
            const Vector3f d = speed > 0.00001f ? entry.velocity / speed : Vector3f(0.0f, 0.0f, 1.0f);
            for (int32_t k = 0; k < entry.count; ++k)
            {
                ParticleSystemParticle& r = born[n++];
                r.position = entry.position;
                r.velocity = d * kChildSpeed;
                r.animatedVelocity = Vector3f(0.0f, 0.0f, 0.0f);
                r.initialVelocity = Vector3f(0.0f, 0.0f, 0.0f);
                r.axisOfRotation = Vector3f(0.0f, 0.0f, 1.0f);
                r.rotation = Vector3f(0.0f, 0.0f, 0.0f);
                r.angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
                r.size = Vector3f(1.0f, 1.0f, 1.0f);
                r.color = entry.color;
                r.randomSeed = seeds.Next();
                r.remainingLifetime = kChildLifetime;
                r.startLifetime = kChildLifetime;
                r.emitAccumulator[0] = r.emitAccumulator[1] = 0.0f;
            }
        }
        benchmark::DoNotOptimize(born.data());
        benchmark::ClobberMemory();
    }
    const float* const xyz[3] = {&born[0].position.x, &born[0].position.y, &born[0].position.z};
    benchState.counters["children"] = float(born.size());
    benchState.counters["positionSum"] =
        ChildPositionSum(xyz, sizeof(ParticleSystemParticle) / sizeof(float), born.size());
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kDyingParticles));
}
BENCHMARK(BM_PlainDeathRecordsIntoParticleRecords)->Unit(benchmark::kMicrosecond);
} // namespace
