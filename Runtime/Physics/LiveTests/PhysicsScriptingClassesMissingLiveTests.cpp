// The physics scripting class cache over an engine assembly without Collision, ContactPoint and
// Physics.Raycast: the required lookups report once per build, the optional one is silent, a
// collision converts to null without touching the runtime, and a new domain rebuilds the cache.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Physics/LiveTests/PhysicsLiveTestSupport.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"

namespace
{
const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new PhysicsLiveEnvironment);

TEST(PhysicsScriptingClassesLive, MissingRequiredClassesAndMethodsAreReportedOnceAndANewDomainRebuildsTheCache)
{
    ASSERT_NE(PhysicsLiveEnvironment::manager, nullptr);
    const char* const missingCollision = "Unable to find type [NimboEngine.dll]NimboEngine.Collision";
    const char* const missingRaycast = "Unable to find method Raycast in [NimboEngine.dll]NimboEngine.Physics";
    const PhysicsScriptingClasses* classes = nullptr;
    {
        LogCapture log;
        classes = GetPhysicsScriptingClasses();
        ASSERT_NE(classes, nullptr);
        EXPECT_EQ(GetPhysicsScriptingClasses(), classes) << "later calls return the record";
        EXPECT_EQ(log.CountContaining(missingCollision), 1u);
        EXPECT_EQ(log.CountContaining(missingRaycast), 1u);
        EXPECT_EQ(log.CountContaining("ContactPoint"), 0u) << "a missing ContactPoint is silent";
        EXPECT_EQ(log.CountContaining("Unable to find"), 2u);
    }
    EXPECT_EQ(classes->collision, nullptr);
    EXPECT_EQ(classes->contactPoint, nullptr);
    EXPECT_TRUE(classes->raycast.IsNull());
    EXPECT_NE(classes->controllerColliderHit, nullptr);
    EXPECT_FALSE(classes->raycastAll.IsNull());
    EXPECT_NE(classes->raycastHit, nullptr);

    // Without the class a collision message passes null, directly and through the module's slot.
    CreatePhysicsModuleInterface();
    const PhysicsCollisionRecord record = MakeFourContactRecord();
    EXPECT_EQ(ConvertCollisionToManaged(record), nullptr);
    ASSERT_NE(GetPhysicsModule(), nullptr);
    EXPECT_EQ(GetPhysicsModule()->ConvertCollisionToScripting(&record), nullptr);

    {
        LogCapture log;
        // The callbacks the host runs around a reload of the assemblies.
        GetScriptingDomainTeardownCallbacks().Invoke();
        GetScriptingDomainStartCallbacks().Invoke();
        EXPECT_EQ(log.CountContaining(missingCollision), 1u) << "the start callback rebuilt the cache";
        EXPECT_EQ(log.CountContaining(missingRaycast), 1u);
        const PhysicsScriptingClasses* rebuilt = GetPhysicsScriptingClasses();
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_NE(rebuilt->controllerColliderHit, nullptr);
        EXPECT_EQ(log.CountContaining(missingCollision), 1u) << "no third build";
    }
    DestroyPhysicsModuleInterface();
}
} // namespace
