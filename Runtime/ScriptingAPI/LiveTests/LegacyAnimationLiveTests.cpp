// The legacy Animation component on the player's path: a child process writes a data folder with
// our builder ("level0" holds "Root" with an Animation that plays the legacy clip "bob"
// automatically, a "Bobbed" child whose local position the clip animates, and a Bobber script
// whose method the clip's event at 0.1 s names; the clip lives in "sharedassets0.assets"). This
// process starts the engine, loads the first scene through the persistent manager and runs ten
// frames of the player loop on a clock of fixed 0.05 s steps; the animation manager is updated
// from the frame's legacy-animation slot, where the engine's start-up hooked it, and the frames
// write the clip's pose into the child.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/LiveTests/LogRecordObserver.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace legacy_animation_live
{
namespace
{
constexpr const char* kAssembly = "Assembly - LegacyAnimation.dll";
// The legacy animation's slot of the frame, between director stages 3 and 4.
constexpr int kLegacyAnimationSlot = 55;

std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;
double s_Now = 0.0;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

ShaderBuilder::BuiltShader BuildTintShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main(){gl_Position=in_POSITION0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader("Test/Tint", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    return built;
}

int WriteFolder()
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    DataFolderDescription description;
    // One fixed step per frame.
    description.fixedDeltaTime = 0.05f;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {LEGACY_ANIMATION_SCRIPTS_ASSEMBLY_PATH};
    description.scripting.scripts = {{"Bobber", "", kAssembly}};
    description.gameObjects = {R"({"name": "Bobbed"})"};
    description.describedComponents = {{0, R"({"class": "Bobber"})"}};

    BuilderClipOptions options;
    options.legacy = true;
    options.muscleClip = false;
    options.events = 0;
    options.rotationCurves = options.eulerCurves = options.scaleCurves = options.floatCurves = 0;
    options.pptrCurves = 0;
    options.positionCurves = 1;
    options.keysPerCurve = 11; // 0 .. 1 s
    options.wrapMode = 2;
    AnimationClip* clip = MakeBuilderClip("bob", options);
    clip->m_PositionCurves[0].path = "Bobbed";
    // The red of the child's material, 0 to 1 over the second.
    FloatCurve red;
    red.path = "Bobbed";
    red.classID = 21;
    red.attribute = "_Color.r";
    Keyframe from(0.0f, 0.0f), to(1.0f, 1.0f);
    from.inSlope = from.outSlope = to.inSlope = to.outSlope = 1.0f;
    red.curve.AddKey(from);
    red.curve.AddKey(to);
    clip->m_FloatCurves.push_back(red);
    AnimationEvent event;
    event.time = 0.1f;
    event.functionName = "OnBob";
    clip->SetEvents(&event, 1);
    description.assets = {clip, MakeBuilderMesh("Quad")};
    description.shaders.push_back(BuildTintShader());
    description.materials.push_back(R"({"name": "Tint", "shader": "Test/Tint", "properties": {"_Color": [0, 0, 1, 1]}})");
    description.describedComponents.push_back({0, R"({"class": "Animation", "m_Animation": "bob", "m_Animations": ["bob"]})"});
    description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Quad"})", 0});
    description.describedComponents.push_back({0, R"({"class": "MeshRenderer", "m_Materials": ["Tint"]})", 0});
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-legacy-animation-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

Animation* FindAnimation()
{
    dynamic_array<::Object*> found(kMemTempAlloc);
    ::Object::FindObjectsOfType(Animation::s_TypeRecord, found);
    return found.size() == 1 ? static_cast<Animation*>(found[0]) : nullptr;
}

TEST(LegacyAnimationLive, LoadedComponentPlaysItsDefaultClipAndFiresItsEventThroughTheFrames)
{
    SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
    GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
    SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
    InitializeRuntime();
    AddEngineClassLists();
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    const core::string base = s_Data.c_str();
    testing::internal::CaptureStdout();
    bool started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                        base + "/Mono/mono.dll") &&
                   PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0);
    LogRecordObserver records;
    // The first frame starts the clocks; the scene loads after it, as the player's first level
    // does.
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
    AnimationState* state = animation->GetState("bob");
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->GetEnabled());
    EXPECT_TRUE(animation->IsInManagerList());
    const double startedAt = state->GetLastGlobalTime();
    EXPECT_EQ(startedAt, GetActiveTime());

    // The engine's start-up hooked the manager into the frame's legacy-animation slot.
    ASSERT_NE(GetPlayerLoopHooks()[kLegacyAnimationSlot], nullptr);
    for (int frame = 0; frame < 10; ++frame)
    {
        s_Now += 0.05;
        PlayerLoop();
    }

    // After a load the clock stands still for a frame and then takes the default 0.02 s once;
    // the state has advanced exactly as the clock did.
    EXPECT_NEAR(GetActiveTime() - startedAt, 0.02 + 8 * 0.05, 1e-9);
    EXPECT_NEAR(state->GetTime(), GetActiveTime() - startedAt, 1e-6);
    size_t logged = 0, firedBy = 0;
    for (const auto& record : records.Get())
    {
        logged += record.message == "event";
        // The event carries the firing state, the one wrapper scripts get for it.
        firedBy += record.message == "fired by bob legacy True same True";
    }
    EXPECT_EQ(logged, 1u);
    EXPECT_EQ(firedBy, 1u);

    // The frames wrote the clip's pose: the child stands where the clip's curve is at the state's
    // time.
    Transform* root = static_cast<Transform*>(animation->GetGameObject().FindTransform());
    Transform* bobbed = Transform::Find(root, "Bobbed", false);
    ASSERT_NE(bobbed, nullptr);
    const Vector3f expected = state->GetClip()->m_PositionCurves[0].curve.EvaluateClamp(state->GetWrappedTime());
    const Vector3f actual = bobbed->GetLocalPosition();
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    EXPECT_EQ(animation->GetAffectedTransforms().size(), 1u);

    // The material colour went into the renderer's own instance of its shared material.
    Renderer* renderer = static_cast<Renderer*>(bobbed->GetGameObject().QueryComponentByType(Renderer::s_TypeRecord));
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    Material* instance = static_cast<Material*>(renderer->GetMaterials()[0]);
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(instance->IsPersistent()) << "the loaded shared material was written";
    FastPropertyName color;
    color.Init("_Color");
    const float red = state->GetClip()->m_FloatCurves[0].curve.Evaluate(state->GetWrappedTime());
    EXPECT_NEAR(instance->GetColor(color).r, red, 1e-4f);
    EXPECT_GT(red, 0.0f);
    EXPECT_NEAR(instance->GetColor(color).b, 1.0f, 1e-6f);
}
} // namespace
} // namespace legacy_animation_live
