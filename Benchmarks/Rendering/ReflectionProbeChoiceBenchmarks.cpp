// The render-time probe choice for 10,000 renderers among 16 and 256 probes (a grid of boxes of
// mixed importance over the renderers' area), beside the peer: a plain loop that computes the box
// overlap volume of every renderer with every probe and keeps the largest. Counters: renderers
// and probes per iteration, and the blend-factor sum (the same every run: a determinism check).
#include "Runtime/Rendering/ReflectionProbes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr int kProbeBenchmarkRenderers = 10000;

ReflectionProbesContext MakeProbeGrid(int probes)
{
    ReflectionProbesContext context;
    const int side = probes == 16 ? 4 : 16;
    const float cell = 100.0f / float(side);
    for (int i = 0; i < probes; ++i)
    {
        const float x = (float(i % side) + 0.5f) * cell, z = (float(i / side) + 0.5f) * cell;
        context.cubeBoxes.push_back(AABB(Vector3f(x, 5.0f, z), Vector3f(cell * 0.75f, 10.0f, cell * 0.75f)));
        context.cubeData.push_back(ReflectionProbeData{i + 1, kNeutralReflectionDecodeValues, Vector3f(x, 5.0f, z),
                                                       float(i % 2), 1 + i % 3});
    }
    context.defaultSampleData = BuildDefaultReflectionProbeSampleData(999);
    return context;
}

std::vector<AABB> MakeProbeBenchmarkRenderers()
{
    std::vector<AABB> renderers;
    for (int i = 0; i < kProbeBenchmarkRenderers; ++i)
        renderers.push_back(AABB(Vector3f(float(i % 100), 1.0f + float(i % 5), float((i / 100) % 100)),
                                 Vector3f(0.5f + float(i % 3), 0.5f, 0.5f)));
    return renderers;
}

void BM_ReflectionProbeChoice(benchmark::State& state)
{
    const ReflectionProbesContext context = MakeProbeGrid(int(state.range(0)));
    const std::vector<AABB> renderers = MakeProbeBenchmarkRenderers();
    double sum = 0.0;
    for (auto _ : state)
    {
        sum = 0.0;
        ReflectionProbeSampleData out;
        for (const AABB& renderer : renderers)
        {
            context.CalculateSampleData(renderer, -1, -1, 1, out);
            sum += out.blendFactor;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["renderers"] = kProbeBenchmarkRenderers;
    state.counters["probes"] = double(state.range(0));
    state.counters["factorSum"] = sum;
    state.SetItemsProcessed(state.iterations() * kProbeBenchmarkRenderers);
}
BENCHMARK(BM_ReflectionProbeChoice)->Arg(16)->Arg(256);

// Peer: the overlap volume of every renderer with every probe box, keeping the largest.
void BM_ReflectionProbeOverlapLoopPeer(benchmark::State& state)
{
    const ReflectionProbesContext context = MakeProbeGrid(int(state.range(0)));
    const std::vector<AABB> renderers = MakeProbeBenchmarkRenderers();
    double sum = 0.0;
    for (auto _ : state)
    {
        sum = 0.0;
        for (const AABB& renderer : renderers)
        {
            float best = 0.0f;
            for (const AABB& box : context.cubeBoxes)
                best = std::max(best, CalculateBoxOverlapVolume(box, renderer));
            sum += best;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["renderers"] = kProbeBenchmarkRenderers;
    state.counters["probes"] = double(state.range(0));
    state.SetItemsProcessed(state.iterations() * kProbeBenchmarkRenderers);
}
BENCHMARK(BM_ReflectionProbeOverlapLoopPeer)->Arg(16)->Arg(256);
} // namespace
