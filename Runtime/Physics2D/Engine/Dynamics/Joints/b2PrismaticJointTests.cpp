/*
 * Exercises the prismatic joint on a single box tied to static ground, in two ways. Some tests run
 * whole world steps and then check where the box ended up. Others lay the two bodies out in solver
 * arrays and call the joint's init, velocity and position steps directly through
 * b2WorldTestAccess, so that one iteration can be checked alone. The body state has to be set
 * before the arrays are laid out, and the init step has to run before either solve.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2PrismaticJoint.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A dynamic unit box at the origin sliding along world x from the static ground body, no gravity.
struct PrismaticFixture : ::testing::Test
{
    PrismaticFixture()
    {
        ground = MakeBody(world, b2_staticBody, 0, 0);
        box = MakeBody(world, b2_dynamicBody, 0, 0);
        AddBox(box, 0.5f, 0.5f);
    }

    b2PrismaticJoint* Slide(bool enableLimit, float lower, float upper, bool enableMotor = false, float speed = 0.0f,
                            float maxForce = 0.0f)
    {
        b2PrismaticJointDef def;
        def.bodyA = ground;
        def.bodyB = box;
        // The axis is given with length 2 on purpose: the first test expects it back as (1, 0),
        // and an axis left unscaled would distort translations and speeds.
        def.localAxisA.Set(2.0f, 0.0f);
        def.enableLimit = enableLimit;
        def.lowerTranslation = lower;
        def.upperTranslation = upper;
        def.enableMotor = enableMotor;
        def.motorSpeed = speed;
        def.maxMotorForce = maxForce;
        return static_cast<b2PrismaticJoint*>(world.CreateJoint(def));
    }

    b2World world{b2Vec2(0.0f, 0.0f)};
    b2Body* ground;
    b2Body* box;
    // Solver input for the tests that call the joint directly; entry 0 is the ground and entry 1
    // the box, in the order passed to LayOut.
    JointSolverArrays arrays;
};
} // namespace

using b2PrismaticJointTest = PrismaticFixture;

TEST_F(b2PrismaticJointTest, TheAxisIsStoredAsAUnitVectorAndTheMotorDrivesAlongIt)
{
    b2PrismaticJoint* joint = Slide(false, 0, 0, true, 2.0f, 1000.0f);
    EXPECT_EQ(joint->GetLocalAxisA(), b2Vec2(1, 0));
    // Sideways speed and spin are both forbidden by the joint, so the steps must remove them while
    // the motor brings the box to speed.
    box->SetLinearVelocity(b2Vec2(0.0f, 3.0f));
    box->SetAngularVelocity(2.0f);
    for (int i = 0; i < 30; ++i)
        world.Step(kStep, 8, 3);
    EXPECT_NEAR(joint->GetJointSpeed(), 2.0f, 1e-3f);
    // Thirty steps of 1/60 s at speed 2 cover 2 x 0.5 = 1.
    EXPECT_NEAR(joint->GetJointTranslation(), 1.0f, 0.02f);
    EXPECT_NEAR(box->GetPosition().y, 0.0f, b2_linearSlop);
    EXPECT_NEAR(box->GetAngle(), 0.0f, b2_angularSlop);
    // With no gravity and nothing to rub against, holding a speed already reached takes no force.
    EXPECT_NEAR(joint->GetMotorForce(1.0f / kStep), 0.0f, 1e-3f);
}

TEST_F(b2PrismaticJointTest, LimitsCloserThanTwiceTheSlopLockTheTranslationAndStopTheMotor)
{
    b2PrismaticJoint* joint = Slide(true, 0.0f, 0.009f, true, 5.0f, 1000.0f);
    // Puts the box far outside the narrow range, so that the position step has an error larger
    // than one correction.
    box->SetTransform(b2Vec2(0.5f, 0.0f), 0.0f);
    arrays.LayOut(ground, box, kStep);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    EXPECT_EQ(joint->GetLimitState(), e_equalLimits);
    b2WorldTestAccess::SolveVelocityConstraints(joint, arrays.data);
    // The motor asks for speed 5, but with equal limits it is skipped, so its impulse is exactly
    // zero and needs no tolerance.
    EXPECT_EQ(joint->GetMotorImpulse(), 0.0f);
    // The position step pulls the translation to 0, at most the maximum correction at a time.
    EXPECT_FALSE(b2WorldTestAccess::SolvePositionConstraints(joint, arrays.data));
    EXPECT_NEAR(arrays.positions[1].c.x, 0.5f - b2_maxLinearCorrection, 1e-4f);
    for (int i = 0; i < 20; ++i)
        world.Step(kStep, 8, 3);
    EXPECT_NEAR(joint->GetJointTranslation(), 0.0f, b2_linearSlop);
}

TEST_F(b2PrismaticJointTest, WithoutRotationalInertiaTheBlockSolvesStayDefined)
{
    // The ground has no inverse inertia either, so the angular row of the joint's matrix sums to
    // zero and could not be inverted as it stands.
    box->SetFixedRotation(true);
    b2PrismaticJoint* joint = Slide(true, -1.0f, 1.0f);
    // Unchecked, speed 3 would carry the box 3 x 40/60 = 2 along the axis, past the limit at 1, so
    // both the free and the limited solve are run.
    box->SetLinearVelocity(b2Vec2(3.0f, 2.0f));
    for (int i = 0; i < 40; ++i)
    {
        world.Step(kStep, 8, 3);
        // Stops at the first bad step and prints its number, since one non-finite impulse would
        // spread to all later steps.
        ASSERT_TRUE(std::isfinite(joint->GetImpulse().x) && std::isfinite(joint->GetImpulse().y) &&
                    std::isfinite(joint->GetImpulse().z))
            << i;
    }
    EXPECT_NEAR(box->GetPosition().y, 0.0f, b2_linearSlop);
    EXPECT_NEAR(box->GetPosition().x, 1.0f, 2.0f * b2_linearSlop);
}

TEST_F(b2PrismaticJointTest, TheLowerLimitOnlyPushesAndTheUpperOnlyPulls)
{
    b2PrismaticJoint* joint = Slide(true, -0.5f, 0.5f);
    // Each limit is met twice, once moving into it and once moving away.
    struct Case
    {
        float x, vx;
        b2LimitState state;
    } cases[] = {{-0.5f, -4.0f, e_atLowerLimit}, {-0.5f, 4.0f, e_atLowerLimit},
                 {0.5f, 4.0f, e_atUpperLimit},   {0.5f, -4.0f, e_atUpperLimit}};
    for (const Case& c : cases)
    {
        box->SetTransform(b2Vec2(c.x, 0.0f), 0.0f);
        box->SetLinearVelocity(b2Vec2(c.vx, 0.0f));
        // Laid out again for each case, because the previous case's solve has changed the
        // velocities in the arrays.
        arrays.LayOut(ground, box, kStep, false);
        b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
        ASSERT_EQ(joint->GetLimitState(), c.state);
        // The sign is checked after each iteration, as the accumulated impulse must keep to its
        // side throughout and not just at the end.
        for (int i = 0; i < 8; ++i)
        {
            b2WorldTestAccess::SolveVelocityConstraints(joint, arrays.data);
            if (c.state == e_atLowerLimit)
                EXPECT_GE(joint->GetImpulse().z, 0.0f) << c.vx;
            else
                EXPECT_LE(joint->GetImpulse().z, 0.0f) << c.vx;
        }
        // Into the limit the speed along the axis is stopped; away from it, kept.
        const bool into = (c.state == e_atLowerLimit) == (c.vx < 0.0f);
        EXPECT_NEAR(arrays.velocities[1].v.x, into ? 0.0f : c.vx, 1e-4f) << c.x << " " << c.vx;
    }
}

TEST_F(b2PrismaticJointTest, SetLimitsWithUnchangedValuesWakesNothingAndKeepsTheLimitImpulse)
{
    b2PrismaticJoint* joint = Slide(true, -0.5f, 0.5f);
    box->SetTransform(b2Vec2(-0.5f, 0.0f), 0.0f);
    box->SetLinearVelocity(b2Vec2(-4.0f, 0.0f));
    arrays.LayOut(ground, box, kStep, false);
    b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
    b2WorldTestAccess::SolveVelocityConstraints(joint, arrays.data);
    const float limitImpulse = joint->GetImpulse().z;
    // Without a non-zero impulse here, the checks below for keeping and clearing it would prove
    // nothing.
    ASSERT_GT(limitImpulse, 0.0f);
    // The box is put to sleep so that a wake caused by a setter shows.
    box->SetAwake(false);
    joint->SetLimits(-0.5f, 0.5f);
    joint->EnableLimit(true);
    EXPECT_FALSE(box->IsAwake());
    EXPECT_EQ(joint->GetImpulse().z, limitImpulse);
    // One changed bound is enough to wake the box and drop the impulse, which belonged to the old
    // limit.
    joint->SetLimits(-0.25f, 0.5f);
    EXPECT_TRUE(box->IsAwake());
    EXPECT_EQ(joint->GetImpulse().z, 0.0f);
}
