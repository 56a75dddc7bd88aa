// Batched drawing of mesh render nodes on a device whose buffers are memory: vertices per second
// that dynamic batching transforms on 1, 2 and all workers, beside drawing the same nodes one by
// one and beside glm transforming the same positions under oneTBB's parallel_for; and instances
// per second that the instanced packing fills at 250 instances per batch, with one custom-sheet
// layout and with two alternating layouts.
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// At 150 indices per node, 213 nodes make 31950 indices, while 214 would make 32100 and break the
// single run described below.
constexpr int kNodes = 200;
constexpr int kMeshBatchingMeshVertices = 100; // 150 indices: 200 nodes stay one run under 32000 indices

// One fewer than the hardware threads, but at least 1: 8 threads give 7. hardware_concurrency may
// return 0 when the count is unknown; the cast to int comes before the subtraction, so that case
// becomes -1 and then 1 and does not wrap.
int AllWorkers()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
}
// An argument of 0 stands for all workers; other values are used as they are.
int WorkersOf(int64_t argument)
{
    return argument == 0 ? AllWorkers() : static_cast<int>(argument);
}

// Position and one float2 texture coordinate per vertex.
struct MeshScene
{
    // Builds one mesh and lets every node share it through the same payload, so the nodes differ
    // only in their x translation. The thread is registered as the main thread first.
    explicit MeshScene(MemoryGeometryDevice& device)
    {
        SetMainThreadID(GetCurrentThreadID());
        mesh = NIMBO_NEW(SharedMeshData, kMemVertexData, kMemGfxDevice);
        // Three position floats and two texture floats in one stream make 20 bytes per vertex. The
        // copy below and the glm peer rely on that size, so adding a channel means changing them
        // as well.
        mesh->m_VertexData.Resize(kMeshBatchingMeshVertices, 1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0, 0,
                              kSingleStreamLayout, kDefaultVertexChannelFormats);
        for (int v = 0; v < kMeshBatchingMeshVertices; ++v)
        {
            const float values[5] = {float(v), float(v % 7), float(v % 3), 0.5f, 0.25f};
            memcpy(mesh->m_VertexData.GetDataPtr() + size_t(v) * 20, values, 20);
        }
        std::vector<uint16_t> indices;
        // Overlapping triangles (0, 1, 2), (1, 2, 3) up to (49, 50, 51), 150 indices in all. The
        // remaining vertices are unused by the indices but still belong to the submesh, whose
        // vertexCount is 100.
        for (int t = 0; t < 50; ++t)
            for (int k = 0; k < 3; ++k)
                indices.push_back(uint16_t((t + k) % kMeshBatchingMeshVertices));
        // The index buffer is sized in bytes: 150 indices of 2 bytes take 300.
        mesh->m_IndexBuffer.resize(indices.size() * 2);
        memcpy(mesh->m_IndexBuffer.data(), indices.data(), mesh->m_IndexBuffer.size());
        SubMesh sub;
        sub.indexCount = uint32_t(indices.size());
        sub.vertexCount = kMeshBatchingMeshVertices;
        mesh->m_SubMeshes = {sub};
        // The mesh keeps its own copy of the vertices and indices, and the same bytes go into
        // device buffers, which DrawSingle draws from.
        MemoryGeometryBuffer* vb = device.Create(kGfxBufferKindVertex);
        device.UpdateBuffer(vb, 0, 0, mesh->m_VertexData.GetDataSize(), mesh->m_VertexData.GetDataPtr(), 0);
        MemoryGeometryBuffer* ib = device.Create(kGfxBufferKindIndex);
        device.UpdateBuffer(ib, 0, 0, mesh->m_IndexBuffer.size(), mesh->m_IndexBuffer.data(), 0);
        payload.sharedMeshData = mesh;
        payload.deviceBuffers = MakeTestDeviceBuffers(*mesh, vb, ib);
        for (int i = 0; i < kNodes; ++i)
        {
            const int index = queue.Add();
            RenderNode& node = queue.GetNode(index);
            node.rendererData.worldMatrix.SetIdentity();
            node.rendererData.worldMatrix[12] = float(i);
            node.payload = &payload;
            node.payloadKind = kRenderNodePayloadMesh;
            // Gives each node a way to be drawn on its own, as opposed to being merged into a
            // batch.
            node.drawCallback = &DrawSingle;
            pairs.push_back({index, 0});
        }
    }
    // Gives back the device buffers and the mesh reference taken in the constructor. RunBatch
    // declares the device before the scene, so the device is still alive when this runs.
    ~MeshScene()
    {
        payload.deviceBuffers->Release();
        mesh->Release();
    }

    // What a mesh renderer's own draw does: one call with the mesh's buffers.
    static void DrawSingle(RenderNodeQueue& queue, int nodeIndex, const uint32_t*, int)
    {
        const RenderNode& node = queue.GetNode(nodeIndex);
        const auto* data = static_cast<const MeshRenderingData*>(node.payload);
        MeshBuffers buffers;
        DrawBuffersRange range;
        // A mesh that cannot be prepared draws nothing. The draw goes to the thread's current
        // device, which is why RunBatch installs its own device first.
        if (data->PrepareDraw(kMask, 0, buffers, range))
            GetCurrentGfxDevice()->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1,
                                               buffers.declaration, kMask);
    }

    // Names the same two channels that the vertex data was sized with.
    static constexpr uint32_t kMask = 1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0;
    SharedMeshData* mesh = nullptr;
    MeshRenderingData payload;
    RenderNodeQueue queue;
    std::vector<BatchPair> pairs;
};

// Shared by the batched and the single-draw benchmarks, so that the dynamic flag is the only
// setting that differs. Building the scene is outside the loop and is not timed.
void RunBatch(benchmark::State& state, bool dynamic)
{
    MemoryGeometryDevice device;
    device.recordDraws = false;
    MeshScene scene(device);
    // The previous device is remembered and put back after the loop, because the local device dies
    // with this function and must not remain current.
    GfxDevice* previous = GetCurrentGfxDevice();
    SetCurrentGfxDeviceForThread(&device);
    MeshNodeBatch batch;
    batch.pairs = scene.pairs.data();
    batch.count = kNodes;
    batch.allowDynamicBatching = dynamic;
    for (auto _ : state)
    {
        DrawMeshNodesBatched(scene.queue, batch, MeshScene::kMask);
        // Ends the frame, so that each iteration's dynamic geometry belongs to a frame of its own.
        device.AdvanceDynamicBufferFrame(AdvanceDynamicGeometryFrame());
    }
    SetCurrentGfxDeviceForThread(previous);
    state.SetItemsProcessed(state.iterations() * kNodes * kMeshBatchingMeshVertices);
    // Averaged over the iterations, so it reads as draws per frame and shows how far batching
    // reduced the 200 nodes.
    state.counters["draws"] = benchmark::Counter(double(device.drawCalls), benchmark::Counter::kAvgIterations);
}

void BM_BuildDynamicBatch(benchmark::State& state)
{
    // The job system starts before the scene is built and stops after RunBatch has destroyed it,
    // so neither cost falls inside the timed loop.
    InitializeJobSystem(WorkersOf(state.range(0)));
    RunBatch(state, true);
    ShutdownJobSystem();
}
// Wall time is used because the CPU time of the calling thread would leave out work done on the
// workers.
BENCHMARK(BM_BuildDynamicBatch)->ArgName("workers")->Arg(1)->Arg(2)->Arg(0)->UseRealTime();

void BM_DrawNodesSingly(benchmark::State& state)
{
    RunBatch(state, false);
}
BENCHMARK(BM_DrawNodesSingly);

// The peer: the same positions and texture coordinates transformed into the same layout with
// glm, one mesh per parallel_for item.
void BM_GlmTbbTransform(benchmark::State& state)
{
    const int workers = WorkersOf(state.range(0));
    // The limit lasts as long as this object and includes the calling thread, so a value of 1
    // makes the loop serial.
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, size_t(workers));
    std::vector<float> source(size_t(kMeshBatchingMeshVertices) * 5);
    for (int v = 0; v < kMeshBatchingMeshVertices; ++v)
    {
        const float values[5] = {float(v), float(v % 7), float(v % 3), 0.5f, 0.25f};
        memcpy(source.data() + size_t(v) * 5, values, 20);
    }
    std::vector<glm::mat4> matrices(kNodes, glm::mat4(1.0f));
    // Column 3, row 0 is the x translation, matching worldMatrix[12] in MeshScene. Vertex 10 is
    // (10, 3, 1), so node 5 moves it to (15, 3, 1).
    for (int i = 0; i < kNodes; ++i)
        matrices[i][3][0] = float(i);
    std::vector<float> out(size_t(kNodes) * kMeshBatchingMeshVertices * 5);
    for (auto _ : state)
    {
        tbb::parallel_for(0, kNodes,
                          [&](int node)
                          {
                              const glm::mat4& m = matrices[size_t(node)];
                              // Each node writes only its own 500 floats, node 3 starting at float
                              // 1500, so the parallel items need no locking.
                              float* dst = out.data() + size_t(node) * kMeshBatchingMeshVertices * 5;
                              for (int v = 0; v < kMeshBatchingMeshVertices; ++v)
                              {
                                  const float* in = source.data() + size_t(v) * 5;
                                  const glm::vec4 p = m * glm::vec4(in[0], in[1], in[2], 1.0f);
                                  dst[v * 5 + 0] = p.x;
                                  dst[v * 5 + 1] = p.y;
                                  dst[v * 5 + 2] = p.z;
                                  dst[v * 5 + 3] = in[3];
                                  dst[v * 5 + 4] = in[4];
                              }
                          });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kNodes * kMeshBatchingMeshVertices);
}
BENCHMARK(BM_GlmTbbTransform)->ArgName("workers")->Arg(1)->Arg(2)->Arg(0)->UseRealTime();

FastPropertyName MeshBatchingName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// 250 instances of one batch, with custom sheets of one layout or of two alternating ones.
void BM_FillInstanceValues(benchmark::State& state)
{
    // With mixed set, odd instances use sheet b and even ones sheet a; otherwise they all use a.
    const bool mixed = state.range(0) != 0;
    constexpr int kInstances = 250;
    GpuProgramParams vertex;
    // The returned index ties the four array parameters below to this instancing buffer.
    const int cb = vertex.AddConstantBuffer("bench_InstancingCB", 0, 4, kConstantBufferInstancing, nullptr);
    vertex.AddMatrixParam("nimbo_ObjectToWorldArray", 0, kInstances, 0, 4, 4, cb, nullptr);
    vertex.AddMatrixParam("nimbo_WorldToObjectArray", 0, kInstances, 0, 4, 4, cb, nullptr);
    vertex.AddVectorParam("nimbo_LODFadeArray", 0, kInstances, 0, 1, cb, nullptr);
    vertex.AddVectorParam("bench_Color", 0, kInstances, 0, 4, cb, nullptr);
    vertex.CommitParams();
    const GpuProgramParams* programs[kInstancedLayoutStageCount] = {nullptr, &vertex, nullptr, nullptr, nullptr, nullptr};
    InstancedPropertyLayout layout;
    // Built from the parameters after they are committed. Only one stage has any; the null entries
    // stand for stages without a program.
    layout.Build(programs);

    ShaderPropertySheet a(kMemShader);
    a.SetVector(MeshBatchingName("bench_Color"), Vector4f(1, 0, 0, 1));
    a.ComputeHash();
    // Holds the same colour property as a plus one float that the program does not declare, which
    // gives the two sheets different layouts.
    ShaderPropertySheet b(kMemShader);
    b.SetFloat(MeshBatchingName("bench_Other"), 1.0f);
    b.SetVector(MeshBatchingName("bench_Color"), Vector4f(0, 1, 0, 1));
    // Hashed after the last property is set, because the nodes copy the layout hash further down.
    b.ComputeHash();

    // Declared after the sheets and so destroyed before them. The references it drops therefore go
    // to sheets that still exist.
    RenderNodeQueue queue;
    std::vector<BatchPair> pairs;
    for (int i = 0; i < kInstances; ++i)
    {
        const int index = queue.Add();
        RenderNode& node = queue.GetNode(index);
        node.rendererData.worldMatrix.SetIdentity();
        node.rendererData.worldMatrix[12] = float(i);
        node.lodFade = 0.5f;
        const ShaderPropertySheet* sheet = mixed && (i & 1) != 0 ? &b : &a;
        // The node holds a reference, as a renderer's node does; the queue drops it.
        node.rendererData.customProperties = const_cast<ShaderPropertySheet*>(sheet);
        // Balances the reference the queue drops later; without it the count of a sheet living on
        // the stack would fall too low.
        node.rendererData.customProperties->AddRef();
        node.customPropertiesHash = sheet->GetLayoutHash();
        pairs.push_back({index, 0});
    }
    dynamic_array<InstancedFillRun> runs;
    dynamic_array<InstancedDrawGroup> groups;
    // Splitting happens once, outside the loop, so only the filling is timed. The node pointer is
    // taken after the last Add, and the pairs index from it.
    SplitInstancedRuns(runs, groups, &queue.GetNode(0), kInstances, kInstances, pairs.data());
    ShaderPropertySheet* batch = layout.CreateBatchSheet(kInstances);
    for (auto _ : state)
    {
        // A run has two starting points: firstInstance is where it begins in the batch sheet, and
        // first is where its nodes begin in the pairs.
        for (const InstancedFillRun& run : runs)
            layout.FillInstanceValues(*batch, run.firstInstance, pairs.data() + run.first, run.count, &queue.GetNode(0));
        benchmark::DoNotOptimize(batch->GetValueBytes());
    }
    batch->Release();
    state.SetItemsProcessed(state.iterations() * kInstances);
    // Tells how many pieces the 250 instances were filled in, which helps explain a difference
    // between the plain and the mixed case.
    state.counters["runs"] = double(runs.size());
}
BENCHMARK(BM_FillInstanceValues)->ArgName("mixed")->Arg(0)->Arg(1);
} // namespace
