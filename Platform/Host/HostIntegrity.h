#pragma once
// The host's answer to the process token's integrity level. Linux has no integrity levels, so the
// real answer is ENOTSUP (the system's ERROR_NOT_SUPPORTED); a test installs a query of its own.
// Main thread only.
#include <cerrno>
#include <cstdint>

namespace host
{
// Writes the level's sub-authority and answers 0, or answers an error code.
using IntegrityLevelQuery = int (*)(uint32_t& level);

inline int QueryNoIntegrityLevel(uint32_t& level)
{
    (void)level;
    return ENOTSUP;
}

inline IntegrityLevelQuery& IntegrityLevelQuerySlot()
{
    static IntegrityLevelQuery s_Query = &QueryNoIntegrityLevel;
    return s_Query;
}

// Null restores the real answer; answers the query before.
inline IntegrityLevelQuery SetIntegrityLevelQuery(IntegrityLevelQuery query)
{
    const IntegrityLevelQuery previous = IntegrityLevelQuerySlot();
    IntegrityLevelQuerySlot() = query != nullptr ? query : &QueryNoIntegrityLevel;
    return previous;
}

inline int QueryProcessIntegrityLevel(uint32_t& level)
{
    return IntegrityLevelQuerySlot()(level);
}
} // namespace host
