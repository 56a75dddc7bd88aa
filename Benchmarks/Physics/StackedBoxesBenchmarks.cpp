// Milliseconds per step of 1000 unit boxes stacked in 100 columns of 10 on a ground box (dt 0.02,
// 300 steps): through the kit layer as the physics manager drives it (one engine job per step,
// the wait, the fetch), with and without contact reports; beside raw Bullet on the same scene
// built directly with btDiscreteDynamicsWorld (the peer: the layer's figure to reach is 1.15
// times it); and beside ODE on the same boxes, an independent engine, reported only. Each
// benchmark labels itself with a hash of its final box positions: the same run is a
// determinism check.
#include "Runtime/Physics/Kit/PxKitEngineTestSupport.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <ode/ode.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kColumns = 10; // per side: 100 columns
constexpr int kLevels = 10;
constexpr int kSteps = 300;
constexpr float kDt = 0.02f;
constexpr float kGroundHalf = 10.0f;
constexpr float kFriction = 0.6f;

struct BoxPlacement
{
    float x, y, z;
};

std::vector<BoxPlacement> StackedBoxes()
{
    std::vector<BoxPlacement> boxes;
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

void ReportPerStep(benchmark::State& state, double seconds, int runs)
{
    state.counters["ms_per_step"] = seconds * 1000.0 / (static_cast<double>(runs) * kSteps);
}

// ---------------------------------------------------------------------------------------------
// The kit layer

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

void RunKitLayer(benchmark::State& state, bool reports)
{
    InitializeJobSystem();
    KitEngineAllocator allocator;
    KitRecordingErrorCallback errors;
    KitJobDispatcher dispatcher;
    KitCompletionTask completion;
    CountingEvents events;
    double seconds = 0.0;
    int runs = 0;
    PositionHash hash;
    for (auto _ : state)
    {
        PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        PxMaterial* material = physics->createMaterial(kFriction, kFriction, 0.0f);
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.filterShader = &KitTestFilterShader;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = &events;
        PxScene* scene = physics->createScene(desc);
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform());
        ground->createShape(PxBoxGeometry(kGroundHalf, 0.5f, kGroundHalf), *material);
        scene->addActor(*ground);
        PxFilterData filter(reports ? 540u << 8 : 0u, 0, 0, 0);
        std::vector<PxRigidDynamic*> bodies;
        for (const BoxPlacement& p : StackedBoxes())
        {
            PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(p.x, p.y, p.z)));
            body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material)->setSimulationFilterData(filter);
            scene->addActor(*body);
            bodies.push_back(body);
        }
        Clock::time_point begin = Clock::now();
        for (int i = 0; i < kSteps; ++i)
            if (!KitRunFixedStep(*scene, completion, kDt))
                state.SkipWithError("the step was refused");
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        ++runs;
        hash = PositionHash();
        for (PxRigidDynamic* body : bodies)
        {
            PxVec3 p = body->getGlobalPose().p;
            hash.Add(p.x, p.y, p.z);
        }
        physics->release();
        foundation->release();
    }
    ShutdownJobSystem();
    if (reports && events.pairsReported == 0)
        state.SkipWithError("no contact was reported");
    ReportPerStep(state, seconds, runs);
    state.counters["pairs_reported_per_step"] = static_cast<double>(events.pairsReported) / (runs * kSteps);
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

// ---------------------------------------------------------------------------------------------
// Raw Bullet: the same boxes (a shape each, mass 1, unit inertia as the layer's default,
// combined friction 0.6), stepped directly on the calling thread.

void BM_RawBullet_StackedBoxes(benchmark::State& state)
{
    double seconds = 0.0;
    int runs = 0;
    PositionHash hash;
    for (auto _ : state)
    {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        // Bullet multiplies the two frictions.
        const float friction = std::sqrt(kFriction);
        btBoxShape groundShape(btVector3(kGroundHalf, 0.5f, kGroundHalf));
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, &groundShape);
        groundInfo.m_friction = friction;
        btRigidBody ground(groundInfo);
        world.addRigidBody(&ground);
        std::vector<btRigidBody*> bodies;
        std::vector<btBoxShape*> shapes;
        for (const BoxPlacement& p : StackedBoxes())
        {
            // A shape per box, as every collider owns its own.
            shapes.push_back(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shapes.back(), btVector3(1, 1, 1));
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            info.m_friction = friction;
            btRigidBody* body = new btRigidBody(info);
            world.addRigidBody(body);
            bodies.push_back(body);
        }
        Clock::time_point begin = Clock::now();
        for (int i = 0; i < kSteps; ++i)
            world.stepSimulation(kDt, 0);
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        ++runs;
        hash = PositionHash();
        for (btRigidBody* body : bodies)
        {
            const btVector3& p = body->getWorldTransform().getOrigin();
            hash.Add(p.x(), p.y(), p.z());
            world.removeRigidBody(body);
            delete body;
        }
        world.removeRigidBody(&ground);
        for (btBoxShape* shape : shapes)
            delete shape;
    }
    ReportPerStep(state, seconds, runs);
    state.SetLabel(hash.Text());
}

// ---------------------------------------------------------------------------------------------
// ODE: the same boxes in a hash space, up to 4 contacts a pair, quick step with 10 iterations
// (Bullet's default) and auto-disable standing for sleep.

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
        OdeWorld ode;
        ode.world = dWorldCreate();
        ode.contacts = dJointGroupCreate(0);
        dSpaceID space = dHashSpaceCreate(nullptr);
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
        for (int i = 0; i < kSteps; ++i)
        {
            dSpaceCollide(space, &ode, &OdeNearCallback);
            dWorldQuickStep(ode.world, kDt);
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
    ReportPerStep(state, seconds, runs);
    state.SetLabel(hash.Text());
}

// Each iteration is a whole 300-step run; two runs per benchmark.
BENCHMARK(BM_KitLayer_StackedBoxes)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitLayer_StackedBoxesWithContactReports)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawBullet_StackedBoxes)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ODE_StackedBoxes)->Iterations(2)->Unit(benchmark::kMillisecond);
} // namespace
