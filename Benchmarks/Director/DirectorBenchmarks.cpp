// Playable graphs beside the same trees as plain std::vector nodes walked recursively: create,
// connect and destroy; prepare and hash a 1,000-node graph; the time advance of 10,000 graphs on
// 1, 2 and 4 workers through the director's frame-time step.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Objects/TimeManager.h"

#include <benchmark/benchmark.h>

#include <bit>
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
} // namespace
