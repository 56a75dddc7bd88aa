#pragma once
// The job queue: runs short functions on worker threads, scheduled in groups. A group holds one
// job, a batch of jobs, or N instances of one function with an optional combine that runs once
// after all of them, on the thread that finished the last one. A group may depend on one earlier
// group and is released only when that one has completed. Scheduling returns a JobGroupFence;
// waiting on it never idles a thread that could help: the waiter runs queued jobs meanwhile, and
// only the main thread ever blocks (on its own semaphore) when nothing is left to run.
//
// Everything is lock-free apart from the OS semaphores idle threads sleep on. Group nodes and
// job items come from process-wide pools shared by every queue, each thread keeping a small
// stock of its own in front of them, so nothing allocates after warm-up. A group's {list, version} state word changes with one 16-byte compare-and-swap; its
// version only grows, so a fence kept after its group was recycled still reports complete.
//
// Any thread may schedule and wait. Construction and Shutdown belong to the queue's owner.
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/ShardedCounter.h"
#include "Runtime/Core/Threads/TaggedWord.h"
#include "Runtime/Core/Threads/ThreadPriority.h"

#include <atomic>
#include <cstdint>

class Thread;
class LockFreeQueue;
struct LockFreeQueueNode;
struct JobGroupNode;

using JobFunc = void (*)(void* data);
using JobForEachFunc = void (*)(void* data, unsigned index);

// Scheduling flags of the submitting calls.
enum : uint32_t
{
    kJobFlagImmediate = 1,           // activate at once instead of queueing the group
    kJobFlagNoDefaultDependency = 2, // no dependency instead of the queue's root group (same effect)
    // A parallel group or a batch whose jobs each run long (hundreds of microseconds or more): the
    // submitter wakes a sleeping worker for every job but its own at once, instead of the
    // workers waking each other one after the other, which delays the last of them by the sum of
    // their wake-ups.
    kJobFlagWakeWorkers = 4,
};

// A group's kind: how it was scheduled.
enum JobScheduleMode : int32_t
{
    kJobScheduleQueued = 0,
    kJobScheduleImmediate = 1,
    kJobScheduleMainThread = 4,
};

// {group, tag}: one use of a group. Empty (no group) counts as complete.
struct JobGroupFence
{
    JobGroupNode* group = nullptr;
    uint64_t tag = 0;

    bool IsEmpty() const { return group == nullptr; }
};

// A pooled job item. Bit 31 of index: call function(data, index bits 0-30); clear: function(data).
struct JobInfo : LockFreeStackNode
{
    union
    {
        JobFunc function;
        JobForEachFunc forEachFunction;
    };
    void* data;
    uint32_t index;
    JobGroupNode* group;
};

// A pooled group. Relative to a fence tag T: version T-2 scheduled (list = own job chain),
// T-1 activated (list = dependents and waiters), >= T complete. A line of its own: the words
// a group's submitter, its workers and its waiters change are not shared with another group's.
// The words every use changes share the first line; the second holds the dependency, the
// combine data (written only when they change) and the group's first job item.
struct alignas(64) JobGroupNode : LockFreeStackNode
{
    // The submitter's lane a queued group waits in (-1: the shared queue). Read by its waiters,
    // who may look at a group already reused, so it is an atomic word.
    std::atomic<int32_t> lane{-1};
    TaggedWord<JobInfo> state;
    // Jobs not yet finished (+1 for a completion); bit 31 while a queue holds the carrier.
    std::atomic<uint32_t> remaining;
    std::atomic<int32_t> kind;
    JobInfo* lastJob;
    LockFreeQueueNode* carrier;
    JobFunc completion;
    alignas(64) void* completionData;
    JobGroupNode* dependency;
    uint64_t dependencyTag;
    // The group's first job item lives in the node itself: a single job then costs its
    // submitter and the thread running it one node's lines, not a second node's too. It goes
    // back to the pools with the group, never on its own.
    JobInfo firstJob;
};
static_assert(sizeof(JobGroupNode) == 128, "a group node is two cache lines");

struct JobBatchEntry
{
    JobFunc function;
    void* data;
};

// True when the fence is empty or its group has moved past the fence's use.
bool IsGroupFenceComplete(const JobGroupFence& fence);

class JobQueue
{
public:
    static constexpr uint32_t kQueuedBit = 0x80000000u;

    // Names are kept by pointer: pass text that outlives the queue (literals).
    JobQueue(int workerCount, uint32_t tempAllocatorSize, int affinityBase, uint32_t flags, const char* name,
             const char* threadName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // quitState 1 stops at once (ready jobs are dropped), 2 once the workers find nothing to do.
    // Joins the workers, then runs every main-thread group still queued. Only the first call acts.
    void Shutdown(int quitState);

    // Dependency: an empty fence means the default (the root group, or none with
    // kJobFlagNoDefaultDependency). A count of 0 schedules nothing and yields an empty fence.
    JobGroupFence ScheduleSingleJob(JobFunc function, void* data, const JobGroupFence& dependency,
                                    uint32_t flags);
    JobGroupFence ScheduleParallelJob(JobForEachFunc function, void* data, int count, JobFunc combine,
                                      const JobGroupFence& dependency, uint32_t flags);
    JobGroupFence ScheduleJobBatch(const JobBatchEntry* entries, int count, const JobGroupFence& dependency,
                                   uint32_t flags);
    // One job that only the main thread runs (RunOneMainThreadJob); it helps its dependency
    // complete before it runs.
    JobGroupFence ScheduleMainThreadJob(JobFunc function, void* data, JobGroupNode* dependency,
                                        uint64_t dependencyTag);

    void WaitForGroup(JobGroupNode* group, uint64_t tag, bool runMainThreadJobs);
    bool RunOneMainThreadJob();
    // Runs one ready job or takes one queued group; false when there was nothing.
    bool ExecuteOneJob();
    void SetThreadPriority(ThreadPriority priority);

    int GetWorkerCount() const { return m_WorkerCount; }
    const char* GetName() const { return m_Name; }
    const char* GetThreadName() const { return m_ThreadName; }
    // Only meaningful as a dependency ("none"); it never completes as a fence of its own.
    JobGroupFence GetRootFence() const { return {m_RootGroup, m_RootTag}; }
    // Jobs scheduled and not yet run (main-thread jobs included).
    int GetPendingJobCount() const { return PendingJobs(); }

private:
    friend class BatchedJobSubmitter;

    // count < 0: -count threads are blocked; the count never rises above the worker count.
    class CountingSemaphore
    {
    public:
        void SetMaximum(int32_t maximum) { m_Maximum = maximum; }
        void Signal(int32_t n);
        bool HasSleepers() const { return m_Count.load(std::memory_order_relaxed) < 0; }
        int32_t Sleepers() const
        {
            const int32_t count = m_Count.load(std::memory_order_relaxed);
            return count < 0 ? -count : 0;
        }
        void Wait();

    private:
        alignas(64) std::atomic<int32_t> m_Count{0};
        int32_t m_Maximum = 0;
        // Wake-ups handed to blocked threads and not yet taken: the futex word they sleep on, so
        // that waking n workers costs the signaller one system call, not n.
        std::atomic<uint32_t> m_Wakes{0};
    };

    JobGroupFence ResolveDependency(const JobGroupFence& dependency, uint32_t flags) const;
    bool IsRealDependency(const JobGroupNode* group) const
    {
        return group != nullptr && group != m_RootGroup;
    }
    JobGroupFence ScheduleGroup(JobGroupNode* group, int32_t mode);
    // Queued mode: into the submitter's lane, or the shared queue.
    void QueueGroup(JobGroupNode* group, uint32_t remaining, uint32_t jobs);
    // A queued group still in a queue or a lane, taken out when it is the front one there.
    bool TakeGroupIfFront(JobGroupNode* group);
    // False when the chain was hung on a dependency rather than released.
    bool AttachToDependency(JobGroupNode* group, JobInfo* first, JobInfo* last);
    // spinning: the caller's spinning state, ended before a job runs inline.
    int Activate(JobGroupNode* group, JobInfo* chain, uint64_t version, uint32_t decrement, bool runInline,
                 bool* spinning = nullptr);
    int ExecuteJob(JobInfo* job, uint64_t completeVersion, uint32_t decrement);
    int ExecuteJobOnce(JobInfo* job, uint64_t completeVersion, uint32_t decrement, JobInfo** keep);
    void HelpDependencyComplete(JobGroupNode* dependency, uint64_t tag);
    bool TakeQueuedGroup(bool runInline, uint32_t decrement, bool* spinning = nullptr,
                         bool* claimedElsewhere = nullptr);
    // A group taken out of a queue or a lane: the taker holds its queue hold.
    void RunTakenGroup(JobGroupNode* group, bool runInline, uint32_t decrement, bool* spinning,
                       bool* claimedElsewhere);
    void ReleaseQueueHold(JobGroupNode* group);
    bool PrepareWait(JobGroupNode* group, uint64_t tag, Semaphore& semaphore, bool releaseWhenNotWaiting);
    void PushReady(JobInfo* first, JobInfo* last) { m_ReadyJobs.PushAll(first, last); }
    JobInfo* PopReady() { return static_cast<JobInfo*>(m_ReadyJobs.Pop()); }
    void SignalWorkers(uint32_t jobs);
    // The same after a sequentially consistent change that published the work: the look at
    // the spinners needs no locked instruction of its own.
    void SignalWorkersAfterPublish(uint32_t jobs);
    // Up to count sleeping workers, at once (kJobFlagWakeWorkers).
    void WakeSleepingWorkers(int count);
    bool LooksIdle() const;
    void AddPendingJobs(int jobs)
    {
        m_ScheduledJobs.fetch_add(static_cast<uint32_t>(jobs), std::memory_order_acq_rel);
    }
    // Started first: read in this order, a count that moves meanwhile is only ever too high.
    // Threads with a lane count what they schedule on its line, the others here.
    int PendingJobs() const
    {
        const uint32_t started = m_StartedJobs.Sum();
        const uint32_t scheduled = m_ScheduledJobs.load(std::memory_order_acquire) + LaneScheduledJobs();
        return static_cast<int>(scheduled - started);
    }
    bool StartSpinning();
    void StopSpinning(bool& spinning);
    void WakeSpinner();
    void HandOffSpinning(bool& spinning);
    bool TakeHandedSpin();
    void WakeAnotherWhileWorkRemains();
    static void* WorkerLoop(void* queue);

    // A lane: the queued groups one thread scheduled, oldest first. Only that thread adds to it
    // (with plain stores, no locked instruction but the one ordering it against idle workers),
    // and any thread takes from its front with one compare-and-swap, so a submitter shares no
    // word with other submitters, and none with the takers but the lane's own. A full lane sends
    // the group to the shared queue.
    static constexpr int kMaxLanes = 64;
    static constexpr uint32_t kLaneSlots = 1024;
    struct GroupLane
    {
        alignas(64) std::atomic<uint64_t> front{0};
        alignas(64) std::atomic<uint64_t> back{0};
        uint64_t knownFront = 0; // the owner's last look at front
        int32_t index = 0;       // in the queue's lane array
        // Jobs the owner scheduled, counted on its own line (see PendingJobs).
        std::atomic<uint32_t> scheduledJobs{0};
        alignas(64) std::atomic<JobGroupNode*> slots[kLaneSlots];
    };
    // The calling thread's lane of this queue, made on its first use; null when every lane is
    // taken (the thread then uses the shared queue).
    GroupLane* CurrentLane();
    bool PushToLane(GroupLane& lane, JobGroupNode* group);
    // The front group; only when it is that one when only is given.
    static JobGroupNode* TakeFromLane(GroupLane& lane, const JobGroupNode* only = nullptr);
    static bool LaneLooksEmpty(const GroupLane& lane);
    bool LanesLookEmpty() const;
    // Lanes in use: those below the count whose pointer is published.
    int LaneCount() const { return m_LaneCount.load(std::memory_order_acquire); }
    uint32_t LaneScheduledJobs() const;

    // The hot words each on a cache line of their own.
    alignas(64) LockFreeStack m_ReadyJobs;
    LockFreeQueue* m_QueuedGroups = nullptr;
    LockFreeQueue* m_MainThreadGroups = nullptr;
    JobGroupNode* m_QueuedSpare = nullptr;
    JobGroupNode* m_MainThreadSpare = nullptr;
    JobGroupNode* m_RootGroup = nullptr;
    uint64_t m_RootTag = 0;
    int m_WorkerCount = 0;
    Thread* m_Workers = nullptr;
    CountingSemaphore m_IdleSemaphore;
    // Pending jobs are the scheduled ones not yet started, counted apart: submitters and the
    // threads running jobs then each change a line of their own.
    alignas(64) std::atomic<uint32_t> m_ScheduledJobs{0};
    // Every thread running jobs counts them: on one shared line the count would travel with every
    // job. Only idle workers add the lines up.
    ShardedCounter m_StartedJobs;
    alignas(64) std::atomic<int> m_AwakeWorkers{0};
    // Workers looking for work before they sleep: new work needs no wake-up while one is.
    alignas(64) std::atomic<int> m_SpinningWorkers{0};
    // Spinner roles handed to sleepers along with a wake-up, not yet taken up.
    std::atomic<int> m_HandedSpins{0};
    alignas(64) std::atomic<int> m_QuitState{0};
    // Lanes are made on first use and freed at Shutdown; a thread finds its own by the queue's
    // serial, unique to each queue ever made.
    uint64_t m_Serial = 0;
    // Lanes publish with plain stores, and a worker about to sleep pays for the fence instead
    // (ProcessMemoryBarrier); without that barrier a push takes a locked instruction.
    bool m_AsymmetricWake = false;
    std::atomic<int> m_LaneCount{0};
    std::atomic<GroupLane*> m_Lanes[kMaxLanes] = {};
    // Kept as given; no flag changes the queue yet.
    [[maybe_unused]] uint32_t m_Flags = 0;
    const char* m_Name = nullptr;
    const char* m_ThreadName = nullptr;
};

// Group allocation from the shared pools (label "Thread"). With jobCount > 0 the job items are
// linked into the group's chain and the state is {first job, current version}; their function,
// data and index are the caller's to fill.
JobGroupNode* AllocateJobGroup(int jobCount, JobGroupNode* dependency, uint64_t dependencyTag);
// Readies a group's carrier for a queue: linked to nothing, carrying the group.
void PrepareCarrier(JobGroupNode* group);
