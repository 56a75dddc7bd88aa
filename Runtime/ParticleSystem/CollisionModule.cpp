/*
 * Detects particle contacts with planes or world colliders and turns them into bounces, lifetime
 * loss, sub-emitter calls and collision events. CollectPlanes and then TransformPlanesToLocal
 * prepare the state before Update tests planes, and FreePlanes releases that array afterwards.
 * Update fills one hit list, through CollidePlanes for type 0 or CollideWorld otherwise, and
 * ApplyCollisions consumes it. CollideWorld can query physics for a slice of the particles and
 * answer the rest from the voxel cache. Events end up sorted by body ID, an order that both
 * CopyCollisionEventsForGameObject and SendParticleCollisionMessages rely on.
 */
#include "Runtime/ParticleSystem/CollisionModule.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemMainSettings.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/SubEmitterParameters.h"
#include "Runtime/Physics2D/Physics2DModuleInterface.h"
#include "Runtime/Physics2D/Physics2DQueries.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

// The 2D module answers in the same records as the 3D one.
static_assert(sizeof(Physics2DParticleCollisionBlock) == sizeof(ParticleRayBatch));
// CollideWorld hands its ray batches to the 2D module as they are and copies the answers back with
// memcpy, so a field that moves in either struct has to stop the build here rather than scramble
// the data.
static_assert(offsetof(Physics2DParticleCollisionBlock, previousX) == offsetof(ParticleRayBatch, startX));
static_assert(offsetof(Physics2DParticleCollisionBlock, newX) == offsetof(ParticleRayBatch, endX));
static_assert(offsetof(Physics2DParticleCollisionBlock, radius) == offsetof(ParticleRayBatch, radius));
static_assert(sizeof(Physics2DParticleCollision) == sizeof(ParticleCollisionHit));
static_assert(offsetof(Physics2DParticleCollision, position) == offsetof(ParticleCollisionHit, start));
static_assert(offsetof(Physics2DParticleCollision, direction) == offsetof(ParticleCollisionHit, direction));
static_assert(offsetof(Physics2DParticleCollision, normal) == offsetof(ParticleCollisionHit, normal));
static_assert(offsetof(Physics2DParticleCollision, contactPosition) == offsetof(ParticleCollisionHit, position));
static_assert(offsetof(Physics2DParticleCollision, colliderInstanceID) ==
              offsetof(ParticleCollisionHit, colliderInstanceID));
static_assert(offsetof(Physics2DParticleCollision, bodyInstanceID) == offsetof(ParticleCollisionHit, bodyInstanceID));

namespace
{
// The first float above 100. Lifetime counts up towards 100, so this is the smallest value that
// passes the "greater than 100" test in ApplyCollisions.
constexpr float kCollisionDeadLifetime = 100.00001f;

// Motion is stored in two streams, and contacts are computed with their sum. Code that writes a
// new total velocity back must subtract animatedVelocity again, as ApplyCollisions does.
Vector3f TotalVelocity(const ParticleSystemParticles& particles, size_t i)
{
    return Vector3f(particles.velocity[0][i] + particles.animatedVelocity[0][i],
                    particles.velocity[1][i] + particles.animatedVelocity[1][i],
                    particles.velocity[2][i] + particles.animatedVelocity[2][i]);
}

Vector3f PositionOfParticle(const ParticleSystemParticles& particles, size_t i)
{
    return Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
}

// The collision shape is a sphere, so a particle sized per axis counts with its largest axis: (1,
// 3, 2) gives 3. The other two size streams are read only when usesSize3D is set.
float SizeOfParticle(const ParticleSystemParticles& particles, size_t i)
{
    if (particles.usesSize3D)
        return std::max(particles.size[0][i], std::max(particles.size[1][i], particles.size[2][i]));
    return particles.size[0][i];
}

Vector3f RotateByBasis(const Matrix3x3f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

// NaN needs its own test because both comparisons inside std::clamp are false for it, which would
// let it through unchanged.
float ClampCollisionScalar(float v, float lo, float hi, float whenNaN)
{
    if (!(v == v))
        return whenNaN;
    return std::clamp(v, lo, hi);
}

// Limits the scalar only, then rebuilds the optimized form, which would otherwise still reflect
// the old scalar.
void ClampCollisionCurve(MinMaxCurve& curve, float lo, float hi, float whenNaN)
{
    curve.SetScalar(ClampCollisionScalar(curve.GetScalar(), lo, hi, whenNaN));
    curve.RebuildOptimized();
}

void SetCollisionConstant(MinMaxCurve& curve, float value)
{
    curve.SetMode(kMinMaxConstant);
    curve.SetScalar(value);
    curve.RebuildOptimized();
}

// Resolves an ID to a component, giving null for ID 0, for an ID with no object behind it and for
// an object that is not a Component. Event records hold IDs rather than pointers, so their readers
// come through here.
Component* LiveComponent(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(*TypeOf<Component>()))
        return nullptr;
    return static_cast<Component*>(object);
}
} // namespace

// One instance for the whole program, built on first use and returned by mutable reference, so a
// change made by one caller is seen by all.
ParticleCollisionQualityHooks& GetParticleCollisionQualityHooks()
{
    static ParticleCollisionQualityHooks s_Hooks;
    return s_Hooks;
}

// Zero, negative, NaN and infinite sizes become 0.5. Storing and looking up must both go through
// this function, or the same ray would be keyed with different cell sizes.
float CollisionVoxelSize(float voxelSize)
{
    return voxelSize > 0.0f && std::isfinite(voxelSize) ? voxelSize : 0.5f;
}

uint64_t CollisionVoxelKey(const Vector3f& origin, const Vector3f& direction, float voxelSize)
{
    return ParticleCollisionCache::ComputeCellKey(origin, direction, CollisionVoxelSize(voxelSize));
}

// Strips scale and shear by Gram-Schmidt on the first two columns and rebuilds the third as their
// cross product. The third input column is never read, so a mirrored matrix still gives a proper
// rotation.
Matrix3x3f OrthonormalRotationOf(const Matrix4x4f& m)
{
    Matrix3x3f r;
    r.SetIdentity();
    Vector3f a(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
    Vector3f b(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
    const float la = Magnitude(a);
    // Written as a negated comparison so that NaN also takes this exit. The result is still the
    // identity here, because its columns are written only once both axes are known to be usable.
    if (!(la > 1e-30f))
        return r;
    a /= la;
    b -= a * Dot(a, b);
    const float lb = Magnitude(b);
    if (!(lb > 1e-30f))
        return r;
    b /= lb;
    const Vector3f c = Cross(a, b);
    const Vector3f columns[3] = {a, b, c};
    for (int col = 0; col < 3; ++col)
    {
        r.Get(0, col) = columns[col].x;
        r.Get(1, col) = columns[col].y;
        r.Get(2, col) = columns[col].z;
    }
    return r;
}

CollisionModule::CollisionModule() : ParticleSystemModule(false)
{
    ResetSeed(0);
    Reset();
}

// The defaults give a lossless mirror bounce: dampen 0, bounce 1, no energy loss, all layers. The
// random generator and the voxel cache are left as they are.
void CollisionModule::Reset()
{
    m_Enabled = false;
    type = 0;
    collisionMode = 0;
    SetCollisionConstant(m_Dampen, 0.0f);
    SetCollisionConstant(m_Bounce, 1.0f);
    SetCollisionConstant(m_EnergyLossOnCollision, 0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWithDynamic = true;
    interiorCollisions = true;
    maxCollisionShapes = 256;
    collidesWith = BitField(~0u);
    quality = 0;
    voxelSize = 0.5f;
    collisionMessages = false;
    for (PPtr<Transform>& plane : planes)
        plane = PPtr<Transform>();
}

// ApplyCollisions draws bounce, energy loss and dampen from this generator, so the seed determines
// how those random values fall on the hits.
void CollisionModule::ResetSeed(int32_t seed)
{
    m_Random.Seed(_mm_set1_epi32(seed));
}

// Brings settings into the ranges the update works with. Bounce may go up to 2, which doubles the
// speed along the normal instead of merely keeping it.
void CollisionModule::CheckConsistency()
{
    ClampCollisionCurve(m_Dampen, 0.0f, 1.0f, 0.0f);
    ClampCollisionCurve(m_Bounce, 0.0f, 2.0f, 1.0f);
    ClampCollisionCurve(m_EnergyLossOnCollision, 0.0f, 1.0f, 0.0f);
    // The maximum has to be settled before the minimum is capped by it. With minimum 20 and
    // maximum 5, both end up as 5.
    maxKillSpeed = maxKillSpeed == maxKillSpeed ? std::max(maxKillSpeed, 0.0f) : 10000.0f;
    if (!(minKillSpeed == minKillSpeed))
        minKillSpeed = 0.0f;
    if (minKillSpeed > maxKillSpeed)
        minKillSpeed = maxKillSpeed;
    radiusScale = radiusScale == radiusScale ? std::max(radiusScale, 0.01f) : 1.0f;
    maxCollisionShapes = std::max(maxCollisionShapes, 0);
    // Settings the update switches on: anything else is taken as the nearest meaning.
    type = std::clamp(type, 0, 1);
    collisionMode = std::clamp(collisionMode, 0, 1);
    quality = std::clamp(quality, 0, 2);
}

// Reads or writes the settings in a fixed order, which is the stored layout for plain streams.
// Data of version 1 keeps the three response values as floats, while later data keeps them as
// curves.
template <typename TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(type, "type");
    transfer.Transfer(collisionMode, "collisionMode");
    static const char* const kPlaneNames[6] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(planes[i], kPlaneNames[i]);
    // Only some transfer types can report the version of the data they read. The others take the
    // current layout, and the constexpr branches keep the version calls out of their
    // instantiations.
    constexpr bool kTolerant = requires { transfer.IsFileVersionAtMost(1); };
    bool oldFloats = false;
    if constexpr (kTolerant)
        oldFloats = transfer.IsFileVersionAtMost(1);
    if (oldFloats)
    {
        if constexpr (kTolerant)
        {
            MinMaxCurve* const curves[3] = {&m_Dampen, &m_Bounce, &m_EnergyLossOnCollision};
            static const char* const kOldNames[3] = {"dampen", "bounce", "energyLossOnCollision"};
            for (int i = 0; i < 3; ++i)
            {
                // Starts from the present scalar, and the curve is replaced only if the field was
                // really read. A missing field therefore leaves both the mode and the value of the
                // curve alone.
                float value = curves[i]->GetScalar();
                transfer.Transfer(value, kOldNames[i]);
                if (transfer.DidReadLastField())
                    SetCollisionConstant(*curves[i], value);
            }
        }
    }
    else
    {
        transfer.Transfer(m_Dampen, "m_Dampen");
        transfer.Transfer(m_Bounce, "m_Bounce");
        transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
    }
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    transfer.Transfer(maxKillSpeed, "maxKillSpeed");
    transfer.Transfer(radiusScale, "radiusScale");
    transfer.Transfer(collidesWith, "collidesWith");
    transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions");
    transfer.Align();
    // For data up to version 2, 3D world collision gets the smallest radius scale that
    // CheckConsistency allows. This must stay below the reads of type, collisionMode and
    // radiusScale, since it tests the first two and overwrites the third.
    if constexpr (kTolerant)
        if (transfer.IsFileVersionAtMost(2) && type == 1 && collisionMode == 0)
            radiusScale = 0.01f;
}

// The template body lives in this source file, so code elsewhere can link only against the
// transfer types instantiated here.
template void CollisionModule::Transfer(SafeReadTransfer&);
template void CollisionModule::Transfer(SwappedStreamReadTransfer&);
template void CollisionModule::Transfer(TypeTreeTransfer&);
template void CollisionModule::Transfer(RemapTransfer&);
template void CollisionModule::Transfer(StreamReadTransfer&);
template void CollisionModule::Transfer(StreamWriteTransfer&);

// Builds a temporary array of world-space planes that the state owns until FreePlanes. The old
// pointer is overwritten without being freed, so each call needs its own FreePlanes before the
// next. With another type, no resolved plane or a failed allocation, the state holds null and a
// count of 0.
void CollisionModule::CollectPlanes(ParticleSystemState& state) const
{
    state.collisionPlanes = nullptr;
    state.collisionPlaneCount = 0;
    if (type != 0)
        return;
    Transform* resolved[6];
    int32_t count = 0;
    // Unset or unresolved slots are skipped and the rest packed together: with only plane0 and
    // plane3 set, count is 2 and plane3 becomes index 1.
    for (const PPtr<Transform>& plane : planes)
        if (Transform* transform = plane)
            resolved[count++] = transform;
    if (count == 0)
        return;
    CollisionPlane* out = static_cast<CollisionPlane*>(
        NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(count) * sizeof(CollisionPlane), 16));
    if (out == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        Vector3f position;
        Quaternionf rotation;
        resolved[i]->GetPositionAndRotation(position, rotation);
        Matrix3x3f m;
        QuaternionToMatrix3x3(rotation, m);
        // The normal is the transform's up axis and the distance makes the plane pass through its
        // position. An unrotated transform at (0, 2, 0) gives normal (0, 1, 0) and distance -2, so
        // a point at height 5 has signed distance 5 - 2 = 3.
        Plane p(m.MultiplyVector3(Vector3f(0.0f, 1.0f, 0.0f)), 0.0f);
        p.distance = -Dot(p.normal, position);
        p.NormalizeRobust();
        out[i] = CollisionPlane{p.normal, p.distance, resolved[i]->GetInstanceID()};
    }
    state.collisionPlanes = out;
    state.collisionPlaneCount = count;
}

// Must use the same memory label as the allocation in CollectPlanes. Clearing the pointer and
// count makes a second call do nothing.
void CollisionModule::FreePlanes(ParticleSystemState& state)
{
    if (state.collisionPlanes != nullptr)
        NIMBO_FREE(kMemTempJobAlloc, state.collisionPlanes);
    state.collisionPlanes = nullptr;
    state.collisionPlaneCount = 0;
}

// Moves the collected planes into the space the particles are simulated in, and does nothing for
// world simulation. The array is changed in place, so run this once per CollectPlanes; a second
// run would apply the matrix twice.
void CollisionModule::TransformPlanesToLocal(const ParticleSystemMainSettings& mainSettings,
                                             ParticleSystemState& state) const
{
    if (type != 0 || mainSettings.moveWithTransform == kParticleSimulationSpaceWorld)
        return;
    const Matrix4x4f& m = state.worldToLocal;
    CollisionPlane* p = static_cast<CollisionPlane*>(state.collisionPlanes);
    for (int32_t i = 0; i < state.collisionPlaneCount; ++i)
    {
        Vector3f n = m.MultiplyVector3(p[i].normal);
        // A point on the plane is carried over along with the normal, because the distance alone
        // can't be transformed. Normal (0, 1, 0) with distance -2 gives the point (0, 2, 0); if
        // the matrix shifts it to (0, 1, 0), the new distance is -1.
        const Vector3f point = m.MultiplyPoint3(p[i].normal * -p[i].distance);
        const float length = Magnitude(n);
        n = length > 0.00001f ? n / length : Vector3f(0.0f, 0.0f, 1.0f);
        Plane plane(n, -Dot(n, point));
        plane.NormalizeRobust();
        p[i].normal = plane.normal;
        p[i].distance = plane.distance;
    }
}

// Appends at most one hit per particle in [first, count). Planes and particles must already be in
// the same space, and radiusFactor times the particle size is the radius.
void CollisionModule::CollidePlanes(const ParticleSystemParticles& particles, size_t first, const CollisionPlane* planes,
                                    int32_t planeCount, float radiusFactor, dynamic_array<ParticleCollisionHit>& hits)
{
    // Four particles at a time against every plane; the (usually few) lanes that touch a plane
    // are written out in particle order. The streams are padded to whole groups.
    const size_t count = particles.array_size();
    if (first >= count || planeCount <= 0)
        return;
    const float* const p[3] = {particles.position[0].data(), particles.position[1].data(), particles.position[2].data()};
    const float* const v[3] = {particles.velocity[0].data(), particles.velocity[1].data(), particles.velocity[2].data()};
    const float* const a[3] = {particles.animatedVelocity[0].data(), particles.animatedVelocity[1].data(),
                               particles.animatedVelocity[2].data()};
    const float* const size[3] = {particles.size[0].data(), particles.usesSize3D ? particles.size[1].data() : nullptr,
                                  particles.usesSize3D ? particles.size[2].data() : nullptr};
    const __m128 factor = _mm_set1_ps(radiusFactor), zero = _mm_setzero_ps();
    const __m128i laneIndex = _mm_setr_epi32(0, 1, 2, 3);
    // Starts at the group that contains first, because the aligned loads need a multiple of 4.
    // With first = 6 the loop begins at 4, and pending masks out lanes 0 and 1.
    for (size_t g = first & ~size_t(3); g < count; g += 4)
    {
        const __m128i base = _mm_set1_epi32(static_cast<int32_t>(g));
        const __m128i index = _mm_add_epi32(base, laneIndex);
        // Lanes in [first, count).
        __m128 pending = _mm_castsi128_ps(_mm_and_si128(
            _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int32_t>(count)), index),
            _mm_cmpgt_epi32(index, _mm_set1_epi32(static_cast<int32_t>(first) - 1))));
        const __m128 px = _mm_load_ps(p[0] + g), py = _mm_load_ps(p[1] + g), pz = _mm_load_ps(p[2] + g);
        const __m128 vx = _mm_add_ps(_mm_load_ps(v[0] + g), _mm_load_ps(a[0] + g));
        const __m128 vy = _mm_add_ps(_mm_load_ps(v[1] + g), _mm_load_ps(a[1] + g));
        const __m128 vz = _mm_add_ps(_mm_load_ps(v[2] + g), _mm_load_ps(a[2] + g));
        __m128 s = _mm_load_ps(size[0] + g);
        if (size[1] != nullptr)
            s = _mm_max_ps(s, _mm_max_ps(_mm_load_ps(size[1] + g), _mm_load_ps(size[2] + g)));
        const __m128 r = _mm_mul_ps(factor, s);
        __m128 hitT = zero;
        __m128i hitPlane = _mm_setzero_si128();
        const int lanes = _mm_movemask_ps(pending);
        for (int32_t k = 0; k < planeCount; ++k)
        {
            const CollisionPlane& plane = planes[k];
            const __m128 nx = _mm_set1_ps(plane.normal.x), ny = _mm_set1_ps(plane.normal.y),
                         nz = _mm_set1_ps(plane.normal.z);
            const __m128 distance = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, px), _mm_mul_ps(ny, py)), _mm_mul_ps(nz, pz)),
                _mm_set1_ps(plane.distance));
            const __m128 u = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, vx), _mm_mul_ps(ny, vy)), _mm_mul_ps(nz, vz));
            // A lane touches when its centre lies within one radius of the plane or anywhere
            // behind it. Motion parallel to the plane is left out, since the time below divides by
            // u.
            const __m128 touch = _mm_and_ps(pending, _mm_and_ps(_mm_cmple_ps(distance, r), _mm_cmpneq_ps(u, zero)));
            if (_mm_movemask_ps(touch) == 0)
                continue;
            // Time along the velocity at which the centre is exactly one radius from the plane.
            // With distance 0.2, radius 0.5 and u = -3 it is 0.3 / -3 = -0.1, a contact 0.1 time
            // units ago. Untouched lanes may divide by zero, but the mask discards their result.
            const __m128 t = _mm_div_ps(_mm_sub_ps(zero, _mm_sub_ps(distance, r)), u);
            hitT = _mm_or_ps(_mm_and_ps(touch, t), _mm_andnot_ps(touch, hitT));
            const __m128i touchI = _mm_castps_si128(touch);
            hitPlane = _mm_or_si128(_mm_and_si128(touchI, _mm_set1_epi32(k)), _mm_andnot_si128(touchI, hitPlane));
            // A lane that has hit leaves the search, so the first touching plane in array order
            // wins, not the nearest. In a corner, the order of the planes decides which one a
            // particle bounces off.
            pending = _mm_andnot_ps(touch, pending);
            if (_mm_movemask_ps(pending) == 0)
                break;
        }
        // Lanes leave pending only by hitting, so those that started in range and are no longer
        // pending are the hits.
        const int hitLanes = lanes & ~_mm_movemask_ps(pending);
        if (hitLanes == 0)
            continue;
        alignas(16) float tLane[4];
        alignas(16) int32_t planeLane[4];
        _mm_store_ps(tLane, hitT);
        _mm_store_si128(reinterpret_cast<__m128i*>(planeLane), hitPlane);
        for (int lane = 0; lane < 4; ++lane)
        {
            if ((hitLanes & (1 << lane)) == 0)
                continue;
            const size_t i = g + size_t(lane);
            const CollisionPlane& plane = planes[planeLane[lane]];
            const Vector3f position = PositionOfParticle(particles, i);
            const Vector3f velocity = TotalVelocity(particles, i);
            ParticleCollisionHit hit;
            hit.particleIndex = static_cast<uint32_t>(i);
            hit.start = position;
            hit.direction = velocity;
            hit.normal = plane.normal;
            hit.position = position + velocity * tLane[lane];
            // The plane's Transform ID serves as both collider and body. A Transform is a
            // Component, so the event and message code can find the plane's GameObject through
            // LiveComponent.
            hit.colliderInstanceID = hit.bodyInstanceID = plane.instanceID;
            hits.push_back(hit);
        }
    }
}

// Casts each particle's last move against the physics world and appends the hits in simulation
// space. Without a cache, every particle from first on is queried and the budget is left alone.
// With one, only a slice is queried, its results are stored, and the other particles are answered
// from the cache.
void CollisionModule::CollideWorld(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                                   const ParticleSystemParticles& particles, size_t first, float step,
                                   float radiusFactor, bool dynamicColliders, CollisionVoxelCache* cache,
                                   dynamic_array<ParticleCollisionHit>& hits)
{
    const size_t count = particles.array_size();
    const size_t budget = size_t(std::max(state.queryBudget, 0));
    size_t start = first, end = count;
    if (cache != nullptr)
    {
        const size_t cursor = size_t(std::max(state.queryCursor, 0));
        // The slice continues where the last call stopped and returns to first once the cursor is
        // out of range. With 100 particles, cursor 90 and budget 20, it covers 90 to 99 and leaves
        // the cursor at 110, so the next call starts again at first.
        start = first <= cursor && cursor < count ? cursor : first;
        end = std::min(count, start + budget);
        state.queryCursor = static_cast<int32_t>(std::min<size_t>(start + budget, size_t(INT32_MAX)));
        const size_t used = end - start;
        const size_t left = budget > used ? budget - used : 0;
        // The unused budget is rounded up to whole groups of four: with 20 granted and 10 used, 10
        // remain and 12 are stored. The mask on the upper limit keeps that a multiple of four as
        // well.
        state.queryBudget = static_cast<int32_t>(std::min<size_t>((left + 3) & ~size_t(3), size_t(INT32_MAX) & ~3u));
    }
    const bool local = mainSettings.moveWithTransform != kParticleSimulationSpaceWorld;
    const size_t hitsBefore = hits.size();
    if (end > start)
    {
        // Length of the segment cast when caching, four cells for a positive size, so 2 units at
        // voxelSize 0.5. Looking past the actual move puts surfaces in the cache before particles
        // reach them, which is why ApplyCollisions must check again that the step crossed the
        // surface.
        const float ahead = std::max(voxelSize, 4.0f * voxelSize);
        dynamic_array<ParticleRayBatch> batches(kMemTempAlloc);
        batches.resize_uninitialized((end - start + 3) / 4);
        for (size_t b = 0; b < batches.size(); ++b)
        {
            ParticleRayBatch& batch = batches[b];
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = start + b * 4 + size_t(lane);
                if (i >= end)
                {
                    // Spare lanes of the last batch repeat lane 0, which is always filled, so the
                    // query never reads uninitialized values. Their index is end, the same limit
                    // that is passed to the query.
                    batch.index[lane] = static_cast<uint32_t>(end);
                    batch.startX[lane] = batch.startX[0], batch.startY[lane] = batch.startY[0];
                    batch.startZ[lane] = batch.startZ[0];
                    batch.endX[lane] = batch.endX[0], batch.endY[lane] = batch.endY[0], batch.endZ[lane] = batch.endZ[0];
                    batch.radius[lane] = batch.radius[0];
                    continue;
                }
                const Vector3f p = PositionOfParticle(particles, i);
                // Positions have already been advanced by this step, so the start of the move is
                // found by going back along the total velocity.
                Vector3f q = p - TotalVelocity(particles, i) * step;
                Vector3f e = p;
                if (cache != nullptr)
                {
                    const Vector3f d = p - q;
                    const float length = Magnitude(d);
                    // A particle at rest gets a segment of zero length instead of a division by
                    // zero.
                    e = length > 0.0f ? q + d * (ahead / length) : q;
                }
                if (local)
                {
                    q = state.localToWorld.MultiplyPoint3(q);
                    e = state.localToWorld.MultiplyPoint3(e);
                }
                batch.index[lane] = static_cast<uint32_t>(i);
                batch.startX[lane] = q.x, batch.startY[lane] = q.y, batch.startZ[lane] = q.z;
                batch.endX[lane] = e.x, batch.endY[lane] = e.y, batch.endZ[lane] = e.z;
                batch.radius[lane] = radiusFactor * SizeOfParticle(particles, i);
            }
        }
        if (collisionMode == 0)
        {
            if (IRaycast* raycast = GetRaycastInterface())
                raycast->SweepParticles(batches, static_cast<uint32_t>(end), hits, collidesWith.m_Bits,
                                        dynamicColliders, maxCollisionShapes, 0, interiorCollisions);
        }
        else if (Physics2DModuleInterface* physics2D = GetPhysics2DModule())
        {
            // Same layouts (checked above); the 2D side reads the blocks and appends its records.
            dynamic_array<Physics2DParticleCollision> found(kMemTempAlloc);
            physics2D->CollideParticles(batches.data(), static_cast<int32_t>(end), &found, collidesWith.m_Bits);
            for (const Physics2DParticleCollision& c : found)
            {
                ParticleCollisionHit hit;
                std::memcpy(&hit, &c, sizeof(hit));
                hits.push_back(hit);
            }
        }
        if (local)
        {
            // Contact points need the full matrix, but normals get only its rotation, so that
            // scale can't change their length. The bounce formulas assume unit normals.
            const Matrix3x3f rotation = OrthonormalRotationOf(state.worldToLocal);
            for (size_t h = hitsBefore; h < hits.size(); ++h)
            {
                hits[h].position = state.worldToLocal.MultiplyPoint3(hits[h].position);
                hits[h].normal = RotateByBasis(rotation, hits[h].normal);
            }
        }
        if (cache != nullptr)
        {
            // Runs after the conversion above, so an entry holds its normal and position in
            // simulation space, while start and direction stay as the query returned them.
            // CollideCached depends on this split.
            const float voxel = CollisionVoxelSize(voxelSize);
            for (size_t h = hitsBefore; h < hits.size(); ++h)
            {
                const ParticleCollisionHit& hit = hits[h];
                cache->Store(hit.start, hit.direction, hit.normal, hit.position, hit.colliderInstanceID,
                             hit.bodyInstanceID, voxel);
            }
        }
    }
    if (cache != nullptr)
    {
        // The particles before and after the queried slice use the cache. Storing came first, so
        // they can already pick up surfaces found in this same call.
        CollideCached(mainSettings, state, particles, first, std::max(start, first), step, *cache, hits);
        CollideCached(mainSettings, state, particles, std::max(end, first), count, step, *cache, hits);
    }
}

// Looks up the particles in [begin, end) by the start and direction of their last move and appends
// a hit for each entry found. A cached surface is only a candidate, and ApplyCollisions decides
// whether it was really crossed.
void CollisionModule::CollideCached(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                                    const ParticleSystemParticles& particles, size_t begin, size_t end, float step,
                                    const CollisionVoxelCache& cache, dynamic_array<ParticleCollisionHit>& hits) const
{
    const bool local = mainSettings.moveWithTransform != kParticleSimulationSpaceWorld;
    const float voxel = CollisionVoxelSize(voxelSize);
    for (size_t i = begin; i < end; ++i)
    {
        Vector3f p = PositionOfParticle(particles, i);
        Vector3f q = p - TotalVelocity(particles, i) * step;
        if (local)
        {
            // Only the lookup ray goes to world space, matching the segments CollideWorld sends
            // out. The returned normal and position are already in simulation space and must not
            // be converted again.
            p = state.localToWorld.MultiplyPoint3(p);
            q = state.localToWorld.MultiplyPoint3(q);
        }
        const Vector3f d = p - q;
        // A particle that did not move has no direction to look up.
        if (SqrMagnitude(d) == 0.0f)
            continue;
        ParticleCollisionHit hit;
        if (!cache.Find(q, d, voxel, hit.normal, hit.position, hit.colliderInstanceID, hit.bodyInstanceID))
            continue;
        hit.particleIndex = static_cast<uint32_t>(i);
        hit.start = q;
        hit.direction = d;
        hits.push_back(hit);
    }
}

// Turns hits into new positions, velocities and lifetimes, and records events. Every hit works on
// the particle's current values, so a second hit on the same particle would start from the result
// of the first.
void CollisionModule::ApplyCollisions(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                                      ParticleSystemParticles& particles, const dynamic_array<ParticleCollisionHit>& hits,
                                      float step, bool withCache)
{
    const size_t n = hits.size();
    // Rounded up to whole groups because the curves are evaluated four at a time. One buffer holds
    // three arrays of this length: 5 hits give 8 slots each, 24 in all.
    const size_t lanes = (n + 3) & ~size_t(3);
    dynamic_array<float> factors(kMemTempAlloc);
    factors.resize_uninitialized(lanes * 3);
    float* const keepNormal = factors.data();
    float* const energy = keepNormal + lanes;
    float* const keep = energy + lanes;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    for (size_t g = 0; g < lanes; g += 4)
    {
        const __m128 b = m_Bounce.Evaluate4(zero, m_Random.NextFloat4());
        const __m128 e = m_EnergyLossOnCollision.Evaluate4(zero, m_Random.NextFloat4());
        const __m128 d = m_Dampen.Evaluate4(zero, m_Random.NextFloat4());
        // Despite its name this is the share of normal motion removed: bounce 1 stores 0, and
        // bounce 0 stores 1, which stops all motion along the normal.
        _mm_storeu_ps(keepNormal + g, _mm_sub_ps(one, b));
        _mm_storeu_ps(energy + g, e);
        _mm_storeu_ps(keep + g, _mm_sub_ps(one, d));
    }
    const float minKill2 = minKillSpeed * minKillSpeed, maxKill2 = maxKillSpeed * maxKillSpeed;
    const bool local = mainSettings.moveWithTransform != kParticleSimulationSpaceWorld;
    // Walks backwards, so events are appended in reverse hit order. The factors are indexed by
    // hit, so the direction of the walk does not change which random values a hit gets.
    for (size_t h = n; h-- > 0;)
    {
        const ParticleCollisionHit& hit = hits[h];
        const size_t i = hit.particleIndex;
        if (i >= particles.array_size())
            continue;
        const Vector3f p = PositionOfParticle(particles, i);
        const Vector3f v = TotalVelocity(particles, i);
        const Vector3f nrm = hit.normal;
        Vector3f c = hit.position;
        if (withCache)
        {
            const Vector3f D = v * step;
            const Vector3f q = p - D;
            const float k = Dot(nrm, D);
            // Skips surfaces the particle moves along or away from; the small threshold also
            // protects the division below.
            if (std::fabs(k) < 1.1920929e-7f || k >= 0.0f)
                continue;
            // Fraction of the step at which the path meets the cached plane; outside 0 to 1 it was
            // not crossed this step. Starting at height 1 and moving by -2 towards a plane at
            // height 0 gives -(1 - 0) / -2 = 0.5. The contact is then recomputed on this
            // particle's own path, since the cached point came from another ray.
            const float lambda = -(Dot(nrm, q) - Dot(nrm, c)) / k;
            if (!(lambda >= 0.0f && lambda <= 1.0f))
                continue;
            c = q + D * lambda;
        }
        float& lifetime = particles.lifetime[i];
        // Energy loss is a fraction of the full lifetime of 100. A loss of 0.25 takes a particle
        // from 80 to 105, which ends its life.
        lifetime += energy[h] * 100.0f;
        const float speed2 = SqrMagnitude(v);
        // The kill speeds are compared with the speed before the impact. A particle that dies here
        // still gets its bounce, its sub-emitter call and its event below.
        if (lifetime > 100.0f || speed2 < minKill2 || speed2 > maxKill2)
            lifetime = kCollisionDeadLifetime;
        const float kn = keepNormal[h], kd = keep[h];
        const Vector3f o = p - c;
        // The overshoot past the contact point is mirrored and damped just like the velocity, so
        // the particle ends up where it would be had it bounced on time.
        Vector3f o2 = (o - nrm * (2.0f * Dot(o, nrm))) * kd;
        o2 = o2 - nrm * (kn * Dot(nrm, o2));
        const Vector3f position = c + o2;
        // Mirror, damp the whole vector, then reduce the normal part. With velocity (2, -4, 0), an
        // upward normal, dampen 0.25 and bounce 0.5, the steps give (2, 4, 0), then (1.5, 3, 0),
        // then (1.5, 1.5, 0).
        Vector3f w = (v - nrm * (2.0f * Dot(v, nrm))) * kd;
        w = w - nrm * (kn * Dot(nrm, w));
        for (int axis = 0; axis < 3; ++axis)
        {
            particles.position[axis][i] = position[axis];
            // The animated part is added back whenever the total is formed, so it is taken out
            // here to make that total equal w.
            particles.velocity[axis][i] = w[axis] - particles.animatedVelocity[axis][i];
        }
        // The sub-emitters start from where the impact left the particle.
        EmitCollisionSubEmitters(mainSettings, state, particles, i);
        if (particles.usesCollisionEvents && hit.colliderInstanceID != 0)
        {
            ParticleCollisionEventRecord record;
            // Events are reported in world space, with the velocity the particle had before the
            // bounce.
            record.event.intersection = local ? state.localToWorld.MultiplyPoint3(c) : c;
            record.event.normal = local ? state.localToWorld.MultiplyVector3(nrm) : nrm;
            record.event.velocity = local ? state.localToWorld.MultiplyVector3(v) : v;
            record.event.colliderInstanceID = hit.colliderInstanceID;
            record.bodyInstanceID = hit.bodyInstanceID;
            particles.collisionEvents.push_back(record);
        }
    }
}

// Handles one step for the particles from first to the end, which must already have been moved by
// that step. The step length is taken from the lowest lane of the vector.
void CollisionModule::Update(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                             ParticleSystemParticles& particles, size_t first, __m128 stepVector)
{
    const size_t count = particles.array_size();
    if (first >= count)
        return;
    particles.SetUsesCollisionEvents(collisionMessages);
    const float step = _mm_cvtss_f32(stepVector);
    const float radiusFactor = radiusScale * 0.5f;
    // The cache, and with it the query budget, applies only to world collision with quality above
    // 0. The same setting excludes dynamic colliders below, since cached surfaces are reused in
    // later steps.
    CollisionVoxelCache* cache = type == 1 && quality > 0 ? &m_VoxelCache : nullptr;
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    hits.reserve(std::min<size_t>(count, 32));
    const bool dynamicColliders = quality <= 0 && collidesWithDynamic;
    if (type == 0)
        CollidePlanes(particles, first, static_cast<const CollisionPlane*>(state.collisionPlanes),
                      state.collisionPlaneCount, radiusFactor, hits);
    else
    {
        // If the chosen physics module is not available, nothing is cast, and the cursor, budget
        // and cache stay untouched.
        const bool present = collisionMode == 0 ? GetRaycastInterface() != nullptr : GetPhysics2DModule() != nullptr;
        if (present)
            CollideWorld(mainSettings, state, particles, first, step, radiusFactor, dynamicColliders, cache, hits);
    }
    if (!hits.empty())
    {
        ApplyCollisions(mainSettings, state, particles, hits, step, cache != nullptr);
        if (particles.usesCollisionEvents)
            SortCollisionEvents(particles);
    }
}

// Groups events of the same body into one run, which the two functions below need. The sort is
// stable, so events within a run keep the order in which they were recorded.
void SortCollisionEvents(ParticleSystemParticles& particles)
{
    std::stable_sort(particles.collisionEvents.begin(), particles.collisionEvents.end(),
                     [](const ParticleCollisionEventRecord& a, const ParticleCollisionEventRecord& b) {
                         return a.bodyInstanceID < b.bodyInstanceID;
                     });
}

// Finds the first event whose body is alive and belongs to the given object, then copies that
// body's run. Returns the number copied, at most capacity, or 0 if nothing matches.
int32_t CopyCollisionEventsForGameObject(const ParticleSystemParticles& particles, int32_t gameObjectID,
                                         ParticleCollisionEvent* output, int32_t capacity)
{
    const dynamic_array<ParticleCollisionEventRecord>& events = particles.collisionEvents;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const Component* body = LiveComponent(events[i].bodyInstanceID);
        const GameObject* owner = body != nullptr ? body->GetGameObjectPtr() : nullptr;
        if (owner == nullptr || owner->GetInstanceID() != gameObjectID)
            continue;
        const int32_t bodyID = events[i].bodyInstanceID;
        int32_t copied = 0;
        for (size_t j = i; j < events.size() && events[j].bodyInstanceID == bodyID && copied < capacity; ++j)
            output[copied++] = events[j].event;
        return copied;
    }
    return 0;
}

// For each run of equal body IDs, first tells the system's own object about the other one, then
// tells the other about the system's. One message stands for the whole run, however many particles
// hit that body.
void SendParticleCollisionMessages(ParticleSystem& system)
{
    GameObject* own = system.GetGameObjectPtr();
    if (own == nullptr)
        return;
    // Handlers may change the list (a script's Simulate): walk a copy of the body ids.
    const dynamic_array<ParticleCollisionEventRecord>& events = system.GetParticles().collisionEvents;
    dynamic_array<int32_t> bodies(kMemTempAlloc);
    bodies.reserve(events.size());
    for (const ParticleCollisionEventRecord& record : events)
        bodies.push_back(record.bodyInstanceID);
    const int32_t ownID = own->GetInstanceID();
    int32_t last = 0;
    for (int32_t id : bodies)
    {
        // Comparing with the previous ID is enough to drop repeats because the list is sorted by
        // body. ID 0 matches the initial value and is skipped as well.
        if (id == last)
            continue;
        Component* body = LiveComponent(id);
        GameObject* other = body != nullptr ? body->GetGameObjectPtr() : nullptr;
        if (other == nullptr)
            continue;
        last = id;
        const int32_t otherID = other->GetInstanceID();
        MessageData toOwn;
        toOwn.SetData(other, TypeOf<GameObject>());
        own->SendMessageAny(kOnParticleCollision, toOwn);
        // A handler may have destroyed either object since.
        GameObject* target = static_cast<GameObject*>(Object::IDToPointer(otherID));
        GameObject* source = static_cast<GameObject*>(Object::IDToPointer(ownID));
        if (target == nullptr || source == nullptr)
            continue;
        MessageData toOther;
        toOther.SetData(source, TypeOf<GameObject>());
        target->SendMessageAny(kOnParticleCollision, toOther);
    }
}
