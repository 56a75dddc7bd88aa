/*
 * Runs a real b2World through steps, destruction, queries and contact filtering, and checks what a
 * caller can observe: counts, poses, contact events and memory blocks. Most tests share a fixture
 * whose listener records the events of its world, and hooks placed on that listener let a test act
 * in the middle of a step. The order of steps matters, because a pair update creates a contact and
 * only a collide phase after it reports the contact as begun.
 */
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
struct WorldFixture : ::testing::Test
{
    WorldFixture() { world.SetContactListener(&listener); }

    b2World world{b2Vec2(0.0f, -9.81f)};
    RecordingListener listener;
};

struct RayHit
{
    const b2Fixture* fixture;
    float fraction;
};

// Gives the same answer to each reported hit. In Box2D the returned number steers the cast: -1
// ignores the fixture and goes on, 0 ends the cast, and a fraction clips the ray at that point.
class RayRecorder : public b2RayCastCallback
{
public:
    explicit RayRecorder(float answer) : m_Answer(answer) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2&, float fraction) override
    {
        hits.push_back({fixture, fraction});
        points.push_back(point);
        return m_Answer;
    }
    std::vector<RayHit> hits;
    std::vector<b2Vec2> points;

private:
    float m_Answer;
};
} // namespace

using b2WorldTest = WorldFixture;

// The ground's top is at 0.5 and the box's bottom at 0.9 - 0.5 = 0.4, so the overlap of 0.1 makes
// the contact begin inside the first step. The begin callback then tries to change the world while
// it is locked.
TEST_F(b2WorldTest, InsideACallbackTheWorldRefusesChangesSilently)
{
    b2Body* ground = MakeBody(world, b2_staticBody, 0, 0);
    AddBox(ground, 5, 0.5f);
    b2Body* box = MakeBody(world, b2_dynamicBody, 0, 0.9f);
    b2Fixture* boxFixture = AddBox(box, 0.5f, 0.5f);

    bool ran = false;
    listener.onBegin = [&](b2Contact*)
    {
        ran = true;
        EXPECT_TRUE(world.IsLocked());
        b2BodyDef def;
        EXPECT_EQ(world.CreateBody(def), nullptr);
        b2JointDef jointDef;
        jointDef.type = e_revoluteJoint;
        jointDef.bodyA = ground;
        jointDef.bodyB = box;
        EXPECT_EQ(world.CreateJoint(jointDef), nullptr);
        b2FixtureDef fixtureDef;
        fixtureDef.shape = boxFixture->GetShape();
        EXPECT_EQ(box->CreateFixture(fixtureDef), nullptr);
        // These four calls return nothing, so their refusal shows only in the counts, type and
        // position read after the step.
        world.DestroyBody(box);
        box->DestroyFixture(boxFixture);
        box->SetTransform(b2Vec2(10, 10), 1.0f);
        box->SetType(b2_staticBody);
    };

    // Capturing starts before the step, so a message printed by a refused call would show up in
    // the comparison below.
    testing::internal::CaptureStdout();
    world.Step(kStep, 8, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_TRUE(ran);
    EXPECT_FALSE(world.IsLocked());
    EXPECT_EQ(world.GetBodyCount(), 2);
    EXPECT_EQ(box->GetFixtureCount(), 1);
    EXPECT_EQ(box->GetType(), b2_dynamicBody);
    EXPECT_NEAR(box->GetPosition().x, 0.0f, 0.1f);
    EXPECT_NEAR(box->GetPosition().y, 0.9f, 0.1f);

    // Unlocked again, the same calls work.
    b2BodyDef def;
    EXPECT_NE(world.CreateBody(def), nullptr);
    world.DestroyBody(box);
    EXPECT_EQ(world.GetBodyCount(), 2);
    EXPECT_EQ(world.GetContactCount(), 0);
}

// A step of length 0 still runs the collide phase and reports events, but it integrates nothing
// and keeps the inverse time step of the last real step.
TEST_F(b2WorldTest, StepWithZeroDtReportsChangesMovesNothingAndKeepsInvDt0)
{
    b2Body* ground = MakeBody(world, b2_staticBody, 0, 0);
    b2Fixture* groundFixture = AddBox(ground, 5, 0.5f);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(0, 0.9f);
    def.linearVelocity.Set(3, 0);
    b2Body* box = world.CreateBody(def);
    b2Fixture* boxFixture = AddBox(box, 0.5f, 0.5f);

    world.Step(kStep, 8, 3);
    EXPECT_FLOAT_EQ(world.GetInvDt0(), 60.0f);
    EXPECT_EQ(listener.Count(ContactEvent::kBegin, groundFixture, boxFixture), 1);

    box->SetTransform(b2Vec2(0, 50), 0);
    const b2Vec2 velocity = box->GetLinearVelocity();
    world.Step(0.0f, 8, 3);
    EXPECT_EQ(listener.Count(ContactEvent::kEnd, groundFixture, boxFixture), 1);
    EXPECT_FLOAT_EQ(world.GetInvDt0(), 60.0f);
    EXPECT_EQ(box->GetPosition(), b2Vec2(0, 50));
    EXPECT_EQ(box->GetLinearVelocity(), velocity);

    // Back in place, the pair is found by the pair update at the end of a real step's solve; the
    // collide phase of the next step, even one of dt 0, reports it touching.
    box->SetTransform(b2Vec2(0, 0.9f), 0);
    world.Step(kStep, 8, 3);
    // The contact exists, yet the begin count is still the 1 from the first step, because this
    // step's collide phase ran before the pair was found.
    EXPECT_EQ(world.GetContactCount(), 1);
    EXPECT_EQ(listener.Count(ContactEvent::kBegin, groundFixture, boxFixture), 1);
    const b2Vec2 position = box->GetPosition();
    world.Step(0.0f, 8, 3);
    EXPECT_EQ(listener.Count(ContactEvent::kBegin, groundFixture, boxFixture), 2);
    EXPECT_EQ(box->GetPosition(), position);
}

// The body has no fixture in the first step, so no contact can form. A fixture added later makes
// the next step look for pairs before its collide phase, so even a step of length 0 both creates
// the contact and reports it. A body moved by SetTransform, as in the test above, has to wait
// longer.
TEST_F(b2WorldTest, FixtureCreatedBetweenStepsBeginsInTheNextStep)
{
    b2Body* ground = MakeBody(world, b2_staticBody, 0, 0);
    b2Fixture* groundFixture = AddBox(ground, 5, 0.5f);
    b2Body* box = MakeBody(world, b2_dynamicBody, 0, 0.9f);
    world.Step(kStep, 8, 3);

    b2Fixture* late = AddBox(box, 0.5f, 0.5f);
    EXPECT_EQ(world.GetContactCount(), 0);
    world.Step(0.0f, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 1);
    EXPECT_EQ(listener.Count(ContactEvent::kBegin, groundFixture, late), 1);
}

// The sleeper covers x from -0.5 to 0.5 and the trigger from 0 to 1, so they overlap. Moved to
// 1.2, the trigger starts at 0.7, which leaves a gap of 0.2. The move comes after the collide
// phase has passed their contact, so the end event of that same step must come from a later check
// of sensors.
TEST_F(b2WorldTest, SensorPassReportsATriggerLeavingDuringTheStep)
{
    // A pair of boxes whose pre-solve stands in for the solver moving the trigger's body. Its
    // contact is older than the trigger's, so the collide phase reaches it last.
    b2Body* moverA = MakeBody(world, b2_dynamicBody, 100, 0);
    b2Fixture* moverFixture = AddBox(moverA, 0.5f, 0.5f);
    b2Body* moverB = MakeBody(world, b2_dynamicBody, 100, 0.5f);
    AddBox(moverB, 0.5f, 0.5f);
    world.Step(kStep, 8, 3);

    b2Body* sleeper = MakeBody(world, b2_dynamicBody, 0, 0, false);
    b2Fixture* sleeperFixture = AddBox(sleeper, 0.5f, 0.5f);
    b2Body* triggerBody = MakeBody(world, b2_kinematicBody, 0.5f, 0);
    b2Fixture* trigger = AddBox(triggerBody, 0.5f, 0.5f, 0.0f, true);
    world.Step(kStep, 8, 3);
    ASSERT_EQ(listener.Count(ContactEvent::kBegin, trigger, sleeperFixture), 1);
    EXPECT_FALSE(sleeper->IsAwake());

    bool moved = false;
    listener.onPreSolve = [&](b2Contact* contact)
    {
        // The fixture may be on either side of the contact, so both are tested, and the flag
        // limits the move to one call.
        if (!moved && (contact->GetFixtureA() == moverFixture || contact->GetFixtureB() == moverFixture))
        {
            moved = true;
            b2WorldTestAccess::MovePose(triggerBody, b2Vec2(1.2f, 0));
        }
    };
    world.Step(kStep, 8, 3);
    EXPECT_TRUE(moved);
    EXPECT_EQ(listener.Count(ContactEvent::kEnd, trigger, sleeperFixture), 1);
}

TEST_F(b2WorldTest, RayCastCallbackDecidesHowManyHitsItSees)
{
    std::vector<b2Fixture*> boxes;
    for (int i = 0; i < 3; ++i)
    {
        // Centres at 2, 5 and 8 put the near faces at 1.5, 4.5 and 7.5, which on a ray of length
        // 10 are the fractions 0.15, 0.45 and 0.75.
        b2Body* body = MakeBody(world, b2_staticBody, 2.0f + 3.0f * i, 0);
        boxes.push_back(AddBox(body, 0.5f, 0.5f));
    }

    RayRecorder all(-1.0f);
    world.RayCast(&all, b2Vec2(0, 0), b2Vec2(10, 0));
    ASSERT_EQ(all.hits.size(), 3u);
    // Keyed by fixture, because hits may be reported in an order other than by distance.
    std::map<const b2Fixture*, float> fractions;
    for (size_t i = 0; i < all.hits.size(); ++i)
    {
        fractions[all.hits[i].fixture] = all.hits[i].fraction;
        EXPECT_NEAR(all.points[i].x, 10.0f * all.hits[i].fraction, 1e-5f);
    }
    EXPECT_NEAR(fractions[boxes[0]], 0.15f, 1e-5f);
    EXPECT_NEAR(fractions[boxes[1]], 0.45f, 1e-5f);
    EXPECT_NEAR(fractions[boxes[2]], 0.75f, 1e-5f);

    RayRecorder first(0.0f);
    world.RayCast(&first, b2Vec2(0, 0), b2Vec2(10, 0));
    EXPECT_EQ(first.hits.size(), 1u);

    // Answering 1 keeps the full segment and collects everything too.
    RayRecorder one(1.0f);
    world.RayCast(&one, b2Vec2(0, 0), b2Vec2(10, 0));
    EXPECT_EQ(one.hits.size(), 3u);
}

TEST_F(b2WorldTest, BoxQueriesReportFixturesAndProxies)
{
    b2Body* body = MakeBody(world, b2_staticBody, 0, 0);
    b2Fixture* near = AddBox(body, 0.5f, 0.5f);
    b2Body* other = MakeBody(world, b2_staticBody, 10, 0);
    AddBox(other, 0.5f, 0.5f);

    struct Fixtures : b2QueryCallback
    {
        bool ReportFixture(b2Fixture* f) override { return found.push_back(f), true; }
        std::vector<b2Fixture*> found;
    } fixtures;
    b2AABB box;
    box.lowerBound.Set(0.55f, -0.1f); // touches the fat box (up to x = 0.6)
    box.upperBound.Set(1.0f, 0.1f);
    world.QueryAABB(&fixtures, box);
    // The box itself ends at x = 0.5, short of the query's 0.55, so this hit shows that the query
    // tests the enlarged tree boxes and not the exact shapes.
    EXPECT_EQ(fixtures.found, std::vector<b2Fixture*>{near});

    struct Proxies : b2QueryProxyCallback
    {
        bool ReportProxy(b2FixtureProxy* p) override { return found.push_back(p), false; }
        std::vector<b2FixtureProxy*> found;
    } proxies;
    box.lowerBound.Set(-20, -20);
    box.upperBound.Set(20, 20);
    world.QueryAABBProxies(&proxies, box);
    ASSERT_EQ(proxies.found.size(), 1u);
    EXPECT_EQ(proxies.found[0]->childIndex, 0);
}

// The doomed body is the first body of one joint and the second of the other, so unlinking from
// the opposite end is tested both ways round.
TEST_F(b2WorldTest, DestroyingABodyDestroysItsJointsAndWakesTheOtherEnds)
{
    b2Body* doomed = MakeBody(world, b2_dynamicBody, 0, 0);
    b2Body* sleeper = MakeBody(world, b2_dynamicBody, 5, 0, false);
    b2Body* ground = MakeBody(world, b2_staticBody, -5, 0);
    b2WorldTestAccess::CreateTestJoint(&world, doomed, sleeper, false);
    b2WorldTestAccess::CreateTestJoint(&world, ground, doomed, true);
    ASSERT_EQ(world.GetJointCount(), 2);
    EXPECT_FALSE(sleeper->IsAwake());

    world.DestroyBody(doomed);
    EXPECT_EQ(world.GetJointCount(), 0);
    EXPECT_EQ(world.GetJointList(), nullptr);
    EXPECT_EQ(sleeper->GetJointList(), nullptr);
    EXPECT_EQ(ground->GetJointList(), nullptr);
    EXPECT_TRUE(sleeper->IsAwake());
    EXPECT_FALSE(ground->IsAwake());
}

// Creating the joint only flags the contact to be filtered again. The contact lives until the next
// step's collide phase, which destroys it and reports one end because the pair was touching.
TEST_F(b2WorldTest, AJointThatForbidsCollisionRemovesTheContactAtTheNextCollide)
{
    b2Body* a = MakeBody(world, b2_dynamicBody, 0, 0);
    b2Fixture* fa = AddBox(a, 0.5f, 0.5f);
    b2Body* b = MakeBody(world, b2_dynamicBody, 0.5f, 0);
    b2Fixture* fb = AddBox(b, 0.5f, 0.5f);
    world.Step(kStep, 8, 3);
    ASSERT_NE(FindContact(world, fa, fb), nullptr);

    b2WorldTestAccess::CreateTestJoint(&world, a, b, false);
    EXPECT_NE(FindContact(world, fa, fb)->GetFlags() & b2Contact::e_filterFlag, 0u);
    world.Step(kStep, 8, 3);
    EXPECT_EQ(FindContact(world, fa, fb), nullptr);
    EXPECT_EQ(listener.Count(ContactEvent::kEnd, fa, fb), 1);
}

// Uses no fixture, because the world must be created and destroyed while the recorder lives. The
// inner scope ends the world before the blocks are counted.
TEST(b2World, DestructionReturnsEveryBlockAndSteadyStepsAllocateNothing)
{
    AllocationRecorder recorder;
    {
        auto world = std::make_unique<b2World>(b2Vec2(0, -10));
        b2Body* ground = MakeBody(*world, b2_staticBody, 0, 0);
        const b2Vec2 points[4] = {b2Vec2(-20, 0), b2Vec2(0, 0), b2Vec2(20, 0), b2Vec2(40, 1)};
        b2ChainShape chain;
        chain.CreateChain(points, 4);
        AddShape(ground, chain);
        for (int i = 0; i < 60; ++i)
        {
            // Bodies 0.5 apart and 0.6 wide overlap their neighbours, which gives 59 pairs, so the
            // check for more than 60 contacts also needs some with the chain.
            b2Body* body = MakeBody(*world, b2_dynamicBody, -15.0f + 0.5f * i, 0.4f);
            if (i % 2)
                AddBox(body, 0.3f, 0.3f);
            else
                AddCircle(body, 0.3f);
        }
        world->Step(kStep, 8, 3);
        EXPECT_GT(world->GetContactCount(), 60);

        const size_t before = recorder.Events().size();
        for (int i = 0; i < 5; ++i)
            world->Step(kStep, 8, 3);
        const std::vector<MemoryTestEvent> events = recorder.Events();
        for (size_t i = before; i < events.size(); ++i)
            EXPECT_NE(events[i].label, kMemPhysics2D)
                << "a steady step allocated " << events[i].size << " bytes";
    }

    // Counts by address, which copes with reuse: allocated, freed, allocated and freed again ends
    // at 0. Only a block left over, with a count above 0, fails.
    std::map<const void*, int> live;
    for (const MemoryTestEvent& e : recorder.Events())
    {
        if (e.label != kMemPhysics2D)
            continue;
        if (e.kind == MemoryTestEvent::kAllocate)
            ++live[e.ptr];
        else if (e.kind == MemoryTestEvent::kFree)
            --live[e.ptr];
    }
    for (const auto& [ptr, count] : live)
        EXPECT_LE(count, 0) << "block " << ptr << " outlived its world";
}

// Equal groups other than 0 decide alone, positive for yes and negative for no. Otherwise each
// side's mask must contain the other's category.
TEST_F(b2WorldTest, DefaultFilterFollowsGroupsThenCategoriesAndMasks)
{
    struct Case
    {
        const char* name;
        b2Filter a, b;
        bool collide;
    };
    // A filter's three numbers are category, mask and group. In the fourth case the groups -3 and
    // -4 differ, so the masks count, and 0xFFFD lacks the other side's category bit 0x0002: no
    // collision.
    const Case cases[] = {
        {"defaults", {}, {}, true},
        {"same positive group beats the masks", {0x0001, 0x0000, 3}, {0x0001, 0x0000, 3}, true},
        {"same negative group beats the masks", {0x0001, 0xFFFF, -3}, {0x0001, 0xFFFF, -3}, false},
        {"different groups use the masks", {0x0002, 0xFFFF, -3}, {0x0004, 0xFFFD, -4}, false},
        {"masks accepting each other", {0x0002, 0x0004, 0}, {0x0004, 0xFFFF, 0}, true},
        {"the other mask refusing", {0x0002, 0xFFFF, 0}, {0x0004, 0x0001, 0}, false},
    };
    b2ContactFilter filter;
    for (const Case& c : cases)
    {
        b2Body* a = MakeBody(world, b2_dynamicBody, 0, 0);
        b2Body* b = MakeBody(world, b2_dynamicBody, 0.5f, 0);
        b2Fixture* fa = AddBox(a, 0.5f, 0.5f);
        b2Fixture* fb = AddBox(b, 0.5f, 0.5f);
        fa->SetFilterData(c.a);
        fb->SetFilterData(c.b);
        EXPECT_EQ(filter.ShouldCollide(fa, fb), c.collide) << c.name;
        EXPECT_EQ(filter.ShouldCollide(fb, fa), c.collide) << c.name;
        world.Step(0.0f, 8, 3);
        EXPECT_EQ(FindContact(world, fa, fb) != nullptr, c.collide) << c.name;
        world.DestroyBody(a);
        world.DestroyBody(b);
    }
}

// New fixtures put their proxies on the broad phase's move list. The first call empties that list
// without creating a contact, so the ordinary search afterwards finds nothing although the boxes
// overlap.
TEST_F(b2WorldTest, FindNewContactsNowConsumesMovesWithoutCreatingContacts)
{
    b2Body* a = MakeBody(world, b2_dynamicBody, 0, 0);
    AddBox(a, 0.5f, 0.5f);
    b2Body* b = MakeBody(world, b2_dynamicBody, 0.5f, 0);
    AddBox(b, 0.5f, 0.5f);
    world.GetContactManager().FindNewContactsNow();
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_EQ(world.GetContactManager().m_broadPhase.GetMoveCount(), 0);
    world.GetContactManager().FindNewContacts();
    EXPECT_EQ(world.GetContactCount(), 0);

    // A move brings the pair back.
    b->SetTransform(b2Vec2(0.4f, 0.5f), 0);
    // The move of 0.5 in y takes the box out of its enlarged tree box, whose margin is 0.1; a move
    // that stayed inside would not list the proxy again.
    world.GetContactManager().FindNewContacts();
    EXPECT_EQ(world.GetContactCount(), 1);
}
