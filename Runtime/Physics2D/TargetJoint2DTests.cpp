// TargetJoint2D through the object model and the manager's fixed steps: the mouse engine joint it
// builds from the ground body to its own body, the automatic target, the refused connected body
// and collision flag, the setters' ranges and wakes, the animated values and its stored form.
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MouseJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cmath>

namespace
{
// Builds bodies that carry a target joint and reaches through to the engine joint, so tests can
// compare the stored fields with what the engine received.
struct TargetTest : Physics2DJointKindsTest
{
    // A box at a position with a target joint.
    TargetJoint2D* Target(const Vector3f& position, GameObject** out = nullptr)
    {
        GameObject* object = Body("dragged", position);
        if (out != nullptr)
            *out = object;
        return Add<TargetJoint2D>(*object);
    }
    // The downcast holds because a target joint only ever builds a mouse joint; the result is null
    // while no engine joint exists.
    static b2MouseJoint* Mouse(const TargetJoint2D& joint) { return static_cast<b2MouseJoint*>(joint.GetEngineJoint()); }
};

// Checks the defaults and the engine joint that exists as soon as the component is added, before
// any step runs.
TEST_F(TargetTest, AFreshJointTargetsTheGameObjectsPositionFromTheGroundToTheBodyOrigin)
{
    GameObject* object = nullptr;
    TargetJoint2D* joint = Target(Vector3f(3, 2, 0), &object);
    EXPECT_EQ(joint->GetTarget().x, 3.0f);
    EXPECT_EQ(joint->GetTarget().y, 2.0f);
    EXPECT_EQ(joint->GetAnchor().x, 0.0f);
    EXPECT_TRUE(joint->GetAutoConfigureTarget());
    EXPECT_EQ(joint->GetMaxForce(), 10000.0f);
    EXPECT_EQ(joint->GetDampingRatio(), 1.0f);
    EXPECT_EQ(joint->GetFrequency(), 5.0f);
    b2MouseJoint* mouse = Mouse(*joint);
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->GetBodyA(), GetPhysics2DGroundBody());
    EXPECT_EQ(mouse->GetBodyB(), EngineBody(*object));
    // Collision stays on between the joined bodies; otherwise the dragged box would pass through
    // colliders attached to the ground body.
    EXPECT_TRUE(mouse->GetCollideConnected());
    EXPECT_TRUE(joint->GetEnableCollision());
    EXPECT_EQ(mouse->GetTarget(), b2Vec2(3, 2));
    EXPECT_EQ(mouse->GetLocalAnchorB(), b2Vec2(0, 0));

    // Held there against gravity, sagging only by the spring's stretch under the weight.
    Step(50);
    // The sag is gravity over the squared angular frequency, whatever the mass: at 5 Hz and a
    // gravity of 9.81 that is 9.81 / (2 * pi * 5)^2, about 0.01, half the tolerance.
    const Vector2f position = Get<Rigidbody2D>(*object)->GetPosition();
    EXPECT_NEAR(position.x, 3.0f, 1e-3f);
    EXPECT_NEAR(position.y, 2.0f, 0.02f);
}

TEST_F(TargetTest, TheAutomaticTargetIsTheTransformPositionNotTheAnchorsWorldPoint)
{
    // Without gravity the spring has no sag, so the anchor can settle on the target itself.
    GetPhysics2DWorld()->SetGravity(b2Vec2(0.0f, 0.0f));
    GameObject* object = nullptr;
    TargetJoint2D* joint = Target(Vector3f(1, 1, 0), &object);
    TransformOf(*object)->SetLocalScale(Vector3f(2, 2, 1));
    // The anchor's change recreates the joint: the target is measured again from the Transform.
    TransformOf(*object)->SetPosition(Vector3f(2, 1, 0));
    // The scaled anchor sits (1, 0) from the origin. Had the target been taken from the anchor's
    // world point it would be (3, 1), not the (2, 1) expected below.
    joint->SetAnchor(Vector2f(0.5f, 0.0f));
    EXPECT_EQ(joint->GetTarget().x, 2.0f);
    EXPECT_EQ(Mouse(*joint)->GetTarget(), b2Vec2(2, 1));
    EXPECT_EQ(Mouse(*joint)->GetLocalAnchorB(), b2Vec2(1.0f, 0.0f)) << "the anchor is scaled";
    // Pulled until the anchor, a unit to the right of the origin, reaches the old position.
    Step(150);
    const b2Vec2 anchor = Mouse(*joint)->GetAnchorB();
    EXPECT_NEAR(anchor.x, 2.0f, 0.02f);
    EXPECT_NEAR(anchor.y, 1.0f, 0.02f);

    // Without automatic target the stored one is kept.
    joint->SetAutoConfigureTarget(false);
    joint->SetTarget(Vector2f(-4.0f, 0.0f));
    // Changing the anchor forces a new creation, which with automatic target on would have
    // replaced (-4, 0) by the Transform's position.
    joint->SetAnchor(Vector2f(0.0f, 0.0f));
    EXPECT_EQ(Mouse(*joint)->GetTarget(), b2Vec2(-4, 0));
}

TEST_F(TargetTest, ConnectedBodyAndCollisionFlagAreRefusedWithAWarningNamingTheType)
{
    GameObject* object = nullptr;
    TargetJoint2D* joint = Target(Vector3f(0, 0, 0), &object);
    GameObject* other = Make("other", Vector3f(4, 0, 0));
    Rigidbody2D* otherBody = Add<Rigidbody2D>(*other);
    // Kept to show later that the refused calls did not rebuild the joint.
    const b2Joint* engine = joint->GetEngineJoint();
    // Drops whatever the setup logged, so the count of 2 covers just the two refused calls.
    Logged().clear();
    joint->SetConnectedBody(otherBody->GetInstanceID());
    joint->SetEnableCollision(false);
    ASSERT_EQ(Logged().size(), 2u);
    EXPECT_EQ(Logged()[0].text, "The connected body for the 'TargetJoint2D' type cannot be set.");
    EXPECT_EQ(Logged()[1].text, "The enable collision flag for the 'TargetJoint2D' type cannot be changed.");
    // The context ties each warning to this joint's instance, so a reader of the log can find the
    // component.
    for (const Physics2DLogged& entry : Logged())
    {
        EXPECT_EQ(entry.mode, kLogModeWarning);
        EXPECT_EQ(entry.context, joint->GetInstanceID());
    }
    // The refusal must leave the state untouched as well: no connected body, collision still on,
    // and the same engine joint to the ground.
    EXPECT_EQ(joint->GetConnectedBody().GetInstanceID(), 0);
    EXPECT_TRUE(joint->GetEnableCollision());
    EXPECT_EQ(joint->GetEngineJoint(), engine);
    EXPECT_EQ(joint->GetEngineJoint()->GetBodyA(), GetPhysics2DGroundBody());
}

TEST_F(TargetTest, MovingTheTargetWakesTheBodyAndTheTuningSettersClampWithoutWaking)
{
    GameObject* object = nullptr;
    TargetJoint2D* joint = Target(Vector3f(0, 0, 0), &object);
    b2Body* body = EngineBody(*object);
    // Put to sleep first, so that any setter that wakes the body shows up in the check after the
    // loop.
    body->SetAwake(false);
    // One given value goes to all three setters, and the expected results differ only through
    // their upper limits: 3e6 becomes 1e6 for force and frequency but 1 for the damping ratio.
    struct Case
    {
        float given, force, ratio, frequency;
    } cases[] = {
        {-1.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.5f, 0.5f, 0.5f, 0.5f},
        {3e6f, 1e6f, 1.0f, 1e6f},
    };
    for (const Case& c : cases)
    {
        joint->SetMaxForce(c.given);
        joint->SetDampingRatio(c.given);
        joint->SetFrequency(c.given);
        EXPECT_EQ(joint->GetMaxForce(), c.force) << c.given;
        EXPECT_EQ(joint->GetDampingRatio(), c.ratio) << c.given;
        EXPECT_EQ(joint->GetFrequency(), c.frequency) << c.given;
        EXPECT_EQ(Mouse(*joint)->GetMaxForce(), c.force) << c.given;
        EXPECT_EQ(Mouse(*joint)->GetDampingRatio(), c.ratio) << c.given;
        // A frequency of 0 reaches the engine as 0; the engine reads it as its softest spring.
        EXPECT_EQ(Mouse(*joint)->GetFrequency(), c.frequency) << c.given;
    }
    // Twelve setter calls have run by now, several of them changing a value, and the body still
    // sleeps.
    EXPECT_FALSE(body->IsAwake());
    // The new target differs from the old (0, 0), which is what makes the engine wake the body.
    joint->SetTarget(Vector2f(1.0f, 0.0f));
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(Mouse(*joint)->GetTarget(), b2Vec2(1, 0));

    // Disabled: the target is only stored.
    joint->SetEnabled(false);
    // Disabling removed the engine joint, so the setter finds none to update and changes the field
    // alone.
    joint->SetTarget(Vector2f(5.0f, 5.0f));
    EXPECT_EQ(joint->GetTarget().x, 5.0f);
    EXPECT_EQ(GetPhysics2DWorld()->GetJointCount(), 0);
}

TEST_F(TargetTest, AZeroFrequencyFromCreationStaysZeroInTheEngine)
{
    GameObject* object = nullptr;
    TargetJoint2D* joint = Target(Vector3f(0, 0, 0), &object);
    // While the joint is disabled the frequency is only stored, so the 0 reaches the engine
    // through the joint definition and not through the live setter.
    joint->SetEnabled(false);
    joint->SetFrequency(0.0f);
    joint->SetEnabled(true);
    ASSERT_NE(Mouse(*joint), nullptr);
    EXPECT_EQ(Mouse(*joint)->GetFrequency(), 0.0f);
    // A spring of 0.0001 Hz barely holds the box: it falls almost freely.
    Step(10);
    // Ten steps of 0.02 s in free fall at 9.81 drop the box by about 0.22. The default 5 Hz spring
    // would let it sag by only about 0.01, so the bound of 0.15 tells the two apart.
    EXPECT_LT(Get<Rigidbody2D>(*object)->GetPosition().y, -0.15f);
}

TEST_F(TargetTest, AnimatedValuesMoveTheLiveJointsTarget)
{
    GameObject* object = nullptr;
    TargetJoint2D* joint = Target(Vector3f(0, 0, 0), &object);
    const b2Joint* engine = joint->GetEngineJoint();
    // This second joint serves as a source of values: its automatic target is its own position,
    // (7, 8).
    TargetJoint2D* values = Target(Vector3f(7, 8, 0));
    values->SetMaxForce(50.0f);
    // Reading fills the fields behind the setters' backs, as an animation would; the live engine
    // joint still has its old target and force.
    SafeReadPhysics2DForm(WritePhysics2DObject(*values), *joint);
    // The body must be asleep for the wake at the end to prove that the target was moved.
    EngineBody(*object)->SetAwake(false);
    joint->AwakeFromLoad(static_cast<AwakeFromLoadMode>(kJoint2DAnimatedAwakeFromLoad));
    // The same pointer shows that the values were pushed into the existing joint and that it was
    // not rebuilt.
    EXPECT_EQ(joint->GetEngineJoint(), engine);
    EXPECT_EQ(Mouse(*joint)->GetTarget(), b2Vec2(7, 8));
    EXPECT_EQ(Mouse(*joint)->GetMaxForce(), 50.0f);
    EXPECT_TRUE(EngineBody(*object)->IsAwake());
}

TEST_F(TargetTest, StoredFormHidesTheConnectedFieldsAndLoadedValuesAreBroughtIntoRange)
{
    TargetJoint2D* joint = Target(Vector3f(0, 0, 0));
    joint->SetAnchor(Vector2f(0.25f, 0.5f));
    // With automatic target off, the target written below stays the stored one and is not measured
    // again.
    joint->SetAutoConfigureTarget(false);
    joint->SetTarget(Vector2f(std::nanf(""), 1.0f));
    const Physics2DStoredForm form = WritePhysics2DObject(*joint);
    EXPECT_EQ(form.tree->Root().GetNode().m_Version, 4);
    for (const char* name : {"m_EnableCollision", "m_ConnectedRigidBody"})
    {
        const TypeTreeIterator field = form.tree->Root().FindChildByPath(name);
        ASSERT_TRUE(field) << name;
        // The two base fields are still written, so the layout keeps them, but they carry the flag
        // that hides them in the editor.
        EXPECT_NE(field.GetNode().m_MetaFlags & kMetaFlagHideInEditor, 0u) << name;
    }
    // A base field that does apply here stays visible, so the flag is not simply set on
    // everything.
    EXPECT_EQ(form.tree->Root().FindChildByPath("m_BreakForce").GetNode().m_MetaFlags & kMetaFlagHideInEditor, 0u);

    // Produced without a game object, so no body or engine joint is involved and only the stored
    // values are under test.
    TargetJoint2D* read = static_cast<TargetJoint2D*>(
        Object::Produce(TypeOf<TargetJoint2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    read->Reset();
    SafeReadPhysics2DForm(form, *read);
    EXPECT_EQ(read->GetAnchor().y, 0.5f);
    EXPECT_FALSE(read->GetAutoConfigureTarget());
    // Reading alone does not repair values; the NaN is replaced only by this call.
    read->CheckConsistency();
    EXPECT_EQ(read->GetTarget().x, 0.0f);
    // The stored y was a valid 1, yet it is reset too, because one bad coordinate rejects the
    // whole target.
    EXPECT_EQ(read->GetTarget().y, 0.0f);
    EXPECT_TRUE(read->GetEnableCollision());
    // No game object owns this joint, so the test has to delete it itself.
    DeleteObjectImmediate(read);
}
} // namespace
