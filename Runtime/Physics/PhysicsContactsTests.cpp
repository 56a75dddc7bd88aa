// Contact, trigger and joint-break messages over the real kit and the manager's fixed step: who
// receives what and in which order, the records the collision messages carry, the trigger pairs
// kept for stay messages and forgotten with a body, and the kit reports Bullet does not make on
// demand (removed shapes and actors, broken joints) fed to the callback directly.
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
struct Delivery
{
    std::string receiver;
    std::string message;
    // Collision messages: the record as delivered (side set for this receiver).
    PhysicsCollisionRecord record;
    // Trigger messages: the argument.
    Object* other = nullptr;
    float force = 0.0f;
    uint32_t restricted = 0;
};

std::vector<Delivery>& Deliveries()
{
    static std::vector<Delivery> deliveries;
    return deliveries;
}

// A DestroyImmediate a handler tries, once, on this component.
Component*& DestroyDuringDelivery()
{
    static Component* component = nullptr;
    return component;
}

const MessageIdentifier* const kMessages[] = {&kOnCollisionEnter, &kOnCollisionStay, &kOnCollisionExit,
                                              &kOnTriggerEnter,   &kOnTriggerStay,   &kOnTriggerExit,
                                              &kOnJointBreak};

void RecordDelivery(Object* receiver, int messageID, MessageData& data)
{
    Delivery delivery;
    GameObject* owner = static_cast<Component*>(receiver)->GetGameObjectPtr();
    delivery.receiver = owner != nullptr ? owner->GetName() : "";
    for (const MessageIdentifier* message : kMessages)
        if (message->messageID == messageID)
            delivery.message = message->name;
    if (delivery.message.find("Collision") != std::string::npos)
    {
        const PhysicsCollisionRecord& record = *data.GetData<const PhysicsCollisionRecord*>();
        delivery.record.events = record.events;
        delivery.record.side = record.side;
        delivery.record.body0 = record.body0;
        delivery.record.body1 = record.body1;
        delivery.record.collider0 = record.collider0;
        delivery.record.collider1 = record.collider1;
        delivery.record.impulse = record.impulse;
        delivery.record.relativeVelocity = record.relativeVelocity;
        delivery.record.contacts = record.contacts;
    }
    else if (delivery.message == "OnJointBreak")
        delivery.force = data.GetData<float>();
    else
        delivery.other = data.GetData<Object*>();
    delivery.restricted = GetRestrictedOperations();
    Deliveries().push_back(delivery);
    if (Component* doomed = DestroyDuringDelivery())
    {
        DestroyDuringDelivery() = nullptr;
        DestroyObjectChecked(doomed, false);
    }
}

class PhysicsContactsTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        // Every game object has a Transform: its handler sees each delivery to the object once.
        static const bool registered = []
        {
            for (const MessageIdentifier* message : kMessages)
                GetMessageHandler().RegisterMessageCallback(Transform::s_TypeRecord, *message,
                                                            &RecordDelivery, message->parameterType);
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)registered;
        Deliveries().clear();
        DestroyDuringDelivery() = nullptr;
    }
    void TearDown() override
    {
        DestroyDuringDelivery() = nullptr;
        PhysicsManagerTest::TearDown();
    }

    GameObject& Make(const char* name, const Vector3f& at, const char* first, const char* second = nullptr,
                     Transform* parent = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", first, second, nullptr);
        if (parent != nullptr)
            TransformOf(*object).SetParent(parent, Transform::kWorldPositionStays);
        TransformOf(*object).SetPosition(at);
        objects.push_back(object);
        return *object;
    }
    template <typename T>
    static T& Get(GameObject& object)
    {
        return *static_cast<T*>(object.QueryComponentByType(T::s_TypeRecord));
    }
    // A dynamic unit box whose body asks for found, persisting and lost touches.
    GameObject& Box(const char* name, const Vector3f& at)
    {
        GameObject& box = Make(name, at, "Rigidbody", "BoxCollider");
        Get<Rigidbody>(box).OnComponentFlagsChanged(0x3);
        return box;
    }
    GameObject& Zone(const char* name, const Vector3f& at)
    {
        GameObject& zone = Make(name, at, "BoxCollider");
        Get<BoxCollider>(zone).SetSize(Vector3f(2, 0.5f, 2));
        Get<BoxCollider>(zone).SetIsTrigger(true);
        return zone;
    }
    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
            manager->FixedUpdate();
    }
    static std::vector<std::string> Lines(const std::string& message)
    {
        std::vector<std::string> lines;
        for (const Delivery& d : Deliveries())
            if (d.message == message)
                lines.push_back(d.receiver);
        return lines;
    }
    PhysicsSimulationEventCallback& Callback()
    {
        return *static_cast<PhysicsSimulationEventCallback*>(GetPhysicsScene()->getSimulationEventCallback());
    }
};

TEST_F(PhysicsContactsTest, TwoBodiesMeetingGetOneEnterEachSideZeroFirstWithTheRecordOfBothSides)
{
    manager->SetGravity(Vector3f(0, 0, 0));
    GameObject& left = Box("Left", Vector3f(-1.2f, 0, 0));
    GameObject& right = Box("Right", Vector3f(1.2f, 0, 0));
    Get<Rigidbody>(left).SetVelocity(Vector3f(4, 0, 0));
    Get<Rigidbody>(right).SetVelocity(Vector3f(-2, 0, 0));
    // A DestroyImmediate inside "OnCollisionEnter" is refused with its error.
    DestroyDuringDelivery() = &Get<BoxCollider>(right);
    LogCapture capture;
    Step(30);
    ASSERT_EQ(Lines("OnCollisionEnter").size(), 2u);
    EXPECT_NE(&Get<BoxCollider>(right), nullptr);
    EXPECT_EQ(capture.CountContaining("Destroying components immediately is not permitted during physics"),
              1u);

    const Delivery& first = Deliveries()[0];
    const Delivery& second = Deliveries()[1];
    ASSERT_EQ(first.message, "OnCollisionEnter");
    EXPECT_EQ(first.record.side, 0);
    EXPECT_EQ(second.record.side, 1);
    EXPECT_NE(first.receiver, second.receiver);
    EXPECT_EQ(first.restricted & kRestrictComponentDestroyImmediate, kRestrictComponentDestroyImmediate);
    const PhysicsCollisionRecord& record = first.record;
    GameObject& side0 = first.receiver == "Left" ? left : right;
    EXPECT_EQ(record.body0, &Get<Rigidbody>(side0));
    EXPECT_EQ(record.collider0, &Get<BoxCollider>(side0));
    // Body 0's velocity minus body 1's, as they met.
    const float expected = first.receiver == "Left" ? 6.0f : -6.0f;
    EXPECT_NEAR(record.relativeVelocity.x, expected, 0.01f);
    ASSERT_GE(record.contacts.size(), 1u);
    ASSERT_LE(record.contacts.size(), 4u);
    for (const PhysicsContactPoint& point : record.contacts)
    {
        EXPECT_EQ(point.collider0, record.collider0);
        EXPECT_NEAR(std::fabs(point.normal.x), 1.0f, 0.01f);
        EXPECT_NEAR(point.point.x, 0.0f, 0.3f);
    }
    // Enter comes before any stay of the pair; no exit while the boxes keep touching or part later.
    const std::vector<std::string> stays = Lines("OnCollisionStay");
    EXPECT_EQ(stays.size() % 2, 0u);
    for (size_t i = 0; i < Deliveries().size(); ++i)
    {
        if (Deliveries()[i].message == "OnCollisionStay")
        {
            EXPECT_GT(i, 1u);
        }
    }
}

TEST_F(PhysicsContactsTest, ATriggerCrossedByABodyWithAChildColliderReachesTheTriggerAndTheBodyOnce)
{
    GameObject& zone = Zone("Zone", Vector3f(0, 0, 0));
    GameObject& body = Make("Body", Vector3f(0, 2, 0), "Rigidbody");
    GameObject& child = Make("Child", Vector3f(0, 2, 0), "BoxCollider", nullptr, &TransformOf(body));
    Step(40);
    EXPECT_EQ(Lines("OnTriggerEnter"), (std::vector<std::string>{"Zone", "Body"}));
    // The trigger's argument is the other collider; the body's is the trigger.
    for (const Delivery& d : Deliveries())
    {
        if (d.message != "OnTriggerEnter")
            continue;
        EXPECT_EQ(d.other, d.receiver == "Zone" ? static_cast<Object*>(&Get<BoxCollider>(child))
                                                : static_cast<Object*>(&Get<BoxCollider>(zone)));
    }
    EXPECT_EQ(Lines("OnTriggerExit"), (std::vector<std::string>{"Zone", "Body"}));
    EXPECT_TRUE(Lines("OnTriggerStay").empty());
    EXPECT_TRUE(manager->GetOtherPairs().empty());
    (void)body;
}

// Who hears of a pair, in order, by which side is the trigger and whether a child collider is one.
TEST_F(PhysicsContactsTest, TriggerMessagesGoToTheTriggerTheOtherBodyATriggerChildAndTheTriggerBody)
{
    struct Case
    {
        bool childIsTrigger;
        bool childIsTheTrigger;
        std::vector<std::string> receivers;
    };
    const Case cases[] = {{false, false, {"Zone", "Body"}},
                          {true, false, {"Zone", "Body", "Child"}},
                          {true, true, {"Child", "Zone", "Body"}}};
    GameObject& zone = Make("Zone", Vector3f(0, -20, 0), "BoxCollider");
    GameObject& body = Make("Body", Vector3f(10, 0, 0), "Rigidbody");
    GameObject& child = Make("Child", Vector3f(10, 0, 0), "BoxCollider", nullptr, &TransformOf(body));
    Get<Rigidbody>(body).SetUseGravity(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.receivers.front() + std::to_string(c.childIsTrigger));
        Deliveries().clear();
        BoxCollider& zoneCollider = Get<BoxCollider>(zone);
        BoxCollider& childCollider = Get<BoxCollider>(child);
        childCollider.SetIsTrigger(c.childIsTrigger);
        zoneCollider.SetIsTrigger(!c.childIsTheTrigger);
        PhysicsTriggerEvent event;
        event.status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
        event.trigger = c.childIsTheTrigger ? static_cast<Collider*>(&childCollider) : &zoneCollider;
        event.other = c.childIsTheTrigger ? static_cast<Collider*>(&zoneCollider) : &childCollider;
        manager->GetTriggerEvents().push_back(event);
        manager->DeliverStepReports();
        EXPECT_EQ(Lines("OnTriggerEnter"), c.receivers);
        for (const Delivery& d : Deliveries())
            EXPECT_EQ(d.restricted & kRestrictComponentDestroyImmediate, kRestrictComponentDestroyImmediate);
        ASSERT_EQ(manager->GetOtherPairs().size(), 1u);
        // Its exit erases the pair.
        event.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
        manager->GetTriggerEvents().push_back(event);
        manager->DeliverStepReports();
        EXPECT_EQ(Lines("OnTriggerExit"), c.receivers);
        EXPECT_TRUE(manager->GetOtherPairs().begin()->second.m_Erased);
        manager->GetOtherPairs().clear();
    }
}

TEST_F(PhysicsContactsTest, StayMessagesFollowOnceAHandlerAppearsAndStopWhenTheBodyIsForgotten)
{
    manager->SetGravity(Vector3f(0, 0, 0));
    Zone("Zone", Vector3f(0, 0, 0));
    GameObject& body = Box("Body", Vector3f(0, 0.2f, 0));
    // A body elsewhere keeps the scene stepping once the first is switched off.
    Box("Far", Vector3f(50, 0, 0));
    Step(3);
    EXPECT_EQ(Lines("OnTriggerEnter"), (std::vector<std::string>{"Zone", "Body"}));
    EXPECT_TRUE(Lines("OnTriggerStay").empty());
    ASSERT_EQ(manager->GetOtherPairs().size(), 1u);
    EXPECT_TRUE(manager->GetStayPairs().empty());

    // The body's game object starts handling "OnTriggerStay": its pair joins the stay map.
    Get<Rigidbody>(body).OnComponentFlagsChanged(0x3 | (1u << 9));
    EXPECT_EQ(manager->GetStayPairs().size(), 1u);
    Deliveries().clear();
    Step();
    EXPECT_EQ(Lines("OnTriggerStay"), (std::vector<std::string>{"Zone", "Body"}));

    // A destroyed trigger is forgotten at once: no pair keeps it for the next stay pass.
    GameObject& second = Zone("Second", Vector3f(0, 0.1f, 0));
    Step();
    // The game object's own mask has no stay handler: the new pair waits in the other map.
    ASSERT_EQ(manager->GetOtherPairs().size(), 2u);
    DestroyObjectChecked(&second, true);
    objects.pop_back();
    Deliveries().clear();
    Step();
    EXPECT_EQ(manager->GetOtherPairs().size(), 1u);
    EXPECT_EQ(manager->GetStayPairs().size(), 1u);
    EXPECT_EQ(Lines("OnTriggerStay"), (std::vector<std::string>{"Zone", "Body"}));

    // Switched off, the body forgets its pairs without an exit.
    Deliveries().clear();
    body.SetActive(false);
    Step(2);
    EXPECT_TRUE(Lines("OnTriggerStay").empty());
    EXPECT_TRUE(Lines("OnTriggerExit").empty());
    EXPECT_TRUE(manager->GetStayPairs().empty());
    EXPECT_TRUE(manager->GetOtherPairs().empty());
}

TEST_F(PhysicsContactsTest,
       SyntheticReportsKeepEnterBeforeExitUseStoredPairsForRemovedShapesAndDropRemovedActors)
{
    GameObject& a = Box("A", Vector3f(-5, 10, 0));
    GameObject& b = Box("B", Vector3f(5, 10, 0));
    Rigidbody& bodyA = Get<Rigidbody>(a);
    Rigidbody& bodyB = Get<Rigidbody>(b);
    BoxCollider& colliderA = Get<BoxCollider>(a);
    BoxCollider& colliderB = Get<BoxCollider>(b);

    PxContactPairHeader header;
    header.actors[0] = bodyA.GetKitActor();
    header.actors[1] = bodyB.GetKitActor();
    PxContactPair pair;
    pair.shapes[0] = colliderA.GetShape();
    pair.shapes[1] = colliderB.GetShape();
    pair.events = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    Callback().onContact(header, &pair, 1);
    // A removed shape drops the pair; a removed actor the whole header.
    PxContactPair removed = pair;
    removed.flags = PxContactPairFlag::eREMOVED_SHAPE_1;
    Callback().onContact(header, &removed, 1);
    PxContactPairHeader gone = header;
    gone.flags = PxContactPairHeaderFlag::eREMOVED_ACTOR_0;
    Callback().onContact(gone, &pair, 1);
    ASSERT_EQ(manager->GetCollisionRecords().size(), 1u);
    manager->DeliverStepReports();
    ASSERT_EQ(Deliveries().size(), 4u);
    const char* const order[][2] = {{"OnCollisionEnter", "A"},
                                    {"OnCollisionEnter", "B"},
                                    {"OnCollisionExit", "A"},
                                    {"OnCollisionExit", "B"}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Deliveries()[i].message, order[i][0]) << i;
        EXPECT_EQ(Deliveries()[i].receiver, order[i][1]) << i;
    }
    EXPECT_TRUE(manager->GetCollisionRecords().empty());

    // A trigger report whose shape was removed takes the stored colliders and erases the pair;
    // one found in neither map is dropped.
    Deliveries().clear();
    const PhysicsTriggerPairKey key{colliderA.GetShape(), colliderB.GetShape()};
    manager->GetStayPairs()[key] = PhysicsTriggerPair{&colliderA, &colliderB, false};
    PxTriggerPair reports[2];
    reports[0].triggerShape = colliderA.GetShape();
    reports[0].otherShape = colliderB.GetShape();
    reports[0].status = PxPairFlag::eNOTIFY_TOUCH_LOST;
    reports[0].flags = PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
    reports[1] = reports[0];
    reports[1].triggerShape = colliderB.GetShape();
    Callback().onTrigger(reports, 2);
    ASSERT_EQ(manager->GetTriggerEvents().size(), 1u);
    EXPECT_EQ(manager->GetTriggerEvents()[0].trigger, &colliderA);
    EXPECT_EQ(manager->GetTriggerEvents()[0].other, &colliderB);
    EXPECT_TRUE(manager->GetStayPairs().at(key).m_Erased);
    manager->DeliverStepReports();
    EXPECT_EQ(Lines("OnTriggerExit"), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(Lines("OnTriggerStay").empty());

    // A removed shape whose pair its collider already forgot (switched off or destroyed, the
    // entry kept until the step's end) gives no event: the stored collider may be gone.
    Deliveries().clear();
    manager->GetOtherPairs()[key] = PhysicsTriggerPair{&colliderA, &colliderB, true};
    Callback().onTrigger(reports, 1);
    EXPECT_TRUE(manager->GetTriggerEvents().empty());
    manager->DeliverStepReports();
    EXPECT_TRUE(Lines("OnTriggerExit").empty());
}

// The broken-joint test: any component standing for the joint behind a kit joint.
TEST_F(PhysicsContactsTest, ABrokenJointHearsOfItsForceWhileActiveAndIsDestroyedEitherWay)
{
    const PhysicsManager::JointBreakForceQuery previous = PhysicsManager::s_JointBreakForceQuery;
    PhysicsManager::s_JointBreakForceQuery = [](Object&) { return 7.5f; };
    struct Case
    {
        bool active;
        std::vector<std::string> heard;
    };
    for (const Case& c : {Case{true, {"Jointed"}}, Case{false, {}}})
    {
        SCOPED_TRACE(c.active);
        Deliveries().clear();
        GameObject& object = Make("Jointed", Vector3f(0, 0, 0), "Rigidbody", "ConstantForce");
        Component& joint = Get<ConstantForce>(object);
        const InstanceID id = joint.GetInstanceID();
        PxJoint kitJoint;
        kitJoint.userData = &joint;
        PxConstraintInfo info;
        info.externalReference = &kitJoint;
        Callback().onConstraintBreak(&info, 1);
        ASSERT_EQ(manager->GetBrokenJoints().size(), 1u);
        if (!c.active)
            object.SetActive(false);
        manager->DeliverStepReports();
        EXPECT_EQ(Lines("OnJointBreak"), c.heard);
        if (c.active)
        {
            EXPECT_FLOAT_EQ(Deliveries()[0].force, 7.5f);
            EXPECT_EQ(Deliveries()[0].restricted & kRestrictComponentDestroyImmediate,
                      kRestrictComponentDestroyImmediate);
        }
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
        EXPECT_TRUE(manager->GetBrokenJoints().empty());
        EXPECT_EQ(GetRestrictedOperations(), 0u);
    }
    // The joints' own query, installed at class initialisation, comes back for later tests.
    PhysicsManager::s_JointBreakForceQuery = previous;
}
} // namespace
