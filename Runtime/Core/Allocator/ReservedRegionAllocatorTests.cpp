/*
 * Exercises a bounded address range at two levels: on a ReservedRegionAllocator built inside the
 * test, and through the kMemAnimation label of the running MemoryManager. The first test follows
 * committed bytes, ownership and counts from the first request to the last free. The second needs
 * an initialised manager and checks that blocks of mixed sizes all land within one range.
 */
#include "Runtime/Core/Allocator/ReservedRegionAllocator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
TEST(ReservedRegionAllocator, CommitsOnDemandInsideOneRangeAndRefusesPastIt)
{
    constexpr size_t kStep = ReservedRegionAllocator::kCommitStep;
    ReservedRegionAllocator region(4 * kStep, "ALLOC_TEST_REGION");
    EXPECT_EQ(region.GetCommittedBytes(), 0u) << "nothing before the first request";

    void* small = region.Allocate(100, 16);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 16, 0u);
    EXPECT_EQ(region.GetCommittedBytes(), kStep);

    // Larger than what is committed: a further step is committed behind the first.
    void* large = region.Allocate(kStep + 1000, 16);
    ASSERT_NE(large, nullptr);
    // Writing every byte shows that the added memory is really usable, since touching pages that
    // are only reserved would fault.
    std::memset(large, 0xAB, kStep + 1000);
    EXPECT_GT(region.GetCommittedBytes(), kStep);
    for (const void* p : {small, large})
    {
        EXPECT_TRUE(region.Owns(p));
        EXPECT_GE(static_cast<const char*>(p), region.GetRegionStart());
        EXPECT_LT(static_cast<const char*>(p), region.GetRegionStart() + region.GetRegionSize());
    }
    EXPECT_EQ(region.GetAllocationCount(), 2);

    // The range is never grown: a request it cannot hold is refused, and the rest still works.
    EXPECT_EQ(region.Allocate(8 * kStep, 16), nullptr);
    region.Deallocate(large);
    region.Deallocate(small);
    EXPECT_EQ(region.GetAllocationCount(), 0);
    EXPECT_EQ(region.GetUsedBytes(), 0u);
    EXPECT_TRUE(region.Validate());
    // A whole step is served again after the refusal and both frees, now at a stricter alignment.
    void* again = region.Allocate(kStep, 64);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(again) % 64, 0u);
    region.Deallocate(again);
}

TEST(ReservedRegionAllocator, TheAnimationLabelIsServedFromOneGibibyteRange)
{
    MemoryManager& manager = GetMemoryManager();
    ASSERT_TRUE(manager.IsInitialized());
    auto* region = static_cast<ReservedRegionAllocator*>(manager.GetAllocator(kMemAnimation));
    // The cast above is unchecked, so the name is compared before the range is relied on.
    ASSERT_STREQ(region->GetName(), "ALLOC_ANIMATION");
    EXPECT_LE(region->GetRegionSize(), size_t(1) << 30);

    std::vector<void*> blocks;
    for (size_t size : {size_t(16), size_t(4096), size_t(1) << 20, size_t(9) << 20})
        blocks.push_back(NIMBO_MALLOC_ALIGNED(kMemAnimation, size, 16));
    const char* start = region->GetRegionStart();
    for (void* p : blocks)
    {
        ASSERT_TRUE(region->Owns(p));
        // Offsets from the start stay below 2^30, so they fit in 30 bits.
        EXPECT_LT(static_cast<size_t>(static_cast<char*>(p) - start), size_t(1) << 30);
    }
    for (void* p : blocks)
        NIMBO_FREE(kMemAnimation, p);
}
} // namespace
