// A script reading 1000 collision events of one game object and 1000 particles collected inside
// a trigger through the public extension methods (their internal calls fill the script's lists),
// 100 calls a managed loop, beside a plain native loop copying the same records from the same
// buffer, in one run (figure to reach: within 2 times the peer). Each side labels its run with the
// sum of the records it copied, which must be the same.
#include "Benchmarks/Mono/BenchmarkRuntime.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <cstdio>
#include <vector>

namespace
{
// Measures how fast a script receives particle collision events and trigger particles, against
// native loops that copy the same data. One scene, built on first use and shared by all four
// benchmarks, holds a particle system whose event and index lists are filled by hand, and a floor
// object for the events to refer to. The script benchmarks pass wrappers of these objects to a
// managed loop and then ask the script for its sum; the native ones read the buffer directly and
// add up their own output. The timed code leaves the scene as it is, so the order of the
// benchmarks does not matter.
constexpr const char* kParticleEventsAssembly = "Assembly - ParticleEventsBench.dll";
constexpr int32_t kEventRecords = 1000;
constexpr int32_t kCallsPerLoop = 100;

struct ParticleEventScene
{
    ParticleSystem* system = nullptr;
    GameObject* floor = nullptr;
};

const ParticleEventScene* PrepareParticleEvents(benchmark::State& state)
{
    if (!StartBenchmarkRuntime(state))
        return nullptr;
    // Built once per process. If the particle system is missing, the half-made scene is kept and
    // the check after the initialiser skips each benchmark that asks for it.
    static ParticleEventScene* scene = [] {
        auto* made = new ParticleEventScene;
        GameObject* owner = CreateGameObjectWithComponents("Rain", "Transform", "ParticleSystem", nullptr);
        made->system = static_cast<ParticleSystem*>(owner->QueryComponentByType(*TypeOf<ParticleSystem>()));
        made->floor = CreateGameObjectWithComponents("Floor", "Transform", nullptr);
        if (made->system == nullptr)
            return made;
        // The events carry the instance ID of the floor's Transform, not of its game object,
        // although the script side passes the game object.
        const int32_t body = made->floor->QueryComponentByType(*TypeOf<Transform>())->GetInstanceID();
        ParticleSystemParticles& particles = made->system->GetParticleBuffer();
        particles.collisionEvents.clear();
        for (int32_t i = 0; i < kEventRecords; ++i)
        {
            ParticleCollisionEventRecord record{};
            // Small repeating values keep the sums exact in floating point. Event 20, for example,
            // has intersection (3, 0.5, 0) and velocity y of -2, so with its normal it adds 3 +
            // 0.5 - 2 + 1 = 2.5 to the sum.
            record.event.intersection = Vector3f(float(i % 17), 0.5f, float(i % 5));
            record.event.normal = Vector3f(0.0f, 1.0f, 0.0f);
            record.event.velocity = Vector3f(0.0f, -float(i % 9), 0.0f);
            record.event.colliderInstanceID = body;
            record.bodyInstanceID = body;
            particles.collisionEvents.push_back(record);
        }
        std::vector<ParticleSystemParticle> records(kEventRecords);
        for (int32_t i = 0; i < kEventRecords; ++i)
        {
            ParticleSystemParticle& r = records[size_t(i)];
            r = ParticleSystemParticle{};
            r.position = Vector3f(float(i), 1.0f, 2.0f);
            r.velocity = Vector3f(0.0f, float(i % 7), 1.0f);
            r.axisOfRotation = Vector3f(0.0f, 1.0f, 0.0f);
            r.size = Vector3f(1.0f, 1.0f, 1.0f);
            r.color = 0xFFFFFFFFu;
            r.startLifetime = 5.0f;
            // Runs from 5 down to 1 and never reaches zero, so each particle has life left.
            // Particle 7 gets 5 - 2 = 3.
            r.remainingLifetime = 5.0f - float(i % 5);
        }
        // The limit is set before the particles go in, and the count check below confirms that all
        // 1000 were taken.
        made->system->SetMaxParticles(kEventRecords, kParticlePropertySetter);
        made->system->SetParticles(records.data(), records.size());
        made->system->GetTriggerModule().inside = kTriggerCallback;
        dynamic_array<uint32_t>& inside = particles.triggerParticleIndices[kTriggerInside];
        inside.clear();
        // 379 and 1000 share no factor, so each slot appears exactly once but in scattered order:
        // 0, 379, 758, 137 and so on. Both sides therefore gather from jumping positions instead
        // of reading the streams straight through.
        for (int32_t i = 0; i < kEventRecords; ++i)
            inside.push_back(uint32_t((i * 379) % kEventRecords));
        return made;
    }();
    if (scene->system == nullptr || scene->system->GetParticleCount() != size_t(kEventRecords))
    {
        state.SkipWithError("the particle system or its particles are missing");
        return nullptr;
    }
    return scene;
}

// Calls a static script method without arguments and unboxes the double it returns; -1 stands for
// no result. It runs after the timed loop, so its cost is not measured.
double ScriptSum(const char* method)
{
    ScriptingInvocation sum(kParticleEventsAssembly, "", "ParticleEventsBench", method);
    ScriptingObjectPtr boxed = sum.Invoke();
    return boxed != nullptr ? *static_cast<const double*>(GetScriptingInvocationRuntime().unbox(boxed)) : -1.0;
}

void Label(benchmark::State& state, int64_t perCall, double sum)
{
    char label[64];
    std::snprintf(label, sizeof(label), "%lld per call, sum %.3f", static_cast<long long>(perCall), sum);
    state.SetLabel(label);
    // One iteration is 100 calls of 1000 records, so it counts as 100,000 items and the rate reads
    // per record on both sides.
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop * kEventRecords);
}

void BM_ScriptGetCollisionEvents(benchmark::State& state)
{
    const ParticleEventScene* scene = PrepareParticleEvents(state);
    if (scene == nullptr)
        return;
    // The wrappers are fetched before the timing, so the loop pays only for the invocation and the
    // calls made inside it.
    const ScriptingObjectPtr ps = ScriptingWrapperFor(scene->system);
    const ScriptingObjectPtr go = ScriptingWrapperFor(scene->floor);
    int32_t copied = 0;
    for (auto _ : state)
    {
        ScriptingInvocation loop(kParticleEventsAssembly, "", "ParticleEventsBench", "CollisionEvents");
        loop.AddObject(ps);
        loop.AddObject(go);
        loop.AddInt(kCallsPerLoop);
        ScriptingObjectPtr boxed = loop.Invoke();
        // Keeps the count of the last iteration only. The label divides it by 100, so 100,000
        // copied records show as 1000 per call; a null result gives -1, which integer division
        // turns into 0 per call.
        copied = boxed != nullptr ? *static_cast<const int32_t*>(GetScriptingInvocationRuntime().unbox(boxed)) : -1;
    }
    Label(state, copied / kCallsPerLoop, ScriptSum("EventSum"));
}
BENCHMARK(BM_ScriptGetCollisionEvents);

void BM_PlainCollisionEventRecordCopy(benchmark::State& state)
{
    const ParticleEventScene* scene = PrepareParticleEvents(state);
    if (scene == nullptr)
        return;
    const dynamic_array<ParticleCollisionEventRecord>& events = scene->system->GetParticleBuffer().collisionEvents;
    // Sized before the timing, so the loop never allocates. The copy indexes it by the event
    // count, which must stay at or below kEventRecords.
    std::vector<ParticleCollisionEvent> out(kEventRecords);
    for (auto _ : state)
        for (int32_t call = 0; call < kCallsPerLoop; ++call)
        {
            for (size_t i = 0; i < events.size(); ++i)
                out[i] = events[i].event;
            benchmark::DoNotOptimize(out.data());
        }
    double sum = 0.0;
    for (const ParticleCollisionEvent& e : out)
        sum += e.intersection.x + e.intersection.y + e.velocity.y + e.normal.y;
    Label(state, int64_t(out.size()), sum);
}
BENCHMARK(BM_PlainCollisionEventRecordCopy);

void BM_ScriptGetTriggerParticles(benchmark::State& state)
{
    const ParticleEventScene* scene = PrepareParticleEvents(state);
    if (scene == nullptr)
        return;
    const ScriptingObjectPtr ps = ScriptingWrapperFor(scene->system);
    int32_t copied = 0;
    for (auto _ : state)
    {
        ScriptingInvocation loop(kParticleEventsAssembly, "", "ParticleEventsBench", "TriggerParticles");
        loop.AddObject(ps);
        loop.AddInt(kCallsPerLoop);
        ScriptingObjectPtr boxed = loop.Invoke();
        copied = boxed != nullptr ? *static_cast<const int32_t*>(GetScriptingInvocationRuntime().unbox(boxed)) : -1;
    }
    Label(state, copied / kCallsPerLoop, ScriptSum("ParticleSum"));
}
BENCHMARK(BM_ScriptGetTriggerParticles);

// The peer: the same gather from the buffer's streams at each collected slot.
void BM_PlainTriggerParticleRecordGather(benchmark::State& state)
{
    const ParticleEventScene* scene = PrepareParticleEvents(state);
    if (scene == nullptr)
        return;
    const ParticleSystemParticles& p = scene->system->GetParticleBuffer();
    const dynamic_array<uint32_t>& inside = p.triggerParticleIndices[kTriggerInside];
    std::vector<ParticleSystemParticle> out(kEventRecords);
    // These flags tell which optional streams the buffer uses. Fields whose stream is off get a
    // fixed default below, without reading the stream.
    const bool axes = p.usesAxisOfRotation, initial = p.usesInitialVelocity, size3D = p.usesSize3D;
    const bool rotation3D = p.usesRotation3D, angular = p.usesAngularVelocity;
    const int accumulators = p.numEmitAccumulators;
    for (auto _ : state)
        for (int32_t call = 0; call < kCallsPerLoop; ++call)
        {
            for (size_t i = 0; i < inside.size(); ++i)
            {
                // The index list gives the slot to read, while i is the place to write: output 1
                // comes from slot 379.
                const size_t s = inside[i];
                ParticleSystemParticle& r = out[i];
                r.position = Vector3f(p.position[0][s], p.position[1][s], p.position[2][s]);
                r.velocity = Vector3f(p.velocity[0][s], p.velocity[1][s], p.velocity[2][s]);
                r.animatedVelocity =
                    Vector3f(p.animatedVelocity[0][s], p.animatedVelocity[1][s], p.animatedVelocity[2][s]);
                r.initialVelocity = initial ? Vector3f(p.initialVelocity[0][s], p.initialVelocity[1][s],
                                                       p.initialVelocity[2][s])
                                            : Vector3f(0.0f, 0.0f, 0.0f);
                r.axisOfRotation = axes ? Vector3f(p.axisOfRotation[0][s], p.axisOfRotation[1][s],
                                                   p.axisOfRotation[2][s])
                                        : Vector3f(0.0f, 1.0f, 0.0f);
                r.rotation = rotation3D ? Vector3f(p.rotation[0][s], p.rotation[1][s], p.rotation[2][s])
                                        : Vector3f(0.0f, 0.0f, p.rotation[2][s]);
                // Without the angular stream the field keeps whatever value the output vector was
                // created with.
                if (angular)
                    r.angularVelocity = rotation3D ? Vector3f(p.angularVelocity[0][s], p.angularVelocity[1][s],
                                                              p.angularVelocity[2][s])
                                                   : Vector3f(0.0f, 0.0f, p.angularVelocity[2][s]);
                // With uniform size only the first stream is read, and its value goes to all three
                // axes.
                r.size = size3D ? Vector3f(p.size[0][s], p.size[1][s], p.size[2][s])
                                : Vector3f(p.size[0][s], p.size[0][s], p.size[0][s]);
                r.color = p.color[s];
                r.randomSeed = p.randomSeed[s];
                const double inverse = p.inverseStartLifetime[s];
                // The lifetime stream counts up as a percentage of the life used. With a start
                // lifetime of 5 the inverse is 0.2, so a lifetime of 40 gives (1 - 0.4) / 0.2 = 3
                // left.
                r.remainingLifetime =
                    static_cast<float>((1.0 - p.lifetime[s] * static_cast<double>(0.01f)) / inverse);
                r.startLifetime = static_cast<float>(1.0 / inverse);
                // Accumulators beyond the number in use are written as zero, so no unused stream
                // is read.
                for (int a = 0; a < 2; ++a)
                    r.emitAccumulator[a] = a < accumulators ? p.emitAccumulator[a][s] : 0.0f;
            }
            benchmark::DoNotOptimize(out.data());
        }
    double sum = 0.0;
    // Adding size.z and the remaining lifetime brings the expanded size and the computed value
    // into the comparison, not just plain copies.
    for (const ParticleSystemParticle& r : out)
        sum += r.position.x + r.velocity.y + r.remainingLifetime + r.size.z;
    Label(state, int64_t(out.size()), sum);
}
BENCHMARK(BM_PlainTriggerParticleRecordGather);
} // namespace
