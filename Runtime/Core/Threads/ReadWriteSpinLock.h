#pragma once
// Reader-writer spin lock on one signed 32-bit word: 0 free, n > 0 held by n readers, -15 held
// by one writer. Meant for small tables that are read often and grow rarely (property names,
// keywords, tags): a holder keeps it for a lookup or one insertion, never across a call that
// may block. A reader moves the count up by compare-and-swap while no writer holds the word; a
// writer swaps 0 for -15. Both pause the processor between attempts. Not recursive, not fair:
// a writer waits until the readers have drained. Any thread; constant-initialisable, so static
// tables can own one before the runtime starts.
#include <immintrin.h>

#include <atomic>
#include <cstdint>

class ReadWriteSpinLock
{
public:
    static constexpr int32_t kWriterHeld = -15;

    constexpr ReadWriteSpinLock() = default;
    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    void ReadLock()
    {
        int32_t observed = m_Word.load(std::memory_order_relaxed);
        for (;;)
        {
            if (observed == kWriterHeld)
            {
                _mm_pause();
                observed = 0;
            }
            if (m_Word.compare_exchange_weak(observed, observed + 1, std::memory_order_acquire,
                                             std::memory_order_relaxed))
                return;
        }
    }
    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }

    void WriteLock()
    {
        int32_t expected = 0;
        while (!m_Word.compare_exchange_weak(expected, kWriterHeld, std::memory_order_acquire,
                                             std::memory_order_relaxed))
        {
            _mm_pause();
            expected = 0;
        }
    }
    void WriteUnlock() { m_Word.store(0, std::memory_order_release); }

    int32_t GetWord() const { return m_Word.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_Word{0};
};

class ReadWriteSpinLockReadScope
{
public:
    explicit ReadWriteSpinLockReadScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadWriteSpinLockReadScope() { m_Lock.ReadUnlock(); }
    ReadWriteSpinLockReadScope(const ReadWriteSpinLockReadScope&) = delete;
    ReadWriteSpinLockReadScope& operator=(const ReadWriteSpinLockReadScope&) = delete;

private:
    ReadWriteSpinLock& m_Lock;
};

class ReadWriteSpinLockWriteScope
{
public:
    explicit ReadWriteSpinLockWriteScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~ReadWriteSpinLockWriteScope() { m_Lock.WriteUnlock(); }
    ReadWriteSpinLockWriteScope(const ReadWriteSpinLockWriteScope&) = delete;
    ReadWriteSpinLockWriteScope& operator=(const ReadWriteSpinLockWriteScope&) = delete;

private:
    ReadWriteSpinLock& m_Lock;
};
