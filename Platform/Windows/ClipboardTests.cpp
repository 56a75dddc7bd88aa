#include "Platform/Windows/Clipboard.h"

#include "Platform/Host/Fakes/FakeClipboard.h"
#include "Platform/Host/HostClipboard.h"
#include "Platform/Host/HostCursors.h"
#include "Platform/Host/HostWindows.h"

#include <SDL.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>
#include <string>

namespace
{
std::string Read()
{
    return GetClipboardText().c_str();
}

// Text outside the basic plane, accents, an empty string: what is written is read back.
const char* const kRoundTrips[] = {"plain", "caf\xC3\xA9 \xE6\xBC\xA2", "\xF0\x9F\x98\x80 and \xF0\x90\x8D\x88", ""};

TEST(ClipboardDummyDriver, TextRoundTripsThroughSdlsClipboard)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(host::StartVideo());
    for (const char* text : kRoundTrips)
    {
        SetClipboardText(text);
        EXPECT_EQ(Read(), text);
    }
    // Another program's bytes that are not UTF-8 still give text, each bad byte one U+FFFD.
    ASSERT_EQ(SDL_SetClipboardText("a\xFF\xC3("), 0);
    EXPECT_EQ(Read(), "a\xEF\xBF\xBD\xEF\xBF\xBD(");
    // An engine string that is not UTF-8 leaves an empty clipboard rather than half of it.
    SetClipboardText("x\xC3");
    EXPECT_EQ(Read(), "");
}

TEST(Clipboard, FailuresGiveEmptyTextAndLeaveTheClipboard)
{
    host::ScopedFakeClipboard fake;
    host::FakeClipboard& clipboard = fake.clipboard;

    EXPECT_EQ(Read(), ""); // nothing announced: the clipboard is not even opened
    EXPECT_TRUE(clipboard.calls.empty());

    clipboard.hasText = true;
    clipboard.text = u"kept";
    clipboard.openFails = true;
    EXPECT_EQ(Read(), "");
    SetClipboardText("new");
    EXPECT_EQ(clipboard.text, u"kept");
    EXPECT_EQ(clipboard.calls, (std::vector<std::string>{"OpenClipboard", "OpenClipboard"}));

    clipboard.openFails = false;
    clipboard.dataFails = true;
    clipboard.calls.clear();
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(clipboard.calls, (std::vector<std::string>{"OpenClipboard", "GetClipboardData", "CloseClipboard"}));
    EXPECT_FALSE(clipboard.isOpen);

    // The clipboard's text ends at its terminator; a lone surrogate reads as U+FFFD.
    clipboard.dataFails = false;
    clipboard.text = std::u16string(u"a\xD800" u"b\0c", 5);
    EXPECT_EQ(Read(), "a\xEF\xBF\xBD"
                      "b");

    clipboard.calls.clear();
    SetClipboardText("\xF0\x9F\x98\x80");
    EXPECT_EQ(clipboard.text, u"\U0001F600");
    EXPECT_EQ(clipboard.calls,
              (std::vector<std::string>{"OpenClipboard", "EmptyClipboard", "SetClipboardData", "CloseClipboard"}));
}
// Under Xvfb the clipboard is the X server's selection, and cursors are real X cursors: the test
// runs itself again inside xvfb-run.
TEST(ClipboardX11Window, TextRoundTripsThroughTheXSelectionAndCursorsAreMade)
{
    if (std::getenv("CLIPBOARD_X11_INNER") != nullptr)
    {
        ASSERT_TRUE(host::StartVideo());
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        SDL_Window* window = SDL_CreateWindow("clipboard", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr);
        for (const char* text : kRoundTrips)
        {
            SetClipboardText(text);
            EXPECT_EQ(Read(), text);
        }
        const std::vector<uint8_t> pixels(32 * 32 * 4, 0xFF);
        HCURSOR cursor = host::GetCursorImages().CreateCursorFromPixels(pixels.data(), 32, 32, 16, 16);
        EXPECT_NE(cursor, nullptr);
        EXPECT_EQ(host::GetCursorImages().SetCursor(cursor), nullptr);
        EXPECT_TRUE(host::GetCursorImages().DestroyCursor(cursor));
        SDL_DestroyWindow(window);
        return;
    }
    if (system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const std::string command = std::string("CLIPBOARD_X11_INNER=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ") +
                                "xvfb-run -a '" + self + "' --gtest_filter=ClipboardX11Window.* > /dev/null 2>&1";
    EXPECT_EQ(system(command.c_str()), 0);
}
} // namespace
