// The player executable in batch mode on a data folder our builder writes, its scene script making
// the Application, SystemInfo and PlayerPrefs calls a game makes: the preferences in a store under
// the test's folder, read back by a second run of the same folder; a quit cancelled in its frame;
// a screenshot written as a PNG file; the quit that ends the player.
#include "Platform/Host/PreferenceStore.h"
#include "Platform/Windows/SystemInfo.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::string s_Data;

void DescribeApplicationProbe(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(APPLICATION_PLAYER_PROBE_ASSEMBLY_PATH, "ApplicationPlayerProbe");
}

// The size of the screenshot the script asked for at the screen's size it logged, and the PNG
// header of the file: 8-bit RGB.
struct Shot
{
    unsigned askedWidth = 0, askedHeight = 0;
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = -1;
};

bool ReadShot(const std::string& log, const std::string& path, Shot& shot)
{
    const std::string asked = "\nframe 2: screenshot asked at ";
    const size_t at = log.find(asked);
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at + asked.size(), "%ux%u", &shot.askedWidth, &shot.askedHeight) != 2)
        return false;
    const std::string png = ReadWholeFile(path);
    if (png.size() < 26 || png.substr(0, 8) != std::string("\x89PNG\r\n\x1a\n", 8) || png.substr(12, 4) != "IHDR")
        return false;
    const auto bigEndian = [&png](size_t offset) {
        return (uint32_t(uint8_t(png[offset])) << 24) | (uint32_t(uint8_t(png[offset + 1])) << 16) |
               (uint32_t(uint8_t(png[offset + 2])) << 8) | uint32_t(uint8_t(png[offset + 3]));
    };
    shot.width = bigEndian(16);
    shot.height = bigEndian(20);
    shot.bitDepth = uint8_t(png[24]);
    shot.colourType = uint8_t(png[25]);
    return true;
}

// Each test runs on its own copy of one folder the builder writes once for the suite (the writer
// starts the managed runtime in a child of its own each time; the copy is the same bytes).
class ApplicationPlayer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Whole.Write(TemporaryPath("nimbo-application-player-whole-XXXXXX"), "Probe_Data",
                      &DescribeApplicationProbe);
    }
    static void TearDownTestSuite() { s_Whole.Remove(); }
    void SetUp() override
    {
        std::string pattern = TemporaryPath("nimbo-application-player-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        m_Player = m_Folder + "/Probe";
        s_Data = m_Folder + "/Probe_Data";
        fs::copy_file(PLAYER_EXECUTABLE, m_Player);
        std::string error;
        ASSERT_TRUE(s_Whole.CopyTo(s_Data, error)) << error;
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_Folder, error);
    }

    enum class Mode
    {
        kBatch,
        kWindowed,  // its window on the X server of DISPLAY
        kOffscreen, // its window under SDL's dummy driver, the OpenGL device over EGL without X
    };

    // The exit status, or -1 when the player had to be killed after the limit; the log in m_Log.
    int Run(int limitSeconds, Mode mode = Mode::kBatch)
    {
        const bool windowed = mode != Mode::kBatch;
        const std::string log = m_Folder + "/player.log";
        const pid_t child = fork();
        if (child == 0)
        {
            if (chdir(m_Folder.c_str()) != 0 || !freopen((m_Folder + "/stdout.txt").c_str(), "w", stdout))
                _exit(100);
            if (mode != Mode::kWindowed)
                setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // The preference store and the profile folders live under the test's folder.
            setenv("XDG_CONFIG_HOME", (m_Folder + "/config").c_str(), 1);
            setenv("XDG_DATA_HOME", (m_Folder + "/data").c_str(), 1);
            setenv("HOME", m_Folder.c_str(), 1);
            if (mode != Mode::kWindowed)
                unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("NIMBO_LOG_FILE");
            const char* batch[] = {m_Player.c_str(), "-batchmode", "-logfile", log.c_str(), "-probe-value", "v1",
                                   "-x", nullptr};
            // The smallest window the options may force (300 x 200; a smaller one is ignored and
            // the folder's full screen taken): 16 times the desktop would be a 200-megapixel shot.
            const char* window[] = {m_Player.c_str(), "-screen-fullscreen", "0", "-screen-width", "300",
                                    "-screen-height", "200", "-logfile", log.c_str(), nullptr};
            execv(m_Player.c_str(), const_cast<char**>(windowed ? window : batch));
            _exit(101);
        }
        int status = 0;
        int result = -1;
        for (int waited = 0; waited < limitSeconds * 100; ++waited)
        {
            if (waitpid(child, &status, WNOHANG) == child)
            {
                result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            usleep(10000);
        }
        if (result == -1)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        m_Log = "\n" + ReadWholeFile(log);
        return result;
    }

    // The script's screenshot of frame 2 at factor 16 (100 clamped): a PNG file 16 times the
    // window's size as the script saw it when it asked, the forced 300 x 200.
    void ExpectAScreenshotOfTheOpenGLFrame(Mode mode)
    {
        ASSERT_EQ(Run(100, mode), 0) << ReadWholeFile(m_Folder + "/stdout.txt") << m_Log;
        EXPECT_NE(m_Log.find(", graphics 17\n"), std::string::npos) << m_Log;
        EXPECT_TRUE(Logged("frame 3: quit")) << m_Log;
        Shot shot;
        ASSERT_TRUE(ReadShot(m_Log, s_Data + "/shot.png", shot)) << m_Log;
        EXPECT_EQ(shot.askedWidth, 300u);
        EXPECT_EQ(shot.askedHeight, 200u);
        EXPECT_EQ(shot.width, shot.askedWidth * 16);
        EXPECT_EQ(shot.height, shot.askedHeight * 16);
        EXPECT_EQ(shot.bitDepth, 8);
        EXPECT_EQ(shot.colourType, 2);
    }

    bool Logged(const std::string& line) const { return m_Log.find("\n" + line + "\n") != std::string::npos; }

    std::string m_Folder;
    std::string m_Player;
    std::string m_Log;

private:
    static inline SuiteDataFolder s_Whole;
};

TEST_F(ApplicationPlayer, AScriptReadsThePlayerAndTheMachineKeepsPreferencesAndQuits)
{
    // The store of the runs, where the test writes a value under the bare key name as another tool
    // would. The builder's folder has empty company and product names: the key is "Software".
    PreferenceStoreRootOverride() = m_Folder + "/config";
    const std::string bareValue("\x05\x00\x00\x00", 4);
    ASSERT_TRUE(PreferenceWriteValue("Software", "bare", REG_DWORD, bareValue));

    ASSERT_EQ(Run(60), 0) << ReadWholeFile(m_Folder + "/stdout.txt") << m_Log;
    for (const std::string& line : {
             std::string("prefs: runs 0, text 'none'"),
             std::string("prefs: stored, empty ''"),
             std::string("prefs: bare 5, has True"),
             std::string("prefs: bare after delete has False"),
             std::string("prefs: float of an int is default True, string of an int 'dflt', has True, case False"),
             std::string("app: targetFrameRate 20, version 5.5.0f3, editor False, platform 2, batch True, playing True"),
             std::string("app: progress(-1) zero True, progress(0) one True, load(1) False, load(0) True"),
             "app: dataPath " + s_Data,
             "app: streamingAssetsPath " + s_Data + "/StreamingAssets",
             "app: persistentDataPath " + m_Folder + "/data",
             std::string("argv: x '' has True, probe-value 'v1', absent '' has False"),
             // The player grants the webcam and the microphone from the start: nothing is pending.
             std::string("auth: operations True True, granted True"),
             std::string("Application.Unload is only supported on iOS, Android and Windows Store apps."),
             std::string("External Call: f"),
             "system: processorCount " + std::to_string(GetProcessorCount()) +
                 ", deviceType 3, sensors False, family 2, graphics 4",
             // The builder's folder leaves the motion-vector slot without a shader.
             std::string("system: motionVectors False"),
             std::string("system: format 0 ArgumentException Failed SupportsTextureFormat; format is not a valid TextureFormat"),
             std::string("system: format 4 answers"),
             std::string("system: rt 23 ArgumentException Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat"),
             std::string("system: rt 0 answers"),
             std::string("callback: 1 'to the callback [3]'"),
             std::string("Error Invoking NimboEvent: InvalidOperationException: listener 1 refused 'event'"),
             std::string("listener 2: event on ApplicationPlayerProbe"),
             std::string("frame 1: quit cancelled"),
             std::string("frame 3: quit"),
         })
        EXPECT_TRUE(Logged(line)) << line << m_Log;
    EXPECT_EQ(m_Log.find("no target"), std::string::npos) << m_Log;
    // The quit of frame 3 ends the player before a fourth frame.
    EXPECT_EQ(m_Log.find("frame 4"), std::string::npos) << m_Log;

    // The exception the callback threw inside the log's dispatch is reported once after it.
    const std::string thrown = "InvalidOperationException: thrown by the log callback for 'to the throwing callback'";
    const size_t first = m_Log.find(thrown);
    EXPECT_NE(first, std::string::npos) << m_Log;
    EXPECT_EQ(m_Log.find(thrown, first + 1), std::string::npos) << m_Log;

    // Each value is stored under the key and its hash; the bare value is gone.
    PreferenceValues stored;
    ASSERT_TRUE(PreferenceReadValues("Software", stored));
    std::vector<std::string> names;
    for (const PreferenceValue& value : stored)
        names.push_back(value.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "score_h195786797"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "bare"), names.end());

    // The batch-mode screen has the folder's default resolution (the builder's 1024 x 768); the
    // null device's frame is captured at that size and written relative to the working folder.
    EXPECT_EQ(m_Log.find("Failed to capture screen shot"), std::string::npos) << m_Log;
    Shot shot;
    ASSERT_TRUE(ReadShot(m_Log, s_Data + "/shot.png", shot)) << m_Log;
    EXPECT_EQ(shot.askedWidth, 1024u);
    EXPECT_EQ(shot.askedHeight, 768u);
    EXPECT_EQ(shot.width, shot.askedWidth);
    EXPECT_EQ(shot.height, shot.askedHeight);
    EXPECT_EQ(shot.bitDepth, 8);
    EXPECT_EQ(shot.colourType, 2); // RGB, the alpha of the read-back dropped
    fs::remove(s_Data + "/shot.png");

    // A second run of the same folder reads what the first one wrote.
    ASSERT_EQ(Run(60), 0) << m_Log;
    EXPECT_TRUE(Logged("prefs: runs 1, text 'run 1'")) << m_Log;

    // A store that cannot be written: the setters raise instead of reporting success.
    fs::remove_all(m_Folder + "/config");
    std::ofstream(m_Folder + "/config") << "a file where the store's folder belongs";
    ASSERT_EQ(Run(60), 0) << m_Log;
    EXPECT_TRUE(Logged("prefs: PlayerPrefsException Could not store preference value")) << m_Log;
    PreferenceStoreRootOverride().clear();
}

// The windowed player on an X server (Xvfb) with the OpenGL core device: the screenshot of frame 2
// at factor 16 (100 clamped) is a PNG file 16 times the window's size, written relative to the
// player's working folder, its data folder.
TEST_F(ApplicationPlayer, TheWindowedPlayerWritesTheScreenshotAsAPngFile)
{
    if (std::getenv("APPLICATION_PLAYER_X11_INNER") == nullptr)
    {
        if (system("command -v xvfb-run > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "no xvfb-run";
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
        // -a picks a display number no other server uses.
        const std::string command = std::string("APPLICATION_PLAYER_X11_INNER=1 xvfb-run -a -s '-screen 0 640x480x24' '") +
                                    self + "' --gtest_filter=ApplicationPlayer.TheWindowedPlayerWritesTheScreenshotAsAPngFile > '" +
                                    m_Folder + "/inner.txt' 2>&1";
        EXPECT_EQ(system(command.c_str()), 0) << ReadWholeFile(m_Folder + "/inner.txt");
        return;
    }
    ExpectAScreenshotOfTheOpenGLFrame(Mode::kWindowed);
}

// Offscreen under SDL's dummy driver, the OpenGL core device over EGL draws and captures the same
// way, with no X server at all.
TEST_F(ApplicationPlayer, TheOffscreenPlayerWritesTheScreenshotAsAPngFile)
{
    ExpectAScreenshotOfTheOpenGLFrame(Mode::kOffscreen);
}
} // namespace
