// The player executable as a whole process beside Debian's godot3-server, in one run: batch mode
// on a builder-written folder whose scene script logs its first and last update, asks to quit at
// the last and logs its OnDestroy; the peer runs an empty project whose one script does the same.
// Three figures: from runs of three frames, exec to the first frame's line and the OnDestroy line
// to the process exit (the shut-down after the last script call); from runs of 300 frames, the
// frames per second of the empty scene from the first update to the last, by the times the
// scripts log (a batch-mode player with no target frame rate waits for nothing between frames). Medians of 5
// runs of each, taken in turn (ours, the peer, ours, ...) so that a drift of the shared machine's speed hits
// both alike.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kFrameRateFrames = 300;

std::string s_Data;

core::string ScriptingDataFolder()
{
    return core::string(s_Data.c_str());
}

// In a child process: the builder starts the managed runtime, which a process can do only once.
int WriteQuitFolder(int quitAfter)
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {QUIT_BENCH_ASSEMBLY_PATH};
    description.scripting.scripts = {{"QuitProbe", "", "Assembly - QuitBench.dll"}};
    description.rootCount = 1;
    description.describedComponents = {
        {0, Format(R"({"class": "QuitProbe", "quitAfter": %d})", int(quitAfter))}};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

struct RunTimes
{
    double firstFrameMs = 0.0;
    double quitMs = 0.0;
    double framesPerSecond = 0.0; // first update to last, by the script's own clock
};

// Runs the program with its lines on a pipe (as descriptor lineDescriptor of the child) and
// times the first "Update 1" and the "OnDestroy" line against the start and the reaped exit.
bool TimeRun(const std::vector<std::string>& arguments, const std::string& folder, int lineDescriptor,
             int frames, RunTimes& times)
{
    int lines[2];
    if (pipe2(lines, O_CLOEXEC) != 0)
        return false;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        const int null = open("/dev/null", O_RDWR);
        if (chdir(folder.c_str()) != 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
            dup2(lines[1], lineDescriptor) < 0)
            _exit(100);
        // dup2 onto itself keeps the close-on-exec flag.
        if (lines[1] == lineDescriptor)
            fcntl(lineDescriptor, F_SETFD, 0);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(101);
    }
    close(lines[1]);
    if (child < 0)
    {
        close(lines[0]);
        return false;
    }
    Clock::time_point firstFrame{}, destroyed{};
    bool sawFirstFrame = false, sawLastFrame = false, sawDestroy = false;
    // "Update N MICROSECONDS": the lines may reach the pipe late, the times they carry do not.
    const std::string last = "Update " + std::to_string(frames) + " ";
    long long firstMicroseconds = 0, lastMicroseconds = 0;
    std::string pending;
    char buffer[4096];
    for (ssize_t got; (got = read(lines[0], buffer, sizeof(buffer))) != 0;)
    {
        if (got < 0)
            continue;
        const Clock::time_point now = Clock::now();
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
        {
            const std::string line = pending.substr(0, end);
            if (!sawFirstFrame && line.rfind("Update 1 ", 0) == 0)
            {
                sawFirstFrame = true, firstFrame = now;
                firstMicroseconds = std::atoll(line.c_str() + 9);
            }
            if (line.rfind(last, 0) == 0)
            {
                sawLastFrame = true;
                lastMicroseconds = std::atoll(line.c_str() + last.size());
            }
            else if (line == "OnDestroy")
                sawDestroy = true, destroyed = now;
        }
    }
    close(lines[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const Clock::time_point exited = Clock::now();
    if (!sawFirstFrame || !sawLastFrame || !sawDestroy || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    times.firstFrameMs = std::chrono::duration<double, std::milli>(firstFrame - start).count();
    times.quitMs = std::chrono::duration<double, std::milli>(exited - destroyed).count();
    times.framesPerSecond =
        frames > 1 ? (frames - 1) / std::max((lastMicroseconds - firstMicroseconds) / 1e6, 1e-6) : 0.0;
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures
{
    std::string error;
    std::vector<RunTimes> ours, peer;
};

// The benchmarks of one frame count report from one set of runs.
Figures MeasureRuns(int frames)
{
    Figures measured;
    if (std::string(GODOT3_SERVER).empty())
    {
        measured.error = "godot3-server is not installed (scripts/install-deps.sh installs it)";
        return measured;
    }
    std::string pattern = TemporaryPath("nimbo-quit-bench-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr)
    {
        measured.error = "no temporary folder";
        return measured;
    }
    const std::string root = pattern;
    const std::string player = root + "/Quit";
    s_Data = root + "/Quit_Data";
    const std::string peerProject = root + "/GodotQuitPeer";
    std::error_code copyError;
    fs::copy_file(PLAYER_EXECUTABLE, player, copyError);
    fs::copy(GODOT_QUIT_PEER_PROJECT, peerProject, fs::copy_options::recursive, copyError);
    std::fflush(stdout);
    const pid_t writer = fork();
    if (writer == 0)
        _exit(WriteQuitFolder(frames));
    int status = 0;
    if (copyError || writer < 0 || waitpid(writer, &status, 0) != writer || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        measured.error = "the quit folder or the peer project could not be written";
    const std::vector<std::string> ours{
        player, "-batchmode", "-logfile", root + "/player.log", "-cleanedLogFile", "/dev/fd/3"};
    const std::vector<std::string> peer{GODOT3_SERVER, "--path", peerProject,
                                        "--quit-after=" + std::to_string(frames)};
    for (int run = 0; run < kRuns && measured.error.empty(); ++run)
    {
        RunTimes oursRun, peerRun;
        if (!TimeRun(ours, root, 3, frames, oursRun))
            measured.error = "the player did not run its frames and quit with 0";
        else if (!TimeRun(peer, root, 1, frames, peerRun))
            measured.error = "godot3-server did not run its frames and quit with 0";
        measured.ours.push_back(oursRun);
        measured.peer.push_back(peerRun);
    }
    fs::remove_all(root, copyError);
    return measured;
}

const Figures& Measured(int frames)
{
    if (frames == 3)
    {
        static const Figures three = MeasureRuns(3);
        return three;
    }
    static const Figures many = MeasureRuns(kFrameRateFrames);
    return many;
}

double MedianOf(const std::vector<RunTimes>& runs, double RunTimes::*figure)
{
    std::vector<double> values;
    for (const RunTimes& run : runs)
        values.push_back(run.*figure);
    return Median(values);
}

void Report(benchmark::State& state, double RunTimes::*figure)
{
    const Figures& figures = Measured(3);
    for (auto _ : state)
    {
        if (!figures.error.empty())
        {
            state.SkipWithError(figures.error.c_str());
            return;
        }
        const double oursMs = MedianOf(figures.ours, figure), peerMs = MedianOf(figures.peer, figure);
        state.SetIterationTime(oursMs / 1000.0);
        state.counters["ours_ms"] = oursMs;
        state.counters["peer_ms"] = peerMs;
        state.counters["ratio"] = oursMs / std::max(peerMs, 0.001);
    }
}

// Exec to the line of the first Update (start-up, first scene load and the first frame).
void BM_PlayerExecToFirstFrame(benchmark::State& state)
{
    Report(state, &RunTimes::firstFrameMs);
}
BENCHMARK(BM_PlayerExecToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The script's OnDestroy line to the reaped exit of the process.
void BM_PlayerQuitAfterOnDestroy(benchmark::State& state)
{
    Report(state, &RunTimes::quitMs);
}
BENCHMARK(BM_PlayerQuitAfterOnDestroy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Frames per second of the empty scene in batch mode, first update to last (the folder's quality
// levels keep their vertical sync: the null device presents nothing and waits for no blank).
void BM_PlayerBatchModeFramesPerSecond(benchmark::State& state)
{
    const Figures& many = Measured(kFrameRateFrames);
    for (auto _ : state)
    {
        if (!many.error.empty())
        {
            state.SkipWithError(many.error.c_str());
            return;
        }
        const double oursFps = MedianOf(many.ours, &RunTimes::framesPerSecond);
        const double peerFps = MedianOf(many.peer, &RunTimes::framesPerSecond);
        // The time of the run's frames; a higher rate is better: the ratio is the peer's over ours.
        state.SetIterationTime((kFrameRateFrames - 1) / std::max(oursFps, 0.001));
        state.counters["ours_fps"] = oursFps;
        state.counters["peer_fps"] = peerFps;
        state.counters["ratio"] = peerFps / std::max(oursFps, 0.001);
    }
}
BENCHMARK(BM_PlayerBatchModeFramesPerSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
