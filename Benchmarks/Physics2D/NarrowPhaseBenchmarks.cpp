// The 2D engine's narrow phase beside Chipmunk2D 7 on the same shapes: box pairs through
// b2CollidePolygons and cpShapesCollide, polygon-to-point distance through b2Distance and
// cpShapePointQuery (polygon pairs have no peer call and run alone), and a small fast circle
// swept across thin boxes through b2TimeOfImpact and cpShapeSegmentQuery, both stopped at the
// same distance. Each benchmark visits the same fixed, seeded set of cases once per iteration and
// reports a count or sum of what it found, so the two sides can be seen to answer alike; the
// distance and sweep rows also compare every case's answer before timing, and fail if one differs.
#include "Benchmarks/Physics2D/ChipmunkPeerLabel.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Collision/b2Collision.h"
#include "Runtime/Physics2D/Engine/Collision/b2Distance.h"
#include "Runtime/Physics2D/Engine/Collision/b2TimeOfImpact.h"

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kCaseCount = 256;
constexpr float kSkin = 0.01f;

// A small fixed generator, so every run measures the same cases.
struct Lcg
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
};

struct Placement
{
    float x, y, angle;
};

struct BoxCase
{
    float hxA, hyA, hxB, hyB;
    Placement a, b;
};

std::vector<BoxCase> MakeBoxPairs(uint32_t seed, float spread)
{
    Lcg random{seed};
    std::vector<BoxCase> cases(kCaseCount);
    for (BoxCase& c : cases)
    {
        c.hxA = random.Next(0.3f, 1.0f);
        c.hyA = random.Next(0.3f, 1.0f);
        c.hxB = random.Next(0.3f, 1.0f);
        c.hyB = random.Next(0.3f, 1.0f);
        c.a = {0.0f, 0.0f, random.Next(-3.14f, 3.14f)};
        c.b = {random.Next(-spread, spread), random.Next(-spread, spread), random.Next(-3.14f, 3.14f)};
    }
    return cases;
}

b2Transform ToTransform(const Placement& p)
{
    return b2Transform(b2Vec2(p.x, p.y), b2Rot(p.angle));
}

// One Chipmunk shape on its own kinematic body, placed once.
struct PeerShape
{
    cpBody* body = nullptr;
    cpShape* shape = nullptr;

    void Place(const Placement& p)
    {
        cpBodySetPosition(body, cpv(p.x, p.y));
        cpBodySetAngle(body, p.angle);
        cpShapeCacheBB(shape);
    }
    void Free()
    {
        cpShapeFree(shape);
        cpBodyFree(body);
    }
};

PeerShape PeerBox(float hx, float hy, const Placement& p)
{
    PeerShape s;
    s.body = cpBodyNewKinematic();
    s.shape = cpBoxShapeNew(s.body, 2.0 * hx, 2.0 * hy, kSkin);
    s.Place(p);
    return s;
}

// Box pairs, about half of them touching.
const std::vector<BoxCase>& BoxPairs()
{
    static const std::vector<BoxCase> cases = MakeBoxPairs(12345u, 1.6f);
    return cases;
}

void BM_b2CollidePolygons_BoxPairs(benchmark::State& state)
{
    struct Pair
    {
        b2PolygonShape a, b;
        b2Transform xfA, xfB;
    };
    std::vector<Pair> pairs(kCaseCount);
    for (int i = 0; i < kCaseCount; ++i)
    {
        const BoxCase& c = BoxPairs()[i];
        pairs[i].a.SetAsBox(c.hxA, c.hyA);
        pairs[i].b.SetAsBox(c.hxB, c.hyB);
        pairs[i].a.m_radius = pairs[i].b.m_radius = kSkin;
        pairs[i].xfA = ToTransform(c.a);
        pairs[i].xfB = ToTransform(c.b);
    }
    int64_t points = 0;
    for (auto _ : state)
    {
        points = 0;
        for (const Pair& p : pairs)
        {
            b2Manifold manifold;
            b2CollidePolygons(&manifold, &p.a, p.xfA, &p.b, p.xfB);
            points += manifold.pointCount;
            benchmark::DoNotOptimize(manifold);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCaseCount);
    state.counters["points"] = static_cast<double>(points);
}

void BM_cpShapesCollide_BoxPairs(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    std::vector<PeerShape> a(kCaseCount), b(kCaseCount);
    for (int i = 0; i < kCaseCount; ++i)
    {
        const BoxCase& c = BoxPairs()[i];
        a[i] = PeerBox(c.hxA, c.hyA, c.a);
        b[i] = PeerBox(c.hxB, c.hyB, c.b);
    }
    int64_t points = 0;
    for (auto _ : state)
    {
        points = 0;
        for (int i = 0; i < kCaseCount; ++i)
        {
            cpContactPointSet set = cpShapesCollide(a[i].shape, b[i].shape);
            points += set.count;
            benchmark::DoNotOptimize(set);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCaseCount);
    state.counters["points"] = static_cast<double>(points);
    for (int i = 0; i < kCaseCount; ++i)
    {
        a[i].Free();
        b[i].Free();
    }
}

// Separated polygons: boxes apart by one to four units.
const std::vector<BoxCase>& SeparatedPairs()
{
    static const std::vector<BoxCase> cases = []
    {
        std::vector<BoxCase> c = MakeBoxPairs(777u, 1.0f);
        Lcg random{99u};
        for (BoxCase& pair : c)
        {
            const float direction = random.Next(-3.14f, 3.14f);
            const float reach = 3.0f + random.Next(0.0f, 2.0f);
            pair.b.x = reach * cosf(direction);
            pair.b.y = reach * sinf(direction);
        }
        return c;
    }();
    return cases;
}

// Ours and the peer's distance for every case, compared once before either is timed: a float
// query beside a double one, so they must agree to well under the skin.
bool PointDistancesAgree()
{
    static const bool agree = []
    {
        b2CircleShape point;
        for (const BoxCase& c : SeparatedPairs())
        {
            b2PolygonShape box;
            box.SetAsBox(c.hxA, c.hyA);
            box.m_radius = kSkin;
            b2DistanceInput input;
            input.proxyA.Set(&box, 0);
            input.proxyB.Set(&point, 0);
            input.transformA = ToTransform(c.a);
            input.transformB = b2Transform(b2Vec2(c.b.x, c.b.y), b2Rot(0.0f));
            input.useRadii = true;
            b2SimplexCache cache;
            b2DistanceOutput output;
            b2Distance(&output, &cache, &input);

            PeerShape peer = PeerBox(c.hxA, c.hyA, c.a);
            cpPointQueryInfo info;
            const double peerDistance = cpShapePointQuery(peer.shape, cpv(c.b.x, c.b.y), &info);
            peer.Free();
            if (std::fabs(peerDistance - output.distance) > 1e-4)
                return false;
        }
        return true;
    }();
    return agree;
}

// Every query from a cold cache, as a one-off query does.
void RunDistanceQueries(benchmark::State& state, const std::vector<b2DistanceInput>& inputs)
{
    double total = 0.0;
    for (auto _ : state)
    {
        total = 0.0;
        for (const b2DistanceInput& input : inputs)
        {
            b2SimplexCache cache;
            b2DistanceOutput output;
            b2Distance(&output, &cache, &input);
            total += output.distance;
            benchmark::DoNotOptimize(output);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
    state.counters["sum"] = total;
}

void BM_b2Distance_PolygonPairs(benchmark::State& state)
{
    std::vector<b2PolygonShape> a(kCaseCount), b(kCaseCount);
    std::vector<b2DistanceInput> inputs(kCaseCount);
    for (int i = 0; i < kCaseCount; ++i)
    {
        const BoxCase& c = SeparatedPairs()[i];
        a[i].SetAsBox(c.hxA, c.hyA);
        b[i].SetAsBox(c.hxB, c.hyB);
        inputs[i].proxyA.Set(&a[i], 0);
        inputs[i].proxyB.Set(&b[i], 0);
        inputs[i].transformA = ToTransform(c.a);
        inputs[i].transformB = ToTransform(c.b);
        inputs[i].useRadii = true;
    }
    RunDistanceQueries(state, inputs);
}

// The same boxes against the centres of the second boxes, as points.
void BM_b2Distance_PolygonToPoint(benchmark::State& state)
{
    if (!PointDistancesAgree())
        state.SkipWithError("ours and the peer's distances differ");
    std::vector<b2PolygonShape> boxes(kCaseCount);
    b2CircleShape point;
    std::vector<b2DistanceInput> inputs(kCaseCount);
    for (int i = 0; i < kCaseCount; ++i)
    {
        const BoxCase& c = SeparatedPairs()[i];
        boxes[i].SetAsBox(c.hxA, c.hyA);
        boxes[i].m_radius = kSkin;
        inputs[i].proxyA.Set(&boxes[i], 0);
        inputs[i].proxyB.Set(&point, 0);
        inputs[i].transformA = ToTransform(c.a);
        inputs[i].transformB = b2Transform(b2Vec2(c.b.x, c.b.y), b2Rot(0.0f));
        inputs[i].useRadii = true;
    }
    RunDistanceQueries(state, inputs);
}

// placeEachQuery: each box's world vertices are made again before its query, from the body's
// pose (cpShapeCacheBB). That is the work ours does, handed a shape in its own frame and a
// transform for every query; without it the query reads vertices its placement made once.
void RunPeerPointQueries(benchmark::State& state, bool placeEachQuery)
{
    state.SetLabel(ChipmunkPeerLabel());
    if (!PointDistancesAgree())
        state.SkipWithError("ours and the peer's distances differ");
    std::vector<PeerShape> boxes(kCaseCount);
    std::vector<cpVect> points(kCaseCount);
    for (int i = 0; i < kCaseCount; ++i)
    {
        const BoxCase& c = SeparatedPairs()[i];
        boxes[i] = PeerBox(c.hxA, c.hyA, c.a);
        points[i] = cpv(c.b.x, c.b.y);
    }
    double total = 0.0;
    for (auto _ : state)
    {
        total = 0.0;
        for (int i = 0; i < kCaseCount; ++i)
        {
            if (placeEachQuery)
                cpShapeCacheBB(boxes[i].shape);
            cpPointQueryInfo info;
            total += cpShapePointQuery(boxes[i].shape, points[i], &info);
            benchmark::DoNotOptimize(info);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCaseCount);
    state.counters["sum"] = total;
    for (PeerShape& s : boxes)
        s.Free();
}

void BM_cpShapePointQuery_PolygonToPoint(benchmark::State& state)
{
    RunPeerPointQueries(state, false);
}

void BM_cpShapePointQuery_PolygonToPointPlacedEachQuery(benchmark::State& state)
{
    RunPeerPointQueries(state, true);
}

// A circle of radius 0.05 crossing ten units in one step, across a thin box (0.1 wide, 2 high,
// with a skin of 0.01) placed and turned differently each time; most sweeps hit it.
struct SweepCase
{
    Placement box;
    float fromY, toY;
};

const std::vector<SweepCase>& Sweeps()
{
    static const std::vector<SweepCase> cases = []
    {
        Lcg random{4242u};
        std::vector<SweepCase> c(kCaseCount);
        for (SweepCase& s : c)
        {
            s.box = {random.Next(-1.0f, 1.0f), random.Next(-0.5f, 0.5f), random.Next(-0.5f, 0.5f)};
            s.fromY = random.Next(-1.5f, 1.5f);
            s.toY = random.Next(-1.5f, 1.5f);
        }
        return c;
    }();
    return cases;
}

constexpr float kCircleRadius = 0.05f;
// Ours reports the time the two cores come within the target distance of the time of impact
// (max(slop, total radius - 3 slop), 0.045 here); the peer's sweep is given the radius that stops
// it at that same distance from the box's core (the target less the box's skin), so both answer
// the same question and their times agree to the target's tolerance.
constexpr float kTarget = kCircleRadius + kSkin - 3.0f * b2_linearSlop;
constexpr double kPeerSweepRadius = static_cast<double>(kTarget) - static_cast<double>(kSkin);

std::vector<b2TOIInput> SweepInputs(std::vector<b2PolygonShape>& boxes, const b2CircleShape& circle)
{
    std::vector<b2TOIInput> inputs(kCaseCount);
    for (int i = 0; i < kCaseCount; ++i)
    {
        const SweepCase& s = Sweeps()[i];
        boxes[i].SetAsBox(0.05f, 1.0f);
        boxes[i].m_radius = kSkin;
        b2TOIInput& input = inputs[i];
        input.proxyA.Set(&boxes[i], 0);
        input.proxyB.Set(&circle, 0);
        input.sweepA.c0.Set(s.box.x, s.box.y);
        input.sweepA.c = input.sweepA.c0;
        input.sweepA.a0 = input.sweepA.a = s.box.angle;
        input.sweepB.c0.Set(-5.0f, s.fromY);
        input.sweepB.c.Set(5.0f, s.toY);
        input.tMax = 1.0f;
    }
    return inputs;
}

// Every case swept by both, compared once before either is timed: the same cases hit, at times
// within the tolerance's worth of the sweep (0.00125 of ten units, so 1.25e-4, with room).
bool SweepsAgree()
{
    static const bool agree = []
    {
        std::vector<b2PolygonShape> boxes(kCaseCount);
        b2CircleShape circle;
        circle.m_radius = kCircleRadius;
        const std::vector<b2TOIInput> inputs = SweepInputs(boxes, circle);
        for (int i = 0; i < kCaseCount; ++i)
        {
            b2TOIOutput output;
            b2TimeOfImpact(&output, &inputs[i]);
            const SweepCase& s = Sweeps()[i];
            PeerShape peer = PeerBox(0.05f, 1.0f, s.box);
            cpSegmentQueryInfo info;
            const bool peerHit =
                cpShapeSegmentQuery(peer.shape, cpv(-5.0, s.fromY), cpv(5.0, s.toY), kPeerSweepRadius, &info);
            peer.Free();
            const bool hit = output.state == b2TOIOutput::e_touching;
            if (hit != peerHit || (hit && std::fabs(info.alpha - output.t) > 2.5e-4))
                return false;
        }
        return true;
    }();
    return agree;
}

void BM_b2TimeOfImpact_FastCircleThinBox(benchmark::State& state)
{
    if (!SweepsAgree())
        state.SkipWithError("ours and the peer's sweeps differ");
    std::vector<b2PolygonShape> boxes(kCaseCount);
    b2CircleShape circle;
    circle.m_radius = kCircleRadius;
    const std::vector<b2TOIInput> inputs = SweepInputs(boxes, circle);
    int64_t hits = 0;
    double timeSum = 0.0;
    for (auto _ : state)
    {
        hits = 0;
        timeSum = 0.0;
        for (const b2TOIInput& input : inputs)
        {
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            const bool hit = output.state == b2TOIOutput::e_touching;
            hits += hit;
            timeSum += hit ? output.t : 0.0f;
            benchmark::DoNotOptimize(output);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCaseCount);
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["tSum"] = timeSum;
}

// The floor of the sweep above: the first of the distance queries every time of impact makes
// (the cores at the start of the sweep, no radii, cold cache); the search makes 2.6 of them a
// case here, then its root finding. Its sum is the distances at the start.
void BM_b2Distance_FastCircleThinBoxAtStart(benchmark::State& state)
{
    std::vector<b2PolygonShape> boxes(kCaseCount);
    b2CircleShape circle;
    circle.m_radius = kCircleRadius;
    std::vector<b2DistanceInput> inputs(kCaseCount);
    for (int i = 0; i < kCaseCount; ++i)
    {
        const SweepCase& s = Sweeps()[i];
        boxes[i].SetAsBox(0.05f, 1.0f);
        boxes[i].m_radius = kSkin;
        inputs[i].proxyA.Set(&boxes[i], 0);
        inputs[i].proxyB.Set(&circle, 0);
        inputs[i].transformA = ToTransform(s.box);
        inputs[i].transformB = b2Transform(b2Vec2(-5.0f, s.fromY), b2Rot(0.0f));
        inputs[i].useRadii = false;
    }
    RunDistanceQueries(state, inputs);
}

void BM_cpShapeSegmentQuery_FastCircleThinBox(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    if (!SweepsAgree())
        state.SkipWithError("ours and the peer's sweeps differ");
    std::vector<PeerShape> boxes(kCaseCount);
    for (int i = 0; i < kCaseCount; ++i)
        boxes[i] = PeerBox(0.05f, 1.0f, Sweeps()[i].box);
    int64_t hits = 0;
    double timeSum = 0.0;
    for (auto _ : state)
    {
        hits = 0;
        timeSum = 0.0;
        for (int i = 0; i < kCaseCount; ++i)
        {
            const SweepCase& s = Sweeps()[i];
            cpSegmentQueryInfo info;
            const bool hit = cpShapeSegmentQuery(boxes[i].shape, cpv(-5.0, s.fromY), cpv(5.0, s.toY),
                                                 kPeerSweepRadius, &info);
            hits += hit;
            timeSum += hit ? info.alpha : 0.0;
            benchmark::DoNotOptimize(info);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCaseCount);
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["tSum"] = timeSum;
    for (PeerShape& s : boxes)
        s.Free();
}
} // namespace

BENCHMARK(BM_b2CollidePolygons_BoxPairs);
BENCHMARK(BM_cpShapesCollide_BoxPairs);
BENCHMARK(BM_b2Distance_PolygonPairs);
BENCHMARK(BM_b2Distance_PolygonToPoint);
BENCHMARK(BM_cpShapePointQuery_PolygonToPoint);
BENCHMARK(BM_cpShapePointQuery_PolygonToPointPlacedEachQuery);
BENCHMARK(BM_b2TimeOfImpact_FastCircleThinBox);
BENCHMARK(BM_b2Distance_FastCircleThinBoxAtStart);
BENCHMARK(BM_cpShapeSegmentQuery_FastCircleThinBox);
