// The friction and motor joints: the bounded force and torque they resist with, the motor's
// offsets and error feedback, and which setters wake the bodies.
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2FrictionJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MotorJoint.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A dynamic unit box at (2, 1) over a static body at the origin, no gravity.
struct FrictionFixture : ::testing::Test
{
    FrictionFixture()
    {
        ground = MakeBody(world, b2_staticBody, 0, 0);
        box = MakeBody(world, b2_dynamicBody, 2, 1);
        AddBox(box, 0.5f, 0.5f);
    }

    b2FrictionJoint* Friction(float maxForce, float maxTorque)
    {
        b2FrictionJointDef def;
        def.bodyA = ground;
        def.bodyB = box;
        // The ground sits at the origin, so the box's world position serves as the ground's local
        // anchor. localAnchorB keeps the definition's default.
        def.localAnchorA = box->GetPosition();
        def.maxForce = maxForce;
        def.maxTorque = maxTorque;
        return static_cast<b2FrictionJoint*>(world.CreateJoint(def));
    }
    b2MotorJoint* Motor(float maxForce, float maxTorque, float correctionFactor, b2Vec2 linearOffset,
                        float angularOffset)
    {
        b2MotorJointDef def;
        def.bodyA = ground;
        def.bodyB = box;
        def.linearOffset = linearOffset;
        def.angularOffset = angularOffset;
        def.maxForce = maxForce;
        def.maxTorque = maxTorque;
        def.correctionFactor = correctionFactor;
        return static_cast<b2MotorJoint*>(world.CreateJoint(def));
    }

    // The member initialiser runs before the constructor body, which is why the constructor can
    // already create bodies in this world.
    b2World world{b2Vec2(0.0f, 0.0f)};
    b2Body* ground;
    b2Body* box;
    JointSolverArrays arrays;
};
} // namespace

using b2FrictionJointTest = FrictionFixture;

TEST_F(b2FrictionJointTest, ZeroMaximaApplyNoImpulseAndReactNothing)
{
    struct Case
    {
        const char* kind;
        bool motor;
    } cases[] = {{"friction", false}, {"motor", true}};
    for (const Case& c : cases)
    {
        // The first round lets the box drift for three steps, so pose and velocities are set again
        // to give both kinds the same start.
        box->SetTransform(b2Vec2(2, 1), 0.0f);
        box->SetLinearVelocity(b2Vec2(1.0f, -0.5f));
        box->SetAngularVelocity(2.0f);
        // The motor's offsets are far from the box: only its caps keep it still.
        b2Joint* joint = c.motor ? static_cast<b2Joint*>(Motor(0.0f, 0.0f, 0.3f, b2Vec2(-5, 0), 1.0f))
                                 : Friction(0.0f, 0.0f);
        for (int i = 0; i < 3; ++i)
            world.Step(kStep, 8, 3);
        // The comparison is exact on purpose: a zero cap must add nothing at all, so even an
        // impulse of rounding size would fail here.
        EXPECT_EQ(box->GetLinearVelocity(), b2Vec2(1.0f, -0.5f)) << c.kind;
        EXPECT_EQ(box->GetAngularVelocity(), 2.0f) << c.kind;
        EXPECT_EQ(joint->GetReactionForce(1.0f / kStep), b2Vec2(0.0f, 0.0f)) << c.kind;
        EXPECT_EQ(joint->GetReactionTorque(1.0f / kStep), 0.0f) << c.kind;
        // Without this the friction joint would still act on the box during the motor's round.
        world.DestroyJoint(joint);
    }
}

TEST_F(b2FrictionJointTest, FrictionStopsMotionWithinItsCaps)
{
    b2FrictionJoint* joint = Friction(1000.0f, 1000.0f);
    box->SetLinearVelocity(b2Vec2(1.0f, 0.0f));
    box->SetAngularVelocity(1.0f);
    world.Step(kStep, 8, 3);
    // The solve reaches zero only up to float rounding, hence a tolerance here instead of the
    // exact comparison used for zero caps.
    EXPECT_LT(box->GetLinearVelocity().Length(), 1e-4f);
    EXPECT_NEAR(box->GetAngularVelocity(), 0.0f, 1e-4f);

    // A weak cap only slows it, by at most dt x force per step.
    joint->SetMaxForce(0.5f);
    // A zero torque cap takes the angular part out, leaving the force cap as the one limit under
    // test.
    joint->SetMaxTorque(0.0f);
    box->SetLinearVelocity(b2Vec2(1.0f, 0.0f));
    world.Step(kStep, 8, 3);
    // The capped impulse is kStep * 0.5; times the inverse mass it is the speed lost in one step,
    // taken off the starting 1.
    EXPECT_NEAR(box->GetLinearVelocity().x, 1.0f - kStep * 0.5f * box->GetInvMass(), 1e-5f);
    // Dividing that same impulse by the step gives the cap back, which shows the joint was pushing
    // at its limit.
    EXPECT_FLOAT_EQ(joint->GetReactionForce(1.0f / kStep).Length(), 0.5f);
}

TEST_F(b2FrictionJointTest, TheForceCapKeepsTheDirectionOfTheAccumulatedImpulse)
{
    for (bool motor : {false, true})
    {
        // The motor's offset equals the box's current position and its correction factor is 0, so
        // it has just the velocity to resist, like the friction joint.
        b2Joint* joint = motor ? static_cast<b2Joint*>(Motor(1.0f, 0.0f, 0.0f, box->GetPosition(), 0.0f))
                               : Friction(1.0f, 0.0f);
        box->SetLinearVelocity(b2Vec2(3.0f, 4.0f));
        box->SetAngularVelocity(0.0f);
        arrays.LayOut(ground, box, kStep, false);
        // The solver phases are called by hand on the laid-out arrays, one pass without a world
        // step. Init must come first because the solve uses what it cached.
        b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
        b2WorldTestAccess::SolveVelocityConstraints(joint, arrays.data);
        // Capped by length, not per component: it still points straight against (3, 4).
        const b2Vec2 impulse = motor ? static_cast<b2MotorJoint*>(joint)->GetLinearImpulse()
                                     : static_cast<b2FrictionJoint*>(joint)->GetLinearImpulse();
        EXPECT_FLOAT_EQ(impulse.Length(), kStep * 1.0f) << motor;
        // The speed is 5, so the unit direction is (0.6, 0.8) and the impulse must point along
        // (-0.6, -0.8). Clamping x and y separately, with both over the cap, would give about
        // (-0.707, -0.707).
        EXPECT_NEAR(impulse.x / impulse.Length(), -0.6f, 1e-5f) << motor;
        EXPECT_NEAR(impulse.y / impulse.Length(), -0.8f, 1e-5f) << motor;
        world.DestroyJoint(joint);
    }
}

TEST_F(b2FrictionJointTest, MotorPullsTowardsItsOffsetsOnlyWithACorrectionFactor)
{
    const b2Vec2 start = box->GetPosition();
    b2MotorJoint* still = Motor(1000.0f, 1000.0f, 0.0f, b2Vec2(-1.0f, 3.0f), 0.5f);
    for (int i = 0; i < 60; ++i)
        world.Step(kStep, 8, 3);
    // Velocities matched (zero), the offsets never reached for.
    EXPECT_EQ(box->GetPosition(), start);
    EXPECT_EQ(box->GetAngle(), 0.0f);
    // Left in place, this joint would keep holding the velocity at zero and fight the next one.
    world.DestroyJoint(still);

    b2MotorJoint* pulling = Motor(1000.0f, 1000.0f, 0.3f, b2Vec2(-1.0f, 3.0f), 0.5f);
    for (int i = 0; i < 120; ++i)
        world.Step(kStep, 8, 3);
    // The ground has its origin at the world's, so the offset given in its frame is also the world
    // position to expect.
    EXPECT_NEAR(box->GetPosition().x, -1.0f, 0.01f);
    EXPECT_NEAR(box->GetPosition().y, 3.0f, 0.01f);
    EXPECT_NEAR(box->GetAngle(), 0.5f, 0.01f);
    EXPECT_EQ(pulling->GetAnchorB(), box->GetPosition());
}

TEST_F(b2FrictionJointTest, MotorOffsetSettersWakeOnlyForANewValue)
{
    b2MotorJoint* joint = Motor(10.0f, 10.0f, 0.3f, b2Vec2(2, 1), 0.25f);
    // The box is put to sleep after the joint exists, so a wake-up seen below can come from
    // nothing but the setters. The offsets passed next equal the current ones.
    box->SetAwake(false);
    joint->SetLinearOffset(b2Vec2(2, 1));
    joint->SetAngularOffset(0.25f);
    joint->SetMaxForce(5.0f);
    joint->SetMaxTorque(5.0f);
    joint->SetCorrectionFactor(1.0f);
    EXPECT_FALSE(box->IsAwake());
    EXPECT_EQ(joint->GetMaxForce(), 5.0f);
    EXPECT_EQ(joint->GetCorrectionFactor(), 1.0f);

    // Just y changes, from 1 to 1.5, so a difference in a single component has to count as a new
    // value.
    joint->SetLinearOffset(b2Vec2(2, 1.5f));
    EXPECT_TRUE(box->IsAwake());
    EXPECT_EQ(joint->GetLinearOffset(), b2Vec2(2, 1.5f));
    EXPECT_FALSE(ground->IsAwake());
    // Back to sleep, otherwise the linear setter's wake-up would hide whether the angular one
    // works.
    box->SetAwake(false);
    joint->SetAngularOffset(-0.25f);
    EXPECT_TRUE(box->IsAwake());
    EXPECT_EQ(joint->GetAngularOffset(), -0.25f);

    // The friction joint's setters are plain stores too.
    b2FrictionJoint* friction = Friction(1.0f, 1.0f);
    // Sleeping again after creating the friction joint keeps the check independent of whatever
    // creation does to the flag.
    box->SetAwake(false);
    friction->SetMaxForce(3.0f);
    friction->SetMaxTorque(4.0f);
    EXPECT_FALSE(box->IsAwake());
}
