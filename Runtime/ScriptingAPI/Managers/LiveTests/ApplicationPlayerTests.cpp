// The player executable in batch mode on a data folder our builder writes, its scene script making
// the Application, SystemInfo and PlayerPrefs calls a game makes: the preferences in a store under
// the test's folder, read back by a second run of the same folder; a quit cancelled in its frame;
// a screenshot written as a PNG file; the quit that ends the player.
#include "Platform/Host/PreferenceStore.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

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
    description.scripting.scripts = {{"ApplicationPlayerProbe", "", "Assembly - ApplicationPlayerProbe.dll"}};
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

class ApplicationPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nimbo-application-player-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        m_Player = m_Folder + "/Probe";
        s_Data = m_Folder + "/Probe_Data";
        fs::copy_file(PLAYER_EXECUTABLE, m_Player);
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
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_Folder, error);
    }

    // The exit status, or -1 when the player had to be killed after the limit; the log in m_Log.
    // Windowed, the player opens its window on the X server of DISPLAY.
    int Run(int limitSeconds, bool windowed = false)
    {
        const std::string log = m_Folder + "/player.log";
        const pid_t child = fork();
        if (child == 0)
        {
            if (chdir(m_Folder.c_str()) != 0 || !freopen((m_Folder + "/stdout.txt").c_str(), "w", stdout))
                _exit(100);
            if (!windowed)
                setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // The preference store and the profile folders live under the test's folder.
            setenv("XDG_CONFIG_HOME", (m_Folder + "/config").c_str(), 1);
            setenv("XDG_DATA_HOME", (m_Folder + "/data").c_str(), 1);
            setenv("HOME", m_Folder.c_str(), 1);
            if (!windowed)
                unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("NIMBO_LOG_FILE");
            const char* batch[] = {m_Player.c_str(), "-batchmode", "-logfile", log.c_str(), "-probe-value", "v1",
                                   "-x", nullptr};
            const char* window[] = {m_Player.c_str(), "-screen-width", "64", "-screen-height", "48",
                                    "-logfile", log.c_str(), nullptr};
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
        m_Log = "\n" + ReadFile(log);
        return result;
    }

    bool Logged(const std::string& line) const { return m_Log.find("\n" + line + "\n") != std::string::npos; }

    std::string m_Folder;
    std::string m_Player;
    std::string m_Log;
};

TEST_F(ApplicationPlayer, AScriptReadsThePlayerAndTheMachineKeepsPreferencesAndQuits)
{
    // The store of the runs, where the test writes a value under the bare key name as another tool
    // would. The builder's folder has empty company and product names: the key is "Software".
    PreferenceStoreRootOverride() = m_Folder + "/config";
    const std::string bareValue("\x05\x00\x00\x00", 4);
    ASSERT_TRUE(PreferenceWriteValue("Software", "bare", REG_DWORD, bareValue));

    ASSERT_EQ(Run(60), 0) << ReadFile(m_Folder + "/stdout.txt") << m_Log;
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
             std::string("A RequestUserAuthorization is already pending."),
             std::string("auth: operations True True, granted False"),
             std::string("Application.Unload is only supported on iOS, Android and Windows Store apps."),
             std::string("External Call: f"),
             "system: processorCount " + std::to_string(std::thread::hardware_concurrency()) +
                 ", deviceType 3, sensors False, family 2, graphics 4",
             std::string("system: format 0 ArgumentException Failed SupportsTextureFormat; format is not a valid TextureFormat"),
             std::string("system: format 4 answers"),
             std::string("system: rt 23 ArgumentException Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat"),
             std::string("system: rt 0 answers"),
             std::string("callback: 1 'to the callback [3]'"),
             std::string("frame 1: quit cancelled"),
             std::string("frame 2: screenshot asked at 0x0"),
             std::string("frame 3: quit"),
         })
        EXPECT_TRUE(Logged(line)) << line << m_Log;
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

    // The batch-mode window has no drawing area here, so there is nothing to capture.
    EXPECT_TRUE(Logged("Failed to capture screen shot")) << m_Log;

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
        EXPECT_EQ(system(command.c_str()), 0) << ReadFile(m_Folder + "/inner.txt");
        return;
    }
    ASSERT_EQ(Run(100, true), 0) << ReadFile(m_Folder + "/stdout.txt") << m_Log;
    EXPECT_NE(m_Log.find(", graphics 17\n"), std::string::npos) << m_Log;
    // The window's size as the script saw it when it asked.
    const std::string asked = "\nframe 2: screenshot asked at ";
    const size_t at = m_Log.find(asked);
    ASSERT_NE(at, std::string::npos) << m_Log;
    unsigned width = 0, height = 0;
    ASSERT_EQ(std::sscanf(m_Log.c_str() + at + asked.size(), "%ux%u", &width, &height), 2);
    ASSERT_GT(width * height, 0u);
    EXPECT_TRUE(Logged("frame 3: quit")) << m_Log;
    const std::string shot = ReadFile(s_Data + "/shot.png");
    ASSERT_GE(shot.size(), 24u) << m_Log;
    EXPECT_EQ(shot.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const auto bigEndian = [&shot](size_t at) {
        return (uint32_t(uint8_t(shot[at])) << 24) | (uint32_t(uint8_t(shot[at + 1])) << 16) |
               (uint32_t(uint8_t(shot[at + 2])) << 8) | uint32_t(uint8_t(shot[at + 3]));
    };
    EXPECT_EQ(bigEndian(16), width * 16);
    EXPECT_EQ(bigEndian(20), height * 16);
}
} // namespace
