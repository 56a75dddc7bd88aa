/*
 * Checks the body's mass rules, its sleep and type changes, and what becomes of its contacts. The
 * mass tests drive a configurable owner and read back what ResetMassData derived from it. The
 * contact tests place overlapping boxes, step the world, and compare contact counts with the begin
 * and end events a listener recorded. Contacts removed by a body call vanish at once, while new
 * ones need a step, so the tests step before they expect them.
 */
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct BodyFixture : ::testing::Test
{
    BodyFixture() { world.SetContactListener(&listener); }

    // Every body made here shares the fixture's one owner, so a test sets the owner up before it
    // adds a shape or resets the mass.
    b2Body* OwnedBody(float x = 0.0f, float y = 0.0f, float angularVelocity = 0.0f)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(x, y);
        def.angularVelocity = angularVelocity;
        def.owner = &owner;
        return world.CreateBody(def);
    }

    b2World world{b2Vec2(0.0f, -9.81f)};
    RecordingListener listener;
    TestOwner owner;
};

// A unit square of density 1: mass 1, inertia 1/6 about its centre.
constexpr float kSquareInertia = 1.0f / 6.0f;
} // namespace

using b2BodyTest = BodyFixture;

TEST_F(b2BodyTest, SensorsOnlyGiveTheOwnersMassAndUnitInertia)
{
    owner.useAutoMass = false;
    owner.mass = 3.0f;
    b2Body* body = OwnedBody(2, 1);
    b2PolygonShape box;
    // If the sensor counted, its offset would pull the centre to (1, 0). Its density is 1, so only
    // the sensor flag keeps it out.
    box.SetAsBox(0.5f, 0.5f, b2Vec2(1, 0), 0);
    AddShape(body, box, 1.0f, true);
    body->ResetMassData();
    EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
    EXPECT_FLOAT_EQ(body->GetInertia(), 1.0f);
    EXPECT_EQ(body->GetLocalCenter(), b2Vec2(0, 0));
    EXPECT_EQ(body->GetWorldCenter(), b2Vec2(2, 1));
    // The sensor is skipped before its mass is computed, so its mass data stays at zero.
    EXPECT_EQ(body->GetFixtureList()->GetMassData().mass, 0.0f);

    owner.hasCenterOfMass = true;
    owner.centerOfMass.Set(0.25f, -0.5f);
    body->ResetMassData();
    EXPECT_EQ(body->GetLocalCenter(), b2Vec2(0.25f, -0.5f));
    // The body is unrotated at (2, 1), so the local centre is simply added to its position.
    EXPECT_EQ(body->GetWorldCenter(), b2Vec2(2.25f, 0.5f));
}

TEST_F(b2BodyTest, AutoMassIsClampedAndWrittenBack)
{
    struct Case
    {
        float density;
        float mass;
    };
    // The box has area 1, so its mass equals its density: the first case is raised to the lower
    // bound, the second passes through and the third is cut to the upper bound.
    const Case cases[] = {{1e-9f, 0.0001f}, {2.0f, 2.0f}, {1e9f, 1000000.0f}};
    for (const Case& c : cases)
    {
        // A mass that no case can produce, so a missing write-back would show.
        owner.mass = -1.0f;
        b2Body* body = OwnedBody();
        AddBox(body, 0.5f, 0.5f, c.density);
        EXPECT_FLOAT_EQ(body->GetMass(), c.mass) << c.density;
        EXPECT_FLOAT_EQ(owner.mass, c.mass) << c.density;
        EXPECT_FLOAT_EQ(body->GetInvMass(), 1.0f / c.mass) << c.density;
        // The inertia keeps the fixtures' shape at the owner's mass.
        EXPECT_NEAR(body->GetInertia() / body->GetMass(), kSquareInertia, 1e-5f) << c.density;
        world.DestroyBody(body);
    }
}

TEST_F(b2BodyTest, WithoutAnOwnerTheBodyUsesAutoMassAndNoOverrides)
{
    b2Body* body = MakeBody(world, b2_dynamicBody, 0, 0);
    EXPECT_EQ(body->GetOwner(), nullptr);
    AddBox(body, 0.5f, 0.5f, 1e-9f);
    EXPECT_FLOAT_EQ(body->GetMass(), 0.0001f);
    AddBox(body, 0.5f, 0.5f, 4.0f);
    // The total is clamped, not each fixture: the first box counts with its real 1e-9 and not with
    // the 0.0001 the body had before.
    EXPECT_NEAR(body->GetMass(), 4.0f, 1e-4f);
    EXPECT_NEAR(body->GetInertia(), 4.0f * kSquareInertia, 1e-4f);

    // A dynamic body with no mass-giving fixture has mass 1 and inertia 1.
    b2Body* empty = MakeBody(world, b2_dynamicBody, 0, 0);
    AddCircle(empty, 1.0f, 0.0f);
    // Adding a fixture of zero density does not reset the mass, and a new body's inertia is still
    // 0, so the reset is asked for here.
    empty->ResetMassData();
    EXPECT_FLOAT_EQ(empty->GetMass(), 1.0f);
    EXPECT_FLOAT_EQ(empty->GetInertia(), 1.0f);
}

TEST_F(b2BodyTest, OwnerMassScalesTheCentredInertiaUnlessOverridden)
{
    owner.useAutoMass = false;
    owner.mass = 2.0f;
    b2Body* body = OwnedBody();
    // Off the origin, so the inertia must be taken about the centre first.
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f, b2Vec2(1, 0), 0);
    AddShape(body, box, 1.0f);
    EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
    // About the body's origin the inertia is 1/6 + 1. Moving it to the centre takes the 1 off
    // again, and mass 2 doubles the rest to 1/3.
    EXPECT_NEAR(body->GetInertia(), 2.0f * kSquareInertia, 1e-5f);
    EXPECT_NEAR(body->GetLocalCenter().x, 1.0f, 1e-6f);
    // Outside auto mode the owner's mass is read but never written.
    EXPECT_FLOAT_EQ(owner.mass, 2.0f);

    owner.hasInertia = true;
    owner.inertia = 5.0f;
    body->ResetMassData();
    EXPECT_FLOAT_EQ(body->GetInertia(), 5.0f);
    EXPECT_FLOAT_EQ(body->GetInvInertia(), 0.2f);
}

TEST_F(b2BodyTest, FixedRotationZeroesInertiaAndUnfreezingRestoresIt)
{
    b2Body* body = OwnedBody(0, 0, 3.0f);
    AddBox(body, 0.5f, 0.5f, 1.0f);
    const float inertia = body->GetInertia();
    ASSERT_GT(inertia, 0.0f);

    body->SetFixedRotation(true);
    EXPECT_EQ(body->GetInertia(), 0.0f);
    EXPECT_EQ(body->GetInvInertia(), 0.0f);
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
    // Freezing rotation changes the inertia only; the body can still be pushed.
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);

    body->SetFixedRotation(false);
    // The inertia is computed again from the fixtures, so freezing loses nothing. The spin is not
    // brought back.
    EXPECT_FLOAT_EQ(body->GetInertia(), inertia);
}

TEST_F(b2BodyTest, ReapplyingConstraintsMayFreezeRotationAndTheRecursionEnds)
{
    b2Body* body = OwnedBody();
    owner.onReapply = [&] { body->SetFixedRotation(true); };
    AddBox(body, 0.5f, 0.5f, 1.0f);
    // Once from the fixture, once from the freeze it asked for; the second freeze changes nothing.
    EXPECT_EQ(owner.reapplyCount, 2);
    EXPECT_TRUE(body->IsFixedRotation());
    // The inner reset's zero survives because the outer one writes nothing after calling the
    // owner.
    EXPECT_EQ(body->GetInertia(), 0.0f);
}

TEST_F(b2BodyTest, ACentreChangeKeepsTheRigidMotion)
{
    b2Body* body = OwnedBody(0, 0, 2.0f);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f, b2Vec2(1, 0), 0);
    AddShape(body, box, 1.0f);
    // The new centre (1, 0) turning at 2 rad/s about the old one moves at (0, 2).
    EXPECT_NEAR(body->GetLinearVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(body->GetLinearVelocity().y, 2.0f, 1e-6f);
    // Only the linear velocity is adjusted; a spin is the same about any point of a rigid body.
    EXPECT_FLOAT_EQ(body->GetAngularVelocity(), 2.0f);
}

TEST_F(b2BodyTest, BecomingStaticStopsSleepsAndDropsContactsWhichReturnWhenDynamic)
{
    b2Body* ground = MakeBody(world, b2_staticBody, 0, 0);
    b2Fixture* groundFixture = AddBox(ground, 5, 0.5f);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    // The ground's top is at 0.5 and the box's bottom at 0.4, so they overlap from the start.
    def.position.Set(0, 0.9f);
    def.linearVelocity.Set(1, 2);
    def.angularVelocity = 3;
    b2Body* body = world.CreateBody(def);
    b2Fixture* fixture = AddBox(body, 0.5f, 0.5f);
    // Also gives the body a force before the type change, along with the velocities from its
    // definition.
    body->ApplyForceToCenter(b2Vec2(5, 5));
    world.Step(kStep, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 1);

    body->SetType(b2_staticBody);
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0, 0));
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
    EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(body->GetMass(), 0.0f);
    // The contact goes within SetType itself, without waiting for a step.
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_EQ(body->GetContactList(), nullptr);
    EXPECT_EQ(listener.Count(ContactEvent::kEnd, groundFixture, fixture), 1);
    // Two static bodies get no contact back.
    world.Step(kStep, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 0);

    body->SetType(b2_dynamicBody);
    EXPECT_TRUE(body->IsAwake());
    // SetType only marks the proxies for the next pair update, so no contact exists yet.
    EXPECT_EQ(world.GetContactCount(), 0);
    world.Step(kStep, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 1);
    // The first step brings the pair back; by the end of this one its touch must have been
    // reported, which makes the second begin.
    world.Step(kStep, 8, 3);
    EXPECT_EQ(listener.Count(ContactEvent::kBegin, groundFixture, fixture), 2);
}

TEST_F(b2BodyTest, StaticPairsNeverCollideAndKinematicStaticOnesAskTheFilter)
{
    struct Filter : b2ContactFilter
    {
        bool ShouldCollide(b2Fixture* a, b2Fixture* b) override
        {
            // Counted before the answer, so refused pairs are counted too.
            ++asked;
            return allow && b2ContactFilter::ShouldCollide(a, b);
        }
        bool allow = false;
        int asked = 0;
    } filter;
    world.SetContactFilter(&filter);

    b2Body* s1 = MakeBody(world, b2_staticBody, 0, 0);
    AddBox(s1, 1, 1);
    b2Body* s2 = MakeBody(world, b2_staticBody, 0.5f, 0);
    AddBox(s2, 1, 1);
    world.Step(kStep, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 0);
    // The bodies' own rule turns the static pair down before the filter is asked.
    EXPECT_EQ(filter.asked, 0);

    b2Body* k = MakeBody(world, b2_kinematicBody, 0, 0.5f);
    b2Fixture* kf = AddBox(k, 0.25f, 0.25f);
    world.Step(kStep, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 0);
    // The kinematic box overlaps both static ones, which makes two questions; the static pair
    // still adds none.
    EXPECT_EQ(filter.asked, 2);

    filter.allow = true;
    // Changing the filter's answer does not bring refused pairs back by itself; Refilter has them
    // judged again.
    kf->Refilter();
    world.Step(kStep, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 2);
}

TEST_F(b2BodyTest, SetTransformDoesNotWakeAndDeactivationEndsEveryTouch)
{
    b2Body* ground = MakeBody(world, b2_staticBody, 0, 0);
    AddBox(ground, 5, 0.5f);
    b2Body* left = MakeBody(world, b2_dynamicBody, -1, 0.9f);
    AddBox(left, 0.5f, 0.5f);
    b2Body* body = MakeBody(world, b2_dynamicBody, 0, 0.9f);
    b2Fixture* a = AddBox(body, 0.5f, 0.5f);
    world.Step(kStep, 8, 3);
    // Each box touches the ground, and the two boxes meet at x = -0.5.
    ASSERT_EQ(listener.Count(ContactEvent::kBegin), 3);

    body->SetAwake(false);
    body->SetTransform(b2Vec2(0.1f, 0.9f), 0.1f);
    EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(body->GetPosition(), b2Vec2(0.1f, 0.9f));
    EXPECT_FLOAT_EQ(body->GetAngle(), 0.1f);

    const int ends = listener.Count(ContactEvent::kEnd);
    body->SetActive(false);
    // Both touches of this body end, with the ground and with the left box, although it was
    // asleep. The left box keeps its contact with the ground.
    EXPECT_EQ(listener.Count(ContactEvent::kEnd) - ends, 2);
    EXPECT_EQ(body->GetContactList(), nullptr);
    EXPECT_EQ(a->GetProxyCount(), 0);
    EXPECT_EQ(world.GetContactCount(), 1);

    body->SetActive(true);
    // The proxies return at once, the contacts only with the next step.
    EXPECT_EQ(a->GetProxyCount(), 1);
    world.Step(kStep, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 3);
}

TEST_F(b2BodyTest, WakingAStaticBodyPutsItToSleep)
{
    b2BodyDef def;
    def.type = b2_staticBody;
    def.linearVelocity.Set(1, 1);
    def.angularVelocity = 1;
    b2Body* body = world.CreateBody(def);
    // The constructor takes the definition's awake flag as it is, so the rule first applies at the
    // SetAwake call below.
    EXPECT_TRUE(body->IsAwake());
    body->SetAwake(true);
    EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0, 0));
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);

    // Forces act on dynamic bodies only, waking them first.
    b2Body* sleeper = MakeBody(world, b2_dynamicBody, 0, 0, false);
    body->ApplyForceToCenter(b2Vec2(1, 0));
    EXPECT_EQ(body->GetForce(), b2Vec2(0, 0));
    sleeper->ApplyForce(b2Vec2(0, 2), b2Vec2(1, 0));
    EXPECT_TRUE(sleeper->IsAwake());
    EXPECT_EQ(sleeper->GetForce(), b2Vec2(0, 2));
    // The centre is at the origin, so the arm is (1, 0) and the torque is 1 * 2 - 0 * 0 = 2.
    EXPECT_FLOAT_EQ(sleeper->GetTorque(), 2.0f);
    // Forces are cleared by every step.
    world.Step(kStep, 8, 3);
    EXPECT_EQ(sleeper->GetForce(), b2Vec2(0, 0));
    EXPECT_EQ(sleeper->GetTorque(), 0.0f);
}

TEST_F(b2BodyTest, DestroyingAFixtureDestroysOnlyItsContacts)
{
    b2Body* ground = MakeBody(world, b2_staticBody, 0, 0);
    AddBox(ground, 5, 0.5f);
    b2Body* body = MakeBody(world, b2_dynamicBody, 0, 0.9f);
    b2Fixture* first = AddBox(body, 0.5f, 0.5f);
    AddCircle(body, 0.5f);
    world.Step(kStep, 8, 3);
    // The ground meets each of the body's two fixtures; fixtures of one body do not collide with
    // each other.
    ASSERT_EQ(world.GetContactCount(), 2);

    // New fixtures go to the head of the list, so the one added first is at its tail and the
    // unlinking has to walk past the circle.
    body->DestroyFixture(first);
    EXPECT_EQ(world.GetContactCount(), 1);
    EXPECT_EQ(body->GetFixtureCount(), 1);
    // The ground's box and the circle keep their proxies.
    EXPECT_EQ(world.GetProxyCount(), 2);
    EXPECT_EQ(body->GetFixtureList()->GetType(), b2Shape::e_circle);
}
