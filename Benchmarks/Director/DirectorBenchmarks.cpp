// Playable graphs beside the same trees as plain std::vector nodes walked recursively: create,
// connect and destroy; prepare and hash a 1,000-node graph; the time advance of 10,000 graphs on
// 1, 2 and 4 workers through the director's frame-time step; the clean-up of 10,000 players, each
// taking its graph and the graph's entries out of the director, beside a plain loop erasing the
// same records from three vectors by moving the last into each gap (a position per record).
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Objects/TimeManager.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <unordered_map>
#include <memory>
#include <vector>

namespace
{
class BenchPlayer final : public DirectorPlayer
{
public:
    BenchPlayer() : DirectorPlayer(kMemBaseObject, ObjectCreationMode::RegisterLocked) {}
    ~BenchPlayer() override { CleanupOnMainThread(); }
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

struct PlainNode
{
    std::vector<std::pair<float, PlainNode*>> inputs;
    int prepared = 0;
};

// The same walk as the director's prepare pass: visit, hash each input, recurse.
uint64_t PlainPrepare(PlainNode* node, uint64_t hash)
{
    ++node->prepared;
    for (size_t i = 0; i < node->inputs.size(); ++i)
    {
        PlainNode* q = node->inputs[i].second;
        hash ^= std::rotl(reinterpret_cast<uintptr_t>(q) * 0x106689D45497FDB5ull, static_cast<int>(i + 1));
        if (q != nullptr)
            hash = PlainPrepare(q, hash);
    }
    return hash;
}

// A tree of count nodes, each with up to four inputs, breadth first.
Playable* BuildPlayableTree(int count)
{
    std::vector<Playable*> nodes;
    nodes.reserve(count);
    nodes.push_back(new Playable);
    for (int i = 1; i < count; ++i)
    {
        nodes.push_back(new Playable);
        Playable::ConnectPlayables(nodes.back(), nodes[(i - 1) / 4], 0, -1);
    }
    return nodes[0];
}

std::vector<std::unique_ptr<PlainNode>> BuildPlainTree(int count)
{
    std::vector<std::unique_ptr<PlainNode>> nodes;
    nodes.push_back(std::make_unique<PlainNode>());
    for (int i = 1; i < count; ++i)
    {
        nodes.push_back(std::make_unique<PlainNode>());
        nodes[(i - 1) / 4]->inputs.push_back({1.0f, nodes.back().get()});
    }
    return nodes;
}

void BM_Playable_CreateConnectDestroy10000(benchmark::State& state)
{
    for (auto _ : state)
    {
        Playable* root = BuildPlayableTree(10000);
        GetDirectorManager().DestroyPlayable(root);
        GetDirectorManager().ExitPlayMode();
    }
}
BENCHMARK(BM_Playable_CreateConnectDestroy10000)->Unit(benchmark::kMillisecond);

void BM_Plain_CreateConnectDestroy10000(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildPlainTree(10000));
}
BENCHMARK(BM_Plain_CreateConnectDestroy10000)->Unit(benchmark::kMillisecond);

void BM_Playable_PrepareAndHash1000(benchmark::State& state)
{
    Playable* root = BuildPlayableTree(1000);
    FrameData frame;
    for (auto _ : state)
        benchmark::DoNotOptimize(PreparePlayableGraph(frame, root, nullptr));
    GetDirectorManager().DestroyPlayable(root);
    GetDirectorManager().ExitPlayMode();
}
BENCHMARK(BM_Playable_PrepareAndHash1000)->Unit(benchmark::kMicrosecond);

void BM_Plain_PrepareAndHash1000(benchmark::State& state)
{
    std::vector<std::unique_ptr<PlainNode>> nodes = BuildPlainTree(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainPrepare(nodes[0].get(), 0));
}
BENCHMARK(BM_Plain_PrepareAndHash1000)->Unit(benchmark::kMicrosecond);

// Each graph's root has a small subtree, so that an advance is more than a few stores.
void BM_Director_AdvanceTime10000Graphs(benchmark::State& state)
{
    AddEngineClassLists();
    EnsureObjectModelInitialized();
    InitializeJobSystem(static_cast<int>(state.range(0)));
    std::vector<std::unique_ptr<BenchPlayer>> players;
    std::vector<Playable*> roots;
    for (int i = 0; i < 10000; ++i)
    {
        roots.push_back(BuildPlayableTree(8));
        players.push_back(std::make_unique<BenchPlayer>());
        players.back()->Play(roots.back()->GetHandle().node, roots.back()->GetHandle().version, nullptr);
    }
    for (auto _ : state)
        GetDirectorManager().FrameTimeStep();
    players.clear();
    for (Playable* root : roots)
        GetDirectorManager().DestroyPlayable(root);
    GetDirectorManager().ExitPlayMode();
    ShutdownJobSystem();
}
BENCHMARK(BM_Director_AdvanceTime10000Graphs)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Players are cleaned up in a scattered order, as a scene unload meets them. Halfway through, the
// order left in the graph list, the stage's entry list and the callback record is hashed (untimed); ours and
// the peer must print the same hash and the same count of records removed.
constexpr int kRemovedGraphs = 10000;
int RemovalOrder(int i)
{
    return static_cast<int>((static_cast<int64_t>(i) * 7919) % kRemovedGraphs);
}
uint32_t HashIds(uint64_t hash, int id)
{
    hash = (hash ^ static_cast<uint64_t>(id)) * 1099511628211ull;
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

void BM_Director_Remove10000Graphs(benchmark::State& state)
{
    AddEngineClassLists();
    EnsureObjectModelInitialized();
    InitializeJobSystem(0);
    DirectorManager& director = GetDirectorManager();
    uint32_t hash = 0;
    int64_t removed = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<std::unique_ptr<BenchPlayer>> players;
        std::vector<Playable*> roots;
        std::unordered_map<const PlayerGraph*, int> ids;
        for (int i = 0; i < kRemovedGraphs; ++i)
        {
            roots.push_back(BuildPlayableTree(2));
            players.push_back(std::make_unique<BenchPlayer>());
            players.back()->Play(roots.back()->GetHandle().node, roots.back()->GetHandle().version, nullptr);
            ids[players.back()->GetGraph()] = i;
        }
        size_t record = 0;
        while (director.GetCallbackEntries(2, record).empty())
            ++record;
        const auto records = [&] {
            return director.GetFrameGraphs().size() + director.GetJobList(2).size() +
                   director.GetMainThreadList(2).size() + director.GetCallbackEntries(2, record).size();
        };
        const size_t recordsBefore = records();
        state.ResumeTiming();
        for (int i = 0; i < kRemovedGraphs; ++i)
        {
            director.UnregisterPlayer(players[static_cast<size_t>(RemovalOrder(i))].get());
            if (i != kRemovedGraphs / 2)
                continue;
            state.PauseTiming();
            hash = 0;
            for (const PlayerGraph* graph : director.GetFrameGraphs())
                hash = HashIds(hash, ids[graph]);
            for (const DirectorStageEntry& entry : director.GetJobList(2))
                hash = HashIds(hash, ids[entry.graph]);
            for (const DirectorStageEntry& entry : director.GetMainThreadList(2))
                hash = HashIds(hash, ids[entry.graph]);
            for (const DirectorStageEntry& entry : director.GetCallbackEntries(2, record))
                hash = HashIds(hash, ids[entry.graph]);
            state.ResumeTiming();
        }
        state.PauseTiming();
        removed = static_cast<int64_t>(recordsBefore - records());
        players.clear();
        for (Playable* root : roots)
            director.DestroyPlayable(root);
        director.ExitPlayMode();
        state.ResumeTiming();
    }
    state.counters["records_removed"] = static_cast<double>(removed);
    state.counters["order_hash"] = static_cast<double>(hash);
    ShutdownJobSystem();
}
BENCHMARK(BM_Director_Remove10000Graphs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Plain_Remove10000Graphs(benchmark::State& state)
{
    struct List
    {
        std::vector<int> ids;
        std::vector<size_t> places; // by id
        void Remove(int id)
        {
            const size_t place = places[static_cast<size_t>(id)];
            ids[place] = ids.back();
            places[static_cast<size_t>(ids[place])] = place;
            ids.pop_back();
        }
    };
    uint32_t hash = 0;
    int64_t removed = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        List lists[3];
        for (List& list : lists)
            for (int i = 0; i < kRemovedGraphs; ++i)
            {
                list.ids.push_back(i);
                list.places.push_back(static_cast<size_t>(i));
            }
        state.ResumeTiming();
        for (int i = 0; i < kRemovedGraphs; ++i)
        {
            for (List& list : lists)
                list.Remove(RemovalOrder(i));
            if (i != kRemovedGraphs / 2)
                continue;
            state.PauseTiming();
            hash = 0;
            for (const List& list : lists)
                for (int id : list.ids)
                    hash = HashIds(hash, id);
            state.ResumeTiming();
        }
        removed = 3 * kRemovedGraphs - static_cast<int64_t>(lists[0].ids.size() + lists[1].ids.size() + lists[2].ids.size());
    }
    state.counters["records_removed"] = static_cast<double>(removed);
    state.counters["order_hash"] = static_cast<double>(hash);
}
BENCHMARK(BM_Plain_Remove10000Graphs)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
