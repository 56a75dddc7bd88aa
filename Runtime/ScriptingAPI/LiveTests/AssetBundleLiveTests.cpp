// The asset bundle, asynchronous operation, caching and gradient calls as scripts make them, the
// engine started as the player starts it: a child process writes a data folder with our builder
// (two scenes in the build settings, bundles and their manifest in "StreamingAssets"), this
// process starts the engine on it and runs real frames of the player loop; the bundle cache lives
// under the run's temporary root. Probes of a test assembly make the calls and describe what came
// back or what they raised.
#include "Platform/Windows/PlayerFolderServices.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Loading/Cache/CachedFileInfo.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Networking/Bindings/WWWBindings.h"
#include "Runtime/Networking/LoopbackHttpServerTestSupport.h"
#include "Runtime/Networking/WWWCached.h"
#include "Runtime/Objects/Scripting/TextAsset.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace asset_bundle_live
{
namespace
{
// Each ScriptingInvocation below finds the BundleProbe class through this assembly name, so it has
// to match the assembly that WriteFolder puts into the folder through BUNDLE_PROBE_ASSEMBLY_PATH.
constexpr const char* kAssembly = "Assembly - BundleProbe.dll";
// The cache derives an item's name from the URL together with a hash. The caching test therefore
// uses this same URL, query part included, to plant the item, to ask about it from a script and to
// open it; a different spelling would name another item.
constexpr const char* kCachedURL = "http://example.test/bundles/cached.bundle?v=3";
// Nothing in the code below assigns s_Root or s_Data: they are handed to the environment
// registered after WriteFolder, and the code here only reads them. They have to be declared above
// that registration, because objects of one unit are initialized in the order they appear.
std::string s_Root;
std::string s_Data;
// Set once in the writing child and once in the test process, in both cases just before
// ScriptingDataFolder is installed as the callback. The two processes do not share the variable.
core::string s_ScriptingDataFolder;
// The engine's whole notion of real time. Only Frame moves it, so waiting in a test does not
// advance engine time unless frames are run.
double s_Now = 0.0;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// Fills only the first and the last four bytes, in the machine's byte order, and leaves the middle
// eight as the constructor made them. Values at both ends show whether a hash survives in full:
// decor is given 11 and 44, and the manifest test expects "hash 11 44" back.
Hash128 MakeHash(uint32_t first, uint32_t last)
{
    Hash128 hash;
    std::memcpy(hash.bytes, &first, sizeof(first));
    std::memcpy(hash.bytes + 12, &last, sizeof(last));
    return hash;
}

template <typename T>
T* Make(const char* name)
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->SetName(name);
    return object;
}

TextAsset* MakeText(const char* name, const char* text)
{
    TextAsset* asset = Make<TextAsset>(name);
    asset->SetScriptText(text);
    return asset;
}

// Runs in the child process, and its return value reports the outcome: 0 when the folder was
// written, 1 after printing the builder's error. The classes are initialized and the file system
// installed first, since producing objects and writing the folder come after and build on them.
int WriteFolder()
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {BUNDLE_PROBE_ASSEMBLY_PATH};
    description.scenes = {"Assets/Scenes/Level0.nimbo", "Assets/Scenes/Level1.nimbo"};
    description.furtherLevelRoots = {{"Far"}};

    // The writing process keeps the assets until it exits.
    Texture2D* wood = Make<Texture2D>("wood");
    wood->Reset();
    wood->SetName("wood");
    wood->InitTexture(4, 2, kTexFormatRGBA32, 0, 1, -1, 0);
    // The dependencies form a chain, scenes on decor and decor on props. That lets the manifest
    // test tell direct from indirect dependencies: for the scenes bundle it expects [decor.bundle]
    // and then [decor.bundle,props.bundle].
    DataFolderAssetBundle props;
    props.name = "props.bundle";
    props.assets = {{"assets/props/readme.txt", MakeText("readme", "Props for the yard.")}, {"textures/wood", wood}};
    props.hash = MakeHash(1, 4);
    DataFolderAssetBundle decor;
    decor.name = "decor.bundle";
    decor.assets = {{"assets/decor/notes.txt", MakeText("notes", "Decor notes.")}};
    decor.dependencies = {"props.bundle"};
    decor.hash = MakeHash(11, 44);
    DataFolderAssetBundle scenes;
    scenes.name = "scenes.bundle";
    scenes.scenePaths = {"assets/scenes/arena.nimbo"};
    scenes.dependencies = {"decor.bundle"};
    // Has no dependencies, so it can be opened alone from a cache folder or from an HTTP answer.
    // The caching and download tests are built on it.
    DataFolderAssetBundle cached;
    cached.name = "cached.bundle";
    cached.assets = {{"assets/cached/words.txt", MakeText("words", "From the cache.")}};
    // Deliberately not alphabetical: the manifest test expects the names sorted, cached first and
    // scenes last, so it would notice if the order given here came through.
    description.streamingAssetBundles = {props, decor, scenes, cached};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Registered while the program's static objects are initialized, before any test runs. The
// constant itself is never read; it exists so that the registration happens.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-bundle-calls-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

// A null result becomes the whole text "<null>". Where "<null>" stands inside a longer expected
// answer, as in "cached.bundle error <null>", the probe wrote it and not this function. The
// temporary UTF-8 string lives until the returned std::string has copied it.
std::string Text(ScriptingObjectPtr string)
{
    return string != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str() : "<null>";
}

std::string Streaming(const char* name)
{
    return s_Data + "/StreamingAssets/" + name;
}

std::string Probe(const char* method, const std::string& argument)
{
    ScriptingInvocation call(kAssembly, "", "BundleProbe", method);
    call.AddString(argument.c_str());
    return Text(call.Invoke());
}

ScriptingObjectPtr Call(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "BundleProbe", method);
    return call.Invoke();
}

// Unboxes the managed bool and reads its one byte. A null result counts as false, so the polling
// loops go on waiting when a call returns nothing.
bool BoolResult(ScriptingObjectPtr boxed)
{
    return boxed != nullptr && *static_cast<const uint8_t*>(GetScriptingInvocationRuntime().unbox(boxed)) != 0;
}

// Binary mode keeps the bytes unchanged. A file that can't be opened gives an empty vector and no
// error, so a wrong path shows up only later, as an empty array or an empty answer.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies the bytes into a new managed array with elements of size 1. The copy is skipped for empty
// input, because such an array has no element 0 whose address could be taken.
ScriptingArrayPtr ManagedBytes(const std::vector<uint8_t>& bytes)
{
    ScriptingClassHandle byteClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "Byte");
    ScriptingArrayPtr array = ScriptingArrayNew(byteClass, 1, bytes.size());
    if (array != nullptr && !bytes.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, 1), bytes.data(), bytes.size());
    return array;
}

// Advances the clock before the loop runs, so that every frame sees 21 ms pass whatever the
// machine's speed. Twenty calls make 0.42 s of engine time.
void Frame()
{
    s_Now += 0.021;
    PlayerLoop();
}

// The engine starts once per process, with "level0" as its scene and the cache under the run's
// root (the player's persistent folder follows XDG_DATA_HOME).
class AssetBundleLive : public ::testing::Test
{
protected:
    // The order matters. The environment variable is set before the folder services and the engine
    // start, so that the cache does not land in the user's own folder. The file handler, screen
    // hook, clock, internal calls and data folder callback are all in place before the runtime is
    // loaded and the player initialized.
    static void SetUpTestSuite()
    {
        setenv("XDG_DATA_HOME", (s_Root + "/xdg").c_str(), 1);
        InstallPlayerFolderServices();
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        // The second callback, which takes a duration, does nothing, so the time manager can't
        // slow the frames down through it. The tests sleep on their own where worker threads need
        // real time.
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        InitializeRuntime();
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        testing::internal::CaptureStdout();
        // The chain stops at the first step that fails, so no later step runs on a half-started
        // engine. StartFirstScene reports success by returning null. What was printed meanwhile is
        // kept in s_LoadConsole, since a failure here can only be shown by SetUp.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                    StartFirstScene(false) == nullptr;
        s_LoadConsole = testing::internal::GetCapturedStdout();
    }
    // Without this check each test would call into an engine that never started. A failed start
    // instead fails every test with the captured output as its message.
    void SetUp() override { ASSERT_TRUE(s_Started) << s_LoadConsole; }

    static bool s_Started;
    static std::string s_LoadConsole;
};
bool AssetBundleLive::s_Started = false;
std::string AssetBundleLive::s_LoadConsole;

TEST_F(AssetBundleLive, BundlesLoadFromFilesAndBytesAnswerWhatTheyHoldAndUnloadWithOrWithoutTheirObjects)
{
    ScriptingInvocation call(kAssembly, "", "BundleProbe", "Loading");
    call.AddString((s_Data + "/StreamingAssets").c_str());
    // The probe gets props.bundle twice, by its folder for the file loads and as bytes for the
    // memory load. The expected text is one answer for the whole sequence, with each part after ";
    // " standing for a step, so a changed step in the probe needs the same change here.
    call.AddObject(reinterpret_cast<ScriptingObjectPtr>(ManagedBytes(ReadBytes(Streaming("props.bundle")))));
    LogCapture log;
    EXPECT_EQ(Text(call.Invoke()),
              "file props.bundle"
              "; missing True"
              "; null bytes True True"
              "; contains True False"
              "; names [assets/props/readme.txt,textures/wood] scenes []"
              "; streamed False main True"
              "; absent True 0"
              "; old True True True"
              "; wood wood 4"
              "; kept True bundle True"
              "; memory props.bundle done True 100"
              "; readme 'Props for the yard.'"
              "; destroyed True bundle True"
              "; unloaded self System.NullReferenceException: ");
    // The missing file is reported by its load.
    EXPECT_EQ(log.Count(), 1u) << (log.Count() > 0 ? log.Entries()[0].text : "");
}

TEST_F(AssetBundleLive, ReadingTheBundleRightAfterStartingTheLoadWaitsWhileACollectionElsewhereProceeds)
{
    // A thread of the runtime collects all through the wait: the waiting call lets it.
    std::atomic<bool> stop{false};
    // Ends the wait further down if the collector can't attach. Without it the main thread would
    // wait forever for a first collection that never comes.
    std::atomic<bool> unattached{false};
    std::atomic<int> collections{0};
    ScriptingDomainPtr domain = ScriptingDomainGet();
    std::thread collector([&] {
        if (AttachCurrentThreadToScripting(domain) == 0)
        {
            unattached = true;
            return;
        }
        // Runs until the answer is back, so the collections cover the whole load. The thread
        // leaves the runtime before it ends and is joined before the counters are checked.
        while (!stop.load())
        {
            ScriptingGCCollect(0);
            ++collections;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        DetachCurrentThreadFromScripting();
    });
    // The read starts once the collector has collected: a read from a file can end within a few
    // milliseconds, sooner than a new thread attaches to the runtime.
    while (collections.load() == 0 && !unattached.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string answer = Probe("BlockingRead", Streaming("decor.bundle"));
    stop = true;
    collector.join();
    EXPECT_EQ(answer, "done at start False; bundle decor.bundle done True");
    // The count is still 0 only if the thread failed to attach, so this check turns that case into
    // a test failure instead of a pass without any collection.
    EXPECT_GT(collections.load(), 0);
}

TEST_F(AssetBundleLive, AStreamedSceneBundleListsItsScenesAndRefusesEveryAssetLoad)
{
    // Four refusals are expected, one for each way of loading an asset that the probe tries. The
    // bundle still opens and lists its scene path, while its asset names stay empty.
    const std::string refused = "System.InvalidOperationException: This method cannot be used on a streamed scene AssetBundle.";
    EXPECT_EQ(Probe("StreamedScenes", Streaming("scenes.bundle")),
              "streamed True scenes [assets/scenes/arena.nimbo] names []; " + refused + "; " + refused + "; " + refused +
                  "; " + refused);
}

TEST_F(AssetBundleLive, PrioritiesAreNeverNegativeAndOperationsWithoutTheirNativeOneRaiseGetRef)
{
    LogCapture log;
    const std::string getRef = "System.NullReferenceException: GetRef";
    // A negative priority is stored as 0 and logs one error, while 7 is kept as given. The six
    // "bare" answers and the one after "released" show that an operation without its native object
    // raises instead of crashing.
    EXPECT_EQ(Probe("Operations", Streaming("decor.bundle")),
              "negative 0; seven 7; bundle True activation True; bare " + getRef + "; " + getRef + "; " + getRef + "; " +
                  getRef + "; " + getRef + "; " + getRef + "; released " + getRef);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Priority can't be set to negative value");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
}

TEST_F(AssetBundleLive, ReleasingARequestDropsOneReferenceAndTheQueuedLoadLivesOn)
{
    ScriptingInvocation start(kAssembly, "", "BundleProbe", "StartHeldLoad");
    start.AddString(Streaming("decor.bundle").c_str());
    ScriptingObjectPtr request = start.Invoke();
    AsyncOperation* operation = GetScriptNativePointer<AsyncOperation>(request);
    ASSERT_NE(operation, nullptr);
    operation->Retain(); // the test's own, to watch the count
    // At least 3 and not exactly 3, because the pending work may for a moment hold two references
    // while it passes from the operation to the preload queue, which makes 4.
    EXPECT_GE(operation->GetRefCount(), 3); // the request's, the pending work's and the test's

    EXPECT_EQ(Text(Call("ReleaseHeld")), "System.NullReferenceException: GetRef");
    // The release also clears the native pointer in the managed object. From here on the test
    // reaches the operation only through its own pointer, which the Retain above keeps valid.
    EXPECT_EQ(GetScriptNativePointer<AsyncOperation>(request), nullptr);
    // The pending work holds one reference, but it changes hands while the bundle's file is opened
    // on a worker (the operation's own, then the preload queue's, briefly both), so only the count
    // it settles on is certain: the pending work's and the test's.
    for (int i = 0; i < 500 && operation->GetRefCount() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Nothing has called UpdatePreloading up to here, so the load is still pending and keeps its
    // reference. That is why the count settles on 2 and not on 1.
    EXPECT_EQ(operation->GetRefCount(), 2);
    // Finished without its request: the bundle is made all the same.
    for (int i = 0; i < 500 && !operation->IsDone(); ++i)
    {
        // Stands in for the player loop: the queue is moved on directly, without running frames.
        // The pause gives the worker time; 500 rounds of 2 ms allow about a second before the test
        // gives up.
        GetPreloadManager().UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(operation->IsDone());
    AssetBundle* bundle = static_cast<AssetBundleCreateOperation*>(operation)->GetCreatedAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "decor.bundle");
    // No script ever received this bundle, so the test has to unload it. The count of 1 that
    // follows shows that the finished work has let go of its reference, leaving only the test's
    // own to release.
    GetAssetBundleUnloadFunction()(bundle, true);
    EXPECT_EQ(operation->GetRefCount(), 1);
    operation->Release();
}

TEST_F(AssetBundleLive, ASceneLoadHeldBackByItsScriptWaitsAtNinetyPercentUntilAllowed)
{
    Call("LoadSceneHeldBack");
    std::string state;
    // rfind with position 0 matches only at the start of the text, so the loop ends once the state
    // begins with "90 ". The state is assigned in the condition, and the check after the loop
    // therefore sees the latest answer even when the rounds run out.
    for (int i = 0; i < 500 && (state = Text(Call("HeldState"))).rfind("90 ", 0) != 0; ++i)
    {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(state, "90 False False loaded False");
    // Twenty more frames show that the load is really held at 90 and was not just caught on its
    // way to 100.
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(Text(Call("HeldState")), "90 False False loaded False");

    Call("AllowHeld");
    // Waits for "100 True" and not for "100 " alone, so that a state with full progress but a flag
    // still False does not end the loop too early.
    for (int i = 0; i < 500 && (state = Text(Call("HeldState"))).rfind("100 True", 0) != 0; ++i)
    {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(state, "100 True True loaded True");
}

TEST_F(AssetBundleLive, TheManifestListsTheBuildsBundlesAndWarnsOfAMissingOne)
{
    LogCapture log;
    // The manifest is itself a bundle, named like the folder it lies in, so the path ends in
    // "StreamingAssets/StreamingAssets". Asking for an unknown bundle gives an empty list and one
    // warning, not an exception.
    EXPECT_EQ(Probe("Manifest", Streaming("StreamingAssets")),
              "all [cached.bundle,decor.bundle,props.bundle,scenes.bundle] variants []"
              "; hash 11 44"
              "; missing 0000"
              "; deps [decor.bundle] [decor.bundle,props.bundle] X [] []"
              "; destroyed System.NullReferenceException: ");
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    EXPECT_EQ(log.Entries()[0].text, "AssetBundle with name \"X\" doesn't exist in the AssetBundleManifest.");
}

TEST_F(AssetBundleLive, TheCacheAnswersScriptsAndIsNotCleanedWhileABundleLoadedFromItIsInUse)
{
    CachingManager& manager = GetCachingManager();
    Cache* cache = manager.GetActiveCache();
    ASSERT_NE(cache, nullptr);
    // find returning 0 means that the cache folder's path begins with the run's root. The test
    // cleans the cache later, so it first makes sure that it works on the run's own cache.
    EXPECT_EQ(cache->GetFolder().find(s_Root.c_str()), 0u) << cache->GetFolder().c_str();
    for (int i = 0; i < 1000 && !BoolResult(Call("CachingReady")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(BoolResult(Call("CachingReady")));

    // A downloaded bundle as the cache keeps it: its data and info in its item folder.
    const std::vector<uint8_t> bytes = ReadBytes(Streaming("cached.bundle"));
    const core::string item = cache->GetCachePath(Cache::GenerateCacheName(kCachedURL, Hash128()), true);
    ASSERT_FALSE(item.empty());
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), JoinPath(item, "__data")));
    // The item needs both the data file and the info that names it, with the current time.
    // AddToCache then tells the running cache about an item that was written behind its back.
    ASSERT_GT(WriteCachedFileInfo(item, {"__data"}, static_cast<int32_t>(std::time(nullptr))), 0u);
    cache->AddToCache(item, static_cast<uint32_t>(bytes.size()));

    LogCapture log;
    ScriptingInvocation calls(kAssembly, "", "BundleProbe", "CachingCalls");
    calls.AddString(kCachedURL);
    calls.AddString("http://example.test/bundles/other.bundle");
    const std::string answer = Text(calls.Invoke());
    // Read after the probe has run and put into the expected text, so that the test does not
    // depend on the exact size of the bundle file.
    const std::string used = std::to_string(manager.GetSpaceUsed());
    // A delay above the limit is cut to 12960000 and logs the one error checked below, while 3600
    // is taken as it is. "cached True False" answers for the planted URL and then for the other
    // one, which was never stored.
    EXPECT_EQ(answer, "flags True True; set False False; delay 12960000; delay 3600; used " + used + " " + used +
                          "; over 0 0 10; version -1 -1 delete False False; cached True False marked True False; index 1 " +
                          std::string(cache->GetName().c_str()) + " True True");
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Cache expiration may not be higher then 12960000");
    EXPECT_GE(manager.GetSpaceUsed(), bytes.size());

    auto* operation = new AssetBundleCacheCreateOperation(kCachedURL, Hash128(), 0);
    operation->StartAsync();
    for (int i = 0; i < 500 && !operation->IsDone(); ++i)
    {
        GetPreloadManager().UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    AssetBundle* bundle = operation->GetCreatedAssetBundle();
    // The bundle is fetched first, because this gives up the test's reference and the operation
    // may not be used afterwards. The bundle outlives it and keeps the cached item in use.
    operation->Release();
    ASSERT_NE(bundle, nullptr);
    // While the bundle is loaded, cleaning answers false and leaves the item's folder and data in
    // place. Once it is unloaded, the same call answers true, the folder is gone and the space
    // used falls to 0.
    EXPECT_FALSE(BoolResult(Call("CleanCache")));
    EXPECT_TRUE(DirectoryExists(item));
    EXPECT_TRUE(PathExists(JoinPath(item, "__data")));

    GetAssetBundleUnloadFunction()(bundle, true);
    EXPECT_TRUE(BoolResult(Call("CleanCache")));
    EXPECT_FALSE(DirectoryExists(item));
    EXPECT_EQ(manager.GetSpaceUsed(), 0u);
    // A cache folder that was never made is clean already.
    ScriptingInvocation named(kAssembly, "", "BundleProbe", "CleanNamedCache");
    named.AddString("never-made");
    EXPECT_TRUE(BoolResult(named.Invoke()));
    // A script's name reaches only folders of the cache root.
    const std::string outside = s_Root + "/outside";
    // The folder has to exist for the check to mean anything: cleaning one that was never made
    // answers true, as just shown. The false answer, the surviving folder and the logged message
    // together prove that the name was refused.
    ASSERT_TRUE(CreateDirectoryWithParents(outside.c_str()));
    // The earlier capture already holds the expiration error, so a new one counts only what this
    // call logs.
    LogCapture refused;
    ScriptingInvocation escape(kAssembly, "", "BundleProbe", "CleanNamedCache");
    escape.AddString("../../../../outside");
    EXPECT_FALSE(BoolResult(escape.Invoke()));
    EXPECT_TRUE(DirectoryExists(outside.c_str()));
    ASSERT_EQ(refused.Count(), 1u);
    EXPECT_EQ(refused.Entries()[0].text, "Cache name '../../../../outside' is not a folder name");
}

// A script's download through the cache, run frame by frame (its cache operations finish in the
// player loop) until it is done.
ScriptingObjectPtr FinishedCachedDownload(const std::string& url)
{
    ScriptingInvocation start(kAssembly, "", "BundleProbe", "StartCachedDownload");
    start.AddString(url.c_str());
    ScriptingObjectPtr www = start.Invoke();
    for (int i = 0; www != nullptr && i < 2000; ++i)
    {
        ScriptingInvocation done(kAssembly, "", "BundleProbe", "CachedDownloadDone");
        done.AddObject(www);
        if (BoolResult(done.Invoke()))
            return www;
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the cached download of " << url << " did not finish";
    return www;
}

TEST_F(AssetBundleLive, ADisposedCachedDownloadUnloadsTheBundleNobodyTookSoTheNextLoadOpensItAgain)
{
    for (int i = 0; i < 1000 && !BoolResult(Call("CachingReady")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(BoolResult(Call("CachingReady")));
    const std::vector<uint8_t> bytes = ReadBytes(Streaming("cached.bundle"));
    LoopbackHttpServer server(
        LoopbackHttpServer::Response("200 OK", "", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    const std::string url = server.URL("/bundles/untaken.bundle");

    // Downloaded into the cache and opened from there; the script never asks for the bundle.
    ScriptingObjectPtr first = FinishedCachedDownload(url);
    ASSERT_NE(first, nullptr);
    auto* cached = static_cast<WWWCached*>(GetNativeWWW(first));
    ASSERT_NE(cached, nullptr);
    ASSERT_NE(cached->GetCacheOperation(), nullptr);
    // Kept as an ID and not as a pointer, since the object is expected to be destroyed by the
    // dispose call. Looking up the ID afterwards gives null, where a pointer would dangle.
    const InstanceID untaken = cached->GetCacheOperation()->GetCreatedBundle();
    ASSERT_NE(InstanceIDToObject(untaken), nullptr);
    ScriptingInvocation dispose(kAssembly, "", "BundleProbe", "DisposeDownload");
    dispose.AddObject(first);
    dispose.Invoke();
    EXPECT_EQ(InstanceIDToObject(untaken), nullptr);

    // Its files are free again: the next load opens the cached item without downloading.
    ScriptingObjectPtr second = FinishedCachedDownload(url);
    ASSERT_NE(second, nullptr);
    ScriptingInvocation take(kAssembly, "", "BundleProbe", "TakeCachedBundle");
    take.AddObject(second);
    EXPECT_EQ(Text(take.Invoke()), "cached.bundle error <null>");
    // Two downloads were started but only one request reached the server, so the second bundle
    // came from the cache.
    EXPECT_EQ(server.Requests().size(), 1u);
    ScriptingInvocation disposeSecond(kAssembly, "", "BundleProbe", "DisposeDownload");
    disposeSecond.AddObject(second);
    disposeSecond.Invoke();
}

TEST_F(AssetBundleLive, ACachedDownloadsBundleReadBeforeItArrivesWaitsWhileACollectionElsewhereProceeds)
{
    for (int i = 0; i < 1000 && !BoolResult(Call("CachingReady")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(BoolResult(Call("CachingReady")));
    const std::vector<uint8_t> bytes = ReadBytes(Streaming("cached.bundle"));
    LoopbackHttpServer server(
        LoopbackHttpServer::Response("200 OK", "", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    // Has to come before the download starts. Otherwise the answer could arrive before the script
    // begins to wait, and nothing would be tested.
    server.HoldAnswers();
    ScriptingInvocation start(kAssembly, "", "BundleProbe", "StartCachedDownload");
    start.AddString(server.URL("/bundles/waited.bundle").c_str());
    ScriptingObjectPtr www = start.Invoke();
    ASSERT_NE(www, nullptr);

    // A thread of the runtime collects every millisecond while the script waits for the bundle;
    // the answer comes after a fifth of a second. A wait that held the collections back would
    // let few of them through (each would wait for the waiting thread to be stopped).
    std::atomic<bool> stop{false};
    std::atomic<int> collections{0};
    // Starts at -1 so that a measurement that was never made can't pass the final check.
    std::atomic<int> beforeTheAnswer{-1};
    ScriptingDomainPtr domain = ScriptingDomainGet();
    std::thread collector([&] {
        if (AttachCurrentThreadToScripting(domain) == 0)
            return;
        while (!stop.load())
        {
            ScriptingGCCollect(0);
            ++collections;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        DetachCurrentThreadFromScripting();
    });
    // Sending the answer needs a thread of its own, because the main thread is stuck in the probe
    // call until the bundle arrives. No frames run meanwhile, so the blocking call has to bring
    // the download to its end by itself.
    std::thread answer([&] {
        // The wait has begun once the script is inside the call; collections before that count
        // for nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int atStart = collections.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        beforeTheAnswer = collections.load() - atStart;
        server.SendAnswers();
    });
    ScriptingInvocation take(kAssembly, "", "BundleProbe", "TakeCachedBundle");
    take.AddObject(www);
    const std::string taken = Text(take.Invoke());
    answer.join();
    stop = true;
    collector.join();
    EXPECT_EQ(taken, "cached.bundle error <null>");
    // Collections are at least 1 ms apart, so the 200 ms window has room for up to about 200.
    // Asking for only 10 leaves a wide margin for slow machines. A collector that could not attach
    // gives 0 and fails here.
    EXPECT_GE(beforeTheAnswer.load(), 10);
    ScriptingInvocation dispose(kAssembly, "", "BundleProbe", "DisposeDownload");
    dispose.AddObject(www);
    dispose.Invoke();
}

TEST_F(AssetBundleLive, GradientKeysAreCheckedQuantizedAndAReleasedRecordRaisesGetRef)
{
    LogCapture log;
    const std::string getRef = "System.NullReferenceException: GetRef";
    // Colors and alpha are stored in steps of 1/255 and times in steps of 1/65535: a time of 0.3
    // comes to 19660.5 and is kept as 19661, an alpha of 0.2 as 51. The "kept" part equals "keys",
    // so refused key arrays leave the gradient as it was.
    EXPECT_EQ(Text(Call("Gradients")),
              "default 255,255,255,255@0 255,255,255,255@65535 a255@0 a255@65535 mode Blend"
              "; keys 255,0,0,255@0 0,0,255,255@65535 a51@0 a255@65535"
              "; ends 255,0,0,51 255,0,0,51 1,0,254,254 1,0,254,254"
              "; kept 255,0,0,255@0 0,0,255,255@65535 a51@0 a255@65535"
              "; set 0,0,0,255@19661 255,255,255,255@58982 a128@0 a128@65535 mode Fixed 1"
              "; unchecked 7"
              "; time True"
              "; cleaned " + getRef + "; " + getRef + "; " + getRef + "; " + getRef);
    std::vector<std::string> texts;
    for (const auto& entry : log.Entries())
    {
        EXPECT_EQ(entry.type, LogType_Error) << entry.text;
        texts.push_back(entry.text);
    }
    // Compares the messages as a list, so their order and number count too: three refusals of nine
    // keys, then four invalid arrays passed to SetKeys.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Max number of color keys is 8 (given 9)", "Max number of alpha keys is 8 (given 9)",
                         "Max number of color keys is 8 (given 9)", "SetKeys: Invalid input ColorKey array",
                         "SetKeys: Invalid input AlphaKey array", "SetKeys: Invalid input ColorKey array",
                         "SetKeys: Invalid input ColorKey array"}));
}
} // namespace
} // namespace asset_bundle_live
