// The memory manager's life in one process: uninitialised (fallback heap), initialised by the
// main thread, shut down. This executable never initialises the manager itself; every case
// runs in a forked child, so each starts from the uninitialised state and none can disturb
// another, in any order and under parallel runs.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MainThreadMemory.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/CurrentThread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace
{
constexpr size_t MB = 1024 * 1024;

// Runs body in a forked child that exits 0 only when body recorded no failure.
#define EXPECT_IN_FRESH_PROCESS(body)                                                                        \
    EXPECT_EXIT(                                                                                             \
        {                                                                                                    \
            body;                                                                                            \
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);                                               \
        },                                                                                                   \
        ::testing::ExitedWithCode(0), "")

std::string AllocatorName(Allocator* allocator)
{
    return allocator ? allocator->GetName() : "(none)";
}

void EveryLabelUsesTheFallbackHeap()
{
    MemoryManager& manager = GetMemoryManager();
    EXPECT_FALSE(manager.IsInitialized());
    // All but "Animation", whose reserved range serves it in every phase.
    for (int label = 0; label < kMemLabelCount; ++label)
        EXPECT_EQ(AllocatorName(manager.GetAllocator(static_cast<MemoryLabel>(label))),
                  label == kMemAnimation ? "ALLOC_ANIMATION" : "ALLOC_FALLBACK")
            << label;
    void* blob = NIMBO_MALLOC(kMemAnimation, 1000);
    EXPECT_EQ(AllocatorName(manager.FindOwningAllocator(blob)), "ALLOC_ANIMATION");
    NIMBO_FREE(kMemAnimation, blob);
    for (MemoryLabel label : {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemTexture})
    {
        void* p = NIMBO_MALLOC(label, 1000);
        EXPECT_EQ(AllocatorName(manager.FindOwningAllocator(p)), "ALLOC_FALLBACK") << label;
        NIMBO_FREE(label, p);
    }
    char overview[512];
    manager.WriteMemoryOverview(overview, sizeof(overview));
    EXPECT_STREQ(overview, "Memory overview\n\n");
    EXPECT_EQ(manager.GetTempAllocatorSize(), 0u);
    EXPECT_FALSE(manager.SetTempAllocatorRequestedSize(2 * MB));
}

void InitialiseUseAndShutDown()
{
    MemoryManager& manager = GetMemoryManager();
    Allocator* fallback = manager.GetFallbackAllocator();
    void* early = NIMBO_MALLOC(kMemDefault, 3000);
    void* earlyForWorker = NIMBO_MALLOC(kMemDefault, 3000);
    const size_t fallbackUsed = fallback->GetUsedBytes();

    InitializeMainThreadMemory();
    EXPECT_EQ(GetMainThreadID(), GetCurrentThreadID());
    EXPECT_TRUE(manager.IsInitialized());
    EXPECT_EQ(manager.GetRegisteredAllocatorCount(), 7);
    EXPECT_EQ(manager.GetTempAllocatorSize(), MB);

    // Freed after initialisation with a regular label: found by ownership, back to the fallback heap.
    NIMBO_FREE(kMemTexture, early);
    const size_t fallbackUsedAfterMainFree = fallback->GetUsedBytes();
    EXPECT_LT(fallbackUsedAfterMainFree, fallbackUsed);
    // The same from a worker: not taken for a main-heap block, found by ownership instead.
    std::thread worker([&] { NIMBO_FREE(kMemDefault, earlyForWorker); });
    worker.join();
    EXPECT_LT(fallback->GetUsedBytes(), fallbackUsedAfterMainFree);

    void* job = NIMBO_MALLOC(kMemTempJobAlloc, 100);
    EXPECT_EQ(AllocatorName(manager.FindOwningAllocator(job)), "ALLOC_TEMP_JOB");
    NIMBO_FREE(kMemTempJobAlloc, job);

    manager.PerFrameUpkeep(true);
    manager.ReleaseCurrentThread();

    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(manager.GetRegisteredAllocatorCount(), 0);
    char overview[512];
    manager.WriteMemoryOverview(overview, sizeof(overview));
    EXPECT_STREQ(overview, "Memory overview\n\n");
    void* late = NIMBO_MALLOC(kMemDefault, 100);
    EXPECT_EQ(AllocatorName(manager.FindOwningAllocator(late)), "ALLOC_FALLBACK");
    // All but "Animation", whose reserved range serves it in every phase.
    for (int label = 0; label < kMemLabelCount; ++label)
        EXPECT_EQ(AllocatorName(manager.GetAllocator(static_cast<MemoryLabel>(label))),
                  label == kMemAnimation ? "ALLOC_ANIMATION" : "ALLOC_FALLBACK")
            << label;
    void* blob = NIMBO_MALLOC(kMemAnimation, 1000);
    EXPECT_EQ(AllocatorName(manager.FindOwningAllocator(blob)), "ALLOC_ANIMATION");
    NIMBO_FREE(kMemAnimation, blob);
    NIMBO_FREE(kMemDefault, late);

    // The allocator set is built once: a second start-up after shutdown changes nothing.
    manager.InitializeCurrentThread(MB);
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(manager.GetTempAllocatorSize(), 0u);
    InitializeMainThreadMemory();
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(manager.GetTempAllocatorSize(), 0u);
}

// A benchmark's start-up before main, then the runtime's own: the second finds the manager up and
// leaves the main thread's stack as the first made it.
void StartingTheMainThreadAgainKeepsTheManagerAsItIs()
{
    MemoryManager& manager = GetMemoryManager();
    SetMainThreadID(GetCurrentThreadID());
    manager.InitializeCurrentThread(2 * MB);
    void* block = NIMBO_MALLOC(kMemTempAlloc, 1000);
    ASSERT_EQ(AllocatorName(manager.FindOwningAllocator(block)), "ALLOC_TEMP_THREAD");

    InitializeMainThreadMemory();
    EXPECT_TRUE(manager.IsInitialized());
    EXPECT_EQ(manager.GetRegisteredAllocatorCount(), 7);
    EXPECT_EQ(manager.GetTempAllocatorSize(), 2 * MB);
    EXPECT_EQ(AllocatorName(manager.FindOwningAllocator(block)), "ALLOC_TEMP_THREAD");
    NIMBO_FREE(kMemTempAlloc, block);
}

thread_local bool t_RefuseOnThisThread = false;
bool RefuseOnFlaggedThread(size_t size)
{
    return t_RefuseOnThisThread && size >= 1000;
}
void NoSleep(double) {}

void ReportWithoutOverviewWhenTheTextBufferCannotBeHad()
{
    InitializeMainThreadMemory();
    SetSystemAllocatorFailureHookForTests(&RefuseOnFlaggedThread);
    SetAllocationProbeSleepForTests(&NoSleep);
    LogCapture log;
    void* result = reinterpret_cast<void*>(1);
    // A thread without a temp stack: the report's 32 KB buffer comes from the worker heap,
    // which the system now refuses as well.
    std::thread worker(
        [&]
        {
            t_RefuseOnThisThread = true;
            result = AllocateWithLabel(200000, static_cast<MemoryLabel>(300), 16, "Loader.cpp", 12);
            t_RefuseOnThisThread = false;
        });
    worker.join();
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text,
              "Could not allocate memory: System out of memory!\nTrying to allocate: 200000B "
              "with 16 alignment. MemoryLabel: Custom\nAllocation happend at: Line:12 in "
              "Loader.cpp\n");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
}
} // namespace

TEST(MemoryManagerLifecycle, BeforeInitialisationEveryLabelButAnimationUsesTheFallbackHeap)
{
    EXPECT_IN_FRESH_PROCESS(EveryLabelUsesTheFallbackHeap());
}

TEST(MemoryManagerLifecycle, InitialisationBindsTheAllocatorsAndShutdownReturnsToTheFallbackHeap)
{
    EXPECT_IN_FRESH_PROCESS(InitialiseUseAndShutDown());
}

TEST(MemoryManagerLifecycle, TheMainThreadsStartUpLeavesAManagerThatIsUpAsItIs)
{
    EXPECT_IN_FRESH_PROCESS(StartingTheMainThreadAgainKeepsTheManagerAsItIs());
}

TEST(MemoryManagerLifecycle, OutOfMemoryReportHasNoOverviewWhenItsBufferCannotBeHad)
{
    EXPECT_IN_FRESH_PROCESS(ReportWithoutOverviewWhenTheTextBufferCannotBeHad());
}
