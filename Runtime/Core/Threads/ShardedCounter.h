#pragma once
// A count that many threads change and few read, split over cache lines: a thread always changes
// the same line (picked at its first change), so threads on different cores bumping the count
// write no line another core holds; a reader adds the lines up. Every access is sequentially
// consistent, which costs nothing over weaker orders on x86_64 (a locked add either way, plain
// loads), so callers may pair a change with a later read in one total order.
#include <atomic>
#include <cstddef>
#include <cstdint>

// The thread's line, -1 before its first change.
extern constinit thread_local int t_ShardedCounterLine;

class ShardedCounter
{
public:
    static constexpr int kLines = 16;

    void Add(uint32_t n = 1) { m_Lines[ThreadLine()].count.fetch_add(n, std::memory_order_seq_cst); }
    void Subtract(uint32_t n = 1) { m_Lines[ThreadLine()].count.fetch_sub(n, std::memory_order_seq_cst); }

    // Read line by line: a count that moves meanwhile is one of the values between the first and
    // the last line's read. Wraps like the unsigned count it is.
    uint32_t Sum() const
    {
        uint32_t sum = 0;
        for (const Line& line : m_Lines)
            sum += line.count.load(std::memory_order_seq_cst);
        return sum;
    }
    // True when some line is not zero: a count a thread added to and another took from may say so
    // at zero, never the other way round.
    bool AnyNonZero() const
    {
        for (const Line& line : m_Lines)
            if (line.count.load(std::memory_order_seq_cst) != 0)
                return true;
        return false;
    }

private:
    struct alignas(64) Line
    {
        std::atomic<uint32_t> count{0};
    };

    static int ThreadLine()
    {
        const int line = t_ShardedCounterLine;
        return line >= 0 ? line : PickThreadLine();
    }
    static int PickThreadLine();

    Line m_Lines[kLines];
};
