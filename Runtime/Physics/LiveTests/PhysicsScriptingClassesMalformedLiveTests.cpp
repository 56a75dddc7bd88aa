// The physics scripting class cache over an engine assembly whose Collision keeps its contacts in
// an int and whose ContactPoint holds a 64-bit collider id: the offset check refuses both classes
// with one error each, and a four-contact collision then converts to null, directly and through
// the module's slot, without anything written into managed memory.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Physics/LiveTests/PhysicsLiveTestSupport.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"

namespace
{
const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new PhysicsLiveEnvironment);

TEST(PhysicsScriptingClassesLive, AMalformedCollisionIsRefusedWithOneErrorAndNeverWrittenThrough)
{
    ASSERT_NE(PhysicsLiveEnvironment::manager, nullptr);
    const char* const badCollision = "The managed Collision lacks a field the engine fills; collision messages pass null.";
    const char* const badContact =
        "The managed ContactPoint does not lay out as the engine's contact point; collision messages pass no contacts.";
    const PhysicsScriptingClasses* classes = nullptr;
    {
        LogCapture log;
        classes = GetPhysicsScriptingClasses();
        ASSERT_NE(classes, nullptr);
        EXPECT_EQ(log.CountContaining(badCollision), 1u);
        EXPECT_EQ(log.CountContaining(badContact), 1u);
        EXPECT_EQ(log.CountContaining("Unable to find"), 0u) << "every class and method is there";
    }
    // Found, and refused.
    EXPECT_NE(classes->collision, nullptr);
    EXPECT_NE(classes->contactPoint, nullptr);
    EXPECT_FALSE(classes->collisionLayout.valid);
    EXPECT_FALSE(classes->contactPointLayout.valid);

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
} // namespace
