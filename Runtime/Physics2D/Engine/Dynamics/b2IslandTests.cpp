/*
 * Steps small scenes through a real b2World and checks the outcome: resting poses, islands that
 * sleep whole or not at all, the order of joint solver calls, speed limits and damping. Ground and
 * DynamicBox fill the fixture's world, then each test steps it and reads the bodies back; the
 * speed-limit test builds its own world without gravity. Expected values come from engine
 * constants or from arithmetic repeated in the test, so changing kDt or the iteration counts
 * shifts several of them.
 */
#include "Runtime/Physics2D/Engine/Dynamics/b2Island.h"

#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
// Fifty steps make one simulated second, so a loop of 200 steps covers 4 seconds.
constexpr float kDt = 0.02f;

class b2IslandTest : public testing::Test
{
protected:
    b2IslandTest() { world.SetContactListener(&listener); }

    b2Body* Ground()
    {
        // Centre -0.5 plus half height 0.5 puts the top face at y = 0, so a unit box resting on it
        // has its centre near y = 0.5.
        b2Body* ground = MakeBody(world, b2_staticBody, 0, -0.5f);
        groundFixture = AddBox(ground, 20, 0.5f);
        return ground;
    }

    b2Body* DynamicBox(float x, float y, bool allowSleep = true)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(x, y);
        def.allowSleep = allowSleep;
        b2Body* body = world.CreateBody(def);
        AddBox(body, 0.5f, 0.5f);
        return body;
    }

    b2World world{b2Vec2(0.0f, -9.81f)};
    SolveListener listener;
    b2Fixture* groundFixture = nullptr;
};
} // namespace

TEST_F(b2IslandTest, DroppedBoxComesToRestOnTheGroundWithinTheSlopAndFallsAsleep)
{
    // A 1 x 1 box dropped from 2 units above a static box.
    Ground();
    b2Body* box = DynamicBox(0, 2.5f);
    int restingSteps = 0;
    int step = 0;
    for (; step < 500 && box->IsAwake(); ++step)
    {
        world.Step(kDt, 8, 3);
        // One step at 0.01 or faster restarts the count, so it ends as the length of the last
        // unbroken quiet stretch.
        restingSteps = box->GetLinearVelocity().Length() < 0.01f ? restingSteps + 1 : 0;
    }
    EXPECT_FALSE(box->IsAwake()) << "still awake after " << step << " steps";
    EXPECT_GE(restingSteps, static_cast<int>(b2_timeToSleep / kDt));

    // The gap between the polygons' cores is what the two skins leave, less about the slop
    // (gravity pushes in a little more each step than the correction takes out).
    const float skins = 2.0f * b2_polygonRadius;
    // The ground's top is at 0 and the box's half height is 0.5, so this is the distance between
    // the two faces.
    const float gap = box->GetPosition().y - 0.5f;
    EXPECT_GE(gap, skins - b2_linearSlop - 5e-4f);
    EXPECT_LE(gap, skins + 1e-4f);
    EXPECT_NEAR(box->GetPosition().x, 0.0f, 1e-4f);
    EXPECT_NEAR(box->GetAngle(), 0.0f, 1e-4f);
    EXPECT_EQ(box->GetLinearVelocity(), b2Vec2(0, 0));
}

TEST_F(b2IslandTest, APyramidFallsAsleepAsOneIslandOnlyAfterTheTimeToSleep)
{
    Ground();
    // Only positions are taken from the scene; its gravity, time step and iteration counts stay
    // unused. Ten rows give 10 * 11 / 2 = 55 boxes, the count expected below.
    Scene scene;
    AddPyramid(scene, 10);
    std::vector<b2Body*> boxes;
    for (const SceneBody& sb : scene.bodies)
        boxes.push_back(DynamicBox(sb.x, sb.y));

    int lastAwake = 0;
    int asleepAt = -1;
    int quietButUnsettled = 0;
    for (int i = 1; i <= 1500 && asleepAt < 0; ++i)
    {
        world.Step(kDt, 8, 3);
        int awake = 0;
        // The least sleep time is what counts: one recently disturbed box holds back the other 54.
        float minSleepTime = b2_maxFloat;
        for (b2Body* b : boxes)
        {
            awake += b->IsAwake();
            minSleepTime = b2Min(minSleepTime, b->GetSleepTime());
        }
        if (awake == 0)
            asleepAt = i;
        else
        {
            // Nobody sleeps alone: the island goes to sleep all at once or not at all.
            EXPECT_EQ(awake, 55) << "step " << i;
            // Quiet long enough, yet the skins' overlap is still being pushed out.
            quietButUnsettled += minSleepTime >= b2_timeToSleep;
        }
        lastAwake = awake;
    }
    ASSERT_GT(asleepAt, 0) << lastAwake << " still awake";
    EXPECT_GE(asleepAt * kDt, b2_timeToSleep);
    EXPECT_GT(quietButUnsettled, 0) << "the boxes start overlapping by their skins";
    for (b2Body* b : boxes)
        EXPECT_EQ(b->GetLinearVelocity(), b2Vec2(0, 0));
}

TEST_F(b2IslandTest, OneBodyThatMayNotSleepKeepsItsWholeIslandAwake)
{
    Ground();
    // Centres at 0.5, 1.5 and 2.5 put the boxes face to face, so contacts chain the restless top
    // one to the bottom one.
    b2Body* bottom = DynamicBox(0, 0.5f);
    b2Body* middle = DynamicBox(0, 1.5f);
    b2Body* top = DynamicBox(0, 2.5f, false);
    // A separate island beside the stack sleeps on its own.
    b2Body* alone = DynamicBox(5, 0.5f);
    for (int i = 0; i < 200; ++i)
        world.Step(kDt, 8, 3);
    EXPECT_TRUE(bottom->IsAwake());
    EXPECT_TRUE(middle->IsAwake());
    EXPECT_TRUE(top->IsAwake());
    // This box shares only the static ground with the stack, and a static body does not merge two
    // islands.
    EXPECT_FALSE(alone->IsAwake());
    EXPECT_EQ(top->GetSleepTime(), 0.0f);
}

TEST_F(b2IslandTest, BodiesTouchingOnlyThroughASensorAreSeparateIslands)
{
    Ground();
    b2Body* restless = DynamicBox(0, 0.5f, false);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    // The sensor spans x from 0.1 to 1.1 and the box from -0.5 to 0.5, an overlap of 0.4. Gravity
    // is off because a sensor contact would not hold the body up.
    def.position.Set(0.6f, 0.5f);
    def.gravityScale = 0.0f;
    b2Body* floating = world.CreateBody(def);
    b2Fixture* sensor = AddBox(floating, 0.5f, 0.5f, 1.0f, true);
    for (int i = 0; i < 100; ++i)
        world.Step(kDt, 8, 3);
    // Shows that the two did meet, so the separate sleep below is not due to a missed overlap.
    EXPECT_GT(listener.Count(ContactEvent::kBegin, sensor, restless->GetFixtureList()), 0);
    EXPECT_TRUE(restless->IsAwake());
    EXPECT_FALSE(floating->IsAwake());
}

TEST_F(b2IslandTest, JointsAreSolvedInIslandOrderAndLinkTheirBodies)
{
    Ground();
    // The two boxes stand 4 apart and are 1 wide, so only the joint can link them.
    b2Body* a = DynamicBox(-2, 0.5f);
    b2Body* b = DynamicBox(2, 0.5f, false);
    auto* joint = static_cast<b2TestJoint*>(b2WorldTestAccess::CreateTestJoint(&world, a, b, true));

    for (int i = 0; i < 50; ++i)
        world.Step(kDt, 8, 3);
    joint->calls.clear();
    // Once per step, once per velocity iteration, then position iterations until all settle.
    world.Step(kDt, 8, 3);
    // One V for each of the 8 velocity iterations, but a single P: the first position pass finds
    // everything settled and ends the loop.
    EXPECT_EQ(joint->calls, "IVVVVVVVVP");
    joint->calls.clear();
    // An unsettled joint stops the position loop from ending early, so all 3 iterations run.
    joint->positionSolved = false;
    world.Step(kDt, 8, 3);
    EXPECT_EQ(joint->calls, "IVVVVVVVVPPP");

    // The joint links b's restlessness to a; a joint that never settles keeps even a quiet
    // island awake.
    for (int i = 0; i < 100; ++i)
        world.Step(kDt, 8, 3);
    EXPECT_TRUE(a->IsAwake());
    // Both boxes may sleep, so only the unsettled joint can hold them awake.
    b2Body* c = DynamicBox(6, 0.5f);
    b2Body* d = DynamicBox(8, 0.5f);
    auto* unsettled = static_cast<b2TestJoint*>(b2WorldTestAccess::CreateTestJoint(&world, c, d, true));
    unsettled->positionSolved = false;
    for (int i = 0; i < 100; ++i)
        world.Step(kDt, 8, 3);
    EXPECT_TRUE(c->IsAwake());
    EXPECT_TRUE(d->IsAwake());
    unsettled->positionSolved = true;
    for (int i = 0; i < 100; ++i)
        world.Step(kDt, 8, 3);
    EXPECT_TRUE(a->IsAwake());
    EXPECT_FALSE(c->IsAwake());
    EXPECT_FALSE(d->IsAwake());

    world.DestroyJoint(joint);
    world.DestroyJoint(unsettled);
}

TEST_F(b2IslandTest, StepTranslationBeyondTheLimitIsScaledToTheLimit)
{
    b2World free(b2Vec2(0, 0));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.linearVelocity.Set(6000, 8000);
    b2Body* body = free.CreateBody(def);
    AddCircle(body, 0.5f);
    free.Step(kDt, 8, 3);
    // 10000 x 0.02 = 200 units asked, b2_maxTranslation given, along the same direction.
    EXPECT_NEAR(body->GetPosition().Length(), b2_maxTranslation, 1e-3f);
    // 6000 / 8000 = 0.75: both components must shrink by the same factor.
    EXPECT_NEAR(body->GetPosition().x / body->GetPosition().y, 0.75f, 1e-5f);
    EXPECT_NEAR(body->GetLinearVelocity().Length(), b2_maxTranslation / kDt, 0.01f);
    // The next step starts at the limit already and must leave the velocity as it is, not shave a
    // little off each time.
    const b2Vec2 velocity = body->GetLinearVelocity();
    free.Step(kDt, 8, 3);
    EXPECT_EQ(body->GetLinearVelocity(), velocity);

    // The rotation limit likewise.
    b2BodyDef spinDef;
    spinDef.type = b2_dynamicBody;
    // 1000 x 0.02 asks for 20 radians in one step.
    spinDef.angularVelocity = 1000.0f;
    b2Body* spinner = free.CreateBody(spinDef);
    AddBox(spinner, 0.5f, 0.5f);
    free.Step(kDt, 8, 3);
    EXPECT_NEAR(spinner->GetAngle(), b2_maxRotation, 1e-4f);
    EXPECT_NEAR(spinner->GetAngularVelocity(), b2_maxRotation / kDt, 1e-2f);
}

TEST_F(b2IslandTest, DampingScalesVelocityBeforePositionsAreIntegrated)
{
    struct Case
    {
        float linearDamping, angularDamping, gravityScale;
    };
    // An undamped fall, a damped fall, and strong damping without gravity, where vy must stay 0.
    for (const Case& c : {Case{0.0f, 0.0f, 1.0f}, Case{2.0f, 0.5f, 1.0f}, Case{10.0f, 3.0f, 0.0f}})
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(0, 100);
        def.linearVelocity.Set(10, 0);
        def.angularVelocity = 4.0f;
        def.linearDamping = c.linearDamping;
        def.angularDamping = c.angularDamping;
        def.gravityScale = c.gravityScale;
        b2Body* body = world.CreateBody(def);
        AddBox(body, 0.5f, 0.5f);
        float vx = 10.0f, vy = 0.0f, w = 4.0f, x = 0.0f, y = 100.0f;
        for (int i = 0; i < 5; ++i)
        {
            world.Step(kDt, 8, 3);
            // Damping 2 gives 1 / (1 + 0.02 x 2) = 0.9615, so the first step takes vx from 10 to
            // 9.615. However large the damping, the factor stays above 0 and the velocity keeps
            // its sign.
            const float scale = 1.0f / (1.0f + kDt * c.linearDamping);
            vx = vx * scale;
            // Gravity is added before scaling, so the step's own gain is damped too.
            vy = (vy + kDt * c.gravityScale * -9.81f) * scale;
            w = w * (1.0f / (1.0f + kDt * c.angularDamping));
            // Uses the velocity just updated: x gains 0.1923 in the first damped step, where the
            // old velocity would give 0.2.
            x += kDt * vx;
            y += kDt * vy;
            EXPECT_NEAR(body->GetLinearVelocity().x, vx, 1e-5f) << c.linearDamping;
            EXPECT_NEAR(body->GetLinearVelocity().y, vy, 1e-5f) << c.linearDamping;
            EXPECT_NEAR(body->GetAngularVelocity(), w, 1e-5f) << c.angularDamping;
            EXPECT_NEAR(body->GetPosition().x, x, 1e-4f) << c.linearDamping;
            EXPECT_NEAR(body->GetPosition().y, y, 1e-4f) << c.linearDamping;
        }
        // Every case starts at (0, 100); a body left over from the last one could collide with the
        // next.
        world.DestroyBody(body);
    }
}
