#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"

#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr size_t MB = 1024 * 1024;

std::vector<double> s_Sleeps;
void RecordSleep(double seconds)
{
    s_Sleeps.push_back(seconds);
}
bool RefuseEverything(size_t)
{
    return true;
}

// Makes the system refuse every request while it lives; probe sleeps are recorded, not slept.
class SystemRefuses
{
public:
    explicit SystemRefuses(SystemAllocatorFailureHook hook = &RefuseEverything)
        : m_Hook(SetSystemAllocatorFailureHookForTests(hook)),
          m_Sleep(SetAllocationProbeSleepForTests(&RecordSleep))
    {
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

    void* first = heap.Allocate(MB, 16);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0) << "1 MB fits the first pool";

    // Fill the pool so the next 1 MB does not fit: it becomes a large allocation, no new pool.
    void* second = heap.Allocate(MB, 16);
    void* third = heap.Allocate(MB, 16);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0);
    const size_t reservedBefore = heap.GetReservedBytes();
    const size_t overheadBefore = heap.GetOverheadBytes();
    void* large = heap.Allocate(MB, 16);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 1);
    EXPECT_EQ(heap.GetReservedBytes(), reservedBefore + MB);
    EXPECT_EQ(heap.GetOverheadBytes(), overheadBefore + 16 + 3);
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
    heap.Deallocate(a);
    EXPECT_EQ(heap.GetReservedBytes(), 4 * MB);
    heap.Deallocate(b);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    int onStack = 0;
    EXPECT_FALSE(heap.DeallocateIfOwned(&onStack));
    EXPECT_TRUE(heap.DeallocateIfOwned(nullptr));
}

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
    p = static_cast<char*>(heap.Reallocate(p, 50000, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 100), std::string(100, 'x'));
    // Into a large block and back: contents follow.
    p = static_cast<char*>(heap.Reallocate(p, 5 * MB, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 1);
    EXPECT_EQ(std::string(p, 100), std::string(100, 'x'));
    p = static_cast<char*>(heap.Reallocate(p, 64, 16));
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0);
    EXPECT_EQ(std::string(p, 64), std::string(64, 'x'));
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
        p = heap.Allocate(2 * MB, 16);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(s_Sleeps.size(), 4u);
    for (int k = 1; k <= 4; ++k)
        EXPECT_NEAR(s_Sleeps[k - 1], k * 0.05, 1e-9);
    EXPECT_EQ(p, nullptr);
    std::string expected;
    for (int k = 1; k <= 4; ++k)
        expected += "DynamicHeapAllocator allocation probe " + std::to_string(k) +
                    " failed - Could not get memory for large allocation 2097152.\n";
    expected += "DynamicHeapAllocator out of memory - Could not get memory for large allocation 2097152!\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
}

TEST(DynamicHeapAllocator, RefusedPoolIsHalvedWhileItStaysAboveTwiceTheRequest)
{
    DynamicHeapAllocator heap(4 * MB, 0, true, nullptr, "test");
    void* p = nullptr;
    {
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
    EXPECT_EQ(heap.Allocate(0xFFFFFFF0ull, 16), nullptr);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Size overflow in allocator.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
}
