// Decoding and encoding the compressed form of a 65,535-vertex mesh (position, normal, tangent,
// colour, uv; no indices, so both sides code the same vertices) at levels 1 to 3, beside
// meshoptimizer 0.18's vertex codec encoding and decoding the mesh's interleaved vertex block.
// Counters: MB/s of decoded vertex bytes and the coded size in bytes per vertex (ours is lossy
// and quantized, meshoptimizer's lossless: the sizes are shown side by side, not ranked), and
// both decoders' largest position error against the source mesh (0 for meshoptimizer, checked
// byte for byte; within the level's quantisation for ours).
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const bool kMeshClassesListed = (AddClassListRegistrar(&RegisterMeshClasses), true);
constexpr uint32_t kVertices = 65535;

Mesh* NewMesh()
{
    EnsureObjectModelInitialized();
    return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// A wavy 256-wide sheet: every channel varies, as scanned or sculpted meshes do.
Mesh* BenchmarkMesh()
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions(kVertices), normals(kVertices);
    std::vector<Vector4f> tangents(kVertices);
    std::vector<Vector2f> uvs(kVertices);
    std::vector<ColorRGBA32> colors(kVertices);
    for (uint32_t i = 0; i < kVertices; ++i)
    {
        const float x = float(i % 256), z = float(i / 256);
        const float h = std::sin(x * 0.1f) * std::cos(z * 0.07f) * 4.0f;
        positions[i] = Vector3f(x * 0.1f, h, z * 0.1f);
        Vector3f n(-std::cos(x * 0.1f) * 0.4f, 1.0f, std::sin(z * 0.07f) * 0.28f);
        normals[i] = Normalize(n);
        const Vector3f t = Normalize(Vector3f(1, 0.4f * std::cos(x * 0.1f), 0));
        tangents[i] = Vector4f(t.x, t.y, t.z, i % 7 == 0 ? -1.0f : 1.0f);
        uvs[i] = Vector2f(x / 255.0f, z / 255.0f);
        colors[i] = ColorRGBA32(uint8_t(i * 3), uint8_t(i >> 4), uint8_t(h * 20 + 128), 255);
    }
    mesh->SetVertices(positions.data(), kVertices);
    mesh->SetNormals(normals.data(), kVertices);
    mesh->SetTangents(tangents.data(), kVertices);
    mesh->SetColors32(colors.data(), kVertices);
    mesh->SetUVs(0, &uvs[0].x, 2, kVertices);
    return mesh;
}

size_t CodedBytes(const CompressedMesh& record)
{
    size_t bytes = 0;
    for (const PackedBitVector* vector :
         {static_cast<const PackedBitVector*>(&record.m_Vertices), static_cast<const PackedBitVector*>(&record.m_UV),
          static_cast<const PackedBitVector*>(&record.m_Normals), static_cast<const PackedBitVector*>(&record.m_Tangents),
          static_cast<const PackedBitVector*>(&record.m_NormalSigns),
          static_cast<const PackedBitVector*>(&record.m_TangentSigns),
          static_cast<const PackedBitVector*>(&record.m_FloatColors)})
        bytes += vector->m_Data.size();
    return bytes;
}

void SetCounters(benchmark::State& state, size_t vertexBytes, size_t codedBytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vertexBytes));
    state.counters["bytes_per_vertex"] = double(codedBytes) / double(kVertices);
}

// The largest difference of any position coordinate between two meshes' vertex blocks.
float MaxPositionError(const Mesh& a, const Mesh& b)
{
    const Mesh::Cursor pa = a.GetPositionStream(), pb = b.GetPositionStream();
    if (pa.pointer == nullptr || pb.pointer == nullptr || a.GetVertexCount() != b.GetVertexCount())
        return INFINITY;
    float worst = 0.0f;
    for (uint32_t i = 0; i < a.GetVertexCount(); ++i)
    {
        const float* x = reinterpret_cast<const float*>(pa.pointer + size_t(i) * pa.stride);
        const float* y = reinterpret_cast<const float*>(pb.pointer + size_t(i) * pb.stride);
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::fabs(x[k] - y[k]));
    }
    return worst;
}

// FNV-1a of a mesh's vertex block, folded to 32 bits so the counter's double holds it exactly.
uint32_t BlockHash(const Mesh& mesh)
{
    const VertexData& data = mesh.GetVertexData();
    const uint8_t* bytes = static_cast<const uint8_t*>(data.GetDataPtr());
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < data.GetDataSize(); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return uint32_t(hash ^ (hash >> 32));
}

void BM_CompressedMesh_Decompress(benchmark::State& state)
{
    Mesh* source = BenchmarkMesh();
    CompressedMesh record;
    record.Compress(*source, GetMeshCompressionSettings(int(state.range(0))));
    for (auto _ : state)
    {
        // Into a fresh mesh, as a load decodes.
        state.PauseTiming();
        Mesh* target = NewMesh();
        state.ResumeTiming();
        record.Decompress(*target);
        benchmark::DoNotOptimize(target->GetVertexData().GetDataPtr());
        state.PauseTiming();
        DeleteObjectImmediate(target);
        state.ResumeTiming();
    }
    SetCounters(state, source->GetVertexData().GetDataSize(), CodedBytes(record));
    // What a decode gives back, against the source: within one quantisation step of the level's
    // position bits over the sheet's widest span (about 26 units).
    Mesh* decoded = NewMesh();
    record.Decompress(*decoded);
    const float error = MaxPositionError(*source, *decoded);
    // Every byte of the decoded block, so a faster decoder is seen to give the same vertices.
    state.counters["blockHash"] = double(BlockHash(*decoded));
    const float step = 26.0f / float(1u << GetMeshCompressionSettings(int(state.range(0))).positionBits);
    state.counters["maxPositionError"] = error;
    DeleteObjectImmediate(decoded);
    DeleteObjectImmediate(source);
    if (!(error <= step))
        state.SkipWithError("the decoded positions are not the source's");
}
BENCHMARK(BM_CompressedMesh_Decompress)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

void BM_CompressedMesh_Compress(benchmark::State& state)
{
    Mesh* source = BenchmarkMesh();
    size_t coded = 0;
    for (auto _ : state)
    {
        CompressedMesh record;
        record.Compress(*source, GetMeshCompressionSettings(int(state.range(0))));
        coded = CodedBytes(record);
        benchmark::DoNotOptimize(record.m_Vertices.m_Data.data());
    }
    SetCounters(state, source->GetVertexData().GetDataSize(), coded);
    DeleteObjectImmediate(source);
}
BENCHMARK(BM_CompressedMesh_Compress)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

void BM_Meshoptimizer_DecodeVertexBuffer(benchmark::State& state)
{
    Mesh* source = BenchmarkMesh();
    const VertexData& data = source->GetVertexData();
    const size_t stride = data.GetVertexSize();
    std::vector<uint8_t> coded(meshopt_encodeVertexBufferBound(kVertices, stride));
    coded.resize(meshopt_encodeVertexBuffer(coded.data(), coded.size(), data.GetDataPtr(), kVertices, stride));
    std::vector<uint8_t> decoded(size_t(kVertices) * stride);
    for (auto _ : state)
    {
        const int result = meshopt_decodeVertexBuffer(decoded.data(), kVertices, stride, coded.data(), coded.size());
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(decoded.data());
    }
    SetCounters(state, decoded.size(), coded.size());
    // Lossless: the decoded block is the source's, byte for byte.
    const bool same = std::memcmp(decoded.data(), data.GetDataPtr(), decoded.size()) == 0;
    state.counters["maxPositionError"] = same ? 0.0 : INFINITY;
    DeleteObjectImmediate(source);
    if (!same)
        state.SkipWithError("meshoptimizer's decode is not the source block");
}
BENCHMARK(BM_Meshoptimizer_DecodeVertexBuffer)->Unit(benchmark::kMicrosecond);

void BM_Meshoptimizer_EncodeVertexBuffer(benchmark::State& state)
{
    Mesh* source = BenchmarkMesh();
    const VertexData& data = source->GetVertexData();
    const size_t stride = data.GetVertexSize();
    std::vector<uint8_t> coded(meshopt_encodeVertexBufferBound(kVertices, stride));
    size_t size = 0;
    for (auto _ : state)
    {
        size = meshopt_encodeVertexBuffer(coded.data(), coded.size(), data.GetDataPtr(), kVertices, stride);
        benchmark::DoNotOptimize(coded.data());
    }
    SetCounters(state, size_t(kVertices) * stride, size);
    DeleteObjectImmediate(source);
}
BENCHMARK(BM_Meshoptimizer_EncodeVertexBuffer)->Unit(benchmark::kMicrosecond);
} // namespace
