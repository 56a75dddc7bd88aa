// A script's ray casts through their native entry points, INTERNAL_CALL_Internal_Raycast into a
// hit and INTERNAL_CALL_RaycastNonAlloc into a managed array of 16 hits, in a managed runtime over
// a data folder our builder writes, on a scene of 1000 box colliders (a 10 x 10 x 10 grid, 3
// units apart) and 256 rays of 40 units. Beside them, in the same run, raw Bullet's
// btCollisionWorld::rayTest on the same world and rays (closest and all hits). The figure to
// reach is 1.5 times the peer per ray; each benchmark labels itself with its hits over one pass.
#include "Benchmarks/Physics/BoxGridWorld.h"
#include "Benchmarks/Physics/Scripting/PhysicsScriptingBenchmarkRuntime.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bindings/PhysicsQueryBindings.h"
#include "Runtime/Physics/Kit/PxKitInternal.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kRayCount = 256;
constexpr float kRayReach = 40.0f;
constexpr int kNonAllocCapacity = 16;

using RaycastCall = uint8_t (*)(const Vector3f*, const Vector3f*, RaycastHit*, float, int32_t, int32_t);
using RaycastNonAllocCall = int32_t (*)(const Vector3f*, const Vector3f*, ScriptingArrayPtr, float, int32_t, int32_t);

template <typename Function>
Function QueryCall(const char* name)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetPhysicsQueriesInternalCalls(count);
    for (size_t i = 0; i < count; ++i)
        if (calls[i].name != nullptr && std::strcmp(calls[i].name, name) == 0)
            return reinterpret_cast<Function>(const_cast<void*>(calls[i].function));
    return nullptr;
}

using Ray = GridRay;

struct RayCallScene
{
    std::vector<Ray> rays;
    RaycastCall raycast = QueryCall<RaycastCall>("NimboEngine.Physics::INTERNAL_CALL_Internal_Raycast");
    RaycastNonAllocCall nonAlloc = QueryCall<RaycastNonAllocCall>("NimboEngine.Physics::INTERNAL_CALL_RaycastNonAlloc");

    RayCallScene()
    {
        MakeBoxGridWorld();
        rays = SeededGridRays(kRayCount);
    }
};

RayCallScene* StartScene(benchmark::State& state)
{
    if (!StartPhysicsScriptingRuntime(state))
        return nullptr;
    static RayCallScene scene;
    if (scene.raycast == nullptr || scene.nonAlloc == nullptr || GetPhysicsScene() == nullptr)
    {
        state.SkipWithError("the ray calls or the physics scene are missing");
        return nullptr;
    }
    return &scene;
}

template <typename Pass>
void RunRays(benchmark::State& state, const RayCallScene& scene, Pass&& pass)
{
    size_t hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const Ray& r : scene.rays)
            hits += pass(r);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRayCount);
    state.SetLabel("hits " + std::to_string(hits));
}

btVector3 ToBt(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}

void BM_InternalRaycastCall(benchmark::State& state)
{
    RayCallScene* scene = StartScene(state);
    if (scene == nullptr)
        return;
    RunRays(state, *scene, [&](const Ray& r) {
        RaycastHit hit;
        return scene->raycast(&r.origin, &r.direction, &hit, kRayReach, -1, 0) != 0 ? 1u : 0u;
    });
}
BENCHMARK(BM_InternalRaycastCall);

void BM_RayClosestPeer(benchmark::State& state)
{
    RayCallScene* scene = StartScene(state);
    if (scene == nullptr)
        return;
    btCollisionWorld& world = *GetPhysicsScene()->m_Impl->world;
    RunRays(state, *scene, [&](const Ray& r) {
        const btVector3 from = ToBt(r.origin), to = from + ToBt(r.direction) * kRayReach;
        btCollisionWorld::ClosestRayResultCallback result(from, to);
        world.rayTest(from, to, result);
        return result.hasHit() ? 1u : 0u;
    });
}
BENCHMARK(BM_RayClosestPeer);

void BM_RaycastNonAllocCall(benchmark::State& state)
{
    RayCallScene* scene = StartScene(state);
    if (scene == nullptr)
        return;
    const PhysicsScriptingClasses& classes = *GetPhysicsScriptingClasses();
    // The caller's array, as a script keeps one: on this stack, where the collector sees it.
    ScriptingArrayPtr results = ScriptingArrayNew(classes.raycastHit, sizeof(RaycastHit), kNonAllocCapacity);
    RunRays(state, *scene, [&](const Ray& r) {
        return static_cast<size_t>(scene->nonAlloc(&r.origin, &r.direction, results, kRayReach, -1, 0));
    });
    benchmark::DoNotOptimize(results);
}
BENCHMARK(BM_RaycastNonAllocCall);

void BM_RayAllPeer(benchmark::State& state)
{
    RayCallScene* scene = StartScene(state);
    if (scene == nullptr)
        return;
    btCollisionWorld& world = *GetPhysicsScene()->m_Impl->world;
    RunRays(state, *scene, [&](const Ray& r) {
        const btVector3 from = ToBt(r.origin), to = from + ToBt(r.direction) * kRayReach;
        btCollisionWorld::AllHitsRayResultCallback result(from, to);
        world.rayTest(from, to, result);
        return static_cast<size_t>(std::min(result.m_collisionObjects.size(), kNonAllocCapacity));
    });
}
BENCHMARK(BM_RayAllPeer);
} // namespace
