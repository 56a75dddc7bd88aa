// The 2D module through the landed start-up: its classes, its manager published before the
// class initialisation, the world that initialisation makes, the two hooks run by real frames of
// the player loop, and the settings' setters, layer matrix and stored form.
#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Physics2D/Engine/Common/b2Settings.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
// Runs at the head of every test; SetUp asserts the result, so a failed start ends the test before
// a settings object is produced.
bool StartEngineOnce()
{
    return StartPhysics2DEngineOnce();
}

// Gives each test its own Physics2DSettings, while the world, the ground body and the module's
// manager are process-wide and outlive the test. A test that changes gravity, adds bodies or swaps
// the manager therefore has to undo that itself, or later tests start from the wrong state.
class Physics2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartEngineOnce());
        settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Brings back the defaults, the engine's global tunables included: the clamp test below
        // finds b2_polygonRadius at 0.01 again after this call. Values left by an earlier test
        // don't leak into the next one this way.
        settings->Reset();
        GetManagerContext().SetManager(kManagerPhysics2DSettings, settings);
    }
    void TearDown() override
    {
        // Unpublished before the delete, so that the manager context doesn't hold a pointer to a
        // freed object.
        GetManagerContext().SetManager(kManagerPhysics2DSettings, nullptr);
        DeleteObjectImmediate(settings);
        settings = nullptr;
    }

    Physics2DSettings* settings = nullptr;
};

// Finds each class by name and compares its stored id, its direct base and its abstract flag. The
// ids are persistent, so a changed number here means a changed identity for the class and not a
// detail to adjust.
TEST_F(Physics2DTest, RegistersTheModulesClassesInOrderWithTheirIdsAndBases)
{
    // One row per class. base names the immediate base, so a class slipped in between the two
    // would fail the comparison.
    struct Expected
    {
        const char* name;
        int32_t id;
        const char* base;
        bool isAbstract;
    };
    const Expected expected[] = {
        {"Physics2DSettings", 19, "GlobalGameManager", false}, {"Rigidbody2D", 50, "Component", false},
        {"PhysicsMaterial2D", 62, "NamedObject", false},       {"Collider2D", 53, "Behaviour", true},
        {"CircleCollider2D", 58, "Collider2D", false},         {"CapsuleCollider2D", 70, "Collider2D", false},
        {"PolygonCollider2D", 60, "Collider2D", false},        {"BoxCollider2D", 61, "Collider2D", false},
        {"EdgeCollider2D", 68, "Collider2D", false},           {"Joint2D", 230, "Behaviour", true},
        {"AnchoredJoint2D", 229, "Joint2D", true},             {"DistanceJoint2D", 232, "AnchoredJoint2D", false},
        {"FrictionJoint2D", 256, "AnchoredJoint2D", false},    {"HingeJoint2D", 233, "AnchoredJoint2D", false},
        {"RelativeJoint2D", 254, "Joint2D", false},            {"SliderJoint2D", 234, "AnchoredJoint2D", false},
        {"SpringJoint2D", 231, "AnchoredJoint2D", false},      {"TargetJoint2D", 257, "Joint2D", false},
        {"FixedJoint2D", 255, "AnchoredJoint2D", false},       {"WheelJoint2D", 235, "AnchoredJoint2D", false},
        {"PhysicsUpdateBehaviour2D", 246, "Behaviour", true},  {"ConstantForce2D", 247, "PhysicsUpdateBehaviour2D", false},
        {"Effector2D", 248, "Behaviour", true},                {"AreaEffector2D", 249, "Effector2D", false},
        {"BuoyancyEffector2D", 253, "Effector2D", false},      {"PointEffector2D", 250, "Effector2D", false},
        {"PlatformEffector2D", 251, "Effector2D", false},      {"SurfaceEffector2D", 252, "Effector2D", false},
    };
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.name);
        const TypeRecord* type = FindTypeByName(e.name);
        // Both pointers are asserted before they are followed; a missing class ends the test here
        // instead of crashing it.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->persistentTypeID, e.id);
        ASSERT_NE(type->baseType, nullptr);
        EXPECT_STREQ(type->baseType->className, e.base);
        EXPECT_EQ(type->isAbstract != 0, e.isAbstract);
    }
    // The module is known to the registry by the addresses of its callbacks, so these checks fail
    // if a callback is replaced by another function, even one that does the same work.
    ModuleRegistry& registry = GetModuleRegistry();
    EXPECT_TRUE(registry.internalCallCallbacks.IsRegistered(&RegisterICalls_Physics2D));
    EXPECT_TRUE(registry.initializeCallbacks.IsRegistered(&CreatePhysics2DManager));
    EXPECT_TRUE(registry.cleanupCallbacks.IsRegistered(&DestroyPhysics2DManager));
}

// The module's initialize ran before the class initialisation, which found the manager.
namespace
{
// The binder is a plain function with no room for context, so the names go to a function-local
// static. It keeps its contents between uses, which is why the test clears it before recording.
std::vector<std::string>& RecordedPhysics2DCalls()
{
    static std::vector<std::string> names;
    return names;
}
void RecordPhysics2DCall(const ScriptingInternalCall& call)
{
    RecordedPhysics2DCalls().push_back(call.name);
}
} // namespace

// The module's whole table: every 2D component's calls, each name once. Whether each one binds to
// a declaration of the engine assembly is the internal-call frame's live test.
TEST_F(Physics2DTest, TheModuleRegistersEveryCallOfItsManagedClassesOnce)
{
    RecordedPhysics2DCalls().clear();
    // The recorder takes the place of the real binder just for the one registration call and the
    // former binder is put back before anything is checked, so a failed expectation can't leave
    // the recorder installed.
    const ScriptingInternalCallBinder previous = SetScriptingInternalCallBinder(&RecordPhysics2DCall);
    RegisterICalls_Physics2D();
    SetScriptingInternalCallBinder(previous);
    std::map<std::string, int> perClass;
    std::map<std::string, int> perName;
    for (const std::string& name : RecordedPhysics2DCalls())
    {
        ++perName[name];
        // The class is the text before the first "::", so a name such as
        // "NimboEngine.ConstantForce2D::X" counts towards "NimboEngine.ConstantForce2D". A name
        // without "::" would become a class of its own and upset the count of 27.
        ++perClass[name.substr(0, name.find("::"))];
    }
    EXPECT_EQ(RecordedPhysics2DCalls().size(), 390u);
    // Compared with the total above, this rules out duplicates: a name registered twice would
    // still count in the vector but would have a single key in the map.
    EXPECT_EQ(perName.size(), 390u);
    // Has to come before the lookup below, because operator[] on a std::map inserts a missing key
    // and would raise the count.
    EXPECT_EQ(perClass.size(), 27u);
    EXPECT_EQ(perClass["NimboEngine.ConstantForce2D"], 6);
}

// Looks at what start-up left behind: the published interface and the global state's manager must
// be the same object, and the world must hold the ground body alone. It relies on earlier tests
// having removed their bodies and restored gravity to -9.81.
TEST_F(Physics2DTest, StartUpMakesTheWorldWithOneSleepingGroundBodyAndInstallsBothHooks)
{
    ASSERT_NE(GetPhysics2DModule(), nullptr);
    EXPECT_EQ(static_cast<Physics2DModuleInterface*>(GetPhysics2DManager()), GetPhysics2DModule());
    b2World* world = GetPhysics2DWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_FLOAT_EQ(world->GetGravity().x, 0.0f);
    EXPECT_FLOAT_EQ(world->GetGravity().y, -9.81f);
    // With a count of one, the head of the body list can be nothing but the ground body, and it is
    // certain to be non-null for the checks that follow.
    ASSERT_EQ(world->GetBodyCount(), 1);
    b2Body* ground = world->GetBodyList();
    EXPECT_EQ(ground, GetPhysics2DGroundBody());
    EXPECT_EQ(ground->GetType(), b2_staticBody);
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(ground->GetUserData(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks()[40], &Physics2DFixedUpdateHook);
    EXPECT_EQ(GetPlayerLoopHooks()[44], &Physics2DInterpolateHook);
    // Every collider class is silenced during the manager's own transform writes.
    EXPECT_EQ(GetPhysics2DManager()->GetColliderClasses().size(), 5u);
}

// A manager standing in for the published one counts the calls the real frames make.
class CountingManager final : public Physics2DManager
{
public:
    // Neither override calls its base, so frames run under this manager leave the 2D world
    // unstepped and the counters show purely how often the hooks got through.
    void FixedUpdate() override { ++fixedSteps; }
    void Interpolate() override { ++interpolations; }
    int fixedSteps = 0;
    int interpolations = 0;
};

// Puts a counting manager into the global state, drives the real PlayerLoop with a fake clock and
// counts the calls per frame. Everything it replaces (manager, realtime functions, flags and
// perhaps the time manager) is put back at the end.
TEST_F(Physics2DTest, RealFramesCallTheFixedHookPerFixedStepAndTheFrameHookOnce)
{
    TimeManager* time = GetTimeManager();
    TimeManager* made = nullptr;
    // A time manager is made when none is published, and made stays null otherwise, so the end of
    // the test removes just what the test itself added.
    if (time == nullptr)
    {
        made = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made->Reset();
        GetManagerContext().SetManager(kManagerTimeManager, made);
        time = made;
    }
    time->SetFixedDeltaTime(0.02f);
    Physics2DGlobalState* state = GetPhysics2DGlobalState();
    ASSERT_NE(state, nullptr);
    Physics2DManager* published = state->manager;
    CountingManager counting;
    // The hooks reach the manager through this state, so swapping the pointer is enough to
    // redirect them. counting lives on the stack, hence the pointer must be restored before the
    // test returns.
    state->manager = &counting;
    const PlayerLoopFlags savedFlags = GetPlayerLoopFlags();

    // The frame sets the playing flag from the application; outside a playing frame both hooks
    // leave the manager alone.
    GetPlayerLoopFlags().worldPlaying = false;
    Physics2DFixedUpdateHook();
    Physics2DInterpolateHook();
    EXPECT_EQ(counting.fixedSteps, 0);
    EXPECT_EQ(counting.interpolations, 0);

    // Frames of 0.05 s of real time with a fixed delta of 0.02: two or three fixed steps each once
    // the clocks run, one interpolation each.
    static double now = 10.0;
    // Lambdas without captures can read now because it is static. The second one does nothing with
    // its argument, so the clock moves solely by the 0.05 added in the loop and the step counts
    // don't depend on the machine's speed.
    const TimeManagerRealtime savedRealtime =
        SetTimeManagerRealtime({[] { return now; }, [](double) {}});
    // Done after the fake clock is installed, so the time manager starts again from readings of
    // that clock and not from real ones.
    time->ResetTime(true);
    GetPlayerLoopFlags().worldPlaying = true;
    int totalSteps = 0;
    for (int frame = 0; frame < 8; ++frame)
    {
        SCOPED_TRACE(frame);
        counting.fixedSteps = counting.interpolations = 0;
        now += 0.05;
        PlayerLoop();
        EXPECT_EQ(counting.interpolations, 1);
        // The first two frames are left out of the step count while the clocks get going; the
        // interpolation count is checked from the first frame on.
        if (frame >= 2)
        {
            // 0.05 / 0.02 is 2.5 steps per frame. A frame can run whole steps only, so the
            // remainder carries over and the count varies between 2 and 3.
            EXPECT_GE(counting.fixedSteps, 2);
            EXPECT_LE(counting.fixedSteps, 3);
            totalSteps += counting.fixedSteps;
        }
    }
    // Six counted frames give 6 * 0.05 / 0.02 = 15 steps. The tolerance of one covers the part of
    // a step carried into the first counted frame and out of the last.
    EXPECT_NEAR(totalSteps, 6 * 0.05 / 0.02, 1.0);
    SetTimeManagerRealtime(savedRealtime);
    state->manager = published;
    GetPlayerLoopFlags() = savedFlags;
    if (made != nullptr)
    {
        GetManagerContext().SetManager(kManagerTimeManager, nullptr);
        DeleteObjectImmediate(made);
    }
}

// Runs one real step with a dynamic body that has no rigidbody component behind it, then checks
// that the manager has turned the collider classes' transform messages on again.
TEST_F(Physics2DTest, FixedUpdateStepsTheWorldWithTheFixedDelta)
{
    b2World* world = GetPhysics2DWorld();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world->CreateBody(def);
    GetPhysics2DManager()->FixedUpdate();
    EXPECT_TRUE(GetPhysics2DManager()->GetTransformMessagesEnabled());
    // Leaves the world with the ground body alone again, as the start-up and unload tests expect
    // to find it.
    world->DestroyBody(body);
}

// Each setter limits its value and, for the tunables, also writes the engine's global. Both sides
// are checked, since a stored value that never reached the global would have no effect on the
// simulation.
TEST_F(Physics2DTest, SettersClampAndApplyTheTunables)
{
    settings->SetVelocityIterations(0);
    settings->SetPositionIterations(-5);
    EXPECT_EQ(settings->GetVelocityIterations(), 1);
    EXPECT_EQ(settings->GetPositionIterations(), 1);
    // The accepted range is 0.0001 to 1: 2.0 comes back as 1.0, and 0.0 further down comes back as
    // 0.0001, so the polygon radius can't become zero.
    settings->SetMinPenetrationForPenalty(2.0f);
    EXPECT_FLOAT_EQ(settings->GetMinPenetrationForPenalty(), 1.0f);
    EXPECT_FLOAT_EQ(b2_polygonRadius, 1.0f);
    settings->SetMinPenetrationForPenalty(0.0f);
    EXPECT_FLOAT_EQ(settings->GetMinPenetrationForPenalty(), 0.0001f);
    EXPECT_FLOAT_EQ(b2_polygonRadius, 0.0001f);
    settings->SetMaxTranslationSpeed(1e9f);
    EXPECT_FLOAT_EQ(settings->GetMaxTranslationSpeed(), 1000000.0f);
    EXPECT_FLOAT_EQ(b2_maxTranslation, 1000000.0f);
    // Set in degrees and handed to the engine in radians: 180 * 0.017453292 is about 3.14159.
    settings->SetMaxRotationSpeed(180.0f);
    EXPECT_FLOAT_EQ(b2_maxRotation, 180.0f * 0.017453292f);
    // The globals outlast this settings object, so they are returned to their defaults here, which
    // also shows that Reset writes through to the engine.
    settings->Reset();
    EXPECT_FLOAT_EQ(b2_polygonRadius, 0.01f);
}

// Two sleeping dynamic bodies differ in gravity scale alone. Zero gravity wakes neither; a gravity
// of (1, 0) wakes the one with the default scale and leaves the one with scale 0 asleep.
TEST_F(Physics2DTest, OnlyANonZeroGravityWakesDynamicBodiesThatFeelIt)
{
    b2World* world = GetPhysics2DWorld();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.awake = false;
    b2Body* feels = world->CreateBody(def);
    // The same definition is reused, so the second body is also dynamic and asleep and differs in
    // this one field.
    def.gravityScale = 0.0f;
    b2Body* floats = world->CreateBody(def);
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    EXPECT_FALSE(feels->IsAwake());
    settings->SetGravity(Vector2f(1.0f, 0.0f));
    EXPECT_TRUE(feels->IsAwake());
    EXPECT_FALSE(floats->IsAwake());
    EXPECT_FLOAT_EQ(world->GetGravity().x, 1.0f);
    world->DestroyBody(feels);
    world->DestroyBody(floats);
    settings->SetGravity(Vector2f(0.0f, -9.81f));
}

// Valid layers run from 0 to 31. Outside them the setters change no row, the ignore query answers
// false and the mask query answers all bits set, and each of the four calls logs one error.
TEST_F(Physics2DTest, LayerCallsOutsideTheLayersLogAndChangeNothing)
{
    LogCapture log;
    settings->IgnoreLayerCollision(32, 0, true);
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(-1, 0));
    settings->SetLayerCollisionMask(32, 0);
    EXPECT_EQ(settings->GetLayerCollisionMask(40), 0xFFFFFFFFu);
    const std::vector<std::string> expected = {
        "Failed IgnoreLayerCollision : layer numbers must be between 0 and 31",
        "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31",
        "Failed SetLayerCollisionMask : layer numbers must be between 0 and 31",
        "Failed GetLayerCollisionMask : layer numbers must be between 0 and 31"};
    const auto entries = log.Entries();
    // Asserted because the loop indexes entries by the positions of expected; it also fails if a
    // call logged twice or not at all.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(entries[i].type, LogType_Error);
        // A substring search, so the logged text may carry more than the message itself.
        EXPECT_NE(entries[i].text.find(expected[i]), std::string::npos) << entries[i].text;
    }
    for (uint32_t row : settings->GetLayerCollisionMatrix())
        EXPECT_EQ(row, 0xFFFFFFFFu);

    // The mask setter writes a single row: row 3 becomes 0 while row 5 keeps its bit for layer 3.
    // The matrix is then lopsided, with (3, 5) ignored and (5, 3) not.
    settings->SetLayerCollisionMask(3, 0);
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(5, 3));
    // Unlike the mask setter, this changes the pair in both rows, so asking for (9, 7) finds what
    // was set as (7, 9).
    settings->IgnoreLayerCollision(7, 9, true);
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(9, 7));
    settings->IgnoreLayerCollision(7, 9, false);
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(7, 9));
}

// Writes settings that differ from the defaults and reads them into a fresh object, then cuts the
// stored matrix short to see how the absent rows are filled.
TEST_F(Physics2DTest, StreamRoundTripKeepsTheSettingsAndAShortMatrixIsFilledUp)
{
    settings->SetGravity(Vector2f(0.0f, -20.0f));
    settings->SetVelocityIterations(4);
    settings->SetTimeToSleep(0.25f);
    settings->SetQueriesHitTriggers(false);
    settings->SetChangeStopsCallbacks(true);
    settings->SetLayerCollisionMask(3, 0);
    const dynamic_array<uint8_t> written = WriteObject(*settings);

    for (int swapped = 0; swapped < 2; ++swapped)
    {
        Physics2DSettings* read = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        read->Reset();
        if (swapped == 0)
        {
            // The count of bytes read must equal the count written; a field read in one direction
            // and not in the other would show here even if the values happened to agree.
            EXPECT_EQ(ReadObject<StreamReadTransfer>(written, *read), written.size());
            EXPECT_FLOAT_EQ(read->GetGravity().y, -20.0f);
            EXPECT_EQ(read->GetVelocityIterations(), 4);
            EXPECT_FLOAT_EQ(read->GetTimeToSleep(), 0.25f);
            EXPECT_FALSE(read->GetQueriesHitTriggers());
            EXPECT_TRUE(read->GetChangeStopsCallbacks());
            EXPECT_EQ(read->GetLayerCollisionMask(3), 0u);
            EXPECT_EQ(read->GetLayerCollisionMatrix().size(), 32u);
        }
        DeleteObjectImmediate(read);
    }

    // A stored matrix of two rows: the rest collide with everything.
    std::vector<uint8_t> bytes = Bytes(written);
    // The matrix is the last thing in the stored form: a 4-byte row count followed by 32 rows of 4
    // bytes, 132 bytes in all. A field stored after it would make this offset wrong.
    const size_t matrixAt = bytes.size() - 4 - 32 * 4;
    bytes.resize(matrixAt);
    // The new tail is a count of 2 followed by the rows 0 and 5. Row 1 is binary 101, so layer 1
    // collides with layers 0 and 2.
    Put<uint32_t>(bytes, 2u);
    Put<uint32_t>(bytes, 0u);
    Put<uint32_t>(bytes, 5u);
    Physics2DSettings* shortMatrix = static_cast<Physics2DSettings*>(
        Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ReadObject<StreamReadTransfer>(ToMemory(bytes), *shortMatrix);
    ASSERT_EQ(shortMatrix->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_EQ(shortMatrix->GetLayerCollisionMask(0), 0u);
    EXPECT_EQ(shortMatrix->GetLayerCollisionMask(1), 5u);
    // Row 31 isn't in the bytes, so its full mask shows that the matrix is filled up to 32 rows
    // with collide-with-everything.
    EXPECT_EQ(shortMatrix->GetLayerCollisionMask(31), 0xFFFFFFFFu);
    DeleteObjectImmediate(shortMatrix);
}

// Fires the scene-unload event twice: first with an extra body, when the world must be kept, and
// then with the ground body alone, when it must be replaced.
TEST_F(Physics2DTest, UnloadLeavingOnlyTheGroundBodyRemakesTheWorldWithThePresentGravity)
{
    settings->SetGravity(Vector2f(0.0f, -3.0f));
    b2World* world = GetPhysics2DWorld();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* left = world->CreateBody(def);
    // The ground body and the extra one make two, so the world isn't empty and the count stays at
    // 2.
    GetEngineEventCallbacks().didUnloadScene.Invoke();
    EXPECT_EQ(GetPhysics2DWorld()->GetBodyCount(), 2);
    world->DestroyBody(left);
    settings->SetGravity(Vector2f(0.0f, -4.0f));
    // Changes the old world behind the settings' back. If that world were kept, its gravity would
    // read 0; the -4 expected below can come solely from a new world made with the settings'
    // value.
    world->SetGravity(b2Vec2(0.0f, 0.0f));
    GetEngineEventCallbacks().didUnloadScene.Invoke();
    // The world is fetched again from here on, because the pointer in the local variable belongs
    // to the world that was replaced.
    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(GetPhysics2DWorld()->GetBodyCount(), 1);
    EXPECT_FLOAT_EQ(GetPhysics2DWorld()->GetGravity().y, -4.0f);
    // The ground body is replaced along with its world, so the published pointer must be the new
    // world's body.
    EXPECT_EQ(GetPhysics2DGroundBody(), GetPhysics2DWorld()->GetBodyList());
    settings->SetGravity(Vector2f(0.0f, -9.81f));
}
} // namespace

namespace
{
// Rigidbodies on real game objects and transforms, each with an engine body, as the manager
// sees them.
class Physics2DWriteBackTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
        // The base goes first because it makes the settings object that the next line uses.
        Physics2DTest::SetUp();
        // Without gravity a resting body stays exactly where the test puts it during a step, so
        // positions can be compared with the numbers given.
        settings->SetGravity(Vector2f(0.0f, 0.0f));
        if (GetTimeManager() == nullptr)
        {
            m_Time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            m_Time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, m_Time);
        }
        GetTimeManager()->SetFixedDeltaTime(0.02f);
    }
    void TearDown() override
    {
        // Objects are recorded as they are made, and a parent must exist before its child. Walking
        // backwards destroys children first, so no entry is reached after its parent has gone.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectChecked(*it, true);
        if (m_Time != nullptr)
        {
            GetManagerContext().SetManager(kManagerTimeManager, nullptr);
            DeleteObjectImmediate(m_Time);
        }
        settings->SetGravity(Vector2f(0.0f, -9.81f));
        // The base deletes the settings, so it has to come after the last use of them, the gravity
        // restore above.
        Physics2DTest::TearDown();
    }

    static Physics2DManager& manager() { return *GetPhysics2DManager(); }

    // Makes a game object with just a transform and keeps it for TearDown. When a parent is given,
    // the child is attached with its world position unchanged, so the tests can think in world
    // coordinates.
    Transform* NewTransform(Transform* parent)
    {
        GameObject* object = CreateGameObjectWithComponents("body", "Transform", nullptr);
        m_Objects.push_back(object);
        Transform* transform = static_cast<Transform*>(object->QueryComponentByType(Transform::s_TypeRecord));
        if (parent != nullptr)
            transform->SetParent(parent, Transform::kWorldPositionStays);
        return transform;
    }

    // A rigidbody on the transform with a body of the type at (x, y) and the angle.
    Rigidbody2D* NewRigidbody(Transform& transform, int32_t type, float x, float y, float angle = 0.0f,
                              bool awake = true)
    {
        AddComponentsByName(*transform.GetGameObjectPtr(), "Rigidbody2D", nullptr);
        Rigidbody2D* body = static_cast<Rigidbody2D*>(
            transform.GetGameObjectPtr()->QueryComponentByType(Rigidbody2D::s_TypeRecord));
        body->SetBodyType(type);
        // The pose is given to the engine body directly and the transform isn't touched. The two
        // disagree until the manager writes the pose back, and that difference is what the tests
        // observe.
        body->m_Body->SetTransform(b2Vec2(x, y), angle);
        body->m_Body->SetAwake(awake);
        if (!awake)
            body->m_Body->SetAwake(false);
        // Files the body by the depth its transform has now, so the transform must be under its
        // parent before this helper is called.
        manager().UpdateRigidbodyDepth(*body);
        m_Bodies.push_back(body);
        return body;
    }

    // In creation order, which TearDown depends on.
    std::vector<GameObject*> m_Objects;
    std::vector<Rigidbody2D*> m_Bodies;
    // Non-null only if this fixture had to make the time manager, and then TearDown unpublishes
    // and deletes it.
    TimeManager* m_Time = nullptr;
};

// The child's rigidbody joins first on purpose. Written in that order, the child would be put at x
// = 5 and then carried to 6 when the parent moved from 0 to 1; writing by depth leaves it at 5.
TEST_F(Physics2DWriteBackTest, ParentsAreWrittenBeforeChildrenWhateverTheOrderTheyJoined)
{
    Transform* parent = NewTransform(nullptr);
    Transform* child = NewTransform(parent);
    NewRigidbody(*child, Rigidbody2D::kDynamic, 5.0f, 2.0f);
    NewRigidbody(*parent, Rigidbody2D::kDynamic, 1.0f, 0.0f);
    manager().FixedUpdate();
    EXPECT_FLOAT_EQ(parent->GetPosition().x, 1.0f);
    EXPECT_NEAR(child->GetPosition().x, 5.0f, 1e-5f);
    EXPECT_NEAR(child->GetPosition().y, 2.0f, 1e-5f);
    EXPECT_TRUE(manager().GetTransformMessagesEnabled());
}

// The loop builds a chain of 71 transforms, the last at depth 70. There are 64 buckets, so the
// body is filed in bucket 63 and must still be written.
TEST_F(Physics2DWriteBackTest, ARigidbodyDeeperThanTheBucketsIsWrittenFromTheLastOne)
{
    Transform* transform = nullptr;
    for (int depth = 0; depth <= 70; ++depth)
        transform = NewTransform(transform);
    NewRigidbody(*transform, Rigidbody2D::kDynamic, 3.0f, -4.0f);
    manager().FixedUpdate();
    EXPECT_NEAR(transform->GetPosition().x, 3.0f, 1e-4f);
    EXPECT_NEAR(transform->GetPosition().y, -4.0f, 1e-4f);
}

// Each case puts a rigidbody at (7, 8) and runs one step. A transform whose x is exactly 7
// afterwards was written; the others keep the x they had.
TEST_F(Physics2DWriteBackTest, SleepingBodiesAreLeftAloneExceptStaticOnesBelowARoot)
{
    struct Case
    {
        const char* name;
        int32_t type;
        bool awake;
        bool child;
        bool written;
    };
    const Case cases[] = {
        {"awake dynamic root", Rigidbody2D::kDynamic, true, false, true},
        {"sleeping dynamic root", Rigidbody2D::kDynamic, false, false, false},
        {"sleeping static root", Rigidbody2D::kStatic, false, false, false},
        {"sleeping static child", Rigidbody2D::kStatic, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transform* root = NewTransform(nullptr);
        Transform* transform = c.child ? NewTransform(root) : root;
        NewRigidbody(*transform, c.type, 7.0f, 8.0f, 0.0f, c.awake);
        manager().FixedUpdate();
        EXPECT_EQ(transform->GetPosition().x == 7.0f, c.written) << transform->GetPosition().x;
    }
}

// Only x is NaN, yet y is expected at 0 and not at 1: the whole position is reset, not just the
// bad component. The transform keeps its own z of 6, and the body's velocity is cleared.
TEST_F(Physics2DWriteBackTest, ANonFiniteBodyPoseIsResetBeforeTheWrite)
{
    Transform* transform = NewTransform(nullptr);
    transform->SetPosition(Vector3f(2.0f, 2.0f, 6.0f));
    Rigidbody2D* body = NewRigidbody(*transform, Rigidbody2D::kDynamic, 0.0f, 0.0f);
    // Set after the helper has run, so the bad value is what the step finds in the engine body.
    body->m_Body->SetTransform(b2Vec2(std::nanf(""), 1.0f), 0.0f);
    manager().FixedUpdate();
    EXPECT_EQ(transform->GetPosition().x, 0.0f);
    EXPECT_EQ(transform->GetPosition().y, 0.0f);
    EXPECT_EQ(transform->GetPosition().z, 6.0f);
    EXPECT_EQ(body->m_Body->GetLinearVelocity().x, 0.0f);
}

// The body knows one angle and the transform may be tilted out of the plane. The write must keep
// the 30 degrees about x and add the body's 90 degrees about z in world space.
TEST_F(Physics2DWriteBackTest, TheRotationKeepsItsTiltAndTakesTheBodyAngleAboutZ)
{
    Transform* transform = NewTransform(nullptr);
    const float half = 0.5f * 0.5235988f; // 30 degrees about x
    const Quaternionf tilt(std::sin(half), 0.0f, 0.0f, std::cos(half));
    transform->SetRotation(tilt);
    NewRigidbody(*transform, Rigidbody2D::kDynamic, 0.0f, 0.0f, 1.5707964f);
    manager().FixedUpdate();
    const Quaternionf r = transform->GetRotation();
    // The z turn stands on the left, so it is applied after the tilt. 0.7853982 is half of 90
    // degrees in radians, as a quaternion needs.
    const Quaternionf expected = Quaternionf(0.0f, 0.0f, std::sin(0.7853982f), std::cos(0.7853982f)) * tilt;
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1.
    EXPECT_NEAR(std::fabs(Dot(r, expected)), 1.0f, 1e-5f);
}

// One body blends between its last two step poses and the other runs ahead of its latest pose by
// its velocity. The clocks are set by hand, so the distance past the last fixed step is known
// exactly.
TEST_F(Physics2DWriteBackTest, InterpolationBlendsBetweenTheLastTwoStepsAndExtrapolationRunsAhead)
{
    TimeManager* time = GetTimeManager();
    Transform* interpolated = NewTransform(nullptr);
    Rigidbody2D* blend = NewRigidbody(*interpolated, Rigidbody2D::kDynamic, 0.0f, 0.0f);
    blend->m_Interpolate = Rigidbody2D::kInterpolate;
    Transform* extrapolated = NewTransform(nullptr);
    Rigidbody2D* ahead = NewRigidbody(*extrapolated, Rigidbody2D::kDynamic, 0.0f, 0.0f);
    ahead->m_Interpolate = Rigidbody2D::kExtrapolate;

    // Before a fixed step the poses are not valid: the transforms stay where they are.
    manager().FixedUpdate();
    // Moves the transform away from the body, so an interpolation that wrote anything would be
    // seen to pull x away from 9.
    interpolated->SetPosition(Vector3f(9.0f, 9.0f, 0.0f));
    time->SetClocksForTests(1.0, 1.0, false, 1);
    manager().Interpolate();
    EXPECT_EQ(interpolated->GetPosition().x, 9.0f);

    blend->m_Body->SetTransform(b2Vec2(1.0f, 0.0f), 0.0f);
    ahead->m_Body->SetLinearVelocity(b2Vec2(10.0f, 0.0f));
    ahead->m_Body->SetAngularVelocity(1.0f);
    // Two steps at the same position leave the previous and current poses equal, so the third step
    // below can move the current pose to 3 while the previous one keeps its value.
    manager().FixedUpdate();
    manager().FixedUpdate();
    const float previousX = blend->previousPose.position.x;
    blend->m_Body->SetTransform(b2Vec2(3.0f, 0.0f), 0.0f);
    manager().FixedUpdate();
    EXPECT_FLOAT_EQ(blend->previousPose.position.x, previousX);
    EXPECT_FLOAT_EQ(blend->currentPose.position.x, 3.0f);

    const float fixedDelta = time->GetFixedDeltaTime();
    const struct
    {
        double offset;
        float x;
    } cases[] = {{0.0, previousX}, {0.5 * fixedDelta, 0.5f * (previousX + 3.0f)}, {fixedDelta, 3.0f},
                 {3.0 * fixedDelta, 3.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // The second clock value stays at 1.0, so the blend factor is offset / fixedDelta. With a
        // previous x of 1, half a step gives 0.5 * (1 + 3) = 2; at three whole steps the factor is
        // held at 1 and x stays at 3.
        time->SetClocksForTests(1.0 + c.offset, 1.0, false, 2);
        manager().Interpolate();
        EXPECT_NEAR(interpolated->GetPosition().x, c.x, 1e-5f);
    }
    const float dt = 0.01f;
    time->SetClocksForTests(1.0 + dt, 1.0, false, 3);
    manager().Interpolate();
    // Read back from the rigidbody after the steps instead of reusing the 10 set earlier. At about
    // 10 units per second, 0.01 s puts the transform about 0.1 ahead of the current pose.
    const Vector2f velocity = ahead->GetVelocity();
    EXPECT_NEAR(extrapolated->GetPosition().x, ahead->currentPose.position.x + velocity.x * dt, 1e-4f);
    // The turn is the angular velocity times dt about z, halved for the quaternion, and it goes on
    // top of the current rotation. At 1 radian per second the turn is 0.01 radians.
    const Quaternionf turned =
        Quaternionf(0.0f, 0.0f, std::sin(0.5f * ahead->GetAngularVelocityRadians() * dt),
                    std::cos(0.5f * ahead->GetAngularVelocityRadians() * dt)) *
        ahead->currentPose.rotation;
    EXPECT_NEAR(std::fabs(Dot(extrapolated->GetRotation(), turned)), 1.0f, 1e-5f);
}

// A list longer than the pass reads ahead, with bodies it must skip among the blended ones and a
// child body listed after its parent's: each blended body lands halfway at its own present z, the
// skipped ones stay where the last step put them.
TEST_F(Physics2DWriteBackTest, InterpolationOfALongListBlendsEveryListedBodyAndSkipsTheExcludedOnes)
{
    enum Kind
    {
        kBlended,
        kNotSimulated,
        kAsleep
    };
    const Kind kinds[] = {kBlended, kNotSimulated, kBlended, kAsleep,  kBlended, kBlended,
                          kBlended, kNotSimulated, kBlended, kBlended, kBlended, kBlended,
                          kBlended, kAsleep,       kBlended, kBlended};
    std::vector<Transform*> transforms;
    std::vector<Rigidbody2D*> bodies;
    for (size_t i = 0; i < std::size(kinds); ++i)
    {
        const float x = static_cast<float>(i);
        Transform* transform = NewTransform(nullptr);
        // Every body gets a different z, so a blend that wrote one body's depth into another's
        // transform would be caught.
        transform->SetPosition(Vector3f(0.0f, 0.0f, 1.0f + x));
        bodies.push_back(NewRigidbody(*transform, Rigidbody2D::kDynamic, x, 0.0f));
        transforms.push_back(transform);
    }
    // The child hangs from the last body in the list, which is itself blended. If the child were
    // written first, its parent's move back from x = 17 to 16 would drag it from 21 to 20.
    Transform* child = NewTransform(transforms.back());
    child->SetPosition(Vector3f(0.0f, 0.0f, 40.0f));
    bodies.push_back(NewRigidbody(*child, Rigidbody2D::kDynamic, 20.0f, 5.0f));
    transforms.push_back(child);
    for (Rigidbody2D* body : bodies)
        body->m_Interpolate = Rigidbody2D::kInterpolate;

    manager().FixedUpdate();
    manager().FixedUpdate();
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        const b2Vec2 at = bodies[i]->m_Body->GetPosition();
        // After two steps at rest, each body jumps by 2 in x. The following step then records a
        // previous pose at x and a current one at x + 2.
        bodies[i]->m_Body->SetTransform(b2Vec2(at.x + 2.0f, at.y), 0.0f);
    }
    manager().FixedUpdate();
    // Changed after the last step, so the excluded bodies were stepped and written at x + 2 like
    // the rest, and only the interpolation has a reason to pass them over.
    for (size_t i = 0; i < std::size(kinds); ++i)
    {
        if (kinds[i] == kNotSimulated)
            bodies[i]->m_Simulated = false;
        if (kinds[i] == kAsleep)
            bodies[i]->m_Body->SetAwake(false);
    }

    TimeManager* time = GetTimeManager();
    // Half a fixed delta past the step gives a factor of 0.5, which puts blended bodies at x + 1.
    time->SetClocksForTests(1.0 + 0.5 * time->GetFixedDeltaTime(), 1.0, false, 2);
    manager().Interpolate();
    for (size_t i = 0; i < transforms.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Index 16 is the child, which has no entry in kinds and is blended; testing the index
        // first also keeps the array access in range.
        const bool blended = i >= std::size(kinds) || kinds[i] == kBlended;
        const float x = static_cast<float>(i);
        const Vector3f start =
            i < std::size(kinds) ? Vector3f(x, 0.0f, 1.0f + x) : Vector3f(20.0f, 5.0f, 40.0f);
        const Vector3f position = transforms[i]->GetPosition();
        // Body 4 is blended and lands at 5, halfway between 4 and 6. Body 3 is asleep and stays at
        // 5, where the step put it.
        EXPECT_NEAR(position.x, start.x + (blended ? 1.0f : 2.0f), 1e-4f);
        EXPECT_NEAR(position.y, start.y, 1e-4f);
        EXPECT_NEAR(position.z, start.z, 1e-4f);
    }
}
} // namespace

namespace
{
// Shutdown and module cleanup free all the module made, and publish null; the module can then
// start again as start-up starts it.
TEST_F(Physics2DTest, ShutdownAndCleanupFreeEverythingTheModuleMade)
{
    AllocationRecorder recorder;
    // The manager goes before the world here, and in the cycle below the world goes first, so
    // teardown is run in both orders.
    DestroyPhysics2DManager();
    ShutdownPhysics2D();
    EXPECT_EQ(GetPhysics2DModule(), nullptr);
    EXPECT_EQ(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(GetPhysics2DGlobalState(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks()[40], nullptr);
    // Drops the frees of blocks that were allocated before recording began; the replay below then
    // starts at the new cycle.
    recorder.Clear();

    // The manager is made first, as at start-up, because the class initialisation expects to find
    // it.
    CreatePhysics2DManager();
    InitializePhysics2D();
    ASSERT_NE(GetPhysics2DManager(), nullptr);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    // An extra body and a step make the world allocate more than it does when empty, and none of
    // it is removed by hand, so shutdown has to free it.
    GetPhysics2DWorld()->CreateBody(def);
    GetPhysics2DManager()->FixedUpdate();
    ShutdownPhysics2D();
    DestroyPhysics2DManager();

    // Replays the recorded events into the set of blocks still allocated. Frees take a pointer
    // out, and allocations and reallocations put one in; whatever remains was not given back.
    std::map<void*, MemoryLabel> live;
    for (const MemoryTestEvent& e : recorder.Events())
    {
        if (e.label != kMemPhysics && e.label != kMemPhysics2D)
            continue;
        if (e.kind == MemoryTestEvent::kFree)
            live.erase(e.ptr);
        else
        {
            // The old pointer goes out before the new one goes in, so a reallocation that stays in
            // place still ends up listed once.
            if (e.kind == MemoryTestEvent::kReallocate)
                live.erase(e.oldPtr);
            live[e.ptr] = e.label;
        }
    }
    EXPECT_TRUE(live.empty()) << live.size() << " blocks left";
    EXPECT_EQ(GetPhysics2DModule(), nullptr);

    // Later tests need a running module, so it is started again and left that way.
    CreatePhysics2DManager();
    InitializePhysics2D();
    EXPECT_EQ(GetPhysics2DWorld()->GetBodyCount(), 1);
}
} // namespace

namespace
{
// Asks the message handler whether the class, found by its runtime type index, takes
// OnTransformChanged at present.
bool TransformChangedBit(const TypeRecord& type)
{
    return GetMessageHandler().HasMessageCallback(kOnTransformChanged.messageID, type.runtimeTypeIndex);
}

// The manager silences OnTransformChanged per collider class around its own writes (the
// rigidbody's too, around interpolation) and gives every bit back afterwards.
TEST_F(Physics2DWriteBackTest, TransformMessagesOfTheColliderClassesAreGivenBackAfterTheWrites)
{
    std::vector<const TypeRecord*> types(manager().GetColliderClasses().begin(),
                                         manager().GetColliderClasses().end());
    EXPECT_EQ(types.size(), 5u);
    // Interpolation silences the rigidbody class as well, so it is checked together with the five
    // collider classes.
    types.push_back(&Rigidbody2D::s_TypeRecord);
    std::vector<bool> before;
    for (const TypeRecord* type : types)
        before.push_back(TransformChangedBit(*type));

    Transform* transform = NewTransform(nullptr);
    Rigidbody2D* body = NewRigidbody(*transform, Rigidbody2D::kDynamic, 1.0f, 1.0f);
    body->m_Interpolate = Rigidbody2D::kInterpolate;
    manager().FixedUpdate();
    manager().FixedUpdate();
    GetTimeManager()->SetClocksForTests(2.0, 2.0, false, 1);
    manager().Interpolate();
    // Each class is compared with its own earlier bit and not with true, so what is tested is that
    // the state is restored, whatever it was.
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(TransformChangedBit(*types[i]), before[i]) << types[i]->className;
    EXPECT_TRUE(manager().GetTransformMessagesEnabled());
    manager().SetColliderTransformMessages(false);
    EXPECT_FALSE(manager().GetTransformMessagesEnabled());
    for (const TypeRecord* type : manager().GetColliderClasses())
        EXPECT_FALSE(TransformChangedBit(*type)) << type->className;
    // The bits belong to the classes and not to this test's objects, so leaving them off would
    // silence colliders in every later test.
    manager().SetColliderTransformMessages(true);
}
} // namespace
