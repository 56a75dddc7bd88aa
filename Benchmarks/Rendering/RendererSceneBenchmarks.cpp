// The renderer scene's add, dirty and remove path beside a std::vector with swap-and-pop and an
// index map doing the same: 100,000 adds, 10 % of the nodes marked dirty and refreshed per frame,
// then removals in random order, ten frames per run. Both print "orderHash": after each frame
// (untimed), which renderers sit at which node index, equal only when both keep the same order.
// A third side does the peer's work in the scene's own layout (three parallel arrays, the node
// index held by the renderer), the floor of that layout.
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/RendererScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int kRendererCount = 100000;
constexpr int kFrames = 10;

class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererIntermediate) {}
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
    int id = 0;
};

std::vector<BenchRenderer>& Renderers()
{
    static std::vector<BenchRenderer> renderers = []
    {
        std::vector<BenchRenderer> list(kRendererCount);
        for (int i = 0; i < kRendererCount; ++i)
            list[i].id = i;
        return list;
    }();
    return renderers;
}

// Per frame: which renderers go dirty, then which are removed (a tenth each, in random order).
struct Plan
{
    std::vector<std::vector<int>> dirty;
    std::vector<std::vector<int>> removed;
};
const Plan& ThePlan()
{
    static const Plan plan = []
    {
        Plan p;
        std::mt19937 random(7);
        std::vector<int> order(kRendererCount);
        for (int i = 0; i < kRendererCount; ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        std::vector<int> alive = order;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            std::vector<int> dirty;
            for (size_t i = 0; i < alive.size(); i += 10)
                dirty.push_back(alive[(i * 7919) % alive.size()]);
            p.dirty.push_back(dirty);
            const size_t removals = kRendererCount / kFrames;
            p.removed.emplace_back(alive.end() - static_cast<std::ptrdiff_t>(removals), alive.end());
            alive.resize(alive.size() - removals);
        }
        return p;
    }();
    return plan;
}

// Renderer id weighted by its node index.
template <typename IdAt>
double NodeOrderHash(size_t count, IdAt idAt)
{
    double hash = 0.0;
    for (size_t i = 0; i < count; ++i)
        hash += double(i % 1009 + 1) * double(idAt(i) + 1);
    return hash;
}

void BM_RendererSceneAddDirtyRemove(benchmark::State& state)
{
    std::vector<BenchRenderer>& renderers = Renderers();
    const Plan& plan = ThePlan();
    double hash = 0.0;
    for (auto _ : state)
    {
        hash = 0.0;
        RendererScene scene;
        for (BenchRenderer& renderer : renderers)
            renderer.SetSceneHandle(scene.AddRenderer(renderer));
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int index : plan.dirty[frame])
                scene.SetBoundsDirty(renderers[index].GetSceneHandle());
            scene.UpdateDirtyBounds();
            for (int index : plan.removed[frame])
                scene.RemoveRenderer(renderers[index].GetSceneHandle());
            state.PauseTiming();
            hash += NodeOrderHash(size_t(scene.GetRendererCount()), [&](size_t i)
                                  { return static_cast<BenchRenderer*>(scene.GetRendererNode(int(i)).renderer)->id; });
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(scene.GetRendererCount());
    }
    state.counters["orderHash"] = hash;
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_RendererSceneAddDirtyRemove)->Unit(benchmark::kMillisecond);

// The peer: nodes, bounds and flags in one std::vector, removal by swap-and-pop, and a map from
// renderer id to node index kept in step.
struct PeerNode
{
    BenchRenderer* renderer;
    uint32_t layer;
    AABB bounds;
    bool dirty;
};

void BM_VectorSwapAndPopWithIndexMap(benchmark::State& state)
{
    std::vector<BenchRenderer>& renderers = Renderers();
    const Plan& plan = ThePlan();
    double hash = 0.0;
    for (auto _ : state)
    {
        hash = 0.0;
        std::vector<PeerNode> nodes;
        std::vector<int> indexOf(kRendererCount, -1);
        std::vector<int> dirtyList;
        for (BenchRenderer& renderer : renderers)
        {
            indexOf[renderer.id] = static_cast<int>(nodes.size());
            renderer.UpdatePreviousMatrix();
            nodes.push_back({&renderer, renderer.GetLayer(), renderer.GetWorldAABB(), false});
        }
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Like the scene's callers, each change starts from the renderer.
            for (int which : plan.dirty[frame])
            {
                const int id = renderers[which].id;
                PeerNode& node = nodes[indexOf[id]];
                if (!node.dirty)
                {
                    node.dirty = true;
                    dirtyList.push_back(indexOf[id]);
                }
            }
            for (int index : dirtyList)
                if (index < static_cast<int>(nodes.size()) && nodes[index].dirty)
                {
                    nodes[index].bounds = nodes[index].renderer->GetWorldAABB();
                    nodes[index].dirty = false;
                }
            dirtyList.clear();
            for (int which : plan.removed[frame])
            {
                const int id = renderers[which].id;
                const int index = indexOf[id];
                if (index != static_cast<int>(nodes.size()) - 1)
                {
                    nodes[index] = nodes.back();
                    indexOf[nodes[index].renderer->id] = index;
                }
                nodes.pop_back();
                indexOf[id] = -1;
            }
            state.PauseTiming();
            hash += NodeOrderHash(nodes.size(), [&](size_t i) { return nodes[i].renderer->id; });
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(nodes.size());
    }
    state.counters["orderHash"] = hash;
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_VectorSwapAndPopWithIndexMap)->Unit(benchmark::kMillisecond);

// The same work in the scene's own layout, as plain vectors: nodes, bounds and visibility bytes in
// three parallel arrays (culling reads the bounds as one array), each renderer holding its node's
// index, swap-and-pop moving all three. What the layout itself costs beside the one-array peer.
void BM_PlainParallelArraysSameLayout(benchmark::State& state)
{
    std::vector<BenchRenderer>& renderers = Renderers();
    const Plan& plan = ThePlan();
    double hash = 0.0;
    for (auto _ : state)
    {
        hash = 0.0;
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        std::vector<uint8_t> visibility;
        std::vector<int> dirtyList;
        for (BenchRenderer& renderer : renderers)
        {
            const AABB box = renderer.GetWorldAABB();
            renderer.UpdatePreviousMatrix();
            SceneNode node;
            node.renderer = &renderer;
            node.layer = renderer.GetLayer();
            renderer.SetSceneHandle(static_cast<int>(nodes.size()));
            nodes.push_back(node);
            bounds.push_back(box);
            visibility.push_back(0);
        }
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int which : plan.dirty[frame])
            {
                const int index = renderers[which].GetSceneHandle();
                if (!(nodes[index].flags & kSceneNodeBoundsDirty))
                {
                    nodes[index].flags |= kSceneNodeBoundsDirty;
                    dirtyList.push_back(index);
                }
            }
            for (int index : dirtyList)
                if (index < static_cast<int>(nodes.size()) && (nodes[index].flags & kSceneNodeBoundsDirty))
                {
                    bounds[index] = nodes[index].renderer->GetWorldAABB();
                    nodes[index].flags &= ~kSceneNodeBoundsDirty;
                }
            dirtyList.clear();
            for (int which : plan.removed[frame])
            {
                const int index = renderers[which].GetSceneHandle();
                const int last = static_cast<int>(nodes.size()) - 1;
                if (index != last)
                {
                    // Whole nodes, with the moved node's fields read from the end (in cache), as
                    // the scene moves them.
                    const SceneNode& moved = nodes[last];
                    std::memcpy(static_cast<void*>(&nodes[index]), &moved, sizeof(SceneNode));
                    bounds[index] = bounds[last];
                    visibility[index] = visibility[last];
                    if (moved.flags & kSceneNodeBoundsDirty)
                        dirtyList.push_back(index);
                    moved.renderer->SetSceneHandle(index);
                }
                nodes.pop_back();
                bounds.pop_back();
                visibility.pop_back();
            }
            state.PauseTiming();
            hash += NodeOrderHash(nodes.size(), [&](size_t i) { return static_cast<BenchRenderer*>(nodes[i].renderer)->id; });
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(nodes.size());
    }
    state.counters["orderHash"] = hash;
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_PlainParallelArraysSameLayout)->Unit(benchmark::kMillisecond);
} // namespace
