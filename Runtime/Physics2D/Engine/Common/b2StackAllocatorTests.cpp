/*
 * Checks the engine's allocators where they cross from inline or pooled memory to the heap, by
 * means of a recorder of allocation events. The first two tests pin the exact boundaries; the last
 * drives several allocating paths together and checks the attributes and the pairing of what was
 * recorded. Where the frees of destructors matter, the objects live in an inner scope that closes
 * while the recorder still exists.
 */
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Engine/Common/b2GrowableStack.h"
#include "Runtime/Physics2D/Engine/Common/b2StackAllocator.h"

#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

TEST(b2StackAllocator, TheRequestThatOverflowsTheBufferComesFromTheHeap)
{
    // The allocator embeds its 100 KB buffer, so the test keeps it off the thread's stack.
    auto stack = std::make_unique<b2StackAllocator>();
    AllocationRecorder recorder;

    char* first = static_cast<char*>(stack->Allocate(100000));
    // 100000 + 2400 is exactly the buffer's 102400 bytes, and only a larger sum spills.
    char* exact = static_cast<char*>(stack->Allocate(2400));
    EXPECT_EQ(exact, first + 100000) << "ending exactly at the buffer's end still fits";
    EXPECT_EQ(stack->GetIndex(), 102400);
    EXPECT_TRUE(recorder.Events().empty());

    // One byte more goes to the heap: the index stays at 102400 while the total handed out becomes
    // 102401.
    void* spilled = stack->Allocate(1);
    ASSERT_EQ(recorder.Events(MemoryTestEvent::kAllocate).size(), 1u);
    EXPECT_EQ(recorder.Events(MemoryTestEvent::kAllocate)[0].ptr, spilled);
    EXPECT_EQ(stack->GetIndex(), 102400);
    EXPECT_EQ(stack->GetAllocation(), 102401);

    stack->Free(spilled);
    EXPECT_EQ(recorder.CountFreesOf(spilled), 1u);
    EXPECT_EQ(stack->GetIndex(), 102400) << "a heap entry never held buffer space";
    EXPECT_EQ(stack->GetAllocation(), 102400);

    stack->Free(exact);
    stack->Free(first);
    EXPECT_EQ(stack->GetIndex(), 0);
    EXPECT_EQ(stack->GetAllocation(), 0);
    EXPECT_EQ(stack->GetMaxAllocation(), 102401) << "the peak survives the frees";

    // Sizes are not rounded: the next entry starts right after an odd-sized one.
    char* odd = static_cast<char*>(stack->Allocate(3));
    char* next = static_cast<char*>(stack->Allocate(8));
    EXPECT_EQ(next, odd + 3);
    stack->Free(next);
    stack->Free(odd);
}

TEST(b2GrowableStack, HoldsTheFirst256EntriesInlineThenDoublesOnTheHeap)
{
    AllocationRecorder recorder;
    {
        b2GrowableStack stack;
        for (int32 i = 0; i < 256; ++i)
            stack.Push(i);
        EXPECT_TRUE(recorder.Events().empty());

        stack.Push(256);
        auto allocations = recorder.Events(MemoryTestEvent::kAllocate);
        ASSERT_EQ(allocations.size(), 1u);
        EXPECT_EQ(allocations[0].size, 512 * sizeof(int32));
        EXPECT_EQ(stack.GetCapacity(), 512);

        // Entries 257 to 511 fill the 512-entry block; pushing 512 is what doubles it to 1024.
        for (int32 i = 257; i < 513; ++i)
            stack.Push(i);
        allocations = recorder.Events(MemoryTestEvent::kAllocate);
        ASSERT_EQ(allocations.size(), 2u);
        EXPECT_EQ(allocations[1].size, 1024 * sizeof(int32));
        EXPECT_EQ(recorder.CountFreesOf(allocations[0].ptr), 1u) << "the outgrown heap block is returned";

        // Popping everything in reverse shows that both moves kept the contents and their order.
        for (int32 i = 512; i >= 0; --i)
            ASSERT_EQ(stack.Pop(), i);
        EXPECT_EQ(stack.GetCount(), 0);
        // Drops the earlier events, so the one free counted after the scope is the destructor
        // returning the 1024-entry block.
        recorder.Clear();
    }
    EXPECT_EQ(recorder.Events(MemoryTestEvent::kFree).size(), 1u);
}

TEST(b2Alloc, EveryEngineHeapRequestCarriesTheEngineLabelAlignmentAndSite)
{
    AllocationRecorder recorder;
    {
        b2BlockAllocator blocks;
        blocks.Free(blocks.Allocate(100), 100);
        blocks.Free(blocks.Allocate(5000), 5000);

        auto stack = std::make_unique<b2StackAllocator>();
        void* big = stack->Allocate(200000);
        stack->Free(big);

        b2GrowableStack growable;
        // 300 entries pass the inline 256 once and stay under 512, which adds a single heap block.
        for (int32 i = 0; i < 300; ++i)
            growable.Push(i);

        const b2Vec2 points[3] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 1.0f)};
        b2ChainShape chain;
        chain.CreateChain(points, 3);
        b2Shape* clone = chain.Clone(&blocks);
        // The clone lives in block allocator memory, so its destructor is called directly and the
        // block goes back with the size of the concrete type.
        clone->~b2Shape();
        blocks.Free(clone, sizeof(b2ChainShape));
    }

    const auto allocations = recorder.Events(MemoryTestEvent::kAllocate);
    // The two chunks serve the two small requests, the 100 bytes and the clone; the 5000 bytes are
    // the large block.
    EXPECT_EQ(allocations.size(), 8u)
        << "chunk array, two chunks, large block, stack spill, growable stack, two chain arrays";
    for (const MemoryTestEvent& e : allocations)
    {
        EXPECT_EQ(e.label, kMemPhysics2D);
        EXPECT_EQ(e.alignment, 16);
        EXPECT_EQ(e.options, 0u);
        EXPECT_EQ(e.line, 32);
        EXPECT_EQ(std::string(e.file), "");
    }
    // Every block goes back under the same label (addresses may be reused, so follow the order).
    std::set<void*> live;
    // Erasing on each free keeps only the blocks live at that moment: a reused address is simply
    // inserted again, and a second free of a block finds nothing to erase.
    for (const MemoryTestEvent& e : recorder.Events())
    {
        if (e.kind == MemoryTestEvent::kAllocate)
            live.insert(e.ptr);
        else if (e.kind == MemoryTestEvent::kFree)
        {
            EXPECT_EQ(e.label, kMemPhysics2D);
            EXPECT_EQ(live.erase(e.ptr), 1u) << "a free of a block the engine did not allocate";
        }
    }
    EXPECT_TRUE(live.empty()) << live.size() << " blocks leaked";
}
