/*
 * Checks the mouse joint's spring limits, spin damping, wake rules and force cap. Tests of gamma
 * and beta call single solver phases through b2WorldTestAccess on arrays laid out by hand, so the
 * values can be read without a full step. The behavioural tests step the world or call the setters
 * directly.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MouseJoint.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A dynamic unit box at the origin pulled from the static ground body, no gravity.
struct MouseFixture : ::testing::Test
{
    MouseFixture()
    {
        ground = MakeBody(world, b2_staticBody, 0, 0);
        box = MakeBody(world, b2_dynamicBody, 0, 0);
        AddBox(box, 0.5f, 0.5f);
    }

    // Leaves localAnchorB at the definition's default; a test that needs another anchor fills its
    // own definition. The body is a parameter so that a massless one can be attached too.
    b2MouseJoint* Mouse(b2Body* body, b2Vec2 target, float maxForce, float frequencyHz, float dampingRatio = 0.7f)
    {
        b2MouseJointDef def;
        def.bodyA = ground;
        def.bodyB = body;
        def.target = target;
        def.maxForce = maxForce;
        def.frequencyHz = frequencyHz;
        def.dampingRatio = dampingRatio;
        return static_cast<b2MouseJoint*>(world.CreateJoint(def));
    }

    b2World world{b2Vec2(0.0f, 0.0f)};
    b2Body* ground;
    b2Body* box;
    JointSolverArrays arrays;
};
} // namespace

using b2MouseJointTest = MouseFixture;

TEST_F(b2MouseJointTest, AZeroFrequencyIsTheSoftestFiniteSpring)
{
    b2MouseJoint* joint = Mouse(box, b2Vec2(3, 0), 1000.0f, 0.0f);
    arrays.LayOut(ground, box, kStep);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    const float beta = joint->GetBeta(), gamma = joint->GetGamma();
    EXPECT_TRUE(std::isfinite(beta));
    EXPECT_TRUE(std::isfinite(gamma));
    EXPECT_GT(beta, 0.0f);

    // The floor is chosen unless the frequency is strictly greater than 0.0001, so 0 and 0.0001
    // take the same path and must match exactly, not just closely.
    joint->SetFrequency(0.0001f);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    EXPECT_EQ(joint->GetBeta(), beta);
    EXPECT_EQ(joint->GetGamma(), gamma);
    // And it does pull, however slowly.
    for (int i = 0; i < 5; ++i)
        world.Step(kStep, 8, 3);
    EXPECT_GT(box->GetPosition().x, 0.0f);
}

TEST_F(b2MouseJointTest, ABodyWithoutMassGetsTheStiffnessFloor)
{
    b2Body* kinematic = MakeBody(world, b2_kinematicBody, 1, 0);
    ASSERT_EQ(kinematic->GetMass(), 0.0f);
    b2MouseJoint* joint = Mouse(kinematic, b2Vec2(3, 0), 1000.0f, 5.0f);
    arrays.LayOut(ground, kinematic, kStep);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    // k = epsilon, d = 0: gamma = 1 / (h^2 epsilon), beta = h epsilon gamma = 1 / h.
    EXPECT_TRUE(std::isfinite(joint->GetGamma()));
    EXPECT_FLOAT_EQ(joint->GetGamma(), 1.0f / (kStep * kStep * b2_epsilon));
    EXPECT_FLOAT_EQ(joint->GetBeta(), 1.0f / kStep);
    // With no inverse mass or inertia, K is gamma on the diagonal alone. It still inverts, so the
    // solve must leave a valid velocity.
    b2WorldTestAccess::SolveVelocityConstraints(joint, arrays.data);
    EXPECT_TRUE(arrays.velocities[1].v.IsValid());
}

TEST_F(b2MouseJointTest, BodyBSpinIsDampedByTwoPercentEveryStep)
{
    Mouse(box, b2Vec2(0, 0), 1000.0f, 5.0f);
    box->SetAngularVelocity(1.0f);
    float expected = 1.0f;
    // The spin should run 1, 0.98, 0.9604, 0.941192. The damping sits in InitVelocityConstraints,
    // so it acts once a step, however many of the 8 velocity iterations run.
    for (int i = 0; i < 3; ++i)
    {
        world.Step(kStep, 8, 3);
        expected *= 0.98f;
        // The anchor is the centre and sits on the target: only the damping acts.
        EXPECT_FLOAT_EQ(box->GetAngularVelocity(), expected) << i;
    }
}

TEST_F(b2MouseJointTest, MovingTheTargetWakesTheBodyAndTheOtherSettersDoNot)
{
    b2MouseJoint* joint = Mouse(box, b2Vec2(0, 0), 1000.0f, 5.0f);
    // Put to sleep before the setters run, so that a wake can only come from the call under test.
    box->SetAwake(false);
    joint->SetMaxForce(10.0f);
    joint->SetFrequency(2.0f);
    joint->SetDampingRatio(0.1f);
    EXPECT_FALSE(box->IsAwake());
    joint->SetTarget(b2Vec2(1, 1));
    EXPECT_TRUE(box->IsAwake());
    EXPECT_EQ(joint->GetAnchorA(), b2Vec2(1, 1));

    // Shifting the origin subtracts it from the target: (1, 1) - (1, 0) = (0, 1).
    joint->ShiftOrigin(b2Vec2(1, 0));
    EXPECT_EQ(joint->GetTarget(), b2Vec2(0, 1));
}

TEST_F(b2MouseJointTest, TheReactionForceIsCappedAndTheTorqueIsAlwaysZero)
{
    // Pulled at a corner towards a far target: a large torque on the body, none reported.
    b2MouseJointDef def;
    def.bodyA = ground;
    def.bodyB = box;
    // The target lies off the line from the centre through the anchor, so the pull has a lever
    // arm. A target at (100, 100) would pull straight through the centre and give no spin.
    def.target.Set(100, 50);
    def.localAnchorB.Set(0.5f, 0.5f);
    def.maxForce = 20.0f;
    def.frequencyHz = 10.0f;
    def.dampingRatio = 0.7f;
    b2Joint* joint = world.CreateJoint(def);
    for (int i = 0; i < 10; ++i)
    {
        world.Step(kStep, 8, 3);
        // The impulse is capped at dt * 20, so scaling by 1 / dt gives at most 20; the factor
        // 1.0001 allows for rounding.
        EXPECT_LE(joint->GetReactionForce(1.0f / kStep).Length(), 20.0f * 1.0001f);
        EXPECT_EQ(joint->GetReactionTorque(1.0f / kStep), 0.0f);
    }
    // Equality shows that the distant target keeps the spring at its cap, so the bound above was
    // really tested.
    EXPECT_FLOAT_EQ(joint->GetReactionForce(1.0f / kStep).Length(), 20.0f);
    EXPECT_NE(box->GetAngularVelocity(), 0.0f);
}
