// 100,000 billboards of one quad asset batched through the job-filled dynamic geometry buffer of
// the memory device (DrawBillboardBatchNodes) with 1 and with N workers, beside oneTBB's
// parallel_for running the same vertex writer (BuildBillboardGeometry) over the same instances
// into one chunk per group, 512 instances per task. Figure to reach: within 1.2 times the oneTBB
// run. The peer prints a hash of its first billboard's vertex bytes.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
// Times building the vertices of many camera-facing quads, once through the engine's job system
// and once through oneTBB. Both cases draw the same static scene into a memory device of equal
// settings, made current for the thread during the run and unset before it is destroyed. The
// engine case wraps each instance in a render node first and times just the batched draw. The
// oneTBB case repeats by hand the splitting into groups and tasks and calls the geometry writer
// directly, so the difference lies in scheduling and node handling.
constexpr int kBillboards = 100000;
// The comma expression runs the registrations left to right during static initialisation and
// yields true. They must be in place before Billboards() initialises the object model.
const bool s_BillboardBenchClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), true);

// Every instance points at the one asset in data, which stays alive for the whole run.
struct BillboardScene
{
    BillboardAssetData* data = nullptr;
    std::vector<BillboardInstance> instances;
};

BillboardScene& Billboards()
{
    static BillboardScene s_Scene = [] {
        (void)s_BillboardBenchClassesAdded;
        EnsureObjectModelInitialized();
        BillboardScene scene;
        scene.data = NIMBO_NEW(BillboardAssetData, kMemTerrain, kMemTerrain);
        scene.data->width = scene.data->height = 1.0f;
        // The corners of a unit square. The indices below make triangles 0-1-2 and 2-1-3, which
        // share the diagonal from 1 to 2.
        for (const Vector2f& v : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)})
            scene.data->vertices.push_back(v);
        for (uint16_t i : {0, 1, 2, 2, 1, 3})
            scene.data->indices.push_back(i);
        // Lays the instances out on a grid 300 wide: number 301 lands at x = 1, z = 1, and the
        // last, 99,999, in row 333.
        for (int i = 0; i < kBillboards; ++i)
            scene.instances.push_back(BillboardInstance{scene.data, float(i % 300), 0.0f, float(i / 300), 1.0f, 1.0f,
                                                        float(i % 7), 0.0f});
        return scene;
    }();
    return s_Scene;
}

// Argument 1 means one worker; any other value means all hardware threads but one, left for the
// calling thread, so 8 threads give 7. hardware_concurrency may return 0 when unknown, and the max
// keeps the result at 1 or more.
int BillboardWorkersOf(const benchmark::State& state)
{
    return state.range(0) == 1 ? 1 : int(std::max(2u, std::thread::hardware_concurrency()) - 1);
}

// FNV-1a over the vertex bytes of the device's last chunk the benchmark drew.
uint32_t BillboardHashBytes(const uint8_t* bytes, size_t count)
{
    // The product wraps at 2^32, as the hash requires. With no bytes, this starting value is the
    // result.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

void BM_BillboardBatchJobs(benchmark::State& state)
{
    BillboardScene& scene = Billboards();
    // Started here and shut down at the end of the function, so the next argument can run with a
    // different number of workers.
    InitializeJobSystem(BillboardWorkersOf(state));
    MemoryGeometryDevice device(2, 8 << 20, 1 << 20);
    device.recordDraws = false;
    SetCurrentGfxDeviceForThread(&device);
    RenderNodeQueue queue;
    queue.GetNodes().reserve(kBillboards);
    std::vector<RenderNodeBatchEntry> entries;
    for (int i = 0; i < kBillboards; ++i)
    {
        const int index = queue.Add();
        RenderNode& node = queue.GetNode(index);
        // Constructed in memory from the queue's own allocator, so there is no matching delete
        // here; the node carries a cleanup callback instead.
        auto* payload = new (queue.GetMainAllocator().Allocate<BillboardRenderingData>()) BillboardRenderingData();
        // The nodes share one asset but each has its own cleanup callback, so each takes its own
        // reference.
        scene.data->AddRef();
        payload->data = scene.data;
        payload->rotation = scene.instances[size_t(i)].rotation;
        node.payload = payload;
        node.cleanupCallback = &ReleaseBillboardNode;
        // Elements 12 and 14 hold the x and z translation of a column-major matrix. Element 13
        // stays 0, as every instance has y = 0.
        node.rendererData.worldMatrix.SetIdentity();
        node.rendererData.worldMatrix[12] = scene.instances[size_t(i)].x;
        node.rendererData.worldMatrix[14] = scene.instances[size_t(i)].z;
        entries.push_back({index, 0});
    }
    for (auto _ : state)
    {
        // Each iteration is a dynamic geometry frame of its own, in this case and in the oneTBB
        // one.
        AdvanceDynamicGeometryFrame();
        DrawBillboardBatchNodes(queue, entries.data(), int(entries.size()), &kBillboardChannelMask);
    }
    state.SetItemsProcessed(state.iterations() * kBillboards);
    state.counters["workers"] = double(BillboardWorkersOf(state));
    SetCurrentGfxDeviceForThread(nullptr);
    ShutdownJobSystem();
}
// Wall time is used since most of the work may run on worker threads, whose CPU time the main
// thread's clock leaves out.
BENCHMARK(BM_BillboardBatchJobs)->Arg(1)->Arg(0)->UseRealTime();

void BM_TbbBillboardBatch(benchmark::State& state)
{
    BillboardScene& scene = Billboards();
    // The limit counts the calling thread as well, hence the + 1. It lasts as long as this object
    // lives, so it must stay in scope for the whole loop.
    oneapi::tbb::global_control workers(oneapi::tbb::global_control::max_allowed_parallelism,
                                        size_t(BillboardWorkersOf(state)) + 1);
    MemoryGeometryDevice device(2, 8 << 20, 1 << 20);
    device.recordDraws = false;
    SetCurrentGfxDeviceForThread(&device);
    const BillboardAssetData& data = *scene.data;
    const uint32_t vertices = uint32_t(data.vertices.size());
    const uint32_t indices = uint32_t(data.indices.size());
    // As the batched draw splits them: groups of floor(65535 / 4) instances.
    const int perGroup = int(65535u / vertices);
    uint32_t hash = 0;
    for (auto _ : state)
    {
        AdvanceDynamicGeometryFrame();
        DynamicGeometryBuffer& buffer = *device.GetDynamicGeometryBuffer();
        // With 4 vertices each, a group holds 16,383 instances and 65,532 vertices, which 16-bit
        // indices can still address. 100,000 instances make six full groups and a last one of
        // 1,702.
        for (int first = 0; first < kBillboards; first += perGroup)
        {
            const int count = std::min(perGroup, kBillboards - first);
            DynamicGeometryChunk chunk;
            if (!buffer.GetChunk(kBillboardVertexStride, vertices * uint32_t(count), indices * uint32_t(count),
                                 kPrimitiveTriangles, chunk))
                continue;
            const int jobs = GetBillboardJobCount(count);
            const int share = count / jobs;
            oneapi::tbb::parallel_for(0, jobs, [&](int job) {
                const int begin = job * share;
                // The last task takes the remainder of the division: 1,702 instances over 4 tasks
                // give three of 425 and one of 427.
                const int end = job + 1 == jobs ? count : begin + share;
                // Output pointers and the base vertex are moved on by begin, so tasks write
                // separate ranges and need no lock. Instances are offset by first only, since
                // begin and end count within the group.
                BuildBillboardGeometry(static_cast<uint8_t*>(chunk.vertexData) +
                                           size_t(begin) * vertices * kBillboardVertexStride,
                                       chunk.indexData + size_t(begin) * indices, data, scene.instances.data() + first,
                                       begin, end, uint32_t(begin) * vertices);
            });
            // Read before the chunk is released, while its memory still belongs to this loop. Each
            // group overwrites the value, so what is reported comes from the first billboard of
            // the last group drawn.
            hash = BillboardHashBytes(static_cast<const uint8_t*>(chunk.vertexData), kBillboardVertexStride * vertices);
            buffer.ReleaseChunk(chunk, vertices * uint32_t(count), indices * uint32_t(count));
            buffer.DrawChunk(chunk, kBillboardChannelMask, kBillboardChannelMask, nullptr, nullptr, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBillboards);
    state.counters["workers"] = double(BillboardWorkersOf(state));
    // A double holds every 32-bit integer exactly, so the hash survives the conversion.
    state.counters["firstVertexHash"] = double(hash);
    SetCurrentGfxDeviceForThread(nullptr);
}
BENCHMARK(BM_TbbBillboardBatch)->Arg(1)->Arg(0)->UseRealTime();
} // namespace
