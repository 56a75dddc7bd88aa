/*
 * Checks the pulley joint and the gear joint through the constraint each one keeps: a weighted sum
 * of two rope lengths, or of two joint coordinates, that must not drift. Pulley tests build their
 * own small world and hang two bodies with Hang, while gear tests share GearScene, where two
 * wheels and a rack already have the joints that a gear couples. Most tests step the world and
 * measure the bodies; one calls the solver steps directly to see a single iteration. The rest
 * cover origin shifts, the order of destruction and the text printed by Dump.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2GearJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2PulleyJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2RevoluteJoint.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Two bodies hung from ground anchors at y = 5 above x = -2 and x = 2.
b2PulleyJoint* Hang(b2World& world, b2Body* a, b2Body* b, float ratio)
{
    b2PulleyJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.groundAnchorA.Set(-2.0f, 5.0f);
    def.groundAnchorB.Set(2.0f, 5.0f);
    // Lengths are measured from where the bodies are now, so the joint starts with no error; a
    // body at (-2, 2) gets length 3.
    def.lengthA = (a->GetPosition() - def.groundAnchorA).Length();
    def.lengthB = (b->GetPosition() - def.groundAnchorB).Length();
    def.ratio = ratio;
    return static_cast<b2PulleyJoint*>(world.CreateJoint(def));
}

// Two wheels hinged to the ground at x = -1 and x = 1, and a rack sliding along x above them.
struct GearScene
{
    // Bodies come first, since the joints below take pointers to them.
    GearScene()
    {
        ground = MakeBody(world, b2_staticBody, 0, 0);
        wheel1 = MakeBody(world, b2_dynamicBody, -1, 0);
        wheel2 = MakeBody(world, b2_dynamicBody, 1, 0);
        rack = MakeBody(world, b2_dynamicBody, 0, 2);
        AddCircle(wheel1, 0.5f);
        AddCircle(wheel2, 0.5f);
        AddBox(rack, 1.0f, 0.1f);
        hinge1 = Hinge(wheel1);
        hinge2 = Hinge(wheel2);
        b2PrismaticJointDef slide;
        slide.bodyA = ground;
        slide.bodyB = rack;
        // The anchor on the ground coincides with the rack's centre, so the slider's translation
        // starts at 0.
        slide.localAnchorA.Set(0.0f, 2.0f);
        slider = static_cast<b2PrismaticJoint*>(world.CreateJoint(slide));
    }

    // Pins a wheel at its centre. The ground body sits unrotated at the origin, so the wheel's
    // world position serves directly as the anchor in the ground's frame.
    b2RevoluteJoint* Hinge(b2Body* wheel)
    {
        b2RevoluteJointDef def;
        def.bodyA = ground;
        def.bodyB = wheel;
        def.localAnchorA = wheel->GetPosition();
        return static_cast<b2RevoluteJoint*>(world.CreateJoint(def));
    }

    // Couples two joints that already exist in the world, so that the first joint's coordinate
    // plus ratio times the second's stays constant. A coordinate is an angle for a hinge and a
    // translation for the slider.
    b2GearJoint* Gear(b2Joint* joint1, b2Joint* joint2, float ratio)
    {
        b2GearJointDef def;
        // The definition's bodies are replaced by the coupled joints' bodies B.
        def.bodyA = ground;
        def.bodyB = ground;
        def.joint1 = joint1;
        def.joint2 = joint2;
        def.ratio = ratio;
        return static_cast<b2GearJoint*>(world.CreateJoint(def));
    }

    void StepFor(int steps)
    {
        for (int i = 0; i < steps; ++i)
            world.Step(kStep, 8, 3);
    }

    b2World world{b2Vec2(0.0f, 0.0f)};
    // The world owns the bodies and joints below. Once a test destroys one, the pointer kept here
    // is stale and must not be used again.
    b2Body* ground;
    b2Body* wheel1;
    b2Body* wheel2;
    b2Body* rack;
    b2RevoluteJoint* hinge1;
    b2RevoluteJoint* hinge2;
    b2PrismaticJoint* slider;
};
} // namespace

// Gives the gear tests direct access to the scene's members; the destruction test builds its own
// GearScene objects instead.
struct b2GearJointTest : ::testing::Test, GearScene
{
};

TEST(b2PulleyJointTest, KeepsLengthAPlusRatioTimesLengthB)
{
    for (float ratio : {1.0f, 2.0f})
    {
        b2World world(b2Vec2(0.0f, -9.81f));
        b2Body* a = MakeBody(world, b2_dynamicBody, -2, 2);
        b2Body* b = MakeBody(world, b2_dynamicBody, 2, 1);
        // The boxes have the same size, so the last argument alone makes A the heavier one. A also
        // wins at ratio 2, where the rope pulls B twice as hard as A.
        AddBox(a, 0.5f, 0.5f, 2.0f);
        AddBox(b, 0.5f, 0.5f, 1.0f);
        b2PulleyJoint* pulley = Hang(world, a, b, ratio);
        ASSERT_NE(pulley, nullptr);
        // The starting lengths are 3 and 4, so this is 7 for ratio 1 and 3 + 2 x 4 = 11 for ratio
        // 2.
        const float constant = pulley->GetLengthA() + ratio * pulley->GetLengthB();
        for (int i = 0; i < 60; ++i)
            world.Step(kStep, 8, 3);
        // Measured from the bodies, because GetLengthA and GetLengthB return the lengths given at
        // construction and don't follow the motion.
        const float lengthA = (a->GetPosition() - pulley->GetGroundAnchorA()).Length();
        const float lengthB = (b->GetPosition() - pulley->GetGroundAnchorB()).Length();
        EXPECT_NEAR(lengthA + ratio * lengthB, constant, 0.02f) << ratio;
        // The heavier side went down, pulling the other up.
        EXPECT_LT(a->GetPosition().y, 2.0f) << ratio;
        EXPECT_GT(b->GetPosition().y, 1.0f) << ratio;
        EXPECT_GT(pulley->GetReactionForce(60.0f).Length(), 0.0f) << ratio;
        EXPECT_EQ(pulley->GetReactionTorque(60.0f), 0.0f);
    }
}

TEST(b2PulleyJointTest, ASideAtItsGroundAnchorPullsNothing)
{
    struct Case
    {
        float ay;      // body A's height under ground anchor A (y = 5)
        bool aPulled;  // whether the rope acts on A
    };
    // Distances to the anchor are 0.03, 0.04, 0.1 and 3; the first two fall under ten linear
    // slops, where a rope has no direction.
    const Case cases[] = {{4.97f, false}, {4.96f, false}, {4.9f, true}, {2.0f, true}};
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, -9.81f));
        b2Body* a = MakeBody(world, b2_dynamicBody, -2, c.ay);
        b2Body* b = MakeBody(world, b2_dynamicBody, 2, 2);
        AddBox(a, 0.1f, 0.1f);
        AddBox(b, 0.1f, 0.1f);
        // Both bodies move away from their anchors at speed 1, which the joint must resist.
        a->SetLinearVelocity(b2Vec2(0.0f, -1.0f));
        b->SetLinearVelocity(b2Vec2(0.0f, -1.0f));
        b2PulleyJoint* pulley = Hang(world, a, b, 1.0f);
        JointSolverArrays arrays;
        arrays.LayOut(a, b, kStep, false);
        // Only the joint's own steps run, so gravity adds nothing and any change from -1 is the
        // rope's work.
        b2WorldTestAccess::InitVelocityConstraints(pulley, arrays.data);
        b2WorldTestAccess::SolveVelocityConstraints(pulley, arrays.data);
        const b2Vec2 vA = arrays.velocities[0].v;
        // Without a direction the impulse on A is exactly zero, so its speed is compared for
        // equality rather than within a tolerance.
        if (c.aPulled)
            EXPECT_GT(vA.y, -1.0f) << c.ay;
        else
            EXPECT_EQ(vA.y, -1.0f) << c.ay;
        // Rope A hangs straight down and can't push sideways.
        EXPECT_EQ(vA.x, 0.0f) << c.ay;
        // Both falling lengthen both ropes: the constraint always acts on B.
        EXPECT_GT(arrays.velocities[1].v.y, -1.0f) << c.ay;
    }
}

TEST(b2PulleyJointTest, ShiftingTheOriginMovesBothGroundAnchors)
{
    b2World world(b2Vec2(0.0f, -9.81f));
    b2Body* a = MakeBody(world, b2_dynamicBody, -2, 2);
    b2Body* b = MakeBody(world, b2_dynamicBody, 2, 2);
    b2PulleyJoint* pulley = Hang(world, a, b, 1.0f);
    // Called on the joint alone: (-2, 5) becomes (-3, 3) and (2, 5) becomes (1, 3).
    pulley->ShiftOrigin(b2Vec2(1.0f, 2.0f));
    EXPECT_EQ(pulley->GetGroundAnchorA().x, -3.0f);
    EXPECT_EQ(pulley->GetGroundAnchorA().y, 3.0f);
    EXPECT_EQ(pulley->GetGroundAnchorB().x, 1.0f);
    EXPECT_EQ(pulley->GetGroundAnchorB().y, 3.0f);
}

TEST_F(b2GearJointTest, TwoHingesWithRatioTwoKeepAngle1PlusTwiceAngle2)
{
    b2GearJoint* gear = Gear(hinge1, hinge2, 2.0f);
    ASSERT_NE(gear, nullptr);
    // The gear acts on the moving body of each hinge, not on the ground passed in the definition.
    EXPECT_EQ(gear->GetBodyA(), wheel1);
    EXPECT_EQ(gear->GetBodyB(), wheel2);
    // Just one wheel is spun, so any turning of the other comes from the gear. For these equal
    // wheels a speed of 3 settles at 2.4 and -1.2, as 2.4 + 2 x -1.2 = 0.
    wheel1->SetAngularVelocity(3.0f);
    // The impulse is read after a single step, the one in which the gear first has to share out
    // the spin.
    StepFor(1);
    // A revolute first joint has JwA = 1: the reaction torque is inv_dt x impulse.
    ASSERT_NE(gear->GetImpulse(), 0.0f);
    EXPECT_FLOAT_EQ(gear->GetReactionTorque(60.0f), 60.0f * gear->GetImpulse());
    // Half the inverse time step must give half the torque for the same stored impulse.
    EXPECT_FLOAT_EQ(gear->GetReactionTorque(30.0f), 0.5f * gear->GetReactionTorque(60.0f));
    // Two revolute joints have no linear part.
    EXPECT_EQ(gear->GetReactionForce(60.0f).Length(), 0.0f);
    StepFor(59);
    const float angle1 = hinge1->GetJointAngle();
    const float angle2 = hinge2->GetJointAngle();
    // Guards against a pass with both wheels at rest, where the sum below would be zero anyway.
    EXPECT_GT(b2Abs(angle1), 0.5f);
    EXPECT_NEAR(angle1 + 2.0f * angle2, 0.0f, 1e-3f);
}

TEST_F(b2GearJointTest, ASliderAndAHingeKeepTranslationPlusRatioTimesAngle)
{
    b2GearJoint* gear = Gear(slider, hinge1, 2.0f);
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->GetBodyA(), rack);
    // The sum is taken before the rack moves and compared again after 60 steps in all.
    const float start = slider->GetJointTranslation() + 2.0f * hinge1->GetJointAngle();
    rack->SetLinearVelocity(b2Vec2(2.0f, 0.0f));
    // The first step sets the wheel turning: a prismatic first joint pushes along its axis.
    StepFor(1);
    const b2Vec2 force = gear->GetReactionForce(60.0f);
    EXPECT_GT(b2Abs(force.x), 0.0f);
    EXPECT_FLOAT_EQ(force.y, 0.0f);
    StepFor(59);
    // The wheel must really have been turned by the rack, or the sum would say nothing about the
    // coupling.
    EXPECT_GT(b2Abs(hinge1->GetJointAngle()), 0.2f);
    EXPECT_NEAR(slider->GetJointTranslation() + 2.0f * hinge1->GetJointAngle(), start, 2e-3f);
}

// Destroying a coupled joint, or a body under either, takes the gear first; the step after it
// never reads the gear (the address sanitizer catches a gear left behind).
TEST(b2GearJointDestroyTest, DestroyingACoupledJointOrItsBodiesDestroysTheGearFirst)
{
    enum What
    {
        kHinge1,
        kHinge2,
        kWheel1,
        kWheel2,
        kGround
    };
    struct Case
    {
        What what;
        int jointsLeft;
    };
    // The scene has four joints: two hinges, the slider and the gear. Losing a hinge or a wheel
    // removes that hinge and the gear, leaving 2. The ground holds both hinges and the slider, so
    // losing it leaves 0.
    const Case cases[] = {{kHinge1, 2}, {kHinge2, 2}, {kWheel1, 2}, {kWheel2, 2}, {kGround, 0}};
    for (const Case& c : cases)
    {
        // A fresh scene for each case, as the destruction leaves some of its pointers stale.
        GearScene scene;
        scene.Gear(scene.hinge1, scene.hinge2, 2.0f);
        ASSERT_EQ(scene.world.GetJointCount(), 4);
        switch (c.what)
        {
        case kHinge1: scene.world.DestroyJoint(scene.hinge1); break;
        case kHinge2: scene.world.DestroyJoint(scene.hinge2); break;
        case kWheel1: scene.world.DestroyBody(scene.wheel1); break;
        case kWheel2: scene.world.DestroyBody(scene.wheel2); break;
        case kGround: scene.world.DestroyBody(scene.ground); break;
        }
        EXPECT_EQ(scene.world.GetJointCount(), c.jointsLeft) << c.what;
        // The count alone could hide a gear that survived in place of another joint, so the types
        // left in the list are checked too.
        for (const b2Joint* joint = scene.world.GetJointList(); joint != nullptr; joint = joint->GetNext())
            EXPECT_NE(joint->GetType(), e_gearJoint) << c.what;
        // Steps the world after the destruction, so that a leftover reference to the gear would be
        // used.
        scene.StepFor(2);
    }
}

TEST(b2PulleyJointTest, DumpPrintsTheGroundAnchorsLengthsAndRatio)
{
    b2World world(b2Vec2(0.0f, -9.81f));
    b2Body* a = MakeBody(world, b2_dynamicBody, -2, 2);
    b2Body* b = MakeBody(world, b2_dynamicBody, 2, 1);
    b2PulleyJoint* pulley = Hang(world, a, b, 1.5f);
    // Dump prints these index fields. Different values for the two bodies and the joint show which
    // field each printed line comes from.
    b2WorldTestAccess::SetIslandIndex(a, 3);
    b2WorldTestAccess::SetIslandIndex(b, 5);
    b2WorldTestAccess::SetJointIndex(pulley, 1);
    testing::internal::CaptureStdout();
    pulley->Dump();
    // The comparison covers each character. The numbers used, such as 1.5, have exact binary
    // forms, so their printed digits are predictable.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  b2PulleyJointDef jd;\n"
              "  jd.bodyA = bodies[3];\n"
              "  jd.bodyB = bodies[5];\n"
              "  jd.collideConnected = bool(0);\n"
              "  jd.groundAnchorA.Set(-2.000000000000000e+00f, 5.000000000000000e+00f);\n"
              "  jd.groundAnchorB.Set(2.000000000000000e+00f, 5.000000000000000e+00f);\n"
              "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.lengthA = 3.000000000000000e+00f;\n"
              "  jd.lengthB = 4.000000000000000e+00f;\n"
              "  jd.ratio = 1.500000000000000e+00f;\n"
              "  joints[1] = m_world->CreateJoint(&jd);\n");
}

TEST_F(b2GearJointTest, DumpPrintsTheCoupledJointsByTheirIndexFields)
{
    b2GearJoint* gear = Gear(hinge1, hinge2, 2.0f);
    // The wheels get the body indices because the gear takes them over as its bodies A and B.
    b2WorldTestAccess::SetIslandIndex(wheel1, 1);
    b2WorldTestAccess::SetIslandIndex(wheel2, 2);
    // The coupled joints are printed as references by index, so they need values of their own,
    // distinct from the gear's 7.
    b2WorldTestAccess::SetJointIndex(hinge1, 4);
    b2WorldTestAccess::SetJointIndex(hinge2, 6);
    b2WorldTestAccess::SetJointIndex(gear, 7);
    testing::internal::CaptureStdout();
    gear->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  b2GearJointDef jd;\n"
                                                      "  jd.bodyA = bodies[1];\n"
                                                      "  jd.bodyB = bodies[2];\n"
                                                      "  jd.collideConnected = bool(0);\n"
                                                      "  jd.joint1 = joints[4];\n"
                                                      "  jd.joint2 = joints[6];\n"
                                                      "  jd.ratio = 2.000000000000000e+00f;\n"
                                                      "  joints[7] = m_world->CreateJoint(&jd);\n");
}
