/*
 * Checks the spin lock's word in each state on one thread, then runs writers and readers against
 * each other over a plain counter. The scopes pair every lock with its unlock, so the word must be
 * back at 0 after the joins.
 */
#include "Runtime/Core/Threads/ReadWriteSpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ReadWriteSpinLock, WordCountsReadersAndMarksTheWriter)
{
    ReadWriteSpinLock lock;
    EXPECT_EQ(lock.GetWord(), 0);
    lock.ReadLock();
    // A second read lock on the same thread just adds one, since no writer can come between here.
    lock.ReadLock();
    EXPECT_EQ(lock.GetWord(), 2);
    lock.ReadUnlock();
    lock.ReadUnlock();
    lock.WriteLock();
    EXPECT_EQ(lock.GetWord(), ReadWriteSpinLock::kWriterHeld);
    lock.WriteUnlock();
    EXPECT_EQ(lock.GetWord(), 0);
}

TEST(ReadWriteSpinLock, WritersExcludeEachOtherAndReaders)
{
    ReadWriteSpinLock lock;
    int64_t counter = 0; // plain on purpose: only the lock orders it
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    ReadWriteSpinLockWriteScope write(lock);
                    ++counter;
                }
            });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    ReadWriteSpinLockReadScope read(lock);
                    const int64_t a = counter;
                    const int64_t b = counter;
                    if (a != b)
                        mismatches.fetch_add(1);
                }
            });
    for (std::thread& t : threads)
        t.join();
    // 4 writers times 20000 increments; two writers inside at once could lose some and leave the
    // total short.
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(mismatches.load(), 0);
    // A leftover positive value would mean an unmatched reader, and -15 a writer that never left.
    EXPECT_EQ(lock.GetWord(), 0);
}
