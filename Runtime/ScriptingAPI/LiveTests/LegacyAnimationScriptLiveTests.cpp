// The legacy animation driven from scripts on the player's path: a child process writes a data
// folder with our builder ("level0" holds "Root" with an Animation of the clips "walk" and "idle"
// that plays nothing by itself, a "Stepper" child whose local position "walk" animates, and a
// Probe script whose OnStep the clip's event at 0.2 s names). This process starts the engine,
// loads the first scene and runs the player loop: the script plays "walk" in Start at a capture
// frame rate of 10, logs the child's position at each Update, and at the seventh runs the checks
// of the Animation and AnimationState calls and quits. An Update sees the pose its frame's
// animation pass has not yet moved, and the clock stands still for the frame after the load: the
// first two positions are the clip's start, the next five its poses at 0.1 ... 0.5 s, and the
// event's line comes from the pass that reaches 0.2 s, after the Update that logged 0.1 s.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/LiveTests/LogRecordObserver.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace legacy_animation_script_live
{
namespace
{
constexpr const char* kAssembly = "Assembly - LegacyAnimationPlay.dll";

std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;
double s_Now = 0.0;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

BuilderClipOptions CurveOptions(int positionCurves)
{
    BuilderClipOptions options;
    options.legacy = true;
    options.muscleClip = false;
    options.events = 0;
    options.rotationCurves = options.eulerCurves = options.scaleCurves = options.floatCurves = 0;
    options.pptrCurves = 0;
    options.positionCurves = positionCurves;
    options.keysPerCurve = 11; // 0 .. 1 s
    options.wrapMode = 2;
    return options;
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
    description.scripting.gameAssemblies = {LEGACY_ANIMATION_PLAY_SCRIPTS_ASSEMBLY_PATH};
    description.scripting.scripts = {{"Probe", "", kAssembly}};
    description.gameObjects = {R"({"name": "Stepper"})"};
    description.describedComponents = {{0, R"({"class": "Probe"})"}};

    AnimationClip* walk = MakeBuilderClip("walk", CurveOptions(1));
    walk->m_PositionCurves[0].path = "Stepper";
    AnimationEvent event;
    event.time = 0.2f;
    event.functionName = "OnStep";
    walk->SetEvents(&event, 1);
    AnimationClip* idle = MakeBuilderClip("idle", CurveOptions(0));
    description.assets = {walk, idle};
    description.describedComponents.push_back(
        {0, R"({"class": "Animation", "m_Animation": "walk", "m_Animations": ["walk", "idle"], "m_PlayAutomatically": false})"});
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-legacy-animation-play-XXXXXX"),
                                                &WriteFolder, s_Root, s_Data));

Animation* FindAnimation()
{
    dynamic_array<::Object*> found(kMemTempAlloc);
    ::Object::FindObjectsOfType(Animation::s_TypeRecord, found);
    return found.size() == 1 ? static_cast<Animation*>(found[0]) : nullptr;
}

TEST(LegacyAnimationScriptLive, ScriptsPlayTheClipSeeItsPoseAndEventAndCallEveryStateQuery)
{
    SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
    GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
    SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
    InitializeRuntime();
    // As the player executable adds it before start-up.
    AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
    AddEngineClassLists();
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    const core::string base = s_Data.c_str();
    testing::internal::CaptureStdout();
    bool started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                        base + "/Mono/mono.dll") &&
                   PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0);
    LogRecordObserver records;
    if (started)
    {
        s_Now += 0.05;
        PlayerLoop();
        started = StartFirstScene(false) == nullptr;
    }
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started) << console;
    Animation* animation = FindAnimation();
    ASSERT_NE(animation, nullptr);
    const AnimationClip* walk = animation->GetState("walk")->GetClip();
    ASSERT_NE(walk, nullptr);
    const AnimationCurveVec3& curve = walk->m_PositionCurves[0].curve;

    for (int frame = 0; frame < 9; ++frame)
    {
        s_Now += 0.05;
        PlayerLoop();
    }

    // The positions, in order, with the event's line among them and the checks after them.
    std::vector<Vector3f> positions;
    int stepAfter = -1;
    int steps = 0;
    int couldNotFind = 0;
    int nesting = 0;
    std::vector<std::string> checks;
    std::string all;
    for (const auto& record : records.Get())
    {
        all += record.message + "\n";
        if (record.message.rfind("position ", 0) == 0)
        {
            std::istringstream fields(record.message.substr(9));
            int index = 0;
            long x = 0, y = 0, z = 0;
            fields >> index >> x >> y >> z;
            positions.push_back(Vector3f(float(x) * 1e-6f, float(y) * 1e-6f, float(z) * 1e-6f));
        }
        else if (record.message == "OnStep")
        {
            ++steps;
            stepAfter = int(positions.size());
        }
        else if (record.message.rfind("check ", 0) == 0)
            checks.push_back(record.message);
        else if (record.message.find("couldn't be found") != std::string::npos)
            ++couldNotFind;
        else if (record.message == "Cannot nest AnimatorOverrideController 'Inner' with 'Outer'.")
            ++nesting;
    }
    ASSERT_EQ(positions.size(), 7u) << all;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        const Vector3f expected = curve.EvaluateClamp(i < 2 ? 0.0f : 0.1f * float(i - 1));
        EXPECT_NEAR(positions[i].x, expected.x, 1e-4f) << i;
        EXPECT_NEAR(positions[i].y, expected.y, 1e-4f) << i;
        EXPECT_NEAR(positions[i].z, expected.z, 1e-4f) << i;
    }
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(stepAfter, 3) << "OnStep is logged between the poses at 0.1 s and 0.2 s";

    EXPECT_EQ(checks.size(), 21u);
    EXPECT_EQ(nesting, 1);
    for (const std::string& check : checks)
        EXPECT_EQ(check.find("FAILED"), std::string::npos) << check;
    // Play("missing") answers true with the message; CrossFadeQueued("missing") logs it too.
    EXPECT_EQ(couldNotFind, 2);
}
} // namespace
} // namespace legacy_animation_script_live
