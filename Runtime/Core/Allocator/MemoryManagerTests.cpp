/*
 * Drives the process-wide memory manager through its entry points and checks which allocator
 * serves a block, which one claims its address and which one gets it back. The usual path is to
 * allocate under a label, look the owner up by address, free, then compare used bytes with a
 * baseline. The manager is shared by all tests, so blocks are freed and hooks, observers and the
 * temp size are put back before a test ends. Frees that a worker queues for the main heap and
 * blocks held in thread caches settle at PerFrameUpkeep, which is why exact heap counts are read
 * after it. The tests assume they run on the main thread and start workers where another thread
 * matters.
 */
#include "Runtime/Core/Allocator/MemoryManager.h"

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/MainThreadSplitAllocator.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Allocator/PerThreadTempAllocator.h"
#include "Runtime/Core/Allocator/TempStackAllocator.h"
#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/CurrentThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// 1,048,576 bytes, so the 100 * kMB requests further down appear as 104857600 in the out-of-memory
// report.
constexpr size_t kMB = 1024 * 1024;

std::string AllocatorName(MemoryLabel label)
{
    // This follows the routing by label alone, whereas OwnerName searches by address; the two can
    // differ for one block, as a kMemTempAlloc block that overflowed shows. A null allocator
    // becomes "(none)" so that a failed comparison prints text instead of dereferencing null.
    Allocator* allocator = GetMemoryManager().GetAllocator(label);
    return allocator ? allocator->GetName() : "(none)";
}

std::string OwnerName(const void* p)
{
    Allocator* allocator = GetMemoryManager().FindOwningAllocator(p);
    return allocator ? allocator->GetName() : "(none)";
}

bool RefuseHugeRequests(size_t size)
{
    // True means refuse. Smaller requests still go through, so logging and the test framework can
    // allocate while the hook is installed.
    return size >= 64 * kMB;
}
void NoSleep(double) {}

// The system refuses requests of 64 kMB and more while it lives; probes do not sleep.
class HugeRequestsRefused
{
public:
    // Both setters return the value they replace, and the members keep it for the destructor.
    HugeRequestsRefused()
        : m_Hook(SetSystemAllocatorFailureHookForTests(&RefuseHugeRequests)),
          m_Sleep(SetAllocationProbeSleepForTests(&NoSleep))
    {
    }
    ~HugeRequestsRefused()
    {
        // Puts back the earlier hooks instead of clearing them, so nested instances unwind
        // correctly and an early return from an ASSERT cannot leave the refusal active for later
        // tests.
        SetSystemAllocatorFailureHookForTests(m_Hook);
        SetAllocationProbeSleepForTests(m_Sleep);
    }

private:
    SystemAllocatorFailureHook m_Hook;
    AllocationProbeSleep m_Sleep;
};

// Keeps a new/delete pair from being elided by the optimiser.
template <typename T>
T* Escape(T* p)
{
    // The empty assembly takes the pointer as input and clobbers memory, so the compiler must
    // assume the block is used. Without it a new/delete pair may legally be removed, and the
    // observer would miss its events.
    asm volatile("" : : "r"(p) : "memory");
    return p;
}

struct RecordedRequests
{
    // Growing this vector calls operator new from inside the observer. The exact count of 8 events
    // in the entry-point test therefore relies on such nested requests not being reported.
    std::vector<MemoryTestEvent> events;
    static void Observe(void* user, const MemoryTestEvent& event)
    {
        // The user pointer is the second argument of SetMemoryTestObserver, so the recorder must
        // outlive the registration.
        static_cast<RecordedRequests*>(user)->events.push_back(event);
    }
};
} // namespace

TEST(MemoryManager, LabelsRouteToTheirAllocators)
{
    ASSERT_TRUE(GetMemoryManager().IsInitialized());
    // Lists just the labels that leave ALLOC_DEFAULT; a label missing here is expected to route
    // there. Label 17 must give ALLOC_GFX, for example, while 18 is absent and must give
    // ALLOC_DEFAULT. A newly routed label needs an entry.
    std::map<int, std::string> expected = {
        {1, "ALLOC_TEMP_THREAD"},   {2, "ALLOC_TEMP_JOB"},      {10, "ALLOC_DEFAULT_THREAD"},
        {13, "ALLOC_GFX"},          {14, "ALLOC_GFX"},          {15, "ALLOC_GFX"},
        {16, "ALLOC_GFX"},          {17, "ALLOC_GFX"},          {19, "ALLOC_GFX"},
        {24, "ALLOC_GFX_THREAD"},   {22, "ALLOC_CACHEOBJECTS"}, {37, "ALLOC_CACHEOBJECTS"},
        {54, "ALLOC_CACHEOBJECTS"}, {75, "ALLOC_TYPETREE"},     {57, "ALLOC_PROFILER"},
        {58, "ALLOC_PROFILER"},     {59, "ALLOC_PROFILER"},     {25, "ALLOC_ANIMATION"},
    };
    for (int label = 0; label < kMemLabelCount; ++label)
    {
        const auto it = expected.find(label);
        EXPECT_EQ(AllocatorName(static_cast<MemoryLabel>(label)),
                  it == expected.end() ? "ALLOC_DEFAULT" : it->second)
            << label;
    }
    // An unregistered custom label answers null and does not fall back to the default allocator.
    EXPECT_EQ(GetMemoryManager().GetAllocator(static_cast<MemoryLabel>(127)), nullptr) << "free custom slot";
}

TEST(MemoryManager, OverviewListsTheSevenRegisteredAllocatorsInOrder)
{
    char buffer[4096];
    GetMemoryManager().WriteMemoryOverview(buffer, sizeof(buffer));
    std::string text = buffer;
    // Searching backwards from position 0 can match at the start only, so this is a prefix test.
    // The title has 15 characters and two newlines, which are the 17 characters dropped next.
    ASSERT_EQ(text.rfind("Memory overview\n\n", 0), 0u);
    text = text.substr(17);
    // Order matters, because each pass takes the next line of the text. ALLOC_ANIMATION is routed
    // to by a label but is not expected in this list.
    const char* names[] = {"ALLOC_DEFAULT",  "ALLOC_TEMP_JOB", "ALLOC_GFX",        "ALLOC_CACHEOBJECTS",
                           "ALLOC_TYPETREE", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    for (const char* name : names)
    {
        const size_t end = text.find('\n');
        ASSERT_NE(end, std::string::npos) << name;
        const std::string line = text.substr(0, end + 1);
        text = text.substr(end + 1);
        size_t used = 0, peak = 0, reserved = 0;
        // %63s leaves the last byte for the terminator.
        char parsed[64];
        ASSERT_EQ(std::sscanf(line.c_str(), "[ %63s ] used: %zuB | peak: %zuB | reserved: %zuB \n", parsed,
                              &used, &peak, &reserved),
                  4)
            << line;
        EXPECT_STREQ(parsed, name);
        // The count of four conversions says nothing about the text after the last number, and
        // whitespace in a scanf format also matches nothing. The exact ending is therefore
        // compared separately.
        EXPECT_EQ(line.substr(line.size() - 3), "B \n");
    }
    // Nothing may remain after the seven lines, so an eighth allocator would fail here.
    EXPECT_EQ(text, "");

    // A buffer too small for a line stops after the title; one too small for the title gets none.
    char small[40];
    // After the 17 title characters and the terminator, 22 characters are left, fewer than even an
    // ALLOC_DEFAULT line of zeros needs. The line is dropped whole, not cut short.
    GetMemoryManager().WriteMemoryOverview(small, sizeof(small));
    EXPECT_STREQ(small, "Memory overview\n\n");
    GetMemoryManager().WriteMemoryOverview(small, 10);
    EXPECT_STREQ(small, "");
}

TEST(MemoryManager, SizesAndAlignmentsAreNormalised)
{
    // Zero bytes is a valid request: two live ones must get separate, writable, non-null blocks,
    // and each has to be freed.
    void* a = AllocateWithLabel(0, kMemDefault, 16, __FILE__, __LINE__);
    void* b = AllocateWithLabel(0, kMemDefault, 16, __FILE__, __LINE__);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    *static_cast<char*>(a) = 1;
    FreeWithLabel(a, kMemDefault);
    FreeWithLabel(b, kMemDefault);

    // Pairs of requested and guaranteed alignment. Anything below 16 is raised to 16, so asking
    // for 4 yields addresses divisible by 16, while 32 and 256 are honoured as asked.
    for (const auto& [asked, served] :
         std::vector<std::pair<int, size_t>>{{1, 16}, {4, 16}, {8, 16}, {32, 32}, {256, 256}})
    {
        std::vector<void*> blocks;
        // The sizes lie on both sides of the 128-byte bucket limit, so the bucket and the heap
        // path are both tested for each alignment. Blocks stay live until the inner loop ends,
        // which keeps one address from being handed out and checked repeatedly.
        for (size_t size : {8, 100, 129, 5000})
        {
            void* p = AllocateWithLabel(size, kMemDefault, asked, __FILE__, __LINE__);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % served, 0u) << asked << " " << size;
            blocks.push_back(p);
        }
        for (void* p : blocks)
            FreeWithLabel(p, kMemDefault);
    }
}

TEST(MemoryManager, SmallRequestsComeFromTheBucketLargerOnesFromTheHeap)
{
    MemoryManager& manager = GetMemoryManager();
    // 128 bytes is the largest request the bucket takes and 129 the first that goes to the heap.
    // The third block shows that size is not the sole condition: 16 bytes would fit, but an
    // alignment of 32 sends it to the heap.
    void* bucket = NIMBO_MALLOC(kMemDefault, 128);
    void* heap = NIMBO_MALLOC(kMemDefault, 129);
    void* aligned = NIMBO_MALLOC_ALIGNED(kMemDefault, 16, 32);
    EXPECT_TRUE(manager.GetBucketAllocator()->Owns(bucket));
    EXPECT_EQ(manager.GetBucketAllocator()->GetBlockSize(bucket), 128u);
    EXPECT_FALSE(manager.GetBucketAllocator()->Owns(heap));
    EXPECT_FALSE(manager.GetBucketAllocator()->Owns(aligned));
    EXPECT_EQ(OwnerName(heap), "ALLOC_DEFAULT");
    void* sixteen = NIMBO_MALLOC(kMemDefault, 16);
    void* seventeen = NIMBO_MALLOC(kMemDefault, 17);
    // Bucket sizes are rounded up in steps of 16: 16 stays 16, and 17 becomes 32.
    EXPECT_EQ(manager.GetBucketAllocator()->GetBlockSize(sixteen), 16u);
    EXPECT_EQ(manager.GetBucketAllocator()->GetBlockSize(seventeen), 32u);
    for (void* p : {bucket, heap, aligned, sixteen, seventeen})
        NIMBO_FREE(kMemDefault, p);
}

TEST(MemoryManager, OverflowingSizesAreRefusedWithTheRightSeverity)
{
    // Comes to 4,294,901,744 bytes. It fits a 64-bit size_t, yet the entry points refuse it as an
    // overflow.
    const size_t refused = 0x100000000ull - 65536 - 16;
    LogCapture log;
    // The order of the three calls matters, because the log entries are checked by index: the
    // may-fail request gives entry 0, a warning, and the plain allocation and the reallocation
    // give entries 1 and 2, both errors.
    EXPECT_EQ(
        AllocateWithLabelAndOptions(refused, 16, kMemDefault, kAllocateOptionMayFail, __FILE__, __LINE__),
        nullptr);
    EXPECT_EQ(AllocateWithLabel(refused, kMemDefault, 16, __FILE__, __LINE__), nullptr);
    void* p = NIMBO_MALLOC(kMemDefault, 64);
    EXPECT_EQ(ReallocateWithLabel(p, refused, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__),
              nullptr);
    ASSERT_EQ(log.Count(), 3u);
    for (const LogCapture::Entry& entry : log.Entries())
        EXPECT_EQ(entry.text, "Overflow in memory allocator.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    EXPECT_EQ(log.Entries()[1].type, LogType_Error);
    EXPECT_EQ(log.Entries()[2].type, LogType_Error);
    NIMBO_FREE(kMemDefault, p); // the old block stayed valid
}

TEST(MemoryManager, ReallocateAcrossAllocatorsCopiesTheSmallerSize)
{
    // Reallocating a null pointer acts as a plain allocation under the given label.
    char* p = static_cast<char*>(ReallocateWithLabel(nullptr, 300, 16, kMemTypeTree, 0, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(OwnerName(p), "ALLOC_TYPETREE");
    std::memset(p, 'q', 300);
    // Reallocated under a label of another allocator: the data moves over, the old owner frees it.
    char* moved = static_cast<char*>(ReallocateWithLabel(p, 200, 16, kMemGeometry, 0, __FILE__, __LINE__));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(OwnerName(moved), "ALLOC_GFX");
    // The block shrinks from 300 to 200 bytes, so 200 is all that may be copied and compared.
    EXPECT_EQ(std::string(moved, 200), std::string(200, 'q'));
    // Reallocating to size 0 frees the block and answers null, unlike a zero-byte allocation,
    // which returns a block. No separate free may follow.
    EXPECT_EQ(ReallocateWithLabel(moved, 0, 16, kMemGeometry, 0, __FILE__, __LINE__), nullptr);
}

// The entry points' shortcut to the bucket and the thread caches must route as the labels'
// allocators do: only labels whose allocator fronts the bucket get bucket blocks, and a block
// freed with another label than its own still reaches its owner, whichever shortcut it meets.
TEST(MemoryManager, EveryLabelAndSizeLandsWithItsOwnAllocatorAndAWrongLabelFreesIt)
{
    MemoryManager& manager = GetMemoryManager();
    struct Case
    {
        MemoryLabel label;
        bool bucketFronted;
    };
    // Two labels whose allocators front the bucket and two whose allocators do not. The sizes
    // below add the bucket limit and two values from the thread-cached range of 129 to 256 bytes.
    const Case cases[] = {{kMemDefault, true}, {kMemTexture, true}, {kMemThread, false}, {kMemTempJobAlloc, false}};
    for (const Case& c : cases)
        for (const size_t size : {size_t(0), size_t(16), size_t(128), size_t(200), size_t(256)})
        {
            SCOPED_TRACE(AllocatorName(c.label) + " " + std::to_string(size));
            void* p = NIMBO_MALLOC(c.label, size);
            ASSERT_NE(p, nullptr);
            // 128 bytes under kMemTexture must be a bucket block; 200 bytes under the same label
            // must not, and neither must 16 bytes under kMemThread.
            EXPECT_EQ(manager.GetBucketAllocator()->Owns(p), size <= 128 && c.bucketFronted);
            // A bucket block counts as owned by the label's allocator too, so this holds whether
            // or not the shortcut was taken.
            EXPECT_TRUE(manager.GetAllocator(c.label)->Owns(p));
            const size_t before = manager.GetTotalAllocatedMemory();
            // kMemTypeTree's allocator fronts the same bucket but owns none of the heap blocks.
            NIMBO_FREE(c.label == kMemTempJobAlloc ? c.label : kMemTypeTree, p);
            if (c.label != kMemTempJobAlloc)
            {
                // The total has to fall at once, even if the freed block is merely parked in a
                // thread cache.
                EXPECT_LT(manager.GetTotalAllocatedMemory(), before);
            }
        }
}

TEST(MemoryManager, WrongRegularLabelStillFreesThroughTheOwner)
{
    // 4000 bytes is beyond both the bucket and the cached sizes, so the block goes straight back
    // to its heap and the used bytes return exactly to the baseline.
    Allocator* gfx = GetMemoryManager().GetAllocator(kMemTexture);
    const size_t before = gfx->GetUsedBytes();
    void* p = NIMBO_MALLOC(kMemTexture, 4000);
    EXPECT_GT(gfx->GetUsedBytes(), before);
    NIMBO_FREE(kMemTypeTree, p);
    EXPECT_EQ(gfx->GetUsedBytes(), before);
}

TEST(MemoryManager, TempAllocUsesTheThreadStackOrTempOverflow)
{
    MemoryManager& manager = GetMemoryManager();
    TempStackAllocator* stack = PerThreadTempAllocator::GetCurrentThreadStack();
    ASSERT_NE(stack, nullptr);
    // The main thread's stack overflows to the job-temp label, while a worker's stack uses
    // kMemTempOverflow, as the worker test below shows.
    EXPECT_EQ(stack->GetOverflowLabel(), kMemTempJobAlloc) << "main thread";
    EXPECT_EQ(manager.GetTempAllocatorSize(), kMB);
    void* p = NIMBO_MALLOC(kMemTempAlloc, 100);
    EXPECT_TRUE(stack->Owns(p));
    // Too big for the stack: the main thread's overflow label serves it.
    void* big = NIMBO_MALLOC(kMemTempAlloc, 2 * kMB);
    // The overflowed block never touched the stack, but p still lies on it. Only after p is freed
    // may the stack report empty.
    EXPECT_FALSE(stack->IsEmpty());
    EXPECT_EQ(OwnerName(big), "ALLOC_TEMP_JOB") << "2 MB overflows the job-temp blocks into TempOverflow";
    NIMBO_FREE(kMemTempAlloc, big);
    NIMBO_FREE(kMemTempAlloc, p);
    EXPECT_TRUE(stack->IsEmpty());

    std::string owner;
    // Starts at 1 so that the 0 expected later can come only from the worker.
    size_t tempSize = 1;
    bool freed = false;
    // This worker never calls InitializeCurrentThread and so has no temp stack: its temp size is 0
    // and a temp request goes straight to the allocator behind kMemTempOverflow. Results are
    // carried out in locals and checked after the join.
    std::thread worker(
        [&]
        {
            Allocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
            const size_t usedBefore = overflow->GetUsedBytes();
            void* q = NIMBO_MALLOC(kMemTempAlloc, 1000);
            owner = OwnerName(q);
            tempSize = GetMemoryManager().GetTempAllocatorSize();
            NIMBO_FREE(kMemTempAlloc, q);
            freed = overflow->GetUsedBytes() == usedBefore;
        });
    worker.join();
    EXPECT_EQ(owner, "ALLOC_DEFAULT");
    EXPECT_EQ(tempSize, 0u);
    EXPECT_TRUE(freed);
}

// A job-temp overflow run may be carved from a pool of "ALLOC_DEFAULT" (the first pool is tried
// for anything below the pool size), and a pool claims every address inside it. The pointer the
// job-temp allocator hands out lies past its header, inside that pool block: asking the pool
// first would send it to the wrong free.
TEST(MemoryManager, JobTempOverflowInsideAPoolIsFoundAndFreedByTheJobTempAllocator)
{
#if PLAYER_SYSTEM_HEAP
    GTEST_SKIP() << "system-heap build: the heaps have no pools";
#endif
    MemoryManager& manager = GetMemoryManager();
    // Main-thread requests are served by the main heap, whose pools are counted below. On another
    // thread the holders would come from the worker heap and the pool count would not move.
    ASSERT_TRUE(CurrentThreadIsMainThread());
    auto* defaultAllocator = static_cast<MainThreadSplitAllocator*>(manager.GetAllocator(kMemDefault));
    DynamicHeapAllocator* heap = defaultAllocator->GetMainHeap();
    auto* jobTemp = static_cast<ThreadsafeLinearAllocator*>(manager.GetAllocator(kMemTempJobAlloc));
    // All four baselines are taken before the first allocation, since the test must end with the
    // pool count, used bytes and overflow count where they began.
    const int poolsBefore = heap->GetPoolCount();
    const int largeBefore = heap->GetLargeAllocationCount();
    const size_t usedBefore = defaultAllocator->GetUsedBytes();
    const int overflowBefore = jobTemp->GetLiveOverflowCount();

    // Quarter-pool blocks fill the existing pools until a fresh one is put in front.
    std::vector<void*> holders;
    // The loop stops as soon as a pool is added, so the new pool holds a single holder and has
    // room for the 2 MB run. The limit of 64 ends the loop if no pool ever appears.
    while (heap->GetPoolCount() == poolsBefore && holders.size() < 64)
        holders.push_back(NIMBO_MALLOC(kMemDefault, kMB - 1));
    ASSERT_GT(heap->GetPoolCount(), poolsBefore);

    void* job = NIMBO_MALLOC(kMemTempJobAlloc, 2 * kMB);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(jobTemp->GetLiveOverflowCount(), overflowBefore + 1);
    // An unchanged large-allocation count rules out a separate system block. Without that, the
    // next check would not test an address claimed by both the pool and the job-temp allocator.
    EXPECT_EQ(heap->GetLargeAllocationCount(), largeBefore) << "the run came from the fresh pool";
    EXPECT_TRUE(heap->Owns(job)) << "the pool claims the interior pointer by its range";
    ASSERT_EQ(OwnerName(job), "ALLOC_TEMP_JOB");
    // The owner must answer with the 2 MB that were requested, which it can do only if the look-up
    // chose the allocator that wrote the header.
    EXPECT_EQ(manager.FindOwningAllocator(job)->GetBlockSize(job), 2 * kMB);
    EXPECT_EQ(OwnerName(holders.back()), "ALLOC_DEFAULT") << "a plain block of the same pool";

    // No label is given here, so the free depends entirely on the ownership look-up just checked.
    manager.DeallocateUnknownLabel(job);
    EXPECT_EQ(jobTemp->GetLiveOverflowCount(), overflowBefore);
    EXPECT_EQ(OwnerName(holders.back()), "ALLOC_DEFAULT");
    for (void* holder : holders)
        NIMBO_FREE(kMemDefault, holder);
    // Freeing the last holder must also release the pool that was added for it.
    EXPECT_EQ(heap->GetPoolCount(), poolsBefore);
    EXPECT_EQ(defaultAllocator->GetUsedBytes(), usedBefore);
}

TEST(MemoryManager, WorkerThreadStackOverflowsIntoTempOverflow)
{
    MemoryLabel overflowLabel = kMemTempLabels;
    bool servedOnStack = false;
    bool overflowed = false;
    std::thread worker(
        [&]
        {
            MemoryManager& manager = GetMemoryManager();
            // Must come before the first temp request, which would otherwise bypass the stack as
            // for any thread without one.
            manager.InitializeCurrentThread(64 * 1024);
            TempStackAllocator* stack = PerThreadTempAllocator::GetCurrentThreadStack();
            overflowLabel = stack->GetOverflowLabel();
            void* p = NIMBO_MALLOC(kMemTempAlloc, 1000);
            servedOnStack = stack->Owns(p) && !stack->IsEmpty();
            // 100 KB cannot fit the 64 KB stack, while the 1000 bytes before it can.
            void* big = NIMBO_MALLOC(kMemTempAlloc, 100 * 1024);
            overflowed = manager.GetAllocator(kMemTempOverflow)->Owns(big);
            NIMBO_FREE(kMemTempAlloc, big);
            NIMBO_FREE(kMemTempAlloc, p);
            // Releases the stack only after both temp blocks are freed and while its own thread is
            // still running.
            manager.ReleaseCurrentThread();
        });
    worker.join();
    EXPECT_EQ(overflowLabel, kMemTempOverflow);
    EXPECT_TRUE(servedOnStack);
    EXPECT_TRUE(overflowed);
}

TEST(MemoryManager, RequestedTempSizeIsCheckedAndAppliedAtTheNextEmptyUpkeep)
{
    MemoryManager& manager = GetMemoryManager();
    // One byte under 1 MB is refused and exactly 1 MB is accepted further down.
    EXPECT_FALSE(manager.SetTempAllocatorRequestedSize(kMB - 1));
    void* p = NIMBO_MALLOC(kMemTempAlloc, 10);
    // The request is accepted while p is live, but the stack cannot be replaced under a live
    // block, so the size stays at 1 MB until an upkeep finds it empty.
    EXPECT_TRUE(manager.SetTempAllocatorRequestedSize(2 * kMB));
    manager.ThreadTempUpkeep();
    EXPECT_EQ(manager.GetTempAllocatorSize(), kMB) << "the stack is not empty";
    NIMBO_FREE(kMemTempAlloc, p);
    manager.ThreadTempUpkeep();
    EXPECT_EQ(manager.GetTempAllocatorSize(), 2 * kMB);
    // With the stack already empty the new size applies without an upkeep. This also restores the
    // 1 MB that the temp-stack test expects.
    EXPECT_TRUE(manager.SetTempAllocatorRequestedSize(kMB));
    EXPECT_EQ(manager.GetTempAllocatorSize(), kMB);

    bool workerAnswer = true;
    std::thread worker([&] { workerAnswer = GetMemoryManager().SetTempAllocatorRequestedSize(2 * kMB); });
    worker.join();
    EXPECT_FALSE(workerAnswer) << "a thread without a stack";
}

TEST(MemoryManager, WorkerFreeOfAMainHeapBlockWaitsForTheMainThread)
{
    MemoryManager& manager = GetMemoryManager();
    auto* split = static_cast<MainThreadSplitAllocator*>(manager.GetAllocator(kMemDefault));
    DynamicHeapAllocator* mainHeap = split->GetMainHeap();
    // Nothing here may allocate on the main thread between the worker's free and the checks:
    // that allocation would flush the queue.
    void* p = NIMBO_MALLOC(kMemDefault, 5000);
    // Every figure is read into a local first and checked afterwards, because a check that
    // allocates could flush the queue and change what it is meant to observe.
    const size_t usedWithBlock = mainHeap->GetUsedBytes();
    // Creating the thread may allocate on the main thread, but that happens before the worker
    // queues its free.
    std::thread worker([&] { NIMBO_FREE(kMemDefault, p); });
    worker.join();
    const size_t usedAfterWorkerFree = mainHeap->GetUsedBytes();
    const size_t queued = split->GetDeferredFreeCount();
    manager.PerFrameUpkeep(false);
    const size_t queuedAfterUpkeep = split->GetDeferredFreeCount();
    const size_t usedAfterUpkeep = mainHeap->GetUsedBytes();
    EXPECT_EQ(usedAfterWorkerFree, usedWithBlock) << "the main heap is untouched by the worker";
    EXPECT_EQ(queued, 1u);
    EXPECT_EQ(queuedAfterUpkeep, 0u);
    EXPECT_LT(usedAfterUpkeep, usedWithBlock);

    // The next main-thread allocation from the heap flushes the queue as well.
    void* q = NIMBO_MALLOC(kMemDefault, 5000);
    std::thread other([&] { NIMBO_FREE(kMemDefault, q); });
    other.join();
    const size_t queuedAgain = split->GetDeferredFreeCount();
    // 7000 bytes is above the bucket and cached sizes, so the request really reaches the main
    // heap, where the queue is flushed.
    void* r = NIMBO_MALLOC(kMemDefault, 7000);
    const size_t queuedAfterAllocation = split->GetDeferredFreeCount();
    EXPECT_EQ(queuedAgain, 1u);
    EXPECT_EQ(queuedAfterAllocation, 0u);
    NIMBO_FREE(kMemDefault, r);
}

TEST(MemoryManager, WorkerBlocksComeFromTheWorkerHeapAndAnyThreadMayFreeThem)
{
    MemoryManager& manager = GetMemoryManager();
    void* p = nullptr;
    // Allocated on the worker, so it belongs to the split allocator's thread heap. The join orders
    // the write of p before the main thread reads it.
    std::thread worker([&] { p = NIMBO_MALLOC(kMemDefault, 5000); });
    worker.join();
    EXPECT_EQ(OwnerName(p), "ALLOC_DEFAULT");
    auto* split = static_cast<MainThreadSplitAllocator*>(manager.GetAllocator(kMemDefault));
    const size_t used = split->GetUsedBytes();
    NIMBO_FREE(kMemDefault, p);
    // Blocks of the worker heap need no queue, in contrast to main-heap blocks freed by a worker.
    EXPECT_LT(split->GetUsedBytes(), used) << "freed at once on the main thread";
    EXPECT_TRUE(split->Validate());
}

TEST(MemoryManager, TotalsCoverTheBucketAndEveryRegisteredAllocator)
{
    MemoryManager& manager = GetMemoryManager();
    const size_t before = manager.GetTotalAllocatedMemory();
    void* small = NIMBO_MALLOC(kMemDefault, 64);
    void* big = NIMBO_MALLOC(kMemGeometry, 10000);
    // A lower bound, since rounding and headers may add to the requested bytes. After both frees
    // the total must match the baseline exactly.
    EXPECT_GE(manager.GetTotalAllocatedMemory(), before + 64 + 10000);
    EXPECT_EQ(manager.GetTotalUnusedReservedMemory(),
              manager.GetTotalReservedMemory() - manager.GetTotalAllocatedMemory());
    NIMBO_FREE(kMemDefault, small);
    NIMBO_FREE(kMemGeometry, big);
    EXPECT_EQ(manager.GetTotalAllocatedMemory(), before);
}

namespace
{
// Counts calls whose data is not its own marker.
struct ObserverPairing
{
    static void Observe(void* data, const MemoryTestEvent&)
    {
        // The address of the marker is what identifies the observer's data; its value is unused.
        // Relaxed counters are enough because they publish no other data and the wrong count is
        // read after the join.
        if (data != &s_Marker)
            s_Wrong.fetch_add(1, std::memory_order_relaxed);
        s_Calls.fetch_add(1, std::memory_order_relaxed);
    }
    static inline int s_Marker = 0;
    static inline std::atomic<int> s_Wrong{0};
    static inline std::atomic<int> s_Calls{0};
};
} // namespace

// Another thread allocating while a test sets and removes its observer (a job worker left by an
// earlier test, say) must see an observer only with its own data.
TEST(MemoryManager, AnObserverIsCalledOnlyWithItsOwnDataWhileOthersAreSetAndRemoved)
{
    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};
    std::thread allocating(
        [&]
        {
            while (!stop.load(std::memory_order_relaxed))
            {
                NIMBO_FREE(kMemDefault, NIMBO_MALLOC(kMemDefault, 48));
                started.store(true, std::memory_order_relaxed);
            }
        });
    // Waits for one complete allocate and free pair, so the worker is known to be running before
    // the observer is switched.
    while (!started.load())
        std::this_thread::yield();
    // Runs at least 200,000 rounds, then goes on until 1,000 calls were seen or 20,000,000 rounds
    // are done. On a machine where the threads rarely overlap, this gives the worker time to meet
    // an installed observer.
    for (int i = 0; i < 200000 || (ObserverPairing::s_Calls.load() < 1000 && i < 20000000); ++i)
    {
        // Function and data have to become visible as one pair. If they were stored independently,
        // the worker could load Observe together with the null data of the removal, and s_Wrong
        // would count it.
        SetMemoryTestObserver(&ObserverPairing::Observe, &ObserverPairing::s_Marker);
        SetMemoryTestObserver(nullptr, nullptr);
    }
    stop.store(true);
    allocating.join();
    // Without any observed call the zero in the next check would prove nothing.
    EXPECT_GT(ObserverPairing::s_Calls.load(), 0);
    EXPECT_EQ(ObserverPairing::s_Wrong.load(), 0);
}

TEST(MemoryManager, EntryPointsAndOperatorNewReportToTheObserver)
{
#if PLAYER_SYSTEM_HEAP
    GTEST_SKIP() << "system-heap build: operator new and delete are the C runtime's";
#endif
    RecordedRequests recorded;
    SetMemoryTestObserver(&RecordedRequests::Observe, &recorded);
    void* p = NIMBO_MALLOC(kMemString, 40);
    NIMBO_FREE(kMemString, p);
    int* zero = Escape(static_cast<int*>(::operator new(0)));
    ::operator delete(zero);
    char* array = Escape(new char[10]);
    delete[] array;
    // An alignment of 64 exceeds the default for operator new, so this type selects the aligned
    // overloads.
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    Wide* wide = Escape(new Wide);
    const bool wideAligned = reinterpret_cast<uintptr_t>(wide) % 64 == 0;
    delete wide;
    // Removed before the first check, because assertions may allocate and would add events, and
    // before the recorder goes out of scope.
    SetMemoryTestObserver(nullptr, nullptr);

    EXPECT_TRUE(wideAligned);
    // Four pairs of allocate and free: events 0 and 1 come from the macros, 2 and 3 from plain
    // new, 4 and 5 from the array form, 6 and 7 from the aligned form.
    ASSERT_EQ(recorded.events.size(), 8u);
    EXPECT_EQ(recorded.events[0].kind, MemoryTestEvent::kAllocate);
    EXPECT_EQ(recorded.events[0].label, kMemString);
    EXPECT_EQ(recorded.events[0].size, 40u);
    EXPECT_EQ(recorded.events[1].kind, MemoryTestEvent::kFree);
    EXPECT_EQ(recorded.events[1].ptr, p);
    EXPECT_EQ(recorded.events[2].label, kMemNewDelete);
    EXPECT_EQ(recorded.events[2].size, 4u) << "operator new(0) asks for 4 bytes";
    EXPECT_STREQ(recorded.events[2].file, "Overloaded New");
    EXPECT_EQ(recorded.events[2].line, 0);
    EXPECT_EQ(recorded.events[3].label, kMemNewDelete);
    EXPECT_STREQ(recorded.events[4].file, "Overloaded New[]");
    EXPECT_EQ(recorded.events[6].alignment, 64);
}

TEST(MemoryManager, ExhaustedMemoryIsReportedWithTheOverviewAndAnswersNull)
{
    HugeRequestsRefused refused;
    struct Case
    {
        // Label 200 has no name of its own and is reported as "Custom". Its request still reaches
        // a DynamicHeapAllocator, since the probe message is expected in both cases.
        MemoryLabel label;
        const char* name;
    } cases[] = {{kMemTexture, "Texture"}, {static_cast<MemoryLabel>(200), "Custom"}};
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so that exactly one entry at index 0 is expected every
        // time.
        LogCapture log;
        testing::internal::CaptureStdout();
        void* p = AllocateWithLabel(100 * kMB, c.label, 32, "Sample.cpp", 77);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(p, nullptr);
        const std::string report =
            "Could not allocate memory: System out of memory!\nTrying to allocate: 104857600B "
            "with 32 alignment. MemoryLabel: " +
            std::string(c.name) + "\nAllocation happend at: Line:77 in Sample.cpp\n";
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        // Compares a prefix that ends at the first used figure, because the numbers after it
        // depend on what else is allocated.
        EXPECT_EQ(log.Entries()[0].text.rfind(report + "Memory overview\n\n[ ALLOC_DEFAULT ] used: ", 0), 0u)
            << log.Entries()[0].text;
        // The heap probes repeatedly before it gives up; the replaced sleep function keeps those
        // retries from slowing the test.
        EXPECT_NE(out.find("DynamicHeapAllocator allocation probe 4 failed"), std::string::npos);
        EXPECT_NE(out.find(report), std::string::npos);
    }

    LogCapture log;
    EXPECT_EQ(
        AllocateWithLabelAndOptions(100 * kMB, 16, kMemDefault, kAllocateOptionMayFail, __FILE__, __LINE__),
        nullptr);
    EXPECT_EQ(log.Count(), 0u) << "may-fail requests are not reported";
#if !PLAYER_SYSTEM_HEAP // there operator new is the C runtime's
    testing::internal::CaptureStdout();
    // The throwing form turns the null answer into bad_alloc and the nothrow form passes it on.
    // Both report the failure, which gives the two log entries counted below.
    EXPECT_THROW((void)::operator new(100 * kMB), std::bad_alloc);
    EXPECT_EQ(::operator new(100 * kMB, std::nothrow), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.CountContaining("Could not allocate memory: System out of memory!"), 2u);
#endif
}

TEST(PerThreadTempAllocator, SecondInstanceIsReportedButBuilt)
{
    LogCapture log;
    {
        // The manager already holds the first instance. The second is destroyed before the log is
        // read, so the count of one also shows that its destruction logs nothing.
        PerThreadTempAllocator second("ALLOC_TEMP_THREAD");
    }
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text,
              "Only one instance of the TLS allocator is allowed because of TLS implementation");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
}

TEST(MemoryManager, FreedBlocksOf129To256BytesServeTheSameThreadAgainAndGoBackToTheirHeap)
{
    // System-heap builds hand out system blocks, which are never cached.
#if PLAYER_SYSTEM_HEAP
    constexpr bool kPooledHeaps = false;
#else
    constexpr bool kPooledHeaps = true;
#endif
    MemoryManager& manager = GetMemoryManager();
    auto* split = static_cast<MainThreadSplitAllocator*>(manager.GetAllocator(kMemDefault));
    DynamicHeapAllocator* mainHeap = split->GetMainHeap();
    DynamicHeapAllocator* threadHeap = split->GetThreadHeap();
    // Empties the caches and queues left by earlier tests; otherwise the upkeep calls below would
    // return older blocks as well and the baselines would not match.
    manager.PerFrameUpkeep(false);

    // Main thread: a freed block leaves the used bytes at once, serves the next request of its
    // class, and the frame's upkeep hands it back to the main heap.
    const size_t heapUsed = mainHeap->GetUsedBytes();
    const size_t splitUsed = split->GetUsedBytes();
    void* p = NIMBO_MALLOC(kMemDefault, 200);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(mainHeap->Owns(p));
    EXPECT_GE(split->GetBlockSize(p), 200u);
    std::memset(p, 0x5A, 200);
    NIMBO_FREE(kMemDefault, p);
    // The split allocator leaves a cached block out of its used bytes, although the heap beneath
    // it counts the block until it is handed back.
    EXPECT_EQ(split->GetUsedBytes(), splitUsed);
    // Rounded up to a multiple of 16, both 200 and 193 give 208, so the cached block fits and must
    // be the one returned.
    void* again = NIMBO_MALLOC(kMemDefault, 193); // same 16-byte class
    if (kPooledHeaps)
    {
        EXPECT_EQ(again, p);
    }
    NIMBO_FREE(kMemDefault, again);
    manager.PerFrameUpkeep(false);
    EXPECT_EQ(mainHeap->GetUsedBytes(), heapUsed);

    // A main-heap block of a cached class that a worker frees still waits for the main thread.
    void* fromMain = NIMBO_MALLOC(kMemDefault, 250);
    std::thread([&] { NIMBO_FREE(kMemDefault, fromMain); }).join();
    // The worker must not keep a main-heap block in its own cache, even at a cacheable size; the
    // block goes into the queue.
    const size_t queued = split->GetDeferredFreeCount();
    EXPECT_EQ(queued, 1u);
    manager.PerFrameUpkeep(false);
    EXPECT_EQ(mainHeap->GetUsedBytes(), heapUsed);

    // A worker's blocks come from the worker heap and go back to it when the thread ends.
    const size_t threadHeapUsed = threadHeap->GetUsedBytes();
    size_t threadHeapWhileCached = 0;
    std::thread worker(
        [&]
        {
            // One slot for each size from 129 to 256: size 129 goes to index 0 and 256 to index
            // 127. A plain array keeps the bookkeeping itself off the heaps being measured.
            void* blocks[128];
            for (size_t size = 129; size <= 256; ++size)
                blocks[size - 129] = NIMBO_MALLOC(kMemDefault, size);
            bool allFromWorkerHeap = true;
            for (void* block : blocks)
                allFromWorkerHeap = allFromWorkerHeap && threadHeap->Owns(block);
            EXPECT_TRUE(allFromWorkerHeap);
            for (void* block : blocks)
                NIMBO_FREE(kMemDefault, block);
            // Must be read before the thread function returns, while the cache still holds the
            // freed blocks.
            threadHeapWhileCached = threadHeap->GetUsedBytes();
        });
    worker.join();
    // The join waits until the thread has finished, including the clean-up that gives its cached
    // blocks back.
    const size_t threadHeapAfterExit = threadHeap->GetUsedBytes();
    if (kPooledHeaps)
    {
        EXPECT_GT(threadHeapWhileCached, threadHeapUsed) << "the worker kept its blocks cached";
    }
    EXPECT_EQ(threadHeapAfterExit, threadHeapUsed) << "returned at thread exit";
    EXPECT_TRUE(split->Validate());
}

namespace
{
struct OwnedBlock
{
    unsigned char* p;
    size_t size;
    const char* owner;
    MemoryLabel label;
};

// The used bytes of every allocator the manager knows, the bucket and the animation range among
// them, then the total; held where it allocates nothing itself.
using UsedBytes = std::array<size_t, MemoryManager::kMaxAllocators + 3>;
UsedBytes UsedBytesOfEveryAllocator()
{
    MemoryManager& manager = GetMemoryManager();
    // Zeroing makes the slots of unregistered allocators equal in both snapshots.
    UsedBytes used{};
    for (int i = 0; i < manager.GetRegisteredAllocatorCount(); ++i)
        used[size_t(i)] = manager.GetRegisteredAllocator(i)->GetUsedBytes();
    used[MemoryManager::kMaxAllocators] = manager.GetBucketAllocator()->GetUsedBytes();
    used[MemoryManager::kMaxAllocators + 1] = manager.GetAllocator(kMemAnimation)->GetUsedBytes();
    used[MemoryManager::kMaxAllocators + 2] = manager.GetTotalAllocatedMemory();
    return used;
}
} // namespace

// Blocks of every kind of allocator, from both threads, pooled and large, each freed in a shuffled
// order under its own label or another allocator's: every one is found by its owner before it
// goes, and every allocator ends where it started. Foreign addresses have no owner.
TEST(MemoryManager, BlocksOfEveryAllocatorFreedInMixedOrderUnderAnyLabelReachTheirOwners)
{
    MemoryManager& manager = GetMemoryManager();
    struct Case
    {
        MemoryLabel label;
        size_t size;
        const char* owner;
    };
    const Case cases[] = {
        {kMemDefault, 48, "ALLOC_DEFAULT"},        {kMemDefault, 200, "ALLOC_DEFAULT"},
        {kMemDefault, 5000, "ALLOC_DEFAULT"},      {kMemDefault, 900 * 1024, "ALLOC_DEFAULT"},
        {kMemDefault, 2 * kMB, "ALLOC_DEFAULT"},   {kMemThread, 3000, "ALLOC_DEFAULT"},
        {kMemTexture, 5000, "ALLOC_GFX"},
        {kMemTexture, 3 * kMB, "ALLOC_GFX"},       {kMemGfxThread, 700, "ALLOC_GFX"},
        {kMemSerialization, 4000, "ALLOC_CACHEOBJECTS"}, {kMemTypeTree, 300, "ALLOC_TYPETREE"},
        {kMemProfiler, 2 * kMB, "ALLOC_PROFILER"}, {kMemAnimation, 1000, "ALLOC_ANIMATION"},
        {kMemTempJobAlloc, 1000, "ALLOC_TEMP_JOB"}, {kMemTempAlloc, 1000, "ALLOC_TEMP_THREAD"},
    };
    // Other labels for the frees: all regular, so a miss goes to the ownership look-up.
    const MemoryLabel wrongLabels[] = {kMemTypeTree, kMemTexture, kMemAnimation, kMemDefault, kMemThread,
                                       kMemProfiler, kMemGfxThread, kMemSerialization};
    // Every third block is freed under its own label and the others under a rotating one. Index 0
    // keeps its label; index 8 takes kMemTypeTree, or stays unchanged if that already is the
    // block's label.
    const auto freeLabel = [&](const OwnedBlock& block, size_t i)
    {
        const MemoryLabel wrong = wrongLabels[i % std::size(wrongLabels)];
        return i % 3 == 0 || wrong == block.label ? block.label : wrong;
    };
    // A worker's main-heap free is queued until the upkeep: each split allocator's queue, which
    // then stays, is made before the counts.
    constexpr size_t kSplits = 5;
    const MemoryLabel splitLabels[kSplits] = {kMemDefault, kMemTexture, kMemSerialization, kMemTypeTree, kMemProfiler};
    void* warmUp[kSplits];
    // The main thread allocates these from the main heaps, so the worker's frees below must go
    // through all five queues.
    for (size_t i = 0; i < kSplits; ++i)
        warmUp[i] = NIMBO_MALLOC(splitLabels[i], 5000);
    std::thread(
        [&]
        {
            for (size_t i = 0; i < kSplits; ++i)
                NIMBO_FREE(splitLabels[i], warmUp[i]);
        })
        .join();
    manager.PerFrameUpkeep(false);

    std::vector<OwnedBlock> mainBlocks, workerBlocks, handedToWorker;
    // Capacity is reserved before the baseline so that filling the lists allocates nothing in
    // between. The final list holds 76 main-thread and 26 worker blocks, 102 in all, well within
    // 256.
    mainBlocks.reserve(256);
    workerBlocks.reserve(64);
    handedToWorker.reserve(64);
    std::vector<std::string> wrongOwners;
    wrongOwners.reserve(512);
    const UsedBytes before = UsedBytesOfEveryAllocator();

    // Six rounds of the 15 cases make 90 blocks. Round 5 hands 14 of them to the worker; its
    // kMemTempAlloc block stays behind because it belongs to this thread's stack.
    for (int round = 0; round < 6; ++round)
        for (const Case& c : cases)
        {
            auto* p = static_cast<unsigned char*>(NIMBO_MALLOC(c.label, c.size));
            ASSERT_NE(p, nullptr);
            // Marks both ends with the same value. If another block overlaps or an allocator
            // writes inside this one, the ends may differ when they are compared before the free.
            p[0] = p[c.size - 1] = static_cast<unsigned char>(round);
            (round == 5 && c.label != kMemTempAlloc ? handedToWorker : mainBlocks).push_back({p, c.size, c.owner, c.label});
        }
    std::thread(
        [&]
        {
            // Worker blocks from the worker heaps; temp and job-temp blocks stay on the main thread.
            for (int round = 0; round < 2; ++round)
                for (const Case& c : cases)
                    if (c.label != kMemTempAlloc && c.label != kMemTempJobAlloc)
                    {
                        auto* p = static_cast<unsigned char*>(NIMBO_MALLOC(c.label, c.size));
                        p[0] = p[c.size - 1] = 7;
                        workerBlocks.push_back({p, c.size, c.owner, c.label});
                    }
        })
        .join();
    // A stack variable and a block from the C runtime stand for foreign addresses. The look-up
    // must answer null for them even while many pools and large blocks are live.
    int onStack = 0;
    void* fromTheSystem = std::malloc(64);
    const bool foreignUnowned =
        manager.FindOwningAllocator(&onStack) == nullptr && manager.FindOwningAllocator(fromTheSystem) == nullptr;
    std::free(fromTheSystem);

    mainBlocks.insert(mainBlocks.end(), workerBlocks.begin(), workerBlocks.end());
    // A fixed seed repeats the same order on every run, so a failure can be reproduced. The six
    // temp-stack blocks are shuffled too and are thus freed out of stack order.
    std::mt19937 random(237);
    std::shuffle(mainBlocks.begin(), mainBlocks.end(), random);
    std::shuffle(handedToWorker.begin(), handedToWorker.end(), random);
    const auto freeChecked = [&](const OwnedBlock& block, size_t i)
    {
        // The owner, block size and end marks must be checked while the block is live, so all of
        // this precedes the free. Mismatches are collected as text, which allocates only on
        // failure.
        Allocator* owner = manager.FindOwningAllocator(block.p);
        if (owner == nullptr || std::strcmp(owner->GetName(), block.owner) != 0 ||
            owner->GetBlockSize(block.p) < block.size || block.p[0] != block.p[block.size - 1])
            wrongOwners.push_back(std::string(block.owner) + " " + std::to_string(block.size));
        NIMBO_FREE(freeLabel(block, i), block.p);
    };
    // The worker frees main-thread blocks while the main thread frees the rest.
    std::thread worker(
        [&]
        {
            for (size_t i = 0; i < handedToWorker.size(); ++i)
                freeChecked(handedToWorker[i], i);
        });
    // The join comes before the main loop, so the two threads never run freeChecked at the same
    // time and wrongOwners needs no lock.
    worker.join();
    for (size_t i = 0; i < mainBlocks.size(); ++i)
        freeChecked(mainBlocks[i], i);
    // The worker's frees of main-heap blocks are still queued and cached blocks still count in
    // their heaps; both must be settled before the second snapshot.
    manager.PerFrameUpkeep(false);

    const UsedBytes after = UsedBytesOfEveryAllocator();
    EXPECT_TRUE(foreignUnowned);
    EXPECT_EQ(wrongOwners, std::vector<std::string>{});
    // Compares slot by slot, so a block returned to the wrong allocator shows up even when the
    // total balances.
    EXPECT_EQ(after, before);
}
