/*
 * Checks the pool's size rounding, serving order, growth and refusals, and the destruction of
 * registered pools. A recorder and a log capture watch the allocations and errors that the pool
 * causes, so the tests can compare addresses, labels and messages without access to its private
 * state.
 */
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(MemoryPool, SizesAreRaisedToTheLinkAndToWholePages)
{
    MemoryPool pool(2, 5000, kMemDefault);
    EXPECT_EQ(pool.GetAllocSize(), static_cast<int>(sizeof(void*))); // the free-list link
    EXPECT_EQ(pool.GetBubbleSize(), 8192);
    EXPECT_EQ(pool.GetElementsPerBubble(), 8192 / static_cast<int>(sizeof(void*)));
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
}

TEST(MemoryPool, ABubbleIsServedInAddressOrderAndFreedElementsComeBackFirst)
{
    AllocationRecorder recorder;
    MemoryPool pool(16, 8192, kMemDefault, 32);
    uint8_t* first = static_cast<uint8_t*>(pool.Allocate());
    ASSERT_NE(first, nullptr);
    // Taking the bubble is one allocation and storing its pointer in the still empty bubble array
    // is another. The lines below accept them in either order and pick the one of 8192 bytes.
    ASSERT_EQ(recorder.Events(MemoryTestEvent::kAllocate).size(), 2u); // bubble array + bubble
    const MemoryTestEvent bubble = recorder.Events(MemoryTestEvent::kAllocate)[0].size == 8192
                                       ? recorder.Events(MemoryTestEvent::kAllocate)[0]
                                       : recorder.Events(MemoryTestEvent::kAllocate)[1];
    EXPECT_EQ(bubble.ptr, first);
    EXPECT_EQ(bubble.size, 8192u);
    EXPECT_EQ(bubble.alignment, 32);
    EXPECT_EQ(bubble.label, kMemDefault);

    void* tenth = nullptr;
    // A bubble of 8192 bytes holds 512 elements of 16, so indices 1 to 511 use it up, the last one
    // at first + 8176.
    for (int i = 1; i < 512; ++i)
    {
        void* p = pool.Allocate(16);
        ASSERT_EQ(p, first + i * 16) << i;
        if (i == 10)
            tenth = p;
    }
    EXPECT_EQ(pool.GetBubbleCount(), 1u);

    // The free list is empty at this point, so the freed element becomes its only entry. Freeing
    // null must leave that entry alone, and the next Allocate must return it instead of opening a
    // bubble.
    pool.Deallocate(tenth);
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.Allocate(), tenth);

    // The 513th element opens a second bubble.
    void* next = pool.Allocate();
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
    EXPECT_TRUE(next < static_cast<void*>(first) || next >= static_cast<void*>(first + 8192));

    pool.ReleaseAllBubbles();
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    EXPECT_EQ(recorder.CountFreesOf(first), 1u);
}

TEST(MemoryPool, RefusesOversizedRequestsAndStopsWhenNotAllowedToGrow)
{
    MemoryPool pool(16, 4096, kMemDefault);
    LogCapture capture;
    EXPECT_EQ(pool.Allocate(17), nullptr);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].text,
              "requested larger amount than block size! requested: 17, blocksize: 16");
    EXPECT_EQ(capture.Entries()[0].type, LogType_Error);
    // The size test comes before any growth, so a refused request costs no bubble.
    EXPECT_EQ(pool.GetBubbleCount(), 0u);

    // No bubble exists yet, so with growing off even a request that fits finds an empty free list.
    pool.SetAllowGrowing(false);
    EXPECT_EQ(pool.Allocate(), nullptr);
}

TEST(MemoryPool, AnElementLargerThanABubbleIsNeverServed)
{
    // The integer division 4096 / 5000 gives 0 elements per bubble, which makes AddBubble return
    // before it takes memory.
    MemoryPool pool(5000, 4096, kMemDefault);
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
}

TEST(MemoryPoolDeathTest, RegisteredPoolsAreDestroyedByTheRuntimeStaticCleanup)
{
    // The statement ends the process, so it runs in a death-test child whose exit code carries the
    // result. The first element lies at the start of its bubble, so its address also identifies
    // the bubble. The recorder is created after the setup and sees just the cleanup's work: the
    // pool must be freed once under its own label and the bubble once under the pool's label.
    EXPECT_EXIT(
        {
            ExecutePendingRuntimeStaticInitializers();
            MemoryPool* pool = NIMBO_NEW(MemoryPool, kMemPoolAlloc, 32, 4096, kMemDefault);
            RegisterMemoryPool(pool);
            void* bubble = static_cast<uint8_t*>(pool->Allocate());
            AllocationRecorder recorder;
            ExecuteRuntimeStaticCleanups();
            bool ok = recorder.CountFreesOf(pool) == 1 && recorder.CountFreesOf(bubble) == 1;
            for (const MemoryTestEvent& e : recorder.Events(MemoryTestEvent::kFree))
                if (e.ptr == pool)
                    ok = ok && e.label == kMemPoolAlloc;
                else if (e.ptr == bubble)
                    ok = ok && e.label == kMemDefault;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
