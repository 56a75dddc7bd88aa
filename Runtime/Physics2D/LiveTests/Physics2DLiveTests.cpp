// The 2D rigidbody and collider calls from scripts on the real runtime, the engine started as the
// player starts it from a data folder our builder writes in a child process. Probes of a test
// assembly make the calls on components they add and hand the results back.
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
namespace physics2d_live
{
namespace
{
// Calls managed probes that build their own rigidbodies, colliders and materials, then compares
// the floats or text they return with fixed expectations. One engine start serves the suite, and
// the tests share its world and clock. Where refusals matter, a log capture is opened before the
// call so that the native messages can be compared too. The collision test alone runs player-loop
// frames, letting scripts record messages as lines of text that are fetched afterwards.
constexpr const char* kAssembly = "Assembly - Physics2DProbe.dll";
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

int WriteFolder()
{
    // No describing function is passed, unlike in the joint and query suites: the scene needs no
    // 2D components because the probes add theirs at run time.
    return WriteLiveSceneFolder(s_Data, s_ScriptingDataFolder, &ScriptingDataFolder,
                                PHYSICS2D_PROBE_ASSEMBLY_PATH, kAssembly, "Physics2DIdle");
}

// Registered during static initialisation, so the folder is in place before SetUpTestSuite uses
// s_Data to start the engine.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__,
    new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-physics2d-XXXXXX"), &WriteFolder, s_Root, s_Data));

// Kept at namespace scope so that the lambda given to start-up needs no capture and can convert to
// the plain function pointer that the clock parameter asks for.
double s_Now = 1.0;

std::vector<float> Values(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "Physics2DProbe", method);
    ScriptingArrayPtr managed = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    std::vector<float> values(managed != nullptr ? GetScriptingArrayLength(managed) : 0);
    // The elements are copied as raw four-byte floats, so the probe method must return a float
    // array; another element type would be misread without an error.
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(&values[i], ScriptingArrayElementAddress(managed, i, sizeof(float)), sizeof(float));
    return values;
}

class Physics2DLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ScriptingDataFolder = s_Data.c_str();
        // The outcome is stored instead of asserted here, so that SetUp can repeat it for each
        // test together with what start-up printed.
        s_Started = StartPhysics2DLiveEngine(s_Data, [] { return s_Now; }, &ScriptingDataFolder, s_LoadConsole);
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_Started) << s_LoadConsole;
        ASSERT_NE(GetPhysics2DWorld(), nullptr);
    }

    static bool s_Started;
    static std::string s_LoadConsole;
};
bool Physics2DLive::s_Started = false;
std::string Physics2DLive::s_LoadConsole;

TEST_F(Physics2DLive, Rigidbody2DCallsReadTheBodyAndClampAndRaiseOnceDestroyed)
{
    const std::vector<float> v = Values("Rigidbodies");
    ASSERT_EQ(v.size(), 18u);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[1], 2.0f);
    EXPECT_NEAR(v[2], 90.0f, 1e-3f) << "rotation in degrees";
    EXPECT_FLOAT_EQ(v[3], 3.0f);
    // The setters are read back at both ends of their ranges: mass stops at 0.0001 and never
    // reaches 0, drag stops at 0, and the gravity scale stops at 1000000.
    EXPECT_FLOAT_EQ(v[4], 0.0001f) << "mass is raised to its lower bound";
    EXPECT_FLOAT_EQ(v[5], 0.0f) << "drag";
    EXPECT_FLOAT_EQ(v[6], 1000000.0f) << "gravity scale";
    EXPECT_FLOAT_EQ(v[7], 1.0f) << "kinematic";
    // The reading is the constraint mask itself, not a yes or no: the value 4 is 1 << 2. The next
    // reading is the older property, which sees the same bit as true.
    EXPECT_FLOAT_EQ(v[8], 4.0f) << "freezeRotation sets bit 4";
    EXPECT_FLOAT_EQ(v[9], 1.0f) << "fixedAngle reads the same bit";
    EXPECT_FLOAT_EQ(v[10], 5.0f);
    EXPECT_FLOAT_EQ(v[11], 6.0f);
    EXPECT_FLOAT_EQ(v[12], 3.0f) << "velocity";
    EXPECT_FLOAT_EQ(v[13], 1.0f) << "asleep after Sleep";
    EXPECT_FLOAT_EQ(v[14], 0.0f);
    EXPECT_FLOAT_EQ(v[15], 1.0f) << "awake after WakeUp";
    EXPECT_FLOAT_EQ(v[16], 1.0f) << "auto mass without colliders";
    EXPECT_FLOAT_EQ(v[17], 1.0f) << "NullReferenceException once destroyed";
}

TEST_F(Physics2DLive, Collider2DCallsAnswerFromTheFixturesAndTheDensityRule)
{
    LogCapture log;
    const std::vector<float> v = Values("Colliders");
    ASSERT_EQ(v.size(), 18u);
    // Exactly one entry is allowed. The density set without auto mass logs the error, and the
    // later one with auto mass, read back as 2 in v[13], must log nothing.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Density cannot be set on the collider unless it is attached to a dynamic "
                                     "rigid-body that is using auto-mass.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_FLOAT_EQ(v[0], 1.0f) << "shape count";
    EXPECT_FLOAT_EQ(v[1], 1.0f) << "attached rigidbody";
    EXPECT_FLOAT_EQ(v[2], 0.5f) << "offset";
    EXPECT_NEAR(v[3], -1.5f, 1e-5f) << "bounds centre x";
    EXPECT_NEAR(v[4], 1.0f, 1e-5f) << "bounds centre y";
    EXPECT_FLOAT_EQ(v[5], 3.0f) << "bounds centre z is the Transform's";
    // An extent is half a side, so 0.5 belongs to a box one unit wide.
    EXPECT_NEAR(v[6], 0.5f, 1e-5f) << "bounds extent";
    EXPECT_FLOAT_EQ(v[7], 0.4f) << "friction without material";
    EXPECT_FLOAT_EQ(v[8], 0.0f) << "bounciness without material";
    EXPECT_FLOAT_EQ(v[9], 1.0f) << "inside";
    EXPECT_FLOAT_EQ(v[10], 0.0f) << "outside";
    EXPECT_FLOAT_EQ(v[11], 1.0f) << "trigger";
    EXPECT_FLOAT_EQ(v[12], 1.0f) << "density refused without auto mass";
    EXPECT_FLOAT_EQ(v[13], 2.0f) << "density taken with auto mass";
    EXPECT_FLOAT_EQ(v[14], 0.0f) << "IsTouching(null)";
    EXPECT_FLOAT_EQ(v[15], 1.0f) << "no rigidbody for the lone circle";
    EXPECT_FLOAT_EQ(v[16], 1.0f) << "its shape on the ground body";
    EXPECT_FLOAT_EQ(v[17], 1.0f) << "NullReferenceException once destroyed";
}

TEST_F(Physics2DLive, BoxSizeAndCircleRadiusSettersRebuildWithinTheirBounds)
{
    const std::vector<float> v = Values("Shapes");
    ASSERT_EQ(v.size(), 8u);
    EXPECT_FLOAT_EQ(v[0], 2.0f);
    EXPECT_FLOAT_EQ(v[1], 3.0f);
    // Half of the new height 3 is 1.5. Reading the bounds and not just the stored size shows that
    // the shape itself was rebuilt. For the circle below, the extent equals the radius, 2.
    EXPECT_NEAR(v[2], 1.5f, 1e-5f) << "bounds follow the new size";
    EXPECT_FLOAT_EQ(v[3], 0.0001f);
    EXPECT_FLOAT_EQ(v[4], 0.5f);
    EXPECT_FLOAT_EQ(v[5], 2.0f);
    EXPECT_NEAR(v[6], 2.0f, 1e-5f) << "bounds follow the new radius";
    EXPECT_FLOAT_EQ(v[7], 0.0001f);
}

TEST_F(Physics2DLive, PhysicsMaterial2DFromAScriptHasTheDefaultsItsNameAndClampedValues)
{
    const std::vector<float> v = Values("Materials");
    ASSERT_EQ(v.size(), 10u);
    EXPECT_FLOAT_EQ(v[0], 0.4f);
    EXPECT_FLOAT_EQ(v[1], 0.0f);
    EXPECT_FLOAT_EQ(v[2], 1.0f) << "the given name";
    EXPECT_FLOAT_EQ(v[3], 0.0f) << "friction -1 stores 0";
    EXPECT_FLOAT_EQ(v[4], 100000.0f) << "bounciness 200000 stores 100000";
    // These readings come from the collider that uses the material, so they show the values
    // reaching the fixtures and not merely being stored in the asset.
    EXPECT_FLOAT_EQ(v[5], 0.3f) << "the box's fixtures take the material";
    EXPECT_FLOAT_EQ(v[6], 0.6f);
    EXPECT_FLOAT_EQ(v[7], 1.0f);
    EXPECT_FLOAT_EQ(v[8], 1.0f) << "no name without one";
    EXPECT_FLOAT_EQ(v[9], 1.0f) << "NullReferenceException once destroyed";
}

// Frames of the player loop, each one fixed step long, deliver the messages to the scripts: each
// side's Collision2D shows the other side, with the normal pointing at the receiver and the
// relative velocity its own minus the other's.
TEST_F(Physics2DLive, CollisionScriptsGetTheOtherSidesViewThroughPlayerLoopFrames)
{
    ScriptingInvocation(kAssembly, "", "Physics2DProbe", "SetUpCollision").Invoke();
    // Opened after the set-up call, so the log holds what the frames produce and nothing from
    // building the scene.
    LogCapture log;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 10; ++i)
    {
        // Each frame needs its own advance of the clock to get a fixed step. Ten frames add 0.21,
        // enough for the contact to begin and then persist into Stay messages.
        s_Now += 0.021;
        PlayerLoop();
    }
    testing::internal::GetCapturedStdout();
    ScriptingInvocation take(kAssembly, "", "Physics2DProbe", "CollisionLines");
    const std::string lines = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(take.Invoke())).c_str();
    std::vector<std::string> enters, stays;
    size_t start = 0;
    // Takes only lines closed by a newline: "a\nb\n" gives "a" and "b", and a tail without a
    // newline would be dropped.
    for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
    {
        const std::string line = lines.substr(start, end - start);
        if (line.find(":Enter:") != std::string::npos)
            enters.push_back(line);
        if (line.find(":Stay:") != std::string::npos)
            stays.push_back(line);
    }
    // One Enter for each side of the single contact. More would mean a repeated message, fewer a
    // side that was not told.
    ASSERT_EQ(enters.size(), 2u) << lines;
    // Accepts one or two contact points, since the solver may report either for a box landing on a
    // surface.
    const auto points = [](const std::string& line) { return line.find(":1:") != std::string::npos || line.find(":2:") != std::string::npos; };
    for (const std::string& line : enters)
    {
        EXPECT_TRUE(points(line)) << line;
        // With the search pinned to position 0, rfind works as a starts-with test. The Faller's
        // line has null in the field after Ground, while the Ground's line names Faller in both
        // fields.
        if (line.rfind("Faller:", 0) == 0)
            EXPECT_NE(line.find("Faller:Enter:Ground:null:"), std::string::npos) << line;
        else
            EXPECT_NE(line.find("Ground:Enter:Faller:Faller:"), std::string::npos) << line;
    }
    for (const std::string& line : enters)
    {
        // The two signs are those of the normal and the relative velocity, and they mirror each
        // other. If the Faller moves at -2 and the Ground at 0, the Faller sees -2 - 0 = -2 with
        // the normal up towards it, giving "+:-"; the Ground sees 0 - (-2) = 2 with the normal
        // down, giving "-:+".
        if (line.rfind("Faller:", 0) == 0)
            EXPECT_NE(line.find(":+:-:Ground:Faller:True"), std::string::npos) << line;
        else
            EXPECT_NE(line.find(":-:+:Faller:Ground:True"), std::string::npos) << line;
    }
    EXPECT_FALSE(stays.empty()) << lines;
    EXPECT_NE(lines.find("Faller:parameterless Enter"), std::string::npos) << lines;
    // Two ways of destroying from inside a contact callback are told apart: the immediate one is
    // refused with a logged message and the object lives on, the deferred one takes effect later.
    EXPECT_NE(lines.find("after immediate True"), std::string::npos) << "the immediate destroy was refused\n" << lines;
    EXPECT_TRUE(log.Contains("Destroying components immediately is not permitted during physics trigger/contact"));
    EXPECT_NE(lines.find("victim collider gone True"), std::string::npos) << "the deferred destroy went through\n" << lines;
}

TEST_F(Physics2DLive, EdgePolygonAndCapsuleCallsCopyPointsLogRefusalsAndRebuild)
{
    LogCapture log;
    testing::internal::CaptureStdout();
    // The array is fetched by hand because Values is bound to the Physics2DProbe class and these
    // methods belong to another one.
    ScriptingInvocation call(kAssembly, "", "Collider2DShapesProbe", "Values");
    ScriptingArrayPtr managed = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    testing::internal::GetCapturedStdout();
    std::vector<float> v(managed != nullptr ? GetScriptingArrayLength(managed) : 0);
    for (size_t i = 0; i < v.size(); ++i)
        std::memcpy(&v[i], ScriptingArrayElementAddress(managed, i, sizeof(float)), sizeof(float));
    // One flat list of 53 numbers in the order in which the probe appends them, so adding a
    // reading in the probe means adding it at the same place here. Point lists start with their
    // count: "2, -0.5, 0, 0.5, 0" is two points, (-0.5, 0) and (0.5, 0).
    const std::vector<float> expected = {
        2, 1, 2, -0.5f, 0, 0.5f, 0, // the default edge
        2,                          // one point refused
        3, 2, 1,                    // three points, one chain
        2, -0.5f, 0, 0.5f, 0,       // Reset
        1, 5, 1,                    // the pentagon of a new polygon
        2, 3, -0.1f, -0.1f, 0.1f, -0.1f, 0, 0.1f, // a second path
        0, 1,                       // a hole in the pentagon
        0, 2, 0, 0, 1, 0,           // two points: no shape, kept as given
        2,                          // refused primitives change nothing
        1, 4, 1, 1, 3, 0, 1, -1, -1, 0, 1, // the square primitive
        0.5f, 1, 0,                 // the default capsule
        1, 1, 0.5f,                 // lying, 2 x 1
    };
    ASSERT_EQ(v.size(), expected.size());
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(v[i], expected[i], 1e-5f) << i;

    std::vector<std::string> errors;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.type == LogType_Error)
            errors.push_back(entry.text);
    const std::vector<std::string> expectedErrors = {
        "Invalid points assigned to 2D edge collider.",
        "Cannot create a 2D polygon primitive collider with less than two sides.",
        "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.",
    };
    // Comparing whole vectors checks the texts, their order and that no further error was logged;
    // entries of other types are left out above.
    EXPECT_EQ(errors, expectedErrors);
}

TEST_F(Physics2DLive, PolygonPathCallsRaiseArgumentExceptionsWithTheIndex)
{
    ScriptingInvocation call(kAssembly, "", "Collider2DShapesProbe", "Exceptions");
    ScriptingStringPtr result = reinterpret_cast<ScriptingStringPtr>(call.Invoke());
    ASSERT_NE(result, nullptr);
    // The lines follow the order of the probe's calls. "none" stands for a call that raised
    // nothing, and the last line has neither a message nor a closing newline.
    EXPECT_EQ(std::string(ScriptingStringToUTF8(result).c_str()),
              "ArgumentException: Path -1 does not exist; negative path index is invalid.\n"
              "ArgumentException: Path 1 does not exist.\n"
              "ArgumentException: Path -2 does not exist; negative path index is invalid.\n"
              "none\n"
              "NullReferenceException: ");
}
} // namespace
} // namespace physics2d_live
