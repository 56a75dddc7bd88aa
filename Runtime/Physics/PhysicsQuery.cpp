/*
 * Answers ray, sweep and overlap questions against the physics scene and converts what the kit
 * reports into RaycastHit records or Collider pointers. Queries take the scene anew and give an
 * empty answer when there is none. A filter on the stack decides per shape whether it counts:
 * single-hit queries let shapes block, so the kit keeps the nearest, while the multi-hit ones mark
 * them as touches. Touches mostly arrive in batches through a collector that appends to a list or
 * fills the caller's array. The returned lists and the touch buffers are members shared between
 * queries, so a later query of the same sort overwrites an earlier result, and queries on one
 * object must not overlap in time.
 */
#include "Runtime/Physics/PhysicsQuery.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr float kLargestFloat = 3.4028235e38f;
// Without ePREFILTER the kit would not call preFilter, and layers, triggers and the ignored actor
// would have no effect.
constexpr PxQueryFlags kOverlapFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
// Also turns on postFilter. Ray and sweep queries use it to drop hits at distance zero,
// ForEachColliderInBox to reach its visitor.
constexpr PxQueryFlags kFilteredFlags = kOverlapFlags | PxQueryFlag::ePOSTFILTER;
// The fields the kit is asked to fill in for a hit that will be converted; the yes-or-no ray query
// asks for none of them.
constexpr PxHitFlags kHitFlags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eUV;

// The rotation is copied component by component without normalizing, and the kit expects a unit
// quaternion.
PxTransform KitPose(const Vector3f& position, const Quaternionf& rotation)
{
    return PxTransform(ToKit(position), PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
}

// Relies on the shape's user data pointing at its Collider. The result is null when the hit has no
// shape or the shape carries no user data.
Collider* ColliderOf(const PxQueryHit& hit)
{
    return hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
}

// Appends each batch to the hit list, converted.
template <typename Hit, void (*Convert)(const Hit&, RaycastHit&)>
class HitListCollector final : public PxHitCallback<Hit>
{
public:
    // `touches` is scratch space of kTouchBufferSize entries that the kit fills; the list receives
    // the converted copies. Both must outlive the query.
    HitListCollector(Hit* touches, dynamic_array<RaycastHit>& list)
        : PxHitCallback<Hit>(touches, PhysicsQuery::kTouchBufferSize), m_List(list)
    {
    }
    // The kit calls this whenever the touch buffer is full and once more for the remainder, so the
    // list can grow past the size of that buffer. Returning true lets the query go on, so no touch
    // is left out.
    bool processTouches(const Hit* buffer, PxU32 count) override
    {
        // Makes room for the whole batch at once instead of growing hit by hit.
        m_List.reserve(m_List.size() + count);
        for (PxU32 i = 0; i < count; ++i)
        {
            RaycastHit hit;
            Convert(buffer[i], hit);
            m_List.push_back(hit);
        }
        return true;
    }

private:
    dynamic_array<RaycastHit>& m_List;
};

// Writes into the caller's array from its start and stops the query once it is full.
template <typename Hit, void (*Convert)(const Hit&, RaycastHit&)>
class HitArrayCollector final : public PxHitCallback<Hit>
{
public:
    HitArrayCollector(Hit* touches, RaycastHit* out, int32_t capacity)
        : PxHitCallback<Hit>(touches, PhysicsQuery::kTouchBufferSize), m_Out(out), m_Capacity(capacity)
    {
    }
    // Capacity is tested before each write. With room for 3 and a batch of 5, three hits are
    // stored and the fourth ends the query. A batch that fits exactly returns true, and the query
    // then stops at the first hit of the next batch, if there is one.
    bool processTouches(const Hit* buffer, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            if (m_Count >= m_Capacity)
                return false;
            Convert(buffer[i], m_Out[m_Count++]);
        }
        return true;
    }
    // The number of entries written so far, which the query returns to its caller; entries beyond
    // it are left as they were.
    int32_t m_Count = 0;

private:
    RaycastHit* m_Out;
    int32_t m_Capacity;
};

// Overlap version of the list collector. An overlap has no point or distance to convert, so only
// the collider behind each touched shape is kept, one entry per shape and without a search for
// duplicates.
class ColliderListCollector final : public PxOverlapCallback
{
public:
    ColliderListCollector(PxOverlapHit* touches, dynamic_array<Collider*>& list)
        : PxOverlapCallback(touches, PhysicsQuery::kTouchBufferSize), m_List(list)
    {
    }
    bool processTouches(const PxOverlapHit* buffer, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            m_List.push_back(ColliderOf(buffer[i]));
        return true;
    }

private:
    dynamic_array<Collider*>& m_List;
};

// Overlap version of the array collector. With capacity 0 the first touch already ends the query,
// before anything is written through `m_Out`, which may then be null.
class ColliderArrayCollector final : public PxOverlapCallback
{
public:
    ColliderArrayCollector(PxOverlapHit* touches, Collider** out, int32_t capacity)
        : PxOverlapCallback(touches, PhysicsQuery::kTouchBufferSize), m_Out(out), m_Capacity(capacity)
    {
    }
    bool processTouches(const PxOverlapHit* buffer, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            if (m_Count >= m_Capacity)
                return false;
            m_Out[m_Count++] = ColliderOf(buffer[i]);
        }
        return true;
    }
    int32_t m_Count = 0;

private:
    Collider** m_Out;
    int32_t m_Capacity;
};

using RaycastHitListCollector = HitListCollector<PxRaycastHit, &ConvertKitRaycastHit>;
using RaycastHitArrayCollector = HitArrayCollector<PxRaycastHit, &ConvertKitRaycastHit>;
using SweepHitListCollector = HitListCollector<PxSweepHit, &ConvertKitSweepHit>;
using SweepHitArrayCollector = HitArrayCollector<PxSweepHit, &ConvertKitSweepHit>;

// The filters live on the query's stack; their protected destructor keeps them off the heap.
class StackQueryFilter final : public QueryFilter
{
public:
    using QueryFilter::QueryFilter;
};
} // namespace

// Called by the kit for a candidate shape before the exact test, so a rejected shape costs no
// intersection work. A shape that passes gets the hit type the query chose for its filter: block
// or touch.
PxQueryHitType::Enum QueryFilter::preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor* actor, PxHitFlags&)
{
    // Lets a sweeping body pass through its own shapes. Without the null test, a filter that
    // ignores nobody would match a shape reported without an actor.
    if (actor == m_IgnoredActor && actor != nullptr)
        return PxQueryHitType::eNONE;
    // Trigger shapes count only when the caller's choice or the general setting lets them.
    if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0 && !m_HitTriggers)
        return PxQueryHitType::eNONE;
    // User data is read as a Rigidbody only after the type test, because the cast is unchecked and
    // other kinds of actor need not keep a Rigidbody there. A body with collision detection
    // switched off is invisible to queries.
    if (actor != nullptr && actor->getType() == PxActorType::eRIGID_DYNAMIC && actor->userData != nullptr &&
        !static_cast<const Rigidbody*>(actor->userData)->GetDetectCollisions())
        return PxQueryHitType::eNONE;
    // The low five bits of word0 hold the layer. Masking with 31 keeps the shift below 32, where
    // it is defined: layer 5 tests bit 1 << 5 = 32 of the mask.
    const uint32_t layer = shape->getQueryFilterData().word0 & 31u;
    return (m_LayerMask & (1u << layer)) != 0 ? m_HitType : PxQueryHitType::eNONE;
}

// A distance of 0 means the shape was already touched at the start, so such hits are dropped and
// the query carries on to what lies beyond. The cast is valid only for ray and sweep hits, which
// is why overlap queries with this filter run without ePOSTFILTER.
PxQueryHitType::Enum QueryFilter::postFilter(const PxFilterData&, const PxQueryHit& hit)
{
    return static_cast<const PxLocationHit&>(hit).distance > 0.0f ? m_HitType : PxQueryHitType::eNONE;
}

// Hands over each collider from inside the query and then rejects the hit, so nothing is stored,
// nothing blocks and the kit moves on to the next shape. As this runs within a kit callback, the
// visitor must not change the scene.
PxQueryHitType::Enum ColliderCallbackFilter::postFilter(const PxFilterData&, const PxQueryHit& hit)
{
    if (Collider* collider = ColliderOf(hit))
        m_Visitor.VisitCollider(*collider);
    return PxQueryHitType::eNONE;
}

// Turns a capsule given by the centres of its two end spheres into the kit's form: a half height
// along the local x axis plus a pose. Points (0, 0, 0) and (0, 2, 0) give half height 1, centre
// (0, 1, 0) and the rotation (0, 0, 0.7071, 0.7071), a quarter turn about z that takes +x to +y.
void MakeQueryCapsule(const Vector3f& point1, const Vector3f& point2, float radius, PxCapsuleGeometry& geometry, PxTransform& pose)
{
    const Vector3f d(point2.x - point1.x, point2.y - point1.y, point2.z - point1.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    geometry = PxCapsuleGeometry(radius, 0.5f * length);
    pose.p = PxVec3(0.5f * (point1.x + point2.x), 0.5f * (point1.y + point2.y), 0.5f * (point1.z + point2.z));
    // The shortest arc from +x onto d; along -x (or no d) the half turn about z.
    const float w = length + d.x;
    // Near -x the terms of the general formula all approach zero and could not be normalized.
    // Written as a negated comparison, the test also catches NaN. The bound is absolute, so very
    // short segments land here too; their direction hardly matters, as the capsule is then nearly
    // a sphere.
    if (!(w >= 0.0001f))
    {
        pose.q = PxQuat(0.0f, 0.0f, 1.0f, 0.0f);
        return;
    }
    // Together with w this is the unnormalized quaternion of the arc: the cross product of +x with
    // d is (0, -d.z, d.y), and w is the length plus the dot product of the two.
    const float y = -d.z, z = d.y;
    const float n = std::sqrt(y * y + z * z + w * w);
    pose.q = PxQuat(0.0f, y / n, z / n, w / n);
}

// The limit is about 9.2e18, half the square root of the largest float, so even the square of the
// diameter stays finite. Infinity is brought down to the limit; negative values and NaN pass
// through unchanged.
float ClampQuerySphereRadius(float radius)
{
    const float limit = std::sqrt(kLargestFloat) * 0.5f;
    return radius > limit ? limit : radius;
}

PhysicsQuery::PhysicsQuery(const bool& queriesHitTriggers, const bool& queriesHitBackfaces)
    : m_QueriesHitTriggers(queriesHitTriggers), m_QueriesHitBackfaces(queriesHitBackfaces), m_Colliders(kMemPhysics),
      m_Hits(kMemPhysics)
{
    // Reserves room for one full touch buffer up front, so results of ordinary size need not grow
    // the lists.
    m_Colliders.reserve(kTouchBufferSize);
    m_Hits.reserve(kTouchBufferSize);
}

// Only the two explicit values override the general setting; any other number falls back to it.
bool PhysicsQuery::HitTriggers(int32_t triggerInteraction) const
{
    if (triggerInteraction == kTriggerInteractionIgnore)
        return false;
    if (triggerInteraction == kTriggerInteractionCollide)
        return true;
    return m_QueriesHitTriggers;
}

// With eMESH_BOTH_SIDES the kit also reports triangles hit from behind.
PxHitFlags PhysicsQuery::HitFlags() const
{
    return m_QueriesHitBackfaces ? static_cast<PxHitFlags>(kHitFlags | PxHitFlag::eMESH_BOTH_SIDES) : kHitFlags;
}

// ---- Rays

bool PhysicsQuery::Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit& out, uint32_t layerMask,
                           int32_t triggerInteraction)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    // As every accepted shape blocks, the kit narrows the query down to the nearest hit. The kit
    // expects `direction` to have unit length, here and in the sweeps.
    StackQueryFilter filter(PxQueryHitType::eBLOCK, nullptr, layerMask, HitTriggers(triggerInteraction));
    PxRaycastBuffer result;
    scene->raycast(ToKit(origin), ToKit(direction), KitQueryDistance(maxDistance), result, HitFlags(),
                   PxQueryFilterData(PxFilterData(), kFilteredFlags), &filter);
    // The conversion needs a shape to work on. On a miss `out` is left untouched, so callers must
    // go by the return value.
    if (!result.hasBlock || result.block.shape == nullptr)
        return false;
    ConvertKitRaycastHit(result.block, out);
    return true;
}

// Answers whether anything is hit, not what. The kit may stop at the first accepted shape, which
// need not be the nearest, and no hit details are requested or converted.
bool PhysicsQuery::RaycastTest(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                               int32_t triggerInteraction)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    StackQueryFilter filter(PxQueryHitType::eBLOCK, nullptr, layerMask, HitTriggers(triggerInteraction));
    PxRaycastBuffer result;
    scene->raycast(ToKit(origin), ToKit(direction), KitQueryDistance(maxDistance), result, 0,
                   PxQueryFilterData(PxFilterData(), kFilteredFlags | PxQueryFlag::eANY_HIT), &filter);
    return result.hasBlock;
}

// Every accepted shape is a touch, so none hides another. The hits come in the order the kit finds
// them, not sorted by distance, and the returned reference is valid until the next query that
// refills `m_Hits`.
const dynamic_array<RaycastHit>& PhysicsQuery::RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                                          uint32_t layerMask, int32_t triggerInteraction)
{
    // Cleared before the scene is checked, so a missing scene gives an empty list and not the
    // previous answer.
    m_Hits.clear();
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return m_Hits;
    StackQueryFilter filter(PxQueryHitType::eTOUCH, nullptr, layerMask, HitTriggers(triggerInteraction));
    RaycastHitListCollector collector(m_RayTouches, m_Hits);
    scene->raycast(ToKit(origin), ToKit(direction), KitQueryDistance(maxDistance), collector, HitFlags(),
                   PxQueryFilterData(PxFilterData(), kFilteredFlags), &filter);
    return m_Hits;
}

// Fills the caller's array from the start and returns the number written. When more shapes are hit
// than fit, the ones kept are those the kit found first, not necessarily the nearest.
int32_t PhysicsQuery::RaycastNonAlloc(const Vector3f& origin, const Vector3f& direction, RaycastHit* out, int32_t capacity,
                                      float maxDistance, uint32_t layerMask, int32_t triggerInteraction)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr || out == nullptr || capacity <= 0)
        return 0;
    StackQueryFilter filter(PxQueryHitType::eTOUCH, nullptr, layerMask, HitTriggers(triggerInteraction));
    RaycastHitArrayCollector collector(m_RayTouches, out, capacity);
    scene->raycast(ToKit(origin), ToKit(direction), KitQueryDistance(maxDistance), collector, HitFlags(),
                   PxQueryFilterData(PxFilterData(), kFilteredFlags), &filter);
    return collector.m_Count;
}

// ---- Casts

bool PhysicsQuery::SweepSingle(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance,
                               RaycastHit& out, uint32_t layerMask, int32_t triggerInteraction)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    // Shared by the capsule and box casts. Together with kFilteredFlags, a shape already
    // overlapping the start position is skipped and does not block the sweep, so the result is the
    // nearest shape actually reached by moving.
    StackQueryFilter filter(PxQueryHitType::eBLOCK, nullptr, layerMask, HitTriggers(triggerInteraction));
    PxSweepBuffer result;
    scene->sweep(geometry, pose, ToKit(direction), maxDistance, result, HitFlags(), PxQueryFilterData(PxFilterData(), kFilteredFlags),
                 &filter, nullptr, 0.0f);
    if (!result.hasBlock)
        return false;
    ConvertKitSweepHit(result.block, out);
    return true;
}

// Runs with kOverlapFlags, so there is no post filter: unlike in the single sweep, shapes that
// overlap the start position stay in the list, at distance 0. The list is shared with RaycastAll
// and SweepTestAll.
const dynamic_array<RaycastHit>& PhysicsQuery::SweepAll(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction,
                                                        float maxDistance, uint32_t layerMask, int32_t triggerInteraction)
{
    m_Hits.clear();
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return m_Hits;
    StackQueryFilter filter(PxQueryHitType::eTOUCH, nullptr, layerMask, HitTriggers(triggerInteraction));
    SweepHitListCollector collector(m_SweepTouches, m_Hits);
    scene->sweep(geometry, pose, ToKit(direction), maxDistance, collector, HitFlags(), PxQueryFilterData(PxFilterData(), kOverlapFlags),
                 &filter, nullptr, 0.0f);
    return m_Hits;
}

// Keeps overlaps at the start position just as SweepAll does, and they take up room in the
// caller's array.
int32_t PhysicsQuery::SweepNonAlloc(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, RaycastHit* out,
                                    int32_t capacity, float maxDistance, uint32_t layerMask, int32_t triggerInteraction)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr || out == nullptr || capacity <= 0)
        return 0;
    StackQueryFilter filter(PxQueryHitType::eTOUCH, nullptr, layerMask, HitTriggers(triggerInteraction));
    SweepHitArrayCollector collector(m_SweepTouches, out, capacity);
    scene->sweep(geometry, pose, ToKit(direction), maxDistance, collector, HitFlags(), PxQueryFilterData(PxFilterData(), kOverlapFlags),
                 &filter, nullptr, 0.0f);
    return collector.m_Count;
}

// Only the shape is prepared here. The points are the centres of the end spheres, so the capsule
// reaches `radius` beyond each of them.
bool PhysicsQuery::CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
                               float maxDistance, RaycastHit& out, uint32_t layerMask, int32_t triggerInteraction)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    MakeQueryCapsule(point1, point2, radius, capsule, pose);
    return SweepSingle(capsule, pose, direction, maxDistance, out, layerMask, triggerInteraction);
}

// Returns the list of SweepAll, so the same lifetime applies to the reference.
const dynamic_array<RaycastHit>& PhysicsQuery::CapsuleCastAll(const Vector3f& point1, const Vector3f& point2, float radius,
                                                              const Vector3f& direction, float maxDistance, uint32_t layerMask,
                                                              int32_t triggerInteraction)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    MakeQueryCapsule(point1, point2, radius, capsule, pose);
    return SweepAll(capsule, pose, direction, maxDistance, layerMask, triggerInteraction);
}

int32_t PhysicsQuery::CapsuleCastNonAlloc(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
                                          RaycastHit* out, int32_t capacity, float maxDistance, uint32_t layerMask,
                                          int32_t triggerInteraction)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    MakeQueryCapsule(point1, point2, radius, capsule, pose);
    return SweepNonAlloc(capsule, pose, direction, out, capacity, maxDistance, layerMask, triggerInteraction);
}

// Takes half extents, as the kit does: a cube with sides of 1 is (0.5, 0.5, 0.5). `orientation`
// turns the box but not the sweep direction, which stays in world space.
bool PhysicsQuery::BoxCast(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction, const Quaternionf& orientation,
                           float maxDistance, RaycastHit& out, uint32_t layerMask, int32_t triggerInteraction)
{
    return SweepSingle(PxBoxGeometry(ToKit(halfExtents)), KitPose(centre, orientation), direction, maxDistance, out, layerMask,
                       triggerInteraction);
}

const dynamic_array<RaycastHit>& PhysicsQuery::BoxCastAll(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction,
                                                          const Quaternionf& orientation, float maxDistance, uint32_t layerMask,
                                                          int32_t triggerInteraction)
{
    return SweepAll(PxBoxGeometry(ToKit(halfExtents)), KitPose(centre, orientation), direction, maxDistance, layerMask, triggerInteraction);
}

// The sweep decides about null and capacity; this only builds the box and its pose.
int32_t PhysicsQuery::BoxCastNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction, RaycastHit* out,
                                      int32_t capacity, const Quaternionf& orientation, float maxDistance, uint32_t layerMask,
                                      int32_t triggerInteraction)
{
    return SweepNonAlloc(PxBoxGeometry(ToKit(halfExtents)), KitPose(centre, orientation), direction, out, capacity, maxDistance,
                         layerMask, triggerInteraction);
}

// Moves the body's own shapes from where the body stands now, instead of a shape given by the
// caller.
bool PhysicsQuery::SweepTest(PxRigidBody* actor, const Vector3f& direction, float maxDistance, RaycastHit& out, uint32_t layerMask,
                             int32_t triggerInteraction)
{
    PxScene* scene = GetPhysicsScene();
    if (actor == nullptr || scene == nullptr)
        return false;
    // The actor is passed as the one to ignore. Its shapes lie at the start of the sweep, and
    // preFilter takes them out.
    StackQueryFilter filter(PxQueryHitType::eBLOCK, actor, layerMask, HitTriggers(triggerInteraction));
    PxSweepHit hit;
    // The kit helper requires this output and writes into it which of the body's shapes made the
    // hit; the result does not carry it on.
    PxU32 shapeIndex = 0;
    if (!PxRigidBodyExt::linearSweepSingle(*actor, *scene, ToKit(direction), KitQueryDistance(maxDistance), HitFlags(), hit, shapeIndex,
                                           PxQueryFilterData(PxFilterData(), kFilteredFlags), &filter, nullptr, 0.0f))
        return false;
    ConvertKitSweepHit(hit, out);
    return true;
}

// The kit helper fills fixed arrays here instead of calling a collector, so at most
// kTouchBufferSize hits are returned. The hits pass through `m_SweepTouches`, which the other
// multi-hit sweeps use as well.
const dynamic_array<RaycastHit>& PhysicsQuery::SweepTestAll(PxRigidBody* actor, const Vector3f& direction, float maxDistance,
                                                            uint32_t layerMask, int32_t triggerInteraction)
{
    m_Hits.clear();
    PxScene* scene = GetPhysicsScene();
    if (actor == nullptr || scene == nullptr)
        return m_Hits;
    StackQueryFilter filter(PxQueryHitType::eTOUCH, actor, layerMask, HitTriggers(triggerInteraction));
    PxU32 shapeIndices[kTouchBufferSize];
    // The filter answers only touch or none, so no blocking hit is expected here; the helper still
    // requires these outputs.
    PxSweepHit block;
    int32_t blockIndex = -1;
    bool overflow = false;
    const PxU32 count = PxRigidBodyExt::linearSweepMultiple(*actor, *scene, ToKit(direction), KitQueryDistance(maxDistance), HitFlags(),
                                                            m_SweepTouches, shapeIndices, kTouchBufferSize, block, blockIndex, overflow,
                                                            PxQueryFilterData(PxFilterData(), kFilteredFlags), &filter, nullptr, 0.0f);
    // The new elements hold no valid values until the loop has written each of them, so nothing
    // may read the list or return between the two.
    m_Hits.resize_uninitialized(count);
    for (PxU32 i = 0; i < count; ++i)
        ConvertKitSweepHit(m_SweepTouches[i], m_Hits[i]);
    return m_Hits;
}

// ---- Overlaps

const dynamic_array<Collider*>& PhysicsQuery::OverlapAll(const PxGeometry& geometry, const PxTransform& pose, uint32_t layerMask,
                                                         int32_t triggerInteraction)
{
    // Emptied first for the same reason as the hit list. The sphere, box and capsule versions all
    // return this one list, so callers that need two results at once must copy the first.
    m_Colliders.clear();
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return m_Colliders;
    StackQueryFilter filter(PxQueryHitType::eTOUCH, nullptr, layerMask, HitTriggers(triggerInteraction));
    ColliderListCollector collector(m_OverlapTouches, m_Colliders);
    scene->overlap(geometry, pose, collector, PxQueryFilterData(PxFilterData(), kOverlapFlags), &filter);
    return m_Colliders;
}

int32_t PhysicsQuery::OverlapNonAlloc(const PxGeometry& geometry, const PxTransform& pose, Collider** out, int32_t capacity,
                                      uint32_t layerMask, int32_t triggerInteraction)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return 0;
    // Capacity 0 still asks the kit and stops at the first touch.
    StackQueryFilter filter(PxQueryHitType::eTOUCH, nullptr, layerMask, HitTriggers(triggerInteraction));
    // A null array or a negative capacity becomes capacity 0, so -4 is treated like 0 and the
    // collector never writes through `out`.
    ColliderArrayCollector collector(m_OverlapTouches, out, out != nullptr ? std::max(capacity, 0) : 0);
    scene->overlap(geometry, pose, collector, PxQueryFilterData(PxFilterData(), kOverlapFlags), &filter);
    return collector.m_Count;
}

// Stops at the first shape that passes the filter. With eANY_HIT the kit returns that shape in the
// block field, so hasBlock is the whole answer and no touch buffer is needed.
bool PhysicsQuery::OverlapTest(const PxGeometry& geometry, const PxTransform& pose, uint32_t layerMask, int32_t triggerInteraction)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    StackQueryFilter filter(PxQueryHitType::eBLOCK, nullptr, layerMask, HitTriggers(triggerInteraction));
    PxOverlapBuffer result;
    scene->overlap(geometry, pose, result,
                   PxQueryFilterData(PxFilterData(), kOverlapFlags | PxQueryFlag::eANY_HIT | PxQueryFlag::eNO_BLOCK), &filter);
    return result.hasBlock;
}

// A sphere looks the same from every side, so the identity rotation will do. The radius is clamped
// first to keep its square finite inside the kit.
const dynamic_array<Collider*>& PhysicsQuery::OverlapSphere(const Vector3f& centre, float radius, uint32_t layerMask,
                                                            int32_t triggerInteraction)
{
    return OverlapAll(PxSphereGeometry(ClampQuerySphereRadius(radius)), KitPose(centre, Quaternionf(0, 0, 0, 1)), layerMask,
                      triggerInteraction);
}

int32_t PhysicsQuery::OverlapSphereNonAlloc(const Vector3f& centre, float radius, Collider** out, int32_t capacity, uint32_t layerMask,
                                            int32_t triggerInteraction)
{
    return OverlapNonAlloc(PxSphereGeometry(ClampQuerySphereRadius(radius)), KitPose(centre, Quaternionf(0, 0, 0, 1)), out, capacity,
                           layerMask, triggerInteraction);
}

// The box is centred on `centre`, so it extends by `halfExtents` to both sides along its rotated
// axes.
const dynamic_array<Collider*>& PhysicsQuery::OverlapBox(const Vector3f& centre, const Vector3f& halfExtents,
                                                         const Quaternionf& orientation, uint32_t layerMask, int32_t triggerInteraction)
{
    return OverlapAll(PxBoxGeometry(ToKit(halfExtents)), KitPose(centre, orientation), layerMask, triggerInteraction);
}

int32_t PhysicsQuery::OverlapBoxNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation,
                                         Collider** out, int32_t capacity, uint32_t layerMask, int32_t triggerInteraction)
{
    return OverlapNonAlloc(PxBoxGeometry(ToKit(halfExtents)), KitPose(centre, orientation), out, capacity, layerMask, triggerInteraction);
}

// Equal points are allowed: the capsule then has half height 0 and covers the same space as a
// sphere.
const dynamic_array<Collider*>& PhysicsQuery::OverlapCapsule(const Vector3f& point1, const Vector3f& point2, float radius,
                                                             uint32_t layerMask, int32_t triggerInteraction)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    MakeQueryCapsule(point1, point2, radius, capsule, pose);
    return OverlapAll(capsule, pose, layerMask, triggerInteraction);
}

// The result is the number of entries written, never more than `capacity`.
int32_t PhysicsQuery::OverlapCapsuleNonAlloc(const Vector3f& point1, const Vector3f& point2, float radius, Collider** out,
                                             int32_t capacity, uint32_t layerMask, int32_t triggerInteraction)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    MakeQueryCapsule(point1, point2, radius, capsule, pose);
    return OverlapNonAlloc(capsule, pose, out, capacity, layerMask, triggerInteraction);
}

// Uses the same clamped sphere as OverlapSphere, so both agree on which space is covered.
bool PhysicsQuery::CheckSphere(const Vector3f& centre, float radius, uint32_t layerMask, int32_t triggerInteraction)
{
    return OverlapTest(PxSphereGeometry(ClampQuerySphereRadius(radius)), KitPose(centre, Quaternionf(0, 0, 0, 1)), layerMask,
                       triggerInteraction);
}

bool PhysicsQuery::CheckBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask,
                            int32_t triggerInteraction)
{
    return OverlapTest(PxBoxGeometry(ToKit(halfExtents)), KitPose(centre, orientation), layerMask, triggerInteraction);
}

bool PhysicsQuery::CheckCapsule(const Vector3f& point1, const Vector3f& point2, float radius, uint32_t layerMask,
                                int32_t triggerInteraction)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    MakeQueryCapsule(point1, point2, radius, capsule, pose);
    return OverlapTest(capsule, pose, layerMask, triggerInteraction);
}

// Passes each collider to the visitor without building a list, so neither `m_Colliders` nor the
// shared touch buffer is disturbed. The visitor is called before this returns and is not needed
// afterwards.
bool PhysicsQuery::ForEachColliderInBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation,
                                        uint32_t layerMask, int32_t triggerInteraction, PhysicsColliderVisitor& visitor)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    // This filter replaces postFilter with the call to the visitor, which is why an overlap query
    // runs with kFilteredFlags here.
    ColliderCallbackFilter filter(layerMask, HitTriggers(triggerInteraction), visitor);
    PxOverlapHit touch;
    // One entry is enough, since the post filter accepts no hit that would have to be stored.
    PxOverlapBuffer result(&touch, 1);
    return scene->overlap(PxBoxGeometry(ToKit(halfExtents)), KitPose(centre, orientation), result,
                          PxQueryFilterData(PxFilterData(), kFilteredFlags), &filter);
}

// Finds the texture coordinate at a hit point: from the position for terrain, from the triangle's
// corners for a mesh. Every other case gives (0, 0), which a caller can't tell apart from a real
// coordinate of that value.
Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& uv, const Vector3f& point, int32_t face, int32_t set)
{
    const Vector2f none(0.0f, 0.0f);
    if (collider != nullptr && collider->IsDerivedFrom(*TypeOf<TerrainCollider>()))
    {
        // The terrain's own (x, z) over its size, from its corner at the transform's position.
        const GameObject* owner = collider->GetGameObjectPtr();
        const Transform* transform = owner != nullptr ? static_cast<const Transform*>(owner->FindTransform()) : nullptr;
        const Vector3f corner = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f& inverse = static_cast<const TerrainCollider*>(collider)->GetInverseTerrainSize();
        // With the corner at (10, 0, 20) and a terrain of 100 by 200, the inverse size is 0.01 and
        // 0.005. A hit at x = 60, z = 120 then gives (50 * 0.01, 100 * 0.005) = (0.5, 0.5).
        // Rotation and scale of the transform play no part.
        return Vector2f((point.x - corner.x) * inverse.x, (point.z - corner.z) * inverse.z);
    }
    if (collider == nullptr || !collider->IsDerivedFrom(*TypeOf<MeshCollider>()))
        return none;
    const Mesh* mesh = static_cast<const MeshCollider*>(collider)->GetMesh();
    uint32_t corners[3];
    // The sign is tested before the cast, as -1 would turn into a huge unsigned index. GetTriangle
    // answers false when it can't supply the corners, and they must not be used then.
    if (mesh == nullptr || face < 0 || !mesh->GetTriangle(static_cast<uint32_t>(face), corners))
        return none;
    int channel;
    // The second set is used only when it is asked for and the mesh has it. Otherwise the first
    // set serves, also for any other value of `set`.
    if (set == 1 && mesh->HasChannel(kShaderChannelTexCoord1))
        channel = 1;
    else if (mesh->HasChannel(kShaderChannelTexCoord0))
        channel = 0;
    else
        return none;
    const Mesh::Cursor coordinates = mesh->GetUVStream(channel);
    const uint32_t vertexCount = mesh->GetVertexCount();
    // Corner indices come from the mesh's index data, so they are checked against the vertex count
    // before they become offsets into the vertex stream.
    if (coordinates.pointer == nullptr || corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount)
        return none;
    // Vertices lie `stride` bytes apart, with other data possibly in between. Copying the two
    // floats avoids relying on their alignment.
    const auto at = [&](uint32_t vertex) {
        float xy[2];
        std::memcpy(xy, coordinates.pointer + size_t(vertex) * coordinates.stride, sizeof(xy));
        return Vector2f(xy[0], xy[1]);
    };
    // `uv` holds the weights of the second and third corner, and the first takes what is left to
    // 1. With uv = (0.25, 0.5) the first weight is 0.25, and corners at (0, 0), (1, 0) and (0, 1)
    // give (0.25, 0.5).
    const float w0 = 1.0f - uv.x - uv.y;
    const Vector2f t0 = at(corners[0]), t1 = at(corners[1]), t2 = at(corners[2]);
    return Vector2f(t0.x * w0 + t1.x * uv.x + t2.x * uv.y, t0.y * w0 + t1.y * uv.x + t2.y * uv.y);
}
