// Per-object light lists of n nodes x L point lights (1,000 x 8 and 10,000 x 32): our job-split
// lists (on the calling thread: no job queue) beside a plain loop that scores every (node, light)
// pair whose sphere reaches the node's box with the same attenuation and partial-sorts each node's
// list. Both report ns per pair, "entries" and "orderHash" (which lights, in which order, per
// node), which must match; the lists should stay within 1.5x of the plain loop.
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/VisibleLights.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
struct PerObjectLightScene
{
    RenderNodeQueue queue;
    VisibleLightList lights{kMemTempJobAlloc};

    PerObjectLightScene(int nodeCount, int lightCount)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(-20.0f, 20.0f);
        queue.Grow(nodeCount);
        for (int i = 0; i < nodeCount; ++i)
        {
            RenderNode& node = queue.GetNode(i);
            node.rendererData.worldMatrix.SetTranslate(Vector3f(place(random), place(random), place(random)));
            const Vector3f centre = node.rendererData.worldMatrix.MultiplyPoint3(Vector3f(0, 0, 0));
            node.rendererData.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            node.rendererData.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
            node.rendererData.lightmapIndex[0] = node.rendererData.lightmapIndex[1] = 0xFFFF;
        }
        for (int k = 0; k < lightCount; ++k)
        {
            auto* data = NIMBO_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
            const Vector3f position(place(random), place(random), place(random));
            data->type = kLightPoint;
            data->range = 60.0f; // every light reaches every node: the plain loop's work
            data->localToWorld.SetTranslate(position);
            VisibleLight& light = lights.lights.emplace_back();
            light.light = data;
            light.type = kLightPoint;
            light.cullingMask = 0xFFFFFFFFu;
            light.luminance = 1.0f + float(k);
            light.boundingSphere = Vector4f(position.x, position.y, position.z, 60.0f);
            light.bounds = AABB(position, Vector3f(60.0f, 60.0f, 60.0f));
            ++lights.onScreenPointCount;
        }
    }
    ~PerObjectLightScene() { lights.Clear(); }
};

// Each entry's light index weighted by its rank in its node's list and by the node: equal only
// when both sides keep the same lights in the same order.
double OrderHash(const ForwardLightIndex* entries, const uint32_t* offsets, int nodeCount, uint32_t total)
{
    double hash = 0.0;
    for (int i = 0; i < nodeCount; ++i)
    {
        const uint32_t begin = offsets[i] & ~kForwardLightsOffscreenBit;
        const uint32_t end = i + 1 < nodeCount ? offsets[i + 1] & ~kForwardLightsOffscreenBit : total;
        for (uint32_t e = begin; e < end; ++e)
            hash += double((i % 97) + 1) * double(e - begin + 1) * double(entries[e].lightIndex + 1);
    }
    return hash;
}

void BM_PerObjectLights(benchmark::State& state)
{
    const int n = int(state.range(0)), l = int(state.range(1));
    PerObjectLightScene scene(n, l);
    SharedSceneRenderData* output = NIMBO_NEW(SharedSceneRenderData, kMemTempJobAlloc);
    for (auto _ : state)
    {
        SetupPerObjectLights(1, scene.queue, scene.lights, *output);
        WaitForFence(output->forwardLightsFence);
        benchmark::DoNotOptimize(output->forwardLights.data());
    }
    state.counters["entries"] = double(output->forwardLights.size());
    state.counters["orderHash"] = OrderHash(output->forwardLights.data(), output->forwardLightOffsets.data(), n,
                                            uint32_t(output->forwardLights.size()));
    state.counters["ns_per_pair"] = benchmark::Counter(double(n) * l, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
    output->Release(kMemTempJobAlloc);
}

void BM_PlainScoreAndPartialSort(benchmark::State& state)
{
    const int n = int(state.range(0)), l = int(state.range(1));
    PerObjectLightScene scene(n, l);
    std::vector<ForwardLightIndex> all;
    std::vector<uint32_t> offsets;
    for (auto _ : state)
    {
        all.clear();
        offsets.clear();
        for (int i = 0; i < n; ++i)
        {
            offsets.push_back(uint32_t(all.size()));
            const AABB& box = scene.queue.GetNode(i).rendererData.worldAABB;
            const Vector3f p = box.m_Center;
            const size_t first = all.size();
            for (int k = 0; k < l; ++k)
            {
                const VisibleLight& light = scene.lights.lights[size_t(k)];
                // A light lights the node only when its sphere reaches the node's box.
                const Vector4f& sphere = light.boundingSphere;
                const Vector3f gap(std::max(std::fabs(sphere.x - p.x) - box.m_Extent.x, 0.0f),
                                   std::max(std::fabs(sphere.y - p.y) - box.m_Extent.y, 0.0f),
                                   std::max(std::fabs(sphere.z - p.z) - box.m_Extent.z, 0.0f));
                if (SqrMagnitude(gap) > sphere.w * sphere.w)
                    continue;
                const Vector3f d = p - light.light->GetWorldPosition();
                const float r = light.light->range;
                all.push_back({k, light.luminance * LightAttenuation(SqrMagnitude(d), r * r)});
            }
            std::partial_sort(all.begin() + long(first), all.end(), all.end(),
                              [](const ForwardLightIndex& a, const ForwardLightIndex& b) { return a.score > b.score; });
        }
        benchmark::DoNotOptimize(all.data());
    }
    state.counters["entries"] = double(all.size());
    state.counters["orderHash"] = OrderHash(all.data(), offsets.data(), n, uint32_t(all.size()));
    state.counters["ns_per_pair"] = benchmark::Counter(double(n) * l, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_PerObjectLights)->Name("PerObjectLights/Lists")->Args({1000, 8})->Args({10000, 32});
BENCHMARK(BM_PlainScoreAndPartialSort)->Name("PerObjectLights/PlainScoreAndPartialSort")->Args({1000, 8})->Args({10000, 32});
