/*
 * Checks the job scratch allocator through its public calls and the messages it logs. The
 * single-threaded tests follow exact run sizes, where a run is the request plus the alignment plus
 * 11 bytes, to decide which block or overflow run serves each request. Others pin down double
 * frees, the age warning and ownership of overflow pointers. The last test lets four threads fill
 * and check memory at once, to show that block switching never gives the same bytes to two of
 * them.
 */
#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr size_t MBThreadsafeLinearAllocator = 1024 * 1024;
// Has to match the text PerFrameUpkeep logs, since the tests count the entries that contain it.
const char* const kOldFramesWarning = "Internal: JobTempAlloc has allocations that are more than 4 frames "
                                      "old - this is not allowed and likely a leak";
} // namespace

TEST(ThreadsafeLinearAllocator, SecondFreeIsReportedAndIgnored)
{
    ThreadsafeLinearAllocator allocator(MBThreadsafeLinearAllocator, 64, "ALLOC_TEMP_JOB");
    void* p = allocator.Allocate(100, 16);
    void* q = allocator.Allocate(100, 16);
    LogCapture log;
    allocator.Deallocate(p);
    EXPECT_EQ(log.Count(), 0u);
    allocator.Deallocate(p);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text,
              "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    // Had the second free lowered the live count too, it would now be 0 and the block would report
    // no used bytes although q is still live.
    EXPECT_GT(allocator.GetUsedBytes(), 0u) << "the double free did not release q's block";
    allocator.Deallocate(q);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}

TEST(ThreadsafeLinearAllocator, BlockLiveAtTheFourthUpkeepWarnsOnce)
{
    ThreadsafeLinearAllocator allocator(MBThreadsafeLinearAllocator, 64, "ALLOC_TEMP_JOB");
    LogCapture log;
    void* p = allocator.Allocate(64, 16);
    // p is counted in slot 0. Three upkeeps move the slot to 1, 2 and 3, and the fourth comes back
    // to slot 0 and finds it.
    for (int frame = 1; frame <= 3; ++frame)
        allocator.PerFrameUpkeep(false);
    EXPECT_EQ(log.CountContaining(kOldFramesWarning), 0u);
    allocator.PerFrameUpkeep(false);
    EXPECT_EQ(log.CountContaining(kOldFramesWarning), 1u);
    // Eight more upkeeps pass slot 0 twice; the warning cleared its counter, so they stay silent
    // although p is still live.
    for (int frame = 0; frame < 8; ++frame)
        allocator.PerFrameUpkeep(false);
    EXPECT_EQ(log.CountContaining(kOldFramesWarning), 1u) << "the slot's counter restarted from 0";
    allocator.PerFrameUpkeep(true);
    // The final leak is reported once per allocator, so the second final call adds nothing.
    allocator.PerFrameUpkeep(true);
    EXPECT_EQ(
        log.CountContaining("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, "
                            "and will impact performance"),
        1u);
    allocator.Deallocate(p);
}

TEST(ThreadsafeLinearAllocator, RequestsOfABlockMinusAlignmentAnd11BytesOverflow)
{
    ThreadsafeLinearAllocator allocator(MBThreadsafeLinearAllocator, 64, "ALLOC_TEMP_JOB");
    for (int alignment : {16, 64})
    {
        // At alignment 16 this makes a run of 1048575 bytes, one below the block size. One byte
        // more makes the run equal to the block, which already overflows. The second pass takes a
        // new block, because the first stays full after its only allocation is freed.
        void* inBlock = allocator.Allocate(MBThreadsafeLinearAllocator - alignment - 12, alignment);
        EXPECT_EQ(allocator.GetLiveOverflowCount(), 0) << alignment;
        void* overflow = allocator.Allocate(MBThreadsafeLinearAllocator - alignment - 11, alignment);
        ASSERT_NE(overflow, nullptr);
        EXPECT_EQ(allocator.GetLiveOverflowCount(), 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(overflow) % alignment, 0u);
        EXPECT_TRUE(allocator.Owns(overflow));
        EXPECT_EQ(allocator.GetBlockSize(overflow), MBThreadsafeLinearAllocator - alignment - 11);
        allocator.Deallocate(overflow);
        allocator.Deallocate(inBlock);
        EXPECT_EQ(allocator.GetLiveOverflowCount(), 0);
    }
}

// Ownership of overflow blocks comes from the list of runs handed out, never from the bytes in
// front of a pointer: a heap block whose data happens to look like a live overflow header
// (tag, overflow flag, a distance back to a heap block) is not ours.
TEST(ThreadsafeLinearAllocator, OwnsOnlyTheOverflowPointersItHandedOut)
{
    ThreadsafeLinearAllocator allocator(MBThreadsafeLinearAllocator, 64, "ALLOC_TEMP_JOB");
    char* overflow = static_cast<char*>(allocator.Allocate(2 * MBThreadsafeLinearAllocator, 16));
    ASSERT_NE(overflow, nullptr);
    ASSERT_EQ(allocator.GetLiveOverflowCount(), 1);
    EXPECT_TRUE(allocator.Owns(overflow));
    EXPECT_FALSE(allocator.Owns(overflow + 64)) << "inside the block, not handed out";

    char* foreign = static_cast<char*>(NIMBO_MALLOC(kMemDefault, 256));
    constexpr uint32_t kDistance = 112;
    uint32_t forged[3];
    // Copying a live header gives the imitation a valid tag and size; only the distance is
    // changed.
    std::memcpy(forged, overflow - 12, sizeof(forged));
    forged[1] = 0x100 | (kDistance << 9); // overflow flag, run start = the heap block
    // The 12 bytes land at offsets 100 to 111 of the heap block, directly in front of the pointer
    // that is tested.
    std::memcpy(foreign + kDistance - 12, forged, sizeof(forged));
    EXPECT_FALSE(allocator.Owns(foreign + kDistance));
    NIMBO_FREE(kMemDefault, foreign);

    allocator.Deallocate(overflow);
    EXPECT_EQ(allocator.GetLiveOverflowCount(), 0);
    EXPECT_FALSE(allocator.Owns(overflow));
}

TEST(ThreadsafeLinearAllocator, FullBlocksAreReusedOnceEmptyAndNewOnesTakenOtherwise)
{
    // Each request of 300000 bytes takes a run of 300027. Three make 900081 and fit in a block of
    // 1048576, a fourth does not. With two blocks allowed, six requests can be live before one
    // overflows.
    ThreadsafeLinearAllocator allocator(MBThreadsafeLinearAllocator, 2, "ALLOC_TEMP_JOB");
    std::vector<void*> first;
    for (int i = 0; i < 3; ++i)
        first.push_back(allocator.Allocate(300000, 16));
    EXPECT_EQ(allocator.GetBlockCount(), 1);
    void* second = allocator.Allocate(300000, 16); // first block full
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    for (void* p : first)
        allocator.Deallocate(p);
    std::vector<void*> more;
    for (int i = 0; i < 3; ++i)
        more.push_back(allocator.Allocate(300000, 16)); // fills block 2, then block 1 is reset
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    EXPECT_EQ(allocator.GetLiveOverflowCount(), 0);
    // Both blocks busy and no third allowed: overflow.
    void* a = allocator.Allocate(300000, 16);
    void* b = allocator.Allocate(300000, 16);
    EXPECT_EQ(allocator.GetLiveOverflowCount(), 0);
    void* c = allocator.Allocate(300000, 16);
    EXPECT_EQ(allocator.GetLiveOverflowCount(), 1);
    for (void* p : more)
        allocator.Deallocate(p);
    // This frees the second block's last allocation while no block is current, so that block is
    // reset and becomes current. The first block empties later, with b, and is left as it is.
    allocator.Deallocate(second);
    allocator.Deallocate(a);
    allocator.Deallocate(b);
    allocator.Deallocate(c);
    EXPECT_EQ(allocator.GetLiveOverflowCount(), 0);
    EXPECT_NE(allocator.Allocate(300000, 16), nullptr) << "an emptied block became current again";
    EXPECT_EQ(allocator.GetLiveOverflowCount(), 0);
}

TEST(ThreadsafeLinearAllocator, ConcurrentJobsNeverShareBytes)
{
    ThreadsafeLinearAllocator allocator(256 * 1024, 4, "ALLOC_TEMP_JOB");
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 5000; ++i)
                {
                    // Sizes run from 64 to 2464 bytes, so the threads' runs interleave at changing
                    // offsets. In total about 25 MB passes through at most 1 MB of blocks, which
                    // keeps them filling up and being switched.
                    const size_t size = 64 + (i % 13) * 200;
                    auto* p = static_cast<unsigned char*>(allocator.Allocate(size, 16));
                    // Each thread writes its own value, 1 to 4, so a byte shared with another
                    // thread can show up as a foreign value in the check below.
                    std::memset(p, t + 1, size);
                    for (size_t k = 0; k < size; k += 61)
                        if (p[k] != t + 1)
                            errors.fetch_add(1);
                    allocator.Deallocate(p);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(errors.load(), 0);
    // Reaching 0 also shows that no retry inside Allocate left a live count raised.
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}
