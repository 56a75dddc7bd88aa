#pragma once
// Whether the process runs at the low mandatory integrity level, which decides where per-user
// settings are kept. Linux has no integrity levels: the answer is false, and like the answer on
// Windows it never changes while the player runs. Tests may fake the answer. Any thread may call.

constexpr int kLowMandatoryIntegrityLevel = 0x1000;

namespace integritylevel_detail
{
inline bool& FakedLow()
{
    static bool low = false;
    return low;
}
} // namespace integritylevel_detail

inline bool IsLowIntegrityProcess()
{
    return integritylevel_detail::FakedLow();
}

// Test seam: makes the process answer low integrity (or not).
inline void SetLowIntegrityForTests(bool low)
{
    integritylevel_detail::FakedLow() = low;
}
