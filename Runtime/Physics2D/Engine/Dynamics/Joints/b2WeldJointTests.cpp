#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WeldJoint.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A dynamic unit box at (1, 0) welded at the origin to a static body there, no gravity.
struct WeldFixture : ::testing::Test
{
    WeldFixture()
    {
        ground = MakeBody(world, b2_staticBody, 0, 0);
        box = MakeBody(world, b2_dynamicBody, 1, 0);
        AddBox(box, 0.5f, 0.5f);
    }

    b2WeldJoint* Weld(float frequencyHz, float dampingRatio = 0.0f)
    {
        b2WeldJointDef def;
        def.bodyA = ground;
        def.bodyB = box;
        def.localAnchorA.Set(0, 0);
        def.localAnchorB = b2MulT(box->GetTransform(), b2Vec2(0, 0));
        def.referenceAngle = box->GetAngle() - ground->GetAngle();
        def.frequencyHz = frequencyHz;
        def.dampingRatio = dampingRatio;
        return static_cast<b2WeldJoint*>(world.CreateJoint(def));
    }
    float Separation(const b2Joint& joint) const { return (joint.GetAnchorA() - joint.GetAnchorB()).Length(); }

    b2World world{b2Vec2(0.0f, 0.0f)};
    b2Body* ground;
    b2Body* box;
    JointSolverArrays arrays;
};
} // namespace

using b2WeldJointTest = WeldFixture;

TEST_F(b2WeldJointTest, RigidWeldWithoutRotationalInertiaSolvesThePointAlone)
{
    // Zero inertia on both sides makes K33 = 0: a full 3x3 inverse would be singular and zero
    // every impulse, so the box would drift off its anchor.
    box->SetFixedRotation(true);
    b2WeldJoint* joint = Weld(0.0f);
    box->SetLinearVelocity(b2Vec2(2.0f, 1.0f));
    for (int i = 0; i < 10; ++i)
        world.Step(kStep, 8, 3);
    EXPECT_LT(Separation(*joint), b2_linearSlop);
    EXPECT_LT(box->GetLinearVelocity().Length(), 1e-3f);
    EXPECT_EQ(box->GetAngle(), 0.0f);
    EXPECT_EQ(joint->GetImpulse().z, 0.0f);
}

TEST_F(b2WeldJointTest, RigidWeldHoldsTheAngleAndTheAnchors)
{
    b2WeldJoint* joint = Weld(0.0f);
    box->SetAngularVelocity(3.0f);
    box->SetLinearVelocity(b2Vec2(0.0f, 2.0f));
    for (int i = 0; i < 10; ++i)
        world.Step(kStep, 8, 3);
    EXPECT_LT(Separation(*joint), b2_linearSlop);
    EXPECT_NEAR(box->GetAngle(), 0.0f, b2_angularSlop);
    EXPECT_NEAR(box->GetAngularVelocity(), 0.0f, 1e-3f);
}

TEST_F(b2WeldJointTest, SoftWeldReportsNoAngularErrorButPullsTheAnchorsTogether)
{
    b2WeldJoint* joint = Weld(2.0f, 0.5f);
    // Turned far from its rest angle about the anchor: the position step leaves the angle to the
    // spring and reports the joint settled.
    box->SetTransform(b2Vec2(std::cos(0.5f), std::sin(0.5f)), 0.5f);
    arrays.LayOut(ground, box, kStep);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    EXPECT_TRUE(b2WorldTestAccess::SolvePositionConstraints(joint, arrays.data));
    EXPECT_FLOAT_EQ(arrays.positions[1].a, 0.5f);

    // Pulled 0.2 off the anchor: corrected, and reported as not yet within the slop.
    box->SetTransform(b2Vec2(1.2f, 0.0f), 0.0f);
    arrays.LayOut(ground, box, kStep);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    EXPECT_FALSE(b2WorldTestAccess::SolvePositionConstraints(joint, arrays.data));
    const b2Vec2 anchorB = arrays.positions[1].c + b2Mul(b2Rot(arrays.positions[1].a), joint->GetLocalAnchorB());
    EXPECT_LT(anchorB.Length(), 0.01f);
}

TEST_F(b2WeldJointTest, SoftWeldWithoutRotationalInertiaHasNoSpring)
{
    box->SetFixedRotation(true);
    b2WeldJoint* joint = Weld(5.0f, 0.7f);
    box->SetTransform(b2Vec2(1.0f, 0.0f), 0.3f);
    arrays.LayOut(ground, box, kStep);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    EXPECT_EQ(joint->GetGamma(), 0.0f);
    EXPECT_EQ(joint->GetBias(), 0.0f);

    // With inertia the same weld has a finite spring pulling the angle back.
    box->SetFixedRotation(false);
    arrays.LayOut(ground, box, kStep);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    EXPECT_GT(joint->GetGamma(), 0.0f);
    EXPECT_GT(joint->GetBias(), 0.0f);
    EXPECT_TRUE(std::isfinite(joint->GetGamma()));
}

TEST_F(b2WeldJointTest, SoftWeldSwingsBackToItsRestAngleWhileTheAnchorsStayTogether)
{
    b2WeldJoint* joint = Weld(1.0f, 0.0f);
    box->SetAngularVelocity(4.0f);
    float highest = 0.0f, lowest = 0.0f;
    // The box turns about the anchor a unit from its centre, which slows the spring to a period
    // of about 2.6 s.
    for (int i = 0; i < 180; ++i)
    {
        world.Step(kStep, 8, 3);
        highest = b2Max(highest, box->GetAngle());
        lowest = b2Min(lowest, box->GetAngle());
        EXPECT_LT(Separation(*joint), 0.01f) << "step " << i;
    }
    // Well past the rigid weld's slop, then back across the rest angle.
    EXPECT_GT(highest, 0.1f);
    EXPECT_LT(lowest, -0.05f);
}
