/*
 * Checks the hinge's limit, motor and pin, partly one solver phase at a time and partly through
 * whole world steps. The single-phase tests fill the solver arrays with LayOut and then call the
 * constraint methods through b2WorldTestAccess, so an impulse or a velocity can be read before
 * anything else changes it. The stepping tests look at the bodies and the joint after several
 * steps have run. The test of the setters does neither: it puts the wheel to sleep and watches
 * which calls wake it. The fixture's world has no gravity, so motion comes from the velocities and
 * motors a test sets.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2RevoluteJoint.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A dynamic unit box hinged at its centre to a static body at the origin.
struct HingeFixture : ::testing::Test
{
    HingeFixture()
    {
        ground = MakeBody(world, b2_staticBody, 0, 0);
        wheel = MakeBody(world, b2_dynamicBody, 0, 0);
        AddBox(wheel, 0.5f, 0.5f);
    }

    // Takes the definition by value, so filling in the two bodies leaves the caller's copy alone.
    // The anchors are not touched here; the tests set only limit and motor fields.
    b2RevoluteJoint* Hinge(b2RevoluteJointDef def)
    {
        def.bodyA = ground;
        def.bodyB = wheel;
        return static_cast<b2RevoluteJoint*>(world.CreateJoint(def));
    }

    // The island arrays of the two bodies: ground at index 0, the wheel at index 1, at rest.
    void LayOut(float wheelAngle)
    {
        // The indices must match the slots filled below, because the joint finds its bodies'
        // entries in the arrays through them.
        b2WorldTestAccess::SetIslandIndex(ground, 0);
        b2WorldTestAccess::SetIslandIndex(wheel, 1);
        for (int i = 0; i < 2; ++i)
        {
            positions[i] = b2Position();
            velocities[i] = b2Velocity();
        }
        // Only the array entry is turned. The body's own transform keeps its angle, so methods
        // that read the body do not see this value.
        positions[1].a = wheelAngle;
        data.step.dt = kStep;
        data.step.inv_dt = 1.0f / kStep;
        // A ratio of 1 with warm starting on carries a planted impulse over unscaled. A test that
        // wants another ratio has to set it after this call.
        data.step.dtRatio = 1.0f;
        data.step.warmStarting = true;
        data.positions = positions;
        data.velocities = velocities;
    }

    b2Position positions[2];
    b2Velocity velocities[2];
    b2SolverData data;
    b2World world{b2Vec2(0.0f, 0.0f)};
    b2Body* ground;
    b2Body* wheel;
};
} // namespace

using b2RevoluteJointTest = HingeFixture;

TEST_F(b2RevoluteJointTest, LimitStateFollowsTheAngleAndTheLimitSpread)
{
    // Four degrees are about 0.0698 rad, so a spread of 0.069 counts as equal and 0.07 as a range.
    // The second row shows that the spread is judged before the angle: 1.0 lies far above both
    // limits, yet the state is equal limits. The fifth row sits exactly on the upper limit, which
    // already counts as reached.
    struct Case
    {
        float lower, upper, angle;
        b2LimitState state;
    } cases[] = {
        {0.0f, 0.069f, 0.0f, e_equalLimits},  // closer than 4 degrees
        {0.0f, 0.0f, 1.0f, e_equalLimits},
        {0.0f, 0.07f, 0.0f, e_atLowerLimit},  // 4 degrees apart is a range
        {-0.5f, 0.5f, -0.6f, e_atLowerLimit},
        {-0.5f, 0.5f, 0.5f, e_atUpperLimit},
        {-0.5f, 0.5f, 0.1f, e_inactiveLimit},
    };
    for (const Case& c : cases)
    {
        b2RevoluteJointDef def;
        def.enableLimit = true;
        def.lowerAngle = c.lower;
        def.upperAngle = c.upper;
        b2RevoluteJoint* joint = Hinge(def);
        LayOut(c.angle);
        b2WorldTestAccess::InitVelocityConstraints(joint, data);
        EXPECT_EQ(joint->GetLimitState(), c.state) << c.lower << ".." << c.upper << " at " << c.angle;
        // The next row hinges the same two bodies again. Removing this joint keeps one hinge on
        // the pair and lets each row start from a new joint's state.
        world.DestroyJoint(joint);
    }
}

TEST_F(b2RevoluteJointTest, EqualLimitsLockTheAngleInAStep)
{
    b2RevoluteJointDef def;
    def.enableLimit = true;
    def.lowerAngle = 0.0f;
    // A spread of 0.01 rad is well under 4 degrees, so the pair acts as a lock rather than as a
    // narrow range.
    def.upperAngle = 0.01f;
    b2RevoluteJoint* joint = Hinge(def);
    wheel->SetAngularVelocity(5.0f);
    for (int i = 0; i < 30; ++i)
        world.Step(kStep, 8, 3);
    EXPECT_EQ(joint->GetLimitState(), e_equalLimits);
    EXPECT_NEAR(joint->GetJointAngle(), 0.0f, b2_angularSlop);
    EXPECT_NEAR(wheel->GetAngularVelocity(), 0.0f, 1e-3f);
}

TEST_F(b2RevoluteJointTest, ZeroInertiaOnBothBodiesLeavesMotorAndLimitIdle)
{
    // Fixed rotation takes away the wheel's inverse inertia and the static ground has none either,
    // so there is no angular mass for the motor or the limit to work on.
    wheel->SetFixedRotation(true);
    b2RevoluteJointDef def;
    def.enableMotor = true;
    def.motorSpeed = 3.0f;
    def.maxMotorTorque = 1000.0f;
    def.enableLimit = true;
    // The wheel rests at angle 0, below this limit. With rotational inertia the state would be at
    // the lower limit; here it has to stay inactive.
    def.lowerAngle = 0.5f;
    def.upperAngle = 1.0f;
    b2RevoluteJoint* joint = Hinge(def);
    wheel->SetLinearVelocity(b2Vec2(1.0f, 0.0f));
    for (int i = 0; i < 5; ++i)
        world.Step(kStep, 8, 3);
    EXPECT_EQ(joint->GetMotorImpulse(), 0.0f);
    EXPECT_EQ(joint->GetLimitState(), e_inactiveLimit);
    // Exact comparison is intended: no angular impulse may be applied at all, not just a small
    // one.
    EXPECT_EQ(wheel->GetAngle(), 0.0f);
    EXPECT_EQ(wheel->GetAngularVelocity(), 0.0f);
    // The point constraint alone still holds the wheel on its pin.
    EXPECT_LT((joint->GetAnchorA() - joint->GetAnchorB()).Length(), b2_linearSlop);
}

TEST_F(b2RevoluteJointTest, EnteringTheLowerLimitClearsItsImpulseOnceAndStayingWarmStartsIt)
{
    b2RevoluteJointDef def;
    def.enableLimit = true;
    def.lowerAngle = -0.5f;
    def.upperAngle = 0.5f;
    b2RevoluteJoint* joint = Hinge(def);
    // Needed to predict the warm start: an angular impulse L changes the wheel's speed by invI
    // times L.
    const float invI = wheel->GetInvInertia();

    LayOut(-0.6f);
    // Planted while the joint has not yet been at its lower limit. Entering that state must drop
    // the 2.0, so the warm start leaves the wheel's speed at 0.
    b2WorldTestAccess::SetLimitImpulse(joint, 2.0f);
    b2WorldTestAccess::InitVelocityConstraints(joint, data);
    EXPECT_EQ(joint->GetLimitState(), e_atLowerLimit);
    EXPECT_EQ(joint->GetImpulse().z, 0.0f);
    EXPECT_EQ(velocities[1].w, 0.0f);

    LayOut(-0.6f);
    // Set after LayOut, which puts the ratio back to 1. The state is unchanged this time, so the
    // impulse survives and is scaled: 2.0 x 0.5 = 1.0.
    data.step.dtRatio = 0.5f;
    b2WorldTestAccess::SetLimitImpulse(joint, 2.0f);
    b2WorldTestAccess::InitVelocityConstraints(joint, data);
    EXPECT_EQ(joint->GetLimitState(), e_atLowerLimit);
    EXPECT_FLOAT_EQ(joint->GetImpulse().z, 1.0f);
    EXPECT_FLOAT_EQ(velocities[1].w, invI * 1.0f);

    // Back inside the range the limit lets go of its impulse.
    LayOut(0.0f);
    b2WorldTestAccess::InitVelocityConstraints(joint, data);
    EXPECT_EQ(joint->GetLimitState(), e_inactiveLimit);
    EXPECT_EQ(joint->GetImpulse().z, 0.0f);
}

TEST_F(b2RevoluteJointTest, LowerLimitReleasesWhenItWouldPull)
{
    b2RevoluteJointDef def;
    def.enableLimit = true;
    def.lowerAngle = -0.5f;
    def.upperAngle = 0.5f;
    b2RevoluteJoint* joint = Hinge(def);
    // Exactly on the limit, which is enough to activate it.
    LayOut(-0.5f);
    b2WorldTestAccess::InitVelocityConstraints(joint, data);
    ASSERT_EQ(joint->GetLimitState(), e_atLowerLimit);
    // Turning away from the limit: it must not hold the wheel back.
    velocities[1].w = 2.0f;
    // Stopping a speed of +2 would take a negative impulse. The lower limit may only push the
    // angle up, so its accumulated impulse stays at 0 and the speed is untouched.
    b2WorldTestAccess::SolveVelocityConstraints(joint, data);
    EXPECT_EQ(joint->GetImpulse().z, 0.0f);
    EXPECT_FLOAT_EQ(velocities[1].w, 2.0f);
    // Turning into it: stopped, with a positive limit impulse.
    velocities[1].w = -2.0f;
    // No new initialisation is needed between the two solves, since the masses and the limit state
    // cached above still hold. Only the velocity entry has changed.
    b2WorldTestAccess::SolveVelocityConstraints(joint, data);
    EXPECT_GT(joint->GetImpulse().z, 0.0f);
    EXPECT_NEAR(velocities[1].w, 0.0f, 1e-5f);
}

TEST_F(b2RevoluteJointTest, MotorDrivesAtItsSpeedWithinItsTorque)
{
    b2RevoluteJointDef def;
    def.enableMotor = true;
    def.motorSpeed = b2_pi;
    def.maxMotorTorque = 1000.0f;
    b2RevoluteJoint* joint = Hinge(def);
    for (int i = 0; i < 10; ++i)
        world.Step(kStep, 8, 3);
    EXPECT_NEAR(joint->GetJointSpeed(), b2_pi, 1e-4f);
    // Ten steps at pi rad/s. The tolerance covers the rounding that adds up over the steps.
    EXPECT_NEAR(joint->GetJointAngle(), 10.0f * kStep * b2_pi, 0.02f);

    // A weak motor cannot reverse the wheel in one step: its impulse is clamped to dt x torque.
    joint->SetMaxMotorTorque(0.01f);
    joint->SetMotorSpeed(-b2_pi);
    world.Step(kStep, 8, 3);
    // The clamp applies to the accumulated impulse, so all 8 velocity iterations together give
    // -0.01 x kStep. Dividing by the step time returns the torque limit itself.
    EXPECT_FLOAT_EQ(joint->GetMotorImpulse(), -0.01f * kStep);
    EXPECT_FLOAT_EQ(joint->GetMotorTorque(1.0f / kStep), -0.01f);
    // The wheel was turning at about 3.14, so the weak motor may take off less than about 0.14 in
    // this step.
    EXPECT_GT(joint->GetJointSpeed(), 3.0f);
}

TEST_F(b2RevoluteJointTest, LimitSettersWithUnchangedValuesWakeNothing)
{
    b2RevoluteJointDef def;
    def.enableLimit = true;
    def.lowerAngle = -0.5f;
    def.upperAngle = 0.5f;
    b2RevoluteJoint* joint = Hinge(def);
    wheel->SetAwake(false);
    // A marker: a setter that really changes the limit clears this impulse, while one that returns
    // early leaves the 3.0 in place.
    b2WorldTestAccess::SetLimitImpulse(joint, 3.0f);

    joint->SetLimits(-0.5f, 0.5f);
    joint->EnableLimit(true);
    EXPECT_FALSE(wheel->IsAwake());
    EXPECT_EQ(joint->GetImpulse().z, 3.0f);

    // Changing one of the two values is enough to wake the wheel and clear the impulse.
    joint->SetLimits(-0.5f, 0.25f);
    EXPECT_TRUE(wheel->IsAwake());
    EXPECT_EQ(joint->GetImpulse().z, 0.0f);
    // Waking the joint's bodies leaves the static one asleep.
    EXPECT_FALSE(ground->IsAwake());

    wheel->SetAwake(false);
    b2WorldTestAccess::SetLimitImpulse(joint, 3.0f);
    joint->EnableLimit(false);
    EXPECT_TRUE(wheel->IsAwake());
    EXPECT_EQ(joint->GetImpulse().z, 0.0f);

    // The motor setters wake even with the value they already have.
    wheel->SetAwake(false);
    joint->EnableMotor(false);
    EXPECT_TRUE(wheel->IsAwake());
}

// A plain TEST with its own world, because the chain needs gravity. Its suite name differs from
// the fixture's, as googletest does not allow TEST and TEST_F in one suite.
TEST(b2RevoluteJoint, HangingChainKeepsItsLinksPinned)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = MakeBody(world, b2_staticBody, 0, 0);
    b2Body* previous = ground;
    std::vector<b2Joint*> joints;
    for (int i = 0; i < 20; ++i)
    {
        // Link i is centred at i + 0.5 and reaches from i to i + 1, so its left end meets the
        // previous link's right end at x = i. The first link hangs from the ground at the origin.
        b2Body* link = MakeBody(world, b2_dynamicBody, 0.5f + static_cast<float>(i), 0);
        AddBox(link, 0.5f, 0.125f, 20.0f);
        b2RevoluteJointDef def;
        def.bodyA = previous;
        def.bodyB = link;
        const b2Vec2 anchor(static_cast<float>(i), 0);
        // The anchor is one world point expressed in each body's frame, so the joints start with
        // no separation.
        def.localAnchorA = b2MulT(previous->GetTransform(), anchor);
        def.localAnchorB = b2MulT(link->GetTransform(), anchor);
        joints.push_back(world.CreateJoint(def));
        previous = link;
    }
    for (int i = 0; i < 300; ++i)
        world.Step(kStep, 8, 3);
    for (b2Joint* joint : joints)
        EXPECT_LT((joint->GetAnchorA() - joint->GetAnchorB()).Length(), 0.05f);
    // Swung down under the pin, its length kept.
    EXPECT_LT(previous->GetPosition().y, 0.0f);
    // After the loop this is the last link, which started 19.5 from the origin. A taut chain
    // cannot put it farther away, so 19.6 allows 0.1 of stretch over all joints together.
    EXPECT_LT(previous->GetPosition().Length(), 19.6f);
}
