// Scene queries in a scene of 1000 box colliders (a 10 x 10 x 10 grid, 3 units apart): closest,
// all-hits and non-alloc rays of 40 units, sphere, box and capsule overlaps and casts through the
// physics manager, beside raw Bullet on the same world in the same run (btCollisionWorld::rayTest,
// contactTest and convexSweepTest). The figure to reach is 1.3 times the peer per query. Particle
// sweeps of 10000 and 100000 particles (steps of 0.5, radius 0.1) with 8, 64 and 256 candidate
// shapes beside a per-particle convexSweepTest of the same spheres (figure: at most 0.5 times the
// peer's time; ours only sweeps against the candidates it gathered, so its hits may be fewer). Each
// benchmark labels itself with the number of hits over one pass of its queries, so ours and the
// peer's can be seen to find the same things.
#include "Benchmarks/Physics/BoxGridWorld.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Kit/PxKitInternal.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Times scene queries through the physics manager and their Bullet counterparts on the same
// collision world. Scene() starts the engine, builds the grid and draws one list of rays on first
// use; later benchmarks share all of it, so none may move or remove a box. Run() walks that list
// for the rays, overlaps and casts, each of which hands it a lambda that answers one query with a
// hit count. The particle sweeps bring their own input and loop, but still call Scene() first,
// because PeerWorld() can only be read once the physics scene exists.
constexpr int kQueryCount = 256;
constexpr float kRayLength = 40.0f;
// Every bit of the mask is set, so the mask excludes no collider; the peer calls leave Bullet's
// filters at their defaults.
constexpr uint32_t kAll = 0xffffffffu;

using Query = GridRay;

// The scene and the queries, made once for every benchmark.
struct QueryScene
{
    std::vector<Query> queries;

    QueryScene()
    {
        // The order matters: the grid needs a running engine, and the peer later reads its world
        // out of the physics scene.
        InitializeEngine();
        MakeBoxGridWorld();
        queries = SeededGridRays(kQueryCount);
    }
};

QueryScene& Scene()
{
    // Built on the first call and not at program start, so registering the benchmarks below costs
    // nothing and the engine starts only when one of them runs.
    static QueryScene scene;
    return scene;
}

btCollisionWorld& PeerWorld()
{
    // A reference into the live physics scene, not a copy: both sides query the very same boxes.
    // Call it only after Scene().
    return *GetPhysicsScene()->m_Impl->world;
}

btVector3 Bt(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}

// One iteration is a full pass over the 256 queries, so the reported time must be divided by 256
// for the cost of one query; the items rate is already per query. Pass takes a Query and returns
// its hits as an unsigned count.
template <typename Pass>
void Run(benchmark::State& state, Pass&& pass)
{
    // Fetched before the loop so that the first benchmark to run does not time the building of the
    // scene.
    QueryScene& scene = Scene();
    size_t hits = 0;
    for (auto _ : state)
    {
        // Starting each pass from zero keeps the label independent of the iteration count: after
        // the loop it holds the hits of the last pass alone.
        hits = 0;
        for (const Query& q : scene.queries)
            hits += pass(q);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kQueryCount);
    state.SetLabel("hits " + std::to_string(hits));
}

// ---- Rays

void BM_RayClosest_Ours(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        RaycastHit hit;
        // A closest query adds at most one, so the label counts the rays that hit something and
        // cannot exceed 256.
        return GetPhysicsManager()->Raycast(q.origin, q.direction, kRayLength, hit, kAll, 0) ? 1u : 0u;
    });
}
void BM_RayClosest_Peer(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        // Bullet takes two end points where the manager takes a direction and a length. The
        // segment is 40 units long only if the direction has unit length.
        const btVector3 from = Bt(q.origin), to = from + Bt(q.direction) * kRayLength;
        btCollisionWorld::ClosestRayResultCallback result(from, to);
        PeerWorld().rayTest(from, to, result);
        return result.hasHit() ? 1u : 0u;
    });
}
void BM_RayAll_Ours(benchmark::State& state)
{
    Run(state, [](const Query& q) { return GetPhysicsManager()->RaycastAll(q.origin, q.direction, kRayLength, kAll, 0).size(); });
}
void BM_RayAll_Peer(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        const btVector3 from = Bt(q.origin), to = from + Bt(q.direction) * kRayLength;
        btCollisionWorld::AllHitsRayResultCallback result(from, to);
        PeerWorld().rayTest(from, to, result);
        return static_cast<size_t>(result.m_collisionObjects.size());
    });
}
void BM_RayNonAlloc_Ours(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        // The buffer lives on the stack and has room for 16 hits; the same 16 is passed as its
        // capacity, so change both together. BM_RayAll_Peer is the nearest comparison for this
        // one.
        RaycastHit hits[16];
        return static_cast<size_t>(GetPhysicsManager()->RaycastNonAlloc(q.origin, q.direction, hits, 16, kRayLength, kAll, 0));
    });
}

// ---- Overlaps

struct PeerContacts : btCollisionWorld::ContactResultCallback
{
    // Bullet calls this for each contact point. Points with a positive distance are near but not
    // touching, and are dropped. Comparing with the last entry alone is enough while the points of
    // one pair arrive in a row: distances of -0.1, -0.1 and 0.02 from one box add a single entry.
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper* other, int,
                             int) override
    {
        // One per object: a pair reports several points.
        if (point.getDistance() <= 0.0f && (found.empty() || found.back() != other->getCollisionObject()))
            found.push_back(other->getCollisionObject());
        return 0.0f;
    }
    std::vector<const btCollisionObject*> found;
};

// The query object is never added to the world, so nothing has to be removed afterwards. It holds
// only a pointer to the shape, which must outlive the call. Building the object and the result
// list is part of the timed cost.
template <typename Shape>
size_t PeerOverlap(Shape& shape, const btTransform& pose)
{
    btCollisionObject object;
    object.setCollisionShape(&shape);
    object.setWorldTransform(pose);
    PeerContacts contacts;
    contacts.found.reserve(32);
    PeerWorld().contactTest(&object, contacts);
    return contacts.found.size();
}

btTransform At(const Vector3f& p)
{
    // The quaternion (0, 0, 0, 1) is the identity: peer shapes are moved but never turned.
    return btTransform(btQuaternion(0, 0, 0, 1), Bt(p));
}

void BM_OverlapSphere_Ours(benchmark::State& state)
{
    Run(state, [](const Query& q) { return GetPhysicsManager()->OverlapSphere(q.origin, 2.0f, kAll, 0).size(); });
}
void BM_OverlapSphere_Peer(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        btSphereShape sphere(2.0f);
        return PeerOverlap(sphere, At(q.origin));
    });
}
void BM_OverlapBox_Ours(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        return GetPhysicsManager()->OverlapBox(q.origin, Vector3f(1.5f, 1.5f, 1.5f), Quaternionf(0, 0, 0, 1), kAll, 0).size();
    });
}
void BM_OverlapBox_Peer(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        // btBoxShape takes half extents, so this box is 3 units along each edge.
        btBoxShape box(btVector3(1.5f, 1.5f, 1.5f));
        return PeerOverlap(box, At(q.origin));
    });
}
void BM_OverlapCapsule_Ours(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        return GetPhysicsManager()
            ->OverlapCapsule(Vector3f(q.origin.x - 1.5f, q.origin.y, q.origin.z), Vector3f(q.origin.x + 1.5f, q.origin.y, q.origin.z), 1.0f,
                             kAll, 0)
            .size();
    });
}
void BM_OverlapCapsule_Peer(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        // The height of a Bullet capsule is the distance between its cap centres. Ours puts the
        // ends 1.5 to either side of the origin, which is 3.0 here; with the radius of 1.0 at both
        // ends the whole capsule is 5 units long.
        btCapsuleShapeX capsule(1.0f, 3.0f);
        return PeerOverlap(capsule, At(q.origin));
    });
}

// ---- Casts (closest hit)

size_t PeerCast(const btConvexShape& shape, const Query& q)
{
    const btTransform from = At(q.origin);
    const btTransform to = At(Vector3f(q.origin.x + q.direction.x * kRayLength, q.origin.y + q.direction.y * kRayLength,
                                       q.origin.z + q.direction.z * kRayLength));
    // Keeps only the nearest hit. The callback's default filter applies, and the two origins must
    // match the transforms given to the sweep.
    btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
    PeerWorld().convexSweepTest(&shape, from, to, result);
    return result.hasHit() ? 1u : 0u;
}

void BM_SphereCast_Ours(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        RaycastHit hit;
        // Equal end points make the capsule a sphere, matching the btSphereShape of the same
        // radius in the peer.
        return GetPhysicsManager()->CapsuleCast(q.origin, q.origin, 0.25f, q.direction, kRayLength, hit, kAll, 0) ? 1u : 0u;
    });
}
void BM_SphereCast_Peer(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        btSphereShape sphere(0.25f);
        return PeerCast(sphere, q);
    });
}
void BM_BoxCast_Ours(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        RaycastHit hit;
        return GetPhysicsManager()->BoxCast(q.origin, Vector3f(0.25f, 0.25f, 0.25f), q.direction, Quaternionf(0, 0, 0, 1), kRayLength, hit,
                                            kAll, 0)
                   ? 1u
                   : 0u;
    });
}
void BM_BoxCast_Peer(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        btBoxShape box(btVector3(0.25f, 0.25f, 0.25f));
        return PeerCast(box, q);
    });
}
void BM_CapsuleCast_Ours(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        RaycastHit hit;
        return GetPhysicsManager()->CapsuleCast(Vector3f(q.origin.x - 0.5f, q.origin.y, q.origin.z),
                                                Vector3f(q.origin.x + 0.5f, q.origin.y, q.origin.z), 0.25f, q.direction, kRayLength, hit,
                                                kAll, 0)
                   ? 1u
                   : 0u;
    });
}
void BM_CapsuleCast_Peer(benchmark::State& state)
{
    Run(state, [](const Query& q) {
        // Ends 0.5 to either side of the origin in ours give the height of 1.0 here.
        btCapsuleShapeX capsule(0.25f, 1.0f);
        return PeerCast(capsule, q);
    });
}

// ---- Particle sweeps

struct Particles
{
    dynamic_array<ParticlePacket> packets{kMemTempAlloc};
    // Fills count / 4 packets of four particles, so count must be a multiple of four: 10000 gives
    // 2500 packets, while 10002 would give the same 2500 although the sweep is told 10002. The
    // fixed seed gives ours and the peer identical particles.
    explicit Particles(int count)
    {
        Scene();
        uint32_t seed = 777u;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // The shift keeps the upper 24 bits, and dividing by 2 to the 24th maps them exactly
            // to a float from 0 up to but not including 1.
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int p = 0; p < count / 4; ++p)
        {
            ParticlePacket packet{};
            for (int k = 0; k < 4; ++k)
            {
                // Numbers the particles across packets: lane 2 of packet 3 is particle 14.
                packet.index[k] = static_cast<uint32_t>(4 * p + k);
                // 27 is nine gaps of 3 units, the span between the first and last box centres on
                // an axis. The comma operators fix the order of the draws, so the same seed yields
                // the same points.
                packet.startX[k] = next() * 27.0f, packet.startY[k] = next() * 27.0f, packet.startZ[k] = next() * 27.0f;
                // Each axis moves by -0.5 up to just under 0.5, so a path is never longer than
                // about 0.87.
                packet.endX[k] = packet.startX[k] + (next() - 0.5f), packet.endY[k] = packet.startY[k] + (next() - 0.5f);
                packet.endZ[k] = packet.startZ[k] + (next() - 0.5f);
                packet.radius[k] = 0.1f;
            }
            packets.push_back(packet);
        }
    }
};

void BM_SweepParticles_Ours(benchmark::State& state)
{
    const Particles particles(static_cast<int>(state.range(0)));
    const int candidates = static_cast<int>(state.range(1));
    dynamic_array<ParticleWorldHit> out(kMemTempAlloc);
    for (auto _ : state)
    {
        // Emptied each time so that the label reports the hits of one sweep, not a running total.
        out.clear();
        GetRaycastInterface()->SweepParticles(particles.packets, static_cast<uint32_t>(state.range(0)), out, kAll, true, candidates, 0,
                                              false);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("hits " + std::to_string(out.size()));
}
void BM_SweepParticles_Peer(benchmark::State& state)
{
    const Particles particles(static_cast<int>(state.range(0)));
    size_t hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        // The radius must equal the one written into the packets, or the two hit counts stop being
        // comparable.
        btSphereShape sphere(0.1f);
        for (const ParticlePacket& p : particles.packets)
            for (int k = 0; k < 4; ++k)
            {
                const btTransform from = At(Vector3f(p.startX[k], p.startY[k], p.startZ[k]));
                const btTransform to = At(Vector3f(p.endX[k], p.endY[k], p.endZ[k]));
                btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
                PeerWorld().convexSweepTest(&sphere, from, to, result);
                hits += result.hasHit() ? 1u : 0u;
            }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("hits " + std::to_string(hits));
}
} // namespace

// Runs all six pairs of particle count and candidate limit. The peer has no such limit and takes
// the count alone, so each of its two runs stands beside three of ours.
BENCHMARK(BM_SweepParticles_Ours)->ArgsProduct({{10000, 100000}, {8, 64, 256}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepParticles_Peer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayClosest_Ours);
BENCHMARK(BM_RayClosest_Peer);
BENCHMARK(BM_RayAll_Ours);
BENCHMARK(BM_RayAll_Peer);
BENCHMARK(BM_RayNonAlloc_Ours);
BENCHMARK(BM_OverlapSphere_Ours);
BENCHMARK(BM_OverlapSphere_Peer);
BENCHMARK(BM_OverlapBox_Ours);
BENCHMARK(BM_OverlapBox_Peer);
BENCHMARK(BM_OverlapCapsule_Ours);
BENCHMARK(BM_OverlapCapsule_Peer);
BENCHMARK(BM_SphereCast_Ours);
BENCHMARK(BM_SphereCast_Peer);
BENCHMARK(BM_BoxCast_Ours);
BENCHMARK(BM_BoxCast_Peer);
BENCHMARK(BM_CapsuleCast_Ours);
BENCHMARK(BM_CapsuleCast_Peer);
