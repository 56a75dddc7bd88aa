#pragma once
// The files of a crash report: the text error log and the dump, the crash handler's file tool
// and the folder routines. Everything on the report's path runs inside a fatal-signal handler on
// the crashing thread: no heap, no stdio streams, no locks. Text goes through one process-wide
// 8192-byte buffer, formatted by our own small formatter; memory is read with process_vm_readv
// so a bad address gives a failed read, never a second fault. What is unsafe there (the user
// name, the local-time offset, loading the unwinder) is taken by PrepareCrashReport beforehand.
// Single-threaded by construction: the crash handler lets one report run at a time.
#include "Platform/Host/HostFatalSignals.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace nimbo
{
using FileHandle = intptr_t;
constexpr FileHandle kInvalidFileHandle = -1;

enum : uint32_t
{
    GENERIC_READ = 0x80000000u,
    GENERIC_WRITE = 0x40000000u,
    CREATE_ALWAYS = 2,
    OPEN_EXISTING = 3,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    FILE_FLAG_WRITE_THROUGH = 0x80000000u,
};

// The crash handler's only road to the file system, so tests can make each step fail.
class WindowsFileTool
{
public:
    virtual FileHandle CreateFile(const char* path, uint32_t access, uint32_t shareMode, void* security,
                                  uint32_t creationDisposition, uint32_t flagsAndAttributes,
                                  FileHandle templateFile) = 0;
    virtual bool WriteFile(FileHandle file, const void* data, uint32_t count, uint32_t* written,
                           void* overlapped) = 0;
    virtual bool DeleteFile(const char* path) = 0;
    virtual bool CreateDirectory(const char* path, void* security) = 0;
    virtual bool RemoveDirectory(const char* path) = 0;
    virtual ~WindowsFileTool() = default;
};

namespace detail
{
// POSIX calls with the same arguments: create-or-overwrite is O_CREAT|O_TRUNC, write-through O_SYNC.
class WindowsFileToolImpl final : public WindowsFileTool
{
public:
    FileHandle CreateFile(const char* path, uint32_t access, uint32_t shareMode, void* security,
                          uint32_t creationDisposition, uint32_t flagsAndAttributes,
                          FileHandle templateFile) override;
    bool WriteFile(FileHandle file, const void* data, uint32_t count, uint32_t* written,
                   void* overlapped) override;
    bool DeleteFile(const char* path) override;
    bool CreateDirectory(const char* path, void* security) override;
    bool RemoveDirectory(const char* path) override;
};
} // namespace detail

void CloseFileHandle(FileHandle file);

// Takes, outside any signal handler, what the report cannot take inside one.
void PrepareCrashReport();

// Formats into out (always NUL-terminated, at most size - 1 characters); returns the length.
// Knows %d %i %u %x %X %s %c %p %% with '-', '0', a width and the l, ll, z sizes.
size_t FormatCrashText(char* out, size_t size, const char* format, va_list args);
size_t FormatCrashTextF(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Appends to the process-wide text buffer, writing it out first when more than 7168 bytes wait.
void CrashLogPrintf(WindowsFileTool& tool, FileHandle file, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Writes whatever is pending.
void CrashLogFlush(WindowsFileTool& tool, FileHandle file);
void ResetCrashLogBufferForTests();

// Reads own-process memory without faulting; false when any byte is unreadable.
bool ReadCrashMemory(uint64_t address, void* out, size_t size);

// Seconds since 1970 (UTC) as local "%d-%02d-%02d_%02d%02d%02d" in two-second steps; empty before
// 1980 or past the FAT range. The offset is the local time's, taken by PrepareCrashReport.
void FormatFileTime(int64_t unixSeconds, char* out, size_t size);
void SetLocalTimeOffsetForTests(int64_t seconds);

const char* DescribeExceptionCode(uint32_t code);

// $TMPDIR or "/tmp", created when missing, ending in "/".
void GetTempFolderUtf8(char* out, size_t size);
// 32 lower-case hexadecimal digits of 16 random bytes; zeros when none can be had.
void CreateGuidHexString(char out[33]);
// Deletes the folder and everything in it; true when nothing failed.
bool DeleteFolderRecursive(const char* path);

// The mapped region holding an address, from /proc/self/maps.
struct MappedRegion
{
    uint64_t start = 0;
    uint64_t end = 0;
    char path[1040] = {};
};
bool FindMappedRegion(uint64_t address, MappedRegion& region);

// The blocks of the error log, in the order the report writes them.
void WriteErrorLogHeader(WindowsFileTool& tool, FileHandle file, const char* applicationName,
                         const char* info);
void WriteExceptionBlock(WindowsFileTool& tool, FileHandle file, const char* moduleName,
                         const host::ExceptionRecord& record, const host::ContextRecord& context);
// Writes the system block and leaves its time text in timeText.
void WriteSystemBlock(WindowsFileTool& tool, FileHandle file, char* timeText, size_t timeTextSize);
void WriteAccessViolation(WindowsFileTool& tool, FileHandle file, const host::ExceptionRecord& record);
void WriteContextBlock(WindowsFileTool& tool, FileHandle file, const host::ContextRecord& context);
void WriteInstructionBytes(WindowsFileTool& tool, FileHandle file, uint64_t instructionPointer);
// Dumps 32-bit words from the stack pointer to the lower of stackBase and the pointer + 8192.
void WriteStackDump(WindowsFileTool& tool, FileHandle file, uint64_t stackPointer, uint64_t stackBase);
void WriteModuleList(WindowsFileTool& tool, FileHandle file);
void WriteErrorLogEnd(WindowsFileTool& tool, FileHandle file);

// UTF-8 and UTF-16 conversions of names and paths (not on the report's path: they allocate).
// Malformed input becomes U+FFFD; an empty source gives an empty target.
std::u16string ConvertUtf8ToUtf16(const std::string& text);
std::string ConvertUtf16ToUtf8(const std::u16string& text);

// Our own small dump format (CrashDump.h); closes the file in every case.
bool WriteMiniDump(WindowsFileTool& tool, FileHandle file, const host::ExceptionPointers* exception);
} // namespace nimbo
