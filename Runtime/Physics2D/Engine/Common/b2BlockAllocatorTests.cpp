/*
 * Pins down how the block allocator lays out and recycles memory, judged by pointer differences
 * between blocks and by heap events that an AllocationRecorder collects. Events are narrowed to
 * the kMemPhysics2D label where exact counts matter. Where a recorder is used it is declared
 * outside the allocator's scope, so it outlives the allocator and can see the destructor's frees.
 * Calls to Clear() cut the recording into phases, and each later count covers just the steps since
 * the last one.
 */
#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"

#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Keeps the recorder's order, which the growth test relies on to tell the new array (index 0) from
// the new chunk (index 1).
std::vector<MemoryTestEvent> Physics2DEvents(const AllocationRecorder& recorder, MemoryTestEvent::Kind kind)
{
    std::vector<MemoryTestEvent> out;
    for (const MemoryTestEvent& e : recorder.Events(kind))
        if (e.label == kMemPhysics2D)
            out.push_back(e);
    return out;
}

size_t CountAllocationsOfSize(const AllocationRecorder& recorder, size_t size)
{
    const auto allocations = Physics2DEvents(recorder, MemoryTestEvent::kAllocate);
    return std::count_if(allocations.begin(), allocations.end(),
                         [size](const MemoryTestEvent& e) { return e.size == size; });
}

char* Address(void* p)
{
    // Subtracting char pointers gives a distance in bytes; void pointers have no arithmetic.
    return static_cast<char*>(p);
}
} // namespace

TEST(b2BlockAllocator, ZeroSizeAllocatesNothingAndFreeOfZeroSizeIsIgnored)
{
    b2BlockAllocator allocator;
    EXPECT_EQ(allocator.Allocate(0), nullptr);

    void* p = allocator.Allocate(16);
    // p stays in use after this call, so the next request must get a different block. The Free(p,
    // 16) further down is then its first real release.
    allocator.Free(p, 0);
    EXPECT_NE(allocator.Allocate(16), p) << "a zero-size free must not put the block back";
    allocator.Free(p, 16);
    EXPECT_EQ(allocator.Allocate(16), p) << "a freed block is the next one of its class";
}

TEST(b2BlockAllocator, RequestsAreServedFromTheSmallestClassThatHoldsThem)
{
    AllocationRecorder recorder;
    {
        b2BlockAllocator allocator;

        // 17 bytes: the 32-byte class, so consecutive blocks of a fresh chunk are 32 apart.
        void* a = allocator.Allocate(17);
        void* b = allocator.Allocate(17);
        EXPECT_EQ(Address(b) - Address(a), 32);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
        allocator.Free(a, 17);
        // b is still held, so getting a back shows that the block freed as 17 bytes went to the
        // list that serves 32.
        EXPECT_EQ(allocator.Allocate(32), a) << "17 and 32 bytes share one class";

        // 640 bytes: the largest class, 25 blocks per 16,384-byte chunk, the remainder unused.
        recorder.Clear();
        std::vector<void*> blocks;
        for (int i = 0; i < 25; ++i)
            blocks.push_back(allocator.Allocate(640));
        // 25 * 640 = 16,000, which leaves 384 bytes, too few for another block.
        EXPECT_EQ(CountAllocationsOfSize(recorder, 16384), 1u);
        for (int i = 1; i < 25; ++i)
            EXPECT_EQ(Address(blocks[i]) - Address(blocks[i - 1]), 640);
        // The last block covers bytes 15,360 to 15,999 of the chunk, so filling it whole stays
        // within the 16,384.
        memset(blocks[24], 0xCD, 640);
        allocator.Allocate(640);
        EXPECT_EQ(CountAllocationsOfSize(recorder, 16384), 2u) << "the 26th block needs a second chunk";

        // 641 bytes: straight to the heap and back.
        recorder.Clear();
        void* large = allocator.Allocate(641);
        ASSERT_EQ(Physics2DEvents(recorder, MemoryTestEvent::kAllocate).size(), 1u);
        EXPECT_EQ(Physics2DEvents(recorder, MemoryTestEvent::kAllocate)[0].size, 641u);
        EXPECT_EQ(Physics2DEvents(recorder, MemoryTestEvent::kAllocate)[0].ptr, large);
        allocator.Free(large, 641);
        EXPECT_EQ(recorder.CountFreesOf(large), 1u);
    }
}

TEST(b2BlockAllocator, TheChunkArrayGrowsBy128RecordsAndKeepsTheOldOnes)
{
    AllocationRecorder recorder;
    std::vector<void*> chunks;
    void* firstArray = nullptr;
    void* grownArray = nullptr;
    {
        b2BlockAllocator allocator;
        const auto construction = Physics2DEvents(recorder, MemoryTestEvent::kAllocate);
        ASSERT_EQ(construction.size(), 1u);
        firstArray = construction[0].ptr;
        // Kept in bytes so that the test needs no knowledge of a record's size: twice this size
        // means 128 + 128 records.
        const size_t firstArraySize = construction[0].size;

        // 25 blocks of 640 bytes fill a chunk: 128 chunks fill the first array.
        std::vector<char*> blocks;
        for (int i = 0; i < 128 * 25; ++i)
        {
            blocks.push_back(static_cast<char*>(allocator.Allocate(640)));
            // The tag wraps every 256 blocks, yet the 25 blocks of one chunk all get different
            // tags.
            blocks.back()[0] = static_cast<char>(i);
        }
        // Nothing was cleared since construction, so the array's own allocation is the 1 in the
        // sum.
        EXPECT_EQ(Physics2DEvents(recorder, MemoryTestEvent::kAllocate).size(), 1u + 128u);
        EXPECT_EQ(recorder.CountFreesOf(firstArray), 0u);

        recorder.Clear();
        blocks.push_back(static_cast<char*>(allocator.Allocate(640)));
        const auto growth = Physics2DEvents(recorder, MemoryTestEvent::kAllocate);
        ASSERT_EQ(growth.size(), 2u) << "a larger array, then the 129th chunk";
        EXPECT_EQ(growth[0].size, 2 * firstArraySize) << "128 records more";
        grownArray = growth[0].ptr;
        EXPECT_EQ(growth[1].size, 16384u);
        EXPECT_EQ(recorder.CountFreesOf(firstArray), 1u);

        // The old chunks are still the allocator's: every block keeps its bytes.
        for (int i = 0; i < 128 * 25; ++i)
            ASSERT_EQ(blocks[i][0], static_cast<char>(i));
        recorder.Clear();
    }
    // Destruction returns the 129 chunks of the kept records, then the array.
    const auto frees = recorder.Events(MemoryTestEvent::kFree);
    // This list is not filtered by label, so the count also rules out frees recorded under another
    // one.
    ASSERT_EQ(frees.size(), 130u);
    EXPECT_EQ(frees.back().ptr, grownArray);
    for (const MemoryTestEvent& e : frees)
        EXPECT_EQ(e.label, kMemPhysics2D);
}
