// Rigidbody::AddForce and Rigidbody::SetVelocity on 1000 bodies in the scene, beside their peer
// in the same run: btRigidBody::applyCentralForce and btRigidBody::setLinearVelocity on 1000
// Bullet bodies. The figure to reach is 1.5 times the peer per call. No step runs: the calls alone
// are timed.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/EngineStartup.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace
{
// Times two cheap per-body calls on 1000 scene bodies and on 1000 loose Bullet bodies. GetBodies()
// starts the engine, makes a physics manager if there is none and creates the scene bodies once;
// both scene benchmarks then reuse them, so state left by one is seen by the next. Each peer
// benchmark builds its own PeerBodies, which belong to no world.
constexpr int kRigidbodyCount = 1000;

std::vector<Rigidbody*>& GetBodies()
{
    static std::vector<Rigidbody*> bodies = [] {
        InitializeEngine();
        // Another benchmark in the same process may already have set up a manager; replacing it
        // would pull the scene from under that benchmark's objects.
        if (GetPhysicsManager() == nullptr)
        {
            PhysicsManager* manager = static_cast<PhysicsManager*>(
                Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            manager->Reset();
            GetManagerContext().SetManager(kManagerPhysicsManager, manager);
        }
        std::vector<Rigidbody*> made;
        for (int i = 0; i < kRigidbodyCount; ++i)
        {
            GameObject* object = CreateGameObjectWithComponents("body", "Transform", "Rigidbody", nullptr);
            made.push_back(static_cast<Rigidbody*>(object->QueryComponentByType(Rigidbody::s_TypeRecord)));
        }
        return made;
    }();
    return bodies;
}

struct PeerBodies
{
    // Declared before the bodies, so it is destroyed after them: each body keeps a pointer to this
    // shape. For the same reason a PeerBodies must not be copied or moved.
    btSphereShape sphere{0.5f};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    PeerBodies()
    {
        for (int i = 0; i < kRigidbodyCount; ++i)
        {
            // A mass above zero makes the body dynamic. The inertia is given directly and there is
            // no motion state, since nothing here is simulated or drawn.
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &sphere, btVector3(1, 1, 1));
            bodies.push_back(std::make_unique<btRigidBody>(info));
        }
    }
};

void BM_RigidbodyAddForce(benchmark::State& state)
{
    std::vector<Rigidbody*>& bodies = GetBodies();
    const Vector3f force(0.0f, 1.0f, 0.0f);
    for (auto _ : state)
        for (Rigidbody* body : bodies)
            body->AddForce(force, kRigidbodyForce);
    state.SetItemsProcessed(state.iterations() * kRigidbodyCount);
}
BENCHMARK(BM_RigidbodyAddForce);

void BM_PeerApplyCentralForce(benchmark::State& state)
{
    // The result is not needed; the call gives the peer the same engine and scene around it, even
    // when a filter runs this benchmark alone.
    GetBodies();
    PeerBodies peer;
    const btVector3 force(0.0f, 1.0f, 0.0f);
    for (auto _ : state)
        for (auto& body : peer.bodies)
        {
            body->applyCentralForce(force);
            // Bullet's applyCentralForce does not wake a sleeping body, so waking is a separate
            // call and part of the timed work.
            body->activate(true);
        }
    state.SetItemsProcessed(state.iterations() * kRigidbodyCount);
}
BENCHMARK(BM_PeerApplyCentralForce);

void BM_RigidbodySetVelocity(benchmark::State& state)
{
    std::vector<Rigidbody*>& bodies = GetBodies();
    const Vector3f velocity(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
        for (Rigidbody* body : bodies)
            body->SetVelocity(velocity);
    state.SetItemsProcessed(state.iterations() * kRigidbodyCount);
}
BENCHMARK(BM_RigidbodySetVelocity);

void BM_PeerSetLinearVelocity(benchmark::State& state)
{
    GetBodies();
    PeerBodies peer;
    const btVector3 velocity(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
        for (auto& body : peer.bodies)
        {
            body->setLinearVelocity(velocity);
            body->activate(true);
        }
    // One iteration makes 1000 calls, so the items rate is calls per second.
    state.SetItemsProcessed(state.iterations() * kRigidbodyCount);
}
BENCHMARK(BM_PeerSetLinearVelocity);
} // namespace
