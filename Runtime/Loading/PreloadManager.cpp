/*
 * Moves operations from the queue through the loading thread to their integration on the main
 * thread. PopNext shifts an operation from one list to the other, ThreadLoop performs it and
 * publishes its status, and UpdateStep then slices, integrates and releases it. UpdatePreloading,
 * WaitForAll and Stop all work by repeating UpdateStep, with different modes and budgets. The
 * semaphore wakes the loading thread for work, the progress counter wakes a waiting main thread,
 * and the integration event releases a loading thread held back by its own operation.
 */
#include "Runtime/Loading/PreloadManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/Loading/AsyncUploadManager.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace
{
// Atomic because the loading thread reads the clock to time its work while another thread may be
// replacing it.
std::atomic<PreloadManager::Clock> s_Clock{&GetTimeSinceStartupTicks};
// Made on first use, which may be a loading job on a worker thread while the main thread asks too.
std::atomic<PreloadManager*> s_PreloadManager{nullptr};
std::mutex s_PreloadManagerCreation;

uint64_t PreloadClockNow()
{
    return s_Clock.load(std::memory_order_acquire)();
}

float TicksToMs(uint64_t ticks)
{
    // The division is done in double, so precision is lost in the final narrowing at the earliest.
    return static_cast<float>(static_cast<double>(TicksToNanoseconds(ticks)) / 1000000.0);
}
} // namespace

void PreloadManager::SetClockForTests(Clock clock)
{
    s_Clock.store(clock != nullptr ? clock : &GetTimeSinceStartupTicks, std::memory_order_release);
}

PreloadManager::PreloadManager()
    : m_WorkSemaphore(std::make_unique<Semaphore>(0)), m_Queue(kMemDynamicArray),
      m_IntegrationList(kMemDynamicArray)
{
    SetPriority(kBelowNormalPriority);
    SetName("NimboPreload");
}

PreloadManager::~PreloadManager()
{
    // The loading thread uses this object's lists, lock and semaphore, so it has to be gone before
    // the members are destroyed.
    Stop();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    if (operation == nullptr)
        return;
    Mutex::AutoLock lock(m_QueueLock);
    // This reference travels with the operation through both lists. UpdateStep drops it after
    // integration, or Stop drops it for an operation that was not taken.
    operation->Retain();
    m_Queue.push_back(operation);
    m_WorkSemaphore->Signal();
}

void* PreloadManager::ThreadEntry(void* manager)
{
    static_cast<PreloadManager*>(manager)->ThreadLoop();
    return nullptr;
}

void PreloadManager::ThreadLoop()
{
    // The main thread set the domain just before starting this thread. It is kept in a local, so
    // attach and detach use the same value whatever happens to the member.
    ScriptingDomainPtr domain = m_ScriptingDomain;
    m_ScriptingDomain = nullptr;
    AttachCurrentThreadToScriptingDomain(domain);
    for (;;)
    {
        WaitForSignal(*m_WorkSemaphore);
        GetEngineEventCallbacks().loadingThreadIteration.Invoke();
        // Quitting is checked before anything is taken, so operations still queued at a stop
        // remain in the queue for Stop to cancel.
        if (IsQuitRequested())
            break;
        // PopNext may find nothing, since Stop also signals the semaphore without queuing
        // anything.
        if (PreloadManagerOperation* operation = PopNext())
        {
            operation->m_StartTime = PreloadClockNow();
            operation->Perform();
            operation->m_PerformTime = PreloadClockNow() - operation->m_StartTime;
            // The answer must be fetched before the status is published. From then on the main
            // thread may integrate the operation and drop the manager's reference, after which the
            // pointer may dangle. The perform time is stored earlier for the same reason.
            const bool canContinue = operation->CanContinueBeforeIntegration();
            operation->SetStatus(kPreloadOperationPerformed);
            ReportThreadProgress();
            if (!canContinue)
                WaitForSignal(m_IntegrationEvent);
        }
        GetMemoryManager().ThreadTempUpkeep();
    }
    DetachCurrentThreadFromScriptingDomain(domain);
    // Wakes a main thread waiting in Stop, so that it looks again whether this thread has ended.
    ReportThreadProgress();
}

uint64_t PreloadManager::GetThreadProgress()
{
    std::lock_guard<std::mutex> lock(m_ProgressMutex);
    return m_ThreadProgress;
}

void PreloadManager::ReportThreadProgress()
{
    std::lock_guard<std::mutex> lock(m_ProgressMutex);
    ++m_ThreadProgress;
    m_ProgressCondition.notify_all();
}

void PreloadManager::WaitForThreadProgress(uint64_t seen)
{
    std::unique_lock<std::mutex> lock(m_ProgressMutex);
    // The predicate catches progress made between the caller's sample and this wait. The 10 ms
    // limit keeps the main thread stepping even without news, so slices and uploads still advance.
    m_ProgressCondition.wait_for(lock, std::chrono::milliseconds(10),
                                 [this, seen] { return m_ThreadProgress != seen; });
}

void PreloadManager::PaceBetweenSteps(bool integrated, uint64_t seen, bool& retried)
{
    if (integrated)
    {
        retried = false;
        return;
    }
    // A performed operation that asked for one more step (a scene's step between its last
    // streamed object and activation) gets it at once; only then is the loading thread awaited.
    if (!retried)
    {
        Mutex::AutoLock lock(m_QueueLock);
        retried = !m_IntegrationList.empty() && m_IntegrationList[0] != nullptr &&
                  m_IntegrationList[0]->GetStatus() == kPreloadOperationPerformed;
        if (retried)
            return;
    }
    // Clearing the flag grants a free retry again after the wait. An operation that stays
    // performed but unfinished thus alternates one immediate step with one wait, instead of
    // spinning.
    retried = false;
    WaitForThreadProgress(seen);
}

// Moves the chosen operation between the lists under a single lock, so IsLoadingOrQueued cannot
// catch it in neither. With priorities 5, 5 and 6 the third is taken first, then the two fives in
// queue order.
PreloadManagerOperation* PreloadManager::PopNext()
{
    Mutex::AutoLock lock(m_QueueLock);
    if (m_Queue.empty())
        return nullptr;
    size_t best = 0;
    // Strictly greater: the first of equal priorities keeps its place.
    for (size_t i = 1; i < m_Queue.size(); ++i)
        if (m_Queue[i]->GetPriority() > m_Queue[best]->GetPriority())
            best = i;
    PreloadManagerOperation* operation = m_Queue[best];
    m_Queue.erase(m_Queue.begin() + best);
    // Listed before Perform runs, which lets the main thread slice the operation while it is still
    // being performed.
    m_IntegrationList.push_back(operation);
    return operation;
}

bool PreloadManager::UpdateStep(int mode, int32_t budgetMs)
{
    // A stopping step must not start the thread again, or Stop would not come to an end.
    if (!IsRunning() && (mode & kUpdateStopping) == 0)
    {
        bool queued;
        {
            Mutex::AutoLock lock(m_QueueLock);
            queued = !m_Queue.empty();
        }
        if (queued)
        {
            // A previous run may have ended without a join (its thread quit on a stop).
            if (HasHandle())
                Join();
            m_ScriptingDomain = GetCurrentScriptingDomain();
            SetTempAllocatorSize(kThreadTempAllocatorSize);
            Start(&PreloadManager::ThreadEntry, this, kThreadStackSize);
        }
    }

    GetAsyncUploadManager().ProcessQueuedUploads();
    SubstanceSystem* substance = GetSubstanceSystem();
    if (substance != nullptr && substance->IsBusy())
        substance->Update((mode & kUpdateStopping) != 0);

    PreloadManagerOperation* operation;
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (m_IntegrationList.empty() || m_IntegrationList[0] == nullptr)
            return false;
        operation = m_IntegrationList[0];
    }

    // Sampled before slicing: an operation still being performed is never integrated, even
    // when its slicing has already caught up.
    const bool performed = operation->GetStatus() == kPreloadOperationPerformed;
    const uint64_t sliceStart = PreloadClockNow();
    const bool sliced = operation->IntegrateTimeSliced(budgetMs);
    operation->m_MainThreadTime += PreloadClockNow() - sliceStart;
    if (!sliced)
        return false;

    // Stopping and waiting for everything override a refused activation, since otherwise their
    // loops would wait on it forever.
    const bool allowed =
        operation->GetAllowSceneActivation() || (mode & (kUpdateStopping | kUpdateWaitingForAll)) != 0;
    if (!performed || !allowed)
        return false;

    {
        Mutex::AutoLock lock(m_QueueLock);
        // Taken off the list before its final step, so the queue lock is free during that step and
        // IsLoadingOrQueued no longer counts the operation.
        m_IntegrationList.erase(m_IntegrationList.begin());
    }
    const uint64_t integrateStart = PreloadClockNow();
    operation->IntegrateMainThread();
    const uint64_t integrateEnd = PreloadClockNow();
    // Signalled just for operations the loading thread waits on. A stray signal would stay set and
    // let a later wait pass too early.
    if (!operation->CanContinueBeforeIntegration())
        m_IntegrationEvent.Signal();

    // The total runs from the start of Perform, so time spent queued is not part of it. The
    // time-sliced figure leaves out the final step.
    operation->ReportTimings(TicksToMs(operation->m_PerformTime), TicksToMs(integrateEnd - integrateStart),
                             TicksToMs(operation->m_MainThreadTime),
                             TicksToMs(integrateEnd - operation->m_StartTime));

    // Done is set before the callback, so the callback already sees a finished operation. The
    // release comes last because it may destroy the operation.
    operation->SetStatus(kPreloadOperationDone);
    operation->InvokeCompletionCallback();
    operation->Release();
    return true;
}

int32_t PreloadManager::GetBudgetMs(int priority)
{
    switch (priority)
    {
    case kLowPriority:
        return 2;
    case kBelowNormalPriority:
        return 4;
    case kNormalPriority:
        return 10;
    case kHighPriority:
        return 50;
    default:
        return 4;
    }
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_QueueLock);
        // Both lists are searched: one urgent operation anywhere makes this frame finish
        // everything, because those ahead of it must be integrated first.
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_IntegrationList)
            mustComplete = mustComplete || (operation != nullptr && operation->MustCompleteNextFrame());
    }
    if (mustComplete)
    {
        WaitForAll();
        return;
    }

    const int32_t budget = GetBudgetMs(GetThreadPriority());
    const uint64_t start = PreloadClockNow();
    int32_t remaining = budget;
    while (UpdateStep(0, remaining))
    {
        const int64_t elapsedMs = static_cast<int64_t>(TicksToNanoseconds(PreloadClockNow() - start) / 1000000);
        // The budget is checked between steps, so a frame may overrun. With 4 ms and steps of 3
        // ms, the second step gets 1 ms and ends at 6 ms, leaving -2 and ending the loop.
        remaining = static_cast<int32_t>(budget - elapsedMs);
        if (remaining <= 0)
            break;
    }
}

bool PreloadManager::IsLoadingOrQueued()
{
    Mutex::AutoLock lock(m_QueueLock);
    return !m_Queue.empty() || !m_IntegrationList.empty();
}

void PreloadManager::WaitForAll()
{
    const int previous = GetThreadPriority();
    SetThreadPriority(kHighPriority);
    bool retried = false;
    for (;;)
    {
        if (!IsLoadingOrQueued())
            break;
        // Sampled before the step, so progress reported during the step ends the following wait
        // immediately.
        const uint64_t seen = GetThreadProgress();
        PaceBetweenSteps(UpdateStep(kUpdateWaitingForAll, kUnlimitedBudget), seen, retried);
    }
    SetThreadPriority(previous);
}

void PreloadManager::Stop()
{
    RequestQuit();
    m_WorkSemaphore->Signal();
    bool retried = false;
    for (;;)
    {
        // The thread is checked first, because while it runs it can still add to the integration
        // list. An empty list is final once it has ended.
        if (!IsRunning())
        {
            Mutex::AutoLock lock(m_QueueLock);
            if (m_IntegrationList.empty() || m_IntegrationList[0] == nullptr)
                break;
        }
        const uint64_t seen = GetThreadProgress();
        PaceBetweenSteps(UpdateStep(kUpdateStopping, kUnlimitedBudget), seen, retried);
    }
    StopAndJoin();

    // A new semaphore drops the signals of operations that were not taken, so a restarted thread
    // does not wake for them.
    m_WorkSemaphore = std::make_unique<Semaphore>(0);

    Mutex::AutoLock lock(m_QueueLock);
    for (PreloadManagerOperation* operation : m_Queue)
    {
        operation->CancelCompletionCallback();
        operation->Release();
    }
    m_Queue.clear_dealloc();
    m_ScriptingDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    PreloadManager* manager = s_PreloadManager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return *manager;
    std::lock_guard<std::mutex> lock(s_PreloadManagerCreation);
    // Looked up again under the lock, as another thread may have created the manager since the
    // first check. The mutex already gives the ordering, so a relaxed load is enough.
    manager = s_PreloadManager.load(std::memory_order_relaxed);
    if (manager == nullptr)
    {
        manager = NIMBO_NEW(PreloadManager, kMemManager);
        s_PreloadManager.store(manager, std::memory_order_release);
    }
    return *manager;
}

void StopPreloadManager()
{
    if (PreloadManager* manager = s_PreloadManager.load(std::memory_order_acquire))
        manager->Stop();
}

void DestroyPreloadManager()
{
    std::lock_guard<std::mutex> lock(s_PreloadManagerCreation);
    // The pointer is cleared before deletion, so a later StopPreloadManager finds nothing. The
    // destructor stops the thread, and deleting null does no harm when no manager was made.
    PreloadManager* manager = s_PreloadManager.exchange(nullptr, std::memory_order_acq_rel);
    NIMBO_DELETE(manager, kMemManager);
}
