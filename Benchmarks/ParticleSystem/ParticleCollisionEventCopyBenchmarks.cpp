// What the script calls GetCollisionEvents and GetTriggerParticles copy once they sized the list:
// the system's copy of 1000 collision events of one collider's game object and of 1000 particles
// collected inside a trigger (in shuffled slot order), each beside a plain loop copying the same
// records from the same buffer, in one run (figure to reach: within 2 times the peer). Each side
// labels its run with the sum of what it copied, which must be the same.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Player/EngineClassLists.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kCopiedRecords = 1000;

// The system with its prepared records and the game object the events belong to, shared by the
// four benchmarks.
struct EventCopyBench
{
    ParticleSystem* system = nullptr;
    GameObject* floor = nullptr;
};

// Builds the shared data on the first call and returns the same instance afterwards; it is never
// freed. The benchmarks must only read from it, because a change made by one would carry over into
// the others and alter their sums.
EventCopyBench& GetEventCopyBench()
{
    static EventCopyBench* bench = [] {
        // The class lists and the object model have to be set up before the first object is
        // created.
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        auto* made = new EventCopyBench;
        made->system = static_cast<ParticleSystem*>(
            Object::Produce(TypeOf<ParticleSystem>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made->floor = CreateGameObjectWithComponents("Floor", "Transform", nullptr);
        // The records carry the instance ID of the floor's Transform, whereas the benchmark asks
        // with the game object's own ID.
        const int32_t body = made->floor->QueryComponentByType(*TypeOf<Transform>())->GetInstanceID();
        ParticleSystemParticles& particles = made->system->GetParticleBuffer();
        particles.collisionEvents.clear();
        // The small remainders vary the values while keeping them whole or half numbers, so their
        // sums come out exact.
        for (int32_t i = 0; i < kCopiedRecords; ++i)
        {
            ParticleCollisionEventRecord record{};
            record.event.intersection = Vector3f(float(i % 17), 0.5f, float(i % 5));
            record.event.normal = Vector3f(0.0f, 1.0f, 0.0f);
            record.event.velocity = Vector3f(0.0f, -float(i % 9), 0.0f);
            record.event.colliderInstanceID = body;
            record.bodyInstanceID = body;
            particles.collisionEvents.push_back(record);
        }
        // 1000 live particles, collected inside in a shuffled order.
        std::vector<ParticleSystemParticle> records(kCopiedRecords);
        for (int32_t i = 0; i < kCopiedRecords; ++i)
        {
            ParticleSystemParticle& r = records[size_t(i)];
            r = ParticleSystemParticle{};
            r.position = Vector3f(float(i), 1.0f, 2.0f);
            r.velocity = Vector3f(0.0f, float(i % 7), 1.0f);
            // This axis and the equal sizes match what the plain gather fills in when the optional
            // streams are absent, so the sum does not depend on whether the buffer keeps them.
            r.axisOfRotation = Vector3f(0.0f, 1.0f, 0.0f);
            r.size = Vector3f(1.0f, 1.0f, 1.0f);
            r.color = 0xFFFFFFFFu;
            // The product wraps modulo 2^32. Because the multiplier is odd, the 1000 seeds are all
            // different.
            r.randomSeed = uint32_t(i) * 2654435761u;
            r.startLifetime = 5.0f;
            // Runs through 5, 4, 3, 2 and 1 seconds and never reaches 0, so each particle still
            // has life left.
            r.remainingLifetime = 5.0f - float(i % 5);
        }
        // The particles go in before the indices below, which name slots 0 to 999 of this buffer.
        made->system->SetParticles(records.data(), records.size());
        made->system->GetTriggerModule().inside = kTriggerCallback;
        dynamic_array<uint32_t>& inside = particles.triggerParticleIndices[kTriggerInside];
        inside.clear();
        // 379 shares no factor with 1000, so each slot appears exactly once: 0, 379, 758, 137, 516
        // and so on. The largest product, 999 * 379 = 378,621, fits easily in an int32_t. Jumping
        // between slots keeps the copy from reading the streams in order.
        for (int32_t i = 0; i < kCopiedRecords; ++i)
            inside.push_back(uint32_t((i * 379) % kCopiedRecords));
        return made;
    }();
    return *bench;
}

// Adds fields from several parts of each event, so a wrong or missing field shows up in the total.
// For the 1000 prepared events the total is 7979 + 500 - 3996 + 1000 = 5483, plus 1000 times the
// remainder of the collider's ID. Here n must not exceed the size of the list.
double EventSum(const std::vector<ParticleCollisionEvent>& events, int32_t n)
{
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
        sum += events[size_t(i)].intersection.x + events[size_t(i)].intersection.y + events[size_t(i)].velocity.y +
               events[size_t(i)].normal.y + events[size_t(i)].colliderInstanceID % 7;
    return sum;
}

// Covers fields that are stored directly, the remaining lifetime, which is calculated, and the
// axis and size.z, which may come from defaults, so each way of filling a record affects the
// total.
double ParticleSum(const std::vector<ParticleSystemParticle>& records, int32_t n)
{
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
        sum += records[size_t(i)].position.x + records[size_t(i)].velocity.y + records[size_t(i)].remainingLifetime +
               records[size_t(i)].axisOfRotation.y + records[size_t(i)].size.z + (records[size_t(i)].randomSeed % 11);
    return sum;
}

// Writes the count and the sum into the run's label. No code compares the labels, so the two runs
// of a pair have to be compared in the output.
void Label(benchmark::State& state, int32_t n, double sum)
{
    char label[64];
    std::snprintf(label, sizeof(label), "%d copied, sum %.3f", n, sum);
    state.SetLabel(label);
}

void BM_CollisionEventsOfOneGameObject(benchmark::State& state)
{
    EventCopyBench& bench = GetEventCopyBench();
    // Sized before the loop, so allocation stays out of the timing, and the sum is taken after the
    // loop for the same reason.
    std::vector<ParticleCollisionEvent> out(kCopiedRecords);
    const int32_t floorID = bench.floor->GetInstanceID();
    int32_t n = 0;
    for (auto _ : state)
    {
        n = bench.system->GetCollisionEvents(floorID, out.data(), kCopiedRecords);
        benchmark::DoNotOptimize(out.data());
    }
    Label(state, n, EventSum(out, n));
    state.SetItemsProcessed(state.iterations() * kCopiedRecords);
}
BENCHMARK(BM_CollisionEventsOfOneGameObject);

// The peer: the records are known to be the floor's, copied as they lie.
void BM_PlainCollisionEventCopy(benchmark::State& state)
{
    EventCopyBench& bench = GetEventCopyBench();
    // Holds the 1000 events pushed during setup, exactly as many as out has room for; the copy
    // below relies on this, as it checks no bound.
    const dynamic_array<ParticleCollisionEventRecord>& events = bench.system->GetParticleBuffer().collisionEvents;
    std::vector<ParticleCollisionEvent> out(kCopiedRecords);
    int32_t n = 0;
    for (auto _ : state)
    {
        n = 0;
        for (size_t i = 0; i < events.size(); ++i)
            out[size_t(n++)] = events[i].event;
        benchmark::DoNotOptimize(out.data());
    }
    Label(state, n, EventSum(out, n));
    state.SetItemsProcessed(state.iterations() * kCopiedRecords);
}
BENCHMARK(BM_PlainCollisionEventCopy);

void BM_TriggerParticlesInside(benchmark::State& state)
{
    EventCopyBench& bench = GetEventCopyBench();
    std::vector<ParticleSystemParticle> out(kCopiedRecords);
    int32_t n = 0;
    for (auto _ : state)
    {
        // The slots come from the shuffled list filled during setup, so each record is put
        // together from scattered places in the streams.
        n = bench.system->GetTriggerParticles(kTriggerInside, out.data(), kCopiedRecords);
        benchmark::DoNotOptimize(out.data());
    }
    Label(state, n, ParticleSum(out, n));
    state.SetItemsProcessed(state.iterations() * kCopiedRecords);
}
BENCHMARK(BM_TriggerParticlesInside);

// The peer: the same gather from the buffer's streams at each collected slot, with the buffer's
// optional streams decided once outside the loop.
void BM_PlainTriggerParticleGather(benchmark::State& state)
{
    const ParticleSystemParticles& p = GetEventCopyBench().system->GetParticleBuffer();
    const dynamic_array<uint32_t>& inside = p.triggerParticleIndices[kTriggerInside];
    std::vector<ParticleSystemParticle> out(kCopiedRecords);
    // These flags tell which optional streams the buffer keeps. A stream whose flag is off must
    // not be read, so the loop puts a fixed value or another stream's value in its place.
    const bool axes = p.usesAxisOfRotation, initial = p.usesInitialVelocity, size3D = p.usesSize3D;
    const bool rotation3D = p.usesRotation3D, angular = p.usesAngularVelocity;
    const int accumulators = p.numEmitAccumulators;
    int32_t n = 0;
    for (auto _ : state)
    {
        n = 0;
        for (size_t i = 0; i < inside.size(); ++i)
        {
            const size_t s = inside[i];
            ParticleSystemParticle& r = out[size_t(n++)];
            r.position = Vector3f(p.position[0][s], p.position[1][s], p.position[2][s]);
            r.velocity = Vector3f(p.velocity[0][s], p.velocity[1][s], p.velocity[2][s]);
            r.animatedVelocity = Vector3f(p.animatedVelocity[0][s], p.animatedVelocity[1][s], p.animatedVelocity[2][s]);
            r.initialVelocity = initial ? Vector3f(p.initialVelocity[0][s], p.initialVelocity[1][s], p.initialVelocity[2][s])
                                        : Vector3f(0.0f, 0.0f, 0.0f);
            r.axisOfRotation = axes ? Vector3f(p.axisOfRotation[0][s], p.axisOfRotation[1][s], p.axisOfRotation[2][s])
                                    : Vector3f(0.0f, 1.0f, 0.0f);
            // Without 3D rotation only the z stream is used and x and y become 0. Size works
            // differently: without 3D size the x stream supplies all three axes.
            r.rotation = rotation3D ? Vector3f(p.rotation[0][s], p.rotation[1][s], p.rotation[2][s])
                                    : Vector3f(0.0f, 0.0f, p.rotation[2][s]);
            if (angular)
                r.angularVelocity = rotation3D ? Vector3f(p.angularVelocity[0][s], p.angularVelocity[1][s],
                                                          p.angularVelocity[2][s])
                                               : Vector3f(0.0f, 0.0f, p.angularVelocity[2][s]);
            r.size = size3D ? Vector3f(p.size[0][s], p.size[1][s], p.size[2][s])
                            : Vector3f(p.size[0][s], p.size[0][s], p.size[0][s]);
            r.color = p.color[s];
            r.randomSeed = p.randomSeed[s];
            const double inverse = p.inverseStartLifetime[s];
            // The buffer stores the percentage of life used and the inverse of the start lifetime.
            // With a start lifetime of 5 the inverse is 0.2, and a lifetime of 40 gives (1 - 0.4)
            // / 0.2 = 3 seconds left. The inverse must not be 0. The factor is the float 0.01f
            // widened to double, which differs slightly from the double 0.01.
            r.remainingLifetime = static_cast<float>((1.0 - p.lifetime[s] * static_cast<double>(0.01f)) / inverse);
            r.startLifetime = static_cast<float>(1.0 / inverse);
            // A record always has two accumulators, but the buffer may keep fewer streams; those
            // it lacks read as 0.
            for (int a = 0; a < 2; ++a)
                r.emitAccumulator[a] = a < accumulators ? p.emitAccumulator[a][s] : 0.0f;
        }
        benchmark::DoNotOptimize(out.data());
    }
    Label(state, n, ParticleSum(out, n));
    state.SetItemsProcessed(state.iterations() * kCopiedRecords);
}
BENCHMARK(BM_PlainTriggerParticleGather);
} // namespace
