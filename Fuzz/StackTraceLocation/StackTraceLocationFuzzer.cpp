// The stack-trace location parser reads text that managed code produced: any bytes must give a
// file and line (or none) without reading past the input.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    core::string file;
    int line = 0;
    const char* text = reinterpret_cast<const char*>(data);
    ParseStackTraceFileAndLine(text, size, "/projects/game", file, line);
    ParseStackTraceFileAndLine(text, size, "", file, line);
    if (line < -1 || file.size() > size)
        __builtin_trap();
    return 0;
}
