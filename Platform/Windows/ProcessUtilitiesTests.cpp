/*
 * Exercises fatal-error display, system error texts, window classes, centring, command-line
 * handling and the crash filter. Most tests put a fake host in place of the system, which records
 * message boxes, dialogs, exits and the installed filter, and compare those records or the
 * captured standard output with exact texts. A real segmentation fault is raised in a forked
 * child, so the test process survives it and reads the child's log through a pipe. Player state,
 * batch mode and the crash counter belong to the whole process, so tests that change them reset
 * them.
 */
#include "Platform/Host/Fakes/FakeHost.h"
#include "Platform/Host/HostFatalSignals.h"
#include "Platform/Windows/FatalError.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Runtime/Core/Utilities/Argv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Copies by size, so a null character inside the text would show up in a comparison instead of
// ending it early.
std::string ProcessText(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

class FatalErrorDisplay : public testing::Test
{
protected:
    // Collected error details decide which kind of dialog appears, so details left over from
    // another test would change the outcome; hence the reset on both sides.
    void SetUp() override { ResetPlayerMainForTests(); }
    void TearDown() override { ResetPlayerMainForTests(); }

    // FatalError on the fake host; returns the exit code it asked for.
    int RunFatalError(const char* text)
    {
        // The fake host turns a process exit into an exception that carries the exit code. If
        // FatalError came back normally, the result would be -1, which no test expects.
        try
        {
            FatalError(text);
        }
        catch (const host::ProcessExit& exit)
        {
            return exit.code;
        }
        return -1;
    }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so both resets
    // run with the fake host in place.
    host::ScopedFakeHost m_Host;
};

TEST_F(FatalErrorDisplay, WithoutDetailsAPlainMessageBoxIsShownThenTheProcessExitsWithOne)
{
    EXPECT_EQ(RunFatalError("Data folder not found"), 1);
    ASSERT_EQ(m_Host.dialogs.boxes.size(), 1u);
    const host::FakeDialogs::Box& box = m_Host.dialogs.boxes[0];
    // No owner window is passed, so the box does not depend on a main window existing.
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, "Data folder not found");
    EXPECT_EQ(box.caption, "Fatal error");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(m_Host.dialogs.dialogs.empty());
}

TEST_F(FatalErrorDisplay, CollectedDetailsShowTheErrorDialogWithBothTexts)
{
    testing::internal::CaptureStdout();
    AppendErrorDetails("first %d", 1);
    AppendErrorDetails("%s", "second");
    const std::string printed = testing::internal::GetCapturedStdout();
    // Each text is printed at once with a line feed after it, while the stored details are joined
    // by a carriage return and line feed, with nothing after the last.
    EXPECT_EQ(printed, "first 1\nsecond\n");
    EXPECT_EQ(ProcessText(GetErrorDetails()), "first 1\r\nsecond");

    EXPECT_EQ(RunFatalError("Failed to load mono"), 1);
    // Once details exist the dialog replaces the plain box; the two are never shown together.
    EXPECT_TRUE(m_Host.dialogs.boxes.empty());
    ASSERT_EQ(m_Host.dialogs.dialogs.size(), 1u);
    const host::DialogModel& dialog = m_Host.dialogs.dialogs[0];
    EXPECT_EQ(dialog.caption, "Error");
    EXPECT_EQ(dialog.GetItemText(IDC_ERROR_MESSAGE), "Failed to load mono");
    EXPECT_EQ(dialog.GetItemText(IDC_ERROR_DETAILS), "first 1\r\nsecond");
    EXPECT_EQ(dialog.GetItemText(-1), "Details:");
    ASSERT_NE(dialog.FindControl(IDC_ERROR_ICON), nullptr);
    EXPECT_EQ(dialog.FindControl(IDC_ERROR_ICON)->icon, host::IDI_ERROR);
    EXPECT_EQ(host::DialogIconStyle(dialog), static_cast<UINT>(MB_ICONERROR));
}

TEST_F(FatalErrorDisplay, EachDetailsTextIsCutAt2047Bytes)
{
    const std::string longText(3000, 'x');
    testing::internal::CaptureStdout();
    AppendErrorDetails("%s", longText.c_str());
    AppendErrorDetails("%s", "tail");
    testing::internal::GetCapturedStdout();
    // The limit holds for each appended text and not for the total: 3000 characters are cut to
    // 2047, yet "tail" still follows in full.
    EXPECT_EQ(ProcessText(GetErrorDetails()), std::string(2047, 'x') + "\r\ntail");
}

TEST_F(FatalErrorDisplay, SuppressedDialogsShowNothingAndTheExitCodeStaysOne)
{
    SetDialogsSuppressed(true);
    testing::internal::CaptureStdout();
    // Details are collected so that both kinds of display would be possible; neither list may
    // receive an entry.
    AppendErrorDetails("details");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(RunFatalError("SSE2 required"), 1);
    ShowErrorMessage("Player is already running");
    EXPECT_TRUE(m_Host.dialogs.boxes.empty());
    EXPECT_TRUE(m_Host.dialogs.dialogs.empty());
}

TEST_F(FatalErrorDisplay, ShowErrorMessageShowsTheSameAndReturns)
{
    ShowErrorMessage("Player is already running");
    ASSERT_EQ(m_Host.dialogs.boxes.size(), 1u);
    EXPECT_EQ(m_Host.dialogs.boxes[0].text, "Player is already running");
    EXPECT_EQ(m_Host.dialogs.boxes[0].caption, "Fatal error");
    // No recorded exit shows that the message was displayed without asking the process to end.
    EXPECT_TRUE(m_Host.process.exits.empty());
}

TEST_F(FatalErrorDisplay, TheDialogEndsWithTheButtonItWasAnswered)
{
    host::DialogModel dialog = MakeErrorDialogTemplate();
    EXPECT_EQ(ErrorDialogProc(&dialog, WM_INITDIALOG, 0, 0), 1);
    // An unknown command returns 0 and leaves the result untouched, while IDCANCEL returns 1 and
    // becomes the dialog's result.
    EXPECT_EQ(ErrorDialogProc(&dialog, WM_COMMAND, 1011, 0), 0);
    EXPECT_EQ(dialog.result, 0);
    EXPECT_EQ(ErrorDialogProc(&dialog, WM_COMMAND, IDCANCEL, 0), 1);
    EXPECT_EQ(dialog.result, IDCANCEL);
}

TEST(SystemErrorMessages, CodesWithoutSystemTextAreNamedByNumber)
{
    // Neither a large unused code nor a negative one has a system text, so both take the numbered
    // form; EACCES has one and must not.
    EXPECT_EQ(ProcessText(FormatSystemErrorMessage(987654)), "Unknown error [987654]");
    EXPECT_EQ(ProcessText(FormatSystemErrorMessage(-3)), "Unknown error [-3]");
    EXPECT_EQ(ProcessText(FormatSystemErrorMessage(EACCES)), "Permission denied");
}

// Registration needs some procedure address; no window is created from the class here, so the body
// does not matter.
LRESULT NoProcedure(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

TEST(PlayerWindowClass, AFailedRegistrationIsPrintedWithTheSystemText)
{
    // This registration has to succeed, because the next one fails only through the name being
    // taken already.
    ASSERT_NE(RegisterPlayerWindowClass("ProcessUtilitiesTestsClass", &NoProcedure, CS_OWNDC), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RegisterPlayerWindowClass("ProcessUtilitiesTestsClass", &NoProcedure, CS_OWNDC), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to register window class ProcessUtilitiesTestsClass: File exists\n");
    UnregisterPlayerWindowClass("ProcessUtilitiesTestsClass");
    // Registering again shows that removal freed the name and that the failed attempt left nothing
    // behind.
    EXPECT_NE(RegisterPlayerWindowClass("ProcessUtilitiesTestsClass", &NoProcedure, CS_OWNDC), 0);
    UnregisterPlayerWindowClass("ProcessUtilitiesTestsClass");
}

TEST(CenterWindowOnParent, TheCornerCentresTheWindowWithIntegerDivision)
{
    struct Case
    {
        int parent[4]; // left, top, width, height
        int size[2];
        int corner[2];
    };
    // In the second case (801 - 200) / 2 = 300 is added to 100 for the left, and (601 - 100) / 2 =
    // 250 to 50 for the top. The last case has its parent left of the origin: -1280 + (1280 - 640)
    // / 2 = -960.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {256, 121}, {832, 479}},
        {{100, 50, 801, 601}, {200, 100}, {400, 300}},
        // A window larger than its parent: the division truncates towards zero.
        {{10, 10, 100, 100}, {101, 103}, {10, 9}},
        {{-1280, 0, 1280, 1024}, {640, 480}, {-960, 272}},
    };
    for (const Case& c : cases)
    {
        int left = 0;
        int top = 0;
        CenterRectOnParent(c.parent[0], c.parent[1], c.parent[2], c.parent[3], c.size[0], c.size[1], left,
                           top);
        EXPECT_EQ(left, c.corner[0]);
        EXPECT_EQ(top, c.corner[1]);
    }
}

std::vector<std::string> Split(const std::string& text)
{
    // The splitter writes into its input, so it gets a mutable, null-terminated copy. The tokens
    // are copied out before that buffer goes away.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    std::vector<std::string> out;
    for (char* argument : SplitCommandLine(buffer.data()))
        out.emplace_back(argument);
    return out;
}

TEST(SplitCommandLine, TokensQuotesAndWhiteSpace)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> arguments;
    };
    // Every result begins with the empty element, even for empty or blank input.
    const Case cases[] = {
        {"\"/games/my game/Player\" -logfile \"/games/my game/log.txt\"",
         {"", "/games/my game/Player", "-logfile", "/games/my game/log.txt"}},
        {"  Player \t -a   b  ", {"", "Player", "-a", "b"}},
        {"", {""}},
        {"   ", {""}},
        {"Player \"\" x", {"", "Player", "x"}},
        // A backslash before a quote stays with it inside a quoted token.
        {"Player \"a\\\"b\"", {"", "Player", "a\\\"b"}},
        // In the first token the quote is removed and the rest runs to the next white space.
        {"\"/bin/pl\"ayer next", {"", "/bin/player", "next"}},
        // An unterminated quote keeps everything that follows.
        {"Player \"open end", {"", "Player", "open end"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.text), c.arguments) << c.text;
}

TEST(SetupCommandLineFromProcess, TheProcessArgumentsFollowAnEmptyFirstElementUnchanged)
{
    host::ScopedFakeHost fake;
    fake.process.arguments = {"/games/Game", "-logfile", "/games/with space/log.txt", "-batchmode"};
    SetupCommandLineFromProcess();
    // The path keeps its space because the arguments arrive as separate strings and are never
    // joined and split again.
    EXPECT_EQ(ProcessText(GetCommandLineValue("logfile")), "/games/with space/log.txt");
    EXPECT_TRUE(IsBatchMode());
    EXPECT_TRUE(HasCommandLineArgument("batchmode"));

    // With no process arguments only the empty first element remains, so the earlier logfile
    // option must no longer be found.
    fake.process.arguments.clear();
    SetupCommandLineFromProcess();
    EXPECT_FALSE(HasCommandLineArgument("logfile"));
    // Batch mode is put back by hand so that later tests do not run with it.
    SetBatchMode(false);
}

// Runs body in a child whose standard output goes into the returned text; status gets the wait status.
template <typename Body>
std::string RunInChild(Body body, int& status)
{
    int ends[2];
    // On this failure status is left alone; the caller starts it at 0, which does not count as
    // ended by a signal.
    if (pipe(ends) != 0)
        return "<no pipe>";
    const pid_t child = fork();
    if (child == 0)
    {
        close(ends[0]);
        // Makes the pipe the child's standard output, so whatever the body prints there reaches
        // the parent.
        dup2(ends[1], 1);
        body();
        // Leaves without running the exit handlers or flushing the stdio buffers inherited from
        // the parent.
        _exit(0);
    }
    // The parent has to close its own write end, or read would never report the end of the data.
    close(ends[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    // Everything is read before waitpid: a child that filled the pipe would block, and a parent
    // already waiting for it would never empty the pipe.
    while ((got = read(ends[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(ends[0]);
    waitpid(child, &status, 0);
    return text;
}

TEST(PlayerExceptionFilter, ASegmentationFaultWritesTheStackToTheLogThenTheSignalEndsTheProcess)
{
    int status = 0;
    const std::string log = RunInChild(
        []
        {
            InstallPlayerExceptionFilter();
            // volatile keeps the compiler from dropping the store through the null pointer.
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        },
        status);
    // Ending by SIGSEGV, not by a normal exit, shows that the filter passed the fault on after
    // logging it.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const std::string header = "\n========== OUTPUTING STACK TRACE ==================\n\n";
    const std::string footer = "\n========== END OF STACKTRACE ===========\n\n";
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    ASSERT_EQ(log.rfind("Crash!!!\n", 0), 0u) << log;
    const size_t start = log.find(header);
    const size_t end = log.find(footer);
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(end, std::string::npos) << log;
    // Cuts out the text between the end of the header and the start of the footer, where at least
    // one address must appear.
    const std::string frames = log.substr(start + header.size(), end - start - header.size());
    EXPECT_NE(frames.find("0x"), std::string::npos) << frames;
    EXPECT_EQ(log.substr(end), footer);
}

TEST(PlayerExceptionFilter, ACrashDuringCrashProcessingIsReportedOnceThenIgnored)
{
    host::ScopedFakeHost fake;
    // The counter may hold entries from earlier crashes in this process; the first crash below
    // must be number 1 to get the full trace.
    ResetCrashReentryForTests();
    InstallPlayerExceptionFilter();
    EXPECT_EQ(fake.signals.filter, &PlayerTopLevelExceptionFilter);

    testing::internal::CaptureStdout();
    EXPECT_EQ(fake.signals.Raise(SIGSEGV), EXCEPTION_CONTINUE_SEARCH);
    const std::string first = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    // Called directly as entry 2, it returns before the exception is used, so null will do.
    EXPECT_EQ(ProcessInternalCrash(nullptr, true), EXCEPTION_CONTINUE_SEARCH);
    const std::string second = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ProcessInternalCrash(nullptr, true), EXCEPTION_CONTINUE_SEARCH);
    const std::string third = testing::internal::GetCapturedStdout();

    EXPECT_EQ(first.rfind("Crash!!!\n", 0), 0u);
    EXPECT_EQ(second, "Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)");
    EXPECT_EQ(third, "");
    // Gives a later crash in this process its full trace again.
    ResetCrashReentryForTests();
}

TEST(PlayerExceptionFilter, DbgHelpErrorsKeepTheSystemTextUpToItsLastFullStop)
{
    testing::internal::CaptureStdout();
    PrintDbgHelpError("SymInitialize", 987654, 0x1234);
    PrintDbgHelpError("StackWalk", ENOENT, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Neither text has a full stop, so both stay whole; the C library prints the null address as
    // (nil).
    EXPECT_EQ(printed, "  ERROR: SymInitialize, GetLastError: 'Unknown error [987654]' (Address: 0x1234)\n"
                       "  ERROR: StackWalk, GetLastError: 'No such file or directory' (Address: (nil))\n");
}
} // namespace
