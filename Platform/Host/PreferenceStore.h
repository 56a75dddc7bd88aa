#pragma once
// The host's preference store: typed values (name, type tag, exact bytes) per key path, one file
// per key under the user's config folder ($XDG_CONFIG_HOME, else $HOME/.config). Key components
// become folders; empty, "." and ".." components are dropped so a key never leaves the root.
//
// Guarantees: a write replaces the key's file through a flushed temporary file and a rename, with
// the folder synced, so a crash leaves either the old or the new file, never half of one. Files
// are mode 0600, folders 0700. A damaged file is outside data: it reads as empty, with one
// warning. Any thread may call; concurrent writers of one key are last-writer-wins.
//
// Header-only because the core's settings flags and the player's preferences reach it from
// below the platform libraries.
#include "Runtime/Core/Logging/LogAssert.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Type tags, as the values keep them.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;

struct PreferenceValue
{
    std::string name;
    uint32_t type = REG_NONE;
    std::string bytes;
};
using PreferenceValues = std::vector<PreferenceValue>;

// Folder under which the key folders live; empty selects the user's config folder. Tests point
// it at a temporary folder.
inline std::string& PreferenceStoreRootOverride()
{
    static std::string root;
    return root;
}

// Failure injection: while set, every write and delete fails before touching the disk.
inline std::atomic<bool>& PreferenceStoreFailWritesForTests()
{
    static std::atomic<bool> fail{false};
    return fail;
}

namespace prefstore_detail
{
constexpr char kMagic[4] = {'N', 'P', 'R', 'F'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxFileBytes = 64u << 20; // far above any preference set; a bigger file is damaged
constexpr char kValuesFile[] = ".values";

inline void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

inline bool GetU32(const uint8_t*& p, const uint8_t* end, uint32_t& v)
{
    if (end - p < 4)
        return false;
    v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
    p += 4;
    return true;
}

inline bool KnownType(uint32_t type)
{
    return type == REG_NONE || type == REG_SZ || type == REG_EXPAND_SZ || type == REG_BINARY ||
           type == REG_DWORD || type == REG_MULTI_SZ;
}

inline std::string Root()
{
    if (!PreferenceStoreRootOverride().empty())
        return PreferenceStoreRootOverride();
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::string(home) + "/.config";
    return {};
}

// The key's folder, or empty when no component is left or no root is known.
inline std::string KeyFolder(const char* keyPath)
{
    const std::string root = Root();
    if (root.empty() || keyPath == nullptr)
        return {};
    std::string folder = root;
    std::string component;
    bool any = false;
    auto flush = [&]
    {
        if (!component.empty() && component != "." && component != "..")
        {
            folder += "/" + component;
            any = true;
        }
        component.clear();
    };
    for (const char* c = keyPath; *c; ++c)
    {
        if (*c == '\\' || *c == '/')
            flush();
        else
            component += *c;
    }
    flush();
    return any ? folder : std::string();
}

inline bool MakeFolders(const std::string& folder)
{
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1))
    {
        const std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

inline bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

inline bool ReadFile(const std::string& file, std::string& bytes)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    bool ok = true;
    for (;;)
    {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > kMaxFileBytes)
            break;
    }
    close(fd);
    return ok;
}
} // namespace prefstore_detail

// The file's bytes for a set of values.
inline std::string SerializePreferenceValues(const PreferenceValues& values)
{
    using namespace prefstore_detail;
    std::string out(kMagic, 4);
    PutU32(out, kVersion);
    PutU32(out, static_cast<uint32_t>(values.size()));
    for (const PreferenceValue& value : values)
    {
        PutU32(out, static_cast<uint32_t>(value.name.size()));
        out += value.name;
        PutU32(out, value.type);
        PutU32(out, static_cast<uint32_t>(value.bytes.size()));
        out += value.bytes;
    }
    return out;
}

// Reads a key file's bytes; false (and no values) when anything does not fit what is there.
inline bool ParsePreferenceValues(const uint8_t* data, size_t size, PreferenceValues& values)
{
    using namespace prefstore_detail;
    values.clear();
    if (size < 12 || size > kMaxFileBytes || std::memcmp(data, kMagic, 4) != 0)
        return false;
    const uint8_t* p = data + 4;
    const uint8_t* end = data + size;
    uint32_t version = 0, count = 0;
    if (!GetU32(p, end, version) || version != kVersion || !GetU32(p, end, count))
        return false;
    // Every value takes at least 12 bytes: a count the file cannot hold is damage, not a size.
    if (count > static_cast<size_t>(end - p) / 12)
        return false;
    values.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        PreferenceValue value;
        uint32_t nameLength = 0, byteCount = 0;
        if (!GetU32(p, end, nameLength) || nameLength > static_cast<size_t>(end - p))
            break;
        value.name.assign(reinterpret_cast<const char*>(p), nameLength);
        p += nameLength;
        if (!GetU32(p, end, value.type) || !KnownType(value.type) || !GetU32(p, end, byteCount) ||
            byteCount > static_cast<size_t>(end - p))
            break;
        value.bytes.assign(reinterpret_cast<const char*>(p), byteCount);
        p += byteCount;
        values.push_back(std::move(value));
    }
    if (values.size() != count || p != end)
    {
        values.clear();
        return false;
    }
    return true;
}

namespace prefstore_detail
{
// The key's values; false when the key does not exist. A damaged file gives one warning per
// read and reads as an existing, empty key.
inline bool LoadKey(const std::string& folder, PreferenceValues& values)
{
    values.clear();
    struct stat info;
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    const std::string file = folder + "/" + kValuesFile;
    std::string bytes;
    if (!ReadFile(file, bytes))
        return true; // a key with no values yet
    if (!ParsePreferenceValues(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), values))
        WarningString(("Preference file is damaged and was read as empty: " + file).c_str());
    return true;
}

inline bool StoreKey(const std::string& folder, const PreferenceValues& values)
{
    if (PreferenceStoreFailWritesForTests().load())
        return false;
    if (folder.empty() || !MakeFolders(folder))
        return false;
    static std::atomic<unsigned> s_Counter{0};
    const std::string file = folder + "/" + kValuesFile;
    const std::string temporary =
        file + ".tmp" + std::to_string(static_cast<long>(getpid())) + "." + std::to_string(s_Counter++);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, SerializePreferenceValues(values)) && fsync(fd) == 0;
    if (close(fd) != 0 || !written || rename(temporary.c_str(), file.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0)
    {
        fsync(dir);
        close(dir);
    }
    return true;
}

inline bool RemoveTree(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (S_ISDIR(info.st_mode))
    {
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr)
            return false;
        bool ok = true;
        while (dirent* entry = readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            ok = RemoveTree(path + "/" + entry->d_name) && ok;
        }
        closedir(dir);
        return ok && rmdir(path.c_str()) == 0;
    }
    return unlink(path.c_str()) == 0;
}
} // namespace prefstore_detail

// Whether the key exists.
inline bool PreferenceKeyExists(const char* keyPath)
{
    PreferenceValues values;
    return prefstore_detail::LoadKey(prefstore_detail::KeyFolder(keyPath), values);
}

// Creates the key (and its parents) when missing; false when it cannot be created.
inline bool PreferenceCreateKey(const char* keyPath)
{
    if (PreferenceStoreFailWritesForTests().load())
        return false;
    const std::string folder = prefstore_detail::KeyFolder(keyPath);
    return !folder.empty() && prefstore_detail::MakeFolders(folder);
}

// Every value of a key; false when the key is missing.
inline bool PreferenceReadValues(const char* keyPath, PreferenceValues& values)
{
    return prefstore_detail::LoadKey(prefstore_detail::KeyFolder(keyPath), values);
}

// One value of a key; false when the key or the value is missing.
inline bool PreferenceReadValue(const char* keyPath, const char* name, PreferenceValue& out)
{
    if (name == nullptr)
        return false;
    PreferenceValues values;
    if (!prefstore_detail::LoadKey(prefstore_detail::KeyFolder(keyPath), values))
        return false;
    for (PreferenceValue& value : values)
    {
        if (value.name == name)
        {
            out = std::move(value);
            return true;
        }
    }
    return false;
}

// Writes (creating the key when missing) one value; true only once the file is on disk.
inline bool PreferenceWriteValue(const char* keyPath, const char* name, uint32_t type,
                                 const std::string& bytes)
{
    if (name == nullptr)
        return false;
    const std::string folder = prefstore_detail::KeyFolder(keyPath);
    PreferenceValues values;
    prefstore_detail::LoadKey(folder, values);
    bool replaced = false;
    for (PreferenceValue& value : values)
    {
        if (value.name == name)
        {
            value.type = type;
            value.bytes = bytes;
            replaced = true;
        }
    }
    if (!replaced)
        values.push_back(PreferenceValue{name, type, bytes});
    return prefstore_detail::StoreKey(folder, values);
}

// Replaces every value of a key (creating it when missing).
inline bool PreferenceWriteValues(const char* keyPath, const PreferenceValues& values)
{
    return prefstore_detail::StoreKey(prefstore_detail::KeyFolder(keyPath), values);
}

// Deletes one value; false when the key or the value was missing or the key cannot be written.
inline bool PreferenceDeleteValue(const char* keyPath, const char* name)
{
    if (name == nullptr)
        return false;
    const std::string folder = prefstore_detail::KeyFolder(keyPath);
    PreferenceValues values;
    if (!prefstore_detail::LoadKey(folder, values))
        return false;
    const size_t before = values.size();
    std::erase_if(values, [&](const PreferenceValue& value) { return value.name == name; });
    return values.size() != before && prefstore_detail::StoreKey(folder, values);
}

// Deletes a key with all its values and subkeys; true when it is gone afterwards.
inline bool PreferenceDeleteKeyTree(const char* keyPath)
{
    if (PreferenceStoreFailWritesForTests().load())
        return false;
    const std::string folder = prefstore_detail::KeyFolder(keyPath);
    return !folder.empty() && prefstore_detail::RemoveTree(folder);
}
