// Keyboard and mouse input: records reach the input object through the main window's procedure
// (a real host window, SDL's dummy driver), the host's key state, cursor and failures come from
// the recording fake, and a frame's update applies what was gathered to the InputManager.
#include "Platform/Windows/InputTestSupport.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"

#include <SDL.h>

#include <cstring>

namespace
{
using KeyInput = InputFixture;

// Bits of a key message's lParam: 31 is set on release, 24 marks extended keys such as right Ctrl
// and keypad Enter, 29 tells that Alt is held. The cast comes before the shift so that it is done
// in the width of LPARAM.
constexpr LPARAM kUp = LPARAM(1) << 31;
constexpr LPARAM kExtended = LPARAM(1) << 24;
constexpr LPARAM kAltHeld = LPARAM(1) << 29;

// Sends each message through the window procedure, compares the pending events in order, then runs
// one update and checks the key states it leaves. An empty event list means that the virtual key
// has no key code.
TEST_F(KeyInput, KeyMessagesBecomeKeyEventsByTheVirtualKeyTable)
{
    struct Case
    {
        const char* name;
        UINT message;
        WPARAM key;
        LPARAM lParam;
        bool rightShiftHeld;
        std::vector<std::pair<int, bool>> events;
    };
    // One message can yield two events. A Shift release does not tell its side, so both sides are
    // reported from the live state: 304 up, 303 still down. Ctrl with Alt puts 313 before 306, and
    // right Alt puts it before 307.
    const Case cases[] = {
        {"shift up, right still held", WM_KEYUP, VK_SHIFT, kUp, true, {{304, false}, {303, true}}},
        {"ctrl with alt (alt gr)", WM_KEYDOWN, VK_CONTROL, kAltHeld, false, {{313, true}, {306, true}}},
        {"ctrl with alt, up", WM_KEYUP, VK_CONTROL, kAltHeld | kUp, false, {{313, false}, {306, false}}},
        {"right ctrl", WM_KEYDOWN, VK_CONTROL, kExtended, false, {{305, true}}},
        {"right alt", WM_SYSKEYDOWN, VK_MENU, kExtended, false, {{313, true}, {307, true}}},
        {"left alt", WM_SYSKEYUP, VK_MENU, kUp, false, {{308, false}}},
        {"keypad enter", WM_KEYDOWN, VK_RETURN, kExtended, false, {{271, true}}},
        {"enter", WM_KEYDOWN, VK_RETURN, 0, false, {{13, true}}},
        {"f15", WM_KEYDOWN, VK_F15, 0, false, {{296, true}}},
        {"letter", WM_KEYDOWN, 'Q', 0, false, {{113, true}}},
        {"oem 102", WM_KEYDOWN, VK_OEM_102, 0, false, {{92, true}}},
        {"clear", WM_KEYDOWN, VK_CLEAR, 0, false, {}},
        {"separator", WM_KEYDOWN, VK_SEPARATOR, 0, false, {}},
        {"f16", WM_KEYDOWN, VK_F16, 0, false, {}},
        {"beyond the table", WM_KEYDOWN, 0x1234, 0, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before the message is sent, because the pending events already carry the side that
        // was read from the held keys.
        m_Host.input.Hold(VK_RSHIFT, c.rightShiftHeld);
        Send(c.message, c.key, c.lParam);
        std::vector<std::pair<int, bool>> events;
        for (const InputKeyEvent& event : GetPlatformInput()->GetPendingKeyEvents())
            events.emplace_back(event.keyCode, event.down);
        EXPECT_EQ(events, c.events);
        // Nothing reaches the InputManager before the frame's update.
        for (const auto& [code, down] : c.events)
            EXPECT_FALSE(m_Input->GetKeyDown(code) || m_Input->GetKeyUp(code));
        // The update also empties the pending list, so the next case compares only its own events.
        GetPlatformInput()->Update(false);
        for (const auto& [code, down] : c.events)
            EXPECT_EQ(m_Input->GetKey(code), down) << code;
        // Lets go of the keys pressed here, so the next case does not start with them held.
        m_Input->ResetInputAxes();
    }
}

// Keys travel only through the object, so 'A' is lost, while the handlers for buttons, characters
// and moves call the InputManager directly.
TEST_F(KeyInput, WithoutTheInputObjectKeysAreIgnoredButMouseAndCharactersStillArrive)
{
    ShutdownInput();
    Send(WM_KEYDOWN, 'A', 0);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Send(WM_CHAR, 'z', 1);
    // With the client origin at screen (0, 0) the point (10, 0) survives the trip to screen
    // coordinates and back unchanged, and its y becomes 240 - 0 - 1 = 239.
    m_Host.input.clientOrigin = POINT{0, 0};
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(10, 0));
    EXPECT_FALSE(m_Input->GetKey(97));
    EXPECT_TRUE(m_Input->GetKey(323));
    EXPECT_EQ(m_Input->GetInputString(), "z");
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(10.0f, 239.0f));
    EXPECT_FALSE(IsMousePresent());
}

// Checks the UTF-8 made from UTF-16 units that arrive one per message. A surrogate without its
// partner becomes U+FFFD, the bytes EF BF BD, and does not swallow the unit after it.
TEST_F(KeyInput, TypedCharactersSkipControlsAndJoinSurrogatePairs)
{
    struct Case
    {
        std::vector<WPARAM> characters;
        std::string typed;
    };
    // In the first case 1, 7, 9, 27 and 31 are dropped. In the last one the first high half is
    // given up when the second arrives, and the second still pairs with 0xDE00.
    const Case cases[] = {
        {{'a', 1, 7, 8, 9, 10, 13, 27, 31, 127}, "a\x08\x0A\x0D\x7F"},
        {{0xE9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},          // one 4-byte character, not two halves
        {{0xDE00, 'x'}, "\xEF\xBF\xBD" "x"},             // a low half alone
        {{0xD83D, 'x'}, "\xEF\xBF\xBD" "x"},             // a high half followed by something else
        {{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases)
    {
        // Empties the typed string, which would otherwise grow from case to case. No case ends on
        // a waiting high half, so none leaks into the next.
        m_Input->ClearInputFrameState();
        for (WPARAM character : c.characters)
            Send(WM_CHAR, character, 1);
        EXPECT_EQ(std::string(m_Input->GetInputString().c_str()), c.typed) << c.typed;
    }
}

using MouseInput = InputFixture;

// Takes the conversion apart step by step: the vertical flip, clamping, offset with scale, then
// the two failures, one silent and one logged.
TEST_F(MouseInput, ScreenPointsMapToTheGameViewFromTheBottomLeft)
{
    Vector2f out;
    // Scale 1, no offset, a 320 x 240 view.
    ASSERT_TRUE(ScreenToGamePosition(m_Window, 0, 0, false, out));
    EXPECT_EQ(out, Vector2f(0.0f, 239.0f));
    ASSERT_TRUE(ScreenToGamePosition(m_Window, -5, 10, false, out));
    EXPECT_EQ(out.x, -5.0f);
    ASSERT_TRUE(ScreenToGamePosition(m_Window, -5, 10, true, out));
    EXPECT_EQ(out.x, 0.0f);
    ASSERT_TRUE(ScreenToGamePosition(m_Window, 1000, 1000, true, out));
    // Clamping goes up to the width itself, 320, not to the last column, 319. Before it, y is 240
    // - 1000 - 1 = -761, which is raised to 0.
    EXPECT_EQ(out, Vector2f(320.0f, 0.0f));
    // Offset and scale, ties upward.
    m_Screen->GetScreen().viewportX = 10;
    m_Screen->GetScreen().scaleX = 0.5f;
    ASSERT_TRUE(ScreenToGamePosition(m_Window, 13, 0, false, out));
    // (13 - 10) * 0.5 is 1.5, and the tie goes up to 2.
    EXPECT_EQ(out.x, 2.0f);
    // A hidden window converts nothing and says nothing.
    LogCapture log;
    host::ShowWindow(m_Window, SW_HIDE);
    EXPECT_FALSE(ScreenToGamePosition(m_Window, 0, 0, false, out));
    // Switched on only after the hidden call. Once the window is shown again the conversion gets
    // as far as the failing host call, whose message must be the single log entry.
    m_Host.input.screenToClientFails = true;
    host::ShowWindow(m_Window, SW_SHOW);
    EXPECT_FALSE(ScreenToGamePosition(m_Window, 0, 0, false, out));
    ASSERT_EQ(log.Count(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the system's error text after it is not compared.
    EXPECT_EQ(log.Entries()[0].text.rfind("<I.Mouse> Failed to convert screen coordinates to client:\r\n", 0), 0u);
}

// The update asks the host for the cursor itself, without a mouse message: (20, 40) gives y = 240
// - 40 - 1 = 199.
TEST_F(MouseInput, TheCursorIsReadEveryUpdateAndOnlyRealFailuresAreLogged)
{
    m_Host.input.cursor = POINT{20, 40};
    GetPlatformInput()->Update(false);
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(20.0f, 199.0f));
    LogCapture log;
    m_Host.input.cursorError = EACCES; // the secure desktop
    GetPlatformInput()->Update(false);
    EXPECT_EQ(log.Count(), 0u);
    m_Host.input.cursorError = EIO;
    GetPlatformInput()->Update(false);
    // A count of 1 shows that this error was logged and that the access error before it added
    // nothing.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_EQ(log.Entries()[0].text, "<I> Failed to get cursor position:\r\n" + std::string(FormatSystemErrorMessage(EIO).c_str()));
}

// The count runs 1, 2, 1, 0 over the first four messages, and the host's capture is let go only at
// 0. The second half takes the capture away while two buttons are still down.
TEST_F(MouseInput, CaptureIsCountedOverButtonsAndResetWhenLost)
{
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 0);
    Send(WM_LBUTTONUP, MK_RBUTTON, 0);
    EXPECT_EQ(m_Host.input.capture, m_Window);
    EXPECT_EQ(GetMouseCaptureCount(), 1);
    Send(WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(m_Host.input.capture, nullptr);
    EXPECT_EQ(GetMouseCaptureOwner(), nullptr);

    Send(WM_MBUTTONDOWN, MK_MBUTTON, 0);
    Send(WM_XBUTTONDOWN, WPARAM(XBUTTON2) << 16, 0);
    EXPECT_EQ(GetMouseCaptureCount(), 2);
    // Button codes start at 323: the middle button is 323 + 2 and the second X button 323 + 4.
    EXPECT_TRUE(m_Input->GetKey(325));
    EXPECT_TRUE(m_Input->GetKey(327));
    Send(WM_CAPTURECHANGED, 0, 0);
    EXPECT_EQ(GetMouseCaptureOwner(), nullptr);
    EXPECT_EQ(GetMouseCaptureCount(), 0);
    // The high word carries the X button's number; 3 is neither XBUTTON1 nor XBUTTON2, so neither
    // a key nor a capture may come of it.
    Send(WM_XBUTTONDOWN, WPARAM(3) << 16, 0); // no such X button
    EXPECT_EQ(GetMouseCaptureCount(), 0);
}

// Calls the handler directly, because final is not visible through Send. Each call starts with
// final false, so a true value can only come from the wheel case. 0xFF88 in the high word is -120
// as a signed 16-bit number.
TEST_F(MouseInput, TheWheelMessageIsAnsweredWithoutDefaultProcessing)
{
    bool final = false;
    EXPECT_EQ(HandleInputMessage(m_Window, WM_MOUSEWHEEL, WPARAM(0xFF88) << 16, 0, final), 0);
    EXPECT_TRUE(final);
    final = false;
    // Raw input must still get default processing, so the flag has to stay clear.
    HandleInputMessage(m_Window, WM_INPUT, 0, 0, final);
    EXPECT_FALSE(final);
}

using InputUpdate = InputFixture;

// Sets up a held key and button, a joystick axis off centre and one event not yet applied;
// deactivation must release the held ones, centre the axis and drop the event.
TEST_F(InputUpdate, DeactivationReleasesEverythingAndLosesPendingEvents)
{
    TestInput& input = Object();
    JoystickState& joystick = input.AddJoystick(0);
    Send(WM_KEYDOWN, 'A', 0);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    input.Update(false);
    // Clears the edges left by the press, so the GetKeyUp seen below can only come from the
    // deactivation.
    m_Input->ClearInputFrameState();
    // Joystick 0 of the object is joystick 1 of the InputManager. The axis is set by hand on both
    // sides, as no update runs before the deactivation to carry it over, and both must return to
    // zero.
    m_Input->SetJoystickAxis(1, 3, 0.5f);
    joystick.axes[3] = 0.5f;
    Send(WM_KEYDOWN, 'B', 0); // not applied yet
    DeactivateInput();
    EXPECT_TRUE(m_Input->GetKeyUp(97));
    EXPECT_FALSE(m_Input->GetKey(97));
    EXPECT_FALSE(m_Input->GetKey(323));
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 3), 0.0f);
    EXPECT_EQ(joystick.axes[3], 0.0f);
    ActivateInput();
    // A 'B' that had survived the deactivation would be pressed by this update.
    input.Update(false);
    EXPECT_FALSE(m_Input->GetKey(98));
}

// The button is set while its message is handled and does not wait for the update. The eaten key
// must also be gone from the pending list, or it could still arrive once the text field gives up
// the focus.
TEST_F(InputUpdate, TextFieldFocusEatsKeysButNotMouseButtons)
{
    m_Input->SetEatKeyPressOnTextFieldFocus(true);
    m_Input->SetTextFieldInput(true);
    Send(WM_KEYDOWN, 'A', 0);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    GetPlatformInput()->Update(false);
    EXPECT_FALSE(m_Input->GetKey(97));
    EXPECT_TRUE(m_Input->GetKey(323));
    EXPECT_TRUE(GetPlatformInput()->GetPendingKeyEvents().empty());
}

// Covers the three outcomes of an update: drained while paused, applied, and put off because the
// poll failed.
TEST_F(InputUpdate, PausedUpdatesDrainAndAppliedOnesScaleTheRawMotion)
{
    TestInput& input = Object();
    input.Motion(10.0f, 4.0f, 1.0f, -1.0f);
    Send(WM_KEYDOWN, 'A', 0);
    // State 2 makes UpdateInput drain, so the key press and the motion are both consumed without
    // reaching the InputManager.
    SetPlayerPauseState(2);
    UpdateInput();
    EXPECT_FALSE(m_Input->GetKey(97));
    EXPECT_TRUE(input.GetPendingKeyEvents().empty());
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector2f(0.0f, 0.0f));
    SetPlayerPauseState(0);
    input.Motion(10.0f, 4.0f, 1.0f, -1.0f);
    UpdateInput();
    // Motion is halved and its y turned over, so (10, 4) becomes (5, -2); the wheel passes
    // unscaled.
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector2f(5.0f, -2.0f));
    EXPECT_EQ(m_Input->GetMouseScrollDelta(), Vector2f(1.0f, -1.0f));
    // A failing poll keeps everything for the next update.
    input.pollResult = false;
    Send(WM_KEYDOWN, 'C', 0);
    // The failed poll is reported by the return value and leaves the press of 'C' pending, so the
    // next good update delivers it.
    EXPECT_FALSE(input.Update(false));
    EXPECT_FALSE(m_Input->GetKey(99));
    input.pollResult = true;
    EXPECT_TRUE(input.Update(false));
    EXPECT_TRUE(m_Input->GetKey(99));
}

// Joystick 1 of the object is joystick 2 of the InputManager, and a single button event sets two
// keys, the one for any joystick and the one for its own.
TEST_F(InputUpdate, JoystickButtonsPressTheGenericAndTheirOwnKeys)
{
    TestInput& input = Object();
    JoystickState& joystick = input.AddJoystick(1);
    joystick.axes[2] = -0.25f;
    joystick.buttonEvents = {{5, true}, {25, true}};
    input.Update(false);
    EXPECT_EQ(m_Input->GetJoystickAxis(2, 2), -0.25f);
    EXPECT_TRUE(m_Input->GetKey(NameToKeyCode("joystick button 5")));
    EXPECT_TRUE(m_Input->GetKey(NameToKeyCode("joystick 2 button 5")));
    // The events must be used up, or the next update would apply them again.
    EXPECT_TRUE(joystick.buttonEvents.empty());
}

using InputStartup = InputFixture;

TEST_F(InputStartup, InitializingPrintsOnceAndAFailedStartLeavesNoObject)
{
    // Removes the fixture's object but keeps its factory, so the calls below still make a
    // TestInput.
    ShutdownInput();
    testing::internal::CaptureStdout();
    InitializeInput(m_Window);
    InitializeInput(m_Window);
    std::string printed = testing::internal::GetCapturedStdout();
    // One pair of lines for two calls: the second found an object and returned before printing.
    EXPECT_EQ(printed, "<RI> Initializing input.\r\n<RI> Input initialized.\r\n");
    EXPECT_TRUE(IsMousePresent());
    // The player's input reset now drains the object first.
    ActivateInput();
    Send(WM_KEYDOWN, 'A', 0);
    // Gets to ResetPlatformInputAxes through the hook that InitializeInput installed; without its
    // drain the press of 'A' would still be pending.
    ResetInputAxes();
    EXPECT_TRUE(GetPlatformInput()->GetPendingKeyEvents().empty());
    ShutdownInput();

    // Has to be static, because the object is made and started inside InitializeInput, where the
    // test cannot reach it. The fixture's SetUp sets it back for the next test.
    TestInput::s_FailInitialize = true;
    testing::internal::CaptureStdout();
    InitializeInput(m_Window);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "<RI> Initializing input.\r\n<RI> Input initialization failed.\r\n");
    EXPECT_FALSE(IsInputInitialized());
    EXPECT_FALSE(IsMousePresent());
}

// A record is dropped only if it carries the whole signature, belongs to the game's window, and
// lies in the client area or the window has no caption. Each case changes one of these conditions.
TEST_F(InputStartup, PenAndTouchMouseRecordsOverTheGameWindowAreDropped)
{
    // Static so that a lambda without captures can count in it, and zeroed on its own line because
    // a static keeps its value if the test runs again in the same process.
    static int s_Dispatched;
    s_Dispatched = 0;
    HWND other = MakeWindowWithProcedure([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++s_Dispatched; });
    struct Case
    {
        HWND window;
        UINT style;
        uintptr_t extra;
        LPARAM where;
        bool dispatched;
    };
    // The second and third cases use the same point, x 400, outside the client area: it is passed
    // on with a caption and dropped without one.
    const Case cases[] = {
        {m_Window, WS_OVERLAPPEDWINDOW, 0xFF515780, MAKELPARAM(10, 10), false}, // inside the client area
        {m_Window, WS_OVERLAPPEDWINDOW, 0xFF515780, MAKELPARAM(400, 10), true}, // on the frame
        {m_Window, WS_POPUP, 0xFF515780, MAKELPARAM(400, 10), false},          // no caption
        {m_Window, WS_OVERLAPPEDWINDOW, 0xFF515600, MAKELPARAM(10, 10), true},  // not the signature
        {other, 0, 0xFF515780, MAKELPARAM(1, 1), true},                         // another window
    };
    for (const Case& c : cases)
    {
        host::SetWindowStyle(m_Window, c.style);
        const int before = s_Dispatched;
        const MSG message{WM_MOUSEMOVE, 0, c.where, c.window, 0, c.extra};
        EXPECT_EQ(DispatchPlayerMessage(message), c.dispatched);
        // Only the other window's procedure counts its records; for the game window the returned
        // flag alone tells whether the record went on.
        EXPECT_EQ(s_Dispatched, before + (c.window == other ? 1 : 0));
    }
}

} // namespace

namespace
{
// The player's own road: SDL events pushed into SDL's queue (dummy driver) become records at the
// host's boundary, the main loop dispatches them to the main window's procedure, and its next
// frame applies them; what the frame's input pass sees is kept before the frame's end clears it.
struct FrameSight
{
    // These are press edges from the first frame, not held state, so the release of right Ctrl
    // within that frame does not hide its press.
    bool rightCtrlDown = false;
    bool leftButtonDown = false;
    std::string typed;
    std::vector<std::pair<int32_t, uint16_t>> events; // GUI event type and key code or character
    // Goes up in every frame that has an InputManager, though only the first one fills the fields
    // above. The timer reads it to know when to quit.
    int frames = 0;
};
// Global because the loop's hooks are called without arguments and cannot carry the test's data.
FrameSight s_SightInputWindows;
void (*s_ProcessInputInputWindows)() = nullptr;

// Runs the player's input pass first, then copies what it produced. The copy has to be made here,
// because the hooks in slots 89 and 90 clear the same state at the frame's end.
void WatchFrameInput()
{
    if (s_ProcessInputInputWindows != nullptr)
        s_ProcessInputInputWindows();
    const InputManager* input = GetInputManager();
    if (input == nullptr || s_SightInputWindows.frames++ != 0)
        return;
    s_SightInputWindows.rightCtrlDown = input->GetKeyDown(305);
    s_SightInputWindows.leftButtonDown = input->GetKeyDown(323);
    s_SightInputWindows.typed = input->GetInputString().c_str();
    GUIEventManager& queue = GetGUIEventManager();
    for (int i = 0; i < queue.GetEventCount(); ++i)
    {
        const InputEvent& event = queue.GetEvent(i);
        // Key events are recorded by key code; character events have key code 0 and are recorded
        // by their UTF-16 unit.
        s_SightInputWindows.events.emplace_back(event.type, event.keyCode != 0 ? event.keyCode : event.character);
    }
}

// Unlike InputFixture it sets no factory and no fake host input, so InitializeInput makes a real
// RawInput and events travel the whole way from SDL's queue.
class InputPlayerPath : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        s_SightInputWindows = FrameSight();
        m_Window = MakeMainWindow();
        host::ShowWindow(m_Window, SW_SHOW);
        WindowsScreen& screen = m_Screen->GetScreen();
        screen.window = m_Window;
        screen.outputWidth = 320;
        screen.outputHeight = 240;
        GetPlayerState().active = true;
        InitializeInput(m_Window);
        ActivateInput();
        // The frame's input slots as the player registers them: the input pass, then the frame's
        // end clearing the per-frame state and the GUI queue.
        m_SavedHooks = GetPlayerLoopHooks();
        // WatchFrameInput takes over slot 24 and calls this pass itself, so the frame's input is
        // still processed.
        s_ProcessInputInputWindows = GetPlayerLoopServices().processInput;
        GetPlayerLoopHooks()[24] = &WatchFrameInput;
        // Checked here because the two hooks below call these services without a null test.
        ASSERT_NE(GetPlayerLoopServices().clearInputFrameState, nullptr);
        ASSERT_NE(GetPlayerLoopServices().flushInputEvents, nullptr);
        GetPlayerLoopHooks()[89] = [] { GetPlayerLoopServices().clearInputFrameState(); };
        GetPlayerLoopHooks()[90] = [] { GetPlayerLoopServices().flushInputEvents(); };
        m_Id = SDL_GetWindowID(static_cast<SDL_Window*>(host::GetSdlWindow(m_Window)));
    }
    void TearDown() override
    {
        // Puts the whole table back, so no slot keeps calling this test's functions in a later
        // one.
        GetPlayerLoopHooks() = m_SavedHooks;
        ResetInputForTests();
        GetGUIEventManager().Clear();
        WindowFixture::TearDown();
    }
    // Stamps the event with the window's SDL id so that the host can match it to m_Window.
    // SDL_PushEvent gives 1 when the event is queued, 0 when it is filtered out and a negative
    // value on error. A failed ASSERT leaves only this helper, not the test.
    void Push(SDL_Event event)
    {
        event.key.windowID = m_Id; // the same offset in every event kind used here
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // Only the type and scan code are filled in; everything else in the event is zero.
    void Key(SDL_Scancode code, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = code;
        Push(event);
    }

    HWND m_Window = nullptr;
    Uint32 m_Id = 0;
    PlayerLoopHookTable m_SavedHooks;
};

// Everything is pushed before the loop starts, so one frame must apply it all: a key pressed and
// released, a key left held, a character of two UTF-16 units and a mouse press.
TEST_F(InputPlayerPath, PushedSdlEventsReachTheInputManagerAndTheGuiQueueInTheNextFrame)
{
    Key(SDL_SCANCODE_RCTRL, true);
    Key(SDL_SCANCODE_RCTRL, false);
    Key(SDL_SCANCODE_RETURN, true);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // Four bytes without a terminator are enough, because the event was zeroed beforehand.
    std::memcpy(text.text.text, "\xF0\x9F\x98\x80", 4);
    Push(text);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.clicks = 1;
    button.button.x = 100;
    button.button.y = 40;
    Push(button);
    // The timer repeats: it quits once a frame has run, which a loaded machine may hold back well
    // past the first tick (bounded, so a loop that never runs a frame still ends the test).
    static int s_Ticks;
    s_Ticks = 0;
    // At 30 ms a tick the bound of 1000 comes to about half a minute. Ticks are counted only while
    // no frame has run.
    host::SetTimer(78, 30, [](HWND, UINT, uintptr_t, uint32_t) {
        if (s_SightInputWindows.frames > 0 || ++s_Ticks > 1000)
            host::PostQuitMessage(0);
    });
    EXPECT_EQ(MainMessageLoop(), 0);
    host::KillTimer(78);

    // Tells a loop that really ran a frame from one that the bound ended; the checks below would
    // mean nothing in the second case.
    ASSERT_GT(s_SightInputWindows.frames, 0);
    EXPECT_TRUE(s_SightInputWindows.rightCtrlDown);
    EXPECT_TRUE(s_SightInputWindows.leftButtonDown);
    EXPECT_EQ(s_SightInputWindows.typed, "\r\xF0\x9F\x98\x80"); // the return's character, then one 4-byte character
    // The queue holds 16-bit units, so the character that takes four bytes in the typed string
    // arrives here as 0xD83D and 0xDE00. Return gives key 13 and then character 10, where the
    // typed string has a carriage return. The mouse event has neither key code nor character,
    // hence 0.
    EXPECT_EQ(s_SightInputWindows.events, (std::vector<std::pair<int32_t, uint16_t>>{
                                  {InputEvent::kKeyDown, 305},
                                  {InputEvent::kKeyUp, 305},
                                  {InputEvent::kKeyDown, 13},
                                  {InputEvent::kKeyDown, 10},
                                  {InputEvent::kKeyDown, 0xD83D},
                                  {InputEvent::kKeyDown, 0xDE00},
                                  {InputEvent::kMouseDown, 0},
                              }));
    // The frame's end cleared the per-frame state; what is held stays.
    EXPECT_FALSE(m_Input->GetKeyDown(305));
    // No release was pushed for the button or for Return, so both stay held, and the capture taken
    // by the press stays with the window.
    EXPECT_TRUE(m_Input->GetKey(323));
    EXPECT_TRUE(m_Input->GetKey(13));
    EXPECT_EQ(GetMouseCaptureOwner(), m_Window);
    // From the button event's (100, 40), y is 240 - 40 - 1 = 199.
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(100.0f, 199.0f));
}
} // namespace
