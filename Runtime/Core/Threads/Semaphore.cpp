/*
 * Wraps the POSIX semaphore, restarting waits that a signal handler interrupts, and gives direct
 * access to the Linux futex call for waits on an atomic word.
 */
#include "Runtime/Core/Threads/Semaphore.h"

#include <cerrno>
#include <time.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

Semaphore::Semaphore(int32_t initialCount)
{
    // The 0 keeps the semaphore among this process's threads; a negative initial count starts at
    // zero.
    sem_init(&m_Semaphore, 0, static_cast<unsigned>(initialCount < 0 ? 0 : initialCount));
}

Semaphore::~Semaphore()
{
    sem_destroy(&m_Semaphore);
}

void Semaphore::Signal(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // EOVERFLOW: the count is at the maximum already, which is where it stays.
        if (sem_post(&m_Semaphore) != 0)
            return;
    }
}

void Semaphore::WaitForSignal()
{
    while (sem_wait(&m_Semaphore) != 0)
    {
        if (errno != EINTR)
            return;
        const timespec oneMillisecond{0, 1000000};
        nanosleep(&oneMillisecond, nullptr);
    }
}

bool Semaphore::TryWait()
{
    while (sem_trywait(&m_Semaphore) != 0)
    {
        // A count of zero fails with EAGAIN and ends the attempt; only an interruption is retried.
        if (errno != EINTR)
            return false;
    }
    return true;
}

void Semaphore::Reset()
{
    while (TryWait())
    {
    }
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

void SleepWhileWordIs(std::atomic<uint32_t>& word, uint32_t expected)
{
    // The kernel compares the word and goes to sleep as one step with respect to wakes, so a
    // change followed by a wake is not missed. The result is dropped, so a caller must check the
    // word again.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void WakeWordSleepers(std::atomic<uint32_t>& word, int32_t count)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}
