/*
 * Tests the page allocator's limit and its chain, the byte formatter used in its error message,
 * and the array block planner. The planner tests first plan several arrays, then commit them as
 * one block and check that the registered pointers land inside it, or that one refused array stops
 * the whole commit.
 */
#include "Runtime/Core/Allocator/ArrayBlockPlanner.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/PageAllocator.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <memory>

TEST(PageAllocator, The8193rdPageIsRefusedWithTheLimitMessage)
{
    // The allocator holds its 8192 page pointers inline, 64 KB with 8-byte pointers, so it is
    // created on the heap and not on the test's stack.
    auto pages = std::make_unique<PageAllocator>("RenderNodeQueue", kMemDefault);
    for (int i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(pages->AllocatePage(16), nullptr) << i;
    LogCapture log;
    EXPECT_EQ(pages->AllocatePage(16), nullptr);
    ASSERT_EQ(log.Count(), 1u);
    // The limit is worked out from the default page size, 8192 * 32768 = 268435456 bytes, although
    // the pages taken here have 16 bytes each.
    EXPECT_EQ(log.Entries()[0].text,
              "RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    pages->ReleaseAll();
    // The refused call had raised the internal counter to 8193. Only a reset to zero lets the
    // chain below take pages again.
    EXPECT_EQ(pages->GetPageCount(), 0);

    PageChain chain;
    ASSERT_TRUE(chain.Initialize(*pages));
    EXPECT_EQ(chain.pageSize, PageAllocator::kDefaultPageSize);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(chain.page) % 128, 0u);
    chain.used = 100;
    ASSERT_TRUE(chain.StartNewPage(4096));
    EXPECT_EQ(chain.used, 0u);
    // Moving on does not give the first page back; it stays with the allocator until the next
    // release.
    EXPECT_EQ(pages->GetPageCount(), 2);
}

TEST(FormatBytes, ReadsAsTheLogExpects)
{
    // The values sit where the unit changes: 511 is still shown in bytes, while 512 is already
    // half a KB. The same switch at half a unit holds for MB and GB, and GB gets two decimals.
    const std::pair<int64_t, const char*> cases[] = {{511, "511 B"},         {512, "0.5 KB"},
                                                     {524288, "0.5 MB"},     {268435456, "256.0 MB"},
                                                     {536870912, "0.50 GB"}, {-1, "Unknown"}};
    for (const auto& [value, text] : cases)
        EXPECT_STREQ(FormatBytes(value).c_str(), text) << value;
}

TEST(ArrayBlockPlanner, LaysOutAlignedArraysAndFillsPointersInsideParents)
{
    struct Node
    {
        int count;
        float* weights;
    };
    Node* nodes = nullptr;
    char* names = nullptr;
    ArrayBlockPlanner planner;
    const int nodeIndex = planner.AddArray(&nodes, 3);
    EXPECT_EQ(planner.AddArray(&names, 5, 1), 1);
    // The pointer to fill is given as an offset inside the parent array, because the nodes have no
    // address before Commit.
    const int weights = planner.AddArray(offsetof(Node, weights), nodeIndex, sizeof(float), 4, 64);
    EXPECT_EQ(weights, 2);
    EXPECT_EQ(planner.GetOffset(weights) % 64, 0u);
    EXPECT_EQ(planner.GetLargestAlignment(), 64u);
    // The weights come last and take 4 * 4 = 16 bytes, so the block ends right behind them.
    EXPECT_EQ(planner.GetTotalSize(), planner.GetOffset(weights) + 16);

    void* block = planner.Commit(kMemDefault);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<void*>(nodes), block);
    // An alignment of 1 needs no padding, so the names follow directly after the three nodes.
    EXPECT_EQ(names, static_cast<char*>(block) + 3 * sizeof(Node));
    EXPECT_EQ(reinterpret_cast<char*>(nodes[0].weights),
              static_cast<char*>(block) + planner.GetOffset(weights));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(nodes[0].weights) % 64, 0u);
    NIMBO_FREE(kMemDefault, block);

    struct Refused
    {
        const char* why;
        uintptr_t location;
        int parent;
        size_t alignment;
        const char* message;
    };
    // Each case breaks one rule: index 7 was never planned, offset 1000 lies far behind the three
    // nodes, and 3 is no power of two.
    for (const Refused& c : {Refused{"parent not planned", 0, 7, 4,
                                     "ArrayBlockPlanner: a parent must be planned before its children"},
                             Refused{"pointer field outside the parent", 1000, nodeIndex, 4,
                                     "ArrayBlockPlanner: the pointer field lies outside its parent array"},
                             Refused{"alignment not a power of two", 0, -1, 3,
                                     "ArrayBlockPlanner: alignment must be a power of two"}})
    {
        // A refusal leaves the planner failed, so each case gets its own copy of the good plan.
        ArrayBlockPlanner copy = planner;
        LogCapture log;
        EXPECT_EQ(copy.AddArray(c.location, c.parent, 4, 1, c.alignment), -1) << c.why;
        ASSERT_EQ(log.Count(), 1u) << c.why;
        EXPECT_EQ(log.Entries()[0].text, c.message) << c.why;
        EXPECT_TRUE(copy.HasFailed()) << c.why;
    }
}

// A capacity from a script can overflow only the later arrays of a plan: the plan is then
// incomplete, and committing it must not hand out a block whose later pointers were never set.
TEST(ArrayBlockPlanner, APlanWithARefusedArrayCommitsNothingAndLogsOnce)
{
    int32_t* small = nullptr;
    uint64_t* large = nullptr;
    int32_t* after = nullptr;
    ArrayBlockPlanner planner;
    LogCapture log;
    EXPECT_EQ(planner.AddArray(&small, 100), 0);
    // INT32_MAX elements of 8 bytes come to 17179869176 bytes, far above the 4 GB limit.
    EXPECT_EQ(planner.AddArray(&large, size_t(INT32_MAX)), -1);
    // Four more integers are refused only because the plan has already failed, and this adds no
    // second log entry.
    EXPECT_EQ(planner.AddArray(&after, 4), -1);
    EXPECT_TRUE(planner.HasFailed());
    EXPECT_EQ(planner.Commit(kMemDefault), nullptr);
    // The first array was accepted, yet its pointer stays null too, because a failed commit fills
    // in nothing.
    EXPECT_EQ(small, nullptr);
    EXPECT_EQ(large, nullptr);
    EXPECT_EQ(after, nullptr);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "ArrayBlockPlanner: planned block exceeds 4 GB");
}
