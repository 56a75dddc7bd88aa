// Merging a scene of 10,000 renderers' realtime GI mapping records (1,000 systems of 10 renderers,
// one atlas each) into an active scene of as many, with a one-system scene after it, and cutting
// the merged scene out again; beside the peer: a plain loop that adds a constant to the same
// 10,000 renderers' packed lightmap index words on merge and takes it off on unload. Counters:
// renderers per iteration and a checksum of the final state (the same every run).
#include "Runtime/Rendering/EnlightenSceneMapping.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr int kMappingBenchmarkRenderers = 10000;
constexpr int kMappingBenchmarkRenderersPerSystem = 10;

EnlightenSceneMapping MakeMappingBenchmarkShare(int renderers, InstanceID firstRenderer)
{
    EnlightenSceneMapping mapping;
    const int systems = renderers / kMappingBenchmarkRenderersPerSystem;
    for (int s = 0; s < systems; ++s)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = static_cast<uint32_t>(s * kMappingBenchmarkRenderersPerSystem);
        system.rendererSize = kMappingBenchmarkRenderersPerSystem;
        system.atlasIndex = s;
        system.inputSystemHash.bytes[0] = static_cast<uint8_t>(s);
        system.inputSystemHash.bytes[1] = static_cast<uint8_t>(s >> 8);
        mapping.GetSystems().push_back(system);
        mapping.GetSystemAtlases().push_back({128, system.inputSystemHash, s});
        for (int r = 0; r < kMappingBenchmarkRenderersPerSystem; ++r)
        {
            EnlightenRendererInformation renderer;
            // Ids interleave with the other scene's, as instance ids of two loaded files do.
            renderer.renderer = PPtr<Object>::FromInstanceID(
                firstRenderer + 2 * (s * kMappingBenchmarkRenderersPerSystem + r));
            renderer.systemId = s;
            mapping.GetRenderers().push_back(renderer);
        }
    }
    mapping.BuildRendererLookup();
    return mapping;
}

void BM_EnlightenSceneMappingMergeAndUnload(benchmark::State& state)
{
    EnlightenSceneMapping active = MakeMappingBenchmarkShare(kMappingBenchmarkRenderers, 1000);
    active.AssignToScene(1);
    const EnlightenSceneMapping added = MakeMappingBenchmarkShare(kMappingBenchmarkRenderers, 1001);
    const EnlightenSceneMapping after =
        MakeMappingBenchmarkShare(kMappingBenchmarkRenderersPerSystem, 900001);
    int64_t checksum = 0;
    for (auto _ : state)
    {
        active.AppendScene(2, added);
        active.AppendScene(3, after);
        const EnlightenRemoveResult shift = active.RemoveScene(1);
        const EnlightenRemoveResult last = active.RemoveScene(1);
        checksum = shift.realtimeStart + shift.realtimeShift + last.realtimeStart + active.GetSystemCount() +
                   int64_t(active.GetRendererLookup().size());
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["renderers"] = kMappingBenchmarkRenderers;
    state.counters["checksum"] = double(checksum);
    state.SetItemsProcessed(state.iterations() * kMappingBenchmarkRenderers);
}
BENCHMARK(BM_EnlightenSceneMappingMergeAndUnload);

// Peer: the same 10,000 packed words (static index low, realtime index high) shifted by a constant
// on merge and back on unload, markers left alone.
void BM_PackedLightmapIndexShiftLoopPeer(benchmark::State& state)
{
    std::vector<uint32_t> words(kMappingBenchmarkRenderers);
    for (int i = 0; i < kMappingBenchmarkRenderers; ++i)
        words[size_t(i)] = (i % 97 == 0) ? 0xFFFFFFFFu : (uint32_t(i / 10) << 16) | uint32_t(i % 300);
    const auto shift = [&](int32_t delta)
    {
        for (uint32_t& word : words)
        {
            uint32_t low = word & 0xFFFFu, high = word >> 16;
            if (low < 0xFFFEu)
                low = (low + uint32_t(delta)) & 0xFFFFu;
            if (high < 0xFFFEu)
                high = (high + uint32_t(delta)) & 0xFFFFu;
            word = (high << 16) | low;
        }
    };
    int64_t checksum = 0;
    for (auto _ : state)
    {
        shift(1000);
        shift(-1000);
        benchmark::DoNotOptimize(words.data());
        checksum = int64_t(words[1]) + int64_t(words[kMappingBenchmarkRenderers - 1]);
    }
    state.counters["renderers"] = kMappingBenchmarkRenderers;
    state.counters["checksum"] = double(checksum);
    state.SetItemsProcessed(state.iterations() * kMappingBenchmarkRenderers);
}
BENCHMARK(BM_PackedLightmapIndexShiftLoopPeer);
} // namespace
