/*
 * Sets up a physics manager for each test and offers builders for actors, game objects and bodies.
 * SetUp starts the engine through a cached one-time call, installs the managers and sets the time
 * step; the builders a test then calls record what they make in three lists, and TearDown empties
 * those in an order that keeps pointers valid. TestPhysicsBody ties a game object to a kit actor
 * and shows both to the manager's code through the PhysicsBody interface.
 */
#pragma once
// The physics module's test fixture: one engine start per process (the module's class
// initialisation makes the kit and its scene), a fresh PhysicsManager in slot 9 and a
// TimeManager per test, and bodies made of a game object with a Transform and a kit box actor
// in the scene, standing in for the Rigidbody component (PhysicsBody). Main thread.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/EngineStartup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline bool StartPhysicsEngineOnce()
{
    // The initialiser runs on the first call and its result is kept: if the engine fails to start,
    // later tests get the same false without another try.
    static const bool started = [] {
        const bool engine = InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        return engine;
    }();
    return started;
}

// A body over a kit actor: the write-back and interpolation read it as they read a Rigidbody.
// Each call of HasConstraints is recorded in the shared order list.
class TestPhysicsBody final : public PhysicsBody
{
public:
    TestPhysicsBody(GameObject& gameObject, PxRigidDynamic& actor, std::vector<const TestPhysicsBody*>* order)
        : m_GameObject(&gameObject), m_Actor(&actor), m_Order(order)
    {
        // Both list nodes point back to this object, so a body must stay at its address while it
        // is linked.
        depthNode.owner = this;
        record.body = this;
    }
    ~TestPhysicsBody()
    {
        depthNode.Unlink();
        record.Unlink();
    }

    PxRigidDynamic* GetKitActor() const override { return m_Actor; }
    GameObject* GetBodyGameObject() const override { return m_GameObject; }
    bool GetTransformDrivesActor() const override { return transformDrivesActor; }
    bool HasConstraints() const override
    {
        // A body is added each time it is asked, so the list shows the order of visits; a null
        // list records nothing. The answer is false, so ApplyConstraints can be empty.
        if (m_Order != nullptr)
            m_Order->push_back(this);
        return false;
    }
    void ApplyConstraints() override {}
    int GetInterpolationMode() const override { return interpolation; }

    PhysicsBodyListNode depthNode;
    PhysicsInterpolationRecord record;
    bool transformDrivesActor = false;
    int interpolation = kInterpolateNone;

private:
    GameObject* m_GameObject;
    PxRigidDynamic* m_Actor;
    std::vector<const TestPhysicsBody*>* m_Order;
};

class PhysicsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartPhysicsEngineOnce());
        ASSERT_NE(GetPhysicsSDK(), nullptr);
        manager = static_cast<PhysicsManager*>(
            Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        manager->Reset();
        GetManagerContext().SetManager(kManagerPhysicsManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        // An existing time manager is used as it is and time stays null, which tells TearDown not
        // to delete it.
        if (GetTimeManager() == nullptr)
        {
            time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, time);
        }
        GetTimeManager()->SetFixedDeltaTime(0.02f);
    }
    void TearDown() override
    {
        // Bodies go first: they hold bare pointers to the actors and game objects and unlink from
        // lists that belong to the manager, which goes last.
        bodies.clear();
        for (PxActor* actor : actors)
            actor->release();
        actors.clear();
        // Backwards, because MakeObject takes a parent that already exists: a child comes later in
        // the list and is destroyed before that parent.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectChecked(*it, true);
        objects.clear();
        if (time != nullptr)
        {
            GetManagerContext().SetManager(kManagerTimeManager, nullptr);
            DeleteObjectImmediate(time);
            time = nullptr;
        }
        GetManagerContext().SetManager(kManagerPhysicsManager, nullptr);
        DeleteObjectImmediate(manager);
        manager = nullptr;
    }

    PxRigidDynamic* AddKitBox(const Vector3f& position, uint32_t layer = 0)
    {
        PxRigidDynamic* actor = GetPhysicsSDK()->createRigidDynamic(PxTransform(PxVec3(position.x, position.y, position.z)));
        PxShape* shape = actor->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *manager->GetDefaultMaterial());
        // Set before the actor joins the scene, so its first contacts are already filtered by
        // these words.
        shape->setSimulationFilterData(PxFilterData(layer, 0, 2, 0));
        GetPhysicsScene()->addActor(*actor);
        actors.push_back(actor);
        return actor;
    }
    PxRigidStatic* AddKitStatic(const Vector3f& position, uint32_t layer = 0)
    {
        PxRigidStatic* actor = GetPhysicsSDK()->createRigidStatic(PxTransform(PxVec3(position.x, position.y, position.z)));
        // Half extents, so the slab is 10 by 1 by 10. With its centre at y 0, a kit box rests on
        // it with its own centre at y 1: 0.5 plus 0.5.
        PxShape* shape = actor->createShape(PxBoxGeometry(5.0f, 0.5f, 5.0f), *manager->GetDefaultMaterial());
        shape->setSimulationFilterData(PxFilterData(layer, 0, 1, 0));
        GetPhysicsScene()->addActor(*actor);
        actors.push_back(actor);
        return actor;
    }
    GameObject& MakeObject(const char* name, Transform* parent = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", nullptr);
        if (parent != nullptr)
            static_cast<Transform*>(object->FindTransform())->SetParent(parent, Transform::kWorldPositionStays);
        objects.push_back(object);
        return *object;
    }
    // A game object at the actor's pose with a body over the actor, filed at its depth.
    TestPhysicsBody& AddBody(const char* name, const Vector3f& position, Transform* parent = nullptr,
                             std::vector<const TestPhysicsBody*>* order = nullptr)
    {
        GameObject& object = MakeObject(name, parent);
        Transform& transform = *static_cast<Transform*>(object.FindTransform());
        // Set after parenting, so the transform matches the actor's position even under a moved
        // parent.
        transform.SetPosition(position);
        PxRigidDynamic* actor = AddKitBox(position);
        // Held by unique_ptr, so the node's address and the returned reference survive growth of
        // the vector.
        bodies.push_back(std::make_unique<TestPhysicsBody>(object, *actor, order));
        // The depth is read once, after parenting; a test that moves the object to another parent
        // must file the body again.
        manager->SetRigidbodyDepth(transform.GetDepth(), bodies.back()->depthNode);
        return *bodies.back();
    }
    static Transform& TransformOf(GameObject& object) { return *static_cast<Transform*>(object.FindTransform()); }

    PhysicsManager* manager = nullptr;
    TimeManager* time = nullptr;
    std::vector<Object*> objects;
    std::vector<PxActor*> actors;
    std::vector<std::unique_ptr<TestPhysicsBody>> bodies;
};
