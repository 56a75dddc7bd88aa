// The physics manager over the real kit layer: the layer matrix and its refilter, the stored
// settings through the real transfer classes, depth ordering of the write-back, the gravity
// setter, interpolation and extrapolation driven by the time manager's clocks, the skipped step
// of a static scene, a kit that fails to start, the default material and the filter shader.
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cmath>

namespace
{
// A substring of the logged error, so a test counts refusals without depending on the rest of the
// message.
constexpr const char* kLayerError = "layer numbers must be between 0 and 31";

TEST_F(PhysicsManagerTest, LayerOutsideTheMatrixIsRefusedAndChangesNothing)
{
    LogCapture capture;
    manager->IgnoreLayerCollision(3, 40, true);
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(3, 40));
    manager->IgnoreLayerCollision(-1, 2, true);
    // Three refusals are logged because the query reports a bad layer just as the setter does: set
    // (3, 40), get (3, 40) and set (-1, 2). The refused query answers false.
    EXPECT_EQ(capture.CountContaining(kLayerError), 3u);
    // Every word is checked, not only word 3, because GetLayerCollisionMask wraps its argument
    // with & 31. A write that wrapped in the same way would show up in word 8 for layer 40 and in
    // word 31 for layer -1.
    for (int32_t layer = 0; layer < kPhysicsLayerCount; ++layer)
        EXPECT_EQ(manager->GetLayerCollisionMask(layer), 0xFFFFFFFFu) << layer;
}

TEST_F(PhysicsManagerTest, IgnoringALayerPairRefiltersTheDynamicShapesOfBothLayersOnly)
{
    // Three dynamic boxes on layers 3, 5 and 7 and one static actor on layer 3. Only the boxes on
    // 3 and 5 may be refiltered for the pair (3, 5), which gives the expected count of 2.
    AddKitBox(Vector3f(0, 5, 0), 3);
    AddKitBox(Vector3f(3, 5, 0), 5);
    AddKitBox(Vector3f(6, 5, 0), 7);
    AddKitStatic(Vector3f(0, -20, 0), 3);
    PxKitCallCounts& counts = PxKitGetCallCounts();

    // The kit's counters keep running across tests, so only the difference from this starting
    // value means anything. The reference taken above reads the live count each time.
    const uint64_t before = counts.setSimulationFilterData;
    manager->IgnoreLayerCollision(3, 5, true);
    EXPECT_EQ(counts.setSimulationFilterData - before, 2u);
    // Both halves of the symmetric matrix change: word 3 loses bit 5 (0xFFFFFFDF) and word 5 loses
    // bit 3 (0xFFFFFFF7). Updating one half alone would make the answer depend on the order in
    // which a pair is asked for.
    EXPECT_EQ(manager->GetLayerCollisionMask(3), ~(1u << 5));
    EXPECT_EQ(manager->GetLayerCollisionMask(5), ~(1u << 3));
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(5, 3));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(3, 7));

    // The same state again returns at once; the way back refilters the same two shapes.
    manager->IgnoreLayerCollision(3, 5, true);
    EXPECT_EQ(counts.setSimulationFilterData - before, 2u);
    // The layers are given in the opposite order here, so the pair has to be undone through either
    // order. Two more shape updates bring the total to 4.
    manager->IgnoreLayerCollision(5, 3, false);
    EXPECT_EQ(counts.setSimulationFilterData - before, 4u);
    EXPECT_EQ(manager->GetLayerCollisionMask(3), 0xFFFFFFFFu);
}

// The manager's stored layout with the field names an older version used.
struct StoredPhysicsManagerLayout
{
    int version = 3;
    // The names are data rather than literals in Transfer, so a case can write the same value
    // under a former name. The remaining members start at the manager's own defaults, and a case
    // edits only what it is about.
    const char* bounceName = "m_BounceThreshold";
    const char* solverName = "m_DefaultSolverIterations";
    const char* velocityName = "m_DefaultSolverVelocityIterations";
    const char* triggersName = "m_QueriesHitTriggers";
    Vector3f gravity{0.0f, -9.81f, 0.0f};
    PPtr<PhysicMaterial> defaultMaterial;
    float bounceThreshold = 2.0f;
    float sleepThreshold = 0.005f;
    float contactOffset = 0.01f;
    int32_t solverIterations = 6;
    int32_t solverVelocityIterations = 1;
    bool queriesHitBackfaces = false;
    bool queriesHitTriggers = true;
    bool adaptiveForce = false;
    bool pcm = true;
    dynamic_array<uint32_t> matrix{kMemTempAlloc};

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(defaultMaterial, "m_DefaultMaterial");
        transfer.Transfer(bounceThreshold, bounceName);
        transfer.Transfer(sleepThreshold, "m_SleepThreshold");
        transfer.Transfer(contactOffset, "m_DefaultContactOffset");
        transfer.Transfer(solverIterations, solverName);
        transfer.Transfer(solverVelocityIterations, velocityName);
        transfer.Transfer(queriesHitBackfaces, "m_QueriesHitBackfaces");
        transfer.Transfer(queriesHitTriggers, triggersName);
        transfer.Transfer(adaptiveForce, "m_EnableAdaptiveForce");
        // The alignment flag sits on the last of the four consecutive one-byte flags, so the
        // padding comes once, before the matrix, and not after each flag.
        transfer.Transfer(pcm, "m_EnablePCM", kMetaFlagAlignBytes);
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

TEST_F(PhysicsManagerTest, StoredSettingsAreCheckedAndClampedAndFormerNamesLoad)
{
    struct Case
    {
        const char* what;
        // A lambda without captures converts to this plain function pointer. It runs on a freshly
        // built layout, so edits of one case can't reach the next.
        void (*edit)(StoredPhysicsManagerLayout&);
        float contactOffset;
        int32_t solver, velocity;
        float bounce;
        bool hitTriggers;
        size_t contactOffsetErrors;
    };
    // The expected columns are contact offset, position count, velocity count, bounce, trigger
    // flag and number of offset errors. Counts are clamped to 1..255, so 0 and -4 become 1 and 300
    // becomes 255 without an error, while an offset of 0 is refused with one error and 0.01 stays.
    const Case cases[] = {
        {"offset 0, counts 0 and 300",
         [](StoredPhysicsManagerLayout& l) { l.contactOffset = 0.0f, l.solverIterations = 0, l.solverVelocityIterations = 300; },
         0.01f, 1, 255, 2.0f, true, 1},
        {"offset 0.05, counts 300 and -4",
         [](StoredPhysicsManagerLayout& l) { l.contactOffset = 0.05f, l.solverIterations = 300, l.solverVelocityIterations = -4; },
         0.05f, 255, 1, 2.0f, true, 0},
        {"version 1 trigger flag",
         [](StoredPhysicsManagerLayout& l) { l.version = 1, l.triggersName = "m_RaycastsHitTriggers", l.queriesHitTriggers = false; },
         0.01f, 6, 1, 2.0f, false, 0},
        {"former names",
         [](StoredPhysicsManagerLayout& l) {
             l.bounceName = "m_BounceTreshold", l.solverName = "m_SolverIterationCount";
             l.velocityName = "m_SolverVelocityIterationCount", l.bounceThreshold = 7.0f, l.solverIterations = 9;
             l.solverVelocityIterations = 4;
         },
         0.01f, 9, 4, 7.0f, true, 0},
        {"the other former velocity name",
         [](StoredPhysicsManagerLayout& l) { l.velocityName = "m_SolverVelocityIterations", l.solverVelocityIterations = 5; },
         0.01f, 6, 5, 2.0f, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // One manager serves all cases, so it is reset before each. The offset is then set to 0.01
        // explicitly, which gives the case that stores 0 a known value to compare with after the
        // refusal.
        manager->Reset();
        manager->SetDefaultContactOffset(0.01f);
        StoredPhysicsManagerLayout layout;
        layout.matrix.resize_initialized(32, 0xFFFFFFFFu);
        // The edit has to come after the defaults and before the write, since the stored form
        // takes both the values and the field names from the layout at that point.
        c.edit(layout);
        Physics2DStoredForm form = WritePhysics2DLayout(layout, "PhysicsManager");
        LogCapture capture;
        SafeReadPhysics2DForm(form, *manager);
        EXPECT_EQ(capture.CountContaining("The default contact offset must be greater than zero"), c.contactOffsetErrors);
        EXPECT_FLOAT_EQ(manager->GetDefaultContactOffset(), c.contactOffset);
        EXPECT_EQ(manager->GetSolverIterationCount(), c.solver);
        EXPECT_EQ(manager->GetSolverVelocityIterationCount(), c.velocity);
        EXPECT_FLOAT_EQ(manager->GetBounceThreshold(), c.bounce);
        EXPECT_EQ(manager->GetQueriesHitTriggers(), c.hitTriggers);
    }
}

// Stored word i holds i + 1, which can't be mistaken for the untouched value 0xFFFFFFFF. With
// length 2, layers 0 and 1 read 1 and 2 and the other thirty stay all ones; with length 40 the
// last eight words must be dropped, not written past the array.
TEST_F(PhysicsManagerTest, StoredMatrixOfAnyLengthFillsTheFirst32WordsOnly)
{
    // The lengths rise and the manager is not reset in between, so the words past a short matrix
    // have not been overwritten by an earlier, longer one.
    for (size_t length : {size_t(0), size_t(2), size_t(40)})
    {
        SCOPED_TRACE(length);
        StoredPhysicsManagerLayout layout;
        for (size_t i = 0; i < length; ++i)
            layout.matrix.push_back(static_cast<uint32_t>(i + 1));
        SafeReadPhysics2DForm(WritePhysics2DLayout(layout, "PhysicsManager"), *manager);
        for (int32_t layer = 0; layer < kPhysicsLayerCount; ++layer)
            EXPECT_EQ(manager->GetLayerCollisionMask(layer),
                      static_cast<size_t>(layer) < length ? static_cast<uint32_t>(layer + 1) : 0xFFFFFFFFu);
    }
}

TEST_F(PhysicsManagerTest, WrittenSettingsReadBackThroughTheStreamTransfers)
{
    // Each value differs from its default (gravity -9.81 on y, 6 iterations, offset 0.01), so a
    // field lost on the way out or back in would show in the copy.
    manager->SetGravity(Vector3f(1.0f, -2.0f, 3.0f));
    manager->SetSolverIterationCount(12);
    manager->SetDefaultContactOffset(0.02f);
    manager->IgnoreLayerCollision(1, 2, true);
    const dynamic_array<uint8_t> bytes = WriteObject(*manager);
    // A second manager object receives the bytes. It is never put into the manager slot, and the
    // test deletes it itself at the end.
    PhysicsManager* copy = static_cast<PhysicsManager*>(
        Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ReadObject<StreamReadTransfer>(bytes, *copy);
    EXPECT_EQ(copy->GetGravity(), Vector3f(1.0f, -2.0f, 3.0f));
    EXPECT_EQ(copy->GetSolverIterationCount(), 12);
    EXPECT_FLOAT_EQ(copy->GetDefaultContactOffset(), 0.02f);
    // The pair was set as (1, 2) and is asked for as (2, 1), so the second matrix word has to
    // survive the round trip as well.
    EXPECT_TRUE(copy->GetIgnoreLayerCollision(2, 1));
    DeleteObjectImmediate(copy);
}

TEST_F(PhysicsManagerTest, TooDeepBodyIsReportedAndFiledInTheLastBucket)
{
    // The node has no owner, which is enough here because filing only links it into a bucket. A
    // fixed step run while it is linked would find a null body.
    PhysicsBodyListNode node;
    LogCapture capture;
    manager->SetRigidbodyDepth(70, node);
    EXPECT_EQ(capture.CountContaining("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"), 1u);
    // A bucket is a ring whose head is the bucket's own node, so the head's next is the first
    // entry, and an empty bucket points to itself, as the check on bucket 63 further down relies
    // on.
    EXPECT_EQ(manager->GetDepthBucket(63).GetNext(), &node);
    // Filing again moves the node without an unlink by the caller: it must leave bucket 63 and
    // appear in bucket 2. A depth of 2 adds no message, so the log count stays at 1.
    manager->SetRigidbodyDepth(2, node);
    EXPECT_EQ(manager->GetDepthBucket(2).GetNext(), &node);
    EXPECT_EQ(manager->GetDepthBucket(63).GetNext(), &manager->GetDepthBucket(63));
    EXPECT_EQ(capture.Count(), 1u);
}

TEST_F(PhysicsManagerTest, ParentBodyIsWrittenBackBeforeItsChildWhateverTheCreationOrder)
{
    std::vector<const TestPhysicsBody*> order;
    // Parent and Holder carry no bodies. They only push Child two levels down, while Top sits at
    // the root. Child is created first, so plain creation order would give the opposite of the
    // expected result.
    GameObject& parent = MakeObject("Parent");
    GameObject& holder = MakeObject("Holder", &TransformOf(parent));
    TestPhysicsBody& child = AddBody("Child", Vector3f(0, 10, 0), &TransformOf(holder), &order);
    TestPhysicsBody& top = AddBody("Top", Vector3f(5, 10, 0), nullptr, &order);
    manager->FixedUpdate();
    // An assertion rather than an expectation, because the next lines index the vector and must
    // not run when it is shorter.
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], &top);
    EXPECT_EQ(order[1], &child);
    // Both transforms took their actors' poses: they fell.
    EXPECT_LT(TransformOf(*child.GetBodyGameObject()).GetPosition().y, 10.0f);
    // Top has no parent, so its world position can be compared directly with its actor's pose.
    EXPECT_FLOAT_EQ(TransformOf(*top.GetBodyGameObject()).GetPosition().y, top.GetKitActor()->getGlobalPose().p.y);
}

TEST_F(PhysicsManagerTest, SleepingAndTransformDrivenBodiesAreNotWrittenBack)
{
    TestPhysicsBody& sleeping = AddBody("Sleeping", Vector3f(0, 10, 0));
    TestPhysicsBody& driven = AddBody("Driven", Vector3f(5, 10, 0));
    driven.transformDrivesActor = true;
    sleeping.GetKitActor()->putToSleep();
    manager->FixedUpdate();
    // Exact equality is intended: a transform that was never written keeps its starting value bit
    // for bit, with no rounding to allow for.
    EXPECT_EQ(TransformOf(*sleeping.GetBodyGameObject()).GetPosition().y, 10.0f);
    EXPECT_EQ(TransformOf(*driven.GetBodyGameObject()).GetPosition().y, 10.0f);
    // The driven body's actor did fall, which proves that the step ran and that only the copy to
    // the transform was left out.
    EXPECT_LT(driven.GetKitActor()->getGlobalPose().p.y, 10.0f);
}

// A changed gravity wakes sleeping bodies and reaches the kit. Setting the equal value again does
// neither, so the body put back to sleep in between stays asleep and the kit's counter rises by 1
// in total.
TEST_F(PhysicsManagerTest, SameGravityTwiceWakesTheBodiesAndWritesTheKitOnce)
{
    TestPhysicsBody& body = AddBody("Body", Vector3f(0, 10, 0));
    PxKitCallCounts& counts = PxKitGetCallCounts();
    const uint64_t before = counts.setGravity;
    body.GetKitActor()->putToSleep();
    manager->SetGravity(Vector3f(0.0f, -5.0f, 0.0f));
    EXPECT_FALSE(body.GetKitActor()->isSleeping());
    body.GetKitActor()->putToSleep();
    manager->SetGravity(Vector3f(0.0f, -5.0f, 0.0f));
    EXPECT_TRUE(body.GetKitActor()->isSleeping());
    EXPECT_EQ(counts.setGravity - before, 1u);
    EXPECT_EQ(GetPhysicsScene()->getGravity(), PxVec3(0.0f, -5.0f, 0.0f));
}

// Frames at 100 per second over a fixed step of 0.02 s: the frame time lands on a fixed step
// every other frame and half a step after it in between.
class PhysicsInterpolationTest : public PhysicsManagerTest
{
protected:
    // One player-loop frame in miniature: advance the clock, run the fixed steps that have come
    // due, then place the interpolated bodies. Interpolating before the steps would use poses one
    // step too old.
    void RunFrame()
    {
        time->Update();
        // At 0.01 s a frame and 0.02 s a step, this loop runs once every other frame and not at
        // all in between.
        while (time->StepFixedTime())
            manager->FixedUpdate();
        manager->InterpolateBodies();
    }
    float Factor() const
    {
        // The share of a fixed step that has passed since the last one: 0 on the step itself, and
        // 0.01 / 0.02 = 0.5 on the frame between.
        return static_cast<float>((time->GetCurTime() - time->GetFixedTime()) / time->GetFixedDeltaTime());
    }
};

TEST_F(PhysicsInterpolationTest, InterpolationGivesThePreviousPoseAtTheStepAndTheMeanHalfAStepLater)
{
    ASSERT_NE(time, nullptr);
    time->ResetTime(true);
    // The capture frame rate fixes each frame at 0.01 s whatever the real time between calls, so
    // the frames fall at predictable points of the fixed step.
    time->SetCaptureFramerate(100);
    TestPhysicsBody& body = AddBody("Body", Vector3f(0, 0, 0));
    body.interpolation = PhysicsBody::kInterpolate;
    // Without gravity and at 10 units per second the body moves about 0.2 per step, so halfway
    // through a step the transform should be about 0.1 past the previous pose.
    body.GetKitActor()->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    body.GetKitActor()->setLinearVelocity(PxVec3(10.0f, 0.0f, 0.0f));
    manager->AddInterpolationRecord(body.record);
    Transform& transform = TransformOf(*body.GetBodyGameObject());
    int atStep = 0, halfway = 0;
    for (int frame = 0; frame < 8; ++frame)
    {
        RunFrame();
        // While the flag is set the record has no usable previous pose, as after creation or a
        // teleport, so there is nothing to compare in this frame.
        if (body.record.m_SkipThisFrame)
            continue;
        const float current = body.GetKitActor()->getGlobalPose().p.x;
        const float previous = body.record.previousPosition.x;
        // If the body did not move, the previous pose and the mean would be the same point and the
        // checks below would pass without showing anything.
        ASSERT_GT(current, previous);
        const float a = Factor();
        if (std::fabs(a) < 1e-4f)
        {
            ++atStep;
            EXPECT_NEAR(transform.GetPosition().x, previous, 1e-4f);
        }
        else if (std::fabs(a - 0.5f) < 1e-4f)
        {
            ++halfway;
            EXPECT_NEAR(transform.GetPosition().x, 0.5f * (previous + current), 1e-4f);
        }
    }
    // These counts keep the test from passing when no frame reached either branch, for example
    // because rounding put the factor outside both tolerances.
    EXPECT_GE(atStep, 2);
    EXPECT_GE(halfway, 2);
}

TEST_F(PhysicsInterpolationTest, ExtrapolationMovesByVelocityAndTurnsByAngularVelocityOverTheElapsedTime)
{
    ASSERT_NE(time, nullptr);
    time->ResetTime(true);
    time->SetCaptureFramerate(100);
    TestPhysicsBody& body = AddBody("Body", Vector3f(0, 0, 0));
    body.interpolation = PhysicsBody::kExtrapolate;
    PxRigidDynamic& actor = *body.GetKitActor();
    actor.setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    manager->AddInterpolationRecord(body.record);
    Transform& transform = TransformOf(*body.GetBodyGameObject());
    int checked = 0;
    for (int frame = 0; frame < 8; ++frame)
    {
        // Both velocities are set anew before each frame, so they don't drift over the eight
        // frames. The expected values still use what the actor reports after the step.
        actor.setLinearVelocity(PxVec3(0.0f, 4.0f, 0.0f));
        actor.setAngularVelocity(PxVec3(0.0f, 0.0f, 2.0f));
        RunFrame();
        const float elapsed = static_cast<float>(time->GetCurTime() - time->GetFixedTime());
        // On the step itself the elapsed time is 0 and extrapolation adds nothing, so only the
        // frames in between are checked. There 0.01 s at 4 units per second adds about 0.04 to y.
        if (body.record.m_SkipThisFrame || elapsed < 1e-4f)
            continue;
        ++checked;
        const PxTransform pose = actor.getGlobalPose();
        const PxVec3 velocity = actor.getLinearVelocity();
        EXPECT_NEAR(transform.GetPosition().y, pose.p.y + velocity.y * elapsed, 1e-5f);
        const Quaternionf turn = QuaternionFromAngularVelocity(Vector3f(0, 0, actor.getAngularVelocity().z), elapsed);
        // The turn multiplies from the left because the angular velocity is in world space: the
        // body's pose is applied first, then the extra rotation of about 2 x 0.01 = 0.02 radians
        // around z.
        const Quaternionf expected = turn * Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
        const Quaternionf got = transform.GetRotation();
        // q and -q are the same rotation, so the absolute value of the dot product is compared
        // with 1 instead of the components one by one.
        EXPECT_NEAR(std::fabs(got.x * expected.x + got.y * expected.y + got.z * expected.z + got.w * expected.w), 1.0f,
                    1e-5f);
    }
    EXPECT_GE(checked, 2);
}

TEST(QuaternionFromAngularVelocity, SmallRatesGiveTheIdentityAndOthersAUnitTurn)
{
    struct Case
    {
        Vector3f w;
        float dt;
        bool identity;
    };
    // The second case lies on the 1e-5 limit, which still counts as no rotation. In the third, 3
    // radians per second over 0.5 s is a turn of 1.5, so w is cos(0.75), about 0.732.
    const Case cases[] = {{Vector3f(0, 0, 0), 0.1f, true},
                          {Vector3f(1e-5f, 0, 0), 0.1f, true},
                          {Vector3f(0, 3.0f, 0), 0.5f, false},
                          {Vector3f(1, 2, 3), 0.02f, false}};
    for (const Case& c : cases)
    {
        const Quaternionf q = QuaternionFromAngularVelocity(c.w, c.dt);
        if (c.identity)
            EXPECT_EQ(q, Quaternionf(0, 0, 0, 1));
        else
        {
            EXPECT_NEAR(Magnitude(q), 1.0f, 1e-6f);
            const float length = Magnitude(c.w);
            EXPECT_NEAR(q.w, std::cos(length * c.dt * 0.5f), 1e-6f);
            // The axis component is w.x / length; multiplying both sides by the length checks it
            // without a division.
            EXPECT_NEAR(q.x * length, c.w.x * std::sin(length * c.dt * 0.5f), 1e-6f);
        }
    }
}

TEST_F(PhysicsManagerTest, SceneWithOnlyStaticActorsRunsNoStep)
{
    AddKitStatic(Vector3f(0, 0, 0));
    PxKitCallCounts& counts = PxKitGetCallCounts();
    const uint64_t before = counts.simulate;
    manager->FixedUpdate();
    // Static actors alone give the solver nothing to move, so the kit's simulate is not called.
    // Adding a single dynamic body below makes the next fixed step call it exactly once.
    EXPECT_EQ(counts.simulate, before);
    AddBody("Body", Vector3f(0, 3, 0));
    manager->FixedUpdate();
    EXPECT_EQ(counts.simulate, before + 1);
}

TEST_F(PhysicsManagerTest, PlayerLoopSlotsHoldTheTwoHooks)
{
    EXPECT_EQ(GetPlayerLoopHooks()[39], &PhysicsManager::FixedUpdateHook);
    EXPECT_EQ(GetPlayerLoopHooks()[43], &PhysicsManager::InterpolateHook);
}

// Refuses every request, which makes the kit's start fail at its first allocation. Nothing is ever
// handed out, so there is nothing to free.
class FailingAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t, const char*, const char*, int) override { return nullptr; }
    void deallocate(void*) override {}
};

TEST_F(PhysicsManagerTest, KitThatCannotStartLeavesEveryAccessorAndStepDoingNothing)
{
    ReleasePhysicsKitObjects();
    {
        LogCapture capture;
        FailingAllocator failing;
        CreatePhysicsKitObjects(failing);
        EXPECT_EQ(capture.CountContaining("Couldn't load physics"), 1u);
    }
    EXPECT_EQ(GetPhysicsFoundation(), nullptr);
    EXPECT_EQ(GetPhysicsSDK(), nullptr);
    EXPECT_EQ(GetPhysicsScene(), nullptr);
    EXPECT_EQ(GetPhysicsCooking(), nullptr);
    manager->SetGravity(Vector3f(0, 1, 0));
    manager->SetDefaultContactOffset(0.5f);
    manager->SetSolverIterationCount(20);
    manager->SetQueriesHitTriggers(false);
    // The three setters above had no effect, so the defaults are still in place. Only the trigger
    // flag changed, because its setter stores the value without looking at the kit.
    EXPECT_EQ(manager->GetGravity(), Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_FLOAT_EQ(manager->GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(manager->GetSolverIterationCount(), 6);
    EXPECT_FALSE(manager->GetQueriesHitTriggers());
    EXPECT_EQ(manager->GetDefaultMaterial(), nullptr);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    manager->FixedUpdate();
    manager->InterpolateBodies();
    PhysicsManager::RecreateSceneIfEmpty();
    EXPECT_EQ(GetPhysicsScene(), nullptr);
    // The kit is started again with its normal allocator so that later tests in the same process
    // find it running. The awake pass then brings the manager's settings into the new scene.
    PhysicsManager::CleanupClass();
    PhysicsManager::InitializeClass();
    ASSERT_NE(GetPhysicsSDK(), nullptr);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
}

TEST_F(PhysicsManagerTest, SceneStartsWithTheKitDefaultMaterialAndTheManagerAppliesTheProjectDefault)
{
    ReleasePhysicsScene();
    CreatePhysicsScene(false, true);
    PxScene& scene = *GetPhysicsScene();
    // The new scene has continuous collision and persistent contact manifolds enabled and no other
    // flag.
    EXPECT_EQ(scene.getFlags(), PxSceneFlag::eENABLE_CCD | PxSceneFlag::eENABLE_PCM);
    EXPECT_EQ(scene.getGravity(), PxVec3(0.0f, -9.81f, 0.0f));
    PxMaterial* material = manager->GetDefaultMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_FLOAT_EQ(material->getStaticFriction(), 1.0f);
    EXPECT_FLOAT_EQ(material->getDynamicFriction(), 1.0f);
    EXPECT_FLOAT_EQ(material->getRestitution(), 0.01f);

    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Without a project material, the awake pass writes 0.6, 0.6 and 0 into the kit's existing
    // material. The pointer fetched before stays valid because the values change in place.
    EXPECT_FLOAT_EQ(material->getStaticFriction(), 0.6f);
    EXPECT_FLOAT_EQ(material->getDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(material->getRestitution(), 0.0f);

    PhysicMaterial* project = static_cast<PhysicMaterial*>(
        Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    objects.push_back(project);
    project->Reset();
    project->SetDynamicFriction(0.25f);
    project->SetBounciness(0.5f);
    project->AwakeFromLoad(kDefaultAwakeFromLoad);
    // This only stores the reference. The friction and bounciness reach the kit's material when
    // the next AwakeFromLoad resolves it.
    manager->SetDefaultMaterialReference(PPtr<PhysicMaterial>(project));
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(manager->GetDefaultMaterialObject(), project);
    EXPECT_FLOAT_EQ(material->getDynamicFriction(), 0.25f);
    EXPECT_FLOAT_EQ(material->getRestitution(), 0.5f);
}

TEST_F(PhysicsManagerTest, EmptySceneIsMadeAnewAfterASceneUnloadAndAFilledOneIsKept)
{
    // A gravity other than the default, so the scene made later shows that it took the manager's
    // current settings.
    manager->SetGravity(Vector3f(0.0f, -3.0f, 0.0f));
    PxScene* first = GetPhysicsScene();
    AddKitStatic(Vector3f(0, 0, 0));
    GetEngineEventCallbacks().didUnloadScene.Invoke();
    EXPECT_EQ(GetPhysicsScene(), first);
    // The actor is released here and dropped from the fixture's list as well, so that it isn't
    // released a second time.
    actors.back()->release();
    actors.clear();
    GetEngineEventCallbacks().didUnloadScene.Invoke();
    ASSERT_NE(GetPhysicsScene(), nullptr);
    EXPECT_EQ(GetPhysicsScene()->getGravity(), PxVec3(0.0f, -3.0f, 0.0f));
    // The event callback belongs to a scene, so a new scene needs it registered again; otherwise
    // contacts and triggers would no longer be reported.
    EXPECT_NE(GetPhysicsScene()->getSimulationEventCallback(), nullptr);
}

TEST(PhysicsFilterShader, SuppressesIgnoredPairsAndAsksForContactsTriggersAndContinuousCollision)
{
    ASSERT_TRUE(StartPhysicsEngineOnce());
    PhysicsManager* manager = static_cast<PhysicsManager*>(
        Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    manager->Reset();
    // The filter shader is a free function that receives no manager, so the layer matrix set up
    // next has to belong to the manager in the slot.
    GetManagerContext().SetManager(kManagerPhysicsManager, manager);
    manager->IgnoreLayerCollision(3, 5, true);
    constexpr PxFilterObjectAttributes kDynamic = PxFilterObjectType::eRIGID_DYNAMIC;
    constexpr PxFilterObjectAttributes kStatic = PxFilterObjectType::eRIGID_STATIC;
    constexpr PxFilterObjectAttributes kTrigger = PxFilterObjectAttributes(PxFilterObjectType::eRIGID_STATIC) | PxFilterObjectFlag::eTRIGGER;
    constexpr PxPairFlags kCCD = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_CCD_CONTACT;
    struct Case
    {
        const char* what;
        PxFilterObjectAttributes a0;
        PxFilterData d0;
        PxFilterObjectAttributes a1;
        PxFilterData d1;
        PxFilterFlags result;
        PxPairFlags flags;
    };
    // In the third data word, 0x10 on either side suppresses the pair. Adding 4 (2 + 4 = 6) asks
    // for continuous contacts against a static shape but not a dynamic one, and adding 8 (2 + 8 =
    // 10) asks for them against a dynamic one too. Requested report flags sit above the low 8 bits
    // of the first word, which hold the layer.
    const Case cases[] = {
        {"ignored layers", kDynamic, PxFilterData(3, 0, 2, 0), kStatic, PxFilterData(5, 0, 1, 0), PxFilterFlag::eSUPPRESS, 0},
        {"collisions off on side 0", kDynamic, PxFilterData(0, 0, 0x12, 0), kStatic, PxFilterData(0, 0, 1, 0),
         PxFilterFlag::eSUPPRESS, 0},
        {"collisions off on side 1", kDynamic, PxFilterData(0, 0, 2, 0), kStatic, PxFilterData(0, 0, 0x11, 0),
         PxFilterFlag::eSUPPRESS, 0},
        {"plain contact", kDynamic, PxFilterData(3, 0, 2, 0), kStatic, PxFilterData(7, 0, 1, 0), PxFilterFlag::eDEFAULT,
         PxPairFlag::eCONTACT_DEFAULT},
        {"continuous against static", kDynamic, PxFilterData(0, 0, 6, 0), kStatic, PxFilterData(0, 0, 1, 0),
         PxFilterFlag::eDEFAULT, PxPairFlag::eCONTACT_DEFAULT | kCCD},
        {"continuous body against dynamic", kDynamic, PxFilterData(0, 0, 6, 0), kDynamic, PxFilterData(0, 0, 2, 0),
         PxFilterFlag::eDEFAULT, PxPairFlag::eCONTACT_DEFAULT},
        {"continuous-dynamic against dynamic", kDynamic, PxFilterData(0, 0, 10, 0), kDynamic, PxFilterData(0, 0, 2, 0),
         PxFilterFlag::eDEFAULT, PxPairFlag::eCONTACT_DEFAULT | kCCD},
        {"trigger with requested reports", kDynamic, PxFilterData(PxPairFlag::eNOTIFY_TOUCH_PERSISTS << 8, 0, 2, 0),
         kTrigger, PxFilterData(0, 0, 1, 0), PxFilterFlag::eDEFAULT,
         PxPairFlag::eTRIGGER_DEFAULT | PxPairFlag::eNOTIFY_TOUCH_PERSISTS},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PxPairFlags flags = 0;
        EXPECT_EQ(PhysicsFilterShader(c.a0, c.d0, c.a1, c.d1, flags, nullptr, 0), c.result);
        // The kit may present a pair in either order, so each case is run again with the sides
        // exchanged and must give the same answer.
        PxPairFlags swapped = 0;
        EXPECT_EQ(PhysicsFilterShader(c.a1, c.d1, c.a0, c.d0, swapped, nullptr, 0), c.result);
        // For a suppressed pair only the result is compared; the zero flags in those rows of the
        // table are not checked.
        if (c.result == PxFilterFlag::eDEFAULT)
        {
            EXPECT_EQ(flags, c.flags);
            EXPECT_EQ(swapped, c.flags);
        }
    }
    // The slot is emptied before the manager is deleted, so GetPhysicsManager can't return a
    // pointer to a destroyed object.
    GetManagerContext().SetManager(kManagerPhysicsManager, nullptr);
    DeleteObjectImmediate(manager);
}
} // namespace
