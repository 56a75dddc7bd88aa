/*
 * Checks the lock's counters, its hand-over order and its exclusion under load. The ordering tests
 * start a thread, poll a counter until that thread has queued, and only then release the lock,
 * which fixes the order of events without timed sleeps. Threads are joined before their final
 * results are compared.
 */
#include "Runtime/Core/Threads/ReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
// Bounded wait for a state another thread produces; false on time-out (the test then fails
// instead of hanging).
bool WaitUntil(const std::function<bool()>& condition)
{
    // The bound is a number of attempts, not a time, so how long it lasts depends on the condition
    // and the scheduler.
    for (int i = 0; i < 2000000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::yield();
    }
    return false;
}

TEST(ReadWriteLock, UncontendedPairsOnlyChangeTheCounters)
{
    ReadWriteLock lock;
    lock.ReadLock();
    lock.ReadLock(); // a second reader (here the same thread, only for the count)
    EXPECT_EQ(lock.GetReaderCount(), 2);
    EXPECT_EQ(lock.GetWriterCount(), 0);
    lock.ReadUnlock();
    lock.ReadUnlock();
    lock.WriteLock();
    EXPECT_EQ(lock.GetWriterCount(), 1);
    EXPECT_EQ(lock.GetReaderCount(), 0);
    lock.WriteUnlock();
    EXPECT_EQ(lock.GetWriterCount(), 0);
    EXPECT_EQ(lock.GetWaitingReaderCount(), 0);
}

TEST(ReadWriteLock, UncontendedPairsTouchNoSemaphore)
{
    ReadWriteLock lock;
    for (int i = 0; i < 3; ++i)
    {
        lock.ReadLock();
        lock.ReadUnlock();
        lock.WriteLock();
        lock.WriteUnlock();
    }
    EXPECT_EQ(lock.GetSemaphoreOperationCount(), 0u);

    // A writer that has to wait for a reader is counted: one wait and the reader's hand-over.
    lock.ReadLock();
    std::thread writer(
        [&]
        {
            lock.WriteLock();
            lock.WriteUnlock();
        });
    // The writer count includes waiting writers. The reader still holds the lock here, so a count
    // of 1 means the writer is committed to waiting.
    ASSERT_TRUE(WaitUntil([&] { return lock.GetWriterCount() == 1; }));
    lock.ReadUnlock();
    writer.join();
    // WaitOn and Release each add one, whichever of them runs first.
    EXPECT_EQ(lock.GetSemaphoreOperationCount(), 2u);
}

TEST(ReadWriteLock, WriterWaitsForReadersAndLaterReadersWaitForTheWriter)
{
    ReadWriteLock lock;
    std::atomic<int> order{0};
    std::atomic<int> writerAt{0}, thirdReaderAt{0};
    lock.ReadLock(); // two readers: this thread twice stands for two holders
    lock.ReadLock();
    std::thread writer(
        [&]
        {
            lock.WriteLock();
            writerAt = ++order;
            lock.WriteUnlock();
        });
    ASSERT_TRUE(WaitUntil([&] { return lock.GetWriterCount() == 1; }));
    std::thread reader(
        [&]
        {
            lock.ReadLock();
            thirdReaderAt = ++order;
            lock.ReadUnlock();
        });
    // The reader queues although only readers hold the lock, because a writer is already counted.
    ASSERT_TRUE(WaitUntil([&] { return lock.GetWaitingReaderCount() == 1; }));
    EXPECT_EQ(order.load(), 0);
    lock.ReadUnlock();
    EXPECT_EQ(order.load(), 0); // one reader still holds it
    // This unlock leaves 0 readers, 1 waiting reader and 1 writer, so the writer is signalled. Its
    // own unlock then admits the queued reader, which gives the order values 1 and 2.
    lock.ReadUnlock();
    writer.join();
    reader.join();
    EXPECT_EQ(writerAt.load(), 1);
    EXPECT_EQ(thirdReaderAt.load(), 2);
}

TEST(ReadWriteLock, QueuedReadersEnterTogetherBeforeTheNextWriter)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<int> inside{0}, maxInside{0};
    std::atomic<bool> letReadersGo{false};
    std::atomic<int> readersDone{0};
    std::atomic<bool> secondWriterIn{false};
    // Stays at -1 until the second writer gets in, so it cannot be mistaken for a real count of
    // finished readers.
    std::atomic<int> readersDoneWhenWriterEntered{-1};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back(
            [&]
            {
                lock.ReadLock();
                const int now = ++inside;
                int seen = maxInside.load();
                // A failed exchange reloads seen, so the loop ends once this thread's value is
                // stored or a value at least as large is there.
                while (seen < now && !maxInside.compare_exchange_weak(seen, now))
                {
                }
                WaitUntil([&] { return letReadersGo.load(); });
                --inside;
                // Raised before the unlock: the last reader's unlock is what lets the writer in,
                // so the writer must read 3.
                ++readersDone;
                lock.ReadUnlock();
            });
    ASSERT_TRUE(WaitUntil([&] { return lock.GetWaitingReaderCount() == 3; }));
    std::thread secondWriter(
        [&]
        {
            lock.WriteLock();
            readersDoneWhenWriterEntered = readersDone.load();
            secondWriterIn = true;
            lock.WriteUnlock();
        });
    // One holder plus one queued writer. Both the readers and the second writer are now waiting
    // when the lock is released.
    ASSERT_TRUE(WaitUntil([&] { return lock.GetWriterCount() == 2; }));
    lock.WriteUnlock();
    ASSERT_TRUE(WaitUntil([&] { return maxInside.load() == 3; })); // all three hold it at once
    // The readers stay inside until letReadersGo is set, so the writer must still be outside.
    EXPECT_FALSE(secondWriterIn.load());
    letReadersGo = true;
    for (std::thread& t : readers)
        t.join();
    secondWriter.join();
    EXPECT_EQ(readersDoneWhenWriterEntered.load(), 3);
}

TEST(ReadWriteLock, WritersExcludeEveryoneUnderMixedLoad)
{
    ReadWriteLock lock;
    int shared[2] = {0, 0}; // a writer keeps both equal; a reader must never see them differ
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 4000; ++i)
                {
                    // Over 4000 consecutive values of i each thread writes 500 times, whatever its
                    // t. The offset t spreads the writes so that threads do not all write at the
                    // same step.
                    if ((i + t) % 8 == 0)
                    {
                        ReadWriteLock::AutoWriteLock w(lock);
                        ++shared[0];
                        ++shared[1];
                    }
                    else
                    {
                        ReadWriteLock::AutoReadLock r(lock);
                        // The comparison adds 1 for a half-finished write and 0 otherwise.
                        torn += shared[0] != shared[1];
                    }
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    // 6 threads with 500 writes each give 3000; a smaller number would mean lost increments.
    EXPECT_EQ(shared[0], 6 * 4000 / 8);
    EXPECT_EQ(lock.GetReaderCount() + lock.GetWriterCount() + lock.GetWaitingReaderCount(), 0);
}
} // namespace
