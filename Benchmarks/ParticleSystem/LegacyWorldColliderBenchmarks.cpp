// One frame of the legacy world collider over 16250 particles falling onto a 100 x 100 floor (every
// particle moves; about a quarter of them reach the floor this frame), beside the same rays through raw
// Bullet's btCollisionWorld::rayTest on the same world in the same run. Both passes first restore
// the frame's particles with the same copy. The figure to reach is 1.3 times the peer. Each
// labels itself with its hits so the two can be seen to find the same floor.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/Legacy/WorldParticleCollider.h"
#include "Runtime/Physics/Kit/PxKitInternal.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/RaycastModule.h"
#include "Runtime/Player/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// At the particles' fall speed of 10, one frame moves them down by 1 unit.
constexpr float kColliderFrame = 0.1f;

struct FloorScene
{
    std::vector<LegacyParticle> frame;
    WorldParticleCollider* collider = nullptr;

    FloorScene()
    {
        InitializeEngine();
        // The manager, and the raycast interface below, are made only if engine start left none.
        // Both are in place before the floor and the collider are created.
        if (GetPhysicsManager() == nullptr)
        {
            auto* manager = static_cast<PhysicsManager*>(
                Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            manager->Reset();
            GetManagerContext().SetManager(kManagerPhysicsManager, manager);
        }
        if (GetRaycastInterface() == nullptr)
            SetRaycastInterface(&GetPhysicsRaycastObject());
        GameObject* floor = CreateGameObjectWithComponents("Floor", "Transform", nullptr);
        // A box of height 1 centred at -0.5 has its top face at y = 0. It reaches 50 units each
        // way, while particles start within 45, so none begins beyond the edge.
        static_cast<Transform*>(floor->FindTransform())->SetPosition(Vector3f(0, -0.5f, 0));
        static_cast<BoxCollider*>(AddComponentByName(*floor, "BoxCollider", nullptr))->SetSize(Vector3f(100, 1, 100));
        GameObject* system = CreateGameObjectWithComponents("Sparks", "Transform", nullptr);
        collider = static_cast<WorldParticleCollider*>(AddComponentByName(*system, "WorldParticleCollider", nullptr));
        uint32_t seed = 777u;
        // The seed wraps in 32 bits by design. Dropping its low 8 bits leaves 24, which a float
        // holds exactly, so dividing by 2^24 gives a value from 0 up to but not including 1.
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        frame.resize(kMaxParticlesPerEmitter);
        for (LegacyParticle& p : frame)
        {
            p = LegacyParticle{};
            // Heights run from -0.4 to 1.6. In the peer loop the ray ends about 0.05 below the
            // particle, so those under about 0.05 hit: 0.45 of a range of 2, or some 22 percent.
            p.position = Vector3f(next() * 90.0f - 45.0f, next() * 2.0f - 0.4f, next() * 90.0f - 45.0f);
            p.velocity = Vector3f(next() - 0.5f, -10.0f, next() - 0.5f);
            p.size = 0.1f;
            p.energy = p.startEnergy = 5.0f;
        }
    }
};

FloorScene& ColliderFloorScene()
{
    // Built on the first call and shared, so both benchmarks query one world. Neither writes to
    // frame; each works on its own copy.
    static FloorScene scene;
    return scene;
}

void BM_LegacyWorldCollider_Ours(benchmark::State& state)
{
    FloorScene& scene = ColliderFloorScene();
    ParticleArray particles;
    // The contents may stay uninitialised because every pass overwrites them with memcpy before
    // use.
    if (!particles.resize_uninitialized(scene.frame.size()))
    {
        state.SkipWithError("no room for the particles");
        return;
    }
    size_t hits = 0;
    for (auto _ : state)
    {
        std::memcpy(particles.data(), scene.frame.data(), scene.frame.size() * sizeof(LegacyParticle));
        PrivateParticleInfo info;
        scene.collider->UpdateParticleCollider(particles, info, kColliderFrame);
        // Cleared in every pass, so the label shows the last pass's hits and not a sum over all of
        // them.
        hits = 0;
        // Every particle starts with a downward velocity of -10, so an upward one means that it
        // bounced.
        for (const LegacyParticle& p : particles)
            hits += p.velocity.y > 0.0f ? 1u : 0u;
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.frame.size()));
    state.SetLabel("hits " + std::to_string(hits));
}

void BM_LegacyWorldCollider_Peer(benchmark::State& state)
{
    FloorScene& scene = ColliderFloorScene();
    // The scene must be fetched first: its constructor may be what creates the physics manager.
    btCollisionWorld& world = *GetPhysicsScene()->m_Impl->world;
    std::vector<LegacyParticle> particles(scene.frame.size());
    size_t hits = 0;
    for (auto _ : state)
    {
        std::memcpy(particles.data(), scene.frame.data(), scene.frame.size() * sizeof(LegacyParticle));
        hits = 0;
        for (LegacyParticle& p : particles)
        {
            const Vector3f step = p.velocity * kColliderFrame;
            const float length = Magnitude(step);
            // The length cannot be zero, since the fall alone contributes 1 unit.
            const Vector3f direction = step / length;
            // The position counts as the end of this frame's move, so the ray starts one step back
            // and runs half a size past it. At y = 0.02 it goes from about 1.02 to -0.03 and
            // crosses the floor.
            const Vector3f start = p.position - step;
            const Vector3f end = start + direction * (length + p.size * 0.5f);
            const btVector3 from(start.x, start.y, start.z), to(end.x, end.y, end.z);
            // The callback remembers the nearest hit so far, so each ray needs a new one.
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            world.rayTest(from, to, result);
            if (result.hasHit())
            {
                const btVector3& n = result.m_hitNormalWorld;
                const btVector3& h = result.m_hitPointWorld;
                // Places the centre 0.51 sizes off the surface along the normal: 0.051 for a size
                // of 0.1, just clear of the 0.05 radius. The velocity is left alone, so hits are
                // counted here and not read from it.
                p.position = Vector3f(h.x() + n.x() * p.size * 0.51f, h.y() + n.y() * p.size * 0.51f,
                                      h.z() + n.z() * p.size * 0.51f);
                ++hits;
            }
        }
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.frame.size()));
    state.SetLabel("hits " + std::to_string(hits));
}
} // namespace

BENCHMARK(BM_LegacyWorldCollider_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyWorldCollider_Peer)->Unit(benchmark::kMicrosecond);
