// Mesh shape placement in triangle mode (the table walked from its largest triangle) beside a
// plain loop that picks the same triangles from a prefix-sum array by binary search and
// places them with the same draws and weights, on grids of 1,000 and 100,000 triangles with
// jittered corners (figure to reach: within 1.5 times the plain loop at 1,000). One process. Each
// labels itself with a hash of the positions and colours it placed, so the run shows both picked
// the same triangles with the same weights.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ShapeModule.h"
#include "Runtime/Player/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Places the same particles on the same jittered grid twice, once through ShapeModule and once
// through a hand-written search over the module's own triangle table. MeshShapeBenchScene builds
// the grid, uploads it to a mesh and prepares the shape's cached data, after which the table can
// be read. Each iteration reseeds, places, then hashes and resets the particles with the timer
// paused. Equal labels depend on both sides using the same seed, the same draw order and the same
// starting particles.
constexpr size_t kMeshShapeParticles = 10000;

// A w x h grid of quads (two triangles each) with corners moved by up to a third of a cell.
struct MeshShapeGrid
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    MeshShapeGrid(int w, int h)
    {
        uint32_t state = 12345;
        auto jitter = [&state] {
            // The state starts from a constant, so both benchmarks get the same grid for the same
            // size. The offset lies within 0.33 of a cell either way.
            state = state * 1664525u + 1013904223u;
            return (float(state >> 8) / 16777216.0f - 0.5f) * 0.66f;
        };
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x <= w; ++x)
            {
                positions.push_back(Vector3f(float(x) + jitter(), float(y) + jitter(), 0.0f));
                normals.push_back(Vector3f(0.0f, 0.0f, 1.0f));
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Corners go a, b along the row and d, c along the next, and both triangles share
                // the diagonal a-c. Indices are 16 bits wide, so (w + 1) * (h + 1) must not exceed
                // 65536; the 224 x 224 grid has 50625 vertices.
                const uint16_t a = uint16_t(y * (w + 1) + x), b = uint16_t(a + 1), d = uint16_t(a + w + 1), c = uint16_t(d + 1);
                indices.insert(indices.end(), {a, b, c, a, c, d});
            }
    }
};

struct MeshShapeBenchScene
{
    Mesh* mesh = nullptr;
    ShapeModule shape;
    ParticleSystemParticles particles;
    ParticleSystemMainSettings main;
    ParticleSystemState state;
    Matrix4x4f identity;
    MeshShapeGrid grid;

    MeshShapeBenchScene(int w, int h) : grid(w, h)
    {
        // A function-local static starts the engine once, before the first mesh is produced,
        // however many scenes are built.
        static const bool started = InitializeEngine();
        (void)started;
        identity.SetIdentity();
        mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->SetVertices(grid.positions.data(), uint32_t(grid.positions.size()));
        mesh->SetNormals(grid.normals.data(), uint32_t(grid.normals.size()));
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(grid.indices.data(), uint32_t(grid.indices.size()), 0, kPrimitiveTriangles, true);
        shape.type = kShapeMesh;
        shape.mesh = mesh;
        shape.placementMode = 2;
        // The order matters: the shape needs its mesh and mode before the cache is updated, and
        // the cache before the mesh data is acquired. The benchmarks read the triangle table only
        // after this.
        shape.UpdateMeshCache();
        shape.AcquireMeshData(identity);
        particles.Reserve(kMeshShapeParticles + 32);
        particles.Resize(kMeshShapeParticles);
        Reset();
    }
    ~MeshShapeBenchScene()
    {
        // Teardown runs in reverse: give back the mesh data, detach the mesh, refresh the cache,
        // and only then delete the mesh, so that the shape does not keep referring to a deleted
        // object.
        shape.ReleaseMeshData();
        shape.mesh = PPtr<Mesh>();
        shape.UpdateMeshCache();
        DeleteObjectImmediate(mesh);
    }
    // FNV-1a over the placed positions and colours.
    uint64_t Hash() const
    {
        uint64_t hash = 1469598103934665603ull;
        const auto mix = [&hash](const void* bytes, size_t size) {
            for (size_t i = 0; i < size; ++i)
                hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 1099511628211ull;
        };
        // Velocities are left out, so a difference in the emitted directions alone would not show
        // in the label.
        for (size_t i = 0; i < kMeshShapeParticles; ++i)
        {
            for (int c = 0; c < 3; ++c)
                mix(&particles.position[c][i], sizeof(float));
            mix(&particles.color[i], sizeof(uint32_t));
        }
        return hash;
    }
    void Reset()
    {
        // Runs to the capacity rather than the particle count, so spare slots past the last
        // particle also hold known values. Zero positions suit the plain loop, which adds to them;
        // the unit z velocity supplies a speed of 1, and white leaves the triangle colour
        // unchanged when multiplied.
        for (size_t i = 0; i < particles.array_capacity(); ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                particles.position[c][i] = 0.0f;
                particles.velocity[c][i] = c == 2 ? 1.0f : 0.0f;
            }
            particles.color[i] = 0xFFFFFFFFu;
        }
    }
};

void HashLabel(benchmark::State& benchState, uint64_t hash)
{
    char text[48];
    std::snprintf(text, sizeof(text), "hash %016" PRIx64, hash);
    benchState.SetLabel(text);
}

void BM_MeshShapePlaceTriangles(benchmark::State& benchState)
{
    const int w = int(benchState.range(0)), h = int(benchState.range(1));
    MeshShapeBenchScene scene(w, h);
    uint64_t hash = 0;
    for (auto _ : benchState)
    {
        // Reseeding in each iteration repeats the same draws, so the hash of the last iteration
        // stands for any of them. The plain loop uses the same 7.
        scene.shape.ResetSeed(7);
        scene.shape.PlaceParticles(scene.main, scene.state, scene.particles, scene.identity, 0, false);
        benchmark::ClobberMemory();
        benchState.PauseTiming();
        // The hash has to be taken before Reset wipes the result.
        hash = scene.Hash();
        scene.Reset();
        benchState.ResumeTiming();
    }
    HashLabel(benchState, hash);
    benchState.counters["triangles"] = double(scene.shape.GetTriangleTable().size());
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kMeshShapeParticles));
}
// The sizes give 20 * 25 * 2 = 1000 and 224 * 224 * 2 = 100352 triangles.
BENCHMARK(BM_MeshShapePlaceTriangles)->Args({20, 25})->Args({224, 224})->Unit(benchmark::kMicrosecond);

inline uint32_t MeshShapeByteProduct(uint32_t x, uint32_t y)
{
    // Rounded x * y / 255 without a division. For 255 and 200, g is 51128, and (51128 + 199) >> 8
    // gives 200, so 255 acts as exactly one.
    const uint32_t g = x * y + 128u;
    return (g + (g >> 8)) >> 8;
}

// The same triangles (same order and areas as the table), found in a prefix sum by binary search
// (std::lower_bound: the first sum at least the target, as the walk takes it), with the same draws:
// target, then the two triangle weights.
void BM_MeshShapePrefixSumBinarySearch(benchmark::State& benchState)
{
    const int w = int(benchState.range(0)), h = int(benchState.range(1));
    MeshShapeBenchScene scene(w, h);
    const dynamic_array<MeshShapeTriangle>& table = scene.shape.GetTriangleTable();
    std::vector<float> prefix(table.size());
    float sum = 0.0f;
    for (size_t i = 0; i < table.size(); ++i)
        prefix[i] = sum += table[i].area;
    // The target is scaled by the shape's total, not by the sum accumulated here; the two may
    // round differently, which is why the search result is clamped to the last triangle below.
    const float total = scene.shape.GetTotalTriangleArea();
    const Vector3f* positions = scene.grid.positions.data();
    const Vector3f* normals = scene.grid.normals.data();
    ParticleSystemParticles& particles = scene.particles;
    ParticleRandom random;
    uint64_t hash = 0;
    for (auto _ : benchState)
    {
        const uint32_t seeds[4] = {7, 0, 0, 0};
        random.SetSeed(seeds);
        // Steps in whole groups of four, so the particle count must stay a multiple of 4.
        for (size_t group = 0; group < kMeshShapeParticles; group += 4)
        {
            alignas(16) float u[4], a[4], b[4];
            _mm_store_ps(u, random.NextFloat4());
            _mm_store_ps(a, random.NextFloat4());
            _mm_store_ps(b, random.NextFloat4());
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = group + size_t(lane);
                // With areas 3, 2 and 1 the sums are 3, 5 and 6. A draw of 0.25 gives target 4.5
                // and triangle 1; a draw of 0.5 gives exactly 3 and triangle 0, since an equal sum
                // is accepted.
                const float target = (1.0f - u[lane]) * total;
                size_t t = size_t(std::lower_bound(prefix.begin(), prefix.end(), target) - prefix.begin());
                t = std::min(t, prefix.size() - 1);
                float x = a[lane], y = b[lane];
                // Folds the outer half of the unit square back into the triangle so that no weight
                // is negative: 0.8 and 0.5 become 0.2 and 0.5, leaving 0.3 for the third corner.
                if (x + y > 1.0f)
                    x = 1.0f - x, y = 1.0f - y;
                const float weights[3] = {x, y, 1.0f - x - y};
                Vector3f P(0, 0, 0), N(0, 0, 0);
                for (int k = 0; k < 3; ++k)
                {
                    P += positions[table[t].index[k]] * weights[k];
                    N += normals[table[t].index[k]] * weights[k];
                }
                const float length = std::sqrt(N.x * N.x + N.y * N.y + N.z * N.z);
                // A vanishing blended normal falls back to +x instead of being divided by zero. On
                // this grid the normals all point along +z, so the blend keeps a length close to
                // 1.
                const Vector3f d = length * length > 1e-5f ? N / length : Vector3f(1, 0, 0);
                // Placement replaces the direction but keeps the speed, so the old velocity has to
                // be measured before it is overwritten.
                const float speed = std::sqrt(particles.velocity[0][i] * particles.velocity[0][i] +
                                              particles.velocity[1][i] * particles.velocity[1][i] +
                                              particles.velocity[2][i] * particles.velocity[2][i]);
                for (int c = 0; c < 3; ++c)
                {
                    particles.position[c][i] += P[c];
                    particles.velocity[c][i] = d[c] * speed;
                }
                uint8_t bytes[4];
                std::memcpy(bytes, &particles.color[i], 4);
                // Colour channels are multiplied byte by byte in memory order, which needs the
                // table's colour to use the same order as the particle colour.
                for (int c = 0; c < 4; ++c)
                    bytes[c] = uint8_t(MeshShapeByteProduct(bytes[c], table[t].colour[c]));
                std::memcpy(&particles.color[i], bytes, 4);
            }
        }
        benchmark::ClobberMemory();
        benchState.PauseTiming();
        hash = scene.Hash();
        scene.Reset();
        benchState.ResumeTiming();
    }
    HashLabel(benchState, hash);
    benchState.SetItemsProcessed(int64_t(benchState.iterations()) * int64_t(kMeshShapeParticles));
}
BENCHMARK(BM_MeshShapePrefixSumBinarySearch)->Args({20, 25})->Args({224, 224})->Unit(benchmark::kMicrosecond);
} // namespace
