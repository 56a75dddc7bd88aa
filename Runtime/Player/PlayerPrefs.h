#pragma once
// Player preferences: the game's small persistent key-value store in the per-user preference
// store under "Software\<company>\<product>" ("Software\AppDataLow\Software\..." at low
// integrity; the product part dropped when the product name is empty). Other tools and later
// versions read the same values, so value names, types and byte layouts are exact:
//   integer: REG_DWORD, 4 bytes little-endian (REG_BINARY of 4 bytes also read);
//   float:   REG_DWORD with 8 bytes, the IEEE double (REG_BINARY of 8 bytes also read);
//   string:  REG_BINARY, UTF-8 and one NUL (REG_SZ read only when it is plain ASCII).
// Each value is named key + "_h" + the decimal hash of the key; reads fall back to the plain key
// (values of older players). Reads give the default on any mismatch; writes answer whether the
// value reached the disk. Without player settings no key can be opened. Main thread.
//
// Header-only: the player's quality settings and start-up, and the platform layer's windows and
// screen selector above, use it.
#include "Platform/Host/IntegrityLevel.h"
#include "Platform/Host/PreferenceRegistry.h"
#include "Platform/Host/PreferenceStore.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Player/PlayerSettings.h"

#include <cstdint>
#include <cstring>
#include <string>

// Hash starting at 5381: hash = hash * 33 ^ byte, each byte sign-extended, wrapping at 32 bits,
// stopping at the first NUL.
inline std::string PlayerPrefsValueName(const core::string& key)
{
    uint32_t hash = 5381;
    size_t length = 0;
    for (char c : key)
    {
        if (c == '\0')
            break;
        hash = (hash * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        ++length;
    }
    return std::string(key.c_str(), length) + "_h" + std::to_string(hash);
}

namespace playerprefs_detail
{
inline std::string CompanyKeyPath(const PlayerSettings& settings)
{
    return std::string(IsLowIntegrityProcess() ? "Software\\AppDataLow\\Software\\" : "Software\\") +
           settings.companyName.c_str();
}

// The product key's path; false when there are no player settings or the names are not text.
inline bool ProductKeyPath(std::string& out)
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return false;
    out = CompanyKeyPath(*settings);
    if (!settings->productName.empty())
        out += std::string("\\") + settings->productName.c_str();
    std::u16string units;
    return winutils_detail::Utf8ToUtf16(out, units);
}

// The stored value under the hashed name, else under the plain key.
inline bool ReadValue(const core::string& key, PreferenceValue& value)
{
    std::string path;
    if (!ProductKeyPath(path))
        return false;
    PreferenceValues values;
    if (!PreferenceReadValues(path.c_str(), values))
        return false;
    for (const std::string& name : {PlayerPrefsValueName(key), std::string(key.c_str())})
    {
        for (PreferenceValue& stored : values)
        {
            if (stored.name == name)
            {
                value = std::move(stored);
                return true;
            }
        }
    }
    return false;
}

inline bool WriteValue(const core::string& key, uint32_t type, const std::string& bytes)
{
    std::string path;
    if (!ProductKeyPath(path))
        return false;
    return PreferenceWriteValue(path.c_str(), PlayerPrefsValueName(key).c_str(), type, bytes);
}

inline uint64_t LittleEndian(const std::string& bytes)
{
    uint64_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

inline std::string LittleEndianBytes(uint64_t value, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}
} // namespace playerprefs_detail

inline bool SetPrefInt(const core::string& key, int value)
{
    return playerprefs_detail::WriteValue(
        key, REG_DWORD, playerprefs_detail::LittleEndianBytes(static_cast<uint32_t>(value), 4));
}

inline bool SetPrefFloat(const core::string& key, float value)
{
    const double widened = value;
    uint64_t bits;
    std::memcpy(&bits, &widened, sizeof(bits));
    return playerprefs_detail::WriteValue(key, REG_DWORD, playerprefs_detail::LittleEndianBytes(bits, 8));
}

inline bool SetPrefString(const core::string& key, const core::string& value)
{
    return playerprefs_detail::WriteValue(key, REG_BINARY, std::string(value.data(), value.size()) + '\0');
}

inline int GetPrefInt(const core::string& key, int defaultValue = 0)
{
    PreferenceValue value;
    if (!playerprefs_detail::ReadValue(key, value) || (value.type != REG_DWORD && value.type != REG_BINARY) ||
        value.bytes.size() != 4)
        return defaultValue;
    return static_cast<int32_t>(static_cast<uint32_t>(playerprefs_detail::LittleEndian(value.bytes)));
}

inline float GetPrefFloat(const core::string& key, float defaultValue = 0.0f)
{
    PreferenceValue value;
    if (!playerprefs_detail::ReadValue(key, value) || (value.type != REG_DWORD && value.type != REG_BINARY) ||
        value.bytes.size() != 8)
        return defaultValue;
    const uint64_t bits = playerprefs_detail::LittleEndian(value.bytes);
    double stored;
    std::memcpy(&stored, &bits, sizeof(stored));
    return static_cast<float>(stored);
}

inline core::string GetPrefString(const core::string& key, const core::string& defaultValue = core::string())
{
    PreferenceValue value;
    if (!playerprefs_detail::ReadValue(key, value) || value.bytes.empty())
        return defaultValue;
    if (value.type == REG_BINARY)
        return core::string(value.bytes.c_str()); // up to the first NUL
    if (value.type == REG_SZ)
    {
        core::string text;
        for (char16_t unit : winutils_detail::Utf16FromBytes(value.bytes))
        {
            if (unit == u'\0')
                break;
            if (unit >= 0x80)
                return defaultValue; // not plain ASCII: treated as missing
            text += static_cast<char>(unit);
        }
        return text;
    }
    return defaultValue;
}

inline bool HasPrefKey(const core::string& key)
{
    PreferenceValue value;
    return playerprefs_detail::ReadValue(key, value);
}

inline void DeletePrefKey(const core::string& key)
{
    std::string path;
    if (!playerprefs_detail::ProductKeyPath(path))
        return;
    PreferenceDeleteValue(path.c_str(), PlayerPrefsValueName(key).c_str());
    PreferenceDeleteValue(path.c_str(), key.c_str());
}

// Deletes the product key with all its values. With an empty product name the preferences sit
// in the company key itself: only its values go, so other products' keys below it survive.
inline bool DeleteAllPrefs()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return false;
    std::string path;
    if (!playerprefs_detail::ProductKeyPath(path))
    {
        ErrorString("Failed to convert keyname to UTF16 and couldn't delete it.");
        return false;
    }
    if (!settings->productName.empty())
        return PreferenceDeleteKeyTree(path.c_str());
    if (!PreferenceKeyExists(path.c_str()))
        return true;
    return PreferenceWriteValues(path.c_str(), PreferenceValues());
}

// The names the engine's other code calls.
namespace PlayerPrefs
{
inline std::string ValueName(const core::string& key)
{
    return PlayerPrefsValueName(key);
}
inline bool SetInt(const core::string& key, int value)
{
    return SetPrefInt(key, value);
}
inline bool SetFloat(const core::string& key, float value)
{
    return SetPrefFloat(key, value);
}
inline bool SetString(const core::string& key, const core::string& value)
{
    return SetPrefString(key, value);
}
inline int GetInt(const core::string& key, int defaultValue = 0)
{
    return GetPrefInt(key, defaultValue);
}
inline float GetFloat(const core::string& key, float defaultValue = 0.0f)
{
    return GetPrefFloat(key, defaultValue);
}
inline core::string GetString(const core::string& key, const core::string& defaultValue = core::string())
{
    return GetPrefString(key, defaultValue);
}
inline bool HasKey(const core::string& key)
{
    return HasPrefKey(key);
}
inline void DeleteKey(const core::string& key)
{
    DeletePrefKey(key);
}
inline bool DeleteAll()
{
    return DeleteAllPrefs();
}
} // namespace PlayerPrefs
