/*
 * Writes text to the standard streams unless another console is installed, in which case
 * GetConsole hands that one out.
 */
#include "Platform/Host/HostConsole.h"

#include <cstdio>

namespace host
{
namespace
{
class RealConsole final : public Console
{
public:
    void WriteOutput(const char* text) override { Write(stdout, text); }
    void WriteError(const char* text) override { Write(stderr, text); }

private:
    static void Write(FILE* stream, const char* text)
    {
        // Null text writes nothing; fputs would need a valid string.
        if (text == nullptr)
            return;
        std::fputs(text, stream);
        std::fflush(stream);
    }
};

RealConsole s_RealConsole;
Console* s_InstalledConsole = nullptr;
} // namespace

Console& GetConsole()
{
    return s_InstalledConsole != nullptr ? *s_InstalledConsole : s_RealConsole;
}

Console* SetConsole(Console* console)
{
    // Null stands for the real console, so passing the returned value back to SetConsole restores
    // either state.
    Console* previous = s_InstalledConsole;
    s_InstalledConsole = console;
    return previous;
}
} // namespace host
