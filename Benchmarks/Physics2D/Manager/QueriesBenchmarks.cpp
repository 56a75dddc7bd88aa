// 10,000 2D world queries through the component layer (Physics2DManager's RaycastAll,
// OverlapCircleAll and CircleCast over BoxCollider2D and CircleCollider2D game objects, with the
// filter and the sorts), beside the same 10,000 rays and query boxes through Chipmunk2D 7's space
// (cpSpaceSegmentQuery collecting every shape, cpSpaceBBQuery). Both scenes: 2,000 static
// colliders on a 50 x 40 grid of pitch 2, unit boxes and circles of radius 0.5 by turns; the rays
// start left of the grid at seeded heights and run 30 units at seeded angles; the circles have
// radius 1.5 at seeded points. Each run reports its hit total, so the two sides are seen to find
// the same work. Target: our RaycastAll at most 1.5 times the peer's segment query.
#include "Benchmarks/Physics2D/ChipmunkPeerLabel.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Objects/TimeManager.h"

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// Both scenes and the query ranges are derived from these two counts. With columns and rows 2
// units apart, collider centres run from x = 0 to 98 and y = 0 to 78, so a change here moves the
// colliders and the queries together.
constexpr int kColumns = 50;
constexpr int kRows = 40;
constexpr int kQueries = 10000;
constexpr float kRayLength = 30.0f;
constexpr float kCircleRadius = 1.5f;

// Entry i of origins and directions together make one ray; centres[i] is an unrelated point for
// the overlap queries. Each list holds kQueries entries, which the benchmark loops index without a
// check.
struct QuerySet
{
    std::vector<Vector2f> origins;
    std::vector<Vector2f> directions;
    std::vector<Vector2f> centres;
};

// A fixed linear congruential sequence, so both sides ask the same questions.
const QuerySet& Queries()
{
    static const QuerySet set = [] {
        QuerySet queries;
        uint32_t seed = 12345u;
        const auto next = [&seed] {
            // Unsigned arithmetic wraps modulo 2^32 by definition. The shift drops the low 8 bits,
            // the least random ones in such a sequence, and the 24 that remain fit a float
            // exactly, so the result is at least 0 and always below 1.
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        for (int i = 0; i < kQueries; ++i)
        {
            // The leftmost shapes reach x = -0.5, so every ray starts 3.5 units clear of the grid.
            // Each pass of this loop takes four numbers from the sequence; one more or one fewer
            // would change every query after it.
            queries.origins.push_back(Vector2f(-4.0f, next() * 2.0f * kRows));
            // Gives -0.6 to 0.6 radians, so every ray heads right into the grid. The direction has
            // unit length, which makes kRayLength a true distance: at angle 0 a ray ends at x =
            // 26, at 0.6 radians near x = 20.8.
            const float angle = (next() - 0.5f) * 1.2f;
            queries.directions.push_back(Vector2f(std::cos(angle), std::sin(angle)));
            queries.centres.push_back(Vector2f(next() * 2.0f * kColumns, next() * 2.0f * kRows));
        }
        return queries;
    }();
    return set;
}

// A checkerboard: (0, 0) is a box, (0, 1) and (1, 0) are circles, (1, 1) is a box again. Both
// scenes ask this one function, which keeps the same kind of shape at each grid point.
bool IsBox(int column, int row)
{
    return ((column + row) & 1) == 0;
}

// The static initialiser runs the body on the first call only, so later calls cost a check. The
// engine is initialised before any object is produced.
void StartEngine()
{
    static const bool started = [] {
        InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        Physics2DSettings* settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        settings->Reset();
        GetManagerContext().SetManager(kManagerPhysics2DSettings, settings);
        // An existing time manager is kept, unlike the physics settings above, which are set in
        // every case.
        if (GetTimeManager() == nullptr)
        {
            TimeManager* time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, time);
        }
        return true;
    }();
    (void)started;
}

// The 2,000 collider game objects, made once and kept for every component benchmark.
void BuildComponentScene()
{
    static const bool built = [] {
        StartEngine();
        for (int column = 0; column < kColumns; ++column)
            for (int row = 0; row < kRows; ++row)
            {
                GameObject* object = CreateGameObjectWithComponents("collider", "Transform", nullptr);
                // The transform is placed before the collider is added, so the collider is created
                // at its grid point and not moved there afterwards.
                static_cast<Transform*>(object->QueryComponentByType(Transform::s_TypeRecord))
                    ->SetPosition(Vector3f(2.0f * column, 2.0f * row, 0.0f));
                // No size is set, so the unit box and the 0.5 radius are the components' defaults.
                // The peer scene spells out the same sizes, and the two must stay equal for the
                // hit totals to be comparable.
                AddComponentsByName(*object, IsBox(column, row) ? "BoxCollider2D" : "CircleCollider2D", nullptr);
            }
        return true;
    }();
    (void)built;
}

// The mask has every bit set except bit 2, and the infinite limits leave the depth range open.
Physics2DQueryFilter AllLayers()
{
    return Physics2DQueryFilter(0xFFFFFFFBu, -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::infinity(), nullptr);
}

void Queries_ComponentRaycastAll(benchmark::State& state)
{
    // Comes before GetPhysics2DManager, whose result is dereferenced at once, because this call
    // starts the engine. It also stays outside the timed loop, so building the scene is not
    // measured.
    BuildComponentScene();
    const Physics2DManager& manager = *GetPhysics2DManager();
    const QuerySet& queries = Queries();
    const Physics2DQueryFilter filter = AllLayers();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    int64_t total = 0;
    for (auto _ : state)
    {
        // Starting again each iteration makes the counter the total of one pass of 10,000 queries,
        // whatever number of iterations the library chooses.
        total = 0;
        for (int i = 0; i < kQueries; ++i)
        {
            hits.clear();
            total += manager.Raycast(queries.origins[i], queries.directions[i], kRayLength, filter, false, hits);
        }
        benchmark::DoNotOptimize(hits.begin());
    }
    state.counters["hits"] = static_cast<double>(total);
}

void Queries_ComponentOverlapCircleAll(benchmark::State& state)
{
    BuildComponentScene();
    const Physics2DManager& manager = *GetPhysics2DManager();
    const QuerySet& queries = Queries();
    const Physics2DQueryFilter filter = AllLayers();
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    int64_t total = 0;
    for (auto _ : state)
    {
        total = 0;
        for (int i = 0; i < kQueries; ++i)
            total += manager.OverlapCircleAll(queries.centres[i], kCircleRadius, filter, colliders);
        benchmark::DoNotOptimize(colliders.begin());
    }
    state.counters["hits"] = static_cast<double>(total);
}

// Sweeps a circle of radius 0.25, not kCircleRadius, along the same rays as the ray cast. It has
// no peer row, so its hit total stands alone.
void Queries_ComponentCircleCast(benchmark::State& state)
{
    BuildComponentScene();
    const Physics2DManager& manager = *GetPhysics2DManager();
    const QuerySet& queries = Queries();
    const Physics2DQueryFilter filter = AllLayers();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    int64_t total = 0;
    for (auto _ : state)
    {
        total = 0;
        for (int i = 0; i < kQueries; ++i)
            total += manager.CircleCast(queries.origins[i], 0.25f, queries.directions[i], kRayLength, filter, hits);
        benchmark::DoNotOptimize(hits.begin());
    }
    state.counters["hits"] = static_cast<double>(total);
}

// ---- The peer

struct PeerScene
{
    // The scene owns the space and the shapes, and the destructor frees both, so it must not be
    // copied: a copy would free them a second time.
    cpSpace* space = nullptr;
    std::vector<cpShape*> shapes;

    PeerScene()
    {
        space = cpSpaceNew();
        cpBody* ground = cpSpaceGetStaticBody(space);
        for (int column = 0; column < kColumns; ++column)
            for (int row = 0; row < kRows; ++row)
            {
                const cpFloat x = 2.0 * column, y = 2.0 * row;
                // The static body stays at the origin, so these body coordinates are also world
                // coordinates. Adding a shape computes its bounds and indexes it, so queries work
                // without stepping the space.
                cpShape* shape = IsBox(column, row)
                                     ? cpBoxShapeNew2(ground, cpBBNew(x - 0.5, y - 0.5, x + 0.5, y + 0.5), 0.0)
                                     : cpCircleShapeNew(ground, 0.5, cpv(x, y));
                shapes.push_back(cpSpaceAddShape(space, shape));
            }
    }
    ~PeerScene()
    {
        // Freeing a space does not free its shapes, which is why they are listed. Each is removed
        // before it is freed, and the space goes last because the removals and the shapes' static
        // body need it.
        for (cpShape* shape : shapes)
        {
            cpSpaceRemoveShape(space, shape);
            cpShapeFree(shape);
        }
        cpSpaceFree(space);
    }
};

PeerScene& Peer()
{
    static PeerScene scene;
    return scene;
}

// Every shape along the segment is kept, as our list form keeps every collider.
struct PeerHits
{
    std::vector<cpSegmentQueryInfo> segments;
    std::vector<cpShape*> shapes;
};

// Chipmunk calls this once for each shape hit, with data being the PeerHits given to the query. It
// only appends, so the caller has to clear the list between queries.
void CollectSegment(cpShape* shape, cpVect point, cpVect normal, cpFloat alpha, void* data)
{
    static_cast<PeerHits*>(data)->segments.push_back(cpSegmentQueryInfo{shape, point, normal, alpha});
}

void CollectShape(cpShape* shape, void* data)
{
    static_cast<PeerHits*>(data)->shapes.push_back(shape);
}

void Queries_PeerSegmentQuery(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    PeerScene& scene = Peer();
    const QuerySet& queries = Queries();
    PeerHits hits;
    int64_t total = 0;
    for (auto _ : state)
    {
        total = 0;
        for (int i = 0; i < kQueries; ++i)
        {
            hits.segments.clear();
            const cpVect start = cpv(queries.origins[i].x, queries.origins[i].y);
            // The peer takes end points where ours takes a direction and a length. This conversion
            // runs inside the timed loop.
            const cpVect end = cpv(queries.origins[i].x + queries.directions[i].x * kRayLength,
                                   queries.origins[i].y + queries.directions[i].y * kRayLength);
            cpSpaceSegmentQuery(scene.space, start, end, 0.0, CP_SHAPE_FILTER_ALL, &CollectSegment, &hits);
            total += static_cast<int64_t>(hits.segments.size());
        }
        benchmark::DoNotOptimize(hits.segments.data());
    }
    state.counters["hits"] = static_cast<double>(total);
}

void Queries_PeerBBQuery(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    PeerScene& scene = Peer();
    const QuerySet& queries = Queries();
    PeerHits hits;
    int64_t total = 0;
    for (auto _ : state)
    {
        total = 0;
        for (int i = 0; i < kQueries; ++i)
        {
            hits.shapes.clear();
            const Vector2f& c = queries.centres[i];
            // The query box is the 3 x 3 square around the circle, tested against each shape's
            // bounding box, so corner shapes that the circle misses are counted. With the centre
            // at (1.5, 3.5), the circle shape at (0, 2) is 2.12 away, beyond 1.5 + 0.5, yet the
            // boxes overlap.
            cpSpaceBBQuery(scene.space, cpBBNewForCircle(cpv(c.x, c.y), kCircleRadius), CP_SHAPE_FILTER_ALL,
                           &CollectShape, &hits);
            total += static_cast<int64_t>(hits.shapes.size());
        }
        benchmark::DoNotOptimize(hits.shapes.data());
    }
    state.counters["hits"] = static_cast<double>(total);
}
} // namespace

// One iteration is a whole pass of 10,000 queries, so a reading of 1 ms means 100 ns a query.
BENCHMARK(Queries_ComponentRaycastAll)->Unit(benchmark::kMillisecond);
BENCHMARK(Queries_PeerSegmentQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(Queries_ComponentOverlapCircleAll)->Unit(benchmark::kMillisecond);
BENCHMARK(Queries_PeerBBQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(Queries_ComponentCircleCast)->Unit(benchmark::kMillisecond);
