// The job system beside oneTBB (Debian's libtbb-dev) on the same loads, in one run: submit +
// wait of one empty job; a parallel-for over 10^5 small items; a fork-join over 256 items
// joined on the main thread (TBB with a simple partitioner giving our chunks, and with its
// default); 10,000 separate submissions then the wait; a chain of 1,000 groups each depending
// on the one before. Ours runs on the global queue (processor count - 1 workers plus the
// waiting main thread); TBB on its default arena. TBB's task_group has no dependencies: its
// chain is a flow graph of 1,000 continue_nodes, each released by the one before (the same
// dependency bookkeeping per step as ours), and, as a second row, each task spawning the next.
// Compare real_time of matching pairs; the machine is shared, so read medians of repetitions.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/JobWorkSplitting.h"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/flow_graph.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr int kItems = 100000;
constexpr int kMinItemsPerJob = 1000;
constexpr int kChainLength = 1000;

void EnsureJobSystem()
{
    if (GetJobQueue() != nullptr)
        return;
    InitializeJobSystem();
    std::atexit(&ShutdownJobSystem);
}

void EmptyJob(void*) {}

void BM_Ours_SubmitWaitEmptyJob(benchmark::State& state)
{
    EnsureJobSystem();
    JobGroupFence fence;
    for (auto _ : state)
    {
        SubmitJob(fence, &EmptyJob, nullptr);
        WaitForFence(fence);
    }
    state.counters["workers"] = GetWorkerThreadCount();
}
BENCHMARK(BM_Ours_SubmitWaitEmptyJob)->UseRealTime();

void BM_TBB_SubmitWaitEmptyJob(benchmark::State& state)
{
    tbb::task_group group;
    for (auto _ : state)
    {
        group.run([] {});
        group.wait();
    }
}
BENCHMARK(BM_TBB_SubmitWaitEmptyJob)->UseRealTime();

// The small item: a multiply-add per element.
struct ParallelForData
{
    const float* input;
    float* output;
    JobBlockRange blocks[kMaxJobsPerSplit];
};

void TransformBlock(void* data, unsigned index)
{
    auto* d = static_cast<ParallelForData*>(data);
    const JobBlockRange& block = d->blocks[index];
    for (int i = block.start; i < block.start + block.count; ++i)
        d->output[i] = d->input[i] * 1.5f + 2.0f;
}

bool OutputIsRight(const std::vector<float>& input, const std::vector<float>& output)
{
    for (int i = 0; i < kItems; i += 997)
        if (output[i] != input[i] * 1.5f + 2.0f)
            return false;
    return output[kItems - 1] == input[kItems - 1] * 1.5f + 2.0f;
}

void BM_Ours_ParallelFor100k(benchmark::State& state)
{
    EnsureJobSystem();
    std::vector<float> input(kItems), output(kItems);
    for (int i = 0; i < kItems; ++i)
        input[i] = static_cast<float>(i % 1024);
    ParallelForData data{input.data(), output.data(), {}};
    JobGroupFence fence;
    for (auto _ : state)
    {
        const int jobs = SplitIntoJobBlocks(data.blocks, kItems, kMinItemsPerJob);
        SubmitParallelJob(fence, &TransformBlock, &data, jobs, nullptr);
        WaitForFence(fence);
        benchmark::DoNotOptimize(output.data());
    }
    if (!OutputIsRight(input, output))
        state.SkipWithError("wrong output");
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_Ours_ParallelFor100k)->UseRealTime();

void BM_TBB_ParallelFor100k(benchmark::State& state)
{
    std::vector<float> input(kItems), output(kItems);
    for (int i = 0; i < kItems; ++i)
        input[i] = static_cast<float>(i % 1024);
    for (auto _ : state)
    {
        tbb::parallel_for(tbb::blocked_range<int>(0, kItems, kMinItemsPerJob),
                          [&](const tbb::blocked_range<int>& r)
                          {
                              for (int i = r.begin(); i < r.end(); ++i)
                                  output[i] = input[i] * 1.5f + 2.0f;
                          });
        benchmark::DoNotOptimize(output.data());
    }
    if (!OutputIsRight(input, output))
        state.SkipWithError("wrong output");
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TBB_ParallelFor100k)->UseRealTime();

constexpr int kForkJoinItems = 256;
constexpr int kForkJoinMinPerJob = 16;

bool ForkJoinOutputIsRight(const std::vector<float>& input, const std::vector<float>& output)
{
    for (int i = 0; i < kForkJoinItems; ++i)
        if (output[i] != input[i] * 1.5f + 2.0f)
            return false;
    return true;
}

void BM_Ours_ForkJoin256(benchmark::State& state)
{
    EnsureJobSystem();
    std::vector<float> input(kForkJoinItems), output(kForkJoinItems);
    for (int i = 0; i < kForkJoinItems; ++i)
        input[i] = static_cast<float>(i);
    ParallelForData data{input.data(), output.data(), {}};
    JobGroupFence fence;
    int jobs = 0;
    for (auto _ : state)
    {
        jobs = SplitIntoJobBlocks(data.blocks, kForkJoinItems, kForkJoinMinPerJob);
        SubmitParallelJob(fence, &TransformBlock, &data, jobs, nullptr);
        WaitForFence(fence);
        benchmark::DoNotOptimize(output.data());
    }
    if (!ForkJoinOutputIsRight(input, output))
        state.SkipWithError("wrong output");
    state.counters["jobs"] = jobs;
}
BENCHMARK(BM_Ours_ForkJoin256)->UseRealTime();

template <typename Partitioner>
void TBBForkJoin256(benchmark::State& state, size_t grain)
{
    std::vector<float> input(kForkJoinItems), output(kForkJoinItems);
    for (int i = 0; i < kForkJoinItems; ++i)
        input[i] = static_cast<float>(i);
    Partitioner partitioner;
    for (auto _ : state)
    {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, kForkJoinItems, grain),
            [&](const tbb::blocked_range<int>& r)
            {
                for (int i = r.begin(); i < r.end(); ++i)
                    output[i] = input[i] * 1.5f + 2.0f;
            },
            partitioner);
        benchmark::DoNotOptimize(output.data());
    }
    if (!ForkJoinOutputIsRight(input, output))
        state.SkipWithError("wrong output");
}

// Chunks of at most 16 items: the 16 blocks ours splits 256 items into.
void BM_TBB_ForkJoin256_SameChunks(benchmark::State& state)
{
    TBBForkJoin256<tbb::simple_partitioner>(state, kForkJoinMinPerJob);
}
BENCHMARK(BM_TBB_ForkJoin256_SameChunks)->UseRealTime();

void BM_TBB_ForkJoin256_DefaultPartitioner(benchmark::State& state)
{
    TBBForkJoin256<tbb::auto_partitioner>(state, 1);
}
BENCHMARK(BM_TBB_ForkJoin256_DefaultPartitioner)->UseRealTime();

constexpr int kSeparateSubmissions = 10000;

// The count every job adds to, on a line of its own: on the submitter's stack beside its other
// locals, the jobs' adds would take those lines from it on either side, and by how much would
// depend on where the stack happened to start in each process.
struct alignas(64) JobCount
{
    std::atomic<int> value{0};
};

void CountJob(void* data)
{
    static_cast<JobCount*>(data)->value.fetch_add(1, std::memory_order_relaxed);
}

void BM_Ours_SeparateSubmissions10k(benchmark::State& state)
{
    EnsureJobSystem();
    std::vector<JobGroupFence> fences(kSeparateSubmissions);
    JobCount ran;
    bool wrong = false;
    for (auto _ : state)
    {
        ran.value.store(0, std::memory_order_relaxed);
        for (JobGroupFence& fence : fences)
            SubmitJob(fence, &CountJob, &ran);
        for (JobGroupFence& fence : fences)
            WaitForFence(fence);
        wrong |= ran.value.load() != kSeparateSubmissions;
    }
    if (wrong)
        state.SkipWithError("a job did not run");
    state.SetItemsProcessed(state.iterations() * kSeparateSubmissions);
}
BENCHMARK(BM_Ours_SeparateSubmissions10k)->UseRealTime();

void BM_TBB_SeparateSubmissions10k(benchmark::State& state)
{
    tbb::task_group group;
    JobCount ran;
    bool wrong = false;
    for (auto _ : state)
    {
        ran.value.store(0, std::memory_order_relaxed);
        for (int i = 0; i < kSeparateSubmissions; ++i)
            group.run([&ran] { CountJob(&ran); });
        group.wait();
        wrong |= ran.value.load() != kSeparateSubmissions;
    }
    if (wrong)
        state.SkipWithError("a job did not run");
    state.SetItemsProcessed(state.iterations() * kSeparateSubmissions);
}
BENCHMARK(BM_TBB_SeparateSubmissions10k)->UseRealTime();

// Each step checks it runs in its place in the sequence.
struct ChainData
{
    std::atomic<int> next{0};
    std::atomic<bool> outOfOrder{false};
};

struct ChainStep
{
    ChainData* chain;
    int index;
};

void RunChainStep(void* data)
{
    auto* step = static_cast<ChainStep*>(data);
    if (step->chain->next.fetch_add(1, std::memory_order_relaxed) != step->index)
        step->chain->outOfOrder.store(true, std::memory_order_relaxed);
}

void BM_Ours_DependentChain1000(benchmark::State& state)
{
    EnsureJobSystem();
    ChainData chain;
    std::vector<ChainStep> steps(kChainLength);
    std::vector<JobGroupFence> fences(kChainLength);
    for (int i = 0; i < kChainLength; ++i)
        steps[i] = {&chain, i};
    for (auto _ : state)
    {
        chain.next.store(0, std::memory_order_relaxed);
        SubmitJob(fences[0], &RunChainStep, &steps[0]);
        for (int i = 1; i < kChainLength; ++i)
            SubmitJobAfter(fences[i], &RunChainStep, &steps[i], fences[i - 1], kJobFlagImmediate);
        WaitForFence(fences[kChainLength - 1]);
        for (JobGroupFence& fence : fences)
            ClearFence(fence);
    }
    if (chain.outOfOrder.load() || chain.next.load() != kChainLength)
        state.SkipWithError("chain ran out of order");
    state.SetItemsProcessed(state.iterations() * kChainLength);
}
BENCHMARK(BM_Ours_DependentChain1000)->UseRealTime();

void BM_TBB_DependentChain1000(benchmark::State& state)
{
    ChainData chain;
    std::vector<ChainStep> steps(kChainLength);
    for (int i = 0; i < kChainLength; ++i)
        steps[i] = {&chain, i};
    tbb::flow::graph graph;
    std::vector<std::unique_ptr<tbb::flow::continue_node<tbb::flow::continue_msg>>> nodes;
    nodes.reserve(kChainLength);
    for (int i = 0; i < kChainLength; ++i)
    {
        ChainStep* step = &steps[i];
        nodes.push_back(std::make_unique<tbb::flow::continue_node<tbb::flow::continue_msg>>(
            graph, [step](const tbb::flow::continue_msg&) { RunChainStep(step); }));
        if (i > 0)
            tbb::flow::make_edge(*nodes[i - 1], *nodes[i]);
    }
    for (auto _ : state)
    {
        chain.next.store(0, std::memory_order_relaxed);
        nodes[0]->try_put(tbb::flow::continue_msg());
        graph.wait_for_all();
    }
    if (chain.outOfOrder.load() || chain.next.load() != kChainLength)
        state.SkipWithError("chain ran out of order");
    state.SetItemsProcessed(state.iterations() * kChainLength);
}
BENCHMARK(BM_TBB_DependentChain1000)->UseRealTime();

void RunTBBChain(tbb::task_group& group, ChainStep* steps, int index)
{
    RunChainStep(&steps[index]);
    if (index + 1 < kChainLength)
        group.run([&group, steps, index] { RunTBBChain(group, steps, index + 1); });
}

// Each task spawns the next: the cheapest strict sequence in TBB, with no dependency records.
void BM_TBB_DependentChain1000_SpawnNext(benchmark::State& state)
{
    ChainData chain;
    std::vector<ChainStep> steps(kChainLength);
    for (int i = 0; i < kChainLength; ++i)
        steps[i] = {&chain, i};
    tbb::task_group group;
    for (auto _ : state)
    {
        chain.next.store(0, std::memory_order_relaxed);
        group.run([&group, &steps] { RunTBBChain(group, steps.data(), 0); });
        group.wait();
    }
    if (chain.outOfOrder.load() || chain.next.load() != kChainLength)
        state.SkipWithError("chain ran out of order");
    state.SetItemsProcessed(state.iterations() * kChainLength);
}
BENCHMARK(BM_TBB_DependentChain1000_SpawnNext)->UseRealTime();
} // namespace
