#pragma once
// Reader/writer lock for tables that many threads read and few change. One 32-bit state word
// holds three counters (readers holding the lock, readers waiting behind a writer, and the
// writer holding plus writers waiting); uncontended readers pay one compare-and-swap to enter
// and one to leave. Contended threads sleep on a semaphore and wake already holding the lock.
// Readers arriving behind a writer queue behind it; when a writer leaves, all queued readers
// enter together before the next writer, so neither side starves. Not recursive: a thread
// must not take the lock again while it holds it. At most 1023 readers and 511 writers use
// one lock at a time.
#include "Runtime/Core/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

class ReadWriteLock
{
public:
    ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    // Counters of the current state, for diagnostics and tests.
    int GetReaderCount() const { return Readers(m_State.load(std::memory_order_acquire)); }
    int GetWaitingReaderCount() const { return WaitingReaders(m_State.load(std::memory_order_acquire)); }
    int GetWriterCount() const { return Writers(m_State.load(std::memory_order_acquire)); }
    // Waits and releases on the two semaphores so far; only contended paths change it.
    uint32_t GetSemaphoreOperationCount() const
    {
        return m_SemaphoreOperations.load(std::memory_order_relaxed);
    }

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;

    private:
        ReadWriteLock& m_Lock;
    };
    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

    private:
        ReadWriteLock& m_Lock;
    };

private:
    static constexpr uint32_t kReaderShift = 0;
    static constexpr uint32_t kWaitingShift = 11;
    static constexpr uint32_t kWriterShift = 22;
    static constexpr uint32_t kFieldMask = 0x7ff;

    static int Readers(uint32_t s) { return static_cast<int>((s >> kReaderShift) & kFieldMask); }
    static int WaitingReaders(uint32_t s) { return static_cast<int>((s >> kWaitingShift) & kFieldMask); }
    static int Writers(uint32_t s) { return static_cast<int>(s >> kWriterShift); }

    void WaitOn(Semaphore& semaphore);
    void Release(Semaphore& semaphore);

    std::atomic<uint32_t> m_State{0};
    std::atomic<uint32_t> m_SemaphoreOperations{0};
    Semaphore m_ReaderSemaphore;
    Semaphore m_WriterSemaphore;
};
