/*
 * Drives the global job system through its free functions and checks results by counting into
 * shared atomics. The fixture starts a queue before a test and shuts it down afterwards; the last
 * test uses no fixture because it needs the queue to be absent. Counts are chosen so that a sum
 * tells which work ran: a counting job or instance adds 1, a combine adds 1000. Worker threads are
 * counted through /proc/self/task, so that part needs Linux. Loops that poll for threads or for a
 * worker's result have a deadline, so a failure there ends in an expectation and not a hang.
 */
#include "Platform/Windows/SystemInfo.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

namespace
{
// Threads of this process whose name is exactly the given one.
int CountThreadsNamed(const std::string& name)
{
    int count = 0;
    // Without a readable /proc the result is -1, which matches no expected count and so fails the
    // test.
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        // The kernel keeps at most 15 characters of a thread name; "Worker Thread" has 13 and
        // compares whole. A thread that ends before its file is opened yields an empty line and is
        // not counted.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        count += line == name;
    }
    closedir(tasks);
    return count;
}

class GlobalJobSystem : public ::testing::Test
{
protected:
    void SetUp() override { InitializeJobSystem(); }
    void TearDown() override { ShutdownJobSystem(); }
};

struct WorkerObservation
{
    // Stored last by the job and loaded first by the test, so the two plain fields below are
    // complete once it reads true.
    std::atomic<bool> done{false};
    uint32_t thread = 0;
    size_t tempAllocatorSize = 0;
};

void ObserveWorker(void* data)
{
    auto* o = static_cast<WorkerObservation*>(data);
    o->thread = GetCurrentThreadID();
    o->tempAllocatorSize = GetMemoryManager().GetTempAllocatorSize();
    o->done.store(true);
}

void CountJob(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

void CountInstance(void* data, unsigned)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

void CountCombine(void* data)
{
    // 1000 is far above the instance counts used here, so a missing or repeated combine shows in
    // the total.
    static_cast<std::atomic<int>*>(data)->fetch_add(1000);
}
} // namespace

TEST_F(GlobalJobSystem, HasOneWorkerPerProcessorButOneEachWithA256KTempAllocator)
{
    // Mirrors InitializeJobSystem: one processor is left to the calling thread and the count is
    // capped at 128. With 8 processors that is 7.
    const int expected = std::min(GetProcessorCount() - 1, 128);
    ASSERT_NE(GetJobQueue(), nullptr);
    EXPECT_STREQ(GetJobQueue()->GetName(), "Nimbo Job System");
    EXPECT_EQ(GetWorkerThreadCount(), expected);
    // A worker names itself once it runs, which a loaded machine may delay by seconds.
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CountThreadsNamed("Worker Thread") < expected && std::chrono::steady_clock::now() < patience)
        Thread::Sleep(0.001);
    EXPECT_EQ(CountThreadsNamed("Worker Thread"), expected);
    if (expected == 0)
        return; // a single processor: nothing runs off the main thread

    // Left alone (no wait), the job can only be run by a worker.
    WorkerObservation o;
    JobGroupFence fence;
    SubmitJob(fence, &ObserveWorker, &o);
    const auto jobPatience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!o.done.load() && std::chrono::steady_clock::now() < jobPatience)
        Thread::Sleep(0.001);
    ASSERT_TRUE(o.done.load());
    WaitForFence(fence);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_NE(o.thread, GetCurrentThreadID());
    EXPECT_EQ(o.tempAllocatorSize, 262144u);
}

TEST_F(GlobalJobSystem, ShutdownJoinsTheWorkersAndRunsQueuedMainThreadJobs)
{
    std::atomic<int> runs{0};
    JobGroupFence mainThreadFences[2];
    // Nothing in this test runs main-thread jobs or waits for them, so both are still queued when
    // shutdown begins.
    for (JobGroupFence& fence : mainThreadFences)
        SubmitMainThreadJob(fence, &CountJob, &runs, nullptr, 0);
    ShutdownJobSystem();
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(GetJobQueue(), nullptr);
    EXPECT_EQ(GetWorkerThreadCount(), 0);
    // A joined thread has finished, but the kernel may list it a moment longer, on a loaded
    // machine for milliseconds.
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CountThreadsNamed("Worker Thread") > 0 && std::chrono::steady_clock::now() < patience)
        Thread::Sleep(0.001);
    EXPECT_EQ(CountThreadsNamed("Worker Thread"), 0);
    ShutdownJobSystem(); // a second shutdown does nothing
}

TEST_F(GlobalJobSystem, SubmittingWaitsOutTheFenceTheVariableStillHolds)
{
    std::atomic<int> runs{0};
    JobGroupFence fence;
    SubmitJob(fence, &CountJob, &runs);
    const JobGroupFence first = fence;
    SubmitParallelJob(fence, &CountInstance, &runs, 4, &CountCombine);
    EXPECT_TRUE(IsFenceComplete(first));
    EXPECT_FALSE(fence.IsEmpty());
    WaitForFenceKeep(fence);
    EXPECT_FALSE(fence.IsEmpty()) << "the keeping wait leaves the fence";
    EXPECT_TRUE(IsFenceComplete(fence));
    // 1 from the single job, 4 from the instances and 1000 from one combine.
    EXPECT_EQ(runs.load(), 1005);
    ClearFence(fence);
    EXPECT_TRUE(fence.IsEmpty());
}

TEST_F(GlobalJobSystem, EmptyBatchLeavesTheFenceVariableUntouched)
{
    std::atomic<int> runs{0};
    JobGroupFence fence;
    SubmitJob(fence, &CountJob, &runs);
    const JobGroupFence held = fence;
    const JobBatchEntry entries[] = {{&CountJob, &runs}, {&CountJob, &runs}, {&CountJob, &runs}};
    SubmitJobBatch(fence, entries, 0, JobGroupFence{});
    EXPECT_EQ(fence.group, held.group);
    EXPECT_EQ(fence.tag, held.tag);

    // This call waits out the first job before scheduling, so the one wait below covers all four
    // runs: 1 + 3.
    SubmitJobBatchNoDependency(fence, entries, 3);
    WaitForFence(fence);
    EXPECT_EQ(runs.load(), 4);
}

TEST_F(GlobalJobSystem, JobsAfterADependencyRunAfterIt)
{
    std::atomic<int> runs{0};
    JobGroupFence first, second, third;
    SubmitParallelJob(first, &CountInstance, &runs, 8, nullptr);
    // Each dependent sees the whole of what it depends on.
    struct Check
    {
        std::atomic<int>* runs;
        int seen = -1;
    } check{&runs};
    SubmitJobAfter(
        second, [](void* d) { static_cast<Check*>(d)->seen = static_cast<Check*>(d)->runs->load(); }, &check,
        first);
    SubmitParallelJobAfter(third, &CountInstance, &runs, 2, second, nullptr, kJobFlagImmediate);
    WaitForFence(third);
    EXPECT_TRUE(IsFenceComplete(first) || first.IsEmpty());
    // Exactly 8: a smaller value would mean the second job started before the first had finished,
    // a larger one that the third had already started.
    EXPECT_EQ(check.seen, 8);
    EXPECT_EQ(runs.load(), 10);
}

TEST_F(GlobalJobSystem, FenceListJobCompletesAfterEveryListedJob)
{
    std::atomic<int> runs{0};
    JobFenceList list;
    CreateFenceList(list, 3);
    for (int i = 0; i < 3; ++i)
        AddParallelJobToFenceList(list, &CountInstance, &runs, 5, JobGroupFence{}, &CountCombine);
    SubmitFenceListJob(list);
    EXPECT_EQ(list.block, nullptr);
    WaitForFence(list.fence);
    // Each listed job adds 5 for its instances and 1000 for its combine, so three give 3015.
    EXPECT_EQ(runs.load(), 3 * 1005);

    // A new list first waits out the job the variable still holds.
    CreateFenceList(list, 1);
    AddParallelJobToFenceList(list, &CountInstance, &runs, 1, JobGroupFence{}, nullptr);
    SubmitFenceListJob(list);
    // No wait on list.fence is needed before the check: this call makes it, so the total is
    // already 3016.
    CreateFenceList(list, 0);
    EXPECT_EQ(runs.load(), 3 * 1005 + 1);
    SubmitFenceListJob(list); // an empty list still frees itself
    WaitForFence(list.fence);
}

TEST_F(GlobalJobSystem, AFullFenceListRefusesAndRunsTheJobBeforeReturning)
{
    LogCapture log;
    std::atomic<int> runs{0};
    JobFenceList list;
    CreateFenceList(list, 1);
    AddParallelJobToFenceList(list, &CountInstance, &runs, 2, JobGroupFence{}, nullptr);
    AddParallelJobToFenceList(list, &CountInstance, &runs, 3, JobGroupFence{}, nullptr);
    EXPECT_EQ(log.CountContaining("The fence list has no room for another job"), 1u);
    // The first job may still be running, so only the 3 instances of the refused one are certain;
    // 5 is checked after the list's wait.
    EXPECT_GE(runs.load(), 3) << "the refused job already ran";
    SubmitFenceListJob(list);
    WaitForFence(list.fence);
    EXPECT_EQ(runs.load(), 5);
}

TEST_F(GlobalJobSystem, FrameSlotRunsOneMainThreadJobPerFrameInOrder)
{
    // The player loop's "ExecuteMainThreadJobs" slot, driven as the loop drives it.
    struct Order
    {
        // Plain ints are enough, as the three jobs run on the test's own thread inside
        // RunOneMainThreadJob.
        int next = 0;
        int seen[3] = {-1, -1, -1};
    } order;
    struct Step
    {
        Order* order;
        int id;
    } steps[3] = {{&order, 0}, {&order, 1}, {&order, 2}};
    JobGroupFence fences[3];
    for (int i = 0; i < 3; ++i)
        SubmitMainThreadJob(
            fences[i],
            [](void* d)
            {
                Step* s = static_cast<Step*>(d);
                s->order->seen[s->order->next++] = s->id;
            },
            &steps[i], nullptr, 0);
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_TRUE(RunOneMainThreadJob());
        EXPECT_EQ(order.next, frame + 1);
    }
    EXPECT_FALSE(RunOneMainThreadJob());
    EXPECT_EQ(order.seen[0], 0);
    EXPECT_EQ(order.seen[1], 1);
    EXPECT_EQ(order.seen[2], 2);
}

// A thread that is neither a worker nor the one shutting down keeps free groups and job items
// of its own across a restart of the job system: they must neither be handed to the new pools
// nor be lost, whether the thread comes back to the job system or only exits.
TEST_F(GlobalJobSystem, AThreadOutlivingARestartFreesWhatItKeptOfTheOldPools)
{
    // The fixture's queue is taken down first so that usedBefore is measured with no queue alive.
    ShutdownJobSystem();
    Allocator* threadAllocator = GetMemoryManager().GetAllocator(kMemThread);
    const size_t usedBefore = threadAllocator->GetUsedBytes();

    for (const bool usesJobsAfterRestart : {true, false})
    {
        SCOPED_TRACE(usesJobsAfterRestart ? "uses jobs after the restart" : "only exits");
        InitializeJobSystem();
        std::atomic<int> runs{0};
        // 1 says the submitter has finished with the old queue, 2 that the restart is done. The
        // thread stays alive between the two, which is the situation under test.
        std::atomic<int> phase{0};
        std::thread submitter([&] {
            JobGroupFence fence;
            for (int i = 0; i < 100; ++i)
            {
                SubmitJob(fence, &CountJob, &runs);
                SubmitParallelJob(fence, &CountInstance, &runs, 3, nullptr);
            }
            // The fence belongs to the old queue, so it is waited out and cleared before the main
            // thread shuts that queue down.
            WaitForFence(fence);
            phase.store(1);
            while (phase.load() != 2)
                std::this_thread::yield();
            if (!usesJobsAfterRestart)
                return;
            for (int i = 0; i < 100; ++i)
                SubmitJob(fence, &CountJob, &runs);
            WaitForFence(fence);
        });
        while (phase.load() != 1)
            std::this_thread::yield();
        ShutdownJobSystem();
        InitializeJobSystem();
        phase.store(2);
        submitter.join();
        // 100 rounds of 1 + 3 make 400; the thread that comes back adds another 100.
        EXPECT_EQ(runs.load(), usesJobsAfterRestart ? 500 : 400);
        ShutdownJobSystem();
        // Compared only after the submitter has been joined and the second queue deleted, so
        // whatever the thread kept must be back by now.
        EXPECT_EQ(threadAllocator->GetUsedBytes(), usedBefore);
    }
    InitializeJobSystem(); // for the fixture's shutdown
}

TEST(JobSystem, WithoutTheGlobalQueueWorkRunsAtOnceOnTheCaller)
{
    ASSERT_EQ(GetJobQueue(), nullptr);
    std::atomic<int> runs{0};
    JobGroupFence fence;
    SubmitJob(fence, &CountJob, &runs);
    SubmitParallelJob(fence, &CountInstance, &runs, 3, &CountCombine);
    SubmitMainThreadJob(fence, &CountJob, &runs, nullptr, 0);
    EXPECT_TRUE(fence.IsEmpty());
    // 1 + 3 + 1000 + 1, readable without a wait because the calls ran the work themselves.
    EXPECT_EQ(runs.load(), 1005);
    EXPECT_FALSE(RunOneMainThreadJob());
    EXPECT_FALSE(ExecuteOneJob());
    WaitForFence(fence);
}
