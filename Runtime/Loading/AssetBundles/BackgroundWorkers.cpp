#include "Runtime/Loading/AssetBundles/BackgroundWorkers.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Platform/Host/HostProcess.h"

#include <atomic>

namespace
{
constexpr uint32_t kWorkerTempAllocatorSize = 32768;
// Quit state of a job queue that runs what is queued before its workers stop.
constexpr int kFinishQueuedJobs = 2;

int SystemProcessorCount()
{
    return GetProcessorCount();
}

std::atomic<ProcessorCountSource> s_ProcessorCount{&SystemProcessorCount};

RuntimeStatic<BackgroundWorkers> s_BackgroundWorkers(kMemManager, "BackgroundWorkers", "", 0,
                                                     RuntimeStaticCreation::kOnFirstUse);
} // namespace

ProcessorCountSource SetBackgroundWorkersProcessorCountSource(ProcessorCountSource source)
{
    return s_ProcessorCount.exchange(source ? source : &SystemProcessorCount);
}

BackgroundWorkers::BackgroundWorkers() : m_Queue(nullptr), m_PendingCallbacks(kMemDynamicArray), m_OwnerProcess(0), m_Initialized(false)
{
}

BackgroundWorkers::~BackgroundWorkers()
{
    Shutdown();
}

bool BackgroundWorkers::Initialize()
{
    if (m_Initialized)
        return false;
    int workers = s_ProcessorCount.load(std::memory_order_acquire)();
    if (workers < 1)
        workers = 1;
    m_Queue = NIMBO_NEW(JobQueue, kMemJobScheduler, workers, kWorkerTempAllocatorSize, -1, 0, "Background Workers",
                        "BackgroundWorker");
    m_Queue->SetThreadPriority(kLowPriority);
    m_OwnerProcess = host::GetCurrentProcessNumber();
    m_Initialized = true;
    return true;
}

void BackgroundWorkers::Enqueue(Callback function, void* userData)
{
    if (!m_Initialized || m_Queue == nullptr)
        return;
    m_Queue->ScheduleSingleJob(function, userData, JobGroupFence(), kJobFlagNoDefaultDependency);
}

void BackgroundWorkers::PostToMainThread(Callback function, void* userData)
{
    if (!m_Initialized)
        return;
    Mutex::AutoLock lock(m_Mutex);
    m_PendingCallbacks.push_back(PendingCallback{function, userData});
}

void BackgroundWorkers::RunMainThreadCallbacks()
{
    if (!m_Initialized)
        return;
    dynamic_array<PendingCallback> taken(kMemJobScheduler);
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_PendingCallbacks.empty())
            return;
        taken.swap(m_PendingCallbacks);
    }
    for (const PendingCallback& callback : taken)
        callback.function(callback.userData);
}

void BackgroundWorkers::Shutdown()
{
    if (!m_Initialized)
        return;
    // Cleared first: posts that arrive while the queue winds down are dropped.
    m_Initialized = false;
    if (!IsOwnedByThisProcess())
    {
        // The parent's workers are not in this process: joining them would wait forever, and the
        // queue's locks may have been held by them at the fork. The inherited copy is left alone.
        m_Queue = nullptr;
        return;
    }
    m_Queue->Shutdown(kFinishQueuedJobs);
    NIMBO_DELETE(m_Queue, kMemJobScheduler);
    m_Queue = nullptr;
}

bool BackgroundWorkers::IsOwnedByThisProcess() const
{
    return m_OwnerProcess == host::GetCurrentProcessNumber();
}

BackgroundWorkers* GetBackgroundWorkers()
{
    BackgroundWorkers* workers = s_BackgroundWorkers.Get();
    if (workers == nullptr)
    {
        workers = s_BackgroundWorkers.GetOrCreate();
        if (workers)
            workers->Initialize();
    }
    else if (workers->IsInitialized() && !workers->IsOwnedByThisProcess())
    {
        // First use in a forked child: its jobs need workers of its own.
        workers->Shutdown();
        workers->Initialize();
    }
    return workers;
}
