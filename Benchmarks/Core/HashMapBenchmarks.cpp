// The engine hash map beside std::unordered_map and abseil's flat_hash_map: insert, find and
// erase of int32 keys, 10^3 to 10^6 elements. Keys come from a fixed-seed generator, so every
// run (and every container) sees the same sequence. Then the instance-id map's own load: ids
// as objects get them (-12, -14, ...) in a map that starts at 0x20000 buckets, found and
// inserted at 1k, 100k and 1M objects, beside flat_hash_map. The core replaces the global
// operator new, so the std and absl containers allocate through our memory manager too; that
// changes inserts a little and finds not at all.
#include "Runtime/Core/Containers/HashMap.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <unordered_map>
#include <utility>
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

namespace
{
// The instance-id map's shape: Object* values, the engine's reserved ids, its first size.
constexpr int32_t kIdEmptyKey = -1;
constexpr int32_t kIdDeletedKey = -2;
constexpr size_t kIdMapInitialBuckets = 0x20000;

struct EngineIdMap
{
    HashMap<int32_t, void*> map{kIdMapInitialBuckets};
    EngineIdMap()
    {
        map.set_empty_key(kIdEmptyKey);
        map.set_deleted_key(kIdDeletedKey);
    }
    void Insert(int32_t id, void* object)
    {
        map.resize_delta(1);
        map.insert({id, object});
    }
    void* Find(int32_t id) const
    {
        auto it = map.find(id);
        return it != map.end() ? it->second : nullptr;
    }
};

struct AbslIdMap
{
    absl::flat_hash_map<int32_t, void*> map;
    void Insert(int32_t id, void* object) { map.insert({id, object}); }
    void* Find(int32_t id) const
    {
        auto it = map.find(id);
        return it != map.end() ? it->second : nullptr;
    }
};

// Ids in the order objects are made; lookups in a shuffled order, as references resolve.
std::vector<int32_t> InstanceIds(size_t count)
{
    std::vector<int32_t> ids(count);
    for (size_t i = 0; i < count; ++i)
        ids[i] = -12 - 2 * static_cast<int32_t>(i);
    return ids;
}

std::vector<int32_t> LookupOrder(const std::vector<int32_t>& ids)
{
    std::vector<int32_t> order = ids;
    uint32_t state = 777u;
    for (size_t i = order.size(); i > 1; --i)
    {
        state = state * 1664525u + 1013904223u;
        std::swap(order[i - 1], order[state % i]);
    }
    return order;
}

void* ObjectFor(int32_t id)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(-id)) * 64);
}

template <typename Map>
void BM_IdMapFind(benchmark::State& state)
{
    const std::vector<int32_t> ids = InstanceIds(static_cast<size_t>(state.range(0)));
    const std::vector<int32_t> order = LookupOrder(ids);
    Map map;
    for (int32_t id : ids)
        map.Insert(id, ObjectFor(id));
    bool wrong = false;
    for (auto _ : state)
    {
        for (int32_t id : order)
            wrong |= map.Find(id) != ObjectFor(id);
    }
    if (wrong)
        state.SkipWithError("an id found the wrong object");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename Map>
void BM_IdMapInsert(benchmark::State& state)
{
    const std::vector<int32_t> ids = InstanceIds(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        Map map;
        for (int32_t id : ids)
            map.Insert(id, ObjectFor(id));
        benchmark::DoNotOptimize(map.map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace

BENCHMARK(BM_IdMapFind<EngineIdMap>)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdMapFind<AbslIdMap>)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdMapInsert<EngineIdMap>)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdMapInsert<AbslIdMap>)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

#define HASH_MAP_BENCHMARKS(Map)                                                                             \
    BENCHMARK(BM_Insert<Map>)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);     \
    BENCHMARK(BM_Find<Map>)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);       \
    BENCHMARK(BM_Erase<Map>)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);

HASH_MAP_BENCHMARKS(EngineMap)
HASH_MAP_BENCHMARKS(UnorderedMap)
HASH_MAP_BENCHMARKS(FlatHashMap)
