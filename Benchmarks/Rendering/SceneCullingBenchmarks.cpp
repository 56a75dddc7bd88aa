// Scene culling of one renderer list on jobs (6 planes, four layers of which one is masked out,
// LOD groups on or off) with 0, 1, 3 and 7 workers, beside a plain four-lane box-against-6-planes
// loop over the same flat bounds array (no jobs, no layers). Both report ns per renderer; the
// single-threaded cull should stay within twice the plain loop's time per box. Node preparation
// (16 jobs with 7 workers) is measured per node beside std::vector push-back of the same records.
#include "Benchmarks/Rendering/BoxPlanesPeerSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/RenderNodePreparationTestSupport.h"
#include "Runtime/Rendering/SceneCulling.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

namespace
{
class SceneCullingBenchRenderer : public BaseRenderer
{
public:
    SceneCullingBenchRenderer() : BaseRenderer(kRendererMesh) {}
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
};

struct FlatScene
{
    std::vector<AABB> bounds;
    std::vector<SceneNode> nodes;
};

SceneCullingBenchRenderer g_Renderer;
const uint8_t kActiveMasks[64] = {0, 1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4};
float g_Fades[64];

const FlatScene& SceneOf(int count, bool lod)
{
    static std::map<std::pair<int, bool>, FlatScene> s_Scenes;
    FlatScene& scene = s_Scenes[{count, lod}];
    if (!scene.nodes.empty())
        return scene;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-150.0f, 150.0f), size(0.2f, 3.0f);
    scene.bounds.resize(size_t(count));
    scene.nodes.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        scene.bounds[size_t(i)] = AABB(Vector3f(position(random), position(random), position(random)),
                                       Vector3f(size(random), size(random), size(random)));
        SceneNode& node = scene.nodes[size_t(i)];
        node.renderer = &g_Renderer;
        node.layer = uint32_t(i % 4);
        node.lodGroupIndex = lod ? uint16_t(1 + i % 15) : 0;
        // Half the grouped renderers miss their group's active LOD.
        node.lodMask = 1u << (i % 2);
    }
    return scene;
}

void SetFrustum(CullingParameters& parameters)
{
    const Plane planes[6] = {
        Plane(Vector3f(0.8f, 0, 0.6f), 0), Plane(Vector3f(-0.8f, 0, 0.6f), 0), Plane(Vector3f(0, 0.8f, 0.6f), 0),
        Plane(Vector3f(0, -0.8f, 0.6f), 0), Plane(Vector3f(0, 0, 1), -0.3f), Plane(Vector3f(0, 0, -1), 100),
    };
    SetCullingPlanes(parameters, LODParameters(), ~(1u << 3), planes, 6);
}

void EnsureWorkers(int workers)
{
    static int s_Workers = -1;
    if (s_Workers == workers)
        return;
    if (s_Workers >= 0)
        ShutdownJobSystem();
    InitializeJobSystem(workers);
    s_Workers = workers;
}

void BM_CullScene(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int workers = int(state.range(1));
    const bool lod = state.range(2) != 0;
    EnsureWorkers(workers);
    const FlatScene& scene = SceneOf(count, lod);
    const LODDataArray lodData{kActiveMasks, g_Fades, 16};
    int visible = 0;
    for (auto _ : state)
    {
        CullingResults results;
        SetFrustum(results.parameters);
        results.parameters.renderers[kDynamicRenderers] = {scene.bounds.data(), scene.nodes.data(), count};
        results.parameters.lodData = &lodData;
        results.parameters.lodDataCount = 1;
        AllocateVisibleLists(results, results.parameters.renderers);
        ScheduleRendererCulling(results, JobGroupFence(), workers);
        results.SyncCullingJobs();
        visible = results.visibleLists[kDynamicRenderers].count;
        benchmark::DoNotOptimize(visible);
    }
    state.counters["ns/renderer"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["visible"] = visible;
}

// The peer: every box against the six planes, four planes per step, into a flat index array.
void BM_PlainSSEBoxPlanesLoop(benchmark::State& state)
{
    const int count = int(state.range(0));
    const FlatScene& scene = SceneOf(count, false);
    CullingParameters parameters;
    SetFrustum(parameters);
    RunPlainSSEBoxPlanesLoop(state, scene.bounds, count, parameters);
}
} // namespace

namespace
{
// A renderer type whose nodes the jobs make: the renderer's data block copied into its slot.
void PrepareBenchNodes(RenderNodePreparationContext& context)
{
    for (; context.visibleIndex < context.visibleEnd; ++context.visibleIndex)
    {
        BaseRenderer* renderer = context.CurrentSceneNode().renderer;
        if (renderer == nullptr || renderer->GetRendererType() != kRendererLine)
            break;
        RenderNode::CopyRendererData(*renderer, 0.0f, context.nodes[context.writtenNodeCount++]);
    }
}

class LineBenchRenderer : public BaseRenderer
{
public:
    LineBenchRenderer() : BaseRenderer(kRendererLine) {}
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
};

struct NodeScene
{
    std::vector<LineBenchRenderer> renderers;
    std::vector<SceneNode> nodes;
    std::vector<int> visible;
};

const NodeScene& NodeSceneOf(int count)
{
    static std::map<int, NodeScene> s_Scenes;
    NodeScene& scene = s_Scenes[count];
    if (!scene.nodes.empty())
        return scene;
    scene.renderers = std::vector<LineBenchRenderer>(static_cast<size_t>(count));
    scene.nodes.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        scene.nodes[size_t(i)].renderer = &scene.renderers[size_t(i)];
        scene.visible.push_back(i);
    }
    RegisterRendererTypeHandlers(kRendererLine, PrepareBenchNodes, PrepareBenchNodes);
    return scene;
}

void BM_PrepareRenderNodes(benchmark::State& state)
{
    const int count = int(state.range(0));
    EnsureWorkers(7);
    const NodeScene& scene = NodeSceneOf(count);
    for (auto _ : state)
    {
        RenderNodeQueue queue;
        benchmark::DoNotOptimize(
            PrepareNodesOfList(queue, scene.nodes.data(), scene.visible.data(), count, 0, 7));
    }
    state.counters["ns/node"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The peer: the same node records pushed back one by one on one thread.
void BM_VectorPushBackNodes(benchmark::State& state)
{
    const int count = int(state.range(0));
    const NodeScene& scene = NodeSceneOf(count);
    for (auto _ : state)
    {
        std::vector<RenderNode> nodes;
        for (int i = 0; i < count; ++i)
        {
            nodes.emplace_back();
            RenderNode::CopyRendererData(*scene.nodes[size_t(i)].renderer, 0.0f, nodes.back());
        }
        benchmark::DoNotOptimize(nodes.data());
    }
    state.counters["ns/node"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_PrepareRenderNodes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorPushBackNodes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullScene)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1, 3, 7}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSSEBoxPlanesLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
