/*
 * Steps small scenes and checks how bodies move, collide, sleep and report events. Step() drives
 * the simulation, and a recorder set as the scene's event callback copies what arrives, so a test
 * can look at it once the step is over. A test that reads events calls UseEvents or sets its own
 * callback before the first step, and passes filter data with the pair flags it wants if contacts
 * are to be reported. The recorder also counts callbacks made outside fetchResults or on another
 * thread. Parameterised tests run one check over several friction modes and shape types.
 */
#include "Runtime/Physics/Kit/PxKitTestSupport.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
// The expected speeds and impulses below multiply by this, so it has to match the time Step()
// advances: ten steps under a gravity of 2 give a speed of 0.4.
constexpr float kStep = 0.02f;
constexpr float kGravity = 9.81f;
// Touch found, persists, lost and contact points: what the colliders ask for.
constexpr PxU32 kColliderReportFlags = 540;

// The wanted pair flags go into the first word above its low eight bits, which stay zero: 540
// becomes 138240. A test that wants fewer events passes its own flags.
PxFilterData ReportingFilter(PxU32 flags = kColliderReportFlags)
{
    return PxFilterData(flags << 8, 0, 0, 0);
}

// Records every callback with the thread it ran on and whether the fixture was inside
// fetchResults at the time.
class RecordingEvents : public PxSimulationEventCallback
{
public:
    // A copy of what one contact pair said. PhysX's own pair data is valid only during the
    // callback, so nothing here points into it apart from the actors and shapes.
    struct Contact
    {
        PxRigidActor* actors[2];
        PxShape* shapes[2];
        PxPairFlags events;
        PxContactPairFlags flags;
        PxContactPairHeaderFlags headerFlags;
        std::vector<PxContactPairPoint> points;
    };

    // Keeps a reference to the flag, not its value, because each callback has to see the flag as
    // it stands at that moment. The flag must outlive the recorder.
    explicit RecordingEvents(const bool& inFetch) : m_InFetch(inFetch) {}

    void onConstraintBreak(PxConstraintInfo*, PxU32) override { Note(); }
    void onWake(PxActor** actors, PxU32 count) override
    {
        Note();
        woken.insert(woken.end(), actors, actors + count);
    }
    void onSleep(PxActor** actors, PxU32 count) override
    {
        Note();
        slept.insert(slept.end(), actors, actors + count);
    }
    // One call covers two actors and may bring several shape pairs. Each pair becomes its own
    // Contact, with the header's actors and flags repeated in it.
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
    {
        Note();
        for (PxU32 i = 0; i < count; ++i)
        {
            Contact c{{header.actors[0], header.actors[1]},
                      {pairs[i].shapes[0], pairs[i].shapes[1]},
                      pairs[i].events,
                      pairs[i].flags,
                      header.flags,
                      {}};
            c.points.resize(pairs[i].contactCount);
            // The vector is first sized for the announced count and then cut to the number really
            // extracted. For a pair without points both are 0 and the list stays empty.
            c.points.resize(pairs[i].extractContacts(c.points.data(), static_cast<PxU32>(c.points.size())));
            contacts.push_back(c);
        }
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override
    {
        Note();
        triggers.insert(triggers.end(), pairs, pairs + count);
    }

    std::vector<Contact> contacts;
    std::vector<PxTriggerPair> triggers;
    std::vector<PxActor*> woken, slept;
    int callsOutsideFetch = 0;
    int callsOnOtherThreads = 0;
    int calls = 0;

private:
    void Note()
    {
        ++calls;
        // Adding the bool counts 1 for a wrong call and 0 for a right one, so a test needs only to
        // compare the total with 0.
        callsOutsideFetch += !m_InFetch;
        callsOnOtherThreads += std::this_thread::get_id() != m_Thread;
    }
    const bool& m_InFetch;
    // Taken when the recorder is built, so it has to be built on the thread that will call Step().
    std::thread::id m_Thread = std::this_thread::get_id();
};

class PxSceneTests : public KitSceneFixture
{
protected:
    void UseEvents()
    {
        // Calling this again replaces the recorder and drops what the old one held. The old one is
        // gone before the scene is given the new one, so no step may run between these two lines.
        m_Events = std::make_unique<RecordingEvents>(m_InFetch);
        m_Scene->setSimulationEventCallback(m_Events.get());
    }
    // Null until UseEvents is called, so tests that read it have to call that first.
    std::unique_ptr<RecordingEvents> m_Events;
};

TEST_F(PxSceneTests, DroppedBoxComesToRestOnTheGroundAndFallsAsleep)
{
    AddGround();
    PxRigidDynamic* box = AddBox(PxVec3(0, 3, 0));
    // A hundred steps are 2 seconds. The fall of 2 takes about 0.64, which leaves the box more
    // than a second to settle.
    for (int i = 0; i < 100; ++i)
        Step();
    // The ground's top at 0.5 plus the box's half extent of 0.5 puts the resting centre at 1.
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.0f, 0.02f);
    EXPECT_LT(std::fabs(box->getLinearVelocity().y), 0.05f);
    int steps = 100;
    // Falling asleep takes a while after coming to rest, and how long is not fixed here. The cap
    // of 300 steps keeps a box that never sleeps from hanging the test.
    while (!box->isSleeping() && steps < 300)
    {
        Step();
        ++steps;
    }
    EXPECT_TRUE(box->isSleeping()) << "still awake after " << steps << " steps";
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.0f, 0.02f);
}

TEST_F(PxSceneTests, UserDataOfActorsShapesAndMaterialsReadsBackAndShapesNameTheirActor)
{
    // Only the addresses matter. Three separate variables make a mix-up between body, shape and
    // material show.
    int bodyWord = 0, shapeWord = 0, materialWord = 0;
    PxRigidDynamic* body = m_Physics->createRigidDynamic(PxTransform());
    PxRigidStatic* fixed = m_Physics->createRigidStatic(PxTransform());
    PxMaterial* material = m_Physics->createMaterial(0.5f, 0.5f, 0.1f);
    PxShape* shape = body->createShape(PxSphereGeometry(0.5f), *material);
    PxShape* fixedShape = fixed->createShape(PxCapsuleGeometry(0.25f, 1.0f), *material);
    body->userData = &bodyWord;
    shape->userData = &shapeWord;
    material->userData = &materialWord;
    fixed->userData = nullptr;
    m_Scene->addActor(*body);
    m_Scene->addActor(*fixed);
    // A step is run before reading back, so the pointers have to survive simulation as well as
    // assignment.
    Step();

    EXPECT_EQ(body->userData, &bodyWord);
    EXPECT_EQ(shape->userData, &shapeWord);
    EXPECT_EQ(material->userData, &materialWord);
    EXPECT_EQ(fixed->userData, nullptr);
    EXPECT_EQ(shape->getActor(), body);
    EXPECT_EQ(fixedShape->getActor(), fixed);
    EXPECT_EQ(shape->getGeometryType(), PxGeometryType::eSPHERE);
    EXPECT_EQ(fixedShape->getGeometryType(), PxGeometryType::eCAPSULE);
    PxShape* listed = nullptr;
    ASSERT_EQ(body->getShapes(&listed, 1), 1u);
    EXPECT_EQ(listed, shape);
    EXPECT_EQ(body->getType(), PxActorType::eRIGID_DYNAMIC);
    EXPECT_EQ(fixed->getType(), PxActorType::eRIGID_STATIC);
}

// Clears the pair flags and suppresses the pair, so neither contact response nor events come from
// it.
PxFilterFlags SuppressEveryPair(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                                PxPairFlags& pairFlags, const void*, PxU32)
{
    pairFlags = 0;
    return PxFilterFlag::eSUPPRESS;
}

// A filter shader is a plain function with no object to keep a count in, hence the global. It is
// atomic because PhysX may run the shader on worker threads.
std::atomic<int> g_ShaderCalls{0};
PxFilterFlags CountingShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1,
                             PxPairFlags& pairFlags, const void* block, PxU32 size)
{
    g_ShaderCalls.fetch_add(1);
    // The real decision is passed on, so pairs collide just as they do under the fixture's shader.
    return KitTestFilterShader(a0, d0, a1, d1, pairFlags, block, size);
}

TEST_F(PxSceneTests, SuppressedPairLetsTheBoxFallThroughTheGround)
{
    // A scene takes its filter shader when it is created, so the fixture's scene is replaced
    // before any actor is added.
    m_Scene->release();
    m_Scene = CreateScene(&SuppressEveryPair);
    AddGround();
    PxRigidDynamic* box = AddBox(PxVec3(0, 3, 0));
    for (int i = 0; i < 100; ++i)
        Step();
    // Two seconds of free fall from 3 end near -17, far below what a box held by the ground could
    // reach.
    EXPECT_LT(box->getGlobalPose().p.y, -5.0f);
}

TEST_F(PxSceneTests, RewritingUnchangedFilterDataFiltersTheShapesPairsAgain)
{
    m_Scene->release();
    m_Scene = CreateScene(&CountingShader);
    // The counter is shared by the whole program, so it is cleared before the pair under test can
    // be filtered.
    g_ShaderCalls = 0;
    AddGround();
    PxRigidDynamic* box = AddBox(PxVec3(0, 1.0f, 0));
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(g_ShaderCalls.load(), 1) << "a resting pair is filtered once";
    PxShape* shape = nullptr;
    box->getShapes(&shape, 1);
    // The same value is written back on purpose: the write itself has to cause the new filtering,
    // without a comparison to the old data.
    shape->setSimulationFilterData(shape->getSimulationFilterData());
    Step();
    EXPECT_EQ(g_ShaderCalls.load(), 2);
    for (int i = 0; i < 5; ++i)
        Step();
    // The rewrite counts once. Five further steps must not filter the pair again.
    EXPECT_EQ(g_ShaderCalls.load(), 2);
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.0f, 0.02f) << "the pair still collides";
}

TEST_F(PxSceneTests, ContactEventsFoundPersistLostWithPointsAndRestingImpulse)
{
    UseEvents();
    PxRigidStatic* ground = AddGround();
    PxRigidDynamic* box = AddBox(PxVec3(0, 2, 0), nullptr, ReportingFilter());
    std::vector<PxPairFlags> perStep;
    std::vector<float> impulsePerStep;
    for (int i = 0; i < 100; ++i)
    {
        // Cleared before each step, so what is found afterwards belongs to that step alone and can
        // be filed under its number.
        m_Events->contacts.clear();
        Step();
        ASSERT_LE(m_Events->contacts.size(), 1u);
        PxPairFlags events = 0;
        float impulse = 0.0f;
        for (const RecordingEvents::Contact& c : m_Events->contacts)
        {
            events |= c.events;
            // PhysX may name the two actors in either order, so both are accepted, and the sign of
            // the normal is adjusted to match below.
            ASSERT_TRUE((c.actors[0] == box && c.actors[1] == ground) || (c.actors[0] == ground && c.actors[1] == box));
            ASSERT_EQ(c.shapes[0]->getActor(), c.actors[0]);
            ASSERT_FALSE(c.points.empty());
            ASSERT_TRUE(c.flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES);
            for (const PxContactPairPoint& p : c.points)
            {
                // The normal points from shape 1 towards shape 0.
                float towardsBox = c.actors[0] == box ? 1.0f : -1.0f;
                EXPECT_NEAR(p.normal.y * towardsBox, 1.0f, 1e-3f);
                EXPECT_NEAR(p.position.y, 0.5f, 0.05f);
                EXPECT_LT(p.separation, 0.03f);
                impulse += p.impulse.y * towardsBox;
            }
        }
        perStep.push_back(events);
        impulsePerStep.push_back(impulse);
    }
    size_t first = 0;
    // Skips the steps of the fall, which have no events. The box needs about 0.45 seconds for the
    // first metre, so the first touch comes after some 22 steps.
    while (first < perStep.size() && perStep[first] == 0)
        ++first;
    ASSERT_LT(first, perStep.size()) << "no contact reported";
    EXPECT_GT(first, 5u) << "the box starts a metre above the ground";
    EXPECT_EQ(perStep[first], PxPairFlag::eNOTIFY_TOUCH_FOUND);
    for (size_t i = first + 1; i < perStep.size(); ++i)
        EXPECT_EQ(perStep[i], PxPairFlag::eNOTIFY_TOUCH_PERSISTS) << "step " << i;
    // At rest the ground has to cancel one step of gravity: 1 x 9.81 x 0.02, about 0.196, for a
    // mass of 1. The impulses of all the points are summed, because how they share the load is not
    // fixed.
    EXPECT_NEAR(impulsePerStep.back(), 1.0f * kGravity * kStep, 0.1f * kGravity * kStep);

    // Teleporting the box away ends the touch without a bounce. The loss is told at the next step,
    // without points, and the step after that is silent.
    box->setGlobalPose(PxTransform(PxVec3(0, 10, 0)));
    m_Events->contacts.clear();
    Step();
    ASSERT_EQ(m_Events->contacts.size(), 1u);
    EXPECT_EQ(m_Events->contacts[0].events, PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_TRUE(m_Events->contacts[0].points.empty());
    m_Events->contacts.clear();
    Step();
    EXPECT_TRUE(m_Events->contacts.empty());
    EXPECT_EQ(m_Events->callsOutsideFetch, 0);
    EXPECT_EQ(m_Events->callsOnOtherThreads, 0);
}

// The velocity read by handle is the actor's: inside the contact reports the velocity the body
// began the step with (what it met its contacts with), outside them the body's own, also for a
// body made after the first (every body keeps its velocity where the handle read looks).
TEST_F(PxSceneTests, VelocityByHandleIsTheActorsInsideAndOutsideTheContactReports)
{
    class VelocityReads : public PxSimulationEventCallback
    {
    public:
        explicit VelocityReads(PxRigidDynamic& body) : m_Body(body) {}
        void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
        void onWake(PxActor**, PxU32) override {}
        void onSleep(PxActor**, PxU32) override {}
        void onTrigger(PxTriggerPair*, PxU32) override {}
        void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32) override
        {
            // Both ways of reading are taken at the same moment, so a difference between them
            // cannot come from the step moving on.
            reads.push_back({PxRigidBody::getLinearVelocityByHandle(m_Body.getBodyHandle()), m_Body.getLinearVelocity()});
        }
        struct Read
        {
            PxVec3 byHandle, actor;
        };
        std::vector<Read> reads;

    private:
        PxRigidDynamic& m_Body;
    };

    AddBox(PxVec3(50, 20, 50)); // an earlier body, far off: the box below is not the first made
    AddGround();
    PxRigidDynamic* box = AddBox(PxVec3(0, 1.5f, 0), nullptr, ReportingFilter());
    // The sideways part makes the comparisons cover more than one axis. The box's underside starts
    // 0.5 above the ground, so several steps pass before the touch.
    box->setLinearVelocity(PxVec3(0.5f, -4, 0));
    EXPECT_EQ(PxRigidBody::getLinearVelocityByHandle(box->getBodyHandle()), PxVec3(0.5f, -4, 0));
    VelocityReads events(*box);
    m_Scene->setSimulationEventCallback(&events);
    // Stops at the first report, since the check is about the speed at first touch; the 50 is just
    // a limit in case none comes.
    for (int i = 0; i < 50 && events.reads.empty(); ++i)
        Step();
    ASSERT_FALSE(events.reads.empty()) << "the box never touched the ground";
    const PxVec3 atTouch = events.reads.front().byHandle;
    EXPECT_EQ(atTouch, events.reads.front().actor);
    // Gravity adds about 0.196 per step to the starting 4, so the speed at the touch has to exceed
    // 4. A speed already taken by the ground would be near 0.
    EXPECT_LT(atTouch.y, -4.0f) << "the falling speed the box met the ground with";
    // After the reports the read is the body's velocity again, which the step (gravity at least)
    // has changed.
    const PxVec3 after = PxRigidBody::getLinearVelocityByHandle(box->getBodyHandle());
    EXPECT_EQ(after, box->getLinearVelocity());
    EXPECT_NE(after, atTouch);
    // The callback is a local object, so the scene must let go of it before the test returns and
    // destroys it.
    m_Scene->setSimulationEventCallback(nullptr);
}

TEST_F(PxSceneTests, UnrequestedEventsAreNotReported)
{
    UseEvents();
    AddGround();
    AddBox(PxVec3(0, 1.2f, 0), nullptr, ReportingFilter(PxPairFlag::eNOTIFY_TOUCH_FOUND));
    for (int i = 0; i < 30; ++i)
        Step();
    // The list is not cleared during the 30 steps. The box lands after about 10 and stays, so a
    // single entry shows that the lasting touch was not reported.
    ASSERT_EQ(m_Events->contacts.size(), 1u);
    EXPECT_EQ(m_Events->contacts[0].events, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_TRUE(m_Events->contacts[0].points.empty()) << "contact points were not asked for";
}

TEST_F(PxSceneTests, TriggerReportsEntryAndExitAndLeavesTheBodyAlone)
{
    UseEvents();
    // The zone spans y from 4 to 6. A box of half extent 0.5 enters it when its centre passes 6.5
    // and has left it below 3.5.
    PxRigidStatic* zone = m_Physics->createRigidStatic(PxTransform(PxVec3(0, 5, 0)));
    PxShape* trigger = zone->createShape(PxBoxGeometry(2, 1, 2), *m_DefaultMaterial,
                                         PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE);
    m_Scene->addActor(*zone);
    // No report flags are passed for this box; the trigger's entry and exit are told without them.
    PxRigidDynamic* box = AddBox(PxVec3(0, 8, 0));
    PxShape* boxShape = nullptr;
    box->getShapes(&boxShape, 1);
    std::vector<std::pair<int, PxPairFlag::Enum>> events;
    // Counted from 1, so i is the number of finished steps and the expected speed is simply
    // gravity times 0.02 times i.
    for (int i = 1; i <= 120; ++i)
    {
        m_Events->triggers.clear();
        Step();
        for (const PxTriggerPair& pair : m_Events->triggers)
        {
            EXPECT_EQ(pair.triggerShape, trigger);
            EXPECT_EQ(pair.triggerActor, zone);
            EXPECT_EQ(pair.otherShape, boxShape);
            EXPECT_EQ(pair.otherActor, box);
            // Flags of 0 mean that neither shape had been removed when the pair was reported.
            EXPECT_EQ(pair.flags, 0);
            events.push_back({i, pair.status});
        }
        // Free fall, step by step: the trigger never pushes back.
        ASSERT_NEAR(box->getLinearVelocity().y, -kGravity * kStep * i, 1e-3f * i) << "step " << i;
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].second, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events[1].second, PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_LT(events[0].first, events[1].first);
    EXPECT_LT(box->getGlobalPose().p.y, 3.5f);
    EXPECT_EQ(m_Events->callsOutsideFetch, 0);
    EXPECT_EQ(m_Events->callsOnOtherThreads, 0);
}

TEST_F(PxSceneTests, MaterialZeroComesFirstAndTheLimitIs65535Materials)
{
    PxMaterial* first = nullptr;
    ASSERT_EQ(m_Physics->getMaterials(&first, 1), 1u);
    EXPECT_EQ(first, m_DefaultMaterial);
    std::vector<PxMaterial*> created;
    // The default material counts towards the limit, so the loop creates one fewer than the limit
    // if no other exists.
    while (m_Physics->getNbMaterials() < kPxMaxMaterialCount)
    {
        PxMaterial* material = m_Physics->createMaterial(0.1f, 0.1f, 0.0f);
        ASSERT_NE(material, nullptr) << "at " << m_Physics->getNbMaterials();
        created.push_back(material);
    }
    // Beyond the limit the call returns null and reports an error; the materials made before stay
    // as they were.
    EXPECT_EQ(m_Physics->createMaterial(0.1f, 0.1f, 0.0f), nullptr);
    ASSERT_FALSE(m_Errors.messages.empty());
    EXPECT_EQ(m_Errors.messages.back(), "PxPhysics::createMaterial: the limit of 65535 materials is reached");
    // Releasing one frees a place, and the next creation succeeds again.
    created.back()->release();
    EXPECT_NE(m_Physics->createMaterial(0.1f, 0.1f, 0.0f), nullptr);
    ASSERT_EQ(m_Physics->getMaterials(&first, 1), 1u);
    EXPECT_EQ(first, m_DefaultMaterial);
}

struct FrictionCase
{
    PxCombineMode::Enum boxMode;
    PxCombineMode::Enum groundMode;
    // The coefficient that should act between the two, found from the mode that wins when the
    // modes differ.
    float expected; // box 0.2, ground 0.6
};

class PxMaterialFrictionTests : public PxSceneTests, public ::testing::WithParamInterface<FrictionCase>
{
};

TEST_P(PxMaterialFrictionTests, CombinedFrictionSlowsASlidingBox)
{
    const FrictionCase& c = GetParam();
    PxMaterial* groundMaterial = m_Physics->createMaterial(0.6f, 0.6f, 0.0f);
    PxMaterial* boxMaterial = m_Physics->createMaterial(0.2f, 0.2f, 0.0f);
    groundMaterial->setFrictionCombineMode(c.groundMode);
    boxMaterial->setFrictionCombineMode(c.boxMode);
    AddGround(groundMaterial);
    PxRigidDynamic* box = AddBox(PxVec3(-3, 1.0f, 0), boxMaterial);
    // The box is given a fifth of a second to settle, so its full weight presses on the ground
    // before it is pushed.
    for (int i = 0; i < 10; ++i)
        Step();
    box->setLinearVelocity(PxVec3(4, 0, 0));
    Step();
    // Read one step after the push, so the speed drop is measured between two steps that both have
    // friction at work.
    float v0 = box->getLinearVelocity().x;
    const int steps = 10;
    for (int i = 0; i < steps; ++i)
        Step();
    // Sliding friction slows a box by the coefficient times gravity, whatever its mass. At 0.4 the
    // 0.2 seconds cost about 0.78 of the speed of 4, so the box is still sliding at the end.
    float deceleration = (v0 - box->getLinearVelocity().x) / (steps * kStep);
    EXPECT_NEAR(deceleration / kGravity, c.expected, 0.03f);
}

// When the two modes differ PhysX takes the stronger, in the order average, min, multiply, max. So
// 0.2 and 0.6 give 0.4 by average, 0.2 by min, 0.12 by multiply against min, and 0.6 by max
// against average.
INSTANTIATE_TEST_SUITE_P(CombineModes, PxMaterialFrictionTests,
                         ::testing::Values(FrictionCase{PxCombineMode::eAVERAGE, PxCombineMode::eAVERAGE, 0.4f},
                                           FrictionCase{PxCombineMode::eMIN, PxCombineMode::eAVERAGE, 0.2f},
                                           FrictionCase{PxCombineMode::eMULTIPLY, PxCombineMode::eMIN, 0.12f},
                                           FrictionCase{PxCombineMode::eAVERAGE, PxCombineMode::eMAX, 0.6f}));

TEST_F(PxSceneTests, RestitutionOneUnderMaximumBouncesBackNearlyToTheDropHeight)
{
    PxMaterial* groundMaterial = m_Physics->createMaterial(0.5f, 0.5f, 0.0f);
    PxMaterial* boxMaterial = m_Physics->createMaterial(0.5f, 0.5f, 1.0f);
    // The ground keeps its own mode, but max outranks average, so the restitution is max(0, 1) = 1
    // although only the box asks for it.
    boxMaterial->setRestitutionCombineMode(PxCombineMode::eMAX);
    AddGround(groundMaterial);
    PxRigidDynamic* box = AddBox(PxVec3(0, 3, 0), boxMaterial);
    bool falling = true;
    float peak = 0.0f;
    for (int i = 0; i < 150; ++i)
    {
        Step();
        float vy = box->getLinearVelocity().y;
        // The first upward speed marks the bounce. Heights before it are left out, or the drop
        // height of 3 would count as the peak.
        if (falling && vy > 0.0f)
            falling = false;
        if (!falling)
            peak = std::max(peak, box->getGlobalPose().p.y);
    }
    ASSERT_FALSE(falling) << "the box never bounced";
    // Dropped 2 m onto the ground's top at 0.5 (its centre comes to rest at 1).
    EXPECT_GE(peak - 1.0f, 0.9f * 2.0f);
}

TEST_F(PxSceneTests, RestitutionUnderAverageBouncesLower)
{
    PxMaterial* groundMaterial = m_Physics->createMaterial(0.5f, 0.5f, 0.0f);
    PxMaterial* boxMaterial = m_Physics->createMaterial(0.5f, 0.5f, 1.0f);
    // Neither material sets a restitution mode, so the default average applies: (0 + 1) / 2 = 0.5.
    // Height goes with the square of the speed, which puts the peak near 1.5.
    AddGround(groundMaterial);
    PxRigidDynamic* box = AddBox(PxVec3(0, 3, 0), boxMaterial);
    bool falling = true;
    float peak = 0.0f;
    for (int i = 0; i < 150; ++i)
    {
        Step();
        if (falling && box->getLinearVelocity().y > 0.0f)
            falling = false;
        if (!falling)
            peak = std::max(peak, box->getGlobalPose().p.y);
    }
    // Restitution 0.5 returns about a quarter of the height.
    EXPECT_NEAR((peak - 1.0f) / 2.0f, 0.25f, 0.08f);
}

TEST_F(PxSceneTests, StatisticsAndActorListsSelectByKind)
{
    PxRigidStatic* ground = AddGround();
    // This actor gets no shape and still counts as a static body: the statistics count actors.
    PxRigidStatic* wall = m_Physics->createRigidStatic(PxTransform(PxVec3(10, 0, 0)));
    m_Scene->addActor(*wall);
    PxSimulationStatistics stats;
    m_Scene->getSimulationStatistics(stats);
    EXPECT_EQ(stats.nbDynamicBodies, 0u);
    EXPECT_EQ(stats.nbStaticBodies, 2u);
    PxRigidDynamic* body = m_Physics->createRigidDynamic(PxTransform(PxVec3(0, 4, 0)));
    m_Scene->addActor(*body);
    m_Scene->getSimulationStatistics(stats);
    EXPECT_EQ(stats.nbDynamicBodies, 1u);

    PxActor* buffer[4] = {};
    EXPECT_EQ(m_Scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC), 2u);
    ASSERT_EQ(m_Scene->getActors(PxActorTypeSelectionFlag::eRIGID_STATIC, buffer, 4), 2u);
    EXPECT_TRUE((buffer[0] == ground && buffer[1] == wall) || (buffer[0] == wall && buffer[1] == ground));
    ASSERT_EQ(m_Scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC, buffer, 4), 1u);
    EXPECT_EQ(buffer[0], body);
    EXPECT_EQ(m_Scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC), 3u);
    // The last argument skips that many actors: of two statics one is left to return.
    ASSERT_EQ(m_Scene->getActors(PxActorTypeSelectionFlag::eRIGID_STATIC, buffer, 4, 1), 1u);

    m_Scene->removeActor(*body);
    m_Scene->getSimulationStatistics(stats);
    EXPECT_EQ(stats.nbDynamicBodies, 0u);
    // Removal takes the body out of the scene without destroying it, so it can still be asked for
    // its scene and has to be released by hand.
    EXPECT_EQ(body->getScene(), nullptr);
    body->release();
}

TEST_F(PxSceneTests, RemovingTheSupportWakesASleepingBodyOnlyWithWakeOnLostTouch)
{
    for (bool wake : {true, false})
    {
        SCOPED_TRACE(wake ? "wake on lost touch" : "no wake");
        PxRigidStatic* ground = AddGround();
        PxRigidDynamic* box = AddBox(PxVec3(0, 1.0f, 0));
        for (int i = 0; i < 300 && !box->isSleeping(); ++i)
            Step();
        ASSERT_TRUE(box->isSleeping());
        m_Scene->removeActor(*ground, wake);
        // Checked without a step in between, so the body has to wake during removeActor itself.
        EXPECT_EQ(box->isSleeping(), !wake);
        // Both actors are released so that the second pass starts from an empty scene.
        ground->release();
        box->release();
    }
}

TEST_F(PxSceneTests, ASleepingBodyKeepsItsTouchAndStillMeetsAStaticMovedOrAddedBesideIt)
{
    // Asleep on the ground its touch persists step after step; a static moved a little away (its
    // box still meeting the body's) or added against it is met at the next step, and the body
    // sleeps on.
    enum class Change
    {
        kNone,
        kMoveGroundAway,
        kAddWall
    };
    for (Change change : {Change::kNone, Change::kMoveGroundAway, Change::kAddWall})
    {
        SCOPED_TRACE(static_cast<int>(change));
        // Called in each pass, so the events of the pass before are gone.
        UseEvents();
        PxRigidStatic* ground = AddGround();
        PxRigidDynamic* box = AddBox(PxVec3(0, 1.0f, 0), nullptr, ReportingFilter());
        for (int i = 0; i < 300 && !box->isSleeping(); ++i)
            Step();
        ASSERT_TRUE(box->isSleeping());
        for (int i = 0; i < 3; ++i)
        {
            m_Events->contacts.clear();
            Step();
            ASSERT_EQ(m_Events->contacts.size(), 1u);
            EXPECT_EQ(m_Events->contacts[0].events, PxPairFlag::eNOTIFY_TOUCH_PERSISTS);
        }
        PxRigidStatic* wall = nullptr;
        // Lowering the ground by 0.03 puts its top at 0.47, just clear of the box's underside at
        // 0.5. That is enough to lose the touch.
        if (change == Change::kMoveGroundAway)
            ground->setGlobalPose(PxTransform(PxVec3(0, -0.03f, 0)));
        if (change == Change::kAddWall)
        {
            // The wall's near face is at 0.9 - 0.5 = 0.4, so it overlaps the box, whose side is at
            // 0.5, by 0.1.
            wall = m_Physics->createRigidStatic(PxTransform(PxVec3(0.9f, 1.0f, 0)));
            wall->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *m_DefaultMaterial);
            m_Scene->addActor(*wall);
        }
        m_Events->contacts.clear();
        Step();
        PxPairFlags groundEvents = 0, wallEvents = 0;
        // Sorts the events by partner. In the passes without a wall the pointer is null and
        // matches no actor, so everything counts for the ground.
        for (const RecordingEvents::Contact& c : m_Events->contacts)
            (c.actors[0] == wall || c.actors[1] == wall ? wallEvents : groundEvents) |= c.events;
        EXPECT_EQ(groundEvents, change == Change::kMoveGroundAway ? PxPairFlag::eNOTIFY_TOUCH_LOST : PxPairFlag::eNOTIFY_TOUCH_PERSISTS);
        EXPECT_EQ(wallEvents, change == Change::kAddWall ? PxPairFlags(PxPairFlag::eNOTIFY_TOUCH_FOUND) : PxPairFlags(0));
        EXPECT_TRUE(box->isSleeping());
        if (wall != nullptr)
            wall->release();
        ground->release();
        box->release();
    }
}

TEST_F(PxSceneTests, SleepAndWakeAreReportedForActorsThatAskInsideFetchResults)
{
    UseEvents();
    AddGround();
    PxRigidDynamic* box = AddBox(PxVec3(0, 1.0f, 0));
    // Sleep and wake notices are off unless the actor asks for them; without this flag the loop
    // below would run its 300 steps for nothing.
    box->setActorFlag(PxActorFlag::eSEND_SLEEP_NOTIFIES, true);
    for (int i = 0; i < 300 && m_Events->slept.empty(); ++i)
        Step();
    ASSERT_EQ(m_Events->slept.size(), 1u);
    EXPECT_EQ(m_Events->slept[0], box);
    EXPECT_TRUE(box->isSleeping());
    box->wakeUp();
    // wakeUp changes the state at once, but the notice is delivered by the next step's
    // fetchResults.
    Step();
    ASSERT_EQ(m_Events->woken.size(), 1u);
    EXPECT_EQ(m_Events->woken[0], box);
    EXPECT_EQ(m_Events->callsOutsideFetch, 0);
}

TEST_F(PxSceneTests, RemovedActorReportsItsTouchingPairsLostAndFlaggedRemoved)
{
    UseEvents();
    PxRigidStatic* ground = AddGround();
    AddBox(PxVec3(0, 1.0f, 0), nullptr, ReportingFilter());
    for (int i = 0; i < 5; ++i)
        Step();
    // Drops the found and persisting events of the first five steps, so that the one entry below
    // is the loss.
    m_Events->contacts.clear();
    m_Scene->removeActor(*ground);
    Step();
    ASSERT_EQ(m_Events->contacts.size(), 1u);
    const RecordingEvents::Contact& lost = m_Events->contacts[0];
    EXPECT_EQ(lost.events, PxPairFlag::eNOTIFY_TOUCH_LOST);
    // The order of the actors is not fixed, so the side the ground is on decides which removed
    // flag is right.
    int groundSide = lost.actors[0] == ground ? 0 : 1;
    EXPECT_EQ(lost.headerFlags, groundSide == 0 ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0
                                                : PxContactPairHeaderFlag::eREMOVED_ACTOR_1);
    EXPECT_EQ(lost.flags, groundSide == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1);
    ground->release();
}

TEST_F(PxSceneTests, ActorRemovedFromInsideTheCallbackReportsItsLostPairAtTheNextFetch)
{
    struct RemoveOnFound : RecordingEvents
    {
        using RecordingEvents::RecordingEvents;
        void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
        {
            // Recorded before the removal, while the pair's data still describes both actors.
            RecordingEvents::onContact(header, pairs, count);
            if (pairs[0].events == PxPairFlag::eNOTIFY_TOUCH_FOUND)
                scene->removeActor(*toRemove);
        }
        PxScene* scene = nullptr;
        PxRigidStatic* toRemove = nullptr;
    } events(m_InFetch);
    events.scene = m_Scene;
    m_Scene->setSimulationEventCallback(&events);
    events.toRemove = AddGround();
    AddBox(PxVec3(0, 1.0f, 0), nullptr, ReportingFilter());
    Step();
    // The loss caused by the removal is not added to the fetch that is still running. The list is
    // never cleared, so the second entry after the next step is that loss.
    ASSERT_EQ(events.contacts.size(), 1u);
    EXPECT_EQ(events.contacts[0].events, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.toRemove->getScene(), nullptr);
    Step();
    ASSERT_EQ(events.contacts.size(), 2u);
    EXPECT_EQ(events.contacts[1].events, PxPairFlag::eNOTIFY_TOUCH_LOST);
    // Which side was removed depends on the order of the actors, so it is enough that one flag is
    // set.
    EXPECT_NE(events.contacts[1].headerFlags, 0);
    events.toRemove->release();
}

TEST_F(PxSceneTests, GravityCanBeChangedAndDisabledPerActor)
{
    PxRigidDynamic* falling = AddBox(PxVec3(0, 10, 0));
    PxRigidDynamic* floating = AddBox(PxVec3(5, 10, 0));
    floating->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    // Changed after the bodies were added, and it has to act on them too: ten steps at 2 give a
    // speed of 0.4.
    m_Scene->setGravity(PxVec3(0, -2.0f, 0));
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_NEAR(falling->getLinearVelocity().y, -2.0f * 10 * kStep, 1e-4f);
    EXPECT_EQ(floating->getLinearVelocity().y, 0.0f);
    EXPECT_EQ(m_Scene->getGravity(), PxVec3(0, -2.0f, 0));
}

TEST_F(PxSceneTests, CompoundShapesKeepTheirLocalPosesAndDetachCleanly)
{
    AddGround();
    PxRigidDynamic* body = m_Physics->createRigidDynamic(PxTransform(PxVec3(0, 2, 0)));
    PxShape* left = body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *m_DefaultMaterial);
    PxShape* low = body->createShape(PxSphereGeometry(0.5f), *m_DefaultMaterial);
    left->setLocalPose(PxTransform(PxVec3(-1, 0, 0)));
    // The sphere's centre is at 2 - 1 = 1 and its lowest point at 0.5, so it meets the ground from
    // the start, while the box is still a full unit above it.
    low->setLocalPose(PxTransform(PxVec3(1, -1, 0)));
    m_Scene->addActor(*body);
    for (int i = 0; i < 60; ++i)
        Step();
    // The sphere 1 below the body's origin touches first and holds it up.
    EXPECT_GT(body->getGlobalPose().p.y, 1.2f);
    EXPECT_EQ(body->getNbShapes(), 2u);
    body->detachShape(*low);
    EXPECT_EQ(body->getNbShapes(), 1u);
    for (int i = 0; i < 100; ++i)
        Step();
    // With the sphere gone the box alone carries the body, which can now sink until its origin is
    // about 1 high.
    EXPECT_LT(body->getGlobalPose().p.y, 1.1f);
}

struct RestingCase
{
    const char* name;
    PxGeometryType::Enum type;
    float size;         // half extent, radius
    float halfHeight;   // capsule only
    float restingY;     // centre height on the ground's top at 0.5
};

class PxShapeRestingTests : public PxSceneTests, public ::testing::WithParamInterface<RestingCase>
{
};

TEST_P(PxShapeRestingTests, PrimitiveRestsOnItsExtent)
{
    const RestingCase& c = GetParam();
    AddGround();
    PxRigidDynamic* body = m_Physics->createRigidDynamic(PxTransform(PxVec3(0, 3, 0)));
    PxShape* shape = nullptr;
    // Every type other than box and sphere is taken as a capsule, so a new kind of case needs its
    // own branch.
    if (c.type == PxGeometryType::eBOX)
        shape = body->createShape(PxBoxGeometry(c.size, c.size, c.size), *m_DefaultMaterial);
    else if (c.type == PxGeometryType::eSPHERE)
        shape = body->createShape(PxSphereGeometry(c.size), *m_DefaultMaterial);
    else
        shape = body->createShape(PxCapsuleGeometry(c.size, c.halfHeight), *m_DefaultMaterial);
    ASSERT_NE(shape, nullptr);
    m_Scene->addActor(*body);
    for (int i = 0; i < 150; ++i)
        Step();
    EXPECT_NEAR(body->getGlobalPose().p.y, c.restingY, 0.02f) << c.name;
}

// The resting height is the ground's 0.5 plus the size, for example 0.75 for a box of half extent
// 0.25. The capsule lies along x, so its half height of 1 does not lift it.
INSTANTIATE_TEST_SUITE_P(Geometries, PxShapeRestingTests,
                         ::testing::Values(RestingCase{"box", PxGeometryType::eBOX, 0.25f, 0.0f, 0.75f},
                                           RestingCase{"sphere", PxGeometryType::eSPHERE, 0.5f, 0.0f, 1.0f},
                                           RestingCase{"capsule", PxGeometryType::eCAPSULE, 0.25f, 1.0f, 0.75f}));

TEST_F(PxSceneTests, ASingleShapeMovedOffTheActorsOriginCarriesTheBodyWithIt)
{
    AddGround();
    PxRigidDynamic* body = AddBox(PxVec3(0, 3, 0));
    for (int i = 0; i < 100; ++i)
        Step();
    ASSERT_NEAR(body->getGlobalPose().p.y, 1.0f, 0.02f);
    PxShape* shape = nullptr;
    body->getShapes(&shape, 1);
    // In the scene: the shape now hangs 1 below the body's origin, which comes to rest 1 higher.
    shape->setLocalPose(PxTransform(PxVec3(0, -1, 0)));
    // At 2.5 the body holds its shape's centre at 1.5, so the box drops the last 0.5 and comes to
    // rest with its origin at 2.
    body->setGlobalPose(PxTransform(PxVec3(0, 2.5f, 0)));
    for (int i = 0; i < 100; ++i)
        Step();
    EXPECT_NEAR(body->getGlobalPose().p.y, 2.0f, 0.02f);
    // Back at the origin the shape is suddenly 1 too high. The body is not woken by hand, so the
    // new local pose alone has to set it falling again.
    shape->setLocalPose(PxTransform());
    for (int i = 0; i < 100; ++i)
        Step();
    EXPECT_NEAR(body->getGlobalPose().p.y, 1.0f, 0.02f);
}

TEST_F(PxSceneTests, KinematicBodyIsNotMovedByGravity)
{
    PxRigidDynamic* body = AddBox(PxVec3(0, 5, 0));
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    EXPECT_EQ(body->getRigidBodyFlags(), PxRigidBodyFlag::eKINEMATIC);
    for (int i = 0; i < 10; ++i)
        Step();
    // Compared exactly, since a kinematic body must not drift at all. Ten steps of gravity would
    // have lowered it by about 0.2.
    EXPECT_EQ(body->getGlobalPose().p.y, 5.0f);
    // Clearing the flag has to hand the body back to gravity without any further call.
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, false);
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_LT(body->getGlobalPose().p.y, 5.0f);
}
} // namespace
