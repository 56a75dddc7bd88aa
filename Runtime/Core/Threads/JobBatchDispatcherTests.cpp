/*
 * Checks when a batch reaches the queue, who runs its jobs, and that each runs once. The first two
 * tests use a queue without workers, so jobs move only when the test thread drains the queue or
 * waits; the last one uses real workers.
 */
#include "Runtime/Core/Threads/JobBatchDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
void CountBatchJob(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

// Without workers a group only moves when someone takes it, so "queued or not" is observable.
int DrainQueue(JobQueue& queue)
{
    int taken = 0;
    // Counts groups taken as well as jobs run: a carrier whose job already ran elsewhere also
    // makes ExecuteOneJob return true.
    while (queue.ExecuteOneJob())
        ++taken;
    return taken;
}
} // namespace

TEST(BatchedJobSubmitter, FlushesOnTheBatchSizeOrOnlyOnFlush)
{
    struct Case
    {
        int batchSize;
        int submits;
        int flushedBeforeExplicitFlush;
    };
    // -2 means max(worker count, 1): 1 on a queue without workers.
    const Case cases[] = {{4, 3, 0}, {4, 4, 4}, {4, 6, 4}, {-1, 6, 0}, {-2, 1, 1}};
    // In {4, 6, 4} the fourth submission sends the batch and the last two stay pending until the
    // explicit flush.
    for (const Case& c : cases)
    {
        JobQueue queue(0, 65536, 0, 0, "Test Jobs", "Test Worker");
        std::atomic<int> runs{0};
        {
            BatchedJobSubmitter submitter(&queue, 0, c.batchSize);
            JobGroupFence fences[8];
            for (int i = 0; i < c.submits; ++i)
                submitter.Submit(fences[i], &CountBatchJob, &runs);
            DrainQueue(queue);
            EXPECT_EQ(runs.load(), c.flushedBeforeExplicitFlush) << "batch size " << c.batchSize;
            EXPECT_EQ(submitter.GetPendingInBatch(), c.submits - c.flushedBeforeExplicitFlush);
            submitter.Flush();
            EXPECT_EQ(submitter.GetPendingInBatch(), 0);
            DrainQueue(queue);
            EXPECT_EQ(runs.load(), c.submits) << "batch size " << c.batchSize;
            for (int i = 0; i < c.submits; ++i)
                EXPECT_TRUE(IsGroupFenceComplete(fences[i]));
        }
        // Flush adds the jobs to the pending count and starting them takes them off again, so it
        // must end at 0.
        EXPECT_EQ(queue.GetPendingJobCount(), 0);
    }
}

TEST(BatchedJobSubmitter, AJobWaitedForBeforeTheFlushRunsOnTheWaiterAndOnlyOnce)
{
    JobQueue queue(0, 65536, 0, 0, "Test Jobs", "Test Worker");
    std::atomic<int> runs{0};
    BatchedJobSubmitter submitter(&queue, 0, BatchedJobSubmitter::kBatchSizeManual);
    JobGroupFence first, second;
    submitter.Submit(first, &CountBatchJob, &runs);
    submitter.Submit(second, &CountBatchJob, &runs, first);
    // Neither group is in the queue yet. The wait claims the second, finds the first unfinished,
    // claims that too and runs both here.
    queue.WaitForGroup(second.group, second.tag, false);
    EXPECT_EQ(runs.load(), 2) << "the dependency ran first, on the waiter";
    // The groups are still chained although their jobs are done; their queue hold has kept the
    // nodes from reuse until the carriers come out.
    submitter.Flush();
    EXPECT_EQ(DrainQueue(queue), 2) << "both carriers come back out, running nothing";
    EXPECT_EQ(runs.load(), 2);
}

TEST(BatchedJobSubmitter, BatchesReachWorkersAndTheDestructorFlushes)
{
    JobQueue queue(3, 65536, 0, 0, "Test Jobs", "Test Worker");
    std::atomic<int> runs{0};
    JobGroupFence fences[10];
    {
        // With three workers the batch size is 3: submissions 3, 6 and 9 flush, and the tenth is
        // left to the destructor.
        BatchedJobSubmitter submitter(&queue, kJobFlagNoDefaultDependency,
                                      BatchedJobSubmitter::kBatchSizeWorkerCount);
        for (JobGroupFence& fence : fences)
            submitter.Submit(fence, &CountBatchJob, &runs);
    }
    for (JobGroupFence& fence : fences)
        queue.WaitForGroup(fence.group, fence.tag, false);
    EXPECT_EQ(runs.load(), 10);
}
