// The player executable in batch mode on a data folder our builder writes (its InputManager with
// the default axes, two of them named "Horizontal"): the scene's script reads the axis, the any-key
// flag and the screen's size in its first Update and quits.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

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

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

LocalFileSystemHandlerInterface* MakeLocalHandler()
{
    return NIMBO_NEW(LocalFileSystemHandler, kMemFile);
}

// Runs in a child process: the builder loads the managed runtime to write the script.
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
    description.scripting.gameAssemblies = {PLAYER_PROBE_ASSEMBLY_PATH};
    description.scripting.scripts = {{"InputPlayerProbe", "", "Assembly - InputPlayerProbe.dll"}};
    description.rootCount = 1;
    DataFolderBehaviour probe;
    probe.root = 0;
    probe.script = 0;
    description.behaviours = {probe};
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

// Runs program with arguments in folder under SDL's dummy drivers; the exit status, or -1 when
// it had to be killed after the limit.
int RunPlayer(const std::string& folder, const std::string& program, const std::vector<std::string>& arguments,
              int limitSeconds)
{
    const pid_t child = fork();
    if (child == 0)
    {
        if (chdir(folder.c_str()) != 0 || !freopen((folder + "/stdout.txt").c_str(), "w", stdout))
            _exit(100);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("NIMBO_LOG_FILE");
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(101);
    }
    int status = 0;
    for (int waited = 0; waited < limitSeconds * 100; ++waited)
    {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

TEST(InputPlayer, TheScenesScriptReadsTheAxisTheKeysAndTheBatchModeScreen)
{
    char pattern[] = "/tmp/nimbo-input-player-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string player = folder + "/Probe";
    s_Data = folder + "/Probe_Data";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0)
    {
        std::fflush(stdout);
        _exit(WriteFolder());
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string log = folder + "/player.log";
    const int exitCode = RunPlayer(folder, player, {"-batchmode", "-logfile", log}, 60);
    const std::string text = "\n" + ReadFile(log);
    EXPECT_EQ(exitCode, 0) << ReadFile(folder + "/stdout.txt") << text;
    // The batch-mode window is the host's alone, with no drawing area: the screen is 0 by 0.
    EXPECT_NE(text.find("\ninput: axis 0, any False, screen 0x0\n"), std::string::npos) << text;
    std::error_code error;
    fs::remove_all(folder, error);
}
} // namespace
