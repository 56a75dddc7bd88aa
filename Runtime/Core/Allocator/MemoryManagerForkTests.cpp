// A child forked while other threads allocate and free must find every allocator lock free:
// the parent's other threads do not exist in the child, so a lock one of them held at the
// fork would stay held there forever.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MEMORY_MANAGER_FORK_TESTS_UNDER_TSAN 1
#endif
#endif

namespace
{
// A request of the mix, picked to reach one of the allocators' locks: small blocks (shared
// stacks, page carving), the 129-256 byte class (a thread cache's refill takes several blocks
// under one hold of its heap's lock), pooled and large heap blocks of two entries, job-temp
// blocks big enough to fill their blocks, and the reserved animation range.
struct ForkMixRequest
{
    MemoryLabel label;
    size_t size;
};
constexpr ForkMixRequest kForkMix[] = {
    {kMemDefault, 48},       {kMemString, 120},        {kMemDefault, 200},         {kMemNewDelete, 250},
    {kMemDefault, 3000},     {kMemTexture, 6000},      {kMemDefault, 400 * 1024},  {kMemTexture, 300 * 1024},
    {kMemTempJobAlloc, 96 * 1024}, {kMemAnimation, 2000}, {kMemManager, 64},
};
constexpr int kForkMixCount = sizeof(kForkMix) / sizeof(kForkMix[0]);
constexpr int kForkMixCopies = 4;

// One pass: every request several times over, freed in another order than taken.
void RunForkMix()
{
    void* blocks[kForkMixCount * kForkMixCopies];
    for (int i = 0; i < kForkMixCount * kForkMixCopies; ++i)
        blocks[i] = NIMBO_MALLOC(kForkMix[i % kForkMixCount].label, kForkMix[i % kForkMixCount].size);
    for (int i = kForkMixCount * kForkMixCopies - 1; i >= 0; i -= 2)
        NIMBO_FREE(kForkMix[i % kForkMixCount].label, blocks[i]);
    for (int i = kForkMixCount * kForkMixCopies - 2; i >= 0; i -= 2)
        NIMBO_FREE(kForkMix[i % kForkMixCount].label, blocks[i]);
}

// Main-heap blocks the forking thread hands to the workers, whose frees of them queue for
// the main thread. Fixed room, so handing over allocates nothing.
class ForkHandOver
{
public:
    void Give(void* p)
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_Count < kRoom)
            m_Blocks[m_Count++] = p;
        else
            NIMBO_FREE(kMemDefault, p);
    }
    void* Take()
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Count > 0 ? m_Blocks[--m_Count] : nullptr;
    }

private:
    static constexpr int kRoom = 64;
    Mutex m_Mutex;
    void* m_Blocks[kRoom] = {};
    int m_Count = 0;
};

struct ForkStressState
{
    ForkHandOver handOver;
    std::atomic<bool> stop{false};
};

void* ForkStressWorker(void* userData)
{
    auto* state = static_cast<ForkStressState*>(userData);
    while (!state->stop.load(std::memory_order_relaxed))
    {
        RunForkMix();
        while (void* p = state->handOver.Take())
            NIMBO_FREE(kMemDefault, p);
        GetMemoryManager().GetTotalAllocatedMemory();
    }
    return nullptr;
}

void* ForkMixOnce(void*)
{
    RunForkMix();
    return nullptr;
}

// Threads that start and end all the time: their caches and temp stacks are created and
// released under the registries' and the temp allocator's locks.
void* ForkStressChurner(void* userData)
{
    auto* state = static_cast<ForkStressState*>(userData);
    while (!state->stop.load(std::memory_order_relaxed))
    {
        Thread shortLived;
        shortLived.Start(&ForkMixOnce, nullptr);
        shortLived.Join();
    }
    return nullptr;
}

// In the child: the forking thread and a new thread allocate and free through every allocator,
// and the totals and ownership look-ups walk them all: exits 0 once all of it returned, and a
// wait on a lock nobody in the child holds ends at the alarm.
[[noreturn]] void ForkedChildAllocates()
{
    alarm(20);
    RunForkMix();
    Thread worker;
    worker.Start(&ForkMixOnce, nullptr);
    worker.Join();
    MemoryManager& manager = GetMemoryManager();
    manager.GetTotalAllocatedMemory();
    char overview[4096];
    manager.WriteMemoryOverview(overview, sizeof(overview));
    int local = 0;
    manager.FindOwningAllocator(&local);
    _exit(0);
}

// Forks again and again while the workers run; the first child that did not end well, if any.
struct ForkOutcome
{
    int failedChild = -1;
    int status = 0;
};
constexpr int kForks = 100;

void ForkChildrenRepeatedly(ForkStressState& state, ForkOutcome& outcome)
{
    for (int i = 0; i < kForks && outcome.failedChild < 0; ++i)
    {
        // Main-heap blocks when this is the main thread, which the workers then free.
        for (int k = 0; k < 4; ++k)
            state.handOver.Give(NIMBO_MALLOC(kMemDefault, 3000));
        const pid_t child = fork();
        if (child == 0)
            ForkedChildAllocates();
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            outcome = {i, status};
    }
}

struct ForkFromWorker
{
    ForkStressState* state;
    ForkOutcome outcome;
    std::atomic<bool> done{false};
};

void* ForkChildrenFromWorker(void* userData)
{
    auto* run = static_cast<ForkFromWorker*>(userData);
    ForkChildrenRepeatedly(*run->state, run->outcome);
    run->done.store(true);
    return nullptr;
}

std::string DescribeForkOutcome(const ForkOutcome& outcome)
{
    const bool hung = WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGALRM;
    return "child " + std::to_string(outcome.failedChild) + " of " + std::to_string(kForks) +
           (hung ? " hung on a lock held at the fork" : " failed");
}

// Workers allocating through every allocator, a thread that keeps starting short-lived ones,
// and forks from the main thread, or from a worker while the main thread allocates too (its
// heaps take no lock, so they may be mid-change at that fork).
class MemoryManagerFork : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef MEMORY_MANAGER_FORK_TESTS_UNDER_TSAN
        GTEST_SKIP() << "the thread sanitizer cannot start threads in a child forked from a threaded parent";
#endif
#if PLAYER_SYSTEM_HEAP
        // The blocks come from the sanitizer's heap, whose locks around a fork are its runtime's,
        // not the engine's: some children hang inside it.
        GTEST_SKIP() << "system-heap build: the blocks and their locks are the sanitizer heap's";
#endif
        for (Thread& worker : m_Workers)
            worker.Start(&ForkStressWorker, &m_State);
        m_Churner.Start(&ForkStressChurner, &m_State);
        m_Started = true;
    }
    void TearDown() override
    {
        if (!m_Started)
            return;
        m_State.stop.store(true);
        for (Thread& worker : m_Workers)
            worker.Join();
        m_Churner.Join();
        while (void* p = m_State.handOver.Take())
            NIMBO_FREE(kMemDefault, p);
    }

    ForkStressState m_State;
    Thread m_Workers[3];
    Thread m_Churner;
    bool m_Started = false;
};

TEST_F(MemoryManagerFork, ChildrenOfTheMainThreadFindEveryAllocatorLockFree)
{
    ForkOutcome outcome;
    ForkChildrenRepeatedly(m_State, outcome);
    EXPECT_EQ(outcome.failedChild, -1) << DescribeForkOutcome(outcome);
}

TEST_F(MemoryManagerFork, ChildrenOfAWorkerFindEveryAllocatorLockFreeWhileTheMainThreadAllocates)
{
    ForkFromWorker run{&m_State, {}};
    Thread forker;
    forker.Start(&ForkChildrenFromWorker, &run);
    while (!run.done.load())
    {
        RunForkMix();
        m_State.handOver.Give(NIMBO_MALLOC(kMemDefault, 3000));
    }
    forker.Join();
    EXPECT_EQ(run.outcome.failedChild, -1) << DescribeForkOutcome(run.outcome);
}
} // namespace
