// Collision mesh cooking through the kit layer beside its peers, on the same data in the same run:
// - the convex cooker on 10000 points of a sphere (the hull, our reduction to 256 vertices, the
//   cooked bytes) beside qhull's qh_new_qhull on the same points (libqhull-dev, the figure to reach
//   is 2 times it) and beside btConvexHullComputer alone (the hull the cooker starts from);
// - the triangle cooker on a grid of 100000 triangles (the cooked bytes read back into a mesh, its
//   BVH built) beside btBvhTriangleMeshShape built directly over the same arrays (the figure to reach
//   is 1.3 times it).
// Each benchmark labels itself with what it made (hull vertices, BVH nodes), so the run also shows
// that both sides computed the same kind of result.
#include "Runtime/Physics/Kit/PxKitEngineTestSupport.h"

#include <LinearMath/btConvexHullComputer.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

extern "C"
{
#include <libqhull_r/qhull_ra.h>
}

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kHullPoints = 10000;
constexpr int kGridSide = 224; // 2 x 224² = 100352 triangles

// Walks a spiral from near y = 1 to near y = -1, turning by the golden angle (about 2.4 radians)
// per point, which spreads the points almost evenly. Nothing is random, so the convex benchmarks
// all get the same points.
std::vector<PxVec3> SpherePoints()
{
    std::vector<PxVec3> points;
    const double golden = 3.14159265358979 * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < kHullPoints; ++i)
    {
        // The added half puts each point in the middle of its slab, so neither pole is hit: i = 0
        // gives y = 0.9999 and r of about 0.0141, and the value under the root stays positive.
        const double y = 1.0 - 2.0 * (i + 0.5) / kHullPoints;
        const double r = std::sqrt(1.0 - y * y);
        points.emplace_back(float(r * std::cos(golden * i)), float(y), float(r * std::sin(golden * i)));
    }
    return points;
}

struct Grid
{
    std::vector<PxVec3> vertices;
    std::vector<PxU32> indices;
};

Grid GridMesh()
{
    Grid grid;
    // Both bounds are inclusive, since 224 cells per side need 225 vertices, 50625 in all. x runs
    // fastest, which the index arithmetic below relies on.
    for (int z = 0; z <= kGridSide; ++z)
        for (int x = 0; x <= kGridSide; ++x)
            grid.vertices.emplace_back(float(x), 0.1f * std::sin(0.3f * x) * std::cos(0.2f * z), float(z));
    for (int z = 0; z < kGridSide; ++z)
        for (int x = 0; x < kGridSide; ++x)
        {
            // For the first cell a = 0, b = 1, c = 225 and d = 226, giving triangles (0, 225, 1)
            // and (1, 225, 226). They share the edge b-c and wind the same way, with normals
            // towards +y.
            const PxU32 a = PxU32(z * (kGridSide + 1) + x), b = a + 1, c = a + kGridSide + 1, d = c + 1;
            grid.indices.insert(grid.indices.end(), {a, c, b, b, c, d});
        }
    return grid;
}

// Memory buffer that takes the cooker's output and then feeds mesh creation. Writes append at the
// end whatever the position is, so a freshly cooked stream is read from its first byte without a
// seek.
class ByteStream : public PxOutputStream, public PxInputData
{
public:
    PxU32 write(const void* source, PxU32 count) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    PxU32 read(void* destination, PxU32 count) override
    {
        // A request past the end is cut to what is left, and the shorter count is returned. The
        // subtraction can't wrap, because read and seek both keep position at or below the size
        // and writing only grows the buffer.
        const PxU32 n = std::min<PxU32>(count, PxU32(bytes.size()) - position);
        std::memcpy(destination, bytes.data() + position, n);
        position += n;
        return n;
    }
    PxU32 getLength() const override { return PxU32(bytes.size()); }
    void seek(PxU32 offset) override { position = std::min<PxU32>(offset, getLength()); }
    PxU32 tell() const override { return position; }
    std::vector<uint8_t> bytes;
    PxU32 position = 0;
};

// The kit's foundation, physics object and cooking object for one benchmark.
struct Kit
{
    Kit()
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    }
    // The foundation was created first and passed to the other two, so it goes last. The allocator
    // and error callback are members, destroyed only after this body has run, so they outlast all
    // three.
    ~Kit()
    {
        cooking->release();
        physics->release();
        foundation->release();
    }
    KitEngineAllocator allocator;
    KitRecordingErrorCallback errors;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxCooking* cooking = nullptr;
};

void ConvexCooking_Kit(benchmark::State& state)
{
    const std::vector<PxVec3> points = SpherePoints();
    Kit kit;
    PxConvexMeshDesc desc;
    desc.points.data = points.data();
    desc.points.stride = 12;
    desc.points.count = kHullPoints;
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    PxU32 vertices = 0;
    for (auto _ : state)
    {
        // A new stream each round: a reused one would append the next mesh behind the old bytes,
        // with the position still where the last read left it.
        ByteStream stream;
        if (!kit.cooking->cookConvexMesh(desc, stream))
        {
            state.SkipWithError("the cooker refused the sphere");
            return;
        }
        PxConvexMesh* mesh = kit.physics->createConvexMesh(stream);
        vertices = mesh->getNbVertices();
        mesh->release();
    }
    state.SetLabel("hull vertices " + std::to_string(vertices));
}
BENCHMARK(ConvexCooking_Kit)->Unit(benchmark::kMillisecond);

void ConvexCooking_Qhull(benchmark::State& state)
{
    const std::vector<PxVec3> points = SpherePoints();
    std::vector<coordT> coordinates;
    for (const PxVec3& p : points)
        coordinates.insert(coordinates.end(), {coordT(p.x), coordT(p.y), coordT(p.z)});
    int vertices = 0;
    for (auto _ : state)
    {
        qhT context;
        qhT* qh = &context;
        qh_zero(qh, stderr);
        char command[] = "qhull Qt";
        // False tells qhull that it doesn't own the coordinates, so it won't free the vector's
        // memory and the same array serves each round.
        const int failed = qh_new_qhull(qh, 3, kHullPoints, coordinates.data(), False, command, nullptr, stderr);
        if (failed == 0)
            vertices = qh->num_vertices;
        // Cleanup comes before the failure check so that a failed run frees its memory too. The
        // vertex count is read earlier because this call discards the hull.
        qh_freeqhull(qh, !qh_ALL);
        int curlong = 0, totlong = 0;
        qh_memfreeshort(qh, &curlong, &totlong);
        if (failed != 0)
        {
            state.SkipWithError("qhull failed");
            return;
        }
    }
    state.SetLabel("hull vertices " + std::to_string(vertices));
}
BENCHMARK(ConvexCooking_Qhull)->Unit(benchmark::kMillisecond);

void ConvexCooking_BulletHullComputer(benchmark::State& state)
{
    const std::vector<PxVec3> points = SpherePoints();
    int vertices = 0;
    for (auto _ : state)
    {
        btConvexHullComputer hull;
        // The stride of 12 bytes steps over one PxVec3 of three floats; the two zeros are the
        // shrink amounts, so the hull isn't pulled inwards.
        hull.compute(&points[0].x, 12, kHullPoints, 0.0f, 0.0f);
        vertices = hull.vertices.size();
        benchmark::DoNotOptimize(hull.faces.size());
    }
    state.SetLabel("hull vertices " + std::to_string(vertices));
}
BENCHMARK(ConvexCooking_BulletHullComputer)->Unit(benchmark::kMillisecond);

void TriangleCooking_Kit(benchmark::State& state)
{
    const Grid grid = GridMesh();
    Kit kit;
    PxTriangleMeshDesc desc;
    desc.points.data = grid.vertices.data();
    desc.points.stride = 12;
    desc.points.count = PxU32(grid.vertices.size());
    desc.triangles.data = grid.indices.data();
    desc.triangles.stride = 12;
    desc.triangles.count = PxU32(grid.indices.size() / 3);
    PxU32 triangles = 0;
    for (auto _ : state)
    {
        ByteStream stream;
        if (!kit.cooking->cookTriangleMesh(desc, stream))
        {
            state.SkipWithError("the cooker refused the grid");
            return;
        }
        PxTriangleMesh* mesh = kit.physics->createTriangleMesh(stream);
        triangles = mesh->getNbTriangles();
        mesh->release();
    }
    state.SetLabel("triangles " + std::to_string(triangles));
}
BENCHMARK(TriangleCooking_Kit)->Unit(benchmark::kMillisecond);

void TriangleCooking_BulletBvhDirect(benchmark::State& state)
{
    const Grid grid = GridMesh();
    int triangles = 0;
    for (auto _ : state)
    {
        btIndexedMesh part;
        part.m_numTriangles = int(grid.indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(grid.indices.data());
        part.m_triangleIndexStride = 12;
        part.m_numVertices = int(grid.vertices.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(grid.vertices.data());
        part.m_vertexStride = 12;
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        btTriangleIndexVertexArray array;
        array.addIndexedMesh(part, PHY_INTEGER);
        // The shape keeps a pointer to array, and array points into the grid's vectors, so shape
        // is declared last and destroyed first. The two flags ask for quantized boxes and for the
        // BVH to be built right here in the constructor.
        btBvhTriangleMeshShape shape(&array, true, true);
        triangles = part.m_numTriangles;
        benchmark::DoNotOptimize(shape.getOptimizedBvh());
    }
    state.SetLabel("triangles " + std::to_string(triangles));
}
BENCHMARK(TriangleCooking_BulletBvhDirect)->Unit(benchmark::kMillisecond);
} // namespace
