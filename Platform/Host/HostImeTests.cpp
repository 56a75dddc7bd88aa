// SDL's text-editing and text-input events pushed into SDL's queue (dummy video driver) become the
// composition records, each showing its own strings while it is dispatched, and a move inside
// the window asks for the cursor first.
#include "Platform/Host/HostIme.h"
#include "Platform/Host/HostInput.h"
#include "Platform/Host/HostWindowClasses.h"
#include "Platform/Host/HostWindows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// One message as the window procedure saw it. For WM_CHAR, WM_SETCURSOR and WM_MOUSEMOVE the
// lParam field holds the message's wParam instead.
struct Seen
{
    UINT message;
    LPARAM lParam;
    std::u16string composition;
    std::u16string result;
};
std::vector<Seen> s_Seen;
int s_CaretQueries = 0;
HWND s_Window = nullptr;

// Reads in two calls, first the byte length and then the text. A negative answer is clamped to 0
// and gives an empty string; 4 bytes give 2 units.
std::u16string Read(UINT index)
{
    host::Ime& ime = host::GetIme();
    HIMC context = ime.ImmGetContext(s_Window);
    std::u16string text(size_t(std::max<long>(ime.ImmGetCompositionStringW(context, index, nullptr, 0), 0)) / 2, u'\0');
    if (!text.empty())
        ime.ImmGetCompositionStringW(context, index, text.data(), UINT(text.size() * 2));
    return text;
}

LRESULT RecordingIme(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Answering 1 lets EndImeRecordDispatch go on to set SDL's rectangle. The query is only
    // counted, so it does not shift the indexes into s_Seen.
    if (message == WM_IME_REQUEST && wParam == IMR_QUERYCHARPOSITION)
    {
        ++s_CaretQueries;
        reinterpret_cast<IMECHARPOSITION*>(lParam)->pt = POINT{5, 5};
        return 1;
    }
    // The start, end and composition messages are the adjacent values 0x010D to 0x010F, so one
    // range test covers them. The strings must be read here, while the record is being dispatched;
    // after the run only the last ones would be left.
    if (message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_COMPOSITION)
        s_Seen.push_back(Seen{message, lParam, Read(GCS_COMPSTR), Read(GCS_RESULTSTR)});
    else if (message == WM_CHAR || message == WM_SETCURSOR || message == WM_MOUSEMOVE)
        s_Seen.push_back(Seen{message, static_cast<LPARAM>(wParam), u"", u""});
    return host::DefWindowProc(window, message, wParam, lParam);
}

class HostImeEvents : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before SDL's video starts, so that the tests run without a display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        s_Seen.clear();
        s_CaretQueries = 0;
        host::WindowClass windowClass;
        windowClass.name = "ImeTestClass";
        windowClass.procedure = &RecordingIme;
        ASSERT_NE(host::RegisterWindowClass(windowClass), 0);
        m_Window = host::CreateWindowEx(0, "ImeTestClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                        nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        s_Window = m_Window;
        m_Id = SDL_GetWindowID(static_cast<SDL_Window*>(host::GetSdlWindow(m_Window)));
        host::ResetImeForTests();
        host::ResetHostInputForTests();
        // Drains whatever creating the window queued, then forgets it, so that index 0 in a test
        // is the first message the test itself caused.
        Run();
        s_Seen.clear();
    }
    void TearDown() override
    {
        host::ResetImeForTests();
        host::ResetHostInputForTests();
        // Windows are removed while their class is still registered.
        host::ResetWindowsForTests();
        host::UnregisterWindowClass("ImeTestClass", nullptr);
    }
    static void Run()
    {
        MSG message;
        // Runs until the queue is empty, so messages posted by a handler during the loop are
        // dispatched in the same run.
        while (host::PeekMessage(&message, PM_REMOVE))
            host::DispatchMessage(&message);
    }
    void Push(Uint32 type, const char* text)
    {
        // The event starts zeroed and the copy stops one byte short of the array, so the text
        // stays terminated even when it is cut.
        SDL_Event event{};
        event.type = type;
        if (type == SDL_TEXTEDITING)
        {
            event.edit.windowID = m_Id;
            std::strncpy(event.edit.text, text, sizeof(event.edit.text) - 1);
        }
        else
        {
            event.text.windowID = m_Id;
            std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
        }
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    HWND m_Window = nullptr;
    Uint32 m_Id = 0;
};

TEST_F(HostImeEvents, EditingBecomesCompositionRecordsWithTheirOwnStrings)
{
    // All pushed before one dispatch run: each record still shows the strings it was made with.
    Push(SDL_TEXTEDITING, "a");
    Push(SDL_TEXTEDITING, "ab");
    // One character outside the basic plane: four UTF-8 bytes that must become two UTF-16 units, a
    // surrogate pair.
    Push(SDL_TEXTINPUT, "\xF0\x9F\x98\x80");
    Push(SDL_TEXTINPUT, "z");
    Run();
    // The start, the updates "a" and "ab", the result, the end, and then the character message for
    // "z".
    ASSERT_EQ(s_Seen.size(), 6u);
    EXPECT_EQ(s_Seen[0].message, UINT(WM_IME_STARTCOMPOSITION));
    EXPECT_EQ(s_Seen[1].message, UINT(WM_IME_COMPOSITION));
    EXPECT_EQ(s_Seen[1].lParam, LPARAM(GCS_COMPSTR));
    EXPECT_EQ(s_Seen[1].composition, u"a");
    EXPECT_EQ(s_Seen[2].composition, u"ab");
    EXPECT_EQ(s_Seen[3].message, UINT(WM_IME_COMPOSITION));
    EXPECT_EQ(s_Seen[3].lParam, LPARAM(GCS_RESULTSTR));
    EXPECT_EQ(s_Seen[3].composition, u"");
    EXPECT_EQ(s_Seen[3].result, u"\U0001F600");
    EXPECT_EQ(s_Seen[4].message, UINT(WM_IME_ENDCOMPOSITION));
    EXPECT_EQ(s_Seen[5].message, UINT(WM_CHAR)); // after the composition: typed text again
    EXPECT_EQ(s_Seen[5].lParam, LPARAM('z'));
    EXPECT_EQ(s_CaretQueries, 3); // after every composition record

    // An empty edit ends a running composition and nothing else.
    s_Seen.clear();
    // Nothing is running, so this one yields no record; "q" yields the start and the update, and
    // the last empty edit yields the end, three in all.
    Push(SDL_TEXTEDITING, "");
    Push(SDL_TEXTEDITING, "q");
    Push(SDL_TEXTEDITING, "");
    Run();
    ASSERT_EQ(s_Seen.size(), 3u);
    EXPECT_EQ(s_Seen[2].message, UINT(WM_IME_ENDCOMPOSITION));
    EXPECT_EQ(s_Seen[2].composition, u"");
}

TEST_F(HostImeEvents, ClearingTheCompositionEndsIt)
{
    Push(SDL_TEXTEDITING, "k");
    Run();
    host::Ime& ime = host::GetIme();
    HIMC context = ime.ImmGetContext(m_Window);
    ASSERT_NE(context, nullptr);
    // Closing the input method only reports success here; the composition keeps running until the
    // next call clears it.
    EXPECT_TRUE(ime.ImmSetOpenStatus(context, false));
    EXPECT_TRUE(ime.ImmSetCompositionStringW(context, SCS_SETSTR, u"", 0, u"", 0));
    // Checked before Run, since the string must be gone without waiting for the end message.
    EXPECT_EQ(Read(GCS_COMPSTR), u"");
    s_Seen.clear();
    Run();
    // The end was posted rather than sent, so it shows up only in this run, and just once.
    ASSERT_EQ(s_Seen.size(), 1u);
    EXPECT_EQ(s_Seen[0].message, UINT(WM_IME_ENDCOMPOSITION));
    // The text SDL may still deliver is typed text now.
    s_Seen.clear();
    Push(SDL_TEXTINPUT, "k");
    Run();
    ASSERT_EQ(s_Seen.size(), 1u);
    EXPECT_EQ(s_Seen[0].message, UINT(WM_CHAR));
}

TEST_F(HostImeEvents, AMoveInsideTheWindowAsksForTheCursorFirst)
{
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = m_Id;
    // For a window 200 wide and 100 high, (199, 99) is the last point inside, while x = 200 and x
    // = -1 lie just past either edge.
    for (const auto& [x, y] : {std::pair{10, 20}, std::pair{199, 99}, std::pair{200, 20}, std::pair{-1, 5}})
    {
        motion.motion.x = x;
        motion.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&motion), 1);
    }
    Run();
    std::vector<UINT> messages;
    for (const Seen& seen : s_Seen)
        messages.push_back(seen.message);
    // The two inside points give a cursor request and a move each; the two outside give a move
    // alone, six messages in total.
    EXPECT_EQ(messages, (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_SETCURSOR, WM_MOUSEMOVE, WM_MOUSEMOVE,
                                           WM_MOUSEMOVE}));
    EXPECT_EQ(s_Seen[0].lParam, reinterpret_cast<LPARAM>(m_Window)); // wParam: the window
}
} // namespace
