// The built player executable, run as a child process in a temporary folder.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>
// Last: Xlib defines names such as None and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#ifdef PLAYER_EXECUTABLE
namespace
{
class PlayerExecutable : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = TemporaryPath("nimbo-player entry XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        m_Player = m_Folder + "/Game";
        m_Data = m_Folder + "/Game_Data";
        std::filesystem::copy_file(PLAYER_EXECUTABLE, m_Player);
    }
    // The folder the builder writes, with the managed runtime the player loads: the runtime
    // library and the class library's core assembly, which the builder includes.
    void WriteDataFolder(std::vector<std::string> options = {})
    {
        options.insert(options.begin(), DATA_FOLDER_BUILDER_TOOL);
        options.push_back(m_Data);
        std::vector<char*> argv;
        for (std::string& option : options)
            argv.push_back(option.data());
        argv.push_back(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            execv(DATA_FOLDER_BUILDER_TOOL, argv.data());
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The builder's folder runs as it is: nothing is copied in by hand.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_Folder, error);
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs the copied player in its folder, headless; returns the wait status. With a time, the
    // player is sent SIGTERM after it, as a user's Ctrl+C or a session's end would. With a log
    // too, that time starts once the log shows the first scene loaded: a loaded machine can take
    // longer than any fixed time to start the player.
    // With whileRunning, it is called once the log shows the first scene, while the player runs.
    int Run(const std::vector<std::string>& arguments, int terminateAfterMilliseconds = 0,
            const std::string& readyLog = std::string(), const std::function<void()>& whileRunning = nullptr)
    {
        const std::string out = m_Folder + "/stdout.txt";
        const std::string err = m_Folder + "/stderr.txt";
        const pid_t child = fork();
        if (child == 0)
        {
            if (chdir(m_Folder.c_str()) != 0 || !freopen(out.c_str(), "w", stdout) ||
                !freopen(err.c_str(), "w", stderr))
                _exit(100);
            setenv("SDL_VIDEODRIVER", m_OnDisplay ? "x11" : "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (!m_OnDisplay)
                unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("NIMBO_LOG_FILE");
            std::vector<char*> argv;
            argv.push_back(m_Player.data());
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(m_Player.c_str(), argv.data());
            _exit(101);
        }
        m_Child = child;
        int status = 0;
        if (terminateAfterMilliseconds > 0)
        {
            for (int wait = 0; !readyLog.empty() && wait < 6000; ++wait)
            {
                if (ReadFile(readyLog).find("UnloadTime: ") != std::string::npos ||
                    waitpid(child, &status, WNOHANG) != 0)
                    break;
                usleep(10000);
            }
            if (whileRunning)
                whileRunning();
            usleep(terminateAfterMilliseconds * 1000);
            m_RunningAtSignal = waitpid(child, &status, WNOHANG) == 0;
            kill(child, SIGTERM);
            // A player that does not end on the signal is a failure, not a hung test.
            for (int wait = 0; wait < 1000 && waitpid(child, &status, WNOHANG) == 0; ++wait)
                usleep(10000);
            if (waitpid(child, &status, WNOHANG) == 0)
            {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
            }
        }
        else
        {
            waitpid(child, &status, 0);
        }
        m_Stdout = ReadFile(out);
        m_Stderr = ReadFile(err);
        return status;
    }

    pid_t m_Child = -1; // the player of the last Run
    std::string m_Folder;
    std::string m_Player;
    std::string m_Data;
    std::string m_Stdout;
    std::string m_Stderr;
    bool m_RunningAtSignal = false; // still running its frames when the signal was sent
    bool m_OnDisplay = false;       // on the X display of DISPLAY, else SDL's dummy driver
};

TEST_F(PlayerExecutable, WithoutADataFolderItNamesTheFolderAndExitsWithOneShowingNothing)
{
    std::ofstream(m_Folder + "/output_log.txt") << "not the player's";
    const int status = Run({"-no-dialogs"});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(m_Stdout, "There should be 'Game_Data'\r\nfolder next to the executable\nThere is no folder '" + m_Data +
                            "'.\n");
    // No dialog, but the reason still reaches the terminal.
    EXPECT_EQ(m_Stderr, "Error: Data folder not found\nDetails:\nThere should be 'Game_Data'\nfolder next to the "
                        "executable\nThere is no folder '" + m_Data + "'.\n");
    EXPECT_TRUE(std::filesystem::exists(m_Folder + "/output_log.txt"));
}

TEST_F(PlayerExecutable, WithoutADisplayTheErrorDialogGoesToStandardErrorOnceWithPlainLineBreaks)
{
    // A folder that is there but lacks the global managers.
    std::filesystem::create_directories(m_Data);
    const int status = Run({});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(m_Stderr,
              "Error: Data folder not found\nDetails:\nThere should be 'Game_Data'\nfolder next to the "
              "executable\nThe folder '" + m_Data + "' holds no 'globalgamemanagers'.\n");
}

TEST_F(PlayerExecutable, WithItsDataFolderItRunsFramesUntilSigtermAndEndsWithZero)
{
    WriteDataFolder();
    std::ofstream(m_Data + "/output_log.txt") << "previous run";
    for (const char* mode : {"-batchmode", "-popupwindow"})
    {
        const std::string log = m_Folder + "/log with space.txt";
        std::filesystem::remove(log); // the first run's log must not pass for the second's
        const int status = Run({mode, "-logfile", log}, 300, log);
        EXPECT_TRUE(m_RunningAtSignal) << mode;
        ASSERT_TRUE(WIFEXITED(status)) << mode;
        EXPECT_EQ(WEXITSTATUS(status), 0) << mode;
        EXPECT_EQ(m_Stderr, "") << mode;
        // The chosen log is elsewhere, so the data folder's one is left alone.
        EXPECT_EQ(ReadFile(m_Data + "/output_log.txt"), "previous run") << mode;
        EXPECT_NE(ReadFile(log).find("Initialize engine version: "), std::string::npos) << mode;
    }
}

TEST_F(PlayerExecutable, ABatchRunLogsTheNullDeviceInTheDataFoldersLog)
{
    WriteDataFolder();
    std::ofstream(m_Data + "/output_log.txt") << "previous run";
    const int status = Run({"-batchmode"}, 300, m_Data + "/output_log.txt");
    EXPECT_TRUE(m_RunningAtSignal);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The managed runtime's search path is printed before the player settings choose the log.
    EXPECT_NE(m_Stdout.find("Mono path[0] = '" + m_Data + "/Managed'\n"), std::string::npos) << m_Stdout;
    // The runtime is asked for the version it has: no false alarm at start.
    EXPECT_EQ(m_Stdout.find("is unavailable"), std::string::npos) << m_Stdout;
    const std::string log = ReadFile(m_Data + "/output_log.txt");
    size_t at = 0;
    for (const char* line : {"Initialize engine version: 5.5.0f3 (38b4efef76f0)\n", "Forcing GfxDevice: Null\n",
                             "NullGfxDevice:\n", "    Renderer: Null Device\n", "UnloadTime: "})
    {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
    EXPECT_EQ(log.find("previous run"), std::string::npos);
}

// A windowed run under the dummy video driver renders with the OpenGL device on llvmpipe behind
// the threaded client; at shutdown the worker hands the context back before the device goes.
TEST_F(PlayerExecutable, AWindowedRunShutsTheThreadedOpenGLDeviceDownCleanly)
{
    WriteDataFolder();
    const std::string log = m_Data + "/output_log.txt";
    const int status = Run({"-popupwindow", "-force-gfx-mt"}, 300, log);
    EXPECT_TRUE(m_RunningAtSignal);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("GfxDevice: creating device client; threaded=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OPENGL LOG: Creating OpenGL 4.5 graphics device"), std::string::npos) << text;
    EXPECT_NE(text.find("UnloadTime: "), std::string::npos) << text;
    EXPECT_EQ(text.find("failed to activate"), std::string::npos) << text;
}

TEST_F(PlayerExecutable, WithoutItsFirstSceneItRunsAnEmptySceneAndLogsWhich)
{
    WriteDataFolder();
    std::filesystem::remove(m_Data + "/level0");
    const int status = Run({"-batchmode"}, 300, m_Data + "/output_log.txt");
    EXPECT_TRUE(m_RunningAtSignal);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = ReadFile(m_Data + "/output_log.txt");
    EXPECT_NE(log.find("The first scene 'Assets/Scenes/Main.nimbo' could not be loaded: its file 'level0' is missing "
                       "from '" + m_Data + "'."),
              std::string::npos)
        << log;
}

TEST_F(PlayerExecutable, ACrashNamesThePlayersOwnFunctionsInTheStackTrace)
{
    WriteDataFolder();
    const std::string log = m_Data + "/output_log.txt";
    // To the main thread: a process-wide signal may land on any of the player's threads.
    const int status = Run({"-batchmode"}, 100, log, [&] { syscall(SYS_tgkill, m_Child, m_Child, SIGSEGV); });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string text = ReadFile(log);
    const size_t trace = text.find("========== OUTPUTING STACK TRACE ==================");
    ASSERT_NE(trace, std::string::npos) << text;
    // The main thread's frames carry the player's own function names, with the source file and
    // line from the executable's line tables. The signal follows the first scene's load, so the
    // thread may still be finishing start-up rather than in the loop.
    const std::string frames = text.substr(trace);
    for (const char* frame : {R"(\(Game\) \[[^\]\n]+\.(cpp|h):[0-9]+\] PlayerMain\()",
                              R"(\(Game\) \[[^\]\n]+\.(cpp|h):[0-9]+\] main\n)"})
        EXPECT_TRUE(std::regex_search(frames, std::regex(frame))) << frame << "\n" << text;
}

TEST_F(PlayerExecutable, WithoutTheGlobalAssetsTheLogSaysWhyAndItExitsWithOne)
{
    WriteDataFolder();
    std::filesystem::remove(m_Data + "/globalgamemanagers.assets");
    const int status = Run({"-batchmode"});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Standard error goes to the log too, once the player settings chose it: so does the message box's text.
    const std::string log = ReadFile(m_Data + "/output_log.txt");
    const size_t reason = log.find("PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n");
    EXPECT_NE(reason, std::string::npos) << log;
    EXPECT_NE(log.find("Error: Failed to initialize player\nDetails:\nPreloadData is missing.", reason),
              std::string::npos)
        << log;
    // The terminal hears of it too, once, with the file that is missing.
    EXPECT_EQ(m_Stderr, "Error: Failed to initialize player\nDetails:\nPreloadData is missing. It should always be "
                        "there.\n'globalgamemanagers.assets' is missing.\n");
}

// The real windowed player on an X server (Xvfb, 1280 x 1024), full screen at 640 x 480: the
// frames render into an off-screen pair of that size, and each present scales it into the
// letterboxed viewport of the monitor-sized window (y 32 to 992). The splash's clear colour
// (34, 44, 54) is what the frame holds, so the window shows it over the viewport and not the
// black of a window nothing was blitted into.
TEST_F(PlayerExecutable, FullScreenBelowTheMonitorsSizeScalesTheFrameIntoTheWindow)
{
    if (std::getenv("PLAYER_X11_INNER") == nullptr)
    {
        if (system("command -v xvfb-run > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "no xvfb-run";
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
        // -a picks a display number no other server uses.
        const std::string command = std::string("PLAYER_X11_INNER=1 xvfb-run -a -s '-screen 0 1280x1024x24' '") + self +
                                    "' --gtest_filter=PlayerExecutable.FullScreenBelowTheMonitorsSizeScalesTheFrameIntoTheWindow"
                                    " > '" + m_Folder + "/inner.txt' 2>&1";
        EXPECT_EQ(system(command.c_str()), 0) << ReadFile(m_Folder + "/inner.txt");
        return;
    }
    WriteDataFolder({"--splash"});
    m_OnDisplay = true;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto pixel = [display](int x, int y) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0ul;
        const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFFul;
        XDestroyImage(image);
        return value;
    };
    constexpr unsigned long kClearColour = (34ul << 16) | (44ul << 8) | 54ul;
    std::vector<unsigned long> centre;
    std::vector<unsigned long> inside;
    const std::string log = m_Data + "/output_log.txt";
    const int status = Run({"-screen-fullscreen", "1", "-screen-width", "640", "-screen-height", "480"}, 100, log,
                           [&] {
                               // The splash is short without its logo; look until it has been shown.
                               for (int i = 0; i < 200 && (centre.empty() || centre.back() != kClearColour); ++i)
                               {
                                   centre.push_back(pixel(640, 512));
                                   inside.push_back(pixel(40, 60));
                                   usleep(20000);
                               }
                           });
    XCloseDisplay(display);
    ASSERT_TRUE(WIFEXITED(status)) << ReadFile(log);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_FALSE(centre.empty());
    EXPECT_EQ(centre.back(), kClearColour) << std::hex << centre.back() << "\n" << ReadFile(log);
    EXPECT_EQ(inside.back(), kClearColour) << std::hex << inside.back();
}

// The windowed player (640 x 480) on an X server with a builder-written folder and --splash: the
// splash finds its engine logo in the built-in resource file and draws it, centred, over the
// background colour. The pixels above and below the window's centre lie on the cube; sampled
// from the first frame on, one of them shows the logo's light greys while a corner keeps the
// background colour, and the log never says the logo could not be loaded.
TEST_F(PlayerExecutable, AWindowedSplashDrawsTheEngineLogoOverItsBackground)
{
    if (std::getenv("PLAYER_X11_INNER") == nullptr)
    {
        if (system("command -v xvfb-run > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "no xvfb-run";
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
        const std::string command = std::string("PLAYER_X11_INNER=1 xvfb-run -a -s '-screen 0 1280x1024x24' '") + self +
                                    "' --gtest_filter=PlayerExecutable.AWindowedSplashDrawsTheEngineLogoOverItsBackground"
                                    " > '" + m_Folder + "/inner.txt' 2>&1";
        EXPECT_EQ(system(command.c_str()), 0) << ReadFile(m_Folder + "/inner.txt");
        return;
    }
    WriteDataFolder({"--splash"});
    m_OnDisplay = true;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // A window that goes away between the calls is not the test's failure.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // The origin on the root of the mapped top-level window of the player's size, if any.
    const auto findWindow = [display](int& left, int& top) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        bool found = false;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
            return false;
        for (unsigned i = 0; i < count && !found; ++i)
        {
            XWindowAttributes attributes;
            Window child = 0;
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
                attributes.width == 640 && attributes.height == 480)
                found = XTranslateCoordinates(display, children[i], root, 0, 0, &left, &top, &child) != 0;
        }
        if (children != nullptr)
            XFree(children);
        return found;
    };
    const auto pixel = [display](int x, int y) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0ul;
        const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFFul;
        XDestroyImage(image);
        return value;
    };
    constexpr unsigned long kBackground = (34ul << 16) | (44ul << 8) | 54ul;
    const auto isLogo = [](unsigned long value) {
        return ((value >> 16) & 0xFF) >= 120 && ((value >> 8) & 0xFF) >= 120 && (value & 0xFF) >= 120;
    };
    bool sawBackground = false;
    unsigned long logo = 0;
    const std::string log = m_Data + "/output_log.txt";
    const int status = Run({"-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480"}, 100,
                           std::string(), [&] {
                               int left = 0, top = 0;
                               for (int i = 0; i < 1500 && logo == 0; ++i, usleep(10000))
                               {
                                   if (!findWindow(left, top))
                                       continue;
                                   // A corner shows the background colour.
                                   sawBackground = sawBackground || pixel(left + 20, top + 20) == kBackground;
                                   for (int dy : {-60, 60})
                                       if (const unsigned long value = pixel(left + 320, top + 240 + dy); isLogo(value))
                                           logo = value;
                               }
                           });
    XCloseDisplay(display);
    const std::string logText = ReadFile(log);
    ASSERT_TRUE(WIFEXITED(status)) << logText;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sawBackground) << logText;
    EXPECT_NE(logo, 0ul) << logText;
    EXPECT_EQ(logText.find("could not be loaded from the resource file"), std::string::npos) << logText;
}
} // namespace
#endif
