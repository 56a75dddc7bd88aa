/*
 * Checks the contact solver through whole world steps instead of calling it directly. Each test
 * builds a small scene, steps it, and reads body state and the contact events recorded by a
 * listener. The cases cover a pair that is reported but not solved, the restitution threshold, the
 * fallback from two points to one, and bodies with no effective mass.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2ContactSolver.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class b2ContactSolverTest : public testing::Test
{
protected:
    // Both members are constructed before this body runs, so the world receives a listener that
    // already exists.
    b2ContactSolverTest() { world.SetContactListener(&listener); }

    // Centred at -0.5 with a half height of 0.5, the ground has its top surface at y = 0.
    b2Fixture* Ground(float restitution = 0.0f)
    {
        b2Body* ground = MakeBody(world, b2_staticBody, 0, -0.5f);
        return AddShape(ground, BoxShape(20, 0.5f), 0.0f, false, 0.6f, restitution);
    }

    b2World world{b2Vec2(0.0f, -9.81f)};
    SolveListener listener;
};
} // namespace

TEST_F(b2ContactSolverTest, KinematicOnStaticIsUpdatedAndReportedButNeverSolved)
{
    b2Fixture* ground = Ground();
    b2BodyDef def;
    def.type = b2_kinematicBody;
    def.position.Set(0, 0.5f);
    // Moves sideways and downwards at once, so a push or friction from the ground would show in
    // one of the coordinates.
    def.linearVelocity.Set(1, -0.5f);
    b2Body* kinematic = world.CreateBody(def);
    b2Fixture* fixture = AddBox(kinematic, 0.5f, 0.5f);

    for (int i = 1; i <= 20; ++i)
    {
        world.Step(kStep, 8, 3);
        // It moves exactly by its velocity, sinking into the ground unopposed.
        EXPECT_NEAR(kinematic->GetPosition().x, i * kStep * 1.0f, 1e-5f);
        EXPECT_NEAR(kinematic->GetPosition().y, 0.5f - i * kStep * 0.5f, 1e-5f);
    }
    const b2Contact* contact = FindContact(world, ground, fixture);
    ASSERT_NE(contact, nullptr);
    EXPECT_TRUE(contact->IsTouching());
    EXPECT_EQ(listener.Count(ContactEvent::kBegin, ground, fixture), 1);
    EXPECT_GT(listener.Count(ContactEvent::kPreSolve, ground, fixture), 0);
    // PreSolve still fires while PostSolve does not: the contact is updated, but no solver reports
    // impulses for it.
    EXPECT_EQ(listener.PostSolveCount(contact), 0);
}

TEST_F(b2ContactSolverTest, RestitutionBouncesOnlyAboveTheVelocityThreshold)
{
    struct Case
    {
        float approachSpeed;
        bool bounces;
    };
    for (const Case& c : {Case{0.5f, false}, Case{0.99f, false}, Case{3.0f, true}})
    {
        // Without gravity, only the contact can change the ball's speed, so the final velocity
        // shows the bounce directly.
        b2World free(b2Vec2(0, 0));
        b2Body* ground = MakeBody(free, b2_staticBody, 0, -0.5f);
        AddShape(ground, BoxShape(20, 0.5f), 0.0f, false, 0.6f, 0.0f);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // A radius of 0.5 at height 0.6 leaves a gap of 0.1, so the ball first travels freely and
        // then hits at its full speed.
        def.position.Set(0, 0.6f);
        def.linearVelocity.Set(0, -c.approachSpeed);
        b2Body* ball = free.CreateBody(def);
        AddShape(ball, CircleShape(0.5f), 1.0f, false, 0.6f, 1.0f);
        for (int i = 0; i < 60; ++i)
            free.Step(kStep, 8, 3);
        // The ground has restitution 0 and the ball 1, so getting the full speed back also shows
        // that the pair uses the larger value.
        if (c.bounces)
            EXPECT_NEAR(ball->GetLinearVelocity().y, c.approachSpeed, 0.05f) << c.approachSpeed;
        else
            EXPECT_NEAR(ball->GetLinearVelocity().y, 0.0f, 1e-3f) << c.approachSpeed;
    }
}

TEST_F(b2ContactSolverTest, IllConditionedTwoPointManifoldIsSolvedAsOnePoint)
{
    struct Case
    {
        float halfWidth;
        int32 reportedCount;
    };
    // Two points 4 mm apart under a tall body: the block matrix's condition number is in the
    // thousands.
    for (const Case& c : {Case{0.5f, 2}, Case{0.002f, 1}})
    {
        b2World caseWorld(b2Vec2(0, -9.81f));
        SolveListener caseListener;
        caseWorld.SetContactListener(&caseListener);
        b2Body* ground = MakeBody(caseWorld, b2_staticBody, 0, -0.5f);
        b2Fixture* groundFixture = AddBox(ground, 20, 0.5f);
        b2Body* body = MakeBody(caseWorld, b2_dynamicBody, 0, 0.51f);
        b2Fixture* fixture = AddBox(body, c.halfWidth, 0.5f);
        caseWorld.Step(kStep, 8, 3);
        const b2Contact* contact = FindContact(caseWorld, groundFixture, fixture);
        ASSERT_NE(contact, nullptr);
        // The manifold has two points in both cases; what differs is the number the solver reports
        // after its conditioning test.
        ASSERT_EQ(contact->GetManifold()->pointCount, 2) << c.halfWidth;
        ASSERT_EQ(caseListener.PostSolveCount(contact), 1) << c.halfWidth;
        const PostSolveRecord& report = caseListener.postSolves.back();
        EXPECT_EQ(report.count, c.reportedCount) << c.halfWidth;
        EXPECT_GT(report.normalImpulses[0], 0.0f) << c.halfWidth;
        if (c.reportedCount == 1)
        {
            EXPECT_EQ(report.normalImpulses[1], 0.0f);
        }
    }
}

TEST_F(b2ContactSolverTest, ZeroEffectiveMassGivesZeroImpulse)
{
    b2Fixture* ground = Ground();
    b2Body* body = MakeBody(world, b2_dynamicBody, 0, 0.5f);
    b2Fixture* fixture = AddBox(body, 0.5f, 0.5f);
    // With the static ground also at zero, every K is 0. The effective masses fall back to 0, and
    // the block test 0 < 0 fails, so no matrix is inverted.
    b2WorldTestAccess::SetInverseMass(body, 0.0f, 0.0f);
    for (int i = 0; i < 10; ++i)
        world.Step(kStep, 8, 3);
    const b2Contact* contact = FindContact(world, ground, fixture);
    ASSERT_NE(contact, nullptr);
    ASSERT_GT(listener.PostSolveCount(contact), 0);
    for (const PostSolveRecord& r : listener.postSolves)
    {
        EXPECT_EQ(r.normalImpulses[0], 0.0f);
        EXPECT_EQ(r.normalImpulses[1], 0.0f);
    }
    // Nothing holds it up, and nothing turned into a NaN.
    EXPECT_TRUE(body->GetPosition().IsValid());
    EXPECT_TRUE(body->GetLinearVelocity().IsValid());
    // Gravity still moves the body, so it sinks, while the angle stays exactly 0 because no
    // impulse turns it.
    EXPECT_LT(body->GetPosition().y, 0.5f);
    EXPECT_EQ(body->GetAngle(), 0.0f);
}
