// A crash dump read back by the tests and the printer is outside data: any bytes must give a
// dump or a refusal, never a read past the end.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/CrashDump.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    nimbo::CrashDump dump;
    if (nimbo::ReadCrashDump(data, size, dump))
    {
        size_t bytes = dump.stack.size() + dump.backtrace.size() * 8;
        for (const nimbo::CrashDumpModule& module : dump.modules)
            bytes += module.path.size() + 20;
        if (bytes > size)
            std::abort();
    }
    return 0;
}
