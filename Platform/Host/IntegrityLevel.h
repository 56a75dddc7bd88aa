#pragma once
// Whether the process runs at the low mandatory integrity level, which decides where per-user
// settings are kept. The level is asked of the host once and kept; a failed query (always, on
// Linux) answers false and asks again at the next call. The registry flags and the player's
// preferences choose their key by it. Main thread only.
#include "Platform/Host/HostIntegrity.h"

#include <cstdint>

constexpr int kLowMandatoryIntegrityLevel = 0x1000;

namespace integritylevel_detail
{
inline int32_t& CachedLevel()
{
    static int32_t s_Level = -1;
    return s_Level;
}
} // namespace integritylevel_detail

// The integrity level of the process's token; 0 and the error code when it cannot be read.
inline int GetProcessIntegrityLevel(uint32_t& level)
{
    level = 0;
    const int error = host::QueryProcessIntegrityLevel(level);
    if (error != 0)
        level = 0;
    return error;
}

inline bool IsLowIntegrityProcess()
{
    int32_t& cached = integritylevel_detail::CachedLevel();
    if (cached == -1)
    {
        uint32_t level = 0;
        if (GetProcessIntegrityLevel(level) != 0)
            return false;
        cached = static_cast<int32_t>(level & 0x7FFFFFFF);
    }
    return cached == kLowMandatoryIntegrityLevel;
}

// Test seam: the level is unknown again.
inline void ResetIntegrityLevelForTests()
{
    integritylevel_detail::CachedLevel() = -1;
}
