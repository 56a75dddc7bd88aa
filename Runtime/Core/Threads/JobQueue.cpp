#include "Runtime/Core/Threads/JobQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/ProcessMemoryBarrier.h"
#include "Runtime/Core/Threads/Thread.h"

#include <new>

namespace
{
constexpr uint32_t kIndexBit = 0x80000000u;
constexpr uint32_t kCountMask = 0x7fffffffu;
// About 20-50 us of pause before an idle worker sleeps: long enough to catch the next
// submission of a frame's burst, short enough not to burn a shared processor. The count
// starts again whenever the worker finds anything in the queues, even a group already taken.
// The spinner looks at the queues' heads only once a round: each look takes their lines away
// from the submitter, which then pays a miss on its next enqueue or dequeue.
constexpr int kSpinRounds = 64;
constexpr int kPausesPerRound = 32;
// One: a second spinner fights the first and the submitter over the same heads.
constexpr int kMaxSpinningWorkers = 1;
// The main thread's pauses before it blocks on its semaphore while waiting for a group.
constexpr int kWaitSpins = kSpinRounds * kPausesPerRound;

// Shared by every queue; items are freed only when the last queue shuts down, so a thread
// holding a stale pointer into a pool or a queue always reads live memory.
// Each pool head on its own cache line: every submit and every completion touches them.
alignas(64) LockFreeStack s_GroupPool;
alignas(64) LockFreeStack s_JobPool;
alignas(64) std::atomic<int> s_LiveQueues{0};
// Advanced whenever the last queue frees the pools: a thread's stock of an older generation is
// freed when its thread next comes here.
std::atomic<uint64_t> s_PoolGeneration{1};

// Each thread keeps a small stock of free groups and job items in front of the shared pools:
// a thread that schedules and finishes its own groups (a submitter waiting for its job) touches
// no shared word, and nodes move between a thread and the pools a batch at a time, with one
// swap. Only the owning thread touches its stock; a node's link is still written atomically,
// since a stale popper of a shared pool may read the link of a node that moved here.
struct NodeStock
{
    LockFreeStackNode* head;
    int count; // a bound for handing back, not exact after a refill
};

struct ThreadStocks
{
    NodeStock groups;
    NodeStock jobs;
    uint64_t generation; // of the pools its nodes belong to; 0 before the first use
};

// A stock above the limit goes back to the shared pool as one batch.
constexpr int kStockLimit = 64;

constinit thread_local ThreadStocks t_Stocks{};

LockFreeStackNode* LoadNextNode(const LockFreeStackNode* node)
{
    return __atomic_load_n(&node->next, __ATOMIC_RELAXED);
}

void StoreNextNode(LockFreeStackNode* node, LockFreeStackNode* next)
{
    __atomic_store_n(&node->next, next, __ATOMIC_RELAXED);
}

// The shared pools hold batches: a batch's first node is the pool's entry, and carries the rest
// of the batch (linked as usual) in a field a free node does not use. The pool's swap orders
// that field's write before the taker's read.
void*& BatchRest(LockFreeStackNode* node, bool groups)
{
    return groups ? static_cast<JobGroupNode*>(node)->completionData : static_cast<JobInfo*>(node)->data;
}

void HandBatchToPool(LockFreeStack& pool, LockFreeStackNode* first, bool groups)
{
    BatchRest(first, groups) = LoadNextNode(first);
    pool.Push(first);
}

// The batch's nodes as one chain; null when the pool is empty.
LockFreeStackNode* TakeBatchFromPool(LockFreeStack& pool, bool groups)
{
    LockFreeStackNode* first = pool.Pop();
    if (first != nullptr)
        StoreNextNode(first, static_cast<LockFreeStackNode*>(BatchRest(first, groups)));
    return first;
}

// A fetch of a line about to be written, asking for it owned. Without the write-prefetch
// instruction enabled the compiler emits a plain read prefetch for __builtin_prefetch(p, 1): the
// line then arrives shared and the store waits for a second trip. Processors without the
// instruction run it as a no-op.
inline void PrefetchForWrite(const void* line)
{
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(line)));
#else
    __builtin_prefetch(line, 1);
#endif
}

LockFreeStackNode* TakeFromStock(NodeStock& stock, LockFreeStack& pool, bool groups)
{
    if (stock.head == nullptr)
    {
        stock.head = TakeBatchFromPool(pool, groups);
        if (stock.head == nullptr)
            return nullptr;
        stock.count = kStockLimit / 2;
    }
    LockFreeStackNode* node = stock.head;
    LockFreeStackNode* const next = LoadNextNode(node);
    stock.head = next;
    // Free nodes were last written by whichever thread freed them: their lines are fetched for
    // writing two takes ahead, so each miss overlaps the work of two takes instead of stalling
    // the next one. The next node's line was fetched at the take before: its link is read now.
    if (next != nullptr)
    {
        if (LockFreeStackNode* const after = LoadNextNode(next))
        {
            PrefetchForWrite(after);
            // A group's second line holds its first job item, filled when it is handed out
            // where it differs: read first, it stays shared with the threads that ran it.
            if (groups)
                __builtin_prefetch(reinterpret_cast<const char*>(after) + 64, 0);
        }
    }
    if (stock.count > 0)
        --stock.count;
    return node;
}

void GiveToStock(NodeStock& stock, LockFreeStack& pool, LockFreeStackNode* node, bool groups)
{
    StoreNextNode(node, stock.head);
    stock.head = node;
    if (++stock.count > kStockLimit)
    {
        HandBatchToPool(pool, stock.head, groups);
        stock = {};
    }
}

void FreeGroupNode(JobGroupNode* group)
{
    NIMBO_FREE(kMemThread, group->carrier);
    group->~JobGroupNode();
    NIMBO_FREE(kMemThread, group);
}

// Frees what a stock holds (its pools are gone, or are being freed).
void FreeStocks(ThreadStocks& stocks)
{
    for (LockFreeStackNode* node = stocks.groups.head; node != nullptr;)
    {
        LockFreeStackNode* next = LoadNextNode(node);
        FreeGroupNode(static_cast<JobGroupNode*>(node));
        node = next;
    }
    for (LockFreeStackNode* node = stocks.jobs.head; node != nullptr;)
    {
        LockFreeStackNode* next = LoadNextNode(node);
        NIMBO_FREE(kMemThread, node);
        node = next;
    }
    stocks.groups = {};
    stocks.jobs = {};
}

// At thread exit the stock goes back to its pools, or is freed when they are gone.
struct StockReaper
{
    bool armed = false;
    ~StockReaper()
    {
        ThreadStocks& stocks = t_Stocks;
        if (stocks.generation != s_PoolGeneration.load(std::memory_order_acquire))
        {
            FreeStocks(stocks);
            return;
        }
        if (stocks.groups.head != nullptr)
            HandBatchToPool(s_GroupPool, stocks.groups.head, true);
        if (stocks.jobs.head != nullptr)
            HandBatchToPool(s_JobPool, stocks.jobs.head, false);
        stocks.groups = {};
        stocks.jobs = {};
    }
};
thread_local StockReaper t_StockReaper;

[[gnu::noinline]] void RenewStocks(ThreadStocks& stocks, uint64_t generation)
{
    if (stocks.generation == 0)
        t_StockReaper.armed = true; // the first touch registers its destructor
    else
        FreeStocks(stocks);
    stocks.generation = generation;
}

ThreadStocks& CurrentStocks()
{
    ThreadStocks& stocks = t_Stocks;
    const uint64_t generation = s_PoolGeneration.load(std::memory_order_acquire);
    if (stocks.generation != generation) [[unlikely]]
        RenewStocks(stocks, generation);
    return stocks;
}

JobInfo* NextJob(const JobInfo* job)
{
    return static_cast<JobInfo*>(__atomic_load_n(&job->next, __ATOMIC_RELAXED));
}

void SetNextJob(JobInfo* job, JobInfo* next)
{
    __atomic_store_n(&job->next, static_cast<LockFreeStackNode*>(next), __ATOMIC_RELAXED);
}

// A single job's item is its group's own, in the node's second line, which the threads running
// it only read: a submitter scheduling the same job again (a frequent case) leaves the line
// shared instead of taking it back from the last of them.
void FillSingleJob(JobInfo* job, JobFunc function, void* data)
{
    if (job->function != function)
        job->function = function;
    if (job->data != data)
        job->data = data;
    if (job->index != 0)
        job->index = 0;
}

// A count that holds nothing but what the caller gives back has no other user left: the
// acquiring read saw every earlier give-back, and nobody changes it until the group is reused,
// so it needs no locked instruction. Otherwise one.
uint32_t TakeFromRemaining(JobGroupNode* group, uint32_t decrement)
{
    if (group->remaining.load(std::memory_order_acquire) == decrement)
    {
        group->remaining.store(0, std::memory_order_relaxed);
        return 0;
    }
    return group->remaining.fetch_sub(decrement, std::memory_order_acq_rel) - decrement;
}

uint64_t LoadVersion(const JobGroupNode* group)
{
    return LoadTaggedWord(group->state).counter;
}

// Polling loops read the version half alone: a locked read takes the line away from the thread
// about to change it. The version only grows, so a stale value is only early.
uint64_t PeekVersion(const JobGroupNode* group)
{
    return __atomic_load_n(&group->state.counter, __ATOMIC_ACQUIRE);
}

bool IsPastVersion(uint64_t version, uint64_t tag)
{
    return version != tag - 2 && version != tag - 1;
}

// The version of the group of a job that has not run yet: it stays at "activated" until that job
// is done, and the job was taken from the ready stack, which already acquired what activated
// the group. So one plain half of the word is exact, and no locked read is needed.
uint64_t ActiveVersion(const JobGroupNode* group)
{
    return GuessTaggedWord(group->state).counter;
}

JobInfo* AllocateJobItem()
{
    if (JobInfo* job = static_cast<JobInfo*>(TakeFromStock(CurrentStocks().jobs, s_JobPool, false)))
        return job;
    return new (NIMBO_MALLOC_ALIGNED(kMemThread, sizeof(JobInfo), 16)) JobInfo();
}

void ReleaseJobItem(JobInfo* job)
{
    GiveToStock(CurrentStocks().jobs, s_JobPool, job, false);
}

void ReleaseGroup(JobGroupNode* group)
{
    GiveToStock(CurrentStocks().groups, s_GroupPool, group, true);
}

// With no queue left nobody else uses the pools; stocks other threads still hold are freed
// when those threads next come here or exit.
void ReleaseJobPools()
{
    FreeStocks(t_Stocks);
    while (LockFreeStackNode* node = TakeBatchFromPool(s_GroupPool, true))
    {
        while (node != nullptr)
        {
            LockFreeStackNode* next = LoadNextNode(node);
            FreeGroupNode(static_cast<JobGroupNode*>(node));
            node = next;
        }
    }
    while (LockFreeStackNode* node = TakeBatchFromPool(s_JobPool, false))
    {
        while (node != nullptr)
        {
            LockFreeStackNode* next = LoadNextNode(node);
            NIMBO_FREE(kMemThread, node);
            node = next;
        }
    }
    s_PoolGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// Hangs first..last on an activated group's list; fails once the version moved on.
bool HangOnGroup(JobGroupNode* group, JobInfo* first, JobInfo* last, uint64_t version)
{
    TaggedWord<JobInfo> expected = GuessTaggedWord(group->state);
    if (expected.counter != version)
        expected = LoadTaggedWord(group->state); // only the whole word may say "moved on"
    while (expected.counter == version)
    {
        SetNextJob(last, expected.pointer);
        if (CompareExchangeTaggedWord(group->state, expected, {first, version}))
            return true;
    }
    return false;
}

// The queue whose worker loop runs on this thread, if any.
thread_local const JobQueue* t_WorkerOfQueue = nullptr;

// Each queue ever made has its own serial; a thread finds its lanes by them.
std::atomic<uint64_t> s_QueueSerial{0};

// The lanes this thread adds to, one per queue it schedules on (a null lane: none was left).
// A thread scheduling on more queues than it keeps here gets a new lane when it comes back.
struct LaneBinding
{
    uint64_t serial;
    void* lane;
};
constexpr int kLaneBindings = 4;
constinit thread_local LaneBinding t_LaneBindings[kLaneBindings] = {};
constinit thread_local uint32_t t_NextLaneBinding = 0;
// Where this thread last found a lane holding work: it looks there first next time.
constinit thread_local uint32_t t_LaneCursor = 0;

void* BoundLane(uint64_t serial, bool& found)
{
    for (const LaneBinding& binding : t_LaneBindings)
    {
        if (binding.serial == serial)
        {
            found = true;
            return binding.lane;
        }
    }
    found = false;
    return nullptr;
}

// The longest step back after a lost take from a lane, in pauses.
constexpr int kMaxLaneBackoff = 64;

// A worker finding many groups in a lane takes its share of them, at most this many, with one
// swap of the front: with one group a swap, the takers queue up on the front's line and move it
// between them once for every group, however short its jobs.
constexpr uint64_t kMaxLaneShare = 8;

// The front group of a lane (a JobQueue lane: front, back, slots), and with it, in the same swap,
// the groups after it up to a share of the backlog: the backlog divided by every thread that may
// take from it, so that a few long jobs still spread over the workers. The others go to more,
// oldest first, their count to moreCount.
template <class Lane>
JobGroupNode* TakeShareFromLane(Lane& lane, uint64_t slotCount, uint64_t takers, JobGroupNode** more,
                                int& moreCount)
{
    uint64_t front = lane.front.load(std::memory_order_acquire);
    int backoff = 1;
    for (;;)
    {
        const uint64_t back = lane.back.load(std::memory_order_acquire);
        if (front >= back)
            return nullptr;
        uint64_t take = (back - front) / takers;
        take = take < 1 ? 1 : take > kMaxLaneShare ? kMaxLaneShare : take;
        // A stale front may read slots the owner has filled again since: the swap refuses it.
        // The owner refills a slot only once the front has passed it.
        JobGroupNode* const group = lane.slots[front % slotCount].load(std::memory_order_relaxed);
        for (uint64_t k = 1; k < take; ++k)
            more[k - 1] = lane.slots[(front + k) % slotCount].load(std::memory_order_relaxed);
        if (lane.front.compare_exchange_strong(front, front + take, std::memory_order_acq_rel,
                                               std::memory_order_acquire))
        {
            moreCount = static_cast<int>(take - 1);
            return group;
        }
        // Lost to another taker: the winner keeps the line a while.
        for (int i = 0; i < backoff; ++i)
            CpuPause();
        if (backoff < kMaxLaneBackoff)
            backoff *= 2;
        front = lane.front.load(std::memory_order_acquire);
    }
}

// The marker function of wake items: data is the waiter's semaphore.
void WakeWaiter(void*) {}

// Only the main thread blocks while waiting; the semaphore lives as long as the thread.
Semaphore& ThreadWaitSemaphore()
{
    thread_local Semaphore semaphore(0);
    return semaphore;
}

// The queues' dummy nodes are carriers of spare groups, so no node is freed while a stale
// reader of another queue may still look at it.
LockFreeQueue* CreateGroupQueue(JobGroupNode*& spare)
{
    spare = AllocateJobGroup(0, nullptr, 0);
    PrepareCarrier(spare);
    return NIMBO_NEW(LockFreeQueue, kMemThread, spare->carrier);
}

void DestroyGroupQueue(LockFreeQueue* queue, JobGroupNode* spare)
{
    spare->carrier = queue->GetDummy();
    ReleaseGroup(spare);
    NIMBO_DELETE(queue, kMemThread);
}
} // namespace

void PrepareCarrier(JobGroupNode* group)
{
    // A dequeuer holding a stale snapshot may still read the carrier: it reads atomically too.
    LockFreeQueueNode* carrier = group->carrier;
    __atomic_store_n(&carrier->next, nullptr, __ATOMIC_RELAXED);
    __atomic_store_n(&carrier->data[0], static_cast<void*>(group), __ATOMIC_RELAXED);
    __atomic_store_n(&carrier->data[1], nullptr, __ATOMIC_RELAXED);
    __atomic_store_n(&carrier->data[2], nullptr, __ATOMIC_RELAXED);
}

JobGroupNode* AllocateJobGroup(int jobCount, JobGroupNode* dependency, uint64_t dependencyTag)
{
    JobGroupNode* group = static_cast<JobGroupNode*>(TakeFromStock(CurrentStocks().groups, s_GroupPool, true));
    if (group == nullptr)
    {
        group = new (NIMBO_MALLOC_ALIGNED(kMemThread, sizeof(JobGroupNode), alignof(JobGroupNode)))
            JobGroupNode();
        group->carrier =
            new (NIMBO_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode)))
                LockFreeQueueNode{};
    }
    // The carrier is filled only when the group goes into a queue (PrepareCarrier): a group
    // activated at once never touches its line.
    // Unchanged words are not written again: see JobGroupNode.
    if (group->dependency != dependency)
        group->dependency = dependency;
    if (group->dependencyTag != dependencyTag)
        group->dependencyTag = dependencyTag;
    group->completion = nullptr;
    if (group->completionData != nullptr)
        group->completionData = nullptr;
    if (jobCount <= 0)
    {
        group->remaining.store(0, std::memory_order_relaxed);
        group->lastJob = nullptr;
        return group;
    }
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    for (int i = 0; i < jobCount; ++i)
    {
        JobInfo* job = i == 0 ? &group->firstJob : AllocateJobItem();
        // The first item always names its own node: the store would only take the line back
        // from the thread that last ran it.
        if (job->group != group)
            job->group = group;
        if (first == nullptr)
            first = job;
        else
            SetNextJob(last, job);
        last = job;
    }
    if (NextJob(last) != nullptr)
        SetNextJob(last, nullptr);
    group->lastJob = last;
    group->remaining.store(static_cast<uint32_t>(jobCount), std::memory_order_relaxed);
    // The version stays: fences of earlier uses must keep reading "complete". Holders of such
    // fences only read the word, and nobody changes a free group's, so the pointer half alone
    // is written, with a store instead of a locked swap; it releases the chain just linked.
    __atomic_store_n(&group->state.pointer, first, __ATOMIC_RELEASE);
    return group;
}

bool IsGroupFenceComplete(const JobGroupFence& fence)
{
    if (fence.group == nullptr)
        return true;
    // The version only grows, and a holder of the fence saw it reach the fence's use: a past
    // version read from either half is past indeed.
    if (!IsPastVersion(PeekVersion(fence.group), fence.tag))
        return false;
    // The caller may go on to read what the group's jobs wrote: acquired from the completing
    // swap through the half at the word's own address, without the locked read that would
    // take the line from the thread reusing the group.
    (void)__atomic_load_n(&fence.group->state.pointer, __ATOMIC_ACQUIRE);
    return true;
}

void JobQueue::CountingSemaphore::Signal(int32_t n)
{
    if (n <= 0)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    int32_t count = m_Count.load(std::memory_order_relaxed);
    int32_t raised;
    do
    {
        if (count >= m_Maximum)
            return;
        raised = static_cast<int64_t>(count) + n > m_Maximum ? m_Maximum : count + n;
    } while (!m_Count.compare_exchange_weak(count, raised, std::memory_order_acq_rel));
    if (count >= 0)
        return;
    const int32_t wakes = (raised < 0 ? raised : 0) - count;
    m_Wakes.fetch_add(static_cast<uint32_t>(wakes), std::memory_order_release);
    WakeWordSleepers(m_Wakes, wakes);
}

void JobQueue::CountingSemaphore::Wait()
{
    int32_t count = m_Count.load(std::memory_order_relaxed);
    do
    {
        if (count == -2147483647)
            return;
    } while (!m_Count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
    // Counted as blocked: exactly one wake-up is ours, posted before or after we sleep.
    for (bool woken = count - 1 >= 0; !woken;)
    {
        uint32_t wakes = m_Wakes.load(std::memory_order_acquire);
        while (wakes > 0 && !woken)
            woken = m_Wakes.compare_exchange_weak(wakes, wakes - 1, std::memory_order_acq_rel);
        // Returns at once when a wake-up was posted since the load (the word is no longer 0).
        if (!woken)
            SleepWhileWordIs(m_Wakes, 0u);
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

JobQueue::JobQueue(int workerCount, uint32_t tempAllocatorSize, int affinityBase, uint32_t flags,
                   const char* name, const char* threadName)
    : m_WorkerCount(workerCount < 0 ? 0 : workerCount), m_Flags(flags), m_Name(name), m_ThreadName(threadName)
{
    (void)affinityBase; // no processor affinity on this platform
    s_LiveQueues.fetch_add(1, std::memory_order_acq_rel);
    m_Serial = s_QueueSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    m_AsymmetricWake = m_WorkerCount > 0 && ProcessMemoryBarrierAvailable();
    m_IdleSemaphore.SetMaximum(m_WorkerCount);
    m_QueuedGroups = CreateGroupQueue(m_QueuedSpare);
    m_MainThreadGroups = CreateGroupQueue(m_MainThreadSpare);
    m_RootGroup = AllocateJobGroup(0, nullptr, 0);
    m_RootTag = LoadVersion(m_RootGroup) + 2;

    if (m_WorkerCount == 0)
        return;
    m_Workers = static_cast<Thread*>(
        NIMBO_MALLOC_ALIGNED(kMemThread, sizeof(Thread) * m_WorkerCount, alignof(Thread)));
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        Thread* worker = new (&m_Workers[i]) Thread();
        worker->SetName(threadName);
        worker->SetTempAllocatorSize(tempAllocatorSize);
        worker->Start(&JobQueue::WorkerLoop, this);
    }
}

JobQueue::~JobQueue()
{
    Shutdown(1);
}

void JobQueue::Shutdown(int quitState)
{
    int running = 0;
    if (!m_QuitState.compare_exchange_strong(running, quitState == 2 ? 2 : 1, std::memory_order_acq_rel))
        return;
    for (int i = 0; i < m_WorkerCount; ++i)
        m_IdleSemaphore.Signal(1);
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        m_Workers[i].StopAndJoin();
        m_Workers[i].~Thread();
    }
    NIMBO_FREE(kMemThread, m_Workers);
    m_Workers = nullptr;

    while (RunOneMainThreadJob())
    {
    }
    ReleaseGroup(m_RootGroup);
    m_RootGroup = nullptr;
    // Groups abandoned in the queue (quit state 1) are not run and their nodes stay unreclaimed.
    DestroyGroupQueue(m_QueuedGroups, m_QueuedSpare);
    DestroyGroupQueue(m_MainThreadGroups, m_MainThreadSpare);
    for (int i = 0; i < LaneCount(); ++i)
    {
        if (GroupLane* lane = m_Lanes[i].exchange(nullptr, std::memory_order_acq_rel))
        {
            lane->~GroupLane();
            NIMBO_FREE(kMemThread, lane);
        }
    }
    m_QueuedGroups = nullptr;
    m_MainThreadGroups = nullptr;
    if (s_LiveQueues.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ReleaseJobPools();
}

JobGroupFence JobQueue::ResolveDependency(const JobGroupFence& dependency, uint32_t flags) const
{
    if (!dependency.IsEmpty())
        return dependency;
    if (flags & kJobFlagNoDefaultDependency)
        return {};
    return {m_RootGroup, m_RootTag};
}

JobGroupFence JobQueue::ScheduleSingleJob(JobFunc function, void* data, const JobGroupFence& dependency,
                                          uint32_t flags)
{
    const JobGroupFence d = ResolveDependency(dependency, flags);
    JobGroupNode* group = AllocateJobGroup(1, d.group, d.tag);
    FillSingleJob(group->lastJob, function, data);
    return ScheduleGroup(group, (flags & kJobFlagImmediate) ? kJobScheduleImmediate : kJobScheduleQueued);
}

JobGroupFence JobQueue::ScheduleParallelJob(JobForEachFunc function, void* data, int count, JobFunc combine,
                                            const JobGroupFence& dependency, uint32_t flags)
{
    if (count <= 0)
        return {};
    const JobGroupFence d = ResolveDependency(dependency, flags);
    JobGroupNode* group = AllocateJobGroup(count, d.group, d.tag);
    uint32_t index = 0;
    for (JobInfo* job = LoadTaggedWord(group->state).pointer; job != nullptr; job = NextJob(job), ++index)
    {
        job->forEachFunction = function;
        job->data = data;
        job->index = index | kIndexBit;
    }
    if (combine != nullptr)
    {
        group->completion = combine;
        group->completionData = data;
        group->remaining.fetch_add(1, std::memory_order_relaxed);
    }
    const bool hung = IsRealDependency(d.group);
    const JobGroupFence fence =
        ScheduleGroup(group, (flags & kJobFlagImmediate) ? kJobScheduleImmediate : kJobScheduleQueued);
    // Jobs hung on a dependency are signalled by whoever completes it; the submitter itself runs one.
    if ((flags & kJobFlagWakeWorkers) != 0 && !hung)
        WakeSleepingWorkers(count - 1);
    return fence;
}

JobGroupFence JobQueue::ScheduleJobBatch(const JobBatchEntry* entries, int count,
                                         const JobGroupFence& dependency, uint32_t flags)
{
    if (entries == nullptr || count <= 0)
        return {};
    const JobGroupFence d = ResolveDependency(dependency, flags);
    JobGroupNode* group = AllocateJobGroup(count, d.group, d.tag);
    int i = 0;
    for (JobInfo* job = LoadTaggedWord(group->state).pointer; job != nullptr; job = NextJob(job), ++i)
    {
        job->function = entries[i].function;
        job->data = entries[i].data;
        job->index = 0;
    }
    const bool hung = IsRealDependency(d.group);
    const JobGroupFence fence =
        ScheduleGroup(group, (flags & kJobFlagImmediate) ? kJobScheduleImmediate : kJobScheduleQueued);
    // As for a parallel job: a batch of long jobs wakes its workers at once.
    if ((flags & kJobFlagWakeWorkers) != 0 && !hung)
        WakeSleepingWorkers(count - 1);
    return fence;
}

JobGroupFence JobQueue::ScheduleMainThreadJob(JobFunc function, void* data, JobGroupNode* dependency,
                                              uint64_t dependencyTag)
{
    JobGroupNode* group = AllocateJobGroup(1, dependency, dependencyTag);
    FillSingleJob(group->lastJob, function, data);
    return ScheduleGroup(group, kJobScheduleMainThread);
}

JobGroupFence JobQueue::ScheduleGroup(JobGroupNode* group, int32_t mode)
{
    // Nobody else changes an unpublished group's word: a plain read of it is exact.
    const TaggedWord<JobInfo> state = GuessTaggedWord(group->state);
    if (state.pointer == nullptr)
        return {};
    // Everything is read before the group is published: from then on it may complete and be reused.
    const JobGroupFence fence{group, state.counter + 2};
    const uint32_t remaining = group->remaining.load(std::memory_order_relaxed);
    const uint32_t jobs = remaining - (group->completion ? 1 : 0);
    group->kind.store(mode, std::memory_order_relaxed);
    if (mode == kJobScheduleQueued)
    {
        QueueGroup(group, remaining, jobs);
        return fence;
    }
    AddPendingJobs(static_cast<int>(jobs));

    // Until the enqueue publishes the carrier no other thread changes the count: a plain store
    // marks the queue's hold, and the enqueue releases it.
    if (mode == kJobScheduleMainThread)
    {
        group->remaining.store(remaining | kQueuedBit, std::memory_order_relaxed);
        PrepareCarrier(group);
        m_MainThreadGroups->Enqueue(group->carrier);
        return fence;
    }
    if (mode == kJobScheduleImmediate)
    {
        JobInfo* last = group->lastJob;
        TaggedWord<JobInfo> expected = state;
        while (!CompareExchangeTaggedWord(group->state, expected, {nullptr, state.counter + 1}))
        {
        }
        if (IsRealDependency(group->dependency))
        {
            // Jobs hung on an unfinished dependency are signalled by whoever completes it.
            if (!AttachToDependency(group, state.pointer, last))
                return fence;
        }
        else
        {
            PushReady(state.pointer, last);
        }
    }
    SignalWorkers(jobs);
    return fence;
}

void JobQueue::QueueGroup(JobGroupNode* group, uint32_t remaining, uint32_t jobs)
{
    group->remaining.store(remaining | kQueuedBit, std::memory_order_relaxed);
    if (GroupLane* lane = CurrentLane())
    {
        // Counted before the group is published: the count of started jobs never passes it.
        lane->scheduledJobs.store(lane->scheduledJobs.load(std::memory_order_relaxed) + jobs,
                                  std::memory_order_relaxed);
        group->lane.store(lane->index, std::memory_order_relaxed);
        if (PushToLane(*lane, group))
        {
            SignalWorkersAfterPublish(jobs);
            return;
        }
    }
    else
    {
        AddPendingJobs(static_cast<int>(jobs));
    }
    group->lane.store(-1, std::memory_order_relaxed);
    PrepareCarrier(group);
    m_QueuedGroups->Enqueue(group->carrier);
    SignalWorkers(jobs);
}

JobQueue::GroupLane* JobQueue::CurrentLane()
{
    bool found = false;
    void* bound = BoundLane(m_Serial, found);
    if (found) [[likely]]
        return static_cast<GroupLane*>(bound);
    GroupLane* lane = nullptr;
    int index = m_LaneCount.load(std::memory_order_relaxed);
    // Sequentially consistent, as the push is: an idle worker's last look finds a new lane too.
    while (index < kMaxLanes && !m_LaneCount.compare_exchange_weak(index, index + 1, std::memory_order_seq_cst))
    {
    }
    if (index < kMaxLanes)
    {
        lane = new (NIMBO_MALLOC_ALIGNED(kMemThread, sizeof(GroupLane), alignof(GroupLane))) GroupLane();
        lane->index = index;
        m_Lanes[index].store(lane, std::memory_order_seq_cst);
    }
    t_LaneBindings[t_NextLaneBinding++ % kLaneBindings] = {m_Serial, lane};
    return lane;
}

bool JobQueue::PushToLane(GroupLane& lane, JobGroupNode* group)
{
    const uint64_t back = lane.back.load(std::memory_order_relaxed);
    if (back - lane.knownFront >= kLaneSlots)
    {
        lane.knownFront = lane.front.load(std::memory_order_acquire);
        if (back - lane.knownFront >= kLaneSlots)
            return false;
    }
    lane.slots[back % kLaneSlots].store(group, std::memory_order_relaxed);
    // Publishes the slot. Takers poll this line, so a locked instruction here waits for it
    // every time; a plain store does not, and the worker about to sleep makes up for the fence.
    if (m_AsymmetricWake)
        lane.back.store(back + 1, std::memory_order_release);
    else
        lane.back.exchange(back + 1, std::memory_order_seq_cst);
    return true;
}

JobGroupNode* JobQueue::TakeFromLane(GroupLane& lane, const JobGroupNode* only)
{
    uint64_t front = lane.front.load(std::memory_order_acquire);
    int backoff = 1;
    for (;;)
    {
        const uint64_t back = lane.back.load(std::memory_order_acquire);
        if (front >= back)
            return nullptr;
        // A stale front may read a slot the owner has filled again since: the swap refuses it.
        JobGroupNode* const group = lane.slots[front % kLaneSlots].load(std::memory_order_relaxed);
        if (only != nullptr && group != only)
            return nullptr;
        if (lane.front.compare_exchange_strong(front, front + 1, std::memory_order_acq_rel,
                                               std::memory_order_acquire))
            return group;
        if (only != nullptr)
            continue;
        // Lost to another taker: as for the shared queue, the winner keeps the line a while.
        for (int i = 0; i < backoff; ++i)
            CpuPause();
        if (backoff < kMaxLaneBackoff)
            backoff *= 2;
        front = lane.front.load(std::memory_order_acquire);
    }
}

bool JobQueue::LaneLooksEmpty(const GroupLane& lane)
{
    // Sequentially consistent: an idle worker's last look, after it stopped spinning, must see
    // a push whose submitter still counted it as spinning.
    const uint64_t front = lane.front.load(std::memory_order_seq_cst);
    return front >= lane.back.load(std::memory_order_seq_cst);
}

bool JobQueue::LanesLookEmpty() const
{
    const int count = m_LaneCount.load(std::memory_order_seq_cst);
    for (int i = 0; i < count; ++i)
    {
        const GroupLane* lane = m_Lanes[i].load(std::memory_order_seq_cst);
        if (lane != nullptr && !LaneLooksEmpty(*lane))
            return false;
    }
    return true;
}

uint32_t JobQueue::LaneScheduledJobs() const
{
    uint32_t sum = 0;
    const int count = LaneCount();
    for (int i = 0; i < count; ++i)
        if (const GroupLane* lane = m_Lanes[i].load(std::memory_order_acquire))
            sum += lane->scheduledJobs.load(std::memory_order_acquire);
    return sum;
}

bool JobQueue::TakeGroupIfFront(JobGroupNode* group)
{
    const int32_t index = group->lane.load(std::memory_order_relaxed);
    if (index >= 0)
    {
        // The group may have been reused meanwhile and wait in another lane: the one taken out
        // is then that use's, and is run as any taken group is.
        GroupLane* lane = index < kMaxLanes ? m_Lanes[index].load(std::memory_order_acquire) : nullptr;
        return lane != nullptr && TakeFromLane(*lane, group) != nullptr;
    }
    LockFreeQueueNode* carrier = m_QueuedGroups->DequeueIfFront(group);
    if (carrier == nullptr)
        return false;
    group->carrier = carrier;
    return true;
}

// A futex wake costs the waking thread microseconds, more than a short job, and a woken worker
// often finds nothing because the submitter ran the job inline while waiting. So new work
// wakes nobody while a worker is watching the queues, and otherwise one worker: whoever takes a
// job wakes the next sleeper while more work is ready, so the wake-ups of a parallel job are
// paid by the workers, not by the submitter.
void JobQueue::SignalWorkers(uint32_t jobs)
{
    if (m_WorkerCount <= 0 || jobs == 0)
        return;
    // A read-modify-write, so it is ordered against the spinner's own: either the spinner's
    // decrement reads ours and sees this work, or we read the decrement and wake a sleeper.
    if (m_SpinningWorkers.fetch_add(0, std::memory_order_acq_rel) == 0)
        WakeSpinner();
}

void JobQueue::SignalWorkersAfterPublish(uint32_t jobs)
{
    if (m_WorkerCount <= 0 || jobs == 0)
        return;
    // With a fence between the push and this look (a locked push, or the barrier a worker runs
    // before it sleeps), either the spinner's decrement comes later and its last look at the
    // lanes sees the work, or this sees the decrement.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (m_SpinningWorkers.load(std::memory_order_seq_cst) == 0)
        WakeSpinner();
}

void JobQueue::WakeSleepingWorkers(int count)
{
    // More signals than sleepers would only let later waits return at once for nothing.
    const int32_t sleepers = m_IdleSemaphore.Sleepers();
    if (count > sleepers)
        count = sleepers;
    if (count > 0)
        m_IdleSemaphore.Signal(count);
}

// The woken worker starts out as the spinner, counted from now: until it is up, which takes
// microseconds, later work wakes nobody else.
void JobQueue::WakeSpinner()
{
    if (m_SpinningWorkers.fetch_add(1, std::memory_order_acq_rel) != 0)
    {
        // Someone started spinning meanwhile and will see the work.
        m_SpinningWorkers.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }
    m_HandedSpins.fetch_add(1, std::memory_order_acq_rel);
    m_IdleSemaphore.Signal(1);
}

// A spinner about to run a job while more work waits passes its role to a sleeper, paying the
// wake-up itself, so that submitters keep seeing a spinner and wake nobody.
void JobQueue::HandOffSpinning(bool& spinning)
{
    if (!spinning)
        return;
    // Only while more jobs wait than workers are up: a burst of small submissions needs a few
    // takers, and more of them only fight over the queue's head.
    if (!m_IdleSemaphore.HasSleepers() || LooksIdle() ||
        PendingJobs() <= m_AwakeWorkers.load(std::memory_order_relaxed))
    {
        StopSpinning(spinning);
        return;
    }
    spinning = false;
    m_HandedSpins.fetch_add(1, std::memory_order_acq_rel);
    m_IdleSemaphore.Signal(1);
}

bool JobQueue::TakeHandedSpin()
{
    int handed = m_HandedSpins.load(std::memory_order_relaxed);
    while (handed > 0 && !m_HandedSpins.compare_exchange_weak(handed, handed - 1, std::memory_order_acq_rel))
    {
    }
    return handed > 0;
}

bool JobQueue::LooksIdle() const
{
    return m_ReadyJobs.IsEmpty() && m_QueuedGroups->LooksEmpty() && LanesLookEmpty();
}

// A worker counted as spinning is one that submitters rely on instead of waking anyone.
bool JobQueue::StartSpinning()
{
    if (m_SpinningWorkers.fetch_add(1, std::memory_order_acq_rel) < kMaxSpinningWorkers)
        return true;
    m_SpinningWorkers.fetch_sub(1, std::memory_order_acq_rel);
    return false;
}

void JobQueue::StopSpinning(bool& spinning)
{
    if (!spinning)
        return;
    spinning = false;
    m_SpinningWorkers.fetch_sub(1, std::memory_order_seq_cst);
}

void JobQueue::WakeAnotherWhileWorkRemains()
{
    if (m_SpinningWorkers.load(std::memory_order_relaxed) == 0 && m_IdleSemaphore.HasSleepers() &&
        !m_ReadyJobs.IsEmpty())
        WakeSpinner();
}

bool JobQueue::AttachToDependency(JobGroupNode* group, JobInfo* first, JobInfo* last)
{
    JobGroupNode* dependency = group->dependency;
    uint64_t tag = group->dependencyTag;
    while (IsRealDependency(dependency))
    {
        TaggedWord<JobInfo> state = LoadTaggedWord(dependency->state);
        if (state.counter == tag - 2)
        {
            if (state.pointer == nullptr)
            {
                // Its chain is being taken by someone activating it right now.
                CpuPause();
                continue;
            }
            TaggedWord<JobInfo> expected = state;
            if (!CompareExchangeTaggedWord(dependency->state, expected, {nullptr, tag - 1}))
                continue;
            // Claimed: it cannot complete before we release its jobs, so hanging cannot fail.
            JobInfo* dependencyFirst = state.pointer;
            JobInfo* dependencyLast = dependency->lastJob;
            JobGroupNode* next = dependency->dependency;
            const uint64_t nextTag = dependency->dependencyTag;
            HangOnGroup(dependency, first, last, tag - 1);
            first = dependencyFirst;
            last = dependencyLast;
            dependency = next;
            tag = nextTag;
            continue;
        }
        if (state.counter == tag - 1)
        {
            if (HangOnGroup(dependency, first, last, tag - 1))
                return false;
            continue;
        }
        break; // completed
    }
    PushReady(first, last);
    return true;
}

int JobQueue::Activate(JobGroupNode* group, JobInfo* chain, uint64_t version, uint32_t decrement,
                       bool runInline, bool* spinning)
{
    int result = 0;
    TaggedWord<JobInfo> expected{chain, version};
    if (chain != nullptr && CompareExchangeTaggedWord(group->state, expected, {nullptr, version + 1}))
    {
        JobInfo* last = group->lastJob;
        if (IsRealDependency(group->dependency))
        {
            AttachToDependency(group, chain, last);
        }
        else if (!runInline)
        {
            PushReady(chain, last);
            result = -1;
        }
        else
        {
            JobInfo* rest = NextJob(chain);
            if (rest != nullptr)
                PushReady(rest, last);
            if (spinning != nullptr)
            {
                HandOffSpinning(*spinning);
                // A worker took the group: nobody else may know of the rest yet.
                if (rest != nullptr)
                    WakeAnotherWhileWorkRemains();
            }
            const int completed = ExecuteJob(chain, version + 2, decrement);
            return rest != nullptr ? -1 : completed;
        }
    }
    if (decrement & kQueuedBit)
        ReleaseQueueHold(group);
    return result;
}

void JobQueue::ReleaseQueueHold(JobGroupNode* group)
{
    const uint32_t before = group->remaining.fetch_and(~kQueuedBit, std::memory_order_acq_rel);
    if (before != kQueuedBit)
        return;
    // Every job is done; the thread that finished the last one may still be swapping the state.
    while (PeekVersion(group) & 1)
        CpuPause();
    // Acquires that swap before the group is handed out again: the pointer half sits at the
    // word's own address, which the swap released, and a plain acquiring read costs no lock.
    (void)__atomic_load_n(&group->state.pointer, __ATOMIC_ACQUIRE);
    ReleaseGroup(group);
}

int JobQueue::ExecuteJob(JobInfo* job, uint64_t completeVersion, uint32_t decrement)
{
    JobInfo* next = nullptr;
    const int completed = ExecuteJobOnce(job, completeVersion, decrement, &next);
    while (next != nullptr)
    {
        job = next;
        next = nullptr;
        ExecuteJobOnce(job, ActiveVersion(job->group) + 1, 1, &next);
    }
    return completed;
}

int JobQueue::ExecuteJobOnce(JobInfo* job, uint64_t completeVersion, uint32_t decrement, JobInfo** keep)
{
    m_StartedJobs.Add();
    JobGroupNode* group = job->group;
    // Read while our own job still keeps the group alive.
    JobGroupNode* dependency = group->dependency;
    const uint64_t dependencyTag = group->dependencyTag;
    const JobFunc completion = group->completion;
    void* const completionData = group->completionData;

    // A ready job's dependency has almost always completed, and whoever released the job
    // acquired that: the version half alone is enough to see it.
    if (IsRealDependency(dependency) && !IsPastVersion(PeekVersion(dependency), dependencyTag) &&
        !IsGroupFenceComplete({dependency, dependencyTag}))
        HelpDependencyComplete(dependency, dependencyTag);

    // What completing the group releases is hung on it by now, usually: fetched while the job
    // runs (a group's own first job item sits in its node's second line).
    if (const JobInfo* dependent = __atomic_load_n(&group->state.pointer, __ATOMIC_RELAXED))
    {
        __builtin_prefetch(dependent, 1);
        __builtin_prefetch(
            reinterpret_cast<const void*>((reinterpret_cast<uintptr_t>(dependent) & ~uintptr_t(63)) - 64), 1);
    }

    if (job->index & kIndexBit)
        job->forEachFunction(job->data, job->index & kCountMask);
    else
        job->function(job->data);

    uint32_t remaining = TakeFromRemaining(group, decrement);
    if (completion != nullptr && (remaining & kCountMask) == 1)
    {
        completion(completionData);
        remaining = TakeFromRemaining(group, 1);
    }
    // Only compared from here on: once the group completes, its node may be reused at once.
    const bool pooledItem = job != &group->firstJob;
    if (remaining & kCountMask)
    {
        if (pooledItem)
            ReleaseJobItem(job);
        return 0;
    }

    TaggedWord<JobInfo> old = GuessTaggedWord(group->state);
    while (!CompareExchangeTaggedWord(group->state, old, {nullptr, completeVersion}))
    {
    }
    // From here the group may be reused: only the detached list is ours.
    JobInfo* readyFirst = nullptr;
    JobInfo* readyLast = nullptr;
    uint32_t readyCount = 0;
    JobInfo* wakeFirst = nullptr;
    for (JobInfo* item = old.pointer; item != nullptr;)
    {
        JobInfo* next = NextJob(item);
        if ((item->index & kIndexBit) == 0 && item->function == &WakeWaiter)
        {
            static_cast<Semaphore*>(item->data)->Signal();
            SetNextJob(item, wakeFirst);
            wakeFirst = item;
        }
        else
        {
            SetNextJob(item, readyFirst);
            readyFirst = item;
            if (readyLast == nullptr)
                readyLast = item;
            ++readyCount;
        }
        item = next;
    }
    // A worker of this queue runs one of them next itself: the job it would pop first anyway,
    // without handing the group's lines to whoever watches the stack.
    if (readyFirst != nullptr && t_WorkerOfQueue == this && m_QuitState.load(std::memory_order_relaxed) != 1)
    {
        *keep = readyFirst;
        readyFirst = NextJob(readyFirst);
        --readyCount;
    }
    if (readyFirst != nullptr)
    {
        PushReady(readyFirst, readyLast);
        SignalWorkers(readyCount);
    }
    for (JobInfo* wake = wakeFirst; wake != nullptr;)
    {
        JobInfo* next = NextJob(wake);
        ReleaseJobItem(wake);
        wake = next;
    }
    if (pooledItem)
        ReleaseJobItem(job);
    if (remaining == 0)
        ReleaseGroup(group);
    return 1;
}

void JobQueue::HelpDependencyComplete(JobGroupNode* dependency, uint64_t tag)
{
    for (;;)
    {
        // A guess is enough: the activating swap checks it, and a completion is confirmed whole.
        const TaggedWord<JobInfo> state = GuessTaggedWord(dependency->state);
        if (state.counter == tag - 2)
        {
            if (state.pointer != nullptr)
                Activate(dependency, state.pointer, tag - 2, 1, true);
            else
                CpuPause();
            continue;
        }
        if (state.counter != tag - 1 && IsGroupFenceComplete({dependency, tag}))
            return;
        if (JobInfo* job = PopReady())
            ExecuteJob(job, ActiveVersion(job->group) + 1, 1);
        else
            CpuPause();
    }
}

bool JobQueue::TakeQueuedGroup(bool runInline, uint32_t decrement, bool* spinning, bool* claimedElsewhere)
{
    // Oldest first in each place: the thread's own lane (what it scheduled itself), the other
    // lanes from the one that last had work, then the shared queue (batches, full lanes, threads
    // without a lane).
    // Workers take shares of a backlog; a thread helping while it waits takes one group, since
    // it looks for its own.
    JobGroupNode* more[kMaxLaneShare - 1];
    int moreCount = 0;
    const bool share = runInline && t_WorkerOfQueue == this;
    const uint64_t takers = static_cast<uint64_t>(m_WorkerCount) + 1;
    const auto take = [&](GroupLane& lane)
    { return share ? TakeShareFromLane(lane, kLaneSlots, takers, more, moreCount) : TakeFromLane(lane); };
    JobGroupNode* group = nullptr;
    bool bound = false;
    GroupLane* own = static_cast<GroupLane*>(BoundLane(m_Serial, bound));
    if (own != nullptr)
        group = take(*own);
    if (group == nullptr)
    {
        const int count = LaneCount();
        for (int i = 0; i < count && group == nullptr; ++i)
        {
            const uint32_t index = (t_LaneCursor + static_cast<uint32_t>(i)) % static_cast<uint32_t>(count);
            GroupLane* lane = m_Lanes[index].load(std::memory_order_acquire);
            if (lane == nullptr || lane == own || lane->front.load(std::memory_order_relaxed) >=
                                                      lane->back.load(std::memory_order_acquire))
                continue;
            group = take(*lane);
            if (group != nullptr)
                t_LaneCursor = index;
        }
    }
    if (group == nullptr)
    {
        if (m_QueuedGroups->LooksEmpty())
            return false;
        LockFreeQueueNode* carrier = m_QueuedGroups->Dequeue();
        if (carrier == nullptr)
            return false;
        group = static_cast<JobGroupNode*>(carrier->data[0]);
        group->carrier = carrier;
    }
    RunTakenGroup(group, runInline, decrement, spinning, claimedElsewhere);
    // Each holds its queue hold as the first did; one its waiter claimed meanwhile only ends it.
    for (int i = 0; i < moreCount; ++i)
        RunTakenGroup(more[i], runInline, decrement, spinning, nullptr);
    return true;
}

void JobQueue::RunTakenGroup(JobGroupNode* group, bool runInline, uint32_t decrement, bool* spinning,
                             bool* claimedElsewhere)
{
    // The queue hold keeps the group from reuse, and the claim checks the guess whole: the
    // submitter, who usually claims it first while waiting, keeps the line to itself.
    const TaggedWord<JobInfo> state = GuessTaggedWord(group->state);
    if (state.pointer != nullptr && (state.counter & 1) == 0)
    {
        Activate(group, state.pointer, state.counter, decrement, runInline, spinning);
    }
    else
    {
        ReleaseQueueHold(group);
        if (claimedElsewhere != nullptr)
            *claimedElsewhere = true;
    }
}

bool JobQueue::PrepareWait(JobGroupNode* group, uint64_t tag, Semaphore& semaphore,
                           bool releaseWhenNotWaiting)
{
    const TaggedWord<JobInfo> state = LoadTaggedWord(group->state);
    if (state.counter == tag - 2)
        Activate(group, state.pointer, tag - 2, 1, false);
    if (LoadVersion(group) == tag - 1)
    {
        JobInfo* wake = AllocateJobItem();
        wake->function = &WakeWaiter;
        wake->data = &semaphore;
        wake->index = 0;
        wake->group = nullptr;
        if (HangOnGroup(group, wake, wake, tag - 1))
            return true;
        ReleaseJobItem(wake);
    }
    if (releaseWhenNotWaiting)
        semaphore.Signal();
    return false;
}

void JobQueue::WaitForGroup(JobGroupNode* group, uint64_t tag, bool runMainThreadJobs)
{
    if (group == nullptr)
        return;
    const JobGroupFence fence{group, tag};
    bool tookCarrier = false;
    if (IsGroupFenceComplete(fence))
    {
        // Done by a worker, which took its carrier out too: looking at the queue's head here
        // would only take that line from the workers dequeuing the next groups.
        if (m_WorkerCount > 0)
            return;
    }
    else
    {
        const bool onMainThread = CurrentThreadIsMainThread();
        if (group->kind.load(std::memory_order_relaxed) == kJobScheduleMainThread)
        {
            while (!IsGroupFenceComplete(fence))
            {
                if (onMainThread)
                {
                    if (!RunOneMainThreadJob())
                        CpuPause();
                }
                else if (JobInfo* job = PopReady())
                    ExecuteJob(job, ActiveVersion(job->group) + 1, 1);
                else
                    CpuPause();
            }
        }
        else
        {
            int spins = 0;
            for (;;)
            {
                // A guess: the activating swap checks it, and a completion is confirmed whole.
                const TaggedWord<JobInfo> state = GuessTaggedWord(group->state);
                if (state.counter == tag - 2)
                {
                    if (state.pointer == nullptr)
                    {
                        CpuPause();
                        continue;
                    }
                    // Waits in submission order find their group in front: taking its carrier
                    // out first lets the job's own completion end the queue's hold, instead of
                    // a second look at the group when the carrier comes out later.
                    // The group is looked at afresh once taken out: it may be a later use by then.
                    if (!tookCarrier && TakeGroupIfFront(group))
                    {
                        tookCarrier = true;
                        RunTakenGroup(group, true, kQueuedBit | 1, nullptr, nullptr);
                        continue;
                    }
                    Activate(group, state.pointer, tag - 2, 1, true);
                    continue;
                }
                if (state.counter != tag - 1 && IsGroupFenceComplete(fence))
                    break;
                if (onMainThread && runMainThreadJobs && RunOneMainThreadJob())
                    continue;
                if (JobInfo* job = PopReady())
                {
                    ExecuteJob(job, ActiveVersion(job->group) + 1, 1);
                    continue;
                }
                if (onMainThread && spins < kWaitSpins)
                {
                    // Blocking costs two system calls; a job a worker took usually ends sooner.
                    ++spins;
                    CpuPause();
                }
                else if (onMainThread)
                {
                    Semaphore& semaphore = ThreadWaitSemaphore();
                    if (PrepareWait(group, tag, semaphore, false))
                        semaphore.WaitForSignal();
                }
                else
                {
                    CpuPause();
                }
            }
        }
    }
    // Without workers nobody else takes queued groups: every wait moves one along. With
    // workers too: the group just waited for, claimed and run here, is usually the one in front,
    // and its carrier is best taken out by the thread whose cache holds it. A wait that took
    // its own group's carrier out of the front has moved the queue along already.
    if (!tookCarrier)
        TakeQueuedGroup(false, kQueuedBit);
}

bool JobQueue::RunOneMainThreadJob()
{
    LockFreeQueueNode* carrier = m_MainThreadGroups->Dequeue();
    if (carrier == nullptr)
        return false;
    JobGroupNode* group = static_cast<JobGroupNode*>(carrier->data[0]);
    group->carrier = carrier;
    // The version stays at "scheduled" while the job runs.
    TaggedWord<JobInfo> state = LoadTaggedWord(group->state);
    while (state.pointer != nullptr &&
           !CompareExchangeTaggedWord(group->state, state, {nullptr, state.counter}))
    {
    }
    if (state.pointer == nullptr)
    {
        // Taken by someone who used the group as a dependency, which main-thread groups must not be.
        ReleaseQueueHold(group);
        return true;
    }
    ExecuteJob(state.pointer, state.counter + 2, kQueuedBit | 1);
    return true;
}

bool JobQueue::ExecuteOneJob()
{
    if (JobInfo* job = PopReady())
    {
        ExecuteJob(job, ActiveVersion(job->group) + 1, 1);
        return true;
    }
    return TakeQueuedGroup(true, kQueuedBit | 1);
}

void JobQueue::SetThreadPriority(ThreadPriority priority)
{
    for (int i = 0; i < m_WorkerCount && m_Workers != nullptr; ++i)
        m_Workers[i].SetPriority(priority);
}

void* JobQueue::WorkerLoop(void* argument)
{
    JobQueue* queue = static_cast<JobQueue*>(argument);
    t_WorkerOfQueue = queue;
    queue->m_AwakeWorkers.fetch_add(1, std::memory_order_acq_rel);
    bool spinning = false;
    int idleRounds = 0;
    while (queue->m_QuitState.load(std::memory_order_acquire) != 1)
    {
        if (JobInfo* job = queue->PopReady())
        {
            queue->HandOffSpinning(spinning);
            idleRounds = 0;
            // Before the job: afterwards the stack mostly holds what the job released, which
            // this worker takes next itself.
            queue->WakeAnotherWhileWorkRemains();
            queue->ExecuteJob(job, ActiveVersion(job->group) + 1, 1);
            continue;
        }
        // Spinning ends only when a job is about to run: a group its submitter already claimed
        // is no reason for the next submission to wake a sleeper.
        bool claimedElsewhere = false;
        if (queue->TakeQueuedGroup(true, kQueuedBit | 1, &spinning, &claimedElsewhere))
        {
            idleRounds = 0;
            // Its submitter ran it while waiting and only the carrier was left, the last one:
            // one who submits and waits keeps up alone, and looking again at once would only
            // take the queue's and the next group's lines away from it.
            if (claimedElsewhere && queue->LooksIdle())
            {
                for (int k = 0; k < kPausesPerRound; ++k)
                    CpuPause();
            }
            continue;
        }
        if (queue->m_QuitState.load(std::memory_order_acquire) == 2)
            break;
        if (!spinning && idleRounds == 0)
            spinning = queue->StartSpinning();
        if (spinning && idleRounds < kSpinRounds)
        {
            // Groups that others took out first still show that work is coming.
            if (!queue->LooksIdle())
            {
                idleRounds = 1;
                continue;
            }
            ++idleRounds;
            for (int k = 0; k < kPausesPerRound; ++k)
                CpuPause();
            continue;
        }
        // The others watch a while too before they sleep, so that the next batch of a frame
        // finds its takers awake, but yield between looks: on a busy processor the thread that
        // submits and helps gets the core rather than a worker with nothing to do.
        if (!spinning && idleRounds < kSpinRounds)
        {
            if (!queue->LooksIdle())
            {
                idleRounds = 1;
                continue;
            }
            ++idleRounds;
            Thread::Sleep(0.0);
            continue;
        }
        // Work published by a submitter that still counted us as spinning is found here.
        queue->StopSpinning(spinning);
        idleRounds = 0;
        if (!queue->LooksIdle())
            continue;
        if (queue->PendingJobs() < queue->m_AwakeWorkers.load(std::memory_order_acquire))
        {
            // A push into a lane is a plain store that may still wait in its submitter's store
            // buffer while the submitter counted us as spinning: after the barrier it is seen
            // here, or the submitter sees that nobody spins and wakes a worker.
            if (queue->m_AsymmetricWake && (!ProcessMemoryBarrier() || !queue->LooksIdle()))
            {
                Thread::Sleep(0.0);
                continue;
            }
            queue->m_AwakeWorkers.fetch_sub(1, std::memory_order_acq_rel);
            queue->m_IdleSemaphore.Wait();
            queue->m_AwakeWorkers.fetch_add(1, std::memory_order_acq_rel);
            // Woken as the spinner: already counted as one.
            spinning = queue->TakeHandedSpin();
        }
        else
        {
            Thread::Sleep(0.0);
        }
    }
    queue->StopSpinning(spinning);
    queue->m_AwakeWorkers.fetch_sub(1, std::memory_order_acq_rel);
    return nullptr;
}
