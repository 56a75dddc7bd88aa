#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2DistanceJoint.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A dynamic unit box at (2, 0) tied from its centre to the static ground body's origin, no
// gravity; the solver calls are driven by hand over arrays laid out from the bodies.
struct DistanceFixture : ::testing::Test
{
    DistanceFixture()
    {
        ground = MakeBody(world, b2_staticBody, 0, 0);
        box = MakeBody(world, b2_dynamicBody, 2, 0);
        AddBox(box, 0.5f, 0.5f);
    }

    b2DistanceJoint* Distance(float length, float frequencyHz = 0.0f, float dampingRatio = 0.0f)
    {
        b2DistanceJointDef def;
        def.bodyA = ground;
        def.bodyB = box;
        def.localAnchorA.Set(0, 0);
        def.localAnchorB.Set(0, 0);
        def.length = length;
        def.frequencyHz = frequencyHz;
        def.dampingRatio = dampingRatio;
        return static_cast<b2DistanceJoint*>(world.CreateJoint(def));
    }
    b2RopeJoint* Rope(float maxLength)
    {
        b2RopeJointDef def;
        def.bodyA = ground;
        def.bodyB = box;
        def.localAnchorA.Set(0, 0);
        def.localAnchorB.Set(0, 0);
        def.maxLength = maxLength;
        return static_cast<b2RopeJoint*>(world.CreateJoint(def));
    }
    // Lays the arrays out from the box at a position and velocity, and runs the velocity steps.
    void SolveVelocities(b2Joint* joint, const b2Vec2& position, const b2Vec2& velocity, int iterations = 1,
                         bool warmStarting = true)
    {
        box->SetTransform(position, 0.0f);
        box->SetLinearVelocity(velocity);
        arrays.LayOut(ground, box, kStep, warmStarting);
        b2WorldTestAccess::InitVelocityConstraints(joint, arrays.data);
        for (int i = 0; i < iterations; ++i)
            b2WorldTestAccess::SolveVelocityConstraints(joint, arrays.data);
    }

    b2World world{b2Vec2(0.0f, 0.0f)};
    b2Body* ground;
    b2Body* box;
    JointSolverArrays arrays;
};
} // namespace

using b2DistanceJointTest = DistanceFixture;

TEST_F(b2DistanceJointTest, CoincidentAnchorsGiveNoDirectionAndNoImpulse)
{
    b2DistanceJoint* distance = Distance(1.0f);
    // Build up an impulse first, so a warm start would have something to apply.
    SolveVelocities(distance, b2Vec2(2, 0), b2Vec2(3, 0), 4);
    ASSERT_LT(distance->GetImpulse(), 0.0f);
    // Anchors 0.004 apart: not above the slop.
    SolveVelocities(distance, b2Vec2(0.004f, 0), b2Vec2(3, 1), 4);
    EXPECT_EQ(distance->GetDirection(), b2Vec2(0, 0));
    EXPECT_EQ(arrays.velocities[1].v, b2Vec2(3, 1));
    EXPECT_EQ(distance->GetReactionForce(1.0f / kStep), b2Vec2(0, 0));
    EXPECT_EQ(distance->GetReactionTorque(1.0f / kStep), 0.0f);
    world.DestroyJoint(distance);

    b2RopeJoint* rope = Rope(1.0f);
    SolveVelocities(rope, b2Vec2(2, 0), b2Vec2(3, 0), 4);
    ASSERT_LT(rope->GetImpulse(), 0.0f);
    // The rope also drops its impulse and skips the warm start.
    SolveVelocities(rope, b2Vec2(0.004f, 0), b2Vec2(3, 1), 0);
    EXPECT_EQ(rope->GetImpulse(), 0.0f);
    EXPECT_EQ(arrays.velocities[1].v, b2Vec2(3, 1));
    b2WorldTestAccess::SolveVelocityConstraints(rope, arrays.data);
    EXPECT_EQ(arrays.velocities[1].v, b2Vec2(3, 1));
    EXPECT_EQ(rope->GetReactionTorque(1.0f / kStep), 0.0f);
}

TEST_F(b2DistanceJointTest, ASpringNeverCorrectsPositions)
{
    b2DistanceJoint* spring = Distance(1.0f, 2.0f, 0.5f);
    SolveVelocities(spring, b2Vec2(5, 0), b2Vec2(0, 0));
    EXPECT_GT(spring->GetGamma(), 0.0f);
    EXPECT_NE(spring->GetBias(), 0.0f);
    EXPECT_TRUE(b2WorldTestAccess::SolvePositionConstraints(spring, arrays.data));
    EXPECT_EQ(arrays.positions[1].c, b2Vec2(5, 0));

    // Stepped, it pulls the box back and overshoots as a spring does.
    box->SetLinearVelocity(b2Vec2(0, 0));
    float nearest = 5.0f;
    for (int i = 0; i < 60; ++i)
    {
        world.Step(kStep, 8, 3);
        nearest = b2Min(nearest, box->GetPosition().x);
    }
    EXPECT_LT(nearest, 1.0f);
}

TEST_F(b2DistanceJointTest, ARigidJointStretchedFarCorrectsAtMostTheMaximumPerIteration)
{
    b2DistanceJoint* rigid = Distance(1.0f);
    for (float stretched : {5.0f, 1.1f})
    {
        SolveVelocities(rigid, b2Vec2(stretched, 0), b2Vec2(0, 0));
        const bool settled = b2WorldTestAccess::SolvePositionConstraints(rigid, arrays.data);
        const float moved = stretched - arrays.positions[1].c.x;
        EXPECT_FALSE(settled) << stretched;
        EXPECT_NEAR(moved, b2Min(b2_maxLinearCorrection, stretched - 1.0f), 1e-5f) << stretched;
    }
    // Within the slop it reports itself settled.
    SolveVelocities(rigid, b2Vec2(1.004f, 0), b2Vec2(0, 0));
    EXPECT_TRUE(b2WorldTestAccess::SolvePositionConstraints(rigid, arrays.data));
}

TEST_F(b2DistanceJointTest, ARopeNeverPushesAndCatchesSlackAboutToBeTaken)
{
    b2RopeJoint* rope = Rope(2.0f);
    struct Case
    {
        float x, vx;
        bool pulls;
    } cases[] = {
        {2.0f, -5.0f, false}, // taut, moving in: never pushed
        {1.0f, 5.0f, false},  // slack, not taken up within the step
        {1.95f, 6.0f, true},  // slack of 0.05 taken up by 0.1 this step: caught
        {2.0f, 3.0f, true},   // taut, moving out
    };
    for (const Case& c : cases)
    {
        SolveVelocities(rope, b2Vec2(c.x, 0), b2Vec2(c.vx, 0), 8, false);
        EXPECT_LE(rope->GetImpulse(), 0.0f) << c.x << " " << c.vx;
        if (c.pulls)
            EXPECT_LT(arrays.velocities[1].v.x, c.vx) << c.x << " " << c.vx;
        else
            EXPECT_EQ(arrays.velocities[1].v.x, c.vx) << c.x << " " << c.vx;
    }
    // Caught slack ends the step no further out than the rope allows.
    SolveVelocities(rope, b2Vec2(1.95f, 0), b2Vec2(6.0f, 0), 8, false);
    EXPECT_NEAR(1.95f + kStep * arrays.velocities[1].v.x, 2.0f, 1e-4f);
    // A stretched rope is pulled in by the position step, a slack one left alone.
    SolveVelocities(rope, b2Vec2(3.0f, 0), b2Vec2(0, 0));
    EXPECT_FALSE(b2WorldTestAccess::SolvePositionConstraints(rope, arrays.data));
    EXPECT_NEAR(arrays.positions[1].c.x, 3.0f - b2_maxLinearCorrection, 1e-5f);
    SolveVelocities(rope, b2Vec2(1.0f, 0), b2Vec2(0, 0));
    EXPECT_TRUE(b2WorldTestAccess::SolvePositionConstraints(rope, arrays.data));
    EXPECT_EQ(arrays.positions[1].c, b2Vec2(1.0f, 0));
}

TEST_F(b2DistanceJointTest, AHangingBoxReportsItsWeightAsTheReactionAndNoTorque)
{
    world.SetGravity(b2Vec2(0, -10));
    box->SetTransform(b2Vec2(0, -2), 0.0f);
    b2DistanceJoint* rigid = Distance(2.0f);
    for (int i = 0; i < 60; ++i)
        world.Step(kStep, 8, 3);
    const b2Vec2 force = rigid->GetReactionForce(1.0f / kStep);
    EXPECT_NEAR(force.y, box->GetMass() * 10.0f, 0.02f * box->GetMass() * 10.0f);
    EXPECT_EQ(rigid->GetReactionTorque(1.0f / kStep), 0.0f);
    EXPECT_NEAR((box->GetPosition() - ground->GetPosition()).Length(), 2.0f, b2_linearSlop);
}
