/*
 * Runs a PathTablePersistentManager against hand-built serialized files in a temporary folder and
 * checks what it loads, resolves, publishes and unloads. A test describes its objects as RefSpec
 * or MixedSpec rows, turns them into a HandMadeFile, writes it through the installed file system
 * and asks the manager for instance ids and objects. The fixture swaps the global file system and
 * persistent manager for its own and puts the earlier ones back afterwards, so code that goes
 * through the globals reaches the manager under test. Objects read by the threaded calls wait in
 * the manager's activation queue until LoadObject, an integrate call or an extraction takes them
 * out. Published objects outlive the test body, so their ids are collected in m_Published for
 * TearDown to delete.
 */
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Mono/MonoClassRegistration.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/ScriptingHostTestSupport.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/LoadTestAssetTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/SerializedFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// Scripts are the scripting host's class: its list is registered as the player registers it,
// whichever test brings the model up first.
[[maybe_unused]] const bool kScriptClassesAdded = (AddClassListRegistrar(&RegisterMonoClasses), true);
// The local disk, counting every open by path.
class CountingLocalHandler : public LocalFileSystemHandler
{
public:
    bool Open(FileEntry& entry, FileOpenMode mode, int flags) override
    {
        // Counted before the base class tries the open, so a failed attempt counts as well, and so
        // does an open for writing.
        ++opens[entry.GetPath()];
        return LocalFileSystemHandler::Open(entry, mode, flags);
    }
    int OpensEndingWith(const std::string& suffix) const
    {
        // Adds up the counts of the paths that end in the suffix: ".resS" matches "level.resS" but
        // neither "level.res" nor "level.resG". The size check comes first because the unsigned
        // subtraction would wrap for a path shorter than the suffix.
        int n = 0;
        for (const auto& [path, count] : opens)
            if (path.size() >= suffix.size() &&
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
                n += count;
        return n;
    }
    std::map<std::string, int> opens;
};

// One LoadTestAsset with a value and a single reference. A refFileID of 0 means the same file and
// n means the n-th external, counted from 1; a refPathID of 0 with file id 0 is no reference.
struct RefSpec
{
    int64_t localIdentifier;
    int32_t value;
    int32_t refFileID;
    int64_t refPathID;
    // A test can put in an id that has no registered class to see how the manager treats such an
    // object.
    int32_t classID = kLoadTestAssetClassID;
};

// One object of a mixed file: a script (empty name), a behaviour bound to a script reference
// (no owner, enabled), or a load test asset.
struct MixedSpec
{
    int64_t localIdentifier;
    int32_t classID;
    int32_t scriptFileID = 0; // behaviours only
    int64_t scriptPathID = 0;
};

// Each test gets a fresh folder, file system and manager, so file indices, instance id mappings
// and open counts do not carry over from one test to the next.
class PersistentManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        // Kept so that TearDown can reinstall it; the same is done for the manager below.
        m_PreviousFs = GetFileSystem();
        m_Handler = NIMBO_NEW(CountingLocalHandler, kMemFile);
        m_Fs = NIMBO_NEW(FileSystem, kMemFile, m_Handler);
        SetFileSystem(m_Fs);
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string
        // and becomes the folder name only after the call.
        std::string pattern = TemporaryPath("nimbo-pm-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        CreateAsyncReadManager();
        m_Manager = NIMBO_NEW(PathTablePersistentManager, kMemManager);
        m_PreviousManager = SetPersistentManager(m_Manager);
        // These switches are static and outlive a test. An ASSERT that returns early can leave one
        // set, so both are cleared before every test.
        LoadTestAsset::s_DereferenceWhileReading = false;
        LoadTestAsset::s_ThreadedDereference = false;
    }
    void TearDown() override
    {
        // The earlier manager is reinstalled first, so the one under test is no longer the global
        // manager when it is deleted below.
        SetPersistentManager(m_PreviousManager);
        // Looking each id up again makes the list forgiving: an id that is 0, was listed twice or
        // was never published has no live object and is skipped.
        for (InstanceID id : m_Published)
            if (Object* object = Object::IDToPointer(id))
                DeleteObjectLocked(object);
        NIMBO_DELETE(m_Manager, kMemManager);
        DestroyAsyncReadManager();
        // The folder goes while m_Fs still exists, and m_Fs is deleted only once it is no longer
        // the installed file system.
        m_Fs->Delete(m_Folder.c_str(), true);
        SetFileSystem(m_PreviousFs);
        NIMBO_DELETE(m_Fs, kMemFile);
    }

    core::string PathIn(const std::string& name) const { return (m_Folder + "/" + name).c_str(); }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // ASSERT macros need a function returning void, which is why the writing is kept apart
        // from WriteFile. A failure here ends only this helper; the calling test carries on.
        File file;
        ASSERT_TRUE(file.Open(FileEntry(PathIn(name).c_str()), kFileWrite));
        uint64_t written = 0;
        ASSERT_TRUE(file.Write(bytes.size(), bytes.data(), &written));
        ASSERT_TRUE(file.Close());
    }
    // A file of LoadTestAsset objects (16 bytes each: value, file id, path id), without type
    // trees, with the given externals.
    static HandMadeFile MakeFile(const std::vector<RefSpec>& objects,
                                 const std::vector<core::string>& externals = {})
    {
        HandMadeFile made;
        // A file without type trees is subject to the engine version check, which the tests with a
        // foreign engineVersion rely on.
        made.typeTrees = false;
        std::vector<int32_t> classes;
        for (const RefSpec& spec : objects)
        {
            // Finds the class among those already seen. The classes list runs parallel to
            // made.types, so the position found is also the type index. Ending at classes.size()
            // means the class is new, and that is the index the push below gives it. Two objects
            // of one class therefore share type 0.
            uint32_t typeIndex = 0;
            while (typeIndex < classes.size() && classes[typeIndex] != spec.classID)
                ++typeIndex;
            if (typeIndex == classes.size())
            {
                classes.push_back(spec.classID);
                HandMadeType type;
                type.classID = spec.classID;
                made.types.push_back(type);
            }
            // The spec {1, 10, 0, 2} becomes the value 10, the file id 0 and the path id 2, which
            // is 4 + 4 + 8 = 16 bytes. The local identifier 1 goes into the object table, not into
            // the data.
            ByteBuilder bytes;
            bytes.U32(static_cast<uint32_t>(spec.value)).U32(static_cast<uint32_t>(spec.refFileID));
            bytes.U64(static_cast<uint64_t>(spec.refPathID));
            HandMadeObject object;
            object.localIdentifier = spec.localIdentifier;
            // Taken before the bytes are appended, so it is the offset of this object: 0, 16, 32
            // and so on. The size is a multiple of 8, so no padding is needed between objects
            // here.
            object.start = static_cast<uint32_t>(made.data.size());
            object.size = 16;
            object.type = typeIndex;
            made.objects.push_back(object);
            made.data.insert(made.data.end(), bytes.bytes.begin(), bytes.bytes.end());
        }
        for (const core::string& path : externals)
        {
            // The order matters: the first path becomes file id 1 in the references, the second
            // file id 2.
            HandMadeExternal external;
            external.path = path.c_str();
            made.externals.push_back(external);
        }
        return made;
    }
    // Unlike MakeFile, this gives every object its own type entry, because a behaviour's type also
    // carries the index of its script and two behaviours may name different ones.
    static HandMadeFile MakeMixedFile(const std::vector<MixedSpec>& objects,
                                      const std::vector<core::string>& externals = {})
    {
        // An empty object list takes over just the externals and the setting for type trees.
        HandMadeFile made = MakeFile({}, externals);
        for (const MixedSpec& spec : objects)
        {
            HandMadeType type;
            type.classID = spec.classID;
            ByteBuilder bytes;
            if (spec.classID == 115)
                bytes.U32(0);
            else if (spec.classID == 114)
            {
                // Read before the push, so it is the index of the script entry added on the next
                // line: 0 for the first behaviour, 1 for the second.
                type.scriptTypeIndex = static_cast<int16_t>(made.scripts.size());
                made.scripts.push_back(HandMadeScript{spec.scriptFileID, spec.scriptPathID});
                // The Behaviour fields, then "m_Script" naming the same script and an empty "m_Name".
                bytes.U32(0).U64(0).U8(1).Pad(0, 4);
                bytes.U32(static_cast<uint32_t>(spec.scriptFileID)).U64(static_cast<uint64_t>(spec.scriptPathID)).U32(0);
            }
            else
                bytes.U32(0).U32(0).U64(0);
            HandMadeObject object;
            object.localIdentifier = spec.localIdentifier;
            // Offset and size are both recorded before the padding below, so the size covers the
            // object's own bytes only.
            object.start = static_cast<uint32_t>(made.data.size());
            object.size = static_cast<uint32_t>(bytes.bytes.size());
            // Again taken before the push, so the type index equals the object's position in the
            // list.
            object.type = static_cast<uint32_t>(made.types.size());
            made.types.push_back(type);
            made.objects.push_back(object);
            made.data.insert(made.data.end(), bytes.bytes.begin(), bytes.bytes.end());
            // Rounds the data up to a multiple of 8 so the next object starts aligned. A script's
            // 4 bytes give (4 + 7) / 8 * 8 = 8: the next object starts at 8 while the script's
            // size stays 4.
            made.data.resize((made.data.size() + 7) / 8 * 8, 0);
        }
        return made;
    }
    core::string WriteFile(const std::string& name, const HandMadeFile& made)
    {
        WriteBytes(name, made.Build());
        return PathIn(name);
    }
    // Loads through the manager and notes the id for TearDown, but only when an object came back.
    // The cast is unchecked, so this is for files of LoadTestAsset objects; tests that load
    // scripts or behaviours call LoadObject themselves.
    LoadTestAsset* Load(InstanceID id)
    {
        Object* object = m_Manager->LoadObject(id);
        if (object != nullptr)
            m_Published.push_back(id);
        return static_cast<LoadTestAsset*>(object);
    }
    // Translates a path and local identifier into an instance id without loading the object. It
    // also answers for identifiers the file does not hold, such as 9 in several tests, and the
    // failure then shows up when the object is loaded.
    InstanceID IdOf(const core::string& path, int64_t localIdentifier)
    {
        return m_Manager->SerializedObjectKeyToInstanceID(path.c_str(), localIdentifier);
    }

    // Kept so tests can read and clear the open counts behind m_Fs.
    CountingLocalHandler* m_Handler = nullptr;
    FileSystem* m_Fs = nullptr;
    FileSystem* m_PreviousFs = nullptr;
    std::string m_Folder;
    PathTablePersistentManager* m_Manager = nullptr;
    PersistentManager* m_PreviousManager = nullptr;
    // Ids whose objects TearDown deletes if they are alive by then. Objects published by anything
    // other than Load must be added by hand.
    std::vector<InstanceID> m_Published;
};

TEST_F(PersistentManagerTest, PathsDifferingInCaseShareOneIndexAndKeepTheFirstSpelling)
{
    // The path does not exist on disk; registering a path needs no file.
    const int32_t first = m_Manager->PathToFileIndex("Data/Foo.assets", true);
    EXPECT_EQ(m_Manager->PathToFileIndex("data/foo.assets", true), first);
    EXPECT_EQ(m_Manager->FileIndexToPath(first), "Data/Foo.assets");
    // With false the path is only looked up and -1 means it is unknown. The next line gets first +
    // 1, which shows that neither this lookup nor the second spelling used up an index.
    EXPECT_EQ(m_Manager->PathToFileIndex("other", false), -1);
    EXPECT_EQ(m_Manager->PathToFileIndex("other", true), first + 1);
    // Registered, no file: no message, and the entry stays closed.
    EXPECT_EQ(m_Manager->LoadFile("Data/Foo.assets"), "");
    EXPECT_FALSE(m_Manager->IsStreamLoaded("Data/Foo.assets"));
}

TEST_F(PersistentManagerTest, LoadFileReportsANewerVersionAndAnyOtherFailure)
{
    HandMadeFile newer = MakeFile({{1, 5, 0, 0}});
    std::vector<uint8_t> bytes = newer.Build();
    // Only the version is changed and the rest stays as built, so nothing but the version can make
    // this load fail.
    bytes[11] = 18; // the big-endian format version word
    WriteBytes("newer", bytes);
    std::vector<uint8_t> cut = MakeFile({{1, 5, 0, 0}}).Build();
    // The one object takes 16 bytes, so dropping 20 leaves none of it.
    cut.resize(cut.size() - 20); // the object data is missing
    WriteBytes("corrupt", cut);
    const core::string good = WriteFile("good", MakeFile({{1, 5, 0, 0}}));

    // LoadFile returns its failure as text. A version that is too new has its own message, while
    // other failures share the general one checked next.
    EXPECT_EQ(
        m_Manager->LoadFile(PathIn("newer")),
        "Failed to load '" + PathIn("newer") +
            "' because its serialized file version is higher than what this version of Nimbo supports.");
    EXPECT_EQ(m_Manager->LoadFile(PathIn("corrupt")),
              "Unknown error occurred while loading '" + PathIn("corrupt") + "'.");
    EXPECT_EQ(m_Manager->LoadFile(good), "");
    // An empty message alone does not prove that a file was opened, since a registered path
    // without a file returns one too. The stream state has to be checked as well.
    EXPECT_TRUE(m_Manager->IsStreamLoaded(good));
    EXPECT_FALSE(m_Manager->IsStreamLoaded(PathIn("corrupt")));
}

TEST_F(PersistentManagerTest, ResGAndResSidecarsAreReadWholeAndResSIsNeverOpened)
{
    const core::string path = WriteFile("level", MakeFile({{1, 5, 0, 0}}));
    WriteBytes("level.resG", {1, 2, 3});
    WriteBytes("level.res", {4, 5});
    WriteBytes("level.resS", {6});
    // Writing the sidecars went through the same counting handler. Without this reset, the write
    // of level.resS would be counted as an open and the check for zero below would fail.
    m_Handler->opens.clear();
    SerializedFileEntry* entry = m_Manager->GetSerializedFile(m_Manager->PathToFileIndex(path, true));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->file, nullptr);
    ASSERT_NE(entry->images.resourceImages[0], nullptr);
    ASSERT_NE(entry->images.resourceImages[1], nullptr);
    // Slot 0 holds the .resG contents and slot 1 those of .res, so the sizes and bytes written
    // above tell the two apart. Slot 2 stays null although level.resS exists on disk.
    EXPECT_EQ(entry->images.resourceImages[0]->GetSize(), 3u);
    EXPECT_EQ(static_cast<const uint8_t*>(entry->images.resourceImages[1]->GetData())[1], 5);
    EXPECT_EQ(entry->images.resourceImages[2], nullptr);
    EXPECT_GE(m_Handler->OpensEndingWith(".resG"), 1);
    EXPECT_EQ(m_Handler->OpensEndingWith(".resS"), 0);
}

TEST_F(PersistentManagerTest, ExternalStreamsLoadOnceAndUnloadStreamsKeepsThemAndFilesWithDestroyedObjects)
{
    // One file for each fate in UnloadStreams: a stream registered under another name, an ordinary
    // file with nothing to keep it open, and a file that holds a destroyed object.
    const core::string streamFile = WriteFile("bundle-data", MakeFile({{1, 5, 0, 0}}));
    const core::string plain = WriteFile("plain", MakeFile({{1, 5, 0, 0}}));
    const core::string withDestroyed = WriteFile("destroyed", MakeFile({{1, 5, 0, 0}, {2, 6, 0, 0}}));
    LogCapture log;
    EXPECT_TRUE(m_Manager->LoadExternalStream("archive:/CAB-1/CAB-1", streamFile, 0, 0, -1));
    EXPECT_TRUE(m_Manager->IsExternalStream("archive:/CAB-1/CAB-1"));
    // The name is already taken, so the second call fails and leaves the first stream in place.
    // The count of exactly 1 below also shows that the first call logged nothing of the kind. The
    // text must match the manager's message letter for letter.
    EXPECT_FALSE(m_Manager->LoadExternalStream("archive:/CAB-1/CAB-1", streamFile, 0, 0, -1));
    EXPECT_EQ(log.CountContaining("Tryng to load a stream which is already loaded."), 1u);
    EXPECT_FALSE(m_Manager->LoadExternalStream("archive:/none", PathIn("absent"), 0, 0, -1));

    EXPECT_EQ(m_Manager->LoadFile(plain), "");
    // This load opens the file on demand, so it needs no LoadFile call.
    LoadTestAsset* doomed = Load(IdOf(withDestroyed, 2));
    ASSERT_NE(doomed, nullptr);
    // Cuts the object's tie to its file and makes the file treat it as destroyed. The file must
    // remember that, which is why UnloadStreams may not close it: a reopened file would offer the
    // object again.
    m_Manager->MakeObjectUnpersistent(doomed->GetInstanceID(), 1);

    testing::internal::CaptureStdout();
    // Three files are open at this point. Only the plain one is closed, so the result is 1 and the
    // message reports 3 - 1 = 2 still loaded.
    EXPECT_EQ(m_Manager->UnloadStreams(), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n"),
              std::string::npos);
    EXPECT_FALSE(m_Manager->IsStreamLoaded(plain));
    EXPECT_TRUE(m_Manager->IsStreamLoaded("archive:/CAB-1/CAB-1"));
    EXPECT_TRUE(m_Manager->IsStreamLoaded(withDestroyed));
    // The destroyed object is not handed out again while its file stays open.
    dynamic_array<int64_t> ids(kMemTempAlloc);
    // The file was written with objects 1 and 2; only 1 is still listed.
    m_Manager->GetLocalIdentifiersInFile(withDestroyed, ids);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(Load(IdOf(withDestroyed, 2)), nullptr);

    // A closed file reopens on demand; an unloaded stream stops being external.
    EXPECT_NE(Load(IdOf(plain, 1)), nullptr);
    // UnloadStreams passes external streams over, so closing one takes this explicit call.
    m_Manager->UnloadStream("archive:/CAB-1/CAB-1", true);
    EXPECT_FALSE(m_Manager->IsExternalStream("archive:/CAB-1/CAB-1"));
    EXPECT_FALSE(m_Manager->IsStreamLoaded("archive:/CAB-1/CAB-1"));
}

TEST_F(PersistentManagerTest, ReferencesResolveThroughTheFileIdMapsOfTheFileBeingRead)
{
    const core::string other = PathIn("other");
    WriteFile("other", MakeFile({{7, 70, 0, 0}}));
    const core::string path = WriteFile("refs", MakeFile({{1, 10, 0, 2},  // same file
                                                          {2, 20, 1, 7},  // the first external
                                                          {3, 30, 5, 7},  // beyond the externals
                                                          {4, 40, 0, 0}}, // no reference
                                                         {other}));
    // Reading an object translates its stored file id and path id into an instance id. The
    // referenced object itself need not be loaded for that.
    LoadTestAsset* same = Load(IdOf(path, 1));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->m_Value, 10);
    EXPECT_EQ(same->m_Ref.GetInstanceID(), IdOf(path, 2));
    EXPECT_EQ(same->awakes, std::vector<AwakeFromLoadMode>{kDidLoadFromDisk});
    EXPECT_EQ(same->postLoads, 1);

    // File id 1 leads to the first external, so path id 7 is looked up in the other file and not
    // in this one.
    LoadTestAsset* external = Load(IdOf(path, 2));
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->m_Ref.GetInstanceID(), IdOf(other, 7));
    // Resolving the id loads the object from the second file on demand through the installed
    // manager. That bypasses Load, so the id is noted by hand below.
    LoadTestAsset* target = static_cast<LoadTestAsset*>(InstanceIDToObject(external->m_Ref.GetInstanceID()));
    ASSERT_NE(target, nullptr);
    m_Published.push_back(target->GetInstanceID());
    EXPECT_EQ(target->m_Value, 70);

    // File id 5 has no entry when there is one external. The reference becomes 0 rather than an id
    // that points somewhere wrong, and the object still loads.
    EXPECT_EQ(Load(IdOf(path, 3))->m_Ref.GetInstanceID(), 0);
    EXPECT_EQ(Load(IdOf(path, 4))->m_Ref.GetInstanceID(), 0);
    EXPECT_EQ(m_Manager->LocalIdentifierToInstanceID(0, 1), 0); // nothing is being read
}

TEST_F(PersistentManagerTest, AClassWithoutAFactoryIsNotProduced)
{
    // The type entry is well formed and the file opens; only the class id has no registered class
    // behind it.
    const core::string path = WriteFile("unknown", MakeFile({{1, 5, 0, 0, 100999}}));
    LogCapture log;
    EXPECT_EQ(Load(IdOf(path, 1)), nullptr);
    EXPECT_EQ(log.CountContaining("Could not produce class with ID 100999."), 1u);
    // CanLoadObject gives the same answer without a load.
    EXPECT_FALSE(m_Manager->CanLoadObject(IdOf(path, 1)));
    EXPECT_EQ(Load(IdOf(path, 9)), nullptr); // not in the file
    // Neither failed load may leave a half-made object in the queue.
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 0u);
}

TEST_F(PersistentManagerTest, DereferencingInsideATransferOnTheReadingThreadYieldsNull)
{
    const core::string path = WriteFile("recursive", MakeFile({{1, 10, 0, 2}, {2, 20, 0, 0}}));
    // Makes LoadTestAsset resolve its reference inside its own read. Object 1 refers to object 2,
    // so this would start a second load within the first.
    LoadTestAsset::s_DereferenceWhileReading = true;
    LogCapture log;
    LoadTestAsset* object = Load(IdOf(path, 1));
    // Cleared before the first ASSERT and before the reference is resolved again further down,
    // where object 2 is read as well.
    LoadTestAsset::s_DereferenceWhileReading = false;
    ASSERT_NE(object, nullptr);
    // The dereference gave null, yet m_Ref kept its instance id, so it can still be resolved once
    // the read is over.
    EXPECT_EQ(object->dereferenced, nullptr);
    EXPECT_EQ(log.CountContaining(
                  "Recursive Serialization is not supported. You can't dereference a PPtr while "
                  "loading. (Constructors of C# classes may not load objects either. See stacktrace.)"),
              1u);
    // Outside the read the reference loads normally.
    EXPECT_NE(InstanceIDToObject(object->m_Ref.GetInstanceID()), nullptr);
    m_Published.push_back(object->m_Ref.GetInstanceID());
}

TEST_F(PersistentManagerTest, AnObjectReadOnTheLoadingThreadIsPublishedByLoadObjectWithoutReadingAgain)
{
    const core::string path = WriteFile("threaded", MakeFile({{1, 10, 0, 2}, {2, 20, 0, 0}}));
    const InstanceID id = IdOf(path, 1);
    // With a total of 1 and one object read, the reported progress ends at 1 / 1 = 1.0.
    LoadProgress progress;
    std::atomic<float> output{0};
    progress.output = &output;
    progress.total = 1;
    std::thread loader([&] { m_Manager->LoadObjectsThreaded(&id, 1, &progress); });
    // The queue and the progress value are looked at only after the thread has finished.
    loader.join();
    EXPECT_EQ(output, 1.0f);
    // Read, not published; its reference was only translated, not loaded.
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 1u);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // A pending object is reachable through the manager alone; the ordinary lookup by id does not
    // know it yet.
    ASSERT_NE(m_Manager->FindPendingObject(id), nullptr);

    // LoadObject finds the object in the queue and publishes that instance. The single read and
    // single awake below show that it was not read from disk a second time and was awakened only
    // on publishing.
    LoadTestAsset* object = Load(id);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->reads, 1);
    EXPECT_EQ(object->awakes, std::vector<AwakeFromLoadMode>{kDidLoadFromDisk});
    EXPECT_EQ(Object::IDToPointer(id), object);

    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 0u);
}

TEST_F(PersistentManagerTest, ReferencesDereferencedDuringAThreadedReadAreLoadedAsDependencies)
{
    const core::string path =
        WriteFile("dependencies", MakeFile({{1, 10, 0, 2}, {2, 20, 0, 3}, {3, 30, 0, 0}}));
    const InstanceID id = IdOf(path, 1);
    // The references form the chain 1, 2, 3. Only object 1 is requested, but each read
    // dereferences the next object, so all three end up in the queue.
    LoadTestAsset::s_ThreadedDereference = true;
    std::thread loader([&] { m_Manager->LoadObjectsThreaded(&id, 1, nullptr); });
    loader.join();
    LoadTestAsset::s_ThreadedDereference = false;
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 3u);
    // The ids are noted before publishing, so cleanup also covers a test that stops early; ids
    // without a live object do no harm.
    for (int64_t local : {1, 2, 3})
        m_Published.push_back(IdOf(path, local));
    // Publishes and awakens everything in the queue in one go, on the thread that calls it.
    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 0u);
    LoadTestAsset* last = static_cast<LoadTestAsset*>(Object::IDToPointer(IdOf(path, 3)));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->m_Value, 30);
    EXPECT_EQ(last->reads, 1);
    EXPECT_EQ(last->awakes, std::vector<AwakeFromLoadMode>{kDidLoadFromDisk});
}

// The caller's options reach the stream's file: a bundle of an older engine without type trees
// opens only when the caller waives the version check.
TEST_F(PersistentManagerTest, AnExternalStreamOpensWithTheCallersFileOptions)
{
    HandMadeFile made = MakeFile({{1, 5, 0, 0}});
    // Differs from the running engine; together with the missing type trees this is what makes the
    // version check refuse the file.
    made.engineVersion = "4.0.0f1";
    const core::string file = WriteFile("old-bundle", made);
    LogCapture log;
    // The two attempts use different stream names, so the second cannot be affected by anything
    // the refused one left registered.
    EXPECT_FALSE(m_Manager->LoadExternalStream("archive:/CAB-2/CAB-2", file, 0, 0, -1));
    EXPECT_TRUE(log.Contains("Invalid serialized file version."));
    EXPECT_TRUE(
        m_Manager->LoadExternalStream("archive:/CAB-3/CAB-3", file, kIgnoreEngineVersionCheck, 0, -1));
    // Objects in a stream are addressed by the stream's name, not by the path of the file behind
    // it.
    LoadTestAsset* loaded = Load(IdOf("archive:/CAB-3/CAB-3", 1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_Value, 5);
}

// Lookups bisect the object table: one stored out of order still answers every object.
TEST_F(PersistentManagerTest, AnObjectTableStoredOutOfOrderStillFindsEveryObject)
{
    // A plain bisection of 7, 2, 5 for 7 would look at 2, go right, look at 5, go right again and
    // miss it. Finding all three therefore needs a table put in order before the lookups.
    const core::string path = WriteFile("unsorted", MakeFile({{7, 70, 0, 0}, {2, 20, 0, 0}, {5, 50, 0, 0}}));
    for (const auto& [localIdentifier, value] : {std::pair{2, 20}, std::pair{5, 50}, std::pair{7, 70}})
    {
        LoadTestAsset* loaded = Load(IdOf(path, localIdentifier));
        ASSERT_NE(loaded, nullptr) << localIdentifier;
        EXPECT_EQ(loaded->m_Value, value);
    }
}

TEST_F(PersistentManagerTest, PreallocatedFileLoadingGivesFirstIdPlusTwiceTheLocalIdentifier)
{
    const core::string path = WriteFile("whole", MakeFile({{1, 10, 0, 0}, {3, 30, 0, 0}}));
    // The identifiers to load and, at the same positions, the slots the call fills with their
    // instance ids.
    int64_t locals[] = {1, 3};
    InstanceID ids[] = {0, 0};
    ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(path, locals, ids, 2, true, nullptr), 0);
    // The ids are first + 2 * 1 and first + 2 * 3, so they lie 4 apart whatever first is.
    EXPECT_EQ(ids[1] - ids[0], 4);
    dynamic_array<InstanceID> order(kMemTempAlloc);
    // Both objects are queued but not yet published, so the order lists two ids.
    m_Manager->WriteIntegrationOrder(order);
    EXPECT_EQ(order.size(), 2u);
    m_Manager->IntegrateAllThreadedObjects();
    for (InstanceID id : ids)
        m_Published.push_back(id);
    ASSERT_NE(Object::IDToPointer(ids[1]), nullptr);
    EXPECT_EQ(static_cast<LoadTestAsset*>(Object::IDToPointer(ids[1]))->m_Value, 30);
    // A file that cannot be opened gives 1, where success gives 0. Null arrays with a count of -1
    // ask for the whole file.
    EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(PathIn("absent"), nullptr, nullptr, -1, false, nullptr),
              1);
}

TEST_F(PersistentManagerTest, ReloadNeedsAnObjectStillStoredOnDisk)
{
    const core::string path = WriteFile("reload", MakeFile({{1, 10, 0, 0}}));
    LogCapture log;
    // Created in memory and tied to no file, so there is nothing to reload it from.
    Object* runtime =
        Object::Produce(&LoadTestAsset::s_TypeRecord, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    ASSERT_NE(runtime, nullptr);
    m_Published.push_back(runtime->GetInstanceID());
    EXPECT_FALSE(m_Manager->ReloadFromDisk(runtime));
    EXPECT_EQ(log.CountContaining("Trying to reload asset from disk that is not stored on disk"), 1u);

    LoadTestAsset* object = Load(IdOf(path, 1));
    ASSERT_NE(object, nullptr);
    // Overwritten in memory only. The reload brings back the 10 from disk into the same object and
    // awakens it a second time, hence two awakes.
    object->m_Value = 99;
    EXPECT_TRUE(m_Manager->ReloadFromDisk(object));
    EXPECT_EQ(object->m_Value, 10);
    EXPECT_EQ(object->awakes.size(), 2u);

    // Kept because the object stays alive under this id after it is detached, while its place in
    // the file no longer maps to it.
    const InstanceID oldID = object->GetInstanceID();
    m_Manager->MakeObjectUnpersistent(oldID, 1);
    EXPECT_FALSE(object->IsPersistent());
    // A non-persistent live object is left alone.
    m_Manager->MakeObjectUnpersistent(oldID, 1);
    EXPECT_FALSE(m_Manager->ReloadFromDisk(object));
    // The two messages tell two causes apart. The detached object has no place on disk at all, so
    // it logs the same text as the runtime object above, bringing that count to 2.
    EXPECT_EQ(log.CountContaining("Trying to reload asset but can't find object on disk"), 0u);
    EXPECT_EQ(log.CountContaining("Trying to reload asset from disk that is not stored on disk"), 2u);
    // Under a new id the file still refuses the destroyed object while it stays open.
    EXPECT_EQ(Load(IdOf(path, 1)), nullptr);

    // An id the file knows nothing of.
    Object* stray = Object::Produce(&LoadTestAsset::s_TypeRecord, IdOf(path, 9), kMemBaseObject,
                                    ObjectCreationMode::RegisterLater);
    // This object carries an id that does map to a file, but the file has no object 9. The lookup
    // gets as far as the file and fails there, which gives the other message.
    ASSERT_NE(stray, nullptr);
    EXPECT_FALSE(m_Manager->ReloadFromDisk(stray));
    EXPECT_EQ(log.CountContaining("Trying to reload asset but can't find object on disk"), 1u);
    EXPECT_EQ(log.Entries().back().text, "Trying to reload asset but can't find object on disk");
    // Deleted here instead of through m_Published.
    DeleteObjectLocked(stray);
}

TEST_F(PersistentManagerTest, LoadFileCompletelyPublishesAndAwakesEveryObjectOfTheFile)
{
    const core::string path = WriteFile("complete", MakeFile({{1, 10, 0, 2}, {2, 20, 0, 0}, {5, 50, 0, 0}}));
    // Reads, publishes and awakens in one call, so no integrate call follows and the queue is
    // empty at the end.
    ASSERT_EQ(m_Manager->LoadFileCompletely(path.c_str()), 0);
    for (int64_t local : {1, 2, 5})
    {
        const InstanceID id = IdOf(path, local);
        m_Published.push_back(id);
        LoadTestAsset* object = static_cast<LoadTestAsset*>(Object::IDToPointer(id));
        ASSERT_NE(object, nullptr) << local;
        // The values were chosen as ten times the local identifier, so a mix-up between objects
        // would show.
        EXPECT_EQ(object->m_Value, 10 * local);
        EXPECT_EQ(object->awakes, std::vector<AwakeFromLoadMode>{kDidLoadFromDisk});
        EXPECT_TRUE(object->IsPersistent());
    }
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 0u);
    // Already loaded: nothing is read twice.
    ASSERT_EQ(m_Manager->LoadFileCompletely(path.c_str()), 0);
    EXPECT_EQ(static_cast<LoadTestAsset*>(Object::IDToPointer(IdOf(path, 1)))->reads, 1);
    EXPECT_EQ(m_Manager->LoadFileCompletely(PathIn("absent").c_str()), 1);
}

// What the scripting host does once a script's data is read: bind its class.
struct ScriptBinding
{
    // The class to bind, passed to Bind through its userData pointer.
    ScriptingClass* klass;
    // Static, so it fits the plain function pointer of a LoadProgress callback and can also be
    // called directly.
    static void Bind(Object* object, void* userData)
    {
        // The callback may be handed objects of other classes too; those are left alone.
        if (object->IsDerivedFrom(*TypeOf<MonoScript>()))
            FakeScriptingHost::BindScript(*static_cast<MonoScript*>(object),
                                          static_cast<ScriptBinding*>(userData)->klass);
    }
};

TEST_F(PersistentManagerTest, ABehaviourIsBoundToTheClassOfTheScriptItsFileNames)
{
    FakeScriptingHost host;
    ScriptingClass* klass = host.MakeScriptClass("Mover", nullptr, false);
    ScriptBinding binding{klass};
    const core::string other = WriteFile("other-scripts", MakeMixedFile({{1, 115}}));

    // The state of the script at the moment the behaviour is loaded.
    enum Script
    {
        kReadOnTheLoadingThread, // still in the activation queue
        kPublished,
        kNotLoaded,
    };
    struct Case
    {
        const char* name;
        int32_t scriptFileID;
        int64_t scriptPathID;
        Script script;
        // Whether the behaviour should end up with a class, as opposed to just a reference.
        bool bound;
    };
    const Case cases[] = {
        {"queued script of the same file", 0, 1, kReadOnTheLoadingThread, true},
        {"published script of the same file", 0, 1, kPublished, true},
        {"published script of an external file", 1, 1, kPublished, true},
        {"script not loaded yet", 0, 1, kNotLoaded, false},
        {"reference to an object that is no script", 0, 2, kPublished, false},
        {"file id beyond the externals", 7, 1, kNotLoaded, false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each file holds a script as 1, a load test asset as 2 and the behaviour as 3, so path id
        // 2 is a valid reference to something that is no script. The number in the name gives
        // every case a new path, so nothing loaded by an earlier case is found again.
        const core::string path = WriteFile(
            "behaviour" + std::to_string(n++),
            MakeMixedFile({{1, 115}, {2, kLoadTestAssetClassID}, {3, 114, c.scriptFileID, c.scriptPathID}},
                          {other}));
        const core::string scriptFile = c.scriptFileID == 1 ? other : path;
        // File id 1 means the external file and 0 the file itself. File id 7 lies beyond the one
        // external, so the reference is expected to translate to 0.
        const InstanceID scriptID = c.scriptFileID > 1 ? 0 : IdOf(scriptFile, c.scriptPathID);
        if (c.script == kReadOnTheLoadingThread)
        {
            LoadProgress progress;
            progress.callbacks.push_back({&ScriptBinding::Bind, &binding});
            // Called on this thread, since only the state it leaves matters here: a script that is
            // bound but still queued. The callback binds it as soon as it has been read.
            m_Manager->LoadObjectsThreaded(&scriptID, 1, &progress);
            ASSERT_NE(m_Manager->FindPendingObject(scriptID), nullptr);
            ASSERT_EQ(Object::IDToPointer(scriptID), nullptr);
        }
        else if (c.script == kPublished)
        {
            Object* script = m_Manager->LoadObject(scriptID);
            ASSERT_NE(script, nullptr);
            ScriptBinding::Bind(script, &binding);
        }
        // The id may be 0 or belong to a script that never gets loaded; TearDown skips both.
        m_Published.push_back(scriptID);

        Object* object = m_Manager->LoadObject(IdOf(path, 3));
        ASSERT_NE(object, nullptr);
        m_Published.push_back(object->GetInstanceID());
        ASSERT_TRUE(object->IsDerivedFrom(*TypeOf<MonoBehaviour>()));
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        // The reference is kept in every case, bound or not. Only the class and the script pointer
        // depend on a usable script being there at load time.
        EXPECT_EQ(behaviour->GetScriptReference(), scriptID);
        EXPECT_EQ(behaviour->GetScriptingClass(), c.bound ? klass : nullptr);
        EXPECT_EQ(behaviour->GetScript() != nullptr, c.bound);
        // In the queued case the script was waiting here beforehand, so loading the behaviour must
        // not leave it behind.
        EXPECT_EQ(m_Manager->GetActivationQueueSize(), 0u);
    }

    // A whole file read with preallocated ids: the reference lands on the script's range id.
    const core::string whole =
        WriteFile("behaviour-whole", MakeMixedFile({{1, 115}, {3, 114, 0, 1}}, {other}));
    int64_t locals[] = {1, 3};
    InstanceID ids[] = {0, 0};
    LoadProgress progress;
    progress.callbacks.push_back({&ScriptBinding::Bind, &binding});
    // Position 0 is the script and position 1 the behaviour that refers to it through file id 0.
    ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(whole, locals, ids, 2, true, &progress), 0);
    m_Manager->IntegrateAllThreadedObjects();
    for (InstanceID id : ids)
        m_Published.push_back(id);
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::IDToPointer(ids[1]));
    ASSERT_NE(behaviour, nullptr);
    // The stored reference must use the id handed out for this load, not some other id for the
    // same place in the file.
    EXPECT_EQ(behaviour->GetScriptReference(), ids[0]);
    EXPECT_EQ(behaviour->GetScriptingClass(), klass);
}

TEST_F(PersistentManagerTest, ExtractingFromTheActivationQueueHandsOverOnlyTheNamedObjects)
{
    const core::string path = WriteFile("extract", MakeFile({{1, 10, 0, 0}, {2, 20, 0, 0}, {3, 30, 0, 0}}));
    const InstanceID ids[] = {IdOf(path, 1), IdOf(path, 2), IdOf(path, 3)};
    m_Manager->LoadObjectsThreaded(ids, 3, nullptr);
    ASSERT_EQ(m_Manager->GetActivationQueueSize(), 3u);
    for (InstanceID id : ids)
        m_Published.push_back(id);

    // The list is out of order and includes an id the queue does not hold as well as 0; both of
    // these are ignored.
    const InstanceID named[] = {ids[2], IdOf(path, 9), ids[0], 0};
    AwakeFromLoadQueue queue(kMemTempAlloc);
    m_Manager->ExtractObjectsFromActivationQueue(named, 4, queue);
    dynamic_array<InstanceID> handed(kMemTempAlloc);
    // Extracted items are spread over the queue's buckets, so all of them have to be walked.
    for (int bucket = 0; bucket < kAwakeFromLoadQueueBucketCount; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : queue.GetItems(bucket))
            handed.push_back(item.instanceID);
    // Sorted because the bucket order is not what is tested. The comparison below relies on ids[0]
    // being smaller than ids[2], which were obtained in that order.
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(std::vector<InstanceID>(handed.begin(), handed.end()),
              (std::vector<InstanceID>{ids[0], ids[2]}));
    // Three were queued and two taken out, which leaves object 2.
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 1u);
    EXPECT_EQ(m_Manager->FindPendingObject(ids[0]), nullptr);
    EXPECT_NE(m_Manager->FindPendingObject(ids[1]), nullptr);
    // Extracted objects are the caller's to publish; the manager publishes only what it kept.
    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_NE(Object::IDToPointer(ids[1]), nullptr);
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
    // Registering comes first, so every extracted object can be found by its id before any of them
    // is awakened.
    queue.RegisterObjectInstanceIDs();
    queue.AwakeAllLoaded();
    LoadTestAsset* first = static_cast<LoadTestAsset*>(Object::IDToPointer(ids[0]));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Value, 10);
    EXPECT_EQ(first->reads, 1);
}

// Stops the loading after the first object read.
void StopAfterRead(Object*, void* manager)
{
    // The callback runs after an object has been read, so the request takes effect before the next
    // object is started.
    static_cast<PathTablePersistentManager*>(manager)->RequestStop(true);
}

TEST_F(PersistentManagerTest, TheStopFlagEndsThreadedLoadingBetweenObjects)
{
    struct Case
    {
        const char* name;
        bool wholeFile;
    };
    const Case cases[] = {{"object list", false}, {"whole file", true}};
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 1 dereferences 2 while it is read; 3 is the next object in line.
        const core::string path =
            WriteFile("stop" + std::to_string(n++), MakeFile({{1, 10, 0, 2}, {2, 20, 0, 0}, {3, 30, 0, 0}}));
        // Object 2 is left out on purpose: in this case it can get into the queue only as a
        // dependency of 1.
        const InstanceID ids[] = {IdOf(path, 1), IdOf(path, 3)};
        LoadProgress progress;
        progress.callbacks.push_back({&StopAfterRead, m_Manager});
        LoadTestAsset::s_ThreadedDereference = true;
        if (c.wholeFile)
            ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, &progress), 0);
        else
            m_Manager->LoadObjectsThreaded(ids, 2, &progress);
        LoadTestAsset::s_ThreadedDereference = false;
        for (int64_t local : {1, 2, 3})
            m_Published.push_back(IdOf(path, local));

        // Only the first object was read; its dependency was produced but not read.
        EXPECT_EQ(progress.loadedCount, 1);
        // The queue counts object 1, which was read, and object 2, which was only produced.
        // FindPendingObject does not return one that is still unread.
        EXPECT_EQ(m_Manager->GetActivationQueueSize(), 2u);
        EXPECT_NE(m_Manager->FindPendingObject(IdOf(path, 1)), nullptr);
        EXPECT_EQ(m_Manager->FindPendingObject(IdOf(path, 2)), nullptr);

        // The next run picks up where this one stopped.
        m_Manager->RequestStop(false);
        // Integration first finishes the read that is still owed, so object 2 arrives with its
        // value and a single read. Object 3 never got into the queue and stays unloaded.
        m_Manager->IntegrateAllThreadedObjects();
        EXPECT_EQ(m_Manager->GetActivationQueueSize(), 0u);
        LoadTestAsset* dependency = static_cast<LoadTestAsset*>(Object::IDToPointer(IdOf(path, 2)));
        ASSERT_NE(dependency, nullptr);
        EXPECT_EQ(dependency->m_Value, 20);
        EXPECT_EQ(dependency->reads, 1);
        EXPECT_EQ(Object::IDToPointer(IdOf(path, 3)), nullptr);
    }
}

TEST_F(PersistentManagerTest, StoredClassesAreThoseOfAvailableObjectsWithARegisteredClass)
{
    const core::string path = WriteFile("classes", MakeMixedFile({{1, kLoadTestAssetClassID},
                                                                  {2, 115},
                                                                  {3, 100999}, // no such class
                                                                  {4, kLoadTestAssetClassID}}));
    // Destroyed while loaded: absent from the file from then on.
    Object* doomed = m_Manager->LoadObject(IdOf(path, 4));
    ASSERT_NE(doomed, nullptr);
    m_Published.push_back(doomed->GetInstanceID());
    m_Manager->MakeObjectUnpersistent(doomed->GetInstanceID(), 1);

    struct Case
    {
        core::string path;
        int64_t localIdentifier;
        const TypeRecord* type;
    };
    // Null covers four different reasons: 3 has no registered class, 4 was destroyed, 9 is not in
    // the file, and the last file does not exist.
    const Case cases[] = {
        {path, 1, &LoadTestAsset::s_TypeRecord},
        {path, 2, TypeOf<MonoScript>()},
        {path, 3, nullptr},
        {path, 4, nullptr},
        {path, 9, nullptr},
        {PathIn("absent"), 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.localIdentifier);
        // Asking by path and identifier and asking by instance id must agree.
        EXPECT_EQ(m_Manager->GetSerializedClass(c.path, c.localIdentifier), c.type);
        EXPECT_EQ(m_Manager->GetSerializedClassOfInstanceID(IdOf(c.path, c.localIdentifier)), c.type);
    }

    // Appended to what the lists already hold, pair by pair.
    dynamic_array<int64_t> locals(kMemTempAlloc);
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    // A pair put in beforehand shows whether the call appends or starts over. The two lists must
    // stay equally long, because an entry in one belongs to the entry at the same position in the
    // other.
    locals.push_back(77);
    types.push_back(nullptr);
    m_Manager->GetObjectsAndClassesInFile(path, locals, types);
    // Objects 3 and 4 are left out altogether rather than listed with a null class.
    EXPECT_EQ(std::vector<int64_t>(locals.begin(), locals.end()), (std::vector<int64_t>{77, 1, 2}));
    EXPECT_EQ(std::vector<const TypeRecord*>(types.begin(), types.end()),
              (std::vector<const TypeRecord*>{nullptr, &LoadTestAsset::s_TypeRecord, TypeOf<MonoScript>()}));
    // A file that cannot be opened adds nothing, so both lists keep their three entries.
    m_Manager->GetObjectsAndClassesInFile(PathIn("absent"), locals, types);
    EXPECT_EQ(locals.size(), 3u);
    EXPECT_EQ(types.size(), 3u);
}

TEST_F(PersistentManagerTest, OnlyTheBuiltInResourcePathsOpenWithoutTheEngineVersionCheck)
{
    // Without type trees a file of another engine version opens only with the option.
    HandMadeFile made = MakeFile({{1, 10, 0, 0}});
    made.engineVersion = "4.0.0f1";
    WriteBytes("foreign", made.Build());
    struct Case
    {
        const char* path;
        bool option;
    };
    // The second row shows that case does not matter, the third that the whole path must match and
    // not just its beginning.
    const Case cases[] = {
        {"library/nimbo default resources", true},
        {"Library/Nimbo Editor Resources", true},
        {"library/nimbo default resources.bak", false},
        {"resources/nimbo_builtin_extra", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // All four paths lead to the same file on disk, so only the requested path can make the
        // difference.
        m_Manager->SetPathRemap(c.path, PathIn("foreign"));
        LogCapture log;
        const core::string message = m_Manager->LoadFile(c.path);
        EXPECT_EQ(message.empty(), c.option) << message.c_str();
        if (!c.option)
            continue;
        LoadTestAsset* object = Load(IdOf(c.path, 1));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->m_Value, 10);
        // The written data holds no hide flags, so they are set while loading from such a path.
        EXPECT_EQ(object->GetHideFlags(), 0x3Fu);
    }
}
} // namespace
