/*
 * Runs engine threads on pthreads and wraps a few process services: fork handlers, processor count
 * and memory barriers. Start fills the fields, creates the OS thread and blocks until
 * ThreadStartRoutine has stored its id; that routine then sets the thread up, runs the body and
 * clears the running flag. Owner and thread talk through the atomics in Thread, while m_HasHandle
 * is the owner's own record of whether Join has something to release.
 */
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ProcessMemoryBarrier.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/membarrier.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace
{
void SetOSThreadPriority(uint32_t threadID, int osLevel)
{
    // Raising a priority needs a privilege the player usually lacks; the thread then simply
    // keeps its level.
    setpriority(PRIO_PROCESS, static_cast<id_t>(threadID), OSLevelToNice(osLevel));
}

std::atomic<ThreadPrioritySetter> s_PrioritySetter{&SetOSThreadPriority};

// A value outside the four priorities, such as 3, has no level, so the setter is not called and
// the thread keeps what it has.
void ApplyPriority(uint32_t threadID, int priority)
{
    int level;
    if (ThreadPriorityToOSLevel(priority, level))
        s_PrioritySetter.load(std::memory_order_acquire)(threadID, level);
}
} // namespace

ThreadPrioritySetter SetThreadPrioritySetterForTests(ThreadPrioritySetter setter)
{
    return s_PrioritySetter.exchange(setter ? setter : &SetOSThreadPriority);
}

void Thread::Start(EntryFunction entry, void* userData, uint32_t stackSize)
{
    m_Entry = entry;
    m_UserData = userData;
    // The flags are set before pthread_create because the new thread may run its body before that
    // call returns.
    m_QuitRequested.store(false, std::memory_order_seq_cst);
    m_Running.store(true, std::memory_order_seq_cst);
    // Back to 0 so that the wait below also blocks on a restart, instead of returning at once with
    // the id of the earlier run.
    m_ThreadID.store(0, std::memory_order_relaxed);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize);
    const int result = pthread_create(&m_Handle, &attributes, &Thread::ThreadStartRoutine, this);
    pthread_attr_destroy(&attributes);
    if (result != 0)
    {
        m_Running.store(false, std::memory_order_seq_cst);
        char message[256];
        std::snprintf(message, sizeof(message), "Could not start thread '%s': %s", m_Name ? m_Name : "",
                      std::strerror(result));
        ErrorString(message);
        // Without a thread nobody stores an id, so returning here keeps the wait below from
        // blocking forever.
        return;
    }
    m_HasHandle = true;
    // The OS id is only known inside the new thread; callers expect it once Start returns.
    m_ThreadID.wait(0, std::memory_order_acquire);
}

void* Thread::ThreadStartRoutine(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    const uint32_t threadID = GetCurrentThreadID();
    thread->m_ThreadID.store(threadID, std::memory_order_release);
    thread->m_ThreadID.notify_all();

    GetMemoryManager().InitializeCurrentThread(thread->m_TempAllocatorSize);
    const ThreadPriority priority = thread->m_Priority.load(std::memory_order_acquire);
    if (priority != kNormalPriority)
        ApplyPriority(threadID, priority);
    if (thread->m_Name != nullptr)
        SetCurrentThreadName(threadID, thread->m_Name);

    void* const result = thread->m_Entry(thread->m_UserData);

    // From here on the owner may join and destroy the Thread: touch nothing of it afterwards.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    // Works on the calling thread and needs no Thread object. Join still waits for it, since
    // pthread_join returns only when this routine has ended.
    GetMemoryManager().ReleaseCurrentThread();
    return result;
}

void Thread::RequestQuit()
{
    m_QuitRequested.store(true, std::memory_order_seq_cst);
}

void Thread::Join()
{
    const uint32_t threadID = m_ThreadID.load(std::memory_order_acquire);
    if (threadID != 0 && threadID == GetCurrentThreadID())
    {
        char message[512];
        std::snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***",
                      m_Name ? m_Name : "(null)");
        ErrorString(message);
        return;
    }
    // Joining is also what releases a thread whose body has returned already.
    if (m_HasHandle)
    {
        pthread_join(m_Handle, nullptr);
        // Cleared so that a second Join does nothing; joining the same pthread twice is undefined.
        m_HasHandle = false;
    }
}

void Thread::StopAndJoin(bool requestQuit)
{
    if (IsRunning() && requestQuit)
        RequestQuit();
    Join();
    m_Running.store(false, std::memory_order_seq_cst);
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (priority == m_Priority.load(std::memory_order_acquire))
        return;
    // Stored before the running check, so a thread that has not started yet picks the value up in
    // ThreadStartRoutine.
    m_Priority.store(priority, std::memory_order_release);
    if (IsRunning())
        ApplyPriority(GetThreadID(), priority);
}

void Thread::Sleep(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    // Negated so that NaN lands here too, with zero, negatives and anything under a millisecond:
    // 0.0009 s is 0.9 ms and only yields.
    if (!(milliseconds >= 1.0))
    {
        sched_yield();
        return;
    }
    // Converting a double beyond the integer range is undefined, hence the cap. 2.5 s gives 2500
    // ms, split below into 2 s and 500000000 ns.
    const int64_t ms = milliseconds > static_cast<double>(INT64_MAX / 1000000)
                           ? INT64_MAX / 1000000
                           : static_cast<int64_t>(milliseconds);
    timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    // A signal ends nanosleep early with EINTR and leaves the unslept time in remaining, so the
    // loop sleeps just the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

void SetCurrentThreadName(uint32_t threadID, const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return;
    // Fifteen characters and the terminator: pthread_setname_np rejects longer text instead of
    // cutting it, and strncpy adds no terminator to a name that fills the space.
    char shortName[16];
    std::strncpy(shortName, name, sizeof(shortName) - 1);
    shortName[sizeof(shortName) - 1] = '\0';
    if (threadID == GetCurrentThreadID())
    {
        pthread_setname_np(pthread_self(), shortName);
        return;
    }
    // Another thread of this process: its name lives in its task entry.
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%u/comm", threadID);
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t written = write(fd, shortName, std::strlen(shortName));
    (void)written;
    close(fd);
}

bool RegisterForkHandlers(void (*prepare)(), void (*parent)(), void (*child)())
{
    return pthread_atfork(prepare, parent, child) == 0;
}

int GetProcessorCount()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
    {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return count;
    }
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1 : static_cast<int>(count);
}

bool ProcessMemoryBarrierAvailable()
{
    // The kernel refuses the private expedited barrier to a process that has not registered, so
    // registration is part of the check. The static runs it once, even when several threads ask
    // first.
    static const bool available = []
    {
        const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0);
        if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
            return false;
        return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0) == 0;
    }();
    return available;
}

// Succeeds only after registration, so ProcessMemoryBarrierAvailable must have answered true
// before.
bool ProcessMemoryBarrier()
{
    return syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0) == 0;
}
