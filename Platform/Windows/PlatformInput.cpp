/*
 * Translates window messages into queued key events and hands them, with mouse motion, wheel and
 * joystick values, to the InputManager once per update. OnKeyMessage only queues; Update reads the
 * cursor, polls the devices, applies what was gathered in arrival order and then empties the
 * buffers. SetActive(false) bypasses the queue and releases everything at once, and while inactive
 * Update does no more than read the cursor. Joysticks are numbered from 0 here and from 1 in the
 * InputManager, hence the "number + 1" in the calls. The InputManager may be absent, in which case
 * values are dropped.
 */
#include "Platform/Windows/PlatformInput.h"

#include "Platform/Host/HostInput.h"
#include "Platform/Host/HostSystemError.h"
#include "Platform/Windows/InputEventsWindows.h"
#include "Platform/Windows/InputWindows.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"

#include <cerrno>
#include <cstdio>

namespace
{
// Inclusive: the release loop in SetActive runs over codes 0 to 322.
constexpr int kLastKeyboardKeyCode = 322;
constexpr int kMouseButtonCount = 7;

float ScreenDpi()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

// The code of "joystick <n + 1> button <b>", or -1 when no such key exists.
int PerJoystickButtonCode(int joystickNumber, int button)
{
    // A code of 0 becomes -1, the same "no key" mark the generic button table uses, so callers
    // test both alike.
    const int code = KeyCodeForJoystickButton(joystickNumber + 1, button);
    return code != 0 ? code : -1;
}

bool HeldPlatformInput(int virtualKey)
{
    // The high bit says the key is down now; the other bits are masked off as they say nothing
    // about that.
    return (host::GetInput().GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}
} // namespace

PlatformInput::PlatformInput() : m_Touches(ScreenDpi(), false)
{
    m_KeyEvents.reserve(256);
    m_Touches.ResetTouches();
    // The names are resolved once here, so Update and SetActive can go from button index to key
    // code without formatting text.
    for (int button = 0; button < JoystickState::kButtonCount; ++button)
    {
        char name[40];
        const int written = std::snprintf(name, sizeof(name), "joystick button %d", button);
        m_GenericJoystickButtons[button] =
            written > 0 && written < static_cast<int>(sizeof(name)) ? NameToKeyCode(name) : -1;
    }
}

PlatformInput::~PlatformInput()
{
    // Shutdown is pure virtual and the derived part is already gone at this point, so the base
    // gives back its joystick references itself.
    ReleaseJoystickStates();
}

void PlatformInput::ReleaseJoystickStates()
{
    // The map holds plain pointers, so clearing it without these calls would lose the references.
    for (auto& entry : m_Joysticks)
        entry.second->Release();
    m_Joysticks.clear();
}

bool PlatformInput::Initialize(HWND window)
{
    Shutdown();
    m_Window = window;
    return true;
}

bool PlatformInput::SetWindow(bool fullScreen, HWND window)
{
    (void)fullScreen;
    m_Window = window;
    return true;
}

LRESULT PlatformInput::OnRawInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)window, (void)message, (void)wParam, (void)lParam;
    return 0;
}

// False means only that the system refused the position. A missing InputManager, or a point that
// does not map into the game, still gives true and leaves the last position in place.
bool PlatformInput::ReadCursorPosition()
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return true;
    POINT point{0, 0};
    if (!host::GetInput().GetCursorPos(&point))
    {
        const int error = host::GetLastError();
        if (error != EACCES) // the secure desktop is up: nothing to report
            ErrorString(Format("<I> Failed to get cursor position:\r\n%s", FormatSystemErrorMessage(error).c_str()));
        return false;
    }
    Vector2f position;
    if (ScreenToGamePosition(m_Window, point.x, point.y, false, position))
        input->SetMousePosition(position);
    return true;
}

bool PlatformInput::Update(bool discard)
{
    if (!discard)
        ReadCursorPosition();
    if (!m_Active)
        return true;
    // Returning here skips the clearing at the end, which is what keeps the gathered events for
    // the next update.
    if (!PollDevices())
        return false;

    // A discarding update takes the same path with no receiver, so the buffers are still emptied.
    InputManager* input = discard ? nullptr : GetInputManager();
    if (input != nullptr)
    {
        // Motion is halved and its vertical axis flipped: a gathered (10, 4) is passed on as (5,
        // -2).
        input->SetMouseDelta(Vector2f(m_MouseMotionX * 0.5f, m_MouseMotionY * -0.5f));
        input->SetMouseScrollDelta(Vector2f(m_WheelX, m_WheelY));
        // Keys withheld because a text field has the input are still cleared below, not replayed
        // later.
        if (!(input->GetEatKeyPressOnTextFieldFocus() && input->GetTextFieldInput()))
            for (const InputKeyEvent& event : m_KeyEvents)
                input->SetKeyState(event.keyCode, event.down);
        for (const auto& [number, state] : m_Joysticks)
        {
            for (int axis = 0; axis < JoystickState::kAxisCount; ++axis)
                input->SetJoystickAxis(number + 1, axis, state->axes[axis]);
            for (const JoystickButtonEvent& event : state->buttonEvents)
            {
                // The button number indexes the table below, so it must be in range first.
                if (event.button < 0 || event.button >= JoystickState::kButtonCount)
                    continue;
                if (m_GenericJoystickButtons[event.button] != -1)
                    input->SetKeyState(m_GenericJoystickButtons[event.button], event.down);
                // Each event can set two keys, the one shared by all joysticks and the one of this
                // joystick.
                const int own = PerJoystickButtonCode(number, event.button);
                if (own != -1)
                    input->SetKeyState(own, event.down);
            }
        }
    }

    m_MouseMotionX = m_MouseMotionY = m_WheelX = m_WheelY = 0.0f;
    m_KeyEvents.clear();
    for (auto& entry : m_Joysticks)
        entry.second->buttonEvents.clear();
    return true;
}

bool PlatformInput::SetActive(bool active)
{
    m_Active = active;
    m_MouseMotionX = m_MouseMotionY = m_WheelX = m_WheelY = 0.0f;
    if (active)
        return true;

    // Nothing may stay held while the window is away: scripts see every held key come up.
    InputManager* input = GetInputManager();
    if (input != nullptr)
    {
        input->SetMouseDelta(Vector2f(0.0f, 0.0f));
        input->SetMouseScrollDelta(Vector2f(0.0f, 0.0f));
        for (int code = kMouseButtonKeyCodeBase; code < kMouseButtonKeyCodeBase + kMouseButtonCount; ++code)
            input->SetKeyState(code, false);
    }
    // Emptied so that a press queued before the window went away is not applied after the
    // releases.
    m_KeyEvents.clear();
    if (input != nullptr)
        for (int code = 0; code <= kLastKeyboardKeyCode; ++code)
            input->SetKeyState(code, false);
    for (auto& [number, state] : m_Joysticks)
    {
        state->buttonEvents.clear();
        // Update sends the stored axes every frame, so zeroing only the InputManager's copy would
        // let the old deflection return.
        for (float& axis : state->axes)
            axis = 0.0f;
        if (input == nullptr)
            continue;
        for (int axis = 0; axis < JoystickState::kAxisCount; ++axis)
            input->SetJoystickAxis(number + 1, axis, 0.0f);
        for (int button = 0; button < JoystickState::kButtonCount; ++button)
        {
            if (m_GenericJoystickButtons[button] != -1)
                input->SetKeyState(m_GenericJoystickButtons[button], false);
            const int own = PerJoystickButtonCode(number, button);
            if (own != -1)
                input->SetKeyState(own, false);
        }
    }
    return true;
}

LRESULT PlatformInput::OnKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)window, (void)message;
    const uint32_t bits = static_cast<uint32_t>(lParam);
    // Bit 31 is set when the key is being released; bit 24 marks an extended key, which tells
    // right Control and Alt from left.
    const bool down = (bits & (1u << 31)) == 0;
    const bool extended = (bits & (1u << 24)) != 0;
    switch (wParam)
    {
    case VK_RETURN:
        AddKeyEvent(extended ? 271 : 13, down);
        break;
    case VK_SHIFT:
        // One message stands for either shift: both sides are read back from the live state.
        AddKeyEvent(304, HeldPlatformInput(VK_LSHIFT));
        // If the left shift is let go while the right is held, this queues 304 up and 303 down,
        // whichever way the message itself points.
        AddKeyEvent(303, HeldPlatformInput(VK_RSHIFT));
        break;
    case VK_CONTROL:
        if (extended)
        {
            AddKeyEvent(305, down);
        }
        else
        {
            // Bit 29 is set while Alt is held. A left Control then also queues 313, the code an
            // extended Alt queues below.
            if ((bits & (1u << 29)) != 0)
                AddKeyEvent(313, down);
            AddKeyEvent(306, down);
        }
        break;
    case VK_MENU:
        if (extended)
        {
            AddKeyEvent(313, down);
            AddKeyEvent(307, down);
        }
        else
        {
            AddKeyEvent(308, down);
        }
        break;
    default:
        // Larger values are not virtual keys and must not reach the lookup; a code of 0 means no
        // key, so nothing is queued.
        if (wParam < 256)
            if (const int code = GetKeyCodeForVirtualKey(static_cast<int>(wParam)))
                AddKeyEvent(code, down);
        break;
    }
    return 0;
}

bool PlatformInput::PollDevices()
{
    m_Touches.MergeQuickTaps();
    SimulateMouseWithTouches(0);
    // The base poll cannot fail; an override that returns false makes Update hold its events back.
    return true;
}

void PlatformInput::AddTouch(int32_t fingerId, float x, float y, int32_t phase, uint32_t time)
{
    // Widening from unsigned keeps times above 2^31 positive.
    m_Touches.AddTouch(fingerId, x, y, phase, static_cast<int64_t>(time), 1000);
}
