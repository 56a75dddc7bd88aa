// One fixed step of the physics manager end to end for 1000 awake boxes (the kit's simulate on a
// job, the wait and the fetch, the write-back of every pose through
// Transform::SetPositionAndRotation, then one interpolation pass over 1000 records), beside its
// peer in the same run: raw Bullet stepping the same 1000 boxes through btDiscreteDynamicsWorld
// plus a plain loop writing the same 1000 poses into the same transforms. The two step in turn,
// iteration by iteration, so that both see the same load of a shared machine; the figure to reach
// is 1.3 times the peer. Each benchmark labels itself with a hash of its final positions. The
// refilter of 1000 dynamic shapes on two layers after a layer-matrix change is reported alone.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/EngineStartup.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Sets up 1000 falling boxes twice, once behind the physics manager and once in a Bullet world,
// and steps both in alternation while timing them separately. The two sides start from the same
// grid and write their poses into the same transforms, so the manager's result is read back from
// its actors. The manager scene is created once and shared with the refilter benchmark, whereas
// the Bullet scene is new for every call.
constexpr int kBodyCount = 1000;
// Shared by the time manager's fixed step and Bullet's step, so both sides advance 0.02 s per
// iteration.
constexpr float kDt = 0.02f;

// Rows of 32, spaced 2 apart and starting at height 10: body 999 is at x = 7 * 2 = 14, y = 10 + 31
// * 2 = 72. The boxes are 1 wide, so neighbours start with a gap of 1.
Vector3f StartOf(int i)
{
    return Vector3f(static_cast<float>(i % 32) * 2.0f, 10.0f + static_cast<float>(i / 32) * 2.0f, 0.0f);
}

// A minimal body that lets the manager work on a bare actor without a Rigidbody component. Its
// node and record point back to it, so its address must not change once they are handed to the
// manager.
class BenchBody final : public PhysicsBody
{
public:
    BenchBody(GameObject& gameObject, PxRigidDynamic& actor) : m_GameObject(&gameObject), m_Actor(&actor)
    {
        depthNode.owner = this;
        record.body = this;
    }
    PxRigidDynamic* GetKitActor() const override { return m_Actor; }
    GameObject* GetBodyGameObject() const override { return m_GameObject; }
    bool GetTransformDrivesActor() const override { return false; }
    bool HasConstraints() const override { return false; }
    // Can stay empty because HasConstraints() reports false.
    void ApplyConstraints() override {}
    int GetInterpolationMode() const override { return kInterpolate; }

    PhysicsBodyListNode depthNode;
    PhysicsInterpolationRecord record;

private:
    // Neither pointer is owned; the object and the actor are created in GetManagerScene().
    GameObject* m_GameObject;
    PxRigidDynamic* m_Actor;
};

// Folds positions into one number so that two runs can be compared by label. The result depends on
// the order of the calls, so bodies have to be added in a fixed order.
struct PositionHash
{
    uint64_t value = 1469598103934665603ull;
    void Add(const Vector3f& p)
    {
        for (float v : {p.x, p.y, p.z})
        {
            // Rounding to thousandths hides smaller differences: 0.5004 and 0.5 both become 500.
            const int32_t q = static_cast<int32_t>(std::lround(static_cast<double>(v) * 1000.0));
            for (int b = 0; b < 4; ++b)
            {
                // Takes the lowest byte first by shifting, so the result does not depend on the
                // machine's byte order; 500 feeds in 244, 1, 0, 0.
                value ^= static_cast<uint8_t>(q >> (8 * b));
                value *= 1099511628211ull;
            }
        }
    }
    std::string Label() const
    {
        char text[32];
        std::snprintf(text, sizeof(text), "hash %016llx", static_cast<unsigned long long>(value));
        return text;
    }
};

// The three vectors share the body index. Bodies are held by pointer so that growing the vector or
// moving the scene leaves the nodes and records registered with the manager in place.
struct ManagerScene
{
    PhysicsManager* manager = nullptr;
    TimeManager* time = nullptr;
    std::vector<Transform*> transforms;
    std::vector<PxRigidDynamic*> actors;
    std::vector<std::unique_ptr<BenchBody>> bodies;
};

// Built on first use and kept, so a later caller finds the bodies where the earlier one left them.
ManagerScene& GetManagerScene()
{
    static ManagerScene scene = [] {
        InitializeEngine();
        ManagerScene made;
        made.manager = static_cast<PhysicsManager*>(
            Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made.manager->Reset();
        GetManagerContext().SetManager(kManagerPhysicsManager, made.manager);
        made.manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        made.time = GetTimeManager();
        // An existing time manager is kept, but its fixed step is still overwritten below.
        if (made.time == nullptr)
        {
            made.time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            made.time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, made.time);
        }
        made.time->SetFixedDeltaTime(kDt);
        for (int i = 0; i < kBodyCount; ++i)
        {
            const Vector3f start = StartOf(i);
            GameObject* object = CreateGameObjectWithComponents("body", "Transform", nullptr);
            Transform* transform = static_cast<Transform*>(object->FindTransform());
            transform->SetPosition(start);
            PxRigidDynamic* actor = GetPhysicsSDK()->createRigidDynamic(PxTransform(PxVec3(start.x, start.y, start.z)));
            PxShape* shape = actor->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *made.manager->GetDefaultMaterial());
            // Even bodies get 3 and odd ones 5 in the first word, the two layers that
            // BM_LayerChangeRefilter toggles; that makes 500 of each.
            shape->setSimulationFilterData(PxFilterData(i % 2 == 0 ? 3u : 5u, 0, 2, 0));
            GetPhysicsScene()->addActor(*actor);
            made.bodies.push_back(std::make_unique<BenchBody>(*object, *actor));
            made.manager->SetRigidbodyDepth(0, made.bodies.back()->depthNode);
            made.manager->AddInterpolationRecord(made.bodies.back()->record);
            made.transforms.push_back(transform);
            made.actors.push_back(actor);
        }
        return made;
    }();
    return scene;
}

// Members are constructed in declaration order, and the world takes the addresses of those above
// it, so they must stay declared before it. Bullet does not own the shape, motion states or
// bodies, which is why they are kept here.
struct BulletScene
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BulletScene()
    {
        // Replaces Bullet's default of -10.
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        for (int i = 0; i < kBodyCount; ++i)
        {
            const Vector3f start = StartOf(i);
            btTransform pose;
            pose.setIdentity();
            pose.setOrigin(btVector3(start.x, start.y, start.z));
            states.push_back(std::make_unique<btDefaultMotionState>(pose));
            // The inertia is given as (1, 1, 1) directly, not calculated from the box; all bodies
            // share the one shape.
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, states.back().get(), &box, btVector3(1, 1, 1));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
        }
    }
};

// Interpolation comes second so that it follows the step just fetched.
void ManagerStep(ManagerScene& scene)
{
    scene.manager->FixedUpdate();
    scene.manager->InterpolateBodies();
}

void PeerStep(BulletScene& bullet, const std::vector<Transform*>& transforms)
{
    // Zero substeps makes Bullet take exactly one step of the given length. With a substep limit
    // it would accumulate time, and rounding could leave a call without a step.
    bullet.world.stepSimulation(kDt, 0, kDt);
    for (int i = 0; i < kBodyCount; ++i)
    {
        const btTransform& pose = bullet.bodies[i]->getWorldTransform();
        const btQuaternion q = pose.getRotation();
        // Uses the same transform call as the manager's write-back, so that cost is present on
        // both sides.
        transforms[i]->SetPositionAndRotation(Vector3f(pose.getOrigin().x(), pose.getOrigin().y(), pose.getOrigin().z()),
                                              Quaternionf(q.x(), q.y(), q.z(), q.w()));
    }
}

void BM_FixedStepBesideRawBullet(benchmark::State& state)
{
    ManagerScene& scene = GetManagerScene();
    BulletScene bullet;
    double ours = 0.0, peer = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const Clock::time_point a = Clock::now();
        ManagerStep(scene);
        const Clock::time_point b = Clock::now();
        PeerStep(bullet, scene.transforms);
        const Clock::time_point c = Clock::now();
        // The middle time point ends one measurement and starts the next, so no time falls between
        // them.
        ours += std::chrono::duration<double>(b - a).count();
        peer += std::chrono::duration<double>(c - b).count();
        // The reported time covers both sides together; the separate figures are in the counters.
        state.SetIterationTime(std::chrono::duration<double>(c - a).count());
    }
    PositionHash hash;
    // Reads the actors because the transforms were last written by PeerStep and hold Bullet's
    // poses.
    for (PxRigidDynamic* actor : scene.actors)
    {
        const PxVec3 p = actor->getGlobalPose().p;
        hash.Add(Vector3f(p.x, p.y, p.z));
    }
    // Seconds summed over the run become milliseconds per step: 0.5 s over 200 iterations gives
    // 2.5.
    state.counters["ours_ms"] = benchmark::Counter(ours * 1000.0 / static_cast<double>(state.iterations()));
    state.counters["peer_ms"] = benchmark::Counter(peer * 1000.0 / static_cast<double>(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(peer > 0.0 ? ours / peer : 0.0);
    state.SetLabel(hash.Label());
}
// The fixed count makes a run 200 steps, or 4 simulated seconds, so the position hash always
// describes the same number of steps.
BENCHMARK(BM_FixedStepBesideRawBullet)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_LayerChangeRefilter(benchmark::State& state)
{
    ManagerScene& scene = GetManagerScene();
    bool ignore = true;
    for (auto _ : state)
    {
        scene.manager->IgnoreLayerCollision(3, 5, ignore);
        // Flipping the flag makes every iteration ask for the opposite of the previous one;
        // repeating one value would request no change after the first.
        ignore = !ignore;
    }
    state.SetItemsProcessed(state.iterations() * kBodyCount);
}
BENCHMARK(BM_LayerChangeRefilter)->Unit(benchmark::kMicrosecond);
} // namespace
