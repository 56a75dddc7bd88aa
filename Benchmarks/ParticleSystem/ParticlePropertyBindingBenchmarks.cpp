// The animated property bindings beside libstdc++'s hash map and zlib, each pair in one run:
// - ParticlePropertyBindings::GetFloatValue and SetFloatValue over the 137 bound paths (a binary
//   search over the sorted entries, then the module table) beside the same lookups in a
//   std::unordered_map<uint32_t, ParticlePropertyBindingEntry> followed by the same table calls
//   (figure to reach: within 1.5 times the peer per call);
// - ComputeCRC32OfString of the 137 paths beside zlib's crc32 of the same bytes, their lengths
//   measured in the loop too (figure to reach: within 1.5 times the peer).
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/ParticleSystem/ParticlePropertyBindings.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Player/EngineClassLists.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
// State shared by the four lookup benchmarks. Each record in bound names a system and a path hash;
// registry and peer both answer for that hash. The peer is filled from the registry's own entries,
// so both sides reach the same module tables with the same indices and differ only in how they
// find them.
struct BindingBench
{
    ParticleSystem* system = nullptr;
    ParticlePropertyBindings registry;
    std::vector<BoundCurve> bound;
    std::unordered_map<uint32_t, ParticlePropertyBindingEntry> peer;
};

BindingBench& GetBindingBench()
{
    // The lambda runs on the first call only, so whichever benchmark comes first pays for the
    // set-up, outside its timed loop. Later callers get the same system and records, so a setting
    // changed by one benchmark is seen by the next.
    static BindingBench* bench = [] {
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        auto* made = new BindingBench;
        made->system = static_cast<ParticleSystem*>(
            Object::Produce(TypeOf<ParticleSystem>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        const ParticlePropertyBindingRow* rows = GetParticlePropertyBindingRows();
        for (int i = 0; i < kParticlePropertyBindingCount; ++i)
        {
            BoundCurve record;
            record.targetObject = made->system;
            // The handler word carries the CRC32 of the path, not the path itself. It is the key
            // the peer looks up, so it has to be the same hash that entry.hash holds.
            SetBoundCurveHandlerWord(record, ComputeCRC32OfString(rows[i].path));
            made->bound.push_back(record);
        }
        // The map stores copies of the entries. With emplace, the first entry of a given hash
        // stays and a later duplicate would be dropped.
        for (const ParticlePropertyBindingEntry& entry : made->registry.GetEntries())
            made->peer.emplace(entry.hash, entry);
        return made;
    }();
    return *bench;
}

void BM_ParticleBindingGetFloatValue(benchmark::State& state)
{
    BindingBench& bench = GetBindingBench();
    float sum = 0.0f;
    for (auto _ : state)
        for (const BoundCurve& record : bench.bound)
            sum += bench.registry.GetFloatValue(record);
    // Using the sum after the loop keeps the reads from being removed as dead code; its value is
    // not checked.
    benchmark::DoNotOptimize(sum);
    // One iteration counts one item per record: with 137 records, 10 iterations report 1370 items.
    state.SetItemsProcessed(state.iterations() * int64_t(bench.bound.size()));
}
BENCHMARK(BM_ParticleBindingGetFloatValue);

void BM_UnorderedMapBindingGetFloatValue(benchmark::State& state)
{
    BindingBench& bench = GetBindingBench();
    float sum = 0.0f;
    for (auto _ : state)
        for (const BoundCurve& record : bench.bound)
        {
            // The hash is read back from the record inside the timed loop, so its cost is part of
            // the peer's figure.
            const auto found = bench.peer.find(GetBoundCurveHandlerWord(record));
            // A hash absent from the map adds nothing to the sum, yet its record still counts as
            // an item.
            if (found != bench.peer.end())
                sum += found->second.table->GetValue(*static_cast<ParticleSystem*>(record.targetObject),
                                                     found->second.index);
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * int64_t(bench.bound.size()));
}
BENCHMARK(BM_UnorderedMapBindingGetFloatValue);

// Every value written back as read: the system keeps its settings from run to run.
void BM_ParticleBindingSetFloatValue(benchmark::State& state)
{
    BindingBench& bench = GetBindingBench();
    // Filled in the order of bound before timing starts, so values[i] belongs to bound[i]; the
    // timed loop relies on that pairing.
    std::vector<float> values;
    for (const BoundCurve& record : bench.bound)
        values.push_back(bench.registry.GetFloatValue(record));
    for (auto _ : state)
        for (size_t i = 0; i < bench.bound.size(); ++i)
            bench.registry.SetFloatValue(bench.bound[i], values[i]);
    state.SetItemsProcessed(state.iterations() * int64_t(bench.bound.size()));
}
BENCHMARK(BM_ParticleBindingSetFloatValue);

void BM_UnorderedMapBindingSetFloatValue(benchmark::State& state)
{
    BindingBench& bench = GetBindingBench();
    // These come through the registry, not the map, so both setter benchmarks write back values
    // obtained the same way.
    std::vector<float> values;
    for (const BoundCurve& record : bench.bound)
        values.push_back(bench.registry.GetFloatValue(record));
    for (auto _ : state)
        for (size_t i = 0; i < bench.bound.size(); ++i)
        {
            const BoundCurve& record = bench.bound[i];
            const auto found = bench.peer.find(GetBoundCurveHandlerWord(record));
            if (found != bench.peer.end())
                found->second.table->SetValue(*static_cast<ParticleSystem*>(record.targetObject), found->second.index,
                                              values[i]);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(bench.bound.size()));
}
BENCHMARK(BM_UnorderedMapBindingSetFloatValue);

void BM_ComputeCRC32OfBindingPaths(benchmark::State& state)
{
    const ParticlePropertyBindingRow* rows = GetParticlePropertyBindingRows();
    // Unsigned, so the running total wraps without undefined behaviour however many iterations
    // run.
    uint32_t sum = 0;
    for (auto _ : state)
        for (int i = 0; i < kParticlePropertyBindingCount; ++i)
            sum += ComputeCRC32OfString(rows[i].path);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kParticlePropertyBindingCount);
}
BENCHMARK(BM_ComputeCRC32OfBindingPaths);

void BM_ZlibCRC32OfBindingPaths(benchmark::State& state)
{
    const ParticlePropertyBindingRow* rows = GetParticlePropertyBindingRows();
    uint32_t sum = 0;
    // Zero is zlib's starting value for a new checksum, so each path is hashed on its own rather
    // than chained to the one before. The result is a uLong, which may be 64 bits wide; the cast
    // keeps the low 32, where the CRC lies.
    for (auto _ : state)
        for (int i = 0; i < kParticlePropertyBindingCount; ++i)
            sum += static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(rows[i].path),
                                               static_cast<uInt>(std::strlen(rows[i].path))));
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kParticlePropertyBindingCount);
}
BENCHMARK(BM_ZlibCRC32OfBindingPaths);
} // namespace
