#pragma once
// End-to-end runs of game folders as a game maker makes them: the folder written as text (or one of
// Examples/), the builder's --game run on it, then the player executable run as a child on the
// data folder it wrote, offscreen (SDL's dummy driver, the OpenGL device over EGL on Mesa), and the
// frame its script captured read back with libpng. For the tests that define PLAYER_EXECUTABLE and
// DATA_FOLDER_BUILDER_TOOL.
#include "Player/EndToEnd/FrameCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

struct GameFrame
{
    unsigned width = 0;
    unsigned height = 0;
    int bitDepth = 0;
    int colourType = -1;
    std::vector<unsigned char> rgb; // rows from the top; read only for 8-bit RGB

    // The pixel at (x, y), y counted from the top.
    const unsigned char* At(unsigned x, unsigned y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

inline std::string ReadGameText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The PNG's size and stored form, and its pixels when they are 8-bit RGB (a capture's form); false
// when there is no file or libpng cannot read it, with why.
inline bool ReadGameFrame(const std::string& path, GameFrame& frame, std::string* why = nullptr)
{
    FrameCapture::CapturedFrame read;
    std::string reason;
    if (!FrameCapture::ReadPng(path, read, reason))
    {
        if (why != nullptr)
            *why = reason;
        return false;
    }
    frame.width = read.width;
    frame.height = read.height;
    frame.bitDepth = read.bitDepth;
    frame.colourType = read.colourType;
    frame.rgb = std::move(read.rgb);
    return true;
}

// The number after word in the log's first line holding key (from key on), or NaN.
inline float LoggedNumberAfter(const std::string& log, const char* key, const char* word)
{
    const size_t line = log.find(key);
    if (line == std::string::npos)
        return std::nanf("");
    const size_t at = log.find(word, line);
    return at == std::string::npos ? std::nanf("") : std::strtof(log.c_str() + at + std::strlen(word), nullptr);
}

// How many times piece stands in text.
inline size_t CountInText(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// The numbers that follow prefix on the log's lines starting with it, each divided by scale.
inline std::vector<double> LoggedNumbers(const std::string& log, const std::string& prefix, double scale = 1.0)
{
    std::vector<double> numbers;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            numbers.push_back(std::atof(line.c_str() + prefix.size()) / scale);
    return numbers;
}

// A game's probe (class "BoxHeightProbe") that logs the height of the box it names each fixed
// step as "box height " and a whole number of 1/100000 m, and quits after 3 s of game time.
inline const char* const kBoxHeightProbeScript = R"(using NimboEngine;

public class BoxHeightProbe : MonoBehaviour
{
    public Transform box;
    bool quitting;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void FixedUpdate()
    {
        long units = (long)System.Math.Round(box.position.y * 100000.0);
        Debug.Log("box height " + units);
        if (Time.fixedTime >= 3.0f && !quitting)
        {
            quitting = true;
            Application.Quit();
        }
    }
}
)";

// A scratch folder holding "Game" (the game folder, when the test writes one) and "Out" (the
// player and its data folder); removed with the object.
class GameScratch
{
public:
    GameScratch() : m_Scratch("nimbo-game-run-XXXXXX"), m_Folder(m_Scratch.Path()) {}

    const std::string& Folder() const { return m_Folder; }
    std::string Game() const { return m_Folder + "/Game"; }
    std::string Out() const { return m_Folder + "/Out"; }
    std::string Data() const { return Out() + "/Game_Data"; }
    std::string Log() const { return Out() + "/player.log"; }

    void Write(const std::string& relative, const std::string& text) const
    {
        const std::filesystem::path path = std::filesystem::path(Game()) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // The builder on the game folder; its messages when it fails.
    bool Build(const std::string& game, std::string& messages) const
    {
        std::filesystem::create_directories(Out());
        const std::string command = std::string("'") + DATA_FOLDER_BUILDER_TOOL + "' --game '" + game + "' '" + Data() +
                                    "' > '" + m_Folder + "/builder.txt' 2>&1";
        const int status = std::system(command.c_str());
        messages = ReadGameText(m_Folder + "/builder.txt");
        return status == 0;
    }

    // The player as "Out/Game" on "Out/Game_Data", offscreen (or in batch mode: no window, the
    // null device; or windowed on the X server of DISPLAY); its exit status, 128 + a signal, or -1
    // when it had to be stopped after the limit.
    int Run(int limitSeconds = 60, bool batchMode = false, bool windowed = false) const
    {
        const std::string player = Out() + "/Game";
        std::error_code error;
        std::filesystem::copy_file(PLAYER_EXECUTABLE, player, std::filesystem::copy_options::overwrite_existing, error);
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0)
        {
            if (chdir(Out().c_str()) != 0 || !freopen((m_Folder + "/stdout.txt").c_str(), "w", stdout))
                _exit(100);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (windowed)
                unsetenv("SDL_VIDEODRIVER");
            else
            {
                setenv("SDL_VIDEODRIVER", "dummy", 1);
                unsetenv("DISPLAY");
            }
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("NIMBO_LOG_FILE");
            // Fresh preferences: the first run's window is the one the player settings give.
            setenv("HOME", m_Folder.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (m_Folder + "/config").c_str(), 1);
            setenv("XDG_DATA_HOME", (m_Folder + "/data").c_str(), 1);
            const std::string log = Log();
            const char* argv[] = {player.c_str(), "-logfile", log.c_str(), batchMode ? "-batchmode" : nullptr, nullptr};
            execv(player.c_str(), const_cast<char**>(argv));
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

private:
    TemporaryFolder m_Scratch;
    const std::string& m_Folder;
};
