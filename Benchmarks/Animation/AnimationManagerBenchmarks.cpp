// The legacy animation manager's per-frame pass over 10,000 linked Animation components that have
// no states (the pass's own cost: moving the list aside, relinking each node and calling the
// component's update), beside a plain walk of an intrusive list of the same length that calls a
// function per node. The goal is within 2 times the plain walk; the ratio is reported as a
// counter, not enforced. Both print a hash of their list's order after the passes, which must
// agree (the manager relinks every node and must keep them in their order). The plain list's
// nodes lie side by side; a second floor walks the manager's own nodes where they lie, reading
// each component's state list ("ratioToSameNodes"), which leaves the pass's own cost.
// The memory manager is started before main as the player's start-up does
// (MemoryManagerStartup.cpp), so the components lie where the player's allocators put them.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/EngineClassLists.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kComponents = 10000;
constexpr double kGoalRatio = 2.0;

struct LinkedComponents
{
    std::vector<GameObject*> owners;
    // Each component's place in creation order, to read the list's order back.
    std::unordered_map<const Animation*, uint64_t> places;

    LinkedComponents()
    {
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        AnimationManager& manager = GetAnimationManager();
        for (int i = 0; i < kComponents; ++i)
        {
            GameObject* owner = CreateGameObject("Linked", true, 0, "Transform", "Animation", nullptr);
            owners.push_back(owner);
            Animation* animation =
                static_cast<Animation*>(owner->QueryComponentByType(Animation::s_TypeRecord));
            manager.AddUpdate(animation->GetManagerNode());
            places.emplace(animation, uint64_t(i));
        }
    }
    // The manager's list in its order, as places (a component it does not know counts as its own place).
    uint64_t OrderHash() const
    {
        IntrusiveListNode& head = GetAnimationManager().GetUpdateList();
        uint64_t hash = 1469598103934665603ull;
        for (IntrusiveListNode* node = head.GetNext(); node != &head; node = node->GetNext())
        {
            const auto found = places.find(static_cast<AnimationManagerNode*>(node)->owner);
            hash = (hash ^ (found != places.end() ? found->second : uint64_t(kComponents))) * 1099511628211ull;
        }
        return hash;
    }
};

LinkedComponents& Components()
{
    static LinkedComponents components;
    return components;
}

struct PlainNode : IntrusiveListNode
{
    int value = 0;
};

[[gnu::noinline]] void Visit(PlainNode& node)
{
    benchmark::DoNotOptimize(++node.value);
}

struct PlainList
{
    std::vector<PlainNode> nodes{size_t(kComponents)};
    IntrusiveListNode head;
    PlainList()
    {
        head.InitializeAsListHead();
        for (PlainNode& node : nodes)
            node.InsertBefore(head);
    }
    void Walk()
    {
        for (IntrusiveListNode* node = head.GetNext(); node != &head; node = node->GetNext())
            Visit(*static_cast<PlainNode*>(node));
    }
    uint64_t OrderHash()
    {
        uint64_t hash = 1469598103934665603ull;
        for (IntrusiveListNode* node = head.GetNext(); node != &head; node = node->GetNext())
            hash = (hash ^ uint64_t(static_cast<PlainNode*>(node) - nodes.data())) * 1099511628211ull;
        return hash;
    }
};

PlainList& Plain()
{
    static PlainList list;
    return list;
}

double SecondsPerPass(void (*pass)(), int passes)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < passes; ++i)
        pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / passes;
}

void ManagerPass()
{
    GetAnimationManager().Update();
}
void PlainPass()
{
    Plain().Walk();
}

// The same walk over the manager's own nodes, reading each component's state list as its update
// does first: the floor of any pass over these components where they lie in memory.
[[gnu::noinline]] void VisitComponent(const Animation& animation)
{
    benchmark::DoNotOptimize(animation.GetStates().empty());
}
void SameNodesPass()
{
    IntrusiveListNode& head = GetAnimationManager().GetUpdateList();
    for (IntrusiveListNode* node = head.GetNext(); node != &head; node = node->GetNext())
        VisitComponent(*static_cast<AnimationManagerNode*>(node)->owner);
}

void BM_AnimationManagerUpdate(benchmark::State& state)
{
    Components();
    for (auto _ : state)
        ManagerPass();
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_AnimationManagerUpdate)->Unit(benchmark::kMicrosecond);

void BM_PlainIntrusiveListWalk(benchmark::State& state)
{
    Plain();
    for (auto _ : state)
        PlainPass();
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PlainIntrusiveListWalk)->Unit(benchmark::kMicrosecond);

void BM_PlainWalkOfTheManagersNodes(benchmark::State& state)
{
    Components();
    for (auto _ : state)
        SameNodesPass();
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PlainWalkOfTheManagersNodes)->Unit(benchmark::kMicrosecond);

// Both passes timed alternately in one run; the ratio and the goal as counters.
void BM_AnimationManagerUpdateRatio(benchmark::State& state)
{
    Components();
    Plain();
    double manager = 0.0, plain = 0.0, sameNodes = 0.0;
    for (auto _ : state)
    {
        manager += SecondsPerPass(&ManagerPass, 4);
        plain += SecondsPerPass(&PlainPass, 4);
        sameNodes += SecondsPerPass(&SameNodesPass, 4);
    }
    const double ratio = plain > 0.0 ? manager / plain : 0.0;
    state.counters["ratio"] = ratio;
    state.counters["ratioToSameNodes"] = sameNodes > 0.0 ? manager / sameNodes : 0.0;
    state.counters["goal"] = kGoalRatio;
    state.counters["withinGoal"] = ratio <= kGoalRatio ? 1.0 : 0.0;
    // Both walks keep every node in its place: the lists' orders after the passes must agree.
    const uint64_t oursOrder = Components().OrderHash(), plainOrder = Plain().OrderHash();
    state.counters["orderHash"] = double(oursOrder % 1000000007ull);
    state.counters["plainOrderHash"] = double(plainOrder % 1000000007ull);
    if (oursOrder != plainOrder)
        state.SkipWithError("the manager's list and the plain list end in different orders");
}
BENCHMARK(BM_AnimationManagerUpdateRatio)->Unit(benchmark::kMillisecond);
} // namespace
