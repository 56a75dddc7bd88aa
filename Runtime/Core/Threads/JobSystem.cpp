/*
 * Keeps one process-wide job queue behind an atomic pointer and forwards free-function calls to
 * it. A submitting call loads the pointer, then either schedules on the queue and stores the
 * returned fence in the caller's variable, or, with no queue, runs the work on the spot and leaves
 * that variable empty. Waiting takes the group and tag held in a fence back to the same queue.
 * Fence lists build on this: jobs are added to a heap block, and submitting the list passes the
 * block to a job that waits for its fences and frees it.
 */
#include "Runtime/Core/Threads/JobSystem.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace
{
constexpr int kMaxWorkerThreads = 128;
constexpr uint32_t kWorkerTempAllocatorSize = 262144;

// The release store at creation pairs with the acquire load in Queue(), so a thread that sees the
// pointer also sees the fully constructed queue.
std::atomic<JobQueue*> s_JobQueue{nullptr};

JobQueue* Queue()
{
    return s_JobQueue.load(std::memory_order_acquire);
}

void RunParallelInline(JobForEachFunc function, void* data, int count, JobFunc combine)
{
    for (int i = 0; i < count; ++i)
        function(data, static_cast<unsigned>(i));
    if (combine != nullptr && count > 0)
        combine(data);
}

void WaitForFenceListJob(void* data)
{
    JobFenceListBlock* block = static_cast<JobFenceListBlock*>(data);
    JobGroupFence* fences = block->Fences();
    for (int i = 0; i < block->count; ++i)
        WaitForFence(fences[i]);
    // The block belongs to whoever runs this function, so it must not be touched after the call.
    NIMBO_FREE(kMemTempJobAlloc, block);
}
} // namespace

void InitializeJobSystem()
{
    InitializeJobSystem(GetProcessorCount() - 1);
}

void InitializeJobSystem(int workerCount)
{
    // A second call keeps the running queue, even if it asks for another worker count.
    if (Queue() != nullptr)
        return;
    const int workers = std::clamp(workerCount, 0, kMaxWorkerThreads);
    s_JobQueue.store(NIMBO_NEW(JobQueue, kMemThread, workers, kWorkerTempAllocatorSize, 0, 0,
                               "Nimbo Job System", "Worker Thread"),
                     std::memory_order_release);
}

void ShutdownJobSystem()
{
    // Swapping in null first makes later calls take their no-queue path, and lets a second
    // shutdown return early.
    JobQueue* queue = s_JobQueue.exchange(nullptr, std::memory_order_acq_rel);
    if (queue == nullptr)
        return;
    queue->Shutdown(1);
    NIMBO_DELETE(queue, kMemThread);
}

JobQueue* GetJobQueue()
{
    return Queue();
}

int GetWorkerThreadCount()
{
    JobQueue* queue = Queue();
    return queue ? queue->GetWorkerCount() : 0;
}

void ClearFence(JobGroupFence& fence)
{
    fence = JobGroupFence{};
}

void WaitForFenceKeep(const JobGroupFence& fence)
{
    if (fence.IsEmpty())
        return;
    if (JobQueue* queue = Queue())
        queue->WaitForGroup(fence.group, fence.tag, false);
}

void WaitForFence(JobGroupFence& fence)
{
    WaitForFenceKeep(fence);
    ClearFence(fence);
}

bool IsFenceComplete(const JobGroupFence& fence)
{
    return IsGroupFenceComplete(fence);
}

void SubmitJob(JobGroupFence& fence, JobFunc function, void* data, uint32_t flags)
{
    SubmitJobAfter(fence, function, data, JobGroupFence{}, flags);
}

void SubmitJobAfter(JobGroupFence& fence, JobFunc function, void* data, const JobGroupFence& dependency,
                    uint32_t flags)
{
    // If dependency is the same variable as fence, this wait completes and clears it, and the job
    // is then scheduled with the default dependency.
    WaitForFence(fence);
    JobQueue* queue = Queue();
    if (queue == nullptr)
    {
        function(data);
        return;
    }
    fence = queue->ScheduleSingleJob(function, data, dependency, flags);
}

void SubmitJobBatch(JobGroupFence& fence, const JobBatchEntry* entries, int count,
                    const JobGroupFence& dependency, uint32_t flags)
{
    // Tested before the wait, so an empty batch neither waits for nor clears the held fence.
    if (entries == nullptr || count <= 0)
        return;
    WaitForFence(fence);
    JobQueue* queue = Queue();
    if (queue == nullptr)
    {
        for (int i = 0; i < count; ++i)
            entries[i].function(entries[i].data);
        return;
    }
    fence = queue->ScheduleJobBatch(entries, count, dependency, flags);
}

void SubmitJobBatchNoDependency(JobGroupFence& fence, const JobBatchEntry* entries, int count, uint32_t flags)
{
    SubmitJobBatch(fence, entries, count, JobGroupFence{}, flags);
}

void SubmitParallelJob(JobGroupFence& fence, JobForEachFunc function, void* data, int count, JobFunc combine,
                       uint32_t flags)
{
    SubmitParallelJobAfter(fence, function, data, count, JobGroupFence{}, combine, flags);
}

void SubmitParallelJobAfter(JobGroupFence& fence, JobForEachFunc function, void* data, int count,
                            const JobGroupFence& dependency, JobFunc combine, uint32_t flags)
{
    WaitForFence(fence);
    JobQueue* queue = Queue();
    if (queue == nullptr)
    {
        RunParallelInline(function, data, count, combine);
        return;
    }
    fence = queue->ScheduleParallelJob(function, data, count, combine, dependency, flags);
}

void SubmitMainThreadJob(JobGroupFence& fence, JobFunc function, void* data, JobGroupNode* dependency,
                         uint64_t dependencyTag)
{
    JobQueue* queue = Queue();
    if (queue == nullptr)
    {
        // No wait has emptied the variable here, so it is cleared by hand; otherwise it would keep
        // an old fence.
        ClearFence(fence);
        function(data);
        return;
    }
    fence = queue->ScheduleMainThreadJob(function, data, dependency, dependencyTag);
}

bool RunOneMainThreadJob()
{
    JobQueue* queue = Queue();
    return queue != nullptr && queue->RunOneMainThreadJob();
}

bool ExecuteOneJob()
{
    JobQueue* queue = Queue();
    return queue != nullptr && queue->ExecuteOneJob();
}

void CreateFenceList(JobFenceList& list, int capacity)
{
    WaitForFence(list.fence);
    if (list.block != nullptr)
    {
        // A list never handed over: its jobs are waited out here rather than leaked.
        WaitForFenceListJob(list.block);
        list.block = nullptr;
    }
    if (capacity < 0)
        capacity = 0;
    // One allocation holds the header and its fences. alignas(16) pads the header's 9 bytes of
    // fields to 16, so Fences() starts right behind it at offset 16.
    const size_t size = sizeof(JobFenceListBlock) + sizeof(JobGroupFence) * static_cast<size_t>(capacity);
    void* memory = NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, size, alignof(JobFenceListBlock));
    // After a failed allocation list.block stays null: added jobs then run before their call
    // returns, and submitting the list does nothing.
    if (memory == nullptr)
        return;
    JobFenceListBlock* block = new (memory) JobFenceListBlock{capacity, 0, false};
    for (int i = 0; i < capacity; ++i)
        new (&block->Fences()[i]) JobGroupFence();
    list.block = block;
}

void AddParallelJobToFenceList(JobFenceList& list, JobForEachFunc function, void* data, int count,
                               const JobGroupFence& dependency, JobFunc combine, uint32_t flags)
{
    JobFenceListBlock* block = list.block;
    if (block == nullptr || block->handedOver || block->count >= block->capacity)
    {
        ErrorString("The fence list has no room for another job; it runs before the call returns");
        JobGroupFence fence;
        SubmitParallelJobAfter(fence, function, data, count, dependency, combine, flags);
        WaitForFence(fence);
        return;
    }
    // The slot holds an empty fence, so the wait inside this call returns at once.
    SubmitParallelJobAfter(block->Fences()[block->count], function, data, count, dependency, combine, flags);
    ++block->count;
}

void SubmitFenceListJob(JobFenceList& list, uint32_t flags)
{
    JobFenceListBlock* block = list.block;
    if (block == nullptr)
        return;
    block->handedOver = true;
    list.block = nullptr;
    // Copied out of the block, because the job may free the block before SubmitJobAfter has
    // returned.
    const JobGroupFence first = block->count > 0 ? block->Fences()[0] : JobGroupFence{};
    SubmitJobAfter(list.fence, &WaitForFenceListJob, block, first, flags);
}
