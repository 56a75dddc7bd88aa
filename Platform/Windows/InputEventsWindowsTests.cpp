// GUI input events and touch input: window messages through the main window's procedure become
// GUI events, WM_TOUCH records of the recording fake become touches, and the device poll of a
// frame's update presses the mouse buttons from the touches and synthesizes their GUI events.
#include "Platform/Windows/InputTestSupport.h"

#include "Runtime/Player/TouchInput.h"

#include <cfloat>

namespace
{
using GUIKeyEvents = InputFixture;

// The four fields the key tests compare, so that an expected list reads as one short row per
// event.
struct Seen
{
    int32_t type;
    uint16_t keyCode;
    uint16_t character;
    int32_t modifiers;
    // Compares every field, which lets whole vectors be checked with a single EXPECT_EQ.
    bool operator==(const Seen&) const = default;
};

// Used by the test framework to print a mismatch as readable fields instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << "{" << seen.type << " key " << seen.keyCode << " char " << seen.character << " mod " << seen.modifiers
               << "}";
}

std::vector<Seen> KeyEvents(const std::vector<InputEvent>& events)
{
    std::vector<Seen> seen;
    for (const InputEvent& event : events)
        seen.push_back(Seen{event.type, event.keyCode, event.character, event.modifiers});
    return seen;
}

TEST_F(GUIKeyEvents, TypingGivesKeyAndCharacterEvents)
{
    // A letter key gives two events: one with key code 97 and no character, then one with
    // character 97 and no key code. In the rows below, 4 is a key-down and 5 a key-up.
    Send(WM_KEYDOWN, 'A', 1);
    Send(WM_CHAR, 'a', 1);
    // Bits 30 and 31 are set, as in a real release message: the key was down before and is now
    // going up.
    Send(WM_KEYUP, 'A', LPARAM(0xC0000001));
    // The held state is what puts 0x01 into the modifiers of the following rows. The shift key's
    // own message has no row, so it must not come out of the queue as an event.
    m_Host.input.Hold(VK_SHIFT, true);
    Send(WM_KEYDOWN, VK_SHIFT, 1);
    Send(WM_KEYDOWN, VK_TAB, 1);
    // Tab passes the control character filter and arrives as 9. Enter below is changed from 13 to
    // 10.
    Send(WM_CHAR, 9, 1);
    m_Host.input.Hold(VK_SHIFT, false);
    Send(WM_KEYDOWN, VK_RETURN, 1);
    Send(WM_CHAR, 13, 1);
    Send(WM_CHAR, 27, 1);                        // escape: no character event
    Send(WM_CHAR, 'b', LPARAM(0x80000001));      // a released-key character: nothing
    EXPECT_EQ(KeyEvents(TakeEvents()), (std::vector<Seen>{
                                           {4, 97, 0, 0},
                                           {4, 0, 97, 0},
                                           {5, 97, 0, 0},
                                           {4, 9, 0, 0x01},
                                           {4, 0, 9, 0x01},
                                           {4, 13, 0, 0},
                                           {4, 0, 10, 0},
                                       }));
}

TEST_F(GUIKeyEvents, FunctionKeysAndModifiersAndRepeat)
{
    struct Case
    {
        WPARAM key;
        LPARAM lParam;
        uint16_t keyCode;
        bool function;
    };
    // Delete has key code 127 and is still reported, because the filter for 127 looks at
    // characters and not at key codes. VK_OEM_1 sits at the start of the excluded punctuation
    // range. Control with bit 24 set becomes the right-hand key, 305, whose virtual key lies above
    // F1 and so gets the function mark.
    const Case cases[] = {
        {VK_LEFT, 0, 276, true},   {VK_F1 + 4, 0, 286, true},     {VK_PRIOR, 0, 280, true},
        {VK_DELETE, 0, 127, true}, {VK_BACK, 0, 8, true},     {'A', 0, 97, false},
        {'5', 0, 53, false},       {VK_OEM_1, 0, 59, false},  {VK_CONTROL, LPARAM(1) << 24, 305, true},
    };
    for (const Case& c : cases)
    {
        // The 1 is the repeat count in the low bits. Bit 30 stays clear, so no case may look like
        // a repeat.
        Send(WM_KEYDOWN, c.key, c.lParam | 1);
        const std::vector<InputEvent> events = TakeEvents();
        ASSERT_EQ(events.size(), 1u) << c.key;
        EXPECT_EQ(events[0].keyCode, c.keyCode);
        EXPECT_EQ((events[0].modifiers & InputEvent::kFunctionKey) != 0, c.function) << c.key;
        EXPECT_EQ(events[0].keyRepeat, 0);
    }
    // Held after the table is done, so the cases above ran without modifiers. The exact comparison
    // below also shows that a letter gets no function mark.
    m_Host.input.Hold(VK_CONTROL, true);
    m_Host.input.Hold(VK_RWIN, true);
    m_Host.input.Hold(VK_CAPITAL, true);
    // Bit 30 says the key was already down, which makes this a repeat.
    Send(WM_KEYDOWN, 'A', LPARAM(0x40000001));
    const std::vector<InputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].modifiers, InputEvent::kControl | InputEvent::kCommand | InputEvent::kCapsLock);
    EXPECT_EQ(events[0].keyRepeat, 1);
}

using GUIMouseEvents = InputFixture;

TEST_F(GUIMouseEvents, WheelsScrollWithoutMovingTheLastPosition)
{
    // Sets the last mouse position; its own event is thrown away. If the wheel messages moved that
    // position, the identical move below would have a delta and come out as a third event.
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(50, 60));
    TakeEvents();
    // The cast gives 0xFF88, the 16-bit form of -120, placed in the upper word.
    Send(WM_MOUSEWHEEL, WPARAM(uint16_t(-120)) << 16, 0);
    Send(WM_MOUSEHWHEEL, WPARAM(120) << 16, 0);
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(50, 60)); // back where the last mouse event was: no move
    const std::vector<InputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEvent::kScrollWheel);
    EXPECT_EQ(events[0].mouseDelta, Vector2f(0.0f, 3.0f));
    // With a view 240 high, window y 60 is stored as 240 - 1 - 60 = 179 from the bottom, and
    // turning it back for the GUI gives 240 - 179 = 61.
    EXPECT_EQ(events[0].mousePosition, Vector2f(50.0f, 61.0f));
    EXPECT_EQ(events[1].mouseDelta, Vector2f(3.0f, 0.0f));
}

TEST_F(GUIMouseEvents, ButtonsDoubleClicksDragsAndXButtons)
{
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    Send(WM_LBUTTONUP, 0, 0);
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    Send(WM_LBUTTONUP, 0, 0);
    // The extra buttons have no entry in the translation, so they must not add to the four clicks
    // expected below.
    Send(WM_XBUTTONDOWN, WPARAM(XBUTTON1) << 16, 0);
    Send(WM_XBUTTONUP, WPARAM(XBUTTON1) << 16, 0);
    std::vector<std::pair<int, int>> clicks;
    for (const InputEvent& event : TakeEvents())
    {
        EXPECT_EQ(event.button, 0);
        clicks.emplace_back(event.type, event.clickCount);
    }
    // Each pair is type and click count, with 0 for down and 1 for up. The second press arrives as
    // a double click with count 2, while its release still counts 1.
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {0, 2}, {1, 1}}));

    struct Case
    {
        WPARAM flags;
        int32_t type;
        int32_t button;
    };
    const Case cases[] = {{0, 2, 0}, {MK_LBUTTON, 3, 0}, {MK_RBUTTON, 3, 1}, {MK_LBUTTON | MK_MBUTTON, 3, 2},
                          {MK_RBUTTON | MK_MBUTTON, 3, 3}};
    // Every step moves by one pixel, because a move without a delta would be ignored. The clicks
    // above ended at x 0, so the first step gives 1 as well.
    int x = 1;
    for (const Case& c : cases)
    {
        Send(WM_MOUSEMOVE, c.flags, MAKELPARAM(x++, 5));
        const std::vector<InputEvent> events = TakeEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, c.type);
        EXPECT_EQ(events[0].button, c.button);
        EXPECT_EQ(events[0].mouseDelta.x, 1.0f);
    }
}

using TouchMessages = InputFixture;

// Builds a record the way the system delivers it: pixel 20 becomes 2050, and dividing by 100 leads
// back to 20.
TOUCHINPUT Contact(int id, int x, int y, uint32_t flags, uint32_t time = 0)
{
    TOUCHINPUT record{};
    record.x = x * 100 + 50; // hundredths; the half pixel is dropped
    record.y = y * 100 + 50;
    record.dwID = id;
    record.dwFlags = flags;
    record.dwTime = time;
    return record;
}

TEST_F(TouchMessages, WithoutMultiTouchOnlyThePrimaryContactCounts)
{
    SetMultiTouchEnabled(false);
    // The primary contact is second in the list, so the search has to pass over one contact and
    // stop before the third.
    const HTOUCHINPUT handle = m_Host.input.AddTouchMessage(
        {Contact(1, 10, 10, TOUCHEVENTF_DOWN), Contact(2, 20, 20, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY),
         Contact(3, 30, 30, TOUCHEVENTF_DOWN)});
    Send(WM_TOUCH, 3, static_cast<LPARAM>(handle));
    ASSERT_EQ(GetTouchCount(), 1);
    Touch touch;
    ASSERT_TRUE(GetTouch(0, touch));
    // Touch y counts from the bottom: 240 - 1 - 20 = 219.
    EXPECT_EQ(touch.position, Vector2f(20.0f, 219.0f));
    EXPECT_TRUE(m_Host.input.touches.empty()); // the handle was closed
}

TEST_F(TouchMessages, AMessageClaimingMoreContactsThanItHasReadsNoneOfTheMissingOnes)
{
    const HTOUCHINPUT handle = m_Host.input.AddTouchMessage({Contact(1, 10, 10, TOUCHEVENTF_DOWN)});
    // The claimed 65535 contacts are cut to 32. One record is real and the other 31 stay zeroed,
    // without a down, up or move flag, so they add nothing.
    Send(WM_TOUCH, 0xFFFF, static_cast<LPARAM>(handle));
    EXPECT_EQ(GetTouchCount(), 1);
    Send(WM_TOUCH, 1, 0x7777); // an unknown handle: nothing
    // Still the touch from the message before; the failed read neither adds nor removes one.
    EXPECT_EQ(GetTouchCount(), 1);
}

TEST_F(TouchMessages, TwoFingersPressTwoMouseButtonsAndReleaseThemWithTwoUpsEach)
{
    // Without this the touches would still move the mouse, but the keys 323 and 324 would stay up.
    m_Input->SetSimulateMouseWithTouches(true);
    Send(WM_TOUCH, 2,
         static_cast<LPARAM>(m_Host.input.AddTouchMessage(
             {Contact(1, 10, 10, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY), Contact(2, 1000, 30, TOUCHEVENTF_DOWN)})));
    // Discards what the message itself queued, so the checks below see the poll's events alone.
    TakeEvents();
    // The device poll: it reads the two live touches, presses their buttons and posts the GUI
    // events.
    Object().Update(false);
    EXPECT_TRUE(m_Input->GetKey(323));
    EXPECT_TRUE(m_Input->GetKey(324));
    // The second touch is clamped into the view (x = W); the mouse sits at the average.
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f((10.0f + 320.0f) / 2.0f, (229.0f + 209.0f) / 2.0f));
    // Placing the mouse at the average also posts a move, which is left out here to compare the
    // presses in their order, left before right.
    std::vector<std::pair<int, int>> downs;
    for (const InputEvent& event : TakeEvents())
        if (event.type != InputEvent::kMouseMove)
            downs.emplace_back(event.type, event.button);
    EXPECT_EQ(downs, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));

    m_Input->ClearInputFrameState(); // the frame's end
    UpdateTouchFrame();
    Send(WM_TOUCH, 2,
         static_cast<LPARAM>(m_Host.input.AddTouchMessage(
             {Contact(1, 10, 10, TOUCHEVENTF_UP | TOUCHEVENTF_PRIMARY), Contact(2, 1000, 30, TOUCHEVENTF_UP)})));
    TakeEvents();
    // Steps the tracker past the two ups, so the poll finds no live touch and releases both
    // buttons.
    UpdateTouchFrame();
    Object().Update(false);
    EXPECT_FALSE(m_Input->GetKey(323));
    EXPECT_FALSE(m_Input->GetKey(324));
    std::vector<InputEvent> ups;
    for (const InputEvent& event : TakeEvents())
        if (event.type == InputEvent::kMouseUp)
            ups.push_back(event);
    // Two events for each button, in pairs: the release at the mouse position, then the one far
    // outside the view. The left pair comes before the right pair.
    ASSERT_EQ(ups.size(), 4u);
    EXPECT_EQ(ups[0].button, 0);
    EXPECT_EQ(ups[1].mousePosition, Vector2f(FLT_MAX, FLT_MAX));
    EXPECT_EQ(ups[2].button, 1);
    EXPECT_EQ(ups[3].mousePosition, Vector2f(FLT_MAX, FLT_MAX));
}

TEST_F(TouchMessages, RegistrationIsPrintedAndMissingEntryPointsDoNothing)
{
    // Three calls with three outcomes: registered, refused, and not offered. The last prints
    // nothing and doesn't try to register, which is why two registrations are counted below.
    testing::internal::CaptureStdout();
    InitializeTouch(m_Window);
    m_Host.input.registerTouchFails = true;
    InitializeTouch(m_Window);
    m_Host.input.touchOffered = false;
    InitializeTouch(m_Window);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "<RI> Initialized touch support.\r\n<RI> Touch support initialization failed: " +
                  std::string(FormatSystemErrorMessage(EPERM).c_str()) + ".\r\n");
    EXPECT_EQ(std::count(m_Host.input.calls.begin(), m_Host.input.calls.end(), "RegisterTouchWindow"), 2);
    // Asked once and kept.
    m_Host.input.touchDevice = true;
    EXPECT_TRUE(IsTouchSupported());
    m_Host.input.touchDevice = false;
    // The device is gone by now, but the first answer still stands.
    EXPECT_TRUE(IsTouchSupported());
}
} // namespace
