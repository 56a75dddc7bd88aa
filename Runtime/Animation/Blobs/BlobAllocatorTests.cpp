/*
 * Pins down the arena's chunk layout, its growth and its release, the refusals of the fixed block,
 * and the reach of an offset pointer. Most expectations follow from small sums over sizes and
 * alignments. Leaks are looked for by comparing the memory label's figures before and after an
 * arena's life.
 */
#include "Runtime/Animation/Blobs/BlobAllocator.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
bool Aligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// The memory manager's figures of the "Animation" label.
struct AnimationLabelFigures
{
    int allocations;
    size_t used;
    // Tests compare two of these snapshots, so allocations that were already alive under the label
    // do not matter.
    static AnimationLabelFigures Now()
    {
        Allocator* allocator = GetMemoryManager().GetAllocator(kMemAnimation);
        return {allocator->GetAllocationCount(), allocator->GetUsedBytes()};
    }
};

TEST(BlobAllocator, ChunksHaveATwelveByteHeaderAndSixteenAlignedData)
{
    BlobAllocator arena;
    void* first = arena.Allocate(10, 4);
    const BlobAllocator::Chunk* chunk = arena.GetFirstChunk();
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(sizeof(BlobAllocator::Chunk), 12u);
    // The 12-byte header is padded to 16, which keeps the data aligned as the chunk itself is.
    EXPECT_EQ(static_cast<const char*>(first) - reinterpret_cast<const char*>(chunk), 16);
    EXPECT_TRUE(Aligned(first, 16));
    EXPECT_EQ(chunk->capacity, BlobAllocator::kDefaultChunkSize) << "first chunk: max(size, default)";

    // Bumped with alignment inside the chunk; a request that does not fit opens a chunk of its size.
    void* second = arena.Allocate(4, 16);
    // The first 10 bytes end at position 10, which aligns up to 16.
    EXPECT_EQ(static_cast<char*>(second), static_cast<char*>(first) + 16);
    // About 4 KB are left in the first chunk, so this request gets a second one. 10000 exceeds the
    // default size and alignment 16 adds no slack, hence a capacity of exactly 10000.
    void* big = arena.Allocate(10000, 16);
    ASSERT_EQ(arena.GetChunkCount(), 2u);
    EXPECT_EQ(chunk->next->capacity, 10000u);
    EXPECT_TRUE(Aligned(big, 16));
    void* third = arena.Allocate(8, 4);
    EXPECT_EQ(arena.GetChunkCount(), 3u) << "the big chunk is full: a default one follows";
    EXPECT_NE(third, nullptr);
}

TEST(BlobAllocator, ReserveMakesOneChunkOfTheSizeAndReleaseFreesEveryChunkUnderTheLabel)
{
    const AnimationLabelFigures before = AnimationLabelFigures::Now();
    {
        BlobAllocator arena;
        arena.Reserve(0);
        EXPECT_EQ(arena.GetChunkCount(), 0u);
        arena.Reserve(100);
        ASSERT_EQ(arena.GetChunkCount(), 1u);
        EXPECT_EQ(arena.GetFirstChunk()->capacity, 100u);
        void* a = arena.Allocate(60, 16);
        void* b = arena.Allocate(40, 4); // 60 + 40 fills the 100 exactly
        EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 60);
        EXPECT_EQ(arena.GetChunkCount(), 1u);
        arena.Deallocate(a); // nothing: blob memory goes only as a whole
        EXPECT_EQ(arena.GetUsedBytes(), 100u);

        // The 100 bytes are used up, so a single byte opens a second chunk of the default size.
        arena.Allocate(1, 1);
        // Reserve opens its chunk even though the second one still has plenty of room, which makes
        // three.
        arena.Reserve(50);
        EXPECT_EQ(arena.GetChunkCount(), 3u);
        EXPECT_GT(AnimationLabelFigures::Now().allocations, before.allocations);
        arena.Release();
        EXPECT_EQ(arena.GetChunkCount(), 0u);
        EXPECT_EQ(arena.GetFirstChunk(), nullptr);
        EXPECT_EQ(AnimationLabelFigures::Now().allocations, before.allocations);
        EXPECT_EQ(AnimationLabelFigures::Now().used, before.used);
        arena.Allocate(8, 4); // usable again after a release; the destructor releases
    }
    EXPECT_EQ(AnimationLabelFigures::Now().allocations, before.allocations);
    EXPECT_EQ(AnimationLabelFigures::Now().used, before.used);
}

TEST(FixedBlockAllocator, PlacesAlignedAndAnswersNullWhenARequestDoesNotFit)
{
    alignas(16) char block[64];
    FixedBlockAllocator fixed(block, sizeof(block));
    EXPECT_EQ(fixed.Allocate(10, 4), block);
    EXPECT_EQ(fixed.Allocate(16, 16), block + 16);
    // Bytes 0 to 32 are taken, so 33 more do not fit. The failed request must not move the
    // position, or the next one for exactly 32 would fail too.
    EXPECT_EQ(fixed.Allocate(33, 4), nullptr);
    EXPECT_EQ(fixed.Allocate(32, 4), block + 32);
    EXPECT_EQ(fixed.Allocate(1, 1), nullptr);
    // 10 bytes, 6 skipped for alignment, 16 and 32 make 64.
    EXPECT_EQ(fixed.GetUsedBytes(), 64u);
}

TEST(OffsetPtrDeathTest, ATargetOutOfThirtyTwoBitReachEndsTheProcessNamingBothAddresses)
{
    static OffsetPtr<int> field;
    // The target is 8 GiB away, beyond any 32-bit offset, and is not read through. The statement
    // runs in a child process, so ending it leaves the test run alive.
    EXPECT_DEATH(
        {
            char* self = reinterpret_cast<char*>(&field);
            field.Set(reinterpret_cast<int*>(self + (int64_t(1) << 33)));
        },
        "OffsetPtr at 0x[0-9a-f]+ cannot reach its target at 0x[0-9a-f]+");
}
} // namespace
