/*
 * Runs the worker service with real threads and checks its worker count and priority, the order of
 * posted callbacks, what is dropped outside its running time, and its behaviour in a forked child.
 * Jobs report through small structs whose atomic member is set last, and the test thread polls it
 * with WaitFor because the service hands out no completion handle. The fixture's tests use a
 * service of their own, while the fork test and the last test also touch the process-wide one and
 * leave it running for whatever follows.
 */
#include "Runtime/Core/Allocator/MainThreadMemory.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Loading/AssetBundles/BackgroundWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
int OneProcessor()
{
    return 1;
}
// Initialize raises a count below 1 to 1, so this source still gives one worker.
int NoProcessors()
{
    return 0;
}
int FourProcessors()
{
    return 4;
}

// Priorities may be set on a thread other than the one that reads the set, hence the lock.
std::mutex s_PriorityLock;
std::set<uint32_t> s_LowestPriorityThreads;
// Other levels are ignored, so a thread id in the set means that thread was given the lowest
// priority.
void RecordPriority(uint32_t threadID, int level)
{
    std::lock_guard<std::mutex> lock(s_PriorityLock);
    if (level == kThreadPriorityLowest)
        s_LowestPriorityThreads.insert(threadID);
}

class BackgroundWorkersService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Worker threads get temporary allocators only once the main thread's exists.
        InitializeMainThreadMemory();
    }
    // Shutdown does nothing if the test has already stopped the service. The processor count
    // source is process-wide, so an injected one would reach later tests if it weren't reset.
    void TearDown() override
    {
        m_Workers.Shutdown();
        SetBackgroundWorkersProcessorCountSource(nullptr);
    }

    // Gives up after 10000 short sleeps, so a job that never runs fails the test instead of
    // hanging it. The last call decides the result, and the predicate should read atomics, since
    // workers write meanwhile.
    template <typename Predicate>
    static bool WaitFor(Predicate predicate)
    {
        for (int i = 0; i < 10000 && !predicate(); ++i)
            Thread::Sleep(0.001);
        return predicate();
    }

    BackgroundWorkers m_Workers;
};

// The plain fields are written by the worker without a lock. They may be read once done is true,
// because that store comes after them.
struct WorkerFacts
{
    std::atomic<bool> done{false};
    uint32_t thread = 0;
    size_t tempAllocatorSize = 0;
    std::string systemName;
};

void ObserveWorker(void* data)
{
    WorkerFacts& facts = *static_cast<WorkerFacts*>(data);
    facts.thread = GetCurrentThreadID();
    facts.tempAllocatorSize = GetMemoryManager().GetTempAllocatorSize();
    // Linux gives the calling thread's own name here, ending in a newline that getline drops.
    std::ifstream comm("/proc/thread-self/comm");
    std::getline(comm, facts.systemName);
    facts.done.store(true);
}

TEST_F(BackgroundWorkersService, StartsOneLowestPriorityWorkerPerProcessorWithASmallTempAllocator)
{
    struct Case
    {
        ProcessorCountSource source;
        int workers;
    };
    for (const Case& c : {Case{&OneProcessor, 1}, Case{&NoProcessors, 1}, Case{&FourProcessors, 4}})
    {
        // Initialize reads the count once, so the source has to be in place before it. The same
        // goes for the priority setter below.
        SetBackgroundWorkersProcessorCountSource(c.source);
        const ThreadPrioritySetter previous = SetThreadPrioritySetterForTests(&RecordPriority);
        ASSERT_TRUE(m_Workers.Initialize());
        // A second call reports false and keeps the queue that is running.
        EXPECT_FALSE(m_Workers.Initialize());
        JobQueue* queue = m_Workers.GetJobQueue();
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->GetWorkerCount(), c.workers);
        EXPECT_STREQ(queue->GetName(), "Background Workers");
        // The engine keeps the whole name; the system keeps 15 characters of it.
        EXPECT_STREQ(queue->GetThreadName(), "BackgroundWorker");

        WorkerFacts facts;
        m_Workers.Enqueue(&ObserveWorker, &facts);
        ASSERT_TRUE(WaitFor([&] { return facts.done.load(); }));
        EXPECT_NE(facts.thread, GetCurrentThreadID());
        EXPECT_EQ(facts.tempAllocatorSize, 32768u);
        // The name has 10 + 6 = 16 characters, one more than Linux stores for a thread, so the
        // final r is lost.
        EXPECT_EQ(facts.systemName, "BackgroundWorke");
        // Stops the workers before the setter is put back and the set is read.
        m_Workers.Shutdown();
        SetThreadPrioritySetterForTests(previous);
        std::lock_guard<std::mutex> lock(s_PriorityLock);
        EXPECT_EQ(s_LowestPriorityThreads.count(facts.thread), 1u);
        // The system may give a later round's thread the same id, and an old entry would then pass
        // for a new one.
        s_LowestPriorityThreads.clear();
    }
}

// Callbacks append to order under the lock. The posted count tells the test thread that the worker
// is done posting, not that anything has run.
struct Posts
{
    BackgroundWorkers* workers = nullptr;
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> posted{0};
};

void Append(Posts& posts, int value)
{
    std::lock_guard<std::mutex> guard(posts.lock);
    posts.order.push_back(value);
}
void RunFirst(void* data)
{
    Append(*static_cast<Posts*>(data), 1);
}
void RunSecond(void* data)
{
    Append(*static_cast<Posts*>(data), 2);
}
// Posts while RunMainThreadCallbacks is going through the list it took. The new entry lands in the
// service's list, so it waits for the next run.
void RunPostingAgain(void* data)
{
    Posts& posts = *static_cast<Posts*>(data);
    Append(posts, 3);
    posts.workers->PostToMainThread(&RunFirst, &posts);
}
void PostTwoFromWorker(void* data)
{
    Posts& posts = *static_cast<Posts*>(data);
    posts.workers->PostToMainThread(&RunFirst, &posts);
    posts.workers->PostToMainThread(&RunSecond, &posts);
    // Stored after both posts, so a test that sees 2 knows both are in the list, in this order.
    posts.posted.store(2);
}

TEST_F(BackgroundWorkersService, RunsPostedCallbacksInOrderAtTheNextRun)
{
    ASSERT_TRUE(m_Workers.Initialize());
    Posts posts;
    posts.workers = &m_Workers;
    m_Workers.Enqueue(&PostTwoFromWorker, &posts);
    ASSERT_TRUE(WaitFor([&] { return posts.posted.load() == 2; }));
    // Posting from a worker runs nothing by itself; the callbacks wait for the main thread's call.
    EXPECT_TRUE(posts.order.empty());
    m_Workers.RunMainThreadCallbacks();
    EXPECT_EQ(posts.order, (std::vector<int>{1, 2}));

    // A callback that posts again: the new one waits for the next run.
    m_Workers.PostToMainThread(&RunPostingAgain, &posts);
    m_Workers.RunMainThreadCallbacks();
    EXPECT_EQ(posts.order, (std::vector<int>{1, 2, 3}));
    m_Workers.RunMainThreadCallbacks();
    EXPECT_EQ(posts.order, (std::vector<int>{1, 2, 3, 1}));
    // The list is empty by now, so the run changes nothing and the size stays at 4.
    m_Workers.RunMainThreadCallbacks();
    EXPECT_EQ(posts.order.size(), 4u);
}

TEST_F(BackgroundWorkersService, DoesNothingBeforeInitializeAndAfterShutdown)
{
    Posts posts;
    posts.workers = &m_Workers;
    std::atomic<int> jobs{0};
    // A lambda without captures converts to the plain function pointer that Enqueue takes; the
    // counter travels as user data.
    auto count = [](void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); };
    m_Workers.PostToMainThread(&RunFirst, &posts);
    m_Workers.Enqueue(count, &jobs);

    ASSERT_TRUE(m_Workers.Initialize());
    m_Workers.RunMainThreadCallbacks();
    // The early post was dropped, not kept for later, so the first run after Initialize finds
    // nothing.
    EXPECT_TRUE(posts.order.empty());
    // Shutdown lets queued jobs finish.
    for (int i = 0; i < 20; ++i)
        m_Workers.Enqueue(count, &jobs);
    m_Workers.Shutdown();
    // Exactly 20: the jobs queued before Shutdown have all run, and the one enqueued before
    // Initialize has left no trace.
    EXPECT_EQ(jobs.load(), 20);
    EXPECT_EQ(m_Workers.GetJobQueue(), nullptr);

    m_Workers.Enqueue(count, &jobs);
    m_Workers.PostToMainThread(&RunFirst, &posts);
    m_Workers.RunMainThreadCallbacks();
    EXPECT_EQ(jobs.load(), 20);
    EXPECT_TRUE(posts.order.empty());
    // A service object can be started again after Shutdown; TearDown stops it.
    EXPECT_TRUE(m_Workers.Initialize());
}

// A child forked while the workers run (the test runner's death tests, a player run in a child)
// has none of their threads: its shutdown must not wait for them, and its jobs get its own
// workers. The alarm turns a wait for the parent's workers into a failure.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BACKGROUND_WORKERS_TESTS_UNDER_TSAN 1
#endif
#endif

TEST_F(BackgroundWorkersService, AForkedChildNeitherJoinsTheParentsWorkersNorQueuesOnThem)
{
#ifdef BACKGROUND_WORKERS_TESTS_UNDER_TSAN
    GTEST_SKIP() << "the thread sanitizer cannot start threads in a child forked from a threaded parent";
#endif
    ASSERT_TRUE(m_Workers.Initialize());
    BackgroundWorkers* shared = GetBackgroundWorkers();
    ASSERT_TRUE(shared->IsInitialized());
    // Kept for both sides. The child's new queue must differ from it, which holds since the
    // inherited queue is not freed and its address stays taken; the parent must still have it at
    // the end.
    JobQueue* parentQueue = shared->GetJobQueue();
    // The block runs in the forked child. It prints its four results, so a mismatch shows which
    // step failed, and leaves with _exit, which skips the exit handlers and static destructors
    // copied from the parent.
    EXPECT_EXIT(
        {
            alarm(20);
            const bool inherited = !m_Workers.IsOwnedByThisProcess();
            m_Workers.Shutdown();
            const bool forgotten = m_Workers.GetJobQueue() == nullptr && !m_Workers.IsInitialized();
            BackgroundWorkers* workers = GetBackgroundWorkers();
            const bool ownQueue = workers == shared && workers->IsOwnedByThisProcess() &&
                                  workers->GetJobQueue() != nullptr && workers->GetJobQueue() != parentQueue;
            WorkerFacts facts;
            workers->Enqueue(&ObserveWorker, &facts);
            const bool ran = WaitFor([&] { return facts.done.load(); });
            workers->Shutdown();
            std::fprintf(stderr, "inherited %d forgotten %d own queue %d ran %d\n", inherited, forgotten,
                         ownQueue, ran);
            _exit(inherited && forgotten && ownQueue && ran ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "inherited 1 forgotten 1 own queue 1 ran 1");
    // The parent's workers are untouched by the child.
    EXPECT_TRUE(m_Workers.IsOwnedByThisProcess());
    // Having the queue isn't enough: a job that completes shows that the parent's threads still
    // serve it.
    WorkerFacts facts;
    m_Workers.Enqueue(&ObserveWorker, &facts);
    EXPECT_TRUE(WaitFor([&] { return facts.done.load(); }));
    EXPECT_EQ(GetBackgroundWorkers()->GetJobQueue(), parentQueue);
    // The process-wide service stays up: once shut down it never starts again in this process.
}

// Holds whether or not an earlier test of the process has already created the service, since it
// asks for a running service and the same address twice.
TEST(BackgroundWorkersAccess, FirstUseCreatesAndInitializesTheService)
{
    BackgroundWorkers* workers = GetBackgroundWorkers();
    ASSERT_NE(workers, nullptr);
    EXPECT_TRUE(workers->IsInitialized());
    EXPECT_EQ(GetBackgroundWorkers(), workers);
    // Left up: once shut down the process-wide service never starts again, and later tests of the
    // process use it.
}
} // namespace
