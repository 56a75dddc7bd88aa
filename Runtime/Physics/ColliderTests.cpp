// The colliders over the real kit and the manager's fixed step: where a shape lives and follows
// its body, its flags and filter words, the primitive sizes, the box's queued warning, refused
// offsets and poses, the ignore list, single-shape rays, and a box coming to rest on the ground.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MeshFilterAndRenderer.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsStoredFormsTestSupport.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
// Objects made through Make are collected in `objects`. A test that destroys one of them itself
// must also take it off that list, as the ignore-list test does with pop_back.
class ColliderTest : public PhysicsManagerTest
{
protected:
    GameObject& Make(const char* name, const char* first, const char* second = nullptr, Transform* parent = nullptr)
    {
        // A null `first` or `second` ends the list of component names, so Make(name, nullptr)
        // gives an object with just a Transform.
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", first, second, nullptr);
        // The parent is set after the components exist, so a collider starts out without the
        // parent's body and reaches it through the parent change. The world position is kept: a
        // child made at the origin under a parent at (0, 5, 0) gets a local y of -5.
        if (parent != nullptr)
            TransformOf(*object).SetParent(parent, Transform::kWorldPositionStays);
        objects.push_back(object);
        return *object;
    }
    template <typename T>
    static T& Get(GameObject& object)
    {
        // There is no null check, so the object must already carry a T.
        return *static_cast<T*>(object.QueryComponentByType(T::s_TypeRecord));
    }
    static PxBoxGeometry BoxOf(const Collider& collider)
    {
        PxBoxGeometry box;
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one. With no shape, or one of another kind, the test is marked as
        // failed and the caller gets a default box.
        EXPECT_TRUE(collider.GetShape() != nullptr && collider.GetShape()->getBoxGeometry(box));
        return box;
    }
    // One fixed step both moves the bodies and logs the collider reports queued since the last
    // step.
    void Step() { manager->FixedUpdate(); }
    // A game object at the scale with the collider added as a script adds one.
    Collider& AddScaled(const char* name, const char* kind, const Vector3f& scale)
    {
        GameObject& object = Make(name, nullptr);
        // The scale is set before the collider is added, so the first shape is built at that scale
        // instead of being rewritten by a scale change. The negative-scale test depends on this
        // order.
        TransformOf(object).SetLocalScale(scale);
        return *static_cast<Collider*>(AddComponentByName(object, kind, nullptr));
    }
    static std::string AllText(const LogCapture& capture)
    {
        std::string text;
        for (const LogCapture::Entry& entry : capture.Entries())
            text += entry.text + "\n";
        return text;
    }
};

// Follows one box through every kind of owner: a parent's body, its own static actor, the body
// again, a deactivated parent and a destroyed body. The shape pointer is fetched again after each
// change, because the collider may have released the old shape and built a new one.
TEST_F(ColliderTest, AShapeGoesOnTheNearestBodyUpTheHierarchyAndMovesWhenItsParentChanges)
{
    GameObject& parent = Make("Parent", "Rigidbody");
    TransformOf(parent).SetPosition(Vector3f(0, 5, 0));
    GameObject& child = Make("Child", "BoxCollider", nullptr, &TransformOf(parent));
    TransformOf(child).SetPosition(Vector3f(2, 5, 0));
    BoxCollider& box = Get<BoxCollider>(child);
    Rigidbody& body = Get<Rigidbody>(parent);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetAttachedRigidbody(), &body);
    EXPECT_EQ(box.GetShape()->getActor(), body.GetKitActor());
    EXPECT_EQ(box.GetShape()->userData, &box);
    // The pose is relative to the body: the child at (2, 5, 0) less the body at (0, 5, 0) gives x
    // = 2.
    EXPECT_NEAR(box.GetShape()->getLocalPose().p.x, 2.0f, 1e-5f);

    // Moved under an object without a body: its own static actor, user data null.
    GameObject& plain = Make("Plain", nullptr);
    TransformOf(child).SetParent(&TransformOf(plain), Transform::kWorldPositionStays);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetAttachedRigidbody(), nullptr);
    EXPECT_EQ(box.GetShape()->getActor()->userData, nullptr);
    EXPECT_EQ(box.GetShape()->getActor()->getType(), PxActorType::eRIGID_STATIC);
    // The old shape must be gone from the body's actor; one left behind would keep colliding and
    // counting there.
    EXPECT_EQ(body.GetKitActor()->getNbShapes(), 0u);
    // The static actor stands at the world position, and the move under Plain kept that at x = 2.
    EXPECT_NEAR(box.GetShape()->getActor()->getGlobalPose().p.x, 2.0f, 1e-5f);

    // Back under the body, then the body re-created out of and into the scene: the shape follows
    // each new actor.
    TransformOf(child).SetParent(&TransformOf(parent), Transform::kWorldPositionStays);
    EXPECT_EQ(box.GetAttachedRigidbody(), &body);
    parent.SetActive(false);
    // Deactivating the parent makes the child inactive too, so its shape is released and not moved
    // to a static actor.
    EXPECT_EQ(box.GetShape(), nullptr);
    parent.SetActive(true);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetShape()->getActor(), body.GetKitActor());
    EXPECT_EQ(body.GetKitActor()->getNbShapes(), 1u);

    // The body going away hands the collider a static actor of its own.
    DestroyObjectChecked(&body, true);
    // Just the body component was destroyed and the game objects live on. `body` dangles from
    // here, so the checks look at the shape's actor alone.
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetShape()->getActor()->userData, nullptr);
}

TEST_F(ColliderTest, ABodyOnAnInactiveGameObjectIsPassedOverForTheNextBodyUp)
{
    GameObject& outer = Make("Outer", "Rigidbody");
    GameObject& inner = Make("Inner", "Rigidbody", nullptr, &TransformOf(outer));
    inner.SetActive(false);
    Rigidbody& outerBody = Get<Rigidbody>(outer);
    Rigidbody& innerBody = Get<Rigidbody>(inner);
    EXPECT_FALSE(innerBody.IsInScene());
    GameObject& child = Make("Child", "BoxCollider");
    BoxCollider& box = Get<BoxCollider>(child);
    // At this point the child is an active root object, so its shape sits on a static actor.
    ASSERT_NE(box.GetShape(), nullptr);

    // A script moves an active collider under the inactive body: the parent change reaches the
    // collider while it still counts as active, and the search must pass over the inactive body
    // rather than put that body's actor back into the scene.
    TransformOf(child).SetParent(&TransformOf(inner), Transform::kWorldPositionStays);
    EXPECT_FALSE(child.IsActive());
    // The child ends up inactive under Inner, so it keeps no shape at all, neither on a body nor
    // on a static actor.
    EXPECT_EQ(box.GetShape(), nullptr);
    EXPECT_FALSE(innerBody.IsInScene());
    EXPECT_EQ(outerBody.GetKitActor()->getNbShapes(), 0u);
    // The search depends on the hierarchy and not on the collider having a shape. It skips Inner
    // because its object is inactive and finds Outer; with Outer ignored as well, nothing is left
    // and the result is null.
    EXPECT_EQ(box.FindAttachedRigidbody(nullptr), &outerBody);
    EXPECT_EQ(box.FindAttachedRigidbody(&outerBody), nullptr);

    // Active again, the inner body is the nearest one.
    inner.SetActive(true);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetAttachedRigidbody(), &innerBody);
    EXPECT_TRUE(innerBody.IsInScene());
}

// Each row builds a shape under an object with or without a body and compares the exact flags and
// filter words. The second half drives the report bits and the layer of a static box directly.
TEST_F(ColliderTest, FlagsAndFilterWordsFollowTheTriggerTheBodyAndTheHandlers)
{
    struct Case
    {
        const char* name;
        bool trigger, body;
        int32_t mode;
        bool detect;
        PxShapeFlags flags;
        PxU32 word2;
    };
    // Flags 11 are 8 + 2 + 1 and flags 14 are 8 + 4 + 2, so a trigger swaps bit 1 for bit 4 and
    // keeps the rest. Word 2 is 1 without a body and 2 with one; detection mode 1 adds 4, mode 2
    // adds 12, and switched-off collisions add 0x10.
    const Case cases[] = {
        {"static solid", false, false, 0, true, 11, 1},
        {"static trigger", true, false, 0, true, 14, 1},
        {"body solid", false, true, 0, true, 11, 2},
        {"body trigger", true, true, 0, true, 14, 2},
        {"continuous", false, true, 1, true, 11, 2 | 4},
        {"continuous dynamic", false, true, 2, true, 11, 2 | 12},
        {"no collisions", false, true, 0, false, 11, 2 | 0x10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& object = Make(c.name, c.body ? "Rigidbody" : nullptr);
        object.SetLayer(9);
        if (c.body)
        {
            // The body is configured before the collider is parented to it, so the shape has to
            // pick up the mode and the collision switch when it is put on the actor.
            Get<Rigidbody>(object).SetCollisionDetectionMode(c.mode);
            Get<Rigidbody>(object).SetDetectCollisions(c.detect);
        }
        GameObject& colliderObject = Make("Shape", "SphereCollider", nullptr, &TransformOf(object));
        colliderObject.SetLayer(9);
        SphereCollider& sphere = Get<SphereCollider>(colliderObject);
        sphere.SetIsTrigger(c.trigger);
        ASSERT_NE(sphere.GetShape(), nullptr);
        EXPECT_EQ(sphere.GetShape()->getFlags(), c.flags);
        const PxFilterData data = sphere.GetShape()->getSimulationFilterData();
        EXPECT_EQ(data.word0, 9u);
        // Word 1 carries the instance id as an unsigned value; the filter shader passes these
        // words to ColliderPairIgnored to name the two colliders.
        EXPECT_EQ(data.word1, static_cast<PxU32>(sphere.GetInstanceID()));
        EXPECT_EQ(data.word2, c.word2);
        EXPECT_EQ(data.word3, 0u);
        if (c.body)
        {
            // The body's flag must agree with the shape's words: modes 1 and 2 switch continuous
            // detection on for the actor, mode 0 leaves it off.
            EXPECT_EQ((Get<Rigidbody>(object).GetKitActor()->getRigidBodyFlags() & PxRigidBodyFlag::eENABLE_CCD) != 0,
                      c.mode == 1 || c.mode == 2);
        }
    }

    // A static collider's report flags come from its game object's handlers; a layer change
    // rewrites only the low byte of word 0.
    GameObject& ground = Make("Ground", "BoxCollider");
    BoxCollider& box = Get<BoxCollider>(ground);
    // Mask 3 gives the same 540 as mask 1, because 540 (512 + 16 + 8 + 4) already contains every
    // bit of 532 (512 + 16 + 4). The last entry, 0, shows that earlier report bits are cleared and
    // not accumulated.
    for (const auto& [mask, report] : {std::pair<uint32_t, PxU32>{1, 540}, {2, 532}, {3, 540}, {0, 0}})
    {
        box.OnComponentFlagsChanged(mask);
        // The first shift places the report bits above the layer byte, which is 0 here; the last
        // << merely adds the mask to the failure message.
        EXPECT_EQ(box.GetShape()->getSimulationFilterData().word0, report << 8) << mask;
    }
    // The loop ended with mask 0, so mask 2 is set again to give the layer change high bits it
    // could destroy. The expected word is 532 x 256 + 4 = 136196.
    box.OnComponentFlagsChanged(2);
    ground.SetLayer(4);
    MessageData none;
    ground.SendMessageAny(kOnLayersChanged, none);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word0, (532u << 8) | 4u);
    // Queries filter on their own copy of the word, so a layer change has to reach both.
    EXPECT_EQ(box.GetShape()->getQueryFilterData().word0, (532u << 8) | 4u);
}

// Checks the sizes handed to the kit, including the small positive floors that replace zero, NaN
// and too-short values.
TEST_F(ColliderTest, SizesFollowTheScaleWithTheirFloors)
{
    struct Case
    {
        const char* name;
        const char* kind;
        Vector3f scale;
        float a, b; // box: size x (all axes); sphere: radius; capsule: radius, height
        int32_t direction;
        float geometry0, geometry1; // box half extent x; sphere radius; capsule radius, half height
    };
    // A sphere takes the largest absolute axis: 0.5 x |-4| = 2. A capsule scales its height by its
    // own axis and its radius by the larger of the other two, then halves what is left between the
    // caps: 3 - 2 x 0.5 = 2 gives 1. A height of 0.5 is less than the diameter of 1, so the floor
    // applies.
    const Case cases[] = {
        {"box", "BoxCollider", {1, 1, 1}, 2.0f, 0, 1, 1.0f, 0},
        {"box of size 0", "BoxCollider", {1, 1, 1}, 0.0f, 0, 1, 1.1920929e-7f, 0},
        {"box scaled", "BoxCollider", {3, 1, 1}, 2.0f, 0, 1, 3.0f, 0},
        {"box of a NaN size", "BoxCollider", {1, 1, 1}, NAN, 0, 1, 1.1920929e-7f, 0},
        {"sphere of radius 0", "SphereCollider", {1, 1, 1}, 0.0f, 0, 1, 0.00001f, 0},
        {"sphere scaled by the largest axis", "SphereCollider", {1, -4, 2}, 0.5f, 0, 1, 2.0f, 0},
        {"capsule", "CapsuleCollider", {1, 1, 1}, 0.5f, 3.0f, 1, 0.5f, 1.0f},
        {"capsule shorter than its caps", "CapsuleCollider", {1, 1, 1}, 0.5f, 0.5f, 1, 0.5f, 0.000005f},
        // H = 2 x height, R = radius x 3 along Y with scale (1, 2, 3).
        {"capsule scaled", "CapsuleCollider", {1, 2, 3}, 0.5f, 4.0f, 1, 1.5f, (8.0f - 3.0f) * 0.5f},
        {"capsule along x", "CapsuleCollider", {1, 2, 3}, 0.5f, 4.0f, 0, 1.5f, (4.0f - 3.0f) * 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Collider& collider = AddScaled(c.name, c.kind, c.scale);
        if (BoxCollider* box = dynamic_cast<BoxCollider*>(&collider))
            box->SetSize(Vector3f(c.a, c.a, c.a));
        else if (SphereCollider* sphere = dynamic_cast<SphereCollider*>(&collider))
            sphere->SetRadius(c.a);
        else if (CapsuleCollider* capsule = dynamic_cast<CapsuleCollider*>(&collider))
        {
            capsule->SetRadius(c.a);
            capsule->SetHeight(c.b);
            capsule->SetDirection(c.direction);
        }
        // SetDirection does not rewrite the geometry, so without this rebuild the row along x
        // would keep the sizes worked out before its direction was set. It also makes each row
        // check the creation path.
        collider.RecreateShape();
        ASSERT_NE(collider.GetShape(), nullptr);
        PxBoxGeometry box;
        PxSphereGeometry sphere;
        PxCapsuleGeometry capsule;
        // Each getter returns false for a shape of another kind, so one branch matches; the ASSERT
        // in the last one catches a shape that is none of the three.
        if (collider.GetShape()->getBoxGeometry(box))
            EXPECT_FLOAT_EQ(box.halfExtents.x, c.geometry0);
        else if (collider.GetShape()->getSphereGeometry(sphere))
            EXPECT_FLOAT_EQ(sphere.radius, c.geometry0);
        else
        {
            ASSERT_TRUE(collider.GetShape()->getCapsuleGeometry(capsule));
            EXPECT_FLOAT_EQ(capsule.radius, c.geometry0);
            // The tolerance is a fifth of the smallest expected value, 0.000005, so a half height
            // of zero would still fail.
            EXPECT_NEAR(capsule.halfHeight, c.geometry1, 1e-6f);
        }
    }

    // Version 1 stored the half size as "m_Extents": read as a scene load reads it, before the
    // object is active, it loads doubled and the shape made on activation has it back.
    GameObject& storedObject = Make("Stored box", nullptr);
    storedObject.SetActive(false);
    BoxCollider& stored =
        *static_cast<BoxCollider*>(AddComponentByName(storedObject, "BoxCollider", nullptr));
    StoredBoxColliderLayout firstVersion;
    SafeReadPhysics2DForm(WritePhysics2DLayout(firstVersion, "BoxCollider"), stored);
    // The stored half size (0.5, 1, 2) comes back as the full size (1, 2, 4).
    EXPECT_EQ(stored.GetSize(), Vector3f(1, 2, 4));
    storedObject.SetActive(true);
    const PxBoxGeometry loaded = BoxOf(stored);
    EXPECT_FLOAT_EQ(loaded.halfExtents.x, 0.5f);
    EXPECT_FLOAT_EQ(loaded.halfExtents.y, 1.0f);
    EXPECT_FLOAT_EQ(loaded.halfExtents.z, 2.0f);
}

// A direction change turns the pose alone. With scale (1, 2, 3), recomputing for Z would scale the
// height by 3 and the radius by 2, so the equal sizes below prove that the geometry was left
// alone.
TEST_F(ColliderTest, CapsuleDirectionTurnsThePoseKeepsTheSizesAndClampsStrayValues)
{
    CapsuleCollider& capsule = static_cast<CapsuleCollider&>(AddScaled("Capsule", "CapsuleCollider", Vector3f(1, 2, 3)));
    capsule.SetHeight(4.0f);
    PxCapsuleGeometry before;
    ASSERT_TRUE(capsule.GetShape()->getCapsuleGeometry(before));
    capsule.SetDirection(2);
    PxCapsuleGeometry after;
    ASSERT_TRUE(capsule.GetShape()->getCapsuleGeometry(after));
    EXPECT_EQ(after.radius, before.radius);
    EXPECT_EQ(after.halfHeight, before.halfHeight);
    // The kit's capsule lies along its X axis; a quarter turn about Y, with y and w both sin 45° =
    // 0.7071, lays it along Z. The collider has no body, so the turn shows in the static actor's
    // pose.
    const PxQuat q = capsule.GetShape()->getActor()->getGlobalPose().q;
    EXPECT_NEAR(q.y, 0.70710678f, 1e-5f);
    EXPECT_NEAR(q.w, 0.70710678f, 1e-5f);
    for (int32_t stray : {3, -1, 1000})
    {
        // Starting from 0 makes sure that the 1 read back comes from the stray value and is not
        // left over. Too large and negative values both become 1, not the nearest valid end.
        capsule.SetDirection(0);
        capsule.SetDirection(stray);
        EXPECT_EQ(capsule.GetDirection(), 1) << stray;
    }
}

TEST_F(ColliderTest, CollidersAddedToADrawnMeshFitItsBoundsAndWithoutOneKeepTheDefaults)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // The second vector holds half sizes, so the box fitted below measures (1, 2, 1) around (0, 1,
    // 0). The mesh has to be on the filter before a collider is added, since the fitting happens
    // on adding.
    mesh->SetBounds(AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.5f)));
    GameObject& drawn = Make("Drawn", "MeshFilter", "MeshRenderer");
    MeshFilterSetSharedMesh(*drawn.QueryComponentByType(*FindTypeByName("MeshFilter")), mesh);
    BoxCollider& box = *static_cast<BoxCollider*>(AddComponentByName(drawn, "BoxCollider", nullptr));
    EXPECT_EQ(box.GetSize(), Vector3f(1, 2, 1));
    EXPECT_EQ(box.GetCenter(), Vector3f(0, 1, 0));
    ASSERT_NE(box.GetShape(), nullptr);
    // The object stays at the origin; the actor's y of 1 is the fitted centre.
    EXPECT_NEAR(box.GetShape()->getActor()->getGlobalPose().p.y, 1.0f, 1e-6f);
    CapsuleCollider& capsule = *static_cast<CapsuleCollider*>(AddComponentByName(drawn, "CapsuleCollider", nullptr));
    EXPECT_EQ(capsule.GetRadius(), 0.5f);
    EXPECT_EQ(capsule.GetHeight(), 2.0f);
    EXPECT_EQ(capsule.GetDirection(), 1);
    SphereCollider& sphere = *static_cast<SphereCollider*>(AddComponentByName(drawn, "SphereCollider", nullptr));
    EXPECT_EQ(sphere.GetRadius(), 1.0f) << "the largest extent";

    GameObject& plain = Make("Plain", nullptr);
    BoxCollider& lone = *static_cast<BoxCollider*>(AddComponentByName(plain, "BoxCollider", nullptr));
    EXPECT_EQ(lone.GetSize(), Vector3f(1, 1, 1));
    EXPECT_EQ(lone.GetCenter(), Vector3f(0, 0, 0));
    // The mesh was not made through Make and is not in `objects`, so the test destroys it itself.
    DestroyObjectChecked(mesh, true);
}

TEST_F(ColliderTest, ANegativeBoxScaleWithAShapeQueuesOneWarningThatTheNextStepLogsWithThePath)
{
    BoxCollider& box = static_cast<BoxCollider&>(AddScaled("Mirrored", "BoxCollider", Vector3f(-1, 1, 1)));
    GameObject& object = *box.GetGameObjectPtr();
    // Fresh: the same geometry, nothing queued.
    EXPECT_FLOAT_EQ(BoxOf(box).halfExtents.x, 0.5f);
    // Creating a shape at a negative scale queues nothing; the warning is raised when the scale
    // changes while a shape exists.
    EXPECT_FALSE(box.GetNegativeScaleReport().IsInList());

    LogCapture capture;
    // Two changes while the first report is still pending must give one message: the report is a
    // single list node owned by the collider, so it can be linked once.
    TransformOf(object).SetLocalScale(Vector3f(-2, 1, 1));
    TransformOf(object).SetLocalScale(Vector3f(-1, 1, 1));
    // The sign is dropped: a size of 1 at scale -1 has the half extent 0.5.
    EXPECT_FLOAT_EQ(BoxOf(box).halfExtents.x, 0.5f);
    EXPECT_TRUE(box.GetNegativeScaleReport().IsInList());
    Step();
    EXPECT_EQ(capture.CountContaining("BoxColliders does not support negative scale or size."), 1u);
    EXPECT_TRUE(capture.Contains("Scene hierarchy path \"Mirrored\"")) << AllText(capture);
    Step();
    // The count stays at 1 because logging took the report off the pending list; a later step does
    // not repeat it.
    EXPECT_EQ(capture.CountContaining("BoxColliders does not support negative scale or size."), 1u);
}

TEST_F(ColliderTest, ContactOffsetsAndNonFinitePosesAreRefusedWithTheirMessages)
{
    GameObject& body = Make("Body", "Rigidbody");
    GameObject& object = Make("Box", "BoxCollider", nullptr, &TransformOf(body));
    BoxCollider& box = Get<BoxCollider>(object);
    LogCapture capture;
    const float kept = box.GetContactOffset();
    // NaN compares false with everything, so the setter has to accept just what is greater than
    // zero; a test for "zero or less" would let NaN through.
    for (float offset : {0.0f, -1.0f, NAN})
    {
        box.SetContactOffset(offset);
        EXPECT_EQ(box.GetContactOffset(), kept);
    }
    EXPECT_EQ(capture.CountContaining("Contact offset must be greater than zero"), 3u);
    box.SetContactOffset(0.05f);
    EXPECT_FLOAT_EQ(box.GetShape()->getContactOffset(), 0.05f);

    // Without a shape nothing is stored.
    box.SetEnabled(false);
    box.SetContactOffset(0.2f);
    // The 0.2 was dropped while the collider had no shape, and 0.05 is still the stored value.
    EXPECT_FLOAT_EQ(box.GetContactOffset(), 0.05f);
    box.SetEnabled(true);

    // A pose away from the origin lets the later check tell a kept pose from one reset to zero.
    TransformOf(object).SetLocalPosition(Vector3f(0, 1, 0));
    const PxTransform before = box.GetShape()->getLocalPose();
    TransformOf(object).SetLocalScale(Vector3f(NAN, 1, 1));
    EXPECT_TRUE(capture.Contains("Infinity or NaN floating point numbers appear when calculating the transform matrix for a "
                                 "Collider. Scene hierarchy path \"Body/Box\""))
        << AllText(capture);
    EXPECT_EQ(box.GetShape()->getLocalPose().p, before.p);
    // The pose is refused but the geometry is still rewritten: the NaN extent falls to the floor,
    // so the kit does not receive a NaN size.
    EXPECT_FLOAT_EQ(BoxOf(box).halfExtents.x, 1.1920929e-7f);
}

TEST_F(ColliderTest, IgnoredPairsAreKeptOnceForgottenWithTheColliderAndPassThroughEachOther)
{
    GameObject& ground = Make("Ground", "BoxCollider");
    Get<BoxCollider>(ground).SetSize(Vector3f(10, 1, 10));
    GameObject& falling = Make("Falling", "Rigidbody", "BoxCollider");
    TransformOf(falling).SetPosition(Vector3f(0, 2, 0));
    Collider& a = Get<BoxCollider>(ground);
    Collider& b = Get<BoxCollider>(falling);

    // A collider cannot ignore itself, so the call leaves its list empty.
    manager->IgnoreCollision(&a, &a, true);
    EXPECT_TRUE(a.GetIgnoreList().empty());
    manager->IgnoreCollision(&a, &b, true);
    // The repeated call must not add a second entry. Each collider lists the other, so the query
    // below works with the arguments swapped.
    manager->IgnoreCollision(&a, &b, true);
    EXPECT_EQ(a.GetIgnoreList().size(), 1u);
    EXPECT_EQ(b.GetIgnoreList().size(), 1u);
    EXPECT_TRUE(manager->GetIgnoreCollision(&b, &a));

    // The ignored pair passes through: after 1 s the box has fallen well below the ground.
    for (int i = 0; i < 50; ++i)
        Step();
    // Held by the ground, the box would rest at y = 1: the ground's top at 0.5 plus its own half
    // height of 0.5.
    EXPECT_LT(TransformOf(falling).GetPosition().y, -1.0f);

    GameObject& third = Make("Third", "SphereCollider");
    Collider& c = Get<SphereCollider>(third);
    manager->IgnoreCollision(&c, &b, true);
    EXPECT_EQ(b.GetIgnoreList().size(), 2u);
    // A destroyed collider has to take itself off its partners' lists, or b would keep a dangling
    // pointer. `c` must not be used after this.
    DestroyObjectChecked(&third, true);
    // This works because Third was the last object made; its entry is the last one in the list.
    objects.pop_back();
    EXPECT_EQ(b.GetIgnoreList().size(), 1u);
    manager->IgnoreCollision(&a, &b, false);
    EXPECT_TRUE(a.GetIgnoreList().empty());
    EXPECT_FALSE(manager->GetIgnoreCollision(&b, &a));
}

TEST_F(ColliderTest, ARayHitsTheShapeFromOutsideAndNothingFromInside)
{
    GameObject& object = Make("Box", "BoxCollider");
    BoxCollider& box = Get<BoxCollider>(object);
    RaycastHit hit;
    // The unit box has its top at y = 0.5, so a ray from y = 5 travels 4.5. The limit of 4.0 below
    // falls short of that.
    ASSERT_TRUE(box.Raycast(Vector3f(0, 5, 0), Vector3f(0, -1, 0), std::numeric_limits<float>::infinity(), hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    EXPECT_EQ(hit.collider, &box);
    EXPECT_FALSE(box.Raycast(Vector3f(0, 5, 0), Vector3f(0, -1, 0), 4.0f, hit));
    EXPECT_FALSE(box.Raycast(Vector3f(0.1f, 0, 0), Vector3f(0, -1, 0), 100.0f, hit));
    EXPECT_FALSE(box.Raycast(Vector3f(0, 5, 0), Vector3f(0, 1, 0), 100.0f, hit));
    box.SetEnabled(false);
    EXPECT_FALSE(box.Raycast(Vector3f(0, 5, 0), Vector3f(0, -1, 0), 100.0f, hit));

    // The reach the cast hands the kit: no limit is the largest finite float, never +infinity.
    EXPECT_EQ(KitQueryDistance(std::numeric_limits<float>::infinity()), 3.4028235e38f);
    EXPECT_EQ(KitQueryDistance(4.5f), 4.5f);
    // Just +infinity is replaced; negative infinity passes through unchanged.
    EXPECT_EQ(KitQueryDistance(-std::numeric_limits<float>::infinity()),
              -std::numeric_limits<float>::infinity());
}

// The whole path in one run: gravity, contact with a static shape, a trigger overlapped on the way
// down, and the mass derived from the box.
TEST_F(ColliderTest, ABoxComesToRestOnTheGroundAndATriggerInItsWayChangesNothing)
{
    GameObject& ground = Make("Ground", "BoxCollider");
    Get<BoxCollider>(ground).SetSize(Vector3f(10, 1, 10));
    GameObject& falling = Make("Box", "Rigidbody", "BoxCollider");
    TransformOf(falling).SetPosition(Vector3f(0, 3, 0));
    GameObject& zone = Make("Zone", "SphereCollider");
    TransformOf(zone).SetPosition(Vector3f(0, 1.5f, 0));
    // The zone is centred at y = 1.5, on the box's way from 3 to 1. Were it solid, it would hold
    // the box above its resting height.
    Get<SphereCollider>(zone).SetIsTrigger(true);
    for (int i = 0; i < 150; ++i)
        Step();
    // 150 steps are 3 s at the 50 steps a second used above, enough to fall and settle at 0.5 +
    // 0.5 = 1.
    EXPECT_NEAR(TransformOf(falling).GetPosition().y, 1.0f, 0.02f);
    Rigidbody& body = Get<Rigidbody>(falling);
    EXPECT_NEAR(body.GetVelocity().y, 0.0f, 0.01f);
    // One unit box of mass 1: m / 6 about each axis.
    EXPECT_NEAR(body.GetInertiaTensor().x, 1.0f / 6.0f, 1e-4f);
}
} // namespace
