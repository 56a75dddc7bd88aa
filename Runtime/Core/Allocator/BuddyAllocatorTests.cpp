/*
 * Checks handles, splitting, merging and exhaustion on small allocators, then runs many threads
 * against one. The usual allocator has 256 to 4096 bytes and one top range, so its levels are 0 to
 * 4 and it holds 16 smallest ranges. Most cases end by freeing what they took and checking that
 * the ranges have merged back to the top level.
 */
#include "Runtime/Core/Allocator/BuddyAllocator.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace
{
// Every range is free exactly when the top level holds all its ranges and no lower level any.
void ExpectEverythingFree(const BuddyAllocator& allocator)
{
    for (uint32_t level = 0; level < allocator.GetLevelCount(); ++level)
        EXPECT_EQ(allocator.GetFreeCount(level), 0) << "level " << level;
    EXPECT_EQ(allocator.GetFreeCount(allocator.GetLevelCount()), int(allocator.GetTopBlockCount()));
}
} // namespace

TEST(BuddyAllocator, SplitsAndMergesBuddies)
{
    BuddyAllocator allocator(kMemGfxDevice, 256, 4096, 1);
    const uint32_t a = allocator.Allocate(300);
    // Level 1 is stored as 2 in the level field, and the offset is 0.
    EXPECT_EQ(a, 2u << 26);
    EXPECT_EQ(BuddyAllocator::GetOffset(a), 0u);
    EXPECT_EQ(allocator.GetBlockSize(a), 512u);
    const uint32_t b = allocator.Allocate(300);
    // The second request takes the right half that the first split left free at level 1.
    EXPECT_EQ(BuddyAllocator::GetOffset(b), 512u);
    EXPECT_EQ(allocator.GetBlockSize(b), 512u);

    EXPECT_EQ(allocator.Allocate(4096), 0u) << "the top range is split";
    // Freeing a finds its buddy b in use and only sets a bit; freeing b then merges up through
    // levels 1, 2 and 3.
    allocator.Free(a);
    allocator.Free(b);
    ExpectEverythingFree(allocator);
    const uint32_t whole = allocator.Allocate(4096);
    EXPECT_EQ(allocator.GetBlockSize(whole), 4096u);
    EXPECT_EQ(BuddyAllocator::GetOffset(whole), 0u);
}

TEST(BuddyAllocator, TooLargeOrExhaustedGivesZero)
{
    BuddyAllocator allocator(kMemGfxDevice, 256, 4096, 1);
    // 4097 needs level 5, one above the top.
    EXPECT_EQ(allocator.Allocate(4097), 0u);
    std::vector<uint32_t> handles;
    for (int i = 0; i < 16; ++i)
    {
        // A request for 1 byte takes a whole 256-byte range. Splits keep the left half, so the
        // offsets rise in steps of 256 and the sixteenth request uses up the space.
        handles.push_back(allocator.Allocate(1));
        EXPECT_EQ(BuddyAllocator::GetOffset(handles.back()), uint32_t(i) * 256);
    }
    EXPECT_EQ(allocator.Allocate(1), 0u);
    for (uint32_t handle : handles)
        allocator.Free(handle);
    ExpectEverythingFree(allocator);
}

TEST(BuddyAllocator, TheLevelZeroRangeAtOffsetZeroIsAHandle)
{
    BuddyAllocator allocator(kMemGfxDevice, 256, 4096, 1);
    const uint32_t first = allocator.Allocate(256);
    ASSERT_EQ(first, 1u << 26);
    EXPECT_EQ(allocator.GetBlockSize(first), 256u);
    allocator.Free(first);
    ExpectEverythingFree(allocator);
    // This handle is kept, so the space is full while the calls below run.
    EXPECT_NE(allocator.Allocate(4096), 0u);

    // What has no level field is not a handle.
    for (uint32_t bogus : {0u, 1u, (1u << 26) - 1})
    {
        EXPECT_EQ(allocator.GetBlockSize(bogus), 0u);
        allocator.Free(bogus);
    }
    // A level field of 63 means level 62, while the top level here is 4.
    EXPECT_EQ(allocator.GetBlockSize(0x3Fu << 26), 0u) << "a level this allocator does not have";
    allocator.Free(0x3Fu << 26);
    // Had one of the ignored frees set a bit, this request would succeed.
    EXPECT_EQ(allocator.Allocate(1), 0u);
}

TEST(BuddyAllocator, SizesRoundUpAndTopBlocksCount)
{
    BuddyAllocator rounded(kMemGfxDevice, 300, 3000, 1);
    EXPECT_EQ(rounded.GetMinBlockSize(), 512u);
    EXPECT_EQ(rounded.GetMaxBlockSize(), 4096u);
    // Zero arguments are raised to 1, which leaves a single level with a single range.
    BuddyAllocator clamped(kMemGfxDevice, 0, 0, 0);
    EXPECT_EQ(clamped.GetMinBlockSize(), 1u);
    EXPECT_EQ(clamped.GetMaxBlockSize(), 1u);
    EXPECT_EQ(clamped.GetTopBlockCount(), 1u);

    BuddyAllocator three(kMemGfxDevice, 256, 4096, 3);
    std::vector<uint32_t> offsets;
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t handle = three.Allocate(4096);
        ASSERT_NE(handle, 0u);
        offsets.push_back(BuddyAllocator::GetOffset(handle));
    }
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 4096, 8192}));
    EXPECT_EQ(three.Allocate(4096), 0u);
    // The request climbs through empty levels to the top, where the bit of the padding range must
    // be clear.
    EXPECT_EQ(three.Allocate(256), 0u) << "the fourth top range of the rounded space is not free";
}

TEST(LockFreeBuddyAllocator, ConcurrentAllocateAndFreeLeaveEverythingFree)
{
    // The space is 4 × 64 KB = 256 KB, while eight threads may ask for up to 8 × 16 × 8 KB = 1 MB.
    // Allocation may therefore fail, and the loop accepts a zero handle.
    BuddyAllocator allocator(kMemGfxDevice, 256, 1 << 16, 4);
    constexpr int kThreads = 8;
    constexpr int kOperations = 100000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&allocator, t] {
            // The seeds are fixed, but the interleaving of the threads still differs from run to
            // run.
            std::mt19937 random(1234 + t);
            std::vector<uint32_t> held;
            for (int i = 0; i < kOperations; ++i)
            {
                if (held.size() < 16 && (random() & 1) == 0)
                {
                    // Sizes from 1 to 8192 cover levels 0 to 5, so frees of different sizes merge
                    // side by side.
                    const uint32_t size = 1 + random() % 8192;
                    if (const uint32_t handle = allocator.Allocate(size))
                    {
                        ASSERT_GE(allocator.GetBlockSize(handle), size);
                        held.push_back(handle);
                    }
                }
                else if (!held.empty())
                {
                    const size_t pick = random() % held.size();
                    allocator.Free(held[pick]);
                    // The last handle fills the gap, so no handle is freed twice.
                    held[pick] = held.back();
                    held.pop_back();
                }
            }
            for (uint32_t handle : held)
                allocator.Free(handle);
        });
    for (std::thread& thread : threads)
        thread.join();
    // The counts are exact only now that the threads have been joined.
    ExpectEverythingFree(allocator);
    // Taking all four top ranges tests the bits themselves and not just the counts.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(allocator.Allocate(1 << 16), 0u);
}
