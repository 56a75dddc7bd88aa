/*
 * Hands window messages to one platform input object and to the InputManager, and owns that
 * object's life. Key and raw-input messages go to the object, which gathers them until UpdateInput
 * applies them; buttons, characters and mouse moves reach the InputManager as they arrive.
 * InitializeInput builds the key table before making the object and installs the reset hooks only
 * once the object has started; shutdown unhooks them before destroying it. The object pointer,
 * capture record and saved hooks are shared by all functions here without locks.
 */
#include "Platform/Windows/InputWindows.h"

#include "Platform/Host/CallTrace.h"
#include "Platform/Host/HostInput.h"
#include "Platform/Host/HostSystemError.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Windows/InputEventsWindows.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Platform/Windows/RawInput.h"
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Platform/Windows/TypedText.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Loading/PlayerSceneLoading.h"

#include <cmath>

namespace
{
// Several virtual keys may share one key code: VK_CONTROL and VK_LCONTROL both give 306, so a Ctrl
// whose side is not told counts as the left one.
struct VirtualKeyEntry
{
    int virtualKey;
    int keyCode;
};

// Every virtual key not listed has no key: VK_SHIFT and VK_MENU among them (their sides are read
// from the live state), VK_CLEAR, VK_SEPARATOR and F16 to F24.
constexpr VirtualKeyEntry kVirtualKeys[] = {
    {VK_BACK, 8}, {VK_TAB, 9}, {VK_RETURN, 13}, {VK_CONTROL, 306}, {VK_PAUSE, 19}, {VK_CAPITAL, 301},
    {VK_ESCAPE, 27}, {VK_SPACE, 32}, {VK_PRIOR, 280}, {VK_NEXT, 281}, {VK_END, 279}, {VK_HOME, 278},
    {VK_LEFT, 276}, {VK_UP, 273}, {VK_RIGHT, 275}, {VK_DOWN, 274}, {VK_SNAPSHOT, 317}, {VK_INSERT, 277},
    {VK_DELETE, 127}, {VK_LWIN, 310}, {VK_RWIN, 309}, {VK_APPS, 319}, {VK_MULTIPLY, 268}, {VK_ADD, 270},
    {VK_SUBTRACT, 269}, {VK_DECIMAL, 266}, {VK_DIVIDE, 267}, {VK_NUMLOCK, 300}, {VK_SCROLL, 302},
    {VK_LSHIFT, 304}, {VK_RSHIFT, 303}, {VK_LCONTROL, 306}, {VK_RCONTROL, 305}, {VK_LMENU, 308},
    {VK_RMENU, 307}, {VK_OEM_1, 59}, {VK_OEM_PLUS, 61}, {VK_OEM_COMMA, 44}, {VK_OEM_MINUS, 45},
    {VK_OEM_PERIOD, 46}, {VK_OEM_2, 47}, {VK_OEM_3, 96}, {VK_OEM_4, 91}, {VK_OEM_5, 92}, {VK_OEM_6, 93},
    {VK_OEM_7, 39}, {VK_OEM_8, 96}, {VK_OEM_102, 92},
};

// Indexed by virtual key. Static storage starts at zero and zero means no key, so unlisted entries
// need no filling.
int s_VirtualKeyToKeyCode[256];
bool s_VirtualKeyTableBuilt = false;

// Spreads the sparse rows into the full table and fills the regular runs by arithmetic: 'Q' lies
// 16 after 'A' and gives 97 + 16 = 113, VK_F15 gives 282 + 14 = 296.
void BuildVirtualKeyTable()
{
    if (s_VirtualKeyTableBuilt)
        return;
    s_VirtualKeyTableBuilt = true;
    for (const VirtualKeyEntry& entry : kVirtualKeys)
        s_VirtualKeyToKeyCode[entry.virtualKey] = entry.keyCode;
    for (int digit = 0; digit <= 9; ++digit)
    {
        s_VirtualKeyToKeyCode['0' + digit] = 48 + digit;
        s_VirtualKeyToKeyCode[VK_NUMPAD0 + digit] = 256 + digit;
    }
    for (int letter = 0; letter < 26; ++letter)
        s_VirtualKeyToKeyCode['A' + letter] = 97 + letter;
    for (int f = 0; f < 15; ++f)
        s_VirtualKeyToKeyCode[VK_F1 + f] = 282 + f;
}

PlatformInput* s_Input = nullptr;
PlatformInputFactory s_Factory = nullptr;
HWND s_CaptureOwner = nullptr;
// Goes up and down with nested captures by s_CaptureOwner; WM_CAPTURECHANGED clears both when the
// system takes the capture away.
int s_CaptureCount = 0;
// Zero means there is no trail length to put back.
UINT s_SavedMouseTrails = 0;
// Lives across messages because Windows sends a character beyond 0xFFFF as two WM_CHAR messages,
// one surrogate each.
Utf16TextJoiner s_TypedCharacters;
void (*s_PreviousResetHook)() = nullptr;
void (*s_PreviousLoopResetHook)() = nullptr;

void Record(const char* name, const std::string& detail = std::string())
{
    host::TraceCall(name, detail);
}

// The player's input resets (focus loss, pause end, scene loads, a text field taking the keys)
// go through the input object while it exists.
void InstallResetHooks()
{
    // Must run once per object: a second run would save ResetPlatformInputAxes as its own
    // predecessor, and removal would leave it installed. The s_Input test in InitializeInput
    // prevents that.
    s_PreviousResetHook = GetPlayerInputHooks().resetInputAxes;
    s_PreviousLoopResetHook = GetPlayerLoopServices().resetInputAxes;
    GetPlayerInputHooks().resetInputAxes = &ResetPlatformInputAxes;
    GetPlayerLoopServices().resetInputAxes = &ResetPlatformInputAxes;
}

// Puts an earlier hook back only where ours is still installed, so a hook set by other code in the
// meantime stays.
void RemoveResetHooks()
{
    if (GetPlayerInputHooks().resetInputAxes == &ResetPlatformInputAxes)
        GetPlayerInputHooks().resetInputAxes = s_PreviousResetHook;
    if (GetPlayerLoopServices().resetInputAxes == &ResetPlatformInputAxes)
        GetPlayerLoopServices().resetInputAxes = s_PreviousLoopResetHook;
    s_PreviousResetHook = s_PreviousLoopResetHook = nullptr;
}

void AppendTypedCharacter(uint16_t character)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    core::string text;
    // The text stays empty while a high surrogate waits for its other half.
    s_TypedCharacters.Append(character, text);
    if (!text.empty())
        input->AppendInputString(text);
}

// Captures on press so that a drag leaving the window still delivers its release here. The capture
// calls do not depend on the InputManager, which keeps the count in step when there is none.
void SetMouseButton(HWND window, int code, bool down)
{
    InputManager* input = GetInputManager();
    if (down)
    {
        CaptureMouse(window);
        if (input != nullptr)
            input->SetKeyState(code, true);
    }
    else
    {
        if (input != nullptr)
            input->SetKeyState(code, false);
        ReleaseMouseCapture();
    }
}

void UpdateMouseTrails(bool fullScreen)
{
    host::Input& host = host::GetInput();
    if (fullScreen)
    {
        if (GetWindowsVersionNumber() <= 50)
            return;
        s_SavedMouseTrails = 0;
        UINT length = 0;
        // A length of 0 or 1 means that trails are already off, so only a longer one is saved and
        // switched off.
        if (host.GetMouseTrails(&length) && length > 1)
        {
            s_SavedMouseTrails = length;
            host.SetMouseTrails(0);
        }
        return;
    }
    // Zeroing the saved length makes later windowed calls do nothing, so they cannot overwrite a
    // setting changed since.
    if (s_SavedMouseTrails != 0)
    {
        host.SetMouseTrails(s_SavedMouseTrails);
        s_SavedMouseTrails = 0;
    }
}
} // namespace

// The range test is needed because the number comes from a message's wParam and may exceed 255.
// Until InitializeInput has built the table, the answer is 0 for every key.
int GetKeyCodeForVirtualKey(int virtualKey)
{
    return virtualKey >= 0 && virtualKey < 256 ? s_VirtualKeyToKeyCode[virtualKey] : 0;
}

PlatformInput* GetPlatformInput()
{
    return s_Input;
}

// Publishes the object in s_Input only after it has started. A call while one exists just leaves
// its trace record; after a failure s_Input stays null, so a later call tries again.
void InitializeInput(HWND window)
{
    Record("InitializeInput");
    if (s_Input != nullptr)
        return;
    BuildVirtualKeyTable();
    PrintToConsole("<RI> Initializing input.\r\n");
    PlatformInput* input = s_Factory != nullptr ? s_Factory() : new RawInput();
    if (input == nullptr || !input->Initialize(window))
    {
        delete input;
        PrintToConsole("<RI> Input initialization failed.\r\n");
        return;
    }
    s_Input = input;
    RegisterDeviceChangeNotification(window);
    InstallResetHooks();
}

void ShutdownInput()
{
    Record("ShutdownInput");
    // Comes before the null test because UpdateInputWindowMode registers for device changes even
    // without an object.
    UnregisterDeviceChangeNotification();
    if (s_Input == nullptr)
        return;
    // s_Input is still set while Shutdown runs, so a reset arriving through a hook would update an
    // object that is closing.
    RemoveResetHooks();
    s_Input->Shutdown();
    delete s_Input;
    s_Input = nullptr;
}

bool IsInputInitialized()
{
    return s_Input != nullptr;
}

bool IsMousePresent()
{
    return s_Input != nullptr;
}

void SetInputWindow(HWND window)
{
    Record("SetInputWindow");
    if (s_Input != nullptr)
    {
        s_Input->SetWindow(false, window);
        // Throws away what was gathered for the former window.
        s_Input->Update(true);
    }
    if (InputManager* input = GetInputManager())
        input->ClearInputFrameState();
}

void UpdateInputWindowMode(HWND window, bool fullScreen)
{
    Record("UpdateInputWindowMode", fullScreen ? "fullscreen" : "windowed");
    if (s_Input != nullptr)
        s_Input->SetWindow(fullScreen, window);
    RegisterDeviceChangeNotification(window);
    UpdateMouseTrails(fullScreen);
}

void ActivateInput()
{
    Record("ActivateInput");
    if (s_Input != nullptr)
        s_Input->SetActive(true);
}

void DeactivateInput()
{
    Record("DeactivateInput");
    if (s_Input != nullptr)
        s_Input->SetActive(false);
}

void UpdateInput()
{
    Record("UpdateInput");
    // In pause state 2 input is read and discarded, so presses made meanwhile do not arrive on
    // resuming.
    if (s_Input != nullptr)
        s_Input->Update(GetPlayerPauseState() == 2);
}

void ResetPlatformInputAxes()
{
    if (s_Input != nullptr)
        s_Input->Update(true);
    if (InputManager* input = GetInputManager())
        input->ResetInputAxes();
}

// Nests for the window that already holds the capture; for another window, or a count of zero or
// below, it starts again at 1.
void CaptureMouse(HWND window)
{
    if (window == s_CaptureOwner && s_CaptureCount > 0)
    {
        ++s_CaptureCount;
        return;
    }
    host::GetInput().ReleaseCapture();
    // The release may have told the old owner (WM_CAPTURECHANGED), which resets the record.
    s_CaptureOwner = window;
    s_CaptureCount = 1;
    host::GetInput().SetCapture(window);
}

// Only the step from 1 to 0 lets the capture go. A button release after WM_CAPTURECHANGED takes
// the count below zero, which CaptureMouse copes with because it counts on only from a positive
// value.
void ReleaseMouseCapture()
{
    if (s_CaptureCount-- != 1)
        return;
    s_CaptureOwner = nullptr;
    s_CaptureCount = 0;
    host::GetInput().ReleaseCapture();
}

HWND GetMouseCaptureOwner()
{
    return s_CaptureOwner;
}

int GetMouseCaptureCount()
{
    return s_CaptureCount;
}

// Writes out only on success. A hidden window gives false without a log entry, while a failed host
// conversion is logged.
bool ScreenToGamePosition(HWND window, int screenX, int screenY, bool clamp, Vector2f& out)
{
    if (!host::IsWindowVisible(window))
        return false;
    POINT point{screenX, screenY};
    if (!host::GetInput().ScreenToClient(window, &point))
    {
        ErrorString(Format("<I.Mouse> Failed to convert screen coordinates to client:\r\n%s",
                           FormatSystemErrorMessage(host::GetLastError()).c_str()));
        return false;
    }
    // Without a screen there is no game view to map the point into.
    if (GetScreenManager() == nullptr)
        return false;
    const ScreenManagerWin& screen = GetScreenManagerWin();
    const WindowsScreen& record = screen.GetScreen();
    // Floor after adding 0.5 rounds ties upward, for negative values too: with offset 10 and scale
    // 0.5, x 13 becomes floor(1.5 + 0.5) = 2.
    const float gx = std::floor(float(point.x - record.viewportX) * record.scaleX + 0.5f);
    const float gy = std::floor(float(point.y - record.viewportY) * record.scaleY + 0.5f);
    const float width = float(screen.GetWidth());
    const float height = float(screen.GetHeight());
    out.x = gx;
    // Rows count from the bottom, starting at 0: in a view 240 high the top row becomes 240 - 0 -
    // 1 = 239.
    out.y = height - gy - 1.0f;
    if (clamp)
    {
        // The upper bound is the full width, one past the last column: x 1000 becomes 320 in a
        // view 320 wide.
        out.x = std::clamp(out.x, 0.0f, width);
        out.y = std::clamp(out.y, 0.0f, height);
    }
    return true;
}

// Cases that break go on to ProcessTouchMessage; keys, the wheel and device changes return at
// once. Apart from WM_INPUT and the wheel, final keeps the caller's value.
LRESULT HandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& final)
{
    LRESULT result = 0;
    switch (message)
    {
    case WM_INPUT:
        if (s_Input != nullptr)
            s_Input->OnRawInputMessage(window, message, wParam, lParam);
        // Windows expects WM_INPUT to reach DefWindowProc, which does the clean-up.
        final = false;
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (s_Input != nullptr)
            s_Input->OnKeyMessage(window, message, wParam, lParam);
        return 0;
    case WM_CHAR:
    {
        const uint16_t character = static_cast<uint16_t>(wParam & 0xFFFF);
        // Backspace, line feed and carriage return pass; tab and escape do not. 127 passes because
        // it is not below 32.
        if (character < 32 && character != 8 && character != 10 && character != 13)
            break;
        AppendTypedCharacter(character);
        break;
    }
    case WM_MOUSEMOVE:
    {
        // The halves are signed: under capture the cursor may be left of the window, where 0xFFFB
        // must read as -5, not 65531.
        POINT point{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
        Vector2f position;
        if (host::GetInput().ClientToScreen(window, &point) &&
            ScreenToGamePosition(window, point.x, point.y, false, position))
            if (InputManager* input = GetInputManager())
                input->SetMousePosition(position);
        break;
    }
    case WM_LBUTTONDOWN:
    // Windows sends this in place of the second press, so it must count as one to match the
    // release that follows.
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
        SetMouseButton(window, kMouseButtonKeyCodeBase, message != WM_LBUTTONUP);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
        SetMouseButton(window, kMouseButtonKeyCodeBase + 1, message != WM_RBUTTONUP);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONUP:
        SetMouseButton(window, kMouseButtonKeyCodeBase + 2, message != WM_MBUTTONUP);
        break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_XBUTTONUP:
    {
        const int which = HIWORD(wParam);
        if (which == XBUTTON1 || which == XBUTTON2)
            SetMouseButton(window, kMouseButtonKeyCodeBase + (which == XBUTTON1 ? 3 : 4), message != WM_XBUTTONUP);
        break;
    }
    case WM_MOUSEWHEEL:
        // The wheel reaches the InputManager through raw input only.
        final = true;
        return 0;
    case WM_CAPTURECHANGED:
        s_CaptureOwner = nullptr;
        s_CaptureCount = 0;
        break;
    case WM_DEVICECHANGE:
        // The answer stays unused: final is left clear.
        return HandleDeviceChangeMessage(wParam, lParam);
    default:
        break;
    }
    ProcessTouchMessage(window, message, wParam, lParam);
    return result;
}

bool DispatchPlayerMessage(const MSG& message)
{
    // The record's extra information is what GetMessageExtraInfo answers for it.
    const bool fromPenOrTouch = (message.extraInfo & kPenOrTouchSignature) == kPenOrTouchSignature;
    if (fromPenOrTouch && GetScreenManager() != nullptr && message.hwnd == GetScreenManagerWin().GetWindow() &&
        message.hwnd != nullptr)
    {
        // Without a caption the record is dropped wherever it falls; with one, only inside the
        // client area, so the title bar and frame still get theirs.
        bool drop = (host::GetWindowStyle(message.hwnd) & WS_CAPTION) == 0;
        if (!drop)
        {
            RECT client{0, 0, 0, 0};
            // Read unsigned, a negative coordinate turns large (-5 is 65531) and so falls outside
            // the client area.
            const int x = LOWORD(message.lParam), y = HIWORD(message.lParam);
            drop = host::GetClientRect(message.hwnd, &client) && x >= client.left && x < client.right &&
                   y >= client.top && y < client.bottom;
        }
        if (drop)
            return false;
    }
    host::TranslateMessage(&message);
    host::DispatchMessage(&message);
    return true;
}

void SetPlatformInputFactoryForTests(PlatformInputFactory factory)
{
    s_Factory = factory;
}

// Unhooks before destroying, as ShutdownInput does, but leaves no trace record and forgets the
// factory, so the next InitializeInput makes a RawInput.
void ResetInputForTests()
{
    if (s_Input != nullptr)
    {
        RemoveResetHooks();
        s_Input->Shutdown();
        delete s_Input;
        s_Input = nullptr;
    }
    s_Factory = nullptr;
    s_CaptureOwner = nullptr;
    s_CaptureCount = 0;
    s_SavedMouseTrails = 0;
    s_TypedCharacters.Reset();
    ResetInputEventsForTests();
}
