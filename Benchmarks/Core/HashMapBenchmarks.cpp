// The engine hash map beside std::unordered_map and abseil's flat_hash_map: insert, find and
// erase of int32 keys, 10^3 to 10^6 elements. Keys come from a fixed-seed generator, so every
// run (and every container) sees the same sequence.
#include "Runtime/Core/Containers/HashMap.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int32_t kEmptyKey = INT_MAX;
constexpr int32_t kDeletedKey = INT_MAX - 1;

const std::vector<int32_t>& Keys(size_t count)
{
    static std::vector<int32_t> keys;
    if (keys.size() != count)
    {
        keys.resize(count);
        uint32_t state = 12345u;
        for (int32_t& key : keys)
        {
            state = state * 1664525u + 1013904223u;
            key = static_cast<int32_t>(state % static_cast<uint32_t>(kDeletedKey)); // never a reserved key
        }
    }
    return keys;
}

struct EngineMap
{
    HashMap<int32_t, int32_t> map;
    EngineMap()
    {
        map.set_empty_key(kEmptyKey);
        map.set_deleted_key(kDeletedKey);
    }
    void Insert(int32_t key)
    {
        map.resize_delta(1);
        map.insert({key, key});
    }
    bool Contains(int32_t key) const { return map.find(key) != map.end(); }
    void Erase(int32_t key) { map.erase(key); }
};

template <typename Map>
struct StandardMap
{
    Map map;
    void Insert(int32_t key) { map.insert({key, key}); }
    bool Contains(int32_t key) const { return map.find(key) != map.end(); }
    void Erase(int32_t key) { map.erase(key); }
};
using UnorderedMap = StandardMap<std::unordered_map<int32_t, int32_t>>;
using FlatHashMap = StandardMap<absl::flat_hash_map<int32_t, int32_t>>;

template <typename Map>
void BM_Insert(benchmark::State& state)
{
    const std::vector<int32_t>& keys = Keys(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        Map map;
        for (int32_t key : keys)
            map.Insert(key);
        benchmark::DoNotOptimize(map.map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename Map>
void BM_Find(benchmark::State& state)
{
    const std::vector<int32_t>& keys = Keys(static_cast<size_t>(state.range(0)));
    Map map;
    for (int32_t key : keys)
        map.Insert(key);
    for (auto _ : state)
    {
        size_t found = 0;
        for (int32_t key : keys)
            found += map.Contains(key);
        // Half present, half (most likely) absent.
        for (int32_t key : keys)
            found += map.Contains(key ^ 0x40000000);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

template <typename Map>
void BM_Erase(benchmark::State& state)
{
    const std::vector<int32_t>& keys = Keys(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        Map map;
        for (int32_t key : keys)
            map.Insert(key);
        state.ResumeTiming();
        for (int32_t key : keys)
            map.Erase(key);
        benchmark::DoNotOptimize(map.map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace

#define HASH_MAP_BENCHMARKS(Map)                                                                             \
    BENCHMARK(BM_Insert<Map>)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);     \
    BENCHMARK(BM_Find<Map>)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);       \
    BENCHMARK(BM_Erase<Map>)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);

HASH_MAP_BENCHMARKS(EngineMap)
HASH_MAP_BENCHMARKS(UnorderedMap)
HASH_MAP_BENCHMARKS(FlatHashMap)
