/*
 * Builds a private chain of one-job groups, linked through their queue carriers, and splices it
 * into the shared queue as a whole. Submit prepares each group completely and returns its fence at
 * once; Flush counts the jobs, enqueues the chain and signals the workers, in that order.
 */
#include "Runtime/Core/Threads/JobBatchDispatcher.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"

BatchedJobSubmitter::BatchedJobSubmitter(uint32_t flags, int batchSize)
    : BatchedJobSubmitter(GetJobQueue(), flags, batchSize)
{
}

BatchedJobSubmitter::BatchedJobSubmitter(JobQueue* queue, uint32_t flags, int batchSize)
    : m_Queue(queue), m_BatchSize(batchSize)
{
    if (m_Queue != nullptr && !(flags & kJobFlagNoDefaultDependency))
        m_DefaultDependency = m_Queue->GetRootFence();
    if (m_BatchSize == kBatchSizeWorkerCount)
    {
        const int workers = m_Queue ? m_Queue->GetWorkerCount() : 0;
        m_BatchSize = workers > 1 ? workers : 1;
    }
}

BatchedJobSubmitter::~BatchedJobSubmitter()
{
    Flush();
}

void BatchedJobSubmitter::Submit(JobGroupFence& fence, JobFunc function, void* data,
                                 const JobGroupFence& dependency)
{
    // Without a queue the job runs right here, and the empty fence reads as complete.
    if (m_Queue == nullptr)
    {
        fence = JobGroupFence{};
        function(data);
        return;
    }
    // A fence still in use is waited for first, so a caller can reuse one variable without losing
    // track of the earlier job.
    if (!fence.IsEmpty())
    {
        m_Queue->WaitForGroup(fence.group, fence.tag, false);
        fence = JobGroupFence{};
    }
    const JobGroupFence d = dependency.IsEmpty() ? m_DefaultDependency : dependency;
    JobGroupNode* group = AllocateJobGroup(1, d.group, d.tag);
    JobInfo* job = group->lastJob;
    job->function = function;
    job->data = data;
    job->index = 0;
    group->kind.store(kJobScheduleQueued, std::memory_order_relaxed);
    // The queue bit keeps the group alive until a worker has taken its carrier out of the queue,
    // even if a waiter runs the job before the batch is flushed.
    group->remaining.fetch_or(JobQueue::kQueuedBit, std::memory_order_relaxed);
    group->lane.store(-1, std::memory_order_relaxed); // batches travel through the shared queue
    PrepareCarrier(group);
    if (m_LastGroup != nullptr)
        __atomic_store_n(&m_LastGroup->carrier->next, group->carrier, __ATOMIC_RELAXED);
    else
        m_FirstGroup = group;
    m_LastGroup = group;
    // Activation and completion each raise the version by one: a group at version 4 is complete at
    // 6. It is read before the flush, after which the group may finish and be reused.
    fence = JobGroupFence{group, LoadTaggedWord(group->state).counter + 2};
    ++m_PendingInBatch;
    if (m_BatchSize != kBatchSizeManual && m_PendingInBatch >= m_BatchSize)
        Flush();
}

void BatchedJobSubmitter::Flush()
{
    if (m_FirstGroup == nullptr)
        return;
    // Every group of a batch holds exactly one job.
    const int jobs = m_PendingInBatch;
    // Counted before the enqueue, since workers can start the jobs as soon as the chain is
    // visible.
    m_Queue->AddPendingJobs(jobs);
    m_Queue->m_QueuedGroups->EnqueueAll(m_FirstGroup->carrier, m_LastGroup->carrier);
    m_Queue->SignalWorkers(static_cast<uint32_t>(jobs));
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_PendingInBatch = 0;
}
