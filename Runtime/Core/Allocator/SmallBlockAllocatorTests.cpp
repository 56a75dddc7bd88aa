/*
 * Checks bucket rounding, page layout, an exhausted reserve, concurrent use, and how thread caches
 * return their elements and feed the live and peak counts. The allocators use granularity 16 and 8
 * buckets, so 128 bytes is the largest request served. Short-lived threads, joined before the next
 * step, play owners whose caches must be given back at exit. Checks of page slots and cache
 * hand-back are skipped when PLAYER_SYSTEM_HEAP gives each element a system block of its own.
 */
#include "Runtime/Core/Allocator/SmallBlockAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace
{
// About 256 pages of 16 KB, far more than the tests using it take, so a null from Allocate there
// is never a full reserve.
constexpr size_t kReserve = 4 * 1024 * 1024;
}

TEST(SmallBlockAllocator, BucketsServeUpTo128BytesAtAlignment16)
{
    SmallBlockAllocator allocator(16, 8, kReserve, 1, "ALLOC_BUCKET");
    struct Case
    {
        // The bucket is (size - 1) >> 4, so 16 stays in bucket 0, 17 moves to bucket 1 (32 bytes)
        // and 100 lands in bucket 6 (112 bytes). Size 0 still gets a real 16-byte element.
        size_t size;
        int alignment;
        size_t blockSize; // 0: refused
    } cases[] = {{0, 16, 16},   {1, 16, 16},    {16, 16, 16}, {17, 16, 32},
                 {100, 8, 112}, {128, 16, 128}, {129, 16, 0}, {16, 32, 0}};
    for (const Case& c : cases)
    {
        void* p = allocator.Allocate(c.size, c.alignment);
        if (c.blockSize == 0)
        {
            EXPECT_EQ(p, nullptr) << c.size;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_TRUE(allocator.Owns(p));
        EXPECT_EQ(allocator.GetBlockSize(p), c.blockSize) << c.size;
        EXPECT_TRUE(allocator.DeallocateIfOwned(p));
    }
    EXPECT_EQ(allocator.GetBucketIndex(128), 7);
    int onStack = 0;
    // A pointer from outside the reserve is answered with false or 0, which lets a caller try the
    // next allocator.
    EXPECT_FALSE(allocator.Owns(&onStack));
    EXPECT_FALSE(allocator.DeallocateIfOwned(&onStack));
    EXPECT_EQ(allocator.GetBlockSize(&onStack), 0u);
}

TEST(SmallBlockAllocator, PagesHoldTheDocumentedElementCounts)
{
    SmallBlockAllocator allocator(16, 8, kReserve, 1, "ALLOC_BUCKET");
    // Each count is (16384 - 16) / element size, rounded down: 16368 / 48 = 341, and 16368 / 80 =
    // 204.6 gives 204. The page's header words take the rest.
    const int expected[] = {1023, 511, 341, 255, 204, 170, 146, 127};
    for (int bucket = 0; bucket < 8; ++bucket)
        EXPECT_EQ(allocator.GetElementsPerPage(bucket), expected[bucket]) << bucket;

#if PLAYER_SYSTEM_HEAP
    GTEST_SKIP() << "system-heap build: elements are system blocks, not page slots";
#endif
    // One carved page hands out exactly its element count, all inside one 16 KB page.
    std::set<uintptr_t> pages;
    std::vector<void*> blocks;
    for (int i = 0; i < 1023; ++i)
    {
        blocks.push_back(allocator.Allocate(16, 16));
        // Clearing the low 14 bits gives the page start, the same step by which the allocator
        // finds an element's header.
        pages.insert(reinterpret_cast<uintptr_t>(blocks.back()) & ~uintptr_t(16383));
    }
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(allocator.GetUsedBytes(), 1023u * 16);
    for (void* p : blocks)
        allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    // No free came between the allocations, so the peak is the full page's 1023 elements and must
    // survive the count's return to 0.
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 1023u * 16);
    EXPECT_EQ(allocator.GetReservedBytes(), kReserve);
}

TEST(SmallBlockAllocator, ExhaustedReserveAnswersNullAndReallocateKeepsTheOldBlock)
{
    // Two pages' worth of reserve beyond the skipped first one: the third page cannot be carved.
    SmallBlockAllocator allocator(16, 8, 4 * 16384, 1, "ALLOC_BUCKET");
    std::vector<void*> blocks;
    while (void* p = allocator.Allocate(128, 16))
        blocks.push_back(p);
    EXPECT_GT(blocks.size(), 0u);
    // Pages are carved whole, so a bucket that ran dry has handed out a multiple of 127 elements,
    // with none left behind in a cache or shared stack.
    EXPECT_EQ(blocks.size() % 127, 0u);
    EXPECT_EQ(allocator.Allocate(128, 16), nullptr);
    // May be null: the 128-byte bucket can have taken the pages, and a page serves one bucket
    // only.
    void* small = allocator.Allocate(16, 16);
    if (small)
    {
        EXPECT_EQ(allocator.Reallocate(small, 128, 16), nullptr) << "no room: the old block stays";
    }
    for (void* p : blocks)
        allocator.Deallocate(p);
    EXPECT_NE(allocator.Allocate(128, 16), nullptr) << "freed elements are reused";
}

TEST(SmallBlockAllocator, ConcurrentAllocateAndFreeNeverHandsOutABlockTwice)
{
    SmallBlockAllocator allocator(16, 8, kReserve, 1, "ALLOC_BUCKET");
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Each thread keeps up to 8 elements live. Sizes repeat every 7 rounds and slots
                // every 8, so a slot gets the next size each time and the threads mix in seven
                // buckets.
                void* held[8] = {};
                for (int i = 0; i < kRounds; ++i)
                {
                    const int slot = i % 8;
                    if (held[slot])
                    {
                        // The stamp written 8 rounds earlier must still be there. Thread 1 in
                        // round 10 looks at slot 2 and expects 20000 + 10 - 8 = 20002. Stamps are
                        // unique across threads, so an element handed out twice shows up as a
                        // foreign value.
                        if (*static_cast<int*>(held[slot]) != t * kRounds + i - 8)
                            errors.fetch_add(1);
                        allocator.Deallocate(held[slot]);
                    }
                    held[slot] = allocator.Allocate(16 + (i % 7) * 16, 16);
                    *static_cast<int*>(held[slot]) = t * kRounds + i;
                }
                for (void* p : held)
                    allocator.Deallocate(p);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(errors.load(), 0);
    // The workers have exited, so this also covers folding their pending counts into the shared
    // ones.
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
}

TEST(SmallBlockAllocator, ElementsCachedByAThreadReturnWhenItDetachesOrExits)
{
#if PLAYER_SYSTEM_HEAP
    GTEST_SKIP() << "system-heap build: elements are system blocks, nothing is cached";
#endif
    // Two pages of 128-byte elements: whatever a thread keeps cached is missing for the others.
    SmallBlockAllocator allocator(16, 8, 4 * 16384, 1, "ALLOC_BUCKET");
    auto allocateAll = [&]
    {
        std::vector<void*> blocks;
        while (void* p = allocator.Allocate(128, 16))
            blocks.push_back(p);
        return blocks;
    };
    std::vector<void*> blocks;
    std::thread([&] { blocks = allocateAll(); }).join();
    // Measured, not computed: the later rounds only have to reach the same number.
    const size_t total = blocks.size();
    ASSERT_GT(total, 0u);
    EXPECT_EQ(allocator.GetUsedBytes(), total * 128) << "the exited thread's counts are kept";
    EXPECT_EQ(allocator.GetPeakUsedBytes(), total * 128);

    // Freed here, cached here; the next thread gets them once this thread lets go.
    for (void* p : blocks)
        allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    // Without this, up to kCacheCapacity (256) elements would stay in this thread's cache and the
    // next thread would come up short.
    allocator.DetachFromCurrentThread();
    std::thread(
        [&]
        {
            blocks = allocateAll();
            EXPECT_EQ(blocks.size(), total);
            for (void* p : blocks)
                allocator.Deallocate(p); // cached by this thread, returned at its exit
        })
        .join();
    EXPECT_EQ(allocateAll().size(), total);
    EXPECT_EQ(allocator.GetUsedBytes(), total * 128);
    // Live elements fell to 0 before each new round, so the peak never exceeds one full round.
    EXPECT_EQ(allocator.GetPeakUsedBytes(), total * 128);
}

TEST(SmallBlockAllocator, ElementsAnExitedThreadFreedInAnyOrderReachTheNextThreadAsNeighbours)
{
#if PLAYER_SYSTEM_HEAP
    GTEST_SKIP() << "system-heap build: elements are system blocks, nothing is cached";
#endif
    // Threads that held every other element of a cache line would write to one line at once.
    SmallBlockAllocator allocator(16, 8, kReserve, 1, "ALLOC_BUCKET");
    std::thread(
        [&]
        {
            std::vector<void*> blocks;
            for (int i = 0; i < 64; ++i)
                blocks.push_back(allocator.Allocate(16, 16));
            // 37 shares no factor with 64, so each index is freed exactly once, but scattered: 0,
            // 37, 10, 47 and so on.
            for (int i = 0; i < 64; ++i)
                allocator.Deallocate(blocks[(i * 37) % 64]);
        })
        .join();
    std::thread(
        [&]
        {
            char* previous = static_cast<char*>(allocator.Allocate(16, 16));
            // Stays within one refill of 32 elements, the batch that must come out in ascending
            // address order.
            for (int i = 1; i < SmallBlockAllocator::kRefillCount; ++i)
            {
                char* next = static_cast<char*>(allocator.Allocate(16, 16));
                ASSERT_EQ(next, previous + 16) << i;
                previous = next;
            }
        })
        .join();
}

TEST(SmallBlockAllocator, AnAllocatorBuiltWhereAnotherWasDestroyedGetsFreshThreadCaches)
{
    // The same address serves all rounds, so only the allocator's identity can tell this thread's
    // old cache from a current one.
    alignas(SmallBlockAllocator) unsigned char storage[sizeof(SmallBlockAllocator)];
    for (int round = 0; round < 3; ++round)
    {
        auto* allocator = new (storage) SmallBlockAllocator(16, 8, kReserve, 1, "ALLOC_BUCKET");
        std::vector<void*> blocks;
        for (int i = 0; i < 600; ++i)
            blocks.push_back(allocator->Allocate(48, 16));
        // An element taken from a stale cache could appear twice or lie outside the new reserve;
        // the set and the Owns checks catch either.
        std::set<void*> distinct(blocks.begin(), blocks.end());
        EXPECT_EQ(distinct.size(), blocks.size());
        for (void* p : blocks)
            EXPECT_TRUE(allocator->Owns(p));
        // Frees 300 of the 600, more than a bin's 256, so elements go back to the shared stack as
        // well as into the cache.
        for (size_t i = 0; i < blocks.size(); i += 2)
            allocator->Deallocate(blocks[i]);
        EXPECT_EQ(allocator->GetUsedBytes(), 300u * 48);
        allocator->~SmallBlockAllocator(); // with elements still cached on this thread
    }
}

TEST(SmallBlockAllocator, PeakSeesEveryTurnFromAllocatingToFreeing)
{
    // Runs of allocations (+n) and frees (-n) of one bucket on one thread; the peak is the
    // highest live count any turn reached, whether the run stayed inside the thread's pending
    // count, crossed its fold limit, or the cache overflowed.
    const std::vector<std::vector<int>> runs = {
        {5, -5},     {5, -1, 5, -9},     {3, -3, 7, -7, 2, -2}, {1, -1, 1, -1, 4, -2, 4, -6},
        {300, -300}, {255, -1, 2, -256}, {600, -599, 10, -11},  {10, -10, 520, -100, 50, -470},
    };
    for (const std::vector<int>& run : runs)
    {
        SmallBlockAllocator allocator(16, 8, kReserve, 1, "ALLOC_BUCKET");
        std::vector<void*> live;
        size_t peak = 0;
        for (int step : run)
        {
            // A step's sign picks the loop: with -5 this one does not run, with +5 the next one
            // does not.
            for (int i = 0; i < step; ++i)
                live.push_back(allocator.Allocate(32, 16));
            for (int i = 0; i < -step; ++i)
            {
                allocator.Deallocate(live.back());
                live.pop_back();
            }
            // Within a step the live count moves one way only, so looking at its end is enough.
            // For {5, -1, 5, -9} the counts are 5, 4, 9, 0 and the peak is 9.
            peak = std::max(peak, live.size());
            // Must be exact after each step, also while part of the count is still pending in the
            // thread's cache.
            EXPECT_EQ(allocator.GetUsedBytes(), live.size() * 32);
        }
        EXPECT_EQ(allocator.GetPeakUsedBytes(), peak * 32) << "run starting " << run[0] << ", " << run[1];
        allocator.DetachFromCurrentThread();
    }
}
