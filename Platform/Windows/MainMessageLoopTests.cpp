// The main window's procedure, the main loop and the frame step, driven with records on the
// host's own queue and windows (SDL's dummy video driver).
#include "Platform/Windows/MainMessageLoopTestSupport.h"

#include "Platform/Host/HostWindowClasses.h"
#include "Runtime/Core/Utilities/ShellExecute.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/FrameRendering.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Player/SplashScreenTestSupport.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
// Counts whole-string matches, so the argument in a traced call matters: "OnApplicationPause
// false" and "OnApplicationPause true" are counted apart.
int CountOf(const std::vector<std::string>& calls, const std::string& name)
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

// Removes records until it meets WM_QUIT. Records ahead of it are dropped without being
// dispatched, and code stays untouched when no quit is queued, so callers start it at -1 to tell a
// real 0 from no answer.
bool TakeQuit(int& code)
{
    MSG message;
    while (host::PeekMessage(&message, PM_REMOVE))
        if (message.message == WM_QUIT)
        {
            code = static_cast<int>(message.wParam);
            return true;
        }
    return false;
}

using MainWindowProcedure = WindowFixture;

TEST_F(MainWindowProcedure, SimpleAnswers)
{
    HWND window = MakeMainWindow();
    // A nonzero answer tells the sender that the background has been dealt with, so nothing is
    // painted over the rendered frame.
    EXPECT_EQ(MainWindowProc(window, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(MainWindowProc(window, WM_WINDOWPOSCHANGING, 0, 0), 0);
    // The system keeps the low four bits of wParam for itself in WM_SYSCOMMAND, so the command has
    // to be recognised with 0x5 mixed in.
    EXPECT_EQ(MainWindowProc(window, WM_SYSCOMMAND, SC_KEYMENU | 0x5, 0), 0);
    // The host asks at creation; the answer is the window's minimum size.
    const POINT minimum = host::GetWindowMinimumSize(window);
    EXPECT_EQ(minimum.x, 128);
    EXPECT_EQ(minimum.y, 128);
}

TEST_F(MainWindowProcedure, ScreenSaverAndMonitorPowerFollowTheSleepTimeout)
{
    HWND window = MakeMainWindow();
    struct Case
    {
        bool screenManager;
        int sleepTimeout;
        bool defaultProcessing;
    };
    // Default processing, which lets the screen saver or monitor power-off go ahead, is expected
    // only with a screen manager whose timeout is -2. With no manager installed the command is
    // swallowed even though the timeout written is -2.
    for (const Case& c : {Case{true, -1, false}, Case{false, -2, false}, Case{true, -2, true}})
    {
        for (UINT command : {UINT(SC_SCREENSAVE), UINT(SC_MONITORPOWER)})
        {
            m_Screen->sleepTimeout = c.sleepTimeout;
            ScreenManager* installed = c.screenManager ? m_Screen : nullptr;
            ScreenManager* previous = SetScreenManagerForTests(installed);
            // The host's counter runs on across calls, so the check uses the difference around
            // this one call.
            const uint64_t before = host::GetDefaultProcessingCount();
            EXPECT_EQ(MainWindowProc(window, WM_SYSCOMMAND, command, 0), 0);
            EXPECT_EQ(host::GetDefaultProcessingCount() - before, c.defaultProcessing ? 1u : 0u)
                << command << " " << c.sleepTimeout << " " << c.screenManager;
            SetScreenManagerForTests(previous == nullptr ? m_Screen : previous);
        }
    }
}

TEST_F(MainWindowProcedure, AltEnterTogglesFullscreenOnceAndOnlyWhenAllowed)
{
    HWND window = MakeMainWindow();
    struct Case
    {
        LPARAM lParam;
        bool allowed;
        int switches;
    };
    // In lParam, bit 29 says Alt is down and bit 30 says the key was already down. 0x20000001 is
    // therefore a fresh Alt+Enter, while 0x60000001 is its auto-repeat, which must not toggle
    // again while the keys are held.
    for (const Case& c : {Case{0x20000001, true, 1}, Case{0x60000001, true, 0}, Case{0x20000001, false, 0}})
    {
        m_Settings.settings.allowFullscreenSwitch = c.allowed;
        // The list of switches grows over the test, so each case starts with an empty one.
        m_Screen->switches.clear();
        MainWindowProc(window, WM_SYSKEYDOWN, VK_RETURN, c.lParam);
        ASSERT_EQ(static_cast<int>(m_Screen->switches.size()), c.switches) << std::hex << c.lParam;
        if (c.switches == 1)
        {
            EXPECT_TRUE(m_Screen->switches[0]); // the negation of windowed
    }
    m_Settings.settings.allowFullscreenSwitch = true;
        }
    EXPECT_EQ(MainWindowProc(window, WM_SYSKEYDOWN, VK_RETURN, 0x20000001), 0);
}

TEST_F(MainWindowProcedure, CloseRefusedKeepsTheWindowAndAcceptedDestroysItAndQuits)
{
    HWND window = MakeMainWindow();
    // From here the quit sequence is refused, until CancelQuit(false) lifts the refusal below.
    CancelQuit();
    EXPECT_EQ(MainWindowProc(window, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(host::IsWindow(window));
    EXPECT_TRUE(GetPlayerState().running);
    EXPECT_FALSE(GetPlayerState().quitAccepted);
    // The game objects were asked exactly once, and nothing else was traced: a refusal touches
    // neither the window nor the input.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnApplicationQuit"}));
    EXPECT_EQ(GetPlayerPauseState(), 0); // the refused quit puts the pause state back
    CancelQuit(false);

    // An accepted quit destroys the global managers, so it runs in a child process and the fixture
    // in this process keeps its own.
    InChildProcess([&] {
        EXPECT_EQ(MainWindowProc(window, WM_CLOSE, 0, 0), 0);
        EXPECT_FALSE(host::IsWindow(window));
        EXPECT_TRUE(GetPlayerState().quitAccepted);
        EXPECT_FALSE(GetPlayerState().running);
        int code = -1;
        EXPECT_TRUE(TakeQuit(code));
        EXPECT_EQ(code, 0);
        // The teardown goes past the window itself: its class is unregistered too, and the stored
        // main window handle is cleared.
        EXPECT_EQ(host::FindWindowClass("NimboWndClass"), nullptr);
        EXPECT_EQ(GetPlayerMainState().mainWindow, nullptr);
        EXPECT_FALSE(Contains(Calls(), "PlayerShutdown")); // the null device has no context to lose
        // The accepted quit cleaned the engine up: the managers but the player settings are gone.
        EXPECT_EQ(GetInputManager(), nullptr);
        EXPECT_EQ(GetScreenManager(), nullptr);
    });
}

// Names its destruction among the stand-in calls, so its order against the window shows.
class DestructionRecordingDevice : public TypedTestDevice
{
public:
    using TypedTestDevice::TypedTestDevice;
    ~DestructionRecordingDevice() override { host::TraceCall("~GfxDevice"); }
};

TEST_F(MainWindowProcedure, WithAnOpenGLDeviceTheDeviceGoesBeforeTheWindow)
{
    // Each renderer gets its own child process, since one close shuts the player down and deletes
    // the device.
    for (GfxDeviceRenderer type : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
    {
        InChildProcess([&] {
            // The shutdown deletes the main device, as device creation allocated it.
            SetMainGfxDevice(NIMBO_NEW(DestructionRecordingDevice, kMemGfxDevice, type));
            HWND window = MakeMainWindow();
            MainWindowProc(window, WM_CLOSE, 0, 0);
            const std::vector<std::string> calls = Calls();
            // The trace keeps calls in order, so a smaller iterator means an earlier call. An
            // OpenGL context is tied to its window's device context, which is why the device has
            // to be destroyed while the window still exists.
            const auto shutdown = std::find(calls.begin(), calls.end(), "~GfxDevice");
            const auto destroy = std::find(calls.begin(), calls.end(), "DestroyWindow");
            EXPECT_NE(shutdown, calls.end()) << type;
            EXPECT_LT(shutdown, destroy) << type;
            EXPECT_TRUE(GetPlayerState().shutDown);
            EXPECT_FALSE(HasMainGfxDevice());
        });
    }
}

TEST_F(MainWindowProcedure, LosingFocusInFullscreenPausesMinimizesAndRegainingItResumes)
{
    HWND window = MakeMainWindow();
    m_Screen->fullscreen = true;
    // Starts from a locked cursor, so that the 0 expected below can only come from the focus loss.
    m_Screen->lockMode = 1;
    MainWindowProc(window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(m_Screen->lockMode, 0);
    EXPECT_FALSE(m_Screen->GetAllowCursorLock());
    // Pausing sends nothing yet; the focus loss is heard once the window is minimized.
    EXPECT_EQ(GetPlayerPauseState(), 1);
    // ShowWindow 6 is SW_MINIMIZE. The exact list also fixes the order: minimize, then tell the
    // scripts, then release the input.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ShowWindow 6", "OnApplicationFocus false", "DeactivateInput"}));
    EXPECT_FALSE(GetPlayerState().active);

    host::GetStandInCalls().calls.clear();
    // The pause state goes from 0, running, through 1, requested, to 2, paused. PlayerLoopStep
    // makes the last move, and no step runs in this test, so it is set by hand.
    SetPlayerPauseState(2); // the next frame step completed the pause
    MainWindowProc(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetPlayerPauseState(), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnApplicationPause false", "SetWindowPos 3", "ActivateInput",
                                                 "OnApplicationFocus true"}));
    EXPECT_EQ(m_Screen->restores, 1);
    EXPECT_TRUE(m_Screen->GetAllowCursorLock());
    EXPECT_TRUE(GetPlayerState().active);

    host::GetStandInCalls().calls.clear();
    // The pause state is already 0, so a repeated activation must not tell the scripts a second
    // time that they resumed.
    MainWindowProc(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(CountOf(Calls(), "OnApplicationPause false"), 0);
}

TEST_F(MainWindowProcedure, FocusLossKeepsTheWindowWhenVisibleOrRunningInBackground)
{
    HWND window = MakeMainWindow();
    m_Screen->fullscreen = true;
    // This setting only spares the window from being minimized; the player still asks for a pause.
    m_Settings.settings.visibleInBackground = true;
    MainWindowProc(window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(Contains(Calls(), "ShowWindow 6"));
    EXPECT_EQ(GetPlayerPauseState(), 1);

    // Takes back the first focus loss by hand, so that the second one starts from a running,
    // active player.
    SetPlayerPauseState(0);
    GetPlayerState().active = true;
    host::GetStandInCalls().calls.clear();
    // Running in the background drops the pause as well, but scripts still hear that the focus
    // went.
    m_Settings.settings.runInBackground = true;
    MainWindowProc(window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(GetPlayerPauseState(), 0);
    EXPECT_TRUE(Contains(Calls(), "OnApplicationFocus false"));
    // Restored while minimized: no focus message until the window is shown again.
    host::GetStandInCalls().calls.clear();
    // The high word of wParam is nonzero while the window is minimized, so 0x10001 means activated
    // but still minimized. The player counts as active at once; only the message to the scripts is
    // held back.
    MainWindowProc(window, WM_ACTIVATE, WA_ACTIVE | (1u << 16), 0);
    EXPECT_FALSE(Contains(Calls(), "OnApplicationFocus true"));
    EXPECT_TRUE(GetPlayerState().active);
}

TEST_F(MainWindowProcedure, SizeMessagesTrackMinimizingAndResizeTheScreen)
{
    // A device whose swap chain follows the window, so a resize stores the size without a switch.
    TypedTestDevice device(kGfxRendererD3D11);
    SetMainGfxDevice(&device);
    HWND window = MakeMainWindow();
    // Size messages count only for the window the screen manager holds, which the second window at
    // the end relies on.
    m_Screen->SetWindow(window);
    MainWindowProc(window, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_TRUE(GetPlayerState().minimized);
    // The low word is the width and the high word the height, so this is 800 by 0. A restored size
    // also ends the minimized state.
    MainWindowProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 0));
    EXPECT_FALSE(GetPlayerState().minimized);
    EXPECT_EQ(m_Screen->GetWidth(), 800);
    EXPECT_EQ(m_Screen->GetHeight(), 1); // raised to at least 1
    // Another window's size is not the screen's.
    MainWindowProc(MakeMainWindow(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
    EXPECT_EQ(m_Screen->GetWidth(), 800);
    // The device lives on this stack frame, so the global pointer to it has to be cleared before
    // the function returns.
    SetMainGfxDevice(nullptr);
}

TEST_F(MainWindowProcedure, DisplayChangeIsIgnoredForExclusiveModesAndChildWindows)
{
    HWND window = MakeMainWindow();
    m_Screen->SetWindow(window);
    // WM_DISPLAYCHANGE carries the color depth in wParam and the new width and height in the low
    // and high words of lParam.
    MainWindowProc(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
    EXPECT_FALSE(m_Screen->HasPendingRequest()); // the null device has no borderless mode

    TypedTestDevice device(kGfxRendererD3D11);
    SetMainGfxDevice(&device);
    // The same message is sent under both values of the setting. With 0 no request appears; with 1
    // the new primary display size is stored, the desktop mode is read again and a request is left
    // pending.
    m_Settings.settings.d3d11FullscreenMode = 0;
    MainWindowProc(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
    EXPECT_FALSE(m_Screen->HasPendingRequest());
    m_Settings.settings.d3d11FullscreenMode = 1;
    MainWindowProc(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
    EXPECT_TRUE(Contains(Calls(), "SetPrimaryDisplaySize 1920x1080"));
    EXPECT_TRUE(Contains(Calls(), "ReadDesktopMode"));
    EXPECT_TRUE(m_Screen->HasPendingRequest());
    SetMainGfxDevice(nullptr);
}

using MainLoop = WindowFixture;

TEST_F(MainLoop, WhileActiveEveryEmptyPassRunsAFrame)
{
    // A timer ends the loop; until it fires, every pass finds the queue empty.
    host::SetTimer(77, 30, [](HWND, UINT, uintptr_t, uint32_t) { host::PostQuitMessage(5); });
    // The loop returns the code carried by WM_QUIT, here the 5 posted by the timer.
    EXPECT_EQ(MainMessageLoop(), 5);
    // A timer keeps firing until it is killed, and another quit would end the loop of a later test
    // early.
    host::KillTimer(77);
    // More than one update before the timer fired shows that frames need no record to start them.
    // The equal counts below show that each frame did both updates.
    EXPECT_GT(CountOf(Calls(), "UpdateInput"), 1);
    EXPECT_EQ(CountOf(Calls(), "UpdateInput"), CountOf(Calls(), "UpdateTouchFrame"));
}

TEST_F(MainLoop, InactiveAndPausedItBlocksUntilARecordArrives)
{
    // Turns a posted WM_USER into a quit, so the other thread can end the loop with an ordinary
    // record.
    HWND window = MakeWindowWithProcedure([](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER)
            host::PostQuitMessage(0);
        return 0;
    });
    // Both conditions are set up, since an active player would run a pass whenever the queue is
    // empty.
    GetPlayerState().active = false;
    SetPlayerPauseState(2);
    // A lambda without captures can reach the counter only if it is static. Statics outlive the
    // test body, hence the separate reset, which matters when the test is repeated in one process.
    static int s_PausedPasses;
    s_PausedPasses = 0;
    auto paused = [] { ++s_PausedPasses; };
    GetEngineEventCallbacks().playerLoopStep.Register(paused);
    std::thread poster([window] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        host::PostMessage(window, WM_USER, 0, 0);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MainMessageLoop(), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    // A std::thread that is still joinable when destroyed terminates the process, so the join
    // comes before the checks.
    poster.join();
    GetEngineEventCallbacks().playerLoopStep.Unregister(paused);
    // The poster sleeps 60 ms but starts slightly before the clock is read, so the bound leaves 10
    // ms of slack.
    EXPECT_GE(waited, std::chrono::milliseconds(50));
    EXPECT_EQ(CountOf(Calls(), "UpdateInput"), 0);
    EXPECT_EQ(s_PausedPasses, 1); // the pass after WM_QUIT, paused: only the while-paused callbacks
}

TEST_F(MainLoop, TitleBarClickKeepsFramesRunningThroughOneTimerUntilTheQueueEmpties)
{
    HWND window = MakeMainWindow();
    // The 2 is HTCAPTION, a press on the title bar. On Windows such a press starts a modal loop
    // that keeps the main loop from running, so a timer has to drive the frames.
    MainWindowProc(window, WM_NCLBUTTONDOWN, 2, 0);
    const uintptr_t timer = GetModalLoopTimer();
    ASSERT_NE(timer, 0u);
    // A second press while the timer exists must reuse it, or two timers would step the frames.
    MainWindowProc(window, WM_NCLBUTTONDOWN, 2, 0);
    EXPECT_EQ(GetModalLoopTimer(), timer);

    // Gives the timer time to expire, so that the single peek below finds its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    MSG message;
    ASSERT_TRUE(host::PeekMessage(&message, PM_REMOVE));
    EXPECT_EQ(message.message, WM_TIMER);
    // The frame comes from dispatching the timer's record alone, as a modal loop would do;
    // MainMessageLoop has not run yet.
    host::DispatchMessage(&message);
    EXPECT_EQ(CountOf(Calls(), "UpdateInput"), 1);

    // Fires inside MainMessageLoop. By 40 ms the loop has met an empty queue and dropped the modal
    // timer, so the callback already sees 0.
    host::SetTimer(78, 40, [](HWND, UINT, uintptr_t, uint32_t) {
        EXPECT_EQ(GetModalLoopTimer(), 0u);
        host::PostQuitMessage(0);
    });
    MainMessageLoop();
    host::KillTimer(78);
    EXPECT_EQ(GetModalLoopTimer(), 0u);
    EXPECT_FALSE(host::KillTimer(timer)); // the loop killed it
}

using FrameStep = WindowFixture;

TEST_F(FrameStep, TheInputManagersQuitRequestEndsTheLoopUnlessRefused)
{
    // A script asked to quit; the quit sequence asks every game object, which refuses.
    m_Input->SetShouldQuit(true);
    CancelQuit();
    PlayerLoopStep();
    EXPECT_TRUE(GetPlayerState().running);
    EXPECT_FALSE(GetPlayerState().quitAccepted);
    // The quit is asked before the frame's updates, and a refusal lets the same step carry on with
    // its frame.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnApplicationQuit", "UpdateInput", "UpdateTouchFrame"}));
    // The request is used up even when refused; otherwise every later step would ask the scripts
    // again.
    EXPECT_FALSE(m_Input->GetShouldQuit());

    CancelQuit(false);
    m_Input->SetShouldQuit(true);
    host::GetStandInCalls().calls.clear();
    InChildProcess([&] {
        PlayerLoopStep();
        EXPECT_TRUE(GetPlayerState().quitAccepted);
        // Once the quit is accepted the step stops there, before any update could reach the
        // destroyed managers.
        EXPECT_EQ(CountOf(Calls(), "UpdateInput"), 0);
        int code = -1;
        EXPECT_TRUE(TakeQuit(code));
        EXPECT_EQ(code, 0);
        PlayerLoopStep(); // after the quit nothing runs
        EXPECT_EQ(CountOf(Calls(), "OnApplicationQuit"), 1);
        EXPECT_EQ(GetInputManager(), nullptr); // cleaned up with the engine
    });
}

TEST_F(FrameStep, PausedStepsRunOnlyTheWhilePausedCallbacksAndAPauseRequestCompletes)
{
    static int s_Paused;
    s_Paused = 0;
    auto paused = [] { ++s_Paused; };
    GetEngineEventCallbacks().playerLoopStep.Register(paused);
    SetPlayerPauseState(2);
    PlayerLoopStep();
    EXPECT_EQ(s_Paused, 1);
    EXPECT_EQ(CountOf(Calls(), "UpdateInput"), 0);

    // A request does not stop the frame that finds it: the step sends the pause message, still
    // runs its updates, and leaves the state at 2 for the next step.
    SetPlayerPauseState(1);
    PlayerLoopStep();
    GetEngineEventCallbacks().playerLoopStep.Unregister(paused);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnApplicationPause true", "UpdateInput", "UpdateTouchFrame"}));
    EXPECT_EQ(GetPlayerPauseState(), 2);
    EXPECT_TRUE(GetPlayerLoopFlags().worldPlaying);
}

TEST_F(FrameStep, EveryStepRendersItsFrameWhateverTheLastFrameDecided)
{
    // Something during the last frame cleared the rendering flag; the step sets it again before
    // the loop, so the rendering hooks of this frame see it set.
    static std::vector<bool> s_Seen;
    s_Seen.clear();
    // The hook table is global, so a full copy is kept and put back after the two steps.
    const PlayerLoopHookTable saved = GetPlayerLoopHooks();
    // Records the flag and then clears it, so the second step starts with it off. If the step did
    // not set it again, the result would be true, false instead of true, true.
    GetPlayerLoopHooks()[81] = [] {
        s_Seen.push_back(GetRenderThisFrame());
        SetRenderThisFrame(false);
    };
    PlayerLoopStep();
    PlayerLoopStep();
    GetPlayerLoopHooks() = saved;
    EXPECT_EQ(s_Seen, (std::vector<bool>{true, true}));
    // The hook cleared the flag in the second step too, so it is set again for whatever runs next.
    SetRenderThisFrame(true);
}

TEST_F(FrameStep, TheSplashPhaseReleasesTheFirstSceneOnceThenEnds)
{
    static int s_Released;
    s_Released = 0;
    // Takes the place of the first scene's loading operation. It remembers whether activation was
    // allowed, and its destructor counts releases, which can still be read after the object is
    // gone.
    struct HeldScene : PreloadManagerOperation
    {
        void Perform() override {}
        void SetAllowSceneActivation(bool allow) override { allowed = allow; }
        ~HeldScene() override { ++s_Released; }
        bool allowed = false;
    };
    // The engine logo alone for two seconds, then the half-second fade.
    SplashTestScene splash;
    SplashRecordingDevice device;
    SetCurrentGfxDeviceForThread(&device);
    // Gives the splash a fixed 320 by 240 screen, so drawing needs no window.
    GetFrameRenderingHooks().getScreenWidth = [] { return 320; };
    GetFrameRenderingHooks().getScreenHeight = [] { return 240; };
    // Not deleted by the test: the step at 2.0 destroys it, so scene must not be read after that
    // step.
    HeldScene* scene = new HeldScene();
    GetPlayerMainState().pendingFirstScene = scene;
    GetPlayerState().splashActive = true;
    BeginSplashScreen();
    // Searching backwards from position 0 is a prefix test, so only the messages to scripts are
    // kept, in their order.
    const auto messages = [] {
        std::vector<std::string> found;
        for (const std::string& call : Calls())
            if (call.rfind("OnApplication", 0) == 0)
                found.push_back(call);
        return found;
    };

    SplashTestScene::SetTime(1.0);
    PlayerLoopStep();
    EXPECT_FALSE(scene->allowed);
    EXPECT_EQ(CountOf(Calls(), "UpdateInput"), 0) << "no player loop during the splash";
    EXPECT_EQ(device.CountOf("Clear"), 1u);
    EXPECT_EQ(device.CountOf("PresentFrame"), 1u);
    EXPECT_EQ(device.quads.size(), 2u); // background and logo

    // The logo's time is up: the scene comes in and the fade starts after it.
    SplashTestScene::SetTime(2.0);
    host::GetStandInCalls().calls.clear();
    PlayerLoopStep();
    EXPECT_EQ(s_Released, 1);
    EXPECT_EQ(GetPlayerMainState().pendingFirstScene, nullptr);
    EXPECT_EQ(messages(), (std::vector<std::string>{"OnApplicationPause false", "OnApplicationFocus true"}));
    EXPECT_TRUE(IsSplashFadingOutOrDone());
    EXPECT_TRUE(GetPlayerState().splashActive);

    // The fade began at 2.0 and lasts half a second. At 2.3 it is still running, and at 2.6, past
    // 2.5, the splash is over.
    SplashTestScene::SetTime(2.3);
    // Drops the Clear of the earlier frames, so the 0 below speaks for the fade frame alone.
    device.ClearCalls();
    PlayerLoopStep();
    EXPECT_TRUE(GetPlayerState().splashActive);
    EXPECT_EQ(device.CountOf("Clear"), 0u) << "the fade keeps what is on screen";
    EXPECT_EQ(s_Released, 1);

    SplashTestScene::SetTime(2.6);
    PlayerLoopStep();
    EXPECT_FALSE(GetPlayerState().splashActive);
    // The hooks and the current device are global and the device is a local, so both go back to
    // their defaults before it is destroyed.
    GetFrameRenderingHooks() = FrameRenderingHooks();
    SetCurrentGfxDeviceForThread(nullptr);
}

// Stands in for the system opener. It is installed as a plain function pointer, which cannot carry
// state, so the record and the answer are static. Verb and path are joined with a bar so that one
// comparison checks both.
struct OpenedUrl
{
    static inline std::vector<std::string> paths;
    // ShellExecute reports success with values above 32, so 42 passes and the 2 used later is an
    // error.
    static inline int answer = 42;
    static int Open(const char* verb, const char* path)
    {
        paths.push_back(std::string(verb) + "|" + path);
        return answer;
    }
};

TEST(OpenURL, TheURLReachesTheOpenerAsOneArgumentAndFailuresArePrinted)
{
    OpenedUrl::paths.clear();
    SetShellExecuteForTests(&OpenedUrl::Open);
    // Holds a space, both kinds of quotes and an ampersand, which a shell would split or
    // interpret. The opener must receive them unchanged.
    const std::string url = "http://example.com/a b?q=\"x\"&r='y'";
    OpenURL(url);
    EXPECT_EQ(OpenedUrl::paths, (std::vector<std::string>{"open|" + url}));

    {
        LogCapture log;
        // Text with a leading dash never gets to the opener: the list still has its one entry from
        // before, and the refusal leaves one log entry.
        OpenURL("-x");
        EXPECT_EQ(OpenedUrl::paths.size(), 1u);
        EXPECT_EQ(log.Count(), 1u);
    }

    OpenedUrl::answer = 2;
    testing::internal::CaptureStdout();
    OpenURL("http://example.com");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OpenURL failed with error 2\n");
    // The answer is static and the opener is global, so both are put back for later tests.
    OpenedUrl::answer = 42;
    SetShellExecuteForTests(nullptr);
}
} // namespace
