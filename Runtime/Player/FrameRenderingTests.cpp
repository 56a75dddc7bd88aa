// Frames rendered and presented through the player loop's own hooks on a recording device and
// cameras the render manager lists: when a frame is presented (threaded, not threaded, after a screen
// change), a lost device, several displays, stereo overlays, batch mode, a hidden window and the
// mouse-over-window test, and the device's frame flag as ReadPixels sees it.
#include "Runtime/Player/FrameRendering.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"

#include "Platform/Host/CallTrace.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Device calls and stand-in calls land in one list, in call order.
std::vector<std::string>& Events()
{
    return host::GetStandInCalls().calls;
}

void Note(const std::string& event)
{
    Events().push_back(event);
}

// Notes the calls whose order the tests check and answers state queries from plain fields.
// BeginFrame and EndFrame leave the inside-frame flag alone, so that flag shows what the frame
// code itself set.
class PresentingDevice final : public DeviceOnlyTestDevice
{
public:
    bool threaded = false;
    int invalidFrames = 0;   // IsValidState answers false this many times
    bool recoverable = true; // HandleInvalidState's answer
    bool srgb = true;

    bool IsThreaded() override { return threaded; }
    bool IsValidState() override
    {
        // Counts queries, not frames. EnsureDeviceValidState asks once, and again after a
        // successful HandleInvalidState: a count of 1 fails the first query and passes the second,
        // while 2 fails both.
        if (invalidFrames > 0)
        {
            --invalidFrames;
            return false;
        }
        return true;
    }
    bool HandleInvalidState() override
    {
        Note("HandleInvalidState");
        return recoverable;
    }
    void BeginFrame() override { Note("BeginFrame"); }
    void EndFrame() override { Note("EndFrame"); }
    void PresentFrame(int) override { Note("PresentFrame"); }
    bool SetActiveDisplay(uint32_t display) override
    {
        Note("SetActiveDisplay " + std::to_string(display));
        return true;
    }
    void SetSRGBWrite(bool enable) override
    {
        srgb = enable;
        Note(enable ? "sRGB on" : "sRGB off");
    }
    bool GetSRGBWrite() override { return srgb; }
};

// Answers for the hooks below. The hooks are plain function pointers, so their lambdas cannot
// capture and need static state; a value changed by one test stays until it is set again.
struct Screen
{
    static inline bool changed = false;
    static inline int displays = 1;
    static inline bool stereo = false;
    static inline bool visible = true;
    static inline bool fullScreen = false;
    static inline bool cursorOverOurWindow = true;
    static inline int cursorX = 0, cursorY = 0;
    static inline std::vector<bool> inside;
};

class FrameRenderingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        m_SavedHooks = GetPlayerLoopHooks();
        m_SavedServices = GetPlayerLoopServices();
        m_SavedExtensions = GetPlayerLoopExtensionCallbacks();
        m_SavedFlags = GetPlayerLoopFlags();
        // The tables are emptied before RegisterPlayerLoopHooks runs, because
        // InstallFrameRendering keeps entries that are already filled: a service left by other
        // code would otherwise be tested in place of the real one.
        GetPlayerLoopHooks() = PlayerLoopHookTable();
        GetPlayerLoopServices() = PlayerLoopServices();
        GetPlayerLoopExtensionCallbacks() = PlayerLoopExtensionCallbacks();
        GetPlayerLoopFlags() = PlayerLoopFlags();
        Screen::changed = false;
        Screen::displays = 1;
        Screen::stereo = false;
        Screen::visible = true;
        Screen::fullScreen = false;
        Screen::cursorOverOurWindow = true;
        Screen::inside.clear();
        FrameRenderingHooks& hooks = GetFrameRenderingHooks();
        hooks.screenManagerUpdate = [] { return Screen::changed; };
        hooks.getDisplayCount = [] { return Screen::displays; };
        hooks.isDisplayActive = [](int) { return true; };
        hooks.setCurrentDisplay = [](int display) { Note("screen display " + std::to_string(display)); };
        hooks.isStereoscopic = [] { return Screen::stereo; };
        hooks.isFullScreen = [] { return Screen::fullScreen; };
        // The game view, x 100 to 899 and y 50 to 649, differs from the 1000 by 700 window on all
        // four sides, so a cursor test that used the wrong rectangle would give a wrong answer.
        hooks.getGameViewRect = [] { return Rectf(100, 50, 800, 600); };
        hooks.getScreenWidth = [] { return 1000; };
        hooks.getScreenHeight = [] { return 700; };
        hooks.isMainWindowVisible = [] { return Screen::visible; };
        hooks.getCursorInMainWindow = [](int& x, int& y) {
            x = Screen::cursorX;
            y = Screen::cursorY;
            return Screen::cursorOverOurWindow;
        };
        hooks.setCursorInsideWindow = [](bool inside) { Screen::inside.push_back(inside); };
        GetPlayerLoopExtensionCallbacks().guiRepaintPerDisplay = [](int display) {
            Note("gui " + std::to_string(display));
        };
        GetPlayerLoopExtensionCallbacks().canvasRenderPerDisplay = [](int display) {
            Note("canvas " + std::to_string(display));
        };
        // One camera per display; the render seam notes each camera the passes render.
        m_SavedRenderHooks = GetRenderManagerHooks();
        GetRenderManagerHooks() = RenderManagerHooks();
        GetRenderManagerHooks().isDisplayActive = [](int) { return true; };
        GetRenderManagerHooks().updateReflectionProbes = [] { Note("off-screen cameras"); };
        // Culling does nothing and rendering just notes the camera's display, so the cameras pass
        // through the render manager's real lists without drawing anything.
        GetRenderManagerOverridesForTests().cull = [](Camera&) {};
        GetRenderManagerOverridesForTests().render = [](Camera& camera, int)
        { Note("camera " + std::to_string(camera.GetTargetDisplay())); };
        // Both cameras are listed in all tests, but the second one is not rendered until a test
        // raises the display count to 2.
        m_SecondDisplayCamera.SetTargetDisplay(1);
        GetRenderManager().AddCamera(&m_MainCamera);
        GetRenderManager().AddCamera(&m_SecondDisplayCamera);
        RegisterPlayerLoopHooks();
        SetCurrentGfxDeviceForThread(&device);
        // A frame an earlier test left open ends here, before anything is recorded.
        EndFrameAndPresent();
        // Ending the leftover frame may change the presentation flags, so they are set to their
        // defaults once more; the Reset below drops whatever it noted.
        GetPlayerLoopFlags() = PlayerLoopFlags();
        host::GetStandInCalls().Reset();
        host::GetStandInCalls().recording = true;
    }
    void TearDown() override
    {
        // The render manager holds pointers to the cameras, and the current device is a fixture
        // member too. All three are withdrawn here, before the members are destroyed.
        GetRenderManager().RemoveCamera(&m_MainCamera);
        GetRenderManager().RemoveCamera(&m_SecondDisplayCamera);
        GetRenderManagerHooks() = m_SavedRenderHooks;
        GetRenderManagerOverridesForTests() = RenderManagerTestOverrides();
        host::GetStandInCalls().Reset();
        SetCurrentGfxDeviceForThread(nullptr);
        GetFrameRenderingHooks() = FrameRenderingHooks();
        GetPlayerLoopHooks() = m_SavedHooks;
        GetPlayerLoopServices() = m_SavedServices;
        GetPlayerLoopExtensionCallbacks() = m_SavedExtensions;
        GetPlayerLoopFlags() = m_SavedFlags;
        SetBatchMode(false);
    }

    // The presentation slots of one frame, in loop order, with a marker per slot.
    void Frame()
    {
        // The order matters: 13 tests the mouse, 16 presents the previous frame, 81 renders, 85
        // ends the frame and may present it, and 88 handles screen changes. The remaining slots
        // are not run.
        for (int slot : {13, 16, 81, 85, 88})
        {
            Note("slot " + std::to_string(slot));
            GetPlayerLoopHooks()[slot]();
        }
    }
    // Events of the named slot, without the marker.
    std::vector<std::string> SlotEvents(const std::vector<std::string>& events, int slot)
    {
        // Events belong to the last marker before them. If the list holds several frames, the
        // results of the same slot are joined in order.
        std::vector<std::string> result;
        bool in = false;
        for (const std::string& e : events)
        {
            // rfind with position 0 is a prefix test: it matches when the event begins with the
            // marker text and looks no further.
            if (e.rfind("slot ", 0) == 0)
                in = e == "slot " + std::to_string(slot);
            else if (in)
                result.push_back(e);
        }
        return result;
    }
    std::vector<std::string> TakeEvents()
    {
        // Taking also clears the list, so the next call returns what happened since this one.
        std::vector<std::string> events = Events();
        Events().clear();
        return events;
    }
    static bool Has(const std::vector<std::string>& events, const std::string& e)
    {
        return std::find(events.begin(), events.end(), e) != events.end();
    }

    PresentingDevice device;
    TestCamera m_MainCamera;
    TestCamera m_SecondDisplayCamera;
    RenderManagerHooks m_SavedRenderHooks;
    PlayerLoopHookTable m_SavedHooks;
    PlayerLoopServices m_SavedServices;
    PlayerLoopExtensionCallbacks m_SavedExtensions;
    PlayerLoopFlags m_SavedFlags;
};
} // namespace

// Slot 81 sets the pending flag and slot 85 merely ends the frame. The present then appears in
// slot 16 of the second frame, before that frame renders.
TEST_F(FrameRenderingTest, UnthreadedDevicePresentsTheFrameAtTheStartOfTheNext)
{
    GetPlayerLoopFlags().framePendingPresent = false;
    GetPlayerLoopFlags().presentAtFrameEnd = false;
    Frame();
    std::vector<std::string> first = TakeEvents();
    EXPECT_TRUE(SlotEvents(first, 16).empty());
    EXPECT_EQ(SlotEvents(first, 85), std::vector<std::string>{"EndFrame"});
    EXPECT_TRUE(IsFramePendingPresent()); // set by slot 81
    const std::vector<std::string> render = SlotEvents(first, 81);
    // The last entry is PlayerRenderFrame going back to display 0 after its loop, not another
    // display pass. "sRGB on" is the device's initial setting being restored.
    const std::vector<std::string> expected = {"off-screen cameras", "BeginFrame", "screen display 0",
                                               "SetActiveDisplay 0", "camera 0", "canvas 0",
                                               "sRGB off", "gui 0", "sRGB on", "screen display 0"};
    EXPECT_EQ(render, expected);

    Frame();
    std::vector<std::string> second = TakeEvents();
    EXPECT_EQ(SlotEvents(second, 16), std::vector<std::string>{"PresentFrame"});
    EXPECT_EQ(SlotEvents(second, 85), std::vector<std::string>{"EndFrame"});
}

// The present in slot 85 clears the pending flag, so slot 16 finds nothing to show in the
// following frame. Three frames show that the pattern holds beyond the first.
TEST_F(FrameRenderingTest, ThreadedDevicePresentsAtTheEndOfTheSameFrame)
{
    device.threaded = true;
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame();
        std::vector<std::string> events = TakeEvents();
        EXPECT_TRUE(SlotEvents(events, 16).empty()) << frame;
        EXPECT_EQ(SlotEvents(events, 85), (std::vector<std::string>{"EndFrame", "PresentFrame"})) << frame;
        EXPECT_FALSE(IsFramePendingPresent());
    }
}

// In the first frame slot 85 leaves the frame pending, then slot 88 drops it and asks for a
// present at frame end. In the second, slot 16 has nothing to present, slot 85 presents although
// the device is not threaded, and the request is used up.
TEST_F(FrameRenderingTest, ScreenChangeDropsThePendingFrameAndPresentsTheNextAtItsEnd)
{
    GetPlayerLoopFlags().presentAtFrameEnd = false;
    Screen::changed = true;
    Frame();
    Screen::changed = false;
    EXPECT_FALSE(IsFramePendingPresent());
    EXPECT_TRUE(GetPresentAtFrameEnd());
    TakeEvents();

    Frame();
    std::vector<std::string> events = TakeEvents();
    EXPECT_TRUE(SlotEvents(events, 16).empty());
    EXPECT_EQ(SlotEvents(events, 85), (std::vector<std::string>{"EndFrame", "PresentFrame"}));
    EXPECT_FALSE(GetPresentAtFrameEnd());
}

TEST_F(FrameRenderingTest, LostDeviceSkipsTheFrameAndTriesAgainNextFrame)
{
    LogCapture log;
    // One invalid answer and a refused reset: the failed HandleInvalidState ends the check without
    // a second validity query, so the count is back at 0 for the next frame.
    device.invalidFrames = 1;
    device.recoverable = false;
    GetPlayerLoopFlags().framePendingPresent = false;
    GetPlayerLoopHooks()[81]();
    std::vector<std::string> events = TakeEvents();
    // The single event also shows that the off-screen cameras are skipped, since the device check
    // comes before them.
    EXPECT_EQ(events, std::vector<std::string>{"HandleInvalidState"});
    EXPECT_FALSE(IsFramePendingPresent());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Skipped rendering frame because GfxDevice is in invalid state (device lost)");
    EXPECT_EQ(log.Entries()[0].type, LogType_Log);

    // Next frame the device is valid again.
    GetPlayerLoopHooks()[81]();
    EXPECT_TRUE(Has(TakeEvents(), "camera 0"));
    EXPECT_TRUE(IsFramePendingPresent());

    // A device that can be reset renders in the same frame.
    device.invalidFrames = 1;
    device.recoverable = true;
    GetPlayerLoopHooks()[81]();
    events = TakeEvents();
    EXPECT_EQ(events.front(), "HandleInvalidState");
    EXPECT_TRUE(Has(events, "camera 0"));

    // A device that says it handled the state but stays invalid skips the frame too.
    log.Clear();
    // The first query uses up one invalid answer and the query after the reset the other, so the
    // successful HandleInvalidState alone does not let the frame through.
    device.invalidFrames = 2;
    GetPlayerLoopHooks()[81]();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"HandleInvalidState"});
    EXPECT_EQ(log.CountContaining("Skipped rendering frame"), 1u);
}

TEST_F(FrameRenderingTest, SecondDisplayRendersAfterTheFirstDisplaysOverlaysAndTheCursorStaysOnDisplayZero)
{
    Screen::displays = 2;
    int cursorDraws = 0;
    // The hook lambda cannot capture, so it reaches the local counter through a static pointer,
    // which is set anew on each run of the test.
    static int* s_Cursor = nullptr;
    s_Cursor = &cursorDraws;
    SoftwareCursorHooks saved = GetSoftwareCursorHooks();
    static int s_Texture = 0;
    GetSoftwareCursorHooks().getSoftwareCursorTexture = [] {
        Note("cursor");
        ++*s_Cursor;
        // The address just has to be non-null; the draw hook set below never reads the texture.
        return reinterpret_cast<Texture*>(&s_Texture);
    };
    GetSoftwareCursorHooks().getShowCursor = [] { return false; };
    GetSoftwareCursorHooks().drawGUITextureSimple = [](const Rectf&, Texture&, const ColorRGBA32&) {};
    PlayerRenderFrame(false);
    // TearDown does not cover the cursor hooks, so they are put back as soon as the one render is
    // done.
    GetSoftwareCursorHooks() = saved;
    // Display 0 finishes its overlays before display 1 is selected. "cursor" stands between "gui
    // 0" and the sRGB restore, and has no counterpart after "gui 1".
    const std::vector<std::string> expected = {
        "off-screen cameras", "BeginFrame", "screen display 0", "SetActiveDisplay 0",
        "camera 0", "canvas 0", "sRGB off", "gui 0", "cursor", "sRGB on",
        "screen display 1", "SetActiveDisplay 1", "camera 1", "canvas 1",
        "sRGB off", "gui 1", "sRGB on", "screen display 0"};
    EXPECT_EQ(TakeEvents(), expected);
    EXPECT_EQ(cursorDraws, 1);
}

// Starting with sRGB writes off is what tests the restore: an overlay pass that turned them on at
// its end, instead of putting the old value back, would leave the field true.
TEST_F(FrameRenderingTest, StereoOverlaysRunOncePerEyeAndEndOnEyeZero)
{
    Screen::stereo = true;
    device.srgb = false;
    PlayerRenderFrame(false);
    const std::vector<std::string> events = TakeEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "gui 0"), 2);
    EXPECT_EQ(device.GetStereoEyeIndex(), 0);
    EXPECT_FALSE(device.srgb); // restored to what it was
}

TEST_F(FrameRenderingTest, ReadPixelsWarnsAboutTheBackBufferOnlyOutsideTheLoopsFrame)
{
    // The test device's own BeginFrame keeps no flag: what it reports is what the frame code set.
    constexpr const char* kOutsideFrame =
        "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.";
    // Static for the same reason as the screen state: the canvas callback is a plain function
    // pointer and cannot capture locals.
    static Texture2D* s_Target;
    static bool s_InsideWhileRendering;
    s_Target = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
    ASSERT_TRUE(s_Target->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    s_InsideWhileRendering = false;
    // Replaces the fixture's noting callback. The canvas step runs within slot 81 after the frame
    // was opened, so both the flag and ReadPixels are tried while the frame is in progress.
    GetPlayerLoopExtensionCallbacks().canvasRenderPerDisplay = [](int) {
        s_InsideWhileRendering = GetCurrentGfxDevice()->IsInsideFrame();
        s_Target->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false);
    };
    {
        // This capture ends with its block, so the warning expected from the second read cannot be
        // mixed up with messages from the frame.
        LogCapture log;
        Frame();
        EXPECT_TRUE(s_InsideWhileRendering);
        EXPECT_FALSE(log.Contains(kOutsideFrame));
    }
    EXPECT_FALSE(device.IsInsideFrame()) << "slot 85 ended the frame";
    LogCapture log;
    s_Target->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false);
    EXPECT_TRUE(log.Contains(kOutsideFrame));
    // The test created the texture itself, and neither the fixture nor TearDown knows of it.
    DeleteObjectImmediate(s_Target);
}

// Two threaded frames skip the present in slot 85 and an unthreaded one skips it in slot 16 as
// well. The pending flag survives all three, so once the window is visible the fourth frame
// presents in slot 16; the device has to be unthreaded by then, because a threaded one passes that
// slot by.
TEST_F(FrameRenderingTest, HiddenWindowIsNeverPresentedToAndTheFrameStaysPending)
{
    Screen::visible = false;
    device.threaded = true;
    Frame();
    Frame();
    device.threaded = false;
    Frame();
    EXPECT_FALSE(Has(TakeEvents(), "PresentFrame"));
    EXPECT_TRUE(IsFramePendingPresent());
    Screen::visible = true;
    Frame();
    EXPECT_EQ(SlotEvents(TakeEvents(), 16), std::vector<std::string>{"PresentFrame"});
}

TEST_F(FrameRenderingTest, BatchModeSlotsDoNothing)
{
    SetBatchMode(true);
    // With a visible window and an unthreaded device, this flag would make slot 16 present; the
    // batch-mode check alone holds it back. Slot 88 is left out of the loop below because
    // ScreenManagerUpdate has no such check.
    GetPlayerLoopFlags().framePendingPresent = true;
    Frame();
    std::vector<std::string> events = TakeEvents();
    for (int slot : {13, 16, 81, 85})
        EXPECT_TRUE(SlotEvents(events, slot).empty()) << slot;
    EXPECT_TRUE(Screen::inside.empty());
}

TEST_F(FrameRenderingTest, CursorInsideTheWindowOrTheFullScreenGameView)
{
    struct Case
    {
        bool fullScreen;
        bool overOurWindow;
        int x, y;
        bool inside;
    };
    // The cases sit on the edges. Windowed, 999,699 is the last point inside 1000 by 700 and x
    // 1000 the first outside. In full screen the view starts at 100,50 and ends before 900,650, so
    // 899,649 is inside while x 99 and x 900 are not.
    const Case cases[] = {
        {false, true, 0, 0, true},       {false, true, 999, 699, true}, {false, true, 1000, 10, false},
        {false, true, -1, 10, false},    {false, false, 10, 10, false}, // another window lies on top
        {true, true, 100, 50, true},     {true, true, 899, 649, true},  {true, true, 99, 60, false},
        {true, true, 900, 60, false},    {true, false, 200, 200, false},
    };
    for (const Case& c : cases)
    {
        Screen::fullScreen = c.fullScreen;
        Screen::cursorOverOurWindow = c.overOurWindow;
        Screen::cursorX = c.x;
        Screen::cursorY = c.y;
        Screen::inside.clear();
        GetPlayerLoopHooks()[13]();
        // The result is reported once per run of the slot, also when it is false; the assertion
        // guards the index on the next line.
        ASSERT_EQ(Screen::inside.size(), 1u);
        EXPECT_EQ(Screen::inside[0], c.inside) << c.fullScreen << " " << c.x << "," << c.y;
    }
}

// One real frame through the player loop on the OpenGL device over EGL on Mesa's llvmpipe: the
// canvas pass clears the master context's back buffer, the next frame's start presents it, and
// the pixels read back before and after the present hold the clear colour.
TEST_F(FrameRenderingTest, ARealFrameIsPresentedToTheGLBackBuffer)
{
    // Mesa reads this variable when the context is set up, so it has to be in the environment
    // before the device is created.
    ASSERT_EQ(setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1), 0);
    static const char* arguments[] = {"player"};
    SetupCommandLine(1, arguments);
    ParseGfxDeviceOptions();
    ResetGLContextTablesForTests();
    ResetGfxDeviceFactories();
    InstallGfxDeviceGLES();
    // Keeps what device creation prints out of the test output. The capture is closed before the
    // assertion, so a failed creation does not leave it open.
    testing::internal::CaptureStdout();
    GfxDevice* gl = CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(gl, nullptr);
    SetCurrentGfxDeviceForThread(gl);
    GetPlayerLoopExtensionCallbacks().canvasRenderPerDisplay = [](int) {
        GetCurrentGfxDevice()->Clear(1 | 2 | 4, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    };
    GetPlayerLoopFlags().framePendingPresent = false;
    GetPlayerLoopFlags().presentAtFrameEnd = false;

    auto readPixel = [] {
        unsigned char rgba[4] = {};
        reinterpret_cast<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(
            GetApiGLES()->glReadPixels)(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return std::vector<int>{rgba[0], rgba[1], rgba[2], rgba[3]};
    };
    auto expectClear = [](const std::vector<int>& p, const char* when) {
        // The clear colour times 255 gives 63.75, 127.5 and 191.25. The middle value may round to
        // 127 or 128, hence the tolerance of 1; full alpha is exactly 255.
        EXPECT_NEAR(p[0], 64, 1) << when;
        EXPECT_NEAR(p[1], 128, 1) << when;
        EXPECT_NEAR(p[2], 191, 1) << when;
        EXPECT_EQ(p[3], 255) << when;
    };

    // The recording device is no longer current, so the frame goes to the GL device. Its pending
    // flag shows that slot 85 did not present, which lets the first read see the back buffer
    // before the swap.
    Frame();
    EXPECT_TRUE(IsFramePendingPresent());
    const uint32_t poolFrame = GetBufferManagerGLES().GetFrame();
    expectClear(readPixel(), "before present");
    // Slot 16 is run alone: a whole frame would clear the buffer again, and the second read would
    // no longer tell what the present left behind.
    GetPlayerLoopHooks()[16]();
    // The swap advanced the device's buffer pool: the present reached the surface.
    EXPECT_EQ(GetBufferManagerGLES().GetFrame(), poolFrame + 1);
    expectClear(readPixel(), "after present");
    EXPECT_TRUE(CheckGLError("player frame", "", 0));

    // The fixture's device becomes current again before the GL device is deleted, so that the
    // current-device pointer never refers to freed memory.
    SetCurrentGfxDeviceForThread(&device);
    NIMBO_DELETE(gl, kMemGfxDevice);
    // These tables are global and TearDown does not touch them, so they are cleared by hand for
    // the tests that follow.
    GetGLContextServices().advanceBufferFrame = nullptr;
    ResetGfxDeviceFactories();
}
