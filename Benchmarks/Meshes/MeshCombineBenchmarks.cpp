// Mesh::CombineMeshes of 100 meshes of 600 vertices (position, normal, uv, tangent), each with a
// rotated, non-uniformly scaled and moved transform, merged into one sub-mesh; beside the same
// transform-and-append written with glm 0.9.9 into plain arrays (points by the matrix, normals by
// its inverse transpose and tangents by its 3x3 part, both renormalised, uvs copied, indices
// raised by the running vertex count). Counters: vertices combined per run; a checksum of the
// combined positions, the same for both.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Times Mesh::CombineMeshes against a glm loop fed from the same input. Source() builds one set of
// vertex arrays and a list of transforms once, and both benchmarks read it without changing it.
// The first turns it into engine meshes and combine records before timing starts, the second into
// glm matrices and preallocated output arrays. Each leaves its combined positions to
// PositionChecksum, so equal counters show that both did the same work. The flag here exists for
// its initialiser, which adds the mesh classes' registrar during static initialisation, ahead of
// the object model start in NewCombineMesh.
const bool kCombineClassesListed = (AddClassListRegistrar(&RegisterMeshClasses), true);

constexpr int kMeshCount = 100;
// A grid of 30 columns and 20 rows, which the uv divisors 29 and 19 in Source() rely on. With 100
// meshes the total is 60,000 vertices, which still fits the peer's 16-bit indices.
constexpr uint32_t kVerticesPerMesh = 600;

// The vertex arrays and triangles describe a single mesh that all the combined meshes share; only
// transforms holds one entry per mesh.
struct CombineSource
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<Vector2f> uvs;
    std::vector<uint32_t> triangles;
    std::vector<Matrix4x4f> transforms;
};

const CombineSource& Source()
{
    static const CombineSource source = [] {
        CombineSource s;
        for (uint32_t v = 0; v < kVerticesPerMesh; ++v)
        {
            // Column and row of the grid: v = 65 gives x = 5 and y = 2.
            const float x = float(v % 30), y = float(v / 30);
            s.positions.emplace_back(x * 0.1f, y * 0.1f, std::sin(x * 0.3f));
            // Scales (0.3, 0, 1) to unit length, as its squared length is 1.09.
            const float n = 1.0f / std::sqrt(1.0f + 0.09f);
            s.normals.emplace_back(0.3f * n, 0.0f, n);
            s.tangents.emplace_back(1.0f, 0.0f, 0.0f, v % 2 == 0 ? 1.0f : -1.0f);
            s.uvs.emplace_back(x / 29.0f, y / 19.0f);
        }
        // Triangles share no vertices: 200 of them use indices 0 to 599 once each.
        for (uint32_t i = 0; i + 2 < kVerticesPerMesh; i += 3)
            s.triangles.insert(s.triangles.end(), {i, i + 1, i + 2});
        for (int m = 0; m < kMeshCount; ++m)
        {
            const float angle = 0.07f * float(m);
            const Quaternionf rotation(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f));
            Matrix4x4f transform;
            // Places the meshes on a 10 by 10 grid, 4 units apart: m = 37 lands at (28, 0, 12).
            // The uneven scale is what makes normals need a different matrix from tangents.
            transform.SetTRS(Vector3f(float(m % 10) * 4.0f, 0.0f, float(m / 10) * 4.0f), rotation,
                             Vector3f(1.5f, 1.0f, 0.8f));
            s.transforms.push_back(transform);
        }
        return s;
    }();
    return source;
}

Mesh* NewCombineMesh()
{
    EnsureObjectModelInitialized();
    return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// Stride is in bytes, so the same sum reads an interleaved vertex stream or a packed array. The
// weights 1, 2 and 3 make swapped axes show: (1, 2, 3) adds 14, (3, 2, 1) adds 10.
double PositionChecksum(const float* positions, size_t stride, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const float* p = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(positions) + i * stride);
        sum += double(p[0]) + 2.0 * double(p[1]) + 3.0 * double(p[2]);
    }
    return sum;
}

void BM_MeshCombineMeshes(benchmark::State& state)
{
    const CombineSource& source = Source();
    std::vector<Mesh*> meshes;
    CombineInstances records;
    for (int m = 0; m < kMeshCount; ++m)
    {
        Mesh* mesh = NewCombineMesh();
        mesh->SetVertices(source.positions.data(), kVerticesPerMesh);
        mesh->SetNormals(source.normals.data(), kVerticesPerMesh);
        mesh->SetTangents(source.tangents.data(), kVerticesPerMesh);
        mesh->SetUVs(0, &source.uvs[0].x, 2, kVerticesPerMesh);
        mesh->SetIndices(source.triangles.data(), uint32_t(source.triangles.size()), 0, kPrimitiveTriangles, false);
        meshes.push_back(mesh);
        CombineInstance record;
        record.mesh = mesh;
        record.transform = source.transforms[size_t(m)];
        records.push_back(record);
    }
    Mesh* target = NewCombineMesh();
    for (auto _ : state)
    {
        // The target is reused, so runs after the first combine into a mesh that already holds a
        // result.
        target->CombineMeshes(records, true, true);
        benchmark::DoNotOptimize(target->GetVertexData().GetDataPtr());
    }
    const Mesh::Cursor positions = target->GetPositionStream();
    state.counters["vertices"] = double(target->GetVertexCount());
    state.counters["checksum"] =
        positions.pointer != nullptr
            ? PositionChecksum(reinterpret_cast<const float*>(positions.pointer), positions.stride, target->GetVertexCount())
            : 0.0;
    // The library may call this function several times while it settles on an iteration count, so
    // each call deletes the meshes it made.
    DeleteObjectImmediate(target);
    for (Mesh* mesh : meshes)
        DeleteObjectImmediate(mesh);
}
BENCHMARK(BM_MeshCombineMeshes)->Unit(benchmark::kMicrosecond);

void BM_GlmCombineAppendPeer(benchmark::State& state)
{
    const CombineSource& source = Source();
    std::vector<glm::mat4> matrices;
    for (const Matrix4x4f& m : source.transforms)
    {
        glm::mat4 g;
        // The raw copy relies on m_Data holding 16 floats in glm's column-major order.
        std::memcpy(&g, m.m_Data, sizeof(g));
        matrices.push_back(g);
    }
    const size_t total = size_t(kMeshCount) * kVerticesPerMesh;
    std::vector<glm::vec3> positions(total), normals(total);
    std::vector<glm::vec4> tangents(total);
    std::vector<glm::vec2> uvs(total);
    std::vector<uint16_t> indices;
    indices.reserve(size_t(kMeshCount) * source.triangles.size());
    for (auto _ : state)
    {
        // Clearing keeps the reserved capacity, so no run allocates.
        indices.clear();
        size_t at = 0;
        for (int m = 0; m < kMeshCount; ++m)
        {
            const glm::mat4& matrix = matrices[size_t(m)];
            const glm::mat3 linear(matrix);
            const glm::mat3 normalMatrix = glm::transpose(glm::inverse(linear));
            for (uint32_t v = 0; v < kVerticesPerMesh; ++v, ++at)
            {
                const Vector3f& p = source.positions[v];
                positions[at] = glm::vec3(matrix * glm::vec4(p.x, p.y, p.z, 1.0f));
                const Vector3f& n = source.normals[v];
                normals[at] = glm::normalize(normalMatrix * glm::vec3(n.x, n.y, n.z));
                const Vector4f& t = source.tangents[v];
                tangents[at] = glm::vec4(glm::normalize(linear * glm::vec3(t.x, t.y, t.z)), t.w);
                uvs[at] = glm::vec2(source.uvs[v].x, source.uvs[v].y);
            }
            // For m = 3 the base is 1800, so index 5 becomes 1805. The highest index is 59,999.
            const uint32_t base = uint32_t(m) * kVerticesPerMesh;
            for (uint32_t index : source.triangles)
                indices.push_back(uint16_t(index + base));
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["vertices"] = double(total);
    state.counters["checksum"] = PositionChecksum(&positions[0].x, sizeof(glm::vec3), total);
}
BENCHMARK(BM_GlmCombineAppendPeer)->Unit(benchmark::kMicrosecond);
} // namespace
