#pragma once
// Small platform services the core runtime uses: the real-time clock of the player.
#include <time.h>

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
