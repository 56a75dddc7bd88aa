// HingeJoint2D through the object model and the manager's fixed steps: degrees in, radians in the
// revolute engine joint, the motor and limit setters, the rest angle kept across recreations,
// the live readings, and its stored forms old and new.
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Physics2D/Physics2DJointsTestSupport.h"

#include <cmath>

namespace
{
// Degrees to radians, written out here so that the expectations do not depend on the constant the
// component itself uses.
constexpr float kHingeRadians = 0.017453292f;

// The body is added before the hinge, so the hinge can create its engine joint as soon as it is
// added. Tests that need the stored state alone disable the hinge first.
struct HingeTest : Physics2DComponentsTest
{
    // A dynamic unit box at a position with a hinge (to the world unless told otherwise).
    HingeJoint2D* Hinge(const Vector3f& position, GameObject** out = nullptr)
    {
        GameObject* object = Make("box", position);
        Add<Rigidbody2D>(*object);
        Add<BoxCollider2D>(*object);
        if (out != nullptr)
            *out = object;
        return Add<HingeJoint2D>(*object);
    }
    // Gives the tests the engine's own view, in radians, to compare with the component's getters
    // in degrees. Null while the hinge has no joint.
    static b2RevoluteJoint* Revolute(const HingeJoint2D& hinge)
    {
        return static_cast<b2RevoluteJoint*>(hinge.GetEngineJoint());
    }
    static JointAngleLimits2D Limits(float lower, float upper)
    {
        JointAngleLimits2D limits;
        limits.m_LowerAngle = lower;
        limits.m_UpperAngle = upper;
        return limits;
    }
    static JointMotor2D Motor(float speed, float force)
    {
        JointMotor2D motor;
        motor.m_MotorSpeed = speed;
        motor.m_MaximumMotorForce = force;
        return motor;
    }
};

TEST_F(HingeTest, LimitsReachTheEngineInRadiansSmallerFirstAtCreationAndThroughTheSetter)
{
    GameObject* object = nullptr;
    HingeJoint2D* hinge = Hinge(Vector3f(0, 0, 0), &object);
    // With no engine joint the setter can only store, so the values checked after enabling must
    // have come through CreateJoint.
    hinge->SetEnabled(false);
    hinge->SetLimits(Limits(30.0f, -30.0f));
    EXPECT_TRUE(hinge->GetUseLimits());
    // Stored as given; only the engine orders them.
    EXPECT_EQ(hinge->GetLimits().m_LowerAngle, 30.0f);
    hinge->SetEnabled(true);
    ASSERT_NE(Revolute(*hinge), nullptr);
    EXPECT_TRUE(Revolute(*hinge)->IsLimitEnabled());
    EXPECT_FLOAT_EQ(Revolute(*hinge)->GetLowerLimit(), -30.0f * kHingeRadians);
    EXPECT_FLOAT_EQ(Revolute(*hinge)->GetUpperLimit(), 30.0f * kHingeRadians);

    // Now the joint is live, and the same ordering has to happen in SetLimits: 45 and -10 arrive
    // as -10 and 45.
    hinge->SetLimits(Limits(45.0f, -10.0f));
    EXPECT_FLOAT_EQ(Revolute(*hinge)->GetLowerLimit(), -10.0f * kHingeRadians);
    EXPECT_FLOAT_EQ(Revolute(*hinge)->GetUpperLimit(), 45.0f * kHingeRadians);
}

TEST_F(HingeTest, DefaultLimitsActOnlyOnceLimitsAreSwitchedOn)
{
    HingeJoint2D* hinge = Hinge(Vector3f(0, 0, 0));
    ASSERT_NE(Revolute(*hinge), nullptr);
    EXPECT_FALSE(Revolute(*hinge)->IsLimitEnabled());
    // The default upper limit of 359 degrees is already in the engine although limits are off,
    // since creation passes the values regardless of the flag.
    EXPECT_FLOAT_EQ(Revolute(*hinge)->GetUpperLimit(), 359.0f * kHingeRadians);
    EXPECT_EQ(hinge->GetLimitState(), 0);
    hinge->SetUseLimits(true);
    EXPECT_TRUE(Revolute(*hinge)->IsLimitEnabled());
    // The engine works out the limit state while solving, so switching limits on does not change
    // the reading until a step has run.
    Step();
    // At rest on its lower limit of 0.
    EXPECT_EQ(hinge->GetLimitState(), e_atLowerLimit);
}

TEST_F(HingeTest, MotorAndLimitSettersClampAndSwitchThemselvesOn)
{
    // Each row holds an input and the values expected after clamping: speed is held to plus or
    // minus 1000000, force to 0 through 1000000.
    struct Case
    {
        JointMotor2D motor;
        float speed, force;
    } cases[] = {
        {Motor(2000000.0f, 10.0f), 1000000.0f, 10.0f},
        {Motor(-3000000.0f, -5.0f), -1000000.0f, 0.0f},
        {Motor(90.0f, 2000000.0f), 90.0f, 1000000.0f},
    };
    HingeJoint2D* hinge = Hinge(Vector3f(0, 0, 0));
    for (const Case& c : cases)
    {
        // Switched off before each row, so the enabled motor seen below can only be the work of
        // SetMotor.
        hinge->SetUseMotor(false);
        hinge->SetMotor(c.motor);
        EXPECT_TRUE(hinge->GetUseMotor());
        EXPECT_EQ(hinge->GetMotor().m_MotorSpeed, c.speed);
        EXPECT_EQ(hinge->GetMotor().m_MaximumMotorForce, c.force);
        EXPECT_TRUE(Revolute(*hinge)->IsMotorEnabled());
        EXPECT_FLOAT_EQ(Revolute(*hinge)->GetMotorSpeed(), c.speed * kHingeRadians);
        EXPECT_EQ(Revolute(*hinge)->GetMaxMotorTorque(), c.force);
    }
    // Only the lower limit is out of range, which shows that the two are clamped separately.
    hinge->SetLimits(Limits(-2000000.0f, 5.0f));
    EXPECT_TRUE(hinge->GetUseLimits());
    EXPECT_EQ(hinge->GetLimits().m_LowerAngle, -1000000.0f);
    // The plain switch must reach the live joint too, without a recreation.
    hinge->SetUseMotor(false);
    EXPECT_FALSE(Revolute(*hinge)->IsMotorEnabled());
}

TEST_F(HingeTest, AMotorOf180DegreesPerSecondTurnsTheJointAtPiRadiansPerSecond)
{
    GameObject* object = nullptr;
    HingeJoint2D* hinge = Hinge(Vector3f(0, 0, 0), &object);
    // The large torque limit lets the motor reach its target speed well within the ten steps.
    hinge->SetMotor(Motor(180.0f, 10000.0f));
    Step(10);
    EXPECT_NEAR(hinge->GetJointSpeed(), 180.0f, 0.05f);
    EXPECT_NEAR(Revolute(*hinge)->GetJointSpeed(), 3.14159265f, 1e-3f);
    // The own body is A: it turns the other way round, clockwise.
    EXPECT_NEAR(Get<Rigidbody2D>(*object)->GetAngularVelocityRadians(), -3.14159265f, 1e-3f);
    // Ten steps of 0.02 s at 180 degrees per second make 36 degrees. The tolerance of one degree
    // leaves room for solver error.
    EXPECT_NEAR(hinge->GetJointAngle(), 180.0f * 10.0f * 0.02f, 1.0f);
    // For a step below kJoint2DMinTimeStep the getter returns exactly 0 and does not ask the
    // engine with a huge inverse step.
    EXPECT_EQ(hinge->GetMotorTorque(0.00001f), 0.0f);
}

TEST_F(HingeTest, TheRestAngleSurvivesDisablingAndIsMeasuredAgainForANewConnectedBody)
{
    GameObject* object = nullptr;
    HingeJoint2D* hinge = Hinge(Vector3f(0, 0, 0), &object);
    GameObject* other = Make("other", Vector3f(3, 0, 0));
    // A static body keeps its angle, so the rest angle measured against it later is predictable.
    Add<Rigidbody2D>(*other)->SetBodyType(Rigidbody2D::kStatic);
    // A quaternion holds half the angle: sin and cos of 0.25 describe a turn of 0.5 rad about z.
    TransformOf(*other)->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f)));
    ASSERT_NE(Revolute(*hinge), nullptr);
    EXPECT_FLOAT_EQ(hinge->GetReferenceAngle(), 0.0f);

    hinge->SetEnabled(false);
    // Every live reading falls back to 0 once disabling has destroyed the joint.
    for (float reading : {hinge->GetReferenceAngle(), hinge->GetJointAngle(), hinge->GetJointSpeed(),
                          static_cast<float>(hinge->GetLimitState())})
        EXPECT_EQ(reading, 0.0f);
    // Turns the own body by 1 rad while no joint exists. A rest angle measured anew on enabling
    // would hide this turn.
    TransformOf(*object)->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(0.5f), std::cos(0.5f)));
    hinge->SetEnabled(true);
    ASSERT_NE(Revolute(*hinge), nullptr);
    EXPECT_FLOAT_EQ(hinge->GetReferenceAngle(), 0.0f);
    // The joint angle is the other body's angle minus the own one minus the rest angle: 0 - 1 - 0
    // = -1 rad, about -57.3 degrees.
    EXPECT_NEAR(hinge->GetJointAngle(), -57.29578f, 1e-3f);

    // Connected to the body turned by 0.5 rad, with the own one turned by 1 rad.
    hinge->SetConnectedBody(Get<Rigidbody2D>(*other)->GetInstanceID());
    // A new connected body discards the saved angle, so the rest angle is measured again: 0.5 -
    // 1.0 = -0.5 rad, about -28.6 degrees. The present pose then reads as joint angle 0.
    EXPECT_NEAR(hinge->GetReferenceAngle(), (0.5f - 1.0f) * 57.29578f, 1e-3f);
    EXPECT_NEAR(hinge->GetJointAngle(), 0.0f, 1e-3f);
}

TEST_F(HingeTest, StoredFormsReadBackAndOldOnesTakeTheirFormerNames)
{
    // These hinges have no game object, so no engine joint is ever created and the setters only
    // fill the fields to be stored.
    auto produce = [] {
        HingeJoint2D* hinge = static_cast<HingeJoint2D*>(
            Object::Produce(TypeOf<HingeJoint2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        hinge->Reset();
        return hinge;
    };
    HingeJoint2D* written = produce();
    written->SetEnableCollision(true);
    written->SetBreakTorque(7.0f);
    written->SetAnchor(Vector2f(0.5f, -0.5f));
    // Differs from the value Reset sets, so reading false back proves that the field was stored.
    written->SetAutoConfigureConnectedAnchor(false);
    written->SetMotor(Motor(45.0f, 20.0f));
    written->SetLimits(Limits(-10.0f, 80.0f));
    const Physics2DStoredForm form = WritePhysics2DObject(*written);
    EXPECT_EQ(form.tree->Root().GetNode().m_Version, 4);
    HingeJoint2D* read = produce();
    SafeReadPhysics2DForm(form, *read);
    EXPECT_TRUE(read->GetEnableCollision());
    EXPECT_EQ(read->GetBreakTorque(), 7.0f);
    // The break force was never set, so this checks that infinity survives the round trip.
    EXPECT_EQ(read->GetBreakForce(), kJoint2DInfinity);
    EXPECT_EQ(read->GetAnchor().x, 0.5f);
    EXPECT_FALSE(read->GetAutoConfigureConnectedAnchor());
    EXPECT_TRUE(read->GetUseMotor());
    EXPECT_EQ(read->GetMotor().m_MotorSpeed, 45.0f);
    EXPECT_TRUE(read->GetUseLimits());
    EXPECT_EQ(read->GetLimits().m_UpperAngle, 80.0f);

    LegacyHingeJoint2DLayout legacy;
    legacy.motor = Motor(90.0f, 50.0f);
    HingeJoint2D* old = produce();
    // Makes sure the flag starts out true. Otherwise finding it false after the read would prove
    // nothing.
    ASSERT_TRUE(old->GetAutoConfigureConnectedAnchor());
    SafeReadPhysics2DForm(WritePhysics2DLayout(legacy, "HingeJoint2D"), *old);
    EXPECT_TRUE(old->GetEnableCollision());
    // Turned off by the version check in AnchoredJoint2D::Transfer, so the stored connected anchor
    // is kept and not measured again.
    EXPECT_FALSE(old->GetAutoConfigureConnectedAnchor());
    EXPECT_EQ(old->GetBreakForce(), 5.0f);
    EXPECT_EQ(old->GetConnectedAnchor().y, 4.0f);
    EXPECT_EQ(old->GetMotor().m_MaximumMotorForce, 50.0f);
    for (HingeJoint2D* hinge : {written, read, old})
        DeleteObjectImmediate(hinge);
}

TEST_F(HingeTest, LoadedValuesAreBroughtIntoRange)
{
    HingeJoint2D* hinge = Hinge(Vector3f(0, 0, 0));
    const Physics2DStoredForm form = WritePhysics2DObject(*hinge);
    LegacyHingeJoint2DLayout wild;
    // The current version keeps the old-form handling out of the way, leaving only the range
    // checks under test.
    wild.version = 4;
    wild.breakForce = -3.0f;
    wild.anchor = Vector2f(std::nanf(""), 1.0f);
    wild.motor = Motor(5e6f, -1.0f);
    wild.limits = Limits(-5e6f, 5e6f);
    SafeReadPhysics2DForm(WritePhysics2DLayout(wild, "HingeJoint2D"), *hinge);
    // Reading alone leaves the raw values in the fields; this call applies the clamps.
    hinge->CheckConsistency();
    EXPECT_EQ(hinge->GetBreakForce(), 0.0f);
    EXPECT_EQ(hinge->GetAnchor().x, 0.0f);
    // The stored y of 1 was finite, but one bad coordinate resets the whole anchor.
    EXPECT_EQ(hinge->GetAnchor().y, 0.0f);
    EXPECT_EQ(hinge->GetMotor().m_MotorSpeed, 1000000.0f);
    EXPECT_EQ(hinge->GetMotor().m_MaximumMotorForce, 0.0f);
    EXPECT_EQ(hinge->GetLimits().m_LowerAngle, -1000000.0f);
    EXPECT_EQ(hinge->GetLimits().m_UpperAngle, 1000000.0f);
    (void)form;
}
} // namespace
