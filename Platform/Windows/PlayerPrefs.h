#pragma once
// Least form of the player preferences until the preference store lands: integers only, in the
// per-user store under "Software\" + company name + "\" + product name (the product part
// dropped when the product name is empty), each value named key + "_h" + the decimal hash of
// the key. Integers are stored as decimal text; anything that does not read back as a 32-bit
// integer gives the caller's default. Without player settings no key can be opened. Main thread.
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Player/PlayerSettings.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace PlayerPrefs
{
// Hash starting at 5381: hash = hash * 33 ^ byte, each byte sign-extended, wrapping at 32 bits.
inline std::string ValueName(const core::string& key)
{
    uint32_t hash = 5381;
    for (char c : key)
    {
        if (c == '\0')
            break;
        hash = (hash * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return std::string(key.c_str()) + "_h" + std::to_string(hash);
}

inline bool KeyPath(std::string& out)
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return false;
    out = "Software\\" + std::string(settings->companyName.c_str());
    if (!settings->productName.empty())
        out += "\\" + std::string(settings->productName.c_str());
    return true;
}

inline bool ReadStored(const core::string& key, std::string& text)
{
    std::string path;
    if (!KeyPath(path))
        return false;
    // A value that cannot be told from an absent one by its text: the store has no types.
    static const char kAbsent[] = "\x01";
    text = GetRegistryString(path.c_str(), ValueName(key).c_str(), kAbsent);
    if (text == kAbsent)
        text = GetRegistryString(path.c_str(), key.c_str(), kAbsent); // values of older players
    return text != kAbsent;
}

inline bool HasKey(const core::string& key)
{
    std::string text;
    return ReadStored(key, text);
}

inline int GetInt(const core::string& key, int defaultValue = 0)
{
    std::string text;
    if (!ReadStored(key, text) || text.empty())
        return defaultValue;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return defaultValue;
    return static_cast<int>(value);
}

inline bool SetInt(const core::string& key, int value)
{
    std::string path;
    if (!KeyPath(path))
        return false;
    return SetRegistryString(path.c_str(), ValueName(key).c_str(), std::to_string(value).c_str());
}
} // namespace PlayerPrefs
