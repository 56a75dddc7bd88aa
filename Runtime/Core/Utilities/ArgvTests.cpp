#include "Runtime/Core/Utilities/Argv.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class CommandLine : public testing::Test
{
protected:
    void TearDown() override
    {
        SetupCommandLine(0, nullptr);
        const StackTraceLogType defaults[] = {StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly,
                                              StackTraceLogType_ScriptOnly, StackTraceLogType_None,
                                              StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly};
        for (int i = 0; i < kStackTraceLogTypeEntries; ++i)
            SetStackTraceLogType(i, defaults[i]);
    }
    static std::vector<std::string> Values(const char* name)
    {
        std::vector<std::string> out;
        for (const core::string& value : GetCommandLineValues(name))
            out.emplace_back(value.c_str());
        return out;
    }
};

TEST_F(CommandLine, BeforeSetupEveryQueryReportsAbsence)
{
    EXPECT_FALSE(HasCommandLineArgument("batchmode"));
    EXPECT_TRUE(GetCommandLineValues("screen-width").empty());
    EXPECT_EQ(GetCommandLineValue("logfile"), "");
    EXPECT_FALSE(IsBatchMode());
    EXPECT_FALSE(IsRunningTests());
    EXPECT_TRUE(IsInteractiveSession());
}

TEST_F(CommandLine, OptionsMatchWholeArgumentsWithoutRegardToCase)
{
    struct Case
    {
        const char* argument;
        bool batchMode;
    } cases[] = {{"-BATCHMODE", true},    {"-batchMode", true}, {"--batchmode", false},
                 {"-batchmode=1", false}, {"batchmode", false}, {"-batchmod", false}};
    for (const Case& c : cases)
    {
        const char* argv[] = {"player", c.argument};
        SetupCommandLine(2, argv);
        EXPECT_EQ(IsBatchMode(), c.batchMode) << c.argument;
        EXPECT_EQ(HasCommandLineArgument("batchmode"), c.batchMode) << c.argument;
        EXPECT_EQ(IsInteractiveSession(), !c.batchMode) << c.argument;
    }
    // The executable path takes part in matching like any other argument.
    const char* argv[] = {"-runEditorTests"};
    SetupCommandLine(1, argv);
    EXPECT_TRUE(IsRunningTests());
}

TEST_F(CommandLine, ValuesRunUpToTheNextOption)
{
    const char* argv[] = {"player", "-screen-width", "1024", "768",    "-x", "-logfile",
                          "a.txt",  "-screen-width", "99",   "-level", "-5", "-empty"};
    SetupCommandLine(12, argv);
    EXPECT_EQ(Values("screen-width"), (std::vector<std::string>{"1024", "768"})); // first occurrence only
    EXPECT_EQ(GetCommandLineValue("screen-width"), "1024");
    EXPECT_EQ(GetCommandLineValue("LOGFILE"), "a.txt");
    EXPECT_TRUE(Values("x").empty());
    EXPECT_TRUE(Values("level").empty()); // a negative number reads as an option
    EXPECT_TRUE(HasCommandLineArgument("5"));
    EXPECT_EQ(GetCommandLineValue("empty"), "");
    EXPECT_EQ(GetCommandLineValue("absent"), "");

    testing::internal::CaptureStdout();
    LogCommandLineArguments();
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "player\n-screen-width\n1024\n768\n-x\n-logfile\na.txt\n-screen-width\n99\n-level\n-5\n-empty\n");
}

TEST_F(CommandLine, DerivedFlagsAndBatchModeSetter)
{
    const char* argv[] = {"player", "-automated", "-runTests"};
    SetupCommandLine(3, argv);
    EXPECT_TRUE(IsRunningTests());
    EXPECT_FALSE(IsBatchMode());
    EXPECT_FALSE(IsInteractiveSession()); // automated runs have no human at the controls
    SetBatchMode(true);
    EXPECT_TRUE(IsBatchMode());
    SetupCommandLine(1, argv);
    EXPECT_FALSE(IsBatchMode());
    EXPECT_TRUE(IsInteractiveSession());
}

TEST_F(CommandLine, StackTraceOptionTakesOnlyTheExactPolicyNames)
{
    const char* lower[] = {"player", "-stackTraceLogType", "full"};
    SetupCommandLine(3, lower);
    EXPECT_EQ(GetStackTraceLogType(LogType_Error), StackTraceLogType_ScriptOnly);
    EXPECT_EQ(GetStackTraceLogType(LogType_Log), StackTraceLogType_None);

    const char* missing[] = {"player", "-stackTraceLogType"};
    SetupCommandLine(2, missing);
    EXPECT_EQ(GetStackTraceLogType(LogType_Error), StackTraceLogType_ScriptOnly);

    struct Case
    {
        const char* value;
        StackTraceLogType policy;
    } cases[] = {{"Full", StackTraceLogType_Full},
                 {"None", StackTraceLogType_None},
                 {"ScriptOnly", StackTraceLogType_ScriptOnly}};
    for (const Case& c : cases)
    {
        const char* argv[] = {"player", "-STACKTRACELOGTYPE", c.value};
        SetupCommandLine(3, argv);
        for (int i = 0; i < kStackTraceLogTypeEntries; ++i)
            EXPECT_EQ(GetStackTraceLogType(i), c.policy) << c.value << " " << i;
    }
}
} // namespace
