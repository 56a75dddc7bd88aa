// The character controller over the real kit: its scaled capsule, the creation checks and their
// messages, the setters' clamps, moves with their flags, speeds and transform write-back, what
// its moves never meet, teleports, root motion and the fit to a renderer.
#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MeshFilterAndRenderer.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsStoredFormsTestSupport.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Objects made here stay in the scene until the test ends, so cases that run in a loop must keep
// their characters apart or they would meet each other's capsules.
class CharacterControllerTest : public PhysicsManagerTest
{
protected:
    // The component goes on last, after the parent is set, so it starts out in its final
    // hierarchy. A null kind leaves a bare Transform, which lets the caller place or scale the
    // object before adding the component itself.
    GameObject& Make(const char* name, const char* kind, Transform* parent = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", nullptr);
        if (parent != nullptr)
            TransformOf(*object).SetParent(parent, Transform::kWorldPositionStays);
        objects.push_back(object);
        if (kind != nullptr)
            AddComponentByName(*object, kind, nullptr);
        return *object;
    }
    // The object must already hold a T, since the query's result is dereferenced without a check.
    template <typename T>
    static T& Get(GameObject& object)
    {
        return *static_cast<T*>(object.QueryComponentByType(T::s_TypeRecord));
    }
    // A floor whose top is at y = 0.
    BoxCollider& Floor()
    {
        // The box is 1 high around y = -0.5, so it spans -1 to 0. Its 40 by 40 sides reach 20
        // units each way from the origin, which covers the lanes the tests walk in.
        GameObject& floor = Make("Floor", "BoxCollider");
        TransformOf(floor).SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
        BoxCollider& box = Get<BoxCollider>(floor);
        box.SetSize(Vector3f(40.0f, 1.0f, 40.0f));
        return box;
    }
    // The transform is placed before the component is added, so the controller is made at that
    // position and no teleport is needed. With radius 0.5 and height 2 the cylinder is 2 - 2 * 0.5
    // = 1 high, and the capsule reaches 1 above and below its centre.
    CharacterController& Character(const Vector3f& position, const char* name = "Player")
    {
        GameObject& object = Make(name, nullptr);
        TransformOf(object).SetPosition(position);
        AddComponentByName(object, "CharacterController", nullptr);
        CharacterController& controller = Get<CharacterController>(object);
        controller.SetRadius(0.5f);
        controller.SetHeight(2.0f);
        return controller;
    }
    static Vector3f PositionOf(CharacterController& controller) { return TransformOf(controller.GetGameObject()).GetPosition(); }
};

TEST_F(CharacterControllerTest, TheScaledCapsuleTakesTheLargerSideScaleAndFloorsTheCylinder)
{
    struct Case
    {
        Vector3f scale;
        float radius, height;
        float expectedRadius, expectedCylinder;
    };
    // Row one: the radius is 0.5 * max(2, 1) = 1 and the cylinder 2 * 3 - 2 * 1 = 4. Row two takes
    // the size of the -3 scale, so the radius is 1.5 and 2 - 3 = -1 is floored. In the last row
    // the radius itself is floored, yet the cylinder is 2 - 2 * (-1) = 4: it is taken from the
    // radius before its floor.
    const Case cases[] = {
        {Vector3f(2, 3, 1), 0.5f, 2.0f, 1.0f, 4.0f},
        {Vector3f(1, 1, -3), 0.5f, 2.0f, 1.5f, 0.00001f},
        {Vector3f(1, 1, 1), 0.5f, 0.5f, 0.5f, 0.00001f},
        {Vector3f(1, 1, 1), -1.0f, 2.0f, 0.00001f, 4.0f},
    };
    for (const Case& c : cases)
    {
        GameObject& object = Make("Scaled", nullptr);
        TransformOf(object).SetLocalScale(c.scale);
        CharacterController& controller = *static_cast<CharacterController*>(AddComponentByName(object, "CharacterController", nullptr));
        controller.SetRadius(c.radius);
        controller.SetHeight(c.height);
        const ScaledCapsule capsule = controller.GetScaledCapsule();
        EXPECT_FLOAT_EQ(capsule.radius, c.expectedRadius) << c.scale.z;
        EXPECT_FLOAT_EQ(capsule.cylinderHeight, c.expectedCylinder) << c.scale.z;
    }
}

TEST_F(CharacterControllerTest, CreationChecksLogTheCausesAndLeaveNoController)
{
    struct Case
    {
        float slopeLimit, skinWidth, stepOffset, radius;
        bool created;
        std::vector<std::string> messages;
    };
    // A slope limit of 100 alone neither stops the creation nor logs anything, but it is reported
    // beside the zero skin width in row two: the causes are listed only once the creation has
    // failed. In row three a step of 5 is over 2 + 0.5 * 2 = 3.
    const Case cases[] = {
        {100.0f, 0.08f, 0.3f, 0.5f, true, {}},
        {100.0f, 0.0f, 0.3f, 0.5f, false, {"Slope Limit must be smaller than 90 degrees.", "Skin Width must be positive."}},
        {45.0f, 0.08f, 5.0f, 0.5f, false, {"Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2"}},
        // A non-finite size fails the kit's check with no cause the settings name.
        {45.0f, 0.08f, 0.3f, std::numeric_limits<float>::infinity(), false, {"Uncaught error"}},
    };
    for (const Case& c : cases)
    {
        // The character is made before the capture starts, so messages from adding the component
        // with its first settings are not counted.
        CharacterController& controller = Character(Vector3f(0, 5, 0));
        LogCapture capture;
        // Stored as a loaded file would (the setters clamp), then made again.
        controller.SetSlopeLimit(c.slopeLimit);
        controller.SetSkinWidth(c.skinWidth);
        // SetStepOffset would store 5 as 2, the height, and the row could then not reach the
        // failure it is about.
        controller.SetStoredStepOffsetForTests(c.stepOffset);
        controller.SetRadius(c.radius);
        controller.CreateController();
        // Character's valid settings had already given the component a controller, so null here
        // also means that a failed creation does not keep the old one.
        EXPECT_EQ(controller.GetKitController() != nullptr, c.created) << c.slopeLimit << " " << c.skinWidth;
        // The total is checked as well as each text, so a failure with a named cause must not log
        // "Uncaught error" on top of it.
        EXPECT_EQ(capture.Count(), c.messages.size());
        for (const std::string& message : c.messages)
            EXPECT_EQ(capture.CountContaining(message), 1u) << message;
        // Without a controller a move changes nothing.
        const float x = PositionOf(controller).x;
        controller.Move(Vector3f(1, 0, 0));
        EXPECT_EQ(PositionOf(controller).x != x, c.created);
    }
}

TEST_F(CharacterControllerTest, SettersClampAndRefuseWithTheirMessages)
{
    CharacterController& controller = Character(Vector3f(0, 5, 0));
    LogCapture capture;
    // The bound is the height alone: 5 becomes 2, not the 3 that the creation check would still
    // let through.
    controller.SetStepOffset(5.0f);
    EXPECT_EQ(capture.CountContaining("Step offset can't be greater than the height of the character controller"), 1u);
    EXPECT_FLOAT_EQ(controller.GetStepOffset(), 2.0f);
    controller.SetStepOffset(-1.0f);
    EXPECT_EQ(capture.CountContaining("Step offset can't be negative"), 1u);
    EXPECT_FLOAT_EQ(controller.GetStepOffset(), 0.0f);
    controller.SetIsTrigger(true);
    EXPECT_EQ(capture.CountContaining("A Character Controller cannot be a trigger."), 1u);
    EXPECT_FALSE(controller.GetIsTrigger());
    controller.SetSkinWidth(-1.0f);
    EXPECT_FLOAT_EQ(controller.GetSkinWidth(), 0.0f);
    // NaN from a script is not stored.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    controller.SetStepOffset(nan);
    controller.SetCenter(Vector3f(nan, 0, 0));
    // The 0 is what the refused -1 left behind, so this shows that NaN did not replace the stored
    // value.
    EXPECT_FLOAT_EQ(controller.GetStepOffset(), 0.0f);
    EXPECT_EQ(controller.GetCenter().x, 0.0f);
    EXPECT_EQ(controller.Move(Vector3f(nan, 0, 0)), 0);
}

TEST_F(CharacterControllerTest, EachMoveReportsWhatItsDisplacementMetAndWritesTheTransform)
{
    // Floor top at 0; a wall whose face is at x = 1 over z -1..4; a ceiling whose bottom is at 2.5
    // over (-6, 6); a step 0.2 high from x = 1 over z 8..10. Radius 0.5, height 2, skin 0.08 and
    // step offset 0.3: resting on the floor the centre is at 1.08.
    Floor();
    GameObject& wall = Make("Wall", "BoxCollider");
    TransformOf(wall).SetPosition(Vector3f(1.5f, 2, 1.5f));
    Get<BoxCollider>(wall).SetSize(Vector3f(1, 4, 5));
    GameObject& ceiling = Make("Ceiling", "BoxCollider");
    TransformOf(ceiling).SetPosition(Vector3f(-6, 3, 6));
    GameObject& step = Make("Step", "BoxCollider");
    TransformOf(step).SetPosition(Vector3f(1.5f, 0.1f, 9));
    Get<BoxCollider>(step).SetSize(Vector3f(1, 0.2f, 2));
    struct Case
    {
        const char* what;
        Vector3f start;
        bool resting; // moved onto the floor first
        Vector3f displacement;
        int flags;
        float x, y;
    };
    // Each stop lies one radius or half height plus the skin away from what was met: 1 - 0.5 -
    // 0.08 = 0.42 at the wall, 2.5 - 1.08 = 1.42 under the ceiling, and 0.2 + 1.08 = 1.28 on the
    // step, which is climbed because 0.2 is below the step offset of 0.3. Flags add up, so wall
    // and floor together give 1 + 4 = 5. Every start has its own lane, because the earlier
    // characters are still standing in the scene.
    const Case cases[] = {
        {"free fall", Vector3f(-15, 5, -12), false, Vector3f(0, -0.5f, 0), 0, -15.0f, 4.5f},
        {"onto the floor", Vector3f(-15, 1.1f, -9), false, Vector3f(0, -0.5f, 0), 4, -15.0f, 1.08f},
        // A move with no downward part does not meet the floor it walks on.
        {"along the floor", Vector3f(-15, 1.1f, -6), true, Vector3f(0.5f, 0, 0), 0, -14.5f, 1.08f},
        {"into the wall", Vector3f(0, 1.1f, 0), true, Vector3f(1, 0, 0), 1, 0.42f, 1.08f},
        {"into the wall and down", Vector3f(0, 1.1f, 3), true, Vector3f(1, -0.1f, 0), 5, 0.42f, 1.08f},
        {"under the ceiling", Vector3f(-6, 1.1f, 6), true, Vector3f(0, 1, 0), 2, -6.0f, 2.5f - 1.08f},
        // Lifted by the step offset over the step, then lowered onto its top.
        {"up the step", Vector3f(0, 1.1f, 9), true, Vector3f(1, 0, 0), 4, 1.0f, 1.28f},
    };
    for (const Case& c : cases)
    {
        CharacterController& controller = Character(c.start, c.what);
        ASSERT_NE(controller.GetKitController(), nullptr) << c.what;
        if (c.resting)
        {
            // From 1.1 the move aims at 1.0 and is stopped at 1.08, so it must report the floor.
            // It is an assert because the heights expected afterwards hold only for a character
            // that really rests there.
            ASSERT_EQ(controller.Move(Vector3f(0, -0.1f, 0)), 4) << c.what;
        }
        EXPECT_EQ(controller.Move(c.displacement), c.flags) << c.what;
        EXPECT_EQ(controller.GetCollisionFlags(), c.flags) << c.what;
        EXPECT_EQ(controller.IsGrounded(), (c.flags & 4) != 0) << c.what;
        EXPECT_NEAR(PositionOf(controller).x, c.x, 0.01f) << c.what;
        EXPECT_NEAR(PositionOf(controller).y, c.y, 0.01f) << c.what;
    }
}

TEST_F(CharacterControllerTest, SimpleMoveKeepsTheAirSpeedAndLandsWithNoVerticalSpeed)
{
    Floor();
    // Gravity adds to the vertical speed in proportion to the frame's delta time. With a delta of
    // zero the second call could not be faster than the first and the fall would never end.
    GetTimeManager()->SetClocksForTests(1.0, 1.0, true, 1);
    ASSERT_GT(GetTimeManager()->GetDeltaTime(), 0.0f);
    CharacterController& controller = Character(Vector3f(0, 3, 0));
    EXPECT_FALSE(controller.SimpleMove(Vector3f(5, 0, 0)));
    const float firstSpeed = controller.GetVerticalSpeed();
    EXPECT_FALSE(controller.SimpleMove(Vector3f(5, 0, 0)));
    EXPECT_LT(controller.GetVerticalSpeed(), firstSpeed);
    // No control in the air: the horizontal speed was 0 when the fall began.
    EXPECT_NEAR(PositionOf(controller).x, 0.0f, 1e-4f);
    bool grounded = false;
    // The cap turns a landing that never comes into a failed assert instead of an endless loop.
    // The 5 passed in each turn has no effect on the path while the character is in the air.
    for (int i = 0; i < 200 && !grounded; ++i)
        grounded = controller.SimpleMove(Vector3f(5, 0, 0));
    ASSERT_TRUE(grounded);
    EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f);
    // Grounded, the new speed is taken.
    controller.SimpleMove(Vector3f(5, 0, 0));
    // One grounded step covers 5 * dt, which is over 0.05 as soon as the frame is longer than 0.01
    // s.
    EXPECT_GT(PositionOf(controller).x, 0.05f);
}

TEST_F(CharacterControllerTest, ItsOwnChildrenAndIgnoredLayersAreNeverMet)
{
    Floor();
    CharacterController& controller = Character(Vector3f(0, 1.1f, 0));
    // The box spans x 0.3 to 1.3 and the capsule reaches x = 0.5, so the two overlap from the
    // start. Without the filter's check for children, the move would meet the box at once.
    GameObject& held = Make("Held", "BoxCollider", &TransformOf(controller.GetGameObject()));
    TransformOf(held).SetPosition(Vector3f(0.8f, 1.1f, 0));
    EXPECT_EQ(controller.Move(Vector3f(0.1f, 0, 0)) & 1, 0);
    EXPECT_NEAR(PositionOf(controller).x, 0.1f, 1e-3f);
    // Two controllers on layers set not to collide pass through each other.
    CharacterController& a = Character(Vector3f(10, 1.1f, 0), "A");
    CharacterController& b = Character(Vector3f(12, 1.1f, 0), "B");
    // The gap closes at about 12 - 0.5 - 0.5 - 0.08 = 10.92, which is why the position must be
    // under 11.1. Masking with 1 looks at the sides flag alone, so contact with the floor does not
    // matter.
    EXPECT_EQ(a.Move(Vector3f(2, 0, 0)) & 1, 1);
    EXPECT_LT(PositionOf(a).x, 11.1f);
    // The layers change after both controllers exist and nothing is made again, so the filter has
    // to look at the current layers on each move. From about 10.92 a free move of 4 ends near
    // 14.92, beyond the other capsule.
    a.GetGameObject().SetLayer(8);
    b.GetGameObject().SetLayer(9);
    manager->IgnoreLayerCollision(8, 9, true);
    EXPECT_EQ(a.Move(Vector3f(4, 0, 0)) & 1, 0);
    EXPECT_GT(PositionOf(a).x, 14.0f);
}

TEST_F(CharacterControllerTest, ATeleportMovesTheControllerButItsOwnMovesDoNotComeBack)
{
    Floor();
    GetTimeManager()->SetClocksForTests(1.0, 1.0, true, 1);
    ASSERT_GT(GetTimeManager()->GetDeltaTime(), 0.0f);
    CharacterController& controller = Character(Vector3f(0, 3, 0));
    // An offset centre makes the kit's position differ from the transform's, so the checks below
    // can tell which of the two was written.
    controller.SetCenter(Vector3f(0, 0.5f, 0));
    controller.SimpleMove(Vector3f(0, 0, 0));
    controller.SimpleMove(Vector3f(0, 0, 0));
    EXPECT_LT(controller.GetVerticalSpeed(), 0.0f);
    // The vertical speed serves as the witness: a teleport sets it to 0, so a value that survives
    // Move shows that the controller did not take its own transform write for a teleport.
    const float kept = controller.GetVerticalSpeed();
    // The controller's own move wrote the transform without its TransformChanged.
    controller.Move(Vector3f(0.2f, 0, 0));
    EXPECT_EQ(controller.GetVerticalSpeed(), kept);
    EXPECT_NEAR(static_cast<float>(controller.GetKitController()->getPosition().x), 0.2f, 1e-4f);
    EXPECT_NEAR(PositionOf(controller).x, 0.2f, 1e-4f);
    TransformOf(controller.GetGameObject()).SetPosition(Vector3f(5, 4, 0));
    // The reset happens inside SetPosition, with no move or physics step in between. The kit's
    // capsule has followed as well, to the new position plus the centre: 4 + 0.5 = 4.5.
    EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f);
    EXPECT_NEAR(static_cast<float>(controller.GetKitController()->getPosition().y), 4.5f, 1e-4f);
    EXPECT_NEAR(static_cast<float>(controller.GetKitController()->getPosition().x), 5.0f, 1e-4f);
}
TEST_F(CharacterControllerTest, RootMotionMovesByItsDeltaWithGravityByItsWeightAndTurnsTheObject)
{
    GetTimeManager()->SetClocksForTests(1.0, 1.0, true, 1);
    const float dt = GetTimeManager()->GetDeltaTime();
    ASSERT_GT(dt, 0.0f);
    const float gravity = manager->GetGravity().y;
    const Quaternionf turned(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    struct Case
    {
        float weight;
        bool enabled;
        float applied; // the weight the move uses
    };
    // Weights are clamped to 0..1, so 3 acts as 1 and -1 as 0. The last row has full weight but a
    // disabled controller, which must not move at all.
    const Case cases[] = {{0.0f, true, 0.0f}, {0.5f, true, 0.5f}, {1.0f, true, 1.0f}, {3.0f, true, 1.0f}, {-1.0f, true, 0.0f}, {1.0f, false, 0.0f}};
    float lane = 0.0f;
    for (const Case& c : cases)
    {
        // Lanes 5 apart keep the characters from meeting, and at height 20 with no floor nothing
        // stops the fall.
        CharacterController& controller = Character(Vector3f(lane += 5.0f, 20, 0));
        controller.SetEnabled(c.enabled);
        RootMotionData motion;
        motion.deltaPosition = Vector3f(0.2f, 0.4f, -0.1f);
        motion.targetRotation = turned;
        motion.gravityWeight = c.weight;
        MessageData data;
        // The message carries a pointer to the record on this stack frame. The handler reports
        // back by setting didApply in it, which the check below reads once the send has returned.
        data.SetData(&motion, kOnAnimatorMoveBuiltin.parameterType);
        controller.GetGameObject().SendMessageAny(kOnAnimatorMoveBuiltin, data);
        const Vector3f position = PositionOf(controller);
        const Quaternionf rotation = TransformOf(controller.GetGameObject()).GetRotation();
        EXPECT_EQ(motion.didApply, c.enabled) << c.weight;
        if (!c.enabled)
        {
            // A disabled controller leaves the record to the animator.
            EXPECT_EQ(position, Vector3f(lane, 20, 0));
            EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f);
            EXPECT_FLOAT_EQ(rotation.w, 1.0f);
            continue;
        }
        // The speed takes the full gravity step whatever the weight is; the weight only decides
        // how much of it goes into the displacement.
        EXPECT_FLOAT_EQ(controller.GetVerticalSpeed(), gravity * dt) << c.weight;
        EXPECT_NEAR(position.x, lane + 0.2f, 1e-4f) << c.weight;
        // The height blends the fall with the animation's own rise. At weight 0.5 it is 20 +
        // gravity * dt * dt / 2 + 0.2, at weight 1 the 0.4 drops out. The first step already falls
        // by gravity * dt * dt, so the speed is updated before it is used. The x and z deltas
        // apply in full at every weight.
        EXPECT_NEAR(position.y, 20.0f + gravity * dt * dt * c.applied + (1.0f - c.applied) * 0.4f, 1e-4f) << c.weight;
        EXPECT_NEAR(position.z, -0.1f, 1e-4f) << c.weight;
        EXPECT_NEAR(rotation.y, turned.y, 1e-5f) << c.weight;
        EXPECT_NEAR(rotation.w, turned.w, 1e-5f) << c.weight;
    }
}

TEST_F(CharacterControllerTest, AddedToADrawnObjectItFitsTheRenderersLocalBoundsElseTakesRadiusHalfAndHeightTwo)
{
    struct Case
    {
        AABB bounds;
        float radius, height;
    };
    // The radius is the larger of the x and z reaches from the centre out, the height twice the
    // top's.
    const Case cases[] = {
        {AABB(Vector3f(0, 1, 0.2f), Vector3f(0.4f, 1, 0.5f)), 0.7f, 4.0f},
        {AABB(Vector3f(0.3f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.2f)), 0.8f, 2.0f},
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->SetBounds(c.bounds);
        GameObject* drawn = CreateGameObjectWithComponents("Drawn", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        objects.push_back(drawn);
        MeshFilterSetSharedMesh(*drawn->QueryComponentByType(*FindTypeByName("MeshFilter")), mesh);
        // The fit happens while the component is being added, so the mesh and its bounds have to
        // be in place on the object by now.
        CharacterController& controller = *static_cast<CharacterController*>(AddComponentByName(*drawn, "CharacterController", nullptr));
        EXPECT_FLOAT_EQ(controller.GetRadius(), c.radius);
        EXPECT_FLOAT_EQ(controller.GetHeight(), c.height);
        // The kit's capsule took them through the setters.
        ASSERT_NE(controller.GetKitController(), nullptr);
        EXPECT_FLOAT_EQ(controller.GetKitController()->getRadius(), c.radius);
        // The kit's height is that of the cylinder without its caps: 4 - 1.4 = 2.6 for the first
        // mesh and 2 - 1.6 = 0.4 for the second.
        EXPECT_FLOAT_EQ(controller.GetKitController()->getHeight(), c.height - 2.0f * c.radius);
        DestroyObjectChecked(mesh, true);
    }
    GameObject& plain = Make("Plain", "CharacterController");
    // The field itself starts at 0.3, so 0.5 shows that adding the component set the radius even
    // with no renderer to fit.
    EXPECT_FLOAT_EQ(Get<CharacterController>(plain).GetRadius(), 0.5f);
    EXPECT_FLOAT_EQ(Get<CharacterController>(plain).GetHeight(), 2.0f);
}

TEST_F(CharacterControllerTest, MovesOfAnObjectWithoutAHitHandlerAllocateNothing)
{
    // In the open, nothing hit and no handler: nothing is queued and nothing allocated.
    CharacterController& controller = Character(Vector3f(0, 10, 0));
    // One move runs before the recording, so that anything set up on first use is not counted
    // against the later ones.
    controller.Move(Vector3f(0.05f, -0.01f, 0));
    // Bullet's own tree walks inside each sweep take their stacks from its aligned allocator (the
    // kit routes it through PxKitFoundation.cpp); nothing else may allocate.
    std::vector<std::string> others;
    {
        AllocationRecorder recorder;
        for (int i = 0; i < 20; ++i)
            controller.Move(Vector3f(0.05f, -0.01f, 0));
        for (const MemoryTestEvent& event : recorder.Events())
        {
            const std::string file = event.file != nullptr ? event.file : "";
            // Frees are left out. The file and line of each other event are kept, so that a
            // failure names the place that allocated; front() is evaluated only when the check
            // fails, and then the list is not empty.
            if (event.kind != MemoryTestEvent::kFree && file.find("PxKitFoundation.cpp") == std::string::npos)
                others.push_back(file + ":" + std::to_string(event.line));
        }
    }
    EXPECT_TRUE(others.empty()) << others.front();
    // With no flag set by the last move, the loop is shown to have ended on the path without hits
    // that this test is about.
    EXPECT_EQ(controller.GetCollisionFlags(), 0);
}

TEST_F(CharacterControllerTest, VersionOneDataClampsTheSlopeLimitAndTheCurrentFormKeepsIt)
{
    CharacterController& controller = Character(Vector3f(0, 5, 0));
    StoredCharacterControllerLayout first;
    SafeReadPhysics2DForm(WritePhysics2DLayout(first, "CharacterController"), controller);
    // A new controller also has 45, so this check alone would pass if the field were never read.
    // The second read changes nothing but the version and yields 80, which shows that the same
    // stored value was limited the first time.
    EXPECT_FLOAT_EQ(controller.GetSlopeLimit(), 45.0f);
    EXPECT_FLOAT_EQ(controller.GetHeight(), 2.0f);
    first.version = 2;
    SafeReadPhysics2DForm(WritePhysics2DLayout(first, "CharacterController"), controller);
    EXPECT_FLOAT_EQ(controller.GetSlopeLimit(), 80.0f);
}
} // namespace
