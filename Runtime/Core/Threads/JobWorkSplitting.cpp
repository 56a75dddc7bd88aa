/*
 * Works out how N items are cut into parallel jobs. ChooseJobCount picks the number of jobs,
 * SplitIntoBlocks turns it into contiguous ranges, and running jobs may then shrink the count of a
 * block from its end to steal items. PackIntoBatches takes another route and fills fixed-capacity
 * batches across several calls, carrying its position in the state.
 */
#include "Runtime/Core/Threads/JobWorkSplitting.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/JobSystem.h"

#include <algorithm>

int ChooseJobCount(int itemCount, int minPerJob, int workerCount)
{
    if (workerCount <= 0)
        return 1;
    const int perJob = minPerJob < 1 ? 1 : minPerJob;
    // Widened to 64 bits, since itemCount + perJob - 1 can exceed an int. 100 items at 10 per job
    // with 3 workers give min(8, 10, 16) = 8 jobs.
    const int byItems =
        itemCount <= 0 ? 0 : static_cast<int>((static_cast<int64_t>(itemCount) + perJob - 1) / perJob);
    const int64_t byWorkers = 2 * static_cast<int64_t>(workerCount) + 2;
    return static_cast<int>(std::min<int64_t>({byWorkers, byItems, kMaxJobsPerSplit}));
}

int ChooseJobCount(int itemCount, int minPerJob)
{
    return ChooseJobCount(itemCount, minPerJob, GetWorkerThreadCount());
}

int SplitIntoBlocks(JobBlockRange* out, int itemCount, int blockCount)
{
    if (itemCount <= 0)
        return 0;
    const int64_t k = blockCount < 1 ? 1 : blockCount;
    const int blockSize = static_cast<int>((itemCount + k - 1) / k);
    // Rounding the size up can leave fewer blocks than asked for: 9 items in 6 blocks give size 2
    // and 5 blocks, the last holding 1.
    const int blocks = (itemCount + blockSize - 1) / blockSize;
    for (int i = 0; i < blocks; ++i)
    {
        const int start = i * blockSize;
        out[i] = {start, std::min(blockSize, itemCount - start), blocks};
    }
    return blocks;
}

int SplitIntoJobBlocks(JobBlockRange* out, int itemCount, int minPerJob)
{
    return SplitIntoBlocks(out, itemCount, ChooseJobCount(itemCount, minPerJob));
}

int GetPreviousBlockEnd(const JobBlockRange* blocks, int index)
{
    for (int i = index - 1; i >= 0; --i)
    {
        const int count = __atomic_load_n(&blocks[i].count, __ATOMIC_ACQUIRE);
        if (count > 0)
            return blocks[i].start + count;
    }
    return 0;
}

int StealItemFromBlocks(JobBlockRange* blocks, int index, int lowerBound)
{
    for (int i = index; i > lowerBound; --i)
    {
        int count = __atomic_load_n(&blocks[i].count, __ATOMIC_ACQUIRE);
        while (count > 0)
        {
            // A failed exchange reloads count, so the loop tests the new value again. With start 8
            // and count 4, success stores 3 and returns item 11.
            if (__atomic_compare_exchange_n(&blocks[i].count, &count, count - 1, true, __ATOMIC_ACQ_REL,
                                            __ATOMIC_ACQUIRE))
                return blocks[i].start + count - 1;
        }
    }
    return -1;
}

void PackIntoBatches(JobBatchPackResult& result, JobBatchPackerState& state, int count,
                     dynamic_array<JobBatchItemRange>& ranges, dynamic_array<int>& sources)
{
    const int firstRange = static_cast<int>(ranges.size());
    result = {firstRange, 0};
    if (state.batches == nullptr || state.batchCapacity < 1)
    {
        ErrorString("PackIntoBatches needs batch records and a batch capacity of at least 1");
        return;
    }
    dynamic_array<JobBatchRecord>& batches = *state.batches;
    // A partly filled batch carries over between calls: with capacity 10, sources of 6 and 8 items
    // give batch 0 the lengths 6 and 4, and batch 1 the remaining 4.
    for (int position = 0; position < count;)
    {
        if (state.currentBatch < 0 || state.filled >= state.batchCapacity)
        {
            batches.push_back({static_cast<int>(ranges.size()), 0});
            state.currentBatch = static_cast<int>(batches.size()) - 1;
            state.filled = 0;
        }
        const int length = std::min(count - position, state.batchCapacity - state.filled);
        ranges.push_back({position, length});
        sources.push_back(state.sourceIndex);
        ++batches[state.currentBatch].rangeCount;
        state.filled += length;
        position += length;
    }
    // Advances for count 0 too, so the index keeps step with the accepted calls.
    ++state.sourceIndex;
    result.rangeCount = static_cast<int>(ranges.size()) - firstRange;
}
