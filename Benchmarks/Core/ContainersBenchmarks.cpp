// Labelled containers and the fixed-size pool beside their standard-library peers.
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Containers/VersionedHandlePool.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

// Times growing an int array, and allocating and freeing a batch of small blocks or handles, with
// each engine type run on the same load as a standard peer where it has one. A reported time
// covers a whole pass, so divide it by the argument to get the cost per element.
static void BM_DynamicArrayPushBack(benchmark::State& state)
{
    for (auto _ : state)
    {
        dynamic_array<int> a(kMemDynamicArray);
        for (int i = 0; i < state.range(0); ++i)
            a.push_back(i);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_DynamicArrayPushBack)->Arg(1024)->Arg(65536);

static void BM_StdVectorPushBack(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Made anew in each pass with nothing reserved, so regrowth and the final free are timed
        // too.
        std::vector<int> a;
        for (int i = 0; i < state.range(0); ++i)
            a.push_back(i);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_StdVectorPushBack)->Arg(1024)->Arg(65536);

static void BM_MemoryPoolAllocateFree(benchmark::State& state)
{
    // The pool outlives the passes, so its construction is not timed and each pass starts with
    // every block returned.
    MemoryPool pool(32, 32 * 1024, kMemDefault);
    std::vector<void*> live(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        // All 4096 blocks are live before the first is freed, and they go back in allocation
        // order, not last in, first out.
        for (void*& p : live)
            p = pool.Allocate();
        for (void* p : live)
            pool.Deallocate(p);
    }
    benchmark::DoNotOptimize(live.data());
}
BENCHMARK(BM_MemoryPoolAllocateFree)->Arg(4096);

static void BM_MallocFree(benchmark::State& state)
{
    std::vector<void*> live(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        for (void*& p : live)
            p = std::malloc(32);
        for (void* p : live)
            std::free(p);
    }
    benchmark::DoNotOptimize(live.data());
}
BENCHMARK(BM_MallocFree)->Arg(4096);

static void BM_VersionedHandlePoolCycle(benchmark::State& state)
{
    VersionedHandlePool pool(kMemDefault);
    std::vector<uint32_t> handles(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        for (uint32_t& h : handles)
            h = pool.Allocate();
        // Each handle is freed once, so no handle stays live between passes.
        for (uint32_t h : handles)
            pool.Free(h);
    }
    benchmark::DoNotOptimize(handles.data());
}
BENCHMARK(BM_VersionedHandlePoolCycle)->Arg(4096);
