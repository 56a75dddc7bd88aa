#pragma once
// The process service of the host: the arguments the program was started with, the executable's
// path and the end of the process. The real service reads what main handed over; a test installs
// a fake (Fakes/FakeHost.h). Main thread only, except GetExecutablePath.
#include "Platform/Host/HostTypes.h"

#include <string>
#include <vector>

namespace host
{
class Process
{
public:
    virtual ~Process() = default;
    // argv as main received it, argv[0] first.
    virtual std::vector<std::string> GetArguments() = 0;
    // Full path of the running executable; empty when the system cannot tell.
    virtual std::string GetExecutablePath() = 0;
    // Ends the process with the code; static clean-up runs.
    [[noreturn]] virtual void Exit(int code) = 0;
};

// The installed service, else the real one.
Process& GetProcess();
// Installs a service (null restores the real one); returns the one installed before, or null.
Process* SetProcess(Process* process);

// main hands its arguments to the real service before anything asks for them. The strings are
// copied.
void SetProcessArguments(int argc, const char* const* argv);

// The opaque handle of the running executable, as main hands it to the player.
HINSTANCE GetProcessInstance();

// The system's number for the running process; a forked child has its own. Any thread.
int GetCurrentProcessNumber();
} // namespace host
