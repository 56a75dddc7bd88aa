#pragma once
// Small platform services the core runtime uses: the real-time clock of the player, the
// per-user string store that stands in for the registry, and GUID creation.
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// Seconds since the first call in the process, from the monotonic clock. The first call
// returns about 0 and fixes the start, so make it before several threads use the clock.
inline double GetElapsedRealtime()
{
    const auto now = []
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<long double>(ts.tv_sec) + static_cast<long double>(ts.tv_nsec) * 1e-9L;
    };
    static const long double start = now();
    return static_cast<double>(now() - start);
}

// ---------------------------------------------------------------------------------------------
// Per-user string values in place of HKEY_CURRENT_USER: each key path ("Software\\A\\B") is a
// small text file under the user's config folder ($XDG_CONFIG_HOME, else $HOME/.config), one
// "name<TAB>value" line per value with tabs, line feeds and backslashes escaped. Writes replace
// the file whole through a temporary file and a rename, so a reader never sees half a file.
// Values are kept in the order first written. Any thread may call; concurrent writers of one
// key are last-writer-wins, as with the registry.

// Folder under which the key files live; empty selects the user's config folder. Tests point
// it at a temporary folder.
inline std::string& RegistryRootOverride()
{
    static std::string root;
    return root;
}

namespace winutils_detail
{
inline std::string RegistryRoot()
{
    if (!RegistryRootOverride().empty())
        return RegistryRootOverride();
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::string(home) + "/.config";
    return {};
}

// Key components become folders; ".." and empty components are dropped so a key path can never
// leave the root.
inline std::string RegistryKeyFile(const char* keyPath)
{
    const std::string root = RegistryRoot();
    if (root.empty() || keyPath == nullptr)
        return {};
    std::string file = root;
    std::string component;
    auto flush = [&]
    {
        if (!component.empty() && component != "." && component != "..")
            file += "/" + component;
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
    return file == root ? std::string() : file + ".values";
}

inline std::string EscapeRegistryText(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

inline std::string UnescapeRegistryText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

using RegistryValues = std::vector<std::pair<std::string, std::string>>;

inline RegistryValues ReadRegistryValues(const std::string& file)
{
    RegistryValues values;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
    {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue; // not ours: skipped, never fatal
        values.emplace_back(UnescapeRegistryText(line.substr(0, tab)),
                            UnescapeRegistryText(line.substr(tab + 1)));
    }
    return values;
}

inline bool MakeParentFolders(const std::string& file)
{
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
    {
        const std::string folder = file.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}
} // namespace winutils_detail

// Writes the string value; false when the store cannot be written.
inline bool SetRegistryString(const char* keyPath, const char* valueName, const char* value)
{
    using namespace winutils_detail;
    const std::string file = RegistryKeyFile(keyPath);
    if (file.empty() || valueName == nullptr || value == nullptr || !MakeParentFolders(file))
        return false;
    RegistryValues values = ReadRegistryValues(file);
    bool replaced = false;
    for (auto& entry : values)
    {
        if (entry.first == valueName)
        {
            entry.second = value;
            replaced = true;
        }
    }
    if (!replaced)
        values.emplace_back(valueName, value);

    const std::string temporary = file + ".tmp" + std::to_string(static_cast<long>(getpid()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const auto& entry : values)
            out << EscapeRegistryText(entry.first) << '\t' << EscapeRegistryText(entry.second) << '\n';
        if (!out.flush())
        {
            out.close();
            unlink(temporary.c_str());
            return false;
        }
    }
    if (rename(temporary.c_str(), file.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The stored value (UTF-8), or the default when the key or the value is absent.
inline std::string GetRegistryString(const char* keyPath, const char* valueName, const char* defaultValue)
{
    using namespace winutils_detail;
    const std::string fallback = defaultValue ? defaultValue : "";
    const std::string file = RegistryKeyFile(keyPath);
    if (file.empty() || valueName == nullptr)
        return fallback;
    for (const auto& entry : ReadRegistryValues(file))
        if (entry.first == valueName)
            return entry.second;
    return fallback;
}

// 16 bytes from the system's random source, marked as a version-4 GUID as the system generator
// makes them. Returns 0 (S_OK) on success, a negative HRESULT when no randomness was available.
inline int32_t CreateSystemGUID(uint8_t out[16])
{
    size_t filled = 0;
    while (filled < 16)
    {
        const ssize_t got = getrandom(out + filled, 16 - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            for (int i = 0; i < 16; ++i)
                out[i] = 0;
            return static_cast<int32_t>(0x80004005u); // E_FAIL
        }
        filled += static_cast<size_t>(got);
    }
    out[7] = static_cast<uint8_t>((out[7] & 0x0f) | 0x40); // version 4 in the third word's high nibble
    out[8] = static_cast<uint8_t>((out[8] & 0x3f) | 0x80); // RFC 4122 variant
    return 0;
}
