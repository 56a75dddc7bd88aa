/*
 * Drives the player from window messages: MainMessageLoop dispatches what is queued and otherwise
 * takes a PlayerLoopStep, while MainWindowProc turns messages into changes of the shared
 * PlayerState and passes the rest to input, cursor, IME and default handling. The active flag and
 * the pause state decide whether the loop polls or blocks; running gates input and painting;
 * quitAccepted stops further steps. A quit can start in PlayerLoopStep, through the input manager,
 * or at the window, through WM_CLOSE or WM_DESTROY, and the loop ends once it reads the WM_QUIT
 * that follows.
 */
#include "Platform/Windows/MainMessageLoop.h"

#include "Platform/Host/CallTrace.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Windows/CursorManager.h"
#include "Platform/Windows/DisplayInfo.h"
#include "Platform/Windows/ImeWindows.h"
#include "Platform/Windows/InputWindows.h"
#include "Platform/Windows/MainWindow.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Platform/Windows/WindowApi.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/ShellExecute.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Player/ApplicationPause.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Rendering/RenderManager.h"

#include <chrono>
#include <thread>

namespace
{
constexpr int kRendererD3D12 = 18;
constexpr uintptr_t kModalLoopTimerId = 1;
constexpr UINT kModalLoopTimerMilliseconds = 10;
// Set by the first WM_NCLBUTTONDOWN, and cleared by the main loop as soon as it gets control back
// with no message to dispatch. 0 means no timer, so both setting and killing can be repeated.
uintptr_t s_ModalLoopTimer = 0;

void KillModalLoopTimer()
{
    if (s_ModalLoopTimer == 0)
        return;
    host::KillTimer(s_ModalLoopTimer);
    s_ModalLoopTimer = 0;
}

bool IsOpenGLRenderer(int type)
{
    return type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x || type == kGfxRendererOpenGLCore;
}

int MainDeviceType()
{
    // Without a device the answer is -1, so the renderer comparisons fail and GetMainGfxDevice
    // isn't called.
    return HasMainGfxDevice() ? static_cast<int>(GetMainGfxDevice().GetRenderer()) : -1;
}

// timeBeginPeriod / timeEndPeriod: the host's waits are already precise to the millisecond.
void timeBeginPeriod(UINT) {}
void timeEndPeriod(UINT) {}

void SplashStep()
{
    PlayerState& state = GetPlayerState();
    GetPreloadManager().UpdatePreloading();
    DrawSplashScreen(!IsSplashFadingOutOrDone());
    PlayerMainState& main = GetPlayerMainState();
    // Runs once per held scene, because the pointer is nulled at the end. Activation has to be
    // allowed before WaitForAll, since that wait covers this scene too; the initial pause and
    // focus messages follow once loading is through.
    if (IsSplashFadingOutOrDone() && main.pendingFirstScene != nullptr)
    {
        main.pendingFirstScene->SetAllowSceneActivation(true);
        GetPreloadManager().WaitForAll();
        main.pendingFirstScene->Release();
        main.pendingFirstScene = nullptr;
        SendInitialPauseAndFocus();
        StartSplashFadeOut();
    }
    if (IsSplashScreenFinished())
        state.splashActive = false;
}

void Repaint()
{
    PlayerState& state = GetPlayerState();
    // Only pause state 2 paints here. In the other states PlayerLoopStep goes on running frames,
    // so WM_PAINT has nothing to add.
    if (!state.running || GetPlayerPauseState() != 2)
        return;
    if (state.splashActive)
    {
        DrawSplashScreen(!IsSplashFadingOutOrDone());
        return;
    }
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    device->BeginFrame();
    if (device->IsValidState())
    {
        GetRenderManager().RenderOffscreenCameras();
        GetRenderManager().RenderCameras(0, nullptr);
        GUIManager::RepaintDisplay(0);
        DrawInputOverlay();
    }
    device->EndFrame();
    device->PresentSwapChain();
}

void OnActivate(HWND window, WPARAM wParam)
{
    PlayerState& state = GetPlayerState();
    ScreenManager* screen = GetScreenManager();
    if (LOWORD(wParam) != WA_INACTIVE)
    {
        // Only a change from inactive to active lifts the pause, so a repeated activation message
        // doesn't do it again.
        if (!state.active && screen != nullptr)
        {
            SetPlayerPause(0, true);
            screen->SetAllowCursorLock(true);
            SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
        // The high word is nonzero while the window is minimized. Input, focus and full screen
        // then wait for a later activation with the window restored, although active is already
        // set.
        if (HIWORD(wParam) == 0)
        {
            ActivateInput();
            SetApplicationFocus(true);
            if (screen != nullptr)
                screen->RestoreFullscreenOnActivate();
        }
        state.active = true;
        return;
    }
    // Pausing is skipped once a quit is accepted and when the player was already inactive. State 1
    // asks for one more frame, after which PlayerLoopStep moves on to state 2.
    if (state.active && !state.quitAccepted)
    {
        if (screen != nullptr)
            screen->SetAllowCursorLock(false);
        if (!ShouldRunInBackground())
            SetPlayerPause(1, true);
    }
    const PlayerSettings* settings = GetPlayerSettings();
    if (screen != nullptr && screen->IsFullscreen() && !(settings != nullptr && settings->visibleInBackground))
        ShowWindow(window, SW_MINIMIZE);
    SetApplicationFocus(false);
    DeactivateInput();
    state.active = false;
}

void OnDisplayChange(HWND window, LPARAM lParam)
{
    // Child windows are ignored. Of the top-level ones, only Direct3D players whose full-screen
    // mode setting is 1 go on.
    if (GetParent(window) != nullptr)
        return;
    const PlayerSettings* settings = GetPlayerSettings();
    const int type = MainDeviceType();
    const bool d3d11Borderless = (type == kGfxRendererD3D11 || type == kRendererD3D12) && settings != nullptr &&
                                 settings->d3d11FullscreenMode == 1;
    const bool d3d9Borderless = type == kGfxRendererD3D9 && settings != nullptr && settings->d3d9FullscreenMode == 1;
    if (!d3d11Borderless && !d3d9Borderless)
        return;
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return;
    if (GetScreenManagerWin().GetWindow() == window)
        SetPrimaryDisplaySize(LOWORD(lParam), HIWORD(lParam));
    ReadDesktopMode();
    // Asks for the size and mode already in use, so that they are applied again against the
    // desktop mode just read.
    screen->RequestResolution(screen->GetWidth(), screen->GetHeight(), screen->IsFullscreen(),
                              screen->GetPendingOrCurrentRefreshRate());
}
} // namespace

uintptr_t GetModalLoopTimer()
{
    return s_ModalLoopTimer;
}

void ResetMainMessageLoopForTests()
{
    KillModalLoopTimer();
}

int MainMessageLoop()
{
    host::TraceCall("MainMessageLoop");
    MSG message{};
    host::PeekMessage(&message, PM_NOREMOVE);
    timeBeginPeriod(1);
    // The peek above leaves its message in the queue but may have copied a WM_QUIT here, which
    // would end the loop before its first pass.
    message.message = WM_NULL;
    PlayerState& state = GetPlayerState();
    while (message.message != WM_QUIT)
    {
        // Example: focus is lost and the player may not run in the background. active is false but
        // the pause state is 1, so the loop still polls and one last frame runs; that step sets
        // state 2, poll turns false and GetMessage blocks.
        const bool poll = state.active || (!state.quitAccepted && ShouldRunInBackground()) ||
                          GetPlayerPauseState() == 1;
        if (poll ? host::PeekMessage(&message, PM_REMOVE) : host::GetMessage(&message))
        {
            DispatchPlayerMessage(message);
            continue;
        }
        // Only the polling path resets the message. After GetMessage it holds WM_QUIT, which must
        // survive to end the loop and supply the exit code.
        if (poll)
            message.message = WM_NULL;
        // The queue is empty (or GetMessage gave WM_QUIT): any modal move or size has ended.
        KillModalLoopTimer();
        PlayerLoopStep();
    }
    timeEndPeriod(1);
    return static_cast<int>(message.wParam);
}

void PlayerLoopStep()
{
    PlayerState& state = GetPlayerState();
    if (state.quitAccepted)
        return;
    // While a Direct3D 9 device is not valid, each pass waits 100 ms, which holds the loop to
    // about ten tries a second.
    if (MainDeviceType() == kGfxRendererD3D9 && !GetMainGfxDevice().IsValidState())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    InputManager* input = GetInputManager();
    if (input != nullptr && input->GetShouldQuit())
    {
        if (state.shutDown || state.quitAccepted)
            return;
        // Cleared before asking, so that messages arriving during QuitApplication bring no input
        // or painting. A refusal sets it again and the step goes on to its normal frame.
        state.running = false;
        if (QuitApplication(false))
        {
            state.quitAccepted = true;
            host::PostQuitMessage(0);
            return;
        }
        state.running = true;
    }

    if (state.splashActive)
    {
        SplashStep();
        return;
    }
    if (GetPlayerPauseState() == 2)
    {
        GetEngineEventCallbacks().playerLoopStep.Invoke();
        return;
    }
    // Set before the frame runs, so this is the last full frame; later steps only invoke the
    // playerLoopStep callbacks.
    if (GetPlayerPauseState() == 1)
        SetPlayerPause(2, true);
    UpdateInput();
    SetBatchMode(GetPlayerMainState().batchMode);
    GetPlayerLoopFlags().worldPlaying = true;
    SetRenderThisFrame(true);
    PlayerLoop();
    UpdateTouchFrame();
}

// Called by the timer while a modal move or size keeps control away from MainMessageLoop.
void ModalLoopTimerProc(HWND window, UINT message, uintptr_t timerId, uint32_t time)
{
    (void)window, (void)message, (void)timerId, (void)time;
    PlayerLoopStep();
}

void OnWindowResized(HWND window, int width, int height)
{
    // A client area of 0 by 0 becomes 1 by 1, so the screen manager gets no empty size.
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    if (GetScreenManager() == nullptr)
        return;
    ScreenManagerWin& screen = GetScreenManagerWin();
    // A windowed player drops a size it already has, such as the one WM_EXITSIZEMOVE reports after
    // WM_SIZE. In full screen the same size still goes through.
    if (!screen.IsFullscreen() && screen.GetWidth() == width && screen.GetHeight() == height)
        return;
    if (screen.GetWindow() != window)
        return;
    if (AreSecondaryDisplaysActivated() && MainDeviceType() == kGfxRendererD3D9)
        return;
    const bool wasResizing = IsResizingWindow();
    SetResizingWindow(true);
    screen.OnWindowResized(width, height);
    // Restores the earlier value instead of false, so a nested call doesn't end the outer resize
    // early.
    SetResizingWindow(wasResizing);
}

bool RequestQuit(bool postQuitMessage)
{
    PlayerState& state = GetPlayerState();
    // A quit already under way counts as accepted, and QuitApplication isn't run twice.
    if (state.shutDown || state.quitAccepted)
        return true;
    state.running = false;
    if (QuitApplication(false))
    {
        state.quitAccepted = true;
        if (postQuitMessage)
            host::PostQuitMessage(0);
        return true;
    }
    state.running = true;
    return false;
}

void PlayerShutdown()
{
    host::TraceCall("PlayerShutdown");
    PlayerState& state = GetPlayerState();
    if (state.shutDown)
        return;
    // The answer isn't consulted: the device goes even if the quit is refused. A refusal sets
    // running again, which is why it is cleared below.
    if (!state.quitAccepted)
        RequestQuit(false);
    DestroyMainGfxDevice();
    state.shutDown = true;
    state.running = false;
}

void OpenURL(const std::string& url)
{
    if (!url.empty() && url[0] == '-')
    {
        ErrorString("OpenURL refused a URL that begins with \"-\"");
        return;
    }
    const int result = ShellExecuteUTF8("open", url.c_str());
    // ShellExecute reports success with values above 32, so 33 passes silently and 2 is logged.
    if (result <= 32)
        PrintToConsole("OpenURL failed with error %i\n", result);
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PlayerState& state = GetPlayerState();
    if (const LRESULT identity = AnswerSingleInstanceIdentity(message, wParam, lParam))
        return identity;

    // A case that breaks still reaches the input, cursor, IME and default handling below; a case
    // that returns keeps the message from them.
    switch (message)
    {
    case WM_DESTROY:
        state.quitAccepted = true;
        state.running = false;
        host::PostQuitMessage(0);
        return host::DefWindowProc(window, message, wParam, lParam);
    case WM_SIZE:
        // Minimizing only sets the flag, so the screen keeps its last real size.
        if (wParam == SIZE_MINIMIZED)
        {
            state.minimized = true;
        }
        else
        {
            OnWindowResized(window, LOWORD(lParam), HIWORD(lParam));
            state.minimized = false;
        }
        break;
    case WM_ACTIVATE:
        OnActivate(window, wParam);
        break;
    case WM_PAINT:
        Repaint();
        // The window has to be validated even when Repaint drew nothing, or WM_PAINT would keep
        // coming.
        host::ValidateRect(window, nullptr);
        return 0;
    case WM_CLOSE:
        // Passes false because DestroyWindow sends WM_DESTROY, which posts the quit message.
        // Returning 0 in either case keeps DefWindowProc from destroying a window whose quit was
        // refused.
        if (RequestQuit(false))
        {
            if (IsOpenGLRenderer(MainDeviceType()))
                PlayerShutdown(); // the GL context must go before its window
            DestroyWindow(window);
            UnregisterPlayerWindowClass("NimboWndClass");
            if (GetPlayerMainState().mainWindow == window)
                GetPlayerMainState().mainWindow = nullptr;
        }
        return 0;
    case WM_WINDOWPOSCHANGING:
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_GETMINMAXINFO:
        if (MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam))
            info->ptMinTrackSize = POINT{128, 128};
        break;
    case WM_DISPLAYCHANGE:
        OnDisplayChange(window, lParam);
        break;
    case WM_NCLBUTTONDOWN:
        // DefWindowProc may enter a modal move or size loop on this press, so the timer must exist
        // beforehand. A press that starts no such loop costs little, as the main loop soon kills
        // the timer.
        if (s_ModalLoopTimer == 0)
            s_ModalLoopTimer = host::SetTimer(kModalLoopTimerId, kModalLoopTimerMilliseconds, &ModalLoopTimerProc);
        break;
    case WM_SYSKEYDOWN:
        // Bit 30 is set when the key was already down, so holding Alt+Enter switches once instead
        // of on every repeat.
        if (wParam == VK_RETURN && (lParam & (LPARAM(1) << 30)) == 0)
        {
            const PlayerSettings* settings = GetPlayerSettings();
            ScreenManager* screen = GetScreenManager();
            if (settings != nullptr && settings->allowFullscreenSwitch && screen != nullptr)
            {
                screen->SetFullscreen(!screen->IsFullscreen());
                return 0;
            }
        }
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits itself: 0xF101 masks to 0xF100, which is SC_KEYMENU.
        switch (wParam & 0xFFF0)
        {
        case SC_KEYMENU:
            return 0;
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
        {
            ScreenManager* screen = GetScreenManager();
            // A sleep timeout of -1 swallows the request, so neither the screen saver nor monitor
            // power-off starts.
            if (screen == nullptr || screen->GetSleepTimeout() == -1)
                return 0;
            return host::DefWindowProc(window, message, wParam, lParam);
        }
        default:
            break;
        }
        break;
    case WM_EXITSIZEMOVE:
    {
        RECT client{0, 0, 0, 0};
        GetClientRect(window, &client);
        OnWindowResized(window, client.right - client.left, client.bottom - client.top);
        if (ScreenManager* screen = GetScreenManager())
            screen->SetLockCursor(screen->GetLockCursor());
        break;
    }
    default:
        break;
    }

    // Input is withheld during the splash screen and while a quit is being decided.
    if (state.running && !state.splashActive)
    {
        bool handled = false;
        const LRESULT result = HandleInputMessage(window, message, wParam, lParam, handled);
        PostInputEventForMessage(window, message, wParam, lParam);
        // Checked before handled, so the cursor's answer of 1 takes precedence over the input
        // result.
        if (HandleCursorMessage(message, lParam))
            return 1;
        if (handled)
            return result;
    }
    LRESULT imeResult = 0;
    if (HandleImeMessage(window, message, wParam, lParam, imeResult))
        return imeResult;
    return host::DefWindowProc(window, message, wParam, lParam);
}
