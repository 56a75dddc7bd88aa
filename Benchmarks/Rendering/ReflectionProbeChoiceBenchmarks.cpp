// The render-time probe choice for 10,000 renderers among 16 and 256 probes (a grid of boxes of
// mixed importance over the renderers' area), beside the peer: a plain loop that computes the box
// overlap volume of every renderer with every probe, sorts the overlapping probes by importance,
// overlap and nearness, and blends the first two. Counters: renderers and probes per iteration,
// the blend-factor sum and "pickSum" (the chosen probes' texture ids), equal on both sides.
#include "Runtime/Rendering/ReflectionProbes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kProbeBenchmarkRenderers = 10000;

double PickOf(const ReflectionProbeSampleData& out)
{
    return double(out.probes[0].textureID) + 1000.0 * double(out.probes[1].textureID);
}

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
    double sum = 0.0, picks = 0.0;
    for (auto _ : state)
    {
        sum = 0.0;
        picks = 0.0;
        ReflectionProbeSampleData out;
        for (const AABB& renderer : renderers)
        {
            context.CalculateSampleData(renderer, -1, -1, 1, out);
            sum += out.blendFactor;
            picks += PickOf(out);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["renderers"] = kProbeBenchmarkRenderers;
    state.counters["probes"] = double(state.range(0));
    state.counters["factorSum"] = sum;
    state.counters["pickSum"] = picks;
    state.SetItemsProcessed(state.iterations() * kProbeBenchmarkRenderers);
}
BENCHMARK(BM_ReflectionProbeChoice)->Arg(16)->Arg(256);

// Peer: the overlap volume of every renderer with every probe box; the overlapping probes sorted
// (importance, then overlap when clearly apart, then nearness of the box centre) and the first
// two blended.
void BM_ReflectionProbeOverlapLoopPeer(benchmark::State& state)
{
    const ReflectionProbesContext context = MakeProbeGrid(int(state.range(0)));
    const std::vector<AABB> renderers = MakeProbeBenchmarkRenderers();
    struct Candidate
    {
        int index;
        float weight;
        int importance;
        float distance;
    };
    std::vector<Candidate> candidates;
    double sum = 0.0, picks = 0.0;
    for (auto _ : state)
    {
        sum = 0.0;
        picks = 0.0;
        for (const AABB& renderer : renderers)
        {
            candidates.clear();
            for (size_t i = 0; i < context.cubeBoxes.size(); ++i)
            {
                const float weight = CalculateBoxOverlapVolume(context.cubeBoxes[i], renderer);
                if (weight > 0.0f)
                    candidates.push_back({int(i), weight, context.cubeData[i].importance,
                                          SqrMagnitude(context.cubeBoxes[i].m_Center - renderer.m_Center)});
            }
            std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
                if (a.importance != b.importance)
                    return a.importance > b.importance;
                const float difference = a.weight - b.weight;
                if (difference * difference > 0.00001f)
                    return a.weight > b.weight;
                return a.distance < b.distance;
            });
            ReflectionProbeSampleData out = context.defaultSampleData;
            if (!candidates.empty())
            {
                const Candidate& first = candidates[0];
                out.probes[0].textureID = context.cubeData[size_t(first.index)].textureID;
                const bool two = candidates.size() > 1;
                const AABB zero(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
                if (two)
                    out.probes[1].textureID = context.cubeData[size_t(candidates[1].index)].textureID;
                out.blendFactor = CalculateProbeBlendFactor(
                    renderer, two ? candidates[1].importance : -1,
                    two ? context.cubeBoxes[size_t(candidates[1].index)] : zero,
                    context.cubeBoxes[size_t(first.index)], first.weight, first.importance,
                    two ? candidates[1].weight : 0.0f, 1);
            }
            sum += out.blendFactor;
            picks += PickOf(out);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["renderers"] = kProbeBenchmarkRenderers;
    state.counters["probes"] = double(state.range(0));
    state.counters["factorSum"] = sum;
    state.counters["pickSum"] = picks;
    state.SetItemsProcessed(state.iterations() * kProbeBenchmarkRenderers);
}
BENCHMARK(BM_ReflectionProbeOverlapLoopPeer)->Arg(16)->Arg(256);
} // namespace
