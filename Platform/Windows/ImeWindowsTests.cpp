/*
 * Checks how input method messages turn into composition text, typed text and GUI key events, at
 * two depths. ImeTest calls the window procedure or HandleImeMessage directly, with a recording
 * fake in place of the system's input method, and reads the answers and recorded calls.
 * ImePlayerPath pushes SDL events, runs the real message loop and compares what the first frame
 * saw. The GUI event queue and the half-character state outlive a single test, so both fixtures
 * reset them before the test body runs.
 */
#include "Platform/Windows/ImeWindows.h"

#include "Platform/Host/Fakes/FakeIme.h"
#include "Platform/Host/Fakes/FakeInput.h"
#include "Platform/Host/HostIme.h"
#include "Platform/Host/HostInput.h"
#include "Platform/Windows/InputEventsWindows.h"
#include "Platform/Windows/InputWindows.h"
#include "Platform/Windows/MainMessageLoopTestSupport.h"
#include "Runtime/Player/InputEvent.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
// Empties the queue as it reads, so each call returns what was queued since the last one. Tests
// also call it just to discard events they don't care about.
std::vector<InputEvent> TakeEvents()
{
    std::vector<InputEvent> events;
    InputEvent event;
    while (GetGUIEventManager().PopEvent(event))
        events.push_back(event);
    return events;
}

// Keeps key-downs alone. A composition update shows up here as 0, because its event carries no
// character.
std::vector<uint16_t> Characters(const std::vector<InputEvent>& events)
{
    std::vector<uint16_t> characters;
    for (const InputEvent& event : events)
        if (event.type == InputEvent::kKeyDown)
            characters.push_back(event.character);
    return characters;
}

// The main window's procedure with the recording input method.
class ImeTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the window is made on top of it. The queue is
        // cleared after the window exists, so nothing queued during creation is counted in a test.
        WindowFixture::SetUp();
        m_Window = MakeMainWindow();
        GetGUIEventManager().Clear();
        ResetImeInputForTests();
    }
    void TearDown() override
    {
        // The queue is shared by the whole process; events left here would show up in the next
        // test.
        GetGUIEventManager().Clear();
        WindowFixture::TearDown();
    }
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) { return MainWindowProc(m_Window, message, wParam, lParam); }
    std::string Typed() const { return m_Input->GetInputString().c_str(); }
    std::string Composition() const { return m_Input->GetCompositionString().c_str(); }

    // As members, the fakes are in place before SetUp runs and stay until after TearDown, so
    // making the window already goes through them.
    host::ScopedFakeIme m_Ime;
    host::ScopedFakeInput m_HostInput;
    HWND m_Window = nullptr;
};

TEST_F(ImeTest, CompositionUpdatesStartAndEnd)
{
    const uint64_t defaults = host::GetDefaultProcessingCount();
    EXPECT_EQ(Send(WM_IME_STARTCOMPOSITION, 0, 0), 0);
    EXPECT_EQ(host::GetDefaultProcessingCount(), defaults); // the system composition window stays away

    // Two kana, three UTF-8 bytes each: U+304B becomes E3 81 8B and U+3093 becomes E3 82 93.
    m_Ime.ime.composition = u"\u304B\u3093";
    EXPECT_EQ(Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR), 0);
    EXPECT_EQ(Composition(), "\xE3\x81\x8B\xE3\x82\x93");
    // One update gives one event however many characters the composition holds, and the event has
    // neither character nor key code: it tells the GUI that something changed, while the text
    // stays in the InputManager.
    const std::vector<InputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::kKeyDown);
    EXPECT_EQ(events[0].character, 0);
    EXPECT_EQ(events[0].keyCode, 0);
    EXPECT_EQ(events[0].displayIndex, 0);
    EXPECT_EQ(Typed(), "");

    // An empty composition changes nothing and queues nothing.
    m_Ime.ime.composition.clear();
    EXPECT_EQ(Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR), 0);
    EXPECT_EQ(Composition(), "\xE3\x81\x8B\xE3\x82\x93");
    EXPECT_TRUE(TakeEvents().empty());

    Send(WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_EQ(Composition(), "");
    // The count is one above the start value after four messages, which also proves that neither
    // composition update was passed on to default processing.
    EXPECT_EQ(host::GetDefaultProcessingCount(), defaults + 1); // not handled
    // Every call released the context it took.
    const auto& calls = m_Ime.ime.calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ImmGetContext"),
              std::count(calls.begin(), calls.end(), "ImmReleaseContext"));
}

TEST_F(ImeTest, TheResultArrivesAsCharactersWithSurrogatePairsJoined)
{
    // U+1F600 lies above the basic plane: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits give
    // D83D and lower ten DE00. The typed text joins them into the four bytes F0 9F 98 80, while
    // the GUI gets one event per UTF-16 unit, so three characters make four events.
    m_Ime.ime.result = u"a\U0001F600\u6F22";
    EXPECT_EQ(Send(WM_IME_COMPOSITION, 0, GCS_RESULTSTR), 0);
    EXPECT_EQ(Typed(), "a\xF0\x9F\x98\x80\xE6\xBC\xA2");
    EXPECT_EQ(Characters(TakeEvents()), (std::vector<uint16_t>{'a', 0xD83D, 0xDE00, 0x6F22}));

    // A lone half stays one replacement character, not a broken sequence.
    m_Input->ClearInputFrameState();
    m_Ime.ime.result = u"\xD83Dx";
    Send(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    // This time the high half ends the string. Its replacement character is expected as soon as
    // the call returns, without a further unit to prove the half is alone.
    m_Ime.ime.result = u"\xD83D";
    Send(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    EXPECT_EQ(Typed(), "\xEF\xBF\xBDx\xEF\xBF\xBD");

    // Without the flag the result string is not read.
    m_Input->ClearInputFrameState();
    m_Ime.ime.result = u"z";
    Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    EXPECT_EQ(Typed(), "");
}

TEST_F(ImeTest, AClickCommitsThePendingCompositionFirst)
{
    const uint64_t defaults = host::GetDefaultProcessingCount();
    m_Ime.ime.composition = u"\u6F22";
    for (UINT click : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN})
    {
        // Committing empties the fake's composition, so each button needs a fresh one; the typed
        // text and the recorded calls are cleared so that one button's result can't satisfy the
        // check for the next.
        m_Ime.ime.composition = u"\u6F22";
        m_Ime.ime.calls.clear();
        m_Input->ClearInputFrameState();
        LRESULT result = 7;
        EXPECT_FALSE(HandleImeMessage(m_Window, click, 0, 0, result)) << click; // the click goes on
        EXPECT_EQ(Typed(), "\xE6\xBC\xA2");
        EXPECT_TRUE(m_Ime.ime.composition.empty());
        // The recorded calls are matched by their full text, arguments included. The two searches
        // prove that both calls were made, not in which order.
        EXPECT_NE(std::find(m_Ime.ime.calls.begin(), m_Ime.ime.calls.end(), "ImmSetOpenStatus false"),
                  m_Ime.ime.calls.end());
        EXPECT_NE(std::find(m_Ime.ime.calls.begin(), m_Ime.ime.calls.end(), "ImmSetCompositionStringW 9 0 0"),
                  m_Ime.ime.calls.end());
    }
    // Through the window procedure the click reaches default processing; without a composition the
    // input method is left open.
    m_Ime.ime.calls.clear();
    // Opened by hand first, so that finding it still open below means something.
    m_Ime.ime.open = true;
    m_Ime.ime.composition.clear();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_GT(host::GetDefaultProcessingCount(), defaults);
    EXPECT_TRUE(m_Ime.ime.open);
    EXPECT_EQ(std::find(m_Ime.ime.calls.begin(), m_Ime.ime.calls.end(), "ImmSetOpenStatus false"),
              m_Ime.ime.calls.end());
}

TEST_F(ImeTest, NotificationsAndTheCaretRequest)
{
    // One notification, the screen mode it arrives in and whether it must be swallowed. The three
    // candidate window notifications count as handled in full screen and go on to default
    // processing in a window; other notifications go on even in full screen.
    struct Case
    {
        WPARAM notification;
        bool fullscreen;
        bool handled;
    };
    const Case cases[] = {
        {IMN_CHANGECANDIDATE, true, true},   {IMN_CLOSECANDIDATE, true, true},
        {IMN_OPENCANDIDATE, true, true},     {IMN_CHANGECANDIDATE, false, false},
        {IMN_CLOSECANDIDATE, false, false},  {IMN_OPENCANDIDATE, false, false},
        {IMN_SETCONVERSIONMODE, true, false}, {1, true, false},
    };
    for (const Case& c : cases)
    {
        m_Screen->fullscreen = c.fullscreen;
        // 7 is neither answer the handler gives in this test, so reading 0 afterwards proves that
        // the handler wrote it.
        LRESULT result = 7;
        EXPECT_EQ(HandleImeMessage(m_Window, WM_IME_NOTIFY, c.notification, 0, result), c.handled)
            << c.notification << " " << c.fullscreen;
        if (c.handled)
        {
            EXPECT_EQ(result, 0);
        }
    }

    LRESULT result = 0;
    // The extra bit 8 is set in both halves, so the selected state has to follow IME_CMODE_NATIVE
    // alone and not just any nonzero conversion mode.
    m_Ime.ime.conversion = IME_CMODE_NATIVE | 8;
    HandleImeMessage(m_Window, WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0, result);
    EXPECT_TRUE(m_Input->GetIMEIsSelected());
    m_Ime.ime.conversion = 8;
    HandleImeMessage(m_Window, WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0, result);
    EXPECT_FALSE(m_Input->GetIMEIsSelected());

    // Fractions that rounding would push up: 12.7 must give 12 and 5.9 must give 5, so the
    // position is cut, not rounded. The window's corner is then added to turn it into screen
    // coordinates, with 30 more on y.
    m_Input->SetCompositionCursorPos(Vector2f(12.7f, 5.9f));
    RECT rect{};
    ASSERT_TRUE(host::GetWindowRect(m_Window, &rect));
    IMECHARPOSITION position{};
    EXPECT_TRUE(HandleImeMessage(m_Window, WM_IME_REQUEST, IMR_QUERYCHARPOSITION, reinterpret_cast<LPARAM>(&position),
                                 result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(position.pt.x, 12 + rect.left);
    EXPECT_EQ(position.pt.y, 5 + rect.top + 30);
    EXPECT_FALSE(HandleImeMessage(m_Window, WM_IME_REQUEST, 1, reinterpret_cast<LPARAM>(&position), result));
}

TEST_F(ImeTest, NothingIsHandledWithoutAnInputManagerAndAMissingContextIsMade)
{
    m_Ime.ime.calls.clear();
    // Without an InputManager the message is left unhandled, yet the context is still taken and
    // given back. The manager is restored below because the second half needs it.
    GetManagerContext().SetManager(kManagerInputManager, nullptr);
    LRESULT result = 7;
    EXPECT_FALSE(HandleImeMessage(m_Window, WM_IME_STARTCOMPOSITION, 0, 0, result));
    EXPECT_EQ(m_Ime.ime.calls, (std::vector<std::string>{"ImmGetContext", "ImmReleaseContext"}));
    GetManagerContext().SetManager(kManagerInputManager, m_Input);

    m_Ime.ime.calls.clear();
    // The first ImmGetContext finds nothing, so a context is associated with the window and asked
    // for again. One release is enough, since one context was obtained.
    m_Ime.ime.windowHasContext = false;
    EXPECT_TRUE(HandleImeMessage(m_Window, WM_IME_STARTCOMPOSITION, 0, 0, result));
    EXPECT_EQ(m_Ime.ime.calls,
              (std::vector<std::string>{"ImmGetContext", "ImmAssociateContextEx", "ImmGetContext", "ImmReleaseContext"}));
}

// The player's road: SDL's text-editing and text-input events pushed into SDL's queue (dummy
// driver) become the composition messages at the host's boundary, the main loop dispatches them,
// and a real frame sees what they left in the InputManager and the GUI queue.
struct ImeSight
{
    // What the first frame after a reset saw. It is copied out because the player's own hooks
    // clear the input state and flush the queue while the loop is still running.
    std::string composition;
    std::string typed;
    std::vector<uint16_t> characters;
    int frames = 0;
};
ImeSight s_Sight;
// Kept outside the fixture because WatchFrame is a plain function in the hook table and has no
// object to reach it through.
void (*s_ProcessInput)() = nullptr;

// Stands in a slot of the player loop, so it first runs the input processing service and then
// looks at the outcome. Later frames still process input but record nothing, or they would replace
// the first frame's text with an already cleared state. The count grows only when an InputManager
// exists, so a positive count proves that too.
void WatchFrame()
{
    if (s_ProcessInput != nullptr)
        s_ProcessInput();
    const InputManager* input = GetInputManager();
    if (input == nullptr || s_Sight.frames++ != 0)
        return;
    s_Sight.composition = input->GetCompositionString().c_str();
    s_Sight.typed = input->GetInputString().c_str();
    GUIEventManager& queue = GetGUIEventManager();
    // Reads by index instead of popping, which leaves the events in place for the flush hook.
    for (int i = 0; i < queue.GetEventCount(); ++i)
        if (queue.GetEvent(i).type == InputEvent::kKeyDown)
            s_Sight.characters.push_back(queue.GetEvent(i).character);
}

class ImePlayerPath : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        s_Sight = ImeSight();
        host::ResetImeForTests();
        ResetImeInputForTests();
        m_Window = MakeMainWindow();
        host::ShowWindow(m_Window, SW_SHOW);
        WindowsScreen& screen = m_Screen->GetScreen();
        // The screen needs the window and a size before input is initialised and frames run; 320
        // by 240 is larger than the click position used below.
        screen.window = m_Window;
        screen.outputWidth = 320;
        screen.outputHeight = 240;
        GetPlayerState().active = true;
        InitializeInput(m_Window);
        ActivateInput();
        // The whole table is saved before three of its slots are replaced, so TearDown can put it
        // back in one assignment.
        m_SavedHooks = GetPlayerLoopHooks();
        s_ProcessInput = GetPlayerLoopServices().processInput;
        GetPlayerLoopHooks()[24] = &WatchFrame;
        GetPlayerLoopHooks()[89] = [] { GetPlayerLoopServices().clearInputFrameState(); };
        GetPlayerLoopHooks()[90] = [] { GetPlayerLoopServices().flushInputEvents(); };
        // SDL events name their window by this id; every pushed event carries it so that it is
        // matched to the test's window.
        m_Id = SDL_GetWindowID(static_cast<SDL_Window*>(host::GetSdlWindow(m_Window)));
        GetGUIEventManager().Clear();
    }
    void TearDown() override
    {
        // The table is returned by reference and shared by the process. Without this, later tests
        // would go on calling WatchFrame.
        GetPlayerLoopHooks() = m_SavedHooks;
        ResetInputForTests();
        host::ResetImeForTests();
        GetGUIEventManager().Clear();
        WindowFixture::TearDown();
    }
    void Editing(const char* text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTEDITING;
        event.edit.windowID = m_Id;
        // The event starts zeroed and one byte fewer than the buffer is copied, so the text stays
        // terminated even when it is cut.
        std::strncpy(event.edit.text, text, sizeof(event.edit.text) - 1);
        // SDL_PushEvent answers 1 for a queued event, 0 for a filtered one and a negative value on
        // failure, so the exact comparison catches both ways of losing it.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    void Text(const char* text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = m_Id;
        std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    void Click()
    {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = m_Id;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.clicks = 1;
        event.button.x = 10;
        event.button.y = 10;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // Events have to be pushed before this call, so that they are already waiting when the loop
    // starts. The timer ends the loop with exit code 0 after about 30 ms; several frames may pass
    // by then, but the first alone is recorded. The timer is removed afterwards so it can't end
    // the next run early.
    void RunOneFrame()
    {
        host::SetTimer(79, 30, [](HWND, UINT, uintptr_t, uint32_t) { host::PostQuitMessage(0); });
        EXPECT_EQ(MainMessageLoop(), 0);
        host::KillTimer(79);
        ASSERT_GT(s_Sight.frames, 0);
    }

    HWND m_Window = nullptr;
    Uint32 m_Id = 0;
    PlayerLoopHookTable m_SavedHooks;
};

TEST_F(ImePlayerPath, ACompositionIsStoredAndItsResultTyped)
{
    // Each edit replaces the one before: the stored text is the second one, while both updates
    // leave their own key-down with character 0.
    Editing("\xE3\x81\x8B");             // ka
    Editing("\xE3\x81\x8B\xE3\x82\x93"); // kan
    RunOneFrame();
    EXPECT_EQ(s_Sight.composition, "\xE3\x81\x8B\xE3\x82\x93");
    EXPECT_EQ(s_Sight.typed, "");
    EXPECT_EQ(s_Sight.characters, (std::vector<uint16_t>{0, 0}));

    // Also sets the frame count back to 0, without which WatchFrame would record nothing in the
    // second run.
    s_Sight = ImeSight();
    Text("\xE6\xBC\xA2\xF0\x9F\x98\x80"); // the text that ends the composition
    Text("b");                            // typed after it: a plain character
    RunOneFrame();
    EXPECT_EQ(s_Sight.composition, "");
    // Split in two because b is a hex digit: in one literal, \x80b would be read as a single
    // escape.
    EXPECT_EQ(s_Sight.typed, "\xE6\xBC\xA2\xF0\x9F\x98\x80"
                             "b");
    EXPECT_EQ(s_Sight.characters, (std::vector<uint16_t>{0x6F22, 0xD83D, 0xDE00, 'b'}));
}

TEST_F(ImePlayerPath, AClickDuringACompositionCommitsItAndEndsIt)
{
    // The edit has to be queued before the click, so that a composition is pending when the button
    // goes down.
    Editing("\xE3\x81\x8B");
    Click();
    RunOneFrame();
    EXPECT_EQ(s_Sight.typed, "\xE3\x81\x8B");
    EXPECT_EQ(s_Sight.composition, ""); // the cleared composition ended
    EXPECT_TRUE(m_Input->GetKey(323));  // and the click went on

    // SDL's late empty edit after the clear starts nothing.
    s_Sight = ImeSight();
    Editing("");
    Text("c");
    RunOneFrame();
    EXPECT_EQ(s_Sight.typed, "c");
}
} // namespace
