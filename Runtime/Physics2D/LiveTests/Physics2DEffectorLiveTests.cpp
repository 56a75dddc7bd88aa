// The 2D effectors from scripts on the real runtime, the engine started as the player starts it
// from a data folder our builder writes in a child process: a probe sets and reads every effector
// kind, and in the scene a one-way platform stands above a box whose script throws it up at its
// first frame; frames of the player loop carry it through the platform and down onto it.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Physics2D/Effector2DKinds.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/LiveTests/Physics2DLiveTestSupport.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace physics2d_effector_live
{
namespace
{
constexpr const char* kAssembly = "Assembly - Physics2DEffectorProbe.dll";
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;
double s_Now = 1.0;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

int WriteFolder()
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {PHYSICS2D_EFFECTOR_PROBE_ASSEMBLY_PATH};
    description.scripting.scripts = {{"Physics2DEffectorIdle", "", kAssembly}, {"PlatformThrower", "", kAssembly}};
    // Root 0: the platform, 4 wide and half a unit thick, its top at 0.25; root 1: the box.
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0, 0, 0), Vector3f(0, -1, 0)};
    description.describedComponents = {{0, R"({"class": "Physics2DEffectorIdle"})"},
                                       {1, R"({"class": "PlatformThrower"})"},
                                       {0, R"({"class": "BoxCollider2D", "m_Size": [4, 0.5], "m_UsedByEffector": true})"},
                                       {0, R"({"class": "PlatformEffector2D"})"},
                                       {1, R"({"class": "Rigidbody2D"})"},
                                       {1, R"({"class": "BoxCollider2D", "m_Size": [0.5, 0.5]})"}};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-physics2deffector-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

std::vector<float> Values(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "Physics2DEffectorProbe", method);
    ScriptingArrayPtr managed = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    std::vector<float> values(managed != nullptr ? GetScriptingArrayLength(managed) : 0);
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(&values[i], ScriptingArrayElementAddress(managed, i, sizeof(float)), sizeof(float));
    return values;
}

// The scene's one dynamic body.
b2Body* ThrownBox()
{
    for (b2Body* body = GetPhysics2DWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->GetUserData() != nullptr)
            return body;
    return nullptr;
}

class Physics2DEffectorLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ScriptingDataFolder = s_Data.c_str();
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
bool Physics2DEffectorLive::s_Started = false;
std::string Physics2DEffectorLive::s_LoadConsole;

// First, before the other test's frames: the box starts below the platform.
TEST_F(Physics2DEffectorLive, ABoxThrownUpByItsScriptPassesTheOneWayPlatformAndLandsOnIt)
{
    b2Body* box = ThrownBox();
    ASSERT_NE(box, nullptr);
    ASSERT_LT(box->GetPosition().y, -0.5f);
    float highest = box->GetPosition().y;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 200; ++i)
    {
        s_Now += 0.021;
        PlayerLoop();
        highest = std::max(highest, box->GetPosition().y);
    }
    testing::internal::GetCapturedStdout();
    const std::vector<float> v = Values("Thrower");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0], 1.0f) << "thrown once, at its first frame";
    EXPECT_GT(highest, 1.5f) << "went up through the platform";
    EXPECT_NEAR(box->GetPosition().y, 0.5f, 0.05f) << "and stands on it";
    EXPECT_FLOAT_EQ(v[1], 2.0f) << "two contacts began: the one passed through and the landing";
    EXPECT_FLOAT_EQ(v[2], 1.0f) << "only the landing was solid";
    EXPECT_NEAR(v[3], 1.0f, 1e-4f) << "pushed up by the platform's top";
}

TEST_F(Physics2DEffectorLive, EffectorCallsStoreClampAndAnswerForEveryKind)
{
    const std::vector<float> v = Values("Effectors");
    const std::vector<float> expected = {
        1, -1, 256, 0, 1, 1, 0,                        // the base: mask, answers of an area effector
        359.9999f, -1000000, 5, -1, 0, 3, 1,           // area
        2, 0, 2, 1, 2, -359.9999f, 4, 6,               // buoyancy
        -10, 0.0001f, 9, 1, 1, 2, 1, 4,                // point
        1, 180, 1, 0, 1, 360, 0, 180, 1, 1, 1, 0,      // platform
        1, 0.1f, 1, 3, 1, 1, 0, 0,                     // surface
        1, 1, 1,                                       // calls once destroyed
    };
    ASSERT_EQ(v.size(), expected.size());
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(v[i], expected[i], 1e-4f) << i;
}
} // namespace
} // namespace physics2d_effector_live
