// SDL keyboard, text, mouse and finger events pushed into SDL's queue (dummy video driver) come
// back from the host's queue as the system's records, and the host's own key table, cursor and
// touch side records follow them.
#include "Platform/Host/HostInput.h"
#include "Platform/Host/HostWindowClasses.h"
#include "Platform/Host/HostWindows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
LRESULT Plain(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return host::DefWindowProc(window, message, wParam, lParam);
}

class HostInputEvents : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        host::WindowClass windowClass;
        windowClass.name = "InputTestClass";
        windowClass.procedure = &Plain;
        ASSERT_NE(host::RegisterWindowClass(windowClass), 0);
        m_Window = host::CreateWindowEx(0, "InputTestClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                        nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        m_Id = SDL_GetWindowID(static_cast<SDL_Window*>(host::GetSdlWindow(m_Window)));
        host::ResetHostInputForTests();
        Take(); // whatever the window's creation queued
    }
    void TearDown() override
    {
        host::ResetHostInputForTests();
        host::ResetWindowsForTests();
        host::UnregisterWindowClass("InputTestClass", nullptr);
    }

    // Every queued record, taken without dispatching.
    static std::vector<MSG> Take()
    {
        std::vector<MSG> records;
        MSG message;
        while (host::PeekMessage(&message, PM_REMOVE))
            records.push_back(message);
        return records;
    }
    void PushKey(SDL_Scancode code, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = m_Id;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    void PushText(const char* text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = m_Id;
        std::memcpy(event.text.text, text, std::min(std::strlen(text), sizeof(event.text.text)));
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y)
    {
        SDL_Event event{};
        event.type = type;
        event.tfinger.windowID = m_Id;
        event.tfinger.fingerId = finger;
        event.tfinger.x = x;
        event.tfinger.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    std::vector<TOUCHINPUT> Contacts(const MSG& record)
    {
        std::vector<TOUCHINPUT> contacts(LOWORD(record.wParam));
        EXPECT_TRUE(host::GetInput().GetTouchInputInfo(static_cast<HTOUCHINPUT>(record.lParam), contacts.size(),
                                                       contacts.data(), sizeof(TOUCHINPUT)));
        EXPECT_TRUE(host::GetInput().CloseTouchInputHandle(static_cast<HTOUCHINPUT>(record.lParam)));
        return contacts;
    }

    HWND m_Window = nullptr;
    Uint32 m_Id = 0;
};

uint32_t Bits(const MSG& record)
{
    return static_cast<uint32_t>(record.lParam);
}

TEST_F(HostInputEvents, KeysCarryTheSystemsLParamBitsAndAltMakesSystemKeys)
{
    PushKey(SDL_SCANCODE_RCTRL, true);
    PushKey(SDL_SCANCODE_RCTRL, true); // held: a repeat
    PushKey(SDL_SCANCODE_RCTRL, false);
    PushKey(SDL_SCANCODE_LALT, true);
    PushKey(SDL_SCANCODE_F4, true);
    PushKey(SDL_SCANCODE_F4, false);
    PushKey(SDL_SCANCODE_LALT, false);
    PushKey(SDL_SCANCODE_KP_ENTER, true);
    PushKey(SDL_SCANCODE_RETURN, true);
    const std::vector<MSG> records = Take();
    struct Expected
    {
        UINT message;
        WPARAM key;
        bool extended, alt, previous, up;
    };
    const Expected expected[] = {
        {WM_KEYDOWN, VK_CONTROL, true, false, false, false},  {WM_KEYDOWN, VK_CONTROL, true, false, true, false},
        {WM_KEYUP, VK_CONTROL, true, false, true, true},      {WM_SYSKEYDOWN, VK_MENU, false, true, false, false},
        {WM_SYSKEYDOWN, VK_F4, false, true, false, false},    {WM_SYSKEYUP, VK_F4, false, true, true, true},
        {WM_SYSKEYUP, VK_MENU, false, true, true, true},      {WM_KEYDOWN, VK_RETURN, true, false, false, false},
        {WM_KEYDOWN, VK_RETURN, false, false, true, false}, // the host keeps one VK_RETURN entry
    };
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].message, expected[i].message);
        EXPECT_EQ(records[i].wParam, expected[i].key);
        EXPECT_EQ(records[i].hwnd, m_Window);
        EXPECT_EQ((Bits(records[i]) >> 24) & 1, expected[i].extended ? 1u : 0u);
        EXPECT_EQ((Bits(records[i]) >> 29) & 1, expected[i].alt ? 1u : 0u);
        EXPECT_EQ((Bits(records[i]) >> 30) & 1, expected[i].previous ? 1u : 0u);
        EXPECT_EQ((Bits(records[i]) >> 31) & 1, expected[i].up ? 1u : 0u);
        EXPECT_EQ(Bits(records[i]) & 0xFFFF, 1u); // repeat count
    }
}

TEST_F(HostInputEvents, TheHostsKeyTableFollowsTheRecordsWithBothSides)
{
    PushKey(SDL_SCANCODE_RSHIFT, true);
    PushKey(SDL_SCANCODE_CAPSLOCK, true);
    PushKey(SDL_SCANCODE_CAPSLOCK, false);
    Take();
    host::Input& input = host::GetInput();
    EXPECT_NE(input.GetAsyncKeyState(VK_RSHIFT) & 0x8000, 0);
    EXPECT_NE(input.GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_EQ(input.GetAsyncKeyState(VK_LSHIFT) & 0x8000, 0);
    EXPECT_EQ(input.GetKeyState(VK_CAPITAL), 1); // toggled, not held
    PushKey(SDL_SCANCODE_RSHIFT, false);
    Take();
    EXPECT_EQ(input.GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST_F(HostInputEvents, TextBecomesOneCharacterRecordPerUtf16Unit)
{
    PushText("a\xC3\xA9\xF0\x9F\x98\x80");      // a, e-acute, U+1F600
    PushText("\xFF\xE2\x82");                    // a stray byte and a cut sequence
    SDL_Event full{};                            // 32 bytes with no terminator
    full.type = SDL_TEXTINPUT;
    full.text.windowID = m_Id;
    std::memset(full.text.text, 'x', sizeof(full.text.text));
    ASSERT_EQ(SDL_PushEvent(&full), 1);
    std::vector<WPARAM> units;
    for (const MSG& record : Take())
    {
        ASSERT_EQ(record.message, UINT(WM_CHAR));
        EXPECT_EQ((Bits(record) >> 31) & 1, 0u);
        units.push_back(record.wParam);
    }
    std::vector<WPARAM> expected = {'a', 0xE9, 0xD83D, 0xDE00, 0xFFFD, 0xFFFD, 0xFFFD};
    expected.insert(expected.end(), 32, 'x');
    EXPECT_EQ(units, expected);
}

TEST_F(HostInputEvents, TranslatingAKeyDownQueuesItsControlCharacterNext)
{
    PushKey(SDL_SCANCODE_RETURN, true);
    PushKey(SDL_SCANCODE_RETURN, false);
    std::vector<UINT> order;
    MSG message;
    while (host::PeekMessage(&message, PM_REMOVE))
    {
        order.push_back(message.message);
        host::TranslateMessage(&message);
        if (message.message == WM_CHAR)
        {
            EXPECT_EQ(message.wParam, WPARAM(13));
        }
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
}

TEST_F(HostInputEvents, MouseButtonsWheelsAndMotionCarryFlagsAndPositions)
{
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = m_Id;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.clicks = 1;
    event.button.x = 10;
    event.button.y = 20;
    SDL_PushEvent(&event);
    event.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&event);
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.clicks = 2;
    SDL_PushEvent(&event);
    event.button.button = SDL_BUTTON_X2;
    event.button.clicks = 1;
    SDL_PushEvent(&event);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = m_Id;
    motion.motion.which = SDL_TOUCH_MOUSEID;
    motion.motion.x = -3;
    motion.motion.y = 7;
    SDL_PushEvent(&motion);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = m_Id;
    wheel.wheel.y = -1;
    SDL_PushEvent(&wheel);
    wheel.wheel.y = 0;
    wheel.wheel.x = 2;
    SDL_PushEvent(&wheel);

    const std::vector<MSG> records = Take();
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0].message, UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(records[0].wParam, WPARAM(MK_LBUTTON));
    EXPECT_EQ(records[0].lParam, MAKELPARAM(10, 20));
    EXPECT_EQ(records[1].message, UINT(WM_LBUTTONUP));
    EXPECT_EQ(records[1].wParam, WPARAM(0));
    EXPECT_EQ(records[2].message, UINT(WM_LBUTTONDBLCLK));
    EXPECT_EQ(records[3].message, UINT(WM_XBUTTONDOWN));
    EXPECT_EQ(HIWORD(records[3].wParam), XBUTTON2);
    EXPECT_EQ(LOWORD(records[3].wParam), MK_LBUTTON | MK_XBUTTON2);
    EXPECT_EQ(records[4].message, UINT(WM_MOUSEMOVE));
    EXPECT_EQ(static_cast<int16_t>(LOWORD(records[4].lParam)), -3);
    EXPECT_EQ(records[4].extraInfo & kPenOrTouchSignature, kPenOrTouchSignature);
    EXPECT_EQ(records[0].extraInfo, 0u);
    EXPECT_EQ(records[5].message, UINT(WM_MOUSEWHEEL));
    EXPECT_EQ(static_cast<int16_t>(HIWORD(records[5].wParam)), -120);
    EXPECT_EQ(records[6].message, UINT(WM_MOUSEHWHEEL));
    EXPECT_EQ(static_cast<int16_t>(HIWORD(records[6].wParam)), 240);

    // The cursor is the last position, on the screen (the client area begins at the window's corner).
    POINT origin{0, 0}, cursor{0, 0};
    ASSERT_TRUE(host::GetClientOrigin(m_Window, &origin));
    ASSERT_TRUE(host::GetInput().GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, origin.x - 3);
    EXPECT_EQ(cursor.y, origin.y + 7);
}

TEST_F(HostInputEvents, FingersBecomeTouchRecordsWithThePrimaryContactMarked)
{
    PushFinger(SDL_FINGERDOWN, 7, 0.5f, 0.25f);
    PushFinger(SDL_FINGERDOWN, 8, 1.0f, 1.0f);
    PushFinger(SDL_FINGERMOTION, 8, 2.0f, -1.0f); // outside the window: held at its edge
    PushFinger(SDL_FINGERUP, 7, 0.5f, 0.25f);
    PushFinger(SDL_FINGERDOWN, 9, 0.0f, 0.0f);   // another finger is down: not primary
    const std::vector<MSG> records = Take();
    ASSERT_EQ(records.size(), 5u);
    POINT origin{0, 0};
    ASSERT_TRUE(host::GetClientOrigin(m_Window, &origin));
    const UINT flags[] = {TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY, TOUCHEVENTF_DOWN, TOUCHEVENTF_MOVE,
                          TOUCHEVENTF_UP | TOUCHEVENTF_PRIMARY, TOUCHEVENTF_DOWN};
    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(records[i].message, UINT(WM_TOUCH));
        const std::vector<TOUCHINPUT> contacts = Contacts(records[i]);
        ASSERT_EQ(contacts.size(), 1u);
        EXPECT_EQ(contacts[0].dwFlags, flags[i]);
    }
    // Hundredths of a screen pixel.
    PushFinger(SDL_FINGERDOWN, 10, 0.5f, 0.25f);
    const std::vector<MSG> last = Take();
    ASSERT_EQ(last.size(), 1u);
    const std::vector<TOUCHINPUT> contact = Contacts(last[0]);
    EXPECT_EQ(contact[0].x, (origin.x + 100) * 100);
    EXPECT_EQ(contact[0].y, (origin.y + 25) * 100);
    EXPECT_EQ(contact[0].dwID, 10u);
    // A closed or unknown handle gives nothing.
    TOUCHINPUT unused{};
    EXPECT_FALSE(host::GetInput().GetTouchInputInfo(static_cast<HTOUCHINPUT>(last[0].lParam), 1, &unused,
                                                    sizeof(TOUCHINPUT)));
}

TEST_F(HostInputEvents, AnUnreadableEventGivesNoRecord)
{
    std::vector<MSG> records;
    const uint8_t noise[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(host::TranslateInputEventBytes(noise, sizeof(noise), records), 0u);
    EXPECT_EQ(host::TranslateInputEventBytes(nullptr, 0, records), 0u);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = 0xDEAD; // no such window, and none has the focus
    key.key.keysym.scancode = SDL_SCANCODE_A;
    EXPECT_EQ(host::TranslateInputEventBytes(&key, sizeof(key), records), 0u);
    EXPECT_TRUE(records.empty());
}

TEST_F(HostInputEvents, CaptureGoesToOneWindowAndTheLoserHearsOfIt)
{
    static std::vector<HWND> s_Told;
    host::WindowClass other;
    other.name = "CaptureTestClass";
    other.hostOnly = true;
    other.procedure = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_CAPTURECHANGED)
            s_Told.push_back(window);
        return host::DefWindowProc(window, message, wParam, lParam);
    };
    ASSERT_NE(host::RegisterWindowClass(other), 0);
    HWND first = host::CreateWindowEx(0, "CaptureTestClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr);
    HWND second = host::CreateWindowEx(0, "CaptureTestClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr);
    s_Told.clear();
    host::Input& input = host::GetInput();
    EXPECT_EQ(input.SetCapture(first), nullptr);
    EXPECT_EQ(input.SetCapture(second), first);
    EXPECT_TRUE(input.ReleaseCapture());
    EXPECT_EQ(input.GetCapture(), nullptr);
    EXPECT_EQ(s_Told, (std::vector<HWND>{first, second}));
    host::ResetWindowsForTests();
    host::UnregisterWindowClass("CaptureTestClass", nullptr);
}
} // namespace
