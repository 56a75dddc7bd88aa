#pragma once
// `CollisionModule`: particles bounce off up to six planes or off the 3D or 2D physics world,
// lose lifetime on impact, die outside a speed range and report what they hit. World queries go
// out four particles per batch; at medium and low quality the particles beyond the frame's share
// of the query budget are answered from a voxel cache of earlier hits (entries never expire: the
// cache empties only with the module).
//
// Threads: CollectPlanes, FreePlanes, the budget and the messages run on the main thread while no
// update job of the system runs; TransformPlanesToLocal and Update run in the system's update job
// and touch only the system's state, particles and this module (cache, generator) besides the
// physics particle queries.
#include "Runtime/Core/Containers/ParticleCollisionCache.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleCollisionEvent.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

class ParticleSystem;
class ParticleSystemParticles;
class Transform;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

// The physics side answers in these records: one definition each, shared with the 3D queries.
using ParticleRayBatch = ParticlePacket;
using ParticleCollisionHit = ParticleWorldHit;

struct CollisionPlane
{
    Vector3f normal;
    float distance;
    int32_t instanceID;
};

// The quality level's "particleRaycastBudget", which lives above this library: installed by the
// player at start-up; null reads as 0.
struct ParticleCollisionQualityHooks
{
    int (*particleRaycastBudget)() = nullptr;
};
ParticleCollisionQualityHooks& GetParticleCollisionQualityHooks();

// The voxel cache is the core's particle collision cache: the last hit (normal, contact,
// collider id, body id) per voxel cell and dominant direction; entries never expire.
using CollisionVoxelCache = ParticleCollisionCache;

// The voxel size the keys are formed with: one not above 0 (or not finite) counts as 0.5.
float CollisionVoxelSize(float voxelSize);
// The key of a motion from origin along direction (the cache's cell key at that voxel size).
uint64_t CollisionVoxelKey(const Vector3f& origin, const Vector3f& direction, float voxelSize);

class CollisionModule : public ParticleSystemModule
{
public:
    CollisionModule();
    void Reset();
    // The curves' scalars into [0, 1], [0, 2], [0, 1]; maxKillSpeed ≥ 0 and minKillSpeed ≤ it;
    // radiusScale ≥ 0.01; maxCollisionShapes ≥ 0; NaN values to their defaults' ends.
    void CheckConsistency();
    void ResetSeed(int32_t seed);

    static constexpr const char* GetTypeString() { return "CollisionModule"; }
    // Version 3; defined for the six transfer classes in CollisionModule.cpp.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Main thread: the plane equations of the resolving plane transforms into the state.
    void CollectPlanes(ParticleSystemState& state) const;
    static void FreePlanes(ParticleSystemState& state);
    // Update job: the state's planes into the simulation's local space.
    void TransformPlanesToLocal(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state) const;
    // The post-pass step from first.
    void Update(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t first, __m128 stepVector);

    // The steps of Update, public for tests.
    static void CollidePlanes(const ParticleSystemParticles& particles, size_t first, const CollisionPlane* planes,
                              int32_t planeCount, float radiusFactor, dynamic_array<ParticleCollisionHit>& hits);
    void CollideWorld(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                      const ParticleSystemParticles& particles, size_t first, float step, float radiusFactor,
                      bool dynamicColliders, CollisionVoxelCache* cache, dynamic_array<ParticleCollisionHit>& hits);
    void CollideCached(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                       const ParticleSystemParticles& particles, size_t begin, size_t end, float step,
                       const CollisionVoxelCache& cache, dynamic_array<ParticleCollisionHit>& hits) const;
    void ApplyCollisions(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                         ParticleSystemParticles& particles, const dynamic_array<ParticleCollisionHit>& hits,
                         float step, bool withCache);

    CollisionVoxelCache& GetVoxelCache() { return m_VoxelCache; }

    int32_t type;
    int32_t collisionMode;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed;
    float maxKillSpeed;
    float radiusScale;
    bool collidesWithDynamic;
    bool interiorCollisions;
    int32_t maxCollisionShapes;
    BitField collidesWith;
    int32_t quality;
    float voxelSize;
    bool collisionMessages;
    PPtr<Transform> planes[6];

private:
    CollisionVoxelCache m_VoxelCache;
    ParticleRandom m_Random;
};

// Sorts the buffer's events by body id, ascending.
void SortCollisionEvents(ParticleSystemParticles& particles);
// Copies the events of the body whose game object has instance id gameObjectID (at most
// capacity); the number copied.
int32_t CopyCollisionEventsForGameObject(const ParticleSystemParticles& particles, int32_t gameObjectID,
                                         ParticleCollisionEvent* output, int32_t capacity);
// "OnParticleCollision" once per body of the sorted events, to the system's and the body's game
// objects. Main thread.
void SendParticleCollisionMessages(ParticleSystem& system);
// The orthonormal basis of m's first two columns (identity when either is degenerate).
Matrix3x3f OrthonormalRotationOf(const Matrix4x4f& m);
