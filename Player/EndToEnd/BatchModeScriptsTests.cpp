// The player executable in batch mode on a data folder our builder writes: the scene's script
// runs through its lifecycle, a coroutine and real frames, and asks the player to quit.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::string s_Data;
core::string s_ScriptingDataFolder;
// The scene script's class; it has a quitAfterUpdates field.
const char* s_Script = "LifecycleProbe";

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

LocalFileSystemHandlerInterface* MakeLocalHandler()
{
    return NIMBO_NEW(LocalFileSystemHandler, kMemFile);
}

// The scene of the tag test: the root "Root" tagged "Enemy", its child "Child" with the tag
// probe, the inactive grandchild "Grandchild".
void DescribeTaggedScene(DataFolderDescription& description)
{
    description.scripting.scripts = {{"SceneTagProbe", "", "Assembly - Scripts.dll"}};
    description.tags = {"Enemy"};
    description.rootTags = {"Enemy"};
    DataFolderGameObject child;
    child.name = "Child";
    DataFolderGameObject grandchild;
    grandchild.name = "Grandchild";
    grandchild.parent = 0;
    grandchild.active = false;
    description.gameObjects = {child, grandchild};
    DataFolderBehaviour probe;
    probe.script = 0;
    probe.gameObject = 0;
    description.behaviours = {probe};
}
// Replaces the scene of the one-script description when set.
void (*s_Describe)(DataFolderDescription&) = nullptr;

// Runs in a child process: the builder loads the managed runtime to write the script's fields.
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
    description.scripting.gameAssemblies = {SCRIPTS_ASSEMBLY_PATH};
    description.scripting.scripts = {{s_Script, "", "Assembly - Scripts.dll"}};
    description.rootCount = 1;
    DataFolderBehaviour probe;
    probe.root = 0;
    probe.script = 0;
    DataFolderBehaviour::Field quitAfter;
    quitAfter.name = "quitAfterUpdates";
    quitAfter.intValue = 3;
    probe.fields.push_back(quitAfter);
    description.behaviours = {probe};
    if (s_Describe != nullptr)
        s_Describe(description);
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BatchModeScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Script = "LifecycleProbe";
        WriteDataFolderAndCopyPlayer();
    }
    void WriteDataFolderAndCopyPlayer()
    {
        char pattern[] = "/tmp/nimbo-batch-scripts-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        m_Player = m_Folder + "/Probe";
        s_Data = m_Folder + "/Probe_Data";
        fs::copy_file(PLAYER_EXECUTABLE, m_Player);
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
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_Folder, error);
    }

    // The exit status, or -1 when the player had to be killed after the limit.
    int Run(const std::vector<std::string>& arguments, int limitSeconds)
    {
        const std::string out = m_Folder + "/stdout.txt";
        const pid_t child = fork();
        if (child == 0)
        {
            if (chdir(m_Folder.c_str()) != 0 || !freopen(out.c_str(), "w", stdout))
                _exit(100);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("NIMBO_LOG_FILE");
            std::vector<char*> argv{m_Player.data()};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(m_Player.c_str(), argv.data());
            _exit(101);
        }
        int status = 0;
        for (int waited = 0; waited < limitSeconds * 100; ++waited)
        {
            if (waitpid(child, &status, WNOHANG) == child)
            {
                m_Stdout = ReadFile(out);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        m_Stdout = ReadFile(out);
        return -1;
    }

    std::string m_Folder;
    std::string m_Player;
    std::string m_Stdout;
};

// Each expected line after the previous one; "FixedUpdate" lines may fall between frames.
void ExpectLinesInOrder(const std::string& log, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines)
    {
        const size_t found = log.find("\n" + line + "\n", at == 0 ? 0 : at - 1);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << log;
        at = found + line.size() + 2;
    }
}

TEST_F(BatchModeScripts, TheSceneScriptRunsItsLifecycleAndCoroutineAndQuitsOnRequest)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    const std::string text = "\n" + ReadFile(log);
    ExpectLinesInOrder(text, {"Initialize engine version: 5.5.0f3 (38b4efef76f0)", "Begin MonoManager ReloadAssembly",
                              "Loading " + s_Data + "/Managed/NimboEngine.dll into Nimbo Child Domain",
                              "Loading " + s_Data + "/Managed/Assembly - Scripts.dll into Nimbo Child Domain",
                              "Awake", "OnEnable", "Start", "coroutine step 0", "FixedUpdate", "Update 1",
                              "LateUpdate 1", "Update 2", "coroutine step 1", "LateUpdate 2", "Update 3",
                              "coroutine step 2", "LateUpdate 3", "OnApplicationQuit", "OnDisable", "OnDestroy"});
    EXPECT_EQ(text.find("\nUpdate 4\n"), std::string::npos) << text;
    // One binding of each registered library, called from the script's Start.
    EXPECT_NE(text.find("\nbindings: probes 1, transform True, position 1 2 3\n"), std::string::npos) << text;
    // Printed before the player settings chose the log, so only on standard output.
    EXPECT_NE(m_Stdout.find("Mono path[0] = '" + s_Data + "/Managed'"), std::string::npos) << m_Stdout;
    EXPECT_EQ(text.find("Mono path[0]"), std::string::npos);
}

// The scene script fixes the frame length with Time.captureFramerate = 50 and moves its
// transform by Time.deltaTime each Update for three frames.
class BatchModeTime : public BatchModeScripts
{
protected:
    void SetUp() override
    {
        s_Script = "TimeMover";
        WriteDataFolderAndCopyPlayer();
    }
};

TEST_F(BatchModeTime, TheSceneScriptMovesItsTransformByTheCapturedFrameTime)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    std::istringstream lines(ReadFile(log));
    struct Logged
    {
        int frame;
        double time, x;
    };
    std::vector<Logged> frames;
    for (std::string line; std::getline(lines, line);)
    {
        Logged logged{};
        if (std::sscanf(line.c_str(), "frame %d time %lf x %lf", &logged.frame, &logged.time, &logged.x) == 3)
            frames.push_back(logged);
    }
    ASSERT_EQ(frames.size(), 3u) << ReadFile(log);
    for (size_t i = 1; i < frames.size(); ++i)
    {
        EXPECT_EQ(frames[i].frame, frames[i - 1].frame + 1) << i;
        EXPECT_NEAR(frames[i].time - frames[i - 1].time, 0.02, 1e-9) << i;
        EXPECT_NEAR(frames[i].x - frames[i - 1].x, 0.02, 1e-9) << i;
    }
    // Every frame was 0.02 s long, the first included: the position is the time.
    EXPECT_NEAR(frames[0].x, 0.02, 1e-9);
    EXPECT_NEAR(frames[0].time, frames[0].x, 1e-9);
}

class BatchModeTaggedScene : public BatchModeScripts
{
protected:
    void SetUp() override
    {
        s_Describe = &DescribeTaggedScene;
        WriteDataFolderAndCopyPlayer();
        s_Describe = nullptr;
    }
};

TEST_F(BatchModeTaggedScene, TheScriptFindsByTagComparesDeactivatesAndTheDestroyedObjectGoesAPassLater)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    const std::string text = "\n" + ReadFile(log);
    ExpectLinesInOrder(text, {"found by tag Root", "root compares True, child compares False, child tag Untagged",
                              "grandchild Grandchild self False in hierarchy False, found by name False", "tagged 2",
                              "tagged after deactivating 1", "destroyed later: True Doomed (NimboEngine.GameObject)",
                              "update 1: doomed gone null", "update 2: doomed gone null", "update 3: doomed gone null"});
}
} // namespace
