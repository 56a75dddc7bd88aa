// The particle buffer and the initial module beside plain peers, each pair over the same
// particles in one run (items per second):
// - appending 100,000 particles in groups of four, and swap-with-last removal of every other one
//   (its moves chosen first, then applied a stream at a time), on ParticleSystemParticles beside
//   a std::vector of the 120-byte managed records moved one record at a time;
// - InitialModule::Start on 10,000 new particles (constant and two-constants start values)
//   beside a plain scalar loop filling the same fields of the records with std::mt19937 draws.
#include "Runtime/ParticleSystem/InitialModule.h"
#include "Runtime/ParticleSystem/ParticleLanesTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
// This must stay a multiple of four, because AppendGroups writes whole groups: 100,000 slots make
// 25,000 groups with none cut short. It must also stay below 2^24, so that each slot number is
// exact as a float.
constexpr size_t kBufferParticles = 100000;
constexpr size_t kStartParticles = 10000;

// Dead when the slot's birth index is odd: every other particle goes.
bool IsDeadIndex(uint32_t birth)
{
    // The append functions store the birth index in randomSeed, so the answer travels with a
    // particle when removal moves it to another slot.
    return (birth & 1u) != 0;
}

// Refills the buffer from empty, one group of four slots at a time, with each value derived from
// the slot number. Both buffer benchmarks rely on randomSeed ending up equal to the slot, since
// IsDeadIndex reads it later.
void AppendGroups(ParticleSystemParticles& particles)
{
    particles.Resize(0);
    particles.Reserve(kBufferParticles + 32);
    for (size_t slot = 0; slot < kBufferParticles; slot += 4)
    {
        // The size grows before the stores, which write through data() into slots slot to slot +
        // 3. The aligned stores also need 16-byte boundaries, which a slot that is a multiple of
        // four keeps within an aligned stream.
        particles.Resize(slot + 4);
        const __m128 f = _mm_cvtepi32_ps(_mm_setr_epi32(int(slot), int(slot + 1), int(slot + 2), int(slot + 3)));
        for (ParticleFloatStream* stream : {&particles.position[0], &particles.position[1], &particles.position[2],
                                            &particles.velocity[0], &particles.velocity[1], &particles.velocity[2],
                                            &particles.animatedVelocity[0], &particles.animatedVelocity[1],
                                            &particles.animatedVelocity[2], &particles.rotation[2],
                                            &particles.size[0], &particles.inverseStartLifetime})
            _mm_store_ps(stream->data() + slot, f);
        // Converting the floats back gives the exact slot numbers: the group at slot 8 stores
        // seeds 8, 9, 10 and 11.
        _mm_store_si128(reinterpret_cast<__m128i*>(particles.randomSeed.data() + slot), _mm_cvtps_epi32(f));
        _mm_store_si128(reinterpret_cast<__m128i*>(particles.color.data() + slot), _mm_set1_epi32(-1));
        _mm_store_ps(particles.lifetime.data() + slot, _mm_setzero_ps());
    }
}

// The same particles as AppendGroups, built as whole records and pushed one at a time. Since
// clear() keeps a std::vector's capacity, only the first call on a given vector has to allocate.
void AppendRecords(std::vector<ParticleSystemParticle>& records)
{
    records.clear();
    records.reserve(kBufferParticles + 32);
    for (size_t slot = 0; slot < kBufferParticles; ++slot)
    {
        const float f = float(slot);
        ParticleSystemParticle r{};
        r.position = r.velocity = r.animatedVelocity = Vector3f(f, f, f);
        r.rotation.z = r.size.x = r.startLifetime = f;
        r.randomSeed = uint32_t(slot);
        r.color = 0xFFFFFFFFu;
        records.push_back(r);
    }
}

void BM_ParticleBufferAppendInGroupsOfFour(benchmark::State& state)
{
    ParticleSystemParticles particles;
    for (auto _ : state)
    {
        AppendGroups(particles);
        benchmark::DoNotOptimize(particles.position[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kBufferParticles);
}
BENCHMARK(BM_ParticleBufferAppendInGroupsOfFour);

void BM_RecordVectorAppend(benchmark::State& state)
{
    std::vector<ParticleSystemParticle> records;
    for (auto _ : state)
    {
        AppendRecords(records);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kBufferParticles);
}
BENCHMARK(BM_RecordVectorAppend);

void BM_ParticleBufferSwapRemoval(benchmark::State& state)
{
    ParticleSystemParticles particles;
    std::vector<uint32_t> dst(kBufferParticles), src(kBufferParticles);
    for (auto _ : state)
    {
        // Removal leaves 50,000 particles, so the full set is rebuilt before each pass, outside
        // the timing.
        state.PauseTiming();
        AppendGroups(particles);
        state.ResumeTiming();
        // The moves swap-with-last removal makes, chosen first (a particle moves only from the
        // untouched end), then applied stream by stream.
        const uint32_t* seeds = particles.randomSeed.data();
        // Here count is the end of the part not yet consumed. No particle is moved while the moves
        // are chosen, so seeds still shows the original layout throughout the loop.
        size_t count = particles.array_size(), moves = 0;
        for (size_t i = 0; i < count;)
        {
            if (!IsDeadIndex(seeds[i]))
            {
                ++i;
                continue;
            }
            // Slot i is dead, so the end steps back past dead particles to the last live one. With
            // i = 1, count goes from 100,000 to 99,999 (odd, dead) and then to 99,998, which fills
            // slot 1.
            --count;
            while (count > i && IsDeadIndex(seeds[count]))
                --count;
            // When the search meets i, no live particle is left to fill the slot, and the Resize
            // below drops it.
            if (count > i)
            {
                dst[moves] = uint32_t(i++);
                src[moves++] = uint32_t(count);
            }
        }
        // Sources lie at or past the final count and destinations before it, so no move overwrites
        // a slot another one still reads. Here 25,000 moves fill the odd slots below 50,000, the
        // last being 50,000 into 49,999.
        particles.CopyParticles(dst.data(), src.data(), moves);
        particles.Resize(count);
        benchmark::DoNotOptimize(particles.position[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kBufferParticles);
}
BENCHMARK(BM_ParticleBufferSwapRemoval);

void BM_RecordVectorSwapRemoval(benchmark::State& state)
{
    std::vector<ParticleSystemParticle> records;
    for (auto _ : state)
    {
        state.PauseTiming();
        AppendRecords(records);
        state.ResumeTiming();
        size_t count = records.size();
        // After a replacement i stays put, because the record taken from the end may be dead too:
        // slot 1 receives record 99,999, then 99,998. This makes 50,000 record copies, one per
        // dead particle.
        for (size_t i = 0; i < count;)
            if (IsDeadIndex(records[i].randomSeed))
                records[i] = records[--count];
            else
                ++i;
        records.resize(count);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kBufferParticles);
}
BENCHMARK(BM_RecordVectorSwapRemoval);

void BM_InitialModuleStart(benchmark::State& state)
{
    auto module = std::make_unique<InitialModule>();
    // The scalar peer draws from matching ranges: lifetime 1 + 2 * fraction, size 0.5 + fraction,
    // rotation 0.5.
    SetTwoConstants(module->startLifetime, 1.0f, 3.0f);
    SetTwoConstants(module->startSize, 0.5f, 1.5f);
    module->startRotation.SetScalar(0.5f);
    ParticleSystemParticles particles;
    particles.Reserve(kStartParticles);
    particles.Resize(kStartParticles);
    const ParticleSystemMainSettings main;
    Matrix4x4f emitter;
    emitter.SetIdentity();
    for (auto _ : state)
    {
        module->Start(main, particles, emitter, 0, 1.0f);
        benchmark::DoNotOptimize(particles.size[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kStartParticles);
}
BENCHMARK(BM_InitialModuleStart);

void BM_ScalarStartWithMt19937(benchmark::State& state)
{
    std::vector<ParticleSystemParticle> records(kStartParticles);
    std::mt19937 engine(1u);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    for (auto _ : state)
    {
        // The engine is not reseeded between passes, so each pass overwrites the records with new
        // draws.
        for (ParticleSystemParticle& r : records)
        {
            r.randomSeed = engine();
            r.position = Vector3f(0.0f, 0.0f, 0.0f);
            r.velocity = Vector3f(0.0f, 0.0f, 1.0f);
            r.animatedVelocity = Vector3f(0.0f, 0.0f, 0.0f);
            const float lifetime = 1.0f + 2.0f * fraction(engine);
            r.startLifetime = 1.0f / lifetime;
            r.remainingLifetime = 0.0f;
            r.size.x = 0.5f + fraction(engine);
            // The fraction lies in [0, 1), so only a draw of exactly 0 turns the sign negative;
            // the draw is made for each record either way.
            const float sign = fraction(engine) <= 0.0f ? -1.0f : 1.0f;
            r.rotation.z = 0.5f * sign;
            r.color = 0xFFFFFFFFu;
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kStartParticles);
}
BENCHMARK(BM_ScalarStartWithMt19937);
} // namespace
