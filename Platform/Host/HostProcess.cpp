/*
 * Serves the program's arguments, executable path and exit through a replaceable service.
 * GetProcess prefers the installed pointer, which is not owned here, and otherwise answers the
 * static real service. SetProcessArguments fills one shared vector, and the real service hands out
 * copies of it.
 */
#include "Platform/Host/HostProcess.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace host
{
namespace
{
std::vector<std::string>& StoredArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

class RealProcess final : public Process
{
public:
    std::vector<std::string> GetArguments() override { return StoredArguments(); }

    std::string GetExecutablePath() override
    {
        char path[PATH_MAX];
        // readlink writes no terminator, so the returned length sets the end of the string.
        const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (length <= 0)
            return std::string();
        return std::string(path, static_cast<size_t>(length));
    }

    [[noreturn]] void Exit(int code) override { std::exit(code); }
};

RealProcess s_RealProcess;
Process* s_Installed = nullptr;
} // namespace

Process& GetProcess()
{
    return s_Installed != nullptr ? *s_Installed : s_RealProcess;
}

Process* SetProcess(Process* process)
{
    Process* previous = s_Installed;
    s_Installed = process;
    return previous;
}

void SetProcessArguments(int argc, const char* const* argv)
{
    std::vector<std::string>& arguments = StoredArguments();
    arguments.clear();
    // A null entry becomes an empty string, so later arguments keep their index.
    for (int i = 0; argv != nullptr && i < argc; ++i)
        arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

HINSTANCE GetProcessInstance()
{
    // Only the address is used: it is non-null and stays the same for the whole run.
    static char s_Instance;
    return reinterpret_cast<HINSTANCE>(&s_Instance);
}

int GetCurrentProcessNumber()
{
    return static_cast<int>(getpid());
}
} // namespace host
