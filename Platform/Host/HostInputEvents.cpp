// SDL keyboard, text, mouse and finger events become the message records the window procedures
// read: key records with the system's lParam bits, one WM_CHAR per UTF-16 unit of typed text,
// button, double-click and wheel records with the MK_ flags, and WM_TOUCH records whose contacts
// wait in side records. The host's key table, cursor position and finger list are updated here.
// Events may come from anyone who pushes into SDL's queue, so every field is checked.
#include "Platform/Host/HostIme.h"
#include "Platform/Host/HostInput.h"
#include "Platform/Host/HostHid.h"
#include "Platform/Host/HostSdlWindows.h"
#include "Platform/Host/HostWindows.h"
#include "Runtime/Core/Utilities/UnicodeCodec.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace host
{
namespace
{
struct KeyMapping
{
    uint8_t virtualKey = 0; // what the record's wParam carries
    uint8_t sideKey = 0;    // the left or right key the table records, 0 = the same
    bool extended = false;
};

KeyMapping MapScancode(int code)
{
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return {static_cast<uint8_t>('A' + (code - SDL_SCANCODE_A))};
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return {static_cast<uint8_t>('1' + (code - SDL_SCANCODE_1))};
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return {static_cast<uint8_t>(VK_F1 + (code - SDL_SCANCODE_F1))};
    if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24)
        return {static_cast<uint8_t>(VK_F1 + 12 + (code - SDL_SCANCODE_F13))};
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return {static_cast<uint8_t>(VK_NUMPAD0 + 1 + (code - SDL_SCANCODE_KP_1))};
    switch (code)
    {
    case SDL_SCANCODE_0: return {'0'};
    case SDL_SCANCODE_RETURN: return {VK_RETURN};
    case SDL_SCANCODE_ESCAPE: return {VK_ESCAPE};
    case SDL_SCANCODE_BACKSPACE: return {VK_BACK};
    case SDL_SCANCODE_TAB: return {VK_TAB};
    case SDL_SCANCODE_SPACE: return {VK_SPACE};
    case SDL_SCANCODE_MINUS: return {VK_OEM_MINUS};
    case SDL_SCANCODE_EQUALS: return {VK_OEM_PLUS};
    case SDL_SCANCODE_LEFTBRACKET: return {VK_OEM_4};
    case SDL_SCANCODE_RIGHTBRACKET: return {VK_OEM_6};
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return {VK_OEM_5};
    case SDL_SCANCODE_SEMICOLON: return {VK_OEM_1};
    case SDL_SCANCODE_APOSTROPHE: return {VK_OEM_7};
    case SDL_SCANCODE_GRAVE: return {VK_OEM_3};
    case SDL_SCANCODE_COMMA: return {VK_OEM_COMMA};
    case SDL_SCANCODE_PERIOD: return {VK_OEM_PERIOD};
    case SDL_SCANCODE_SLASH: return {VK_OEM_2};
    case SDL_SCANCODE_NONUSBACKSLASH: return {VK_OEM_102};
    case SDL_SCANCODE_CAPSLOCK: return {VK_CAPITAL};
    case SDL_SCANCODE_PRINTSCREEN: return {VK_SNAPSHOT};
    case SDL_SCANCODE_SCROLLLOCK: return {VK_SCROLL};
    case SDL_SCANCODE_PAUSE: return {VK_PAUSE};
    case SDL_SCANCODE_INSERT: return {VK_INSERT, 0, true};
    case SDL_SCANCODE_DELETE: return {VK_DELETE, 0, true};
    case SDL_SCANCODE_HOME: return {VK_HOME, 0, true};
    case SDL_SCANCODE_END: return {VK_END, 0, true};
    case SDL_SCANCODE_PAGEUP: return {VK_PRIOR, 0, true};
    case SDL_SCANCODE_PAGEDOWN: return {VK_NEXT, 0, true};
    case SDL_SCANCODE_LEFT: return {VK_LEFT, 0, true};
    case SDL_SCANCODE_RIGHT: return {VK_RIGHT, 0, true};
    case SDL_SCANCODE_UP: return {VK_UP, 0, true};
    case SDL_SCANCODE_DOWN: return {VK_DOWN, 0, true};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {VK_NUMLOCK};
    case SDL_SCANCODE_KP_DIVIDE: return {VK_DIVIDE};
    case SDL_SCANCODE_KP_MULTIPLY: return {VK_MULTIPLY};
    case SDL_SCANCODE_KP_MINUS: return {VK_SUBTRACT};
    case SDL_SCANCODE_KP_PLUS: return {VK_ADD};
    case SDL_SCANCODE_KP_ENTER: return {VK_RETURN, 0, true};
    case SDL_SCANCODE_KP_0: return {VK_NUMPAD0};
    case SDL_SCANCODE_KP_PERIOD: return {VK_DECIMAL};
    case SDL_SCANCODE_SEPARATOR: return {VK_SEPARATOR};
    case SDL_SCANCODE_CLEAR: return {VK_CLEAR};
    case SDL_SCANCODE_APPLICATION:
    case SDL_SCANCODE_MENU: return {VK_APPS};
    case SDL_SCANCODE_LCTRL: return {VK_CONTROL, VK_LCONTROL, false};
    case SDL_SCANCODE_RCTRL: return {VK_CONTROL, VK_RCONTROL, true};
    case SDL_SCANCODE_LSHIFT: return {VK_SHIFT, VK_LSHIFT, false};
    case SDL_SCANCODE_RSHIFT: return {VK_SHIFT, VK_RSHIFT, false};
    case SDL_SCANCODE_LALT: return {VK_MENU, VK_LMENU, false};
    case SDL_SCANCODE_RALT: return {VK_MENU, VK_RMENU, true};
    case SDL_SCANCODE_LGUI: return {VK_LWIN};
    case SDL_SCANCODE_RGUI: return {VK_RWIN};
    default: return {};
    }
}

HWND s_Fallback = nullptr; // for the event being translated

HWND WindowOr(uint32_t windowId, HWND focus)
{
    HWND window = FindWindowForSdlId(windowId);
    if (window == nullptr && IsWindow(s_Fallback))
        window = s_Fallback;
    return window != nullptr ? window : focus;
}

uint32_t MouseButtonMask()
{
    uint32_t mask = 0;
    if (IsHostKeyHeld(0x01))
        mask |= MK_LBUTTON;
    if (IsHostKeyHeld(0x02))
        mask |= MK_RBUTTON;
    if (IsHostKeyHeld(0x04))
        mask |= MK_MBUTTON;
    if (IsHostKeyHeld(0x05))
        mask |= MK_XBUTTON1;
    if (IsHostKeyHeld(0x06))
        mask |= MK_XBUTTON2;
    if (IsHostKeyHeld(VK_SHIFT))
        mask |= MK_SHIFT;
    if (IsHostKeyHeld(VK_CONTROL))
        mask |= MK_CONTROL;
    return mask;
}

LPARAM PointParam(int x, int y)
{
    return MAKELPARAM(static_cast<unsigned>(x) & 0xFFFF, static_cast<unsigned>(y) & 0xFFFF);
}

void Append(std::vector<MSG>& out, HWND window, UINT message, WPARAM wParam, LPARAM lParam, uint32_t time,
            uintptr_t extra = 0)
{
    out.push_back(MSG{message, wParam, lParam, window, time, extra});
}

size_t TranslateKey(const SDL_KeyboardEvent& key, bool down, std::vector<MSG>& out)
{
    // Read as a plain integer: a pushed event may carry a value outside SDL's enumeration.
    int32_t scancode = 0;
    std::memcpy(&scancode, &key.keysym.scancode, sizeof(scancode));
    const KeyMapping mapping = MapScancode(scancode);
    HWND window = WindowOr(key.windowID, GetKeyboardFocusWindow());
    if (mapping.virtualKey == 0 || window == nullptr)
        return 0;
    const int tableKey = mapping.sideKey != 0 ? mapping.sideKey : mapping.virtualKey;
    const bool wasHeld = IsHostKeyHeld(tableKey);
    if (down)
        SetHostKeyState(tableKey, true);
    // Read between the two updates: an Alt key's own up still counts as Alt held.
    const bool altHeld = IsHostKeyHeld(VK_MENU);
    if (!down)
        SetHostKeyState(tableKey, false);
    const bool previous = down ? (wasHeld || key.repeat != 0) : true;
    const uint32_t lParam = 1u | (static_cast<uint32_t>(scancode & 0xFF) << 16) |
                            (mapping.extended ? 1u << 24 : 0u) | (altHeld ? 1u << 29 : 0u) |
                            (previous ? 1u << 30 : 0u) | (down ? 0u : 1u << 31);
    const UINT message = altHeld ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    Append(out, window, message, mapping.virtualKey, static_cast<LPARAM>(lParam), key.timestamp);
    return 1;
}

// The next code point of bounded UTF-8; a malformed or cut sequence gives U+FFFD for its first
// byte and reading goes on after it.

size_t TranslateText(const SDL_TextInputEvent& text, std::vector<MSG>& out)
{
    HWND window = WindowOr(text.windowID, GetKeyboardFocusWindow());
    if (window == nullptr)
        return 0;
    const size_t length = strnlen(text.text, sizeof(text.text));
    // Text that ends a composition is the composition's result, not typed characters.
    if (const size_t result = TranslateCompositionResult(window, text.text, length, text.timestamp, out))
        return result;
    std::u16string units;
    unicode::Utf8ToUtf16(text.text, length, units, unicode::Utf8Malformed::ReplaceEachByte);
    for (char16_t unit : units)
        Append(out, window, WM_CHAR, unit, 1, text.timestamp);
    const size_t appended = units.size();
    return appended;
}

size_t TranslateEditing(const SDL_TextEditingEvent& edit, std::vector<MSG>& out)
{
    HWND window = WindowOr(edit.windowID, GetKeyboardFocusWindow());
    return TranslateCompositionText(window, edit.text, strnlen(edit.text, sizeof(edit.text)), edit.timestamp, out);
}

uintptr_t MouseExtraInfo(uint32_t which)
{
    // The signature with the touch bit, as the system marks mouse input made from a contact.
    return which == SDL_TOUCH_MOUSEID ? (kPenOrTouchSignature | 0x80) : 0;
}

int ClampedSum(int a, int b)
{
    return static_cast<int>(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

void MoveCursor(HWND window, int x, int y)
{
    POINT origin{0, 0};
    if (GetClientOrigin(window, &origin))
        SetHostCursorPos(ClampedSum(origin.x, x), ClampedSum(origin.y, y));
}

size_t TranslateMotion(const SDL_MouseMotionEvent& motion, std::vector<MSG>& out)
{
    HWND window = WindowOr(motion.windowID, GetMouseFocusWindow());
    if (window == nullptr)
        return 0;
    MoveCursor(window, motion.x, motion.y);
    // The system asks the window under the pointer for its cursor before each move inside it.
    int width = 0, height = 0;
    const bool inside = GetClientSize(window, width, height) && motion.x >= 0 && motion.y >= 0 &&
                        motion.x < width && motion.y < height;
    if (inside)
        Append(out, window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(1 /* HTCLIENT */, WM_MOUSEMOVE),
               motion.timestamp);
    Append(out, window, WM_MOUSEMOVE, MouseButtonMask(), PointParam(motion.x, motion.y), motion.timestamp,
           MouseExtraInfo(motion.which));
    return inside ? 2 : 1;
}

size_t TranslateButton(const SDL_MouseButtonEvent& button, bool down, std::vector<MSG>& out)
{
    HWND window = WindowOr(button.windowID, GetMouseFocusWindow());
    if (window == nullptr)
        return 0;
    UINT downMessage = 0, upMessage = 0, doubleMessage = 0;
    int tableKey = 0;
    WPARAM xButton = 0;
    switch (button.button)
    {
    case SDL_BUTTON_LEFT:
        downMessage = WM_LBUTTONDOWN, upMessage = WM_LBUTTONUP, doubleMessage = WM_LBUTTONDBLCLK, tableKey = 0x01;
        break;
    case SDL_BUTTON_RIGHT:
        downMessage = WM_RBUTTONDOWN, upMessage = WM_RBUTTONUP, doubleMessage = WM_RBUTTONDBLCLK, tableKey = 0x02;
        break;
    case SDL_BUTTON_MIDDLE:
        downMessage = WM_MBUTTONDOWN, upMessage = WM_MBUTTONUP, doubleMessage = WM_MBUTTONDBLCLK, tableKey = 0x04;
        break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
        downMessage = WM_XBUTTONDOWN, upMessage = WM_XBUTTONUP, doubleMessage = WM_XBUTTONDBLCLK;
        tableKey = button.button == SDL_BUTTON_X1 ? 0x05 : 0x06;
        xButton = button.button == SDL_BUTTON_X1 ? XBUTTON1 : XBUTTON2;
        break;
    default:
        return 0;
    }
    SetHostKeyState(tableKey, down);
    MoveCursor(window, button.x, button.y);
    // SDL counts clicks at one spot; every second one is the system's double click.
    const UINT message = !down ? upMessage : (button.clicks >= 2 && button.clicks % 2 == 0 ? doubleMessage : downMessage);
    Append(out, window, message, MouseButtonMask() | (xButton << 16), PointParam(button.x, button.y),
           button.timestamp, MouseExtraInfo(button.which));
    return 1;
}

int WheelDelta(int32_t steps, float precise)
{
    const double value = precise != 0.0f && std::isfinite(precise) ? double(precise) * double(WHEEL_DELTA)
                                                                     : double(steps) * double(WHEEL_DELTA);
    // The record carries a signed 16-bit delta; -32768 stays out so that flipping cannot overflow.
    return static_cast<int>(std::lround(std::clamp(value, -32767.0, 32767.0)));
}

size_t TranslateWheel(const SDL_MouseWheelEvent& wheel, std::vector<MSG>& out)
{
    HWND window = WindowOr(wheel.windowID, GetMouseFocusWindow());
    if (window == nullptr)
        return 0;
    const int flip = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    POINT cursor{0, 0};
    GetInput().GetCursorPos(&cursor);
    const LPARAM where = PointParam(cursor.x, cursor.y); // wheel records carry screen coordinates
    const uintptr_t extra = MouseExtraInfo(wheel.which);
    size_t appended = 0;
    const int vertical = WheelDelta(wheel.y, wheel.preciseY) * flip;
    const int horizontal = WheelDelta(wheel.x, wheel.preciseX) * flip;
    if (vertical != 0)
    {
        const WPARAM wParam = MouseButtonMask() | (static_cast<WPARAM>(static_cast<uint16_t>(vertical)) << 16);
        Append(out, window, WM_MOUSEWHEEL, wParam, where, wheel.timestamp, extra);
        ++appended;
    }
    if (horizontal != 0)
    {
        const WPARAM wParam = MouseButtonMask() | (static_cast<WPARAM>(static_cast<uint16_t>(horizontal)) << 16);
        Append(out, window, WM_MOUSEHWHEEL, wParam, where, wheel.timestamp, extra);
        ++appended;
    }
    return appended;
}

struct FingerState
{
    static constexpr size_t kMaxFingers = 64;
    std::vector<SDL_FingerID> down;
    bool hasPrimary = false;
    SDL_FingerID primary = 0;
};

FingerState& Fingers()
{
    static FingerState fingers;
    return fingers;
}

int32_t Hundredths(int origin, float normalized, int size)
{
    const double unit = std::isfinite(normalized) ? std::clamp(double(normalized), 0.0, 1.0) : 0.0;
    return static_cast<int32_t>(std::lround(std::clamp((origin + unit * size) * 100.0, -2.0e9, 2.0e9)));
}

size_t TranslateFinger(const SDL_TouchFingerEvent& finger, UINT phase, std::vector<MSG>& out)
{
    HWND window = WindowOr(finger.windowID, GetMouseFocusWindow());
    POINT origin{0, 0};
    int width = 0, height = 0;
    if (window == nullptr || !GetClientOrigin(window, &origin) || !GetClientSize(window, width, height))
        return 0;
    FingerState& fingers = Fingers();
    auto known = std::find(fingers.down.begin(), fingers.down.end(), finger.fingerId);
    if (phase == TOUCHEVENTF_DOWN && known == fingers.down.end())
    {
        if (fingers.down.size() >= FingerState::kMaxFingers)
            return 0;
        if (fingers.down.empty())
        {
            fingers.hasPrimary = true;
            fingers.primary = finger.fingerId;
        }
        fingers.down.push_back(finger.fingerId);
    }
    const bool primary = fingers.hasPrimary && fingers.primary == finger.fingerId;
    if (phase == TOUCHEVENTF_UP)
    {
        if (known != fingers.down.end())
            fingers.down.erase(known);
        if (primary)
            fingers.hasPrimary = false;
    }
    TOUCHINPUT record{};
    record.x = Hundredths(origin.x, finger.x, width);
    record.y = Hundredths(origin.y, finger.y, height);
    record.hSource = static_cast<uintptr_t>(finger.touchId);
    record.dwID = static_cast<uint32_t>(finger.fingerId);
    record.dwFlags = phase | (primary ? TOUCHEVENTF_PRIMARY : 0u);
    record.dwTime = finger.timestamp;
    const HTOUCHINPUT handle = StoreTouchRecords(&record, 1);
    Append(out, window, WM_TOUCH, 1, static_cast<LPARAM>(handle), finger.timestamp);
    return 1;
}
size_t TranslateEvent(const SDL_Event& event, std::vector<MSG>& out);
} // namespace

size_t TranslateInputEvent(const SDL_Event& event, std::vector<MSG>& out, HWND fallback)
{
    s_Fallback = fallback;
    size_t appended = TranslateEvent(event, out);
    s_Fallback = nullptr;
    // Raw mouse records and joystick notices go to the windows registered for them.
    appended += TranslateDeviceEventBytes(&event, sizeof(event), out);
    return appended;
}

namespace
{
size_t TranslateEvent(const SDL_Event& event, std::vector<MSG>& out)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return TranslateKey(event.key, event.type == SDL_KEYDOWN, out);
    case SDL_TEXTINPUT:
        return TranslateText(event.text, out);
    case SDL_TEXTEDITING:
        return TranslateEditing(event.edit, out);
    case SDL_MOUSEMOTION:
        return TranslateMotion(event.motion, out);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return TranslateButton(event.button, event.type == SDL_MOUSEBUTTONDOWN, out);
    case SDL_MOUSEWHEEL:
        return TranslateWheel(event.wheel, out);
    case SDL_FINGERDOWN:
        return TranslateFinger(event.tfinger, TOUCHEVENTF_DOWN, out);
    case SDL_FINGERMOTION:
        return TranslateFinger(event.tfinger, TOUCHEVENTF_MOVE, out);
    case SDL_FINGERUP:
        return TranslateFinger(event.tfinger, TOUCHEVENTF_UP, out);
    default:
        return 0;
    }
}
} // namespace

size_t TranslateInputEventBytes(const void* bytes, size_t size, std::vector<MSG>& out, HWND fallback)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    if (bytes != nullptr)
        std::memcpy(&event, bytes, std::min(size, sizeof(event)));
    return TranslateInputEvent(event, out, fallback);
}

void ResetFingersForTests()
{
    Fingers() = FingerState();
}
} // namespace host
