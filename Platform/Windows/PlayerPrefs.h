#pragma once
// Stand-in of the player preferences: nothing is stored; reads give the default. Main thread.
#include "Platform/Host/StandInCalls.h"

#include <string>

namespace PlayerPrefs
{
inline int GetInt(const char* key, int defaultValue)
{
    (void)key;
    return defaultValue;
}

inline bool SetInt(const char* key, int value)
{
    return host::StandInAnswer("PlayerPrefs::SetInt", true, std::string(key) + "=" + std::to_string(value));
}
} // namespace PlayerPrefs
