// The screen manager over the host's real displays and windows: display records from SDL's
// dummy driver, and a real X11 window under Xvfb that the screen manager moves, resizes and
// re-styles between windowed and borderless full screen.
#include "Platform/Host/HostDisplays.h"
#include "Platform/Windows/ScreenTestSupport.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>

namespace
{
class ScreenOnHost : public ScreenTest
{
protected:
    void SetUp() override
    {
        if (std::getenv("SCREEN_X11_INNER") == nullptr)
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ScreenTest::SetUp();
        // The real displays, not the fixture's scene.
        host::SetDisplays(nullptr);
        host::SetCursor(nullptr);
    }
};

TEST_F(ScreenOnHost, DisplaysComeFromTheHostsVideoDriver)
{
    ASSERT_TRUE(host::StartVideo());
    ASSERT_TRUE(InitDisplays());
    ASSERT_EQ(GetDisplayCount(), std::min(SDL_GetNumVideoDisplays(), kMaxDisplays));
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    const DisplayInfo* primary = GetDisplayInfo(0);
    ASSERT_NE(primary, nullptr);
    EXPECT_TRUE(primary->primary);
    EXPECT_TRUE(primary->hasMonitor);
    EXPECT_EQ(primary->nativeWidth, bounds.w);
    EXPECT_EQ(primary->nativeHeight, bounds.h);

    UseDevice(kGfxRendererOpenGLCore);
    CreateScreenManager();
    ScreenManagerWin& screen = GetScreenManagerWin();
    EXPECT_EQ(screen.GetScreen().desktopWidth, bounds.w);
    EXPECT_EQ(screen.GetScreen().virtualWidth, bounds.w);
    const std::vector<Resolution> resolutions = screen.GetResolutions(0);
    ASSERT_FALSE(resolutions.empty());
    EXPECT_GT(screen.GetDPI(), 0.0f);
}

// Its own suite: the X server's client library is not run under the address sanitizer.
class ScreenX11Window : public ScreenOnHost
{
};

TEST_F(ScreenX11Window, ARealWindowIsPlacedAndRestyled)
{
    if (std::getenv("SCREEN_X11_INNER") == nullptr)
    {
        if (system("command -v xvfb-run > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "no xvfb-run";
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
        const std::string command = std::string("SCREEN_X11_INNER=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ") +
                                    "xvfb-run -a -s '-screen 0 1280x1024x24' '" + self +
                                    "' --gtest_filter=ScreenX11Window.ARealWindowIsPlacedAndRestyled > /dev/null 2>&1";
        EXPECT_EQ(system(command.c_str()), 0);
        return;
    }
    host::WindowClass windowClass;
    windowClass.name = "ScreenX11Class";
    windowClass.procedure = &host::DefWindowProc;
    ASSERT_NE(host::RegisterWindowClass(windowClass), 0);
    HWND real = host::CreateWindowEx(0, "ScreenX11Class", "screen", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                                     nullptr, nullptr);
    ASSERT_NE(real, nullptr);
    auto* sdl = static_cast<SDL_Window*>(host::GetSdlWindow(real));
    ASSERT_NE(sdl, nullptr);

    InitDisplays();
    UseDevice(kGfxRendererOpenGLCore);
    CreateScreenManager();
    ScreenManagerWin& screen = GetScreenManagerWin();
    screen.SetWindow(real);
    ASSERT_TRUE(screen.SetResolutionImmediate(640, 480, false, 0));
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN, 0u);

    ASSERT_TRUE(screen.SetResolutionImmediate(1280, 1024, true, 0));
    SDL_GetWindowSize(sdl, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_ALWAYS_ON_TOP, 0u);
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN, 0u); // the mode is never changed

    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_ALWAYS_ON_TOP, 0u);
    ReleaseScreenManager();
    host::DestroyWindow(real);
    host::UnregisterWindowClass("ScreenX11Class", nullptr);
}
} // namespace
