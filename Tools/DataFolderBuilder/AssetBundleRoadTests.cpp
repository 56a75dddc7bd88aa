// A bundle written by our own writers (the object through its class transfer into a serialized
// file, the file into a container), opened the way bundle loading opens it: the container's
// nodes mounted under "archive:/", its file registered with the persistent manager as an
// external stream, the bundle object loaded from it by instance id and registered.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/AssetBundles/AssetBundleMountPath.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/AssetBundleBindings.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Local identifiers of the objects in the written file. Their ascending order, script 2, hero 3,
// mesh 4, differs from the preload table's order, which makes the effect of sorting visible.
constexpr int64_t kBundleLocalID = 1;
constexpr int64_t kScriptLocalID = 2;
constexpr int64_t kRoadHeroLocalID = 3;
constexpr int64_t kMeshLocalID = 4;
constexpr int64_t kOtherLocalID = 5;

// Creates a live object of T's own type, which is what makes the static_cast valid. Objects made
// here are removed again with DeleteObjectLocked.
template <typename T>
T* MakeRoadObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// Only the disk folder is shared here; the test itself mounts the bundle and takes it down again
// at its end.
class AssetBundleRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-bundleroad-XXXXXX")); }
    void TearDown() override
    {
        TearDownLocalDisk();
    }

    // The bundle's serialized file: the bundle, a script, the hero prefab (main asset) with its
    // mesh, and another asset; the live objects are gone again afterwards.
    static std::vector<uint8_t> WriteBundleFile()
    {
        AssetBundle* bundle = MakeRoadObject<AssetBundle>();
        MonoScript* script = MakeRoadObject<MonoScript>();
        // PreloadData objects play the prefab, the mesh and the other asset: the container and
        // table only need an Object, and a name is enough to recognise each after loading.
        PreloadData* hero = MakeRoadObject<PreloadData>();
        PreloadData* mesh = MakeRoadObject<PreloadData>();
        PreloadData* other = MakeRoadObject<PreloadData>();
        hero->SetName("hero");
        mesh->SetName("mesh");
        other->SetName("other");
        bundle->SetName("heroes");
        bundle->m_AssetBundleName.assign("heroes", kMemString);
        // Table positions are 0 mesh, 1 hero, 2 script, 3 other. The hero's {0, 3} below therefore
        // covers mesh, hero and script, and {3, 1} covers the other asset alone.
        for (Object* object : std::initializer_list<Object*>{mesh, hero, script, other})
            bundle->m_PreloadTable.push_back(PPtr<Object>(object));
        const AssetInfo heroInfo{0, 3, PPtr<Object>(hero)};
        bundle->m_Container.emplace("assets/hero.prefab", heroInfo);
        bundle->m_Container.emplace("assets/other.asset", AssetInfo{3, 1, PPtr<Object>(other)});
        bundle->m_MainAsset = heroInfo;

        SerializedFileBuilder file;
        file.AddObject(kBundleLocalID, *bundle);
        file.AddObject(kScriptLocalID, *script);
        file.AddObject(kRoadHeroLocalID, *hero);
        file.AddObject(kMeshLocalID, *mesh);
        file.AddObject(kOtherLocalID, *other);
        // The bytes must be finished before the loop below deletes the objects that were added by
        // reference.
        std::vector<uint8_t> bytes = file.Build();
        for (Object* object : std::initializer_list<Object*>{bundle, script, hero, mesh, other})
            DeleteObjectLocked(object);
        return bytes;
    }
};

TEST_F(AssetBundleRoadTest, ABundleFromAMountedContainerFindsOrdersAndLoadsItsAssets)
{
    const std::vector<uint8_t> file = WriteBundleFile();
    ASSERT_FALSE(file.empty());
    const archivetest::Bytes container = archivetest::BuildArchive({{"CAB-road", file}});
    const core::string containerPath = m_Folder + "/heroes.bundle";
    {
        // The scope closes the output file before the reader opens the same path.
        File out;
        ASSERT_TRUE(out.Open(FileEntry(containerPath.c_str()), kFileWrite));
        uint64_t written = 0;
        ASSERT_TRUE(out.Write(container.size(), container.data(), &written));
        ASSERT_TRUE(out.Close());
    }

    ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    ASSERT_EQ(reader->InitializeFromPath(containerPath.c_str(), 0), kArchiveReadOk);
    const core::string firstNode = reader->GetNodes().front().path;
    // Must precede AddStorage and use the same node as the path below; otherwise the stream's path
    // would not lead into this mount.
    reader->SetMountName(GetArchiveMountDirectory(firstNode));
    ASSERT_TRUE(GetArchiveRedirectFileSystemHandler().AddStorage(reader));
    const core::string path = GetArchiveMountPath(firstNode) + firstNode;
    // The node name appears twice: once as the mount directory, once as the file within it.
    EXPECT_EQ(path, "archive:/CAB-road/CAB-road");
    PathTablePersistentManager& manager = *GetPersistentManager();
    ASSERT_TRUE(manager.LoadExternalStream(path, path, 0x100, 0, -1));

    LogCapture log;
    // Asking by instance id reads the object from the stream just registered, so this cannot come
    // before LoadExternalStream.
    Object* loaded = InstanceIDToObject(manager.SerializedObjectKeyToInstanceID(path, kBundleLocalID));
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsDerivedFrom(*TypeOf<AssetBundle>()));
    AssetBundle& bundle = static_cast<AssetBundle&>(*loaded);
    // The bundle now carries the reader; it is taken back at the end of the test before the bundle
    // is deleted.
    bundle.SetArchiveStorageReader(reader);
    GetAssetBundleManager().RegisterAssetBundle(&bundle);

    const InstanceID script = manager.SerializedObjectKeyToInstanceID(path, kScriptLocalID);
    const InstanceID hero = manager.SerializedObjectKeyToInstanceID(path, kRoadHeroLocalID);
    const InstanceID mesh = manager.SerializedObjectKeyToInstanceID(path, kMeshLocalID);
    EXPECT_STREQ(bundle.m_AssetBundleName.c_str(), "heroes");
    // WriteBundleFile leaves this field alone, so the 1 comes from the class itself.
    EXPECT_EQ(bundle.m_RuntimeCompatibility, 1u);
    EXPECT_EQ(AssetBundle_GetAllAssetNames(&bundle),
              (std::vector<core::string>{"assets/hero.prefab", "assets/other.asset"}));
    // Neither folder nor extension is given and the case differs, yet it must find
    // "assets/hero.prefab". The Contains check below does the same with a file name that keeps its
    // extension.
    const AssetBundle::range found = bundle.FindAssetsByName("Hero");
    ASSERT_TRUE(found.first != found.second);
    EXPECT_EQ(found.first->second.asset.GetInstanceID(), hero);
    EXPECT_TRUE(AssetBundle_Contains(&bundle, "OTHER.ASSET"));

    // The request's lists go into file order: the script, then the objects by local identifier.
    dynamic_array<InstanceID> list(kMemTempAlloc);
    // Returns the hero's slice in table order, mesh, hero, script, which is identifiers 4, 3, 2;
    // sorting turns that into 2, 3, 4.
    EXPECT_TRUE(bundle.GetPreloadObjects(hero, list));
    EXPECT_EQ(std::vector<InstanceID>(list.begin(), list.end()), (std::vector<InstanceID>{mesh, hero, script}));
    GetAssetBundleManager().SortPreloadObjectsOfBundle(PPtr<AssetBundle>(&bundle), false, list);
    EXPECT_EQ(std::vector<InstanceID>(list.begin(), list.end()), (std::vector<InstanceID>{script, hero, mesh}));

    // Nothing but the bundle is loaded yet; the main asset brings its slice along.
    for (InstanceID id : {script, hero, mesh})
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << id;
    // The getter loads the hero together with its slice. The checks that follow use IDToPointer,
    // which only looks at objects in memory and so cannot load one by itself.
    Object* mainAsset = AssetBundle_Get_MainAsset(&bundle);
    ASSERT_NE(mainAsset, nullptr);
    EXPECT_EQ(mainAsset->GetInstanceID(), hero);
    EXPECT_STREQ(mainAsset->GetName(), "hero");
    ASSERT_NE(Object::IDToPointer(script), nullptr);
    EXPECT_TRUE(Object::IDToPointer(script)->IsDerivedFrom(*TypeOf<MonoScript>()));
    ASSERT_NE(Object::IDToPointer(mesh), nullptr);
    EXPECT_STREQ(Object::IDToPointer(mesh)->GetName(), "mesh");
    // Position 3 lies outside the slice {0, 3}, so the other asset must still be unloaded.
    EXPECT_EQ(Object::IDToPointer(manager.SerializedObjectKeyToInstanceID(path, kOtherLocalID)), nullptr);
    // A second call gives the same object back instead of producing another.
    EXPECT_EQ(AssetBundle_Get_MainAsset(&bundle), mainAsset);
    EXPECT_EQ(log.Count(), 0u);

    // Unloading: unregistered first, the objects and the file closed, the container released.
    GetAssetBundleManager().UnregisterAssetBundle(&bundle);
    // Taken before the loop, because the loop deletes the bundle that holds it.
    ArchiveStorageReader* owned = bundle.TakeArchiveStorageReader();
    // The list of ids is complete before the first deletion, so reading the bundle's id here is
    // fine although the bundle is deleted last. After the loop the reference must not be used
    // again.
    for (InstanceID id : {script, hero, mesh, bundle.GetInstanceID()})
        if (Object* object = Object::IDToPointer(id))
            DeleteObjectLocked(object);
    // The stream is read through the mount, so it is closed before the storage is removed; the
    // reader's release comes after both.
    manager.UnloadStream(path, true);
    GetArchiveRedirectFileSystemHandler().RemoveStorage(owned);
    owned->Release();
}
} // namespace
