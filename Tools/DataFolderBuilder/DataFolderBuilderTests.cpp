#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/LoadingTestSupport.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Tools/DataFolderBuilder/SpotCookieBuilder.h"
#include "Tools/ShaderBuilder/ShaderLibrary.h"
#include "Tools/DataFolderBuilder/BillboardBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class DataFolderBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // As start-up does: a loaded scene then takes its level's managers (its lightmap
        // settings) as its own, and the scene manager destroys them with the scene.
        m_PreviousContext = GetManagerContext();
        GetManagerContext().InitializeTypes();
        m_PreviousFs = GetFileSystem();
        m_Fs = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(m_Fs);
        std::string pattern = TemporaryPath("nimbo-datafolder-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        CreateAsyncReadManager();
        m_Manager = NIMBO_NEW(PathTablePersistentManager, kMemManager);
        m_PreviousManager = SetPersistentManager(m_Manager);
    }
    void TearDown() override
    {
        for (Object* object : m_Loaded)
            DeleteObjectLocked(object);
        // Objects from files have positive instance ids, which every persistent manager hands
        // out from the same start: one left loaded would stand for another object of the next
        // test's files, which would then never load.
        dynamic_array<Object*> left(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Object>(), left);
        for (Object* object : left)
            if (object->GetInstanceID() > 0)
            {
                ADD_FAILURE() << "left loaded: " << object->GetClassName() << " " << object->GetInstanceID();
                DeleteObjectLocked(object);
            }
        GetManagerContext() = m_PreviousContext;
        SetPersistentManager(m_PreviousManager);
        NIMBO_DELETE(m_Manager, kMemManager);
        DestroyAsyncReadManager();
        m_Fs->Delete(m_Folder.c_str(), true);
        SetFileSystem(m_PreviousFs);
        NIMBO_DELETE(m_Fs, kMemFile);
    }

    core::string PathIn(const char* name) const { return m_Folder + "/" + name; }
    Object* Load(const char* name, int64_t localIdentifier)
    {
        const InstanceID id =
            m_Manager->GetInstanceIDFromPathAndFileID(PathIn(name).c_str(), localIdentifier);
        Object* object = id != 0 ? m_Manager->LoadObject(id) : nullptr;
        Keep(object);
        return object;
    }
    Object* Find(const char* name, int64_t localIdentifier)
    {
        const InstanceID id =
            m_Manager->GetInstanceIDFromPathAndFileID(PathIn(name).c_str(), localIdentifier);
        Object* object = Object::IDToPointer(id);
        Keep(object);
        return object;
    }
    // Loads a file whole, as a scene's is, keeping every object of it for the teardown.
    bool LoadWhole(const char* name)
    {
        if (m_Manager->LoadFileCompletely(PathIn(name).c_str()) != 0)
            return false;
        for (const SerializedObjectInfo& info : m_Manager->GetSerializedFileByPath(PathIn(name))->GetObjects())
            Find(name, info.localIdentifier);
        return true;
    }
    void Keep(Object* object)
    {
        if (object != nullptr && std::find(m_Loaded.begin(), m_Loaded.end(), object) == m_Loaded.end())
            m_Loaded.push_back(object);
    }
    // The file as the reader sees it: version 17 with type trees, and the class of each object.
    void ExpectFile(const char* name, std::vector<std::pair<int64_t, int32_t>> objects)
    {
        SCOPED_TRACE(name);
        SerializedFile* file = m_Manager->GetSerializedFileByPath(PathIn(name));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetFormatVersion(), 17u);
        EXPECT_TRUE(file->HasTypeTrees());
        EXPECT_EQ(file->GetEngineVersion(), "5.5.0f3");
        for (const SerializedType& type : file->GetTypes())
            EXPECT_NE(type.m_OldType, nullptr);
        ASSERT_EQ(file->GetObjects().size(), objects.size());
        for (const auto& [localIdentifier, classID] : objects)
        {
            const TypeRecord* type = file->GetTypeRecordOfObject(localIdentifier);
            ASSERT_NE(type, nullptr) << localIdentifier;
            EXPECT_EQ(type->persistentTypeID, classID);
        }
    }

    ManagerContext m_PreviousContext;
    FileSystem* m_PreviousFs = nullptr;
    FileSystem* m_Fs = nullptr;
    core::string m_Folder;
    PathTablePersistentManager* m_Manager = nullptr;
    PersistentManager* m_PreviousManager = nullptr;
    std::vector<Object*> m_Loaded;
};

TEST_F(DataFolderBuilderTest, WritesTheThreeFilesThatTheReaderOpensAndLoadsBack)
{
    DataFolderDescription description;
    description.scenes = {"Assets/Menu.nimbo", "Assets/Levels/Menu.nimbo"};
    description.rootName = "Level Root";
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));

    ExpectFile("globalgamemanagers", {{kPlayerSettingsLocalIdentifier, kPlayerSettingsClassID},
                                      {kInputManagerLocalIdentifier, kInputManagerClassID},
                                      {kTagManagerLocalIdentifier, 78},
                                      {kTimeManagerLocalIdentifier, kTimeManagerClassID},
                                      {kBuildSettingsLocalIdentifier, kBuildSettingsClassID},
                                      {kQualitySettingsLocalIdentifier, kQualitySettingsClassID},
                                      {kGraphicsSettingsLocalIdentifier, 30},
                                      {kRuntimeInitializeOnLoadManagerLocalIdentifier, 300},
                                      {kDelayedCallManagerLocalIdentifier, 98},
                                      {kScriptMapperLocalIdentifier, 94},
                                      {kPhysics2DSettingsLocalIdentifier, 19},
                                      {kPhysicsManagerLocalIdentifier, 55},
                                      {kAudioManagerLocalIdentifier, 11}});
    // With the built-in shaders the shader library comes first ("Standard", the default
    // material's, leading), then the copy and depth-copy shaders, the stencil-write shader, the
    // three cubemap filter shaders, the splash's GUI texture shader, the immediate-mode GUI's blit,
    // clip and clip-text shaders and the canvas default material's shader.
    std::vector<std::pair<int64_t, int32_t>> shaders = {{kPreloadDataLocalIdentifier, kPreloadDataClassID}};
    // The library is built once: it compiles every built-in shader.
    const size_t shaderCount = ShaderBuilder::BuildShaderLibrary().size() + 11;
    for (size_t i = 0; i < shaderCount; ++i)
        shaders.push_back({kFirstShaderLocalIdentifier + int64_t(i), 48});
    // The sprite renderers' default material, which the graphics settings name.
    shaders.push_back({kSpritesDefaultMaterialLocalIdentifier, 21});
    ExpectFile("globalgamemanagers.assets", shaders);
    // The splash's engine logo (its texture and its sprite), the soft spot cookie, the deferred and
    // motion-vector shaders and the light-volume meshes.
    ExpectFile(kBuiltinResourceFileName, {{kErrorShaderLocalIdentifier, 48},
                                          {kClearShaderLocalIdentifier, 48},
                                          {kSplashLogoTextureLocalIdentifier, 28},
                                          {kSplashLogoSpriteLocalIdentifier, 213},
                                          {kSoftSpotCookieLocalIdentifier, 28},
                                          // The built-in font "Arial.ttf": material, shader, font, texture.
                                          {10100, 21},
                                          {10101, 48},
                                          {10102, 128},
                                          {10103, 28},
                                          {kDeferredShadingShaderLocalIdentifier, 48},
                                          {kCombineDepthNormalsShaderLocalIdentifier, 48},
                                          {kMotionVectorsShaderLocalIdentifier, 48},
                                          {kDeferredReflectionsShaderLocalIdentifier, 48},
                                          {kPrePassLightingShaderLocalIdentifier, 48},
                                          {kIcosahedronMeshLocalIdentifier, 43},
                                          {kIcosphereMeshLocalIdentifier, 43},
                                          {kPyramidMeshLocalIdentifier, 43},
                                          {kCubeMeshLocalIdentifier, 43},
                                          // The ready-made shapes' meshes: cylinder, sphere,
                                          // capsule, plane, quad.
                                          {10206, 43},
                                          {10207, 43},
                                          {10208, 43},
                                          {10209, 43},
                                          {10210, 43}});
    ExpectFile("sharedassets0.assets", {{kPreloadDataLocalIdentifier, kPreloadDataClassID}});
    // Every scene holds its lightmap settings, after its objects.
    ExpectFile("level0", {{kLevelRootLocalIdentifier, 1},
                          {kLevelRootTransformLocalIdentifier, 4},
                          {kLevelRootTransformLocalIdentifier + 1, 157}});

    LogCapture log;
    BuildSettings* settings =
        dynamic_cast<BuildSettings*>(Load("globalgamemanagers", kBuildSettingsLocalIdentifier));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->scenes, description.scenes);
    EXPECT_EQ(settings->m_Version, "5.5.0f3");
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(settings->FindBuildIndex("Levels/Menu"), 1);
    EXPECT_EQ(settings->GetLevelName(0), "level0");

    PreloadData* preload =
        dynamic_cast<PreloadData*>(Load("sharedassets0.assets", kPreloadDataLocalIdentifier));
    ASSERT_NE(preload, nullptr);
    EXPECT_TRUE(preload->m_Assets.empty());

    // The root and its Transform reference each other inside the level file, which loads whole
    // as a scene does.
    ASSERT_TRUE(LoadWhole("level0"));
    GameObject* root = dynamic_cast<GameObject*>(Find("level0", kLevelRootLocalIdentifier));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "Level Root");
    Transform* transform = dynamic_cast<Transform*>(Find("level0", kLevelRootTransformLocalIdentifier));
    ASSERT_NE(transform, nullptr);
    ASSERT_EQ(root->GetComponentCount(), 1);
    EXPECT_EQ(&root->GetComponentAtIndex(0), transform);
    EXPECT_EQ(transform->GetGameObjectPtr(), root);
    EXPECT_FALSE(log.Contains("corrupted"));
}

// The built-in shaders' records are written once a process and kept: they carry names, never the
// process's keyword and tag ids, so a folder written after the shader tables were taken down and
// made again (new names registered first, every id moved) holds the same bytes as before. In a
// child process: the tables are the whole process's.
TEST_F(DataFolderBuilderTest, TheKeptBuiltinShaderRecordsOutliveTheShaderTables)
{
    const auto bytesOf = [&](const char* name)
    {
        std::ifstream in(PathIn(name).c_str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        DataFolderDescription description;
        if (!WriteDataFolder(m_Folder, description))
            _exit(2);
        const std::string managers = bytesOf("globalgamemanagers.assets");
        const std::string builtin = bytesOf(kBuiltinResourceFileName);
        ShaderTagRegistry::Destroy();
        CleanupShaderKeywords();
        ShaderTagRegistry::RegisterBuiltinTags();
        RegisterBuiltinKeywords();
        for (const char* name : {"AFirstTag", "RenderType", "Opaque"})
            ShaderTagRegistry::Get()->GetTagID(name);
        for (const char* name : {"A_FIRST_KEYWORD", "_NORMALMAP", "FOG_LINEAR"})
            GetShaderKeywordMap()->Create(name);
        if (!WriteDataFolder(m_Folder, description))
            _exit(3);
        _exit(bytesOf("globalgamemanagers.assets") == managers && bytesOf(kBuiltinResourceFileName) == builtin ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a file's bytes changed; 2, 3: the first or second write failed";
}

TEST_F(DataFolderBuilderTest, TheTimeManagerReadsBackWithItsFourSettings)
{
    DataFolderDescription description;
    description.fixedDeltaTime = 0.0125f;
    description.maximumDeltaTime = 0.2f;
    description.timeScale = 0.5f;
    description.maximumParticleDeltaTime = 0.05f;
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));

    LogCapture log;
    TimeManager* time = dynamic_cast<TimeManager*>(Load("globalgamemanagers", kTimeManagerLocalIdentifier));
    ASSERT_NE(time, nullptr);
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(time->GetFixedDeltaTime(), 0.0125f);
    EXPECT_EQ(time->GetFixedClock().invDeltaTime, 80.0f);
    EXPECT_EQ(time->GetMaximumDeltaTime(), 0.2f);
    EXPECT_EQ(time->GetTimeScale(), 0.5f);
    EXPECT_EQ(time->GetMaximumParticleDeltaTime(), 0.05f);
    EXPECT_EQ(log.Count(), 0u);
}

// The player's early manager load takes the stored InputManager into slot 1 with the 18 default
// axes, their buttons back from their key names and their name hashes recomputed, and its
// axes answer a key held through the loop's input hook.
TEST_F(DataFolderBuilderTest, TheInputManagerLoadsIntoItsSlotWithTheDefaultAxes)
{
    ASSERT_TRUE(WriteDataFolder(m_Folder, DataFolderDescription()));
    LogCapture log;
    InputManager* input =
        dynamic_cast<InputManager*>(Load("globalgamemanagers", kInputManagerLocalIdentifier));
    ASSERT_NE(input, nullptr);
    InputManager* fresh = static_cast<InputManager*>(
        Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    m_Loaded.push_back(fresh);
    const std::vector<InputAxis>& axes = input->GetAxes();
    ASSERT_EQ(axes.size(), 18u);
    for (size_t i = 0; i < axes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const InputAxis& expected = fresh->GetAxes()[i];
        EXPECT_EQ(axes[i].GetName(), expected.GetName());
        EXPECT_EQ(axes[i].GetNameHash(), expected.GetNameHash());
        EXPECT_EQ(axes[i].positiveButton, expected.positiveButton);
        EXPECT_EQ(axes[i].negativeButton, expected.negativeButton);
        EXPECT_EQ(axes[i].altPositiveButton, expected.altPositiveButton);
        EXPECT_EQ(axes[i].altNegativeButton, expected.altNegativeButton);
        EXPECT_EQ(axes[i].type, expected.type);
        EXPECT_EQ(axes[i].axis, expected.axis);
        EXPECT_EQ(axes[i].gravity, expected.gravity);
        EXPECT_EQ(axes[i].dead, expected.dead);
        EXPECT_EQ(axes[i].sensitivity, expected.sensitivity);
        EXPECT_EQ(axes[i].snap, expected.snap);
        EXPECT_EQ(axes[i].invert, expected.invert);
    }
    EXPECT_EQ(axes[15].positiveButton, 13);
    EXPECT_EQ(axes[16].positiveButton, 271);
    EXPECT_EQ(log.Count(), 0u);

    GetManagerContext().SetManager(kManagerInputManager, input);
    input->SetKeyState(NameToKeyCode("space"), true);
    ASSERT_NE(GetPlayerLoopServices().processInput, nullptr);
    GetPlayerLoopServices().processInput();
    EXPECT_TRUE(input->GetButton("Jump"));
    EXPECT_TRUE(input->GetButtonDown("Submit"));
    GetManagerContext().SetManager(kManagerInputManager, nullptr);
}

double s_ScriptedNow = 0.0;
int s_FixedSteps = 0;

// The player's frames run on the clocks the stored settings give: the loaded TimeManager in slot
// 7 paces the fixed-step block of the registered player loop.
TEST_F(DataFolderBuilderTest, StoredTimeSettingsDriveThePlayerLoopsFrames)
{
    DataFolderDescription description;
    description.fixedDeltaTime = 0.025f;
    description.timeScale = 0.5f;
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    TimeManager* time = dynamic_cast<TimeManager*>(Load("globalgamemanagers", kTimeManagerLocalIdentifier));
    ASSERT_NE(time, nullptr);

    const TimeManagerRealtime savedClock =
        SetTimeManagerRealtime({[] { return s_ScriptedNow; }, [](double) {}});
    const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
    GetPlayerLoopHooks() = PlayerLoopHookTable();
    RegisterPlayerLoopHooks();
    GetPlayerLoopHooks()[38] = [] { ++s_FixedSteps; }; // a module's fixed-step hook
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    time->ResetTime(true); // as the first scene's load does
    GetManagerContext().SetManager(kManagerTimeManager, time);

    std::vector<int> steps;
    std::vector<double> times;
    for (double realFrame : {0.0, 0.5, 0.1})
    {
        s_ScriptedNow += realFrame;
        s_FixedSteps = 0;
        PlayerLoop();
        steps.push_back(s_FixedSteps);
        times.push_back(time->GetCurTime());
    }
    // Skipped frame with its one fixed step; the default delta at half speed; then 0.1 s of
    // real time at half speed, which the fixed clock catches up with in two steps of 0.025.
    EXPECT_EQ(steps, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(times[0], 0.0);
    EXPECT_NEAR(times[1], 0.01, 1e-9);
    EXPECT_NEAR(times[2], 0.06, 1e-6);
    EXPECT_NEAR(time->GetFixedTime(), 0.05, 1e-6);

    GetManagerContext().SetManager(kManagerTimeManager, nullptr);
    GetPlayerLoopHooks() = savedHooks;
    SetTimeManagerRealtime(savedClock);
}

// The build settings read from "globalgamemanagers" are what the scene manager resolves scene
// names with: the first scene is "level0" with "sharedassets0.assets".
TEST_F(DataFolderBuilderTest, TheLoadedBuildSettingsResolveTheFirstSceneToItsFiles)
{
    DataFolderDescription description;
    description.scenes = {"Assets/Main.nimbo"};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    const ManagerContext savedContext = GetManagerContext();
    const SceneBuildSettings* savedSceneList = GetSceneBuildSettings();
    SetSceneBuildSettings(nullptr);
    CreateSceneManager();

    BuildSettings* settings =
        dynamic_cast<BuildSettings*>(Load("globalgamemanagers", kBuildSettingsLocalIdentifier));
    ASSERT_NE(settings, nullptr);
    GetManagerContext().SetManager(kManagerBuildSettings, settings);
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(GetSceneBuildSettings(), nullptr);

    SceneManager& scenes = *GetSceneManager();
    SceneFileNames names;
    ASSERT_TRUE(scenes.GetSceneFileNames("Main", -1, names));
    EXPECT_EQ(names.scenePath, "Assets/Main.nimbo");
    EXPECT_EQ(names.levelPath, "level0");
    EXPECT_EQ(names.sharedAssetsPath, "sharedassets0.assets");
    EXPECT_EQ(names.buildIndex, 0);

    EXPECT_FALSE(scenes.GetSceneFileNames("Elsewhere", -1, names));

    // A fresh one, as the runtime statics leave the process.
    DestroySceneManager();
    CreateSceneManager();
    GetManagerContext() = savedContext;
    SetSceneBuildSettings(savedSceneList);
}

// The whole road: "level0" and "sharedassets0.assets" load as the player's first scene, and the
// level's root game object ends up in the scene, awake and active.
TEST_F(DataFolderBuilderTest, TheWrittenFirstSceneLoadsAsTheFirstSceneOfThePlayer)
{
    DataFolderDescription description;
    description.scenes = {"Assets/Main.nimbo"};
    description.rootName = "Main Root";
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    // The player's own manager, as start-up makes it, in place of the fixture's.
    SetPersistentManager(nullptr);
    CreatePersistentManager(m_Folder);
    CreateSceneManager();
    SceneManager& scenes = *GetSceneManager();

    testing::internal::CaptureStdout();
    Scene* scene = scenes.LoadSceneByFilesBlocking("Assets/Main.nimbo", PathIn("level0"),
                                                   PathIn("sharedassets0.assets"), 0, kLoadSceneFirstScene);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetLoadingState(), kLoaded);
    EXPECT_EQ(scenes.GetActiveScene(), scene);
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<GameObject>(), gameObjects);
    ASSERT_EQ(gameObjects.size(), 1u);
    GameObject* root = static_cast<GameObject*>(gameObjects[0]);
    EXPECT_STREQ(root->GetName(), "Main Root");
    EXPECT_TRUE(root->IsActive());
    EXPECT_EQ(scene->GetRootCount(), 1);
    EXPECT_EQ(static_cast<Transform*>(root->FindTransform())->GetScene(), scene);
    EXPECT_FALSE(GetPersistentManager()->IsStreamLoaded(PathIn("level0")));
    EXPECT_FALSE(GetPersistentManager()->IsStreamLoaded(PathIn("sharedassets0.assets")));

    StopPreloadManager();
    DestroyPreloadManager();
    DestroyGameObjectHierarchy(*root);
    // The scene's preload data stays loaded; its instance id would name another object of the
    // next test's persistent manager.
    dynamic_array<Object*> preloads(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<PreloadData>(), preloads);
    for (Object* preload : preloads)
        DeleteObjectLocked(preload);
    // A fresh one, as the runtime statics leave the process.
    DestroySceneManager();
    CreateSceneManager();
    DestroyPersistentManager();
    SetPersistentManager(m_Manager);
}

// The settings managers load from the written file with their defaults: the player settings
// through the early-manager loader into slot 0, where the core's getter finds them.
TEST_F(DataFolderBuilderTest, TheWrittenSettingsManagersLoadWithTheirDefaults)
{
    ASSERT_TRUE(WriteDataFolder(m_Folder, DataFolderDescription{}));
    const ManagerContext savedContext = GetManagerContext();
    GetManagerContext().InitializeTypes(); // as start-up does before loading managers
    LogCapture log;

    core::string error;
    // Every early manager is in the file, each of its slot's class.
    EXPECT_TRUE(LoadEarlyGlobalManagers(error, PathIn("globalgamemanagers").c_str())) << error;
    // (The quality settings are collected below, where the test loads them again.)
    for (int32_t slot : {kManagerInputManager, kManagerBuildSettings, kManagerGraphicsSettings,
                         kManagerRuntimeInitializeOnLoadManager})
        if (Object* manager = GetManagerFromContext(slot))
            m_Loaded.push_back(manager);
    PlayerSettings* player = GetPlayerSettings();
    ASSERT_NE(player, nullptr);
    m_Loaded.push_back(player);
    EXPECT_EQ(player->bundleIdentifier, "com.Company.ProductName");
    EXPECT_EQ(player->m_StackTraceTypes.size(), 6u);
    EXPECT_EQ(player->defaultScreenWidth, 1024);
    EXPECT_FLOAT_EQ(player->m_SplashScreen.m_SplashScreenBackgroundColor.g, 0.17254902f);
    EXPECT_EQ(GetCorePlayerSettings(), static_cast<CorePlayerSettings*>(player));
    EXPECT_EQ(GetCorePlayerSettings()->bundleVersion, "1.0");

    QualitySettings* quality =
        dynamic_cast<QualitySettings*>(Load("globalgamemanagers", kQualitySettingsLocalIdentifier));
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality->m_CurrentQuality, 5);
    EXPECT_EQ(quality->GetQualitySettingsNames(),
              (std::vector<core::string>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}));
    EXPECT_EQ(quality->m_QualitySettings[3].shadowDistance, 40.0f);
    EXPECT_FALSE(log.Contains("corrupted"));
    GetManagerContext() = savedContext;
}

// The first-run window and every quality level's shadow distance come from the description.
TEST_F(DataFolderBuilderTest, TheDescribedWindowAndShadowDistanceReachTheWrittenSettings)
{
    DataFolderDescription description;
    description.defaultScreenWidth = 1280;
    description.defaultScreenHeight = 720;
    description.defaultIsFullScreen = false;
    description.defaultIsNativeResolution = false;
    description.shadowDistance = 20.0f;
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    LogCapture log;
    PlayerSettings* player = dynamic_cast<PlayerSettings*>(Load("globalgamemanagers", kPlayerSettingsLocalIdentifier));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->defaultScreenWidth, 1280);
    EXPECT_EQ(player->defaultScreenHeight, 720);
    EXPECT_FALSE(player->defaultIsFullScreen);
    EXPECT_FALSE(player->defaultIsNativeResolution);
    QualitySettings* quality =
        dynamic_cast<QualitySettings*>(Load("globalgamemanagers", kQualitySettingsLocalIdentifier));
    ASSERT_NE(quality, nullptr);
    ASSERT_EQ(quality->m_QualitySettings.size(), 6u);
    for (const QualitySetting& level : quality->m_QualitySettings)
        EXPECT_EQ(level.shadowDistance, 20.0f) << level.name.c_str();
    EXPECT_FALSE(log.Contains("corrupted"));
}

// The physics manager's described values are stored as given; loading checks them.
TEST_F(DataFolderBuilderTest, TheDescribedPhysicsSettingsReachTheWrittenManager)
{
    DataFolderDescription description;
    description.physicsGravity = Vector3f(0.0f, -3.0f, 1.0f);
    description.physicsDefaultContactOffset = 0.0f;
    description.physicsSolverIterations = 300;
    description.physicsSolverVelocityIterations = 4;
    description.physicsLayerCollisionRows = {0xFFFFFFF7u, 0xFFFFFFFFu};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    LogCapture log;
    PhysicsManager* physics = dynamic_cast<PhysicsManager*>(Load("globalgamemanagers", kPhysicsManagerLocalIdentifier));
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(log.CountContaining("The default contact offset must be greater than zero"), 1u);
    EXPECT_EQ(physics->GetGravity(), Vector3f(0.0f, -3.0f, 1.0f));
    EXPECT_FLOAT_EQ(physics->GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(physics->GetSolverIterationCount(), 255);
    EXPECT_EQ(physics->GetSolverVelocityIterationCount(), 4);
    EXPECT_TRUE(physics->GetIgnoreLayerCollision(0, 3));
    EXPECT_FALSE(physics->GetIgnoreLayerCollision(0, 2));
    EXPECT_EQ(physics->GetLayerCollisionMask(31), 0xFFFFFFFFu);
}

// The audio manager's fields come as text by their serialized names; the ones the text leaves out
// keep a new manager's defaults, and loading clamps what is out of range.
TEST_F(DataFolderBuilderTest, TheDescribedAudioManagerReachesTheWrittenFile)
{
    DataFolderDescription description;
    description.describedManagers = {R"({"class": "AudioManager", "m_Volume": 0.25, "Default Speaker Mode": 1,
        "m_VirtualVoiceCount": 64, "m_DSPBufferSize": 100000, "m_DisableAudio": true})"};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    LogCapture log;
    AudioManager* audio = dynamic_cast<AudioManager*>(Load("globalgamemanagers", kAudioManagerLocalIdentifier));
    ASSERT_NE(audio, nullptr);
    EXPECT_FLOAT_EQ(audio->m_Volume, 0.25f);
    EXPECT_EQ(audio->m_DefaultSpeakerMode, 1);
    EXPECT_EQ(audio->m_VirtualVoiceCount, 64);
    EXPECT_EQ(audio->m_DSPBufferSize, 8192);
    EXPECT_TRUE(audio->m_DisableAudio);
    EXPECT_FLOAT_EQ(audio->m_DopplerFactor, 1.0f);
    EXPECT_EQ(audio->m_RealVoiceCount, 32);
    EXPECT_TRUE(audio->m_VirtualizeEffects);
}

TEST_F(DataFolderBuilderTest, AMissingFolderIsCreatedButNeverItsParent)
{
    ASSERT_TRUE(WriteDataFolder(m_Folder + "/new", DataFolderDescription{}));
    for (const char* name : {"globalgamemanagers", "sharedassets0.assets", "level0"})
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string((m_Folder + "/new/").c_str()) + name)) << name;

    core::string error;
    EXPECT_FALSE(WriteDataFolder(m_Folder + "/no/such", DataFolderDescription{}, &error));
    EXPECT_EQ(error, "Could not create the data folder '" + m_Folder + "/no/such': No such file or directory.");
    EXPECT_FALSE(WriteDataFolder("", DataFolderDescription{}, &error));
    EXPECT_EQ(error, "The data folder to write has no name.");
    // A further scene needs a scene path of its own in the build settings.
    DataFolderDescription twoLevels;
    twoLevels.furtherLevelRoots = {{"Gate"}};
    EXPECT_FALSE(WriteDataFolder(m_Folder + "/two", twoLevels, &error));
    EXPECT_EQ(error, "1 scene paths cannot list 2 scenes.");
    EXPECT_FALSE(std::filesystem::exists(std::string((m_Folder + "/two/level0").c_str())));
}

// A component described as text is read as a game folder's is: its mistakes fail the write and say
// where in the text they are.
TEST_F(DataFolderBuilderTest, ADescribedComponentThatDoesNotReadFailsTheWriteNamingWhy)
{
    const struct
    {
        int32_t root;
        const char* text;
        const char* message;
    } cases[] = {
        {0, R"({"class": "Ligth"})",
         "A described component of level0 names no component class: {\"class\": \"Ligth\"}"},
        {0, R"({"class": "Light", "m_Intensty": 2})",
         "A described Light of level0: 1:20: 'm_Intensty' is not a serialized field of Light (did you mean "
         "'m_Intensity'?)"},
        {0, R"({"class": "Projector", "m_Material": "Nowhere"})",
         "A described Projector of level0: 1:38: 'm_Material': 'Nowhere' names no Material of the "
         "description"},
        {0, R"({"class": "Canvas", "m_Camera": "Nowhere"})",
         "A described Canvas of level0: 1:33: 'm_Camera': 'Nowhere' names no Camera of the description"},
        {5, R"({"class": "Light"})", "A described component of level0 names root 5, which is not there."},
        {-1, R"({"class": "Light"})",
         "A described Light of level0 names no root; only a script may stand alone."},
        {0, R"({"class": "Mover", "speed": 2})",
         "A described Mover of level0 needs scripting, which the description leaves off."},
        {0, R"({"class": "MonoBehaviour"})",
         "A described component of level0 names no component class: {\"class\": \"MonoBehaviour\"}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        DataFolderDescription description;
        // A script class the description lists, without the scripting that would make it.
        description.scripting.scripts = {{"Mover", "", "Game.dll"}};
        description.describedComponents = {{c.root, c.text}};
        core::string error;
        EXPECT_FALSE(WriteDataFolder(m_Folder + "/described", description, &error));
        EXPECT_EQ(error, c.message);
    }
    // Onto a further game object that is not there.
    DataFolderDescription description;
    description.gameObjects = {R"({"name": "Child"})"};
    description.describedComponents = {{0, R"({"class": "Light"})", 1}};
    core::string error;
    EXPECT_FALSE(WriteDataFolder(m_Folder + "/described", description, &error));
    EXPECT_EQ(error, "A described component of level0 names game object 1, which is not there.");
}

// A further game object's text that does not read, or names a parent that is not there, fails the
// write saying which object and where.
TEST_F(DataFolderBuilderTest, AGameObjectTextThatDoesNotReadFailsTheWriteNamingWhy)
{
    const struct
    {
        std::vector<core::string> objects;
        const char* message;
    } cases[] = {
        {{R"({"name": "Arm", "positon": [0, 1, 0]})"},
         "Game object 0 of level0: 1:17: 'positon' is not a member of a game object (name, parent, tag, active, "
         "position, rotation)"},
        {{R"({"name": "Arm"})", R"({"name": "Hand", "rotation": [0, 90]})"},
         "Game object 1 of level0: 1:30: 'rotation' is 3 finite numbers (Euler degrees) or 4 (a quaternion x, y, z, w)"},
        {{R"({"name": "Hand", "rotation": [0, 0, 0, 0]})"},
         "Game object 0 of level0: 1:30: 'rotation' is a quaternion of no usable length"},
        {{R"({"name": "Hand", "active": 1})"}, "Game object 0 of level0: 1:28: 'active' is true or false"},
        // A parent must come first: the hand names the arm after it.
        {{R"({"name": "Hand", "parent": "Arm"})", R"({"name": "Arm"})"},
         "The game object 'Hand' of level0 names the parent 'Arm', which is not there."},
        {{R"({"name": "Hand", "tag": "Enemy"})"}, "A game object of level0 has the tag 'Enemy', which the TagManager lacks."},
        {{"[]"}, "Game object 0 of level0: 1:1: a game object is an object"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        DataFolderDescription description;
        description.gameObjects = c.objects;
        core::string error;
        EXPECT_FALSE(WriteDataFolder(m_Folder + "/objects", description, &error));
        EXPECT_EQ(std::string(error.c_str()), c.message);
    }
}

// A described material names its shader, colours, floats and textures as a game folder's material
// does, and an asset's described fields name it (a billboard's material).
TEST_F(DataFolderBuilderTest, DescribedMaterialsAndAssetFieldsReachTheSharedAssets)
{
    Texture2D* checker = MakeBuilderTexture2D("Checker", 2, 2, kTexFormatRGBA32, false, true, 0);
    BillboardAsset* tree =
        MakeBuilderBillboardAsset("Tree", 1.0f, 1.0f, 0.0f, {Vector4f(0, 0, 1, 1)}, {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2});
    DataFolderDescription description;
    description.assets = {checker, tree};
    description.shaders = {ShaderBuilder::BuildLightmapTestShader()};
    description.materials = {R"({"name": "Bark", "shader": "Test/Lightmapped",
                                 "properties": {"_Color": [0.25, 0.5, 0.75], "_Cutoff": 0.5, "_MainTex": "Checker"}})"};
    description.assetFields = {{"Tree", R"({"material": "Bark", "width": 3})"}};
    const bool written = WriteDataFolder(m_Folder, description);
    DestroyObjectChecked(tree, true);
    DestroyObjectChecked(checker, true);
    ASSERT_TRUE(written);
    const auto idOf = [&](const char* file, int64_t localIdentifier)
    { return m_Manager->GetInstanceIDFromPathAndFileID(PathIn(file).c_str(), localIdentifier); };

    // The shader's file is not opened here (its one error is muted): the material's reference to it
    // is what is checked.
    testing::internal::CaptureStdout();
    Material* bark = dynamic_cast<Material*>(Load("sharedassets0.assets", kFirstAssetLocalIdentifier + 2));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("'globalgamemanagers.assets' is missing"), std::string::npos);
    ASSERT_NE(bark, nullptr);
    EXPECT_STREQ(bark->GetName(), "Bark");
    // The shader's file is named as the player opens it.
    EXPECT_EQ(bark->GetShaderPPtr().GetInstanceID(),
              m_Manager->GetInstanceIDFromPathAndFileID("globalgamemanagers.assets", kFirstShaderLocalIdentifier));
    FastPropertyName color, cutoff, mainTexture;
    color.Init("_Color");
    cutoff.Init("_Cutoff");
    mainTexture.Init("_MainTex");
    const auto& saved = bark->GetSavedProperties();
    ASSERT_EQ(saved.m_Colors.count(color.index), 1u);
    const ColorRGBAf stored = saved.m_Colors.find(color.index)->second;
    EXPECT_EQ(std::vector<float>({stored.r, stored.g, stored.b, stored.a}), std::vector<float>({0.25f, 0.5f, 0.75f, 1.0f}));
    ASSERT_EQ(saved.m_Floats.count(cutoff.index), 1u);
    EXPECT_EQ(saved.m_Floats.find(cutoff.index)->second, 0.5f);
    ASSERT_EQ(saved.m_TexEnvs.count(mainTexture.index), 1u);
    EXPECT_EQ(saved.m_TexEnvs.find(mainTexture.index)->second.m_Texture.GetInstanceID(),
              idOf("sharedassets0.assets", kFirstAssetLocalIdentifier));

    BillboardAsset* loadedTree = dynamic_cast<BillboardAsset*>(Load("sharedassets0.assets", kFirstAssetLocalIdentifier + 1));
    ASSERT_NE(loadedTree, nullptr);
    EXPECT_EQ(loadedTree->GetMaterial().GetInstanceID(), bark->GetInstanceID());
    EXPECT_EQ(loadedTree->GetWidth(), 3.0f);
    EXPECT_EQ(loadedTree->GetIndexCount(), 3);
}

TEST_F(DataFolderBuilderTest, ADescribedMaterialOrAssetFieldThatDoesNotReadFailsTheWriteNamingWhy)
{
    const struct
    {
        const char* material;
        std::pair<const char*, const char*> fields;
        const char* message;
    } cases[] = {
        {R"({"name": "Red"})", {}, "Material 0 of the description: 1:1: a material needs its 'shader' by name"},
        {R"({"name": "Red", "shader": "Test/Lightmaped"})", {},
         "Material 0 of the description: 1:27: no shader is named 'Test/Lightmaped'"},
        {R"({"name": "Red", "shader": "Test/Lightmapped", "colour": [1, 0, 0]})", {},
         "Material 0 of the description: 1:47: a material has no member 'colour'"},
        {R"({"name": 7, "shader": "Test/Lightmapped"})", {}, "Material 0 of the description: 1:10: a material's 'name' is a string"},
        {R"({"name": "Red", "shader": "Test/Lightmapped", "properties": {"_Color": true}})", {},
         "Material 0 of the description: 1:72: the property '_Color' takes a number, a colour [r, g, b, a] or a "
         "texture's name; got a boolean"},
        {R"({"name": "Red", "shader": "Test/Lightmapped", "properties": {"_MainTex": "Tree"}})", {},
         "Material 0 of the description: 1:74: 'Tree' names no texture asset"},
        {R"({"name": "Red", "shader": "Test/Lightmapped", "properties": []})", {},
         "Material 0 of the description: 1:61: 'properties' takes an object; got an array"},
        {"[]", {}, "Material 0 of the description does not read: not an object"},
        {R"({"name": "Red", "shader": "Test/Lightmapped"})", {"Bush", "{}"},
         "The described fields of 'Bush' name no asset of the description."},
        {R"({"name": "Red", "shader": "Test/Lightmapped"})", {"Tree", R"({"material": "Blue"})"},
         "The described fields of 'Tree': 1:14: 'material': 'Blue' names no Material of the description's materials and "
         "assets"},
        {R"({"name": "Red", "shader": "Test/Lightmapped"})", {"Tree", R"({"widht": 3})"},
         "The described fields of 'Tree': 1:2: 'widht' is not a serialized field of BillboardAsset (did you mean "
         "'width'?)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        BillboardAsset* tree =
            MakeBuilderBillboardAsset("Tree", 1.0f, 1.0f, 0.0f, {Vector4f(0, 0, 1, 1)}, {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2});
        DataFolderDescription description;
        description.assets = {tree};
        description.shaders = {ShaderBuilder::BuildLightmapTestShader()};
        description.builtinShaders = false;
        description.materials = {c.material};
        if (c.fields.first != nullptr)
            description.assetFields = {{c.fields.first, c.fields.second}};
        core::string error;
        EXPECT_FALSE(WriteDataFolder(m_Folder + "/materials", description, &error));
        EXPECT_EQ(std::string(error.c_str()), c.message);
        // Nothing is written.
        const std::filesystem::path folder = (m_Folder + "/materials").c_str();
        EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
        DestroyObjectChecked(tree, true);
    }
}

// The further game objects' texts reach the level: the local position, a rotation in Euler degrees,
// the tag and the active flag (parents by name are seen by the scenes' scripts and animators).
// The root is also a world canvas (which leaves its rect as stored), described as its three
// components: its RectTransform takes the Transform's place and keeps the arm under it, and the
// canvas names the other root's camera.
TEST_F(DataFolderBuilderTest, DescribedGameObjectsAndACanvasRootLoadUnderTheirParentsWithTheirTransforms)
{
    DataFolderDescription description;
    description.scenes = {"Assets/Main.nimbo"};
    description.tags = {"Grip"};
    description.rootCount = 2;
    description.rootNames = {"Root", "Eye"};
    description.gameObjects = {R"({"name": "Arm", "position": [1, 2, 3]})",
                               R"({"name": "Hand", "parent": "Arm", "tag": "Grip", "active": false,
                                   "position": [0, 1, 0], "rotation": [0, 90, 0]})"};
    description.describedComponents = {
        {1, R"({"class": "Camera"})"},
        {0, R"({"class": "RectTransform", "m_SizeDelta": [300, 200]})"},
        {0, R"({"class": "Canvas", "m_RenderMode": 2, "m_Camera": "Eye", "m_PlaneDistance": 40})"},
        {0, R"({"class": "CanvasGroup", "m_Alpha": 0.25})"}};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    // The player's own manager, as start-up makes it, in place of the fixture's.
    SetPersistentManager(nullptr);
    CreatePersistentManager(m_Folder);
    CreateSceneManager();
    testing::internal::CaptureStdout();
    Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking("Assets/Main.nimbo", PathIn("level0"),
                                                               PathIn("sharedassets0.assets"), 0, kLoadSceneFirstScene);
    const std::string loadOutput = testing::internal::GetCapturedStdout();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(loadOutput.find("Component could not be loaded"), std::string::npos) << loadOutput;
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<GameObject>(), gameObjects);
    GameObject* root = nullptr;
    GameObject* eye = nullptr;
    GameObject* hand = nullptr;
    for (Object* object : gameObjects)
    {
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (std::string(gameObject->GetName()) == "Root")
            root = gameObject;
        if (std::string(gameObject->GetName()) == "Eye")
            eye = gameObject;
        if (std::string(gameObject->GetName()) == "Hand")
            hand = gameObject;
    }
    ASSERT_NE(root, nullptr);
    ASSERT_NE(eye, nullptr);
    ASSERT_NE(hand, nullptr);
    ASSERT_EQ(root->GetComponentCount(), 3);
    auto* rect = dynamic_cast<RectTransform*>(root->FindTransform());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(&root->GetComponentAtIndex(0), rect);
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(300, 200));
    auto* canvas = dynamic_cast<Canvas*>(&root->GetComponentAtIndex(1));
    auto* group = dynamic_cast<CanvasGroup*>(&root->GetComponentAtIndex(2));
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(canvas->GetStoredRenderMode(), 2);
    EXPECT_EQ(canvas->GetPlaneDistance(), 40.0f);
    EXPECT_EQ(canvas->GetStoredCamera().GetInstanceID(), eye->QueryComponentByType(Camera::s_TypeRecord)->GetInstanceID());
    EXPECT_EQ(group->GetAlpha(), 0.25f);
    EXPECT_FALSE(hand->IsSelfActive());
    EXPECT_EQ(hand->GetTag(), 20000);
    Transform& handTransform = *static_cast<Transform*>(hand->FindTransform());
    ASSERT_NE(handTransform.GetParent(), nullptr);
    EXPECT_STREQ(handTransform.GetParent()->GetGameObject().GetName(), "Arm");
    EXPECT_EQ(handTransform.GetParent()->GetParent(), root->FindTransform());
    EXPECT_EQ(handTransform.GetParent()->GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(handTransform.GetLocalPosition(), Vector3f(0, 1, 0));
    const Quaternionf rotation = handTransform.GetLocalRotation();
    EXPECT_NEAR(rotation.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(rotation.w, std::sqrt(0.5f), 1e-6f);

    StopPreloadManager();
    DestroyPreloadManager();
    DestroyGameObjectHierarchy(*root);
    DestroyGameObjectHierarchy(*eye);
    // The scene's preload data stays loaded; its instance id would name another object of the
    // next test's persistent manager.
    dynamic_array<Object*> preloads(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<PreloadData>(), preloads);
    for (Object* preload : preloads)
        DeleteObjectLocked(preload);
    DestroySceneManager();
    CreateSceneManager();
    DestroyPersistentManager();
    SetPersistentManager(m_Manager);
}

// A settings manager described as text is read through its own transfer; what it cannot read fails
// the write, saying where, and leaves no folder.
TEST_F(DataFolderBuilderTest, ADescribedManagerIsReadIntoGlobalGameManagersOrFailsTheWriteNamingWhy)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"class": "TimeManger"})",
         "A described manager names no manager of globalgamemanagers: {\"class\": \"TimeManger\"}"},
        {R"({"class": "Light"})", "A described manager names no manager of globalgamemanagers: {\"class\": \"Light\"}"},
        {R"({"class": "RuntimeInitializeOnLoadManager", "m_AssemblyName": ["A.dll"]})",
         "A described RuntimeInitializeOnLoadManager of globalgamemanagers: 1:45: 'm_AssemblyName' is not a serialized "
         "field of RuntimeInitializeOnLoadManager (did you mean 'm_AssemblyNames'?)"},
        {R"({"class": "RuntimeInitializeOnLoadManager", "m_AssemblyNames": [3]})",
         "A described RuntimeInitializeOnLoadManager of globalgamemanagers: 1:65: 'm_AssemblyNames[0]' is a string "
         "field; got a number"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        DataFolderDescription description;
        description.describedManagers = {c.text};
        core::string error;
        EXPECT_FALSE(WriteDataFolder(m_Folder + "/managers", description, &error));
        EXPECT_EQ(std::string(error.c_str()), c.message);
        // Nothing was written into the folder.
        const std::string folder((m_Folder + "/managers").c_str());
        EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
    }
}

// Lightmap settings described as text fail the write naming where: a reference that is not there
// in level0, any reference in a further level, a misspelt field.
TEST_F(DataFolderBuilderTest, DescribedLightmapSettingsThatDoNotReadFailTheWriteNamingWhere)
{
    const struct
    {
        const char* level0;
        const char* further;
        const char* message;
    } cases[] = {
        {R"({"m_Lightmaps": [{"m_Lightmap": "Nowhere"}]})", nullptr,
         "The lightmap settings of level0: 1:33: 'm_Lightmaps[0].m_Lightmap': 'Nowhere' names no Texture2D of the "
         "description"},
        {R"({"m_LightmapMode": 0})", nullptr,
         "The lightmap settings of level0: 1:2: 'm_LightmapMode' is not a serialized field of LightmapSettings (did "
         "you mean 'm_LightmapsMode'?)"},
        {"[]", nullptr, "The lightmap settings of level0 do not read: not an object"},
        {nullptr, R"({"m_Lightmaps": [{"m_Lightmap": "Lightmap-0"}]})",
         "The lightmap settings of a further level: 1:33: 'm_Lightmaps[0].m_Lightmap': a further level's lightmap "
         "settings take no reference"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        DataFolderDescription description;
        if (c.level0 != nullptr)
            description.lightmapSettings = c.level0;
        if (c.further != nullptr)
        {
            description.scenes.push_back("Assets/Scenes/Added.nimbo");
            description.furtherLevelRoots = {{"Added"}};
            description.furtherLevelLightmaps = {{c.further, {}}};
        }
        core::string error;
        EXPECT_FALSE(WriteDataFolder(m_Folder + "/lightmaps", description, &error));
        EXPECT_EQ(std::string(error.c_str()), c.message);
    }
}

TEST_F(DataFolderBuilderTest, AFileThatCannotBePutInPlaceFailsNamedAndLeavesNothingNew)
{
    const std::string target = std::string(m_Folder.c_str()) + "/blocked";
    std::filesystem::create_directories(target + "/level0");
    LogCapture log;
    EXPECT_FALSE(WriteDataFolder(target.c_str(), DataFolderDescription{}));
    EXPECT_TRUE(log.Contains("Could not write 'level0' in '" + target + "': Is a directory."));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(target))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"level0"});
}

#ifdef DATA_FOLDER_BUILDER_TOOL
// The tool as a user runs it: its exit code and what it says on standard error.
struct ToolRun
{
    int code;
    std::string stderrText;
};

ToolRun RunTool(const std::vector<std::string>& arguments)
{
    std::string command = std::string("'") + DATA_FOLDER_BUILDER_TOOL + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " 2>&1 1>/dev/null";
    ToolRun run{0, {}};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof(buffer), pipe))
        run.stderrText += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(DataFolderBuilderTest, TheToolExplainsItselfAndRefusesWhatItCannotUse)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"--frobnicate", "x"}})
    {
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.stderrText.find(
                      "usage: data-folder-builder --game GAME_FOLDER DATA_FOLDER\n"
                      "       data-folder-builder [--splash] [--screen-selector N] [--vsync-count N] "
                      "[--anti-aliasing N] [--no-runtime] FOLDER [SCENE_PATH]"),
                  std::string::npos);
        // The help names every file it writes.
        for (const char* file :
             {"globalgamemanagers,", "globalgamemanagers.assets", "sharedassets0.assets", "level0",
              "Resources/nimbo default resources", "Mono/mono.dll", "Mono/etc/mono/config",
              "Managed/mono/4.5/mscorlib.dll", "Managed/mono/4.5/libmono-native.so"})
            EXPECT_NE(run.stderrText.find(file), std::string::npos) << file;
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--vsync-count", "3", "x"},
          std::vector<std::string>{"--anti-aliasing", "3", "x"}, std::vector<std::string>{"--vsync-count"},
          std::vector<std::string>{"--game", "x"}, std::vector<std::string>{"--game", "", "x"},
          std::vector<std::string>{"--game", "x", "y", "z"}})
        EXPECT_EQ(RunTool(arguments).code, 2) << arguments[0];
    EXPECT_NE(RunTool({"--frobnicate", "x"}).stderrText.find("unknown option '--frobnicate'"),
              std::string::npos);
    const ToolRun empty = RunTool({""});
    EXPECT_EQ(empty.code, 2);
    EXPECT_EQ(empty.stderrText, "data-folder-builder: the target folder is empty\n");
    const std::string refused = std::string(m_Folder.c_str()) + "/refused";
    const ToolRun emptyScene = RunTool({refused, ""});
    EXPECT_EQ(emptyScene.code, 2);
    EXPECT_EQ(emptyScene.stderrText, "data-folder-builder: the scene path is empty\n");
    const ToolRun twoScenes = RunTool({refused, "Assets/A.nimbo", "Assets/B.nimbo"});
    EXPECT_EQ(twoScenes.code, 2);
    EXPECT_EQ(twoScenes.stderrText, "data-folder-builder: only one scene is written (level0); 'Assets/B.nimbo' is refused\n");
    EXPECT_FALSE(std::filesystem::exists(refused));

    // An old folder is replaced whole, once the new one is written: what was in it goes, even a
    // folder where the new one has a file.
    const std::string target = std::string(m_Folder.c_str()) + "/tool";
    std::filesystem::create_directories(target + "/level0");
    std::ofstream(target + "/stale.txt") << "old";
    EXPECT_EQ(RunTool({target}).code, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(target + "/level0"));
    EXPECT_FALSE(std::filesystem::exists(target + "/stale.txt"));
    // Missing parents are made; a parent that is a file is named with the reason.
    const std::string nested = std::string(m_Folder.c_str()) + "/home/game/Game_Data";
    EXPECT_EQ(RunTool({nested}).code, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(nested + "/level0"));
    const std::string plain = std::string(m_Folder.c_str()) + "/plain";
    std::ofstream(plain) << "";
    const ToolRun blocked = RunTool({plain + "/Game_Data"});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_EQ(blocked.stderrText,
              "data-folder-builder: Could not create the folder '" + plain + "': Not a directory.\n");
    // The product is named after the folder's game: its player's window title.
    const std::string named = std::string(m_Folder.c_str()) + "/Tumbleweed_Data";
    EXPECT_EQ(RunTool({named + "/"}).code, 0);
    std::ifstream managers(named + "/globalgamemanagers", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(managers)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(std::string("\x0a\0\0\0Tumbleweed", 14)), std::string::npos);
    // The folder runs as it is: the runtime, the class library's core assembly, its native helper
    // and the runtime's configuration that maps the helper are in it.
    EXPECT_TRUE(std::filesystem::is_regular_file(target + "/Mono/mono.dll"));
    EXPECT_TRUE(std::filesystem::is_regular_file(target + "/Managed/mono/4.5/mscorlib.dll"));
    EXPECT_TRUE(std::filesystem::is_regular_file(target + "/Managed/mono/4.5/libmono-native.so"));
    std::ifstream configuration(target + "/Mono/etc/mono/config");
    const std::string mapping((std::istreambuf_iterator<char>(configuration)), std::istreambuf_iterator<char>());
    EXPECT_NE(mapping.find("<dllmap dll=\"System.Native\" target=\"libmono-native.so\""), std::string::npos) << mapping;
    const std::string bare = std::string(m_Folder.c_str()) + "/bare";
    EXPECT_EQ(RunTool({"--no-runtime", bare}).code, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(bare + "/level0"));
    EXPECT_FALSE(std::filesystem::exists(bare + "/Mono"));
    EXPECT_FALSE(std::filesystem::exists(bare + "/Managed"));
}
#endif
} // namespace

// Clips go into the first scene's shared assets, listed in its preload data, each with its frames
// as one sample bank of the kit in "sharedassets0.resource" at the offset its resource names.
TEST_F(DataFolderBuilderTest, ClipsAreWrittenWithTheirSampleBanksInTheSharedResourceFile)
{
    DataFolderDescription description;
    DataFolderDescription::AudioClip tone;
    tone.name = "Tone";
    tone.channels = 2;
    tone.frequency = 44100;
    for (int i = 0; i < 22050; ++i)
    {
        const float value = std::sin(6.2831853f * 440.0f * float(i) / 44100.0f);
        tone.frames.push_back(value);
        tone.frames.push_back(value);
    }
    DataFolderDescription::AudioClip streamed;
    streamed.name = "Streamed";
    streamed.frames.assign(1000, 0.5f);
    streamed.loadType = 2;
    streamed.preloadAudioData = false;
    streamed.loadInBackground = true;
    description.clips = {tone, streamed};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));

    std::ifstream in(PathIn(kClipResourceFileName).c_str(), std::ios::binary);
    const std::string resource((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Expected
    {
        const char* name;
        int channels;
        float length;
        int loadType;
        bool preload;
        bool background;
    };
    const Expected expected[] = {{"Tone", 2, 0.5f, 0, true, false}, {"Streamed", 1, 1000.0f / 44100.0f, 2, false, true}};
    uint64_t offset = 0;
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        auto* clip = dynamic_cast<AudioClip*>(Load("sharedassets0.assets", kFirstClipLocalIdentifier + int64_t(i)));
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(clip->GetName(), expected[i].name);
        EXPECT_EQ(clip->m_Channels, expected[i].channels);
        EXPECT_EQ(clip->m_Frequency, 44100);
        EXPECT_EQ(clip->m_BitsPerSample, 16);
        EXPECT_FLOAT_EQ(clip->m_Length, expected[i].length);
        EXPECT_EQ(clip->m_LoadType, expected[i].loadType);
        EXPECT_EQ(clip->m_PreloadAudioData, expected[i].preload);
        EXPECT_EQ(clip->m_LoadInBackground, expected[i].background);
        EXPECT_EQ(clip->m_CompressionFormat, 0);
        EXPECT_EQ(clip->m_Resource.m_Source, kClipResourceFileName);
        EXPECT_EQ(clip->m_Resource.m_Offset, offset);
        ASSERT_LE(clip->m_Resource.m_Offset + clip->m_Resource.m_Size, resource.size());
        EXPECT_EQ(resource.compare(size_t(offset), 4, "NBNK"), 0);
        offset += clip->m_Resource.m_Size;
    }
    EXPECT_EQ(offset, resource.size());
    auto* preload = dynamic_cast<PreloadData*>(Load("sharedassets0.assets", kPreloadDataLocalIdentifier));
    ASSERT_NE(preload, nullptr);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    preload->GetAssetInstanceIDs(ids);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], m_Manager->GetInstanceIDFromPathAndFileID(PathIn("sharedassets0.assets").c_str(),
                                                                kFirstClipLocalIdentifier));
}
