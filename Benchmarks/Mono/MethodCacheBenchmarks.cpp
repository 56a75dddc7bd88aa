// FindMethodCached on a class of 200 methods, hits (every name cached) and misses (names the
// class lacks, cached as misses), beside the same {class, name hash} keys in std::unordered_map
// and absl::flat_hash_map holding the same handles.
#include "Benchmarks/Mono/BenchmarkRuntime.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"

#include <absl/container/flat_hash_map.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Times method lookups by class and name in three tables, each asked for the same 200 names per
// iteration. The argument picks the set of names: 1 for names the class has, 0 for names it lacks.
// Each benchmark first runs one untimed pass that puts every name in its table, so the timed loops
// measure settled tables and no insertions. The two map benchmarks share one template, which
// hashes the name again on each timed lookup, so their figures include the hashing as well as the
// search.
constexpr int kMethods = 200;

ScriptingClassHandle ProbeClass()
{
    // Opened once and kept for the process. A failed open or class lookup is kept too, as null,
    // and every benchmark here then skips. The runtime must be running before the first call,
    // which is why callers test StartBenchmarkRuntime first in the same condition.
    static ScriptingClassHandle klass = []
    {
        ScriptingFunctionTable& rt = GetScriptingFunctionTable();
        MonoAssembly* assembly = rt.mono_domain_assembly_open(rt.mono_domain_get(), METHOD_CACHE_PROBE_PATH);
        MonoImage* image = assembly ? rt.mono_assembly_get_image(assembly) : nullptr;
        return image ? reinterpret_cast<ScriptingClassHandle>(rt.mono_class_from_name(image, "", "TwoHundredMethods"))
                     : nullptr;
    }();
    return klass;
}

std::vector<std::string> Names(bool present)
{
    std::vector<std::string> names;
    for (int i = 0; i < kMethods; ++i)
        names.push_back((present ? "Method" : "Absent") + std::to_string(i));
    return names;
}

struct Key
{
    ScriptingClassHandle klass;
    uint32_t hash;
    bool operator==(const Key& other) const { return klass == other.klass && hash == other.hash; }
};
struct KeyHash
{
    size_t operator()(const Key& key) const
    {
        // The multiplication spreads the 32-bit name hash over the upper bits as well. The class
        // part is the same for all keys here, so only the name hash separates them.
        return std::hash<const void*>()(key.klass) ^ (static_cast<size_t>(key.hash) * 0x9E3779B97F4A7C15ull);
    }
};

void BM_FindMethodCached(benchmark::State& state)
{
    if (!StartBenchmarkRuntime(state) || ProbeClass() == nullptr)
        return state.SkipWithError("no probe class");
    const std::vector<std::string> names = Names(state.range(0) != 0);
    for (const std::string& name : names)
        FindMethodCached(ProbeClass(), name.c_str());
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(FindMethodCached(ProbeClass(), name.c_str()));
    state.SetItemsProcessed(state.iterations() * kMethods);
}
BENCHMARK(BM_FindMethodCached)->Arg(1)->Arg(0);

template <typename Map>
void MapLookups(benchmark::State& state)
{
    if (!StartBenchmarkRuntime(state) || ProbeClass() == nullptr)
        return state.SkipWithError("no probe class");
    const std::vector<std::string> names = Names(state.range(0) != 0);
    Map map;
    // Absent names are inserted as well, so with argument 0 the timed find still reaches an entry,
    // one that holds the result of the failed lookup.
    for (const std::string& name : names)
        map[Key{ProbeClass(), HashScriptMethodName(name.c_str())}] = FindMethodCached(ProbeClass(), name.c_str());
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(map.find(Key{ProbeClass(), HashScriptMethodName(name.c_str())}));
    state.SetItemsProcessed(state.iterations() * kMethods);
}
void BM_StdUnorderedMapSameKeys(benchmark::State& state)
{
    MapLookups<std::unordered_map<Key, ScriptingMethodHandle, KeyHash>>(state);
}
void BM_AbslFlatHashMapSameKeys(benchmark::State& state)
{
    MapLookups<absl::flat_hash_map<Key, ScriptingMethodHandle, KeyHash>>(state);
}
BENCHMARK(BM_StdUnorderedMapSameKeys)->Arg(1)->Arg(0);
BENCHMARK(BM_AbslFlatHashMapSameKeys)->Arg(1)->Arg(0);
} // namespace
