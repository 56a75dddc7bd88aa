#pragma once
// Every asynchronous load of the player goes through the preload manager. AddToQueue (any
// thread) hands it an operation; the "NimboPreload" thread, started by the first main-thread step
// that finds something queued, takes the operation of highest priority (queue order on ties) and
// runs its Perform; the main thread then integrates taken operations strictly in the order they
// were taken, within a time budget per frame set by the background loading priority. An
// operation that may not activate yet holds back every one behind it. The queue lock guards
// both lists and is never held while an operation runs.
//
// UpdatePreloading, WaitForAll, UpdateStep, Stop and the priority setter are main-thread calls.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Core/Threads/AutoResetEvent.h"

#include <condition_variable>
#include <mutex>
#include "Runtime/Core/Scripting/ScriptingThreads.h"

#include <atomic>
#include <cstdint>
#include <memory>

enum PreloadOperationStatus : int32_t
{
    kPreloadOperationQueued = 0, // or being performed
    kPreloadOperationPerformed = 1,
    kPreloadOperationDone = 2,
};

class PreloadManagerOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return m_Status.load() == kPreloadOperationDone; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
    int32_t GetPriority() const override { return m_Priority; }
    void SetPriority(int32_t priority) override { m_Priority = priority; }
    bool GetAllowSceneActivation() const override { return true; }
    void SetAllowSceneActivation(bool) override {}
    virtual void ReportTimings(float performMs, float integrationMs, float timeSlicedMs, float totalMs)
    {
        (void)performMs;
        (void)integrationMs;
        (void)timeSlicedMs;
        (void)totalMs;
    }
    // Loading-thread work.
    virtual void Perform() = 0;
    // Main-thread slicing within budgetMs; true once nothing is left to slice.
    virtual bool IntegrateTimeSliced(int32_t budgetMs)
    {
        (void)budgetMs;
        return true;
    }
    // The final main-thread step.
    virtual void IntegrateMainThread() {}
    virtual bool MustCompleteNextFrame() const { return false; }
    // False makes the loading thread wait until this operation is integrated.
    virtual bool CanContinueBeforeIntegration() const { return true; }
    virtual core::string GetDebugName() const { return core::string(); }

    // For an operation that has nothing to do and is never queued.
    void CompleteImmediately()
    {
        m_Progress.store(1.0f, std::memory_order_relaxed);
        m_Status.store(kPreloadOperationPerformed);
        m_Status.store(kPreloadOperationDone);
    }

    int32_t GetStatus() const { return m_Status.load(); }
    void SetStatus(int32_t status) { m_Status.store(status); } // seq_cst: a full fence
    std::atomic<float>* GetProgressOutput() { return &m_Progress; }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }

    uint64_t m_StartTime = 0;
    uint64_t m_MainThreadTime = 0;
    uint64_t m_PerformTime = 0;

protected:
    ~PreloadManagerOperation() override = default;

private:
    std::atomic<int32_t> m_Status{kPreloadOperationQueued};
    int32_t m_Priority = 0;
    // Written by the loading thread, read by the main thread.
    std::atomic<float> m_Progress{0.0f};
};

class PreloadManager : public Thread
{
public:
    static constexpr uint32_t kThreadStackSize = 0x20000;
    static constexpr uint32_t kThreadTempAllocatorSize = 0x40000;
    static constexpr int32_t kUnlimitedBudget = 0x7FFFFFFF;
    enum UpdateMode : int
    {
        kUpdateStopping = 1,
        kUpdateWaitingForAll = 2,
    };
    using Clock = uint64_t (*)();

    // Priority 1, thread named "NimboPreload" and not started.
    PreloadManager();
    ~PreloadManager();

    // Takes one reference; null is ignored. Any thread.
    void AddToQueue(PreloadManagerOperation* operation);
    void UpdatePreloading();
    void WaitForAll();
    // One integration attempt; true when an operation was integrated.
    bool UpdateStep(int mode, int32_t budgetMs);
    bool IsLoadingOrQueued();
    // Requests the thread to quit, integrates what it took, joins it and cancels what was never
    // started. A later step starts the thread again.
    void Stop();

    int GetThreadPriority() const { return GetPriority(); }
    void SetThreadPriority(int priority) { SetPriority(static_cast<ThreadPriority>(priority)); }

    // Budget of one frame's integration for a background loading priority.
    static int32_t GetBudgetMs(int priority);

    // Tests drive budgets with a clock of their own; null restores the tick counter.
    static void SetClockForTests(Clock clock);

private:
    static void* ThreadEntry(void* manager);
    void ThreadLoop();
    PreloadManagerOperation* PopNext();
    void WaitForIntegration();
    // The waits between steps: up to 0.01 s, ended early by news from the loading thread (an
    // operation performed, the thread leaving), so a load is not rounded up to whole polls.
    uint64_t GetThreadProgress();
    void ReportThreadProgress();
    void WaitForThreadProgress(uint64_t seen);
    void PaceBetweenSteps(bool integrated, uint64_t seen, bool& retried);

    std::unique_ptr<Semaphore> m_WorkSemaphore;
    std::mutex m_ProgressMutex;
    std::condition_variable m_ProgressCondition;
    uint64_t m_ThreadProgress = 0;
    AutoResetEvent m_IntegrationEvent;
    Mutex m_QueueLock;
    dynamic_array<PreloadManagerOperation*> m_Queue;
    dynamic_array<PreloadManagerOperation*> m_IntegrationList;
    ScriptingDomainPtr m_ScriptingDomain = nullptr;
};

// The one manager, created on first call.
PreloadManager& GetPreloadManager();
// Nothing when no manager exists.
void StopPreloadManager();
void DestroyPreloadManager();
