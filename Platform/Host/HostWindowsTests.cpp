// The host's windows and queues: SDL events become records at the boundary (SDL's dummy video
// driver), quit signals close the quit window, timers and destruction behave as the system's.
#include "Platform/Host/HostWindowClasses.h"
#include "Platform/Host/HostWindows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Shared by the whole file: Recording appends to it for messages sent directly during a host call
// as well as for dispatched ones, so a test clears it before counting.
std::vector<MSG> s_Received;

LRESULT Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    s_Received.push_back(MSG{message, wParam, lParam, window, 0, 0});
    // For this message lParam carries the address of the caller's MINMAXINFO, so the answer is
    // written in place. The 128 x 96 set here is what the creation test reads back from SDL.
    if (message == WM_GETMINMAXINFO)
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{128, 96};
    if (message == WM_CLOSE)
        return 0; // the window stays for the next case
    return host::DefWindowProc(window, message, wParam, lParam);
}

class HostWindows : public testing::Test
{
protected:
    void SetUp() override
    {
        // SDL reads these when its subsystems start, so they are set before any window is made.
        // The last argument, 1, replaces a value inherited from the shell.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // One pass registers each kind: false gives the class whose windows have an SDL window,
        // true the class whose windows have none. Both report to the same procedure.
        for (bool hostOnly : {false, true})
        {
            host::WindowClass windowClass;
            windowClass.name = hostOnly ? "HostOnlyTestClass" : "ShownTestClass";
            windowClass.procedure = &Recording;
            windowClass.hostOnly = hostOnly;
            ASSERT_NE(host::RegisterWindowClass(windowClass), 0);
        }
        s_Received.clear();
    }
    void TearDown() override
    {
        // Most tests leave their windows open, so these are cleared first and the classes they
        // were made from go after.
        host::ResetWindowsForTests();
        host::UnregisterWindowClass("HostOnlyTestClass", nullptr);
        host::UnregisterWindowClass("ShownTestClass", nullptr);
    }
    static HWND Make(const char* className)
    {
        // The style lacks WS_VISIBLE, so the window starts hidden. The size is given outright, so
        // the default-size rule plays no part.
        return host::CreateWindowEx(0, className, "Title", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320,
                                    240, nullptr, nullptr, nullptr);
    }
    // Every record now queued, dispatched; the messages the procedure saw.
    static std::vector<MSG> Drain()
    {
        // Drops what was recorded earlier, such as the messages sent while a window was created,
        // so the result holds only what this call dispatches.
        s_Received.clear();
        MSG message;
        // PeekMessage does not wait, so the loop ends once nothing is queued. A WM_QUIT also ends
        // it, taken from the queue but not dispatched.
        while (host::PeekMessage(&message, PM_REMOVE) && message.message != WM_QUIT)
            host::DispatchMessage(&message);
        return s_Received;
    }
    static void PushWindowEvent(HWND window, Uint8 event, int data1 = 0, int data2 = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        // An SDL event names its window by number, not by pointer, and the host has to find its
        // own handle from that. The window must therefore be of the shown class; a host-only one
        // has no SDL window to take a number from.
        e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(host::GetSdlWindow(window)));
        e.window.data1 = data1;
        e.window.data2 = data2;
        // SDL_PushEvent answers 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on failure. A failure here leaves only this helper; the calling test
        // goes on.
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
};

TEST_F(HostWindows, CreationAsksTheMinimumSizeAndDeliversCreate)
{
    HWND window = Make("ShownTestClass");
    ASSERT_NE(window, nullptr);
    // No message loop has run yet, so these were sent from inside CreateWindowEx. Later creation
    // messages are allowed; only the first two and their order are fixed.
    ASSERT_GE(s_Received.size(), 2u);
    EXPECT_EQ(s_Received[0].message, UINT(WM_GETMINMAXINFO));
    EXPECT_EQ(s_Received[1].message, UINT(WM_CREATE));
    SDL_Window* sdl = static_cast<SDL_Window*>(host::GetSdlWindow(window));
    ASSERT_NE(sdl, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowMinimumSize(sdl, &width, &height);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 96);
    EXPECT_FALSE(host::IsWindowVisible(window));
    // A host-only window is a valid handle without an SDL window behind it.
    EXPECT_EQ(host::GetSdlWindow(Make("HostOnlyTestClass")), nullptr);
}

// Three quarters of 1024 x 768 is 768 x 576. A default width on a window that is neither popup nor
// child picks both sizes, whatever the height says.
TEST_F(HostWindows, ADefaultSizeTopLevelWindowGetsThreeQuartersOfTheDesktop)
{
    // SDL's dummy display is 1024 x 768, the desktop a host-only window assumes without a display.
    struct Case
    {
        const char* className;
        UINT style;
        int width, height;
        int expectedWidth, expectedHeight;
    };
    // The last two rows are the exceptions: a popup gets no default size, so both sides become 0,
    // and with a width of 200 given, a default height alone counts as 0.
    const Case cases[] = {
        {"HostOnlyTestClass", 0, CW_USEDEFAULT, CW_USEDEFAULT, 768, 576},  // the batch-mode window's form
        {"ShownTestClass", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 100, 768, 576}, // the height is ignored
        {"HostOnlyTestClass", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0},
        {"HostOnlyTestClass", 0, 200, CW_USEDEFAULT, 200, 0},
    };
    for (const Case& c : cases)
    {
        HWND window = host::CreateWindowEx(0, c.className, "", c.style, CW_USEDEFAULT, CW_USEDEFAULT, c.width,
                                           c.height, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr) << c.className;
        RECT client{-1, -1, -1, -1};
        ASSERT_TRUE(host::GetClientRect(window, &client));
        EXPECT_EQ(client.right - client.left, c.expectedWidth) << c.className << " " << c.style;
        EXPECT_EQ(client.bottom - client.top, c.expectedHeight) << c.className << " " << c.style;
        host::DestroyWindow(window);
    }
}

TEST_F(HostWindows, SdlWindowEventsBecomeWindowMessages)
{
    HWND window = Make("ShownTestClass");
    // Clears whatever creation left in the queue, since each case below expects exactly one
    // message.
    Drain();
    struct Case
    {
        Uint8 event;
        int data1, data2;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // The rows run in order on one window and depend on it: the second FOCUS_LOST follows
    // MINIMIZED, so its wParam carries 1 in the high word (65536 + WA_INACTIVE, which is 0).
    // MAKELPARAM(640, 360) puts the width in the low word and the height in the high one: 360 *
    // 65536 + 640 = 23593600.
    const Case cases[] = {
        {SDL_WINDOWEVENT_CLOSE, 0, 0, WM_CLOSE, 0, 0},
        {SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0, WM_ACTIVATE, WA_ACTIVE, 0},
        {SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, WM_ACTIVATE, WA_INACTIVE, 0},
        {SDL_WINDOWEVENT_SIZE_CHANGED, 640, 360, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 360)},
        {SDL_WINDOWEVENT_MINIMIZED, 0, 0, WM_SIZE, SIZE_MINIMIZED, 0},
        {SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, WM_ACTIVATE, WA_INACTIVE | (1u << 16), 0}, // while minimized
        {SDL_WINDOWEVENT_EXPOSED, 0, 0, WM_PAINT, 0, 0},
    };
    for (const Case& c : cases)
    {
        PushWindowEvent(window, c.event, c.data1, c.data2);
        const std::vector<MSG> received = Drain();
        ASSERT_EQ(received.size(), 1u) << int(c.event);
        EXPECT_EQ(received[0].message, c.message) << int(c.event);
        EXPECT_EQ(received[0].wParam, c.wParam) << int(c.event);
        EXPECT_EQ(received[0].lParam, c.lParam) << int(c.event);
        EXPECT_EQ(received[0].hwnd, window);
    }
    RECT client;
    ASSERT_TRUE(host::GetClientRect(window, &client));
    // The width from the SIZE_CHANGED case survives the later minimize, whose WM_SIZE carries 0 x
    // 0.
    EXPECT_EQ(client.right, 640);
}

TEST_F(HostWindows, QuitEventsAndSignalsCloseTheQuitWindow)
{
    HWND window = Make("HostOnlyTestClass");
    host::SetQuitWindow(window);
    for (int signal : {SIGTERM, SIGINT})
    {
        // raise returns only after the handler has run on this thread, so the close request is
        // already pending when Drain looks. Recording answers WM_CLOSE without destroying the
        // window, which lets the second signal and the SDL quit reach it too.
        raise(signal);
        const std::vector<MSG> received = Drain();
        ASSERT_EQ(received.size(), 1u) << signal;
        EXPECT_EQ(received[0].message, UINT(WM_CLOSE));
        EXPECT_EQ(received[0].hwnd, window);
    }
    Make("ShownTestClass"); // starts the video subsystem
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL_QUIT names no window. With a shown window also open, the close must still go to the one
    // given to SetQuitWindow.
    SDL_PushEvent(&quit);
    const std::vector<MSG> received = Drain();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, UINT(WM_CLOSE));
    EXPECT_EQ(received[0].hwnd, window);
}

TEST_F(HostWindows, PostedRecordsComeBeforeTheQuitAndTimers)
{
    HWND window = Make("HostOnlyTestClass");
    // Static because a lambda passed as a plain function pointer cannot capture a local; set to 0
    // separately so that a repeated run in one process starts afresh.
    static int s_Fired;
    s_Fired = 0;
    const uintptr_t timer = host::SetTimer(0, 1, [](HWND, UINT, uintptr_t, uint32_t) { ++s_Fired; });
    ASSERT_NE(timer, 0u);
    // Lets the timer fall due before anything is posted, so the order seen below comes from the
    // queue's priorities and not from timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    host::PostQuitMessage(3);
    host::PostMessage(window, WM_USER, 1, 2);
    MSG message;
    ASSERT_TRUE(host::PeekMessage(&message, PM_NOREMOVE));
    EXPECT_EQ(message.message, UINT(WM_USER)); // not removed: seen again
    ASSERT_TRUE(host::PeekMessage(&message, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_USER));
    EXPECT_EQ(message.lParam, 2);
    // GetMessage answers false for WM_QUIT alone and hands over the exit code, 3, in wParam. The
    // quit was requested before WM_USER was posted, yet it comes after it.
    EXPECT_FALSE(host::GetMessage(&message));
    EXPECT_EQ(message.message, UINT(WM_QUIT));
    EXPECT_EQ(message.wParam, 3u);
    ASSERT_TRUE(host::GetMessage(&message));
    EXPECT_EQ(message.message, UINT(WM_TIMER));
    // Dispatching the WM_TIMER record is what runs the callback; fetching it does not.
    host::DispatchMessage(&message);
    EXPECT_EQ(s_Fired, 1);
    EXPECT_TRUE(host::KillTimer(timer));
    EXPECT_FALSE(host::KillTimer(timer));
    // The timer's period has likely passed again, but a killed timer must yield no further record.
    EXPECT_FALSE(host::PeekMessage(&message, PM_REMOVE));
}

TEST_F(HostWindows, GetMessageBlocksUntilAnotherThreadPosts)
{
    HWND window = Make("HostOnlyTestClass");
    std::thread poster([window] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        host::PostMessage(window, WM_USER + 1, 0, 0);
    });
    // Taken after the thread has started, so part of its 40 ms sleep may already be over; the 30
    // ms bound below leaves room for that.
    const auto start = std::chrono::steady_clock::now();
    MSG message;
    ASSERT_TRUE(host::GetMessage(&message));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(message.message, UINT(WM_USER + 1));
    poster.join();
}

TEST_F(HostWindows, DestroyDeliversDestroyDropsItsRecordsAndLeavesAStaleHandle)
{
    HWND window = Make("ShownTestClass");
    host::PostMessage(window, WM_USER, 0, 0);
    // Forgets the creation messages, so the single message counted below can only come from
    // DestroyWindow, which sends it before returning.
    s_Received.clear();
    EXPECT_TRUE(host::DestroyWindow(window));
    ASSERT_EQ(s_Received.size(), 1u);
    EXPECT_EQ(s_Received[0].message, UINT(WM_DESTROY));
    MSG message;
    // The WM_USER posted before the destruction was never fetched; it must vanish with its window.
    EXPECT_FALSE(host::PeekMessage(&message, PM_REMOVE));
    // From here on the old handle is refused by each call with false, including a second destroy
    // and a new post.
    EXPECT_FALSE(host::IsWindow(window));
    EXPECT_FALSE(host::DestroyWindow(window));
    EXPECT_FALSE(host::PostMessage(window, WM_USER, 0, 0));
    RECT rectangle;
    EXPECT_FALSE(host::GetClientRect(window, &rectangle));
    // A child needs a parent of ours.
    EXPECT_EQ(host::CreateWindowEx(0, "ShownTestClass", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr),
              nullptr);
    EXPECT_EQ(host::CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(HostWindows, WindowCallsShowMinimizeRestoreAndTitle)
{
    HWND window = Make("ShownTestClass");
    // ShowWindow returns whether the window was visible before the call, hence false the first
    // time.
    EXPECT_FALSE(host::ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(host::IsWindowVisible(window));
    host::ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(host::IsIconic(window));
    host::ShowWindow(window, SW_RESTORE);
    EXPECT_FALSE(host::IsIconic(window));
    EXPECT_TRUE(host::SetWindowText(window, "Renamed"));
    EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(host::GetSdlWindow(window))), "Renamed");
    // SWP_NOMOVE makes the call ignore the 0, 0 position. The size given comes back unchanged as
    // the client size, so no frame is subtracted.
    EXPECT_TRUE(host::SetWindowPos(window, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER));
    RECT client;
    host::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 500);
    EXPECT_EQ(client.bottom, 400);
    EXPECT_TRUE(host::ValidateRect(window, nullptr));
    // Registering one name twice gives one number, from 0xC000 upwards, clear of the WM_USER
    // range; an empty name gives 0.
    EXPECT_EQ(host::RegisterWindowMessage("AIdentityMessage"), host::RegisterWindowMessage("AIdentityMessage"));
    EXPECT_GE(host::RegisterWindowMessage("AIdentityMessage"), 0xC000u);
    EXPECT_EQ(host::RegisterWindowMessage(""), 0u);
}

// Under Xvfb the window is a real X11 window: the test runs itself again inside xvfb-run.
TEST(HostX11Window, ARealWindowMapsWithItsTitle)
{
    // Set only by the command built below, so this branch runs in the child process. It registers
    // its own class because this test does not use the fixture.
    if (std::getenv("HOST_X11_SMOKE_INNER") != nullptr)
    {
        host::WindowClass windowClass;
        windowClass.name = "X11SmokeClass";
        windowClass.procedure = &Recording;
        ASSERT_NE(host::RegisterWindowClass(windowClass), 0);
        HWND window = host::CreateWindowEx(0, "X11SmokeClass", "Smoke title", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                           CW_USEDEFAULT, 320, 240, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        host::ShowWindow(window, SW_SHOW);
        MSG message;
        // Pumps for at least 50 * 10 = 500 ms, since a real X server maps the window
        // asynchronously and its events must be fetched.
        for (int i = 0; i < 50; ++i)
        {
            while (host::PeekMessage(&message, PM_REMOVE))
                host::DispatchMessage(&message);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        SDL_Window* sdl = static_cast<SDL_Window*>(host::GetSdlWindow(window));
        EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN, 0u);
        EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Smoke title");
        return;
    }
    if (system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";
    char self[4096] = {};
    // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    // The variables reach the child through the shell and xvfb-run, and -a picks a free display
    // number. The filter keeps the fixture's tests out of the child, as their SetUp would switch
    // the driver to dummy.
    const std::string command = std::string("HOST_X11_SMOKE_INNER=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ") +
                                "xvfb-run -a '" + self + "' --gtest_filter=HostX11Window.* > /dev/null 2>&1";
    // The child's output is discarded, so a failed check inside it shows only as a nonzero exit
    // status here.
    EXPECT_EQ(system(command.c_str()), 0);
}
} // namespace
