#pragma once
// What other subsystems reach of the 3D physics queries without depending on the physics module:
// its IRaycast object, published in the module interface slot GetRaycastInterface (null while
// physics is absent), and the records it answers with.
//
// Threads: Raycast's closest hit keeps its one blocking hit on the caller's stack and the kit's
// single-hit ray walks the broadphase with a stack of its own, so several threads may cast at once
// (the lens flares' visibility jobs do) while the scene neither simulates nor changes. RaycastAll
// fills the physics manager's shared hit list: main thread only. The particle operations use only
// their arguments and memory of their own: any thread, under the same condition.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

class Collider;
class Component;
class GameObject;

// The engine's hit record (managed code reads its offsets; the collider pointer is 8 bytes here).
struct RaycastHit
{
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    int32_t faceID = -1; // a triangle-mesh hit's source triangle; -1 for every other geometry
    float distance = 0.0f;
    Vector2f uv{0.0f, 0.0f};
    Collider* collider = nullptr;
};

// Four particles as rows of four lanes; a lane whose index is not below the particle count is empty.
struct alignas(16) ParticlePacket
{
    uint32_t index[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};
static_assert(sizeof(ParticlePacket) == 128);

// The same rows (the index row unread) and the collider test's answer per lane.
struct alignas(16) ParticleTestPacket
{
    uint32_t index[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
    int32_t result[4];
};
static_assert(sizeof(ParticleTestPacket) == 144);

struct ParticleWorldHit
{
    uint32_t particleIndex;
    Vector3f start;
    Vector3f direction; // unit, or (0, 0, 0) for a step of at most 1e-6
    Vector3f normal;
    Vector3f position; // the sphere's centre resting on the surface
    int32_t colliderInstanceID;
    int32_t bodyInstanceID; // the attached body's, or the collider's own without one
};
static_assert(sizeof(ParticleWorldHit) == 60);

class IRaycast
{
public:
    virtual ~IRaycast() = default;
    // Appends a record per particle whose swept sphere hits a collider (not a trigger). Nothing
    // for a maximum of candidate shapes below 1.
    virtual void SweepParticles(const dynamic_array<ParticlePacket>& packets, uint32_t particleCount,
                                dynamic_array<ParticleWorldHit>& out, uint32_t layerMask, bool dynamicColliders,
                                int32_t maxCandidateShapes, int32_t triggerInteraction, bool interiorCollisions) = 0;
    // 1 or 0 in every lane's result of every packet near a listed collider: whether the lane's
    // swept sphere touches one. Packets far from them keep their results.
    virtual void TestParticlesAgainstColliders(dynamic_array<ParticleTestPacket>& packets, Component* const* colliders,
                                               int32_t colliderCount) = 0;
    // The closest hit along the unit direction up to the distance.
    virtual bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, int32_t triggerInteraction, RaycastHit& out) = 0;
    // Every hit, appended to the caller's array (its entries stay). Main thread.
    virtual void RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, int32_t triggerInteraction,
                            dynamic_array<RaycastHit>& out) = 0;
    // The attached body's game object, else the collider's; null for a hit without collider.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};
