/*
 * Checks how the physics layer treats memory and misuse. One small world is built, stepped and
 * released twice; the second time an observer sorts every memory event by label, so blocks that
 * bypass the allocator callback or stay behind show up as counts. The later tests call the API
 * wrongly and compare the recorded error messages, which pile up in order within a test. The last
 * one turns a resting shape into a trigger and follows the body through the ground.
 */
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Physics/Kit/PxKitTestSupport.h"

namespace
{
// Counts what passes the allocation entry points while a window is open, on every thread.
struct PhysicsMemoryCounter
{
    // The flag and the counters are atomic because events can arrive from job threads while the
    // test thread opens and closes the window.
    std::atomic<bool> open{false};
    std::atomic<long> outstanding{0};
    std::atomic<long> physicsAllocations{0};
    std::atomic<long> misaligned{0};
    std::atomic<long> otherAllocations{0};

    // Static, so that it can be passed as a plain function pointer; user carries the counter it
    // writes to.
    static void Observe(void* user, const MemoryTestEvent& event)
    {
        PhysicsMemoryCounter& self = *static_cast<PhysicsMemoryCounter*>(user);
        if (!self.open.load(std::memory_order_acquire))
            return;
        // The job queue's own pools may still grow (label "Thread"): they are the engine's.
        if (event.label == kMemThread)
            return;
        if (event.label != kMemPhysics)
        {
            // The comparison adds 1 for any event but a free, so frees of blocks from before the
            // window do not matter.
            self.otherAllocations += event.kind != MemoryTestEvent::kFree;
            return;
        }
        if (event.kind == MemoryTestEvent::kAllocate)
        {
            ++self.outstanding;
            ++self.physicsAllocations;
            // Counts a block if the alignment asked for is anything but 16, even a larger one, or
            // if the address has one of its low four bits set, meaning it is no multiple of 16.
            self.misaligned += event.alignment != 16 || (reinterpret_cast<uintptr_t>(event.ptr) & 15) != 0;
        }
        else if (event.kind == MemoryTestEvent::kFree && event.ptr != nullptr)
            --self.outstanding;
    }
};

// A foundation, physics object and scene with a few stepped bodies, all released again.
void RunSmallWorld(KitEngineAllocator& allocator, KitRecordingErrorCallback& errors, KitJobDispatcher& dispatcher)
{
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    // ASSERT_ macros return from this function only, which is why it returns void; the calling
    // test goes on after a failure here.
    ASSERT_NE(foundation, nullptr);
    PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    ASSERT_NE(physics, nullptr);
    PxMaterial* material = physics->createMaterial(0.6f, 0.6f, 0.0f);
    PxScene* scene = KitCreateScene(*physics, dispatcher, &KitTestFilterShader);
    ASSERT_NE(scene, nullptr);
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform());
    ground->createShape(PxBoxGeometry(5, 0.5f, 5), *material)->setSimulationFilterData(PxFilterData(540 << 8, 0, 0, 0));
    scene->addActor(*ground);
    for (int i = 0; i < 4; ++i)
    {
        // Boxes 1 high start 1.1 apart, each 0.2 further along x, so they drop onto one another
        // and the steps have contacts to work on.
        PxRigidDynamic* box = physics->createRigidDynamic(PxTransform(PxVec3(0.2f * i, 1.0f + 1.1f * i, 0)));
        box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
        // The trigger sphere sits inside the box and gives each body a second shape of another
        // kind.
        box->createShape(PxSphereGeometry(0.3f), *material, PxShapeFlag::eTRIGGER_SHAPE);
        scene->addActor(*box);
    }
    for (int i = 0; i < 30; ++i)
    {
        // Every simulate is paired with a fetch that waits for the step to end; a second simulate
        // before it would be refused.
        ASSERT_TRUE(scene->simulate(0.02f));
        ASSERT_TRUE(scene->fetchResults(true));
    }
    // Released in the reverse order of creation. Bodies, shapes and the material are not released
    // one by one; the test's count of outstanding blocks shows that they go too.
    scene->release();
    physics->release();
    foundation->release();
}

TEST(PxFoundation, EveryBlockOfTheLayerAndOfBulletGoesThroughTheAllocatorCallbackAndComesBack)
{
    InitializeJobSystem(2);
    KitEngineAllocator allocator;
    KitRecordingErrorCallback errors;
    KitJobDispatcher dispatcher;
    // A first round warms the job system's pools up.
    RunSmallWorld(allocator, errors, dispatcher);

    PhysicsMemoryCounter counter;
    // The observer is in place before the window opens and is replaced after it closes. counter is
    // a local, so the observer must not stay installed beyond this test.
    MemoryTestObserver previous = SetMemoryTestObserver(&PhysicsMemoryCounter::Observe, &counter);
    counter.open = true;
    RunSmallWorld(allocator, errors, dispatcher);
    counter.open = false;
    SetMemoryTestObserver(previous, nullptr);
    ShutdownJobSystem();

    // Without these two lower bounds the zero checks below would also pass if no event had been
    // seen at all.
    EXPECT_GT(counter.physicsAllocations.load(), 100);
    EXPECT_GT(allocator.BulletBlocks(), 0);
    EXPECT_EQ(counter.misaligned.load(), 0);
    EXPECT_EQ(counter.outstanding.load(), 0) << "blocks left under \"Physics\"";
    EXPECT_EQ(counter.otherAllocations.load(), 0) << "blocks taken past the allocator callback";
    // The allocator served both rounds, so this balance covers the warm-up as well.
    EXPECT_EQ(allocator.Allocations(), allocator.Frees());
    EXPECT_TRUE(errors.messages.empty());
}

TEST(PxFoundation, WrongVersionAndSecondFoundationAreRefused)
{
    KitEngineAllocator allocator;
    KitRecordingErrorCallback errors;
    EXPECT_EQ(PxCreateFoundation(0x03040000, allocator, errors), nullptr);
    ASSERT_EQ(errors.messages.size(), 1u);
    // codes and messages run in parallel: entry 0 of both belongs to the same report.
    EXPECT_EQ(errors.codes[0], PxErrorCode::eINVALID_PARAMETER);
    EXPECT_EQ(errors.messages[0], "Wrong version: physics kit version is 0x03030000, tried to create 0x03040000");

    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    // Refused only because the first foundation is still alive; that one stays usable and is
    // released below.
    EXPECT_EQ(PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors), nullptr);
    ASSERT_EQ(errors.messages.size(), 2u);
    EXPECT_EQ(errors.messages[1], "Foundation object exists already. Only one instance per process can be created.");
    foundation->release();
    // The refused attempts may not leave a block behind either.
    EXPECT_EQ(allocator.Allocations(), allocator.Frees());
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PxKitErrorTests : public KitSceneFixture
{
};

TEST_F(PxKitErrorTests, MisusesAreReportedAndChangeNothing)
{
    PxSceneDesc desc(m_Physics->getTolerancesScale());
    desc.cpuDispatcher = &m_Dispatcher;
    // The description has a dispatcher but no filter shader, which is enough to refuse it.
    EXPECT_EQ(m_Physics->createScene(desc), nullptr);

    PxRigidDynamic* box = AddBox(PxVec3(0, 5, 0));
    // AddBox has already put the box into the scene, so this is a second add.
    m_Scene->addActor(*box);
    // Returns false without a report: the list of expected messages has no entry for it.
    EXPECT_FALSE(m_Scene->fetchResults(true)) << "nothing to fetch";
    ASSERT_TRUE(m_Scene->simulate(0.02f));
    EXPECT_FALSE(m_Scene->simulate(0.02f));
    EXPECT_TRUE(m_Scene->fetchResults(true));
    EXPECT_FALSE(m_Scene->simulate(0.0f));
    EXPECT_EQ(box->createShape(PxBoxGeometry(1, 1, 1), *m_DefaultMaterial,
                               PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE),
              nullptr);
    EXPECT_EQ(box->createShape(PxSphereGeometry(-1.0f), *m_DefaultMaterial), nullptr);
    EXPECT_EQ(box->createShape(PxBoxGeometry(1, 1, 1), nullptr, 0), nullptr);
    // Still the one shape from AddBox: the three refused createShape calls attached nothing.
    EXPECT_EQ(box->getNbShapes(), 1u);
    // A quaternion of all zeros is no rotation, so the pose is invalid.
    EXPECT_EQ(m_Physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0), PxQuat(0, 0, 0, 0))), nullptr);

    // Compared as a whole, so order and number count too: one message for each refused call above,
    // in call order.
    const std::vector<std::string> expected = {
        "PxPhysics::createScene: the scene description needs a filter shader and a CPU dispatcher",
        "PxScene::addActor: the actor is already in a scene",
        "PxScene::simulate: the previous step was not fetched",
        "PxScene::simulate: the elapsed time must be positive",
        "PxRigidActor::createShape: a shape cannot be a simulation shape and a trigger",
        "PxRigidActor::createShape: invalid geometry",
        "PxRigidActor::createShape: a shape needs at least one material",
        "PxPhysics: invalid actor pose",
    };
    EXPECT_EQ(m_Errors.messages, expected);

    // Codes outside the error level stay quiet.
    m_Errors.messages.clear();
    // Every bit but one stays set. The add that follows is the same misuse as before, now without
    // a message.
    m_Foundation->setErrorLevel(static_cast<PxErrorCode::Enum>(PxErrorCode::eMASK_ALL & ~PxErrorCode::eINVALID_OPERATION));
    m_Scene->addActor(*box);
    EXPECT_TRUE(m_Errors.messages.empty());
}

TEST_F(PxKitErrorTests, ShapeTurnedIntoATriggerStopsHoldingTheBodyAndReportsIt)
{
    struct TriggerCount : PxSimulationEventCallback
    {
        void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
        void onWake(PxActor**, PxU32) override {}
        void onSleep(PxActor**, PxU32) override {}
        void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32) override {}
        void onTrigger(PxTriggerPair* pairs, PxU32 count) override
        {
            for (PxU32 i = 0; i < count; ++i)
                statuses.push_back(pairs[i].status);
        }
        std::vector<PxPairFlag::Enum> statuses;
    } events;
    m_Scene->setSimulationEventCallback(&events);
    AddGround();
    PxRigidDynamic* box = AddBox(PxVec3(0, 1.0f, 0));
    for (int i = 0; i < 10; ++i)
        Step();
    // Fatal if it fails, since the fall checked later means something only if the box was held
    // first.
    ASSERT_NEAR(box->getGlobalPose().p.y, 1.0f, 0.02f);
    PxShape* shape = nullptr;
    box->getShapes(&shape, 1);
    // setFlags replaces the whole set, so the simulation flag goes as the trigger flag comes.
    shape->setFlags(PxShapeFlag::eTRIGGER_SHAPE);
    for (int i = 0; i < 100; ++i)
        Step();
    EXPECT_LT(box->getGlobalPose().p.y, -1.0f) << "a trigger shape does not collide";
    // Just one found and one lost: the steps spent inside the ground add no further reports.
    ASSERT_EQ(events.statuses.size(), 2u);
    EXPECT_EQ(events.statuses[0], PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.statuses[1], PxPairFlag::eNOTIFY_TOUCH_LOST);
}
} // namespace
