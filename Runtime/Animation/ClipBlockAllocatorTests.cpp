/*
 * Checks when the allocator opens a block, when it refuses, and which addresses an offset may
 * join. The first test walks one allocator through four blocks, a release and reuse, so its
 * expectations depend on the steps before them. The other two cover the bounded state and
 * SetOffset.
 */
#include "Runtime/Animation/ClipBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
bool ClipBlockAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

TEST(ClipBlockAllocator, FirstReserveIsExactAndAnAllocationThatDoesNotFitOpensAMinimumBlock)
{
    ClipBlockAllocator allocator;
    allocator.Reserve(0);
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    allocator.Reserve(100);
    ASSERT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(allocator.GetBlockUsableSize(0), 100u);

    void* a = allocator.Allocate(60, 16);
    EXPECT_TRUE(ClipBlockAligned(a, 16));
    EXPECT_TRUE(allocator.Contains(a, 60));
    void* b = allocator.Allocate(40, 4); // 60 + 40 fits the 100 exactly
    EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 60);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);

    // The 100 bytes are used up, so these 8 open a second block, raised from 8 to the 4096
    // minimum.
    void* c = allocator.Allocate(8, 4);
    ASSERT_EQ(allocator.GetBlockCount(), 2u);
    EXPECT_EQ(allocator.GetBlockUsableSize(1), ClipBlockAllocator::kMinimumBlockSize);
    // Starts at a value no block here has, so the check below shows that Contains wrote it.
    size_t block = 9;
    EXPECT_TRUE(allocator.Contains(c, 8, &block));
    EXPECT_EQ(block, 1u);

    allocator.Allocate(5000, 16); // larger than the minimum: a block of its own size
    ASSERT_EQ(allocator.GetBlockCount(), 3u);
    EXPECT_EQ(allocator.GetBlockUsableSize(2), 5000u);
    allocator.Reserve(10); // a later reserve opens at least the minimum
    EXPECT_EQ(allocator.GetBlockUsableSize(3), ClipBlockAllocator::kMinimumBlockSize);

    allocator.Deallocate(c); // nothing is freed singly
    EXPECT_EQ(allocator.GetBlockCount(), 4u);
    allocator.Release();
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    EXPECT_FALSE(allocator.Contains(a, 1));
    // Usable again after a release; the first allocation without a reserve opens a minimum block.
    EXPECT_NE(allocator.Allocate(16, 16), nullptr);
    EXPECT_EQ(allocator.GetBlockUsableSize(0), ClipBlockAllocator::kMinimumBlockSize);
}

TEST(ClipBlockAllocator, WhileBoundedAnAllocationPastTheBlockFailsInsteadOfChaining)
{
    ClipBlockAllocator allocator;
    allocator.Reserve(32);
    allocator.SetBounded(true);
    // Takes the 32 bytes whole, so the next request fails for even 4 bytes and the block count
    // stays at 1.
    EXPECT_NE(allocator.Allocate(32, 16), nullptr);
    EXPECT_EQ(allocator.GetFailure(), nullptr);
    EXPECT_EQ(allocator.Allocate(4, 4), nullptr);
    EXPECT_STREQ(allocator.GetFailure(), "the stored size is smaller than its records");
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
}

TEST(ClipBlockAllocator, AnOffsetIsSetOnlyBetweenAddressesOfOneBlock)
{
    struct Record
    {
        OffsetPtr<int32_t> target;
    };
    ClipBlockAllocator allocator;
    allocator.Reserve(64);
    Record* record = new (allocator.Allocate(sizeof(Record), 8)) Record();
    int32_t* inside = static_cast<int32_t*>(allocator.Allocate(4, 4));
    EXPECT_TRUE(allocator.SetOffset(record->target, inside));
    EXPECT_EQ(record->target.Get(), inside);
    EXPECT_TRUE(allocator.SetOffset(record->target, static_cast<int32_t*>(nullptr)));
    EXPECT_TRUE(record->target.IsNull());

    int32_t outside = 0;
    // 4096 bytes cannot fit what is left of the 64, so this lands in a second block: one target is
    // then in no block, the other in a different one from the field.
    int32_t* otherBlock = static_cast<int32_t*>(allocator.Allocate(4096, 4));
    for (int32_t* target : {&outside, otherBlock})
    {
        // Without this the second pass could find the first pass's failure text and prove nothing.
        allocator.ClearFailure();
        EXPECT_FALSE(allocator.SetOffset(record->target, target));
        EXPECT_TRUE(record->target.IsNull());
        EXPECT_STREQ(allocator.GetFailure(), "an offset points outside its block");
    }
}
} // namespace
