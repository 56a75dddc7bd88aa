/*
 * Checks growth, editing, refusal of oversized requests and slot reuse in the engine's basic
 * containers, mostly by exact sizes, words and handle values. Each test builds its own containers,
 * so no state passes from one to the next. Where memory events or log entries matter, an
 * AllocationRecorder or LogCapture is created ahead of the calls it has to observe. Many steps
 * depend on the state left by the step before, so inserting or reordering calls changes the
 * expected numbers further down.
 */
#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Core/Containers/DynamicBitset.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/LabelledBuffer.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/VersionedHandlePool.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace
{
// Twelve bytes per element, so INT32_MAX of them come to about 25.8 billion bytes, well past the 4
// GB limit while still within the element count limit.
struct DynamicArrayTestPoint
{
    int x, y, z;
};
} // namespace

TEST(DynamicArray, PushBackDoublesCapacityWithTheArraysLabelAndAlignment)
{
    struct alignas(16) Vertex
    {
        float v[8];
    };
    AllocationRecorder recorder;
    dynamic_array<Vertex> array(kMemVertexData);
    // Capacity is sampled after every push: the fourth element fills the buffer of 4 exactly, and
    // only the fifth makes it double to 8.
    size_t capacities[5];
    for (int i = 0; i < 5; ++i)
    {
        array.push_back(Vertex{{float(i)}});
        capacities[i] = array.capacity();
    }
    EXPECT_EQ(std::vector<size_t>(capacities, capacities + 5), (std::vector<size_t>{1, 2, 4, 4, 8}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array[i].v[0], float(i));
    for (const MemoryTestEvent& e : recorder.Events())
    {
        EXPECT_EQ(e.label, kMemVertexData);
        // Free events are left out of the alignment check; their label is still compared.
        if (e.kind != MemoryTestEvent::kFree)
        {
            EXPECT_EQ(e.alignment, 16);
        }
    }
}

TEST(DynamicArray, ReserveOverExternalBufferCopiesSizeElementsAndNeverFreesIt)
{
    int external[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Declared outside the inner block so that it outlives the array and also sees the free made
    // by the array's destructor.
    AllocationRecorder recorder;
    {
        dynamic_array<int> array(kMemDynamicArray);
        // Only three of the eight ints are handed over, so the capacity starts at 3 and reserve(6)
        // has to allocate.
        array.assign_external(external, external + 3);
        EXPECT_FALSE(array.owns_data());

        array.reserve(3); // not larger than the capacity: nothing changes, even without ownership
        EXPECT_EQ(array.data(), external);
        EXPECT_TRUE(recorder.Events().empty());

        array.reserve(6);
        EXPECT_TRUE(array.owns_data());
        EXPECT_NE(array.data(), external);
        EXPECT_EQ(array.capacity(), 6u);
        EXPECT_EQ(array.size(), 3u);
        ASSERT_EQ(recorder.Events(MemoryTestEvent::kAllocate).size(), 1u);
        EXPECT_EQ(recorder.Events(MemoryTestEvent::kAllocate)[0].size, 6 * sizeof(int));
        EXPECT_EQ(array[0] + array[1] + array[2], 6);
        // Writes to the array's own copy; external[0] must still be 1 after the block.
        array[0] = 100;
    }
    EXPECT_EQ(external[0], 1);
    EXPECT_EQ(recorder.CountFreesOf(external), 0u);
    ASSERT_EQ(recorder.Events(MemoryTestEvent::kFree).size(), 1u);
    EXPECT_EQ(recorder.Events(MemoryTestEvent::kFree)[0].ptr,
              recorder.Events(MemoryTestEvent::kAllocate)[0].ptr);
}

TEST(DynamicArray, EditingKeepsOrderAndCopiesAreIndependent)
{
    dynamic_array<int> a(kMemDynamicArray);
    for (int i = 0; i < 6; ++i)
        a.push_back(i);
    // 0 1 2 3 4 5 becomes 0 2 3 4 5, then 9 0 2 3 4 5 after the insert, and the pop drops the 5.
    a.erase(a.begin() + 1);
    a.insert(a.begin(), 9);
    a.pop_back();
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{9, 0, 2, 3, 4}));

    dynamic_array<int> b(a);
    b[0] = 7;
    EXPECT_EQ(a[0], 9);
    a.push_back(a[0]); // the value lives inside the buffer that may move
    EXPECT_EQ(a.back(), 9);

    // The array holds six elements here, so indices 6 and 7 are new and must read as zero.
    a.resize(8);
    EXPECT_EQ(a[6] + a[7], 0);
    // Only the new elements 8 and 9 take the value 5.
    a.resize_initialized(10, 5);
    EXPECT_EQ(a[9], 5);
    a.shrink_to_fit();
    EXPECT_EQ(a.capacity(), 10u);
}

// Sizes a script or a file can ask for: the heap's refusal (past 4 GB, or past the 2^31 - 1
// elements the array counts) is logged once by the memory manager and leaves the array as it was.
TEST(DynamicArray, ARefusedGrowthLeavesTheArrayAsItWasAndAnswersFalse)
{
    // The lambdas capture nothing, so they convert to plain function pointers and one loop can run
    // every kind of growth through the same checks.
    struct Case
    {
        const char* name;
        bool (*grow)(dynamic_array<DynamicArrayTestPoint>&);
    };
    const Case cases[] = {
        {"reserve past 4 GB", [](dynamic_array<DynamicArrayTestPoint>& a) { return a.reserve(size_t(INT32_MAX)); }},
        {"resize_initialized to int max",
         [](dynamic_array<DynamicArrayTestPoint>& a) { return a.resize_initialized(size_t(INT32_MAX), DynamicArrayTestPoint{1, 2, 3}); }},
        {"resize past the count", [](dynamic_array<DynamicArrayTestPoint>& a) { return a.resize(size_t(1) << 40); }},
        {"resize_uninitialized to SIZE_MAX", [](dynamic_array<DynamicArrayTestPoint>& a) { return a.resize_uninitialized(SIZE_MAX); }},
    };
    for (const Case& c : cases)
    {
        dynamic_array<DynamicArrayTestPoint> array(kMemDynamicArray);
        array.push_back({1, 2, 3});
        array.push_back({4, 5, 6});
        const DynamicArrayTestPoint* before = array.data();
        const size_t capacity = array.capacity();
        // A fresh capture per case keeps the count at one message for each refused call.
        LogCapture log;
        EXPECT_FALSE(c.grow(array)) << c.name;
        // Fatal on purpose: Entries()[0] below needs an entry to exist. A failure here also ends
        // the test before the remaining cases.
        ASSERT_EQ(log.Count(), 1u) << c.name;
        EXPECT_EQ(log.Entries()[0].text, "Overflow in memory allocator.") << c.name;
        EXPECT_EQ(array.size(), 2u) << c.name;
        EXPECT_EQ(array.capacity(), capacity) << c.name;
        EXPECT_EQ(array.data(), before) << c.name;
        EXPECT_EQ(array[1].z, 6) << c.name;
        // Still usable afterwards.
        EXPECT_TRUE(array.resize_initialized(3, DynamicArrayTestPoint{7, 8, 9})) << c.name;
        EXPECT_EQ(array[2].x, 7) << c.name;
    }
}

TEST(EngineString, ALengthTheHeapRefusesThrowsBadAllocAndKeepsTheString)
{
    core::string text("kept");
    LogCapture log;
    // 5 GB is past the heap's limit. Unlike the array, which answers false, the string reports the
    // refusal by throwing.
    EXPECT_THROW(text.reserve(size_t(5) << 30), std::bad_alloc);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Overflow in memory allocator.");
    EXPECT_EQ(text, "kept");
}

TEST(DynamicBitset, GrowingSetsNewBitsAndShrinkingClearsTheTail)
{
    DynamicBitset bits(kMemDynamicArray);
    bits.Resize(5, false);
    bits.Set(1, true);
    // The old word is 0x2. Setting bits 5-31 turns it into 0xFFFFFFE2, and the second word is cut
    // to its 8 valid bits.
    bits.Resize(40, true);
    ASSERT_EQ(bits.GetWordCount(), 2u);
    EXPECT_EQ(bits.GetWords()[0], 0xFFFFFFE2u); // bit 1 kept, 0 and 2-4 clear, 5-31 set
    EXPECT_EQ(bits.GetWords()[1], 0x000000FFu); // 32-39 set, 40-63 clear

    // The value plays no part in shrinking: bits 0-4 keep their state and the others are dropped.
    bits.Resize(5, true);
    ASSERT_EQ(bits.GetWordCount(), 1u);
    EXPECT_EQ(bits.GetWords()[0], 0x00000002u);

    bits.Resize(0, false);
    EXPECT_EQ(bits.GetWords(), nullptr);
    EXPECT_EQ(bits.GetBitCount(), 0u);
}

TEST(DynamicBitset, GrowingWithFalseClearsNewBitsInTheOldLastWord)
{
    DynamicBitset bits(kMemDynamicArray);
    bits.Resize(3, true);
    // The first word already exists, so its bits 3-31 must be cleared in place, while bit 32 needs
    // a second word.
    bits.Resize(33, false);
    EXPECT_EQ(bits.GetWords()[0], 0x7u);
    EXPECT_EQ(bits.GetWords()[1], 0x0u);
}

TEST(LabelledBuffer, RecordsAreAlignedAndGrowthIsAtLeastTheStep)
{
    AllocationRecorder recorder;
    LabelledBuffer buffer(kMemGfxDevice, 32, 64);
    *static_cast<uint8_t*>(buffer.AllocateRecord(1, 1)) = 0xAB;
    // The first record ends at 1, which rounds up to 16; adding 8 bytes gives the size of 24.
    void* second = buffer.AllocateRecord(8, 16);
    EXPECT_EQ(static_cast<uint8_t*>(second) - buffer.GetData(), 16);
    EXPECT_EQ(buffer.GetSize(), 24u);

    buffer.AllocateRecord(16, 16); // [32, 48) ends beyond 32: grows by the step
    EXPECT_EQ(buffer.GetCapacity(), 96u);
    // Offset 48 already suits an alignment of 4, so the record ends at 248. Capacity becomes 96 +
    // 200 = 296.
    buffer.AllocateRecord(200, 4); // a record larger than the step grows by its own size
    EXPECT_EQ(buffer.GetCapacity(), 296u);
    EXPECT_EQ(buffer.GetData()[0], 0xAB);

    LabelledBuffer copy(buffer);
    EXPECT_EQ(copy.GetSize(), buffer.GetSize());
    EXPECT_EQ(copy.GetData()[0], 0xAB);
    // Runs after the copy is made, so the copy's allocation must carry the same label and
    // alignment too.
    for (const MemoryTestEvent& e : recorder.Events())
    {
        EXPECT_EQ(e.label, kMemGfxDevice);
        if (e.kind != MemoryTestEvent::kFree)
        {
            EXPECT_EQ(e.alignment, 64);
        }
    }
}

TEST(LabelledBuffer, PaddingPastTheCapacityStillFits)
{
    LabelledBuffer buffer(kMemGfxDevice, 10, 4);
    buffer.AllocateRecord(10, 1);
    // Adding just the step or the record size to 10 would give 14, but the record ends at 64 + 4 =
    // 68, so growth has to count the padding.
    buffer.AllocateRecord(4, 64); // starts at 64, far beyond capacity + record size
    EXPECT_GE(buffer.GetCapacity(), 68u);
}

TEST(IntrusiveListNode, InsertBeforeAndUnlinkKeepTheRingConsistent)
{
    IntrusiveListNode head, a, b;
    head.InitializeAsListHead();
    a.InsertBefore(head); // head <-> a
    b.InsertBefore(a);    // head <-> b <-> a
    EXPECT_EQ(head.GetNext(), &b);
    EXPECT_EQ(b.GetNext(), &a);
    EXPECT_EQ(a.GetNext(), &head);
    EXPECT_EQ(head.GetPrevious(), &a);

    b.InsertBefore(b); // no effect
    EXPECT_EQ(head.GetNext(), &b);

    a.InsertBefore(b); // moves: head <-> a <-> b
    EXPECT_EQ(head.GetNext(), &a);
    EXPECT_EQ(a.GetNext(), &b);
    EXPECT_EQ(b.GetNext(), &head);

    // The answer tells whether the node was linked; a second call finds nothing to do and must
    // leave the ring intact.
    EXPECT_TRUE(a.Unlink());
    EXPECT_FALSE(a.Unlink());
    EXPECT_FALSE(a.IsInList());
    EXPECT_EQ(head.GetNext(), &b);
    EXPECT_EQ(b.GetPrevious(), &head);
}

TEST(VersionedHandlePool, HandlesCarryIndexAndVersion)
{
    VersionedHandlePool pool(kMemDefault);
    const uint32_t first = pool.Allocate();
    // The top 8 bits hold the version and the low 24 the index, so this is version 1 of slot 1.
    // Freeing it makes the slot's next handle 0x02000001.
    EXPECT_EQ(first, 0x01000001u);
    EXPECT_TRUE(pool.IsValid(first));
    pool.Free(first);
    EXPECT_FALSE(pool.IsValid(first));
    EXPECT_EQ(pool.Allocate(), 0x02000001u);
    EXPECT_EQ(pool.Allocate(), 0x01000002u);
    // Covers the zero handle, index 0 under two versions, the first index not yet handed out and
    // the largest index.
    for (uint32_t h : {0x00000000u, 0x01000000u, 0xFF000000u, 0x01000003u, 0x01FFFFFFu})
        EXPECT_FALSE(pool.IsValid(h)) << std::hex << h;
}

TEST(VersionedHandlePool, StaleOrRepeatedFreesNeverShareASlot)
{
    VersionedHandlePool pool(kMemDefault);
    const uint32_t a = pool.Allocate();
    pool.Free(a);
    // If this put the slot on the free list twice, b and c below would receive the same index.
    pool.Free(a);          // second free of the same handle
    pool.Free(0x01000009); // out of range
    const uint32_t b = pool.Allocate();
    const uint32_t c = pool.Allocate();
    EXPECT_NE(b & 0xFFFFFF, c & 0xFFFFFF);
    pool.Free(a); // stale: the slot now belongs to b
    EXPECT_TRUE(pool.IsValid(b));
    // FreeIndex takes a bare index with no version to compare, so the repeated call and index 0
    // must be ignored by other means.
    pool.FreeIndex(c & 0xFFFFFF);
    pool.FreeIndex(c & 0xFFFFFF);
    pool.FreeIndex(0);
    // One call can reuse c's slot and the other needs a new one; equal indices would mean the slot
    // was listed twice.
    EXPECT_NE(pool.Allocate() & 0xFFFFFF, pool.Allocate() & 0xFFFFFF);
}

TEST(VersionedHandlePool, FreeAllLeavesTheFreeListInDescendingOrder)
{
    VersionedHandlePool pool(kMemDefault);
    const uint32_t h1 = pool.Allocate();
    const uint32_t h2 = pool.Allocate();
    const uint32_t h3 = pool.Allocate();
    pool.Free(h2);
    // Slot 2 is already free and must not be added again. Slots 1 and 3 go in front of it, giving
    // the order 3, 1, 2.
    pool.FreeAll();
    EXPECT_FALSE(pool.IsValid(h1) || pool.IsValid(h3));
    EXPECT_EQ(pool.Allocate() & 0xFFFFFF, 3u);
    EXPECT_EQ(pool.Allocate() & 0xFFFFFF, 1u);
    EXPECT_EQ(pool.Allocate() & 0xFFFFFF, 2u);
    // Three handles but four slots: index 0 is counted and never handed out here.
    EXPECT_EQ(pool.GetSlotCount(), 4u);

    // A destroyed pool hands out nothing; Allocate then answers 0, which is not a valid handle.
    pool.Destroy();
    EXPECT_EQ(pool.GetSlotCount(), 0u);
    EXPECT_EQ(pool.Allocate(), 0u);
}

TEST(VersionedHandlePool, VersionWrapsAfter256Reuses)
{
    VersionedHandlePool pool(kMemDefault);
    const uint32_t first = pool.Allocate();
    uint32_t h = first;
    // The single freed slot is reused each time, raising its 8-bit version by one. After 256
    // rounds it is back at 1, which also shows that version 0 is not skipped.
    for (int i = 0; i < 256; ++i)
    {
        pool.Free(h);
        h = pool.Allocate();
    }
    EXPECT_EQ(h, first);
}
