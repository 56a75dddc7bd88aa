// A dump of this process, made by the crash handler's own dump writer.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/CrashReport.h"

#include <csignal>
#include <cstdlib>
#include <string>

// Builds the exception and context records by hand, so a dump can be written without a real fault.
// Any failure ends the process with exit code 1 instead of returning as if the seed were there.
void WriteFuzzSeeds(const std::string& folder)
{
    char stack[256] = {};
    host::ExceptionRecord record;
    record.ExceptionCode = 0xC0000005;
    record.signal = SIGSEGV;
    record.NumberParameters = 2;
    host::ContextRecord context;
    // Both registers get real addresses in this process: this function's code and the local
    // buffer.
    context.Rip = reinterpret_cast<uint64_t>(&WriteFuzzSeeds);
    context.Rsp = reinterpret_cast<uint64_t>(stack);
    host::ExceptionPointers pointers{SIGSEGV, nullptr, nullptr, &record, &context};
    nimbo::detail::WindowsFileToolImpl tool;
    nimbo::PrepareCrashReport();
    const std::string path = folder + "/seed0";
    const nimbo::FileHandle file =
        tool.CreateFile(path.c_str(), nimbo::GENERIC_WRITE, 0, nullptr, nimbo::CREATE_ALWAYS,
                        nimbo::FILE_ATTRIBUTE_NORMAL, nimbo::kInvalidFileHandle);
    if (file == nimbo::kInvalidFileHandle)
        std::exit(1);
    const bool written = nimbo::WriteMiniDump(tool, file, &pointers);
    // Closed before the result is looked at, so a failed write doesn't leave the handle open.
    nimbo::CloseFileHandle(file);
    if (!written)
        std::exit(1);
}
