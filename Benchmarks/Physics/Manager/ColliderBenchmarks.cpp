// 1000 box colliders created, recreated (moved to another body by a reparent) and released, on
// one body and on 1000 static actors of their own, beside their peer in the same run: the same
// boxes added to and removed from one btCompoundShape, and 1000 collision objects added to and
// removed from a btCollisionWorld. The figure to reach is 2 times the peer per collider; the
// collider's own work (the body's compound and its mass, the filter words) is in ours.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/EngineStartup.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kColliderCount = 1000;

void StartPhysics()
{
    static const bool started = [] {
        InitializeEngine();
        if (GetPhysicsManager() == nullptr)
        {
            PhysicsManager* manager = static_cast<PhysicsManager*>(
                Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            manager->Reset();
            GetManagerContext().SetManager(kManagerPhysicsManager, manager);
        }
        return true;
    }();
    (void)started;
}

Transform& TransformOf(GameObject& object)
{
    return *static_cast<Transform*>(object.FindTransform());
}

// The colliders, disabled until the timed loop enables them; under the first of two bodies when
// asked, else at the scene's root.
struct Colliders
{
    GameObject* bodies[2] = {nullptr, nullptr};
    std::vector<BoxCollider*> boxes;

    explicit Colliders(bool onBody)
    {
        StartPhysics();
        for (int i = 0; i < 2 && onBody; ++i)
            bodies[i] = CreateGameObjectWithComponents("body", "Transform", "Rigidbody", nullptr);
        for (int i = 0; i < kColliderCount; ++i)
        {
            GameObject* object = CreateGameObjectWithComponents("box", "Transform", nullptr);
            if (onBody)
                TransformOf(*object).SetParent(&TransformOf(*bodies[0]), Transform::kWorldPositionStays);
            TransformOf(*object).SetPosition(Vector3f(static_cast<float>(i % 10), static_cast<float>(i / 100), static_cast<float>((i / 10) % 10)));
            BoxCollider* box = static_cast<BoxCollider*>(AddComponentByName(*object, "BoxCollider", nullptr));
            box->SetEnabled(false);
            boxes.push_back(box);
        }
    }
};

// Create (enable), recreate (on a body: reparent to the other body; alone: re-creation), release
// (disable), one collider after the other.
void RunColliders(benchmark::State& state, bool onBody)
{
    Colliders colliders(onBody);
    for (auto _ : state)
    {
        for (BoxCollider* box : colliders.boxes)
            box->SetEnabled(true);
        for (BoxCollider* box : colliders.boxes)
        {
            if (onBody)
                TransformOf(*box->GetGameObjectPtr()).SetParent(&TransformOf(*colliders.bodies[1]), Transform::kWorldPositionStays);
            else
                box->RecreateShape();
        }
        for (BoxCollider* box : colliders.boxes)
            box->SetEnabled(false);
        if (onBody)
            for (BoxCollider* box : colliders.boxes)
                TransformOf(*box->GetGameObjectPtr()).SetParent(&TransformOf(*colliders.bodies[0]), Transform::kWorldPositionStays);
    }
    state.SetItemsProcessed(state.iterations() * kColliderCount);
}

void BM_BoxCollidersOnOneBody(benchmark::State& state)
{
    RunColliders(state, true);
}
BENCHMARK(BM_BoxCollidersOnOneBody);

void BM_BoxCollidersOnStaticActors(benchmark::State& state)
{
    RunColliders(state, false);
}
BENCHMARK(BM_BoxCollidersOnStaticActors);

btTransform Placed(int i)
{
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(static_cast<float>(i % 10), static_cast<float>(i / 100), static_cast<float>((i / 10) % 10)));
    return t;
}

// The peer of the body case: boxes made, added to one compound, moved to a second compound, then
// removed and freed.
void BM_PeerBoxesOnOneCompound(benchmark::State& state)
{
    StartPhysics();
    btCompoundShape first(true, kColliderCount), second(true, kColliderCount);
    std::vector<std::unique_ptr<btBoxShape>> boxes(kColliderCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kColliderCount; ++i)
        {
            boxes[i] = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
            first.addChildShape(Placed(i), boxes[i].get());
        }
        for (int i = 0; i < kColliderCount; ++i)
        {
            first.removeChildShape(boxes[i].get());
            second.addChildShape(Placed(i), boxes[i].get());
        }
        for (int i = 0; i < kColliderCount; ++i)
        {
            second.removeChildShape(boxes[i].get());
            boxes[i].reset();
        }
    }
    state.SetItemsProcessed(state.iterations() * kColliderCount);
}
BENCHMARK(BM_PeerBoxesOnOneCompound);

// The peer of the static case: collision objects with their boxes added to a world, removed and
// added again, then removed and freed.
void BM_PeerBoxesInAWorld(benchmark::State& state)
{
    StartPhysics();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    std::vector<std::unique_ptr<btBoxShape>> boxes(kColliderCount);
    std::vector<std::unique_ptr<btCollisionObject>> objects(kColliderCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kColliderCount; ++i)
        {
            boxes[i] = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
            objects[i] = std::make_unique<btCollisionObject>();
            objects[i]->setCollisionShape(boxes[i].get());
            objects[i]->setWorldTransform(Placed(i));
            world.addCollisionObject(objects[i].get(), btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        }
        for (int i = 0; i < kColliderCount; ++i)
        {
            world.removeCollisionObject(objects[i].get());
            world.addCollisionObject(objects[i].get(), btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        }
        for (int i = 0; i < kColliderCount; ++i)
        {
            world.removeCollisionObject(objects[i].get());
            objects[i].reset();
            boxes[i].reset();
        }
    }
    state.SetItemsProcessed(state.iterations() * kColliderCount);
}
BENCHMARK(BM_PeerBoxesInAWorld);
} // namespace
