// The 2D engine's side of the world benchmarks (the peer's is PeerWorldBenchmarks.cpp, its own
// executable, so the two physics libraries never share a link). Case names match the peer's
// one for one; scripts/bench-physics2d.sh runs both and prints them side by side. The executable
// also prints the state hash of the fixed determinism scene after 500 steps, and with
// --print-state-hash prints only that.
#include "Benchmarks/Physics2D/World/WorldBenchmarkScenes.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

using namespace worldbench;

namespace
{
// Static bodies are left out whatever their awake flag says, so the pyramid's ground never shows
// up in the "awake" counter.
int CountAwake(const b2World& world)
{
    int awake = 0;
    for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        awake += b->IsAwake() && b->GetType() != b2_staticBody;
    return awake;
}

// The registration fixes the iteration count, so one run takes exactly kPyramidSteps steps from a
// freshly built scene, and the reported time averages the same stretch of falling and settling
// each run. Both counters are read after the last step and describe the final state, not an
// average.
void World_Pyramid(benchmark::State& state)
{
    const Scene scene = PyramidScene(static_cast<int>(state.range(0)));
    b2World world(b2Vec2(0.0f, scene.gravityY));
    BuildScene(world, scene);
    for (auto _ : state)
        world.Step(scene.dt, scene.velocityIterations, scene.positionIterations);
    state.counters["awake"] = static_cast<double>(CountAwake(world));
    state.counters["contacts"] = static_cast<double>(world.GetContactCount());
}

// Counts each pair the world asks about and refuses it, so no pair becomes a contact and the case
// measures pair finding alone.
class RefuseAll : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture*, b2Fixture*) override
    {
        ++pairs;
        return false;
    }
    int64_t pairs = 0;
};

void World_MovingBoxPairs(benchmark::State& state)
{
    MovingBoxes boxes = MakeMovingBoxes(static_cast<int>(state.range(0)));
    b2World world(b2Vec2(0, 0));
    RefuseAll filter;
    world.SetContactFilter(&filter);
    const b2PolygonShape box = BoxShape(boxes.halfSize, boxes.halfSize);
    std::vector<b2Body*> bodies;
    for (const Mover& m : boxes.movers)
    {
        b2Body* body = MakeBody(world, b2_dynamicBody, m.x, m.y);
        AddShape(body, box);
        bodies.push_back(body);
    }
    // The first search sees all boxes as new. Running it here keeps that one large search out of
    // the timed loop.
    world.GetContactManager().FindNewContacts();
    // Forgets the pairs of the initial placement, so "pairs/update" divides only pairs counted
    // during timed updates.
    filter.pairs = 0;
    for (auto _ : state)
    {
        boxes.Advance(1.0f / 60.0f);
        // bodies was filled in mover order, so index i names the same box in both lists.
        for (size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->SetTransform(b2Vec2(boxes.movers[i].x, boxes.movers[i].y), 0.0f);
        // Called directly instead of through Step, so no solving or integration is timed, only the
        // moves and the search.
        world.GetContactManager().FindNewContacts();
    }
    state.counters["pairs/update"] = static_cast<double>(filter.pairs) / static_cast<double>(state.iterations());
}

// Returning the fraction clips the ray at the reported fixture, so only nearer ones can still be
// reported: after a hit at 0.6, one at 0.8 is out of reach. The flag is never cleared, so every
// ray needs a new callback object.
class ClosestHit : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        hit = true;
        return fraction;
    }
    bool hit = false;
};

void World_RayCasts(benchmark::State& state)
{
    const RayCastScene scene = MakeRayCastScene(static_cast<int>(state.range(0)), 10000);
    b2World world(b2Vec2(0, 0));
    BuildScene(world, scene.scene);
    // One pass over every ray, untimed: the peer's executable prints the same count.
    int64_t passHits = 0;
    for (const Ray& ray : scene.rays)
    {
        ClosestHit callback;
        world.RayCast(&callback, b2Vec2(ray.x1, ray.y1), b2Vec2(ray.x2, ray.y2));
        passHits += callback.hit;
    }
    state.counters["hits of all rays"] = static_cast<double>(passHits);
    size_t next = 0;
    int64_t hits = 0;
    for (auto _ : state)
    {
        const Ray& ray = scene.rays[next];
        // Walks the rays in order and goes back to 0 after the last one. The hit rate therefore
        // weighs rays unevenly unless the iteration count is a multiple of the ray count: with
        // 10000 rays and 25000 iterations the first 5000 are cast three times and the rest twice.
        next = next + 1 == scene.rays.size() ? 0 : next + 1;
        ClosestHit callback;
        world.RayCast(&callback, b2Vec2(ray.x1, ray.y1), b2Vec2(ray.x2, ray.y2));
        hits += callback.hit;
    }
    state.counters["hit rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void World_BulletWalls(benchmark::State& state)
{
    const Scene scene = BulletWallsScene();
    b2World world(b2Vec2(0.0f, scene.gravityY));
    BuildScene(world, scene);
    int64_t impacts = 0;
    for (auto _ : state)
    {
        world.Step(scene.dt, scene.velocityIterations, scene.positionIterations);
        // The walk runs inside the timed loop, so its cost is part of the step time. It sees only
        // contacts still in the list when the step ends.
        for (const b2Contact* c = world.GetContactList(); c; c = c->GetNext())
            impacts += b2WorldTestAccess::ToiCount(c);
    }
    state.counters["impacts/step"] = static_cast<double>(impacts) / static_cast<double>(state.iterations());
}

// Builds its own world and uses only the scene's step settings, so the hash does not depend on
// benchmark arguments or on which cases run.
uint64_t DeterminismSceneHash()
{
    const Scene scene = DeterminismScene();
    b2World world(b2Vec2(0.0f, scene.gravityY));
    BuildScene(world, scene);
    for (int i = 0; i < kPyramidSteps; ++i)
        world.Step(scene.dt, scene.velocityIterations, scene.positionIterations);
    return StateHash(world);
}
} // namespace

BENCHMARK(World_Pyramid)->Arg(1000)->Arg(5000)->Iterations(kPyramidSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(World_MovingBoxPairs)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(World_RayCasts)->Arg(2000)->Unit(benchmark::kNanosecond);
BENCHMARK(World_BulletWalls)->Arg(100)->Iterations(kPyramidSteps)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    char hash[32];
    // Sixteen zero-padded digits keep the text the same length for every value (0xab prints as
    // 00000000000000ab), and with the terminator they fit the buffer.
    snprintf(hash, sizeof(hash), "%016" PRIx64, DeterminismSceneHash());
    // Looks for the flag before the benchmark library parses the arguments. The library does not
    // know it and would report it as unrecognized.
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--print-state-hash") == 0)
        {
            printf("%s\n", hash);
            return 0;
        }
    }
    printf("state hash after %d steps: %s\n", kPyramidSteps, hash);
    benchmark::AddCustomContext("state_hash", hash);
    // Initialize takes the flags it knows out of argv, so whatever is left after it is a mistake
    // and ends the run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
