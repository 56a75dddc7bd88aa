// Assets loaded out of a bundle written by our own writers (the objects through their class
// transfers into a serialized file, the file into a container), opened the way bundle loading
// opens it: mounted under "archive:/", registered as an external stream, the bundle object
// loaded by instance id and registered. Managed types come from the scripting host double.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Loading/AssetBundles/AssetBundleMountPath.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Objects/ScriptingHostTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/ResourceStandInsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Local identifiers inside the bundle's serialized file. WriteBundleFile stores the objects under
// them and IDOf turns them back into instance ids, so both sides have to agree and each number
// must stay distinct.
enum : int64_t
{
    kBundleObject = 1,
    kPrefab = 3,
    kPrefabTransform = 4,
    kPrefabMesh = 5,
    kOtherAsset = 6,
    kManifest = 7,
};

// Every test starts with the bundle of WriteBundleFile mounted and registered but none of its
// assets loaded, so a test can tell which objects its own requests brought in.
class AssetBundleRequestRoadTest : public LocalDiskTest
{
protected:
    // The order matters: OpenBundle writes into the folder that SetUpLocalDisk prepares, and
    // objectClass must exist before the classes made with it as their parent.
    void SetUp() override
    {
        SetUpLocalDisk(TemporaryPath("nimbo-bundlerequest-XXXXXX"));
        m_Managed = std::make_unique<FakeScriptingHost>();
        objectClass = m_Managed->MakeEngineClass(TypeOf<Object>(), nullptr);
        gameObjectClass = m_Managed->MakeEngineClass(TypeOf<GameObject>(), objectClass);
        meshClass = m_Managed->MakeEngineClass(TypeOf<Mesh>(), objectClass);
        textureClass = m_Managed->MakeEngineClass(TypeOf<Texture>(), objectClass);
        spriteClass = m_Managed->MakeEngineClass(TypeOf<Sprite>(), objectClass);
        // An ASSERT inside a helper only leaves the helper. This wrapper turns it into a fatal
        // failure of SetUp, so the test body is skipped when the bundle could not be opened.
        ASSERT_NO_FATAL_FAILURE(OpenBundle());
    }
    void TearDown() override
    {
        // Preloading stops before anything it might still be reading, be it the objects, the
        // stream or the mounted storage, is taken away.
        StopPreloadManager();
        DestroyPreloadManager();
        // TearDown also runs after a failed SetUp; the pointer is still null if OpenBundle stopped
        // before it had a bundle object.
        if (m_Bundle != nullptr)
        {
            GetAssetBundleManager().UnregisterAssetBundle(m_Bundle);
            // The reader has to be taken out while the bundle still exists, because the bundle
            // itself was loaded from m_Path and goes with the other objects on the next line.
            ArchiveStorageReader* owned = m_Bundle->TakeArchiveStorageReader();
            DestroyObjectsLoadedFrom({m_Path});
            // The stream's path resolves through the mounted storage, so it is unloaded before the
            // storage is removed, and the reader is released last.
            GetPersistentManager()->UnloadStream(m_Path, true);
            GetArchiveRedirectFileSystemHandler().RemoveStorage(owned);
            owned->Release();
        }
        m_Managed.reset();
        TearDownLocalDisk();
    }

    // "assets/hero.prefab" holds the prefab (the main asset, with its Transform and mesh in its
    // slice) and then its mesh; "assets/other.asset" a texture.
    static std::vector<uint8_t> WriteBundleFile()
    {
        SerializedFileBuilder file;
        Scratch scratch;
        AssetBundle& bundle = scratch.Add<AssetBundle>(file, kBundleObject, "heroes");
        GameObject& hero = scratch.AddGameObject(file, kPrefab, kPrefabTransform, "hero");
        Mesh& mesh = scratch.Add<Mesh>(file, kPrefabMesh, "hero mesh");
        Texture2D& other = scratch.Add<Texture2D>(file, kOtherAsset, "other");
        // Stored out of index order, as a broken build could.
        AssetBundleManifest& manifest = scratch.Add<AssetBundleManifest>(file, kManifest, "AssetBundleManifest");
        // The two entries depend on each other: heroes (0) names 1 and textures/hd (1) names 0.
        // The first hash byte is index + 1, so heroes gets 1 and textures/hd gets 2, which lets a
        // test see that a hash stayed with its name after sorting.
        for (auto [index, name, dependency] : {std::tuple{1, "textures/hd", 0}, std::tuple{0, "heroes", 1}})
        {
            SharedConstString stored;
            stored.assign(name, kMemString);
            manifest.m_AssetBundleNames.emplace_back(index, stored);
            AssetBundleInfo info;
            info.AssetBundleHash.bytes[0] = static_cast<uint8_t>(index + 1);
            info.AssetBundleDependencies.push_back(dependency);
            manifest.m_AssetBundleInfos.emplace_back(index, std::move(info));
        }
        bundle.m_AssetBundleName.assign("heroes", kMemString);
        // The positions in this table are what the AssetInfo values below refer to: 0 prefab, 1
        // Transform, 2 mesh, 3 texture, 4 manifest. Reordering the list means changing those
        // numbers too.
        for (Object* object :
             std::initializer_list<Object*>{&hero, &hero.GetComponentAtIndex(0), &mesh, &other, &manifest})
            bundle.m_PreloadTable.push_back(PPtr<Object>(object));
        // The first two numbers are the start and length of a slice of the preload table: {0, 3}
        // covers prefab, Transform and mesh, while {2, 1} further down covers the mesh alone.
        const AssetInfo heroInfo{0, 3, PPtr<Object>(&hero)};
        bundle.m_Container.emplace("assets/hero.prefab", heroInfo);
        // Same key as the prefab on purpose: the container keeps both entries, and the prefab,
        // inserted first, is the one found first.
        bundle.m_Container.emplace("assets/hero.prefab", AssetInfo{2, 1, PPtr<Object>(&mesh)});
        bundle.m_Container.emplace("assets/other.asset", AssetInfo{3, 1, PPtr<Object>(&other)});
        bundle.m_Container.emplace("assetbundlemanifest", AssetInfo{4, 1, PPtr<Object>(&manifest)});
        bundle.m_MainAsset = heroInfo;
        // The objects were added before their tables and names were filled in, so their data has
        // to be collected here, after the last change.
        return file.Build();
    }

    // Goes from bytes to a registered bundle in a fixed order: write the container, mount it,
    // register its inner file as a stream, load the bundle object, hand it the reader. Each step
    // uses what the one before it set up.
    void OpenBundle()
    {
        const std::vector<uint8_t> file = WriteBundleFile();
        ASSERT_FALSE(file.empty());
        const archivetest::Bytes container = archivetest::BuildArchive({{"CAB-request", file}});
        const core::string containerPath = m_Folder + "/heroes.bundle";
        {
            // The inner scope ends the life of the output file before the reader opens the same
            // path.
            File out;
            ASSERT_TRUE(out.Open(FileEntry(containerPath.c_str()), kFileWrite));
            uint64_t written = 0;
            ASSERT_TRUE(out.Write(container.size(), container.data(), &written));
            ASSERT_TRUE(out.Close());
        }
        ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        ASSERT_EQ(reader->InitializeFromPath(containerPath.c_str(), 0), kArchiveReadOk);
        const core::string firstNode = reader->GetNodes().front().path;
        // The mount name is derived from the first node and set before the storage is added;
        // m_Path is built from the same node, so the two match.
        reader->SetMountName(GetArchiveMountDirectory(firstNode));
        ASSERT_TRUE(GetArchiveRedirectFileSystemHandler().AddStorage(reader));
        m_Path = GetArchiveMountPath(firstNode) + firstNode;
        ASSERT_TRUE(GetPersistentManager()->LoadExternalStream(m_Path, m_Path, 0x100, 0, -1));
        Object* loaded = InstanceIDToObject(IDOf(kBundleObject));
        ASSERT_NE(loaded, nullptr);
        // Guards the static_cast below, since the lookup only promises an Object.
        ASSERT_TRUE(loaded->IsDerivedFrom(*TypeOf<AssetBundle>()));
        m_Bundle = static_cast<AssetBundle*>(loaded);
        // From here the reader is reached through the bundle, and TearDown takes it back from
        // there to remove and release it.
        m_Bundle->SetArchiveStorageReader(reader);
        GetAssetBundleManager().RegisterAssetBundle(m_Bundle);
    }

    // Valid only once OpenBundle has set m_Path. It maps an identifier to an instance id without
    // loading the object, which is why tests can pass the result to IDToPointer and expect null.
    InstanceID IDOf(int64_t localIdentifier) const
    {
        return GetPersistentManager()->SerializedObjectKeyToInstanceID(m_Path, localIdentifier);
    }
    // Keeps the order and writes 0 for a null object, so a missing result shows up as a wrong
    // element in the comparison instead of a crash.
    std::vector<InstanceID> IDsOf(const std::vector<Object*>& objects) const
    {
        std::vector<InstanceID> ids;
        for (Object* object : objects)
            ids.push_back(object != nullptr ? object->GetInstanceID() : 0);
        return ids;
    }

    std::unique_ptr<FakeScriptingHost> m_Managed;
    ScriptingClass* objectClass = nullptr;
    ScriptingClass* gameObjectClass = nullptr;
    ScriptingClass* meshClass = nullptr;
    ScriptingClass* textureClass = nullptr;
    ScriptingClass* spriteClass = nullptr;
    // Path of the serialized file inside the mount. It is the key for instance ids, for unloading
    // the stream and for destroying what was loaded from it.
    core::string m_Path;
    // Plain pointer to an object loaded from m_Path; it is destroyed with the rest of that file's
    // objects in TearDown.
    AssetBundle* m_Bundle = nullptr;
};

TEST_F(AssetBundleRequestRoadTest, SynchronousLoadsTakeTheFirstFittingAssetOrEveryOne)
{
    LogCapture log;
    EXPECT_EQ(GetInstanceIDSafe(LoadAssetFromBundle(*m_Bundle, "hero", objectClass)), IDOf(kPrefab));
    // The prefab's slice came with it; the other asset did not.
    EXPECT_NE(Object::IDToPointer(IDOf(kPrefabTransform)), nullptr);
    EXPECT_EQ(Object::IDToPointer(IDOf(kOtherAsset)), nullptr);
    // Same entry name in another case, but the class filter passes over the prefab, which comes
    // first, and takes the mesh. With spriteClass neither entry fits and the result is null.
    EXPECT_EQ(GetInstanceIDSafe(LoadAssetFromBundle(*m_Bundle, "Hero", meshClass)), IDOf(kPrefabMesh));
    EXPECT_EQ(LoadAssetFromBundle(*m_Bundle, "hero", spriteClass), nullptr);

    std::vector<Object*> all;
    LoadAssetsFromBundle(*m_Bundle, "assets/hero.prefab", objectClass, all);
    EXPECT_EQ(IDsOf(all), (std::vector<InstanceID>{IDOf(kPrefab), IDOf(kPrefabMesh)}));
    all.clear();
    LoadAssetsFromBundle(*m_Bundle, "", objectClass, all);
    // The expected order is that of the container's keys, not of the file: "assetbundlemanifest"
    // sorts before "assets/..." because 'b' comes before 's', though the manifest was written
    // last.
    EXPECT_EQ(IDsOf(all), (std::vector<InstanceID>{IDOf(kManifest), IDOf(kPrefab), IDOf(kPrefabMesh), IDOf(kOtherAsset)}));
    all.clear();
    LoadAssetsFromBundle(*m_Bundle, "nothing", objectClass, all);
    EXPECT_TRUE(all.empty());
    // Lookups that find nothing, by type or by name, must stay silent as well.
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(AssetBundleRequestRoadTest, TheManifestOfABundleAnswersOnceLoaded)
{
    ScriptingClass* manifestClass = m_Managed->MakeEngineClass(TypeOf<AssetBundleManifest>(), objectClass);
    Object* loaded = LoadAssetFromBundle(*m_Bundle, "AssetBundleManifest", manifestClass);
    ASSERT_NE(loaded, nullptr);
    AssetBundleManifest& manifest = static_cast<AssetBundleManifest&>(*loaded);
    EXPECT_EQ(manifest.GetHideFlags(), 61u);
    std::vector<core::string> out;
    // Heroes depends on textures/hd, which depends on heroes again. The walk must end on that
    // cycle and leave the asked bundle out of its own answer.
    manifest.GetAllDependencies("Heroes", out);
    EXPECT_EQ(out, (std::vector<core::string>{"textures/hd"}));
    // The vector still holds the previous answer; expecting exactly two names means the call
    // replaces the contents rather than appending.
    manifest.GetAllAssetBundles(out);
    EXPECT_EQ(out, (std::vector<core::string>{"heroes", "textures/hd"}));
    // Backslash and upper case must still reach "textures/hd", whose first hash byte was written
    // as 1 + 1 = 2.
    EXPECT_EQ(manifest.GetAssetBundleHash("textures\\HD").bytes[0], 2);
    EXPECT_EQ(manifest.m_AssetBundleNames.front().first, 0) << "sorted by index when read";
    EXPECT_EQ(manifest.m_AssetBundleInfos.size(), 2u);
}

TEST_F(AssetBundleRequestRoadTest, ARequestWithNothingToLoadIsDoneAtOnce)
{
    AssetBundleAssetLoadOperation* none = CreateAssetBundleAssetLoadOperation(*m_Bundle, "nothing", objectClass, false);
    EXPECT_TRUE(none->IsDone());
    EXPECT_FLOAT_EQ(none->GetProgress(), 1.0f);
    EXPECT_EQ(none->GetAsset(), nullptr);
    std::vector<Object*> all;
    none->GetAllAssets(all);
    EXPECT_TRUE(all.empty());
    none->Release();

    // Only the texture matches, and it is loaded already: its slice goes to the loaded list.
    Object* other = InstanceIDToObject(IDOf(kOtherAsset));
    ASSERT_NE(other, nullptr);
    AssetBundleAssetLoadOperation* loaded = CreateAssetBundleAssetLoadOperation(*m_Bundle, "other", textureClass, false);
    EXPECT_TRUE(loaded->IsDone());
    EXPECT_TRUE(loaded->GetInstanceIDsToLoad().empty());
    EXPECT_EQ(loaded->GetInstanceIDsAlreadyLoaded().size(), 1u);
    EXPECT_EQ(loaded->GetAsset(), other);
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());

    // A finished request keeps its lists in the registry's report until it is released.
    dynamic_array<InstanceID> kept(kMemTempAlloc);
    GetAssetBundleManager().CollectCompletedRequestObjects(kept);
    EXPECT_EQ(std::vector<InstanceID>(kept.begin(), kept.end()), std::vector<InstanceID>{IDOf(kOtherAsset)});
    loaded->Release();
    kept.clear();
    GetAssetBundleManager().CollectCompletedRequestObjects(kept);
    EXPECT_TRUE(kept.empty());
}

TEST_F(AssetBundleRequestRoadTest, AnEarlyResultGivesWhatCompletionGives)
{
    // The type test happens before loading: the mesh request finds only the mesh entry.
    AssetBundleAssetLoadOperation* mesh = CreateAssetBundleAssetLoadOperation(*m_Bundle, "hero", meshClass, false);
    EXPECT_EQ(mesh->GetFoundAssets().size(), 1u);
    AssetBundleAssetLoadOperation* all = CreateAssetBundleAssetLoadOperation(*m_Bundle, "hero", objectClass, true);
    EXPECT_EQ(all->GetFoundAssets().size(), 2u);
    // The prefab's slice gives positions 0, 1, 2 and the mesh's slice gives 2 again; the mesh is
    // listed once, so four positions become three ids.
    EXPECT_EQ(std::vector<InstanceID>(all->GetInstanceIDsToLoad().begin(), all->GetInstanceIDsToLoad().end()),
              (std::vector<InstanceID>{IDOf(kPrefab), IDOf(kPrefabTransform), IDOf(kPrefabMesh)}));

    // Asked while queued (or while the loading thread orders its lists).
    std::vector<Object*> early;
    all->GetAllAssets(early);
    // Results follow the matching container entries, not the slices: the Transform is loaded along
    // but is not returned.
    EXPECT_EQ(IDsOf(early), (std::vector<InstanceID>{IDOf(kPrefab), IDOf(kPrefabMesh)}));
    EXPECT_EQ(GetInstanceIDSafe(mesh->GetAsset()), IDOf(kPrefabMesh));

    GetPreloadManager().WaitForAll();
    ASSERT_TRUE(all->IsDone());
    ASSERT_TRUE(mesh->IsDone());
    std::vector<Object*> late;
    all->GetAllAssets(late);
    // Compares pointers, so completion must hand out the very objects of the early answer and not
    // load them a second time.
    EXPECT_EQ(late, early);
    EXPECT_EQ(GetInstanceIDSafe(all->GetAsset()), IDOf(kPrefab));
    mesh->Release();
    all->Release();
}

TEST_F(AssetBundleRequestRoadTest, ARequestOfABundleAlreadyUnloadedFindsNothing)
{
    AssetBundle* gone = Make<AssetBundle>("gone");
    gone->m_AssetBundleName.assign("gone", kMemString);
    // Built directly rather than through the create function, so that the bundle can be deleted
    // between construction and the search.
    AssetBundleAssetLoadOperation* request = new AssetBundleAssetLoadOperation(*gone, "hero", objectClass);
    DeleteObjectImmediate(gone);
    LogCapture log;
    request->FindAssets(false);
    // The message still names the bundle after its deletion, so the request must have kept the
    // name from its construction.
    EXPECT_EQ(log.CountContaining("AssetBundleRequest won't complete. Asset bundle gone was already unloaded."), 1u);
    EXPECT_TRUE(request->GetFoundAssets().empty());
    // Completing a request that found no assets must be harmless and leave its result null.
    request->CompleteImmediately();
    EXPECT_EQ(request->GetAsset(), nullptr);
    request->Release();
}
} // namespace
