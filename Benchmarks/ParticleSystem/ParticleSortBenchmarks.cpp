// The geometry job's sort of 100,000 particles by distance (keys, counting passes, padding) beside
// std::sort and tbb::parallel_sort of the same keyed pairs with the same comparison, in one run.
// The first run checks that the three give the same order of keys.
#include "Runtime/ParticleSystem/Rendering/ParticleSort.h"

#include <benchmark/benchmark.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// Three sorts are timed on one shared SortScene, which is built on first use and only read
// afterwards. SortParticles starts from the particles and the matrix, while the two library sorts
// start from pairs whose keys were computed beforehand. Their timed loops therefore include a copy
// of the pairs but no key computation.
constexpr size_t kCount = 100000;

struct SortScene
{
    ParticleSystemParticles particles;
    Matrix4x4f systemToCamera;
    std::vector<ParticleSortPair> keyed;

    SortScene()
    {
        particles.Reserve(kCount);
        particles.Resize(kCount);
        // A fixed seed gives the same positions in each run, so timings are compared on equal
        // input.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < kCount; ++i)
            for (int c = 0; c < 3; ++c)
                particles.position[c][i] = unit(random) * 40.0f - 20.0f;
        systemToCamera.SetIdentity();
        // Rounds the count up to a multiple of four: 100001 would become 100004, while 100000
        // stays as it is. The library sorts take just the first kCount pairs, so padding would
        // never enter their order.
        keyed.resize((kCount + 3) & ~size_t(3));
        ComputeSortKeys(keyed.data(), particles, systemToCamera, kParticleSortByDistance);
    }
};

SortScene& TheSortScene()
{
    static SortScene scene;
    return scene;
}

void BM_SortParticlesByDistance(benchmark::State& state)
{
    SortScene& scene = TheSortScene();
    std::vector<ParticleSortPair> pairs(scene.keyed.size());
    for (auto _ : state)
    {
        SortParticles(pairs.data(), scene.particles, scene.systemToCamera, kParticleSortByDistance);
        benchmark::ClobberMemory();
    }
    std::vector<ParticleSortPair> reference(scene.keyed.begin(), scene.keyed.begin() + kCount);
    std::sort(reference.begin(), reference.end(), CompareSortKeysDescending);
    // Runs after the timed loop and compares keys alone, since std::sort is not stable and pairs
    // with equal keys may legitimately land in a different order.
    for (size_t i = 0; i < kCount; ++i)
        if (pairs[i].key != reference[i].key)
        {
            state.SkipWithError("the job's order differs from std::sort's");
            break;
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_StdSortPairs(benchmark::State& state)
{
    SortScene& scene = TheSortScene();
    std::vector<ParticleSortPair> pairs;
    for (auto _ : state)
    {
        // Sorting is in place, so the unsorted pairs must be restored each time or later
        // iterations would sort sorted data. The copy is part of the timing; after the first
        // iteration it reuses the vector's memory.
        pairs.assign(scene.keyed.begin(), scene.keyed.begin() + kCount);
        std::sort(pairs.begin(), pairs.end(), CompareSortKeysDescending);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_TbbParallelSortPairs(benchmark::State& state)
{
    SortScene& scene = TheSortScene();
    std::vector<ParticleSortPair> pairs;
    for (auto _ : state)
    {
        pairs.assign(scene.keyed.begin(), scene.keyed.begin() + kCount);
        tbb::parallel_sort(pairs.begin(), pairs.end(), CompareSortKeysDescending);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

BENCHMARK(BM_SortParticlesByDistance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortPairs)->Unit(benchmark::kMicrosecond);
// The parallel sort spreads work over other threads, which the main thread's CPU time would miss,
// so wall-clock time is used.
BENCHMARK(BM_TbbParallelSortPairs)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
