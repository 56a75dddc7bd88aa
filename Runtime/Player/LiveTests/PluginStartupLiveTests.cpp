// Start-up over a builder-written data folder with the real managed runtime: the build settings'
// preloaded plug-ins load after the early managers and hear of the null device and then the real
// one; the first scene's load runs the runtime-initialize-on-load methods, engine ones before
// game ones in each phase; a frame delivers the plug-in event queue. A process per test.
#include "Platform/Host/ModuleLoader.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/ApplicationPause.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/PluginEventQueue.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace plugin_startup_live
{
namespace
{
namespace fs = std::filesystem;

std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

LocalFileSystemHandlerInterface* MakeLocalHandler()
{
    return NIMBO_NEW(LocalFileSystemHandler, kMemFile);
}


// Runs in the child: the builder needs the classes and loads the runtime from the folder.
int WriteFolder()
{
    EnsurePlayerClassesInitialized();
    FileSystem* fileSystem = NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler());
    SetFileSystem(fileSystem);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {INITIALIZE_ON_LOAD_ASSEMBLY_PATH};
    description.preloadedPlugins = {"Recorder", "NotShipped"};
    // Game methods carry lower order numbers than the engine's; the engine list still runs first.
    // The last game index (99) is past the methods.
    description.describedManagers = {R"({"class": "RuntimeInitializeOnLoadManager",
        "m_AssemblyNames": ["InitializeOnLoad.dll", "NotLoaded.dll"], "m_NamespaceNames": ["", "Game"],
        "m_ClassInfos": [
            {"m_AssemblyNameIndex": 0, "m_NamespaceIndex": 1, "m_ClassName": "Boot",
             "m_NumOfMethods": 4, "m_MethodIndex": 0, "m_IsNimboClass": false},
            {"m_AssemblyNameIndex": 0, "m_NamespaceIndex": 0, "m_ClassName": "EngineBoot",
             "m_NumOfMethods": 2, "m_MethodIndex": 4, "m_IsNimboClass": true},
            {"m_AssemblyNameIndex": 1, "m_NamespaceIndex": 1, "m_ClassName": "Boot",
             "m_NumOfMethods": 1, "m_MethodIndex": 6, "m_IsNimboClass": false}],
        "m_ClassMethodInfos": [
            {"m_ClassIndex": 0, "m_MethodName": "First", "m_OrderNumber": 1},
            {"m_ClassIndex": 0, "m_MethodName": "Second", "m_OrderNumber": 2},
            {"m_ClassIndex": 0, "m_MethodName": "Throws", "m_OrderNumber": 3},
            {"m_ClassIndex": 0, "m_MethodName": "Late", "m_OrderNumber": 4},
            {"m_ClassIndex": 1, "m_MethodName": "Early", "m_OrderNumber": 100},
            {"m_ClassIndex": 1, "m_MethodName": "Late", "m_OrderNumber": 100},
            {"m_ClassIndex": 2, "m_MethodName": "First", "m_OrderNumber": 0},
            {"m_ClassIndex": 0, "m_MethodName": "Missing", "m_OrderNumber": 0}],
        "m_BeforeNimboMethodExecutionOrders": [4], "m_BeforeMethodExecutionOrders": [1, 6, 2, 0, 1, 7, 99],
        "m_AfterNimboMethodExecutionOrders": [5], "m_AfterMethodExecutionOrders": [3]})"};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    fs::create_directories(s_Data + "/Plugins");
    fs::copy_file(std::string(NATIVE_TEST_PLUGIN_DIR) + "/Recorder.dll", s_Data + "/Plugins/Recorder.dll");
    return 0;
}

class FolderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string pattern = TemporaryPath("nimbo-plugins-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_Root = pattern;
        s_Data = s_Root + "/Game_Data";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            std::fflush(stdout);
            _exit(WriteFolder());
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    void TearDown() override { fs::remove_all(s_Root); }
};
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(__FILE__, new FolderEnvironment);

class HeadlessScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    Resolution GetCurrentResolution() override { return Resolution{640, 480, 60}; }
    bool SetResolutionImmediate(int, int, bool, int) override { return true; }
};

std::string PluginLog(void* module)
{
    using LogFunction = const char* (*)();
    auto log = reinterpret_cast<LogFunction>(GetModuleLoader().GetModuleSymbol(module, "RecordingPluginLog"));
    return log != nullptr ? log() : "<no log>";
}

struct Counter : IPluginEventHandler
{
    void HandleEvent(const PluginEventId&, const void*) override { ++count; }
    void GetEventId(PluginEventId& id) override { id = {0x11, 0x22, 0x33, 0x44}; }
    IPluginEventHandler* GetDefaultHandler() override { return nullptr; }
    int count = 0;
};

TEST(PluginStartupLive, PreloadedPluginsAndInitializeOnLoadMethodsRunThroughStartUp)
{
    SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
    GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
    unsetenv("INITIALIZE_ON_LOAD_ORDER");
    LogCapture log;
    InitializeRuntime();
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    const core::string base = s_Data.c_str();
    ASSERT_TRUE(LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc", base + "/Mono/mono.dll"));

    ASSERT_TRUE(PlayerInitEngineNoGraphics(base, base));
    void* recorder = nullptr;
    const core::string path = FindAndLoadPlugin("Recorder", &recorder);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(std::string(path.c_str()), s_Data + "/Plugins/Recorder.dll");
    EXPECT_EQ(GetPluginCount(), 1) << "a plug-in the folder lacks is not loaded";
    // Loaded before any device: the null device, once per preloaded name.
    EXPECT_EQ(PluginLog(recorder), "Recorder load queue\nRecorder queue set\n"
                                   "Recorder device (nil) 4 0\nRecorder device (nil) 4 0\n");
    EXPECT_EQ(std::getenv("INITIALIZE_ON_LOAD_ORDER"), nullptr) << "nothing runs before the first scene";

    ASSERT_TRUE(PlayerInitEngineGraphics(0));
    char device[32];
    std::snprintf(device, sizeof(device), "%p", GetMainGfxDevice().GetNativeGfxDevice());
    EXPECT_NE(PluginLog(recorder).find("Recorder device " + std::string(device) + " 4 0\n"), std::string::npos)
        << PluginLog(recorder);

    StartFirstScene(false);
    const char* order = std::getenv("INITIALIZE_ON_LOAD_ORDER");
    ASSERT_NE(order, nullptr);
    // Before awake: the engine method, then the game list (a method listed twice runs twice; a
    // class of an assembly that is not loaded, a missing method and an index out of range are
    // skipped; an exception is logged and the list goes on). After awake: the same split.
    EXPECT_STREQ(order, "EngineEarly;Second;Throws;First;Second;EngineLate;Late;");
    EXPECT_TRUE(log.Contains("boot failed")) << "the exception is logged";

    // A frame delivers the queue in slot 30.
    Counter counter;
    PluginEventQueue* queue = GetPluginEventQueue();
    ASSERT_NE(queue, nullptr);
    queue->AddHandler(&counter);
    int payload = 1;
    queue->SendEvent({{0x11, 0x22, 0x33, 0x44}, &payload, sizeof(payload)});
    PlayerLoop();
    EXPECT_EQ(counter.count, 1);
    queue->RemoveHandler(&counter);

    EXPECT_TRUE(QuitApplication(false));
    DestroyMainGfxDevice();
    UnloadScriptingRuntime();
    ShutdownRuntime();
    EXPECT_EQ(GetPluginEventQueue(), nullptr);
}
} // namespace
} // namespace plugin_startup_live
