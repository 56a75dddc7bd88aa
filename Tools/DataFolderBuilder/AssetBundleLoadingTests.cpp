// Bundles written by our own writers (objects through their class transfers into a serialized
// file, the file into a container) loaded the way scripts load them: from a file on disk or from
// memory, synchronously or through the background workers and the preload manager, and unloaded.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/AssetBundles/BackgroundWorkers.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Loading/MemoryFileSystemHandler.h"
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
// The hero's id inside the serialized file; WriteBundleFile gives 1 to the bundle and 2 to the
// script, so it must be neither of these.
constexpr int64_t kHeroLocalID = 3;
// The serialized file's path once its archive is mounted. It contains the node name "CAB-road", so
// a container built with another name would make the check in ExpectNothingLoaded pass without
// proving anything.
const char* const kPath = "archive:/CAB-road/CAB-road";

// The result belongs to the caller, who removes it with DeleteObjectLocked.
template <typename T>
T* MakeLoadingObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// The defaults describe a file that loads. Each test for a refusal changes just the members it is
// about.
struct FileOptions
{
    bool withBundle = true;
    // The hash tests switch these off, because the comparison with the build's type hashes is what
    // decides about files without type trees.
    bool typeTrees = true;
    // Written as the type hash of PreloadData, the hero's class. Left at zero it equals what a
    // player without build settings expects.
    Hash128 preloadDataHash;
    bool scriptType = false;
    Hash128 scriptTypeHash;
};

// The bundle's serialized file: the bundle (local id 1, unless left out), a script and the hero
// (main asset); the live objects are gone again afterwards.
std::vector<uint8_t> WriteBundleFile(const FileOptions& options = FileOptions())
{
    AssetBundle* bundle = MakeLoadingObject<AssetBundle>();
    MonoScript* script = MakeLoadingObject<MonoScript>();
    PreloadData* hero = MakeLoadingObject<PreloadData>();
    hero->SetName("hero");
    bundle->m_AssetBundleName.assign("heroes", kMemString);
    bundle->m_PreloadTable.push_back(PPtr<Object>(hero));
    const AssetInfo heroInfo{0, 1, PPtr<Object>(hero)};
    bundle->m_Container.emplace("assets/hero.prefab", heroInfo);
    // The container entry and the main asset share one info, so the hero that ExpectUsable gets as
    // main asset is the one listed under its path.
    bundle->m_MainAsset = heroInfo;

    SerializedFileBuilder file;
    file.SetTypeTrees(options.typeTrees);
    file.SetTypeHash(TypeOf<PreloadData>()->persistentTypeID, options.preloadDataHash);
    if (options.scriptType)
        file.AddScriptType(Hash128(), options.scriptTypeHash);
    // Without the bundle id 1 stays unused; the script and the hero keep their ids.
    if (options.withBundle)
        file.AddObject(1, *bundle);
    file.AddObject(2, *script);
    file.AddObject(kHeroLocalID, *hero);
    std::vector<uint8_t> bytes = file.Build();
    // Once the originals are gone, a bundle or hero that a test finds later must have been read
    // from the file.
    for (Object* object : std::initializer_list<Object*>{bundle, script, hero})
        DeleteObjectLocked(object);
    return bytes;
}

// Covers the plain bytes of the serialized file, not the container around them. The default and
// the streamed LZMA container of the same file are therefore loaded with the same expected value.
uint32_t DataCRC(const std::vector<uint8_t>& bytes)
{
    return CRC32Finalize(CRC32Update(0xFFFFFFFFu, bytes.data(), bytes.size()));
}

class AssetBundleLoadingTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-bundleload-XXXXXX")); }
    void TearDown() override
    {
        // The first memory conversion asked the caching manager whether to compress.
        DestroyCachingManager();
        // A load that is still under way may hold a file in the folder, so all of them are waited
        // for before the disk goes away.
        GetPreloadManager().WaitForAll();
        TearDownLocalDisk();
    }

    // Calls with the default name write to the same path, so a test that needs two containers side
    // by side has to pass a name.
    core::string WriteContainer(const archivetest::Bytes& container, const char* name = "heroes.bundle")
    {
        const core::string path = m_Folder + "/" + name;
        EXPECT_TRUE(WriteBytesToFile(container.data(), container.size(), path));
        return path;
    }
    core::string WriteBundle(const archivetest::Options& options = archivetest::Options(),
                             const FileOptions& file = FileOptions())
    {
        return WriteContainer(archivetest::BuildArchive({{"CAB-road", WriteBundleFile(file)}}, options));
    }

    // The operation's own synchronous load; the caller destroys it.
    static AssetBundleFileCreateOperation* LoadSync(const core::string& path, uint32_t crc = 0, bool checks = true)
    {
        // A crc of 0 means that no checksum is expected. The bundle outlives the operation: tests
        // fetch it first, then destroy the operation, and unload the bundle themselves.
        auto* operation = new AssetBundleFileCreateOperation(path, 0, crc);
        // Has to come before the load, which is where the checks are made.
        if (!checks)
            operation->DisableCompatibilityChecks();
        operation->LoadSync();
        return operation;
    }

    // The assertions leave only this helper. After a failure the calling test goes on, with a
    // bundle that may be null.
    static void ExpectUsable(AssetBundle* bundle)
    {
        ASSERT_NE(bundle, nullptr);
        EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "heroes");
        Object* hero = AssetBundle_Get_MainAsset(bundle);
        ASSERT_NE(hero, nullptr);
        EXPECT_STREQ(hero->GetName(), "hero");
    }

    // Looks at both things a load opens, the stream in the persistent manager and the mounted
    // archive. It is meant for the point where a load has failed or its bundle has been unloaded.
    static void ExpectNothingLoaded()
    {
        EXPECT_FALSE(GetPersistentManager()->IsStreamLoaded(kPath));
        EXPECT_FALSE(GetArchiveRedirectFileSystemHandler().IsMounted());
    }
};

TEST_F(AssetBundleLoadingTest, AnLz4FileIsReadInPlaceAndUnloadingAllowsLoadingItAgain)
{
    const core::string path = WriteBundle();
    AssetBundleFileCreateOperation* operation = new AssetBundleFileCreateOperation(path, 0, 0);
    EXPECT_EQ(operation->GetRefCount(), 2);
    // 0 means that the container can be read where it lies; the conversion test below gets 1 for
    // those that cannot. Opening and finishing are called separately here, in place of LoadSync,
    // so that the reader can be looked at in between.
    ASSERT_EQ(operation->OpenArchive(path, 0), 0);
    // Without an expected CRC nothing of the data is read.
    EXPECT_EQ(operation->GetReader()->GetDecodeCount(), 0u);
    operation->FinishSync();
    AssetBundle* bundle = operation->GetCreatedAssetBundle();
    // No target folder means that nothing was converted into memory.
    EXPECT_TRUE(operation->GetTargetFolder().empty());
    operation->Destroy();
    ExpectUsable(bundle);
    EXPECT_TRUE(bundle->GetTargetFolder().empty());
    EXPECT_TRUE(GetPersistentManager()->IsStreamLoaded(kPath));
    // Taken now because the hero is destroyed with the bundle; the id can still be looked up
    // afterwards, the pointer may not be used.
    const InstanceID hero = AssetBundle_Get_MainAsset(bundle)->GetInstanceID();

    AssetBundle_Unload(bundle, true);
    EXPECT_EQ(Object::IDToPointer(hero), nullptr);
    ExpectNothingLoaded();

    // This succeeds only if the unload gave up the archive and its stream; otherwise the load
    // would end as already loaded.
    AssetBundle* again = AssetBundle_LoadFromFile(path, 0, 0);
    ExpectUsable(again);
    AssetBundle_Unload(again, true);
}

TEST_F(AssetBundleLoadingTest, AWrongCrcGivesNoBundleAndTheRightOneLoads)
{
    const std::vector<uint8_t> file = WriteBundleFile();
    const core::string path = WriteContainer(archivetest::BuildArchive({{"CAB-road", file}}));
    const uint32_t crc = DataCRC(file);
    {
        LogCapture log;
        // Flipping one bit gives a value that is certain to differ from the right one.
        AssetBundleFileCreateOperation* operation = LoadSync(path, crc ^ 1);
        EXPECT_EQ(operation->GetResult(), kAssetBundleLoadCrcMismatch);
        const core::string expected =
            Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", crc ^ 1, crc,
                   path.c_str());
        EXPECT_EQ(operation->GetResultMessage(), expected);
        EXPECT_EQ(operation->GetCreatedAssetBundle(), nullptr);
        // The load itself logs its failure, and does so once.
        EXPECT_EQ(log.CountContaining(expected.c_str()), 1u);
        operation->Destroy();
        // A refused load has to let go of all it opened, or the load with the right checksum below
        // would find its files taken.
        ExpectNothingLoaded();
    }
    AssetBundleFileCreateOperation* operation = LoadSync(path, crc);
    AssetBundle* bundle = operation->GetCreatedAssetBundle();
    operation->Destroy();
    ExpectUsable(bundle);
    AssetBundle_Unload(bundle, true);
}

TEST_F(AssetBundleLoadingTest, ContainersThatCannotBeReadInPlaceAreConvertedIntoAMemoryFolder)
{
    const std::vector<uint8_t> file = WriteBundleFile();
    // The default container can be read in place; a streamed LZMA one has to be unpacked first.
    archivetest::Options lzma;
    lzma.blockType = kCompressionLzma;
    lzma.streamed = true;
    // A legacy stream's checksum also covers its node list.
    const struct
    {
        const char* name;
        archivetest::Bytes container;
        uint32_t crc;
    } cases[] = {
        {"legacy web", archivetest::BuildLegacyWeb({{"CAB-road", file}}, false), 0},
        {"streamed lzma", archivetest::BuildArchive({{"CAB-road", file}}, lzma), DataCRC(file)},
    };
    for (const auto& c : cases)
    {
        const core::string path = WriteContainer(c.container);
        // This first operation only shows what OpenArchive answers. It is destroyed without
        // finishing and must leave nothing behind that gets in the way of the full load that
        // follows.
        AssetBundleFileCreateOperation* operation = new AssetBundleFileCreateOperation(path, 0, c.crc);
        EXPECT_EQ(operation->OpenArchive(path, 0), 1) << c.name;
        operation->Destroy();

        operation = LoadSync(path, c.crc);
        AssetBundle* bundle = operation->GetCreatedAssetBundle();
        EXPECT_EQ(operation->GetResult(), kAssetBundleLoadOk) << c.name << ": " << operation->GetResultMessage();
        operation->Destroy();
        ExpectUsable(bundle);
        // A failed ExpectUsable does not leave the loop, so a missing bundle has to be skipped
        // here before it is used.
        if (bundle == nullptr)
            continue;
        // A copy, since the bundle that holds the name is gone when the folder is checked again.
        const core::string folder = bundle->GetTargetFolder();
        EXPECT_EQ(folder.substr(0, 5), "mem:/") << c.name;
        EXPECT_TRUE(DirectoryExists(folder)) << c.name;
        AssetBundle_Unload(bundle, true);
        EXPECT_FALSE(DirectoryExists(folder)) << c.name;
        // The bundle was the memory file system's only user, so its unload also ends the mount.
        EXPECT_FALSE(m_Fs->IsMounted(m_Fs->GetMemoryHandler())) << c.name;
        ExpectNothingLoaded();
    }
}

TEST_F(AssetBundleLoadingTest, LoadFromMemoryGoesThroughAMemoryFolderThatUnloadingRemoves)
{
    const std::vector<uint8_t> file = WriteBundleFile();
    const archivetest::Bytes container = archivetest::BuildArchive({{"CAB-road", file}});
    // A user of our own keeps the memory file system mounted: only the bundle's use must end.
    m_Fs->AcquireMemoryFileSystem();
    AssetBundle* bundle = AssetBundle_LoadFromMemory(container.data(), container.size(), DataCRC(file));
    ExpectUsable(bundle);
    const core::string folder = bundle->GetTargetFolder();
    // Thirteen characters are just "mem:/CAB-road": the folder is named after the archive's node,
    // and anything that follows is left open.
    EXPECT_EQ(folder.substr(0, 13), "mem:/CAB-road");
    EXPECT_TRUE(FileExists(folder + "/__data"));
    AssetBundle_Unload(bundle, true);
    // With the file system still mounted, a missing folder means that the unload deleted it and
    // not merely that the mount went away.
    EXPECT_FALSE(DirectoryExists(folder));
    EXPECT_TRUE(m_Fs->IsMounted(m_Fs->GetMemoryHandler()));
    m_Fs->ReleaseMemoryFileSystem();
    // The test's own use was the last one, so giving it back unmounts the file system.
    EXPECT_FALSE(m_Fs->IsMounted(m_Fs->GetMemoryHandler()));
}

TEST_F(AssetBundleLoadingTest, UnloadingAMemoryBundleDeletesNothingOutsideTheMemoryFileSystem)
{
    const std::vector<uint8_t> file = WriteBundleFile();
    const archivetest::Bytes container = archivetest::BuildArchive({{"CAB-road", file}});
    // A folder on disk with a file in it, and paths that only look like memory folders.
    const core::string outside = m_Folder + "/kept";
    ASSERT_TRUE(CreateDirectoryAtPath(outside));
    const std::vector<uint8_t> one{1};
    ASSERT_TRUE(WriteBytesToFile(one.data(), one.size(), outside + "/file"));
    // The three are a plain disk folder, a path that starts like a memory folder but climbs out of
    // it (for /tmp/x/kept it is mem:/../tmp/x/kept), and the root of the memory file system, which
    // is no bundle's own folder.
    for (const core::string& path : {outside, core::string("mem:/../") + outside.substr(1), core::string("mem:/")})
    {
        SCOPED_TRACE(path.c_str());
        AssetBundle* bundle = AssetBundle_LoadFromMemory(container.data(), container.size(), DataCRC(file));
        ASSERT_NE(bundle, nullptr);
        // The real folder has to be noted before it is replaced below, as it is needed for the
        // clean-up at the end of the round.
        const core::string memoryFolder = bundle->GetTargetFolder();
        bundle->SetTargetFolder(path, false);
        AssetBundle_Unload(bundle, true);
        EXPECT_TRUE(FileExists(outside + "/file"));
        // The memory file system's user still goes.
        EXPECT_FALSE(m_Fs->IsMounted(m_Fs->GetMemoryHandler()));
        ExpectNothingLoaded();
        // What the unload left is ours to remove, so the next load finds the name free.
        m_Fs->AcquireMemoryFileSystem();
        // Deleting needs the file system mounted, hence the use taken just before. That it
        // succeeds also shows that the unload left the bundle's real folder alone.
        EXPECT_TRUE(m_Fs->Delete(memoryFolder.c_str(), true));
        m_Fs->ReleaseMemoryFileSystem();
    }
}

TEST_F(AssetBundleLoadingTest, TheSameFilesTwiceEndWithResult7AndTheFirstBundleStays)
{
    const core::string path = WriteBundle();
    AssetBundle* first = AssetBundle_LoadFromFile(path, 0, 0);
    ExpectUsable(first);
    // Another container at another path but with the same node inside: what counts as the same is
    // the files in the archive, not where the container lies.
    const core::string copy = WriteContainer(archivetest::BuildArchive({{"CAB-road", WriteBundleFile()}}), "copy");
    for (const core::string& second : {path, copy})
    {
        LogCapture log;
        AssetBundleFileCreateOperation* operation = LoadSync(second);
        EXPECT_EQ(operation->GetResult(), kAssetBundleLoadAlreadyLoaded);
        const std::string expected = "The AssetBundle '" + std::string(second.c_str()) +
                                     "' can't be loaded because another AssetBundle with the same files is already "
                                     "loaded.";
        EXPECT_EQ(log.CountContaining(expected), 1u);
        EXPECT_EQ(operation->GetCreatedAssetBundle(), nullptr);
        operation->Destroy();
    }
    // The refused loads share their archive path with the first bundle, so their clean-up must not
    // close what it still uses.
    ExpectUsable(first);
    AssetBundle_Unload(first, true);
}

TEST_F(AssetBundleLoadingTest, AFileWithoutBundleObjectLoadsOnlyWithoutCompatibilityChecks)
{
    FileOptions options;
    options.withBundle = false;
    const core::string path = WriteBundle(archivetest::Options(), options);
    {
        LogCapture log;
        AssetBundleFileCreateOperation* operation = LoadSync(path);
        EXPECT_EQ(operation->GetResult(), kAssetBundleLoadIncompatible);
        EXPECT_EQ(operation->GetResultMessage(),
                  Format("The AssetBundle '%s' could not be loaded because it is not compatible with this newer "
                         "version of the Nimbo runtime. Rebuild the AssetBundle to fix this error.",
                         path.c_str()));
        EXPECT_EQ(operation->GetCreatedAssetBundle(), nullptr);
        operation->Destroy();
        // One message and no more: the missing bundle object is not reported a second time from
        // elsewhere.
        EXPECT_EQ(log.Count(), 1u);
        ExpectNothingLoaded();
    }
    // The same file loads once the checks are off.
    AssetBundleFileCreateOperation* operation = LoadSync(path, 0, false);
    AssetBundle* bundle = operation->GetCreatedAssetBundle();
    operation->Destroy();
    ASSERT_NE(bundle, nullptr);
    // The file holds no bundle object to read these from, so the bundle handed out has only empty
    // values. It still has its reader, through which unloading can give the archive back.
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 0u);
    EXPECT_TRUE(bundle->m_Container.empty());
    EXPECT_NE(bundle->GetArchiveStorageReader(), nullptr);
    AssetBundle_Unload(bundle, true);
    ExpectNothingLoaded();
}

TEST_F(AssetBundleLoadingTest, ATypeHashThatDiffersFromTheBuildRefusesAFileWithoutTypeTrees)
{
    FileOptions options;
    options.typeTrees = false;
    options.scriptType = true;
    // Equal (zero) hashes pass: no build settings means zero for every class and script.
    AssetBundle* bundle = AssetBundle_LoadFromFile(WriteBundle(archivetest::Options(), options), 0, 0);
    ExpectUsable(bundle);
    AssetBundle_Unload(bundle, true);

    // Both variants start from the options that just loaded and change a single byte of one hash,
    // so the refusal can only come from that hash.
    FileOptions script = options;
    script.scriptTypeHash.bytes[0] = 1;
    FileOptions runtimeClass = options;
    runtimeClass.preloadDataHash.bytes[3] = 7;
    const struct
    {
        FileOptions options;
        const char* message;
    } cases[] = {
        {script, "The AssetBundle '%s' could not be loaded because it references scripts that are not compatible "
                 "with the currently loaded ones. Rebuild the AssetBundle to fix this error."},
        {runtimeClass, "The AssetBundle '%s' could not be loaded because it contains run-time classes of "
                       "incompatible version. Rebuild the AssetBundle to fix this error."},
    };
    for (const auto& c : cases)
    {
        const core::string path = WriteBundle(archivetest::Options(), c.options);
        AssetBundleFileCreateOperation* operation = LoadSync(path);
        EXPECT_EQ(operation->GetResult(), kAssetBundleLoadIncompatible);
        // Scripts and run-time classes end with the same result code; only the message tells which
        // of the two did not match.
        EXPECT_EQ(operation->GetResultMessage(), Format(c.message, path.c_str()));
        operation->Destroy();
        ExpectNothingLoaded();
    }
}

TEST_F(AssetBundleLoadingTest, AContainerWithoutSerializedFilesIsRefused)
{
    // The bytes are those of a good bundle; only the node's third member is 0 in place of its
    // default. The refusal thus depends on how the node is described and not on what it contains.
    archivetest::Node node{"CAB-road", WriteBundleFile(), 0};
    {
        AssetBundleFileCreateOperation* operation = LoadSync(WriteContainer(archivetest::BuildArchive({node})));
        EXPECT_EQ(operation->GetResult(), kAssetBundleLoadNoSerializedData);
        operation->Destroy();
    }
    archivetest::Options lzma;
    lzma.blockType = kCompressionLzma;
    lzma.streamed = true;
    // The same node in a container that has to be converted first. This way ends with another
    // result than reading in place does.
    AssetBundleFileCreateOperation* operation = LoadSync(WriteContainer(archivetest::BuildArchive({node}, lzma)));
    EXPECT_EQ(operation->GetResult(), kAssetBundleLoadNotABundle);
    operation->Destroy();
    ExpectNothingLoaded();
}

TEST_F(AssetBundleLoadingTest, TheFirstResultStaysAndCancellationIsNotLogged)
{
    LogCapture log;
    auto* operation = new AssetBundleMemoryCreateOperation(0);
    operation->SetResult(kAssetBundleLoadCrcMismatch, "first");
    // Had this second call counted, the message would have been the standard text for a failed
    // decompression. Both the result and the message of the first call stay.
    operation->SetResult(kAssetBundleLoadDecompressFailed, nullptr);
    EXPECT_EQ(operation->GetResult(), kAssetBundleLoadCrcMismatch);
    EXPECT_EQ(operation->GetResultMessage(), "first");
    // A result is enough to finish the operation; no load was ever started on it.
    EXPECT_TRUE(operation->IsDone());
    operation->Destroy();

    operation = new AssetBundleMemoryCreateOperation(0);
    // Without a message the operation forms one from the result, with 'Memory' where a file
    // operation names its path.
    operation->SetResult(kAssetBundleLoadCancelled, nullptr);
    EXPECT_EQ(operation->GetResultMessage(), "Cancelled loading AssetBundle 'Memory'.");
    operation->LogResult();
    operation->Destroy();
    // Also covers the first operation: it had a failure set but was never asked to log it, so
    // setting a result writes nothing by itself.
    EXPECT_EQ(log.Count(), 0u);

    // Bytes that are no container fail to decompress.
    const std::vector<uint8_t> junk(300, 0x5A);
    EXPECT_EQ(AssetBundle_LoadFromMemory(junk.data(), junk.size(), 0), nullptr);
    EXPECT_EQ(log.CountContaining("Failed to decompress data for the AssetBundle 'Memory'."), 1u);
}

TEST_F(AssetBundleLoadingTest, AsynchronousLoadsCompleteThroughThePreloadManager)
{
    const std::vector<uint8_t> file = WriteBundleFile();
    archivetest::Options lzma;
    lzma.blockType = kCompressionLzma;
    lzma.streamed = true;
    // Both files exist at once, so each gets its own name.
    const core::string inPlace = WriteContainer(archivetest::BuildArchive({{"CAB-road", file}}), "a");
    const core::string converted = WriteContainer(archivetest::BuildArchive({{"CAB-road", file}}, lzma), "b");
    const archivetest::Bytes memory = archivetest::BuildArchive({{"CAB-road", file}});
    // Form 0 is a file read in place, 1 a file that needs converting, and 2 the container in
    // memory. The cast below gives both branches of the conditional one type.
    for (int form = 0; form < 3; ++form)
    {
        AssetBundleCreateOperation* operation =
            form == 2 ? static_cast<AssetBundleCreateOperation*>(
                            AssetBundle_LoadFromMemoryAsync(memory.data(), memory.size(), 0))
                      : AssetBundle_LoadFromFileAsync(form == 0 ? inPlace : converted, DataCRC(file), 0);
        // Asking for the bundle completes the load: the test neither runs callbacks nor updates
        // the preload manager before it, and the operation is done right after.
        AssetBundle* bundle = AssetBundleCreateRequest_Get_AssetBundle(operation);
        EXPECT_TRUE(operation->IsDone()) << form;
        ExpectUsable(bundle);
        operation->Release();
        AssetBundle_Unload(bundle, true);
        ExpectNothingLoaded();
    }

    // Failed before integration: done at once, and no bundle.
    AssetBundleCreateOperation* failed = AssetBundle_LoadFromFileAsync(inPlace, DataCRC(file) ^ 1, 0);
    // Ok is also the value before there is a result, so the loop can end only through a failure,
    // which the altered checksum guarantees. The callbacks have to be run here because the test is
    // the main thread.
    while (failed->GetResult() == kAssetBundleLoadOk)
        GetBackgroundWorkers()->RunMainThreadCallbacks();
    EXPECT_TRUE(failed->IsDone());
    EXPECT_EQ(AssetBundleCreateRequest_Get_AssetBundle(failed), nullptr);
    // The job still closes its file after the result shows; the disk goes away only after it
    // has handed the operation over.
    while (failed->GetStatus() != kPreloadOperationDone)
    {
        // Both are needed to move the operation on: the callbacks take it over from the worker,
        // and the preload manager brings it to its final status. IsDone was already true above, so
        // it cannot serve as the condition.
        GetBackgroundWorkers()->RunMainThreadCallbacks();
        GetPreloadManager().UpdatePreloading();
    }
    failed->Release();
}

TEST_F(AssetBundleLoadingTest, UnloadingWithoutObjectsKeepsThemAliveWithoutTheirFile)
{
    AssetBundle* bundle = AssetBundle_LoadFromFile(WriteBundle(), 0, 0);
    ExpectUsable(bundle);
    Object* hero = AssetBundle_Get_MainAsset(bundle);
    // With false only the archive and its stream go; the objects loaded from it stay.
    AssetBundle_Unload(bundle, false);
    ASSERT_EQ(Object::IDToPointer(hero->GetInstanceID()), hero);
    SerializedObjectKey key;
    // The hero no longer has a place in any file, so it exists only as the object in memory.
    EXPECT_FALSE(GetPersistentManager()->InstanceIDToSerializedObjectKey(hero->GetInstanceID(), key));
    ExpectNothingLoaded();
    // The bundle is gone and no longer looks after the hero, so the test has to delete it.
    DeleteObjectLocked(hero);

    LogCapture log;
    // A bundle made in code, with no archive behind it, stands for one whose file is already gone.
    AssetBundle* empty = MakeLoadingObject<AssetBundle>();
    AssetBundle_Unload(empty, true);
    EXPECT_EQ(log.CountContaining("Resource file has already been unloaded."), 1u);
    // The unload only logged its message and left this object alive, so it is deleted here.
    DeleteObjectLocked(empty);
}
} // namespace
