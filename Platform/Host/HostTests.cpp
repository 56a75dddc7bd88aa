/*
 * Tests the host layer's error texts, window classes, dialogs, fatal-signal filters and fake
 * process service. Cases that end in a crash run in a forked child, and the parent judges them by
 * wait status or by what came through a pipe. The other cases run in the test process itself, so
 * those that replace a console, filter or service put the earlier one back. The display tests
 * change environment variables that outlive them.
 */
#include "Platform/Host/Fakes/FakeHost.h"
#include "Platform/Host/HostConsole.h"
#include "Platform/Host/HostDialogs.h"
#include "Platform/Host/HostFatalSignals.h"
#include "Platform/Host/HostSystemError.h"
#include "Platform/Host/HostWindowClasses.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
LRESULT NoProcedure(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

TEST(HostSystemError, KnownCodesHaveTextAndUnknownOnesHaveNone)
{
    std::string text;
    EXPECT_TRUE(host::GetSystemErrorText(ENOENT, text));
    EXPECT_EQ(text, "No such file or directory");
    // The system's own "Unknown error N" counts as no text.
    EXPECT_FALSE(host::GetSystemErrorText(987654, text));
    EXPECT_TRUE(text.empty());
}

// Walks one name through its life: registered, refused as a duplicate, removed, then refused for a
// second removal.
TEST(HostWindowClasses, ANameIsTakenOnceUntilItIsUnregistered)
{
    host::WindowClass windowClass;
    windowClass.name = "HostTestsClass";
    windowClass.procedure = &NoProcedure;
    windowClass.style = CS_OWNDC;
    const ATOM atom = host::RegisterWindowClass(windowClass);
    ASSERT_NE(atom, 0);
    ASSERT_NE(host::FindWindowClass("HostTestsClass"), nullptr);
    EXPECT_EQ(host::FindWindowClass("HostTestsClass")->style, static_cast<UINT>(CS_OWNDC));

    EXPECT_EQ(host::RegisterWindowClass(windowClass), 0);
    // GetLastError is plain errno, so it is read directly after the failing call, before other
    // calls can overwrite it.
    EXPECT_EQ(host::GetLastError(), EEXIST);

    EXPECT_TRUE(host::UnregisterWindowClass("HostTestsClass", nullptr));
    EXPECT_EQ(host::FindWindowClass("HostTestsClass"), nullptr);
    EXPECT_FALSE(host::UnregisterWindowClass("HostTestsClass", nullptr));
    EXPECT_EQ(host::GetLastError(), ENOENT);

    // A procedure alone is not enough: the empty name is refused with EINVAL.
    host::WindowClass nameless;
    nameless.procedure = &NoProcedure;
    EXPECT_EQ(host::RegisterWindowClass(nameless), 0);
    EXPECT_EQ(host::GetLastError(), EINVAL);
}

// Dialog procedure that fills in the dialog on WM_INITDIALOG and, on WM_COMMAND, ends it with
// wParam as the result. Ids 1 and 2 are the icon and the first static text of SmallDialog, so it
// needs a dialog that has both.
INT_PTR SetTextOnInit(host::DialogModel* dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
    {
        dialog->SetItemText(2, "filled in");
        dialog->FindControl(1)->icon = host::IDI_ERROR;
    }
    if (message == WM_COMMAND)
        dialog->EndDialog(static_cast<int>(wParam));
    return 1;
}

// The controls cover what the text output must tell apart: an icon, two static texts, an empty
// edit field and a button. "Static" is there to be replaced by SetTextOnInit, which shows that the
// text is taken after initialisation.
host::DialogModel SmallDialog()
{
    using host::DialogControlKind;
    host::DialogModel dialog;
    dialog.caption = "Caption";
    dialog.controls = {
        {DialogControlKind::Icon, 1, "", 0, 0, 1, 1, 0, 0},
        {DialogControlKind::StaticText, 2, "Static", 0, 0, 1, 1, 0, 0},
        {DialogControlKind::StaticText, -1, "Label:", 0, 0, 1, 1, 0, 0},
        {DialogControlKind::EditText, 3, "", 0, 0, 1, 1, 0, 0},
        {DialogControlKind::DefaultPushButton, IDOK, "OK", 0, 0, 1, 1, 0, 0},
    };
    return dialog;
}

// Without a display the box goes to standard error, once, and is answered at once.
TEST(HostDialogs, WithoutADisplayADialogIsWrittenToStandardErrorAndAnsweredAtOnce)
{
    // The dummy driver rules out a display, and the assertion below confirms it before the dialog
    // is run.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_FALSE(host::IsDisplayAvailable());
    host::FakeConsole console;
    host::Console* previous = host::SetConsole(&console);

    host::DialogModel dialog = SmallDialog();
    testing::internal::CaptureStdout();
    const int answer = host::GetDialogs().DialogBox(nullptr, dialog, &SetTextOnInit);
    const std::string logged = testing::internal::GetCapturedStdout();
    // The fake console lives on this stack frame, so it is taken out again before the frame ends.
    host::SetConsole(previous);

    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(dialog.result, IDOK);
    // Buttons and empty texts are not part of the text; the icon shows as the box's error style.
    EXPECT_EQ(host::DialogText(dialog), "filled in\nLabel:");
    EXPECT_EQ(host::DialogIconStyle(dialog), static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(console.error, "Caption: filled in\nLabel:\n");
    // Nothing may reach standard output, otherwise the message would appear twice.
    EXPECT_EQ(logged, "");
}

TEST(HostDialogs, DisplayIsAvailableOnlyWithARealDriverAndANamedDisplay)
{
    struct Case
    {
        const char* driver;
        const char* display;
        bool available;
    };
    // A dummy or offscreen driver loses even with DISPLAY set; with no driver named, ":0" is
    // enough and a missing display is not.
    for (const Case& c : {Case{"dummy", ":0", false}, Case{"offscreen", ":0", false},
                          Case{nullptr, nullptr, false}, Case{nullptr, ":0", true}, Case{"x11", ":1", true}})
    {
        c.driver ? setenv("SDL_VIDEODRIVER", c.driver, 1) : unsetenv("SDL_VIDEODRIVER");
        c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        // Cleared so that DISPLAY alone decides the outcome of each case.
        unsetenv("WAYLAND_DISPLAY");
        EXPECT_EQ(host::IsDisplayAvailable(), c.available)
            << (c.driver ? c.driver : "-") << " " << (c.display ? c.display : "-");
    }
    // Leaves the process without a display, so that later tests cannot open a real window.
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

// A forked child changes its own copy of this, so the parent cannot read the result here; the
// child compares it itself or reports through the pipe.
long s_FilterSignal = 0;
int s_ReportTo = -1; // a child's pipe, when it reports that the filter ran
long RecordAndContinueSearch(host::ExceptionPointers* exception)
{
    s_FilterSignal = exception->signal;
    static const char text[] = "filter ran\n";
    // write may be called from a signal handler, unlike stdio. The length leaves out the
    // terminating zero.
    if (s_ReportTo >= 0)
        (void)!write(s_ReportTo, text, sizeof(text) - 1);
    return EXCEPTION_CONTINUE_SEARCH;
}

long ExecuteHandler(host::ExceptionPointers*)
{
    return EXCEPTION_EXECUTE_HANDLER;
}

long ContinueExecution(host::ExceptionPointers*)
{
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Runs body in a child; returns its wait status.
template <typename Body>
int RunInChild(Body body)
{
    // The child starts with a copy of the parent's state, so a filter installed in body never
    // reaches the test process.
    const pid_t child = fork();
    if (child == 0)
    {
        body();
        // _exit skips static clean-up and the test framework's own exit work. Status 0 means that
        // body returned, which the tests expecting a signal count as a failure.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(HostFatalSignals, TheSlotReturnsThePreviousFilter)
{
    host::FatalSignals& signals = host::GetFatalSignals();
    // Each call answers the filter it replaces, so the chain runs before, ExecuteHandler,
    // ContinueExecution, and the last call restores the first.
    const host::UnhandledExceptionFilter before = signals.SetUnhandledExceptionFilter(&ExecuteHandler);
    EXPECT_EQ(signals.SetUnhandledExceptionFilter(&ContinueExecution), &ExecuteHandler);
    EXPECT_EQ(signals.GetUnhandledExceptionFilter(), &ContinueExecution);
    EXPECT_EQ(signals.SetUnhandledExceptionFilter(before), &ContinueExecution);
}

TEST(HostFatalSignals, TheFilterDecidesBetweenTheDefaultActionAndResuming)
{
    // Continue search: the default action runs, so the child dies by the signal it raised.
    for (int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGTRAP})
    {
        const int status = RunInChild(
            [signal]
            {
                host::GetFatalSignals().SetUnhandledExceptionFilter(&RecordAndContinueSearch);
                raise(signal);
                // Reached only if raise returns, which fails the WIFSIGNALED check; code 7 then
                // tells that the filter saw the right signal, 8 that it did not.
                _exit(s_FilterSignal == signal ? 7 : 8);
            });
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
    }

    const int executed = RunInChild(
        []
        {
            host::GetFatalSignals().SetUnhandledExceptionFilter(&ExecuteHandler);
            raise(SIGSEGV);
        });
    // A handled crash still dies by its signal, so a parent sees how it ended.
    ASSERT_TRUE(WIFSIGNALED(executed));
    EXPECT_EQ(WTERMSIG(executed), SIGSEGV);

    const int resumed = RunInChild(
        []
        {
            host::GetFatalSignals().SetUnhandledExceptionFilter(&ContinueExecution);
            raise(SIGABRT);
            // Code 5 differs from RunInChild's own 0, so it proves that execution went on directly
            // after raise.
            _exit(5);
        });
    ASSERT_TRUE(WIFEXITED(resumed));
    EXPECT_EQ(WEXITSTATUS(resumed), 5);
}

// A real fault on a stack that has run out still reaches the filter: it runs on its own stack.
TEST(HostFatalSignals, AStackOverflowReachesTheFilter)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int status = RunInChild(
        [&]
        {
            // Set before the fault, because the filter can report only through a descriptor it
            // already has.
            s_ReportTo = pipeEnds[1];
            host::GetFatalSignals().SetUnhandledExceptionFilter(&RecordAndContinueSearch);
            struct Recurse
            {
                static int Deep(int depth)
                {
                    // Each call takes at least 4 KB, so a stack of 8 MB runs out after about 2,000
                    // calls, far below the depth limit. volatile keeps the array from being
                    // optimised away.
                    volatile char pad[4096];
                    pad[0] = static_cast<char>(depth);
                    if (depth == 1 << 30)
                        return 0;
                    // Adding pad[0] after the call keeps the frame in use, so the recursion cannot
                    // be turned into a loop that needs no stack.
                    return Deep(depth + 1) + pad[0];
                }
            };
            Recurse::Deep(0);
        });
    // The parent's write end must be closed before reading; otherwise read would block forever if
    // the filter had written nothing, instead of answering 0.
    close(pipeEnds[1]);
    char buffer[64] = {};
    // One byte is held back, so the zero-filled buffer stays terminated for the string comparison.
    const ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer) - 1);
    close(pipeEnds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_GT(got, 0);
    EXPECT_STREQ(buffer, "filter ran\n");
}

TEST(FakeHost, ExitThrowsTheCodeAndTheRealPiecesComeBack)
{
    // Remembers the address of the service in place, to show that the same object is back after
    // the scope.
    host::Process* real = &host::GetProcess();
    {
        host::ScopedFakeHost fake;
        EXPECT_EQ(&host::GetProcess(), &fake.process);
        try
        {
            // The fake throws ProcessExit instead of ending the test process, which also honours
            // the rule that Exit does not return.
            host::GetProcess().Exit(3);
            FAIL() << "exit returned";
        }
        catch (const host::ProcessExit& exit)
        {
            EXPECT_EQ(exit.code, 3);
        }
        // The code is recorded as well as thrown, so a test can check it after the exception is
        // gone.
        EXPECT_EQ(fake.process.exits, std::vector<int>{3});
    }
    EXPECT_EQ(&host::GetProcess(), real);
}
} // namespace
