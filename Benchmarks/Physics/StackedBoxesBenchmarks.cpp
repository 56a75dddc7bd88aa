// Milliseconds per step of 1000 unit boxes stacked in 100 columns of 10 on a ground box (dt 0.02,
// 300 steps): through the kit layer as the physics manager drives it (one engine job per step,
// the wait, the fetch), with and without contact reports; beside raw Bullet on the same scene
// built directly with btDiscreteDynamicsWorld (the peer: the layer's figure to reach is 1.15
// times it); and beside ODE on the same boxes, an independent engine, reported only.
// The BesideRawBullet benchmarks step the layer's world and raw Bullet's in turn, step by step, so
// that both see the same load of a shared machine; their ratio is the figure. Each benchmark
// labels itself with a hash of its final box positions: the same run is a determinism check.
#include "Runtime/Physics/Kit/PxKitEngineTestSupport.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <ode/ode.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kColumns = 10; // per side: 100 columns
constexpr int kLevels = 10;
constexpr int kBoxSteps = 300;
constexpr float kBoxDt = 0.02f;
constexpr float kGroundHalf = 10.0f;
constexpr float kFriction = 0.6f;

struct BoxPlacement
{
    float x, y, z;
};

// The Impacts game's scene at rest instead (BesideRawBullet_RestingCubes): 200 unit cubes in a
// 20 x 10 grid standing on the ground, as its crates come to rest.
bool g_RestingCubes = false;

std::vector<BoxPlacement> StackedBoxes()
{
    std::vector<BoxPlacement> boxes;
    if (g_RestingCubes)
    {
        for (int i = 0; i < 20; ++i)
            for (int k = 0; k < 10; ++k)
                boxes.push_back({(i - 9.5f) * 0.98f, 1.0f, (k - 4.5f) * 1.9f});
        return boxes;
    }
    for (int i = 0; i < kColumns; ++i)
        for (int k = 0; k < kColumns; ++k)
            for (int level = 0; level < kLevels; ++level)
                boxes.push_back({(i - 4.5f) * 1.5f, 1.0f + level * 1.0f, (k - 4.5f) * 1.5f});
    return boxes;
}

// FNV-1a over the final positions rounded to millimetres.
struct PositionHash
{
    uint64_t value = 1469598103934665603ull;
    void Add(double x, double y, double z)
    {
        for (double v : {x, y, z})
        {
            int32_t q = static_cast<int32_t>(std::lround(v * 1000.0));
            for (int b = 0; b < 4; ++b)
            {
                value ^= static_cast<uint8_t>(q >> (8 * b));
                value *= 1099511628211ull;
            }
        }
    }
    std::string Text() const
    {
        char text[32];
        snprintf(text, sizeof(text), "hash %016llx", static_cast<unsigned long long>(value));
        return text;
    }
};

using Clock = std::chrono::steady_clock;

double MsPerStep(double seconds, int runs)
{
    return seconds * 1000.0 / (static_cast<double>(runs) * kBoxSteps);
}

// ---------------------------------------------------------------------------------------------
// The kit layer, with the engine's callbacks; the job system lives around it.

class CountingEvents : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            PxContactPairPoint points[8];
            PxU32 n = pairs[i].extractContacts(points, 8);
            for (PxU32 j = 0; j < n; ++j)
                impulse += points[j].impulse.y;
            ++pairsReported;
        }
    }
    void onTrigger(PxTriggerPair*, PxU32) override {}
    double impulse = 0.0;
    long pairsReported = 0;
};

class KitWorld
{
public:
    explicit KitWorld(bool reports)
    {
        m_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, m_Allocator, m_Errors);
        m_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *m_Foundation, PxTolerancesScale());
        PxMaterial* material = m_Physics->createMaterial(kFriction, kFriction, 0.0f);
        m_Scene = KitCreateScene(*m_Physics, m_Dispatcher, &KitTestFilterShader, &m_Events);
        PxRigidStatic* ground = m_Physics->createRigidStatic(PxTransform());
        ground->createShape(PxBoxGeometry(kGroundHalf, 0.5f, kGroundHalf), *material);
        m_Scene->addActor(*ground);
        // The colliders' contact-report request: touch found, persists, lost and contact points.
        PxFilterData filter(reports ? 540u << 8 : 0u, 0, 0, 0);
        for (const BoxPlacement& p : StackedBoxes())
        {
            PxRigidDynamic* body = m_Physics->createRigidDynamic(PxTransform(PxVec3(p.x, p.y, p.z)));
            body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material)->setSimulationFilterData(filter);
            m_Scene->addActor(*body);
            m_Bodies.push_back(body);
        }
    }
    ~KitWorld()
    {
        m_Physics->release();
        m_Foundation->release();
    }
    bool Step() { return KitRunFixedStep(*m_Scene, m_Completion, kBoxDt); }
    PositionHash Hash() const
    {
        PositionHash hash;
        for (PxRigidDynamic* body : m_Bodies)
        {
            PxVec3 p = body->getGlobalPose().p;
            hash.Add(p.x, p.y, p.z);
        }
        return hash;
    }
    long PairsReported() const { return m_Events.pairsReported; }

private:
    KitEngineAllocator m_Allocator;
    KitRecordingErrorCallback m_Errors;
    KitJobDispatcher m_Dispatcher;
    KitCompletionTask m_Completion;
    CountingEvents m_Events;
    PxFoundation* m_Foundation = nullptr;
    PxPhysics* m_Physics = nullptr;
    PxScene* m_Scene = nullptr;
    std::vector<PxRigidDynamic*> m_Bodies;
};

// ---------------------------------------------------------------------------------------------
// Raw Bullet: the same boxes (a shape each, as every collider owns its own; mass 1, unit inertia
// as the layer's default; combined friction 0.6), stepped directly on the calling thread.

class RawBulletWorld
{
public:
    RawBulletWorld()
        : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration),
          m_GroundShape(btVector3(kGroundHalf, 0.5f, kGroundHalf))
    {
        m_World.setGravity(btVector3(0, -9.81f, 0));
        // Bullet multiplies the two frictions.
        const float friction = std::sqrt(kFriction);
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, &m_GroundShape);
        groundInfo.m_friction = friction;
        m_Ground = std::make_unique<btRigidBody>(groundInfo);
        m_World.addRigidBody(m_Ground.get());
        for (const BoxPlacement& p : StackedBoxes())
        {
            m_Shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, m_Shapes.back().get(), btVector3(1, 1, 1));
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            info.m_friction = friction;
            m_Bodies.push_back(std::make_unique<btRigidBody>(info));
            m_World.addRigidBody(m_Bodies.back().get());
        }
    }
    ~RawBulletWorld()
    {
        for (auto& body : m_Bodies)
            m_World.removeRigidBody(body.get());
        m_World.removeRigidBody(m_Ground.get());
    }
    void Step() { m_World.stepSimulation(kBoxDt, 0); }
    PositionHash Hash() const
    {
        PositionHash hash;
        for (const auto& body : m_Bodies)
        {
            const btVector3& p = body->getWorldTransform().getOrigin();
            hash.Add(p.x(), p.y(), p.z());
        }
        return hash;
    }

private:
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    btBoxShape m_GroundShape;
    std::unique_ptr<btRigidBody> m_Ground;
    std::vector<std::unique_ptr<btBoxShape>> m_Shapes;
    std::vector<std::unique_ptr<btRigidBody>> m_Bodies;
};

// ---------------------------------------------------------------------------------------------

void RunKitLayer(benchmark::State& state, bool reports)
{
    InitializeJobSystem();
    double seconds = 0.0;
    int runs = 0;
    long pairs = 0;
    PositionHash hash;
    for (auto _ : state)
    {
        KitWorld world(reports);
        Clock::time_point begin = Clock::now();
        for (int i = 0; i < kBoxSteps; ++i)
            if (!world.Step())
                state.SkipWithError("the step was refused");
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        ++runs;
        pairs += world.PairsReported();
        hash = world.Hash();
    }
    ShutdownJobSystem();
    if (reports && pairs == 0)
        state.SkipWithError("no contact was reported");
    state.counters["ms_per_step"] = MsPerStep(seconds, runs);
    state.counters["pairs_reported_per_step"] = static_cast<double>(pairs) / (runs * kBoxSteps);
    state.SetLabel(hash.Text());
}

void BM_KitLayer_StackedBoxes(benchmark::State& state)
{
    RunKitLayer(state, false);
}

void BM_KitLayer_StackedBoxesWithContactReports(benchmark::State& state)
{
    RunKitLayer(state, true);
}

void BM_RawBullet_StackedBoxes(benchmark::State& state)
{
    double seconds = 0.0;
    int runs = 0;
    PositionHash hash;
    for (auto _ : state)
    {
        RawBulletWorld world;
        Clock::time_point begin = Clock::now();
        for (int i = 0; i < kBoxSteps; ++i)
            world.Step();
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        ++runs;
        hash = world.Hash();
    }
    state.counters["ms_per_step"] = MsPerStep(seconds, runs);
    state.SetLabel(hash.Text());
}

// The layer's world and raw Bullet's stepped in turn; ours_ms_per_step, peer_ms_per_step, ratio.
void RunKitBesideRawBullet(benchmark::State& state, bool reports)
{
    InitializeJobSystem();
    double ours = 0.0, peer = 0.0;
    int runs = 0;
    PositionHash oursHash, peerHash;
    for (auto _ : state)
    {
        KitWorld kit(reports);
        RawBulletWorld raw;
        for (int i = 0; i < kBoxSteps; ++i)
        {
            Clock::time_point begin = Clock::now();
            if (!kit.Step())
                state.SkipWithError("the step was refused");
            Clock::time_point middle = Clock::now();
            raw.Step();
            Clock::time_point end = Clock::now();
            ours += std::chrono::duration<double>(middle - begin).count();
            peer += std::chrono::duration<double>(end - middle).count();
        }
        ++runs;
        oursHash = kit.Hash();
        peerHash = raw.Hash();
    }
    ShutdownJobSystem();
    if (oursHash.value != peerHash.value)
        state.SkipWithError("the layer's boxes ended elsewhere than raw Bullet's");
    state.counters["ours_ms_per_step"] = MsPerStep(ours, runs);
    state.counters["peer_ms_per_step"] = MsPerStep(peer, runs);
    state.counters["ratio"] = ours / peer;
    state.SetLabel(oursHash.Text());
}

void BM_KitLayerBesideRawBullet_StackedBoxes(benchmark::State& state)
{
    RunKitBesideRawBullet(state, false);
}

void BM_KitLayerBesideRawBullet_StackedBoxesWithContactReports(benchmark::State& state)
{
    RunKitBesideRawBullet(state, true);
}

// The layer beside raw Bullet on 200 cubes resting on the ground (the ground's top is y = 0.5, so
// a cube stands at y = 1), the Impacts game's physics after its crates landed.
void BM_KitLayerBesideRawBullet_RestingCubes(benchmark::State& state)
{
    g_RestingCubes = true;
    RunKitBesideRawBullet(state, true);
    g_RestingCubes = false;
}

// ---------------------------------------------------------------------------------------------
// ODE: the same boxes in a sweep-and-prune space (its pair order does not follow addresses, so
// runs repeat), up to 4 contacts a pair, quick step with 10 iterations (Bullet's default) and
// auto-disable standing for sleep.

struct OdeWorld
{
    dWorldID world;
    dJointGroupID contacts;
};

void OdeNearCallback(void* data, dGeomID a, dGeomID b)
{
    OdeWorld& ode = *static_cast<OdeWorld*>(data);
    dBodyID bodyA = dGeomGetBody(a), bodyB = dGeomGetBody(b);
    if (bodyA == nullptr && bodyB == nullptr)
        return;
    dContact contact[4];
    int n = dCollide(a, b, 4, &contact[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i)
    {
        contact[i].surface.mode = dContactApprox1;
        contact[i].surface.mu = kFriction;
        dJointID joint = dJointCreateContact(ode.world, ode.contacts, &contact[i]);
        dJointAttach(joint, bodyA, bodyB);
    }
}

void BM_ODE_StackedBoxes(benchmark::State& state)
{
    dInitODE2(0);
    double seconds = 0.0;
    int runs = 0;
    PositionHash hash;
    for (auto _ : state)
    {
        dRandSetSeed(0);
        OdeWorld ode;
        ode.world = dWorldCreate();
        ode.contacts = dJointGroupCreate(0);
        dSpaceID space = dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XZY);
        dWorldSetGravity(ode.world, 0, -9.81, 0);
        dWorldSetQuickStepNumIterations(ode.world, 10);
        dWorldSetAutoDisableFlag(ode.world, 1);
        dCreateBox(space, 2 * kGroundHalf, 1.0, 2 * kGroundHalf);
        std::vector<dBodyID> bodies;
        for (const BoxPlacement& p : StackedBoxes())
        {
            dBodyID body = dBodyCreate(ode.world);
            dMass mass;
            dMassSetBoxTotal(&mass, 1.0, 1.0, 1.0, 1.0);
            dBodySetMass(body, &mass);
            dBodySetPosition(body, p.x, p.y, p.z);
            dGeomSetBody(dCreateBox(space, 1.0, 1.0, 1.0), body);
            bodies.push_back(body);
        }
        Clock::time_point begin = Clock::now();
        for (int i = 0; i < kBoxSteps; ++i)
        {
            dSpaceCollide(space, &ode, &OdeNearCallback);
            dWorldQuickStep(ode.world, kBoxDt);
            dJointGroupEmpty(ode.contacts);
        }
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        ++runs;
        hash = PositionHash();
        for (dBodyID body : bodies)
        {
            const dReal* p = dBodyGetPosition(body);
            hash.Add(p[0], p[1], p[2]);
        }
        dJointGroupDestroy(ode.contacts);
        dSpaceDestroy(space);
        dWorldDestroy(ode.world);
    }
    dCloseODE();
    state.counters["ms_per_step"] = MsPerStep(seconds, runs);
    state.SetLabel(hash.Text());
}

// Each iteration is a whole 300-step run; two runs per benchmark.
BENCHMARK(BM_KitLayer_StackedBoxes)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitLayer_StackedBoxesWithContactReports)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawBullet_StackedBoxes)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitLayerBesideRawBullet_StackedBoxes)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitLayerBesideRawBullet_StackedBoxesWithContactReports)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitLayerBesideRawBullet_RestingCubes)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ODE_StackedBoxes)->Iterations(2)->Unit(benchmark::kMillisecond);
} // namespace
