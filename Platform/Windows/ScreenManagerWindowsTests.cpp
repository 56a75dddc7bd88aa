// The Windows screen manager and its display-mode logic on the host's recording display scene:
// mode choice, refresh rates, fallbacks, window placement, the OpenGL switch and downscale, the
// null device's switch, cursor and sleep.
#include "Runtime/Player/PlayerPrefs.h"
#include "Platform/Windows/PlayerState.h"
#include "Platform/Windows/ScreenTestSupport.h"
#include "Platform/Windows/WindowApi.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Player/QualitySettings.h"

#include <cstring>
#include <thread>

namespace
{
// The default of one 60 Hz, 32-bit format keeps tests about sizes free of refresh-rate detail.
DisplayMode Mode(int width, int height, std::vector<DisplayModeFormat> formats = {{60, 32}})
{
    DisplayMode mode;
    mode.width = width;
    mode.height = height;
    mode.formats = std::move(formats);
    return mode;
}

// Starts each test with one 1920x1080 monitor that lists four modes. A test needing another layout
// replaces the scene before MakeScreen, because the manager reads the desktop in its constructor.
class ScreenModes : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        scene.displays.displays = {MakeDisplay("Primary", 0, 0, 1920, 1080,
                                               {{800, 600, 60, 32}, {1024, 768, 60, 32}, {1280, 720, 60, 32},
                                                {1920, 1080, 60, 32}})};
    }
    void SetArguments(std::vector<const char*> arguments)
    {
        // Kept in a member so the array is still there when the command line is read later in the
        // test. "Game" fills the first slot, where a program's name stands.
        m_Arguments = std::move(arguments);
        m_Arguments.insert(m_Arguments.begin(), "Game");
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }
    void TearDown() override
    {
        // The command line keeps the pointers it is given; this fixture's list ends with the test.
        SetupCommandLine(0, nullptr);
        ScreenTest::TearDown();
    }

private:
    std::vector<const char*> m_Arguments;
};

TEST_F(ScreenModes, BestDisplayModeIndexScoresDistanceDesktopFitAndPortrait)
{
    ScreenManagerWin& screen = MakeScreen();
    WindowsScreen& state = screen.GetScreen();
    ASSERT_EQ(state.desktopWidth, 1920);
    ASSERT_EQ(state.desktopHeight, 1080);

    // The score is the sum of both differences: 24 + 68 = 92 for 1024x768, and 200 + 100 = 300 for
    // 800x600.
    state.modes = {Mode(800, 600), Mode(1024, 768)};
    EXPECT_EQ(screen.BestDisplayModeIndex(1000, 700, true), 1); // 92 against 300
    state.modes.clear();
    EXPECT_EQ(screen.BestDisplayModeIndex(1000, 700, true), -1);

    // 2560 x 1440 is 700 away but larger than the desktop: 5600 loses to 800 x 600's 1900.
    state.modes = {Mode(2560, 1440), Mode(800, 600)};
    // A mode larger than the desktop pays a factor of eight: (560 + 140) * 8 = 5600, while 800x600
    // is 1200 + 700 = 1900 away.
    EXPECT_EQ(screen.BestDisplayModeIndex(2000, 1300, true), 1);
    // Windowed: the desktop size itself is not strictly smaller and pays 2^20.
    state.modes = {Mode(1920, 1080), Mode(800, 600)};
    EXPECT_EQ(screen.BestDisplayModeIndex(1920, 1080, false), 1);
    // In full screen the desktop's own size pays nothing extra, so its distance of 0 wins.
    EXPECT_EQ(screen.BestDisplayModeIndex(1920, 1080, true), 0);
    // A portrait mode's score is 16 times its distance: 100 * 16 loses to 500.
    state.modes = {Mode(600, 800), Mode(1000, 800)};
    EXPECT_EQ(screen.BestDisplayModeIndex(600, 700, true), 1);
    // Ties: the first mode.
    state.modes = {Mode(900, 700), Mode(1100, 700)};
    EXPECT_EQ(screen.BestDisplayModeIndex(1000, 700, true), 0);
}

TEST_F(ScreenModes, ClosestRefreshRateCountsOnlyRatesOfEveryDepth)
{
    ScreenManagerWin& screen = MakeScreen();
    WindowsScreen& state = screen.GetScreen();
    state.desktopRefreshRate = 75;
    // The first mode has 60 Hz at both of its depths but 75 at only one. The second has no rate
    // common to both depths. The third has a single depth, so both of its rates count.
    state.modes = {Mode(1024, 768, {{60, 16}, {60, 32}, {75, 16}}), Mode(800, 600, {{60, 16}, {75, 32}}),
                   Mode(640, 480, {{50, 32}, {70, 32}})};
    // An exact match at 75 exists, but only at 16 bits, so the answer is the 60 that both depths
    // offer.
    EXPECT_EQ(screen.ClosestRefreshRate(0, 75), 60);
    // With no rate shared by all depths the answer is 0, the same value as for an unreported rate.
    EXPECT_EQ(screen.ClosestRefreshRate(1, 75), 0);
    EXPECT_EQ(screen.ClosestRefreshRate(2, 0), 70); // 0: the desktop's 75
    // 50 and 70 are both 10 away from 60.
    EXPECT_EQ(screen.ClosestRefreshRate(2, 60), 50); // the lowest on a tie
    // An index past the end or below zero gives 0 instead of reading the list.
    EXPECT_EQ(screen.ClosestRefreshRate(3, 60), 0);
    EXPECT_EQ(screen.ClosestRefreshRate(-1, 60), 0);
}

TEST_F(ScreenModes, BorderlessFullScreenLetterboxesIntoTheMonitor)
{
    // At 1920x1200 the monitor is taller than the 16:9 output, so the picture cannot fill it and
    // bars are needed.
    scene.displays.displays = {MakeDisplay("Primary", 0, 0, 1920, 1200, {{1280, 720, 60, 32}, {1920, 1200, 60, 32}})};
    UseDevice(kGfxRendererOpenGLCore);
    ScreenManagerWin& screen = MakeScreen();
    Record();
    ASSERT_TRUE(screen.SetResolutionImmediate(1280, 720, true, 0));
    const WindowsScreen& state = screen.GetScreen();
    EXPECT_EQ(state.backBufferWidth, 1920);
    EXPECT_EQ(state.backBufferHeight, 1200);
    EXPECT_EQ(state.viewportX, 0);
    // Scaling 1280x720 by 1.5 fills the width and gives a height of 1080; the 120 rows left over
    // are split into 60 above and 60 below.
    EXPECT_EQ(state.viewportY, 60);
    EXPECT_EQ(state.viewportWidth, 1920);
    EXPECT_EQ(state.viewportHeight, 1080);
    // The scale runs from viewport to output, so both factors are two thirds.
    EXPECT_FLOAT_EQ(state.scaleX, 1280.0f / 1920.0f);
    EXPECT_FLOAT_EQ(state.scaleY, 720.0f / 1080.0f);
    // Callers see the output size they asked for, not the back buffer's 1920.
    EXPECT_EQ(screen.GetWidth(), 1280);
    EXPECT_TRUE(screen.IsFullscreen());

    // Downscaled: the context has one sample, and the off-screen pair has the output size.
    EXPECT_EQ(CallsNamed({"RenderTexture::ReleaseAll", "RevertToMasterGraphicsContext", "ActivateMasterGraphicsContext",
                          "CreateAndActivateWindowContext", "Device::CreateRenderColorSurface",
                          "Device::CreateRenderDepthSurface"}),
              (std::vector<std::string>{"RenderTexture::ReleaseAll", "RevertToMasterGraphicsContext",
                                        "ActivateMasterGraphicsContext", "CreateAndActivateWindowContext 1920x1200 1",
                                        "Device::CreateRenderColorSurface 1280x720 1",
                                        "Device::CreateRenderDepthSurface 1280x720 1"}));
    EXPECT_TRUE(state.downscale.active);
    EXPECT_TRUE(state.downscale.color.IsValid());

    // The present blits the output into the viewport, inside the main device's ownership.
    Record();
    screen.PresentDownscaled();
    EXPECT_EQ(CallsNamed({"BlitToWindow", "Device::AcquireThreadOwnership"}),
              (std::vector<std::string>{"Device::AcquireThreadOwnership", "BlitToWindow 1280x720 to 0,60,1920x1080"}));
    // From another thread while a worker runs the device, the blit takes ownership around it; on
    // the worker's own thread (where the device presents) it must not, or it would wait on itself.
    ScreenTestDevice real(kGfxRendererOpenGLCore);
    // Registering the device from a short-lived thread makes some thread other than the test's
    // count as the device's. The join makes sure this has happened before the present.
    std::thread([&real] { SetExecutingGfxDevice(&real); }).join();
    Record();
    screen.PresentDownscaled();
    EXPECT_EQ(CallsNamed({"Device::AcquireThreadOwnership", "BlitToWindow", "Device::ReleaseThreadOwnership"}),
              (std::vector<std::string>{"Device::AcquireThreadOwnership", "BlitToWindow 1280x720 to 0,60,1920x1080",
                                        "Device::ReleaseThreadOwnership"}));
    // Now the test's own thread counts as the device's thread, so the same call must blit without
    // taking ownership.
    SetExecutingGfxThreadToCurrent();
    Record();
    screen.PresentDownscaled();
    EXPECT_EQ(CallsNamed({"Device::AcquireThreadOwnership", "BlitToWindow"}),
              (std::vector<std::string>{"BlitToWindow 1280x720 to 0,60,1920x1080"}));
    // The executing device is a local of this test, so the global reference to it is cleared
    // before it goes out of scope and before the next switch uses the main device.
    SetExecutingGfxDevice(nullptr);

    // Back to windowed: downscaling ends.
    Record();
    ASSERT_TRUE(screen.SetResolutionImmediate(1280, 720, false, 0));
    EXPECT_FALSE(screen.GetScreen().downscale.active);
    EXPECT_EQ(CallsNamed({"ResetFramebufferBindings"}).size(), 1u);
}

TEST_F(ScreenModes, OpenGLSwitchTakesTheQualityLevelsSamplesWhenNotDownscaled)
{
    UseDevice(kGfxRendererOpenGLCore);
    ScreenManagerWin& screen = MakeScreen();
    ASSERT_TRUE(screen.SetResolutionImmediate(1024, 768, false, 0));
    // Compared with the current quality level rather than a fixed number, so the test holds
    // whichever level is active.
    EXPECT_EQ(RecordingGLCalls::lastSamples, GetQualitySettings() != nullptr ? GetQualitySettings()->GetCurrent().antiAliasing : 0);
    EXPECT_FALSE(screen.GetScreen().downscale.active);
    EXPECT_EQ(screen.GetWidth(), 1024);
    EXPECT_EQ(screen.GetHeight(), 768);
}

TEST_F(ScreenModes, StereoDisablesDownscalingWithItsMessage)
{
    UseDevice(kGfxRendererOpenGLCore);
    ScreenManagerWin& screen = MakeScreen();
    WindowsScreen& state = screen.GetScreen();
    // The state is written by hand, without a switch: a full-screen output of 1280x720 below a
    // 1920x1080 back buffer would be downscaled, and stereo alone stands against it.
    state.fullscreen = true;
    state.stereo = true;
    state.outputWidth = 1280, state.outputHeight = 720;
    state.backBufferWidth = 1920, state.backBufferHeight = 1080;
    Record();
    screen.UpdateDownscale();
    EXPECT_NE(std::string(GetErrorDetails().c_str())
                  .find("OpenGL quad buffer rendering only support native full screen resolution. Disabling downscaling."),
              std::string::npos);
    // The refusal comes before any surface is created, so there is nothing to undo.
    EXPECT_TRUE(CallsNamed({"Device::CreateRenderColorSurface"}).empty());
    EXPECT_FALSE(state.downscale.active);
}

TEST_F(ScreenModes, FailingContextIsFatal)
{
    UseDevice(kGfxRendererOpenGLCore);
    ScreenManagerWin& screen = MakeScreen();
    // The window and mode switch still succeeds; only the context step after it fails, which has a
    // message of its own.
    RecordingGLCalls::contextAnswer = false;
    // A try block instead of EXPECT_THROW, because the exit code carried by the exception is
    // checked too.
    try
    {
        screen.SetResolutionImmediate(1024, 768, false, 60);
        FAIL() << "returned";
    }
    catch (const host::ProcessExit& exit)
    {
        EXPECT_EQ(exit.code, 1);
    }
    const std::string details = GetErrorDetails().c_str();
    // The expected text stops at "window=" because the number after it comes from the window
    // handle.
    EXPECT_NE(details.find("Screen: could not setup GL for resolution (1024x768 fs=0 hz=60 window="), std::string::npos)
        << details;
}

TEST_F(ScreenModes, FallbackLoopWalksDownThenDropsStereoThenFullScreen)
{
    scene.displays.displays = {MakeDisplay("Primary", 0, 0, 1920, 1080,
                                           {{800, 600, 60, 32}, {1024, 768, 60, 32}, {1280, 1024, 60, 32}})};
    UseDevice(kGfxRendererD3D11); // its back-end refuses every switch here and lists no modes
    ScreenManagerWin& screen = MakeScreen();
    PlayerPrefs::SetInt("NimboSelectMonitor", 0);
    // Building first ties the list to the chosen monitor. The modes put in by hand on the next
    // line then survive, since a later build for the same choice keeps the list.
    screen.BuildDisplayModeList();
    screen.GetScreen().modes = {Mode(800, 600), Mode(1024, 768), Mode(1280, 1024)};
    int values[4] = {4, 4, 4, 0};
    EXPECT_FALSE(screen.SetScreenResolutionForRenderer(kGfxRendererD3D11, 1280, 1024, true, true, true, 0, values));
    std::string expected;
    // Two passes walk down all three sizes in full screen, first with stereo and then without.
    for (int pass = 0; pass < 2; ++pass)
        for (const char* size : {"1280x1024", "1024x768", "800x600"})
            expected += "Switching to resolution " + std::string(size) + " failed, trying lower one\r\n";
    // The last pass is windowed, has no lower mode to try, and ends after the one requested size.
    expected += "Switching to resolution 1280x1024 failed, trying lower one\r\nAll resolution switches have failed";
    EXPECT_EQ(std::string(GetErrorDetails().c_str()), expected);
    EXPECT_FALSE(screen.IsFullscreen());
}

TEST_F(ScreenModes, WindowedSizeIsShrunkToTheVirtualScreen)
{
    scene.displays.displays = {MakeDisplay("Primary", 0, 0, 1920, 1080, {{1920, 1080, 60, 32}}),
                               MakeDisplay("Right", 1920, 0, 1280, 1024, {{1280, 1024, 60, 32}})};
    UseDevice(kGfxRendererOpenGLCore);
    ScreenManagerWin& screen = MakeScreen();
    ASSERT_TRUE(screen.SetResolutionImmediate(5000, 3000, false, 0));
    // The virtual screen is 1920 + 1280 = 3200 wide and as tall as the taller monitor, 1080. Each
    // side is cut on its own, so the shape of 5000x3000 is not kept.
    EXPECT_EQ(screen.GetWidth(), 3200);
    EXPECT_EQ(screen.GetHeight(), 1080);
}

TEST_F(ScreenModes, OpenGLSwitchThatNoModeTakesIsFatal)
{
    UseDevice(kGfxRendererOpenGLCore);
    ScreenManagerWin& screen = MakeScreen();
    // Every mode the monitor lists is refused, so the walk down the list cannot end in a success.
    scene.displays.refused = {{800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
    EXPECT_THROW(screen.SetResolutionImmediate(1024, 768, true, 60), host::ProcessExit);
    const std::string details = GetErrorDetails().c_str();
    // The fallback loop writes its line first and the switch adds its own after it, with the size,
    // flag and rate as requested rather than those tried last.
    EXPECT_NE(details.find("All resolution switches have failed\r\nScreen: could not switch resolution (1024x768 fs=1 hz=60)"),
              std::string::npos)
        << details;
}

TEST_F(ScreenModes, BuildDisplayModeListFiltersSortsAndFallsBack)
{
    settings.settings.m_SupportedAspectRatios.m_Ratios[4] = false; // 16:9 refused
    // Each entry covers a case: too small, 8 bits deep, a refused shape, portrait, and one size
    // listed twice with different formats.
    scene.displays.displays = {MakeDisplay("Primary", 0, 0, 1920, 1080,
                                           {{500, 400, 60, 32}, {1280, 1024, 60, 32}, {800, 600, 60, 8},
                                            {768, 1024, 60, 32}, {1024, 768, 75, 32}, {1024, 768, 60, 16},
                                            {1280, 720, 60, 32}, {800, 600, 60, 16}, {1024, 600, 60, 32}})};
    // Windows uses 0 and 1 for the hardware's default rate, so 1 must be stored as 0, not
    // reported.
    scene.displays.displays[0].current.refreshRate = 1;
    UseDevice(kGfxRendererOpenGLCore);
    ScreenManagerWin& screen = MakeScreen();
    testing::internal::CaptureStdout();
    screen.BuildDisplayModeList();
    const std::string printed = testing::internal::GetCapturedStdout();
    std::vector<std::string> sizes;
    for (const DisplayMode& mode : screen.GetScreen().modes)
        sizes.push_back(std::to_string(mode.width) + "x" + std::to_string(mode.height) + "/" +
                        std::to_string(mode.formats.size()));
    // 500x400 and the 16:9 mode are gone, and 800x600 has lost its 8-bit format. 1024x768 appears
    // once with both formats. Landscape sizes ascend, and the portrait mode comes after all of
    // them although it is narrower.
    EXPECT_EQ(sizes, (std::vector<std::string>{"800x600/1", "1024x600/1", "1024x768/2", "1280x1024/1", "768x1024/1"}));
    EXPECT_EQ(screen.GetScreen().desktopRefreshRate, 0);
    EXPECT_NE(printed.find("desktop: 1920x1080 0Hz; virtual: 1920x1080 at 0,0\n"), std::string::npos) << printed;

    // Same monitor choice: the list stays, even when the display changed.
    scene.displays.displays[0].modes = {};
    screen.BuildDisplayModeList();
    EXPECT_EQ(screen.GetScreen().modes.size(), 5u);
    // Another choice rebuilds; an empty list gets the desktop mode.
    PlayerPrefs::SetInt("NimboSelectMonitor", 0);
    screen.BuildDisplayModeList();
    ASSERT_EQ(screen.GetScreen().modes.size(), 1u);
    EXPECT_EQ(screen.GetScreen().modes[0].width, 1920);
    EXPECT_EQ(screen.GetScreen().modes[0].height, 1080);
}

TEST_F(ScreenModes, SelectedMonitorIsClampedAndTheWindowsMonitorHasTheLargestOverlap)
{
    scene.displays.displays = {MakeDisplay("Primary", 0, 0, 1920, 1080), MakeDisplay("Right", 1920, 0, 1280, 1024)};
    ScreenManagerWin& screen = MakeScreen();
    // With two monitors, 7 is pulled down to the last index, 1, and -5 further below is pulled up
    // to 0.
    PlayerPrefs::SetInt("NimboSelectMonitor", 7);
    RECT rect = screen.GetSelectedMonitorRect();
    EXPECT_EQ(rect.left, 1920);
    EXPECT_EQ(rect.right, 3200);
    PlayerPrefs::SetInt("NimboSelectMonitor", -5);
    rect = screen.GetSelectedMonitorRect();
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.bottom, 1080);

    // The overlap is measured as width plus height, not as an area. The window spans 1700 to 2340,
    // so the border at 1920 leaves 220 columns on the first monitor and 420 on the second.
    host::SetWindowPos(window, nullptr, 1700, 100, 640, 480, SWP_NOZORDER);
    EXPECT_EQ(screen.MonitorUnderWindow(), 1); // 420 + 480 against 220 + 480
    // From 1600 to 2240 the border leaves 320 columns on each side.
    host::SetWindowPos(window, nullptr, 1600, 100, 640, 480, SWP_NOZORDER);
    EXPECT_EQ(screen.MonitorUnderWindow(), 0); // a tie: the first
    // A window that touches no monitor is still given an index, the first one.
    host::SetWindowPos(window, nullptr, 9000, 9000, 640, 480, SWP_NOZORDER);
    EXPECT_EQ(screen.MonitorUnderWindow(), 0);
}

TEST_F(ScreenModes, PlaceWindowCentresInTheSelectedMonitor)
{
    scene.displays.displays = {MakeDisplay("Primary", 0, 0, 1920, 1080), MakeDisplay("Right", 1920, 0, 1280, 1024)};
    ScreenManagerWin& screen = MakeScreen();
    PlayerPrefs::SetInt("NimboSelectMonitor", 1);
    screen.PlaceWindow(640, 480, false, false);
    RECT outer{};
    host::GetWindowRect(window, &outer);
    // The second monitor starts at 1920 and leaves (1280 - 640) / 2 = 320 on each side; vertically
    // (1024 - 480) / 2 = 272.
    EXPECT_EQ(outer.left, 1920 + 320);
    EXPECT_EQ(outer.top, 272);
    EXPECT_TRUE(host::IsWindowVisible(window));
    EXPECT_FALSE(host::IsWindowTopmost(window));
    // Larger than the monitor across: at 0 in that direction only.
    screen.PlaceWindow(1500, 480, false, false);
    host::GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 272);
}

TEST_F(ScreenModes, FullScreenIsATopmostPopupUnlessVisibleInBackground)
{
    UseDevice(kGfxRendererOpenGLCore);
    // With a resizable window the frame bits are expected back after full screen, so losing them
    // for good would show below.
    settings.settings.resizableWindow = true;
    ScreenManagerWin& screen = MakeScreen();
    host::SetWindowStyle(window, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_TRUE(screen.SetResolutionImmediate(1920, 1080, true, 0));
    const UINT style = host::GetWindowStyle(window);
    EXPECT_NE(style & WS_POPUP, 0u);
    // The sizing frame and the maximize box have to go, or a full-screen window could still be
    // dragged to another size.
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
    EXPECT_TRUE(host::IsWindowTopmost(window));
    RECT outer{};
    host::GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.right, 1920);

    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    EXPECT_EQ(host::GetWindowStyle(window) & WS_POPUP, 0u);
    EXPECT_NE(host::GetWindowStyle(window) & WS_THICKFRAME, 0u);
    EXPECT_FALSE(host::IsWindowTopmost(window));

    // A window meant to stay visible behind others cannot be topmost, so full screen is entered
    // without that flag.
    settings.settings.visibleInBackground = true;
    ASSERT_TRUE(screen.SetResolutionImmediate(1920, 1080, true, 0));
    EXPECT_FALSE(host::IsWindowTopmost(window));
}

TEST_F(ScreenModes, HideWindowPlacesTheWindowHidden)
{
    SetArguments({"-hideWindow"});
    ScreenManagerWin& screen = MakeScreen();
    // Shown first, so that the hidden state checked below can only come from PlaceWindow.
    host::ShowWindow(window, SW_SHOW);
    screen.PlaceWindow(640, 480, false, false);
    EXPECT_FALSE(host::IsWindowVisible(window));
}

TEST_F(ScreenModes, ApplyWindowModeDoesNothingWithoutAChange)
{
    ScreenManagerWin& screen = MakeScreen();
    Record();
    screen.ApplyWindowMode(false, false, false, 640, 480, 7);
    EXPECT_TRUE(Calls().empty());
    // 15 is 7 with bit 8 added; with that bit the window is placed even though neither the mode
    // nor the size has changed.
    screen.ApplyWindowMode(false, false, false, 640, 480, 15);
    EXPECT_FALSE(CallsNamed({"SetWindowPos"}).empty());
}

TEST_F(ScreenModes, NullDeviceSwitchesNothingAndSavesTheScreen)
{
    UseDevice(kGfxRendererNull);
    ScreenManagerWin& screen = MakeScreen();
    Record();
    ASSERT_TRUE(screen.SetResolutionImmediate(1024, 768, true, 60));
    // The request for 1024x768 in full screen succeeds but leaves the fixture's 640x480 window as
    // it was.
    EXPECT_EQ(screen.GetWidth(), 640);
    EXPECT_FALSE(screen.IsFullscreen());
    EXPECT_TRUE(CallsNamed({"SetWindowPos", "UpdateInputWindowMode"}).empty());
    EXPECT_EQ(device->clearFlags, static_cast<uint32_t>(kGfxClearAll));
    EXPECT_EQ(device->clearColor.r, 0.0f);
    EXPECT_EQ(device->clearColor.a, 0.0f);
    EXPECT_EQ(device->clearDepth, 1.0f);
    EXPECT_EQ(device->clearStencil, 0u);
    // Acquire and release stand next to each other because this device has nothing to switch; the
    // clear and the state reset follow outside the ownership.
    EXPECT_EQ(CallsNamed({"Device::AcquireThreadOwnership", "Device::ReleaseThreadOwnership", "Device::Clear",
                          "Device::InvalidateState", "Device::SetInvertProjectionMatrix"}),
              (std::vector<std::string>{"Device::AcquireThreadOwnership", "Device::ReleaseThreadOwnership",
                                        "Device::Clear", "Device::InvalidateState",
                                        "Device::SetInvertProjectionMatrix false"}));
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 0), 640);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", 0), 480);
    // The default of 7 is never stored, so reading 0 proves that the preference was written.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 7), 0);
    EXPECT_EQ(device->GetFrameStats().screen.width, 640);
    // The null device fills in no formats, so the switch's starting value of 4 reaches the
    // statistics.
    EXPECT_EQ(device->GetFrameStats().screen.bytesPerPixel[0], 4);

    // A resize on the null device goes through the switch.
    Record();
    // The null device is not one of the types that only record a new size, so a resize runs the
    // whole switch; the single clear is the trace of that.
    EXPECT_TRUE(screen.OnWindowResized(800, 600));
    EXPECT_EQ(CallsNamed({"Device::Clear"}).size(), 1u);
}

TEST_F(ScreenModes, FullScreenChangeTellsInputAndFocusesTheWindow)
{
    UseDevice(kGfxRendererOpenGLCore);
    ScreenManagerWin& screen = MakeScreen();
    // Taking the focus away makes the first change call SetFocus. By the second change the window
    // has it, so input is activated directly.
    SetFocus(nullptr);
    Record();
    ASSERT_TRUE(screen.SetResolutionImmediate(1920, 1080, true, 0));
    EXPECT_EQ(CallsNamed({"UpdateInputWindowMode", "SetFocus", "ActivateInput"}),
              (std::vector<std::string>{"UpdateInputWindowMode fullscreen", "SetFocus"}));
    Record();
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    EXPECT_EQ(CallsNamed({"UpdateInputWindowMode", "SetFocus", "ActivateInput"}),
              (std::vector<std::string>{"UpdateInputWindowMode windowed", "ActivateInput"}));
}

TEST_F(ScreenModes, WindowedResizeOnOpenGLStoresTheSizeWithoutSwitching)
{
    UseDevice(kGfxRendererOpenGLCore);
    ScreenManagerWin& screen = MakeScreen();
    Record();
    EXPECT_TRUE(screen.OnWindowResized(900, 500));
    // On OpenGL a dragged window keeps its context and is not placed again; only the record and
    // the preferences follow.
    EXPECT_TRUE(CallsNamed({"CreateAndActivateWindowContext", "SetWindowPos"}).empty());
    EXPECT_EQ(screen.GetWidth(), 900);
    EXPECT_EQ(screen.GetScreen().windowedHeight, 500);
    EXPECT_EQ(screen.GetScreen().viewportWidth, 900);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 0), 900);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 7), 0);

    ASSERT_TRUE(screen.SetResolutionImmediate(1920, 1080, true, 0));
    // In full screen the resize is refused and changes nothing, as the width still being 1920
    // shows.
    EXPECT_FALSE(screen.OnWindowResized(700, 500));
    EXPECT_EQ(screen.GetWidth(), 1920);
}

TEST_F(ScreenModes, SleepTimeoutKeepsOnlyNever)
{
    ScreenManagerWin& screen = MakeScreen();
    screen.SetSleepTimeout(30);
    EXPECT_EQ(screen.GetSleepTimeout(), -2);
    screen.SetSleepTimeout(-1);
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    EXPECT_EQ(screen.GetDPI(), 96.0f);
}

TEST_F(ScreenModes, ShowCursorIsCalledOnlyOnChangesAndShowsOutsideTheWindow)
{
    ScreenManagerWin& screen = MakeScreen();
    screen.SetCursorInsideWindow(true);
    screen.SetShowCursor(false);
    screen.SetShowCursor(false);
    // The number logged is the system's display counter, which goes from 0 to -1 on a hide. The
    // second request changes nothing, so it makes no call.
    EXPECT_EQ(scene.cursor.calls, (std::vector<std::string>{"ShowCursor -1"}));
    screen.SetCursorInsideWindow(false); // windowed and outside: shown
    EXPECT_EQ(scene.cursor.calls, (std::vector<std::string>{"ShowCursor -1", "ShowCursor 0"}));
    // The cursor is on screen again, yet the stored wish is still to hide it, ready for when the
    // cursor comes back inside.
    EXPECT_FALSE(screen.GetShowCursor());
}

TEST_F(ScreenModes, CursorLockHoldsAtTheCentreOrConfines)
{
    ScreenManagerWin& screen = MakeScreen();
    host::SetWindowPos(window, nullptr, 100, 50, 640, 480, SWP_NOZORDER);
    screen.SetLockCursor(1);
    // The window covers 100 to 740 and 50 to 530, so its centre is 420,290. The cursor is moved
    // there before the empty clip rectangle holds it.
    EXPECT_EQ(scene.cursor.calls, (std::vector<std::string>{"SetCursorPos 420,290", "ClipCursor 420,290,420,290"}));
    scene.cursor.calls.clear();
    screen.SetLockCursor(2);
    EXPECT_EQ(scene.cursor.calls, (std::vector<std::string>{"ClipCursor 100,50,740,530"}));
    scene.cursor.calls.clear();
    WindowsScreen& state = screen.GetScreen();
    // Set by hand, so that the viewport branch is taken without a real switch.
    state.fullscreen = true;
    state.viewportX = 0, state.viewportY = 60, state.viewportWidth = 1920, state.viewportHeight = 1080;
    screen.SetLockCursor(2);
    // The viewport is offset by the window's corner: 50 + 60 = 110 at the top and 110 + 1080 =
    // 1190 at the bottom.
    EXPECT_EQ(scene.cursor.calls, (std::vector<std::string>{"ClipCursor 100,110,2020,1190"}));
    scene.cursor.calls.clear();
    screen.SetLockCursor(0);
    EXPECT_EQ(scene.cursor.calls, (std::vector<std::string>{"ClipCursor none"}));
}
} // namespace

namespace
{
TEST_F(ScreenModes, FocusLossUnlocksAndFocusReturnLeavesItUnlocked)
{
    ScreenManagerWin& screen = MakeScreen();
    settings.settings.runInBackground = true;
    // The player state is global, so it is copied here and put back at the end for the tests that
    // follow.
    const PlayerState saved = GetPlayerState();
    GetPlayerState().active = true;
    screen.SetLockCursor(1);
    ASSERT_EQ(screen.GetLockCursor(), 1);
    // The message goes straight to the window procedure, so the whole path from losing the focus
    // to the released clip is covered.
    MainWindowProc(window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(screen.GetLockCursor(), 0);
    EXPECT_EQ(scene.cursor.calls.back(), "ClipCursor none");
    screen.SetLockCursor(1); // refused while locking is not allowed
    EXPECT_EQ(screen.GetLockCursor(), 0);
    // Regaining the focus only lifts the ban. The earlier mode 1 was replaced by 0 and is not
    // remembered, so the lock has to be requested again.
    MainWindowProc(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(screen.GetLockCursor(), 0);
    EXPECT_TRUE(screen.GetAllowCursorLock());
    GetPlayerState() = saved;
}
} // namespace
