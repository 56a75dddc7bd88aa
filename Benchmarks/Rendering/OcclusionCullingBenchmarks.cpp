// Culling 100k static renderers with baked occlusion data (an 8 x 8 grid of cells, each seeing its
// own and its neighbours' objects) in 1 and 6 query jobs, beside the plain four-lane
// box-against-6-planes loop and the job-split frustum cull over the same boxes. All report ns per
// renderer and the visible count; the occlusion cull should stay within three times the plain
// loop's time per renderer.
#include "Benchmarks/Rendering/BoxPlanesPeerSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Occlusion/OcclusionDataWriter.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/SceneCulling.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace
{
constexpr int kOcclusionGrid = 8;
constexpr float kOcclusionCellSize = 40.0f;

class OcclusionBenchRenderer : public BaseRenderer
{
public:
    OcclusionBenchRenderer() : BaseRenderer(kRendererMesh) {}
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
};

OcclusionBenchRenderer g_OcclusionBenchRenderer;

struct OcclusionBenchScene
{
    std::vector<AABB> bounds;
    std::vector<SceneNode> nodes;
    void* blob = nullptr;
};

int CellOf(const Vector3f& p)
{
    const int x = std::clamp(int(p.x / kOcclusionCellSize), 0, kOcclusionGrid - 1);
    const int z = std::clamp(int(p.z / kOcclusionCellSize), 0, kOcclusionGrid - 1);
    return z * kOcclusionGrid + x;
}

const OcclusionBenchScene& OcclusionSceneOf(int count)
{
    static std::map<int, OcclusionBenchScene> s_Scenes;
    OcclusionBenchScene& scene = s_Scenes[count];
    if (!scene.nodes.empty())
        return scene;
    if (GetOcclusionCullingInterface() == nullptr)
        CreateOcclusionInterface();
    std::mt19937 random(11);
    const float extent = kOcclusionGrid * kOcclusionCellSize;
    std::uniform_real_distribution<float> position(0.0f, extent), height(-4.0f, 4.0f), size(0.2f, 1.5f);
    OcclusionBakeDescription bake;
    bake.cellObjects.resize(kOcclusionGrid * kOcclusionGrid);
    bake.cellCells.resize(kOcclusionGrid * kOcclusionGrid);
    std::vector<std::vector<int>> objectsInCell(kOcclusionGrid * kOcclusionGrid);
    for (int i = 0; i < count; ++i)
    {
        const AABB box(Vector3f(position(random), height(random), position(random)),
                       Vector3f(size(random), size(random), size(random)));
        scene.bounds.push_back(box);
        SceneNode node{};
        node.renderer = &g_OcclusionBenchRenderer;
        node.staticIndex = i;
        scene.nodes.push_back(node);
        bake.objects.push_back({box.GetMin(), box.GetMax()});
        objectsInCell[size_t(CellOf(box.m_Center))].push_back(i);
    }
    for (int z = 0; z < kOcclusionGrid; ++z)
        for (int x = 0; x < kOcclusionGrid; ++x)
        {
            const int cell = z * kOcclusionGrid + x;
            bake.cells.push_back({Vector3f(x * kOcclusionCellSize, -5.0f, z * kOcclusionCellSize),
                                  Vector3f((x + 1) * kOcclusionCellSize, 5.0f, (z + 1) * kOcclusionCellSize)});
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = x + dx, nz = z + dz;
                    if (nx < 0 || nz < 0 || nx >= kOcclusionGrid || nz >= kOcclusionGrid)
                        continue;
                    const int seen = nz * kOcclusionGrid + nx;
                    bake.cellCells[size_t(cell)].push_back(seen);
                    const std::vector<int>& objects = objectsInCell[size_t(seen)];
                    bake.cellObjects[size_t(cell)].insert(bake.cellObjects[size_t(cell)].end(), objects.begin(),
                                                          objects.end());
                }
        }
    const std::vector<uint8_t> bytes = WriteOcclusionData(bake);
    scene.blob = GetOcclusionCullingInterface()->LoadOcclusionData(bytes.data(), bytes.size());
    return scene;
}

// From the middle of the grid's first row of cells, looking down +z with a 90-degree frustum.
void SetOcclusionBenchCamera(CullingParameters& parameters)
{
    const Vector3f p(3.5f * kOcclusionCellSize, 0.0f, 0.5f * kOcclusionCellSize);
    Matrix4x4f& m = parameters.worldToClipMatrix;
    std::memset(m.m_Data, 0, sizeof(m.m_Data));
    m.Get(0, 0) = 1.0f;
    m.Get(0, 3) = -p.x;
    m.Get(1, 1) = 1.0f;
    m.Get(1, 3) = -p.y;
    m.Get(2, 2) = 1.0f;
    m.Get(2, 3) = -p.z - 0.3f;
    m.Get(3, 2) = 1.0f;
    m.Get(3, 3) = -p.z + 0.01f;
    parameters.position = p;
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(m, planes);
    SetCullingPlanes(parameters, LODParameters(), ~0u, planes, kPlaneFrustumNum);
}

// Runs with the given workers and gives the job system back as it found it, so that the other
// benchmarks of this executable keep the workers they set up.
class ScopedOcclusionBenchWorkers
{
public:
    explicit ScopedOcclusionBenchWorkers(int workers)
        : m_WasRunning(GetJobQueue() != nullptr), m_Previous(GetWorkerThreadCount())
    {
        if (!m_WasRunning || m_Previous != workers)
            Restart(workers);
    }
    ~ScopedOcclusionBenchWorkers()
    {
        if (!m_WasRunning)
            ShutdownJobSystem();
        else if (GetWorkerThreadCount() != m_Previous)
            Restart(m_Previous);
    }
    ScopedOcclusionBenchWorkers(const ScopedOcclusionBenchWorkers&) = delete;
    ScopedOcclusionBenchWorkers& operator=(const ScopedOcclusionBenchWorkers&) = delete;

private:
    static void Restart(int workers)
    {
        ShutdownJobSystem();
        InitializeJobSystem(workers);
    }
    bool m_WasRunning;
    int m_Previous;
};

// The static list through the occlusion query jobs (7 workers: 6 jobs; 2 workers: 1 job), or, with
// occlusion off, through the frustum cull on the same workers.
void BM_OcclusionCullStaticRenderers(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int workers = int(state.range(1));
    const bool occlusion = state.range(2) != 0;
    ScopedOcclusionBenchWorkers scopedWorkers(workers);
    const OcclusionBenchScene& scene = OcclusionSceneOf(count);
    int visible = 0;
    bool used = false;
    for (auto _ : state)
    {
        CullingResults results;
        SetOcclusionBenchCamera(results.parameters);
        results.parameters.occlusionData = occlusion ? scene.blob : nullptr;
        PrepareOcclusionCulling(results, results.parameters.occlusionData);
        ScheduleOcclusionQuery(results, workers);
        results.parameters.renderers[kStaticRenderers] = {scene.bounds.data(), scene.nodes.data(), count};
        AllocateVisibleLists(results, results.parameters.renderers);
        ScheduleRendererCulling(results, results.occlusionFence, workers);
        results.SyncCullingJobs();
        visible = results.visibleLists[kStaticRenderers].count;
        used = results.useOcclusion != 0;
        benchmark::DoNotOptimize(visible);
    }
    state.counters["ns/renderer"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["visible"] = visible;
    state.counters["queryJobs"] = occlusion ? GetOcclusionQueryJobCount(workers, false) : 0;
    state.counters["usedOcclusion"] = used ? 1 : 0;
}

// The peer: every box against the six planes, four planes per step, into a flat index array.
void BM_OcclusionPeerPlainSSEBoxPlanesLoop(benchmark::State& state)
{
    const int count = int(state.range(0));
    const OcclusionBenchScene& scene = OcclusionSceneOf(count);
    CullingParameters parameters;
    SetOcclusionBenchCamera(parameters);
    RunPlainSSEBoxPlanesLoop(state, scene.bounds, count, parameters);
}
} // namespace

// {renderers, workers, occlusion}
BENCHMARK(BM_OcclusionCullStaticRenderers)
    ->Args({100000, 2, 1})
    ->Args({100000, 7, 1})
    ->Args({100000, 2, 0})
    ->Args({100000, 7, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_OcclusionPeerPlainSSEBoxPlanesLoop)->Arg(100000)->Unit(benchmark::kMicrosecond);
