/*
 * Deals out counter lines round robin, one choice per thread that holds for every ShardedCounter.
 */
#include "Runtime/Core/Threads/ShardedCounter.h"

constinit thread_local int t_ShardedCounterLine = -1;

int ShardedCounter::PickThreadLine()
{
    // Threads take the lines in turn.
    static std::atomic<uint32_t> s_NextLine{0};
    t_ShardedCounterLine = static_cast<int>(s_NextLine.fetch_add(1, std::memory_order_relaxed) % kLines);
    return t_ShardedCounterLine;
}
