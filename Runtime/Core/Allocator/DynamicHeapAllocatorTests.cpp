/*
 * Drives the pooled heap through its public interface and checks what it reports: pool and
 * large-block counts, reserved, used and overhead bytes, ownership answers and failure messages.
 * System refusals are staged by a scoped guard that swaps two process-wide hooks, and the sleeps
 * it catches stay in a file-level vector that can be read after the guard has gone. The ownership
 * tests record heap, pointer and requested size for their blocks, then check while a block is live
 * that its own heap claims it and the other heap denies it. Blocks are freed only after that
 * check, since it reads their bytes.
 */
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"

#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr size_t MB = 1024 * 1024;

// The sleep hook receives nothing but the seconds, so its record has to live at file scope, shared
// by the tests that use the guard.
std::vector<double> s_Sleeps;
void RecordSleep(double seconds)
{
    s_Sleeps.push_back(seconds);
}
// For these hooks true means refuse, and the argument is the size asked of the system.
bool RefuseEverything(size_t)
{
    return true;
}

// Makes the system refuse every request while it lives; probe sleeps are recorded, not slept.
class SystemRefuses
{
public:
    // Installing a hook hands back the one it replaces, which is kept for the destructor. A test
    // can pass its own rule to refuse only some sizes.
    explicit SystemRefuses(SystemAllocatorFailureHook hook = &RefuseEverything)
        : m_Hook(SetSystemAllocatorFailureHookForTests(hook)),
          m_Sleep(SetAllocationProbeSleepForTests(&RecordSleep))
    {
        // Cleared on entry and not on exit: sleeps from an earlier guard are dropped, while this
        // guard's remain readable after it ends.
        s_Sleeps.clear();
    }
    ~SystemRefuses()
    {
        SetSystemAllocatorFailureHookForTests(m_Hook);
        SetAllocationProbeSleepForTests(m_Sleep);
    }

private:
    SystemAllocatorFailureHook m_Hook;
    AllocationProbeSleep m_Sleep;
};
} // namespace

TEST(DynamicHeapAllocator, QuarterPoolRequestUsesOnlyTheFirstPoolOtherwiseGoesLarge)
{
    DynamicHeapAllocator heap(4 * MB, 0, true, nullptr, "test");
    void* small = heap.Allocate(1000, 16);
    ASSERT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.GetReservedBytes(), 4 * MB);

    // 1 MB is exactly a quarter of the 4 MB pool, the first size that no longer counts as below a
    // quarter. It may still use the first pool if there is room, but it must not cause a new pool.
    void* first = heap.Allocate(MB, 16);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0) << "1 MB fits the first pool";

    // Fill the pool so the next 1 MB does not fit: it becomes a large allocation, no new pool.
    void* second = heap.Allocate(MB, 16);
    void* third = heap.Allocate(MB, 16);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0);
    const size_t reservedBefore = heap.GetReservedBytes();
    const size_t overheadBefore = heap.GetOverheadBytes();
    // The three 1 MB blocks and the 1000-byte one leave at most 1,047,576 of the pool's 4,194,304
    // bytes, 1000 short of another 1 MB even before the pool's own bookkeeping.
    void* large = heap.Allocate(MB, 16);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 1);
    EXPECT_EQ(heap.GetReservedBytes(), reservedBefore + MB);
    EXPECT_EQ(heap.GetOverheadBytes(), overheadBefore + 16 + 3);
    // A large block reports exactly the requested size, whereas a pooled one may report more
    // because of rounding.
    EXPECT_EQ(heap.GetBlockSize(large), MB);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);

    // Just under a quarter pool may search the pools and create one.
    void* quarterMinus = heap.Allocate(MB - 1, 16);
    EXPECT_EQ(heap.GetPoolCount(), 2);

    for (void* p : {small, first, second, third, large, quarterMinus})
        EXPECT_TRUE(heap.DeallocateIfOwned(p));
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetOverheadBytes(), 0u);
    EXPECT_EQ(heap.GetAllocationCount(), 0);
}

TEST(DynamicHeapAllocator, FreeingAPoolsLastBlockReturnsThePool)
{
    DynamicHeapAllocator heap(4 * MB, 0, false, nullptr, "test");
    void* a = heap.Allocate(100, 16);
    void* b = heap.Allocate(200, 16);
    EXPECT_EQ(heap.GetReservedBytes(), 4 * MB);
    // One block is still live in the pool, so the reserved bytes must not move yet; only the
    // second free brings them to zero.
    heap.Deallocate(a);
    EXPECT_EQ(heap.GetReservedBytes(), 4 * MB);
    heap.Deallocate(b);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    int onStack = 0;
    EXPECT_FALSE(heap.DeallocateIfOwned(&onStack));
    // Null counts as handled and answers true, unlike a foreign address, so a caller trying
    // several heaps in turn stops at the first one.
    EXPECT_TRUE(heap.DeallocateIfOwned(nullptr));
}

// With 1 MB pools both sizes are far below the 256 KB quarter, so both are pooled. 64 falls below
// the 1024 split and 4096 above it, which gives two pools although one could hold both blocks.
TEST(DynamicHeapAllocator, SplitSizeSeparatesThePoolLists)
{
    DynamicHeapAllocator heap(MB, 1024, true, nullptr, "test");
    void* small = heap.Allocate(64, 16);
    void* big = heap.Allocate(4096, 16);
    EXPECT_EQ(heap.GetPoolCount(), 2);
    heap.Deallocate(small);
    heap.Deallocate(big);
    EXPECT_EQ(heap.GetPoolCount(), 0);
}

TEST(DynamicHeapAllocator, AlignmentAndReallocationKeepContents)
{
    DynamicHeapAllocator heap(4 * MB, 0, true, nullptr, "test");
    for (int alignment : {16, 32, 64, 256, 4096})
    {
        void* p = heap.Allocate(300, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        heap.Deallocate(p);
    }
    char* p = static_cast<char*>(heap.Allocate(100, 16));
    std::memset(p, 'x', 100);
    // 50000 bytes is still under the 1 MB quarter, so the block grows within the pools; only the
    // first 100 bytes were written and can be compared.
    p = static_cast<char*>(heap.Reallocate(p, 50000, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 100), std::string(100, 'x'));
    // Into a large block and back: contents follow.
    p = static_cast<char*>(heap.Reallocate(p, 5 * MB, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 1);
    EXPECT_EQ(std::string(p, 100), std::string(100, 'x'));
    // Shrinking to 64 moves the contents back to a pool and must release the large block; only the
    // first 64 bytes survive to be compared.
    p = static_cast<char*>(heap.Reallocate(p, 64, 16));
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0);
    EXPECT_EQ(std::string(p, 64), std::string(64, 'x'));
    // Reallocating to size zero frees the block and returns null, so p must not be used
    // afterwards.
    EXPECT_EQ(heap.Reallocate(p, 0, 16), nullptr);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_TRUE(heap.Validate());
}

TEST(DynamicHeapAllocator, RefusedLargeAllocationProbesFourTimesThenGivesUp)
{
    DynamicHeapAllocator heap(4 * MB, 0, true, nullptr, "test");
    testing::internal::CaptureStdout();
    void* p = nullptr;
    {
        SystemRefuses refuses;
        // 2 MB is above the quarter of a 4 MB pool, so the request goes straight to the system,
        // where the guard refuses it along with its retries.
        p = heap.Allocate(2 * MB, 16);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(s_Sleeps.size(), 4u);
    // The waits grow linearly: 0.05, 0.10, 0.15 and 0.20 seconds, half a second in total had they
    // really been slept.
    for (int k = 1; k <= 4; ++k)
        EXPECT_NEAR(s_Sleeps[k - 1], k * 0.05, 1e-9);
    EXPECT_EQ(p, nullptr);
    std::string expected;
    for (int k = 1; k <= 4; ++k)
        expected += "DynamicHeapAllocator allocation probe " + std::to_string(k) +
                    " failed - Could not get memory for large allocation 2097152.\n";
    // The closing message differs from the probe lines in wording and in its final exclamation
    // mark. The whole output is compared, so one extra or reordered line fails the test.
    expected += "DynamicHeapAllocator out of memory - Could not get memory for large allocation 2097152!\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
}

TEST(DynamicHeapAllocator, RefusedPoolIsHalvedWhileItStaysAboveTwiceTheRequest)
{
    DynamicHeapAllocator heap(4 * MB, 0, true, nullptr, "test");
    void* p = nullptr;
    {
        // The rule refuses 4 MB and 2 MB but lets exactly 1 MB through. Halving goes 4, 2, 1 and
        // may get that far because 1,048,576 is still above twice the request, 200,000.
        SystemRefuses refuses([](size_t size) { return size > MB; });
        p = heap.Allocate(100000, 16);
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetReservedBytes(), MB);
    heap.Deallocate(p);
}

TEST(DynamicHeapAllocator, SizeClassOverflowIsLoggedAndRefused)
{
    DynamicHeapAllocator heap(4 * MB, 0, true, nullptr, "test");
    LogCapture log;
    // 0xFFFFFFF0 is 4,294,967,280, only 16 below 2^32. The heap must answer null and log a single
    // error.
    EXPECT_EQ(heap.Allocate(0xFFFFFFF0ull, 16), nullptr);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Size overflow in allocator.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
}

namespace
{
// The size is the one requested, not the block size the heap reports, which may be larger. The
// heap pointer is borrowed, so both heaps must outlive these records.
struct HeapBlock
{
    DynamicHeapAllocator* heap;
    unsigned char* p;
    size_t size;
};

// Blocks of two heaps whose pools interleave in memory: pooled sizes and, every 23rd, a block
// larger than a pool (a large block).
std::vector<HeapBlock> AllocateInterleaved(DynamicHeapAllocator& a, DynamicHeapAllocator& b, int count)
{
    std::vector<HeapBlock> blocks;
    for (int i = 0; i < count; ++i)
    {
        DynamicHeapAllocator& heap = i % 2 ? b : a;
        // Pooled sizes run from 1 to 12000, below the 16384-byte quarter of even a 64 KB pool.
        // Index 1 gives 38 bytes; index 46 gives 65536 + 4600 = 70136 in a. Index 0 gives exactly
        // the pool size, which is why the tests tell large blocks by size not being less than the
        // pool size.
        const size_t size = i % 23 == 0 ? heap.GetPoolSize() + size_t(i) * 100 : size_t(i * 37) % 12000 + 1;
        auto* p = static_cast<unsigned char*>(heap.Allocate(size, 16));
        if (p == nullptr)
            return blocks;
        // The same tag goes into the first and last byte, so a later comparison can notice another
        // block or heap bookkeeping written over either end. For a 1-byte block both are the same
        // byte.
        p[0] = p[size - 1] = static_cast<unsigned char>(i);
        blocks.push_back({&heap, p, size});
    }
    return blocks;
}

bool RefuseBelow4K(size_t size)
{
    return size < 4096;
}
// Lets a round without refusals run through the same guard as a round with them.
bool RefuseNothing(size_t)
{
    return false;
}

// The block must still be live, as its tag bytes are read. The other heap has to report size 0 as
// well as deny ownership, because zero is how a size query says the address is not its own.
void ExpectOwnedByItsHeapAlone(const HeapBlock& block, const DynamicHeapAllocator& other)
{
    EXPECT_TRUE(block.heap->Owns(block.p));
    EXPECT_FALSE(other.Owns(block.p));
    EXPECT_GE(block.heap->GetBlockSize(block.p), block.size);
    EXPECT_EQ(other.GetBlockSize(block.p), 0u);
    EXPECT_EQ(block.p[0], block.p[block.size - 1]);
}
} // namespace

// The owner of an address is looked up, not searched for: past the lock-free table's 32 pools,
// with large blocks between them and a second heap's pools in the gaps, freed in random order.
TEST(DynamicHeapAllocator, ManyPoolsAndLargeBlocksOfTwoHeapsAreEachFoundByTheirOwnHeapOnly)
{
    DynamicHeapAllocator a(64 * 1024, 0, true, nullptr, "a");
    // The heaps differ in pool size, split size and locking, so one run covers both kinds of heap.
    // The unlocked one is used here from a single thread only.
    DynamicHeapAllocator b(128 * 1024, 2048, false, nullptr, "b");
    std::vector<HeapBlock> blocks = AllocateInterleaved(a, b, 1200);
    ASSERT_EQ(blocks.size(), 1200u);
    EXPECT_GT(a.GetPoolCount(), 32);
    EXPECT_GT(a.GetLargeAllocationCount(), 10);
    EXPECT_GT(b.GetLargeAllocationCount(), 10);
    int onStack = 0;
    void* fromTheSystem = std::malloc(64);
    for (const DynamicHeapAllocator* heap : {&a, &b})
    {
        EXPECT_FALSE(heap->Owns(&onStack));
        EXPECT_FALSE(heap->Owns(fromTheSystem));
    }
    std::free(fromTheSystem);

    // The fixed seed makes a failing order repeatable with the same standard library.
    std::mt19937 random(237);
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const HeapBlock& block = blocks[i];
        const DynamicHeapAllocator& other = block.heap == &a ? b : a;
        ExpectOwnedByItsHeapAlone(block, other);
        if (block.size < block.heap->GetPoolSize())
        {
            // The lock-free range table holds 32 pools and heap a has more, so some of these
            // queries must get past it to the slower look-up and still agree with the general
            // query.
            EXPECT_EQ(block.heap->PoolBlockSize(block.p), block.heap->GetBlockSize(block.p));
        }
        else
        {
            // Zero here means "not in a pool", not "not owned": the large block is known to the
            // general query alone.
            EXPECT_EQ(block.heap->PoolBlockSize(block.p), 0u);
            EXPECT_EQ(block.heap->GetBlockSize(block.p), block.size);
        }
        // Frees every other block of the shuffled order, 600 of 1200, so the look-ups are
        // exercised while entries are being removed.
        if (i % 2 == 0)
        {
            EXPECT_TRUE(block.heap->DeallocateIfOwned(block.p));
        }
    }
    // Half are gone, pools and large blocks among them: the rest are still found, by their owner.
    for (size_t i = 1; i < blocks.size(); i += 2)
        ExpectOwnedByItsHeapAlone(blocks[i], blocks[i].heap == &a ? b : a);
    for (size_t i = 1; i < blocks.size(); i += 2)
    {
        const HeapBlock& block = blocks[i];
        // Offered to the other heap first, as the memory manager's wrong-label path does.
        EXPECT_FALSE((block.heap == &a ? b : a).DeallocateIfOwned(block.p));
        EXPECT_TRUE(block.heap->DeallocateIfOwned(block.p));
    }
    for (const DynamicHeapAllocator* heap : {&a, &b})
    {
        EXPECT_EQ(heap->GetPoolCount(), 0);
        EXPECT_EQ(heap->GetLargeAllocationCount(), 0);
        EXPECT_EQ(heap->GetReservedBytes(), 0u);
        EXPECT_EQ(heap->GetUsedBytes(), 0u);
        EXPECT_EQ(heap->GetOverheadBytes(), 0u);
        EXPECT_EQ(heap->GetAllocationCount(), 0);
    }
}

// The look-up tables take their room from the system too: refused it, the heaps answer from
// their lists, and once empty they fill the tables again.
TEST(DynamicHeapAllocator, OwnershipHoldsWhenTheSystemRefusesTheLookUpTablesTheirRoom)
{
    DynamicHeapAllocator a(64 * 1024, 0, true, nullptr, "a");
    DynamicHeapAllocator b(64 * 1024, 0, true, nullptr, "b");
    // Both rounds use the same two heaps, and the first must leave them empty: the second checks
    // that look-ups work again after the refusals.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "tables refused" : "tables given");
        std::vector<HeapBlock> blocks;
        {
            // Pools of 64 KB are served; the tables' first 1 KB (and the large blocks' records) not.
            SystemRefuses refuses(round == 0 ? &RefuseBelow4K : &RefuseNothing);
            for (int i = 0; i < 300; ++i)
            {
                DynamicHeapAllocator& heap = i % 2 ? b : a;
                // Sizes stay between 1 and 9000, under the 16384-byte quarter of a 64 KB pool, so
                // every request is pooled.
                const size_t size = size_t(i * 53) % 9000 + 1;
                auto* p = static_cast<unsigned char*>(heap.Allocate(size, 16));
                ASSERT_NE(p, nullptr);
                p[0] = p[size - 1] = static_cast<unsigned char>(i);
                blocks.push_back({&heap, p, size});
            }
        }
        EXPECT_GT(a.GetPoolCount(), 4);
        std::mt19937 random(11 + round);
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (const HeapBlock& block : blocks)
        {
            ExpectOwnedByItsHeapAlone(block, block.heap == &a ? b : a);
            EXPECT_TRUE(block.heap->DeallocateIfOwned(block.p));
        }
        EXPECT_EQ(a.GetPoolCount() + b.GetPoolCount(), 0);
        EXPECT_EQ(a.GetUsedBytes() + b.GetUsedBytes(), 0u);
    }
}

// Another thread asks about a block it holds while pools of the same heap come and go (and the
// look-up table grows and shrinks) under the heap's lock.
TEST(DynamicHeapAllocator, OwnershipQuestionsFromAnotherThreadWhilePoolsComeAndGo)
{
    DynamicHeapAllocator heap(64 * 1024, 0, true, nullptr, "test");
    // Lives through the whole run and pins its pool, so the asker always has a valid address to
    // ask about and one pool remains at the end.
    void* kept = heap.Allocate(1000, 16);
    ASSERT_NE(kept, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    // No ASSERT may return between here and the join: destroying a std::thread that is still
    // joinable ends the process.
    std::thread asker(
        [&]
        {
            int onStack = 0;
            while (!done.load(std::memory_order_acquire))
                if (!heap.Owns(kept) || heap.GetBlockSize(kept) < 1000 || heap.Owns(&onStack))
                    wrong.fetch_add(1);
        });
    std::vector<void*> blocks;
    for (int round = 0; round < 300; ++round)
    {
        // The 40 blocks take at least 327,800 bytes, more than five 64 KB pools can hold, so each
        // round creates several pools and the frees below return them.
        for (int i = 0; i < 40; ++i)
            blocks.push_back(heap.Allocate(size_t(8000 + i * 10 + round), 16));
        blocks.push_back(heap.Allocate(40000, 16)); // a large block
        for (void* p : blocks)
            heap.Deallocate(p);
        blocks.clear();
    }
    done.store(true, std::memory_order_release);
    // The asker must have stopped before the kept block is freed, or it would count the then
    // correct denial as wrong.
    asker.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    heap.Deallocate(kept);
    EXPECT_EQ(heap.GetPoolCount(), 0);
}
