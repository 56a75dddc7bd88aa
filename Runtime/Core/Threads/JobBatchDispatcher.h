#pragma once
// BatchedJobSubmitter collects one-job groups and hands them to the queue in one step, so a
// burst of small submissions costs one enqueue and one wake-up. Groups reach the workers only
// when the batch is flushed (by size, by Flush, or when the submitter goes away); a wait on one
// of their fences before that runs the job on the waiting thread. One thread owns a submitter.
#include "Runtime/Core/Threads/JobQueue.h"

class BatchedJobSubmitter
{
public:
    // Batch size -2: max(worker count, 1); -1: only Flush sends the batch.
    static constexpr int kBatchSizeWorkerCount = -2;
    static constexpr int kBatchSizeManual = -1;

    // On the global queue.
    BatchedJobSubmitter(uint32_t flags, int batchSize);
    BatchedJobSubmitter(JobQueue* queue, uint32_t flags, int batchSize);
    ~BatchedJobSubmitter();
    BatchedJobSubmitter(const BatchedJobSubmitter&) = delete;
    BatchedJobSubmitter& operator=(const BatchedJobSubmitter&) = delete;

    // An empty dependency means the submitter's default one.
    void Submit(JobGroupFence& fence, JobFunc function, void* data, const JobGroupFence& dependency = {});
    void Flush();

    int GetPendingInBatch() const { return m_PendingInBatch; }

private:
    JobQueue* m_Queue;
    JobGroupNode* m_FirstGroup = nullptr;
    JobGroupNode* m_LastGroup = nullptr;
    JobGroupFence m_DefaultDependency;
    int m_BatchSize;
    int m_PendingInBatch = 0;
};
