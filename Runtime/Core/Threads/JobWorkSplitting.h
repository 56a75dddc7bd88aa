#pragma once
// Helpers that cut N items into parallel jobs: how many jobs, which block each one takes, and
// block stealing for jobs that finish early. Pure functions apart from the stealing pair, which
// changes block counts atomically so the jobs of one split may call it concurrently.
#include "Runtime/Core/Containers/dynamic_array.h"

// At most this many jobs per split.
constexpr int kMaxJobsPerSplit = 16;

struct JobBlockRange
{
    int start;
    int count;
    int blockCount;
};

// 1 without workers; else min(2 x workers + 2, ceil(N / minPerJob), 16).
int ChooseJobCount(int itemCount, int minPerJob, int workerCount);
// With the global queue's worker count.
int ChooseJobCount(int itemCount, int minPerJob);

// blockSize = ceil(N / k), blocks = ceil(N / blockSize); out needs room for k records (k <= 0
// counts as 1). Returns the number of blocks; N <= 0 gives none.
int SplitIntoBlocks(JobBlockRange* out, int itemCount, int blockCount);
// out needs room for kMaxJobsPerSplit records.
int SplitIntoJobBlocks(JobBlockRange* out, int itemCount, int minPerJob);

// End (start + count) of the nearest non-empty block before index; 0 when there is none.
int GetPreviousBlockEnd(const JobBlockRange* blocks, int index);
// Takes one item off the end of the nearest non-empty block, searching from index down to just
// above lowerBound; returns the item (start + new count), or -1 when every such block is empty.
int StealItemFromBlocks(JobBlockRange* blocks, int index, int lowerBound);

struct JobBatchRecord
{
    int firstRange;
    int rangeCount;
};

struct JobBatchItemRange
{
    int start; // within its source
    int length;
};

struct JobBatchPackerState
{
    int currentBatch = -1; // no batch yet
    int filled = 0;
    int sourceIndex = 0;
    dynamic_array<JobBatchRecord>* batches = nullptr;
    int batchCapacity = 0;
};

struct JobBatchPackResult
{
    int firstRange;
    int rangeCount;
};

// Splits count items of the current source into ranges so that no batch holds more than
// batchCapacity items, opening a new batch record whenever the current one is full. Appends
// each range to ranges and the source index to sources, then advances the source index.
// Refuses (logged, nothing appended) without batch records or with a capacity below 1.
void PackIntoBatches(JobBatchPackResult& result, JobBatchPackerState& state, int count,
                     dynamic_array<JobBatchItemRange>& ranges, dynamic_array<int>& sources);
