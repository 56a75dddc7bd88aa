// Rigidbody2D's moves, velocities, forces and conversions through the manager's fixed step: a
// pending move keeps the velocity it will give back, rotation moves take the short way round,
// static bodies warn and keep still, and forces touch only dynamic bodies.
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"

#include <cmath>
#include <functional>

namespace
{
// With gravity off, a body's velocity comes only from what the test does, so exact comparisons
// hold after a step. Tests that need a pull turn gravity on again themselves.
struct Rigidbody2DMotionTest : Physics2DComponentsTest
{
    void SetUp() override
    {
        Physics2DComponentsTest::SetUp();
        settings->SetGravity(Vector2f(0.0f, 0.0f));
    }
    // The box is left at its default size, reaching 0.5 from the centre, which the point and touch
    // tests below count on.
    Rigidbody2D* Body(const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* object = Make("body", position);
        Rigidbody2D* body = Add<Rigidbody2D>(*object);
        Add<BoxCollider2D>(*object);
        return body;
    }
};

TEST_F(Rigidbody2DMotionTest, TwoMovesHeadForTheSecondTargetAndGiveBackTheVelocitySetMeanwhile)
{
    Rigidbody2D* body = Body();
    // A drag other than zero is needed here, or the later checks could not tell a suspended
    // damping from a restored one.
    body->SetDrag(0.5f);
    body->SetVelocity(Vector2f(1, 0));
    body->MovePosition(Vector2f(3, 0));
    EXPECT_EQ(body->GetVelocity().x, 1.0f) << "the velocity before the move reads back";
    // While a move is pending, a set velocity replaces the one to give back and leaves the move
    // itself alone.
    body->SetVelocity(Vector2f(0, 5));
    EXPECT_EQ(body->GetVelocity().y, 5.0f);
    // The second move must not save the first one's travel velocity as the body's own. That would
    // be 3 / 0.02 = 150 along x, and it would show up after the step in place of (0, 5).
    body->MovePosition(Vector2f(2, 1));
    // Damping is zero while the move is pending, since any drag would slow the body and leave it
    // short of its target.
    EXPECT_EQ(body->GetBody()->GetLinearDamping(), 0.0f);
    Step();
    EXPECT_NEAR(body->GetPosition().x, 2.0f, 1e-4f);
    EXPECT_NEAR(body->GetPosition().y, 1.0f, 1e-4f);
    EXPECT_EQ(body->GetVelocity().x, 0.0f);
    EXPECT_EQ(body->GetVelocity().y, 5.0f);
    EXPECT_EQ(body->GetBody()->GetLinearDamping(), 0.5f);
}

TEST_F(Rigidbody2DMotionTest, ARotationMoveTakesTheShortWayRoundAndAnAngularVelocitySetMeanwhileHolds)
{
    Rigidbody2D* body = Body();
    body->SetRotationDegrees(170.0f);
    body->MoveRotation(-170.0f);
    // The engine holds radians per second, so velocity times the 0.02 step, turned into degrees,
    // is the angle the step will cover. Going from 170 to -170 is -340 as a plain difference and
    // +20 once wrapped.
    EXPECT_NEAR(body->GetBody()->GetAngularVelocity() * 0.02f * kPhysics2DRadiansToDegrees, 20.0f, 1e-3f);
    Step();
    EXPECT_NEAR(body->GetRotationDegrees(), 190.0f, 1e-2f) << "20 degrees through 180, not 340 back";

    // Ten degrees in one step is 500 degrees per second inside the engine, yet the getter reports
    // the 90 set meanwhile.
    body->MoveRotation(200.0f);
    body->SetAngularVelocity(90.0f);
    EXPECT_NEAR(body->GetAngularVelocity(), 90.0f, 1e-3f);
    Step();
    // Had the 90 degrees per second driven the step, the body would have turned only 1.8 degrees,
    // to 191.8.
    EXPECT_NEAR(body->GetRotationDegrees(), 200.0f, 1e-2f);
    EXPECT_NEAR(body->GetAngularVelocity(), 90.0f, 1e-3f) << "the requested degrees per second after the step";
}

TEST_F(Rigidbody2DMotionTest, StaticBodiesWarnWithTheRigidbodyAsContextAndKeepStill)
{
    Rigidbody2D* body = Body(Vector3f(1, 1, 0));
    body->SetBodyType(Rigidbody2D::kStatic);
    const struct
    {
        const char* message;
        std::function<void()> call;
    } cases[] = {
        {"Cannot use 'MovePosition' on a static body.", [&] { body->MovePosition(Vector2f(5, 5)); }},
        {"Cannot use 'MoveRotation' on a static body.", [&] { body->MoveRotation(45.0f); }},
        {"Cannot use 'velocity' on a static body.", [&] { body->SetVelocity(Vector2f(5, 5)); }},
        {"Cannot use 'angularVelocity' on a static body.", [&] { body->SetAngularVelocity(45.0f); }},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so the count of one below belongs to this call alone.
        Logged().clear();
        // The warnings are checked here, not printed.
        testing::internal::CaptureStdout();
        c.call();
        testing::internal::GetCapturedStdout();
        // An assertion rather than an expectation, because the next lines index the first entry.
        ASSERT_EQ(Logged().size(), 1u) << c.message;
        EXPECT_EQ(Logged()[0].text, c.message);
        EXPECT_EQ(Logged()[0].mode, kLogModeWarning);
        EXPECT_EQ(Logged()[0].context, body->GetInstanceID());
    }
    // Neither call may leave a move pending, or the step that follows would have something to
    // carry out.
    EXPECT_FALSE(body->movePositionPending || body->moveRotationPending);
    Step();
    EXPECT_EQ(body->GetPosition().x, 1.0f);
    EXPECT_EQ(body->GetRotationDegrees(), 0.0f);
    EXPECT_EQ(body->GetVelocity().x, 0.0f);
    EXPECT_EQ(body->GetVelocity().y, 0.0f);
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
}

TEST_F(Rigidbody2DMotionTest, ForcesActOnDynamicBodiesOnlyAndTorqueIsTakenAsPassed)
{
    Rigidbody2D* body = Body();
    // Auto mass goes off first, since SetMass only warns while it is on.
    body->SetUseAutoMass(false);
    body->SetMass(2.0f);
    Logged().clear();
    // The last argument picks the mode: 0 adds to the force or torque gathered for the next step,
    // 1 changes the velocity at once. No step runs in this test, so the gathered sums carry over
    // from check to check.
    body->AddTorque(90.0f, 0);
    EXPECT_EQ(body->GetBody()->GetTorque(), 90.0f) << "90, not 90 degrees' worth";
    body->AddForce(Vector2f(4, 0), 0);
    EXPECT_EQ(body->GetBody()->GetForce().x, 4.0f);
    body->AddForce(Vector2f(4, 0), 1);
    EXPECT_FLOAT_EQ(body->GetVelocity().x, 2.0f) << "an impulse over mass 2";
    EXPECT_EQ(body->GetBody()->GetAngularVelocity(), 0.0f) << "no spin from the centre";
    // At a point above the centre a rightward push turns the body clockwise.
    body->AddForceAtPosition(Vector2f(1, 0), Vector2f(0, 1), 0);
    // The arm (0, 1) crossed with the force (1, 0) gives 0 * 0 - 1 * 1 = -1, added to the 90
    // already gathered.
    EXPECT_FLOAT_EQ(body->GetBody()->GetTorque(), 89.0f);
    body->AddTorque(1.0f, 1);
    // A unit angular impulse on a body at rest leaves exactly the inverse inertia as its angular
    // velocity.
    EXPECT_FLOAT_EQ(body->GetBody()->GetAngularVelocity(), body->GetBody()->GetInvInertia());
    // A relative force turns with the body.
    body->SetRotationDegrees(90.0f);
    // At 90 degrees the body's x axis points up, so the push lands in y, where nothing was
    // gathered before.
    body->AddRelativeForce(Vector2f(1, 0), 0);
    EXPECT_NEAR(body->GetBody()->GetForce().y, 1.0f, 1e-6f);

    for (int32_t type : {Rigidbody2D::kKinematic, Rigidbody2D::kStatic})
    {
        Rigidbody2D* other = Body(Vector3f(10, 0, 0));
        other->SetBodyType(type);
        other->AddForce(Vector2f(4, 0), 0);
        other->AddForce(Vector2f(4, 0), 1);
        other->AddTorque(3.0f, 0);
        EXPECT_EQ(other->GetBody()->GetForce().x, 0.0f);
        EXPECT_EQ(other->GetBody()->GetLinearVelocity().x, 0.0f);
        EXPECT_EQ(other->GetBody()->GetTorque(), 0.0f);
    }
    // Ignored forces are silent, unlike the moves and velocities refused on a static body.
    EXPECT_TRUE(Logged().empty());
}

TEST_F(Rigidbody2DMotionTest, ConversionsGoBetweenWorldAndBodySpace)
{
    Rigidbody2D* body = Body(Vector3f(1, 2, 0));
    body->SetRotationDegrees(90.0f);
    // The tolerance is needed because the cosine of 90 degrees is not exactly zero in floats.
    const auto near = [](const Vector2f& a, float x, float y) {
        return std::fabs(a.x - x) < 1e-5f && std::fabs(a.y - y) < 1e-5f;
    };
    // Points turn and then shift: (1, 0) becomes (0, 1), and the position (1, 2) brings it to (1,
    // 3). GetPoint undoes both.
    EXPECT_TRUE(near(body->GetRelativePoint(Vector2f(1, 0)), 1, 3));
    EXPECT_TRUE(near(body->GetPoint(Vector2f(1, 3)), 1, 0));
    // Vectors only turn, so the body's position plays no part.
    EXPECT_TRUE(near(body->GetRelativeVector(Vector2f(1, 0)), 0, 1));
    EXPECT_TRUE(near(body->GetVector(Vector2f(0, 1)), 1, 0));
    body->SetVelocity(Vector2f(1, 0));
    // Set on the engine body, which takes radians per second, where the component's setter takes
    // degrees.
    body->GetBody()->SetAngularVelocity(2.0f);
    // v + w x (p - c): a point one up from the centre moves left at 2.
    EXPECT_TRUE(near(body->GetPointVelocity(Vector2f(1, 3)), -1, 0));
    // The body point (1, 0) is the world point (1, 3) of the check above, hence the same result: 1
    // from the velocity and -2 from the spin.
    EXPECT_TRUE(near(body->GetRelativePointVelocity(Vector2f(1, 0)), -1, 0));
    body->SetBodyType(Rigidbody2D::kStatic);
    EXPECT_TRUE(near(body->GetPointVelocity(Vector2f(1, 3)), 0, 0));
    EXPECT_TRUE(near(body->GetRelativePoint(Vector2f(1, 0)), 1, 3)) << "the points still convert";
}

TEST_F(Rigidbody2DMotionTest, TouchAndPointTestsGoOverTheAttachedColliders)
{
    Rigidbody2D* body = Body();
    GameObject* ground = Make("ground", Vector3f(0, -1, 0));
    BoxCollider2D* floor = Add<BoxCollider2D>(*ground);
    // The floor's top is at -1 + 0.5 = -0.5, level with the bottom of the body's box, so the two
    // meet from the start.
    floor->SetSize(Vector2f(10, 1));
    settings->SetGravity(Vector2f(0, -9.81f));
    EXPECT_TRUE(body->OverlapPoint(Vector2f(0.4f, 0.4f)));
    EXPECT_FALSE(body->OverlapPoint(Vector2f(0.6f, 0)));
    // Touching is read from contacts, which a step creates, so boxes that already meet do not
    // count yet.
    EXPECT_FALSE(body->IsTouching(floor));
    Step(3);
    EXPECT_TRUE(body->IsTouching(floor));
    EXPECT_FALSE(body->IsTouching(nullptr));
    // The argument is a mask with one bit per layer: bit 0 matches the floor, bit 5 matches
    // nothing here.
    EXPECT_TRUE(body->IsTouchingLayers(1u));
    EXPECT_FALSE(body->IsTouchingLayers(1u << 5));
}
} // namespace

namespace
{
TEST_F(Rigidbody2DMotionTest, AnAnimatorsRootMotionPlacesAKinematicBodyAndDrivesADynamicOne)
{
    Rigidbody2D* kinematic = Body(Vector3f(1, 1, 0));
    kinematic->SetBodyType(Rigidbody2D::kKinematic);
    RootMotionData motion;
    motion.deltaPosition = Vector3f(2, 3, 0);
    // A quaternion about z holds the sine and cosine of half the angle, so 0.25 stands for a turn
    // of 0.5 radians.
    motion.targetRotation = Quaternionf(0, 0, std::sin(0.25f), std::cos(0.25f));
    // The message carries the record's address, so the handler marks didApply on this very object,
    // which has to outlive the sends.
    MessageData data(nullptr, reinterpret_cast<intptr_t>(&motion));
    kinematic->GetGameObjectPtr()->SendMessageAny(kOnAnimatorMoveBuiltin, data);
    EXPECT_TRUE(motion.didApply);
    // A kinematic body is placed at once, without a step: (1, 1) plus the delta (2, 3).
    EXPECT_NEAR(kinematic->GetPosition().x, 3.0f, 1e-5f);
    EXPECT_NEAR(kinematic->GetPosition().y, 4.0f, 1e-5f);
    EXPECT_NEAR(kinematic->GetBody()->GetAngle(), 0.5f, 1e-5f);
    // A record already applied is left alone.
    kinematic->GetGameObjectPtr()->SendMessageAny(kOnAnimatorMoveBuiltin, data);
    EXPECT_NEAR(kinematic->GetPosition().x, 3.0f, 1e-5f);

    // A dynamic body keeping half of gravity: the animated velocity with half its own vertical
    // velocity, half of gravity's weight pushed back, and a rotation move to the target.
    settings->SetGravity(Vector2f(0, -10));
    Rigidbody2D* dynamic = Body(Vector3f(-5, 0, 0));
    dynamic->SetVelocity(Vector2f(0, -4));
    RootMotionData walk;
    walk.deltaPosition = Vector3f(1, 0, 0);
    walk.gravityWeight = 0.5f;
    MessageData walkData(nullptr, reinterpret_cast<intptr_t>(&walk));
    dynamic->GetGameObjectPtr()->SendMessageAny(kOnAnimatorMoveBuiltin, walkData);
    const float inverseDelta = GetTimeManager()->GetInvDeltaTime();
    // With an inverse of zero the expected velocity would be zero too, and the check below would
    // prove nothing.
    ASSERT_GT(inverseDelta, 0.0f);
    // A delta of 1 over the frame, divided by the frame's time, is the inverse delta itself.
    EXPECT_NEAR(dynamic->GetBody()->GetLinearVelocity().x, inverseDelta, 1e-4f);
    EXPECT_NEAR(dynamic->GetBody()->GetLinearVelocity().y, -2.0f, 1e-4f);
    // Gravity pulls with 10 times the mass, and pushing half of it back up leaves the body the
    // half it keeps.
    EXPECT_NEAR(dynamic->GetBody()->GetForce().y, 10.0f * dynamic->m_Mass * 0.5f, 1e-4f);
    EXPECT_TRUE(dynamic->moveRotationPending);
    EXPECT_TRUE(walk.didApply);
}
} // namespace
