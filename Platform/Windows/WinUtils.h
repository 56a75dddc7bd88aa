#pragma once
// Small services of the platform layer: the player's real-time clock, registry access over the
// host's preference store, GUID creation, digests, UTF-8 to UTF-16 path buffers and error texts.
//
// The registry functions are header-only because the core's settings flags and the player's
// preferences call them from below this library. HKEY_CURRENT_USER is the preference store;
// HKEY_LOCAL_MACHINE is a read-only view answering only the processor key; every other read of
// it, and every read of HKEY_CLASSES_ROOT, fails. The 32-bit and 64-bit views are one view here.
// Registry texts are UTF-16 units as stored; value names are kept as UTF-8. Any thread may call.
#include "Platform/Host/PreferenceStore.h"
#include "Platform/Host/SystemFacts.h"
#include "Runtime/Core/Containers/String.h"

#include <sys/random.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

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
// UTF conversions of the registry layer. Invalid input (bad sequences, lone surrogates) fails.
namespace winutils_detail
{
inline bool Utf8ToUtf16(std::string_view text, std::u16string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        size_t length = 0;
        if (lead < 0x80)
            cp = lead, length = 1;
        else if ((lead & 0xE0) == 0xC0)
            cp = lead & 0x1F, length = 2;
        else if ((lead & 0xF0) == 0xE0)
            cp = lead & 0x0F, length = 3;
        else if ((lead & 0xF8) == 0xF0)
            cp = lead & 0x07, length = 4;
        else
            return false;
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000)
        {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
            out += static_cast<char16_t>(cp);
        i += length;
    }
    return true;
}

inline bool Utf16ToUtf8(std::u16string_view units, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < units.size(); ++i)
    {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF)
        {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        else if (cp >= 0xDC00 && cp <= 0xDFFF)
            return false;
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800)
        {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return true;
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

// ---------------------------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------------------------
// Digests and texts (WinUtils.cpp).

// 16 bytes of MD5 (md5 set) or 20 of SHA-1 into out, zeroed first; false on failure.
bool ComputeCryptoDigest(const void* data, size_t size, bool md5, uint8_t* out);
bool ComputeMD5Digest(const void* data, size_t size, uint8_t out[16]);
// 40 lower-case hexadecimal digits of the SHA-1 of the data; empty (and one log line) on failure.
core::string GenerateHash(const void* data, size_t size);

// The engine's own MD5 (RFC 1321).
struct MD5_CTX
{
    uint32_t count[2]; // bytes hashed, low word first
    uint32_t state[4];
    uint8_t buffer[64];
};
void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const void* data, size_t size);
void MD5Final(uint8_t digest[16], MD5_CTX* context);
void MD5Transform(uint32_t state[4], const uint8_t block[64]);

// Converts the whole NUL-terminated UTF-8 text into UTF-16 units; returns the units written
// including the NUL, or 0 with an empty string left in the buffer when it fails or does not fit.
int Utf8ToWideBuffer(const char* text, char16_t* buffer, int capacity);
// As Utf8ToWideBuffer, with every '/' turned into '\\'.
int Utf8ToWindowsPathBuffer(const char* text, char16_t* buffer, int capacity);

// An argument of FormatMessageFromString: text (UTF-16) for !s!, a number for !u! and !#x!.
struct MessageArgument
{
    MessageArgument(const char16_t* t) : text(t) {}
    MessageArgument(std::u16string_view t) : text(t) {}
    MessageArgument(const std::u16string& t) : text(t) {}
    MessageArgument(uint64_t n) : number(n), isNumber(true) {}
    MessageArgument(unsigned n) : number(n), isNumber(true) {}
    MessageArgument(int n) : number(static_cast<uint32_t>(n)), isNumber(true) {}
    std::u16string_view text;
    uint64_t number = 0;
    bool isNumber = false;
};
// Inserts %1 to %99 with the types !s!, !u! and !#x! (default !s!); "%%" is a '%', "%n" a line
// feed. An insert without its argument stays as written.
std::u16string FormatMessageFromString(std::u16string_view format,
                                       std::initializer_list<MessageArgument> arguments);
// "Operation has failed with error 0x<code>: " and the host's text for the code.
core::string FormatOperationError(int code);
