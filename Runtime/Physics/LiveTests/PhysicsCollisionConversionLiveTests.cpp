// ConvertCollisionToManaged over the real runtime and the engine's own assembly: the managed
// Collision of each side describes the other one (its body and collider wrappers, the relative
// velocity signed for the receiver), shares the impulse, and carries the contacts with this and
// the other collider's ids and the normal copied for side 0, negated for side 1. The cache is built
// without a message. Beside it, a script's calls through the query table: the loaded RaycastHit's
// layout, the direction check (a counting kit), the caller arrays, and IgnoreCollision.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Kit/PxKitCountingTestSupport.h"
#include "Runtime/Physics/Kit/PxKitInternal.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/LiveTests/PhysicsLiveTestSupport.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// These tests call the physics module's script-facing entry points from native code and read the
// managed results back by field offset. The environment registered here is set up by GoogleTest
// before the first test runs. The cached scripting classes supply the offsets and element sizes,
// so each layout is checked as valid before it is used. The two tests that need a scene create the
// physics manager when there is none yet, share it, and destroy their own crates at the end.
const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new PhysicsLiveEnvironment);

// Copies a field's bytes out of a managed object or array element at an offset known only at run
// time. Going through memcpy avoids any demand on alignment or on the type the memory was declared
// with.
template <typename T>
T Read(const void* base, uint32_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof(T));
    return value;
}

// Makes a bare native object with no GameObject around it, which is enough where a test needs just
// an identity, an instance ID or a wrapper. The caller has to destroy it if it should not outlive
// the test.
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
        // The capture is scoped to the class lookup alone, so messages logged later in the test do
        // not count against it.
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
    // The offsets follow from the field sizes: two vectors of 12 bytes, two 4-byte values at 24
    // and 28, a uv of 8 bytes at 32, and the reference at 40. With 48 bytes in all there is no
    // padding, so a native RaycastHit can be copied straight into a managed array element, as the
    // ray test does.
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
        // Both fields start with values the call could not produce by itself. With a zero
        // direction the collider is cleared while the distance of 7 stays, which shows that the
        // rest of the hit is left alone on a miss.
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
    // The contact points hold their own collider pair besides the record's, and the ids compared
    // below belong to these two colliders.
    for (PhysicsContactPoint& point : record.contacts)
    {
        point.collider0 = &collider0;
        point.collider1 = &collider1;
    }

    // The conversion is reached through the module interface, so it has to exist before
    // GetPhysicsModule is used and is taken down once both sides are checked.
    CreatePhysicsModuleInterface();
    ASSERT_NE(GetPhysicsModule(), nullptr);
    const PhysicsScriptingClasses::CollisionLayout& fields = classes->collisionLayout;
    const PhysicsScriptingClasses::ContactPointLayout& point = classes->contactPointLayout;
    // What one receiver should see: the other side's objects, the signs its velocity and normals
    // carry, and the ids expected as its own and as the other's.
    struct Side
    {
        uint8_t side;
        Object* otherBody;
        Object* otherCollider;
        float velocitySign, normalSign;
        InstanceID self, other;
    };
    // Side 0 gets the velocity negated and the normals as recorded, side 1 the reverse. A recorded
    // normal of (0, 1, 0) therefore reaches side 1 as (0, -1, 0). Side 1 expects no body, because
    // side 0 has none.
    const Side sides[] = {
        {0, &body1, &collider1, -1.0f, 1.0f, collider0.GetInstanceID(), collider1.GetInstanceID()},
        {1, nullptr, &collider0, 1.0f, -1.0f, collider1.GetInstanceID(), collider0.GetInstanceID()},
    };
    for (const Side& s : sides)
    {
        // One record serves both conversions; nothing but the receiving side changes between them.
        record.side = s.side;
        // The module's conversion slot is the one the script host calls.
        ScriptingObjectPtr collision = GetPhysicsModule()->ConvertCollisionToScripting(&record);
        ASSERT_NE(collision, nullptr) << int(s.side);
        EXPECT_EQ(Read<Vector3f>(collision, fields.impulse), record.impulse);
        EXPECT_EQ(Read<Vector3f>(collision, fields.relativeVelocity), record.relativeVelocity * s.velocitySign);
        EXPECT_EQ(Read<ScriptingObjectPtr>(collision, fields.rigidbody), ScriptingWrapperFor(s.otherBody));
        EXPECT_EQ(Read<ScriptingObjectPtr>(collision, fields.collider), ScriptingWrapperFor(s.otherCollider));
        // The comparison above would also pass if both wrappers were null, so the collider is
        // checked on its own. The body has no such check, since it is rightly absent for side 1.
        ASSERT_NE(Read<ScriptingObjectPtr>(collision, fields.collider), nullptr);
        ScriptingArrayPtr contacts = Read<ScriptingArrayPtr>(collision, fields.contacts);
        ASSERT_NE(contacts, nullptr);
        ASSERT_EQ(ScriptingArrayLength(contacts), record.contacts.size());
        for (size_t i = 0; i < record.contacts.size(); ++i)
        {
            // Contacts are stored as values inside the array, so an element is found by stepping
            // the managed element size, and its fields are then read by offset.
            const void* element = ScriptingArrayElementAddress(contacts, i, static_cast<size_t>(point.elementSize));
            EXPECT_EQ(Read<Vector3f>(element, point.point), record.contacts[i].point);
            EXPECT_EQ(Read<Vector3f>(element, point.normal), record.contacts[i].normal * s.normalSign);
            // The contact names its colliders by instance ID, not by reference, so an integer is
            // read here.
            EXPECT_EQ(Read<int32_t>(element, point.thisCollider), s.self);
            EXPECT_EQ(Read<int32_t>(element, point.otherCollider), s.other);
            EXPECT_EQ(Read<float>(element, point.separation), record.contacts[i].separation);
        }
    }
    DestroyPhysicsModuleInterface();
}
// A script's ray through the query table over five boxes in a row (x 2 to 10, 2 apart): a
// direction too short or not a number asks the kit nothing; one of length 5 hits in world
// units; the caller's arrays take only the hits and keep the rest.
TEST(PhysicsCollisionConversionLive, AScriptsRayChecksItsDirectionAndFillsTheCallersArraysOnlyWithTheHits)
{
    ASSERT_NE(PhysicsLiveEnvironment::manager, nullptr);
    const PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    ASSERT_NE(classes, nullptr);
    ASSERT_TRUE(classes->raycastHitLayout.valid);
    // Any test may run first or alone, so the manager is made on demand. It stays registered
    // afterwards and is found again by the next test.
    if (GetPhysicsManager() == nullptr)
    {
        PhysicsManager& physics = Produce<PhysicsManager>();
        physics.Reset();
        GetManagerContext().SetManager(kManagerPhysicsManager, &physics);
    }
    ASSERT_NE(GetPhysicsScene(), nullptr);
    std::vector<BoxCollider*> boxes;
    for (int i = 0; i < 5; ++i)
    {
        GameObject* object = CreateGameObjectWithComponents("Crate", "Transform", nullptr);
        // The crate is moved before its collider is added, so the collider is attached to an
        // object already in place. The centres come out at x = 2, 4, 6, 8 and 10.
        static_cast<Transform*>(object->FindTransform())->SetPosition(Vector3f(2.0f + 2.0f * static_cast<float>(i), 0, 0));
        boxes.push_back(static_cast<BoxCollider*>(AddComponentByName(*object, "BoxCollider", nullptr)));
    }
    const auto raycast = PhysicsQueryCall<PhysicsRaycastCall>("NimboEngine.Physics::INTERNAL_CALL_Internal_Raycast");
    const auto into = PhysicsQueryCall<PhysicsRaycastNonAllocCall>("NimboEngine.Physics::INTERNAL_CALL_RaycastNonAlloc");
    using AllCall = ScriptingArrayPtr (*)(const Vector3f*, const Vector3f*, float, int32_t, int32_t);
    using OverlapIntoCall = int32_t (*)(const Vector3f*, const Vector3f*, ScriptingArrayPtr, const Quaternionf*, int32_t, int32_t);
    const auto all = PhysicsQueryCall<AllCall>("NimboEngine.Physics::INTERNAL_CALL_RaycastAll");
    const auto overlapInto = PhysicsQueryCall<OverlapIntoCall>("NimboEngine.Physics::INTERNAL_CALL_OverlapBoxNonAlloc");
    ASSERT_TRUE(raycast != nullptr && into != nullptr && all != nullptr && overlapInto != nullptr);
    const Vector3f origin(0, 0, 0);
    const size_t hitSize = static_cast<size_t>(classes->raycastHitLayout.elementSize);
    // This array is used twice: the refused rays must leave it without hits, and the later ray
    // must fill five of its eight elements.
    ScriptingArrayPtr eight = ScriptingArrayNew(classes->raycastHit, static_cast<int>(hitSize), 8);
    ASSERT_NE(eight, nullptr);
    {
        // Counts the queries that reach the kit while it is in scope, which tells a ray that was
        // refused from one that was asked and missed.
        CountingKitQueries kit;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // A zero vector, one that is too short to give a direction, and two with NaN in one or all
        // components. NaN fails every ordered comparison, so a length check has to be written so
        // that it refuses it too.
        for (const Vector3f& direction : {Vector3f(0, 0, 0), Vector3f(1e-6f, 0, 0), Vector3f(nan, 0, 0), Vector3f(nan, nan, nan)})
        {
            RaycastHit hit;
            EXPECT_EQ(raycast(&origin, &direction, &hit, 100.0f, -1, 0), 0);
            EXPECT_EQ(hit.collider, nullptr);
            ScriptingArrayPtr none = all(&origin, &direction, 100.0f, -1, 0);
            // Even a refused ray returns an array of length 0, not null, so a script can loop over
            // the result without a check.
            ASSERT_NE(none, nullptr);
            EXPECT_EQ(ScriptingArrayLength(none), 0u);
            EXPECT_EQ(into(&origin, &direction, eight, 100.0f, -1, 0), 0);
        }
        EXPECT_EQ(kit.All(), 0) << "no direction, no query";
        // The first box's near face is at 2 - 0.5 = 1.5. A distance counted in lengths of this
        // direction would come out as 1.5 / 5 = 0.3, so the check below shows that the length does
        // not scale the result.
        const Vector3f along(5, 0, 0);
        EXPECT_EQ(into(&origin, &along, nullptr, 100.0f, -1, 0), 0);
        EXPECT_EQ(kit.All(), 0) << "a null array holds nothing to ask for";
        RaycastHit hit;
        ASSERT_EQ(raycast(&origin, &along, &hit, 100.0f, -1, 0), 1);
        EXPECT_EQ(kit.Of(PxKitQueryKind::eRAYCAST), 1);
        EXPECT_NEAR(hit.distance, 1.5f, 1e-4f);
        ScriptingObjectPtr managed = nullptr;
        // The field is declared as a native collider, but after a hit it holds the managed
        // wrapper's reference. Its bits are copied out instead of being used through the declared
        // type.
        std::memcpy(&managed, &hit.collider, sizeof(managed));
        EXPECT_EQ(managed, ScriptingWrapperFor(boxes[0]));
    }

    // An array of 2 takes two of the five; one of 8 takes five and keeps elements 5 to 7.
    const Vector3f along(1, 0, 0);
    ScriptingArrayPtr two = ScriptingArrayNew(classes->raycastHit, static_cast<int>(hitSize), 2);
    // The count is capped by the array's length. Which two of the five boxes are reported is left
    // open, so the loop asks just for a collider in both elements.
    EXPECT_EQ(into(&origin, &along, two, 100.0f, -1, 0), 2);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NE(Read<ScriptingObjectPtr>(ScriptingArrayElementAddress(two, i, hitSize), classes->raycastHitLayout.collider), nullptr);
    RaycastHit marker;
    marker.distance = 42.0f;
    // Marks the elements past the expected five hits with a distance no hit here can have, since
    // the farthest box is met at 9.5. A write beyond the hits would show.
    for (size_t i = 5; i < 8; ++i)
        std::memcpy(ScriptingArrayElementAddress(eight, i, hitSize), &marker, sizeof(marker));
    EXPECT_EQ(into(&origin, &along, eight, 100.0f, -1, 0), 5);
    std::vector<ScriptingObjectPtr> found;
    for (size_t i = 0; i < 8; ++i)
    {
        const void* element = ScriptingArrayElementAddress(eight, i, hitSize);
        if (i < 5)
            found.push_back(Read<ScriptingObjectPtr>(element, classes->raycastHitLayout.collider));
        else
        {
            EXPECT_EQ(Read<float>(element, classes->raycastHitLayout.distance), 42.0f) << i;
            EXPECT_EQ(Read<ScriptingObjectPtr>(element, classes->raycastHitLayout.collider), nullptr) << i;
        }
    }
    // The order of the hits is not relied on. Finding each box exactly once among five entries
    // rules out both a missing box and a duplicate.
    for (BoxCollider* box : boxes)
        EXPECT_EQ(std::count(found.begin(), found.end(), ScriptingWrapperFor(box)), 1);

    // Overlaps into a Collider array store wrappers for what they find and leave the rest.
    ScriptingArrayPtr colliders =
        ScriptingArrayNew(GetScriptingClassForNativeType(&Collider::s_TypeRecord), sizeof(ScriptingObjectPtr), 4);
    // The last box stands at x = 10, outside the overlap, so its wrapper can still be in slot 3
    // only if the call left that slot alone.
    ScriptingArraySetRef(colliders, 3, ScriptingWrapperFor(boxes[4]));
    // The query spans x from 2.4 to 3.6. It reaches 0.1 into the first box (1.5 to 2.5) and 0.1
    // into the second (3.5 to 4.5), and stays clear of the third, which starts at 5.5.
    const Vector3f centre(3, 0, 0), half(0.6f, 0.2f, 0.2f);
    const Quaternionf identity(0, 0, 0, 1);
    EXPECT_EQ(overlapInto(&centre, &half, colliders, &identity, -1, 0), 2);
    // Here the elements are references, so the stride is the size of a pointer and the value sits
    // at offset 0, unlike the hit arrays above.
    const auto element = [&](size_t i) { return Read<ScriptingObjectPtr>(ScriptingArrayElementAddress(colliders, i, sizeof(ScriptingObjectPtr)), 0); };
    EXPECT_TRUE((element(0) == ScriptingWrapperFor(boxes[0]) && element(1) == ScriptingWrapperFor(boxes[1])) ||
                (element(0) == ScriptingWrapperFor(boxes[1]) && element(1) == ScriptingWrapperFor(boxes[0])));
    EXPECT_EQ(element(2), nullptr);
    EXPECT_EQ(element(3), ScriptingWrapperFor(boxes[4]));
    for (BoxCollider* box : boxes)
        DestroyObjectChecked(box->GetGameObjectPtr(), true);
}
// A script's IgnoreCollision on a pair already ignored as asked leaves the kit's pair filtering
// alone; a new answer refilters both shapes and both colliders learn it.
TEST(PhysicsCollisionConversionLive, IgnoringAPairTwiceChangesNothingTheSecondTime)
{
    ASSERT_NE(PhysicsLiveEnvironment::manager, nullptr);
    if (GetPhysicsManager() == nullptr)
    {
        PhysicsManager& physics = Produce<PhysicsManager>();
        physics.Reset();
        GetManagerContext().SetManager(kManagerPhysicsManager, &physics);
    }
    BoxCollider* pair[2];
    for (BoxCollider*& box : pair)
    {
        GameObject* object = CreateGameObjectWithComponents("Crate", "Transform", nullptr);
        box = static_cast<BoxCollider*>(AddComponentByName(*object, "BoxCollider", nullptr));
        // The checks below read the shape's state directly, so a collider without a shape has to
        // stop the test here.
        ASSERT_NE(box->GetShape(), nullptr);
    }
    using IgnoreCall = void (*)(ScriptingObjectPtr, ScriptingObjectPtr, uint8_t);
    const auto ignore = PhysicsQueryCall<IgnoreCall>("NimboEngine.Physics::IgnoreCollision");
    ASSERT_NE(ignore, nullptr);
    // Reads the kit's own mark on a shape that its pairs need filtering again, which makes a
    // needless refilter visible without running a simulation step.
    const auto refiltering = [&](BoxCollider* box) { return box->GetShape()->m_Impl->filterDirty; };
    const auto settle = [&] {
        for (BoxCollider* box : pair)
            box->GetShape()->m_Impl->filterDirty = false; // as the next step leaves it
    };
    // Creating the colliders may already have marked their shapes, so the marks are cleared before
    // the first call is judged.
    settle();
    struct Step
    {
        bool ignore, refilters;
    };
    // Each answer is given twice, ignore and then collide. The first call of a pair changes the
    // state and must mark both shapes; the second repeats it and must mark neither.
    for (const Step& step : {Step{true, true}, Step{true, false}, Step{false, true}, Step{false, false}})
    {
        SCOPED_TRACE(std::string(step.ignore ? "ignore" : "collide") + (step.refilters ? ", new" : ", again"));
        ignore(ScriptingWrapperFor(pair[0]), ScriptingWrapperFor(pair[1]), step.ignore ? 1 : 0);
        // The call names the pair in one order only, so asking both ways round shows that the two
        // colliders were told.
        EXPECT_EQ(pair[0]->IsIgnoring(pair[1]), step.ignore);
        EXPECT_EQ(pair[1]->IsIgnoring(pair[0]), step.ignore);
        EXPECT_EQ(refiltering(pair[0]), step.refilters);
        EXPECT_EQ(refiltering(pair[1]), step.refilters);
        // Clearing the marks here means that one seen in the next round can come only from that
        // round's call.
        settle();
    }
    for (BoxCollider* box : pair)
        DestroyObjectChecked(box->GetGameObjectPtr(), true);
}
} // namespace
