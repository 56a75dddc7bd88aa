// The render loops' sorts beside libstdc++'s std::sort with the same comparators on the same
// data in one run: forward opaque and transparent pass entries and the packed 64-bit depth keys,
// 1k to 100k entries over 48 materials, 96 meshes, a few queues and one object in four with two
// passes. Each data set and order is first sorted both ways and the orders compared (the forward
// orders are total; for the depth keys the key sequence), failing the benchmark when they differ;
// ours should stay within 1.2x of std::sort. A second family
// reports building the render-object list from 10k nodes plus sorting their passes, per node.
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderObjectSorting.h"
#include "Runtime/Shaders/Material.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kMaterials = 48;
constexpr int kMeshes = 96;

struct SortScene
{
    explicit SortScene(int objectCount)
    {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> material(0, kMaterials - 1), mesh(0, kMeshes - 1), pick(0, 99);
        std::uniform_real_distribution<float> distance(1.0f, 400.0f);
        nodes.resize(size_t(objectCount));
        for (int i = 0; i < objectCount; ++i)
        {
            RenderNode& node = nodes[size_t(i)];
            std::memset(static_cast<void*>(&node), 0, sizeof node);
            node.rendererData.sortingKey = kDefaultSortingKey;
            node.rendererData.lightmapIndex[0] = node.rendererData.lightmapIndex[1] = pick(random) < 20 ? 0 : 0xFFFF;
            node.meshKey = uintptr_t(mesh(random));
            if (pick(random) < 10)
            {
                node.rendererData.staticBatchInfo.subMeshCount = 1;
                node.rendererData.staticBatchInfo.firstSubMesh = uint16_t(i % 4);
            }
            RenderObjectData object{};
            object.materialInstanceID = 1000 + 2 * material(random);
            object.nodeIndex = i;
            const int q = pick(random);
            object.renderQueue = int16_t(q < 80 ? 2000 : q < 95 ? 2450 : 3000);
            const float d = distance(random);
            object.distance = -d * d;
            object.meshWord = uint32_t(node.meshKey) << 16;
            objects.push_back(object);
            const bool twoPasses = pick(random) < 25;
            entries.push_back({nullptr, uint32_t(i), kForwardFirstPass | (twoPasses ? kForwardMultiPass : 0u)});
            if (twoPasses)
                entries.push_back({nullptr, uint32_t(i), 1u | kForwardMultiPass});
            const uint64_t key = MakePassBatchKey(0, node, -d, object.materialInstanceID);
            depthEntries.push_back({uint32_t(key), uint32_t(key >> 32), i, 0, nullptr, 0});
        }
        // Shuffled, as culling order leaves them.
        std::shuffle(entries.begin(), entries.end(), random);
        std::shuffle(depthEntries.begin(), depthEntries.end(), random);
        data = {objects.data(), nodes.data(), true};
    }
    std::vector<RenderNode> nodes;
    std::vector<RenderObjectData> objects;
    std::vector<ForwardPassEntry> entries;
    std::vector<DepthPassEntry> depthEntries;
    ForwardSortData data;
};

bool SameOrder(const std::vector<ForwardPassEntry>& a, const std::vector<ForwardPassEntry>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ForwardPassEntry& x, const ForwardPassEntry& y)
                      { return x.objectIndex == y.objectIndex && x.flags == y.flags; });
}
// The depth key is not a total order (nodes may share a key): the key sequences must match.
bool SameOrder(const std::vector<DepthPassEntry>& a, const std::vector<DepthPassEntry>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const DepthPassEntry& x, const DepthPassEntry& y) { return x.Key() == y.Key(); });
}

enum class Sorter
{
    kOurs,
    kStd,
};

template <typename T, typename Less>
void SortWith(Sorter sorter, std::vector<T>& values, Less less)
{
    if (sorter == Sorter::kOurs)
        IntroSort(values.data(), values.data() + values.size(), less);
    else
        std::sort(values.begin(), values.end(), less);
}

// The source is one of Scene's, which live for the whole run: both sorts of it are compared on its
// first run with this order only (Google Benchmark calls a function more than once).
template <typename T, typename Less>
void RunSort(benchmark::State& state, Sorter sorter, const std::vector<T>& source, Less less)
{
    static std::map<const std::vector<T>*, bool> agree;
    auto checked = agree.find(&source);
    if (checked == agree.end())
    {
        std::vector<T> ours = source, peer = source;
        SortWith(Sorter::kOurs, ours, less);
        SortWith(Sorter::kStd, peer, less);
        checked = agree.emplace(&source, SameOrder(ours, peer)).first;
    }
    if (!checked->second)
    {
        state.SkipWithError("the two sorts disagree");
        return;
    }
    std::vector<T> values;
    for (auto _ : state)
    {
        state.PauseTiming();
        values = source;
        state.ResumeTiming();
        SortWith(sorter, values, less);
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["entries"] = double(source.size());
    state.counters["per_entry"] = benchmark::Counter(double(source.size()),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// One scene per size for the whole run: ours and std::sort, and the three orders, sort the same one.
const SortScene& SortSceneOf(int objectCount)
{
    static std::map<int, std::unique_ptr<SortScene>> scenes;
    std::unique_ptr<SortScene>& scene = scenes[objectCount];
    if (!scene)
        scene = std::make_unique<SortScene>(objectCount);
    return *scene;
}

void BM_ForwardOpaqueSort(benchmark::State& state, Sorter sorter)
{
    const SortScene& scene = SortSceneOf(int(state.range(0)));
    RunSort(state, sorter, scene.entries, ForwardOpaqueLess{&scene.data});
}
void BM_ForwardTransparentSort(benchmark::State& state, Sorter sorter)
{
    const SortScene& scene = SortSceneOf(int(state.range(0)));
    RunSort(state, sorter, scene.entries, ForwardTransparentLess{&scene.data});
}
void BM_DepthKeySort(benchmark::State& state, Sorter sorter)
{
    const SortScene& scene = SortSceneOf(int(state.range(0)));
    RunSort(state, sorter, scene.depthEntries, DepthPassEntryLess());
}

BENCHMARK_CAPTURE(BM_ForwardOpaqueSort, Ours, Sorter::kOurs)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(BM_ForwardOpaqueSort, StdSort, Sorter::kStd)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(BM_ForwardTransparentSort, Ours, Sorter::kOurs)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(BM_ForwardTransparentSort, StdSort, Sorter::kStd)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(BM_DepthKeySort, Ours, Sorter::kOurs)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(BM_DepthKeySort, StdSort, Sorter::kStd)->Arg(1000)->Arg(10000)->Arg(100000);

// 10k nodes in a node queue with 16 materials: the render-loop entry's object lists, then one
// pass entry per opaque object sorted with the opaque order; reported per node.
void BM_NodeQueueListsAndSortPerNode(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<SharedMaterialData*> materials;
    for (int m = 0; m < 16; ++m)
    {
        materials.push_back(NIMBO_NEW(SharedMaterialData, kMemMaterial));
        materials.back()->owner = 2000 + 2 * m;
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<float> position(-100.0f, 100.0f);
    std::uniform_int_distribution<int> pick(0, 15);
    for (auto _ : state)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        auto* slots = queue.GetMainAllocator().Allocate<RenderNodeMaterial>(size_t(count));
        queue.Grow(count);
        for (int i = 0; i < count; ++i)
        {
            RenderNode& node = queue.GetNode(i);
            node.rendererData.worldAABB = AABB(Vector3f(position(random), position(random), position(random) + 150.0f),
                                               Vector3f(0.5f, 0.5f, 0.5f));
            node.rendererData.sortingKey = kDefaultSortingKey;
            node.meshKey = uintptr_t(i % 64);
            SharedMaterialData* material = materials[size_t(pick(random))];
            material->AddRef();
            slots[i] = {material, -1};
            node.materials = &slots[i];
            node.materialCount = 1;
        }
        RenderLoopContext& context = *NIMBO_NEW(RenderLoopContext, kMemTempJobAlloc);
        context.nodeQueue = &queue;
        context.worldToCamera.SetIdentity();
        dynamic_array<RenderObjectData> opaque(kMemTempJobAlloc), transparent(kMemTempJobAlloc);
        BuildRenderObjectLists(opaque, transparent, context, nullptr, -1);
        std::vector<ForwardPassEntry> entries;
        entries.reserve(opaque.size());
        for (uint32_t k = 0; k < opaque.size(); ++k)
            entries.push_back({nullptr, k, kForwardFirstPass});
        const ForwardSortData data{opaque.data(), queue.GetNodes().data(), true};
        IntroSort(entries.data(), entries.data() + entries.size(), ForwardOpaqueLess{&data});
        benchmark::DoNotOptimize(entries.data());
        context.Release();
    }
    for (SharedMaterialData* material : materials)
        material->Release(kMemMaterial);
    state.counters["per_node"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NodeQueueListsAndSortPerNode)->Arg(10000);
} // namespace
