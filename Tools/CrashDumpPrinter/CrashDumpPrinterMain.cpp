// Prints a crash dump ("crash.dmp") as text: the exception, the registers, the modules, the
// backtrace with each address's module and offset, and the size of the saved stack.
#include "Platform/Windows/CrashDump.h"

#include <cinttypes>
#include <cstdio>

// Reads the dump named by the single argument into one structure, then prints it section by
// section to standard output. The exit code is 2 for wrong usage, 1 when the dump cannot be read
// and 0 after printing.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s crash.dmp\n", argv[0]);
        return 2;
    }
    nimbo::CrashDump dump;
    if (!nimbo::ReadCrashDumpFile(argv[1], dump))
        return 1;
    std::printf("Exception 0x%08x, signal %d (code %d), fault address 0x%016" PRIx64 ", thread %" PRIu64 "\n",
                dump.code, dump.signal, dump.signalCode, dump.faultAddress, dump.threadId);
    if (dump.hasRegisters)
    {
        // The names are matched to the saved registers by index, so their order must follow that
        // of the dump.
        static const char* const kNames[nimbo::kCrashDumpWideRegisterCount] = {
            "RDI", "RSI", "RAX", "RBX", "RCX", "RDX", "RIP", "RBP", "RSP",
            "R8",  "R9",  "R10", "R11", "R12", "R13", "R14", "R15"};
        // Three registers share a line. The last of the 17 has index 16, and 16 % 3 is 1, so the
        // newline opening the next print ends its row.
        for (uint32_t i = 0; i < nimbo::kCrashDumpWideRegisterCount; ++i)
            std::printf("%-4s 0x%016" PRIx64 "%s", kNames[i], dump.registers[i], i % 3 == 2 ? "\n" : "  ");
        std::printf("\nEFlags 0x%08x  SegCs 0x%08x  SegSs 0x%08x\n", dump.eflags, dump.segCs, dump.segSs);
    }
    std::printf("Modules:\n");
    for (const nimbo::CrashDumpModule& module : dump.modules)
        std::printf("  0x%016" PRIx64 " 0x%08" PRIx64 " %s\n", module.base, module.size, module.path.c_str());
    std::printf("Backtrace:\n");
    for (uint64_t address : dump.backtrace)
    {
        const nimbo::CrashDumpModule* owner = nullptr;
        // Testing the base first keeps the unsigned subtraction from wrapping, and no base + size
        // is formed that could overflow. With base 0x1000 and size 0x200, 0x11ff is inside and
        // 0x1200 is not.
        for (const nimbo::CrashDumpModule& module : dump.modules)
            if (address >= module.base && address - module.base < module.size)
                owner = &module;
        if (owner != nullptr)
            std::printf("  0x%016" PRIx64 " %s+0x%" PRIx64 "\n", address, owner->path.c_str(),
                        address - owner->base);
        else
            std::printf("  0x%016" PRIx64 "\n", address);
    }
    std::printf("Stack: %zu bytes from 0x%016" PRIx64 "\n", dump.stack.size(), dump.stackStart);
    return 0;
}
