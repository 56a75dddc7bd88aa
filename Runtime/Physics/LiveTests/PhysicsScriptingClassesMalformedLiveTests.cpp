// The physics scripting class cache over an engine assembly whose Collision keeps its contacts in
// an int, whose ContactPoint holds a 64-bit collider id and whose RaycastHit a 64-bit face: the
// offset check refuses the three classes with one error each; a four-contact collision then
// converts to null, directly and through the module's slot, and a script's ray writes nothing
// into its hit or hit array. Its JointLimits has a field too many: the hinge's limits calls copy
// nothing while the records of the right size still cross.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/Bindings/JointBindings.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Physics/LiveTests/PhysicsLiveTestSupport.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Physics/PrimitiveColliders.h"

#include <cstring>

namespace
{
const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new PhysicsLiveEnvironment);

TEST(PhysicsScriptingClassesLive, AMalformedCollisionIsRefusedWithOneErrorAndNeverWrittenThrough)
{
    ASSERT_NE(PhysicsLiveEnvironment::manager, nullptr);
    const char* const badCollision = "The managed Collision lacks a field the engine fills; collision messages pass null.";
    const char* const badContact =
        "The managed ContactPoint does not lay out as the engine's contact point; collision messages pass no contacts.";
    const char* const badHit = "The managed RaycastHit does not lay out as the engine's hit; queries into it find nothing.";
    const PhysicsScriptingClasses* classes = nullptr;
    {
        LogCapture log;
        classes = GetPhysicsScriptingClasses();
        ASSERT_NE(classes, nullptr);
        EXPECT_EQ(log.CountContaining(badCollision), 1u);
        EXPECT_EQ(log.CountContaining(badContact), 1u);
        EXPECT_EQ(log.CountContaining(badHit), 1u);
        EXPECT_EQ(log.CountContaining("Unable to find"), 0u) << "every class and method is there";
    }
    // Found, and refused.
    EXPECT_NE(classes->collision, nullptr);
    EXPECT_NE(classes->contactPoint, nullptr);
    EXPECT_FALSE(classes->collisionLayout.valid);
    EXPECT_FALSE(classes->contactPointLayout.valid);
    EXPECT_FALSE(classes->raycastHitLayout.valid);

    // A script's hit keeps even its collider; its array gets no record.
    const auto raycast = PhysicsQueryCall<PhysicsRaycastCall>("NimboEngine.Physics::INTERNAL_CALL_Internal_Raycast");
    const auto into = PhysicsQueryCall<PhysicsRaycastNonAllocCall>("NimboEngine.Physics::INTERNAL_CALL_RaycastNonAlloc");
    ASSERT_TRUE(raycast != nullptr && into != nullptr);
    BoxCollider* marker = static_cast<BoxCollider*>(Object::Produce(TypeOf<BoxCollider>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    RaycastHit hit;
    hit.collider = marker;
    const Vector3f origin(0, 10, 0), down(0, -1, 0);
    EXPECT_EQ(raycast(&origin, &down, &hit, 100.0f, -1, 0), 0);
    EXPECT_EQ(hit.collider, marker);
    ScriptingArrayPtr hits = ScriptingArrayNew(classes->raycastHit, ScriptingArrayGetElementSize(ScriptingArrayClassGet(classes->raycastHit, 1)), 3);
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(into(&origin, &down, hits, 100.0f, -1, 0), 0);
    DestroyObjectChecked(marker, true);

    CreatePhysicsModuleInterface();
    ASSERT_NE(GetPhysicsModule(), nullptr);
    {
        LogCapture log;
        PhysicsCollisionRecord record = MakeFourContactRecord();
        for (uint8_t side = 0; side < 2; ++side)
        {
            record.side = side;
            EXPECT_EQ(ConvertCollisionToManaged(record), nullptr);
            EXPECT_EQ(GetPhysicsModule()->ConvertCollisionToScripting(&record), nullptr);
        }
        EXPECT_EQ(log.Entries().size(), 0u) << "the refusal is reported when the cache is built, not per message";
    }
    DestroyPhysicsModuleInterface();
}

TEST(PhysicsScriptingClassesLive, ARecordWhoseManagedStructDiffersInSizeIsRefusedAndNeverCopied)
{
    ASSERT_NE(PhysicsLiveEnvironment::manager, nullptr);
    {
        LogCapture log;
        ClearPhysicsScriptingClasses();
        BuildPhysicsScriptingClasses();
        EXPECT_EQ(log.CountContaining("The managed JointLimits is 24 bytes, not the engine record's 20; its calls copy nothing."), 1u);
        EXPECT_EQ(log.CountContaining("bytes, not the engine record's"), 1u) << "the other records fit";
    }
    const PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    ASSERT_NE(classes, nullptr);
    EXPECT_FALSE(classes->recordFits[kPhysicsScriptRecordJointLimits]);
    EXPECT_TRUE(classes->recordFits[kPhysicsScriptRecordJointMotor]);
    EXPECT_TRUE(classes->recordFits[kPhysicsScriptRecordAABB]);

    GameObject* object = CreateGameObjectWithComponents("Door", "Transform", "Rigidbody", "HingeJoint", nullptr);
    ASSERT_NE(object, nullptr);
    HingeJoint* hinge = static_cast<HingeJoint*>(object->QueryComponentByType(HingeJoint::s_TypeRecord));
    ASSERT_NE(hinge, nullptr);
    JointLimits limits;
    limits.min = -10.0f;
    limits.max = 20.0f;
    hinge->SetLimits(limits);
    const ScriptingObjectPtr self = ScriptingWrapperFor(hinge);
    ASSERT_NE(self, nullptr);
    // The managed struct's 24 bytes: neither read into nor taken from.
    unsigned char managed[24];
    std::memset(managed, 0xab, sizeof(managed));
    HingeJointBindings::INTERNAL_get_limits(self, reinterpret_cast<JointLimits*>(managed));
    for (unsigned char byte : managed)
        EXPECT_EQ(byte, 0xab);
    HingeJointBindings::INTERNAL_set_limits(self, reinterpret_cast<const JointLimits*>(managed));
    EXPECT_EQ(hinge->GetLimits().min, -10.0f);
    EXPECT_EQ(hinge->GetLimits().max, 20.0f);
    // A record of the right size still crosses.
    JointMotor motor;
    motor.targetVelocity = 45.0f;
    HingeJointBindings::INTERNAL_set_motor(self, &motor);
    EXPECT_EQ(hinge->GetMotor().targetVelocity, 45.0f);
    DestroyGameObjectHierarchy(*object);
}
} // namespace
