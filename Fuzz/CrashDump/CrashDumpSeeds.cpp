// Writes a dump of this process, made by the crash handler's own dump writer, into the folder given.
#include "Platform/Windows/CrashReport.h"

#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    char stack[256] = {};
    host::ExceptionRecord record;
    record.ExceptionCode = 0xC0000005;
    record.signal = SIGSEGV;
    record.NumberParameters = 2;
    host::ContextRecord context;
    context.Rip = reinterpret_cast<uint64_t>(&main);
    context.Rsp = reinterpret_cast<uint64_t>(stack);
    host::ExceptionPointers pointers{SIGSEGV, nullptr, nullptr, &record, &context};
    nimbo::detail::WindowsFileToolImpl tool;
    nimbo::PrepareCrashReport();
    const std::string path = std::string(argv[1]) + "/seed0";
    const nimbo::FileHandle file =
        tool.CreateFile(path.c_str(), nimbo::GENERIC_WRITE, 0, nullptr, nimbo::CREATE_ALWAYS,
                        nimbo::FILE_ATTRIBUTE_NORMAL, nimbo::kInvalidFileHandle);
    if (file == nimbo::kInvalidFileHandle)
        return 1;
    return nimbo::WriteMiniDump(tool, file, &pointers) ? 0 : 1;
}
