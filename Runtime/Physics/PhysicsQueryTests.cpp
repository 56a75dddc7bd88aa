// The manager's scene queries over real colliders and the kit: what a query starts inside,
// triggers, layers and bodies that detect no collisions, distances and geometry limits, counts
// and lists, bad input, and the module interface's box enumeration.
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Kit/PxKitCountingTestSupport.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// Has each layer bit set, so the mask hides no layer and a test that passes it is varying
// something else.
constexpr uint32_t kAll = 0xffffffffu;
constexpr float kInf = std::numeric_limits<float>::infinity();
const Quaternionf kIdentity(0, 0, 0, 1);

// Scenes here are built from unit boxes on the base fixture's manager. Each box reaches 0.5 from
// its position along each axis, and the expected distances in the tests are worked out from that:
// a box at x = 5 has its near face at 4.5.
class PhysicsQueryTest : public PhysicsManagerTest
{
protected:
    // A game object at the position with a unit box collider (and a body when asked), added as a
    // script adds one.
    BoxCollider& AddBox(const Vector3f& position, int layer = 0, bool body = false)
    {
        // The argument list ends at the first null, so passing null in place of "Rigidbody" gives
        // the same call for an object without a body.
        GameObject* object = CreateGameObjectWithComponents("Box", "Transform", body ? "Rigidbody" : nullptr, nullptr);
        objects.push_back(object);
        // Layer and position are set before the collider is added, so the collider finds both in
        // place when it is created and the tests can query at once.
        object->SetLayer(layer);
        TransformOf(*object).SetPosition(position);
        return *static_cast<BoxCollider*>(AddComponentByName(*object, "BoxCollider", nullptr));
    }
    PhysicsQuery& Query() { return manager->GetQuery(); }
};

TEST_F(PhysicsQueryTest, WhatAQueryStartsInsideIsReportedOnlyByTheMultiHitCasts)
{
    BoxCollider& box = AddBox(Vector3f(0, 0, 0));
    RaycastHit hit;
    // The ray starts at the box's centre. Both the single and the all-hits ray leave out a shape
    // that contains their origin.
    EXPECT_FALSE(manager->Raycast(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 10.0f, hit, kAll, 0));
    EXPECT_TRUE(manager->RaycastAll(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 10.0f, kAll, 0).empty());
    // The capsule spans y from -0.2 to 0.2, wholly inside the box. The all-hits sweep reports that
    // starting overlap with distance 0 and a zero point, which is a marker and not a place on the
    // surface; the single sweep further down drops it.
    const dynamic_array<RaycastHit>& all =
        manager->CapsuleCastAll(Vector3f(0, -0.1f, 0), Vector3f(0, 0.1f, 0), 0.1f, Vector3f(1, 0, 0), 10.0f, kAll, 0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].collider, &box);
    EXPECT_EQ(all[0].distance, 0.0f);
    EXPECT_EQ(all[0].point.x, 0.0f);
    EXPECT_EQ(all[0].point.y, 0.0f);
    EXPECT_EQ(all[0].point.z, 0.0f);
    EXPECT_FALSE(manager->CapsuleCast(Vector3f(0, -0.1f, 0), Vector3f(0, 0.1f, 0), 0.1f, Vector3f(1, 0, 0), 10.0f, hit, kAll, 0));

    // From outside, each family finds it with its record.
    ASSERT_TRUE(manager->Raycast(Vector3f(-5, 0, 0), Vector3f(1, 0, 0), 10.0f, hit, kAll, 0));
    EXPECT_EQ(hit.collider, &box);
    // The ray travels from x = -5 to the face at -0.5, which is 4.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.point.x, -0.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    EXPECT_EQ(hit.faceID, -1);
    ASSERT_TRUE(manager->BoxCast(Vector3f(-5, 0, 0), Vector3f(0.25f, 0.25f, 0.25f), Vector3f(1, 0, 0), kIdentity, 10.0f, hit, kAll, 0));
    // The vector holds half extents: the moving box's front face starts at -4.75 and meets -0.5
    // after 4.25. Sweeps get a wider tolerance here than rays.
    EXPECT_NEAR(hit.distance, 4.25f, 0.02f);
    EXPECT_EQ(hit.uv.x, 0.0f);
}

TEST_F(PhysicsQueryTest, TriggersCountByTheInteractionAndTheManagersSetting)
{
    BoxCollider& trigger = AddBox(Vector3f(0, 0, 0));
    trigger.SetIsTrigger(true);
    // Interaction 0 follows the manager's setting, 1 leaves triggers out and 2 takes them in
    // whatever the setting is. The last two rows use values outside 0 to 2, and their results
    // agree with the setting: 7 finds the trigger when it is on, -1 does not when it is off.
    struct Case
    {
        bool global;
        int32_t interaction;
        bool found;
    } cases[] = {{false, 0, false}, {false, 1, false}, {false, 2, true}, {true, 0, true},
                 {true, 1, false},  {true, 2, true},   {true, 7, true},  {false, -1, false}};
    for (const Case& c : cases)
    {
        manager->SetQueriesHitTriggers(c.global);
        const int32_t ti = c.interaction;
        RaycastHit hit;
        Collider* out[4];
        // Each query form is reduced to a yes or no, so one expected value serves them all. The
        // lambdas capture by reference and therefore have to run inside this iteration, while hit,
        // out and ti exist.
        const std::pair<const char*, std::function<bool()>> queries[] = {
            {"ray", [&] { return manager->Raycast(Vector3f(-5, 0, 0), Vector3f(1, 0, 0), 10.0f, hit, kAll, ti); }},
            {"ray test", [&] { return manager->RaycastTest(Vector3f(-5, 0, 0), Vector3f(1, 0, 0), 10.0f, kAll, ti); }},
            {"ray all", [&] { return !manager->RaycastAll(Vector3f(-5, 0, 0), Vector3f(1, 0, 0), 10.0f, kAll, ti).empty(); }},
            {"box cast", [&] { return manager->BoxCast(Vector3f(-5, 0, 0), Vector3f(0.1f, 0.1f, 0.1f), Vector3f(1, 0, 0), kIdentity,
                                                       10.0f, hit, kAll, ti); }},
            {"overlap", [&] { return !manager->OverlapSphere(Vector3f(0, 0, 0), 1.0f, kAll, ti).empty(); }},
            {"overlap into", [&] { return manager->OverlapBoxNonAlloc(Vector3f(0, 0, 0), Vector3f(1, 1, 1), kIdentity, out, 4, kAll, ti) == 1; }},
            {"check", [&] { return manager->CheckCapsule(Vector3f(0, -1, 0), Vector3f(0, 1, 0), 0.2f, kAll, ti); }},
        };
        // The name and both settings go into the failure text, since one line checks all
        // combinations.
        for (const auto& [name, query] : queries)
            EXPECT_EQ(query(), c.found) << name << " global " << c.global << " interaction " << c.interaction;
    }
}

TEST_F(PhysicsQueryTest, ALayerClearInTheMaskOrABodyThatDetectsNoCollisionsIsNeverReported)
{
    AddBox(Vector3f(0, 0, 0), 9);
    // Placed at z = 3 so that the rays along z = 0 meet just the layer 9 box, and the rays along z
    // = 3 meet just this one.
    BoxCollider& onBody = AddBox(Vector3f(0, 0, 3), 0, true);
    static_cast<Rigidbody*>(onBody.GetGameObject().QueryComponentByType(Rigidbody::s_TypeRecord))->SetDetectCollisions(false);
    // The first mask clears the bit of layer 9 alone, the second has it set; the expected answers
    // for the first box follow from that.
    const uint32_t masks[] = {~(1u << 9), kAll};
    for (const uint32_t mask : masks)
    {
        const bool layerSeen = mask == kAll;
        RaycastHit hit;
        Collider* out[4];
        RaycastHit hits[4];
        EXPECT_EQ(manager->Raycast(Vector3f(-5, 0, 0), Vector3f(1, 0, 0), 10.0f, hit, mask, 0), layerSeen);
        EXPECT_EQ(manager->RaycastNonAlloc(Vector3f(-5, 0, 0), Vector3f(1, 0, 0), hits, 4, 10.0f, mask, 0), layerSeen ? 1 : 0);
        EXPECT_EQ(manager->CheckBox(Vector3f(0, 0, 0), Vector3f(0.2f, 0.2f, 0.2f), kIdentity, mask, 0), layerSeen);
        // The body's box is never seen.
        EXPECT_FALSE(manager->Raycast(Vector3f(-5, 0, 3), Vector3f(1, 0, 0), 10.0f, hit, kAll, 2));
        // These calls pass the full mask and interaction 2, which admits triggers, so neither
        // filter can be what hides the box. Only the body's switched-off detection is left to
        // explain the empty result.
        EXPECT_EQ(manager->OverlapSphereNonAlloc(Vector3f(0, 0, 3), 0.4f, out, 4, kAll, 2), 0);
        EXPECT_TRUE(manager->CapsuleCastAll(Vector3f(-5, 0, 3), Vector3f(-5, 0.5f, 3), 0.2f, Vector3f(1, 0, 0), 10.0f, kAll, 2).empty());
    }
}

TEST_F(PhysicsQueryTest, DistancesAndGeometryLimits)
{
    // Neighbouring floats near 1e6 are 0.0625 apart, so the distance below is compared with a
    // tolerance of 1 instead of the usual thousandth.
    BoxCollider& far = AddBox(Vector3f(1e6f, 0, 0));
    RaycastHit hit;
    ASSERT_TRUE(manager->Raycast(Vector3f(0, 0, 0), Vector3f(1, 0, 0), kInf, hit, kAll, 0));
    EXPECT_EQ(hit.collider, &far);
    EXPECT_NEAR(hit.distance, 1e6f - 0.5f, 1.0f);
    // An infinite length is valid for sweeps as well as rays, unlike the NaN length tested further
    // down.
    ASSERT_TRUE(manager->BoxCast(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f), Vector3f(1, 0, 0), kIdentity, kInf, hit, kAll, 0));
    EXPECT_EQ(hit.collider, &far);
    // A radius past the float's square root is cut to it: still a sphere the kit can test.
    EXPECT_EQ(ClampQuerySphereRadius(1e30f), std::sqrt(3.4028235e38f) * 0.5f);
    // The square root of the largest float is about 1.8447e19, and half of it is 9.2234e18.
    // Squared, that is about 8.5e37 and still fits a float, while 1e30 squared would overflow to
    // infinity.
    EXPECT_NEAR(ClampQuerySphereRadius(1e30f), 9.2234e18f, 1e15f);
    EXPECT_EQ(manager->OverlapSphere(Vector3f(0, 0, 0), 1e30f, kAll, 0).size(), 1u);

    // The kit's capsule lies along its own x axis, so the expected rotation turns +x towards p2 -
    // p1. Row one points to -x, a half turn about z; row two is already aligned; row three points
    // to +y, a quarter turn about z. Equal points give no direction: the half height is 0 and the
    // half turn is used.
    struct CapsuleCase
    {
        Vector3f p1, p2;
        float halfHeight;
        PxQuat rotation;
    } capsules[] = {{Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 1.0f, PxQuat(0, 0, 1, 0)},
                    {Vector3f(0, 0, 0), Vector3f(2, 0, 0), 1.0f, PxQuat(0, 0, 0, 1)},
                    {Vector3f(0, 0, 0), Vector3f(0, 2, 0), 1.0f, PxQuat(0, 0, std::sqrt(0.5f), std::sqrt(0.5f))},
                    {Vector3f(3, 3, 3), Vector3f(3, 3, 3), 0.0f, PxQuat(0, 0, 1, 0)}};
    for (const CapsuleCase& c : capsules)
    {
        PxCapsuleGeometry geometry;
        PxTransform pose;
        MakeQueryCapsule(c.p1, c.p2, 0.5f, geometry, pose);
        EXPECT_NEAR(geometry.halfHeight, c.halfHeight, 1e-6f);
        EXPECT_EQ(geometry.radius, 0.5f);
        EXPECT_NEAR(pose.q.x, c.rotation.x, 1e-6f);
        EXPECT_NEAR(pose.q.y, c.rotation.y, 1e-6f);
        EXPECT_NEAR(pose.q.z, c.rotation.z, 1e-6f);
        EXPECT_NEAR(pose.q.w, c.rotation.w, 1e-6f);
        // The pose sits at the middle of the two points: for x = 0 and x = 2 that is 1.
        EXPECT_NEAR(pose.p.x, 0.5f * (c.p1.x + c.p2.x), 1e-6f);
    }
    // Point 1 = point 2: a sphere cast.
    AddBox(Vector3f(0, 0, 5));
    // The near face is at z = 4.5 and the sphere's radius is 0.5, so its centre travels 4.0. The
    // box at x = 1e6 is out of this path.
    ASSERT_TRUE(manager->CapsuleCast(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.5f, Vector3f(0, 0, 1), 10.0f, hit, kAll, 0));
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
}

TEST_F(PhysicsQueryTest, CountsListsAndCallerArrays)
{
    for (int i = 0; i < 200; ++i)
        AddBox(Vector3f(2.0f * static_cast<float>(i) + 2.0f, 0, 0));
    // This is a reference to a list the manager keeps, not a copy, so a later all-hits query
    // changes what it shows.
    const dynamic_array<RaycastHit>& all = manager->RaycastAll(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1000.0f, kAll, 0);
    ASSERT_EQ(all.size(), 200u);
    std::vector<Collider*> seen;
    for (const RaycastHit& h : all)
        seen.push_back(h.collider);
    // Sorting brings equal pointers together; unique then returns the end exactly when no collider
    // was reported twice.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    // Copied now, because the manager's list is refilled by the box cast at the end of this test.
    const std::vector<RaycastHit> order(all.begin(), all.end());

    RaycastHit three[4];
    // The array has four elements but the call is told three. The marker in the fourth shows
    // whether anything was written past the given capacity.
    three[3].distance = -7.0f;
    ASSERT_EQ(manager->RaycastNonAlloc(Vector3f(0, 0, 0), Vector3f(1, 0, 0), three, 3, 1000.0f, kAll, 0), 3);
    // The caller's array gets the first three hits in the order of the full list. Nothing here
    // requires that order to be by distance.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(three[i].collider, order[static_cast<size_t>(i)].collider);
    EXPECT_EQ(three[3].distance, -7.0f);
    Collider* colliders[2] = {nullptr, nullptr};
    {
        // Capacity 0: rays and casts never ask the kit; an overlap asks and stops at its first touch.
        CountingKitQueries kit;
        EXPECT_EQ(manager->RaycastNonAlloc(Vector3f(0, 0, 0), Vector3f(1, 0, 0), three, 0, 1000.0f, kAll, 0), 0);
        EXPECT_EQ(manager->BoxCastNonAlloc(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f), Vector3f(1, 0, 0), three, 0, kIdentity, 1000.0f,
                                           kAll, 0),
                  0);
        EXPECT_EQ(manager->CapsuleCastNonAlloc(Vector3f(0, 0, 0), Vector3f(0, 0.2f, 0), 0.1f, Vector3f(1, 0, 0), three, 0, 1000.0f, kAll, 0),
                  0);
        EXPECT_EQ(kit.All(), 0);
        EXPECT_EQ(manager->OverlapBoxNonAlloc(Vector3f(100, 0, 0), Vector3f(10, 1, 1), kIdentity, colliders, 0, kAll, 0), 0);
        EXPECT_EQ(kit.Of(PxKitQueryKind::eOVERLAP), 1);
        // Nor does a body sweep without an actor.
        RaycastHit unused;
        EXPECT_FALSE(manager->SweepTest(nullptr, Vector3f(1, 0, 0), 1.0f, unused, kAll, 0));
        // The count is a running total: it is still the single overlap from above, so the sweep
        // with a null actor added none.
        EXPECT_EQ(kit.All(), 1);
    }
    EXPECT_EQ(manager->CapsuleCastNonAlloc(Vector3f(0, 0, 0), Vector3f(0, 0.2f, 0), 0.1f, Vector3f(1, 0, 0), three, 3, 1000.0f, kAll, 0), 3);
    // Eleven boxes touch this volume, as the next check shows. The return value is the number
    // written, capped by the capacity, and not the number that exist.
    EXPECT_EQ(manager->OverlapBoxNonAlloc(Vector3f(100, 0, 0), Vector3f(10, 1, 1), kIdentity, colliders, 2, kAll, 0), 2);
    EXPECT_EQ(manager->OverlapBox(Vector3f(100, 0, 0), Vector3f(10, 1, 1), kIdentity, kAll, 0).size(), 11u); // x = 90..110

    // A second all-hits query refills the same list.
    const dynamic_array<RaycastHit>& again = manager->BoxCastAll(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f), Vector3f(1, 0, 0),
                                                                 kIdentity, 5.0f, kAll, 0);
    // Ray and box casts share one list, so the earlier reference now shows this result. The cast
    // box's front starts at 0.1: it reaches the box at x = 2 after 1.4 and the one at 4 after 3.4,
    // while the one at 6 would need 5.4, beyond the length of 5.
    EXPECT_EQ(&again, &all);
    EXPECT_EQ(all.size(), 2u);
}

TEST_F(PhysicsQueryTest, NonFiniteInputFindsNothing)
{
    // Each call below spoils one argument and keeps the others usable, so an empty answer can be
    // traced to that argument. The radius of -1 is finite but is refused in the same way.
    AddBox(Vector3f(0, 0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RaycastHit hit;
    EXPECT_FALSE(manager->Raycast(Vector3f(nan, 0, 0), Vector3f(1, 0, 0), 10.0f, hit, kAll, 0));
    EXPECT_FALSE(manager->Raycast(Vector3f(-5, 0, 0), Vector3f(nan, 0, 0), 10.0f, hit, kAll, 0));
    EXPECT_TRUE(manager->RaycastAll(Vector3f(-5, 0, 0), Vector3f(1, 0, 0), nan, kAll, 0).empty());
    EXPECT_FALSE(manager->CheckSphere(Vector3f(0, 0, 0), nan, kAll, 0));
    EXPECT_TRUE(manager->OverlapSphere(Vector3f(0, 0, 0), -1.0f, kAll, 0).empty());
    EXPECT_FALSE(manager->CapsuleCast(Vector3f(-5, 0, 0), Vector3f(-5, 1, 0), nan, Vector3f(1, 0, 0), 10.0f, hit, kAll, 0));
    EXPECT_FALSE(manager->BoxCast(Vector3f(-5, 0, 0), Vector3f(0.1f, 0.1f, 0.1f), Vector3f(1, 0, 0), Quaternionf(nan, 0, 0, 1), 10.0f,
                                  hit, kAll, 0));
}

TEST_F(PhysicsQueryTest, ABodySweepMovesAllItsShapesAndNeverHitsItself)
{
    // A body with its own box and a child's box 2 above it; one wall in each shape's row, and a
    // crate the body's box already touches.
    BoxCollider& own = AddBox(Vector3f(0, 0, 0), 0, true);
    BoxCollider& child = AddBox(Vector3f(0, 2, 0));
    // The child has no body of its own. Parenting it makes its collider part of the parent's body,
    // and keeping the world position leaves it 2 above.
    TransformOf(child.GetGameObject()).SetParent(&TransformOf(own.GetGameObject()), Transform::kWorldPositionStays);
    Rigidbody* body = own.GetAttachedRigidbody();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(child.GetAttachedRigidbody(), body);
    PxRigidDynamic* actor = body->GetKitActor();
    // Both boxes have to be on the one actor, or the sweeps below would test a single shape.
    ASSERT_EQ(actor->getNbShapes(), 2u);
    BoxCollider& upperWall = AddBox(Vector3f(5, 2, 0));
    BoxCollider& lowerWall = AddBox(Vector3f(8, 0, 0));
    // The crate covers z from 0.3 to 1.3 and the body's box ends at 0.5, so they overlap by 0.2
    // before any movement.
    AddBox(Vector3f(0, 0, 0.8f));

    RaycastHit hit;
    // The child's box starts with its face at x = 0.5 and the upper wall begins at 4.5, which
    // gives 4.0. The body's own box would need 7.0 to reach the lower wall, so the nearest hit
    // over all shapes wins.
    ASSERT_TRUE(manager->SweepTest(actor, Vector3f(1, 0, 0), kInf, hit, kAll, 0));
    EXPECT_EQ(hit.collider, &upperWall);
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    EXPECT_EQ(hit.uv.x, 0.0f);
    // A length of 3 stops short of the 4.0 needed. The next call clears layer 0, where all these
    // boxes are.
    EXPECT_FALSE(manager->SweepTest(actor, Vector3f(1, 0, 0), 3.0f, hit, kAll, 0));
    EXPECT_FALSE(manager->SweepTest(actor, Vector3f(1, 0, 0), kInf, hit, ~1u, 0));

    const dynamic_array<RaycastHit>& all = manager->SweepTestAll(actor, Vector3f(1, 0, 0), 100.0f, kAll, 0);
    std::vector<std::pair<Collider*, float>> found;
    for (const RaycastHit& h : all)
        found.emplace_back(h.collider, h.distance);
    // Sorted by distance here because the test does not rely on the list's order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].first, &upperWall);
    EXPECT_EQ(found[1].first, &lowerWall);
    EXPECT_NEAR(found[1].second, 7.0f, 0.02f);
    // Upwards the child's box is the body's own: nothing; the crate it starts against is dropped.
    EXPECT_FALSE(manager->SweepTest(actor, Vector3f(0, 1, 0), 10.0f, hit, kAll, 0));
    EXPECT_TRUE(manager->SweepTestAll(actor, Vector3f(0, 0, 1), 10.0f, kAll, 0).empty());

    // Without an actor: false and the emptied list; the caller's record is left as it was.
    ASSERT_FALSE(manager->SweepTestAll(actor, Vector3f(1, 0, 0), 100.0f, kAll, 0).empty());
    hit.distance = -3.0f;
    EXPECT_FALSE(manager->SweepTest(nullptr, Vector3f(1, 0, 0), 100.0f, hit, kAll, 0));
    EXPECT_EQ(hit.distance, -3.0f);
    // The call before the marker was set had filled the list, so finding it empty shows that the
    // null actor cleared it.
    EXPECT_TRUE(manager->SweepTestAll(nullptr, Vector3f(1, 0, 0), 100.0f, kAll, 0).empty());
}

TEST_F(PhysicsQueryTest, TheModuleInterfaceHandsEachColliderInTheBoxOnce)
{
    BoxCollider& a = AddBox(Vector3f(0, 0, 0));
    BoxCollider& b = AddBox(Vector3f(2, 0, 0), 5);
    AddBox(Vector3f(20, 0, 0));
    // Keeps each collider as it is handed over, repeats included, so comparing the whole vector
    // also proves that none came twice.
    struct Recorder final : PhysicsColliderVisitor
    {
        void VisitCollider(Component& collider) override { seen.push_back(&collider); }
        std::vector<Component*> seen;
    };
    // Published as the module's initialise callback does (another test may have withdrawn it).
    DestroyPhysicsModuleInterface();
    CreatePhysicsModuleInterface();
    IPhysics* physics = GetPhysicsModule();
    ASSERT_NE(physics, nullptr);
    Recorder all;
    // The query box covers x from 0 to 2 and so touches the first two boxes but not the one at 20.
    // A mask of -1 has all bits set.
    physics->ForEachColliderInBox(Vector3f(1, 0, 0), Vector3f(1, 1, 1), kIdentity, -1, 0, all);
    // Both sides are sorted by address, since no visiting order is assumed.
    std::sort(all.seen.begin(), all.seen.end());
    std::vector<Component*> expected = {&a, &b};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all.seen, expected);
    Recorder masked;
    // Clearing bit 5 removes the second box's layer and leaves the first.
    physics->ForEachColliderInBox(Vector3f(1, 0, 0), Vector3f(1, 1, 1), kIdentity, ~(1 << 5), 0, masked);
    EXPECT_EQ(masked.seen, std::vector<Component*>{&a});
}
} // namespace
