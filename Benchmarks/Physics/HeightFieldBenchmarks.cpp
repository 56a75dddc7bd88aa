// Downward rays onto a 513 × 513 height field (rolling hills, one unit between samples): 10000
// closest-hit rays through the kit scene's raycast on a height-field shape, beside the same rays
// through btCollisionWorld::rayTest on a raw btHeightfieldTerrainShape over the same samples in
// the same run (the kit's field centred back onto its corner, so both sides meet the same
// surface). The figure to reach is 1.3 times the peer per ray. Each benchmark labels itself with
// its hits and the sum of their heights, so the run shows both found the same surface.
#include "Runtime/Physics/Kit/PxKitEngineTestSupport.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kSide = 513;
constexpr int kRays = 10000;
constexpr float kHeightScale = 0.001f;

// Sample (row r along x, column c along z), row after row, as the kit takes them.
std::vector<PxHeightFieldSample> Hills()
{
    std::vector<PxHeightFieldSample> samples(size_t(kSide) * kSide);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            samples[size_t(r) * kSide + c].height =
                static_cast<PxI16>(10000.0 + 8000.0 * std::sin(r * 0.05) * std::cos(c * 0.07));
    return samples;
}

std::vector<PxVec3> RayOrigins()
{
    std::vector<PxVec3> origins;
    uint32_t seed = 2024u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < kRays; ++i)
        origins.emplace_back(next() * (kSide - 1), 100.0f, next() * (kSide - 1));
    return origins;
}

struct KitField
{
    KitField()
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        PxRegisterHeightFields(*physics);
        scene = KitCreateScene(*physics, dispatcher, &KitTestFilterShader);
        const std::vector<PxHeightFieldSample> samples = Hills();
        PxHeightFieldDesc desc;
        desc.nbRows = kSide;
        desc.nbColumns = kSide;
        desc.samples.data = samples.data();
        desc.samples.stride = sizeof(PxHeightFieldSample);
        PxHeightField* field = physics->createHeightField(desc);
        PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.0f);
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform());
        ground->createShape(PxHeightFieldGeometry(field, 0, kHeightScale, 1.0f, 1.0f), *material);
        scene->addActor(*ground);
        field->release();
    }
    ~KitField()
    {
        physics->release();
        foundation->release();
    }
    KitEngineAllocator allocator;
    KitRecordingErrorCallback errors;
    KitJobDispatcher dispatcher;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxScene* scene = nullptr;
};

// Bullet's own world of one static height field, its corner sample at the origin.
struct PeerField
{
    PeerField()
    {
        const std::vector<PxHeightFieldSample> samples = Hills();
        heights.resize(samples.size());
        short lowest = samples[0].height, highest = samples[0].height;
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
            {
                const short h = samples[size_t(r) * kSide + c].height;
                heights[size_t(c) * kSide + r] = h;
                lowest = std::min(lowest, h);
                highest = std::max(highest, h);
            }
        shape = std::make_unique<btHeightfieldTerrainShape>(kSide, kSide, heights.data(), kHeightScale, lowest * kHeightScale,
                                                            highest * kHeightScale, 1, PHY_SHORT, false);
        world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &configuration);
        object.setCollisionShape(shape.get());
        const float half = 0.5f * (kSide - 1);
        object.setWorldTransform(btTransform(btQuaternion(0, 0, 0, 1), btVector3(half, 0.5f * (lowest + highest) * kHeightScale, half)));
        world->addCollisionObject(&object);
    }
    ~PeerField() { world->removeCollisionObject(&object); }
    std::vector<short> heights;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btHeightfieldTerrainShape> shape;
    std::unique_ptr<btCollisionWorld> world;
    btCollisionObject object;
};

void Label(benchmark::State& state, int hits, double heightSum)
{
    char text[96];
    std::snprintf(text, sizeof(text), "hits %d height sum %.1f", hits, heightSum);
    state.SetLabel(text);
    state.SetItemsProcessed(state.iterations() * kRays);
}

void BM_HeightFieldRays_Kit(benchmark::State& state)
{
    InitializeJobSystem();
    KitField kit;
    const std::vector<PxVec3> origins = RayOrigins();
    int hits = 0;
    double sum = 0.0;
    for (auto _ : state)
    {
        hits = 0;
        sum = 0.0;
        for (const PxVec3& origin : origins)
        {
            PxRaycastBuffer hit;
            if (kit.scene->raycast(origin, PxVec3(0, -1, 0), 200.0f, hit) && hit.hasBlock)
            {
                ++hits;
                sum += hit.block.position.y;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    Label(state, hits, sum);
}
BENCHMARK(BM_HeightFieldRays_Kit)->Unit(benchmark::kMillisecond);

void BM_HeightFieldRays_Peer(benchmark::State& state)
{
    PeerField peer;
    const std::vector<PxVec3> origins = RayOrigins();
    int hits = 0;
    double sum = 0.0;
    for (auto _ : state)
    {
        hits = 0;
        sum = 0.0;
        for (const PxVec3& origin : origins)
        {
            const btVector3 from(origin.x, origin.y, origin.z), to(origin.x, origin.y - 200.0f, origin.z);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            peer.world->rayTest(from, to, result);
            if (result.hasHit())
            {
                ++hits;
                sum += result.m_hitPointWorld.y();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    Label(state, hits, sum);
}
BENCHMARK(BM_HeightFieldRays_Peer)->Unit(benchmark::kMillisecond);
} // namespace
