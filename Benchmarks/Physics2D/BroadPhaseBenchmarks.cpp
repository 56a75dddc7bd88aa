// Pair finding for a field of moving boxes: the 2D engine's world beside Chipmunk2D 7's space.
// Both sides hold the same boxes on dynamic bodies and move every box by its own velocity each
// update, wrapping at the field's edge; both refuse every pair after the broad phase (our contact
// filter, the peer's shared shape group), so an update measures moving the boxes' bounds and
// finding their candidate pairs, with no narrow phase and no solver work. Ours moves the bodies
// with SetTransform and runs the contact manager's pair update; the peer sets the positions and
// steps its space, which re-indexes its shapes and queries its tree.
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr float kHalfSize = 0.5f;
constexpr float kDt = 1.0f / 60.0f;

struct Lcg
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
};

struct Mover
{
    float x, y, vx, vy;
};

// About one box per 4 square units, so a box has a neighbour or two within reach.
float FieldSize(int count)
{
    float side = 1.0f;
    while (side * side < 4.0f * static_cast<float>(count))
        side += 1.0f;
    return side;
}

std::vector<Mover> MakeMovers(int count)
{
    Lcg random{0x2d2d2d2du};
    const float side = FieldSize(count);
    std::vector<Mover> movers(static_cast<size_t>(count));
    for (Mover& m : movers)
        m = {random.Next(0, side), random.Next(0, side), random.Next(-3, 3), random.Next(-3, 3)};
    return movers;
}

void Advance(std::vector<Mover>& movers, float side)
{
    for (Mover& m : movers)
    {
        m.x += m.vx * kDt;
        m.y += m.vy * kDt;
        if (m.x < 0)
            m.x += side;
        else if (m.x > side)
            m.x -= side;
        if (m.y < 0)
            m.y += side;
        else if (m.y > side)
            m.y -= side;
    }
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
    std::vector<Mover> movers = MakeMovers(count);
    const float side = FieldSize(count);

    b2World world(b2Vec2(0, 0));
    CountingRefusal filter;
    world.SetContactFilter(&filter);
    b2PolygonShape box;
    box.SetAsBox(kHalfSize, kHalfSize);
    b2FixtureDef fixtureDef;
    fixtureDef.shape = &box;
    fixtureDef.density = 1.0f;
    std::vector<b2Body*> bodies;
    for (const Mover& m : movers)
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
        Advance(movers, side);
        for (size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->SetTransform(b2Vec2(movers[i].x, movers[i].y), 0.0f);
        world.GetContactManager().FindNewContacts();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["pairs/update"] =
        benchmark::Counter(static_cast<double>(filter.pairs) / static_cast<double>(state.iterations()));
}

void BM_cpSpace_MovingBoxPairs(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<Mover> movers = MakeMovers(count);
    const float side = FieldSize(count);

    cpSpace* space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0, 0));
    // One group for every shape: the space drops each pair right after its broad phase.
    const cpShapeFilter filter = cpShapeFilterNew(1, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES);
    std::vector<cpBody*> bodies;
    std::vector<cpShape*> shapes;
    for (const Mover& m : movers)
    {
        cpBody* body =
            cpSpaceAddBody(space, cpBodyNew(1.0, cpMomentForBox(1.0, 2 * kHalfSize, 2 * kHalfSize)));
        cpBodySetPosition(body, cpv(m.x, m.y));
        cpShape* shape = cpSpaceAddShape(space, cpBoxShapeNew(body, 2 * kHalfSize, 2 * kHalfSize, 0.0));
        cpShapeSetFilter(shape, filter);
        bodies.push_back(body);
        shapes.push_back(shape);
    }
    cpSpaceStep(space, kDt);

    for (auto _ : state)
    {
        Advance(movers, side);
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            cpBodySetPosition(bodies[i], cpv(movers[i].x, movers[i].y));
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
