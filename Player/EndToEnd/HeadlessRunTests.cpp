// The player run without a display, as a user runs it from a shell on a server: no DISPLAY, no
// SDL_VIDEODRIVER, no XDG_RUNTIME_DIR, only the dummy audio driver. In batch mode the screen a
// script sees and a capture holds has the folder's default resolution or the command line's, and
// standard error stays quiet; windowed, the player says there is no display and how to run
// without one, and the way it names (SDL's dummy driver) runs.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kFolderWidth = 640;
constexpr int kFolderHeight = 360;

void DescribeScreenProbe(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPTS_ASSEMBLY_PATH, "ScreenProbe");
    description.defaultScreenWidth = kFolderWidth;
    description.defaultScreenHeight = kFolderHeight;
    // Windowed too: the folder's size, not the desktop's.
    description.defaultIsNativeResolution = false;
}

// What a shell on a machine without a display hands the player.
const std::vector<PlayerEnvironmentChange> kNoDisplay = {
    {"DISPLAY", nullptr},         {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr},
    {"XDG_RUNTIME_DIR", nullptr}, {"SDL_AUDIODRIVER", "dummy"}, {"NIMBO_LOG_FILE", nullptr}};

// The width and height of a PNG file's header; 0 x 0 when there is none.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path)
{
    const std::string bytes = ReadWholeFile(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return {0, 0};
    auto word = [&](size_t at)
    {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    return {word(16), word(20)};
}

class HeadlessRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = TemporaryPath("nimbo-headless-run-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Run.folder = pattern;
        m_Player = m_Run.folder + "/Game";
        fs::copy_file(PLAYER_EXECUTABLE, m_Player);
        ASSERT_TRUE(WriteDataFolderInChildProcess(m_Run.folder + "/Game_Data", &DescribeScreenProbe));
    }
    int Run(const std::vector<std::string>& arguments, std::vector<PlayerEnvironmentChange> environment)
    {
        std::error_code ignored;
        fs::remove(m_Run.folder + "/Game_Data/ScreenProbe.png", ignored);
        // The player's preferences and folders go under the run's own home.
        m_Home = {m_Run.folder, m_Run.folder + "/config", m_Run.folder + "/data"};
        environment.insert(environment.end(), {{"HOME", m_Home[0].c_str()},
                                               {"XDG_CONFIG_HOME", m_Home[1].c_str()},
                                               {"XDG_DATA_HOME", m_Home[2].c_str()}});
        m_Run.exitCode = RunPlayerAsUser(m_Run.folder, m_Player, arguments, environment, 30);
        m_Run.log = ReadWholeFile(m_Run.folder + "/Game_Data/output_log.txt");
        m_Errors = ReadWholeFile(m_Run.folder + "/stderr.txt");
        return m_Run.exitCode;
    }
    std::pair<uint32_t, uint32_t> Capture() const
    {
        return PngSize(m_Run.folder + "/Game_Data/ScreenProbe.png");
    }

    BatchPlayerRun m_Run;
    std::string m_Player;
    std::string m_Errors;
    std::vector<std::string> m_Home;
};

TEST_F(HeadlessRun, BatchModesScreenHasTheFoldersOrTheCommandLinesSizeAndStandardErrorStaysQuiet)
{
    struct Case
    {
        std::vector<std::string> arguments;
        uint32_t width, height;
    } cases[] = {
        {{"-batchmode"}, kFolderWidth, kFolderHeight},
        {{"-batchmode", "-screen-width", "800", "-screen-height", "450"}, 800, 450},
        // Below the smallest size the command line may ask (300 x 200) the folder's value holds.
        {{"-batchmode", "-screen-width", "299", "-screen-height", "480"}, kFolderWidth, 480},
    };
    for (const Case& c : cases)
    {
        const std::string asked =
            c.arguments.size() > 1 ? c.arguments[2] + " x " + c.arguments[4] : "nothing";
        EXPECT_EQ(Run(c.arguments, kNoDisplay), 0) << asked << "\n" << m_Run.log;
        EXPECT_NE(
            m_Run.log.find("screen " + std::to_string(c.width) + " x " + std::to_string(c.height) + "\n"),
            std::string::npos)
            << asked << "\n"
            << m_Run.log;
        EXPECT_EQ(Capture(), std::make_pair(c.width, c.height)) << asked;
        // Nothing asked for a runtime folder or a display.
        EXPECT_EQ(m_Errors.find("XDG_RUNTIME_DIR"), std::string::npos) << m_Errors;
        EXPECT_EQ(m_Errors.find("error"), std::string::npos) << m_Errors;
    }
}

TEST_F(HeadlessRun, AWindowedStartWithoutADisplaySaysSoAndTheWayItNamesRuns)
{
    EXPECT_EQ(Run({}, kNoDisplay), 1) << m_Run.log;
    for (const char* line :
         {"Error: Couldn't setup OpenGL for the requested monitor resolution\n",
          "All resolution switches have failed\n",
          "There is no display: DISPLAY and WAYLAND_DISPLAY are not set and SDL_VIDEODRIVER names no driver. "
          "To run "
          "without one, start the player with -batchmode (no window, the null graphics device), or with "
          "SDL_VIDEODRIVER=dummy in its environment (OpenGL drawn offscreen, no window shown).\n"})
        EXPECT_NE(m_Errors.find(line), std::string::npos) << line << " in:\n" << m_Errors;

    // The offscreen way: the OpenGL device draws the folder's resolution without a window.
    std::vector<PlayerEnvironmentChange> offscreen = kNoDisplay;
    offscreen.push_back({"SDL_VIDEODRIVER", "dummy"});
    EXPECT_EQ(Run({}, offscreen), 0) << m_Run.log;
    EXPECT_EQ(Capture(), std::make_pair(uint32_t(kFolderWidth), uint32_t(kFolderHeight)));
}
} // namespace
