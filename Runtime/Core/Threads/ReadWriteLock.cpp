/*
 * Moves the lock by atomic steps on the packed state word and touches a semaphore only when that
 * word shows a conflict. A leaving thread changes the counters first and signals afterwards, so a
 * woken thread does not read the word again.
 */
#include "Runtime/Core/Threads/ReadWriteLock.h"

void ReadWriteLock::WaitOn(Semaphore& semaphore)
{
    m_SemaphoreOperations.fetch_add(1, std::memory_order_relaxed);
    // A signal sent before this wait begins is kept in the semaphore's count, so the hand-over is
    // not lost.
    WaitForSignal(semaphore);
}

void ReadWriteLock::Release(Semaphore& semaphore)
{
    m_SemaphoreOperations.fetch_add(1, std::memory_order_relaxed);
    semaphore.Signal();
}

void ReadWriteLock::ReadLock()
{
    uint32_t old = m_State.load(std::memory_order_relaxed);
    uint32_t next;
    do
    {
        next = old;
        if (Writers(old) > 0)
            next += 1u << kWaitingShift;
        else
            next += 1u << kReaderShift;
    } while (!m_State.compare_exchange_weak(old, next, std::memory_order_seq_cst));
    // The writer that lets us in counts us as a reader before it signals.
    if (Writers(old) > 0)
        WaitOn(m_ReaderSemaphore);
}

void ReadWriteLock::ReadUnlock()
{
    // After the exchange, old is the word before the decrement, so one reader in it means this
    // thread was the last.
    uint32_t old = m_State.load(std::memory_order_relaxed);
    while (!m_State.compare_exchange_weak(old, old - (1u << kReaderShift), std::memory_order_seq_cst))
    {
    }
    // The last reader hands the lock to a waiting writer.
    if (Readers(old) == 1 && Writers(old) > 0)
        Release(m_WriterSemaphore);
}

void ReadWriteLock::WriteLock()
{
    // Announcing the writer and reading the earlier state are one step, so a reader arriving later
    // sees the writer and queues.
    const uint32_t old = m_State.fetch_add(1u << kWriterShift, std::memory_order_seq_cst);
    if (Readers(old) > 0 || Writers(old) > 0)
        WaitOn(m_WriterSemaphore);
}

void ReadWriteLock::WriteUnlock()
{
    uint32_t old = m_State.load(std::memory_order_relaxed);
    uint32_t next;
    do
    {
        next = old - (1u << kWriterShift);
        const uint32_t waiting = static_cast<uint32_t>(WaitingReaders(old));
        if (waiting > 0)
        {
            // With 3 readers waiting and 2 writers counted, the word becomes 3 readers, 0 waiting,
            // 1 writer. Three reader signals follow, and the last of those readers wakes the
            // writer.
            next &= ~((kFieldMask << kReaderShift) | (kFieldMask << kWaitingShift));
            next |= waiting << kReaderShift;
        }
    } while (!m_State.compare_exchange_weak(old, next, std::memory_order_seq_cst));
    if (const int readers = Readers(next); readers > 0)
    {
        for (int i = 0; i < readers; ++i)
            Release(m_ReaderSemaphore);
    }
    else if (Writers(next) > 0)
        Release(m_WriterSemaphore);
}
