// The canvas's geometry path, each beside a named peer in the same run:
// - WriteCanvasVertices (gamma, no colour swap) over 100,000 quads of one 4-vertex mesh with
//   positions, colours and first texture coordinates, each quad with its own matrix and
//   multiplier, writing the 6 rebased indices too as the geometry job does, beside Dear ImGui
//   1.86's ImDrawList::PrimReserve and PrimRect writing 100,000 filled rectangles (4 vertices and
//   6 indices each) into its vertex and index buffers. Target: at least the peer's vertices per
//   second (ratio of times at most 1.0).
// - SortCanvasRecords and BuildCanvasBatches over 1,000, 10,000 and 50,000 records, flat (apart on
//   a grid, two materials) and overlapping (one stack, alternating textures), beside std::sort of
//   the same (depth, material, texture, index) keys. The ratio is reported.
// - The whole job chain a canvas update starts (ScheduleCanvasGeometry to the geometry fence) over
//   20,000 quad elements with 1, 2 and 8 workers, into memory buffers. The speed-up per worker
//   count is reported.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/CanvasGeometry.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Drives the canvas code at three levels: writing vertices, sorting and batching records, and the
// scheduled jobs from elements to buffers. The engine, the quad mesh and the two materials are
// created on first use and shared by the benchmarks that need them. Inputs are synthetic grids or
// stacks whose placement decides how much overlaps. Benchmarks that acquire mesh data or batch
// property sheets release them after timing, and the job benchmark also replaces the global job
// system and restores the default one at its end.
constexpr int kQuads = 100000;

void StartEngine()
{
    // The static initialiser runs once however many benchmarks call this, and the callbacks are
    // resolved after the engine is up.
    static const bool started = [] {
        InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)started;
}

Mesh* QuadMesh()
{
    static Mesh* mesh = [] {
        // Comes first because producing an object needs a running engine.
        StartEngine();
        Mesh* made = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // A 10 by 10 square in the z = 0 plane. The indices below split it along the diagonal from
        // corner 0 to corner 2.
        const Vector3f positions[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
        made->SetVertices(positions, 4);
        const ColorRGBA32 colors[] = {{255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
        made->SetColors32(colors, 4);
        const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
        made->SetUVs(0, uv, 2, 4);
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        made->SetIndices(static_cast<const void*>(indices), 6, 0, kPrimitiveTriangles, kMeshIndices16Bit);
        return made;
    }();
    return mesh;
}

Material* LoadedMaterial(int which)
{
    // Filled on demand, and which must be 0 or 1. Both use the error shader but are separate
    // objects, so their instance IDs differ.
    static Material* materials[2] = {};
    if (materials[which] == nullptr)
        materials[which] = Material::CreateMaterial(Shader::GetErrorShader(), 0);
    return materials[which];
}

// ---- Vertex writing

void BM_WriteCanvasVertices(benchmark::State& state)
{
    // Takes a reference to the mesh data that is given back after the loop; the source index
    // pointer below is valid only while it is held.
    SharedMeshData* mesh = QuadMesh()->AcquireSharedData();
    std::vector<UIVertex> vertices(static_cast<size_t>(kQuads) * 4);
    std::vector<uint16_t> indices(static_cast<size_t>(kQuads) * 6);
    std::vector<Matrix4x4f> matrices(kQuads);
    for (int i = 0; i < kQuads; ++i)
    {
        matrices[i].SetIdentity();
        // Lays the quads edge to edge, 300 to a row: quad 301 goes to (10, 10). The ImGui peer
        // uses the same positions.
        matrices[i].SetTranslate(Vector3f(float(i % 300) * 10.0f, float(i / 300) * 10.0f, 0.0f));
    }
    const uint16_t* source = mesh->GetIndices();
    for (auto _ : state)
    {
        uint32_t vertexAt = 0;
        uint32_t indexAt = 0;
        for (int i = 0; i < kQuads; ++i)
        {
            WriteCanvasVertices(*mesh, 0, 4, matrices[i], ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f), false, false,
                                vertices.data() + vertexAt);
            for (uint32_t k = 0; k < 6; ++k)
                indices[indexAt + k] = RebaseCanvasIndex(source[k], vertexAt, 0, 0);
            // Both offsets advance by one quad, so each quad writes its own range of the two
            // arrays.
            vertexAt += 4;
            indexAt += 6;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    mesh->Release();
    state.SetItemsProcessed(state.iterations() * kQuads * 4);
}
BENCHMARK(BM_WriteCanvasVertices)->Unit(benchmark::kMillisecond);

void BM_ImGuiPrimRectVertices(benchmark::State& state)
{
    ImDrawListSharedData shared;
    // The list keeps a pointer to shared, so shared is declared first and outlives it.
    ImDrawList list(&shared);
    for (auto _ : state)
    {
        // Empties the buffers but keeps their capacity, so after the first iteration no growth is
        // measured. It also adds the draw command that PrimReserve counts its indices into.
        list._ResetForNewFrame();
        // PrimRect writes through raw cursors without checking space, so the reservation must
        // cover the whole loop: 600,000 indices and 400,000 vertices.
        list.PrimReserve(kQuads * 6, kQuads * 4);
        for (int i = 0; i < kQuads; ++i)
        {
            const float x = float(i % 300) * 10.0f, y = float(i / 300) * 10.0f;
            list.PrimRect(ImVec2(x, y), ImVec2(x + 10.0f, y + 10.0f), IM_COL32(255, 255, 255, 128));
        }
        benchmark::DoNotOptimize(list.VtxBuffer.Data);
        benchmark::DoNotOptimize(list.IdxBuffer.Data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuads * 4);
}
BENCHMARK(BM_ImGuiPrimRectVertices)->Unit(benchmark::kMillisecond);

// ---- Sorting and batching

// Flat: apart on a 100-unit grid, two materials alternating. Overlapping: one stack of the same
// rectangle, textures alternating (every record a depth of its own).
std::vector<CanvasRenderRecord> Records(int count, bool overlapping)
{
    std::vector<CanvasRenderRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        CanvasRenderRecord& r = records[static_cast<size_t>(i)];
        // Rectangles are 50 units wide on a pitch of 100, so flat records never touch: record 201
        // starts at (100, 100).
        const float x = overlapping ? 0.0f : float(i % 200) * 100.0f;
        const float y = overlapping ? 0.0f : float(i / 200) * 100.0f;
        r.materialID = overlapping ? 1 : 1 + i % 2;
        r.textureID = overlapping ? 1 + i % 2 : 1;
        // Stores the minimum corner and the negated maximum, and overlapB the reverse, so two
        // rectangles overlap when each component of one's overlapA is less than the other's
        // overlapB. For records at x = 0 and x = 100 the third test is -50 < -100, which fails, so
        // they are apart.
        r.overlapA = Vector4f(x, y, -(x + 50.0f), -(y + 50.0f));
        r.overlapB = Vector4f(x + 50.0f, y + 50.0f, -x, -y);
        r.rootBounds = MinMaxAABB(Vector3f(x, y, 0.0f), Vector3f(x + 50.0f, y + 50.0f, 0.0f));
        r.flat = 1;
        r.visible = 1;
        r.subMesh.vertexCount = 4;
        r.subMesh.indexCount = 6;
        r.recordIndex = i;
    }
    return records;
}

void BM_SortAndBatchCanvasRecords(benchmark::State& state)
{
    StartEngine();
    const int count = static_cast<int>(state.range(0));
    const std::vector<CanvasRenderRecord> records = Records(count, state.range(1) != 0);
    std::vector<CanvasRenderRecord> input(records.size());
    std::vector<CanvasRenderRecord> sorted(records.size());
    std::vector<CanvasGeometryRecord> geometry(records.size());
    CanvasBatchData data;
    for (auto _ : state)
    {
        // Restoring the input and dropping the previous iteration's batches are kept out of the
        // timing.
        state.PauseTiming();
        input = records;
        for (int32_t i = 0; i < data.batchesInUse; ++i)
        {
            // Each batch in use holds a sheet reference. It must be released before batchesInUse
            // is reset, because that count is the only record of which batches hold one.
            data.batches[static_cast<size_t>(i)].sheet->Release(kMemShader);
            data.batches[static_cast<size_t>(i)].sheet = nullptr;
        }
        data.batchesInUse = 0;
        data.groups.clear();
        state.ResumeTiming();
        SortCanvasRecords(input.data(), count, sorted.data(), 100);
        // Works on the sorted array, so it has to follow the sort.
        BuildCanvasBatches(data, sorted.data(), count, ColorRGBAf(1, 1, 1, 1), false, geometry.data());
        benchmark::DoNotOptimize(data.batchesInUse);
    }
    // The loop cleans up only at the start of an iteration, so the batches of the last one are
    // still held here. The pooled sheets are released separately.
    for (int32_t i = 0; i < data.batchesInUse; ++i)
        data.batches[static_cast<size_t>(i)].sheet->Release(kMemShader);
    for (ShaderPropertySheet* sheet : data.sheetPool)
        sheet->Release(kMemShader);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SortAndBatchCanvasRecords)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->ArgNames({"records", "overlapping"})
    ->Unit(benchmark::kMicrosecond);

void BM_StdSortOfCanvasKeys(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool overlapping = state.range(1) != 0;
    std::vector<CanvasSortKey> keys(static_cast<size_t>(count));
    // Mirrors the records: flat keys share depth 0 and alternate materials 1 and 2, while
    // overlapping keys have depth i, material 1 and alternating textures. Overlapping key 3 has
    // depth 3, material 1 and texture 2.
    for (int i = 0; i < count; ++i)
        keys[static_cast<size_t>(i)] = {i, overlapping ? i : 0, overlapping ? 1 : 1 + i % 2,
                                        static_cast<uint32_t>(overlapping ? 1 + i % 2 : 1)};
    std::vector<CanvasSortKey> work(keys.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        work = keys;
        // The overlapping keys are built in ascending order, so without the reversal the sort
        // would receive sorted input.
        std::reverse(work.begin(), work.end());
        state.ResumeTiming();
        // The record index breaks the last ties, so no two keys are equivalent and the unstable
        // std::sort still has a single possible result.
        std::sort(work.begin(), work.end(), [](const CanvasSortKey& a, const CanvasSortKey& b) {
            if (a.depth != b.depth)
                return a.depth < b.depth;
            if (a.materialID != b.materialID)
                return a.materialID < b.materialID;
            if (a.textureID != b.textureID)
                return a.textureID < b.textureID;
            return a.recordIndex < b.recordIndex;
        });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StdSortOfCanvasKeys)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->ArgNames({"records", "overlapping"})
    ->Unit(benchmark::kMicrosecond);

// ---- The job chain

void BM_CanvasGeometryJobChain(benchmark::State& state)
{
    StartEngine();
    const int workers = static_cast<int>(state.range(0));
    // The worker count is fixed when the job system starts, so it is restarted with the requested
    // number.
    ShutdownJobSystem();
    InitializeJobSystem(workers);
    constexpr int kElements = 20000;
    MemoryGeometryDevice device(2, 1 << 20, 1 << 16);
    // Makes the memory device current for this scope. It is declared after the device and
    // therefore destroyed before it.
    ScopedCurrentGfxDevice current(device);
    SharedMeshData* mesh = QuadMesh()->AcquireSharedData();
    std::vector<CanvasElement> elements(kElements);
    for (int i = 0; i < kElements; ++i)
    {
        CanvasElement& e = elements[static_cast<size_t>(i)];
        // Quads of 10 units on a pitch of 12 leave gaps of 2, so no two elements overlap: element
        // 201 is at (12, 12).
        const float x = float(i % 200) * 12.0f, y = float(i / 200) * 12.0f;
        e.materials[0] = LoadedMaterial(i % 2)->GetInstanceID();
        e.drawCount = 1;
        e.subMeshes[0] = QuadMesh()->GetSubMesh(0);
        // The elements share the one reference acquired above, which must be held until the last
        // jobs have finished.
        e.meshData = mesh;
        e.matrix.SetIdentity();
        e.matrix.SetTranslate(Vector3f(x, y, 0.0f));
        e.rootBounds = MinMaxAABB(Vector3f(x, y, 0.0f), Vector3f(x + 10.0f, y + 10.0f, 0.0f));
        e.overlapA = Vector4f(x, y, -(x + 10.0f), -(y + 10.0f));
        e.overlapB = Vector4f(x + 10.0f, y + 10.0f, -x, -y);
    }
    CanvasBatchData data;
    CanvasGeometrySettings settings;
    settings.minCellSize = 120;
    for (auto _ : state)
    {
        // The totals passed are 80,000 vertices and 120,000 indices, four and six for each
        // element.
        ScheduleCanvasGeometry(data, elements.size(), elements.data(), 1.0f, kElements * 4, kElements * 6, settings);
        WaitForFence(data.batchFence);
        // The geometry fence is read from data only after the batch fence has been waited on. It
        // is then cleared so that the next iteration does not start with an old one.
        device.WaitOnGeometryJobFence(data.geometryFence);
        data.geometryFence = 0;
    }
    benchmark::DoNotOptimize(data.batchesInUse);
    state.counters["batches"] = data.batchesInUse;
    for (int32_t i = 0; i < data.batchesInUse; ++i)
        data.batches[static_cast<size_t>(i)].sheet->Release(kMemShader);
    for (ShaderPropertySheet* sheet : data.sheetPool)
        sheet->Release(kMemShader);
    // Released after the final wait, when the geometry jobs no longer write to the buffers, and
    // while the device still exists.
    data.vertexBuffer->Release(kMemGeometry);
    data.indexBuffer->Release(kMemGeometry);
    mesh->Release();
    ShutdownJobSystem();
    InitializeJobSystem();
    state.SetItemsProcessed(state.iterations() * kElements);
}
// Wall time is used because the work runs on worker threads, which the calling thread's CPU time
// would not include.
BENCHMARK(BM_CanvasGeometryJobChain)->Arg(1)->Arg(2)->Arg(8)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
