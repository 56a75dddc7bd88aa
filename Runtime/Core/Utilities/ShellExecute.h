#pragma once
// The shell's verbs on files ("open", "edit"), as the core's log and the player's URL opener ask
// for them. The core cannot start programs itself: the platform installs the real shell at
// start-up (SetShellExecuteFunction); until then every verb answers "no association". Results
// follow the shell's convention: above 32 is success. Tests replace the function through
// SetShellExecuteForTests. Any thread may call it once start-up has installed the shell.
using ShellExecuteFunction = int (*)(const char* verb, const char* path);

namespace shellexecute_detail
{
constexpr int kNoAssociation = 31;

inline ShellExecuteFunction& Installed()
{
    static ShellExecuteFunction s_Function = nullptr;
    return s_Function;
}

inline ShellExecuteFunction& ForTests()
{
    static ShellExecuteFunction s_Function = nullptr;
    return s_Function;
}
} // namespace shellexecute_detail

inline int ShellExecuteUTF8(const char* verb, const char* path)
{
    ShellExecuteFunction function = shellexecute_detail::ForTests();
    if (function == nullptr)
        function = shellexecute_detail::Installed();
    return function != nullptr ? function(verb, path) : shellexecute_detail::kNoAssociation;
}

// Installed by the platform at start-up; null uninstalls. Answers the function installed before.
inline ShellExecuteFunction SetShellExecuteFunction(ShellExecuteFunction function)
{
    const ShellExecuteFunction previous = shellexecute_detail::Installed();
    shellexecute_detail::Installed() = function;
    return previous;
}

// Test seam: null restores the installed shell.
inline void SetShellExecuteForTests(ShellExecuteFunction function)
{
    shellexecute_detail::ForTests() = function;
}
