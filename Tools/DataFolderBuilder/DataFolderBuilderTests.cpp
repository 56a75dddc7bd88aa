#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/LoadingTestSupport.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
class DataFolderBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLoadingInitialized();
        m_PreviousFs = GetFileSystem();
        m_Fs = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(m_Fs);
        char pattern[] = "/tmp/nimbo-datafolder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        CreateAsyncReadManager();
        m_Manager = NIMBO_NEW(PathTablePersistentManager, kMemManager);
        m_PreviousManager = SetPersistentManager(m_Manager);
    }
    void TearDown() override
    {
        for (Object* object : m_Loaded)
            DeleteObjectLocked(object);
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
        if (object != nullptr)
            m_Loaded.push_back(object);
        return object;
    }
    Object* Find(const char* name, int64_t localIdentifier)
    {
        const InstanceID id =
            m_Manager->GetInstanceIDFromPathAndFileID(PathIn(name).c_str(), localIdentifier);
        Object* object = Object::IDToPointer(id);
        if (object != nullptr)
            m_Loaded.push_back(object);
        return object;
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

    ExpectFile("globalgamemanagers", {{kBuildSettingsLocalIdentifier, kBuildSettingsClassID}});
    ExpectFile("sharedassets0.assets", {{kPreloadDataLocalIdentifier, kPreloadDataClassID}});
    ExpectFile("level0", {{kLevelRootLocalIdentifier, 1}, {kLevelRootTransformLocalIdentifier, 4}});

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
    ASSERT_EQ(m_Manager->LoadFileCompletely(PathIn("level0").c_str()), 0);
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

    DestroySceneManager();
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
    DestroySceneManager();
    DestroyPersistentManager();
    SetPersistentManager(m_Manager);
}

TEST_F(DataFolderBuilderTest, AFolderThatCannotBeWrittenFailsWithTheFileNamed)
{
    LogCapture log;
    EXPECT_FALSE(WriteDataFolder(m_Folder + "/missing", DataFolderDescription{}));
    EXPECT_TRUE(log.Contains("missing/globalgamemanagers"));
}
} // namespace
