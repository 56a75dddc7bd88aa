// The platform's answers to the player's frame rendering, on real SDL windows of the dummy video
// driver (and of a real X server under Xvfb for the cursor), through the player loop's
// presentation slots: a hidden or minimized main window is never presented to, and the cursor
// counts as inside only over our own window's client area.
#include "Platform/Windows/PresentationHooks.h"

#include "Platform/Host/HostWindowClasses.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Player/FrameRendering.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class TestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 320; }
    int GetHeight() const override { return 240; }
    bool IsFullscreen() const override { return fullscreen; }
    void SetCursorInsideWindow(bool inside) override
    {
        ScreenManager::SetCursorInsideWindow(inside);
        told.push_back(inside);
    }
    bool fullscreen = false;
    std::vector<bool> told;
};

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return host::DefWindowProc(window, message, wParam, lParam);
}

class PresentationHooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("PRESENTATION_X11_INNER") == nullptr)
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        EnsurePlayerClassesInitialized();
        host::WindowClass windowClass;
        windowClass.name = "PresentationTestClass";
        windowClass.procedure = &Procedure;
        ASSERT_NE(host::RegisterWindowClass(windowClass), 0);
        m_Main = Make();
        ASSERT_NE(m_Main, nullptr);
        GetPlayerMainState().mainWindow = m_Main;
        m_PreviousScreen = SetScreenManagerForTests(&screen);
        m_SavedHooks = GetPlayerLoopHooks();
        m_SavedServices = GetPlayerLoopServices();
        m_SavedFlags = GetPlayerLoopFlags();
        GetPlayerLoopServices() = PlayerLoopServices();
        InstallPresentationHooks();
        RegisterPlayerLoopHooks();
        SetCurrentGfxDeviceForThread(&device);
        GetPlayerLoopHooks()[85](); // a frame an earlier test left open ends before anything is counted
        GetPlayerLoopFlags() = PlayerLoopFlags();
        device.ClearCalls();
    }
    void TearDown() override
    {
        SetCurrentGfxDeviceForThread(nullptr);
        GetFrameRenderingHooks() = FrameRenderingHooks();
        GetPlayerLoopHooks() = m_SavedHooks;
        GetPlayerLoopServices() = m_SavedServices;
        GetPlayerLoopFlags() = m_SavedFlags;
        SetScreenManagerForTests(m_PreviousScreen);
        GetPlayerMainState().mainWindow = nullptr;
        host::ResetWindowsForTests();
        host::UnregisterWindowClass("PresentationTestClass", nullptr);
    }
    static HWND Make()
    {
        return host::CreateWindowEx(0, "PresentationTestClass", "Game", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                                    nullptr, nullptr);
    }
    // The presentation slots of one frame, in loop order.
    static void Frame()
    {
        for (int slot : {13, 16, 81, 85, 88})
            GetPlayerLoopHooks()[slot]();
    }
    static SDL_Window* Sdl(HWND window) { return static_cast<SDL_Window*>(host::GetSdlWindow(window)); }

    TestScreen screen;
    RecordingGfxDevice device;
    HWND m_Main = nullptr;
    ScreenManager* m_PreviousScreen = nullptr;
    PlayerLoopHookTable m_SavedHooks;
    PlayerLoopServices m_SavedServices;
    PlayerLoopFlags m_SavedFlags;
};
} // namespace

TEST_F(PresentationHooksTest, OnlyAWindowOnScreenIsPresentedTo)
{
    // Made hidden, as the player makes its window.
    Frame();
    Frame();
    EXPECT_EQ(device.CountOf("PresentFrame"), 0u);
    EXPECT_TRUE(IsFramePendingPresent());

    host::ShowWindow(m_Main, SW_SHOW);
    ASSERT_NE(SDL_GetWindowFlags(Sdl(m_Main)) & SDL_WINDOW_SHOWN, 0u);
    Frame();
    EXPECT_EQ(device.CountOf("PresentFrame"), 1u);

    host::ShowWindow(m_Main, SW_MINIMIZE);
    device.ClearCalls();
    Frame();
    Frame();
    EXPECT_EQ(device.CountOf("PresentFrame"), 0u);
    EXPECT_TRUE(IsFramePendingPresent());

    // Another window of ours on screen does not count.
    host::ShowWindow(Make(), SW_SHOW);
    Frame();
    EXPECT_EQ(device.CountOf("PresentFrame"), 0u);
}

// Its own suite, under Xvfb: only a real X server tells which window is under the cursor.
class PresentationX11Window : public PresentationHooksTest
{
protected:
    // The pointer over the window at (x, y); the X server's crossing events decide the focus.
    static void PointAt(HWND window, int x, int y)
    {
        SDL_WarpMouseInWindow(Sdl(window), x, y);
        for (int i = 0; i < 100; ++i)
        {
            SDL_PumpEvents();
            int px = 0, py = 0;
            SDL_GetGlobalMouseState(&px, &py);
            if (px == x && py == y && SDL_GetMouseFocus() == Sdl(window))
                return;
            SDL_Delay(10);
        }
    }
};

TEST_F(PresentationX11Window, TheCursorIsInsideOnlyOverOurWindowsClientArea)
{
    if (std::getenv("PRESENTATION_X11_INNER") == nullptr)
    {
        if (system("command -v xvfb-run > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "no xvfb-run";
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
        const std::string command =
            std::string("PRESENTATION_X11_INNER=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ") +
            "xvfb-run -a -s '-screen 0 1024x768x24' '" + self +
            "' --gtest_filter=PresentationX11Window.TheCursorIsInsideOnlyOverOurWindowsClientArea > /dev/null 2>&1";
        EXPECT_EQ(system(command.c_str()), 0);
        return;
    }
    host::ShowWindow(m_Main, SW_SHOW);
    PointAt(m_Main, 10, 20);
    int x = -1, y = -1;
    ASSERT_TRUE(host::GetCursorPositionInWindow(m_Main, x, y));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    GetPlayerLoopHooks()[13]();
    PointAt(m_Main, 319, 239);
    GetPlayerLoopHooks()[13]();
    // Full screen: the game view is the whole screen.
    screen.fullscreen = true;
    GetPlayerLoopHooks()[13]();
    screen.fullscreen = false;

    // Another window lying on top of ours has the cursor.
    HWND other = Make();
    host::ShowWindow(other, SW_SHOW);
    PointAt(other, 10, 20);
    EXPECT_FALSE(host::GetCursorPositionInWindow(m_Main, x, y));
    GetPlayerLoopHooks()[13]();
    // Beyond every window.
    host::DestroyWindow(other);
    SDL_WarpMouseInWindow(Sdl(m_Main), 600, 500);
    for (int i = 0; i < 20; ++i, SDL_Delay(10))
        SDL_PumpEvents();
    GetPlayerLoopHooks()[13]();
    EXPECT_EQ(screen.told, (std::vector<bool>{true, true, true, false, false}));
}
