// Closest-hit ray casts into a static field: the 2D engine's world beside Chipmunk2D 7's space in
// one process, so that interleaved repetitions meet the machine's slow phases on both sides alike.
// The scene and the rays are the world benchmarks' (boxes and circles over a 200 x 200 field, rays
// up to 30 units long starting outside every shape). Ours asks b2World::RayCast with a callback
// that clips to each hit, the peer cpSpaceSegmentQueryFirst. Before timing, every ray's hit or
// miss is compared between the two engines, and a row fails if one differs.
#include "Benchmarks/Physics2D/ChipmunkPeerLabel.h"
#include "Benchmarks/Physics2D/World/PeerWorldSpace.h"
#include "Benchmarks/Physics2D/World/WorldBenchmarkScenes.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2WorldTestSupport.h"

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <cstdint>
#include <map>
#include <vector>

namespace
{
constexpr int kRayCount = 10000;

class ClosestHit : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        hit = true;
        return fraction;
    }
    bool hit = false;
};

bool OursHits(const b2World& world, const worldbench::Ray& ray)
{
    ClosestHit callback;
    world.RayCast(&callback, b2Vec2(ray.x1, ray.y1), b2Vec2(ray.x2, ray.y2));
    return callback.hit;
}

bool PeerHits(cpSpace* space, const worldbench::Ray& ray)
{
    cpSegmentQueryInfo info;
    return cpSpaceSegmentQueryFirst(space, cpv(ray.x1, ray.y1), cpv(ray.x2, ray.y2), 0, CP_SHAPE_FILTER_ALL,
                                    &info) != nullptr;
}

// The scene of fixtureCount fixtures and its rays, made once a process for each count (placing
// the rays outside every shape takes longer than a smoke run of both rows).
const worldbench::RayCastScene& SceneOf(int fixtureCount)
{
    static std::map<int, worldbench::RayCastScene> scenes;
    auto found = scenes.find(fixtureCount);
    if (found == scenes.end())
        found = scenes.emplace(fixtureCount, worldbench::MakeRayCastScene(fixtureCount, kRayCount)).first;
    return found->second;
}

// Whether both engines hit or miss alike with every ray of the scene of fixtureCount fixtures;
// worked out once a process for each count.
bool EnginesAgree(int fixtureCount)
{
    static std::map<int, bool> answers;
    const auto found = answers.find(fixtureCount);
    if (found != answers.end())
        return found->second;
    const worldbench::RayCastScene& scene = SceneOf(fixtureCount);
    b2World world(b2Vec2(0, 0));
    BuildScene(world, scene.scene);
    worldbench::PeerSpace space(Scene{});
    space.AddScene(scene.scene);
    bool agree = true;
    for (const worldbench::Ray& ray : scene.rays)
        agree = agree && OursHits(world, ray) == PeerHits(space.Get(), ray);
    answers[fixtureCount] = agree;
    return agree;
}

void BM_b2World_RayCasts(benchmark::State& state)
{
    const int fixtureCount = static_cast<int>(state.range(0));
    if (!EnginesAgree(fixtureCount))
    {
        state.SkipWithError("a ray hits in one engine and misses in the other");
        return;
    }
    const worldbench::RayCastScene& scene = SceneOf(fixtureCount);
    b2World world(b2Vec2(0, 0));
    BuildScene(world, scene.scene);
    int64_t passHits = 0;
    for (const worldbench::Ray& ray : scene.rays)
        passHits += OursHits(world, ray);
    state.counters["hits of all rays"] = static_cast<double>(passHits);
    size_t next = 0;
    int64_t hits = 0;
    for (auto _ : state)
    {
        const worldbench::Ray& ray = scene.rays[next];
        next = next + 1 == scene.rays.size() ? 0 : next + 1;
        hits += OursHits(world, ray);
    }
    state.counters["hit rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_cpSpace_RayCasts(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    const int fixtureCount = static_cast<int>(state.range(0));
    if (!EnginesAgree(fixtureCount))
    {
        state.SkipWithError("a ray hits in one engine and misses in the other");
        return;
    }
    const worldbench::RayCastScene& scene = SceneOf(fixtureCount);
    worldbench::PeerSpace space(Scene{});
    space.AddScene(scene.scene);
    int64_t passHits = 0;
    for (const worldbench::Ray& ray : scene.rays)
        passHits += PeerHits(space.Get(), ray);
    state.counters["hits of all rays"] = static_cast<double>(passHits);
    size_t next = 0;
    int64_t hits = 0;
    for (auto _ : state)
    {
        const worldbench::Ray& ray = scene.rays[next];
        next = next + 1 == scene.rays.size() ? 0 : next + 1;
        hits += PeerHits(space.Get(), ray);
    }
    state.counters["hit rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
} // namespace

BENCHMARK(BM_b2World_RayCasts)->Arg(2000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_cpSpace_RayCasts)->Arg(2000)->Unit(benchmark::kNanosecond);
