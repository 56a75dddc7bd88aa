// Milliseconds per cloth step of a square grid hung from its two top corners (dt 1/60, 10 solver
// iterations a step, 120 steps), 1024 and 4096 particles: the kit's cloth scene (one engine job
// per step, the wait, the fetch) beside a Bullet soft-body patch of the same grid in a
// btSoftRigidDynamicsWorld with the same position iterations, stepped in turn step by step so
// both see the same load of a shared machine (the figure to reach: within 1.5 times the peer
// per step). The peer's patch has its structural links and diagonals; the kit's fabric has the
// same edges plus its shear phase (its bending phase is off, as a Cloth component's default
// bending stiffness 0 has it), so it still does more work per iteration.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Physics/Kit/PxKitCloth.h"

#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr float kDt = 1.0f / 60.0f;
constexpr int kIterations = 10;
constexpr int kSteps = 120;

struct KitCloth
{
    PxClothScene* scene = nullptr;
    PxClothFabric* fabric = nullptr;
    PxCloth* cloth = nullptr;

    explicit KitCloth(int side)
    {
        std::vector<PxClothParticle> particles;
        std::vector<PxU16> triangles;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                particles.push_back({PxVec3(float(c) / (side - 1), 0.0f, float(r) / (side - 1)),
                                     (r == 0 && (c == 0 || c == side - 1)) ? 0.0f : 1.0f});
        for (int r = 0; r + 1 < side; ++r)
            for (int c = 0; c + 1 < side; ++c)
            {
                const PxU16 a = PxU16(r * side + c), b = PxU16(a + 1), d = PxU16(a + side), e = PxU16(d + 1);
                triangles.insert(triangles.end(), {a, d, b, b, d, e});
            }
        PxClothMeshDesc desc;
        desc.points = particles.data();
        desc.pointCount = PxU32(particles.size());
        desc.triangles = triangles.data();
        desc.triangleCount = PxU32(triangles.size() / 3);
        fabric = PxClothFabricCreate(desc, PxVec3(0, -1, 0), false);
        cloth = PxCreateCloth(PxTransform(), *fabric, particles.data(), 0);
        cloth->setSolverFrequency(kIterations / kDt);
        // As a Cloth component has it by default (bending stiffness 0): the bending phase is off,
        // like the peer's patch, which has no bending links.
        cloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, PxClothStretchConfig{0.0f, 1.0f});
        scene = PxCreateClothScene(PxVec3(0, -9.81f, 0));
        scene->addActor(*cloth);
    }
    ~KitCloth()
    {
        cloth->release();
        fabric->release();
        scene->release();
    }
    void Step()
    {
        scene->simulate(kDt);
        scene->fetchResults(true);
    }
};

struct PeerCloth
{
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btSoftBody* body = nullptr;

    explicit PeerCloth(int side)
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        btSoftBodyWorldInfo& info = world.getWorldInfo();
        info.m_gravity = btVector3(0, -9.81f, 0);
        info.m_sparsesdf.Initialize();
        body = btSoftBodyHelpers::CreatePatch(info, btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 0, 1),
                                              btVector3(1, 0, 1), side, side, 1 + 2, true);
        body->m_cfg.piterations = kIterations;
        world.addSoftBody(body);
    }
    ~PeerCloth()
    {
        world.removeSoftBody(body);
        delete body;
    }
    void Step() { world.stepSimulation(kDt, 0); }
};

void ClothStep(benchmark::State& state)
{
    const int side = int(state.range(0));
    InitializeJobSystem(2);
    double kitSeconds = 0.0, peerSeconds = 0.0;
    for (auto _ : state)
    {
        KitCloth kit(side);
        PeerCloth peer(side);
        for (int i = 0; i < kSteps; ++i)
        {
            auto t0 = std::chrono::steady_clock::now();
            kit.Step();
            auto t1 = std::chrono::steady_clock::now();
            peer.Step();
            auto t2 = std::chrono::steady_clock::now();
            kitSeconds += std::chrono::duration<double>(t1 - t0).count();
            peerSeconds += std::chrono::duration<double>(t2 - t1).count();
        }
    }
    const double steps = double(state.iterations()) * kSteps;
    state.counters["kit_ms_per_step"] = kitSeconds / steps * 1000.0;
    state.counters["peer_ms_per_step"] = peerSeconds / steps * 1000.0;
    state.counters["kit_over_peer"] = peerSeconds > 0.0 ? kitSeconds / peerSeconds : 0.0;
    ShutdownJobSystem();
}
} // namespace

BENCHMARK(ClothStep)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
