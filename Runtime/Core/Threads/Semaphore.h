#pragma once
// The operating-system counting semaphore the engine's waits sleep on (initial count given,
// maximum 0x7fffffff). Any thread may signal or wait; waits have no time-out.
#include <atomic>
#include <cstdint>
#include <semaphore.h>

class Semaphore
{
public:
    static constexpr int32_t kMaximumCount = 0x7fffffff;

    explicit Semaphore(int32_t initialCount = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Raises the count by one per call; a count already at the maximum stays there.
    void Signal(int32_t count = 1);
    // Blocks until the count is positive, then takes one.
    void WaitForSignal();
    // Takes one when the count is positive; never blocks.
    bool TryWait();
    // Drops every pending signal (the count returns to 0).
    void Reset();

private:
    sem_t m_Semaphore;
};

// Waits without time-out until the semaphore is signalled. An interrupted wait sleeps 1 ms and
// waits again, like a wait woken by an I/O completion.
inline void WaitForSignal(Semaphore& semaphore)
{
    semaphore.WaitForSignal();
}

// The word a hand-made counting wait sleeps on: SleepWhileWordIs returns at once when the word no
// longer holds expected (or on a spurious wake), WakeWordSleepers wakes up to count sleepers.
void SleepWhileWordIs(std::atomic<uint32_t>& word, uint32_t expected);
void WakeWordSleepers(std::atomic<uint32_t>& word, int32_t count);
