#pragma once
// Every engine thread starts through Thread: the start routine gives the thread its temporary
// allocator, applies its priority and name, runs the body and releases the thread's allocators
// again before it ends. A Thread is owned and driven by one controlling thread (Start, Join,
// SetPriority, StopAndJoin); the body only polls IsQuitRequested. Destroying a Thread does
// nothing by itself: Join releases the OS thread.
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/ThreadPriority.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

class Thread
{
public:
    using EntryFunction = void* (*)(void* userData);
    static constexpr uint32_t kDefaultTempAllocatorSize = 65536;

    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Returns once the OS thread exists and its id is known. stackSize 0 is the system default.
    void Start(EntryFunction entry, void* userData, uint32_t stackSize = 0);
    void RequestQuit();
    // Waits for the thread and releases it. Called on the thread itself it reports the mistake
    // and returns at once.
    void Join();
    // The usual shutdown: asks a running thread to quit when requestQuit is set, then joins.
    void StopAndJoin(bool requestQuit = true);

    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority.load(std::memory_order_acquire); }
    // The name is kept by pointer: pass text that outlives the thread (a literal).
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    void SetTempAllocatorSize(uint32_t size) { m_TempAllocatorSize = size; }
    uint32_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }

    bool IsRunning() const { return m_Running.load(std::memory_order_seq_cst); }
    bool IsQuitRequested() const { return m_QuitRequested.load(std::memory_order_seq_cst); }
    // OS id of the thread; 0 before the first Start.
    uint32_t GetThreadID() const { return m_ThreadID.load(std::memory_order_acquire); }
    bool HasHandle() const { return m_HasHandle; }

    // Sleeps for seconds x 1000 milliseconds, truncated; a zero-millisecond sleep yields.
    static void Sleep(double seconds);
    static void SleepSeconds(double seconds) { Sleep(seconds); }

private:
    static void* ThreadStartRoutine(void* thread);

    pthread_t m_Handle{};
    bool m_HasHandle = false;
    std::atomic<uint32_t> m_ThreadID{0};
    void* m_UserData = nullptr;
    EntryFunction m_Entry = nullptr;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_QuitRequested{false};
    // Read by the start routine while the owner may change it.
    std::atomic<ThreadPriority> m_Priority{kNormalPriority};
    uint32_t m_TempAllocatorSize = kDefaultTempAllocatorSize;
    const char* m_Name = nullptr;
};

// Names a thread for debuggers and system tools; nothing without a name. Linux keeps 15
// characters of it.
void SetCurrentThreadName(uint32_t threadID, const char* name);

// Processors this process may run on (its affinity mask, so a player started under taskset or
// in a container's CPU set does not start workers that only spin on the allowed cores); the
// processors online when the mask cannot be read; never below 1.
int GetProcessorCount();

// Handlers the process runs around every fork: prepare in the forking thread before it, then
// parent in the parent and child in the child after it. False when they cannot be registered.
bool RegisterForkHandlers(void (*prepare)(), void (*parent)(), void (*child)());

// Processor hint inside spin-wait loops.
inline void CpuPause()
{
    __builtin_ia32_pause();
}

// The service that applies an OS priority level to a thread; tests swap in a recorder. Returns
// the previous service; null restores the real one. Failing to apply (no privilege to raise a
// priority) is not an error.
using ThreadPrioritySetter = void (*)(uint32_t threadID, int osLevel);
ThreadPrioritySetter SetThreadPrioritySetterForTests(ThreadPrioritySetter setter);
