/*
 * Checks the wheel joint's definition, its solver passes and its motor against a circle tied to a
 * static body by a vertical line. Some tests run whole world steps. Others lay the two bodies out
 * in solver arrays and call a single pass through the test access, so that what one pass does can
 * be seen alone. In those arrays the wheel is entry 1. The fixture has no gravity, so motion comes
 * from what a test sets or from the joint itself.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WheelJoint.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A dynamic wheel (a circle) at (1, 0) on a vertical line from the static ground body, no gravity.
struct WheelFixture : ::testing::Test
{
    WheelFixture()
    {
        ground = MakeBody(world, b2_staticBody, 0, 0);
        wheel = MakeBody(world, b2_dynamicBody, 1, 0);
        AddCircle(wheel, 0.5f);
    }

    // The anchor is the wheel's own centre, so the line constraint puts no torque on the wheel,
    // and the joint's translation is zero while the wheel is at (1, 0).
    b2WheelJoint* Wheel(float frequencyHz, bool enableMotor = false, float speed = 0.0f, float maxTorque = 0.0f)
    {
        b2WheelJointDef def;
        def.Initialize(ground, wheel, wheel->GetPosition(), b2Vec2(0.0f, 1.0f));
        def.frequencyHz = frequencyHz;
        def.dampingRatio = 0.7f;
        def.enableMotor = enableMotor;
        def.motorSpeed = speed;
        def.maxMotorTorque = maxTorque;
        return static_cast<b2WheelJoint*>(world.CreateJoint(def));
    }

    b2World world{b2Vec2(0.0f, 0.0f)};
    b2Body* ground;
    b2Body* wheel;
    JointSolverArrays arrays;
};
} // namespace

using b2WheelJointTest = WheelFixture;

TEST_F(b2WheelJointTest, InitializeTakesTheAnchorAndAxisIntoTheBodiesFrames)
{
    b2Body* turned = MakeBody(world, b2_dynamicBody, 3, 1);
    turned->SetTransform(b2Vec2(3, 1), 0.5f * b2_pi);
    b2WheelJointDef def;
    // Set before Initialize to show that it fills in the bodies, anchors and axis but leaves the
    // other settings alone.
    def.maxMotorTorque = 7.0f;
    def.Initialize(turned, wheel, b2Vec2(3, 1), b2Vec2(1, 0));
    EXPECT_EQ(def.localAnchorA, b2Vec2(0, 0));
    // The wheel is unrotated at (1, 0), so the world anchor (3, 1) is (2, 1) in its frame.
    EXPECT_NEAR(def.localAnchorB.x, 2.0f, 1e-6f);
    EXPECT_NEAR(def.localAnchorB.y, 1.0f, 1e-6f);
    // World x seen from a body turned a quarter: its local -y.
    EXPECT_NEAR(def.localAxisA.x, 0.0f, 1e-6f);
    EXPECT_NEAR(def.localAxisA.y, -1.0f, 1e-6f);
    EXPECT_EQ(def.bodyA, turned);
    EXPECT_EQ(def.maxMotorTorque, 7.0f);
}

TEST_F(b2WheelJointTest, WithoutSpringOrMotorNoImpulseIsCarriedBetweenSteps)
{
    b2WheelJoint* joint = Wheel(0.0f);
    wheel->SetLinearVelocity(b2Vec2(2.0f, 1.0f));
    world.Step(kStep, 8, 3);
    EXPECT_NE(joint->GetImpulse(), 0.0f);
    // Only motion across the vertical axis is constrained: the 2 along x is removed and the 1
    // along y stays.
    EXPECT_NEAR(wheel->GetLinearVelocity().x, 0.0f, 1e-4f);
    EXPECT_NEAR(wheel->GetLinearVelocity().y, 1.0f, 1e-4f);
    // The next step starts from zero even with warm starting: the velocity is untouched by it.
    wheel->SetLinearVelocity(b2Vec2(0.0f, 1.0f));
    arrays.LayOut(ground, wheel, kStep, true);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    EXPECT_EQ(joint->GetImpulse(), 0.0f);
    EXPECT_EQ(arrays.velocities[1].v, b2Vec2(0.0f, 1.0f));
    // It still holds the line: the position step pulls B's anchor back onto it.
    wheel->SetTransform(b2Vec2(1.1f, 2.0f), 0.0f);
    arrays.LayOut(ground, wheel, kStep, true);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    // False although the position now fits: the result judges the 0.1 error found on entry, not
    // what is left after the correction.
    EXPECT_FALSE(b2WorldTestAccess::SolvePositionConstraints(joint, arrays.data));
    EXPECT_NEAR(arrays.positions[1].c.x, 1.0f, 1e-4f);
    // The correction acts across the axis only, so the wheel's place along it is kept.
    EXPECT_FLOAT_EQ(arrays.positions[1].c.y, 2.0f);
}

TEST_F(b2WheelJointTest, ASpringWithNoInverseMassAlongTheAxisGetsNoSpring)
{
    b2WheelJoint* joint = Wheel(4.0f);
    // Half a unit along the axis stretches the spring, which is what makes the bias non-zero.
    wheel->SetTransform(b2Vec2(1.0f, 0.5f), 0.0f);
    arrays.LayOut(ground, wheel, kStep);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    EXPECT_GT(joint->GetSpringMass(), 0.0f);
    EXPECT_NE(joint->GetBias(), 0.0f);
    EXPECT_GT(joint->GetGamma(), 0.0f);

    // The ground is static, so now neither body can move along the axis. The second pass has to
    // overwrite the positive values of the first, not leave them in place.
    b2WorldTestAccess::SetInverseMass(wheel, 0.0f, 0.0f);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    EXPECT_EQ(joint->GetSpringMass(), 0.0f);
    EXPECT_EQ(joint->GetBias(), 0.0f);
    EXPECT_EQ(joint->GetGamma(), 0.0f);
}

TEST_F(b2WheelJointTest, TheSpringBouncesAlongTheAxisAndTheMotorTurnsTheWheel)
{
    b2WheelJoint* joint = Wheel(2.0f, true, 2.0f * b2_pi, 1000.0f);
    wheel->SetTransform(b2Vec2(1.0f, 0.5f), 0.0f);
    // Damping the motor works against at full speed.
    wheel->SetAngularDamping(1.0f);
    float lowest = 0.5f;
    for (int i = 0; i < 60; ++i)
    {
        world.Step(kStep, 8, 3);
        lowest = b2Min(lowest, wheel->GetPosition().y);
        EXPECT_NEAR(wheel->GetPosition().x, 1.0f, b2_linearSlop) << i;
    }
    // The damping ratio 0.7 is below 1, so a wheel released at 0.5 passes its rest height 0 before
    // it settles.
    EXPECT_LT(lowest, 0.0f);
    EXPECT_NEAR(joint->GetJointSpeed(), 2.0f * b2_pi, 1e-3f);
    // The ground does not turn, so the joint speed and the wheel's own spin agree.
    EXPECT_NEAR(wheel->GetAngularVelocity(), 2.0f * b2_pi, 1e-3f);

    // Turned off, the motor drops its impulse at the next step and is skipped.
    ASSERT_NE(joint->GetMotorImpulse(), 0.0f);
    joint->EnableMotor(false);
    arrays.LayOut(ground, wheel, kStep);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    EXPECT_EQ(joint->GetMotorImpulse(), 0.0f);
    b2WorldTestAccess::SolveVelocityConstraints(joint, arrays.data);
    EXPECT_EQ(joint->GetMotorImpulse(), 0.0f);
    EXPECT_EQ(joint->GetReactionTorque(1.0f / kStep), 0.0f);
}
