#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Queues are always sized explicitly: the machine running the tests may have two cores.
class TestQueue
{
public:
    explicit TestQueue(int workers) : m_Queue(workers, 65536, 0, 0, "Test Jobs", "Test Worker") {}
    JobQueue& operator*() { return m_Queue; }
    JobQueue* operator->() { return &m_Queue; }
    void Wait(const JobGroupFence& fence) { m_Queue.WaitForGroup(fence.group, fence.tag, false); }

private:
    JobQueue m_Queue;
};

uint64_t VersionOf(const JobGroupFence& fence)
{
    return __atomic_load_n(&fence.group->state.counter, __ATOMIC_ACQUIRE);
}

// Records which thread ran each job and in which order.
struct RunLog
{
    std::mutex mutex;
    std::vector<int> order;
    std::vector<uint32_t> threads;
    void Add(int id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(id);
        threads.push_back(GetCurrentThreadID());
    }
};

struct LoggedJob
{
    RunLog* log;
    int id;
};

void RunLoggedJob(void* data)
{
    auto* job = static_cast<LoggedJob*>(data);
    job->log->Add(job->id);
}

void CountQueuedJob(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

// Instances note on their own thread which job they served last, so the combine can tell
// whether it runs right after an instance on the same thread.
thread_local int t_LastInstanceRun = -1;

struct CombineProbe
{
    int run = 0;
    std::atomic<int> instances{0};
    std::atomic<int> combines{0};
    int instancesSeenByCombine = -1;
    bool combineFollowedAnInstance = false;
};

void ProbeInstance(void* data, unsigned)
{
    auto* probe = static_cast<CombineProbe*>(data);
    probe->instances.fetch_add(1);
    t_LastInstanceRun = probe->run;
}

void ProbeCombine(void* data)
{
    auto* probe = static_cast<CombineProbe*>(data);
    probe->combines.fetch_add(1);
    probe->instancesSeenByCombine = probe->instances.load();
    probe->combineFollowedAnInstance = t_LastInstanceRun == probe->run;
}
} // namespace

TEST(JobQueue, ParallelJobRunsItsCombineOnceAfterAllInstancesOnTheLastInstancesThread)
{
    TestQueue queue(8);
    for (int run = 0; run < 10000; ++run)
    {
        CombineProbe probe;
        probe.run = run;
        const JobGroupFence fence =
            queue->ScheduleParallelJob(&ProbeInstance, &probe, 10, &ProbeCombine, {}, 0);
        queue.Wait(fence);
        ASSERT_TRUE(IsGroupFenceComplete(fence));
        ASSERT_EQ(probe.combines.load(), 1) << "run " << run;
        ASSERT_EQ(probe.instancesSeenByCombine, 10) << "run " << run;
        ASSERT_TRUE(probe.combineFollowedAnInstance) << "run " << run;
    }
}

TEST(JobQueue, WithoutWorkersEveryWaitRunsJobsOnTheWaitingThread)
{
    TestQueue queue(0);
    RunLog log;
    LoggedJob a{&log, 1}, b{&log, 2}, c{&log, 3};
    const JobGroupFence single = queue->ScheduleSingleJob(&RunLoggedJob, &a, {}, 0);
    const JobGroupFence immediate = queue->ScheduleSingleJob(&RunLoggedJob, &b, {}, kJobFlagImmediate);
    const JobBatchEntry batch[] = {{&RunLoggedJob, &c}, {&RunLoggedJob, &c}};
    const JobGroupFence batched = queue->ScheduleJobBatch(batch, 2, {}, 0);
    CombineProbe probe;
    const JobGroupFence parallel =
        queue->ScheduleParallelJob(&ProbeInstance, &probe, 5, &ProbeCombine, {}, 0);
    EXPECT_TRUE(log.order.empty()) << "nothing runs before a wait";

    for (const JobGroupFence& fence : {single, immediate, batched, parallel})
    {
        queue.Wait(fence);
        EXPECT_TRUE(IsGroupFenceComplete(fence));
    }
    EXPECT_EQ(log.order.size(), 4u);
    for (uint32_t thread : log.threads)
        EXPECT_EQ(thread, GetCurrentThreadID());
    EXPECT_EQ(probe.instances.load(), 5);
    EXPECT_EQ(probe.combines.load(), 1);
    EXPECT_EQ(queue->GetPendingJobCount(), 0);
}

TEST(JobQueue, WithoutWorkersAWaitPromotesOneQueuedGroup)
{
    TestQueue queue(0);
    std::atomic<int> runs{0};
    const JobGroupFence first = queue->ScheduleSingleJob(&CountQueuedJob, &runs, {}, 0);
    const JobGroupFence second = queue->ScheduleSingleJob(&CountQueuedJob, &runs, {}, 0);
    EXPECT_EQ(VersionOf(first), first.tag - 2) << "queued, not activated";

    queue.Wait(second);
    EXPECT_EQ(runs.load(), 1);
    // The wait took the oldest queued group off the queue and released its job.
    EXPECT_EQ(VersionOf(first), first.tag - 1);
    EXPECT_TRUE(queue->ExecuteOneJob());
    EXPECT_TRUE(IsGroupFenceComplete(first));
    EXPECT_EQ(runs.load(), 2);
    // The second group's carrier is still queued; taking it only recycles the group.
    EXPECT_TRUE(queue->ExecuteOneJob());
    EXPECT_FALSE(queue->ExecuteOneJob());
    EXPECT_EQ(runs.load(), 2);
}

TEST(JobQueue, AFenceKeptAfterItsGroupWasRecycledReportsComplete)
{
    TestQueue queue(0);
    std::atomic<int> runs{0};
    const JobGroupFence old = queue->ScheduleSingleJob(&CountQueuedJob, &runs, {}, kJobFlagImmediate);
    queue.Wait(old);
    ASSERT_TRUE(IsGroupFenceComplete(old));

    // Immediate groups leave no carrier in a queue, so the group went straight back to the pool
    // and is the next one handed out.
    const JobGroupFence reused = queue->ScheduleSingleJob(&CountQueuedJob, &runs, {}, kJobFlagImmediate);
    ASSERT_EQ(reused.group, old.group);
    EXPECT_FALSE(IsGroupFenceComplete(reused));
    EXPECT_TRUE(IsGroupFenceComplete(old));
    queue.Wait(old); // returns at once, runs nothing
    EXPECT_EQ(runs.load(), 1);
    queue.Wait(reused);
    EXPECT_EQ(runs.load(), 2);
    EXPECT_TRUE(IsGroupFenceComplete(JobGroupFence{}));
}

TEST(JobQueue, AGroupAfterANotYetActivatedDependencyRunsAfterIt)
{
    // 0 workers: the dependency is still queued when its dependent is scheduled. 3 workers:
    // the same race against running workers, many times over.
    for (int workers : {0, 3})
    {
        TestQueue queue(workers);
        for (int run = 0; run < (workers ? 2000 : 1); ++run)
        {
            RunLog log;
            LoggedJob first{&log, 1}, second{&log, 2}, third{&log, 3};
            const JobGroupFence a = queue->ScheduleSingleJob(&RunLoggedJob, &first, {}, 0);
            const JobGroupFence b = queue->ScheduleSingleJob(&RunLoggedJob, &second, a, kJobFlagImmediate);
            const JobGroupFence c = queue->ScheduleSingleJob(&RunLoggedJob, &third, b, 0);
            queue.Wait(c);
            ASSERT_TRUE(IsGroupFenceComplete(a) && IsGroupFenceComplete(b));
            ASSERT_EQ(log.order, (std::vector<int>{1, 2, 3})) << workers << " workers, run " << run;
        }
    }
}

namespace
{
struct ChainStep
{
    std::atomic<int>* next;
    int index;
    bool inOrder;
};

void RunChainStep(void* data)
{
    auto* step = static_cast<ChainStep*>(data);
    step->inOrder = step->next->fetch_add(1) == step->index;
}
} // namespace

TEST(JobQueue, LongDependencyChainRunsInOrderAcrossWorkers)
{
    TestQueue queue(3);
    constexpr int kSteps = 1000;
    std::atomic<int> next{0};
    std::vector<ChainStep> steps(kSteps);
    JobGroupFence previous;
    for (int i = 0; i < kSteps; ++i)
    {
        steps[i] = {&next, i, false};
        previous = queue->ScheduleSingleJob(&RunChainStep, &steps[i], previous,
                                            i % 2 ? uint32_t(kJobFlagImmediate) : 0u);
    }
    queue.Wait(previous);
    EXPECT_EQ(next.load(), kSteps);
    for (int i = 0; i < kSteps; ++i)
        ASSERT_TRUE(steps[i].inOrder) << "step " << i;
}

namespace
{
struct GatedJob
{
    RunLog* log;
    std::atomic<bool>* open;
    std::atomic<bool>* started;
};

void RunGatedJob(void* data)
{
    auto* job = static_cast<GatedJob*>(data);
    job->started->store(true);
    while (!job->open->load())
        std::this_thread::yield();
    job->log->Add(0);
}
} // namespace

// A worker completing a group runs a dependent it releases itself, while another dependent of
// the same group still goes to the ready jobs for whoever takes it; every job runs once.
TEST(JobQueue, AWorkerRunsADependentItReleasesItself)
{
    TestQueue queue(3);
    for (int round = 0; round < 20; ++round)
    {
        RunLog log;
        std::atomic<bool> open{false};
        std::atomic<bool> started{false};
        GatedJob gate{&log, &open, &started};
        const JobGroupFence first = queue->ScheduleSingleJob(&RunGatedJob, &gate, {}, 0);
        // The gate is running on a worker before its dependents are hung on it.
        while (!started.load())
            std::this_thread::yield();
        LoggedJob one{&log, 1};
        LoggedJob two{&log, 2};
        const JobGroupFence a = queue->ScheduleSingleJob(&RunLoggedJob, &one, first, kJobFlagImmediate);
        const JobGroupFence b = queue->ScheduleSingleJob(&RunLoggedJob, &two, first, kJobFlagImmediate);
        open.store(true);
        queue.Wait(a);
        queue.Wait(b);
        queue.Wait(first);
        ASSERT_EQ(log.order.size(), 3u);
        EXPECT_EQ(log.order[0], 0);
        // Released in the order they were hung: the worker keeps the first.
        const auto kept = std::find(log.order.begin(), log.order.end(), 1) - log.order.begin();
        EXPECT_EQ(log.threads[static_cast<size_t>(kept)], log.threads[0]) << "round " << round;
        EXPECT_NE(std::find(log.order.begin(), log.order.end(), 2), log.order.end());
    }
}

namespace
{
struct NestedWork
{
    JobQueue* queue;
    std::atomic<int> children{0};
    bool childrenDoneBeforeReturn = false;
};

void CountChild(void* data, unsigned)
{
    static_cast<NestedWork*>(data)->children.fetch_add(1);
}

void SpawnAndWait(void* data)
{
    auto* work = static_cast<NestedWork*>(data);
    const JobGroupFence fence = work->queue->ScheduleParallelJob(&CountChild, work, 16, nullptr, {}, 0);
    work->queue->WaitForGroup(fence.group, fence.tag, false);
    work->childrenDoneBeforeReturn = work->children.load() == 16;
}
} // namespace

TEST(JobQueue, AJobThatWaitsForItsOwnChildrenHelpsRunThem)
{
    // One worker: the waiting job holds it, so the children only run because the waiter helps.
    TestQueue queue(1);
    NestedWork work;
    work.queue = &*queue;
    const JobGroupFence fence = queue->ScheduleSingleJob(&SpawnAndWait, &work, {}, 0);
    queue.Wait(fence);
    EXPECT_TRUE(work.childrenDoneBeforeReturn);
}

namespace
{
struct MainThreadProbe
{
    std::atomic<int> runs{0};
    uint32_t thread = 0;
    std::atomic<int>* dependencyRuns = nullptr;
    int dependencyRunsSeen = -1;
};

void RunMainThreadProbe(void* data)
{
    auto* probe = static_cast<MainThreadProbe*>(data);
    probe->thread = GetCurrentThreadID();
    if (probe->dependencyRuns)
        probe->dependencyRunsSeen = probe->dependencyRuns->load();
    probe->runs.fetch_add(1);
}
} // namespace

TEST(JobQueue, MainThreadJobsRunOnlyOnTheMainThread)
{
    TestQueue queue(1);
    MainThreadProbe probe;
    const JobGroupFence fence = queue->ScheduleMainThreadJob(&RunMainThreadProbe, &probe, nullptr, 0);
    // A worker-run job completing proves the worker looked past the main-thread group.
    std::atomic<int> other{0};
    for (int i = 0; i < 50; ++i)
        queue.Wait(queue->ScheduleSingleJob(&CountQueuedJob, &other, {}, 0));
    EXPECT_EQ(probe.runs.load(), 0);
    EXPECT_FALSE(IsGroupFenceComplete(fence));
    EXPECT_EQ(VersionOf(fence), fence.tag - 2) << "a main-thread group stays scheduled until it runs";

    EXPECT_TRUE(queue->RunOneMainThreadJob());
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_EQ(probe.thread, GetCurrentThreadID());
    EXPECT_TRUE(IsGroupFenceComplete(fence));
    EXPECT_FALSE(queue->RunOneMainThreadJob());
}

TEST(JobQueue, WaitingOnTheMainThreadRunsTheMainThreadJobAfterItsDependency)
{
    TestQueue queue(0);
    std::atomic<int> dependencyRuns{0};
    const JobGroupFence dependency = queue->ScheduleSingleJob(&CountQueuedJob, &dependencyRuns, {}, 0);
    MainThreadProbe probe;
    probe.dependencyRuns = &dependencyRuns;
    const JobGroupFence fence =
        queue->ScheduleMainThreadJob(&RunMainThreadProbe, &probe, dependency.group, dependency.tag);
    queue.Wait(fence);
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_EQ(probe.dependencyRunsSeen, 1) << "the dependency completes first";
    EXPECT_TRUE(IsGroupFenceComplete(dependency));
}

TEST(JobQueue, ShutdownJoinsWorkersAndRunsQueuedMainThreadGroups)
{
    MainThreadProbe probe;
    std::atomic<int> drained{0};
    {
        JobQueue queue(3, 65536, 0, 0, "Test Jobs", "Test Worker");
        for (int i = 0; i < 3; ++i)
            queue.ScheduleMainThreadJob(&RunMainThreadProbe, &probe, nullptr, 0);
        for (int i = 0; i < 100; ++i)
            queue.ScheduleSingleJob(&CountQueuedJob, &drained, {}, 0);
        // Stop when idle: workers leave only once nothing is queued or ready.
        queue.Shutdown(2);
        EXPECT_EQ(drained.load(), 100);
        EXPECT_EQ(probe.runs.load(), 3);
        queue.Shutdown(1); // only the first call acts
    }
    EXPECT_EQ(probe.runs.load(), 3);
}

namespace
{
struct StressShared
{
    JobQueue* queue;
    std::atomic<int> leaves{0};
};

void StressLeaf(void* data, unsigned)
{
    static_cast<StressShared*>(data)->leaves.fetch_add(1);
}

void* StressSubmitter(void* data)
{
    auto* shared = static_cast<StressShared*>(data);
    for (int i = 0; i < 300; ++i)
    {
        const JobGroupFence a = shared->queue->ScheduleParallelJob(&StressLeaf, shared, 4, nullptr, {}, 0);
        const JobGroupFence b = shared->queue->ScheduleParallelJob(&StressLeaf, shared, 3, nullptr, a,
                                                                   i % 2 ? uint32_t(kJobFlagImmediate) : 0u);
        shared->queue->WaitForGroup(b.group, b.tag, false);
        if (!IsGroupFenceComplete(a))
            return nullptr; // the leaf count below then falls short
    }
    return nullptr;
}
} // namespace

TEST(JobQueue, SubmittersOnSeveralThreadsLoseNoJob)
{
    TestQueue queue(3);
    StressShared shared;
    shared.queue = &*queue;
    Thread submitters[3];
    for (Thread& t : submitters)
        t.Start(&StressSubmitter, &shared);
    StressSubmitter(&shared);
    for (Thread& t : submitters)
        t.Join();
    EXPECT_EQ(shared.leaves.load(), 4 * 300 * 7);
}

TEST(JobQueue, CountZeroSchedulesNothing)
{
    TestQueue queue(0);
    std::atomic<int> runs{0};
    const JobBatchEntry entry{&CountQueuedJob, &runs};
    EXPECT_TRUE(queue->ScheduleParallelJob(&StressLeaf, nullptr, 0, nullptr, {}, 0).IsEmpty());
    EXPECT_TRUE(queue->ScheduleJobBatch(&entry, 0, {}, 0).IsEmpty());
    EXPECT_TRUE(queue->ScheduleJobBatch(nullptr, 3, {}, 0).IsEmpty());
    EXPECT_FALSE(queue->ExecuteOneJob());
    EXPECT_EQ(queue->GetPendingJobCount(), 0);
}

namespace
{
std::mutex s_PriorityMutex;
std::vector<std::pair<uint32_t, int>> s_PriorityCalls;

void RecordPriority(uint32_t threadID, int level)
{
    std::lock_guard<std::mutex> lock(s_PriorityMutex);
    s_PriorityCalls.push_back({threadID, level});
}
} // namespace

TEST(JobQueue, SetThreadPriorityAppliesToEveryWorker)
{
    s_PriorityCalls.clear();
    const ThreadPrioritySetter previous = SetThreadPrioritySetterForTests(&RecordPriority);
    {
        TestQueue queue(3);
        queue->SetThreadPriority(kHighPriority);
        queue->SetThreadPriority(kHighPriority); // unchanged: nothing more is asked of the OS
    }
    SetThreadPrioritySetterForTests(previous);
    // A worker still starting may apply the new level itself as well: count threads, not calls.
    std::vector<uint32_t> threads;
    for (const auto& call : s_PriorityCalls)
    {
        EXPECT_EQ(call.second, kThreadPriorityHighest);
        if (std::find(threads.begin(), threads.end(), call.first) == threads.end())
            threads.push_back(call.first);
    }
    EXPECT_EQ(threads.size(), 3u);
}

namespace
{
// Bounded by the clock, not by a count of polls: a short sleep is a bare yield, and on a busy
// machine thousands of yields pass before a woken worker gets a core.
bool BeforeDeadline(std::chrono::steady_clock::time_point deadline)
{
    return std::chrono::steady_clock::now() < deadline;
}

std::chrono::steady_clock::time_point SecondsFromNow(int seconds)
{
    return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

// Polls without waiting, so only the workers can run what was submitted.
bool CompletesWithoutAWaiter(const JobGroupFence& fence)
{
    const auto deadline = SecondsFromNow(20);
    while (!IsGroupFenceComplete(fence) && BeforeDeadline(deadline))
        Thread::Sleep(0.0005);
    return IsGroupFenceComplete(fence);
}
} // namespace

// Workers are woken one at a time and wake each other; submissions that nobody waits for must
// still find a worker whether the workers sleep, spin, or are busy with the previous round.
TEST(JobQueue, WorkNobodyWaitsForIsRunByTheWorkers)
{
    TestQueue queue(3);
    std::atomic<int> singles{0};
    StressShared shared;
    for (int round = 0; round < 60; ++round)
    {
        if (round % 3 == 0)
            Thread::Sleep(0.02); // long enough for every worker to stop spinning and sleep
        const JobGroupFence single = queue->ScheduleSingleJob(&CountQueuedJob, &singles, {}, round % 2);
        const JobGroupFence parallel =
            queue->ScheduleParallelJob(&StressLeaf, &shared, 8, nullptr, {}, round % 2);
        ASSERT_TRUE(CompletesWithoutAWaiter(single)) << "round " << round;
        ASSERT_TRUE(CompletesWithoutAWaiter(parallel)) << "round " << round;
    }
    EXPECT_EQ(singles.load(), 60);
    EXPECT_EQ(shared.leaves.load(), 60 * 8);
}

namespace
{
// Each job waits (bounded) until every job of its group has started, then notes its thread.
struct WakeAllJobs
{
    int count = 0;
    std::atomic<int> started{0};
    std::atomic<int> met{0};
    RunLog log;
};

void WaitForEveryJobOfTheGroup(void* data, unsigned index)
{
    auto& jobs = *static_cast<WakeAllJobs*>(data);
    jobs.started.fetch_add(1);
    const auto deadline = SecondsFromNow(20);
    while (jobs.started.load() < jobs.count && BeforeDeadline(deadline))
        Thread::Sleep(0.0001);
    if (jobs.started.load() >= jobs.count)
        jobs.met.fetch_add(1);
    jobs.log.Add(int(index));
}

void WaitForEveryJobOfTheBatch(void* data)
{
    WaitForEveryJobOfTheGroup(data, 0);
}
} // namespace

// Nobody waits for the group, so only workers run it: the submitter's wake-ups must reach every
// sleeping worker, and the queue must go on waking workers for later submissions as before.
TEST(JobQueue, AGroupThatWakesTheWorkersHasThemAllRunningItsJobsAtOnce)
{
    TestQueue queue(3);
    for (int round = 0; round < 4; ++round)
    {
        Thread::Sleep(0.02); // long enough for every worker to stop spinning and sleep
        WakeAllJobs jobs;
        jobs.count = 3;
        const JobGroupFence fence = queue->ScheduleParallelJob(&WaitForEveryJobOfTheGroup, &jobs, 3, nullptr, {},
                                                               kJobFlagImmediate | kJobFlagWakeWorkers);
        ASSERT_TRUE(CompletesWithoutAWaiter(fence)) << "round " << round;
        EXPECT_EQ(jobs.met.load(), 3) << "round " << round;
        std::vector<uint32_t> threads = jobs.log.threads;
        std::sort(threads.begin(), threads.end());
        EXPECT_EQ(std::unique(threads.begin(), threads.end()) - threads.begin(), 3) << "round " << round;
    }
    // A batch of long jobs takes the same flag, queued or immediate.
    for (uint32_t flags : {uint32_t(kJobFlagWakeWorkers), uint32_t(kJobFlagImmediate | kJobFlagWakeWorkers)})
    {
        Thread::Sleep(0.02);
        WakeAllJobs jobs;
        jobs.count = 3;
        const JobBatchEntry entries[3] = {{&WaitForEveryJobOfTheBatch, &jobs},
                                          {&WaitForEveryJobOfTheBatch, &jobs},
                                          {&WaitForEveryJobOfTheBatch, &jobs}};
        const JobGroupFence fence = queue->ScheduleJobBatch(entries, 3, {}, flags);
        ASSERT_TRUE(CompletesWithoutAWaiter(fence)) << flags;
        EXPECT_EQ(jobs.met.load(), 3) << flags;
    }
    std::atomic<int> singles{0};
    const JobGroupFence single = queue->ScheduleSingleJob(&CountQueuedJob, &singles, {}, kJobFlagImmediate);
    EXPECT_TRUE(CompletesWithoutAWaiter(single));
    EXPECT_EQ(singles.load(), 1);
}

namespace
{
// Every job of the stress notes each run, and checks that what it was scheduled after has run.
struct StressSlot
{
    std::atomic<int> runs{0};
    const StressSlot* after = nullptr; // the slots of its dependency group
    int afterCount = 0;
};

struct StressCheck
{
    std::atomic<int> outOfOrder{0};
};

struct StressJobData
{
    StressSlot* slots;
    StressCheck* check;
};

void NoteRun(StressSlot& slot, StressCheck& check)
{
    for (int i = 0; i < slot.afterCount; ++i)
        if (slot.after[i].runs.load() == 0)
            check.outOfOrder.fetch_add(1);
    slot.runs.fetch_add(1);
}

void RunStressSingle(void* data)
{
    auto* job = static_cast<StressJobData*>(data);
    NoteRun(job->slots[0], *job->check);
}

void RunStressInstance(void* data, unsigned index)
{
    auto* job = static_cast<StressJobData*>(data);
    NoteRun(job->slots[index], *job->check);
}

constexpr int kStressInstances = 5;
constexpr int kStressChildren = 3;

// One round's work: a queued single, a parallel group after it, a batch after that, a single
// nobody waits for, and a job that schedules children from inside the queue and waits for them.
struct StressRound
{
    StressSlot single;
    StressSlot instances[kStressInstances];
    StressSlot batch[2];
    StressSlot unwaited;
    StressSlot parent;
    StressSlot children[kStressChildren];
    StressJobData singleData, instanceData, batchData[2], unwaitedData, childData;
    JobQueue* queue = nullptr;
    JobGroupFence unwaitedFence;
};

void RunStressParent(void* data)
{
    auto* round = static_cast<StressRound*>(data);
    const JobGroupFence children =
        round->queue->ScheduleParallelJob(&RunStressInstance, &round->childData, kStressChildren, nullptr, {}, 0);
    round->queue->WaitForGroup(children.group, children.tag, false);
    for (const StressSlot& child : round->children)
        if (child.runs.load() == 0)
            round->childData.check->outOfOrder.fetch_add(1);
    round->parent.runs.fetch_add(1);
}

struct StressProducer
{
    JobQueue* queue = nullptr;
    StressCheck* check = nullptr;
    int seed = 0;
    std::vector<std::unique_ptr<StressRound>> rounds;
};

void* RunStressProducer(void* data)
{
    auto* producer = static_cast<StressProducer*>(data);
    JobQueue& queue = *producer->queue;
    uint32_t random = 2654435761u * uint32_t(producer->seed + 1);
    for (auto& owned : producer->rounds)
    {
        random = random * 1664525u + 1013904223u;
        const uint32_t bits = random >> 8;
        StressRound& r = *owned;
        r.queue = &queue;
        r.singleData = {&r.single, producer->check};
        r.instanceData = {r.instances, producer->check};
        r.batchData[0] = {&r.batch[0], producer->check};
        r.batchData[1] = {&r.batch[1], producer->check};
        r.unwaitedData = {&r.unwaited, producer->check};
        r.childData = {r.children, producer->check};
        for (StressSlot& slot : r.instances)
        {
            slot.after = &r.single;
            slot.afterCount = 1;
        }
        for (StressSlot& slot : r.batch)
        {
            slot.after = r.instances;
            slot.afterCount = kStressInstances;
        }

        const JobGroupFence single = queue.ScheduleSingleJob(&RunStressSingle, &r.singleData, {}, 0);
        const JobGroupFence parallel = queue.ScheduleParallelJob(&RunStressInstance, &r.instanceData,
                                                                 kStressInstances, nullptr, single, bits & 1);
        const JobBatchEntry entries[2] = {{&RunStressSingle, &r.batchData[0]}, {&RunStressSingle, &r.batchData[1]}};
        const JobGroupFence batch = queue.ScheduleJobBatch(entries, 2, parallel, (bits >> 1) & 1);
        r.unwaitedFence = queue.ScheduleSingleJob(&RunStressSingle, &r.unwaitedData, {}, (bits >> 2) & 1);
        const JobGroupFence parent = queue.ScheduleSingleJob(&RunStressParent, &r, {}, 0);
        switch ((bits >> 3) % 4)
        {
        case 0: // the last of the chain only
            queue.WaitForGroup(batch.group, batch.tag, false);
            break;
        case 1: // the chain front to back
            for (const JobGroupFence& fence : {single, parallel, batch})
                queue.WaitForGroup(fence.group, fence.tag, false);
            break;
        case 2: // back to front
            for (const JobGroupFence& fence : {batch, parallel, single})
                queue.WaitForGroup(fence.group, fence.tag, false);
            break;
        default: // helping by hand, as the engine's frame loop does
            while (!IsGroupFenceComplete(batch))
                if (!queue.ExecuteOneJob())
                    std::this_thread::yield();
            break;
        }
        if (!IsGroupFenceComplete(single) || !IsGroupFenceComplete(parallel))
            producer->check->outOfOrder.fetch_add(1);
        queue.WaitForGroup(parent.group, parent.tag, false);
    }
    return nullptr;
}
} // namespace

// Many threads schedule into their own lanes and the workers take from all of them, while jobs
// schedule and wait from inside the queue: every job runs exactly once (a lost job leaves a
// count of 0 or a wait that never ends, a doubly taken one a count of 2), after its dependency.
TEST(JobQueue, ManySubmittersWaitersAndDependentsRunEveryJobExactlyOnce)
{
    for (int workers : {3, 1})
    {
        TestQueue queue(workers);
        StressCheck check;
        constexpr int kProducers = 5;
        constexpr int kRounds = 300;
        StressProducer producers[kProducers];
        for (int p = 0; p < kProducers; ++p)
        {
            producers[p].queue = &*queue;
            producers[p].check = &check;
            producers[p].seed = p + workers * 100;
            for (int i = 0; i < kRounds; ++i)
                producers[p].rounds.push_back(std::make_unique<StressRound>());
        }
        Thread threads[kProducers - 1];
        for (int p = 1; p < kProducers; ++p)
            threads[p - 1].Start(&RunStressProducer, &producers[p]);
        RunStressProducer(&producers[0]);
        for (Thread& t : threads)
            t.Join();
        // The singles nobody waited for are the workers' to run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (const StressProducer& producer : producers)
            for (const auto& round : producer.rounds)
                while (!IsGroupFenceComplete(round->unwaitedFence) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();

        int lost = 0, doubled = 0;
        auto count = [&](const StressSlot& slot)
        {
            const int runs = slot.runs.load();
            lost += runs == 0;
            doubled += runs > 1;
        };
        for (const StressProducer& producer : producers)
        {
            for (const auto& round : producer.rounds)
            {
                count(round->single);
                for (const StressSlot& slot : round->instances)
                    count(slot);
                for (const StressSlot& slot : round->batch)
                    count(slot);
                count(round->unwaited);
                count(round->parent);
                for (const StressSlot& slot : round->children)
                    count(slot);
            }
        }
        EXPECT_EQ(lost, 0) << workers << " workers";
        EXPECT_EQ(doubled, 0) << workers << " workers";
        EXPECT_EQ(check.outOfOrder.load(), 0) << workers << " workers";
        EXPECT_EQ(queue->GetPendingJobCount(), 0) << workers << " workers";
    }
}

namespace
{
struct CountedSubmissions
{
    JobQueue* queue;
    std::unique_ptr<std::atomic<int>[]> runs;
    int count;
};

void* SubmitTwentyAndWait(void* data)
{
    auto* work = static_cast<CountedSubmissions*>(data);
    JobGroupFence fences[20];
    for (int i = 0; i < 20; ++i)
        fences[i] = work->queue->ScheduleSingleJob(&CountQueuedJob, &work->runs[i], {}, 0);
    for (int i = 19; i >= 0; --i)
        work->queue->WaitForGroup(fences[i].group, fences[i].tag, false);
    return nullptr;
}
} // namespace

// A thread's lane holds a bounded number of groups and there are only so many lanes: a
// submitter past either limit goes through the shared queue, and nothing is lost either way.
TEST(JobQueue, GroupsPastAFullLaneOrBeyondTheLastLaneRunOnce)
{
    {
        // No workers: 3,000 queued groups stay queued (a lane holds fewer) until the waits run them.
        TestQueue queue(0);
        constexpr int kGroups = 3000;
        auto runs = std::make_unique<std::atomic<int>[]>(kGroups);
        std::vector<JobGroupFence> fences(kGroups);
        for (int i = 0; i < kGroups; ++i)
            fences[i] = queue->ScheduleSingleJob(&CountQueuedJob, &runs[i], {}, 0);
        for (int i = kGroups - 1; i >= 0; --i)
            queue.Wait(fences[i]);
        while (queue->ExecuteOneJob())
        {
        }
        int wrong = 0;
        for (int i = 0; i < kGroups; ++i)
            wrong += runs[i].load() != 1;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(queue->GetPendingJobCount(), 0);
    }
    {
        // More submitting threads than lanes, two at a time.
        TestQueue queue(2);
        constexpr int kThreads = 80;
        std::vector<CountedSubmissions> work(kThreads);
        for (CountedSubmissions& w : work)
        {
            w.queue = &*queue;
            w.runs = std::make_unique<std::atomic<int>[]>(20);
            w.count = 20;
        }
        for (int t = 0; t < kThreads; t += 2)
        {
            Thread a, b;
            a.Start(&SubmitTwentyAndWait, &work[t]);
            b.Start(&SubmitTwentyAndWait, &work[t + 1]);
            a.Join();
            b.Join();
        }
        int wrong = 0;
        for (const CountedSubmissions& w : work)
            for (int i = 0; i < w.count; ++i)
                wrong += w.runs[i].load() != 1;
        EXPECT_EQ(wrong, 0);
    }
}
