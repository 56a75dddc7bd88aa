#include "Runtime/Core/Utilities/FileUtilities.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/FileSystemHooks.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/SystemGUID.h"
#include "Runtime/Core/Utilities/Word.h"

#include <cstring>

namespace
{
FileSystemHooks* s_FileSystemHooks = nullptr;
} // namespace

FileSystemHooks* GetFileSystemHooks()
{
    return s_FileSystemHooks;
}

void SetFileSystemHooks(FileSystemHooks* hooks)
{
    s_FileSystemHooks = hooks;
}

core::string ResolvePath(const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    return fs ? fs->ToAbsolutePath(path.c_str()) : path;
}

bool FileExists(const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    if (fs == nullptr)
        return false;
    const core::string absolute = ResolvePath(path);
    return fs->Exists(absolute.c_str()) && !fs->IsDirectory(absolute.c_str());
}

bool DirectoryExists(const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    if (fs == nullptr)
        return false;
    const core::string absolute = ResolvePath(path);
    return fs->Exists(absolute.c_str()) && fs->IsDirectory(absolute.c_str());
}

bool PathExists(const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    if (path.empty() || fs == nullptr)
        return false;
    return fs->Exists(ResolvePath(path).c_str());
}

bool CreateDirectoryAtPath(const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    if (fs == nullptr)
        return false;
    const core::string absolute = ResolvePath(path);
    if (fs->Exists(absolute.c_str()))
        return fs->IsDirectory(absolute.c_str());
    if (fs->CreateAsDirectory(absolute.c_str()))
        return true;
    PrintToConsole("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(),
                   fs->GetLastErrorText().c_str(), fs->GetCurrentDirectory().c_str());
    return false;
}

bool CreateDirectoryWithParents(const core::string& path)
{
    if (path.empty())
        return CreateDirectoryAtPath(path);
    if (DirectoryExists(path))
        return true;
    const core::string parent = GetParentPath(path);
    if (DirectoryExists(parent))
        return !FileExists(path) && CreateDirectoryAtPath(path);
    // Without a parent there is nothing to climb to: the path itself is made (or the call fails),
    // never reported as made when it was not.
    if (parent.empty())
        return CreateDirectoryAtPath(path);
    // A parent that cannot be made as a directory stops the climb; otherwise the path itself
    // is tried again below its new parent.
    if (!CreateDirectoryWithParents(parent))
        return false;
    return CreateDirectoryWithParents(path);
}

bool CreateDirectoryIfMissing(const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    if (fs == nullptr)
        return false;
    const core::string absolute = ResolvePath(path);
    if (fs->Exists(absolute.c_str()))
        return fs->IsDirectory(absolute.c_str());
    return fs->CreateAsDirectory(absolute.c_str());
}

bool CreateFileIfMissing(const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    if (fs == nullptr)
        return false;
    const core::string absolute = ResolvePath(path);
    if (fs->Exists(absolute.c_str()))
        return !fs->IsDirectory(absolute.c_str());
    return fs->CreateAsFile(absolute.c_str());
}

bool DeleteIfExists(const core::string& path, bool recursive)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    if (fs == nullptr)
        return false;
    const core::string absolute = ResolvePath(path);
    if (!fs->Exists(absolute.c_str()))
        return false;
    return fs->Delete(absolute.c_str(), recursive);
}

bool DeletePathRecursive(const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    return fs && fs->DeleteTree(ResolvePath(path).c_str());
}

int64_t GetFileLength(const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    if (fs == nullptr)
        return 0;
    return static_cast<int64_t>(fs->Size(ResolvePath(path).c_str()));
}

bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t value)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    return fs && fs->SetFileFlags(ResolvePath(path).c_str(), mask, value);
}

bool IsFileLocked(const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    return fs && fs->IsLocked(ResolvePath(path).c_str());
}

bool IsAbsolutePath(const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    return fs && fs->IsAbsolutePath(path.c_str());
}

bool ReadTextFile(core::string& out, const core::string& path)
{
    out.clear();
    FileSystemHooks* fs = GetFileSystemHooks();
    if (fs == nullptr)
        return false;
    const core::string absolute = ResolvePath(path);
    const uint64_t size = fs->Size(absolute.c_str());
    if (size > kMaxTextFileSize)
        return false;
    out.resize(static_cast<size_t>(size));
    uint64_t read = 0;
    // An empty file is still opened: a missing file is no empty text.
    const bool ok = fs->ReadAt(absolute.c_str(), 0, size, out.data(), &read) && read == size;
    if (!ok)
        out.clear();
    return ok;
}

bool ReadFileRange(const core::string& path, void* buffer, uint64_t offset, uint64_t size)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    if (fs == nullptr || (buffer == nullptr && size != 0))
        return false;
    uint64_t read = 0;
    return fs->ReadAt(ResolvePath(path).c_str(), offset, size, buffer, &read) && read == size;
}

bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    if (fs == nullptr || (data == nullptr && size != 0))
        return false;
    return fs->WriteAll(ResolvePath(path).c_str(), data, size);
}

core::string GetCurrentDirectoryPath()
{
    FileSystemHooks* fs = GetFileSystemHooks();
    return fs ? fs->GetCurrentDirectory() : core::string();
}

void SetCurrentDirectoryPath(const core::string& path)
{
    if (FileSystemHooks* fs = GetFileSystemHooks())
        fs->SetCurrentDirectory(path);
}

void ResetCurrentDirectory()
{
    SetCurrentDirectoryPath(core::string());
}

core::string GetExecutablePath()
{
    FileSystemHooks* fs = GetFileSystemHooks();
    return fs ? fs->GetExecutablePath() : core::string();
}

core::string GetApplicationFolder()
{
    FileSystemHooks* fs = GetFileSystemHooks();
    return fs ? fs->GetApplicationFolder() : core::string();
}

core::string MakePathRelativeTo(const core::string& path, const core::string& base)
{
    if (path.compare(0, base.size(), base) != 0)
        return path;
    size_t start = base.size();
    while (start < path.size() && (path[start] == '/' || path[start] == '\\'))
        ++start;
    return path.substr(start);
}

bool EnumerateDirectory(const core::string& path, StringSet& out, int kind, const core::string& base)
{
    FileSystemHooks* fs = GetFileSystemHooks();
    if (fs == nullptr)
        return true;
    std::vector<core::string> entries;
    fs->Enumerate(ResolvePath(path).c_str(), entries);
    const core::string current = fs->GetCurrentDirectory();
    for (const core::string& entryPath : entries)
    {
        if (kind == kEnumerateRelativeToCurrentDirectory)
            out.insert(MakePathRelativeTo(entryPath, current));
        else if (kind == kEnumerateRelativeToBase)
            out.insert(MakePathRelativeTo(entryPath, base));
        else
            out.insert(entryPath);
    }
    return true;
}

core::string CreateTemporaryCacheDirectory(const core::string& base, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        uint8_t guid[16];
        if (CreateGUID(guid) < 0)
            continue;
        const core::string candidate = base + GUIDToString(guid);
        if (PathExists(candidate))
        {
            WarningString(Format("Temporary cache directory '%s' exists", candidate.c_str()));
            continue;
        }
        if (!CreateDirectoryIfMissing(candidate))
        {
            WarningString(Format("Failed to create temporary cache directory '%s'", candidate.c_str()));
            continue;
        }
        return candidate;
    }
    return core::string();
}

namespace
{
// Tests replace the generator to make names collide; the engine never does.
CreateGUIDFunction g_CreateGUIDFunction = nullptr;
} // namespace

CreateGUIDFunction SetCreateGUIDFunction(CreateGUIDFunction function)
{
    const CreateGUIDFunction previous = g_CreateGUIDFunction;
    g_CreateGUIDFunction = function;
    return previous;
}

HRESULT CreateGUID(uint8_t out[16])
{
    return g_CreateGUIDFunction ? g_CreateGUIDFunction(out) : CreateSystemGUID(out);
}

core::string GUIDToString(const uint8_t guid[16])
{
    static const char kDigits[] = "0123456789abcdef";
    char text[32];
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(guid[word * 4 + i]) << (8 * i);
        for (int digit = 0; digit < 8; ++digit)
            text[word * 8 + digit] = kDigits[(value >> (28 - 4 * digit)) & 0xf];
    }
    return core::string(text, 32);
}

core::string FormatHash128AsHex(const Hash128& hash)
{
    return BytesToHexString(hash.bytes, sizeof(hash.bytes));
}

core::string FormatHash128FromWords(int32_t w0, int32_t w1, int32_t w2, int32_t w3)
{
    Hash128 hash;
    const int32_t words[4] = {w0, w1, w2, w3};
    std::memcpy(hash.bytes, words, sizeof(words));
    return FormatHash128AsHex(hash);
}

Hash128 ParseHash128(const char* hex, size_t length)
{
    Hash128 hash;
    if (hex == nullptr)
        return hash;
    const size_t count = length / 2 < 16 ? length / 2 : 16;
    for (size_t i = 0; i < count; ++i)
    {
        const int high = HexDigitValue(hex[2 * i]);
        const int low = HexDigitValue(hex[2 * i + 1]);
        hash.bytes[i] = high < 0 || low < 0 ? 0 : static_cast<uint8_t>(high << 4 | low);
    }
    return hash;
}

uint32_t HashString(const char* text)
{
    uint32_t h = 2166136261u;
    for (const char* c = text ? text : ""; *c; ++c)
        h = (h ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)))) * 16777619u;
    h *= 8193u;
    h ^= h >> 7;
    h *= 9u;
    h ^= h >> 17;
    h *= 33u;
    return h;
}

// The core CRC-32's byte-range form: the same function, eight bytes per step.
uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t count)
{
    return AppendCRC32OfBytes(crc, bytes, count);
}

void FileTimeToTimestamp(uint64_t fileTime, FileTimestamp& out)
{
    const uint64_t wholeSeconds = fileTime / 10000000u;
    const uint64_t seconds = wholeSeconds - 11644473600u;
    out.secondsHigh = static_cast<uint16_t>(seconds >> 32);
    out.secondsLow = static_cast<uint32_t>(seconds);
    out.subSecond = static_cast<uint16_t>(fileTime - wholeSeconds * 10000000u);
}
