/*
 * Pins the exact results of the functions that share work among jobs: how many jobs to start, how
 * items are cut into blocks, how an idle job steals from another block, and how several sources
 * are packed into batches of fixed capacity. Each test works on small tables, so an expected
 * number can be worked out by hand. The packing test carries one state through successive calls,
 * so the order of its calls matters.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/JobWorkSplitting.h"

#include <gtest/gtest.h>

#include <vector>

TEST(JobWorkSplitting, ChooseJobCountIsCappedByWorkersItemsAndSixteen)
{
    struct Case
    {
        int items, minPerJob, workers, jobs;
    };
    // For 25 items at 10 per job, three jobs result: a part-filled job still counts. A minimum of
    // 0 acts like 1, so 7 items give 7 jobs. No workers still leaves one job, while no items gives
    // none.
    const Case cases[] = {
        {1000, 10, 3, 8}, {1000, 10, 10, 16}, {1000, 10, 0, 1}, {25, 10, 3, 3},
        {5, 10, 3, 1},    {0, 10, 3, 0},      {7, 0, 8, 7},     {1000, 10, 1000000, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseJobCount(c.items, c.minPerJob, c.workers), c.jobs)
            << c.items << " items, " << c.minPerJob << " per job, " << c.workers << " workers";
}

TEST(JobWorkSplitting, SplitIntoBlocksGivesEqualBlocksAndTheRemainderLast)
{
    struct Case
    {
        int items, k;
        std::vector<int> counts;
    };
    // The block size is rounded up: 10 items in 3 blocks makes 4, 4 and 2. With fewer items than
    // blocks, fewer blocks come back, and 0 blocks asked for acts like 1.
    const Case cases[] = {{10, 3, {4, 4, 2}},
                          {10, 4, {3, 3, 3, 1}},
                          {0, 4, {}},
                          {3, 8, {1, 1, 1}},
                          {16, 16, std::vector<int>(16, 1)},
                          {9, 0, {9}},
                          {-5, 2, {}}};
    for (const Case& c : cases)
    {
        JobBlockRange blocks[16];
        const int n = SplitIntoBlocks(blocks, c.items, c.k);
        ASSERT_EQ(n, static_cast<int>(c.counts.size())) << c.items << " items into " << c.k;
        int start = 0;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(blocks[i].start, start);
            EXPECT_EQ(blocks[i].count, c.counts[i]);
            EXPECT_EQ(blocks[i].blockCount, n);
            start += blocks[i].count;
        }
    }
}

TEST(JobWorkSplitting, StealingTakesFromTheNearestNonEmptyBlock)
{
    JobBlockRange blocks[4] = {{0, 3, 4}, {3, 0, 4}, {6, 2, 4}, {9, 0, 4}};
    EXPECT_EQ(GetPreviousBlockEnd(blocks, 0), 0);
    EXPECT_EQ(GetPreviousBlockEnd(blocks, 2), 3) << "block 1 is empty, block 0 ends at 3";
    // Block 3 is empty, so block 2 answers with 6 + 2 = 8.
    EXPECT_EQ(GetPreviousBlockEnd(blocks, 4), 8);

    // Items leave from a block's end, so block 2, holding 6 and 7, gives 7 first.
    EXPECT_EQ(StealItemFromBlocks(blocks, 3, 0), 7);
    EXPECT_EQ(StealItemFromBlocks(blocks, 3, 0), 6);
    EXPECT_EQ(blocks[2].count, 0);
    EXPECT_EQ(StealItemFromBlocks(blocks, 3, 0), -1) << "block 0 is not above the lower bound";
    EXPECT_EQ(StealItemFromBlocks(blocks, 3, -1), 2);
    EXPECT_EQ(blocks[0].count, 2);
}

TEST(JobWorkSplitting, PackIntoBatchesNeverOverfillsABatch)
{
    dynamic_array<JobBatchRecord> batches;
    dynamic_array<JobBatchItemRange> ranges;
    dynamic_array<int> sources;
    JobBatchPackerState state;
    state.batches = &batches;
    state.batchCapacity = 4;

    JobBatchPackResult result;
    PackIntoBatches(result, state, 3, ranges, sources); // source 0: 3 items into batch 0
    EXPECT_EQ(result.firstRange, 0);
    EXPECT_EQ(result.rangeCount, 1);
    PackIntoBatches(result, state, 6, ranges, sources); // source 1: 1 fills batch 0, 4 batch 1, 1 batch 2
    EXPECT_EQ(result.firstRange, 1);
    EXPECT_EQ(result.rangeCount, 3);
    PackIntoBatches(result, state, 0, ranges, sources); // source 2: nothing
    EXPECT_EQ(result.rangeCount, 0);
    EXPECT_EQ(state.sourceIndex, 3);

    ASSERT_EQ(batches.size(), 3u);
    const int expectedBatches[3][2] = {{0, 2}, {2, 1}, {3, 1}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(batches[i].firstRange, expectedBatches[i][0]);
        EXPECT_EQ(batches[i].rangeCount, expectedBatches[i][1]);
    }
    // Each row is start, length and source. Starts count within their own source: source 1 is cut
    // into 0, 1 to 4, and 5.
    const int expectedRanges[4][3] = {{0, 3, 0}, {0, 1, 1}, {1, 4, 1}, {5, 1, 1}};
    ASSERT_EQ(ranges.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ranges[i].start, expectedRanges[i][0]);
        EXPECT_EQ(ranges[i].length, expectedRanges[i][1]);
        EXPECT_EQ(sources[i], expectedRanges[i][2]);
    }

    // A capacity of 0 must report an error and leave the ranges already packed as they were.
    LogCapture log;
    state.batchCapacity = 0;
    PackIntoBatches(result, state, 5, ranges, sources);
    EXPECT_EQ(result.rangeCount, 0);
    EXPECT_EQ(ranges.size(), 4u);
    EXPECT_EQ(log.CountContaining("batch capacity of at least 1"), 1u);
}
