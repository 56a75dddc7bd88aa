// Data folders written by our own writer, loaded the way the player loads them: the persistent
// manager and scene manager as start-up makes them, the files on disk, blocking and on the
// loading thread.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Gives the stored field at path (below the root) another type name; its bytes stay as written.
void SetStoredType(TypeTree& tree, const char* path, const char* type)
{
    const TypeTreeIterator field = tree.Root().FindChildByPath(path);
    ASSERT_FALSE(field.IsNull()) << path;
    tree.GetNode(field.GetIndex()).m_TypeOffset = tree.FindOrAddString(type);
}

class LoadingRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-loadingroad-XXXXXX")); }
    void TearDown() override
    {
        UnloadEveryScene();
        TearDownLocalDisk();
    }

    core::string PathIn(const char* name) const { return m_Folder + "/" + name; }

    Scene* LoadLevel(bool onLoadingThread)
    {
        SceneManager& scenes = *GetSceneManager();
        if (!onLoadingThread)
            return scenes.LoadSceneByFilesBlocking("Assets/Main.nimbo", PathIn("level0"),
                                                   PathIn("sharedassets0.assets"), 0, kLoadSceneFirstScene);
        Scene* scene = nullptr;
        LoadSceneOperation* operation = scenes.LoadSceneAsyncByFiles("Assets/Main.nimbo", PathIn("level0"),
                                                                     PathIn("sharedassets0.assets"), 0,
                                                                     kLoadSceneFirstScene, false, scene);
        if (operation == nullptr)
            return nullptr;
        GetPreloadManager().WaitForAll();
        EXPECT_TRUE(operation->IsDone());
        operation->Release();
        return scene;
    }

    static size_t LiveCount(const TypeRecord* type)
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(*type, found);
        return found.size();
    }

    // What a tool does with a level it read outside the scene manager: its hierarchies go.
    static void DestroyLevelRootHierarchies()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Transform>(), found);
        dynamic_array<GameObject*> roots(kMemTempAlloc);
        for (Object* object : found)
        {
            Transform* transform = static_cast<Transform*>(object);
            if (transform->GetParent() == nullptr && transform->GetGameObjectPtr())
                roots.push_back(transform->GetGameObjectPtr());
        }
        for (GameObject* root : roots)
            DestroyGameObjectHierarchy(*root);
    }
};

// The runtime statics made the scene manager: the player never creates one itself.
TEST_F(LoadingRoadTest, TheSceneManagerExistsFromRuntimeInitialization)
{
    EXPECT_NE(GetSceneManager(), nullptr);
}

// Far more objects than the activation queue's first buckets: every one is published, the scene
// has every root, and unloading leaves nothing behind, on either road.
TEST_F(LoadingRoadTest, ALevelOfThousandsOfObjectsLoadsWholeBothWays)
{
    DataFolderDescription description;
    description.rootCount = 1000;
    description.childrenPerRoot = 1;
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));

    for (const bool onLoadingThread : {false, true})
    {
        SCOPED_TRACE(onLoadingThread ? "loading thread" : "blocking");
        LogCapture log;
        Scene* scene = LoadLevel(onLoadingThread);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->GetLoadingState(), kLoaded);
        EXPECT_EQ(scene->GetRootCount(), 1000);
        EXPECT_EQ(LiveCount(TypeOf<GameObject>()), 2000u);
        EXPECT_EQ(LiveCount(TypeOf<Transform>()), 2000u);
        EXPECT_EQ(GetPersistentManager()->GetActivationQueueSize(), 0u);
        SceneManager& scenes = *GetSceneManager();
        scenes.UnloadSceneInternal(scene);
        scenes.RemoveScene(scene);
        EXPECT_EQ(LiveCount(TypeOf<GameObject>()), 0u);
        EXPECT_EQ(LiveCount(TypeOf<Transform>()), 0u);
        EXPECT_FALSE(log.Contains("corrupted"));
        StopPreloadManager();
    }
}

// A level read by the persistent manager alone, twice per manager and then under a second
// manager over a ten times larger level: its LightmapSettings comes with the hierarchies without
// taking the active scene's slot or disturbing them, and is the one object that outlives the
// stream. Once everything the first manager loaded is gone, the second one, which hands out the
// same ids again, loads its level whole.
TEST_F(LoadingRoadTest, ALevelReadByThePersistentManagerAloneLoadsWholeAgainAndUnderANewManager)
{
    LightmapSettings* const activeSettings = GetLightmapSettings();
    for (const int32_t roots : {250, 2500})
    {
        SCOPED_TRACE(roots);
        if (roots != 250)
        {
            TearDownLocalDisk();
            SetUpLocalDisk(TemporaryPath("nimbo-loadingroad-XXXXXX"));
        }
        DataFolderDescription description;
        description.rootCount = roots;
        description.childrenPerRoot = 1;
        ASSERT_TRUE(WriteDataFolder(m_Folder, description));
        PathTablePersistentManager& manager = *GetPersistentManager();
        LogCapture log;
        for (int pass = 0; pass < 2; ++pass)
        {
            SCOPED_TRACE(pass);
            ASSERT_EQ(manager.LoadFileCompletely(PathIn("level0").c_str()), 0);
            EXPECT_EQ(LiveCount(TypeOf<GameObject>()), static_cast<size_t>(2 * roots));
            EXPECT_EQ(LiveCount(TypeOf<Transform>()), static_cast<size_t>(2 * roots));
            EXPECT_EQ(LiveCount(TypeOf<LightmapSettings>()), 1u);
            EXPECT_EQ(GetLightmapSettings(), activeSettings);
            DestroyLevelRootHierarchies();
            manager.UnloadStream(PathIn("level0"), true);
            EXPECT_EQ(LiveCount(TypeOf<GameObject>()) + LiveCount(TypeOf<Transform>()), 0u);
            EXPECT_EQ(LiveCount(TypeOf<LightmapSettings>()), 1u);
        }
        EXPECT_EQ(log.Count(), 0u);
    }
}

// Fields stored as another type than the class's are converted by the conversions the player's
// own persistent manager registered: a layer stored as "int", a position whose members were
// stored as "int".
TEST_F(LoadingRoadTest, FieldsStoredAsOtherTypesAreConvertedWithoutTestSetUp)
{
    ASSERT_TRUE(WriteDataFolder(m_Folder, DataFolderDescription{}));
    GameObject* root = CreateGameObject("Converted", false, 0, "Transform", nullptr);
    ASSERT_NE(root, nullptr);
    root->SetSelfActiveInternal(true);
    root->SetLayer(5);
    Transform& transform = static_cast<Transform&>(root->GetComponentAtIndex(0));
    // The position's bytes are the ints 2, 3, 4 under the member type "int".
    Vector3f stored;
    const int32_t ints[3] = {2, 3, 4};
    std::memcpy(&stored, ints, sizeof(ints));
    transform.SetLocalPosition(stored);
    SerializedFileBuilder level;
    level.AddObject(kLevelRootLocalIdentifier, *root);
    level.AddObject(kLevelRootTransformLocalIdentifier, transform);
    level.SetTypeTreeEdit(
        [](int32_t classID, TypeTree& tree)
        {
            if (classID == 1)
                SetStoredType(tree, "m_Layer", "int");
            if (classID == 4)
                for (const char* member : {"m_LocalPosition.x", "m_LocalPosition.y", "m_LocalPosition.z"})
                    SetStoredType(tree, member, "int");
        });
    ASSERT_TRUE(level.WriteToFile(PathIn("level0")));
    DestroyObjectChecked(root, true);

    Scene* scene = LoadLevel(false);
    ASSERT_NE(scene, nullptr);
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<GameObject>(), found);
    ASSERT_EQ(found.size(), 1u);
    GameObject& loaded = static_cast<GameObject&>(*found[0]);
    EXPECT_EQ(loaded.GetLayer(), 5u);
    const Vector3f position = static_cast<Transform*>(loaded.FindTransform())->GetLocalPosition();
    EXPECT_EQ(position.x, 2.0f);
    EXPECT_EQ(position.y, 3.0f);
    EXPECT_EQ(position.z, 4.0f);
}

// The class of each hash pair stored as a plain "int": the id keeps to its own 4 bytes, so the
// class and the hash next to it come back as stored.
TEST_F(LoadingRoadTest, ClassHashesWhoseClassIsStoredAsIntKeepClassAndHash)
{
    BuildSettings* settings = static_cast<BuildSettings*>(
        Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    settings->scenes = {"Assets/Main.nimbo"};
    settings->m_Version = "5.5.0f3";
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    settings->runtimeClassHashes = {{TypeOf<GameObject>(), hash}};
    SerializedFileBuilder managers;
    managers.AddObject(kBuildSettingsLocalIdentifier, *settings);
    managers.SetTypeTreeEdit([](int32_t, TypeTree& tree)
                             { SetStoredType(tree, "runtimeClassHashes.Array.data.first", "int"); });
    ASSERT_TRUE(managers.WriteToFile(PathIn("globalgamemanagers")));
    DestroyObjectChecked(settings, true);

    PathTablePersistentManager& manager = *GetPersistentManager();
    const InstanceID id = manager.GetInstanceIDFromPathAndFileID(PathIn("globalgamemanagers").c_str(),
                                                                 kBuildSettingsLocalIdentifier);
    BuildSettings* loaded = dynamic_cast<BuildSettings*>(manager.LoadObject(id));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->runtimeClassHashes.size(), 1u);
    EXPECT_EQ(loaded->runtimeClassHashes[0].first, TypeOf<GameObject>());
    EXPECT_EQ(std::memcmp(loaded->runtimeClassHashes[0].second.bytes, hash.bytes, 16), 0);
    DestroyObjectChecked(loaded, true);
}

// A game object whose stored active flag is the byte 109 loads active, with a bool of 1.
TEST_F(LoadingRoadTest, AStoredBoolOfAnyNonZeroByteLoadsAsTrue)
{
    ASSERT_TRUE(WriteDataFolder(m_Folder, DataFolderDescription{}));
    GameObject* root = CreateGameObject("Flag", false, 0, "Transform", nullptr);
    ASSERT_NE(root, nullptr);
    root->SetSelfActiveInternal(true);
    SerializedFileBuilder level;
    level.AddObject(kLevelRootLocalIdentifier, *root);
    level.AddObject(kLevelRootTransformLocalIdentifier, root->GetComponentAtIndex(0));
    std::vector<uint8_t> bytes = level.Build();
    dynamic_array<uint8_t> gameObjectBytes(kMemSerialization);
    WriteObjectToBuffer(gameObjectBytes, *root, kReadWriteFromSerializedFile);
    DestroyObjectChecked(root, true);
    // The game object is the first object of the data; "m_IsActive" is its last byte.
    const uint32_t dataOffset =
        uint32_t(bytes[12]) << 24 | uint32_t(bytes[13]) << 16 | uint32_t(bytes[14]) << 8 | bytes[15];
    uint8_t& active = bytes[dataOffset + gameObjectBytes.size() - 1];
    ASSERT_EQ(active, 1);
    active = 109;
    std::FILE* out = std::fopen(PathIn("level0").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);

    Scene* scene = LoadLevel(false);
    ASSERT_NE(scene, nullptr);
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<GameObject>(), found);
    ASSERT_EQ(found.size(), 1u);
    const bool selfActive = static_cast<GameObject*>(found[0])->IsSelfActive();
    uint8_t raw = 0;
    std::memcpy(&raw, &selfActive, 1);
    EXPECT_EQ(raw, 1);
    EXPECT_TRUE(static_cast<GameObject*>(found[0])->IsActive());
}

// Game objects with a Transform each, linked by the case and written as "level0"; the objects
// in memory get sane links back before they are destroyed.
struct HostileLevel
{
    std::vector<GameObject*> objects;
    Transform& TransformOf(size_t i) { return static_cast<Transform&>(objects[i]->GetComponentAtIndex(0)); }
};

enum class Hostility
{
    kOwnChild,
    kFathersOfEachOther,
    kChildThatIsNotStored,
    kChildThatIsAGameObject,
    kComponentThatIsNotStored,
};

struct HostileCase
{
    const char* name;
    Hostility hostility;
    const char* message;
    int roots;
};

void Link(HostileLevel& level, Hostility hostility)
{
    Transform& a = level.TransformOf(0);
    Transform& b = level.TransformOf(1);
    switch (hostility)
    {
    case Hostility::kOwnChild:
        a.GetChildrenInternal().push_back(&a);
        break;
    case Hostility::kFathersOfEachOther:
        a.SetParentInternal(&b);
        b.SetParentInternal(&a);
        a.GetChildrenInternal().push_back(&b);
        b.GetChildrenInternal().push_back(&a);
        break;
    case Hostility::kChildThatIsNotStored:
        a.GetChildrenInternal().push_back(nullptr);
        break;
    case Hostility::kChildThatIsAGameObject:
        a.GetChildrenInternal().push_back(reinterpret_cast<Transform*>(level.objects[1]));
        break;
    case Hostility::kComponentThatIsNotStored:
        level.objects[0]->GetComponentContainerInternal().push_back(ComponentPair{0, nullptr});
        break;
    }
}

void Unlink(HostileLevel& level)
{
    for (size_t i = 0; i < level.objects.size(); ++i)
    {
        level.TransformOf(i).GetChildrenInternal().clear();
        level.TransformOf(i).SetParentInternal(nullptr);
        level.objects[i]->GetComponentContainerInternal().resize_uninitialized(1);
    }
}

// Loaded links that make no tree, and a component that is not there, are repaired with the
// consistency messages before the scene's hierarchies are built; the scene then unloads whole.
TEST_F(LoadingRoadTest, HierarchiesThatAreNoTreesAreRepairedAndUnloadCleanly)
{
    const HostileCase cases[] = {
        {"own child", Hostility::kOwnChild, "CheckConsistency: Transform child has another parent", 2},
        {"fathers of each other", Hostility::kFathersOfEachOther,
         "CheckConsistency: Transform child has another parent", 1},
        {"child not stored", Hostility::kChildThatIsNotStored,
         "CheckConsistency: Transform child can't be loaded", 2},
        {"child is a game object", Hostility::kChildThatIsAGameObject,
         "CheckConsistency: Transform child can't be loaded", 2},
        {"component not stored", Hostility::kComponentThatIsNotStored,
         "Component could not be loaded when loading game object. Cleaning up!", 2},
    };
    ASSERT_TRUE(WriteDataFolder(m_Folder, DataFolderDescription{}));
    for (const HostileCase& c : cases)
        for (const bool onLoadingThread : {false, true})
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(onLoadingThread ? "loading thread" : "blocking");
            HostileLevel level;
            SerializedFileBuilder builder;
            int64_t next = 1;
            for (const char* name : {"A", "B"})
            {
                GameObject* object = CreateGameObject(name, false, 0, "Transform", nullptr);
                ASSERT_NE(object, nullptr);
                object->SetSelfActiveInternal(true);
                level.objects.push_back(object);
                builder.AddObject(next++, *object);
                builder.AddObject(next++, object->GetComponentAtIndex(0));
            }
            Link(level, c.hostility);
            const bool written = builder.WriteToFile(PathIn("level0"));
            Unlink(level);
            for (GameObject* object : level.objects)
                DestroyObjectChecked(object, true);
            ASSERT_TRUE(written);

            LogCapture log;
            Scene* scene = LoadLevel(onLoadingThread);
            ASSERT_NE(scene, nullptr);
            EXPECT_EQ(scene->GetLoadingState(), kLoaded);
            EXPECT_TRUE(log.Contains(c.message));
            EXPECT_EQ(scene->GetRootCount(), c.roots);
            EXPECT_EQ(LiveCount(TypeOf<GameObject>()), 2u);
            SceneManager& scenes = *GetSceneManager();
            scenes.UnloadSceneInternal(scene);
            scenes.RemoveScene(scene);
            EXPECT_EQ(LiveCount(TypeOf<GameObject>()), 0u);
            EXPECT_EQ(LiveCount(TypeOf<Transform>()), 0u);
            StopPreloadManager();
        }
}
} // namespace
