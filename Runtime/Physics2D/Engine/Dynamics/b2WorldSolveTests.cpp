/*
 * Checks the world's discrete and continuous passes by stepping small scenes and reading back
 * positions, velocities, listener records and impact counts. Most scenes have no gravity and one
 * fast bullet on the x axis, so the undisturbed end position is simply start plus speed times
 * kStep. The last tests step larger scenes for memory use and for results that repeat bit for bit,
 * the latter also in forked processes that each start a job system of their own.
 */
#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace
{
// Gives each test an empty world without gravity and a listener already attached, so velocity
// changes come from contacts alone.
class b2WorldSolveTest : public testing::Test
{
protected:
    b2WorldSolveTest() { world.SetContactListener(&listener); }

    // Friction and restitution are zero by default, so a hit takes the approach speed away and
    // does not throw the body back.
    b2Body* Bullet(float x, float y, float vx, bool bullet = true, float radius = 0.1f, float restitution = 0.0f)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(x, y);
        def.linearVelocity.Set(vx, 0);
        def.bullet = bullet;
        b2Body* body = world.CreateBody(def);
        AddShape(body, CircleShape(radius), 1.0f, false, 0.0f, restitution);
        return body;
    }

    // Returns the fixture and not the body, because listener events and contacts are looked up by
    // fixture.
    b2Fixture* Wall(float x, bool sensor = false, float halfWidth = 0.05f)
    {
        b2Body* wall = MakeBody(world, b2_staticBody, x, 0);
        return AddShape(wall, BoxShape(halfWidth, 5), 0.0f, sensor, 0.0f, 0.0f);
    }

    b2World world{b2Vec2(0.0f, 0.0f)};
    SolveListener listener;
};

// The awake count goes with the hash to show that the hashed scene was still moving.
struct SceneRun
{
    uint64_t hash;
    int awake;
};

SceneRun RunDeterminismScene(int steps)
{
    const Scene scene = DeterminismScene();
    b2World world(b2Vec2(0.0f, scene.gravityY));
    BuildScene(world, scene);
    for (int i = 0; i < steps; ++i)
        world.Step(scene.dt, scene.velocityIterations, scene.positionIterations);
    int awake = 0;
    for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        awake += b->IsAwake();
    return {StateHash(world), awake};
}

// The scene's hash computed in a child process whose job system runs workerCount workers.
uint64_t HashInChildProcess(int workerCount)
{
    // Zero stands for failure at any stage. If fork fails, for example, the parent closes the only
    // write end, read returns 0 bytes, and the size check below turns that into 0.
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        // The worker count belongs to the whole process, hence one child for each count.
        InitializeJobSystem(workerCount);
        const uint64_t hash = RunDeterminismScene(500).hash;
        ShutdownJobSystem();
        const ssize_t written = write(fds[1], &hash, sizeof(hash));
        // Leaves without running the exit handlers and buffered output copied from the parent, and
        // keeps the child from returning into the test runner.
        _exit(written == sizeof(hash) ? 0 : 1);
    }
    // With the parent's write end open, read would wait forever for a child that died before
    // writing.
    close(fds[1]);
    uint64_t hash = 0;
    // Blocks until the child has written its hash or ended. The eight bytes fit in the pipe, so
    // the child does not wait for the parent either.
    const ssize_t got = read(fds[0], &hash, sizeof(hash));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof(hash) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    return hash;
}
} // namespace

TEST_F(b2WorldSolveTest, OnlyBulletsAreSweptAgainstThinWalls)
{
    // The same shot is made twice, with only the bullet flag changed.
    struct Case
    {
        bool bullet;
        bool stopsAtWall;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}})
    {
        b2World caseWorld(b2Vec2(0, 0));
        b2Body* wall = MakeBody(caseWorld, b2_staticBody, 0, 0);
        AddShape(wall, BoxShape(0.05f, 5), 0.0f, false, 0.0f, 0.0f);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(-1, 0);
        // 300 units per second is 5 units in one step, so the end positions, -1 and 4, lie on
        // either side of a wall only 0.1 thick.
        def.linearVelocity.Set(300, 0);
        def.bullet = c.bullet;
        b2Body* body = caseWorld.CreateBody(def);
        AddShape(body, CircleShape(0.1f), 1.0f, false, 0.0f, 0.0f);

        caseWorld.Step(kStep, 8, 3);
        // The circle's centre should stop at -0.15: the wall's face is at -0.05 and the radius is
        // 0.1.
        if (c.stopsAtWall)
        {
            // Held at the wall's face within the impact target distance.
            EXPECT_LT(body->GetPosition().x, -0.15f + 3.0f * b2_linearSlop);
            EXPECT_GT(body->GetPosition().x, -0.15f - 3.0f * b2_linearSlop);
            EXPECT_LT(body->GetLinearVelocity().x, 1.0f);
            // Further steps show that the held bullet stays on its side and does not seep through.
            for (int i = 0; i < 30; ++i)
                caseWorld.Step(kStep, 8, 3);
            EXPECT_LT(body->GetPosition().x, -0.1f);
        }
        else
        {
            EXPECT_FLOAT_EQ(body->GetPosition().x, -1.0f + 300.0f * kStep);
        }
    }
}

TEST_F(b2WorldSolveTest, BulletsGetImpactsWithBulletsAndWithOtherDynamicBodies)
{
    // Each covers 200 / 60 = 3.33 units, so without an impact they would end at 1.33 and -1.33,
    // having changed sides.
    b2Body* left = Bullet(-2, 0, 200);
    b2Body* right = Bullet(2, 0, -200);
    // A box at rest in the path of a third bullet.
    b2Body* box = MakeBody(world, b2_dynamicBody, 0, 10);
    AddBox(box, 0.2f, 0.2f);
    // Its free path ends at 2, beyond the box, whose near face is at -0.2.
    b2Body* shooter = Bullet(-3, 10, 300);

    world.Step(kStep, 8, 3);
    EXPECT_LT(left->GetPosition().x, right->GetPosition().x) << "the bullets passed through each other";
    EXPECT_LT(left->GetLinearVelocity().x, 200.0f);
    EXPECT_LT(shooter->GetPosition().x, box->GetPosition().x);
    // The box was solved in the impact's island: it got the bullet's push.
    EXPECT_GT(box->GetLinearVelocity().x, 1.0f);

    const b2Contact* pair = FindContact(world, left->GetFixtureList(), right->GetFixtureList());
    ASSERT_NE(pair, nullptr);
    // A count above zero ties the result to the continuous pass and not to an ordinary overlap at
    // the end of the step.
    EXPECT_GE(b2WorldTestAccess::ToiCount(pair), 1);
    const b2Contact* hit = FindContact(world, shooter->GetFixtureList(), box->GetFixtureList());
    ASSERT_NE(hit, nullptr);
    EXPECT_GE(b2WorldTestAccess::ToiCount(hit), 1);
}

TEST_F(b2WorldSolveTest, ABulletEnteringATriggerIsNotSweptAndTheTriggerIsReported)
{
    // The trigger spans x from 2 to 12, and the bullet ends at 5, so the end poses overlap and the
    // contact can begin without a sweep.
    b2Fixture* trigger = Wall(7, true, 5.0f);
    b2Body* bullet = Bullet(0, 0, 300);
    world.Step(kStep, 8, 3);
    // It went on inside the trigger instead of stopping at its face.
    EXPECT_FLOAT_EQ(bullet->GetPosition().x, 300.0f * kStep);
    EXPECT_EQ(listener.Count(ContactEvent::kBegin, trigger, bullet->GetFixtureList()), 1);
    const b2Contact* contact = FindContact(world, trigger, bullet->GetFixtureList());
    ASSERT_NE(contact, nullptr);
    // SolveTOI passes over sensor contacts before it computes a time, so the count stays at its
    // reset value.
    EXPECT_EQ(b2WorldTestAccess::ToiCount(contact), 0);
}

TEST_F(b2WorldSolveTest, AnImpactDisabledInPreSolveIsUndoneExactlyAndTheNextImpactFollows)
{
    // The same bullet against wall 2 alone, and against walls 1 and 2 where every pre-solve
    // of wall 1 disables its contact: the bullet must end bit for bit where it ends without
    // wall 1.
    b2World alone(b2Vec2(0, 0));
    // The free path is from 0 to 5, past both walls. The reference stops at wall 2, with its
    // centre near 3 - 0.05 - 0.1 = 2.85.
    b2Body* far = MakeBody(alone, b2_staticBody, 3, 0);
    AddShape(far, BoxShape(0.05f, 5), 0.0f, false, 0.0f, 0.0f);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.linearVelocity.Set(300, 0);
    def.bullet = true;
    b2Body* reference = alone.CreateBody(def);
    AddShape(reference, CircleShape(0.1f), 1.0f, false, 0.0f, 0.0f);
    alone.Step(kStep, 8, 3);

    b2Fixture* near = Wall(1);
    Wall(3);
    b2Body* bullet = Bullet(0, 0, 300);
    int disabled = 0;
    // The hook runs inside the contact's update, so SolveTOI sees the disabled contact right after
    // it and restores both sweeps.
    listener.onPreSolve = [&](b2Contact* c)
    {
        if (c->GetFixtureA() == near || c->GetFixtureB() == near)
        {
            c->SetEnabled(false);
            ++disabled;
        }
    };
    world.Step(kStep, 8, 3);
    // Without this the test could pass although wall 1 was never tried.
    EXPECT_GT(disabled, 0);
    EXPECT_GT(bullet->GetPosition().x, 1.0f);
    EXPECT_LT(bullet->GetPosition().x, 3.0f);
    // Exact comparison on purpose: a restore that lost even one bit would change the second
    // impact. The start of the sweep, c0, is compared for the same reason.
    EXPECT_EQ(bullet->GetPosition(), reference->GetPosition());
    EXPECT_EQ(bullet->GetLinearVelocity(), reference->GetLinearVelocity());
    EXPECT_EQ(bullet->GetSweep().c0, reference->GetSweep().c0);
}

TEST_F(b2WorldSolveTest, AListenerDeactivatingTheBulletAtItsImpactLeavesTheBulletWhereTheStepPutIt)
{
    // Deactivation destroys the impact contact inside its own update; the pass must not touch
    // it again and must put the bullet back on its discrete path.
    b2Fixture* wall = Wall(1);
    b2Body* bullet = Bullet(0, 0, 300);
    // The first contact to begin is the impact with the wall, reported while SolveTOI updates it
    // at the impact pose.
    listener.onBegin = [&](b2Contact*) { bullet->SetActive(false); };
    world.Step(kStep, 8, 3);
    EXPECT_FALSE(bullet->IsActive());
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_EQ(listener.Count(ContactEvent::kBegin, wall, bullet->GetFixtureList()), 1);
    // No impulse report means that the impact's island was not solved.
    EXPECT_TRUE(listener.postSolves.empty());
    EXPECT_FLOAT_EQ(bullet->GetPosition().x, 300.0f * kStep);
}

TEST_F(b2WorldSolveTest, AContactStopsCausingImpactsAfterTheSubStepLimit)
{
    // A bouncy bullet between two walls 0.3 apart at 1000 units per second hits them about
    // 150 times a step unless each contact is dropped after its ninth impact.
    b2Fixture* left = Wall(-0.25f);
    b2Fixture* right = Wall(0.25f);
    // With restitution 1 the bullet keeps its speed at each hit, so the impacts go on until the
    // limit ends them.
    b2Body* bullet = Bullet(0, 0, 1000, true, 0.1f, 1.0f);
    world.Step(kStep, 8, 3);
    const b2Contact* leftContact = FindContact(world, left, bullet->GetFixtureList());
    const b2Contact* rightContact = FindContact(world, right, bullet->GetFixtureList());
    ASSERT_NE(leftContact, nullptr);
    ASSERT_NE(rightContact, nullptr);
    // The scan drops a contact once its count exceeds b2_maxSubSteps, so the last value reached is
    // one more than that.
    EXPECT_EQ(b2WorldTestAccess::ToiCount(leftContact), b2_maxSubSteps + 1);
    EXPECT_EQ(b2WorldTestAccess::ToiCount(rightContact), b2_maxSubSteps + 1);
}

TEST(b2WorldSolve, RestingPilesAllocateNothingPerStepAndStayInTheStackBuffer)
{
    // 200 boxes in five piles on one ground.
    Scene scene;
    AddGround(scene, 60.0f);
    for (int pile = 0; pile < 5; ++pile)
    {
        Scene one;
        AddPyramid(one, 9, -40.0f + 20.0f * static_cast<float>(pile));
        // Cuts each pile to 40 boxes, which with the ground makes 5 * 40 + 1 = 201 bodies.
        one.bodies.resize(40);
        scene.bodies.insert(scene.bodies.end(), one.bodies.begin(), one.bodies.end());
    }
    ASSERT_EQ(scene.bodies.size(), 201u);

    AllocationRecorder recorder;
    b2World world(b2Vec2(0.0f, scene.gravityY));
    const std::vector<b2Body*> bodies = BuildScene(world, scene);
    // The first steps create the contacts and let the buffers grow; only later steps are held to
    // the rule.
    for (int i = 0; i < 20; ++i)
        world.Step(scene.dt, scene.velocityIterations, scene.positionIterations);

    // Events up to this index belong to the setup and are left out of the check.
    const size_t before = recorder.Events().size();
    for (int i = 0; i < 10; ++i)
        world.Step(scene.dt, scene.velocityIterations, scene.positionIterations);
    const std::vector<MemoryTestEvent> events = recorder.Events();
    for (size_t i = before; i < events.size(); ++i)
        EXPECT_NE(events[i].label, kMemPhysics2D) << "a steady step allocated " << events[i].size << " bytes";

    int awake = 0;
    for (const b2Body* b : bodies)
        awake += b->IsAwake();
    // Sleeping piles would allocate nothing either, which would make the check above empty. The
    // 200 are the boxes; the ground adds nothing.
    EXPECT_EQ(awake, 200) << "the piles must still be solved";
    EXPECT_GT(world.GetContactCount(), 400);
    EXPECT_LE(b2WorldTestAccess::StackAllocator(world).GetMaxAllocation(), 102400);
    // Every block taken from the stack allocator during a step has been given back by its end.
    EXPECT_EQ(b2WorldTestAccess::StackAllocator(world).GetAllocation(), 0);
}

TEST(b2WorldSolve, TheSceneHashIsTheSameInEveryRunProcessAndWorkerCount)
{
    const SceneRun first = RunDeterminismScene(500);
    // Still in motion after 500 steps: the pile is hit by circles and bullets throughout.
    EXPECT_GT(first.awake, 200);

    // Again in this process, with the first world's memory still taken so that every address
    // differs.
    const Scene scene = DeterminismScene();
    b2World other(b2Vec2(0.0f, scene.gravityY));
    BuildScene(other, scene);
    other.Step(scene.dt, 8, 3);
    // A result that depended on the order of pointers would differ here.
    EXPECT_EQ(RunDeterminismScene(500).hash, first.hash);

    for (int workers : {1, 4})
        EXPECT_EQ(HashInChildProcess(workers), first.hash) << workers << " workers";
}
