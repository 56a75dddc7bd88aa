/*
 * Checks the tick conversion, that both clocks advance across a sleep, and a few answers expected
 * of the platform services.
 */
#include "Platform/Host/IntegrityLevel.h"
#include "Platform/Windows/SystemInfo.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/Timer.h"

#include <gtest/gtest.h>

namespace
{
TEST(Timer, TicksToNanosecondsConvertsWithoutWrapping)
{
    const uint64_t frequency = GetTicksFrequency();
    ASSERT_GT(frequency, 0u);
    struct Case
    {
        uint64_t ticks;
        uint64_t nanoseconds;
    };
    const Case cases[] = {
        {0, 0},
        {frequency, 1000000000ull},
        {frequency / 1000, 1000000ull},
        // 10^11 seconds of ticks: the plain 64-bit product would have wrapped long before.
        {frequency * 100000, 100000ull * 1000000000ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TicksToNanoseconds(c.ticks), c.nanoseconds) << c.ticks;
    // The product needs far more than 64 bits, but dividing by the frequency of 10^9 brings back
    // the same number, so the result fits without being clamped.
    EXPECT_EQ(TicksToNanoseconds(UINT64_MAX), UINT64_MAX); // exact up to the top of the range
}

TEST(Timer, CounterAndRealtimeClockNeverGoBack)
{
    const double realtimeBefore = GetElapsedRealtime();
    const uint64_t before = GetTimeSinceStartupTicks();
    // 0.002 s is 2 ms, enough for a real sleep rather than a yield. The realtime readings enclose
    // the tick readings, so both spans contain the whole sleep, and only lower bounds are checked
    // because a sleep may last longer.
    Thread::Sleep(0.002);
    const uint64_t after = GetTimeSinceStartupTicks();
    const double realtimeAfter = GetElapsedRealtime();
    EXPECT_GE(TicksToNanoseconds(after - before), 2000000u);
    EXPECT_GE(realtimeAfter - realtimeBefore, 0.002);
    EXPECT_GE(realtimeBefore, 0.0);
}

TEST(PlatformServices, ProcessorCountAndIntegrity)
{
    EXPECT_GE(GetProcessorCount(), 1);
    EXPECT_FALSE(IsLowIntegrityProcess());
    EXPECT_EQ(kLowMandatoryIntegrityLevel, 0x1000);
}
} // namespace
