// FrictionJoint2D, RelativeJoint2D and FixedJoint2D through the object model and the manager's
// fixed steps: the engine joints they build, the relative joint's offsets and target in degrees
// and radians, the fixed joint's rigid and springy forms and its rest angle, the setters' ranges,
// the animated values pushed into live joints, and their stored forms.
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2FrictionJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"

#include <cmath>

namespace
{
// Pi / 180, separate from the conversion constant the components use.
constexpr float kRadians = 0.017453292f;

struct KindsTest : Physics2DJointKindsTest
{
    // The cast is not checked at run time, so the caller must name the engine type that belongs to
    // the component. A null engine joint stays null, which the ASSERT_NE checks rely on.
    template <typename Engine, typename Component>
    static Engine* EngineJoint(const Component& joint)
    {
        return static_cast<Engine*>(joint.GetEngineJoint());
    }
};

// With no connected body the second end is the ground body, and the automatic offsets record the
// present pose as the one to hold. The target is therefore the body's own starting point, (2, 1),
// and the steps show that the motor keeps it there.
TEST_F(KindsTest, RelativeJointWithoutConnectedBodyHoldsItsBodyWhereItWasCreated)
{
    GameObject* object = Body("held", Vector3f(2, 1, 0), 30.0f);
    RelativeJoint2D* joint = Add<RelativeJoint2D>(*object);
    b2MotorJoint* motor = EngineJoint<b2MotorJoint>(*joint);
    ASSERT_NE(motor, nullptr);
    EXPECT_EQ(motor->GetBodyA(), EngineBody(*object));
    EXPECT_EQ(motor->GetBodyB(), GetPhysics2DGroundBody());
    // The world origin seen from the body: turned back by the body's 30 degrees.
    const float c = std::cos(30.0f * kRadians), s = std::sin(30.0f * kRadians);
    // With cosine 0.866 and sine 0.5 the offset is -1.732 - 0.5 = -2.232 in x and -0.866 + 1 =
    // 0.134 in y; the angle is 0 - 30 = -30 degrees.
    EXPECT_NEAR(joint->GetLinearOffset().x, c * -2.0f + s * -1.0f, 1e-5f);
    EXPECT_NEAR(joint->GetLinearOffset().y, c * -1.0f - s * -2.0f, 1e-5f);
    EXPECT_NEAR(joint->GetAngularOffset(), -30.0f, 1e-4f);
    EXPECT_NEAR(motor->GetAngularOffset(), -30.0f * kRadians, 1e-6f);
    EXPECT_NEAR(joint->GetTarget().x, 2.0f, 1e-5f);
    EXPECT_NEAR(joint->GetTarget().y, 1.0f, 1e-5f);

    Step(50);
    const Vector2f position = Get<Rigidbody2D>(*object)->GetPosition();
    EXPECT_NEAR(position.x, 2.0f, 0.02f);
    EXPECT_NEAR(position.y, 1.0f, 0.02f);
    EXPECT_NEAR(Get<Rigidbody2D>(*object)->GetRotationDegrees(), 30.0f, 0.5f);

    // Disabled: the stored offsets read back the same, the target reads (0, 0).
    joint->SetEnabled(false);
    EXPECT_EQ(joint->GetEngineJoint(), nullptr);
    EXPECT_NEAR(joint->GetAngularOffset(), -30.0f, 1e-4f);
    EXPECT_EQ(joint->GetTarget().x, 0.0f);
    EXPECT_EQ(joint->GetTarget().y, 0.0f);
}

TEST_F(KindsTest, RelativeJointOffsetsReachTheEngineInRadiansWithoutAutoConfiguration)
{
    GameObject* object = Body("driven", Vector3f(0, 0, 0));
    GameObject* other = Body("other", Vector3f(3, 0, 0));
    Get<Rigidbody2D>(*other)->SetBodyType(Rigidbody2D::kStatic);
    RelativeJoint2D* joint = Add<RelativeJoint2D>(*object);
    // Disabling first drops the engine joint that Add built with automatic offsets. With the
    // automation off, the later change of connected body keeps the offsets given here, and
    // enabling builds the motor from them.
    joint->SetEnabled(false);
    joint->SetAutoConfigureOffset(false);
    joint->SetAngularOffset(90.0f);
    joint->SetLinearOffset(Vector2f(1.0f, 0.0f));
    joint->SetConnectedBody(Get<Rigidbody2D>(*other)->GetInstanceID());
    joint->SetEnabled(true);
    b2MotorJoint* motor = EngineJoint<b2MotorJoint>(*joint);
    ASSERT_NE(motor, nullptr);
    EXPECT_FLOAT_EQ(motor->GetAngularOffset(), 1.5707963f);
    EXPECT_EQ(motor->GetLinearOffset(), b2Vec2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(joint->GetAngularOffset(), 90.0f);

    joint->SetAngularOffset(45.0f);
    EXPECT_FLOAT_EQ(motor->GetAngularOffset(), 0.78539819f);
    joint->SetAngularOffset(90.0f);
    EXPECT_FLOAT_EQ(motor->GetAngularOffset(), 1.5707963f);
    // The own body is driven to where the connected one sits at the offsets from it.
    joint->SetAngularOffset(0.0f);
    // The connected body sits at x = 3 and must appear at offset 1 in the own body's frame, so at
    // angle 0 the target is 3 - 1 = 2.
    EXPECT_NEAR(joint->GetTarget().x, 2.0f, 1e-5f);
    EXPECT_NEAR(joint->GetTarget().y, 0.0f, 1e-5f);
    Step(100);
    EXPECT_NEAR(Get<Rigidbody2D>(*object)->GetPosition().x, 2.0f, 0.05f);
}

// Each value goes in through a setter and is read back from the engine joint, which shows that the
// live joint gets the clamped number and not the given one. All three joints sit on one body, but
// no step runs, so they do not act on each other.
TEST_F(KindsTest, SettersHoldTheirRangesAndWriteTheLiveJoints)
{
    GameObject* object = Body("tuned", Vector3f(0, 0, 0));
    FrictionJoint2D* friction = Add<FrictionJoint2D>(*object);
    RelativeJoint2D* relative = Add<RelativeJoint2D>(*object);
    FixedJoint2D* fixed = Add<FixedJoint2D>(*object);
    struct Case
    {
        // Below the range gives 0, above it 1000000, and NaN also gives 0 instead of passing
        // through. The fixed joint's frequency shares this range with the forces and torques.
        float given, stored;
    } forces[] = {{-5.0f, 0.0f}, {2e6f, 1e6f}, {std::nanf(""), 0.0f}, {12.5f, 12.5f}};
    for (const Case& c : forces)
    {
        friction->SetMaxForce(c.given);
        friction->SetMaxTorque(c.given);
        relative->SetMaxForce(c.given);
        relative->SetMaxTorque(c.given);
        fixed->SetFrequency(c.given);
        EXPECT_EQ(friction->GetMaxForce(), c.stored) << c.given;
        EXPECT_EQ(friction->GetMaxTorque(), c.stored) << c.given;
        EXPECT_EQ(EngineJoint<b2FrictionJoint>(*friction)->GetMaxForce(), c.stored) << c.given;
        EXPECT_EQ(EngineJoint<b2FrictionJoint>(*friction)->GetMaxTorque(), c.stored) << c.given;
        EXPECT_EQ(EngineJoint<b2MotorJoint>(*relative)->GetMaxForce(), c.stored) << c.given;
        EXPECT_EQ(EngineJoint<b2MotorJoint>(*relative)->GetMaxTorque(), c.stored) << c.given;
        EXPECT_EQ(EngineJoint<b2WeldJoint>(*fixed)->GetFrequency(), c.stored) << c.given;
    }
    for (float ratio : {-1.0f, 0.25f, 3.0f})
    {
        const float stored = ratio < 0.0f ? 0.0f : (ratio > 1.0f ? 1.0f : ratio);
        relative->SetCorrectionScale(ratio);
        fixed->SetDampingRatio(ratio);
        EXPECT_EQ(EngineJoint<b2MotorJoint>(*relative)->GetCorrectionFactor(), stored) << ratio;
        EXPECT_EQ(EngineJoint<b2WeldJoint>(*fixed)->GetDampingRatio(), stored) << ratio;
    }
    // Plain stores: a sleeping body stays asleep; only a new offset wakes it.
    b2Body* body = EngineBody(*object);
    body->SetAwake(false);
    fixed->SetFrequency(3.0f);
    friction->SetMaxForce(1.0f);
    relative->SetMaxForce(1.0f);
    // Writing back the offset the joint already has must not count as a change, so the body may
    // not wake.
    relative->SetLinearOffset(relative->GetLinearOffset());
    EXPECT_FALSE(body->IsAwake());
    relative->SetLinearOffset(Vector2f(0.5f, 0.5f));
    EXPECT_TRUE(body->IsAwake());
}

// Gravity and angular drag are set to 0 so that neither changes the velocities. With both caps at
// 0 the joint can apply no impulse, which is why the velocities are compared exactly.
TEST_F(KindsTest, FrictionJointWithZeroMaximaHasNoEffect)
{
    GetPhysics2DWorld()->SetGravity(b2Vec2(0.0f, 0.0f));
    GameObject* object = Body("sliding", Vector3f(0, 0, 0));
    Get<Rigidbody2D>(*object)->SetAngularDrag(0.0f);
    FrictionJoint2D* joint = Add<FrictionJoint2D>(*object);
    joint->SetMaxForce(0.0f);
    joint->SetMaxTorque(0.0f);
    EngineBody(*object)->SetLinearVelocity(b2Vec2(1.0f, 0.5f));
    EngineBody(*object)->SetAngularVelocity(2.0f);
    Step(5);
    EXPECT_EQ(EngineBody(*object)->GetLinearVelocity(), b2Vec2(1.0f, 0.5f));
    EXPECT_EQ(EngineBody(*object)->GetAngularVelocity(), 2.0f);
    EXPECT_EQ(joint->GetReactionForce(0.02f).x, 0.0f);

    // With its defaults (1 and 1) it slows the box down.
    joint->SetMaxForce(1.0f);
    joint->SetMaxTorque(1.0f);
    Step(5);
    EXPECT_LT(EngineBody(*object)->GetLinearVelocity().Length(), b2Vec2(1.0f, 0.5f).Length());
    EXPECT_LT(EngineBody(*object)->GetAngularVelocity(), 2.0f);
}

TEST_F(KindsTest, FixedJointIsRigidAtFrequencyZeroAndSpringyInAngleAboveIt)
{
    // A box held at its left edge against gravity: the rigid weld keeps it level, the springy
    // one lets it droop while the edge stays pinned.
    float droop[2] = {};
    float separation[2] = {};
    const float frequencies[2] = {0.0f, 1.0f};
    for (int i = 0; i < 2; ++i)
    {
        // The second body is placed 10 units away so that it does not touch the first, which stays
        // in the world.
        GameObject* object = Body(i == 0 ? "rigid" : "springy", Vector3f(10.0f * static_cast<float>(i), 0, 0));
        FixedJoint2D* joint = Add<FixedJoint2D>(*object);
        joint->SetFrequency(frequencies[i]);
        joint->SetAnchor(Vector2f(-0.5f, 0.0f));
        ASSERT_NE(EngineJoint<b2WeldJoint>(*joint), nullptr);
        // The engine joint is fetched anew after SetAnchor, and the frequency set before that call
        // must still be in it.
        EXPECT_EQ(EngineJoint<b2WeldJoint>(*joint)->GetFrequency(), frequencies[i]);
        Step(20);
        droop[i] = Get<Rigidbody2D>(*object)->GetRotationDegrees();
        const b2Joint* weld = joint->GetEngineJoint();
        // The distance between the two anchor points measures how well the pin holds; it must stay
        // small in both forms, since the spring softens only the angle.
        separation[i] = (weld->GetAnchorA() - weld->GetAnchorB()).Length();
    }
    EXPECT_NEAR(droop[0], 0.0f, 0.5f);
    // The centre lies to the right of the pinned edge, so gravity turns the box clockwise, which
    // is a negative angle.
    EXPECT_LT(droop[1], -10.0f);
    EXPECT_LT(separation[0], 0.01f);
    EXPECT_LT(separation[1], 0.01f);
}

// The rest angle is the connected angle minus the own one: 0 - 20 = -20 against the ground.
// Disabling destroys the engine joint but saves its angle, so turning the body to 60 in between
// does not give -60 on enabling. Connecting another body forgets the saved angle, and a new one is
// measured: 50 - 60 = -10.
TEST_F(KindsTest, FixedJointKeepsItsRestAngleUntilTheConnectedBodyChanges)
{
    GameObject* object = Body("fixed", Vector3f(0, 0, 0), 20.0f);
    GameObject* other = Body("other", Vector3f(3, 0, 0), 50.0f);
    Get<Rigidbody2D>(*other)->SetBodyType(Rigidbody2D::kStatic);
    FixedJoint2D* joint = Add<FixedJoint2D>(*object);
    EXPECT_NEAR(joint->GetReferenceAngle(), -20.0f, 1e-4f);

    joint->SetEnabled(false);
    EXPECT_EQ(joint->GetReferenceAngle(), 0.0f);
    TransformOf(*object)->SetRotation(ZRotation(60.0f));
    joint->SetEnabled(true);
    EXPECT_NEAR(joint->GetReferenceAngle(), -20.0f, 1e-4f);

    joint->SetConnectedBody(Get<Rigidbody2D>(*other)->GetInstanceID());
    EXPECT_NEAR(joint->GetReferenceAngle(), 50.0f - 60.0f, 1e-4f);
}

TEST_F(KindsTest, AnimatedValuesReachTheLiveJointsWithoutRecreation)
{
    GameObject* object = Body("animated", Vector3f(0, 0, 0));
    FrictionJoint2D* friction = Add<FrictionJoint2D>(*object);
    RelativeJoint2D* relative = Add<RelativeJoint2D>(*object);
    FixedJoint2D* fixed = Add<FixedJoint2D>(*object);
    // The addresses are kept so that a joint replaced during the update can be noticed.
    const b2Joint* engines[3] = {friction->GetEngineJoint(), relative->GetEngineJoint(), fixed->GetEngineJoint()};

    // The animation system writes the fields (here: a stored form read over the live ones).
    FrictionJoint2D* frictionValues = Add<FrictionJoint2D>(*Make("values", Vector3f(0, 0, 0)));
    frictionValues->SetMaxForce(7.0f);
    // Reading the form changes only the component's fields; the live engine joint follows when
    // AwakeFromLoad runs in the animated mode below.
    SafeReadPhysics2DForm(WritePhysics2DObject(*frictionValues), *friction);
    RelativeJoint2D* relativeValues = Add<RelativeJoint2D>(*Make("values", Vector3f(0, 0, 0)));
    relativeValues->SetEnabled(false);
    // The form also carries the automation flag, so it is off here to let the explicit 90 degrees
    // stand.
    relativeValues->SetAutoConfigureOffset(false);
    relativeValues->SetCorrectionScale(0.75f);
    relativeValues->SetAngularOffset(90.0f);
    relativeValues->SetEnabled(true);
    SafeReadPhysics2DForm(WritePhysics2DObject(*relativeValues), *relative);
    FixedJoint2D* fixedValues = Add<FixedJoint2D>(*Make("values", Vector3f(0, 0, 0)));
    fixedValues->SetFrequency(4.0f);
    SafeReadPhysics2DForm(WritePhysics2DObject(*fixedValues), *fixed);
    // The casts give the list one element type, and the virtual call then reaches each class's own
    // AwakeFromLoad.
    for (Joint2D* joint : {static_cast<Joint2D*>(friction), static_cast<Joint2D*>(relative), static_cast<Joint2D*>(fixed)})
        joint->AwakeFromLoad(static_cast<AwakeFromLoadMode>(kJoint2DAnimatedAwakeFromLoad));

    EXPECT_EQ(friction->GetEngineJoint(), engines[0]);
    EXPECT_EQ(relative->GetEngineJoint(), engines[1]);
    EXPECT_EQ(fixed->GetEngineJoint(), engines[2]);
    EXPECT_EQ(EngineJoint<b2FrictionJoint>(*friction)->GetMaxForce(), 7.0f);
    EXPECT_EQ(EngineJoint<b2MotorJoint>(*relative)->GetCorrectionFactor(), 0.75f);
    EXPECT_FLOAT_EQ(EngineJoint<b2MotorJoint>(*relative)->GetAngularOffset(), 90.0f * kRadians);
    EXPECT_EQ(EngineJoint<b2WeldJoint>(*fixed)->GetFrequency(), 4.0f);
}

TEST_F(KindsTest, StoredFormsReadBackAndLoadedValuesAreBroughtIntoRange)
{
    // Makes a component that belongs to no game object, so there is no engine joint and the
    // setters just store. Reset supplies the defaults before a test value is set.
    auto produce = [](const TypeRecord* type) {
        Object* object = Object::Produce(type, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
        object->Reset();
        return object;
    };
    FrictionJoint2D* friction = static_cast<FrictionJoint2D*>(produce(TypeOf<FrictionJoint2D>()));
    friction->SetMaxForce(3.0f);
    friction->SetMaxTorque(4.0f);
    RelativeJoint2D* relative = static_cast<RelativeJoint2D*>(produce(TypeOf<RelativeJoint2D>()));
    relative->SetAutoConfigureOffset(false);
    // The setters let NaN and infinity into the fields, so the stored form carries them and the
    // repair has to happen on loading.
    relative->SetLinearOffset(Vector2f(std::nanf(""), 2.0f));
    relative->SetAngularOffset(INFINITY);
    relative->SetCorrectionScale(0.5f);
    FixedJoint2D* fixed = static_cast<FixedJoint2D*>(produce(TypeOf<FixedJoint2D>()));
    fixed->SetDampingRatio(0.5f);
    fixed->SetFrequency(2.0f);

    FrictionJoint2D* frictionRead = static_cast<FrictionJoint2D*>(produce(TypeOf<FrictionJoint2D>()));
    SafeReadPhysics2DForm(WritePhysics2DObject(*friction), *frictionRead);
    EXPECT_EQ(frictionRead->GetMaxForce(), 3.0f);
    EXPECT_EQ(frictionRead->GetMaxTorque(), 4.0f);
    EXPECT_TRUE(frictionRead->GetAutoConfigureConnectedAnchor());

    RelativeJoint2D* relativeRead = static_cast<RelativeJoint2D*>(produce(TypeOf<RelativeJoint2D>()));
    const Physics2DStoredForm relativeForm = WritePhysics2DObject(*relative);
    EXPECT_EQ(relativeForm.tree->Root().GetNode().m_Version, 4);
    SafeReadPhysics2DForm(relativeForm, *relativeRead);
    EXPECT_FALSE(relativeRead->GetAutoConfigureOffset());
    EXPECT_EQ(relativeRead->GetCorrectionScale(), 0.5f);
    // The read alone repairs nothing: y is still 2. CheckConsistency then clears the whole vector
    // because x is not a number, so y becomes 0 as well, and the infinite angle becomes 0.
    EXPECT_EQ(relativeRead->GetLinearOffset().y, 2.0f);
    relativeRead->CheckConsistency();
    EXPECT_EQ(relativeRead->GetLinearOffset().x, 0.0f);
    EXPECT_EQ(relativeRead->GetLinearOffset().y, 0.0f);
    EXPECT_EQ(relativeRead->GetAngularOffset(), 0.0f);

    FixedJoint2D* fixedRead = static_cast<FixedJoint2D*>(produce(TypeOf<FixedJoint2D>()));
    SafeReadPhysics2DForm(WritePhysics2DObject(*fixed), *fixedRead);
    EXPECT_EQ(fixedRead->GetDampingRatio(), 0.5f);
    EXPECT_EQ(fixedRead->GetFrequency(), 2.0f);

    // No game object owns these six, so the test deletes them itself.
    for (Object* object : std::initializer_list<Object*>{friction, relative, fixed, frictionRead, relativeRead, fixedRead})
        DeleteObjectImmediate(object);
}

// The components come straight from Add with no setter called. The fixed joint's frequency of 0
// means a rigid weld, and the friction caps of 1 are the values that slow the body in the friction
// test above.
TEST_F(KindsTest, ResetGivesTheDefaults)
{
    GameObject* object = Body("fresh", Vector3f(0, 0, 0));
    FrictionJoint2D* friction = Add<FrictionJoint2D>(*object);
    EXPECT_EQ(friction->GetMaxForce(), 1.0f);
    EXPECT_EQ(friction->GetMaxTorque(), 1.0f);
    EXPECT_TRUE(friction->GetAutoConfigureConnectedAnchor());
    RelativeJoint2D* relative = Add<RelativeJoint2D>(*object);
    EXPECT_EQ(relative->GetMaxForce(), 10000.0f);
    EXPECT_EQ(relative->GetMaxTorque(), 10000.0f);
    EXPECT_FLOAT_EQ(relative->GetCorrectionScale(), 0.3f);
    EXPECT_TRUE(relative->GetAutoConfigureOffset());
    FixedJoint2D* fixed = Add<FixedJoint2D>(*object);
    EXPECT_EQ(fixed->GetDampingRatio(), 0.0f);
    EXPECT_EQ(fixed->GetFrequency(), 0.0f);
    EXPECT_TRUE(fixed->GetAutoConfigureConnectedAnchor());
}
} // namespace
