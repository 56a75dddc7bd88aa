// Cache hits of ShaderProgram::GetSubProgram for 64 distinct requested keyword sets, from 1, 2,
// 4 and 8 threads, beside a std::unordered_map under std::shared_mutex keyed by the same 32-byte
// sets with the same xxHash32.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderProgram.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace
{
// Compares two lookups that both end at the same SubProgram objects. The fixture builds 64
// variants, derives 64 requested sets from them and asks for each once, so the timed loops of the
// first benchmark find a filled cache. The peer copies the same pairs into its map from that
// fixture, which is why it must be built after it. Both are function-local statics shared by the
// benchmark threads and are fetched before timing starts.
constexpr int kSetCount = 64;

// Treats i as two base-8 digits, one keyword for each, so the 64 numbers give 64 different pairs:
// i = 10 enables 32 and 41.
ShaderKeywordSet ShaderVariantCacheSetNumber(int i)
{
    ShaderKeywordSet set;
    set.Enable(30 + (i % 8));
    set.Enable(40 + (i / 8));
    return set;
}

struct ShaderVariantCacheFixture
{
    ShaderProgram* program = nullptr;
    std::vector<ShaderKeywordSet> requested;
    ShaderPassPropertyIds ids;

    ShaderVariantCacheFixture()
    {
        ExecutePendingRuntimeStaticInitializers();
        // Static, because the thread keeps using the device after this constructor has returned.
        static NullGfxDevice device;
        SetCurrentGfxDeviceForThread(&device);
        program = new ShaderProgram();
        for (int i = 0; i < kSetCount; ++i)
        {
            program->AddSubProgram(
                new SubProgram("Bench", 0, dynamic_array<uint8_t>(kMemTempAlloc), &ids, ShaderVariantCacheSetNumber(i)));
            requested.push_back(ShaderVariantCacheSetNumber(i));
            // The extra keyword 60 is in no variant, so no requested set equals a variant's own
            // set.
            requested.back().Enable(60);
        }
        int status = 0;
        for (const ShaderKeywordSet& set : requested)
            program->GetSubProgram(set, nullptr, status);
    }
};

ShaderVariantCacheFixture& ShaderVariantCacheGetFixture()
{
    static ShaderVariantCacheFixture fixture;
    return fixture;
}

struct PeerHasher
{
    // Hashes the whole bit array, so sets that compare equal must have equal bits throughout.
    size_t operator()(const ShaderKeywordSet& set) const { return XXH32(set.m_Bits, sizeof(set.m_Bits), 0x9747B287u); }
};

struct Peer
{
    std::unordered_map<ShaderKeywordSet, SubProgram*, PeerHasher> map;
    std::shared_mutex lock;

    Peer()
    {
        ShaderVariantCacheFixture& fixture = ShaderVariantCacheGetFixture();
        for (int i = 0; i < kSetCount; ++i)
            map[fixture.requested[i]] = fixture.program->GetVariant(i);
    }
    SubProgram* Find(const ShaderKeywordSet& set)
    {
        // Readers share the lock with one another, and it is held until the pointer has been
        // copied out.
        std::shared_lock<std::shared_mutex> scope(lock);
        auto found = map.find(set);
        return found != map.end() ? found->second : nullptr;
    }
};

Peer& GetPeer()
{
    static Peer peer;
    return peer;
}
} // namespace

static void BM_VariantCacheHits(benchmark::State& state)
{
    ShaderVariantCacheFixture& fixture = ShaderVariantCacheGetFixture();
    // Threads start on different sets. The mask below works as a modulo because kSetCount is a
    // power of two: 65 & 63 is 1.
    int i = static_cast<int>(state.thread_index());
    for (auto _ : state)
    {
        int status = 0;
        benchmark::DoNotOptimize(fixture.program->GetSubProgram(fixture.requested[i & (kSetCount - 1)], nullptr, status));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariantCacheHits)->ThreadRange(1, 8)->UseRealTime();

static void BM_PeerUnorderedMapUnderSharedMutex(benchmark::State& state)
{
    ShaderVariantCacheFixture& fixture = ShaderVariantCacheGetFixture();
    Peer& peer = GetPeer();
    int i = static_cast<int>(state.thread_index());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(peer.Find(fixture.requested[i & (kSetCount - 1)]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeerUnorderedMapUnderSharedMutex)->ThreadRange(1, 8)->UseRealTime();
