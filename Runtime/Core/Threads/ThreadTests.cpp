/*
 * Checks Thread, Mutex and Semaphore with real OS threads. Several tests pass a struct on their
 * own stack to a body, which writes down what it sees; the test reads it only after Join, which
 * makes the body's writes visible and keeps the struct alive long enough. Priority tests replace
 * the process-wide OS setter with a recorder, except one that checks the real nice value. Where a
 * thread must stay alive during a check, its body waits on a semaphore or polls the quit flag.
 */
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
// Records every OS priority request instead of making it.
struct PriorityRecord
{
    uint32_t threadID;
    int level;
};
// Needed because the start routine records from the new thread while the test thread reads the
// list.
std::mutex s_PriorityMutexThread;
std::vector<PriorityRecord> s_PriorityCallsThread;

void RecordPriorityThread(uint32_t threadID, int level)
{
    std::lock_guard<std::mutex> lock(s_PriorityMutexThread);
    s_PriorityCallsThread.push_back({threadID, level});
}

// Swaps the recorder in for its own lifetime. The setter and the list are shared by the whole
// process, so only one of these may exist at a time, and it must outlive the threads it watches.
class ThreadPriorityRecorder
{
public:
    ThreadPriorityRecorder()
    {
        // The list is global and still holds the calls of an earlier test.
        s_PriorityCallsThread.clear();
        m_Previous = SetThreadPrioritySetterForTests(&RecordPriorityThread);
    }
    ~ThreadPriorityRecorder() { SetThreadPrioritySetterForTests(m_Previous); }
    // Answers a copy, so the checks can go through it without holding the lock.
    std::vector<PriorityRecord> Calls() const
    {
        std::lock_guard<std::mutex> lock(s_PriorityMutexThread);
        return s_PriorityCallsThread;
    }

private:
    ThreadPrioritySetter m_Previous;
};

// What a body saw of its own thread.
struct Observation
{
    // Must be set before Start, because the body dereferences it.
    Thread* thread = nullptr;
    uint32_t id = 0;
    // The starting values are the opposite of what the tests expect, so a body that never ran
    // cannot pass.
    bool isMainThread = true;
    bool tempAllocatorUsable = false;
    bool runningInside = false;
    size_t priorityCallsAtStart = 0;
    char name[32] = {};
};

void* ObserveBody(void* data)
{
    auto* o = static_cast<Observation*>(data);
    // Taken before anything else in the body: a count of 1 proves that the start routine had
    // applied the priority by then.
    o->priorityCallsAtStart = []
    {
        std::lock_guard<std::mutex> lock(s_PriorityMutexThread);
        return s_PriorityCallsThread.size();
    }();
    o->id = GetCurrentThreadID();
    o->isMainThread = CurrentThreadIsMainThread();
    o->tempAllocatorUsable = GetMemoryManager().GetAllocator(kMemTempAlloc)->IsUsableOnThisThread();
    o->runningInside = o->thread->IsRunning();
    pthread_getname_np(pthread_self(), o->name, sizeof(o->name));
    return data;
}

TEST(Thread, StartRunsBodyWithItsOwnTempAllocatorAndJoinReleasesIt)
{
    Thread thread;
    EXPECT_EQ(thread.GetTempAllocatorSize(), 65536u);
    EXPECT_EQ(thread.GetPriority(), kNormalPriority);
    Observation o;
    o.thread = &thread;
    thread.Start(&ObserveBody, &o);
    EXPECT_TRUE(thread.HasHandle());
    EXPECT_NE(thread.GetThreadID(), 0u); // known as soon as Start returns
    thread.Join();
    EXPECT_FALSE(thread.HasHandle());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(o.runningInside);
    // The id outlives Join; only the next Start resets it.
    EXPECT_EQ(o.id, thread.GetThreadID());
    EXPECT_NE(o.id, GetCurrentThreadID());
    EXPECT_FALSE(o.isMainThread);
    EXPECT_TRUE(o.tempAllocatorUsable);
    EXPECT_TRUE(CurrentThreadIsMainThread());
}

TEST(Thread, NamesAreCutToFifteenCharacters)
{
    struct Case
    {
        const char* name;
        const char* seen;
    };
    // One name under the limit, one of exactly 15 characters, and one of 18 that loses its last
    // three.
    const Case cases[] = {{"Loading", "Loading"},
                          {"Exactly15Chars!", "Exactly15Chars!"},
                          {"BatchDeleteObjects", "BatchDeleteObje"}};
    for (const Case& c : cases)
    {
        Thread thread;
        thread.SetName(c.name);
        Observation o;
        o.thread = &thread;
        thread.Start(&ObserveBody, &o);
        thread.Join();
        EXPECT_STREQ(o.name, c.seen) << c.name;
    }
}

TEST(Thread, PriorityMapsToOSLevels)
{
    struct Case
    {
        int priority;
        bool mapped;
        int level;
    };
    const Case cases[] = {{kLowPriority, true, -2},
                          {kBelowNormalPriority, true, -1},
                          {kNormalPriority, true, 0},
                          {kHighPriority, true, 2},
                          {3, false, 0},
                          {-1, false, 0}};
    for (const Case& c : cases)
    {
        int level = 99;
        EXPECT_EQ(ThreadPriorityToOSLevel(c.priority, level), c.mapped) << c.priority;
        // An unmapped priority leaves level untouched, so the 0 in those rows is a filler and is
        // not compared.
        if (c.mapped)
        {
            EXPECT_EQ(level, c.level) << c.priority;
        }
    }
}

TEST(Thread, NormalPriorityNeverAsksTheOSAndHighIsAppliedBeforeTheBody)
{
    ThreadPriorityRecorder recorder;
    {
        Thread thread;
        Observation o;
        o.thread = &thread;
        thread.Start(&ObserveBody, &o);
        thread.Join();
        EXPECT_TRUE(recorder.Calls().empty());
    }
    // A priority set before Start makes no OS call of its own; the single call comes from the
    // start routine, on the new thread.
    Thread thread;
    thread.SetPriority(kHighPriority);
    EXPECT_TRUE(recorder.Calls().empty()); // not running: only stored
    Observation o;
    o.thread = &thread;
    thread.Start(&ObserveBody, &o);
    thread.Join();
    const auto calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].threadID, o.id);
    EXPECT_EQ(calls[0].level, kThreadPriorityHighest);
    EXPECT_EQ(o.priorityCallsAtStart, 1u);
}

// Holds a thread inside its body: started tells the test that the body is running, release lets it
// end.
struct GateBody
{
    Semaphore started;
    Semaphore release;
    static void* Run(void* data)
    {
        auto* gate = static_cast<GateBody*>(data);
        gate->started.Signal();
        gate->release.WaitForSignal();
        return nullptr;
    }
};

TEST(Thread, SetPriorityAppliesToARunningThreadOnlyWhenChanged)
{
    ThreadPriorityRecorder recorder;
    Thread thread;
    GateBody gate;
    thread.Start(&GateBody::Run, &gate);
    gate.started.WaitForSignal();
    thread.SetPriority(kNormalPriority); // unchanged
    EXPECT_TRUE(recorder.Calls().empty());
    thread.SetPriority(kBelowNormalPriority);
    thread.SetPriority(kBelowNormalPriority);
    // Released only after the priority changes, so the thread was surely running for each of them.
    // The second identical request returned early, which leaves one call.
    gate.release.Signal();
    thread.Join();
    const auto calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].threadID, thread.GetThreadID());
    EXPECT_EQ(calls[0].level, kThreadPriorityBelowNormal);
}

void* ReadNice(void* data)
{
    errno = 0;
    *static_cast<int*>(data) = getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadID()));
    return nullptr;
}

TEST(Thread, LowPriorityLowersTheRealNiceValue)
{
    // Lowering a priority needs no privilege, so the real service can be checked.
    const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadID()));
    // Low priority means nice 10. From 11 upwards, reaching it would be a raise that needs a
    // privilege, and at 10 the test would show no change.
    if (own > 9)
        GTEST_SKIP() << "the test process already runs at nice " << own;
    Thread thread;
    thread.SetPriority(kLowPriority);
    // Outside the nice range of -20 to 19, so it cannot be mistaken for a reading.
    int nice = -100;
    thread.Start(&ReadNice, &nice);
    thread.Join();
    EXPECT_EQ(nice, OSLevelToNice(kThreadPriorityLowest));
}

// The body joins the thread it runs on. That call returns before it touches the handle, so the
// test's own Join can still release the thread.
struct SelfJoin
{
    Thread* thread;
    static void* Run(void* data)
    {
        static_cast<SelfJoin*>(data)->thread->Join(); // must report and return
        return nullptr;
    }
};

TEST(Thread, JoinOnItselfIsReportedAndReturns)
{
    LogCapture log;
    Thread thread;
    thread.SetName("Loader");
    SelfJoin body{&thread};
    thread.Start(&SelfJoin::Run, &body);
    thread.Join();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_TRUE(log.Contains("***Thread 'Loader' tried to join itself!***"));
}

// Receives its own Thread as user data. The zero sleep yields the processor between polls.
void* RunUntilQuit(void* data)
{
    auto* thread = static_cast<Thread*>(data);
    while (!thread->IsQuitRequested())
        Thread::Sleep(0.0);
    return nullptr;
}

TEST(Thread, StopAndJoinAsksARunningThreadToQuit)
{
    Thread thread;
    thread.Start(&RunUntilQuit, &thread);
    EXPECT_FALSE(thread.IsQuitRequested());
    thread.StopAndJoin(true);
    // The request stays visible after the join; Start is what clears it.
    EXPECT_TRUE(thread.IsQuitRequested());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.HasHandle());
    thread.StopAndJoin(true); // joined already: nothing left to do
    EXPECT_FALSE(thread.HasHandle());
}

TEST(Thread, SetCurrentThreadNameWithoutANameChangesNothing)
{
    char before[32];
    pthread_getname_np(pthread_self(), before, sizeof(before));
    SetCurrentThreadName(GetCurrentThreadID(), nullptr);
    SetCurrentThreadName(GetCurrentThreadID(), "");
    char after[32];
    pthread_getname_np(pthread_self(), after, sizeof(after));
    EXPECT_STREQ(before, after);
}

TEST(Mutex, IsRecursiveAndExcludesOtherThreads)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock()); // the holder may take it again
    // Recursion would let this thread succeed again, so exclusion can only be seen from a second
    // thread.
    bool otherGotIt = true;
    std::thread other(
        [&]
        {
            otherGotIt = mutex.TryLock();
            if (otherGotIt)
                mutex.Unlock();
        });
    other.join();
    EXPECT_FALSE(otherGotIt);
    // Two unlocks, one for Lock and one for the successful TryLock; the mutex is free for others
    // only after both.
    mutex.Unlock();
    mutex.Unlock();
    std::thread again(
        [&]
        {
            otherGotIt = mutex.TryLock();
            if (otherGotIt)
                mutex.Unlock();
        });
    again.join();
    EXPECT_TRUE(otherGotIt);
}

TEST(Semaphore, CountsSignals)
{
    Semaphore semaphore;
    EXPECT_FALSE(semaphore.TryWait());
    semaphore.Signal(3);
    EXPECT_TRUE(semaphore.TryWait());
    // Of the three signals one was taken, so Reset has two to discard before the next TryWait
    // fails.
    semaphore.Reset();
    EXPECT_FALSE(semaphore.TryWait());
    Semaphore started(1);
    EXPECT_TRUE(started.TryWait());
}
} // namespace
