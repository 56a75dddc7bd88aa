// VertexDeclarationCache::GetVertexDeclaration from 8 threads at once beside oneTBB's
// concurrent_hash_map keyed by the same 32-byte layouts, in the same run: hits on the published
// map (no lock), hits on a real device's pending map (the mutex), and misses (each a creation).
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <benchmark/benchmark.h>
#include <tbb/concurrent_hash_map.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>

namespace
{
constexpr int kLayouts = 64;
constexpr int kThreads = 8;

class BenchmarkCache : public VertexDeclarationCache
{
public:
    // Clear runs here because a virtual call made from the base destructor would no longer reach
    // the ReleaseVertexDeclaration override below.
    ~BenchmarkCache() override { Clear(); }
    // Stands in for driver handles: 16, 32, 48 and so on. It starts above zero so that no created
    // declaration looks like null, and it is atomic so that values stay distinct whichever threads
    // create them.
    std::atomic<uintptr_t> next{16};

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout&) override
    {
        // The made-up pointer is only an identity and must not be dereferenced. Creation costs one
        // atomic add, so a miss times mostly the cache's own work.
        return reinterpret_cast<VertexDeclaration*>(next.fetch_add(16));
    }
    void ReleaseVertexDeclaration(VertexDeclaration*) override {}
};

// A distinct layout per (thread, number): the thread in the colour channel, the number in the
// offsets and dimensions of the others.
VertexChannelsLayout MakeLayout(int thread, uint32_t number)
{
    // The braces zero the channels not set below, so equal arguments give equal layouts.
    VertexChannelsLayout layout{};
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[1] = {0, static_cast<uint8_t>(number), 0, 3};
    // The number is split by bytes: 0x00012345 puts 0x45 in channel 1, 0x23 here, and 0x01 and
    // 0x00 in channel 3.
    layout.channels[2] = {0, static_cast<uint8_t>(number >> 8), 2, static_cast<uint8_t>(thread)};
    layout.channels[3] = {1, static_cast<uint8_t>(number >> 16), 0, static_cast<uint8_t>(number >> 24)};
    return layout;
}

struct LayoutHashCompare
{
    // Hashes the raw bytes with an explicit length, so zero bytes do not end the key. Layouts that
    // compare equal must also be equal byte for byte, or the map would miss them.
    static size_t hash(const VertexChannelsLayout& layout)
    {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(&layout), sizeof(layout)));
    }
    static bool equal(const VertexChannelsLayout& a, const VertexChannelsLayout& b) { return a == b; }
};
using TbbMap = tbb::concurrent_hash_map<VertexChannelsLayout, VertexDeclaration*, LayoutHashCompare>;

std::unique_ptr<BenchmarkCache> g_Cache;
std::unique_ptr<TbbMap> g_Tbb;

void FillCache(bool publish)
{
    g_Cache = std::make_unique<BenchmarkCache>();
    for (int i = 0; i < kLayouts; ++i)
        g_Cache->GetVertexDeclaration(MakeLayout(0, i));
    if (publish)
        g_Cache->MergePending();
}

void CacheHits(benchmark::State& state, bool published)
{
    // Only thread 0 builds the cache. The others may not touch g_Cache before the timed loop,
    // whose start holds every thread until all have arrived; its end does the same before the
    // reset below.
    if (state.thread_index() == 0)
        FillCache(published);
    // Threads start at staggered layouts: thread 3 asks for 3, 4, up to 63, then 0.
    uint32_t i = static_cast<uint32_t>(state.thread_index());
    for (auto _ : state)
        benchmark::DoNotOptimize(g_Cache->GetVertexDeclaration(MakeLayout(0, i++ % kLayouts)));
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        g_Cache.reset();
}

void BM_CacheHitPublished(benchmark::State& state)
{
    CacheHits(state, true);
}
// Wall-clock time is needed because a thread blocked on a lock uses almost no CPU time.
BENCHMARK(BM_CacheHitPublished)->Threads(kThreads)->UseRealTime();

void BM_CacheHitPending(benchmark::State& state)
{
    CacheHits(state, false);
}
BENCHMARK(BM_CacheHitPending)->Threads(kThreads)->UseRealTime();

void BM_CacheMiss(benchmark::State& state)
{
    if (state.thread_index() == 0)
        g_Cache = std::make_unique<BenchmarkCache>();
    uint32_t i = 0;
    // Numbers 1 to 8 stand for the threads, so no two ask for the same layout, and the rising i
    // keeps each thread's own requests new.
    for (auto _ : state)
        benchmark::DoNotOptimize(g_Cache->GetVertexDeclaration(MakeLayout(state.thread_index() + 1, i++)));
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        g_Cache.reset();
}
BENCHMARK(BM_CacheMiss)->Threads(kThreads)->UseRealTime();

// The peer finds or inserts under its accessor, as a cache does.
VertexDeclaration* TbbGet(TbbMap& map, const VertexChannelsLayout& layout, std::atomic<uintptr_t>& next)
{
    {
        // A hit takes only a read lock on its element, so threads hitting the same layout do not
        // exclude each other. The pointer is copied out before the lock ends.
        TbbMap::const_accessor found;
        if (map.find(found, layout))
            return found->second;
    }
    TbbMap::accessor inserted;
    // Of several threads racing on one new layout, insert returns true for just one. It holds the
    // write lock until the pointer is stored, so the others wait and then return that same
    // pointer.
    if (map.insert(inserted, layout))
        inserted->second = reinterpret_cast<VertexDeclaration*>(next.fetch_add(16));
    return inserted->second;
}

// Shared by both oneTBB benchmarks and not reset between them; only distinct, non-null values
// matter.
std::atomic<uintptr_t> g_TbbNext{16};

void BM_TbbHit(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        g_Tbb = std::make_unique<TbbMap>();
        for (int i = 0; i < kLayouts; ++i)
            TbbGet(*g_Tbb, MakeLayout(0, i), g_TbbNext);
    }
    uint32_t i = static_cast<uint32_t>(state.thread_index());
    for (auto _ : state)
        benchmark::DoNotOptimize(TbbGet(*g_Tbb, MakeLayout(0, i++ % kLayouts), g_TbbNext));
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        g_Tbb.reset();
}
BENCHMARK(BM_TbbHit)->Threads(kThreads)->UseRealTime();

void BM_TbbMiss(benchmark::State& state)
{
    if (state.thread_index() == 0)
        g_Tbb = std::make_unique<TbbMap>();
    // Same key pattern as BM_CacheMiss. Each request pays for a failed find and then an insert
    // into a growing map.
    uint32_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(TbbGet(*g_Tbb, MakeLayout(state.thread_index() + 1, i++), g_TbbNext));
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        g_Tbb.reset();
}
BENCHMARK(BM_TbbMiss)->Threads(kThreads)->UseRealTime();
} // namespace
