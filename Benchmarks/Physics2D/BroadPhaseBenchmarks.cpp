// Pair finding for a field of moving boxes: the 2D engine's world beside Chipmunk2D 7's space.
// Both sides hold the same boxes on dynamic bodies and move every box by its own velocity each
// update, wrapping at the field's edge; both refuse every pair after the broad phase (our contact
// filter, the peer's shared shape group), so an update measures moving the boxes' bounds and
// finding their candidate pairs, with no narrow phase and no solver work. Ours moves the bodies
// with SetTransform and runs the contact manager's pair update; the peer sets the positions and
// steps its space, which re-indexes its shapes and queries its tree.
#include "Benchmarks/Physics2D/ChipmunkPeerLabel.h"
#include "Benchmarks/Physics2D/World/WorldBenchmarkScenes.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr float kDt = 1.0f / 60.0f;

// The world benchmarks' field of moving boxes, with this benchmark's own seed.
worldbench::MovingBoxes MakeMovers(int count)
{
    return worldbench::MakeMovingBoxes(count, 0x2d2d2d2du);
}

class CountingRefusal : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture*, b2Fixture*) override
    {
        ++pairs;
        return false;
    }
    int64_t pairs = 0;
};

void BM_b2World_MovingBoxPairs(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    worldbench::MovingBoxes boxes = MakeMovers(count);
    const float halfSize = boxes.halfSize;

    b2World world(b2Vec2(0, 0));
    CountingRefusal filter;
    world.SetContactFilter(&filter);
    b2PolygonShape box;
    box.SetAsBox(halfSize, halfSize);
    b2FixtureDef fixtureDef;
    fixtureDef.shape = &box;
    fixtureDef.density = 1.0f;
    std::vector<b2Body*> bodies;
    for (const worldbench::Mover& m : boxes.movers)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(m.x, m.y);
        b2Body* body = world.CreateBody(def);
        body->CreateFixture(fixtureDef);
        bodies.push_back(body);
    }
    world.GetContactManager().FindNewContacts();

    filter.pairs = 0;
    for (auto _ : state)
    {
        boxes.Advance(kDt);
        for (size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->SetTransform(b2Vec2(boxes.movers[i].x, boxes.movers[i].y), 0.0f);
        world.GetContactManager().FindNewContacts();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["pairs/update"] =
        benchmark::Counter(static_cast<double>(filter.pairs) / static_cast<double>(state.iterations()));
}

void BM_cpSpace_MovingBoxPairs(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    const int count = static_cast<int>(state.range(0));
    worldbench::MovingBoxes boxes = MakeMovers(count);
    const float halfSize = boxes.halfSize;

    cpSpace* space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0, 0));
    // One group for every shape: the space drops each pair right after its broad phase.
    const cpShapeFilter filter = cpShapeFilterNew(1, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES);
    std::vector<cpBody*> bodies;
    std::vector<cpShape*> shapes;
    for (const worldbench::Mover& m : boxes.movers)
    {
        cpBody* body =
            cpSpaceAddBody(space, cpBodyNew(1.0, cpMomentForBox(1.0, 2 * halfSize, 2 * halfSize)));
        cpBodySetPosition(body, cpv(m.x, m.y));
        cpShape* shape = cpSpaceAddShape(space, cpBoxShapeNew(body, 2 * halfSize, 2 * halfSize, 0.0));
        cpShapeSetFilter(shape, filter);
        bodies.push_back(body);
        shapes.push_back(shape);
    }
    cpSpaceStep(space, kDt);

    for (auto _ : state)
    {
        boxes.Advance(kDt);
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            cpBodySetPosition(bodies[i], cpv(boxes.movers[i].x, boxes.movers[i].y));
            cpBodySetVelocity(bodies[i], cpv(0, 0));
        }
        cpSpaceStep(space, kDt);
    }
    state.SetItemsProcessed(state.iterations() * count);

    for (cpShape* shape : shapes)
    {
        cpSpaceRemoveShape(space, shape);
        cpShapeFree(shape);
    }
    for (cpBody* body : bodies)
    {
        cpSpaceRemoveBody(space, body);
        cpBodyFree(body);
    }
    cpSpaceFree(space);
}
} // namespace

BENCHMARK(BM_b2World_MovingBoxPairs)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_cpSpace_MovingBoxPairs)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
