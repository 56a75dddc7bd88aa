#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/AssetBundles/AssetBundleMountPath.h"
#include "Runtime/Loading/AssetBundles/AssetBundleTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Mono/MonoClassRegistration.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializedFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Scripts are the scripting host's class: its list is registered as the player registers it,
// whichever test brings the model up first.
[[maybe_unused]] const bool kScriptClassesAdded = (AddClassListRegistrar(&RegisterMonoClasses), true);

constexpr char kConflict[] = "is already registered with another AssetBundle";

std::vector<InstanceID> ManagerIds(const dynamic_array<InstanceID>& ids)
{
    return std::vector<InstanceID>(ids.begin(), ids.end());
}
dynamic_array<InstanceID> List(const std::vector<InstanceID>& ids)
{
    dynamic_array<InstanceID> list(kMemTempAlloc);
    list.assign(ids.data(), ids.data() + ids.size());
    return list;
}
std::vector<InstanceID> Sorted(const dynamic_array<InstanceID>& ids)
{
    std::vector<InstanceID> sorted = ManagerIds(ids);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Registers bundles for one test and unregisters whatever is left at its end.
class AssetBundleManagerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (AssetBundlePtr& bundle : m_Bundles)
            Registry().UnregisterAssetBundle(bundle.get());
    }
    static AssetBundleManager& Registry() { return GetAssetBundleManager(); }

    AssetBundle& Bundle(const char* name, const char* bundleName = "", bool streamed = false)
    {
        m_Bundles.push_back(MakeAssetBundle(name, bundleName, streamed));
        return *m_Bundles.back();
    }
    // A streamed-scene bundle with its scenes, whose archive's first node has the name.
    AssetBundle& SceneBundle(const char* name, const std::vector<const char*>& scenes,
                             const std::string& firstNode = "CAB-0123")
    {
        AssetBundle& bundle = Bundle(name, "", true);
        for (const char* scene : scenes)
            AddAsset(bundle, scene, 0);
        bundle.RebuildLookups();
        bundle.SetArchiveStorageReader(MakeArchiveReader({firstNode, "CAB-0123.resS"}));
        return bundle;
    }

    std::vector<AssetBundlePtr> m_Bundles;
};

TEST_F(AssetBundleManagerTest, AStreamedSceneBundleRegistersEveryPathAndEachNameOnce)
{
    AssetBundle& bundle = SceneBundle("scenes", {"Assets/B/Level1.nimbo", "Assets/A/Level1.nimbo"});
    LogCapture log;
    Registry().RegisterAssetBundle(&bundle);
    EXPECT_EQ(log.Count(), 0u);

    core::string scenePath, levelPath;
    ASSERT_TRUE(Registry().FindStreamedScene("Level1", scenePath, levelPath));
    EXPECT_EQ(scenePath, "Assets/A/Level1.nimbo");
    EXPECT_EQ(levelPath, "archive:/CAB-0123/BuildPlayer-Level1");
    ASSERT_TRUE(Registry().FindStreamedScene("Assets/B/Level1.nimbo", scenePath, levelPath));
    EXPECT_EQ(scenePath, "Assets/B/Level1.nimbo");

    // The registry never sees a streamed-scene bundle by its bundle name.
    dynamic_array<InstanceID> out(kMemTempAlloc);
    EXPECT_EQ(Registry().FindBundleOwningObject(0, nullptr, {}, out), nullptr);

    Registry().UnregisterAssetBundle(&bundle);
    EXPECT_FALSE(Registry().FindStreamedScene("Level1", scenePath, levelPath));
    EXPECT_FALSE(Registry().FindStreamedScene("Assets/A/Level1", scenePath, levelPath));
}

TEST_F(AssetBundleManagerTest, FindStreamedSceneNormalisesPathsButMatchesNamesExactly)
{
    Registry().RegisterAssetBundle(&SceneBundle("scenes", {"Assets/Scenes/Level1.nimbo", "Assets/My.Level.nimbo"}));
    const struct
    {
        const char* text;
        bool found;
        const char* scenePath;
        const char* levelPath;
    } cases[] = {
        {"Assets/Scenes/Level1", true, "Assets/Scenes/Level1.nimbo", "archive:/CAB-0123/BuildPlayer-Level1"},
        {"Scenes/Level1.nimbo", true, "Assets/Scenes/Level1.nimbo", "archive:/CAB-0123/BuildPlayer-Level1"},
        {"Scenes/Level1", true, "Assets/Scenes/Level1.nimbo", "archive:/CAB-0123/BuildPlayer-Level1"},
        {"Assets/Scenes/Level1.NIMBO", false, "", ""}, // looked up as written
        {"assets/Scenes/Level1.nimbo", false, "", ""},
        {"Level1.nimbo", false, "", ""},
        {"level1", false, "", ""},
        {"Level1", true, "Assets/Scenes/Level1.nimbo", "archive:/CAB-0123/BuildPlayer-Level1"},
        {"Assets/My.Level", true, "Assets/My.Level.nimbo", "archive:/CAB-0123/BuildPlayer-My"},
        {"", false, "", ""},
    };
    for (const auto& c : cases)
    {
        core::string scenePath, levelPath;
        EXPECT_EQ(Registry().FindStreamedScene(c.text, scenePath, levelPath), c.found) << c.text;
        if (c.found)
        {
            EXPECT_EQ(scenePath, c.scenePath) << c.text;
            EXPECT_EQ(levelPath, c.levelPath) << c.text;
        }
    }
}

TEST_F(AssetBundleManagerTest, AScenePathOfAnotherBundleWarnsOnceAndStaysWithTheFirst)
{
    AssetBundle& first = SceneBundle("first", {"Assets/Level1.nimbo"}, "CAB-first");
    AssetBundle& second = SceneBundle("second", {"Assets/Level1.nimbo", "Assets/Other.nimbo"}, "CAB-second");
    Registry().RegisterAssetBundle(&first);
    LogCapture log;
    Registry().RegisterAssetBundle(&second);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text,
              "Scene 'Assets/Level1.nimbo' from AssetBundle 'second' is already registered with another "
              "AssetBundle 'first'.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Warning);

    core::string scenePath, levelPath;
    ASSERT_TRUE(Registry().FindStreamedScene("Level1", scenePath, levelPath));
    EXPECT_EQ(levelPath, "archive:/CAB-first/BuildPlayer-Level1");
    ASSERT_TRUE(Registry().FindStreamedScene("Other", scenePath, levelPath));
    EXPECT_EQ(levelPath, "archive:/CAB-second/BuildPlayer-Other");

    Registry().UnregisterAssetBundle(&second);
    ASSERT_TRUE(Registry().FindStreamedScene("Assets/Level1.nimbo", scenePath, levelPath));
    EXPECT_EQ(levelPath, "archive:/CAB-first/BuildPlayer-Level1");
    EXPECT_FALSE(Registry().FindStreamedScene("Other", scenePath, levelPath));
    Registry().UnregisterAssetBundle(&first);
    EXPECT_FALSE(Registry().FindStreamedScene("Assets/Level1.nimbo", scenePath, levelPath));

    // One path twice in one bundle names that bundle twice.
    AssetBundle& twice = SceneBundle("twice", {"Assets/Same.nimbo", "Assets/Same.nimbo"});
    log.Clear();
    Registry().RegisterAssetBundle(&twice);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Entries()[0].text.find("from AssetBundle 'twice' " + std::string(kConflict) + " 'twice'."),
              std::string::npos);
}

TEST_F(AssetBundleManagerTest, ScenesWhoseTextTheTablesCannotHoldAreSkippedSilently)
{
    AssetBundle& bundle = SceneBundle("odd", {"", "Assets/.nimbo", "Assets/Fine.nimbo"});
    LogCapture log;
    Registry().RegisterAssetBundle(&bundle);
    EXPECT_EQ(log.Count(), 0u);
    core::string scenePath, levelPath;
    EXPECT_TRUE(Registry().FindStreamedScene("Fine", scenePath, levelPath));
    EXPECT_TRUE(Registry().FindStreamedScene("Assets/.nimbo", scenePath, levelPath));
    Registry().UnregisterAssetBundle(&bundle);
    EXPECT_FALSE(Registry().FindStreamedScene("Fine", scenePath, levelPath));
}

TEST_F(AssetBundleManagerTest, ABundleWithoutItsArchiveFindsNoScene)
{
    AssetBundle& bundle = SceneBundle("scenes", {"Assets/Level1.nimbo"});
    Registry().RegisterAssetBundle(&bundle);
    bundle.TakeArchiveStorageReader()->Release();
    core::string scenePath, levelPath;
    EXPECT_FALSE(Registry().FindStreamedScene("Level1", scenePath, levelPath));
    EXPECT_EQ(levelPath, "");
}

TEST_F(AssetBundleManagerTest, BundleNamesAreTakenOverSilentlyAndRemovedByEitherBundle)
{
    AssetBundle& a = Bundle("a", "x");
    AddAsset(a, "assets/a", 2, {20});
    a.RebuildLookups();
    AssetBundle& b = Bundle("b", "x");
    AddAsset(b, "assets/b", 4, {40});
    b.RebuildLookups();
    LogCapture log;
    Registry().RegisterAssetBundle(&a);
    Registry().RegisterAssetBundle(&b);
    EXPECT_EQ(log.Count(), 0u);

    dynamic_array<InstanceID> out(kMemTempAlloc);
    AssetBundleManager::Dependencies x(1);
    x[0].assign("x", kMemString);
    EXPECT_EQ(Registry().FindBundleOwningObject(2, nullptr, x, out), nullptr);
    EXPECT_EQ(Registry().FindBundleOwningObject(4, nullptr, x, out), &b);
    EXPECT_EQ(ManagerIds(out), std::vector<InstanceID>{40});

    Registry().UnregisterAssetBundle(&a);
    out.clear();
    EXPECT_EQ(Registry().FindBundleOwningObject(4, nullptr, x, out), nullptr);
    // The bundle given directly is asked first, registered or not.
    EXPECT_EQ(Registry().FindBundleOwningObject(2, &a, x, out), &a);

    Registry().UnregisterAssetBundle(nullptr);
    Registry().AddLoadAssetOperation(nullptr);
    Registry().RemoveLoadAssetOperation(nullptr);
}

TEST_F(AssetBundleManagerTest, FinishedRequestsGiveTheirIdsOnceInAscendingOrder)
{
    dynamic_array<InstanceID> out(kMemTempAlloc);
    out.push_back(100);
    Registry().CollectCompletedRequestObjects(out);
    EXPECT_EQ(ManagerIds(out), std::vector<InstanceID>{100});

    AssetBundleAssetLoadOperation* done = new AssetBundleAssetLoadOperation();
    done->GetInstanceIDsToLoad() = List({7, 3});
    done->GetInstanceIDsAlreadyLoaded() = List({3, 9});
    done->CompleteImmediately();
    AssetBundleAssetLoadOperation* pending = new AssetBundleAssetLoadOperation();
    pending->GetInstanceIDsToLoad() = List({1, 50});
    Registry().CollectCompletedRequestObjects(out);
    EXPECT_EQ(ManagerIds(out), (std::vector<InstanceID>{100, 3, 7, 9}));

    // Operations leave the set with their last reference.
    done->Release();
    pending->Release();
    out.clear();
    Registry().CollectCompletedRequestObjects(out);
    EXPECT_TRUE(out.empty());
}

TEST_F(AssetBundleManagerTest, DependenciesExpandUnloadedObjectsThroughACycleEachIdOnce)
{
    // main depends on dep1, dep1 on dep2, dep2 back on dep1.
    AssetBundle& dep1 = Bundle("dep1", "dep1");
    AddAsset(dep1, "assets/x", 1002, {1004, 1006});
    SetDependencies(dep1, {"dep2"});
    dep1.RebuildLookups();
    AssetBundle& dep2 = Bundle("dep2", "dep2");
    AddAsset(dep2, "assets/y", 1004, {1002, 1008});
    SetDependencies(dep2, {"dep1"});
    dep2.RebuildLookups();
    AssetBundle& main = Bundle("main", "main");
    SetDependencies(main, {"dep1", "missing"});
    // A loaded object is kept without being expanded, even where a bundle claims it.
    AddAsset(dep2, "assets/loaded", main.GetInstanceID(), {1010});
    dep2.RebuildLookups();
    for (AssetBundle* bundle : {&dep1, &dep2, &main})
        Registry().RegisterAssetBundle(bundle);

    dynamic_array<InstanceID> list = List({1002, 1012, 1002, main.GetInstanceID()});
    Registry().SortPreloadObjects(&main, main.m_Dependencies, false, list);
    EXPECT_EQ(Sorted(list), (std::vector<InstanceID>{main.GetInstanceID(), 1002, 1004, 1006, 1008, 1012}));

    // Without dependencies the list is only ordered: repeats stay.
    list = List({1002, 1012, 1002});
    Registry().SortPreloadObjects(&main, {}, false, list);
    EXPECT_EQ(Sorted(list), (std::vector<InstanceID>{1002, 1002, 1012}));

    // A scene's list has no bundle; an object nobody claims stays unexpanded.
    list = List({1012});
    Registry().SortPreloadObjects(nullptr, main.m_Dependencies, false, list);
    EXPECT_EQ(ManagerIds(list), std::vector<InstanceID>{1012});

    list.clear();
    Registry().SortPreloadObjects(&main, main.m_Dependencies, false, list);
    EXPECT_TRUE(list.empty());
}

TEST_F(AssetBundleManagerTest, AChainOfPreloadObjectsLongerThanAnyStackIsWalked)
{
    // Downloaded data may chain every asset to the next one.
    constexpr int kChain = 200000;
    AssetBundle& bundle = Bundle("chain", "chain");
    for (int i = 0; i < kChain; ++i)
        AddAsset(bundle, ("assets/" + std::to_string(i)).c_str(), 1000000 + 2 * i, {1000000 + 2 * (i + 1)});
    bundle.RebuildLookups();
    SetDependencies(bundle, {"chain"});
    Registry().RegisterAssetBundle(&bundle);
    dynamic_array<InstanceID> list = List({1000000});
    Registry().SortPreloadObjects(&bundle, bundle.m_Dependencies, false, list);
    EXPECT_EQ(list.size(), static_cast<size_t>(kChain + 1));
}

TEST_F(AssetBundleManagerTest, AnUnresolvableBundleReferenceWarnsAndLeavesTheList)
{
    AssetBundlePtr gone = MakeAssetBundle();
    const InstanceID goneID = gone->GetInstanceID();
    gone.reset();
    PreloadData* notABundle = static_cast<PreloadData*>(
        Object::Produce(TypeOf<PreloadData>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    for (InstanceID reference : {0, goneID, notABundle->GetInstanceID()})
    {
        LogCapture log;
        dynamic_array<InstanceID> list = List({9, 5});
        Registry().SortPreloadObjectsOfBundle(PPtr<AssetBundle>::FromInstanceID(reference), false, list);
        EXPECT_EQ(ManagerIds(list), (std::vector<InstanceID>{9, 5})) << reference;
        ASSERT_EQ(log.Count(), 1u) << reference;
        EXPECT_EQ(log.Entries()[0].text, "Asset bundle was already unloaded.");
        EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    }
    DeleteObjectLocked(notABundle);
}

// The registry's lock is taken once per sort: a writer that starts waiting while a sort holds it
// must not block the sort's own lookups, or neither would finish.
TEST_F(AssetBundleManagerTest, ThreadsAWriterWaitingDuringASortDoesNotBlockTheSort)
{
    AssetBundle& dep = Bundle("dep", "dep");
    AddAsset(dep, "assets/x", 2002, {2004});
    dep.RebuildLookups();
    Registry().RegisterAssetBundle(&dep);
    AssetBundle& main = Bundle("main", "main");
    SetDependencies(main, {"dep"});
    Registry().RegisterAssetBundle(&main);
    AssetBundle& late = Bundle("late", "late");

    std::atomic<bool> sorted{false}, registered{false};
    dynamic_array<InstanceID> list = List({2002});
    // Holding the object lock stops the sort right after it took the registry lock.
    LockObjectRegistry();
    std::thread sorter(
        [&]
        {
            Registry().SortPreloadObjectsOfBundle(PPtr<AssetBundle>(&main), false, list);
            sorted = true;
        });
    while (Registry().GetLock().GetReaderCount() == 0)
        std::this_thread::yield();
    std::thread writer(
        [&]
        {
            Registry().RegisterAssetBundle(&late);
            registered = true;
        });
    while (Registry().GetLock().GetWriterCount() == 0)
        std::this_thread::yield();
    UnlockObjectRegistry();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(sorted && registered) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(sorted && registered) << "the sort and the registration wait on each other";
    sorter.join();
    writer.join();
    EXPECT_EQ(Sorted(list), (std::vector<InstanceID>{2002, 2004}));
}

TEST(AssetBundleManagerPaths, PrefixesMatchAtComponentBoundariesAndMountFoldersFollowTheFirstNode)
{
    const struct
    {
        const char* path;
        const char* prefix;
        bool matches;
    } prefixes[] = {
        {"Assets", "Assets", true},   {"assets/x", "Assets", true}, {"AssetsX", "Assets", false},
        {"Asset", "Assets", false},   {"ASSETS/x", "assets/", true}, {"x", "", true},
        {"Assets/x", "Assets/", true}, {"Assetsx/y", "Assets/", false},
    };
    for (const auto& c : prefixes)
        EXPECT_EQ(PathStartsWithIgnoreCase(c.path, c.prefix), c.matches) << c.path << " " << c.prefix;

    const struct
    {
        const char* node;
        const char* mountPath;
    } mounts[] = {
        {"CAB-5f0e", "archive:/CAB-5f0e/"},
        {"CustomAssetBundle-1", "archive:/CustomAssetBundle-1/"},
        {"BuildPlayer-Level1.sharedAssets", "archive:/BuildPlayer-Level1/"},
        {"level0", "archive:/"},
    };
    for (const auto& c : mounts)
        EXPECT_EQ(GetArchiveMountPath(c.node), c.mountPath) << c.node;
}

// Preload lists go into file order: the files' classes and keys come from the persistent
// manager over files on disk.
class AssetBundleManagerFileOrder : public FileSystemFixture
{
protected:
    void SetUp() override
    {
        FileSystemFixture::SetUp();
        EnsureLoadingInitialized();
        CreateAsyncReadManager();
        m_Previous = SetPersistentManager(nullptr);
        CreatePersistentManager(Folder().c_str());
    }
    void TearDown() override
    {
        DestroyPersistentManager();
        SetPersistentManager(m_Previous);
        DestroyAsyncReadManager();
        FileSystemFixture::TearDown();
    }
    // A file of objects (local identifier, class), without type trees.
    core::string WriteObjects(const std::string& name, const std::vector<std::pair<int64_t, int32_t>>& objects)
    {
        HandMadeFile made;
        made.typeTrees = false;
        for (const auto& [localIdentifier, classID] : objects)
        {
            uint32_t type = 0;
            while (type < made.types.size() && made.types[type].classID != classID)
                ++type;
            if (type == made.types.size())
            {
                HandMadeType stored;
                stored.classID = classID;
                made.types.push_back(stored);
            }
            HandMadeObject object;
            object.localIdentifier = localIdentifier;
            object.start = static_cast<uint32_t>(made.data.size());
            object.size = 8;
            object.type = type;
            made.objects.push_back(object);
            made.data.resize(made.data.size() + 8, 0);
        }
        const std::vector<uint8_t> bytes = made.Build();
        WriteFile(name, std::string(bytes.begin(), bytes.end()));
        return PathIn(name).c_str();
    }
    InstanceID Id(const core::string& path, int64_t localIdentifier)
    {
        return GetPersistentManager()->SerializedObjectKeyToInstanceID(path, localIdentifier);
    }

    PersistentManager* m_Previous = nullptr;
};

TEST_F(AssetBundleManagerFileOrder, ScriptsComeFirstThenObjectsByFileAndLocalIdentifier)
{
    const core::string a = WriteObjects("a", {{1, 115}, {-4, 150}, {5, 150}, {0x100000000, 150}});
    const core::string b = WriteObjects("b", {{1, 150}, {3, 115}});
    const InstanceID aScript = Id(a, 1), aNegative = Id(a, -4), aFive = Id(a, 5), aLarge = Id(a, 0x100000000);
    const InstanceID bOne = Id(b, 1), bScript = Id(b, 3);
    const InstanceID unknown = 777777; // no file knows it: no class, key (0, 0)

    dynamic_array<InstanceID> list = List({bOne, aLarge, bScript, unknown, aFive, aScript, aNegative});
    GetAssetBundleManager().SortPreloadObjects(nullptr, {}, false, list);
    // "a" is the manager's first file: an id without key sorts as (0, 0) among its objects.
    EXPECT_EQ(ManagerIds(list),
              (std::vector<InstanceID>{aScript, bScript, aNegative, unknown, aFive, aLarge, bOne}));

    list = List({bOne, bScript, aFive, aScript});
    GetAssetBundleManager().SortPreloadObjects(nullptr, {}, true, list);
    EXPECT_EQ(ManagerIds(list), (std::vector<InstanceID>{aScript, bScript}));
    list = List({bOne, aFive});
    GetAssetBundleManager().SortPreloadObjects(nullptr, {}, true, list);
    EXPECT_TRUE(list.empty());
}
} // namespace
