// ConvertCollisionToManaged over the real runtime and the engine's own assembly: the managed
// Collision of each side describes the other one (its body and collider wrappers, the relative
// velocity signed for the receiver), shares the impulse, and carries the contacts with this and
// the other collider's ids and the normal copied for side 0, negated for side 1. The cache is built
// without a message.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Physics/LiveTests/PhysicsLiveTestSupport.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cstring>
#include <vector>

namespace
{
const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new PhysicsLiveEnvironment);

template <typename T>
T Read(const void* base, uint32_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof(T));
    return value;
}

template <typename T>
T& Produce()
{
    return *static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

TEST(PhysicsCollisionConversionLive, EachSidesCollisionDescribesTheOtherSideWithTheSharedImpulseAndSignedNormals)
{
    ASSERT_NE(PhysicsLiveEnvironment::manager, nullptr);
    const PhysicsScriptingClasses* classes = nullptr;
    {
        LogCapture log;
        classes = GetPhysicsScriptingClasses();
        ASSERT_NE(classes, nullptr);
        EXPECT_EQ(log.Entries().size(), 0u);
    }
    ASSERT_TRUE(classes->collisionLayout.valid);
    ASSERT_TRUE(classes->contactPointLayout.valid);
    EXPECT_FALSE(classes->raycast.IsNull());
    EXPECT_FALSE(classes->raycastAll.IsNull());
    EXPECT_NE(classes->controllerColliderHit, nullptr);
    EXPECT_NE(classes->raycastHit, nullptr);
    // The loaded hit is the engine's record, the collider an 8-byte reference at its end.
    const PhysicsScriptingClasses::RaycastHitLayout& hitLayout = classes->raycastHitLayout;
    ASSERT_TRUE(hitLayout.valid);
    EXPECT_EQ((std::vector<uint32_t>{hitLayout.point, hitLayout.normal, hitLayout.faceID, hitLayout.distance, hitLayout.uv,
                                     hitLayout.collider}),
              (std::vector<uint32_t>{0, 12, 24, 28, 32, 40}));
    EXPECT_EQ(hitLayout.elementSize, 48);
    // Before asking anything a script's ray clears its hit's collider.
    {
        const auto raycast = PhysicsQueryCall<PhysicsRaycastCall>("NimboEngine.Physics::INTERNAL_CALL_Internal_Raycast");
        ASSERT_NE(raycast, nullptr);
        BoxCollider& marker = Produce<BoxCollider>();
        RaycastHit hit;
        hit.collider = &marker;
        hit.distance = 7.0f;
        const Vector3f origin(0, 10, 0), still(0, 0, 0);
        EXPECT_EQ(raycast(&origin, &still, &hit, 100.0f, -1, 0), 0);
        EXPECT_EQ(hit.collider, nullptr);
        EXPECT_EQ(hit.distance, 7.0f);
        DestroyObjectChecked(&marker, true);
    }

    // Side 0 has a collider of its own and no body; side 1 a body and a collider.
    BoxCollider& collider0 = Produce<BoxCollider>();
    BoxCollider& collider1 = Produce<BoxCollider>();
    Rigidbody& body1 = Produce<Rigidbody>();
    PhysicsCollisionRecord record = MakeFourContactRecord();
    record.collider0 = &collider0;
    record.collider1 = &collider1;
    record.body1 = &body1;
    for (PhysicsContactPoint& point : record.contacts)
    {
        point.collider0 = &collider0;
        point.collider1 = &collider1;
    }

    CreatePhysicsModuleInterface();
    ASSERT_NE(GetPhysicsModule(), nullptr);
    const PhysicsScriptingClasses::CollisionLayout& fields = classes->collisionLayout;
    const PhysicsScriptingClasses::ContactPointLayout& point = classes->contactPointLayout;
    struct Side
    {
        uint8_t side;
        Object* otherBody;
        Object* otherCollider;
        float velocitySign, normalSign;
        InstanceID self, other;
    };
    const Side sides[] = {
        {0, &body1, &collider1, -1.0f, 1.0f, collider0.GetInstanceID(), collider1.GetInstanceID()},
        {1, nullptr, &collider0, 1.0f, -1.0f, collider1.GetInstanceID(), collider0.GetInstanceID()},
    };
    for (const Side& s : sides)
    {
        record.side = s.side;
        // The module's conversion slot is the one the script host calls.
        ScriptingObjectPtr collision = GetPhysicsModule()->ConvertCollisionToScripting(&record);
        ASSERT_NE(collision, nullptr) << int(s.side);
        EXPECT_EQ(Read<Vector3f>(collision, fields.impulse), record.impulse);
        EXPECT_EQ(Read<Vector3f>(collision, fields.relativeVelocity), record.relativeVelocity * s.velocitySign);
        EXPECT_EQ(Read<ScriptingObjectPtr>(collision, fields.rigidbody), ScriptingWrapperFor(s.otherBody));
        EXPECT_EQ(Read<ScriptingObjectPtr>(collision, fields.collider), ScriptingWrapperFor(s.otherCollider));
        ASSERT_NE(Read<ScriptingObjectPtr>(collision, fields.collider), nullptr);
        ScriptingArrayPtr contacts = Read<ScriptingArrayPtr>(collision, fields.contacts);
        ASSERT_NE(contacts, nullptr);
        ASSERT_EQ(ScriptingArrayLength(contacts), record.contacts.size());
        for (size_t i = 0; i < record.contacts.size(); ++i)
        {
            const void* element = ScriptingArrayElementAddress(contacts, i, static_cast<size_t>(point.elementSize));
            EXPECT_EQ(Read<Vector3f>(element, point.point), record.contacts[i].point);
            EXPECT_EQ(Read<Vector3f>(element, point.normal), record.contacts[i].normal * s.normalSign);
            EXPECT_EQ(Read<int32_t>(element, point.thisCollider), s.self);
            EXPECT_EQ(Read<int32_t>(element, point.otherCollider), s.other);
            EXPECT_EQ(Read<float>(element, point.separation), record.contacts[i].separation);
        }
    }
    DestroyPhysicsModuleInterface();
}
} // namespace
