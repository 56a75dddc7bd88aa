// Reading a 65,535-vertex mesh record (position, normal, colour, uv) through the stream reader,
// beside memcpy of the same bytes into a std::vector; and recalculating the normals of a
// 256 x 256-vertex grid, beside the same area-weighted sum written with glm 0.9.9.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Meshes/StoredMeshTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Registered before any benchmark brings the object model up.
const bool kMeshBenchClassesListed = (AddClassListRegistrar(&RegisterMeshClasses), true);

// The caller owns the mesh and must end it with DeleteObjectImmediate. The object model is asked
// for on every call, so a benchmark can be run alone or in any order.
Mesh* NewBenchMesh()
{
    EnsureObjectModelInitialized();
    return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// Builds the mesh, writes it out as a record and deletes it again, so only the bytes outlive the
// call. Both record benchmarks use it and therefore handle equal input.
std::vector<uint8_t> LargeMeshRecord()
{
    Mesh* mesh = NewBenchMesh();
    constexpr uint32_t kCount = 65535;
    std::vector<Vector3f> positions(kCount), normals(kCount, Vector3f(0, 1, 0));
    std::vector<Vector2f> uvs(kCount);
    std::vector<ColorRGBA32> colors(kCount, ColorRGBA32(1, 2, 3, 4));
    for (uint32_t i = 0; i < kCount; ++i)
    {
        // Vertices fill rows of 256: vertex 1000 lands at x = 232, y = 3. The last row is one
        // vertex short, as 65,535 is one less than 256 * 256.
        positions[i] = Vector3f(float(i % 256), float(i / 256), 0);
        uvs[i] = Vector2f(float(i % 256) / 255.0f, float(i / 256) / 255.0f);
    }
    mesh->SetVertices(positions.data(), kCount);
    mesh->SetNormals(normals.data(), kCount);
    mesh->SetColors32(colors.data(), kCount);
    mesh->SetUVs(0, &uvs[0].x, 2, kCount);
    std::vector<uint32_t> triangles;
    // No vertex is shared: 65,535 / 3 = 21,845 triangles use each vertex exactly once, and the i +
    // 2 bound keeps the last index within the mesh.
    for (uint32_t i = 0; i + 2 < kCount; i += 3)
        triangles.insert(triangles.end(), {i, i + 1, i + 2});
    mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, false);
    std::vector<uint8_t> record = WriteMeshRecord(*mesh);
    DeleteObjectImmediate(mesh);
    return record;
}

void BM_MeshRecordStreamRead(benchmark::State& state)
{
    const std::vector<uint8_t> record = LargeMeshRecord();
    // The record is copied into the array type that ReadObjectFromBuffer is given, once and
    // outside the timing.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(record.data(), record.data() + record.size());
    Mesh* mesh = NewBenchMesh();
    for (auto _ : state)
    {
        // The same mesh is read into on every pass, so from the second pass on the read replaces
        // vertices that are already there.
        ReadObjectFromBuffer(*mesh, buffer, kReadWriteFromSerializedFile);
        benchmark::DoNotOptimize(mesh->GetVertexData().GetDataPtr());
    }
    // Counts the whole record, indices included, and the memcpy peer counts the same bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(record.size()));
    DeleteObjectImmediate(mesh);
}
BENCHMARK(BM_MeshRecordStreamRead);

void BM_MeshRecordMemcpyPeer(benchmark::State& state)
{
    const std::vector<uint8_t> record = LargeMeshRecord();
    for (auto _ : state)
    {
        // A new vector on each pass puts the allocation, the zero fill and the release into the
        // measured time along with the copy.
        std::vector<uint8_t> copy(record.size());
        std::memcpy(copy.data(), record.data(), record.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(record.size()));
}
BENCHMARK(BM_MeshRecordMemcpyPeer);

// 256 per side gives 65,536 vertices and 255 * 255 * 2 = 130,050 triangles.
constexpr uint32_t kGridSide = 256;

// Both normals benchmarks take their grid from here, so they sum over the same triangles. Whatever
// the two vectors held before is replaced.
void GridGeometry(std::vector<Vector3f>& positions, std::vector<uint32_t>& triangles)
{
    positions.resize(kGridSide * kGridSide);
    for (uint32_t y = 0; y < kGridSide; ++y)
        for (uint32_t x = 0; x < kGridSide; ++x)
            positions[y * kGridSide + x] = Vector3f(float(x), std::sin(float(x) * 0.1f) * std::cos(float(y) * 0.1f), float(y));
    triangles.clear();
    // Stopping one short of the side in both directions keeps the neighbours to the right and in
    // the next row inside the grid.
    for (uint32_t y = 0; y + 1 < kGridSide; ++y)
        for (uint32_t x = 0; x + 1 < kGridSide; ++x)
        {
            // The first cell has a = 0, b = 1, d = 256 and c = 257. Both triangles, a-d-c and
            // a-c-b, wind the same way, so on flat ground their cross products point to +y and add
            // up instead of cancelling.
            const uint32_t a = y * kGridSide + x, b = a + 1, d = a + kGridSide, c = d + 1;
            triangles.insert(triangles.end(), {a, d, c, a, c, b});
        }
}

void BM_MeshRecalculateNormalsGrid(benchmark::State& state)
{
    std::vector<Vector3f> positions;
    std::vector<uint32_t> triangles;
    GridGeometry(positions, triangles);
    Mesh* mesh = NewBenchMesh();
    // 65,536 vertices: one past what scripts may set, so laid out directly.
    mesh->ResizeVertices(uint32_t(positions.size()), 1u << kShaderChannelVertex, 0, kDefaultVertexChannelFormats,
                         kSingleStreamLayout);
    // Taken after ResizeVertices, so the pointers and strides read through it belong to the new
    // layout.
    VertexData& data = mesh->GetVertexData();
    // Steps by the channel's own stride, so the copy does not depend on positions being tightly
    // packed.
    for (size_t v = 0; v < positions.size(); ++v)
        std::memcpy(data.GetChannelDataPtr(kShaderChannelVertex) + v * data.GetChannelStride(kShaderChannelVertex),
                    &positions[v], sizeof(Vector3f));
    mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, false);
    for (auto _ : state)
    {
        mesh->RecalculateNormals();
        benchmark::DoNotOptimize(mesh->GetVertexData().GetDataPtr());
    }
    DeleteObjectImmediate(mesh);
}
BENCHMARK(BM_MeshRecalculateNormalsGrid)->Unit(benchmark::kMillisecond);

void BM_GlmAreaWeightedNormalsPeer(benchmark::State& state)
{
    std::vector<Vector3f> source;
    std::vector<uint32_t> triangles;
    GridGeometry(source, triangles);
    // Converted to glm's type before the loop, so the conversion is not timed.
    std::vector<glm::vec3> positions(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        positions[i] = glm::vec3(source[i].x, source[i].y, source[i].z);
    std::vector<glm::vec3> normals(positions.size());
    for (auto _ : state)
    {
        // The same steps: gather the triangles, sum the unnormalised face vectors, normalise.
        std::vector<uint32_t> gathered(triangles);
        // The faces are added with +=, so sums left from the previous pass have to be cleared
        // first.
        std::fill(normals.begin(), normals.end(), glm::vec3(0.0f));
        for (size_t t = 0; t + 2 < gathered.size(); t += 3)
        {
            const uint32_t a = gathered[t], b = gathered[t + 1], c = gathered[t + 2];
            // The cross product is twice the triangle's area long, so leaving it unnormalised is
            // what weights the sum: a triangle with legs 2 and 2 adds a vector of length 4, one
            // with legs 1 and 1 a vector of length 1.
            const glm::vec3 face = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
            normals[a] += face;
            normals[b] += face;
            normals[c] += face;
        }
        for (glm::vec3& n : normals)
        {
            const float length = glm::length(n);
            // A vertex whose faces cancel or have no area keeps a zero normal, where dividing by
            // the length would give NaN.
            n = length > 0.0f ? n / length : glm::vec3(0.0f);
        }
        benchmark::DoNotOptimize(normals.data());
    }
}
BENCHMARK(BM_GlmAreaWeightedNormalsPeer)->Unit(benchmark::kMillisecond);
} // namespace
