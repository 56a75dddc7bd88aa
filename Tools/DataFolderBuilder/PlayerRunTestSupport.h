#pragma once
// The end-to-end tests' way to a running player: a scripted data folder our builder writes in a
// child process (the builder loads the managed runtime, which starts once per process), then the
// player executable run as a child in batch mode under SDL's dummy drivers. For live-test
// executables (engine_live_test), whose build defines the runtime's and engine assembly's paths.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Scripting from this build's runtime and engine assembly, one game assembly whose script class is
// the behaviour of the first root.
inline DataFolderDescription ScriptedFolderDescription(const char* gameAssemblyPath, const char* scriptClass)
{
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {gameAssemblyPath};
    const std::string file = std::string(gameAssemblyPath).substr(std::string(gameAssemblyPath).rfind('/') + 1);
    description.scripting.scripts = {{scriptClass, "", file.c_str()}};
    description.describedComponents = {{0, Format(R"({"class": "%s"})", scriptClass)}};
    return description;
}

// Writes the description that describe fills into the data folder, from a child process; false
// when that failed (its reason on standard error).
inline bool WriteDataFolderInChildProcess(const std::string& data, void (*describe)(DataFolderDescription&))
{
    static core::string s_Data;
    s_Data = data.c_str();
    // Each child copies the built-in shaders' records this process keeps rather than compiling them.
    PrepareBuiltinShaderRecords();
    std::fflush(stdout);
    const pid_t writer = fork();
    if (writer < 0)
        return false;
    if (writer == 0)
    {
        EnsurePlayerClassesInitialized();
        SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
        SetScriptingDataFolderFunction([] { return s_Data; });
        DataFolderDescription description;
        describe(description);
        core::string error;
        if (!WriteDataFolder(s_Data, description, &error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(writer, &status, 0) == writer && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A data folder a test suite writes once, in a child as above, and copies into each test's own
// folder: the writer starts the managed runtime each time, while a copy is the same bytes.
struct SuiteDataFolder
{
    std::string root; // the suite's temporary folder; empty when it could not be made
    std::string data; // the written data folder in it
    bool written = false;

    // Makes root from pattern (mkdtemp's form) and writes its data folder named name.
    void Write(std::string pattern, const std::string& name, void (*describe)(DataFolderDescription&))
    {
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        root = pattern;
        data = root + "/" + name;
        written = WriteDataFolderInChildProcess(data, describe);
    }
    // The written folder copied to destination; false with the reason in error.
    bool CopyTo(const std::string& destination, std::string& error) const
    {
        if (!written)
        {
            error = "the builder did not write the folder";
            return false;
        }
        std::error_code copied;
        std::filesystem::copy(data, destination, std::filesystem::copy_options::recursive, copied);
        if (copied)
            error = "copying the folder: " + copied.message();
        return !copied;
    }
    void Remove()
    {
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
        root.clear();
        data.clear();
        written = false;
    }
};

// Runs the program with the arguments in the folder (its standard output into "stdout.txt"
// there) under SDL's dummy drivers, without a display; the exit status, 128 + the signal, or -1
// when it had to be killed after the limit.
inline int RunPlayerExecutable(const std::string& folder, const std::string& program,
                               const std::vector<std::string>& arguments, int limitSeconds)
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

// One change to the environment a run inherits: the variable set to value, or removed (null).
struct PlayerEnvironmentChange
{
    const char* name;
    const char* value;
};

// The program run as a user runs it from a shell, in the folder, with the test's environment
// changed as given (nothing else is set for it): standard output into "stdout.txt" and standard
// error into "stderr.txt" there. A run still going after terminateAfterSeconds, or once
// terminateNow (asked every 10 ms) answers true, gets SIGTERM (a user's Ctrl+C), and SIGKILL 20 s
// later. The exit status, 128 + the signal, or -1 when it had to be killed.
inline int RunPlayerAsUser(const std::string& folder, const std::string& program,
                           const std::vector<std::string>& arguments,
                           const std::vector<PlayerEnvironmentChange>& environment, int terminateAfterSeconds,
                           const std::function<bool()>& terminateNow = {})
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        if (chdir(folder.c_str()) != 0 || !freopen((folder + "/stdout.txt").c_str(), "w", stdout) ||
            !freopen((folder + "/stderr.txt").c_str(), "w", stderr))
            _exit(100);
        for (const PlayerEnvironmentChange& change : environment)
        {
            if (change.value != nullptr)
                setenv(change.name, change.value, 1);
            else
                unsetenv(change.name);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(101);
    }
    int status = 0;
    bool terminated = false;
    for (int waited = 0; waited < (terminateAfterSeconds + 20) * 100; ++waited)
    {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (!terminated && (waited >= terminateAfterSeconds * 100 || (terminateNow && terminateNow())))
        {
            kill(child, SIGTERM);
            terminated = true;
        }
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

// RunPlayerExecutable's run (SDL's dummy drivers, no display), as RunPlayerAsUser runs it, with
// preferences of its own in the folder ("config"): a resolution an earlier run on the machine
// stored would otherwise size the window instead of the data folder's.
inline int RunPlayerWithOwnPreferences(const std::string& folder, const std::string& program,
                                       const std::vector<std::string>& arguments, int terminateAfterSeconds)
{
    const std::string config = folder + "/config";
    return RunPlayerAsUser(folder, program, arguments,
                           {{"SDL_VIDEODRIVER", "dummy"},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"DISPLAY", nullptr},
                            {"WAYLAND_DISPLAY", nullptr},
                            {"NIMBO_LOG_FILE", nullptr},
                            {"XDG_CONFIG_HOME", config.c_str()}},
                           terminateAfterSeconds);
}

// One batch-mode run of the player over a data folder that describe fills: a fresh folder made
// from pattern (mkdtemp's, ending "XXXXXX") with a copy of the executable as "Probe" beside
// "Probe_Data"; what the run left: its exit status, its log ("-logfile") and its standard output.
// The folder goes with the run.
struct BatchPlayerRun
{
    std::string folder;
    int exitCode = -1;
    std::string log;
    std::string output;

    BatchPlayerRun() = default;
    BatchPlayerRun(const BatchPlayerRun&) = delete;
    BatchPlayerRun& operator=(const BatchPlayerRun&) = delete;
    ~BatchPlayerRun()
    {
        std::error_code error;
        if (!folder.empty())
            std::filesystem::remove_all(folder, error);
    }
};

// False when the folder or the data folder could not be made: the player did not run.
inline bool RunBatchPlayer(BatchPlayerRun& run, std::string pattern, const char* executable,
                           void (*describe)(DataFolderDescription&), int limitSeconds = 60)
{
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    run.folder = pattern;
    const std::string player = run.folder + "/Probe";
    std::filesystem::copy_file(executable, player);
    if (!WriteDataFolderInChildProcess(run.folder + "/Probe_Data", describe))
        return false;
    const std::string log = run.folder + "/player.log";
    run.exitCode = RunPlayerExecutable(run.folder, player, {"-batchmode", "-logfile", log}, limitSeconds);
    run.log = ReadWholeFile(log);
    run.output = ReadWholeFile(run.folder + "/stdout.txt");
    return true;
}
