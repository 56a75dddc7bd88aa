/*
 * Drives a 64 KB stack allocator through its public interface and checks addresses, used bytes and
 * emptiness along the way. The tests cover frees out of order, the exact limit at which a request
 * goes to the overflow label, reallocation of top and inner blocks, and a delayed resize. No stack
 * state carries over, as every test builds its own allocator. The overflow allocator is shared
 * through the memory manager, so its use is compared with a reading taken beforehand.
 */
#include "Runtime/Core/Allocator/TempStackAllocator.h"

#include "Runtime/Core/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr size_t kBlock = 64 * 1024;
}

TEST(TempStackAllocator, BlocksFreedInAllocationOrderAreReclaimedWithTheLastOneAboveThem)
{
    TempStackAllocator stack(kBlock, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(200, 16);
    void* c = stack.Allocate(300, 16);
    EXPECT_TRUE(stack.Owns(a) && stack.Owns(c));
    EXPECT_EQ(stack.GetBlockSize(b), 200u);
    stack.Deallocate(a);
    stack.Deallocate(b);
    EXPECT_FALSE(stack.IsEmpty());
    // Used bytes fall at the free, not at the reclaim: 600 less a's 100 and b's 200 leaves c's
    // 300.
    EXPECT_EQ(stack.GetUsedBytes(), 300u);
    // The next block still goes above c: a and b are only marked.
    void* d = stack.Allocate(16, 16);
    EXPECT_GT(d, c);
    stack.Deallocate(d);
    stack.Deallocate(c);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetUsedBytes(), 0u);
    EXPECT_EQ(stack.GetAllocationCount(), 0);
    EXPECT_EQ(stack.Allocate(100, 16), a) << "the whole run was reclaimed";
}

TEST(TempStackAllocator, ExactFitIsServedInTheBlockOneByteMoreOverflows)
{
    // The stack block itself is 16-aligned, so the exact fit is computed at that alignment.
    for (int alignment : {16})
    {
        TempStackAllocator stack(kBlock, kMemTempOverflow, "ALLOC_TEMP_THREAD");
        // With 8-byte pointers the header takes 16 bytes, so the largest fit is 65536 - 16 =
        // 65520.
        const size_t exact = kBlock - TempStackAllocator::HeaderAreaSize(alignment);
        Allocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
        const size_t overflowUsed = overflow->GetUsedBytes();

        // The oversized request comes first, while the stack is empty, so IsEmpty can show that it
        // took nothing from the block.
        void* over = stack.Allocate(exact + 1, alignment);
        ASSERT_NE(over, nullptr);
        EXPECT_TRUE(stack.IsEmpty()) << "served by the overflow label";
        EXPECT_TRUE(overflow->Owns(over));
        EXPECT_GT(overflow->GetUsedBytes(), overflowUsed);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(over) % alignment, 0u);

        void* fit = stack.Allocate(exact, alignment);
        ASSERT_NE(fit, nullptr);
        EXPECT_FALSE(stack.IsEmpty()) << alignment;
        std::memset(fit, 1, exact);
        stack.Deallocate(fit);
        stack.Deallocate(over);
        EXPECT_EQ(overflow->GetUsedBytes(), overflowUsed);
    }
}

TEST(TempStackAllocator, ReallocateGrowsTheTopInPlaceAndMovesInnerBlocks)
{
    TempStackAllocator stack(kBlock, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    std::memset(a, 'a', 100);
    EXPECT_EQ(stack.Reallocate(a, 1000, 16), a);
    // Growth in place replaces the old size, so the count is 1000 and not 1100.
    EXPECT_EQ(stack.GetUsedBytes(), 1000u);
    char* b = static_cast<char*>(stack.Allocate(10, 16));
    // b now sits directly above a, so a cannot grow without overwriting it and has to move.
    char* moved = static_cast<char*>(stack.Reallocate(a, 2000, 16));
    EXPECT_GT(moved, b);
    EXPECT_EQ(std::string(moved, 100), std::string(100, 'a'));
    EXPECT_EQ(stack.Reallocate(b, 5, 16), b) << "shrinking stays in place";
    void* wide = stack.Allocate(10, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
    stack.Deallocate(wide);
    stack.Deallocate(moved);
    // The move already released a's old place, so b is the last block holding the stack.
    stack.Deallocate(b);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(TempStackAllocator, RequestedSizeWaitsForAnEmptyStack)
{
    TempStackAllocator stack(kBlock, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    void* p = stack.Allocate(100, 16);
    stack.SetRequestedSize(2 * kBlock);
    EXPECT_EQ(stack.GetStackBlockSize(), kBlock);
    stack.PerFrameUpkeep(false);
    EXPECT_EQ(stack.GetStackBlockSize(), kBlock) << "not while a block is live";
    stack.Deallocate(p);
    stack.PerFrameUpkeep(false);
    EXPECT_EQ(stack.GetStackBlockSize(), 2 * kBlock);
    EXPECT_EQ(stack.GetReservedBytes(), 2 * kBlock);
    stack.SetRequestedSize(kBlock);
    EXPECT_EQ(stack.GetStackBlockSize(), kBlock) << "an empty stack resizes at once";
}
