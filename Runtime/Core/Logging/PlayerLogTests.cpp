// The player log redirects the process's standard streams, so every case that opens it runs in a
// forked child; files live in a temporary folder that the fixture removes.
#include "Runtime/Core/Utilities/ShellExecute.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// A file that cannot be opened gives an empty text, so a missing log shows up as a plain mismatch
// in the comparison.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Restores an environment variable when it goes out of scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            m_Old = old, m_HadValue = true;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment()
    {
        if (m_HadValue)
            setenv(m_Name, m_Old.c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object; the tests pass string
    // literals.
    const char* m_Name;
    std::string m_Old;
    // Tells a variable that was set to an empty text from one that was not set, which the
    // destructor has to unset again.
    bool m_HadValue = false;
};

class PlayerLog : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = TemporaryPath("nimbo-playerlog-XXXXXX");
        // mkdtemp writes the chosen name over the X characters in place, hence the writable local
        // string that is copied to m_Folder afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        SetPlayerSettingsForTests(nullptr);
        SetupCommandLine(0, nullptr);
        // Some cases store a log path or add a listener in the test process itself, so both are
        // released here and not left to the next test.
        ReleaseLogListeners();
        std::filesystem::remove_all(m_Folder);
    }
    std::string PathOf(const char* name) const { return m_Folder + "/" + name; }

    // Runs body in a forked child whose stdout and stderr first point at the file "console";
    // body returns an empty text on success, else what went wrong.
    void RunInChild(std::string (*body)(const std::string& folder))
    {
        // The child is a copy of the process, so a failed gtest check in it would not count in the
        // parent. The pipe carries the failure text back instead.
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        // Text still buffered at the fork would exist in both processes and could be written
        // twice.
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0)
        {
            close(report[0]);
            const int console = open(PathOf("console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(console, STDOUT_FILENO);
            dup2(console, STDERR_FILENO);
            close(console);
            ClosePlayerLogFile(); // no stream selection inherited from the parent
            const std::string failure = body(m_Folder);
            (void)!write(report[1], failure.data(), failure.size());
            // _exit ends the child without running the exit handlers and stream flushes it
            // inherited from the test program.
            _exit(failure.empty() ? 0 : 1);
        }
        // The parent has to give up its own write end, or the read loop below would never see the
        // end of the data.
        close(report[1]);
        std::string failure;
        char buffer[512];
        // Reading to the end before waitpid keeps a child with a long failure text from blocking
        // on a full pipe while the parent waits for it.
        for (ssize_t n; (n = read(report[0], buffer, sizeof(buffer))) > 0;)
            failure.append(buffer, static_cast<size_t>(n));
        close(report[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(failure, "");
        // A child that crashes sends no text, so an empty failure alone does not prove success;
        // the exit status has to agree.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    std::string m_Folder;
};

// Returns the mismatch from the enclosing function, so it fits only in a body that returns
// std::string. Both arguments are copied first and thus evaluated once, and the do-while makes the
// macro a single statement.
#define CHILD_EXPECT_EQ(actual, expected)                                                                    \
    do                                                                                                       \
    {                                                                                                        \
        const std::string a_ = (actual), e_ = (expected);                                                    \
        if (a_ != e_)                                                                                        \
            return std::string("line ") + std::to_string(__LINE__) + ": got [" + a_ + "] wanted [" + e_ +    \
                   "]";                                                                                      \
    } while (0)

TEST_F(PlayerLog, FirstWriteRedirectsBothStreamsUntilClosed)
{
    RunInChild(
        [](const std::string& folder) -> std::string
        {
            const std::string log = folder + "/output_log.txt";
            PrintToConsole("before settings\n"); // no settings yet: plain stdout, nothing selected
            SetLogFilePath(log.c_str());
            // Storing the path must not create the file; access answers -1 while it does not
            // exist.
            CHILD_EXPECT_EQ(std::to_string(access(log.c_str(), F_OK)), "-1");

            CorePlayerSettings settings;
            settings.usePlayerLog = true;
            SetPlayerSettingsForTests(&settings);
            // This is the first write after settings that ask for a player log, and it triggers
            // the redirect. The text printed before them stays in the console file.
            ReportLogMessage("first", 0, "", 0, 0x4, 0, 0, 0);
            std::fputs("to stderr\n", stderr);
            std::printf("unflushed"); // the redirected streams are unbuffered
            CHILD_EXPECT_EQ(ReadFile(log), "first\nto stderr\nunflushed");

            ClosePlayerLogFile();
            SetPlayerSettingsForTests(nullptr);
            std::printf("after close\n");
            // Standard output is a file in this child and may be buffered, so the text is flushed
            // to land ahead of the standard error line and before the file is read.
            std::fflush(stdout);
            std::fputs("stderr after close\n", stderr);
            CHILD_EXPECT_EQ(ReadFile(log), "first\nto stderr\nunflushed");
            CHILD_EXPECT_EQ(ReadFile(folder + "/console"),
                            "before settings\nafter close\nstderr after close\n");
            return "";
        });
}

TEST_F(PlayerLog, AnExistingFileIsAppendedTo)
{
    RunInChild(
        [](const std::string& folder) -> std::string
        {
            const std::string log = folder + "/log.txt";
            // The temporary stream closes at the end of this statement, so the old text is on disk
            // before the log opens the file. An open that truncated it would leave only "new".
            std::ofstream(log) << "old\n";
            CorePlayerSettings settings;
            SetPlayerSettingsForTests(&settings);
            SetLogFilePath(log.c_str());
            PrintToConsole("new\n");
            ClosePlayerLogFile();
            CHILD_EXPECT_EQ(ReadFile(log), "old\nnew\n");
            return "";
        });
}

TEST_F(PlayerLog, SettingsWithoutPlayerLogOrAnUnopenablePathKeepStdout)
{
    RunInChild(
        [](const std::string& folder) -> std::string
        {
            CorePlayerSettings settings;
            settings.usePlayerLog = false;
            SetPlayerSettingsForTests(&settings);
            // A stored path alone is not enough: with usePlayerLog false the text goes to standard
            // output and the file is never created.
            SetLogFilePath((folder + "/unused.txt").c_str());
            PrintToConsole("stdout one\n");
            CHILD_EXPECT_EQ(std::to_string(access((folder + "/unused.txt").c_str(), F_OK)), "-1");
            ClosePlayerLogFile();

            // The redirect fails: logging goes on where it was, saying so once on standard error,
            // and the path is forgotten.
            settings.usePlayerLog = true;
            // The parent folders do not exist and are not created for the log, which gives the "No
            // such file or directory" text expected below.
            SetLogFilePath((folder + "/missing/folder/log.txt").c_str());
            PrintToConsole("stdout two\n");
            ClosePlayerLogFile();
            // usePlayerLog is still true here, but closing has forgotten the path, so no second
            // attempt and no second notice follow.
            PrintToConsole("stdout three\n");
            CHILD_EXPECT_EQ(ReadFile(folder + "/console"),
                            "stdout one\nCould not open the player log file '" + folder +
                                "/missing/folder/log.txt': No such file or directory. The log goes to standard "
                                "output instead.\nstdout two\nstdout three\n");
            // A file that opens but takes no bytes: the failing write moves the log back the same way.
            ClosePlayerLogFile();
            SetLogFilePath("/proc/version");
            // The text whose write fails is not repeated on standard output: the expected console
            // has the notice but not "lost", and the next message arrives normally.
            PrintToConsole("lost\n");
            PrintToConsole("stdout four\n");
            ClosePlayerLogFile();
            CHILD_EXPECT_EQ(ReadFile(folder + "/console"),
                            "stdout one\nCould not open the player log file '" + folder +
                                "/missing/folder/log.txt': No such file or directory. The log goes to standard "
                                "output instead.\nstdout two\nstdout three\nCould not write the player log file "
                                "'/proc/version': Input/output error. The log goes to standard output "
                                "instead.\nstdout four\n");
            return "";
        });
}

TEST_F(PlayerLog, EnvironmentReplacesThePathOnlyWhenNotEmpty)
{
    {
        ScopedEnvironment environment("NIMBO_LOG_FILE", "/elsewhere/log.txt");
        EXPECT_STREQ(SetLogFilePath("given.txt").c_str(), "/elsewhere/log.txt");
    }
    {
        // An empty variable counts as not set, so the given path is kept.
        ScopedEnvironment environment("NIMBO_LOG_FILE", "");
        EXPECT_STREQ(SetLogFilePath("given.txt").c_str(), "given.txt");
    }
    EXPECT_STREQ(SetLogFilePath("").c_str(), "");
}

TEST_F(PlayerLog, CleanedLogGetsOneUndecoratedEntryPerReport)
{
    FILE* cleaned = std::fopen(PathOf("cleaned.txt").c_str(), "w");
    ASSERT_NE(cleaned, nullptr);
    SetCleanedLogFile(cleaned);
    testing::internal::CaptureStdout();
    ReportLogMessage("msg", 0, "a.cpp", 3, 0x1, 0, 0, 0);
    ReportLogMessage("numbered", 7, "a.cpp", 4, 0x200, 0, 0, 0);
    PrintToConsole("progress text bypasses it\n");
    testing::internal::GetCapturedStdout();
    // The listener is removed before the file is closed, so no later message can be written to a
    // closed FILE. The fclose then flushes the text that ReadFile compares.
    ReleaseLogListeners();
    std::fclose(cleaned);
    EXPECT_EQ(ReadFile(PathOf("cleaned.txt")), "msg\n\nnumbered (Error: 7)\n\n");
}

TEST_F(PlayerLog, ConsoleFileFallsBackToTheEditVerb)
{
    // The replacement is a plain function pointer and its lambda captures nothing, so it can reach
    // only static variables. The list is cleared because statics survive a repeated run.
    static std::vector<std::string> asked;
    static int answer;
    asked.clear();
    SetShellExecuteForTests(
        [](const char* verb, const char* path)
        {
            asked.push_back(std::string(verb) + " " + path);
            return answer;
        });
    SetLogFilePath("/logs/output_log.txt");
    answer = 42;
    OpenConsoleFile();
    // 32 is the highest answer that counts as a failure. The call answered with 42 asks for "open"
    // alone, while this one asks for "open" and then "edit", which makes three requests in all.
    answer = 32;
    OpenConsoleFile();
    SetShellExecuteForTests(nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"open /logs/output_log.txt", "open /logs/output_log.txt",
                                               "edit /logs/output_log.txt"}));
}
} // namespace
