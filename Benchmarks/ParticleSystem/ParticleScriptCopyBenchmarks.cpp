// The particle copies of the script calls SetParticles and GetParticles, the native side of the
// calls over 10000 prepared records, beside a plain loop converting the same records to and from
// a structure-of-arrays buffer of the same streams (positions, velocities, animated velocities,
// rotation axes, 2D rotation, size, colour, seed, age and inverse lifetime, two accumulators), in
// one run (figure to reach: within 1.5 times the peer).
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Player/EngineClassLists.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Both directions of the copy are timed twice, once through the engine's ParticleSystem and once
// through hand-written loops over PlainParticleArrays. Each benchmark builds its own records with
// ScriptCopyRecords, so none depends on what another left in its buffer. The two engine benchmarks
// share the one system made by ScriptCopySystem, while each plain loop owns its arrays. Setup
// stays outside the timed loops, and each benchmark reports iterations times records as items,
// which makes the rates directly comparable.
constexpr size_t kScriptCopyParticles = 10000;

std::vector<ParticleSystemParticle> ScriptCopyRecords()
{
    std::vector<ParticleSystemParticle> records(kScriptCopyParticles);
    for (size_t i = 0; i < records.size(); ++i)
    {
        ParticleSystemParticle& r = records[i];
        r = ParticleSystemParticle{};
        r.position = Vector3f(float(i), 1.0f, 2.0f);
        r.velocity = Vector3f(0.0f, float(i % 7), 1.0f);
        r.axisOfRotation = Vector3f(0.0f, 1.0f, 0.0f);
        r.size = Vector3f(1.0f, 1.0f, 1.0f);
        r.color = 0xFFFFFFFFu;
        // The product is cut to 32 bits, and because the multiplier is odd, different indices give
        // different seeds: 1 gives 2654435761 and 2 wraps to 1013904226.
        r.randomSeed = uint32_t(i * 2654435761u);
        r.startLifetime = 5.0f;
        // Remaining lifetimes cycle through 5, 4, 3, 2 and 1, so no record is expired and none
        // exceeds its start lifetime.
        r.remainingLifetime = 5.0f - float(i % 5);
    }
    return records;
}

ParticleSystem* ScriptCopySystem()
{
    // The static runs its initializer on the first call only. The class lists and the object model
    // have to be set up before Produce can make the component, and later callers get the same
    // system, with whatever particles it still holds.
    static ParticleSystem* system = [] {
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        return static_cast<ParticleSystem*>(
            Object::Produce(TypeOf<ParticleSystem>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    }();
    return system;
}

void BM_ParticleSystemSetParticles(benchmark::State& state)
{
    ParticleSystem* system = ScriptCopySystem();
    std::vector<ParticleSystemParticle> records = ScriptCopyRecords();
    for (auto _ : state)
        system->SetParticles(records.data(), records.size());
    benchmark::DoNotOptimize(system->GetParticleCount());
    state.SetItemsProcessed(state.iterations() * int64_t(records.size()));
}
BENCHMARK(BM_ParticleSystemSetParticles);

void BM_ParticleSystemGetParticles(benchmark::State& state)
{
    ParticleSystem* system = ScriptCopySystem();
    std::vector<ParticleSystemParticle> records = ScriptCopyRecords();
    // Fills the shared system before timing, so the read has 10000 particles to copy even when the
    // set benchmark was filtered out or ran earlier with other contents.
    system->SetParticles(records.data(), records.size());
    for (auto _ : state)
    {
        system->GetParticles(records.data(), records.size());
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(records.size()));
}
BENCHMARK(BM_ParticleSystemGetParticles);

// Holds one vector per scalar stream, indexed by component first and particle second, as in
// position[c][i]. The vectors are zero-filled on construction, and streams a loop doesn't write
// stay zero.
struct PlainParticleArrays
{
    explicit PlainParticleArrays(size_t n)
    {
        // The array members decay to pointers to their first vector, so s[c] reaches the three
        // components. The single vectors in the next loop need their address taken instead.
        for (std::vector<float>* s : {position, velocity, animated, axis})
            for (int c = 0; c < 3; ++c)
                s[c].resize(n);
        for (std::vector<float>* s : {&rotation, &size, &age, &inverse, &accumulator[0], &accumulator[1]})
            s->resize(n);
        color.resize(n);
        seed.resize(n);
    }
    std::vector<float> position[3], velocity[3], animated[3], axis[3];
    std::vector<float> rotation, size, age, inverse, accumulator[2];
    std::vector<uint32_t> color, seed;
};

void BM_PlainLoopRecordsToArrays(benchmark::State& state)
{
    std::vector<ParticleSystemParticle> records = ScriptCopyRecords();
    PlainParticleArrays arrays(records.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < records.size(); ++i)
        {
            ParticleSystemParticle& r = records[i];
            // Keeps the age below from going negative: 7 seconds left of 5 would give -40. The
            // prepared records never trigger it, so only the comparison is paid for.
            if (r.remainingLifetime > r.startLifetime)
                r.remainingLifetime = r.startLifetime;
            // Indexing from x to reach y and z relies on the three floats lying next to each
            // other. The order here must match that of s, since k pairs the two tables.
            const float* v[4] = {&r.position.x, &r.velocity.x, &r.animatedVelocity.x, &r.axisOfRotation.x};
            std::vector<float>* s[4] = {arrays.position, arrays.velocity, arrays.animated, arrays.axis};
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < 3; ++c)
                    s[k][c][i] = v[k][c];
            arrays.rotation[i] = r.rotation.z;
            arrays.size[i] = r.size.x;
            arrays.color[i] = r.color;
            arrays.seed[i] = r.randomSeed;
            arrays.inverse[i] = 1.0f / r.startLifetime;
            // Age is the elapsed share of the lifetime in percent: with 3 of 5 seconds left it is
            // (5 - 3) / 5 * 100 = 40. A start lifetime of zero would divide by zero here and in
            // the inverse; the records use 5.
            arrays.age[i] = (r.startLifetime - r.remainingLifetime) / r.startLifetime * 100.0f;
            arrays.accumulator[0][i] = r.emitAccumulator[0];
            arrays.accumulator[1][i] = r.emitAccumulator[1];
        }
        benchmark::DoNotOptimize(arrays.age.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(records.size()));
}
BENCHMARK(BM_PlainLoopRecordsToArrays);

void BM_PlainLoopArraysToRecords(benchmark::State& state)
{
    std::vector<ParticleSystemParticle> records = ScriptCopyRecords();
    PlainParticleArrays arrays(records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        // The inverse must be nonzero, because the timed loop divides by it. 0.2 stands for a 5
        // second lifetime, and the ages run from 0 to 99 percent.
        arrays.inverse[i] = 0.2f;
        arrays.age[i] = float(i % 100);
    }
    for (auto _ : state)
    {
        for (size_t i = 0; i < records.size(); ++i)
        {
            ParticleSystemParticle& r = records[i];
            float* v[4] = {&r.position.x, &r.velocity.x, &r.animatedVelocity.x, &r.axisOfRotation.x};
            const std::vector<float>* s[4] = {arrays.position, arrays.velocity, arrays.animated, arrays.axis};
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < 3; ++c)
                    v[k][c] = s[k][c][i];
            r.rotation = Vector3f(0.0f, 0.0f, arrays.rotation[i]);
            // One stored size is spread over all three axes, just as only z of the rotation is
            // kept, so a record with unequal axes would not survive a round trip.
            r.size = Vector3f(arrays.size[i], arrays.size[i], arrays.size[i]);
            r.color = arrays.color[i];
            r.randomSeed = arrays.seed[i];
            r.startLifetime = 1.0f / arrays.inverse[i];
            // Undoes the percent age: 40 with an inverse of 0.2 gives (1 - 0.4) / 0.2 = 3 seconds
            // left.
            r.remainingLifetime = (1.0f - arrays.age[i] * 0.01f) / arrays.inverse[i];
            r.emitAccumulator[0] = arrays.accumulator[0][i];
            r.emitAccumulator[1] = arrays.accumulator[1][i];
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(records.size()));
}
BENCHMARK(BM_PlainLoopArraysToRecords);
} // namespace
