// Chipmunk2D 7's side of the world benchmarks, through its public API only and in its own
// executable. The same scenes as OursWorldBenchmarks.cpp: same bodies, shapes, densities,
// frictions, restitutions, dt 1/60 and 8 iterations (Chipmunk has one iteration count; it has no
// separate position pass), sleeping after 0.5 s of rest and a 0.005 collision slop like ours.
// Chipmunk has no continuous collision: its bullet figure counts the discrete wall hits.
#include "Benchmarks/Physics2D/ChipmunkPeerLabel.h"
#include "Benchmarks/Physics2D/World/PeerWorldSpace.h"
#include "Benchmarks/Physics2D/World/WorldBenchmarkScenes.h"

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <vector>

using namespace worldbench;

namespace
{
void World_Pyramid(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    const Scene scene = PyramidScene(static_cast<int>(state.range(0)));
    PeerSpace space(scene);
    space.AddScene(scene);
    for (auto _ : state)
        cpSpaceStep(space.Get(), scene.dt);
}

void World_MovingBoxPairs(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    MovingBoxes boxes = MakeMovingBoxes(static_cast<int>(state.range(0)));
    Scene empty;
    empty.gravityY = 0.0f;
    PeerSpace space(empty);
    // One group for every shape: each pair is dropped right after the broad phase.
    const cpShapeFilter filter = cpShapeFilterNew(1, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES);
    const cpFloat size = 2.0 * boxes.halfSize;
    std::vector<cpBody*> bodies;
    for (const Mover& m : boxes.movers)
    {
        cpBody* body = space.AddBody(cpBodyNew(1.0, cpMomentForBox(1.0, size, size)));
        cpBodySetPosition(body, cpv(m.x, m.y));
        cpShape* shape = space.AddShape(cpBoxShapeNew(body, size, size, 0.0));
        cpShapeSetFilter(shape, filter);
        bodies.push_back(body);
    }
    cpSpaceStep(space.Get(), 1.0 / 60.0);
    for (auto _ : state)
    {
        boxes.Advance(1.0f / 60.0f);
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            cpBodySetPosition(bodies[i], cpv(boxes.movers[i].x, boxes.movers[i].y));
            cpBodySetVelocity(bodies[i], cpvzero);
        }
        cpSpaceStep(space.Get(), 1.0 / 60.0);
    }
}

void World_RayCasts(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    const RayCastScene scene = MakeRayCastScene(static_cast<int>(state.range(0)), 10000);
    Scene empty;
    PeerSpace space(empty);
    space.AddScene(scene.scene);
    // One pass over every ray, untimed: ours prints the same count.
    int64_t passHits = 0;
    for (const Ray& ray : scene.rays)
    {
        cpSegmentQueryInfo info;
        passHits += cpSpaceSegmentQueryFirst(space.Get(), cpv(ray.x1, ray.y1), cpv(ray.x2, ray.y2), 0,
                                             CP_SHAPE_FILTER_ALL, &info) != nullptr;
    }
    state.counters["hits of all rays"] = static_cast<double>(passHits);
    size_t next = 0;
    int64_t hits = 0;
    for (auto _ : state)
    {
        const Ray& ray = scene.rays[next];
        next = next + 1 == scene.rays.size() ? 0 : next + 1;
        cpSegmentQueryInfo info;
        hits += cpSpaceSegmentQueryFirst(space.Get(), cpv(ray.x1, ray.y1), cpv(ray.x2, ray.y2), 0,
                                         CP_SHAPE_FILTER_ALL, &info) != nullptr;
    }
    state.counters["hit rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void World_BulletWalls(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    const Scene scene = BulletWallsScene();
    PeerSpace space(scene);
    space.AddScene(scene);
    int64_t hits = 0;
    cpCollisionHandler* handler = cpSpaceAddDefaultCollisionHandler(space.Get());
    handler->userData = &hits;
    handler->beginFunc = [](cpArbiter*, cpSpace*, cpDataPointer data) -> cpBool
    {
        ++*static_cast<int64_t*>(data);
        return cpTrue;
    };
    for (auto _ : state)
        cpSpaceStep(space.Get(), scene.dt);
    state.counters["impacts/step"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
} // namespace

BENCHMARK(World_Pyramid)->Arg(1000)->Arg(5000)->Iterations(kPyramidSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(World_MovingBoxPairs)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(World_RayCasts)->Arg(2000)->Unit(benchmark::kNanosecond);
BENCHMARK(World_BulletWalls)->Arg(100)->Iterations(kPyramidSteps)->Unit(benchmark::kMicrosecond);
