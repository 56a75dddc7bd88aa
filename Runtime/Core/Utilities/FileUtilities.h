#pragma once
// Path helpers over the virtual file system: each resolves the path to an absolute one, binds an
// entry to the handler that owns it and asks that handler. All answer false, empty or 0 when no
// file system exists; only directory creation, the temporary cache directory and file closing
// report through the log. Also GUIDs, 128-bit hex strings, a string hash, a CRC-32 step, the
// file-time conversion. Any thread may call them; the current
// directory changes only during single-threaded start-up and shutdown.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/Hash128.h"

#include <cstdint>
#include <set>

// FileSystem::ToAbsolutePath of the path.
core::string ResolvePath(const core::string& path);
// The entry exists and is not a directory.
bool FileExists(const core::string& path);
// The entry exists and is a directory.
bool DirectoryExists(const core::string& path);
// False for an empty path; else whether the entry exists.
bool PathExists(const core::string& path);
// Whether an existing path is a directory, else whether it could be created as one. A failed
// creation prints "CreateDirectory '%s' failed: %s (current dir: %s)\n".
bool CreateDirectoryAtPath(const core::string& path);
// True when the directory exists or was created with its missing parents; false when a
// component is a file or a creation fails.
bool CreateDirectoryWithParents(const core::string& path);
// Existing: whether it is a directory (or, for the file form, not one); else the creation result.
bool CreateDirectoryIfMissing(const core::string& path);
bool CreateFileIfMissing(const core::string& path);
// False when nothing is there.
bool DeleteIfExists(const core::string& path, bool recursive);
bool DeletePathRecursive(const core::string& path);
int64_t GetFileLength(const core::string& path);
bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t value);
bool IsFileLocked(const core::string& path);
bool IsAbsolutePath(const core::string& path);

// Files larger than this cannot be read into one string.
constexpr uint64_t kMaxTextFileSize = 0x7ffffffe;
// The whole file; on failure the string is empty.
bool ReadTextFile(core::string& out, const core::string& path);
// Exactly size bytes at offset, or false.
bool ReadFileRange(const core::string& path, void* buffer, uint64_t offset, uint64_t size);
// Creates or replaces the file; true only when every byte was written.
bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path);

core::string GetCurrentDirectoryPath();
void SetCurrentDirectoryPath(const core::string& path);
// Engine shutdown: the current directory becomes empty.
void ResetCurrentDirectory();
core::string GetExecutablePath();
core::string GetApplicationFolder();

enum EnumerateDirectoryKind
{
    kEnumerateRelativeToCurrentDirectory = 0,
    kEnumerateRelativeToBase = 1,
    kEnumerateFullPaths = 2,
};
using StringSet = std::set<core::string>;
// Inserts the directory's entries into the set, their paths shaped by kind; always true.
bool EnumerateDirectory(const core::string& path, StringSet& out, int kind, const core::string& base);
// The path without the base prefix and the separators after it; unchanged when the base is
// not a prefix.
core::string MakePathRelativeTo(const core::string& path, const core::string& base);
// base + a new GUID's text, created as a directory; "" when every attempt failed.
core::string CreateTemporaryCacheDirectory(const core::string& base, int attempts);

// Identifiers and hashes.
using HRESULT = int32_t;
HRESULT CreateGUID(uint8_t out[16]);
// Replaces the system generator (null restores it); returns the previous one. Tests only.
using CreateGUIDFunction = HRESULT (*)(uint8_t out[16]);
CreateGUIDFunction SetCreateGUIDFunction(CreateGUIDFunction function);
// 32 lowercase digits: the bytes read as four little-endian 32-bit words, each as 8 digits.
core::string GUIDToString(const uint8_t guid[16]);
// 32 lowercase digits, one pair per byte in memory order.
core::string FormatHash128AsHex(const Hash128& hash);
core::string FormatHash128FromWords(int32_t w0, int32_t w1, int32_t w2, int32_t w3);
// Zeroed, then min(length / 2, 16) bytes from digit pairs; a pair that is not hex gives 0.
Hash128 ParseHash128(const char* hex, size_t length);
uint32_t HashString(const char* text);
// The reflected CRC-32 step; the caller gives the start value and complements at the end.
uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t count);
inline uint32_t CRC32Finalize(uint32_t crc)
{
    return ~crc;
}
inline uint32_t WordCountForBits(uint32_t bits)
{
    return (bits + 31) / 32;
}

// Seconds since 1970-01-01 as 48 bits split round the 16-bit sub-second field.
struct FileTimestamp
{
    uint16_t secondsHigh;
    uint16_t subSecond;
    uint32_t secondsLow;

    uint64_t Seconds() const { return (static_cast<uint64_t>(secondsHigh) << 32) | secondsLow; }
};
// t counts 100-nanosecond units since 1601-01-01.
void FileTimeToTimestamp(uint64_t fileTime, FileTimestamp& out);

// Runs the virtual destructor and frees the whole object with the label; null is ignored.
template <typename T>
void DeleteAndFree(T* object, MemoryLabel label)
{
    if (object == nullptr)
        return;
    void* block = dynamic_cast<void*>(object); // the allocation starts at the most-derived object
    object->~T();
    FreeWithLabel(block, label);
}
