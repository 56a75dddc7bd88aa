#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Loading/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/AssetBundles/AssetBundleTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/LevelGameManagers.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/LoadingTestSupport.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Loading/PlayerSceneLoading.h"
#include "Runtime/Player/PlayerClassRegistration.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/ScriptingAPI/LoadingBindings.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializedFileTestSupport.h"
#include "Runtime/Loading/AsyncUploadManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Shared by all journal classes. SetUp empties it, and a test that counts the awakenings of a
// second load has to empty it again first.
std::vector<std::string> s_Awakes;

// Stands in for the classes of the modules that have not landed: a value, and its awakening
// journalled with the class name.
class JournalObject : public Object
{
public:
    JournalObject(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode) override
    {
        // A Texture whose stored bytes hold 20 is journalled as "Texture 20", so an entry proves
        // that the value was transferred before the awakening.
        s_Awakes.push_back(std::string(GetTypeRecord()->className) + " " + std::to_string(m_Value));
    }
    template <typename T>
    void Transfer(T& transfer)
    {
        // The test files carry no type trees, so this layout has to match what ValueBytes writes.
        // A field added here needs matching bytes in the stored journal objects.
        transfer.Transfer(m_Value, "m_Value");
    }
    int32_t m_Value = 0;
};

// The id is not used in the body. It makes each instantiation a separate type with its own static
// type record, so one body can serve several registered classes.
template <int32_t kID>
class JournalClass final : public JournalObject
{
public:
    using JournalObject::JournalObject;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // A virtual function cannot be a template, so there is one override for each kind of transfer.
    // They all forward to TransferObjectRoot with the concrete class, through which the Transfer
    // template can be reached.
    void VirtualTransfer(SafeReadTransfer& t) override
    {
        TransferObjectRoot(t, *this, s_TypeRecord.className);
    }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override
    {
        TransferObjectRoot(t, *this, s_TypeRecord.className);
    }
    void VirtualTransfer(TypeTreeTransfer& t) override
    {
        TransferObjectRoot(t, *this, s_TypeRecord.className);
    }
    void VirtualTransfer(StreamReadTransfer& t) override
    {
        TransferObjectRoot(t, *this, s_TypeRecord.className);
    }
    void VirtualTransfer(StreamWriteTransfer& t) override
    {
        TransferObjectRoot(t, *this, s_TypeRecord.className);
    }
    // One record for each instantiation, zeroed until registration. TearDown compares its address
    // to recognise the objects of the class.
    static inline TypeRecord s_TypeRecord{};
};
constexpr int32_t kTextureID = 27; // awakened through the streams
constexpr int32_t kShaderID = 48;  // a scene object of an early awake bucket
constexpr int32_t kSceneObjectID = 1002;

template <int32_t kID>
void RegisterJournalClass(const char* name)
{
    TypeRegistrationDesc desc{};
    // The registered base is Object itself: JournalObject is a C++ base with no type record of its
    // own.
    desc.init.baseType = &Object::s_TypeRecord;
    desc.init.factory = &ProduceObjectOfClass<JournalClass<kID>>;
    desc.init.className = name;
    desc.init.classNamespace = "";
    desc.init.persistentTypeID = kID;
    desc.init.size = sizeof(JournalClass<kID>);
    desc.init.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    // Registration works on the static record of the class, the same one GetTypeRecord returns, so
    // the className seen by the journal is the name given here.
    desc.typeRecordStorage = &JournalClass<kID>::s_TypeRecord;
    GetTypeRegistry()->RegisterType(desc);
}

void RegisterFirstModuleAndTestClasses()
{
    RegisterJournalClass<kTextureID>("Texture");
    RegisterJournalClass<kShaderID>("Shader");
    RegisterJournalClass<kSceneObjectID>("SceneObject");
}

ModuleRegistrationFunction* TestModuleTable()
{
    // No module of this program is added: the first slot registers the test classes.
    static ModuleRegistrationFunction table[kModuleCount] = {};
    // The static table starts zeroed, so the other slots stay null. It has to be static because
    // the caller receives a pointer to it.
    table[0] = &RegisterFirstModuleAndTestClasses;
    return table;
}
// The comma expression makes the call run during static initialization, before main starts any
// test. The bool exists to give the call a place to run.
const bool s_TestModulesInstalled = (SetModuleRegistrationFunctionsForTests(TestModuleTable()), true);

// One object to be placed in a hand-made file. The local identifier is what references inside the
// file, and SerializedObjectKeyToInstanceID, use to name it.
struct StoredObject
{
    int64_t localIdentifier;
    int32_t classID;
    std::vector<uint8_t> bytes;
};

// Gives the four bytes that JournalObject::Transfer reads back into m_Value. The cast keeps the
// bit pattern of a negative value.
std::vector<uint8_t> ValueBytes(int32_t value)
{
    ByteBuilder bytes;
    bytes.U32(static_cast<uint32_t>(value));
    return bytes.bytes;
}

// Objects without type trees, each padded to 8 bytes.
HandMadeFile MakeFile(const std::vector<StoredObject>& objects)
{
    HandMadeFile made;
    made.typeTrees = false;
    for (const StoredObject& stored : objects)
    {
        // Objects of one class share a type entry, and the entries keep the order of first use.
        // For classes 1002, 27, 48, 196, 196 the indices are 0, 1, 2, 3, 3.
        uint32_t typeIndex = 0;
        while (typeIndex < made.types.size() && made.types[typeIndex].classID != stored.classID)
            ++typeIndex;
        // The search ran off the end, so the class is new, and typeIndex already equals the
        // position that push_back gives it.
        if (typeIndex == made.types.size())
        {
            HandMadeType type;
            type.classID = stored.classID;
            made.types.push_back(type);
        }
        HandMadeObject object;
        object.localIdentifier = stored.localIdentifier;
        // Taken before the bytes are appended. The previous object was padded, so the start is a
        // multiple of 8.
        object.start = static_cast<uint32_t>(made.data.size());
        // The size leaves out the padding, so a reader sees just the object's own bytes.
        object.size = static_cast<uint32_t>(stored.bytes.size());
        object.type = typeIndex;
        made.objects.push_back(object);
        made.data.insert(made.data.end(), stored.bytes.begin(), stored.bytes.end());
        // Rounds up to the next multiple of 8: a 4-byte value makes (4 + 7) / 8 * 8 = 8, while 8
        // stays 8. An object without bytes adds nothing, so its start equals that of the object
        // after it.
        made.data.resize((made.data.size() + 7) / 8 * 8, 0);
    }
    return made;
}

// Filled by the callback SetUp registers for Transform, one entry for each message a Transform
// receives. A test needs a living Transform to hear anything.
std::vector<int32_t> s_LevelLoadedHeard;

// Counts the pause calls, which the single-scene test takes as the sign that a scene change
// reached the audio module.
class RecordingAudio : public AudioModuleInterface
{
public:
    void PauseVideoTextures() override { ++sceneChanges; }
    int sceneChanges = 0;
};

// Does no work and journals the force flag of each update. The test sets the inherited
// m_PendingOutputs by hand to play a busy or an idle system.
class FakeSubstanceSystem : public SubstanceSystem
{
public:
    void Update(bool force) override { updates.push_back(force); }
    std::vector<bool> updates;
};

struct UploadState
{
    int pumps = 0;
    bool done = false;
};
// The upload hooks are lambdas without captures, so they reach this state as a global. The test
// that installs them resets it first.
UploadState s_Uploads;

// The clocks of the player, registered before any test of this binary brings the object model up:
// the model registers its classes once, for whichever test comes first.
const bool s_PlayerClassesAdded = (AddClassListRegistrar(&RegisterPlayerClasses), true);

// Gives each test its own folder, managers and preload queue. SetUp remembers what it replaces,
// and TearDown takes things down roughly in the reverse order.
class LoadOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_PlayerClassesAdded);
        EnsureLoadingInitialized();
        s_Awakes.clear();
        s_LevelLoadedHeard.clear();
        m_PreviousFs = GetFileSystem();
        m_Fs = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        // The new file system is installed before the managers are created and before a test
        // writes a file. TearDown deletes it after the previous one is back in place.
        SetFileSystem(m_Fs);
        std::string pattern = TemporaryPath("nimbo-load-XXXXXX");
        // mkdtemp replaces the X characters in place, so it needs the writable buffer of the
        // string. Afterwards pattern holds the name of the folder that was really created.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        CreateAsyncReadManager();
        // Setting null hands back the manager in use and leaves the slot empty, so the next line
        // can create one for the temporary folder without touching the old one.
        m_PreviousManager = SetPersistentManager(nullptr);
        CreatePersistentManager(m_Folder.c_str());
        m_Manager = GetPersistentManager();
        CreateSceneManager();

        m_Handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
        // Registered for Transform, so a game object made with that component is enough to listen.
        // The handler stores the int32 payload of the message.
        m_Handler.RegisterMessageCallback(
            *TypeOf<Transform>(), kOnLevelWasLoaded,
            [](Object*, int, MessageData& data) { s_LevelLoadedHeard.push_back(data.GetData<int32_t>()); },
            kOnLevelWasLoaded.parameterType);
        // Callbacks have to be registered before they are resolved, and the handler is installed
        // only when it is complete.
        m_Handler.ResolveCallbacks();
        m_PreviousHandler = SetMessageHandlerForTests(&m_Handler);
    }
    void TearDown() override
    {
        // The queue stops first, so that no operation is still running while the objects and
        // managers it uses are destroyed below.
        m_Preload.Stop();
        // The next test's files get the same instance ids again: nothing loaded may outlive its test.
        dynamic_array<Object*> loaded(kMemTempAlloc);
        // The objects are gathered into an array before the first deletion, so the search is over
        // when objects start to disappear.
        Object::FindObjectsOfType(*TypeOf<Object>(), loaded);
        // Deletes level managers, preload data and the three journal classes. Other objects are
        // left alone, so a test has to destroy the game objects it made and kept alive.
        for (Object* object : loaded)
            if (object->IsDerivedFrom(*TypeOf<LevelGameManager>()) ||
                object->IsDerivedFrom(*TypeOf<PreloadData>()) ||
                object->GetTypeRecord() == &JournalClass<kTextureID>::s_TypeRecord ||
                object->GetTypeRecord() == &JournalClass<kShaderID>::s_TypeRecord ||
                object->GetTypeRecord() == &JournalClass<kSceneObjectID>::s_TypeRecord)
                DeleteObjectImmediate(object);
        SetMessageHandlerForTests(m_PreviousHandler);
        DestroySceneManager();
        // The persistent manager goes before the async read manager, the reverse of their
        // creation, and the previous one is set once the slot has been given up.
        DestroyPersistentManager();
        SetPersistentManager(m_PreviousManager);
        DestroyAsyncReadManager();
        // The folder is removed through the file system that is about to be deleted, so this has
        // to precede the switch back to the previous one.
        m_Fs->Delete(m_Folder.c_str(), true);
        SetFileSystem(m_PreviousFs);
        NIMBO_DELETE(m_Fs, kMemFile);
        if (ResourceManager* resources = GetResourceManager())
        {
            // A resource manager exists just for tests that installed one. Its slot is cleared
            // before the deletion, so the context does not point at a deleted object.
            GetManagerContext().SetManager(kManagerResourceManager, nullptr);
            DeleteObjectImmediate(resources);
        }
    }

    // The manager of slot 12, deleted with the test.
    ResourceManager& InstallResourceManager()
    {
        ResourceManager* resources = static_cast<ResourceManager*>(Object::Produce(
            TypeOf<ResourceManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // TearDown finds the manager again through this slot, so the caller keeps no ownership and
        // must not delete it.
        GetManagerContext().SetManager(kManagerResourceManager, resources);
        return *resources;
    }

    // Returns the full path, which the tests also use as the key of the stream. The checks are
    // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    core::string WriteFile(const std::string& name, const HandMadeFile& made)
    {
        const core::string path = (m_Folder + "/" + name).c_str();
        const std::vector<uint8_t> bytes = made.Build();
        File file;
        EXPECT_TRUE(file.Open(FileEntry(path.c_str()), kFileWrite));
        uint64_t written = 0;
        EXPECT_TRUE(file.Write(bytes.size(), bytes.data(), &written));
        EXPECT_TRUE(file.Close());
        return path;
    }
    // Frames until the operation was performed, within 2 s.
    void FramesUntilPerformed(PreloadManagerOperation& operation)
    {
        // The limit turns an operation that hangs into a failed assertion instead of a test run
        // that never ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (operation.GetStatus() < kPreloadOperationPerformed &&
               std::chrono::steady_clock::now() < deadline)
        {
            // Each pass is one frame of the main thread. The yield after it gives the loading
            // thread time to advance.
            m_Preload.UpdatePreloading();
            std::this_thread::yield();
        }
        // A fatal assertion returns from this helper alone, and the calling test continues with
        // its next statement.
        ASSERT_GE(operation.GetStatus(), kPreloadOperationPerformed);
    }

    // A level with a scene object, a global manager, a texture and a shader, whose shared assets
    // preload another texture. The scene joins the scene manager as loading.
    LoadSceneOperation* MakeSceneLoad(int32_t buildIndex, int32_t mode)
    {
        // The build index goes into the file names, so loads 0 and 1 of one test write level0 and
        // level1 and do not overwrite each other.
        const std::string suffix = std::to_string(buildIndex);
        ByteBuilder preload;
        preload.U32(0);               // m_Name
        // The array is a count of 1, followed by one reference made of file index 0 and the 64-bit
        // identifier 2, which is the texture stored below.
        preload.U32(1).U32(0).U64(2); // m_Assets: this file's object 2
        preload.U32(0);               // m_Dependencies
        // The values differ across both files, so a journal entry tells where an object came from:
        // 40 and 50 are shared assets, while 10, 20 and 30 belong to the level.
        const core::string shared =
            WriteFile("sharedassets" + suffix + ".assets", MakeFile({{1, kPreloadDataClassID, preload.bytes},
                                                                     {2, kTextureID, ValueBytes(40)},
                                                                     {3, kShaderID, ValueBytes(50)}}));
        // Class 78 is the global manager that the load has to pass over. The single-scene test
        // looks for a TagManager afterwards and expects none.
        const core::string level = WriteFile("level" + suffix, MakeFile({{1, kSceneObjectID, ValueBytes(10)},
                                                                         {2, 78, ValueBytes(0)},
                                                                         {3, kTextureID, ValueBytes(20)},
                                                                         {4, kShaderID, ValueBytes(30)}}));
        // Kept so a test can ask whether the streams were closed again. A second call overwrites
        // both paths.
        m_LevelPath = level;
        m_SharedPath = shared;
        Scene* scene = GetSceneManager()->CreateLoadingScene();
        scene->SetPath(("Assets/Level" + suffix + ".nimbo").c_str());
        scene->SetSharedAssetsPath(shared);
        scene->SetBuildIndex(buildIndex);
        // The caller holds a reference to the operation and gives it back with Release once it has
        // read the results.
        return new LoadSceneOperation(scene, level, mode);
    }

    std::string m_Folder;
    FileSystem* m_Fs = nullptr;
    FileSystem* m_PreviousFs = nullptr;
    PathTablePersistentManager* m_Manager = nullptr;
    PersistentManager* m_PreviousManager = nullptr;
    // Lives inside the fixture, so TearDown has to put the previous handler back before this one
    // goes away.
    MessageHandler m_Handler;
    MessageHandler* m_PreviousHandler = nullptr;
    // The fixture's own queue, apart from the one GetPreloadManager returns. The Resources
    // functions use that other one, so tests calling them end with DestroyPreloadManager.
    PreloadManager m_Preload;
    core::string m_LevelPath;
    core::string m_SharedPath;
};

TEST_F(LoadOperationsTest, ASingleSceneLoadStreamsAssetsFirstAndActivatesTheSceneObjectsInBucketOrder)
{
    GameObject* old = CreateGameObjectWithComponents("Old", "Transform", nullptr);
    // The ids are kept because the old object is expected to die in the load. Looking up an id
    // afterwards is valid, while its pointer would dangle.
    const InstanceID oldID = old->GetInstanceID();
    GameObject* keeper = CreateGameObjectWithComponents("Keeper", "Transform", nullptr);
    const InstanceID keeperID = keeper->GetInstanceID();
    ASSERT_TRUE(GetSceneManager()->DontDestroyOnLoad(keeper));
    // The clocks as a few seconds of frames left them.
    TimeManager* time = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ASSERT_NE(time, nullptr);
    time->SetClocksForTests(5.0, 4.99, false, 250);
    time->Update(); // past the first frame's skip
    GetManagerContext().SetManager(kManagerTimeManager, time);
    std::vector<float> timings;
    // The callback is a plain function pointer without captures, so it reaches the local vector
    // through this static. It has to be unregistered before the test returns and the vector is
    // gone.
    static std::vector<float>* s_Timings;
    s_Timings = &timings;
    const LoadSceneOperation::LoadTimingCallbacks::CallbackFunction onTimings =
        [](const float* t, const core::string&) { s_Timings->assign(t, t + 4); };
    LoadSceneOperation::GetLoadTimingCallbacks().Register(onTimings);
    RecordingAudio audio;
    SetAudioModule(&audio);

    LoadSceneOperation* operation = MakeSceneLoad(3, kLoadSceneSingle);
    // Held back before the operation is queued, so no frame can activate the scene before the
    // checks on the waiting state.
    operation->SetAllowSceneActivation(false);
    m_Preload.AddToQueue(operation);
    FramesUntilPerformed(*operation);
    // Further frames must change nothing: a performed operation waits for as long as activation is
    // withheld.
    for (int frame = 0; frame < 3; ++frame)
        m_Preload.UpdatePreloading();

    // Performed, activation held back: the assets came through the streams, the scene objects wait.
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_TRUE(m_Preload.IsLoadingOrQueued());
    // A sorted copy, because the order in which streamed assets awaken is not part of the check.
    // The journal itself stays unsorted, since the positions of the later entries matter.
    std::vector<std::string> early = s_Awakes;
    std::sort(early.begin(), early.end());
    // Shader 50 comes from the shared assets and awakens early, although the preload list names
    // just the texture. Shader 30 has the same class but is a scene object, so it waits for
    // activation.
    EXPECT_EQ(early, (std::vector<std::string>{"Shader 50", "Texture 20", "Texture 40"}));
    // Both files are closed before activation, so nothing that is still to awaken may need them.
    EXPECT_FALSE(m_Manager->IsStreamLoaded(m_LevelPath));
    EXPECT_FALSE(m_Manager->IsStreamLoaded(m_SharedPath));
    // The old scene lives on until the new one is activated.
    EXPECT_NE(Object::IDToPointer(oldID), nullptr);

    operation->SetAllowSceneActivation(true);
    testing::internal::CaptureStdout();
    // One frame is enough to activate the scene once it is allowed. The output is captured around
    // it to find the unload timing line.
    m_Preload.UpdatePreloading();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    // Three streamed assets and two scene objects make five, and the entries at 3 and 4 are those
    // activated in this frame. The shader comes first because its awake bucket is earlier,
    // although its identifier in the file is higher.
    ASSERT_EQ(s_Awakes.size(), 5u);
    EXPECT_EQ(s_Awakes[3], "Shader 30");
    EXPECT_EQ(s_Awakes[4], "SceneObject 10");
    dynamic_array<Object*> managers(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<TagManager>(), managers);
    EXPECT_TRUE(managers.empty()) << "a global manager in a level is never loaded";

    EXPECT_EQ(Object::IDToPointer(oldID), nullptr);
    ASSERT_NE(Object::IDToPointer(keeperID), nullptr);
    EXPECT_EQ(keeper->GetHideFlags() & kHideFlagProtectedFromSceneUnload, 0u)
        << "the mark is taken off again";
    // The keeper has the one Transform that outlives the change, so the build index arrives
    // exactly once.
    EXPECT_EQ(s_LevelLoadedHeard, std::vector<int32_t>{3});
    EXPECT_NE(out.find("UnloadTime: "), std::string::npos);
    EXPECT_NE(out.find(" ms\n"), std::string::npos);
    // The load's duration is not frame time: the next frame skips, the level's time restarts.
    EXPECT_TRUE(time->GetSkipNextUpdate());
    EXPECT_TRUE(time->GetUseDefaultDeltaNextUpdate());
    EXPECT_DOUBLE_EQ(time->GetTimeSinceLevelLoad(), 0.0);
    DeleteObjectImmediate(time);
    // The callback copies four floats into a vector that started empty, so a size of 4 shows that
    // it ran.
    EXPECT_EQ(timings.size(), 4u);

    Scene* active = GetSceneManager()->GetActiveScene();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetBuildIndex(), 3);
    EXPECT_EQ(active->GetLoadingState(), kLoaded);
    // The new scene took the place of the old one instead of being added to it.
    EXPECT_EQ(GetSceneManager()->GetSceneCount(), 1);
    EXPECT_FALSE(m_Preload.IsLoadingOrQueued());
    EXPECT_EQ(audio.sceneChanges, 1);
    // The audio module is a local of this test, so the global pointer to it is cleared before the
    // scope ends.
    SetAudioModule(nullptr);
    LoadSceneOperation::GetLoadTimingCallbacks().Unregister(onTimings);
    operation->Release();
    DestroyObjectChecked(keeper, false);
}

TEST_F(LoadOperationsTest, TheFirstSceneSendsNoLevelLoadedMessageAndAnAdditiveLoadUnloadsNothing)
{
    // Has a Transform and survives the loads, so an empty message list means that nothing was sent
    // rather than that nobody was listening.
    GameObject* listener = CreateGameObjectWithComponents("Listener", "Transform", nullptr);
    const InstanceID listenerID = listener->GetInstanceID();
    ASSERT_TRUE(GetSceneManager()->DontDestroyOnLoad(listener));

    LoadSceneOperation* first = MakeSceneLoad(0, kLoadSceneFirstScene);
    m_Preload.AddToQueue(first);
    testing::internal::CaptureStdout();
    // Runs the queue until it is empty, so no loop over frames is needed here. Activation is not
    // held back, and the scene is complete afterwards.
    m_Preload.WaitForAll();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(s_LevelLoadedHeard.empty());
    ASSERT_NE(Object::IDToPointer(listenerID), nullptr);

    // Without this the five awakenings of the first load would be counted with those of the
    // second.
    s_Awakes.clear();
    LoadSceneOperation* additive = MakeSceneLoad(1, kLoadSceneAdditive);
    m_Preload.AddToQueue(additive);
    testing::internal::CaptureStdout();
    m_Preload.WaitForAll();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(additive->IsDone());
    // The timing line appears when a load unloads what was there before, so its absence shows that
    // the additive load skipped that step.
    EXPECT_EQ(out.find("UnloadTime"), std::string::npos);
    EXPECT_EQ(s_Awakes.size(), 5u);
    EXPECT_EQ(GetSceneManager()->GetSceneCount(), 2);
    EXPECT_TRUE(s_LevelLoadedHeard.empty());

    // Unloading the additive scene by its handle removes it.
    UnloadSceneOperation* unload = new UnloadSceneOperation(additive->GetSceneHandleForTests());
    m_Preload.AddToQueue(unload);
    m_Preload.WaitForAll();
    EXPECT_EQ(GetSceneManager()->GetSceneCount(), 1);
    EXPECT_FLOAT_EQ(unload->GetProgress(), 1.0f);

    unload->Release();
    first->Release();
    additive->Release();
    DestroyObjectChecked(listener, false);
}

// Each entry is the method name followed by its integer arguments. It is global because the
// lambdas of the fake runtime capture nothing.
std::vector<std::string> s_SceneLoadedCalls;

TEST_F(LoadOperationsTest, TheFirstSceneLoadsBlockingFromItsFilesAndBecomesTheActiveLoadedScene)
{
    // The blocking load fills slots of the global context, so the whole context is copied first
    // and written back as the last step.
    const ManagerContext savedContext = GetManagerContext();
    GetManagerContext().InitializeTypes();
    const ScriptingInvocationRuntime savedRuntime = GetScriptingInvocationRuntime();
    static const char* const kSceneLoaded = "Internal_SceneLoaded";
    s_SceneLoadedCalls.clear();
    GetScriptingInvocationRuntime() = {
        [](const char*, const char* ns, const char* klass, const char* name) -> ScriptingMethodHandle
        {
            // The fake runtime knows a single method. Lookups of other names get a null method
            // pointer.
            const bool found = std::string(ns) == "NimboEngine.SceneManagement" &&
                               std::string(klass) == "SceneManager" && std::string(name) == kSceneLoaded;
            // The handle just has to be non-null, so the address of the name serves as one. It is
            // never called, since the invoke function below ignores it.
            return {found ? reinterpret_cast<ScriptingMethodPtr>(const_cast<char**>(&kSceneLoaded)) : nullptr, false};
        },
        [](const ScriptingInvocation& invocation, ScriptingExceptionPtr*) -> ScriptingObjectPtr
        {
            std::string call = kSceneLoaded;
            // The arguments arrive as pointers to values and are read as int32, so a call with a
            // handle of 5 and a 2 is recorded as "Internal_SceneLoaded 5 2".
            for (int i = 0; i < invocation.count; ++i)
                call += " " + std::to_string(*static_cast<const int32_t*>(invocation.arguments[i]));
            s_SceneLoadedCalls.push_back(call);
            return nullptr;
        },
        nullptr};

    // sharedassets0.assets: its PreloadData at local id 1 preloads a texture; level0: a scene
    // object, a texture, a shader and two lightmap settings, but no render settings.
    ByteBuilder preload;
    preload.U32(0);               // m_Name
    preload.U32(1).U32(0).U64(2); // m_Assets: this file's object 2
    preload.U32(0);               // m_Dependencies
    const core::string shared =
        WriteFile("sharedassets0.assets",
                  MakeFile({{1, kPreloadDataClassID, preload.bytes}, {2, kTextureID, ValueBytes(40)}}));
    constexpr int32_t kNavMeshSettingsID = 196;
    // The last two objects share the class of the navigation settings and have no bytes. The
    // repeated class provokes the warning about multiple managers.
    const core::string level = WriteFile("level0", MakeFile({{1, kSceneObjectID, ValueBytes(10)},
                                                             {2, kTextureID, ValueBytes(20)},
                                                             {3, kShaderID, ValueBytes(30)},
                                                             {4, kNavMeshSettingsID, {}},
                                                             {5, kNavMeshSettingsID, {}}}));

    SceneManager& scenes = *GetSceneManager();
    scenes.ClearDontDestroyOnLoad();
    Scene* scene = nullptr;
    {
        // The capture lives in this inner scope, so the count of one covers the blocking load and
        // nothing later.
        LogCapture log;
        testing::internal::CaptureStdout();
        scene =
            scenes.LoadSceneByFilesBlocking("Assets/Level0.nimbo", level, shared, 0, kLoadSceneFirstScene);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.CountContaining("Multiple managers are loaded of type: NavMeshSettings"), 1u);
    }
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(s_Awakes.size(), 4u);
    // The first two entries are streamed textures that may come in either order, so just these are
    // sorted. The shader and the scene object after them have fixed places.
    std::vector<std::string> streamed(s_Awakes.begin(), s_Awakes.begin() + 2);
    std::sort(streamed.begin(), streamed.end());
    EXPECT_EQ(streamed, (std::vector<std::string>{"Texture 20", "Texture 40"}));
    EXPECT_EQ(s_Awakes[2], "Shader 30");
    EXPECT_EQ(s_Awakes[3], "SceneObject 10");

    EXPECT_EQ(scene->GetLoadingState(), kLoaded);
    EXPECT_EQ(scenes.GetActiveScene(), scene);
    EXPECT_EQ(scene->GetName(), "Level0");
    EXPECT_EQ(scene->GetSharedAssetsPath(), shared);
    // Comparing the whole list also checks that the notification was sent once.
    EXPECT_EQ(s_SceneLoadedCalls,
              std::vector<std::string>{"Internal_SceneLoaded " + std::to_string(scene->GetHandle()) + " 2"});
    EXPECT_FALSE(m_Manager->IsStreamLoaded(level));
    EXPECT_FALSE(m_Manager->IsStreamLoaded(shared));

    // The file's first navigation settings stay; the occlusion settings' class is the rendering
    // library's, so its slot stays empty here.
    Object* navMesh = scene->GetLevelManager(kManagerNavMeshSettings);
    ASSERT_NE(navMesh, nullptr);
    // The scene and the global context point at the same object, because the loaded scene is also
    // the active one.
    EXPECT_EQ(GetManagerFromContext(kManagerNavMeshSettings), navMesh);
    EXPECT_EQ(scene->GetLevelManager(kManagerOcclusionCullingSettings), nullptr);

    // A streamed scene of a loaded bundle is found before the build's scenes.
    ASSERT_TRUE(m_Manager->LoadExternalStream("archive:/CAB-1/BuildPlayer-Level0", level, 0, 0, -1));
    AssetBundlePtr bundle = MakeAssetBundle("scenes", "", true);
    AddAsset(*bundle, "Assets/Level0.nimbo", 0);
    // The reader supplies the archive name CAB-1, which reappears in the level path expected
    // below.
    bundle->SetArchiveStorageReader(MakeArchiveReader({"CAB-1"}));
    GetAssetBundleManager().RegisterAssetBundle(bundle.get());
    SceneFileNames names;
    // Looked up by its plain name with no build index. The paths come from the bundle's archive,
    // the shared assets path being the level path with ".sharedAssets" added, and the index stays
    // -1.
    ASSERT_TRUE(scenes.GetSceneFileNames("Level0", -1, names));
    EXPECT_EQ(names.scenePath, "Assets/Level0.nimbo");
    EXPECT_EQ(names.levelPath, "archive:/CAB-1/BuildPlayer-Level0");
    EXPECT_EQ(names.sharedAssetsPath, "archive:/CAB-1/BuildPlayer-Level0.sharedAssets");
    EXPECT_EQ(names.buildIndex, -1);
    // Unregistered while the local bundle pointer still holds the bundle, and the stream added for
    // this lookup is then unloaded.
    GetAssetBundleManager().UnregisterAssetBundle(bundle.get());
    m_Manager->UnloadStream("archive:/CAB-1/BuildPlayer-Level0", true);

    // The blocking load used the global queue, which is stopped and then destroyed before the
    // runtime and the context it worked with are put back.
    StopPreloadManager();
    DestroyPreloadManager();
    GetScriptingInvocationRuntime() = savedRuntime;
    GetManagerContext() = savedContext;
}

TEST_F(LoadOperationsTest, AResourcesLoadOfAPathWithoutResourcesIsDoneAtOnceAndNeverQueued)
{
    // No path matches, so the operation is complete as it is returned, and the check for a loading
    // level shows that it never entered the queue.
    LoadObjectsOperation* none = Resources_LoadAsync("Nothing/Here");
    EXPECT_TRUE(none->IsDone());
    EXPECT_FLOAT_EQ(none->GetProgress(), 1.0f);
    EXPECT_FALSE(Application_Get_IsLoadingLevel());
    none->Release();

    // An empty path takes every resource, each dependency once.
    ResourceManager& resources = InstallResourceManager();
    resources.m_Container.emplace("a", PPtr<Object>::FromInstanceID(10));
    resources.m_Container.emplace("b", PPtr<Object>::FromInstanceID(20));
    const auto depends = [&](InstanceID object, std::initializer_list<InstanceID> dependencies)
    {
        ResourceManagerDependency& record = resources.m_DependentAssets.emplace_back();
        record.m_Object = PPtr<Object>::FromInstanceID(object);
        for (InstanceID dependency : dependencies)
            record.m_Dependencies.push_back(PPtr<Object>::FromInstanceID(dependency));
    };
    depends(20, {30});
    depends(10, {30, 20});
    // The records were added for 20 and then 10, out of order, so they are sorted before the load
    // looks up dependencies.
    resources.SortDependentAssets();
    LoadObjectsOperation* byPath = CreateResourcesLoadOperation("");
    // Object 10 comes first and brings its dependencies 30 and 20. When the container reaches 20,
    // both it and its dependency 30 are already listed, so nothing is repeated.
    EXPECT_EQ(std::vector<InstanceID>(byPath->GetInstanceIDs().begin(), byPath->GetInstanceIDs().end()),
              (std::vector<InstanceID>{10, 30, 20}));
    EXPECT_TRUE(Application_Get_IsLoadingLevel());
    GetPreloadManager().WaitForAll();
    EXPECT_TRUE(byPath->IsDone());
    EXPECT_FALSE(Application_Get_IsLoadingLevel());
    byPath->Release();
    DestroyPreloadManager();
}

TEST_F(LoadOperationsTest, UnusedAssetUnloadingClosesFilesOnTheThreadAndUnloadsOnTheMainThread)
{
    const core::string level = WriteFile("unused", MakeFile({{1, kTextureID, ValueBytes(1)}}));
    // LoadFile returns an error text, so an empty string means success.
    EXPECT_EQ(m_Manager->LoadFile(level), "");
    Object* unused = m_Manager->LoadObject(m_Manager->SerializedObjectKeyToInstanceID(level, 1));
    ASSERT_NE(unused, nullptr);
    // Nothing refers to the texture, so the unload will delete it. The id is kept to look it up
    // afterwards without touching the pointer.
    const InstanceID unusedID = unused->GetInstanceID();

    UnloadUnusedAssetsOperation* operation = Resources_UnloadUnusedAssets();
    EXPECT_EQ(operation->GetArgument(), 1);
    EXPECT_FALSE(operation->CanContinueBeforeIntegration());
    testing::internal::CaptureStdout();
    GetPreloadManager().WaitForAll();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(Object::IDToPointer(unusedID), nullptr);
    EXPECT_NE(out.find("unused Assets to reduce memory usage"), std::string::npos);
    operation->Release();
    DestroyPreloadManager();
}

TEST_F(LoadOperationsTest, AFinishedAssetRequestKeepsItsObjectsThroughUnusedAssetUnloading)
{
    const core::string path = WriteFile("requested", MakeFile({{1, kTextureID, ValueBytes(1)}, {2, kTextureID, ValueBytes(2)}}));
    EXPECT_EQ(m_Manager->LoadFile(path), "");
    const InstanceID asset = m_Manager->SerializedObjectKeyToInstanceID(path, 1);
    const InstanceID preloaded = m_Manager->SerializedObjectKeyToInstanceID(path, 2);
    ASSERT_NE(m_Manager->LoadObject(asset), nullptr);
    ASSERT_NE(m_Manager->LoadObject(preloaded), nullptr);

    AssetBundleAssetLoadOperation* request = new AssetBundleAssetLoadOperation();
    // One object goes into each list of the request, so the test covers both the assets already
    // loaded and those still to load.
    request->GetInstanceIDsAlreadyLoaded().push_back(asset);
    request->GetInstanceIDsToLoad().push_back(preloaded);
    // One complete pass of unused-asset unloading, run three times while the request is
    // unfinished, finished and released.
    const auto unloadUnused = []
    {
        UnloadUnusedAssetsOperation* operation = Resources_UnloadUnusedAssets();
        testing::internal::CaptureStdout();
        GetPreloadManager().WaitForAll();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(operation->IsDone());
        operation->Release();
    };
    // Only a finished request keeps what it holds.
    unloadUnused();
    // The request already lists the object but is not finished, so the object is unloaded. The
    // same id then loads it again from the file.
    EXPECT_EQ(Object::IDToPointer(asset), nullptr);
    ASSERT_NE(m_Manager->LoadObject(asset), nullptr);
    ASSERT_NE(m_Manager->LoadObject(preloaded), nullptr);
    // Finishes the request by hand, without the queue. This is the one difference from the first
    // pass, so it has to be what saves both objects.
    request->CompleteImmediately();
    unloadUnused();
    EXPECT_NE(Object::IDToPointer(asset), nullptr);
    EXPECT_NE(Object::IDToPointer(preloaded), nullptr);
    // The last reference goes away, and with it the hold on both objects, so the final pass
    // removes them.
    request->Release();
    unloadUnused();
    EXPECT_EQ(Object::IDToPointer(asset), nullptr);
    EXPECT_EQ(Object::IDToPointer(preloaded), nullptr);
    DestroyPreloadManager();
}

TEST_F(LoadOperationsTest, AListLoadAwakesATextureOnlyOnceItsUploadAndTheProceduralMaterialsAreDone)
{
    const core::string path = WriteFile("textures", MakeFile({{1, kTextureID, ValueBytes(7)}}));
    InstallResourceManager().m_Container.emplace(
        "textures/seven", PPtr<Object>::FromInstanceID(m_Manager->SerializedObjectKeyToInstanceID(path, 1)));
    s_Uploads = UploadState();
    // The hooks count the pumps, hand out the pair 1 and 7 as the pending upload of an object, and
    // report completion once that same pair is asked about and the test has set done.
    GetAsyncUploadHooks() = {[] { ++s_Uploads.pumps; },
                             [](Object&) {
                                 return PendingTextureUpload{1, 7};
                             },
                             [](uint32_t first, uint32_t second)
                             { return first == 1 && second == 7 && s_Uploads.done; }};
    FakeSubstanceSystem substance;
    // Set before the load starts, so the operation has two things to wait for. The test clears
    // them one after the other to show that each holds it back.
    substance.m_PendingOutputs = 1;
    SetSubstanceSystem(&substance);

    // The container key is "textures/seven", so this also checks that the lookup ignores case.
    LoadObjectsOperation* operation = Resources_LoadAsync("Textures/Seven");
    PreloadManager& preload = GetPreloadManager();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (operation->GetStatus() < kPreloadOperationPerformed && std::chrono::steady_clock::now() < deadline)
        preload.UpdatePreloading();
    ASSERT_EQ(operation->GetStatus(), kPreloadOperationPerformed);
    // A list load has no activation to hold back, so it reports 1.0 when performed, where the
    // scene load stops at 0.9. It is still not done.
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(substance.m_StartedLoads, 1);
    for (int frame = 0; frame < 3; ++frame)
        preload.UpdatePreloading();
    EXPECT_TRUE(s_Awakes.empty()) << "the upload is still in flight";
    EXPECT_GT(s_Uploads.pumps, 0);

    // With the upload finished the texture awakens in the next frame, but the operation remains
    // open for the procedural materials.
    s_Uploads.done = true;
    preload.UpdatePreloading();
    EXPECT_EQ(s_Awakes, std::vector<std::string>{"Texture 7"});
    EXPECT_FALSE(operation->IsDone()) << "procedural materials are still busy";
    EXPECT_FALSE(substance.updates.empty());
    EXPECT_FALSE(substance.updates.back()) << "forced only when stopping";

    // The last condition falls away, and one more frame completes the operation.
    substance.m_PendingOutputs = 0;
    preload.UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());

    // The fake system is a local, so the global pointer is cleared before it goes out of scope.
    // The hooks are emptied so that later tests do not meet them.
    SetSubstanceSystem(nullptr);
    GetAsyncUploadHooks() = {};
    operation->Release();
    DestroyPreloadManager();
}

TEST(IntegrationStream, RecordsNeverSplitAcrossTheRingEndAndAFullRingGetsANewChunk)
{
    IntegrationStreams streams;
    EXPECT_EQ(streams.ids.GetChunkCapacity(), 4096u);
    EXPECT_EQ(streams.uploads.GetChunkCapacity(), 16384u);

    IntegrationStream& uploads = streams.uploads;
    IntegrationStreams::UploadRecord record{};
    // Keep the ring partly drained so the writer wraps inside one chunk.
    uint32_t nextRead = 0;
    for (uint32_t i = 0; i < 5000; ++i)
    {
        // The same record variable is used for writing and reading, so the stream has to copy its
        // bytes in Write and not keep the pointer.
        record = {i, i + 1, static_cast<InstanceID>(i)};
        ASSERT_TRUE(uploads.Write(&record));
        // Reads one record for every two written, so the backlog grows slowly while the read
        // position also moves. After 5000 writes 2500 records are unread, more than one chunk can
        // hold.
        if (i % 2 == 1)
        {
            // Peek copies the oldest record and leaves it in place. Consume is what moves the
            // stream on, so the two have to be used as a pair.
            ASSERT_TRUE(uploads.Peek(&record));
            ASSERT_EQ(record.first, nextRead);
            ASSERT_EQ(record.instanceID, static_cast<InstanceID>(nextRead));
            uploads.Consume();
            ++nextRead;
        }
    }
    EXPECT_GT(uploads.GetChunkCount(), 1) << "the writer outran the reader";
    // Drains the backlog. The counter continues from the loop above, so a lost, repeated or
    // reordered record at a chunk boundary breaks the sequence.
    while (uploads.Peek(&record))
    {
        ASSERT_EQ(record.second, nextRead + 1);
        uploads.Consume();
        ++nextRead;
    }
    EXPECT_EQ(nextRead, 5000u);
    EXPECT_TRUE(uploads.IsEmpty());
    EXPECT_EQ(uploads.GetChunkCount(), 1) << "drained chunks with a successor are freed";
}

TEST(IntegrationStream, OneWriterThreadAndOneReaderSeeEveryIdInOrder)
{
    IntegrationStream stream(IntegrationStreams::kIDChunkBytes, sizeof(InstanceID));
    constexpr InstanceID kCount = 50000;
    std::thread writer(
        [&]
        {
            // The ids run from 1 without gaps, so the reader can predict the next one and notice a
            // lost or torn record.
            for (InstanceID id = 1; id <= kCount; ++id)
                stream.Write(&id);
        });
    InstanceID expected = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (expected <= kCount && std::chrono::steady_clock::now() < deadline)
    {
        InstanceID id;
        // False means that the writer has not published another record yet, so the reader tries
        // again until the deadline.
        if (!stream.Peek(&id))
            continue;
        ASSERT_EQ(id, expected);
        stream.Consume();
        ++expected;
    }
    // The writer uses the stream by reference, so it has to finish before the stream goes out of
    // scope.
    writer.join();
    // The counter moves on after the last id, so a complete run of 50000 ids ends at 50001.
    EXPECT_EQ(expected, kCount + 1);
}
} // namespace
