// The memory manager beside glibc malloc and mimalloc on the same jobs: allocate+free pairs of
// 16-128 bytes on 1 and 8 threads (they never leave the small-block path), batches of 1,024
// blocks of random sizes 16-256 B freed in random order on 1 and 8 threads (the load that
// reaches the heaps), a mixed 129 B - 1 MB working set on the main thread, and blocks
// allocated on the main thread and freed by a worker. Compare real_time of matching rows;
// the machine is shared, so run with --benchmark_repetitions and read the medians. The batch rows
// also report the cache lines and pages one batch of blocks spans.
//
// mimalloc is dlopen'ed with RTLD_LOCAL and called through mi_malloc/mi_free only: linking it
// would replace malloc for the whole process and turn the glibc figures into mimalloc ones.
// The set-up checks that malloc still is glibc's.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
struct Peer
{
    void* (*allocate)(size_t size);
    void (*free)(void* p);
    void (*mainThreadUpkeep)();
};

void* OursAllocate(size_t size)
{
    return AllocateWithLabel(size, kMemDefault, 16, __FILE__, __LINE__);
}
void OursFree(void* p)
{
    FreeWithLabel(p, kMemDefault);
}
void OursUpkeep()
{
    GetMemoryManager().PerFrameUpkeep(false);
}
void NoUpkeep() {}

using MiMalloc = void* (*)(size_t);
using MiFree = void (*)(void*);
using MiIsInHeapRegion = bool (*)(const void*);
MiMalloc s_MiMalloc = nullptr;
MiFree s_MiFree = nullptr;
const char* s_MimallocProblem = "mimalloc not loaded";

void* MiAllocate(size_t size)
{
    return s_MiMalloc(size);
}
void MiRelease(void* p)
{
    s_MiFree(p);
}

const Peer kOurs{&OursAllocate, &OursFree, &OursUpkeep};
const Peer kGlibc{&std::malloc, &std::free, &NoUpkeep};
const Peer kMimalloc{&MiAllocate, &MiRelease, &NoUpkeep};

// Runs once before main. The memory manager itself is started as the player starts it by
// MemoryManagerStartup.cpp, which every benchmark executable links.
struct Setup
{
    Setup()
    {
        void* handle = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        s_MiMalloc = reinterpret_cast<MiMalloc>(dlsym(handle, "mi_malloc"));
        s_MiFree = reinterpret_cast<MiFree>(dlsym(handle, "mi_free"));
        auto inHeap = reinterpret_cast<MiIsInHeapRegion>(dlsym(handle, "mi_is_in_heap_region"));
        if (!s_MiMalloc || !s_MiFree || !inHeap)
            return;
        void* fromMalloc = std::malloc(64);
        const bool mallocIsMimalloc =
            inHeap(fromMalloc) || dlsym(RTLD_DEFAULT, "malloc") == dlsym(handle, "malloc");
        std::free(fromMalloc);
        s_MimallocProblem =
            mallocIsMimalloc ? "mimalloc took over malloc: the glibc figures would be wrong" : nullptr;
    }
} s_Setup;

bool Ready(benchmark::State& state, const Peer& peer)
{
    if (&peer == &kMimalloc && s_MimallocProblem)
    {
        state.SkipWithError(s_MimallocProblem);
        return false;
    }
    if (&peer == &kGlibc && s_MimallocProblem == nullptr)
        state.SetLabel("malloc verified as glibc");
    return true;
}

void SmallPairs(benchmark::State& state, const Peer& peer)
{
    if (!Ready(state, peer))
        return;
    size_t size = 16 + 16 * static_cast<size_t>(state.thread_index() % 8);
    for (auto _ : state)
    {
        void* p = peer.allocate(size);
        benchmark::DoNotOptimize(p);
        peer.free(p);
        size = size == 128 ? 16 : size + 16;
    }
    state.SetItemsProcessed(state.iterations());
}

// The same sizes and the same free order for every peer and thread (fixed seed); a thread's
// batch is its own, so the 8-thread rows measure 8 threads allocating at once.
struct BatchPlan
{
    static constexpr size_t kCount = 1024;
    std::vector<size_t> sizes;
    std::vector<uint32_t> freeOrder;

    BatchPlan() : sizes(kCount), freeOrder(kCount)
    {
        std::mt19937 random(1024);
        std::uniform_int_distribution<size_t> size(16, 256);
        for (size_t& s : sizes)
            s = size(random);
        for (uint32_t i = 0; i < kCount; ++i)
            freeOrder[i] = i;
        std::shuffle(freeOrder.begin(), freeOrder.end(), random);
    }
};

void RandomSizeBatch(benchmark::State& state, const Peer& peer)
{
    if (!Ready(state, peer))
        return;
    static const BatchPlan plan;
    std::vector<void*> blocks(BatchPlan::kCount);
    bool wrong = false;
    for (auto _ : state)
    {
        for (size_t i = 0; i < BatchPlan::kCount; ++i)
        {
            unsigned char* p = static_cast<unsigned char*>(peer.allocate(plan.sizes[i]));
            p[0] = static_cast<unsigned char>(i);
            p[plan.sizes[i] - 1] = static_cast<unsigned char>(i);
            blocks[i] = p;
        }
        for (uint32_t index : plan.freeOrder)
        {
            const unsigned char* p = static_cast<unsigned char*>(blocks[index]);
            wrong |= p[0] != static_cast<unsigned char>(index) ||
                     p[plan.sizes[index] - 1] != static_cast<unsigned char>(index);
            peer.free(blocks[index]);
        }
    }
    if (wrong)
        state.SkipWithError("a block did not keep its bytes");
    // Per allocation + free.
    state.SetItemsProcessed(state.iterations() * BatchPlan::kCount);
    // Where one more batch lies, untimed: the cache lines and 4 KB pages its blocks span.
    std::vector<uintptr_t> lines, pages;
    for (size_t i = 0; i < BatchPlan::kCount; ++i)
        blocks[i] = peer.allocate(plan.sizes[i]);
    for (size_t i = 0; i < BatchPlan::kCount; ++i)
    {
        const uintptr_t first = reinterpret_cast<uintptr_t>(blocks[i]);
        const uintptr_t last = first + plan.sizes[i] - 1;
        for (uintptr_t line = first >> 6; line <= last >> 6; ++line)
            lines.push_back(line);
        for (uintptr_t page = first >> 12; page <= last >> 12; ++page)
            pages.push_back(page);
    }
    for (void* p : blocks)
        peer.free(p);
    for (std::vector<uintptr_t>* set : {&lines, &pages})
    {
        std::sort(set->begin(), set->end());
        set->erase(std::unique(set->begin(), set->end()), set->end());
    }
    // Per thread, not summed over the threads.
    state.counters["batch_lines"] = benchmark::Counter(double(lines.size()), benchmark::Counter::kAvgThreads);
    state.counters["batch_pages"] = benchmark::Counter(double(pages.size()), benchmark::Counter::kAvgThreads);
}

void MixedLargeMainThread(benchmark::State& state, const Peer& peer)
{
    if (!Ready(state, peer))
        return;
    std::mt19937 random(42);
    std::uniform_real_distribution<double> logSize(std::log(129.0), std::log(1024.0 * 1024.0));
    std::vector<size_t> sizes(4096);
    for (size_t& s : sizes)
        s = static_cast<size_t>(std::exp(logSize(random)));
    constexpr size_t kLive = 64;
    std::vector<void*> live(kLive, nullptr);
    size_t next = 0;
    for (auto _ : state)
    {
        const size_t slot = next % kLive;
        peer.free(live[slot]);
        live[slot] = peer.allocate(sizes[next % sizes.size()]);
        benchmark::DoNotOptimize(live[slot]);
        ++next;
    }
    for (void* p : live)
        peer.free(p);
    state.SetItemsProcessed(state.iterations());
}

// A persistent worker frees each batch the main thread hands it.
void WorkerFreesMainThreadBlocks(benchmark::State& state, const Peer& peer)
{
    if (!Ready(state, peer))
        return;
    constexpr size_t kBatch = 512;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<void*> handed;
    bool stop = false;
    std::thread worker(
        [&]
        {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;)
            {
                changed.wait(lock, [&] { return stop || !handed.empty(); });
                for (void* p : handed)
                    peer.free(p);
                handed.clear();
                changed.notify_all();
                if (stop)
                    return;
            }
        });
    std::vector<void*> batch(kBatch);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kBatch; ++i)
            batch[i] = peer.allocate(256 + (i * 97) % 3840);
        {
            std::unique_lock<std::mutex> lock(mutex);
            handed.assign(batch.begin(), batch.end());
            changed.notify_all();
            changed.wait(lock, [&] { return handed.empty(); });
        }
        peer.mainThreadUpkeep();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    changed.notify_all();
    worker.join();
    peer.mainThreadUpkeep();
    state.SetItemsProcessed(state.iterations() * kBatch);
}
} // namespace

BENCHMARK_CAPTURE(SmallPairs, MemoryManager, kOurs)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(SmallPairs, GlibcMalloc, kGlibc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(SmallPairs, Mimalloc, kMimalloc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(RandomSizeBatch, MemoryManager, kOurs)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(RandomSizeBatch, GlibcMalloc, kGlibc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(RandomSizeBatch, Mimalloc, kMimalloc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(MixedLargeMainThread, MemoryManager, kOurs);
BENCHMARK_CAPTURE(MixedLargeMainThread, GlibcMalloc, kGlibc);
BENCHMARK_CAPTURE(MixedLargeMainThread, Mimalloc, kMimalloc);
BENCHMARK_CAPTURE(WorkerFreesMainThreadBlocks, MemoryManager, kOurs)->UseRealTime();
BENCHMARK_CAPTURE(WorkerFreesMainThreadBlocks, GlibcMalloc, kGlibc)->UseRealTime();
BENCHMARK_CAPTURE(WorkerFreesMainThreadBlocks, Mimalloc, kMimalloc)->UseRealTime();
