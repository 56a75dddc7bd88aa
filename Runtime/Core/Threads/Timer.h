#pragma once
// The engine's high-resolution clock: a monotonic 64-bit tick counter whose frequency is fixed
// for the life of the process, and the player's real-time clock in seconds over the same source.
// Any thread may call these; nothing here allocates or locks.
#include <cstdint>
#include <time.h>

// Raw counter: nanoseconds of the monotonic clock, so the frequency is 10^9 ticks per second.
inline uint64_t GetTimeSinceStartupTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Ticks per second of GetTimeSinceStartupTicks. The counter is already in nanoseconds, so
// there is nothing to ask the system.
inline uint64_t GetTicksFrequency()
{
    return 1000000000ull;
}

// ticks x 10^9 / frequency. The product is taken in 128 bits, so absolute counts convert as
// exactly as differences; a result that does not fit 64 bits saturates.
inline uint64_t TicksToNanoseconds(uint64_t ticks)
{
    const unsigned __int128 ns = static_cast<unsigned __int128>(ticks) * 1000000000u / GetTicksFrequency();
    return ns > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(ns);
}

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
