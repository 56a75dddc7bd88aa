// The player's start-up and quit as the main routine drives them, on folders our builder writes
// and with the real managed runtime. A child process writes the folders (the builder loads the
// runtime to write the scripting manager), so each test's process starts the engine from nothing:
// run-time set-up, runtime load, engine without and with graphics, resolution, first scene,
// frames, quit, run-time shutdown.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/Cache/CacheDownloadJob.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Player/ApplicationPause.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace engine_startup_live
{
namespace
{
namespace fs = std::filesystem;

// Checks what start-up and quit leave behind: managers, screen requests, error details, device
// calls and console text. The environment fixes the folder paths and fills the folders once; every
// test then picks one folder, calls StartRuntime on it and runs the stage without graphics before
// the one with graphics. The fixture's hooks put a recording screen, and in some tests another
// device, where start-up would make its own, and what they see lands in the file-level variables
// below. Those variables are reset in the fixture's SetUp or set anew by StartRuntime, so a test
// must not read them before its own start-up has run.
std::string s_Root;
std::string s_Data;       // a whole, good folder
std::string s_NoManagers; // "globalgamemanagers" is a directory
std::string s_WrongEarly; // local id 12 holds a TimeManager
std::string s_NoPreload;  // "globalgamemanagers.assets" is missing
std::string s_GfxJobs;    // a plain folder whose player settings ask for graphics jobs
std::string s_Quality;    // quality levels with other upload settings
std::string s_Preloaded;  // a shader and a variant collection the graphics settings preload
// Texts start-up handed to the appendErrorDetails hook, in the order they came. A test compares
// the whole list, so an extra detail fails it as well as a missing one.
std::vector<std::string> s_Details;
// The function registered with the scripting runtime takes no argument, so the folder of the
// running test is kept here for it to return.
core::string s_ScriptingDataFolder;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// Serves both processes: the child builds its file system on it directly, and the fixture
// registers it as the factory the engine's start-up uses.
LocalFileSystemHandlerInterface* MakeLocalHandler()
{
    return NIMBO_NEW(LocalFileSystemHandler, kMemFile);
}

// Runs in the child: the builder needs the classes and loads the runtime from the folder.
int WriteFolders()
{
    EnsurePlayerClassesInitialized();
    // The child never goes through the player's start-up, so it has to install a file system
    // itself before the builder writes.
    FileSystem* fileSystem = NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler());
    SetFileSystem(fileSystem);
    // The one description here that asks for scripting, with the probe assembly the splash test
    // calls into. Tests that need managed code therefore have to start on s_Data.
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {SPLASH_PROBE_ASSEMBLY_PATH};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Both folders start out whole and are damaged further down: one loses its assets file, the
    // other has its managers file written over.
    DataFolderDescription plain;
    if (!WriteDataFolder(s_NoPreload.c_str(), plain, &error) || !WriteDataFolder(s_WrongEarly.c_str(), plain, &error))
        return 1;
    DataFolderDescription jobs;
    jobs.graphicsJobs = true;
    if (!WriteDataFolder(s_GfxJobs.c_str(), jobs, &error))
        return 1;
    DataFolderDescription quality;
    // The upload test finds these two numbers again as the first two arguments of the device
    // command, "7, 16, 0".
    quality.asyncUploadTimeSlice = 7;
    quality.asyncUploadBufferSize = 16;
    if (!WriteDataFolder(s_Quality.c_str(), quality, &error))
        return 1;
    DataFolderDescription preloaded;
    preloaded.shaders.push_back(ShaderBuilder::BuildGLShader("Live/Preloaded", ShaderBuilder::ErrorShaderGLSL()));
    // One collection with two variants: 4 with the keyword and 0 with none. The warm-up test looks
    // up exactly these two and expects a count of 2.
    preloaded.preloadedVariantCollections = {{{0, 4, {"PRELOAD_KW"}}, {0, 0, {}}}};
    if (!WriteDataFolder(s_Preloaded.c_str(), preloaded, &error))
        return 1;
    // Taken away after the build, so the managers file stays good: the stage without graphics
    // still passes and the failure shows up in the graphics stage.
    fs::remove(s_NoPreload + "/globalgamemanagers.assets");
    // The name exists but cannot be read as a file, which tells a check for a file from a check
    // for mere existence.
    fs::create_directories(s_NoManagers + "/globalgamemanagers");

    // The early managers in place, but a TimeManager where the QualitySettings belong.
    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    settings->Reset();
    Object* input = Object::Produce(FindTypeByName("InputManager", false), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    BuildSettings* build = static_cast<BuildSettings*>(
        Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Takes the version the plain folder was described with, so the replaced managers file agrees
    // with the rest of that folder.
    build->m_Version = plain.engineVersion;
    Object* graphics = Object::Produce(FindTypeByName("GraphicsSettings", false), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    Object* time = Object::Produce(FindTypeByName("TimeManager", false), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    SerializedFileBuilder managers;
    managers.AddObject(kPlayerSettingsLocalIdentifier, *settings);
    managers.AddObject(kInputManagerLocalIdentifier, *input);
    managers.AddObject(kBuildSettingsLocalIdentifier, *build);
    managers.AddObject(kGraphicsSettingsLocalIdentifier, *graphics);
    managers.AddObject(kQualitySettingsLocalIdentifier, *time);
    // Replaces the good managers file the builder wrote above. The result is the child's exit
    // status, so success is 0 and a failed write is 1.
    return managers.WriteToFile((s_WrongEarly + "/globalgamemanagers").c_str(), &error) ? 0 : 1;
}

class FolderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters in place, so it needs the string's
        // own buffer, and the pattern holds the real path afterwards.
        std::string pattern = TemporaryPath("nimbo-startup-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_Root = pattern;
        // The paths have to be set before the fork: the child gets a copy of them, and nothing it
        // assigns to a global comes back to this process.
        s_Data = s_Root + "/Game_Data";
        s_NoManagers = s_Root + "/NoManagers_Data";
        s_WrongEarly = s_Root + "/Wrong_Data";
        s_NoPreload = s_Root + "/NoPreload_Data";
        s_GfxJobs = s_Root + "/GfxJobs_Data";
        s_Quality = s_Root + "/Quality_Data";
        s_Preloaded = s_Root + "/Preloaded_Data";
        // Test processes run side by side: each keeps its preferences in its own folder.
        RegistryRootOverride() = s_Root + "/config";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            std::fflush(stdout);
            // _exit leaves without running exit handlers or static destructors, which belong to
            // the parent's test run. The builder's error text still comes out, because stderr is
            // not buffered.
            _exit(WriteFolders());
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that died from a signal has no exit status, so WIFEXITED is asked first. A crash
        // in the builder then fails here, not later as a puzzling start-up error.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    void TearDown() override
    {
        RegistryRootOverride().clear();
        fs::remove_all(s_Root);
    }
};
// Initialising this constant is what registers the environment; nothing reads the pointer later.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(__FILE__, new FolderEnvironment);

// The desktop a headless host reports, and what start-up asked of the screen.
class TestScreen : public ScreenManager
{
public:
    // The window size differs from the 1920 x 1080 desktop below on purpose: a request for 1920 x
    // 1080 can then only have come from the desktop's resolution.
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    Resolution GetCurrentResolution() override { return Resolution{1920, 1080, 60}; }
    // Changes nothing and reports success, so the caller goes on as if the mode had been set and
    // the test can read the request afterwards.
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override
    {
        requests.push_back({width, height, fullscreen, refreshRate});
        return true;
    }
    struct Request
    {
        int width, height;
        bool fullscreen;
        int refreshRate;
        // Lets EXPECT_EQ compare a request, or a whole vector of them, in one step.
        bool operator==(const Request&) const = default;
    };
    std::vector<Request> requests;
};
// Null until start-up calls the createScreenManager hook, which the stage without graphics is
// enough for: the preferences test reads it without ever starting graphics.
TestScreen* s_Screen = nullptr;

// Filled by the callbacks a test registers for quitting, to show which of them ran first.
std::vector<std::string> s_Order;

class EngineStartupLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be in place before a test starts the run-time, since start-up makes its file
        // handler through it.
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        s_Details.clear();
        s_Order.clear();
        // Start-up calls this at its own moment, so the screen is made in the hook and not here.
        // The lambda captures nothing and passes the object on through s_Screen.
        GetEngineStartupHooks().createScreenManager = []
        {
            s_Screen = new TestScreen;
            SetScreenManagerForTests(s_Screen);
        };
        GetEngineStartupHooks().appendErrorDetails = [](const char* text) { s_Details.push_back(text); };
    }

    // The player's first steps: the run-time set-up and the managed runtime from the folder.
    void StartRuntime(const std::string& data)
    {
        InitializeRuntime();
        // Stored before the function that returns it is registered and before the runtime loads,
        // so a call during the load already gets this test's folder.
        s_ScriptingDataFolder = data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = data.c_str();
        // Folders written without scripting have no runtime library; for them this step is left
        // out and the engine starts without managed code.
        if (fs::exists(data + "/Mono/mono.dll"))
        {
            // The order of the two assembly folders counts: the first start-up test expects
            // "Managed" in the log as path 0.
            ASSERT_TRUE(LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                             base + "/Mono/mono.dll"));
        }
    }
};

// Gives npos when the piece is missing.
size_t Find(const std::string& text, const std::string& piece, size_t from = 0)
{
    return text.find(piece, from);
}

TEST_F(EngineStartupLive, AWholeStartUpRunsFramesAndQuitsInOrder)
{
    testing::internal::CaptureStdout();
    StartRuntime(s_Data);
    const core::string data = s_Data.c_str();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, data));
    ASSERT_TRUE(PlayerInitEngineGraphics(0));
    // Only the first call prints the version.
    ASSERT_TRUE(InitializeEngineGraphics());
    ASSERT_NE(GetMonoManager(), nullptr);
    // No hook replaces the device in this test, so this is the renderer start-up chose by itself.
    EXPECT_EQ(GetMainGfxDevice().GetRenderer(), kGfxRendererNull);
    ASSERT_NE(GetGlobalShaderState(), nullptr);
    EXPECT_FALSE(GetGlobalShaderState()->graphicsJobs);

    // With both size keys gone, the project's defaults decide the resolution and not a stored
    // value.
    PlayerPrefs::DeleteKey("Screenmanager Resolution Width");
    PlayerPrefs::DeleteKey("Screenmanager Resolution Height");
    EXPECT_TRUE(ApplyResolutionPreferences());
    // New project defaults: full screen at the desktop's size.
    ASSERT_EQ(s_Screen->requests.size(), 1u);
    EXPECT_EQ(s_Screen->requests[0], (TestScreen::Request{1920, 1080, true, 0}));

    // The synchronous start finishes the load before it returns, so there is no operation to hand
    // back and the scene count can be read at once.
    EXPECT_EQ(StartFirstScene(false), nullptr);
    ASSERT_NE(GetSceneManager(), nullptr);
    EXPECT_EQ(GetSceneManager()->GetLoadedSceneCount(), 1);
    dynamic_array<Object*> roots(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<GameObject>(), roots);
    EXPECT_FALSE(roots.empty());
    SendInitialPauseAndFocus();
    // A download's bundle job that has converted its last byte is integrated by a frame.
    const archivetest::Bytes container = archivetest::BuildArchive({{"CAB-frame", archivetest::PatternBytes(5000, 7)}});
    CacheDownloadJob* job = CacheDownloadJob::Create("https://cdn.example/frame.bundle", "frame.bundle", Hash128(), 0,
                                                     false);
    // The test's own reference keeps the job alive past its integration, so it can still be asked
    // about its state. A count of 1 after the frames means the engine has let go of its share, and
    // the Release below gives back the last one.
    job->AddRef();
    // The whole archive arrives in one call marked as the last, so the job is done right here,
    // before a frame has run. What is left for the frames is the integration.
    job->OnReceiveData(container.data(), static_cast<uint32_t>(container.size()), true);
    ASSERT_TRUE(job->IsDone() && !job->IsFailed()) << job->GetError().c_str();
    for (int frame = 0; frame < 3; ++frame)
        PlayerLoop();
    EXPECT_TRUE(job->IsIntegrated());
    EXPECT_EQ(job->GetReferenceCount(), 1);
    job->Release();

    GetEngineEventCallbacks().quit.Register([] { s_Order.push_back("quit event"); });
    GetEngineEventCallbacks().engineCleanup.Register([] { s_Order.push_back("CleanupEngine"); });
    // Runs both callbacks registered above. The list proves that scripts' quit event comes while
    // the engine is still whole, before its clean-up.
    EXPECT_TRUE(QuitApplication(false));
    EXPECT_EQ(s_Order, (std::vector<std::string>{"quit event", "CleanupEngine"}));
    EXPECT_EQ(GetPersistentManagerPtr(), nullptr);
    ManagerContext& context = GetManagerContext();
    // The player settings outlive the quit. They sit in slot 0, which is why the loop below starts
    // at 1 and expects every later slot to be empty.
    EXPECT_NE(context.managers[kManagerPlayerSettings], nullptr);
    for (int slot = 1; slot < kManagerCount; ++slot)
        EXPECT_EQ(context.managers[slot], nullptr) << slot;
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    EXPECT_EQ(GetGlobalShaderState(), nullptr);

    // A second clean-up finds nothing left.
    std::vector<std::string> orderBefore = s_Order;
    CleanupEngine();
    EXPECT_NE(context.managers[kManagerPlayerSettings], nullptr);
    // The quit leaves these three to its caller. They go in the reverse order of their start:
    // device, managed runtime, then the run-time set-up beneath both.
    DestroyMainGfxDevice();
    UnloadScriptingRuntime();
    ShutdownRuntime();
    // Read after the shutdown, so the text covers the engine's whole life, the unloading included.
    const std::string console = testing::internal::GetCapturedStdout();

    const std::string lines[] = {
        "Mono path[0] = '" + s_Data + "/Managed'",
        "Initialize engine version: 5.5.0f3 (38b4efef76f0)",
        "Begin MonoManager ReloadAssembly",
        "Loading " + s_Data + "/Managed/NimboEngine.dll into Nimbo Child Domain",
        "- Completed reload, in",
    };
    // Each search starts behind the previous match, so the lines must appear in this order. A
    // 30-character line found at 120 makes the next search begin at 150.
    size_t at = 0;
    for (const std::string& line : lines)
    {
        const size_t found = Find(console, line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << console;
        at = found + line.size();
    }
    const std::string version = "Initialize engine version";
    // Searches again one character behind the first match; finding nothing means the version was
    // printed once, although the graphics initialisation was called twice.
    EXPECT_EQ(Find(console, version, Find(console, version) + 1), std::string::npos);
    EXPECT_NE(Find(console, "UnloadTime: "), std::string::npos) << console;
}

TEST_F(EngineStartupLive, StartingTheFirstSceneAsynchronouslyHandsBackTheOperation)
{
    testing::internal::CaptureStdout();
    StartRuntime(s_Data);
    const core::string data = s_Data.c_str();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, data));
    ASSERT_TRUE(PlayerInitEngineGraphics(0));
    PreloadManagerOperation* operation = StartFirstScene(true);
    ASSERT_NE(operation, nullptr);
    // The load is still in the queue when the operation comes back, so the scene count means
    // nothing until the queue has been emptied.
    GetPreloadManager().WaitForAll();
    EXPECT_EQ(GetSceneManager()->GetLoadedSceneCount(), 1);
    // The operation came with a reference for the caller, which is given back before the quit.
    operation->Release();
    EXPECT_TRUE(QuitApplication(true));
    // Ends the capture begun at the top; the text itself is not needed.
    testing::internal::GetCapturedStdout();
}

TEST_F(EngineStartupLive, TheGlobalShaderStateTakesTheGraphicsJobsSettingAtStartUp)
{
    testing::internal::CaptureStdout();
    StartRuntime(s_GfxJobs);
    const core::string data = s_GfxJobs.c_str();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, data));
    // The state belongs to the graphics stage: it is absent before that stage, present after it
    // and gone again after the quit.
    EXPECT_EQ(GetGlobalShaderState(), nullptr);
    ASSERT_TRUE(PlayerInitEngineGraphics(0));
    ASSERT_NE(GetGlobalShaderState(), nullptr);
    EXPECT_TRUE(GetGlobalShaderState()->graphicsJobs);
    EXPECT_TRUE(QuitApplication(true));
    EXPECT_EQ(GetGlobalShaderState(), nullptr);
    testing::internal::GetCapturedStdout();
}

TEST_F(EngineStartupLive, GraphicsStartUpWarmsUpThePreloadedVariantCollections)
{
    testing::internal::CaptureStdout();
    StartRuntime(s_Preloaded);
    const core::string data = s_Preloaded.c_str();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, data));
    ASSERT_TRUE(PlayerInitEngineGraphics(0));
    // No scene has been started, so a collection found here was loaded by start-up itself.
    dynamic_array<Object*> collections(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<ShaderVariantCollection>(), collections);
    ASSERT_EQ(collections.size(), 1u);
    auto& collection = static_cast<ShaderVariantCollection&>(*collections[0]);
    EXPECT_TRUE(collection.IsWarmedUp());
    Shader* shader = FindShaderByName("Live/Preloaded");
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(collection.ContainsVariant(shader, 4, {"PRELOAD_KW"}));
    EXPECT_TRUE(collection.ContainsVariant(shader, 0, {}));
    EXPECT_EQ(collection.GetVariantCount(), 2);
    EXPECT_TRUE(QuitApplication(true));
    testing::internal::GetCapturedStdout();
}

TEST_F(EngineStartupLive, AGlobalGameManagersDirectoryIsNoManagersFile)
{
    testing::internal::CaptureStdout();
    StartRuntime(s_NoManagers);
    const core::string data = s_NoManagers.c_str();
    // Fails in the first stage, before any graphics, so the message can only come from the search
    // for the managers file.
    EXPECT_FALSE(PlayerInitEngineNoGraphics(data, data));
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(Find(console, "No GlobalGameManagers file was found, quitting player!\n"), std::string::npos) << console;
}

TEST_F(EngineStartupLive, AnEarlyManagerOfAnotherClassFailsWithItsSlot)
{
    testing::internal::CaptureStdout();
    StartRuntime(s_WrongEarly);
    const core::string data = s_WrongEarly.c_str();
    EXPECT_FALSE(PlayerInitEngineNoGraphics(data, data));
    const std::string console = testing::internal::GetCapturedStdout();
    // The message counts slots from 0 while the file's local ids start at 1, so the object stored
    // under id 12 is reported as #11.
    const std::string text = "Failed to load QualitySettings (internal index #11).\r\nMost likely data file is "
                             "corrupted, or built with mismatching\r\neditor and platform support versions.";
    EXPECT_EQ(s_Details, (std::vector<std::string>{text}));
    // The same text goes to two places: bare into the details, and behind the function's name onto
    // the console.
    EXPECT_NE(Find(console, "PlayerInitEngineNoGraphics settings: " + text + "\n"), std::string::npos) << console;
}

TEST_F(EngineStartupLive, GraphicsStartUpFailuresAreReported)
{
    testing::internal::CaptureStdout();
    StartRuntime(s_NoPreload);
    const core::string data = s_NoPreload.c_str();
    // This stage does not need the missing assets file, so it has to pass; otherwise the failure
    // below would prove nothing about graphics start-up.
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, data));
    EXPECT_FALSE(PlayerInitEngineGraphics(0));
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(Find(console, "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n"),
              std::string::npos)
        << console;
    // The reason joins the details the fatal error shows, and then the file that did not read.
    EXPECT_EQ(s_Details, (std::vector<std::string>{"PreloadData is missing. It should always be there.",
                                                   "'globalgamemanagers.assets' is missing."}));
    EXPECT_NE(Find(console, "It should always be there.\n'globalgamemanagers.assets' is missing.\n"),
              std::string::npos)
        << console;
}

// An OpenGL ES 2 device whose driver reports less than 2.0.
class OldGlesDevice : public DeviceOnlyTestDevice
{
public:
    OldGlesDevice() { m_Renderer = kGfxRendererOpenGLES20; }
};

TEST_F(EngineStartupLive, AnUnsupportedGpuStopsGraphicsStartUp)
{
    GetEngineStartupHooks().initializeGfxDevice = []
    {
        // Returns success with an ES 2 renderer whose capabilities say 1.1, so start-up is stopped
        // by the GPU check and not by a failed device creation.
        SetMainGfxDevice(new OldGlesDevice);
        GetGraphicsCaps().gles.glLevel = 1;
        GetGraphicsCaps().gles.glMajorVersion = 1;
        GetGraphicsCaps().gles.glMinorVersion = 1;
        return true;
    };
    testing::internal::CaptureStdout();
    StartRuntime(s_Data);
    const core::string data = s_Data.c_str();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, data));
    EXPECT_FALSE(PlayerInitEngineGraphics(0));
    const std::string console = testing::internal::GetCapturedStdout();
    // Asks the same check again while the 1.1 capabilities are still set, so the test follows the
    // engine's wording and does not repeat it.
    const core::string reason = GetGraphicsCaps().CheckGPUSupport();
    ASSERT_FALSE(reason.empty());
    EXPECT_NE(Find(console, std::string("PlayerInitEngineGraphics: GPU not supported; ") + reason.c_str() + "\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(s_Details, (std::vector<std::string>{reason.c_str()}));
    // The managers of the graphics stage never loaded.
    EXPECT_EQ(GetMonoManager(), nullptr);
}

// The texture library sits below the quality settings: start-up hands it the current level's
// upload slice and buffer, which each frame's upload step then passes to the device.
TEST_F(EngineStartupLive, FramesUploadWithTheCurrentQualityLevelsSliceAndBuffer)
{
    GetEngineStartupHooks().initializeGfxDevice = []
    {
        SetMainGfxDevice(new RecordingGfxDevice);
        return true;
    };
    testing::internal::CaptureStdout();
    StartRuntime(s_Quality);
    const core::string data = s_Quality.c_str();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, data));
    ASSERT_TRUE(PlayerInitEngineGraphics(0));
    // The cast holds because the hook above made this device; with the default one it would be
    // wrong.
    RecordingGfxDevice& device = static_cast<RecordingGfxDevice&>(GetMainGfxDevice());
    // Drops the calls recorded during start-up, so the list holds just what the next frame sends.
    device.ClearCalls();
    PlayerLoop();
    std::vector<RecordingGfxDevice::Call> commands = device.CallsOf("QueueAsyncTextureUploadCommand");
    ASSERT_FALSE(commands.empty());
    for (const RecordingGfxDevice::Call& command : commands)
        EXPECT_EQ(command.arguments, "7, 16, 0");

    // A script's change to the current level reaches the next frame.
    ASSERT_NE(GetQualitySettings(), nullptr);
    // Both values lie outside the limits on purpose: 40 reaches the device as 33 and 1 as 2. The
    // next frame shows the change and the clamping together.
    GetQualitySettings()->SetAsyncUploadTimeSlice(40);
    GetQualitySettings()->SetAsyncUploadBufferSize(1);
    device.ClearCalls();
    PlayerLoop();
    commands = device.CallsOf("QueueAsyncTextureUploadCommand");
    ASSERT_FALSE(commands.empty());
    for (const RecordingGfxDevice::Call& command : commands)
        EXPECT_EQ(command.arguments, "33, 2, 0");
    EXPECT_TRUE(QuitApplication(true));
    testing::internal::GetCapturedStdout();
}

// Calls into the probe assembly, which is in s_Data alone, and needs the runtime loaded and both
// start-up stages done.
bool SplashProbeAnswer(const char* method)
{
    ScriptingInvocation call("Assembly - SplashProbe.dll", "", "SplashProbe", method);
    return call.InvokeReturningBool();
}

void SplashProbeCall(const char* method)
{
    ScriptingInvocation call("Assembly - SplashProbe.dll", "", "SplashProbe", method);
    call.Invoke();
}

// A script starts the splash of a player that shows none, draws frames of it and watches it
// fade.
TEST_F(EngineStartupLive, AScriptBeginsDrawsAndWatchesTheSplash)
{
    GetEngineStartupHooks().initializeGfxDevice = []
    {
        SetMainGfxDevice(new RecordingGfxDevice);
        return true;
    };
    testing::internal::CaptureStdout();
    StartRuntime(s_Data);
    const core::string data = s_Data.c_str();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, data));
    ASSERT_TRUE(PlayerInitEngineGraphics(0));
    RecordingGfxDevice& device = static_cast<RecordingGfxDevice&>(GetMainGfxDevice());

    // Never begun, and the build shows no splash.
    EXPECT_TRUE(SplashProbeAnswer("IsFinished"));
    // Before Begin both questions are answered with true, so IsShowing by itself does not tell
    // that a splash is being drawn.
    EXPECT_TRUE(SplashProbeAnswer("IsShowing"));
    SplashProbeCall("Begin");
    // Begin changes the state at once; no frame has to be drawn first.
    EXPECT_EQ(GetSplashScreenState().state, kSplashShowingLogos);
    EXPECT_TRUE(SplashProbeAnswer("IsShowing"));
    device.ClearCalls();
    SplashProbeCall("Draw");
    // Draw presents its frame itself, and the player loop does not run in this test, so one call
    // gives one present.
    EXPECT_EQ(device.CountOf("PresentFrame"), 1u);
    EXPECT_EQ(device.CountOf("Clear"), 1u) << "the background is cleared while the logos show";

    // The folder's built-in resources hold the engine logo: it shows for its phase, and the first
    // update after the phase goes on to the fade-out.
    EXPECT_EQ(GetSplashScreenState().state, kSplashShowingLogos);
    EXPECT_TRUE(SplashProbeAnswer("IsShowing"));
    // The phase is measured in real time, so the test really waits. A phase of 2 seconds means
    // sleeping 2.1, the extra tenth making sure that the next Draw falls behind its end.
    std::this_thread::sleep_for(std::chrono::duration<double>(GetSplashScreenState().phaseDuration + 0.1));
    device.ClearCalls();
    SplashProbeCall("Draw");
    EXPECT_EQ(device.CountOf("PresentFrame"), 1u);
    // During the fade the splash no longer counts as showing and is not finished yet, so both
    // answers are false. The checks from here on have to run before the fade is over.
    EXPECT_EQ(GetSplashScreenState().state, kSplashFadingOut);
    EXPECT_FALSE(SplashProbeAnswer("IsShowing"));
    EXPECT_FALSE(SplashProbeAnswer("IsFinished")) << "the fade lasts half a second";
    device.ClearCalls();
    SplashProbeCall("Draw");
    EXPECT_EQ(device.CountOf("PresentFrame"), 1u);
    // While fading, the background is not cleared, in contrast to the single clear counted while
    // the logos showed.
    EXPECT_EQ(device.CountOf("Clear"), 0u);
    EXPECT_TRUE(QuitApplication(true));
    testing::internal::GetCapturedStdout();
}

TEST_F(EngineStartupLive, ResolutionKeysInThePreferencesWin)
{
    testing::internal::CaptureStdout();
    // This folder cannot start graphics, and need not: applying the resolution works after the
    // first stage alone.
    StartRuntime(s_NoPreload);
    const core::string data = s_NoPreload.c_str();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, data));
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 800);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", 600);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 0);
    EXPECT_TRUE(ApplyResolutionPreferences());
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 1);
    EXPECT_TRUE(ApplyResolutionPreferences());
    // The width of 800 stays stored. The last request is still 1920 x 1080, so with one key
    // missing the pair comes from the desktop and the stored half is not mixed in.
    PlayerPrefs::DeleteKey("Screenmanager Resolution Height");
    EXPECT_TRUE(ApplyResolutionPreferences());
    testing::internal::GetCapturedStdout();
    // A missing key falls back to the desktop only in full screen with the native-resolution default.
    EXPECT_EQ(s_Screen->requests, (std::vector<TestScreen::Request>{{800, 600, false, 0},
                                                                     {800, 600, true, 0},
                                                                     {1920, 1080, true, 0}}));
    PlayerPrefs::DeleteAll();
}
} // namespace
} // namespace engine_startup_live
