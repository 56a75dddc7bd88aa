// The 2D joint calls from scripts on the real runtime, the engine started as the player starts it
// from a data folder our builder writes in a child process: a probe assembly sets and reads a
// hinge, the friction, relative, fixed and target joints and the distance, spring, slider and
// wheel joints, freezes a rigidbody's x, a script hears "OnJointBreak2D" from
// a fixed step of the 2D manager, and a script moves the target of the scene's target joint in
// every frame of the player loop.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Physics2D/LiveTests/Physics2DLiveTestSupport.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace physics2d_joint_live
{
namespace
{
// Checks the script-side joint calls by starting one engine for the suite and asking a managed
// probe for arrays of floats that the tests compare position by position. Tests that need time to
// pass work in three moves: a probe method sets things up, the test steps the 2D manager or the
// player loop, and another probe method reports what happened. The engine, the loaded scene and
// the clock are shared by the whole suite, so bodies and time carry over from one test to the
// next.
constexpr const char* kAssembly = "Assembly - Physics2DJointProbe.dll";
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

void Describe(DataFolderDescription& description)
{
    // Listing a script makes its class known to the folder; it does not place it in the scene. Of
    // the two, TargetMover alone gets a component below.
    description.scripting.scripts.push_back({"JointBreakListener", "", kAssembly});
    description.scripting.scripts.push_back({"TargetMover", "", kAssembly});
    // A box held by a target joint far from the probes' bodies, with the script that moves its
    // target once armed.
    description.rootPositions = {Vector3f(-30.0f, 5.0f, 0.0f)};
    // The number opening each entry is the index of the root that gets the component, here 0
    // throughout, so script, body, collider and joint share the box at (-30, 5). The force 500 and
    // frequency 3 come back as scene[7] and scene[9] in the target-scene test, so both places
    // change together.
    description.describedComponents.insert(
        description.describedComponents.end(),
        {{0, R"({"class": "TargetMover"})"},
         {0, R"({"class": "Rigidbody2D"})"},
         {0, R"({"class": "BoxCollider2D"})"},
         {0, R"({"class": "TargetJoint2D", "m_MaxForce": 500, "m_Frequency": 3})"}});
}

int WriteFolder()
{
    return WriteLiveSceneFolder(s_Data, s_ScriptingDataFolder, &ScriptingDataFolder,
                                PHYSICS2D_JOINT_PROBE_ASSEMBLY_PATH, kAssembly, "Physics2DJointIdle",
                                &Describe);
}

// Being initialised at namespace scope, this runs before main and so before the tests start. It
// has to stay below s_Root and s_Data, because objects of one unit are initialised in the order
// they are defined.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-physics2djoint-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

// The engine's real-time clock for this suite. It stands still until a test adds to it, which
// makes the number of steps in a player-loop frame independent of the machine's speed.
double s_Now = 1.0;

std::vector<float> Values(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "Physics2DJointProbe", method);
    ScriptingArrayPtr managed = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    // A null result becomes an empty vector, so a failing probe shows up in the caller's size
    // check instead of as a read through null.
    std::vector<float> values(managed != nullptr ? GetScriptingArrayLength(managed) : 0);
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(&values[i], ScriptingArrayElementAddress(managed, i, sizeof(float)), sizeof(float));
    return values;
}

class Physics2DJointLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // What the folder-writing child process stores in its copy of this variable stays in that
        // process. The test process fills its own here, before start-up is handed the callback
        // that returns it.
        s_ScriptingDataFolder = s_Data.c_str();
        s_Started = StartPhysics2DLiveEngine(s_Data, [] { return s_Now; }, &ScriptingDataFolder, s_LoadConsole);
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so a failed start reports its
        // console text in each test and nothing touches a half-started engine.
        ASSERT_TRUE(s_Started) << s_LoadConsole;
        ASSERT_NE(GetPhysics2DManager(), nullptr);
    }

    static bool s_Started;
    static std::string s_LoadConsole;
};
bool Physics2DJointLive::s_Started = false;
std::string Physics2DJointLive::s_LoadConsole;

TEST_F(Physics2DJointLive, HingeCallsStoreClampAndReadTheLiveJoint)
{
    const std::vector<float> v = Values("Hinges");
    // The size is asserted rather than expected because the lines below index up to v[23]; with a
    // shorter array they would read past the end.
    ASSERT_EQ(v.size(), 24u);
    EXPECT_FLOAT_EQ(v[0], 1.0f) << "no connected body";
    EXPECT_FLOAT_EQ(v[1], 0.0f) << "a negative break force is stored as 0";
    EXPECT_FLOAT_EQ(v[2], 1.0f) << "break torque infinite by default";
    EXPECT_FLOAT_EQ(v[3], 0.5f);
    EXPECT_FLOAT_EQ(v[4], 2.5f) << "connected anchor: the anchor's world point";
    EXPECT_FLOAT_EQ(v[5], 1.0f);
    EXPECT_FLOAT_EQ(v[6], 1.0f) << "auto-configured";
    EXPECT_FLOAT_EQ(v[7], 1000000.0f) << "motor speed clamped";
    EXPECT_FLOAT_EQ(v[8], 0.0f) << "motor force clamped";
    EXPECT_FLOAT_EQ(v[9], 1.0f) << "setting the motor switches it on";
    EXPECT_FLOAT_EQ(v[10], 1.0f) << "setting the limits switches them on";
    EXPECT_FLOAT_EQ(v[11], 30.0f) << "limits stored as given";
    EXPECT_FLOAT_EQ(v[12], -30.0f);
    for (int i = 13; i <= 15; ++i)
        EXPECT_FLOAT_EQ(v[i], 0.0f) << "reaction queries below the smallest step, " << i;
    EXPECT_FLOAT_EQ(v[16], 1.0f) << "enableCollision";
    EXPECT_FLOAT_EQ(v[17], 1.0f) << "connectedBody";
    EXPECT_FLOAT_EQ(v[18], 0.0f) << "useMotor";
    for (int i = 19; i <= 22; ++i)
        EXPECT_FLOAT_EQ(v[i], 0.0f) << "readings of a disabled joint, " << i;
    EXPECT_FLOAT_EQ(v[23], 1.0f) << "NullReferenceException once destroyed";
}

TEST_F(Physics2DJointLive, AScriptHearsOnJointBreak2DOnceAndTheJointIsGoneAfterTheStep)
{
    ASSERT_EQ(Values("ArmBreak").size(), 1u);
    // The steps are taken on the manager directly, so neither the clock nor the rest of the player
    // loop moves. The second one is there for the count: a message sent again would make v[0] 2
    // instead of 1.
    GetPhysics2DManager()->FixedUpdate();
    GetPhysics2DManager()->FixedUpdate();
    const std::vector<float> v = Values("BreakSeen");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[0], 1.0f) << "heard once";
    EXPECT_FLOAT_EQ(v[1], 1.0f) << "with its own joint as the argument";
    EXPECT_FLOAT_EQ(v[2], 1.0f) << "the joint component is destroyed";
}
} // namespace

TEST_F(Physics2DJointLive, FrictionRelativeFixedAndTargetCallsClampConvertAndRefuse)
{
    // The capture has to exist before the probe runs, since both refusal messages checked at the
    // end are logged during that call.
    LogCapture log;
    const std::vector<float> v = Values("Kinds");
    ASSERT_EQ(v.size(), 28u);
    EXPECT_EQ(v[0], 0.0f) << "negative friction maxima are stored as 0";
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 1000000.0f);
    // Readings that went through angle or position arithmetic get a tolerance, while stored ones
    // are compared exactly. With the world at 0 degrees and the body at 30, the offset is 0 - 30 =
    // -30.
    EXPECT_NEAR(v[3], -30.0f, 1e-3f) << "auto offset: the world's angle minus the body's, in degrees";
    EXPECT_EQ(v[4], 1.0f);
    EXPECT_NEAR(v[5], 40.0f, 1e-4f) << "target: where the body is held";
    EXPECT_NEAR(v[6], 0.0f, 1e-4f);
    EXPECT_EQ(v[7], 1.0f) << "correction scale clamped";
    EXPECT_EQ(v[8], 0.0f);
    EXPECT_EQ(v[9], 2.0f);
    EXPECT_NEAR(v[10], 90.0f, 1e-4f);
    EXPECT_EQ(v[11], 0.0f) << "target of a disabled relative joint";
    EXPECT_EQ(v[12], 0.0f);
    EXPECT_EQ(v[13], 90.0f) << "stored angular offset while disabled";
    EXPECT_EQ(v[14], 0.0f);
    EXPECT_EQ(v[15], 1.0f);
    EXPECT_NEAR(v[16], -30.0f, 1e-3f) << "fixed joint's rest angle";
    EXPECT_EQ(v[17], 0.0f);
    EXPECT_EQ(v[18], 40.0f) << "a new target joint targets its game object";
    EXPECT_EQ(v[19], 0.0f);
    EXPECT_EQ(v[20], 1.0f) << "connected body refused";
    EXPECT_EQ(v[21], 1.0f) << "collision flag refused";
    EXPECT_EQ(v[22], 0.0f) << "frequency 0 kept";
    EXPECT_EQ(v[23], 0.0f);
    EXPECT_EQ(v[24], 1000000.0f);
    EXPECT_EQ(v[25], 0.5f);
    EXPECT_EQ(v[26], 1.0f) << "NullReferenceException once destroyed";
    EXPECT_EQ(v[27], 1.0f);
    EXPECT_TRUE(log.Contains("The connected body for the 'TargetJoint2D' type cannot be set."));
    EXPECT_TRUE(log.Contains("The enable collision flag for the 'TargetJoint2D' type cannot be changed."));
}

// The builder-written box with its target joint, loaded as the first scene: a script puts the
// body to sleep and moves the target in each of 30 player-loop frames, and each move wakes it;
// the body follows the target.
TEST_F(Physics2DJointLive, AScriptMovingTheTargetEveryFrameWakesTheSleepingBodyEachTime)
{
    // Read before the frames below, because from then on the script moves the target away from the
    // loaded position.
    const std::vector<float> scene = Values("TargetScene");
    ASSERT_EQ(scene.size(), 12u);
    EXPECT_FLOAT_EQ(scene[0], -30.0f) << "the target is the loaded box's position";
    EXPECT_FLOAT_EQ(scene[1], 5.0f);
    // The fixed steps of the tests before this one let the box sag a little on its spring.
    EXPECT_NEAR(scene[2], -30.0f, 0.01f);
    EXPECT_NEAR(scene[3], 5.0f, 0.01f);
    EXPECT_EQ(scene[4], 0.0f) << "anchored at the body origin";
    EXPECT_EQ(scene[5], 0.0f);
    EXPECT_EQ(scene[6], 1.0f);
    EXPECT_EQ(scene[7], 500.0f) << "stored tuning";
    EXPECT_EQ(scene[8], 1.0f);
    EXPECT_EQ(scene[9], 3.0f);
    EXPECT_EQ(scene[10], 1.0f);
    EXPECT_EQ(scene[11], 1.0f);

    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 30; ++frame)
    {
        // Time moves on before each frame, otherwise the loop would see the same instant again and
        // have no step to take. Over the 30 frames this adds 0.63 to the clock.
        s_Now += 0.021;
        PlayerLoop();
    }
    testing::internal::GetCapturedStdout();
    const std::vector<float> v = Values("TargetMoves");
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[0], 30.0f) << "frames seen by the script";
    // The three counts have to agree: a frame in which the body was already awake, or stayed
    // asleep after the move, would leave one of them below 30.
    EXPECT_EQ(v[1], 30.0f) << "asleep before each move";
    EXPECT_EQ(v[2], 30.0f) << "woken by each move";
    EXPECT_FLOAT_EQ(v[3], v[4]) << "the target reads back as set";
    // The body follows the target, behind it by the spring's lag.
    EXPECT_GT(v[5], -29.8f);
    // The two bounds on x enclose the lag. The body began within 0.01 of -30, so passing -29.8
    // takes real travel, and it must still be short of the target's own x.
    EXPECT_LT(v[5], v[4]);
    EXPECT_NEAR(v[6], 5.0f, 0.1f);
}

TEST_F(Physics2DJointLive, DistanceSpringSliderAndWheelCallsClampOrderAndStore)
{
    const std::vector<float> v = Values("DistanceSliderWheel");
    ASSERT_EQ(v.size(), 33u);
    EXPECT_EQ(v[0], 1.0f) << "distance measures itself";
    EXPECT_EQ(v[1], 0.0f) << "connected anchor not auto-configured";
    EXPECT_EQ(v[2], 0.005f) << "distance 0 stored as the smallest";
    EXPECT_EQ(v[3], 0.005f);
    EXPECT_EQ(v[4], 1000000.0f);
    EXPECT_EQ(v[5], 1.0f);
    EXPECT_EQ(v[6], 0.0f) << "spring frequency clamped";
    EXPECT_EQ(v[7], 1.0f) << "spring damping clamped";
    EXPECT_EQ(v[8], 2.5f);
    EXPECT_EQ(v[9], 0.0f);
    EXPECT_EQ(v[10], 1.0f) << "slider angle measures itself";
    // The upper limit is lifted to the lower one; the pair is not swapped, which would have given
    // (-5, 5). The hinge differs: its limits of 30 and -30 are kept in the order given.
    EXPECT_EQ(v[11], 5.0f) << "limits (5, -5) raised to (5, 5)";
    EXPECT_EQ(v[12], 5.0f);
    EXPECT_EQ(v[13], 1.0f);
    EXPECT_EQ(v[14], 3.0f) << "motor speed as given";
    EXPECT_EQ(v[15], 1.0f);
    EXPECT_EQ(v[16], 45.0f) << "angle on a disabled slider stored";
    for (int i = 17; i <= 21; ++i)
        EXPECT_EQ(v[i], 0.0f) << "readings of a disabled slider, " << i;
    EXPECT_FLOAT_EQ(v[22], 0.7f) << "default suspension";
    EXPECT_EQ(v[23], 2.0f);
    EXPECT_EQ(v[24], 90.0f);
    // No upper bound applies here: 1.5 comes back whole, whereas the spring joint's damping in
    // v[7] is cut to 1.
    EXPECT_EQ(v[25], 1.5f) << "suspension stored unclamped";
    EXPECT_EQ(v[26], 360.0f);
    EXPECT_EQ(v[27], 1.0f);
    for (int i = 28; i <= 30; ++i)
        EXPECT_EQ(v[i], 0.0f) << "readings of a wheel without connected body, " << i;
    EXPECT_EQ(v[31], 1.0f) << "NullReferenceException once destroyed";
    EXPECT_EQ(v[32], 1.0f);
}

TEST_F(Physics2DJointLive, AScriptFreezingXKeepsTheBodyOnItsVerticalThroughFixedSteps)
{
    const std::vector<float> armed = Values("ArmFreeze");
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_EQ(armed[0], 1.0f);
    for (int i = 0; i < 10; ++i)
        GetPhysics2DManager()->FixedUpdate();
    const std::vector<float> v = Values("FreezeSeen");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0], 80.0f, 1e-3f) << "x held";
    // A loose bound on purpose: it only has to tell a falling body from one that the frozen x also
    // holds in place vertically.
    EXPECT_LT(v[1], -0.05f) << "falls freely";
}
} // namespace physics2d_joint_live
