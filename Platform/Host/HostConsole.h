#pragma once
// The console service of the host: the process's standard output and standard error. Each write is
// flushed at once, so text written just before a crash or an exit is not lost. Any thread.
namespace host
{
class Console
{
public:
    virtual ~Console() = default;
    virtual void WriteOutput(const char* text) = 0;
    virtual void WriteError(const char* text) = 0;
};

Console& GetConsole();
// Installs a service (null restores the real one); returns the one installed before, or null.
Console* SetConsole(Console* console);
} // namespace host
