#include "Runtime/Core/Utilities/Argv.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"

#include <cstring>

namespace
{
int s_Argc = 0;
const char* const* s_Argv = nullptr;
bool s_BatchMode = false;
bool s_RunningTests = false;
bool s_Automated = false;

// Index of the first argument equal to "-" + name, or -1.
int FindArgument(const core::string& name)
{
    const core::string option = "-" + name;
    for (int i = 0; i < s_Argc; ++i)
        if (s_Argv[i] != nullptr && StrICmp(s_Argv[i], option.c_str()) == 0)
            return i;
    return -1;
}

struct StackTraceOption
{
    const char* text;
    StackTraceLogType value;
};
constexpr StackTraceOption kStackTraceOptions[] = {
    {"None", StackTraceLogType_None},
    {"ScriptOnly", StackTraceLogType_ScriptOnly},
    {"Full", StackTraceLogType_Full},
};
} // namespace

void SetupCommandLine(int argc, const char* const* argv)
{
    s_Argc = argv != nullptr && argc > 0 ? argc : 0;
    s_Argv = argv;
    s_BatchMode = HasCommandLineArgument("batchmode");
    s_RunningTests = HasCommandLineArgument("runTests") || HasCommandLineArgument("runEditorTests");
    s_Automated = HasCommandLineArgument("automated");
    if (HasCommandLineArgument("stackTraceLogType"))
    {
        const core::string value = GetCommandLineValue("stackTraceLogType");
        for (const StackTraceOption& option : kStackTraceOptions)
            if (std::strcmp(value.c_str(), option.text) == 0)
                SetAllStackTraceLogTypes(option.value);
    }
}

bool HasCommandLineArgument(const core::string& name)
{
    return FindArgument(name) != -1;
}

std::vector<core::string> GetCommandLineValues(const core::string& name)
{
    std::vector<core::string> values;
    const int match = FindArgument(name);
    if (match == -1)
        return values;
    for (int i = match + 1; i < s_Argc && s_Argv[i] != nullptr && s_Argv[i][0] != '-'; ++i)
        values.emplace_back(s_Argv[i]);
    return values;
}

core::string GetCommandLineValue(const core::string& name)
{
    std::vector<core::string> values = GetCommandLineValues(name);
    return values.empty() ? core::string() : values.front();
}

void LogCommandLineArguments()
{
    for (int i = 0; i < s_Argc; ++i)
        PrintToConsole("%s\n", s_Argv[i] != nullptr ? s_Argv[i] : "");
}

bool IsBatchMode()
{
    return s_BatchMode;
}

void SetBatchMode(bool batchMode)
{
    s_BatchMode = batchMode;
}

bool IsRunningTests()
{
    return s_RunningTests;
}

bool IsInteractiveSession()
{
    return !s_BatchMode && !s_Automated;
}
