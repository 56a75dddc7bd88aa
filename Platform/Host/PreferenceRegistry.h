#pragma once
// Registry access over the host's preference store, beside the store it reads: HKEY_CURRENT_USER
// is the preference store; HKEY_LOCAL_MACHINE is a read-only view answering only the processor
// key; every other read of it, and every read of HKEY_CLASSES_ROOT, fails. The 32-bit and 64-bit
// views are one view here. Registry texts are UTF-16 units as stored; value names are kept as
// UTF-8. Header-only because the core's settings flags and the player's preferences call it from
// below the platform libraries. Any thread may call.
#include "Platform/Host/PreferenceStore.h"
#include "Platform/Host/SystemFacts.h"
#include "Runtime/Core/Utilities/UnicodeCodec.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>


// ---------------------------------------------------------------------------------------------
// UTF conversions of the registry layer. Invalid input (bad sequences, lone surrogates) fails.
namespace winutils_detail
{
inline bool Utf8ToUtf16(std::string_view text, std::u16string& out)
{
    out.clear();
    return unicode::Utf8ToUtf16(text.data(), text.size(), out, unicode::Utf8Malformed::Fail);
}

inline bool Utf16ToUtf8(std::u16string_view units, std::string& out)
{
    out.clear();
    return unicode::Utf16ToUtf8(units.data(), units.size(), out, unicode::Utf16Unpaired::Fail);
}

inline std::string Utf16Bytes(std::u16string_view units)
{
    std::string bytes;
    for (char16_t unit : units)
    {
        bytes += static_cast<char>(unit & 0xff);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

inline std::u16string Utf16FromBytes(const std::string& bytes)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    return units;
}
} // namespace winutils_detail

// ---------------------------------------------------------------------------------------------
// Registry roots.
enum RegistryRoot
{
    HKEY_CLASSES_ROOT,
    HKEY_CURRENT_USER,
    HKEY_LOCAL_MACHINE,
};

// Folder under which the per-user store lives (the preference store's root); empty selects the
// user's config folder. Tests point it at a temporary folder.
inline std::string& RegistryRootOverride()
{
    return PreferenceStoreRootOverride();
}

constexpr const char* kProcessorRegistryKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr size_t kRegistryStringReadLimit = 4096;

namespace winutils_detail
{
// The machine view: the processor's name and clock from /proc/cpuinfo.
inline bool QueryMachineValue(const std::string& subkey, const std::string& name, PreferenceValue& out)
{
    if (subkey != kProcessorRegistryKey)
        return false;
    const std::string cpuinfo = ReadSystemFactFile("/proc/cpuinfo");
    if (name == "ProcessorNameString")
    {
        std::u16string units;
        if (!Utf8ToUtf16(ParseCpuInfoField(cpuinfo, "model name"), units) || units.empty())
            return false; // no such value, as on a processor that reports no name
        units += u'\0';
        out = PreferenceValue{name, REG_SZ, Utf16Bytes(units)};
        return true;
    }
    if (name == "~MHz")
    {
        const std::string text = ParseCpuInfoField(cpuinfo, "cpu MHz");
        char* end = nullptr;
        const double mhz = std::strtod(text.c_str(), &end);
        if (text.empty() || end == text.c_str() || !(mhz >= 0.0) || mhz > 4294967295.0)
            return false;
        const uint32_t rounded = static_cast<uint32_t>(std::lround(mhz));
        std::string bytes;
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((rounded >> (8 * i)) & 0xff);
        out = PreferenceValue{name, REG_DWORD, bytes};
        return true;
    }
    return false;
}

inline bool QueryValue(RegistryRoot root, std::u16string_view subkey, std::u16string_view name,
                       PreferenceValue& out)
{
    std::string key, valueName;
    if (!Utf16ToUtf8(subkey, key) || !Utf16ToUtf8(name, valueName))
        return false;
    switch (root)
    {
    case HKEY_CURRENT_USER:
        return PreferenceReadValue(key.c_str(), valueName.c_str(), out);
    case HKEY_LOCAL_MACHINE:
        return QueryMachineValue(key, valueName, out);
    default:
        return false;
    }
}

// %NAME% replaced by the environment's value; unknown names and a lone '%' stay as they are.
inline std::u16string ExpandEnvironmentText(const std::u16string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const size_t close = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string::npos;
        if (close == std::u16string::npos)
        {
            out += text[i];
            continue;
        }
        std::string name;
        const char* value = nullptr;
        if (close > i + 1 && Utf16ToUtf8(text.substr(i + 1, close - i - 1), name))
            value = std::getenv(name.c_str());
        std::u16string expanded;
        if (value != nullptr && Utf8ToUtf16(value, expanded))
        {
            out += expanded;
            i = close;
        }
        else
            out += text[i]; // leave this '%'; the closing one may open a known name
    }
    return out;
}
} // namespace winutils_detail

// A 32-bit value: true only for REG_DWORD or REG_BINARY of exactly 4 bytes.
inline bool ReadRegistryDword(RegistryRoot root, std::u16string_view subkey, std::u16string_view valueName,
                              uint32_t& value, bool view32 = false)
{
    (void)view32;
    PreferenceValue stored;
    if (!winutils_detail::QueryValue(root, subkey, valueName, stored) ||
        (stored.type != REG_DWORD && stored.type != REG_BINARY) || stored.bytes.size() != 4)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(stored.bytes.data());
    value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}

// A text value of at most 4096 bytes. REG_SZ and REG_MULTI_SZ need at least 2 bytes and lose a
// terminating NUL unit; a text written without one keeps its last unit. REG_EXPAND_SZ comes back
// with %NAME% expanded from the environment.
inline bool ReadRegistryString(RegistryRoot root, std::u16string_view subkey, std::u16string_view valueName,
                               std::u16string& text, bool view32 = false)
{
    (void)view32;
    PreferenceValue stored;
    if (!winutils_detail::QueryValue(root, subkey, valueName, stored) ||
        stored.bytes.size() > kRegistryStringReadLimit)
        return false;
    std::u16string units = winutils_detail::Utf16FromBytes(stored.bytes);
    if (stored.type == REG_SZ || stored.type == REG_MULTI_SZ)
    {
        if (stored.bytes.size() < 2)
            return false;
        if (units.back() == u'\0')
            units.pop_back();
        text = units;
        return true;
    }
    if (stored.type == REG_EXPAND_SZ && !stored.bytes.empty())
    {
        if (const size_t nul = units.find(u'\0'); nul != std::u16string::npos)
            units.resize(nul);
        text = winutils_detail::ExpandEnvironmentText(units);
        return true;
    }
    return false;
}

// REG_SZ with exactly the text's units and no terminator. Only the per-user root is writable.
inline bool WriteRegistryString(RegistryRoot root, std::u16string_view subkey, std::u16string_view valueName,
                                std::u16string_view text, bool view32 = false)
{
    (void)view32;
    std::string key, name;
    if (root != HKEY_CURRENT_USER || !winutils_detail::Utf16ToUtf8(subkey, key) ||
        !winutils_detail::Utf16ToUtf8(valueName, name))
        return false;
    return PreferenceWriteValue(key.c_str(), name.c_str(), REG_SZ, winutils_detail::Utf16Bytes(text));
}

// Current user, then local machine, then classes root; else the default.
inline std::u16string ReadRegistryStringAnyRoot(std::u16string_view subkey, std::u16string_view valueName,
                                                std::u16string_view defaultValue = {}, bool view32 = false)
{
    std::u16string text;
    for (RegistryRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT})
        if (ReadRegistryString(root, subkey, valueName, text, view32))
            return text;
    return std::u16string(defaultValue);
}

// UTF-8 forms for callers outside this layer. Text that is not valid UTF-8 reads the default
// and writes nothing.
inline uint32_t ReadRegistryDwordUtf8(const char* subkey, const char* valueName, uint32_t defaultValue,
                                      bool view32 = false)
{
    using namespace winutils_detail;
    std::u16string key, name;
    if (subkey == nullptr || valueName == nullptr || !Utf8ToUtf16(subkey, key) ||
        !Utf8ToUtf16(valueName, name))
        return defaultValue;
    uint32_t value = 0;
    if (ReadRegistryDword(HKEY_CURRENT_USER, key, name, value, view32) ||
        ReadRegistryDword(HKEY_LOCAL_MACHINE, key, name, value, view32))
        return value;
    return defaultValue;
}

inline std::string ReadRegistryStringUtf8(const char* subkey, const char* valueName, const char* defaultValue,
                                          bool view32 = false)
{
    using namespace winutils_detail;
    const std::string fallback = defaultValue != nullptr ? defaultValue : "";
    std::u16string key, name;
    if (subkey == nullptr || valueName == nullptr || !Utf8ToUtf16(subkey, key) ||
        !Utf8ToUtf16(valueName, name))
        return fallback;
    std::u16string text;
    for (RegistryRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT})
    {
        std::string utf8;
        if (ReadRegistryString(root, key, name, text, view32))
            return Utf16ToUtf8(text, utf8) ? utf8 : fallback;
    }
    return fallback;
}

inline bool WriteRegistryStringUtf8(const char* subkey, const char* valueName, const char* value,
                                    bool view32 = false)
{
    using namespace winutils_detail;
    std::u16string key, name, text;
    if (subkey == nullptr || valueName == nullptr || value == nullptr || !Utf8ToUtf16(subkey, key) ||
        !Utf8ToUtf16(valueName, name) || !Utf8ToUtf16(value, text))
        return false;
    return WriteRegistryString(HKEY_CURRENT_USER, key, name, text, view32);
}

// Older names of the UTF-8 forms.
inline bool SetRegistryString(const char* keyPath, const char* valueName, const char* value)
{
    return WriteRegistryStringUtf8(keyPath, valueName, value);
}

inline std::string GetRegistryString(const char* keyPath, const char* valueName, const char* defaultValue)
{
    return ReadRegistryStringUtf8(keyPath, valueName, defaultValue);
}
