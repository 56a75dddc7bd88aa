#pragma once
// Whether the process runs at the low mandatory integrity level, which decides where per-user
// settings are kept. Linux has no integrity levels: the answer is always false, and like the
// answer on Windows it never changes. Any thread may call.

constexpr int kLowMandatoryIntegrityLevel = 0x1000;

inline bool IsLowIntegrityProcess()
{
    return false;
}
