// Geometry that lives one frame, on a device whose buffers are plain memory behind the real chunk
// ring: immediate-mode vertices per second; GetChunk, ReleaseChunk and DrawChunk per chunk in
// ring modes 1 and 2 (no peer); DynamicBatchMesh transforming 300-vertex meshes beside glm
// transforming the same vertices into the same layout. Each transform benchmark reports a
// checksum of its last output, so the two sides can be compared.
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/Meshes/VertexData/TransformVertices.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <cstring>
#include <vector>

namespace
{
// Registers the calling thread as the main thread. There is no destructor, so the registration
// stays in force after the scope ends.
struct FrameScope
{
    FrameScope() { SetMainThreadID(GetCurrentThreadID()); }
};

// Advances the global frame number and hands the result to the device. The loops call it once at
// the end of an iteration, which makes each iteration one frame of dynamic geometry.
void NextFrame(GfxDevice& device)
{
    device.AdvanceDynamicBufferFrame(AdvanceDynamicGeometryFrame());
}

// Three calls per vertex, with 6144 vertices (2048 triangles) in one Begin/End pair. The argument
// should stay a multiple of 3 to form whole triangles.
void BM_ImmediateModeVertices(benchmark::State& state)
{
    FrameScope scope;
    MemoryGeometryDevice device;
    device.recordDraws = false;
    const int vertices = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        device.ImmediateBegin(kPrimitiveTriangles, nullptr);
        for (int i = 0; i < vertices; ++i)
        {
            const float f = static_cast<float>(i);
            device.ImmediateColor(1.0f, 0.5f, 0.25f, 1.0f);
            device.ImmediateTexCoord(0, f, 0.0f, 0.0f);
            device.ImmediateVertex(f, f, f);
        }
        device.ImmediateEnd();
        NextFrame(device);
    }
    state.SetItemsProcessed(state.iterations() * vertices);
}
BENCHMARK(BM_ImmediateModeVertices)->Arg(768 * 8);

// Measures the bookkeeping of the ring alone, since nothing is written into the chunks. The
// argument selects the ring mode.
void BM_DynamicChunkCycle(benchmark::State& state)
{
    FrameScope scope;
    // No minimum buffer sizes, so that mode 1 sizes each buffer to its chunk.
    MemoryGeometryDevice device(static_cast<int>(state.range(0)), 0, 0);
    device.recordDraws = false;
    DynamicGeometryBuffer& geometry = *device.GetDynamicGeometryBuffer();
    constexpr int kChunksPerFrame = 64;
    for (auto _ : state)
    {
        for (int i = 0; i < kChunksPerFrame; ++i)
        {
            DynamicGeometryChunk chunk;
            if (!geometry.GetChunk(32, 256, 384, kPrimitiveTriangles, chunk))
                state.SkipWithError("no chunk");
            benchmark::DoNotOptimize(chunk.vertexData);
            // Gets the same 256 and 384 that were requested, so the whole chunk counts as used.
            // The release comes before the draw, which still takes its description from the chunk.
            geometry.ReleaseChunk(chunk, 256, 384);
            geometry.DrawChunk(chunk, 0x9, 0x9, nullptr, nullptr, 0);
        }
        NextFrame(device);
    }
    state.SetItemsProcessed(state.iterations() * kChunksPerFrame);
    // The device's count for the whole run. It is not averaged over the iterations as the counter
    // in RunBatch is.
    state.counters["draws"] = static_cast<double>(device.drawCalls);
}
BENCHMARK(BM_DynamicChunkCycle)->Arg(1)->Arg(2);

// Meshes of position, normal and one float2 texture coordinate (32 bytes) transformed into the
// same layout.
struct MeshVertex
{
    // Eight floats without padding, at byte offsets 0, 12 and 24. The channel table in
    // BM_DynamicBatchMeshTransform repeats these offsets, and the checksums walk the vertices as
    // plain floats, so a change here must be carried into both.
    float position[3];
    float normal[3];
    float uv[2];
};
// A batch of 16 meshes holds 4800 vertices, which 16-bit indices can still address.
constexpr int kMeshVertices = 300;
constexpr int kMeshesPerBatch = 16;
constexpr uint32_t kMask = 0x1 | 0x2 | 0x8;

// Both transform benchmarks start from this mesh, so their checksums are comparable. Vertex 100
// has f = 1: position (1, 0, 0.5), normal (0, 1, 0) and uv (1, 1).
std::vector<MeshVertex> MakeMesh()
{
    std::vector<MeshVertex> mesh(kMeshVertices);
    for (int i = 0; i < kMeshVertices; ++i)
    {
        const float f = static_cast<float>(i) * 0.01f;
        mesh[i] = {{f, 1.0f - f, 0.5f * f}, {0.0f, 1.0f, 0.0f}, {f, f}};
    }
    return mesh;
}

// Scales by 1.5 and moves the mesh along x by its number; element 12 is the x translation. Mesh 2
// takes the point (1, 0, 0.5) to (3.5, 0, 0.75).
Matrix4x4f MeshMatrix(int mesh)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[0] = m[5] = m[10] = 1.5f;
    m[12] = static_cast<float>(mesh);
    return m;
}

// Adds in double, which keeps rounding in the sum itself small over the 38400 floats of a batch.
double Checksum(const float* values, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += values[i];
    return sum;
}

void BM_DynamicBatchMeshTransform(benchmark::State& state)
{
    FrameScope scope;
    MemoryGeometryDevice device;
    device.recordDraws = false;
    const std::vector<MeshVertex> mesh = MakeMesh();
    TransformVerticesSource source;
    source.data = mesh.data();
    source.stride = sizeof(MeshVertex);
    // In each entry the second number is the byte offset within MeshVertex and the last is the
    // count of floats.
    source.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    source.channels[kShaderChannelNormal] = {0, 12, 0, 3};
    source.channels[kShaderChannelTexCoord0] = {0, 24, 0, 2};
    std::vector<uint16_t> indices(kMeshVertices);
    for (int i = 0; i < kMeshVertices; ++i)
        indices[i] = static_cast<uint16_t>(i);
    Matrix4x4f matrices[kMeshesPerBatch];
    for (int m = 0; m < kMeshesPerBatch; ++m)
        matrices[m] = MeshMatrix(m);

    // Start of the latest batch's vertices in the device's memory. It is read once after the loop,
    // so nothing else may be drawn before the checksum is taken.
    const float* written = nullptr;
    for (auto _ : state)
    {
        // Set afresh for each batch because BeginDynamicBatch takes it by pointer and could change
        // it.
        uint32_t mask = kMask;
        device.BeginDynamicBatch(&mask, kMask, sizeof(MeshVertex), nullptr, kMeshVertices * kMeshesPerBatch,
                                 kMeshVertices * kMeshesPerBatch, kPrimitiveTriangles);
        // Fetched before the first mesh is appended, so that it marks the beginning of the batch.
        written = static_cast<const float*>(device.GetDynamicBatchState().chunk.vertexData);
        for (int m = 0; m < kMeshesPerBatch; ++m)
            device.DynamicBatchMesh(matrices[m], &source, 0, kMeshVertices, indices.data(), kMeshVertices, 0);
        // Makes the compiler treat the transformed vertices as read, so the writes cannot be
        // dropped.
        benchmark::ClobberMemory();
        device.EndDynamicBatch(0);
        NextFrame(device);
    }
    state.SetItemsProcessed(state.iterations() * kMeshVertices * kMeshesPerBatch);
    if (written != nullptr)
        state.counters["checksum"] = Checksum(written, size_t(kMeshVertices) * kMeshesPerBatch * 8);
}
BENCHMARK(BM_DynamicBatchMeshTransform);

// The peer: glm's matrix types doing the same transform into a plain array of the same layout.
void BM_GlmMeshTransform(benchmark::State& state)
{
    const std::vector<MeshVertex> mesh = MakeMesh();
    std::vector<MeshVertex> out(size_t(kMeshVertices) * kMeshesPerBatch);
    glm::mat4 matrices[kMeshesPerBatch];
    for (int m = 0; m < kMeshesPerBatch; ++m)
    {
        const Matrix4x4f source = MeshMatrix(m);
        // glm is indexed by column first and Get by row first, hence the swapped order. The x
        // translation lands in matrices[m][3][0].
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                matrices[m][column][row] = source.Get(row, column);
    }
    for (auto _ : state)
    {
        MeshVertex* dst = out.data();
        for (int m = 0; m < kMeshesPerBatch; ++m)
        {
            const glm::mat4& matrix = matrices[m];
            // The upper 3x3 part leaves out the translation but keeps the scale. Normals are not
            // renormalised, so (0, 1, 0) becomes (0, 1.5, 0).
            const glm::mat3 rotation(matrix);
            for (const MeshVertex& v : mesh)
            {
                const glm::vec4 p = matrix * glm::vec4(v.position[0], v.position[1], v.position[2], 1.0f);
                const glm::vec3 n = rotation * glm::vec3(v.normal[0], v.normal[1], v.normal[2]);
                *dst++ = {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {v.uv[0], v.uv[1]}};
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMeshVertices * kMeshesPerBatch);
    state.counters["checksum"] = Checksum(&out[0].position[0], out.size() * 8);
}
BENCHMARK(BM_GlmMeshTransform);
} // namespace
