#pragma once
// Our own small crash dump, in place of a system minidump. Little-endian: the magic "NDMP", the
// format version (1), then records, each a type and a byte length followed by that many bytes:
//   1 exception: code, signal, si_code (32 bits each), fault address, thread id (64 bits each);
//   2 registers: RDI RSI RAX RBX RCX RDX RIP RBP RSP R8-R15 (64 bits), EFlags SegCs SegSs (32 bits);
//   3 modules: a count, then per module base and size (64 bits), path length (32 bits), path;
//   4 backtrace: a count, then return addresses (64 bits) of the crashing thread;
//   5 stack: the start address (64 bits), then up to 64 KiB from the stack pointer.
// Unknown record types are skipped, so a later writer can add records. The reader takes the file
// as hostile: every length is checked against what is there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nimbo
{
constexpr char kCrashDumpMagic[4] = {'N', 'D', 'M', 'P'};
constexpr uint32_t kCrashDumpVersion = 1;
enum : uint32_t
{
    kCrashDumpRecordException = 1,
    kCrashDumpRecordRegisters = 2,
    kCrashDumpRecordModules = 3,
    kCrashDumpRecordBacktrace = 4,
    kCrashDumpRecordStack = 5,
};
constexpr uint32_t kCrashDumpExceptionSize = 28;
constexpr uint32_t kCrashDumpWideRegisterCount = 17;
constexpr uint32_t kCrashDumpRegistersSize = kCrashDumpWideRegisterCount * 8 + 12;
constexpr int kCrashDumpMaxFrames = 128;
constexpr uint64_t kCrashDumpMaxStack = 64 * 1024;

inline void WriteLe32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void WriteLe64(uint8_t* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

struct CrashDumpModule
{
    uint64_t base = 0;
    uint64_t size = 0;
    std::string path;
};

struct CrashDump
{
    bool hasException = false;
    uint32_t code = 0;
    int32_t signal = 0;
    int32_t signalCode = 0;
    uint64_t faultAddress = 0;
    uint64_t threadId = 0;
    bool hasRegisters = false;
    uint64_t registers[kCrashDumpWideRegisterCount] = {}; // in the record's order
    uint32_t eflags = 0, segCs = 0, segSs = 0;
    std::vector<CrashDumpModule> modules;
    std::vector<uint64_t> backtrace;
    uint64_t stackStart = 0;
    std::vector<uint8_t> stack;
};

// Reads a dump from memory; on a malformed dump logs the reason and returns false.
bool ReadCrashDump(const void* data, size_t size, CrashDump& dump);
// The same for a file; a file that cannot be read is an error too.
bool ReadCrashDumpFile(const char* path, CrashDump& dump);
} // namespace nimbo
