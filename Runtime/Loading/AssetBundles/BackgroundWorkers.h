#pragma once
// The process-wide service for blocking file work off the main thread: a job queue ("Background
// Workers", one lowest-priority worker per processor, 32 KB of temporary allocator each) on which
// bundles are opened, verified and converted, and a list of callbacks that any thread posts for
// the main thread, run once per frame by the player loop's asset-bundle hook.
//
// Any thread may Enqueue and PostToMainThread; Initialize, RunMainThreadCallbacks and Shutdown
// belong to the main thread. The list's mutex is never held while a callback runs, so a callback
// may post again (it runs at the next RunMainThreadCallbacks). Before Initialize and after
// Shutdown, Enqueue and PostToMainThread do nothing. Jobs get no completion handle: each reports
// its own outcome.
//
// A forked child inherits the service but none of its worker threads: there Shutdown forgets the
// parent's queue instead of joining workers the child never had, and first use starts the
// child's own.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>

class JobQueue;

class BackgroundWorkers
{
public:
    using Callback = void (*)(void* userData);

    BackgroundWorkers();
    ~BackgroundWorkers();
    BackgroundWorkers(const BackgroundWorkers&) = delete;
    BackgroundWorkers& operator=(const BackgroundWorkers&) = delete;

    // False when already initialized.
    bool Initialize();
    void Enqueue(Callback function, void* userData);
    void PostToMainThread(Callback function, void* userData);
    void RunMainThreadCallbacks();
    // Lets the queued jobs finish, then stops and destroys the queue.
    void Shutdown();

    bool IsInitialized() const { return m_Initialized.load(std::memory_order_acquire); }
    // Null until initialized.
    JobQueue* GetJobQueue() const { return m_Queue; }
    // False in a forked child of the process that initialized the service.
    bool IsOwnedByThisProcess() const;

private:
    struct PendingCallback
    {
        Callback function;
        void* userData;
    };

    JobQueue* m_Queue;
    dynamic_array<PendingCallback> m_PendingCallbacks;
    Mutex m_Mutex;
    // The process whose threads the queue's workers are.
    int m_OwnerProcess;
    // Read by any thread that posts or enqueues.
    std::atomic<bool> m_Initialized;
};

// The service, created and initialized on first use.
BackgroundWorkers* GetBackgroundWorkers();

// The processor count the worker count is taken from; tests inject one. Null restores the
// system's. Returns the previous source.
using ProcessorCountSource = int (*)();
ProcessorCountSource SetBackgroundWorkersProcessorCountSource(ProcessorCountSource source);
