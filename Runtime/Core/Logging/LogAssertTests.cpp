/*
 * Checks the log core by reporting messages and comparing what reaches the callbacks, the
 * printf-style listeners and the log stream, which here is captured standard output. The LogCore
 * fixture adds one recording listener before a test and afterwards puts back the listener list,
 * the scripting provider and the trace policies, because they are process-wide. WrittenBy returns
 * the stream text of one report, while LogCapture and s_ListenerTexts hold what the callbacks and
 * listeners got. Further cases cover splitting of long lines and the two ways of holding back
 * repeated messages.
 */
#include "Runtime/Core/Logging/LogAssert.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Loading/PostSceneLoadCleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Index 3 is LogType_Log, the one entry without a trace policy, and the last entry belongs to no
// log type. TearDown writes this table back; tests that expect an undecorated Log line rely on it.
constexpr StackTraceLogType kDefaultPolicies[kStackTraceLogTypeEntries] = {
    StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly,
    StackTraceLogType_None,       StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly,
};

std::vector<std::string> s_ListenerTexts;
void RecordingListener(LogType, const char* format, va_list args)
{
    // vsnprintf keeps at most 255 characters here, so s_ListenerTexts suits short messages only.
    // The test with 100000 characters therefore compares the stream and not the recorded text.
    char buffer[256];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    s_ListenerTexts.push_back(buffer);
}

class LogCore : public testing::Test
{
protected:
    void SetUp() override
    {
        ExecutePendingRuntimeStaticInitializers();
        s_ListenerTexts.clear();
        AddLogListener(RecordingListener);
    }
    void TearDown() override
    {
        // SetUp adds the recorder anew for each test, so the list must be emptied here: the tests
        // count on exactly one recorded text per report.
        ReleaseLogListeners();
        SetScriptingStackTraceCallback(nullptr);
        for (int i = 0; i < kStackTraceLogTypeEntries; ++i)
            SetStackTraceLogType(i, kDefaultPolicies[i]);
    }

    // What one report writes to the log stream (stdout: no player settings exist in these tests).
    static std::string WrittenBy(const char* message, int errorNum, const char* file, int line, int32_t mode)
    {
        testing::internal::CaptureStdout();
        ReportLogMessage(message, errorNum, file, line, mode, 0, 0, 0);
        return testing::internal::GetCapturedStdout();
    }
};

TEST(LogAssert, TypeIsChosenByTheFirstMatchingModeGroup)
{
    // Several rows set bits of two groups to pin the order: 0x20000 beats 0x1, and 0x2 beats
    // 0x200. 0x4 alone gives Log but 0x44 gives Error, so an error bit wins over the Log bit. A
    // mode of 0 matches no group and falls back to Log.
    const std::pair<int32_t, LogType> cases[] = {
        {0x20000 | 0x1, LogType_Exception},
        {0x1, LogType_Error},
        {0x44, LogType_Error},
        {0x8011, LogType_Error},
        {0x40001, LogType_Error},
        {0x100000, LogType_Error},
        {0x200000, LogType_Assert},
        {0x2 | 0x200, LogType_Assert},
        {0x200, LogType_Warning},
        {0x1000, LogType_Warning},
        {0x4, LogType_Log},
        {0x400 | 0x4000, LogType_Log},
        {0, LogType_Log},
    };
    for (const auto& [mode, type] : cases)
        EXPECT_EQ(LogTypeFromMode(mode), type) << std::hex << mode;
}

TEST_F(LogCore, LinesAreDecoratedByPolicyOrByTheForcingBits)
{
    // The written text carries error number, file and line when decorated; the listened text
    // carries at most the error number and ends in a blank line. An error number of 0 is left out
    // of both, while a negative one such as -2 is printed.
    struct Case
    {
        const char* message;
        int errorNum;
        int32_t mode;
        const char* written;
        const char* listened;
    } cases[] = {
        {"msg", 5, 0x1, "msg\n \n(Error: 5 Filename: a Line: 3)\n\n", "msg (Error: 5)\n\n"},
        {"msg", 0, 0x4, "msg\n", "msg\n\n"},
        {"msg", 0, 0x400 | 0x4000, "msg\n", "msg\n\n"},
        {"msg", 0, 0x200, "msg\n \n(Filename: a Line: 3)\n\n", "msg\n\n"},
        {"msg", 0, 0x200 | 0x4000, "msg\n \n(Filename: a Line: 3)\n\n", "msg\n\n"},
        {"msg", 0, 0x40001, "msg\n \n(Filename: a Line: 3)\n\n", "msg\n\n"},
        {"msg", -2, 0x20000, "msg\n \n(Error: -2 Filename: a Line: 3)\n\n", "msg (Error: -2)\n\n"},
        // Only the written line loses the carriage returns of "\r\n".
        {"a\r\nb\r\n", 0, 0x1, "a\nb\n\n \n(Filename: a Line: 3)\n\n", "a\r\nb\r\n\n\n"},
        {"a\r\nb", 0, 0x4, "a\nb\n", "a\r\nb\n\n"},
        {"\r\r\nx\r", 0, 0x1, "\r\nx\n \n(Filename: a Line: 3)\n\n", "\r\r\nx\r\n\n"},
    };
    // In the last row only a carriage return directly before a line break goes: "\r\r\nx\r" keeps
    // its first one, loses the second, and loses the trailing one because the core's own line
    // break follows it.
    for (const Case& c : cases)
    {
        s_ListenerTexts.clear();
        EXPECT_EQ(WrittenBy(c.message, c.errorNum, "a", 3, c.mode), c.written) << std::hex << c.mode;
        ASSERT_EQ(s_ListenerTexts.size(), 1u);
        EXPECT_EQ(s_ListenerTexts[0], c.listened);
    }

    // A Log message is decorated once its policy is no longer None.
    SetStackTraceLogType(LogType_Log, StackTraceLogType_ScriptOnly);
    // No trace text appears in the expected line, so the place line depends on the policy and not
    // on a trace having been found.
    EXPECT_EQ(WrittenBy("msg", 0, "a", 3, 0x4), "msg\n \n(Filename: a Line: 3)\n\n");
}

TEST_F(LogCore, LongMessagesAreWrittenWhole)
{
    // The length is far beyond the size of a usual formatting buffer, so a fixed buffer on either
    // path, ReportLogMessage or PrintToConsole, would show up as cut text.
    const std::string message(100000, 'x');
    EXPECT_EQ(WrittenBy(message.c_str(), 0, "", 0, 0x4), message + "\n");
    testing::internal::CaptureStdout();
    PrintToConsole("%s|%d", message.c_str(), 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), message + "|7");
}

TEST_F(LogCore, CallbacksGetTheUnchangedMessageAndCannotLogThemselves)
{
    struct Seen
    {
        std::string message;
        LogType type;
        bool isMainThread;
        int calls = 0;
    };
    static Seen seen;
    // A static keeps its value when the test is repeated in one process, so the call count has to
    // start from zero again.
    seen = Seen();
    const LogMessageCallback::CallbackFunctionWithUserData callback =
        [](void* userData, const core::string& message, const core::string&, LogType type, bool isMainThread)
    {
        Seen& s = *static_cast<Seen*>(userData);
        s.message = message.c_str();
        s.type = type;
        s.isMainThread = isMainThread;
        ++s.calls;
        ReportLogMessage("from inside", 0, "", 0, 0x1, 0, 0, 0); // dropped: this thread is logging
    };
    GetEngineEventCallbacks().logMessage.RegisterWithUserData(callback, &seen);
    // The isMainThread flag depends on this ID; the check further down expects true for this
    // thread and false for the worker.
    SetMainThreadID(GetCurrentThreadID());

    EXPECT_EQ(WrittenBy("a\r\nb", 0, "f", 1, 0x200), "a\nb\n \n(Filename: f Line: 1)\n\n");
    GetEngineEventCallbacks().logMessage.Unregister(callback);

    // One call, together with the single listener text below, shows that the nested report reached
    // neither output.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.message, "a\r\nb");
    EXPECT_EQ(seen.type, LogType_Warning);
    EXPECT_TRUE(seen.isMainThread);
    EXPECT_EQ(s_ListenerTexts, std::vector<std::string>{"a\r\nb\n\n"});

    LogCapture capture;
    testing::internal::CaptureStdout();
    // The join makes sure the worker's message has been dispatched before the capture is read.
    std::thread([] { ReportLogMessage("from a worker", 0, "", 0, 0x4, 0, 0, 0); }).join();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_FALSE(capture.Entries()[0].isMainThread);
}

TEST_F(LogCore, StackTracePoliciesAreKeptPerLogType)
{
    const int policies[kStackTraceLogTypeEntries] = {2, 0, 1, 2, 0, 2};
    for (int i = 0; i < kStackTraceLogTypeEntries; ++i)
        SetStackTraceLogType(i, static_cast<StackTraceLogType>(policies[i]));
    // Reading back only after all six writes reveals a write that spilled into a neighbouring
    // entry, which a check straight after each write would miss.
    for (int i = 0; i < kStackTraceLogTypeEntries; ++i)
        EXPECT_EQ(GetStackTraceLogType(i), policies[i]) << i;
    EXPECT_EQ(SetStackTraceLogType(LogType_Log, StackTraceLogType_Full), StackTraceLogType_Full);
    EXPECT_EQ(GetStackTraceLogType(LogType_Log), StackTraceLogType_Full);
}

TEST_F(LogCore, FullPolicyAttachesTheNativeTraceUnlessTheModeForbidsIt)
{
    SetStackTraceLogType(LogType_Error, StackTraceLogType_Full);
    LogCapture capture;
    const std::string written = WrittenBy("boom", 0, "f.cpp", 9, 0x1);
    ASSERT_EQ(capture.Count(), 1u);
    const std::string trace = capture.Entries()[0].strippedStackTrace;
    ASSERT_FALSE(trace.empty());
    // Each trace line is expected to start with an address of 16 upper-case hexadecimal digits,
    // then a name in parentheses, then free text up to the line break. That closing break is why
    // the next check can append " \n" directly to the trace.
    EXPECT_TRUE(std::regex_search(trace, std::regex("^0x[0-9A-F]{16} \\(.+\\) .*\n")));
    EXPECT_EQ(written, "boom\n" + trace + " \n(Filename: f.cpp Line: 9)\n\n");

    capture.Clear();
    // 0x40001 is the error bit plus kLogModeDontExtractStacktrace. The policy is still Full, yet
    // the trace stays empty while the place line is written as usual.
    EXPECT_EQ(WrittenBy("quiet", 0, "f.cpp", 9, 0x40001), "quiet\n \n(Filename: f.cpp Line: 9)\n\n");
    EXPECT_EQ(capture.Entries()[0].strippedStackTrace, "");
}

TEST_F(LogCore, ScriptingProviderFillsTracesAndMayMoveTheReportedPlace)
{
    // The stripped and the full trace differ on purpose, so the test can tell which one goes to
    // the callbacks and which one to the stream. The line number is built from three arguments to
    // prove that they arrive.
    SetScriptingStackTraceCallback(
        [](const core::string& message, core::string& stripped, core::string& trace, int errorNum,
           core::string& file, int* line, int32_t mode, int32_t instanceID)
        {
            stripped = "stripped of " + message;
            trace = core::string("full trace\r\n");
            file = "Script.cs";
            *line = errorNum + mode + instanceID;
        });
    LogCapture capture;
    testing::internal::CaptureStdout();
    ReportLogMessage("oops", 2, "Native.cpp", 5, 0x200, 40, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "oops\nfull trace\n \n(Error: 2 Filename: Script.cs Line: 554)\n\n");
    EXPECT_EQ(capture.Entries()[0].strippedStackTrace, "stripped of oops");

    // Log messages have no trace policy by default: the provider is not asked.
    EXPECT_EQ(WrittenBy("plain", 0, "Native.cpp", 5, 0x4), "plain\n");
}

TEST_F(LogCore, MultilineOutputSplitsLongLinesAndDropsBlankOnes)
{
    struct Case
    {
        const char* text;
        int maxLength;
        std::string written;
    } cases[] = {
        {"\n\nab\n\ncd", 1, "a\nb\nc\nd\n"},
        {"\r\nline one\r\n\r\nline two\n", -1, "line one\nline two\n"},
        {"abcde", 2, "ab\ncd\ne\n"},
        {"", -1, ""},
        {"\r\n\n", 4, ""},
        {"xy", 0, "xy\n"}, // a length that could never advance counts as the default
    };
    for (const Case& c : cases)
    {
        testing::internal::CaptureStdout();
        PrintMultilineToConsole(c.text, c.maxLength);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.written) << c.text;
    }
    // With the default length of 1023 the text needs three pieces: 2500 - 1023 - 1023 leaves 454.
    const std::string longLine(2500, 'z');
    testing::internal::CaptureStdout();
    PrintMultilineToConsole(longLine.c_str(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string(1023, 'z') + "\n" + std::string(1023, 'z') + "\n" + std::string(454, 'z') + "\n");
}

TEST_F(LogCore, LoggedOnceTriplesAreForgottenByTheSceneCleanup)
{
    LogCapture capture;
    testing::internal::CaptureStdout();
    const core::string text("only once");
    ReportLogMessageOnce(text, 0x200, 7);
    ReportLogMessageOnce(text, 0x200, 7);
    ReportLogMessageOnce(text, 0x200, 8); // another context object
    ReportLogMessageOnce(text, 0x1, 7);   // another mode
    PostSceneLoadCleanup();
    ReportLogMessageOnce(text, 0x200, 7);
    PostSceneLoadCleanup(); // a repeated run must find the triple forgotten again
    testing::internal::GetCapturedStdout();
    // The second of the five calls is the only one held back: the third differs in instanceID, the
    // fourth in mode, and the fifth comes after the cleanup.
    EXPECT_EQ(capture.Count(), 4u);
    EXPECT_EQ(s_ListenerTexts.size(), 4u);
}

TEST_F(LogCore, ACauseReportedAgainIsCountedAndItsCountLoggedOnceAtTheFlush)
{
    LogCapture capture;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(TakeRepeatedCause("file a", "The error about 'a'", kLogModeError));
    EXPECT_TRUE(TakeRepeatedCause("file b", "The error about 'b'", kLogModeError));
    // These 19 reports and the first one make the 20 of the summary. They pass another summary and
    // a warning mode, so the checks after the flush prove that the first report's text and mode
    // are kept.
    for (int i = 0; i < 19; ++i)
        EXPECT_FALSE(
            TakeRepeatedCause("file a", "ignored: the first report's summary stays", kLogModeWarning));
    EXPECT_EQ(capture.Count(), 0u); // the caller logs a first report's lines itself
    FlushRepeatedCauseCounts();
    // Only the cause that came again has a count; the flush forgets every cause.
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].text, "The error about 'a' (20 times in all, logged once).");
    EXPECT_EQ(capture.Entries()[0].type, LogType_Error);
    EXPECT_TRUE(TakeRepeatedCause("file a", "The error about 'a'", kLogModeError));
    // The cause was taken only once since the last flush, so there is no count to log and the
    // capture stays at one message.
    FlushRepeatedCauseCounts();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(capture.Count(), 1u);
}

} // namespace
