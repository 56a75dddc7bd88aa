/*
 * Google tests that drive joints through the public world interface: creation and destruction, the
 * effect on contacts between the joined bodies, the printed dumps and the reaction readings. The
 * fixture gives each test a fresh world with a recording contact listener. Bodies are made first,
 * then a definition is filled and handed to the world, and the joint is judged by the lists,
 * events, text or forces that result. The dump tests set the body and joint index fields by hand,
 * because those numbers appear in the text, and compare the captured output as a whole.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"

#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2FrictionJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MouseJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The listener is registered in the constructor body, when both members exist, so contact events
// are recorded from the first step on.
struct JointFixture : ::testing::Test
{
    JointFixture() { world.SetContactListener(&listener); }

    // Builds a pin that is already satisfied: both local anchors map back to the same world point,
    // and the current angle difference is the rest angle. With a at (0, 0), b at (1, 0), neither
    // turned, and the anchor (0.5, 0), the local anchors are (0.5, 0) and (-0.5, 0). The
    // transforms are read at the call, so place the bodies first. collideConnected keeps its
    // default, false.
    b2RevoluteJointDef Pin(b2Body* a, b2Body* b, const b2Vec2& worldAnchor)
    {
        b2RevoluteJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.localAnchorA = b2MulT(a->GetTransform(), worldAnchor);
        def.localAnchorB = b2MulT(b->GetTransform(), worldAnchor);
        def.referenceAngle = b->GetAngle() - a->GetAngle();
        return def;
    }

    // Tests that need the bodies to stay where they were placed turn this gravity off before the
    // first step.
    b2World world{b2Vec2(0.0f, -9.81f)};
    RecordingListener listener;
};
} // namespace

using b2JointTest = JointFixture;

// Covers the named unknown kind 0, the value just past e_motorJoint (12) and a negative one. The
// enum's fixed int type is what makes the casts of 12 and -1 well defined.
TEST_F(b2JointTest, KindsWithoutAClassCreateNothing)
{
    b2Body* a = MakeBody(world, b2_dynamicBody, 0, 0);
    b2Body* b = MakeBody(world, b2_dynamicBody, 1, 0);
    for (int kind : {0, 12, -1})
    {
        // The plain base record is used because the derived ones set a real kind in their
        // constructors.
        b2JointDef def;
        def.type = static_cast<b2JointType>(kind);
        def.bodyA = a;
        def.bodyB = b;
        EXPECT_EQ(world.CreateJoint(def), nullptr) << kind;
    }
    // A refused creation must leave no trace: the world counts no joint and neither body has an
    // edge to one.
    EXPECT_EQ(world.GetJointCount(), 0);
    EXPECT_EQ(a->GetJointList(), nullptr);
    EXPECT_EQ(b->GetJointList(), nullptr);
}

// Waking is one-sided: creation leaves sleeping bodies asleep, while destruction wakes both. The
// sleep checks therefore have to come before DestroyJoint.
TEST_F(b2JointTest, CreatingLinksBothEdgesAndWakesNeitherBody)
{
    b2Body* a = MakeBody(world, b2_dynamicBody, 0, 0, false);
    b2Body* b = MakeBody(world, b2_dynamicBody, 1, 0, false);
    b2RevoluteJointDef def = Pin(a, b, b2Vec2(0.5f, 0));
    // Only the address matters here; it comes back unchanged through GetUserData.
    int owner = 0;
    def.userData = &owner;
    b2Joint* joint = world.CreateJoint(def);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetType(), e_revoluteJoint);
    EXPECT_EQ(joint->GetUserData(), &owner);
    EXPECT_EQ(world.GetJointList(), joint);
    EXPECT_EQ(world.GetJointCount(), 1);
    ASSERT_NE(a->GetJointList(), nullptr);
    // Each body's edge names the body at the far end, so a's edge points to b and b's edge to a,
    // while a's edge is also checked to lead to the joint itself.
    EXPECT_EQ(a->GetJointList()->other, b);
    EXPECT_EQ(a->GetJointList()->joint, joint);
    ASSERT_NE(b->GetJointList(), nullptr);
    EXPECT_EQ(b->GetJointList()->other, a);
    EXPECT_FALSE(a->IsAwake());
    EXPECT_FALSE(b->IsAwake());

    // The joint pointer is dead after this call, so the remaining checks ask only the world and
    // the bodies.
    world.DestroyJoint(joint);
    EXPECT_EQ(world.GetJointCount(), 0);
    EXPECT_EQ(a->GetJointList(), nullptr);
    EXPECT_EQ(b->GetJointList(), nullptr);
    EXPECT_TRUE(a->IsAwake());
    EXPECT_TRUE(b->IsAwake());
}

// The boxes reach 0.5 from their centres, which are 0.9 apart, so they start with an overlap of
// 0.1 and touch in the first step. That gives the joint an existing contact to remove.
TEST_F(b2JointTest, JointForbiddingCollisionRemovesContactsUntilItIsDestroyed)
{
    world.SetGravity(b2Vec2(0, 0));
    b2Body* a = MakeBody(world, b2_dynamicBody, 0, 0);
    b2Fixture* fa = AddBox(a, 0.5f, 0.5f);
    b2Body* b = MakeBody(world, b2_dynamicBody, 0.9f, 0);
    b2Fixture* fb = AddBox(b, 0.5f, 0.5f);
    world.Step(kStep, 8, 3);
    ASSERT_NE(FindContact(world, fa, fb), nullptr);

    // The anchor is the midpoint of the starting positions. The first step may have pushed the
    // overlapping boxes a little, but Pin reads their present transforms, so the joint still
    // starts without error.
    b2Joint* joint = world.CreateJoint(Pin(a, b, b2Vec2(0.45f, 0)));
    ASSERT_NE(joint, nullptr);
    world.Step(kStep, 8, 3);
    EXPECT_EQ(FindContact(world, fa, fb), nullptr);
    // The removal must also reach the listener, as exactly one end event for this pair.
    EXPECT_EQ(listener.Count(ContactEvent::kEnd, fa, fb), 1);

    // Gone contacts come back through the broad phase once a proxy moves.
    world.DestroyJoint(joint);
    // At 0.7 the box still overlaps the other one, so the pair qualifies for a contact again now
    // that no joint forbids it.
    b->SetTransform(b2Vec2(0.7f, 0), 0.0f);
    world.Step(kStep, 8, 3);
    EXPECT_NE(FindContact(world, fa, fb), nullptr);
}

// The counterpart of the previous test: same bodies, same anchor, and only collideConnected
// differs.
TEST_F(b2JointTest, JointAllowingCollisionKeepsTheContact)
{
    world.SetGravity(b2Vec2(0, 0));
    b2Body* a = MakeBody(world, b2_dynamicBody, 0, 0);
    b2Fixture* fa = AddBox(a, 0.5f, 0.5f);
    b2Body* b = MakeBody(world, b2_dynamicBody, 0.9f, 0);
    b2Fixture* fb = AddBox(b, 0.5f, 0.5f);
    world.Step(kStep, 8, 3);
    b2RevoluteJointDef def = Pin(a, b, b2Vec2(0.45f, 0));
    def.collideConnected = true;
    ASSERT_NE(world.CreateJoint(def), nullptr);
    world.Step(kStep, 8, 3);
    EXPECT_NE(FindContact(world, fa, fb), nullptr);
    // Finding a contact alone would not rule out that it ended and was made anew; the absence of
    // an end event does.
    EXPECT_EQ(listener.Count(ContactEvent::kEnd, fa, fb), 0);
}

// The numbers are exact in binary, so the 15 decimals print without rounding noise, and nearly all
// differ, so two swapped fields would show in the text.
TEST_F(b2JointTest, RevoluteDumpPrintsEveryFieldInExponentForm)
{
    b2Body* a = MakeBody(world, b2_staticBody, 0, 0);
    b2Body* b = MakeBody(world, b2_dynamicBody, 0, -1);
    b2RevoluteJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.collideConnected = true;
    def.localAnchorA.Set(1.0f, -0.5f);
    def.localAnchorB.Set(0.0f, 0.25f);
    def.referenceAngle = 0.5f;
    def.enableLimit = true;
    def.lowerAngle = -1.0f;
    def.upperAngle = 2.0f;
    def.enableMotor = false;
    def.motorSpeed = 3.0f;
    def.maxMotorTorque = 1000.0f;
    b2Joint* joint = world.CreateJoint(def);
    ASSERT_NE(joint, nullptr);
    // Dump prints these fields as they stand. Three different numbers show that body A, body B and
    // the joint each land in the right brackets, and no step runs before the dump that could
    // renumber them.
    b2WorldTestAccess::SetIslandIndex(a, 4);
    b2WorldTestAccess::SetIslandIndex(b, 7);
    b2WorldTestAccess::SetJointIndex(joint, 2);

    // Google Test allows one stdout capture at a time, so each capture is closed by
    // GetCapturedStdout before another begins.
    testing::internal::CaptureStdout();
    joint->Dump();
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text, "  b2RevoluteJointDef jd;\n"
                    "  jd.bodyA = bodies[4];\n"
                    "  jd.bodyB = bodies[7];\n"
                    "  jd.collideConnected = bool(1);\n"
                    "  jd.localAnchorA.Set(1.000000000000000e+00f, -5.000000000000000e-01f);\n"
                    "  jd.localAnchorB.Set(0.000000000000000e+00f, 2.500000000000000e-01f);\n"
                    "  jd.referenceAngle = 5.000000000000000e-01f;\n"
                    "  jd.enableLimit = bool(1);\n"
                    "  jd.lowerAngle = -1.000000000000000e+00f;\n"
                    "  jd.upperAngle = 2.000000000000000e+00f;\n"
                    "  jd.enableMotor = bool(0);\n"
                    "  jd.motorSpeed = 3.000000000000000e+00f;\n"
                    "  jd.maxMotorTorque = 1.000000000000000e+03f;\n"
                    "  joints[2] = m_world->CreateJoint(&jd);\n");
}

// Runs three kinds through one loop over the same two bodies. The body indices are set once and
// must survive the creation and destruction of each joint, since every expected text starts with
// bodies 3 and 5.
TEST_F(b2JointTest, WeldFrictionAndMotorDumpsPrintTheirLinesInOrder)
{
    b2Body* a = MakeBody(world, b2_staticBody, 0, 0);
    b2Body* b = MakeBody(world, b2_dynamicBody, 0, -1);
    b2WorldTestAccess::SetIslandIndex(a, 3);
    b2WorldTestAccess::SetIslandIndex(b, 5);
    b2WeldJointDef weld;
    weld.localAnchorA.Set(1.0f, -0.5f);
    weld.localAnchorB.Set(0.0f, 0.25f);
    weld.referenceAngle = 0.5f;
    weld.frequencyHz = 4.0f;
    weld.dampingRatio = 0.75f;
    b2FrictionJointDef friction;
    friction.collideConnected = true;
    friction.localAnchorA.Set(2.0f, 0.0f);
    friction.localAnchorB.Set(-1.0f, 1.0f);
    friction.maxForce = 10.0f;
    friction.maxTorque = 0.125f;
    b2MotorJointDef motor;
    motor.linearOffset.Set(-2.0f, 3.0f);
    motor.angularOffset = -0.25f;
    motor.maxForce = 1000.0f;
    motor.maxTorque = 500.0f;
    // The nearest float to 0.3 lies slightly above it, which is why the expected text reads
    // 3.000000119209290e-01.
    motor.correctionFactor = 0.3f;
    // Only the two body lines are shared; the collideConnected line follows them in each case
    // because its value differs.
    const std::string head = "  jd.bodyA = bodies[3];\n"
                             "  jd.bodyB = bodies[5];\n";
    // Holds a base pointer to a definition local to the test, so one loop can serve different
    // kinds. The type set by each derived constructor tells the world which record it is.
    struct Case
    {
        b2JointDef* def;
        std::string text;
    } cases[] = {
        {&weld, "  b2WeldJointDef jd;\n" + head +
                    "  jd.collideConnected = bool(0);\n"
                    "  jd.localAnchorA.Set(1.000000000000000e+00f, -5.000000000000000e-01f);\n"
                    "  jd.localAnchorB.Set(0.000000000000000e+00f, 2.500000000000000e-01f);\n"
                    "  jd.referenceAngle = 5.000000000000000e-01f;\n"
                    "  jd.frequencyHz = 4.000000000000000e+00f;\n"
                    "  jd.dampingRatio = 7.500000000000000e-01f;\n"
                    "  joints[1] = m_world->CreateJoint(&jd);\n"},
        {&friction, "  b2FrictionJointDef jd;\n" + head +
                        "  jd.collideConnected = bool(1);\n"
                        "  jd.localAnchorA.Set(2.000000000000000e+00f, 0.000000000000000e+00f);\n"
                        "  jd.localAnchorB.Set(-1.000000000000000e+00f, 1.000000000000000e+00f);\n"
                        "  jd.maxForce = 1.000000000000000e+01f;\n"
                        "  jd.maxTorque = 1.250000000000000e-01f;\n"
                        "  joints[1] = m_world->CreateJoint(&jd);\n"},
        {&motor, "  b2MotorJointDef jd;\n" + head +
                     "  jd.collideConnected = bool(0);\n"
                     "  jd.linearOffset.Set(-2.000000000000000e+00f, 3.000000000000000e+00f);\n"
                     "  jd.angularOffset = -2.500000000000000e-01f;\n"
                     "  jd.maxForce = 1.000000000000000e+03f;\n"
                     "  jd.maxTorque = 5.000000000000000e+02f;\n"
                     "  jd.correctionFactor = 3.000000119209290e-01f;\n"
                     "  joints[1] = m_world->CreateJoint(&jd);\n"},
    };
    // The const covers the pointer inside the case, not the definition it points to, so the bodies
    // can still be filled in here.
    for (const Case& c : cases)
    {
        c.def->bodyA = a;
        c.def->bodyB = b;
        b2Joint* joint = world.CreateJoint(*c.def);
        ASSERT_NE(joint, nullptr);
        b2WorldTestAccess::SetJointIndex(joint, 1);
        testing::internal::CaptureStdout();
        joint->Dump();
        // A mismatch is recorded without leaving the loop, so the joint is still destroyed and the
        // remaining kinds are still checked.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
        world.DestroyJoint(joint);
    }
}

// Same scheme as the previous test for four more kinds. The motor lines follow the dump's own
// order, speed before the maximum force or torque, although the prismatic and wheel records
// declare them the other way round.
TEST_F(b2JointTest, DistanceRopePrismaticAndWheelDumpsPrintTheirLinesInOrder)
{
    b2Body* a = MakeBody(world, b2_staticBody, 0, 0);
    b2Body* b = MakeBody(world, b2_dynamicBody, 0, -1);
    b2WorldTestAccess::SetIslandIndex(a, 2);
    b2WorldTestAccess::SetIslandIndex(b, 6);
    b2DistanceJointDef distance;
    distance.collideConnected = true;
    distance.localAnchorA.Set(1.0f, -0.5f);
    distance.localAnchorB.Set(0.0f, 0.25f);
    distance.length = 2.5f;
    distance.frequencyHz = 4.0f;
    distance.dampingRatio = 0.75f;
    b2RopeJointDef rope;
    // The anchors are left alone on purpose, so the expected text also pins down the record's
    // defaults, (-1, 0) and (1, 0).
    rope.maxLength = 3.0f;
    b2PrismaticJointDef prismatic;
    prismatic.localAnchorA.Set(2.0f, 0.0f);
    prismatic.localAnchorB.Set(-1.0f, 1.0f);
    // Deliberately not of unit length: (0, 4) divided by its length 4 gives the (0, 1) expected
    // below.
    prismatic.localAxisA.Set(0.0f, 4.0f);
    prismatic.referenceAngle = -0.5f;
    prismatic.enableLimit = true;
    prismatic.lowerTranslation = -1.0f;
    prismatic.upperTranslation = 2.0f;
    prismatic.enableMotor = false;
    prismatic.motorSpeed = 0.125f;
    prismatic.maxMotorForce = 1000.0f;
    b2WheelJointDef wheel;
    wheel.collideConnected = true;
    wheel.localAnchorA.Set(0.5f, 0.5f);
    wheel.localAnchorB.Set(0.0f, 0.0f);
    wheel.localAxisA.Set(0.0f, 1.0f);
    wheel.enableMotor = true;
    wheel.motorSpeed = -2.0f;
    wheel.maxMotorTorque = 10000.0f;
    wheel.frequencyHz = 2.0f;
    // The nearest float to 0.7 lies slightly below it, hence 6.999999880790710e-01 in the expected
    // text.
    wheel.dampingRatio = 0.7f;
    const std::string head = "  jd.bodyA = bodies[2];\n"
                             "  jd.bodyB = bodies[6];\n";
    struct Case
    {
        b2JointDef* def;
        std::string text;
    } cases[] = {
        {&distance, "  b2DistanceJointDef jd;\n" + head +
                        "  jd.collideConnected = bool(1);\n"
                        "  jd.localAnchorA.Set(1.000000000000000e+00f, -5.000000000000000e-01f);\n"
                        "  jd.localAnchorB.Set(0.000000000000000e+00f, 2.500000000000000e-01f);\n"
                        "  jd.length = 2.500000000000000e+00f;\n"
                        "  jd.frequencyHz = 4.000000000000000e+00f;\n"
                        "  jd.dampingRatio = 7.500000000000000e-01f;\n"
                        "  joints[3] = m_world->CreateJoint(&jd);\n"},
        {&rope, "  b2RopeJointDef jd;\n" + head +
                    "  jd.collideConnected = bool(0);\n"
                    "  jd.localAnchorA.Set(-1.000000000000000e+00f, 0.000000000000000e+00f);\n"
                    "  jd.localAnchorB.Set(1.000000000000000e+00f, 0.000000000000000e+00f);\n"
                    "  jd.maxLength = 3.000000000000000e+00f;\n"
                    "  joints[3] = m_world->CreateJoint(&jd);\n"},
        // The axis printed is the stored unit axis.
        {&prismatic, "  b2PrismaticJointDef jd;\n" + head +
                         "  jd.collideConnected = bool(0);\n"
                         "  jd.localAnchorA.Set(2.000000000000000e+00f, 0.000000000000000e+00f);\n"
                         "  jd.localAnchorB.Set(-1.000000000000000e+00f, 1.000000000000000e+00f);\n"
                         "  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
                         "  jd.referenceAngle = -5.000000000000000e-01f;\n"
                         "  jd.enableLimit = bool(1);\n"
                         "  jd.lowerTranslation = -1.000000000000000e+00f;\n"
                         "  jd.upperTranslation = 2.000000000000000e+00f;\n"
                         "  jd.enableMotor = bool(0);\n"
                         "  jd.motorSpeed = 1.250000000000000e-01f;\n"
                         "  jd.maxMotorForce = 1.000000000000000e+03f;\n"
                         "  joints[3] = m_world->CreateJoint(&jd);\n"},
        {&wheel, "  b2WheelJointDef jd;\n" + head +
                     "  jd.collideConnected = bool(1);\n"
                     "  jd.localAnchorA.Set(5.000000000000000e-01f, 5.000000000000000e-01f);\n"
                     "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                     "  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
                     "  jd.enableMotor = bool(1);\n"
                     "  jd.motorSpeed = -2.000000000000000e+00f;\n"
                     "  jd.maxMotorTorque = 1.000000000000000e+04f;\n"
                     "  jd.frequencyHz = 2.000000000000000e+00f;\n"
                     "  jd.dampingRatio = 6.999999880790710e-01f;\n"
                     "  joints[3] = m_world->CreateJoint(&jd);\n"},
    };
    for (const Case& c : cases)
    {
        c.def->bodyA = a;
        c.def->bodyB = b;
        b2Joint* joint = world.CreateJoint(*c.def);
        ASSERT_NE(joint, nullptr);
        // Ties the kind set by the definition's constructor to the kind of the joint that was
        // actually built.
        EXPECT_EQ(joint->GetType(), c.def->type);
        b2WorldTestAccess::SetJointIndex(joint, 3);
        testing::internal::CaptureStdout();
        joint->Dump();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
        world.DestroyJoint(joint);
    }
}

// The whole output is compared, so the notice must stand alone, with no header, body or field
// lines around it.
TEST_F(b2JointTest, MouseDumpPrintsOnlyThatItIsNotSupported)
{
    b2MouseJointDef def;
    def.bodyA = MakeBody(world, b2_staticBody, 0, 0);
    def.bodyB = MakeBody(world, b2_dynamicBody, 1, 0);
    def.target.Set(2, 2);
    def.maxForce = 5.0f;
    b2Joint* joint = world.CreateJoint(def);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetType(), e_mouseJoint);
    testing::internal::CaptureStdout();
    joint->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mouse joint dumping is not supported.\n");
}

// Uses a test-only joint that keeps the base class's Dump. The line it prints starts with comment
// signs, so it stays harmless inside dumped C++ text.
TEST_F(b2JointTest, KindWithoutItsOwnDumpPrintsTheBaseLine)
{
    b2Body* a = MakeBody(world, b2_dynamicBody, 0, 0);
    b2Body* b = MakeBody(world, b2_dynamicBody, 1, 0);
    b2Joint* joint = b2WorldTestAccess::CreateTestJoint(&world, a, b, true);
    testing::internal::CaptureStdout();
    joint->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "// Dump is not supported for this joint type.\n");
}

// Checks the reading in two states, unloaded and carrying a weight, and then that it is linear in
// the inverse step.
TEST_F(b2JointTest, ReactionIsZeroWithoutImpulseAndScalesWithTheInverseStep)
{
    world.SetGravity(b2Vec2(0, 0));
    b2Body* ground = MakeBody(world, b2_staticBody, 0, 0);
    b2Body* bob = MakeBody(world, b2_dynamicBody, 0, -2);
    AddCircle(bob, 0.25f);
    // The bob hangs straight below the pin, at local anchors (0, 0) and (0, 2), so gravity pulls
    // along the arm and causes no swing.
    b2Joint* joint = world.CreateJoint(Pin(ground, bob, b2Vec2(0, 0)));
    ASSERT_NE(joint, nullptr);
    world.Step(kStep, 8, 3);
    // Without gravity, speed or position error no impulse ever arises, so an exact comparison with
    // zero is possible.
    EXPECT_EQ(joint->GetReactionForce(1.0f / kStep), b2Vec2(0, 0));
    EXPECT_EQ(joint->GetReactionTorque(1.0f / kStep), 0.0f);

    world.SetGravity(b2Vec2(0, -10));
    // A sleeping body would not feel the new gravity, so the bob is woken explicitly.
    bob->SetAwake(true);
    for (int i = 0; i < 30; ++i)
        world.Step(kStep, 8, 3);
    // In the steady state each step's impulse cancels the speed gravity adds, about mass x 10 x
    // kStep; multiplied by 1 / kStep this gives the weight, mass x 10. The check below allows 5
    // percent of it.
    const b2Vec2 force = joint->GetReactionForce(1.0f / kStep);
    // Holding the bob against gravity: the pull on it points up and matches its weight.
    EXPECT_NEAR(force.y, bob->GetMass() * 10.0f, 0.05f * bob->GetMass() * 10.0f);
    EXPECT_NEAR(force.x, 0.0f, 1e-3f);
    // No step runs in between, so the stored impulse is the same and doubling the inverse step
    // must double both components.
    const b2Vec2 doubled = joint->GetReactionForce(2.0f / kStep);
    EXPECT_FLOAT_EQ(doubled.x, 2.0f * force.x);
    EXPECT_FLOAT_EQ(doubled.y, 2.0f * force.y);
}
