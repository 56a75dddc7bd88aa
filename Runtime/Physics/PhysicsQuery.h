#pragma once
// The engine's hit record, its conversion from kit hits, and the scene queries every caller
// reaches through the physics manager: rays, box and capsule casts, overlaps and the box
// enumeration of the module interface.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Physics/Kit/PxKit.h"

#include <cstdint>
#include <limits>

class Collider;
class PhysicsColliderVisitor;

// Point, normal, distance and face copied (a hit off any triangle has face -1); the collider is
// the hit shape's user data.
inline void ConvertKitHit(const PxLocationHit& hit, RaycastHit& out)
{
    out.point = Vector3f(hit.position.x, hit.position.y, hit.position.z);
    out.normal = Vector3f(hit.normal.x, hit.normal.y, hit.normal.z);
    out.distance = hit.distance;
    out.faceID = hit.faceIndex == 0xffffffffu ? -1 : static_cast<int32_t>(hit.faceIndex & 0x7fffffffu);
    out.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
}

// The reach a ray cast or a body sweep hands the kit: +infinity becomes the largest finite float,
// the kit's "no limit"; every other value goes unchanged (the kit refuses NaN and negatives).
inline float KitQueryDistance(float maxDistance)
{
    return maxDistance == std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max()
                                                                 : maxDistance;
}

inline void ConvertKitRaycastHit(const PxRaycastHit& hit, RaycastHit& out)
{
    ConvertKitHit(hit, out);
    out.uv = Vector2f(hit.u, hit.v);
}

// A sweep hit has no uv; one that overlapped at the start has no point either.
inline void ConvertKitSweepHit(const PxSweepHit& hit, RaycastHit& out)
{
    ConvertKitHit(hit, out);
    out.uv = Vector2f(0.0f, 0.0f);
    if (!(hit.distance > 0.0f))
        out.point = Vector3f(0.0f, 0.0f, 0.0f);
}

// Whether a query counts trigger colliders: the manager's setting, or never, or always. Values
// outside the three count as the manager's setting.
enum TriggerInteraction : int32_t
{
    kTriggerInteractionUseGlobal = 0,
    kTriggerInteractionIgnore = 1,
    kTriggerInteractionCollide = 2
};

// Which shapes a query counts (layer, trigger, detect-collisions, ignored actor) and, with the
// post-filter, drops hits at distance 0: a query never reports what it starts inside.
class QueryFilter : public PxQueryFilterCallback
{
public:
    QueryFilter(PxQueryHitType::Enum hitType, const PxRigidActor* ignoredActor, uint32_t layerMask, bool hitTriggers)
        : m_HitType(hitType), m_IgnoredActor(ignoredActor), m_LayerMask(layerMask), m_HitTriggers(hitTriggers)
    {
    }
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                   PxHitFlags& queryFlags) override;
    PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) override;

protected:
    ~QueryFilter() = default;
    PxQueryHitType::Enum m_HitType;
    const PxRigidActor* m_IgnoredActor;
    uint32_t m_LayerMask;
    bool m_HitTriggers;
};

// Hands every collider that passes the pre-filter to the visitor from its post-filter and
// answers none, so the kit reports nothing and each collider comes once.
class ColliderCallbackFilter final : public QueryFilter
{
public:
    ColliderCallbackFilter(uint32_t layerMask, bool hitTriggers, PhysicsColliderVisitor& visitor)
        : QueryFilter(PxQueryHitType::eTOUCH, nullptr, layerMask, hitTriggers), m_Visitor(visitor)
    {
    }
    PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) override;

private:
    PhysicsColliderVisitor& m_Visitor;
};

// One per physics manager. Main thread only: the touch buffers and both result lists are shared
// by every query, so queries are not re-entrant, and none may run while the scene simulates. A
// list returned by reference holds until the next query that fills the same list. Directions are
// unit vectors (callers normalise them).
class PhysicsQuery
{
public:
    static constexpr uint32_t kTouchBufferSize = 128;

    // The manager's trigger and back-face settings, read at each query.
    PhysicsQuery(const bool& queriesHitTriggers, const bool& queriesHitBackfaces);
    PhysicsQuery(const PhysicsQuery&) = delete;
    PhysicsQuery& operator=(const PhysicsQuery&) = delete;

    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit& out, uint32_t layerMask,
                 int32_t triggerInteraction);
    bool RaycastTest(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                     int32_t triggerInteraction);
    const dynamic_array<RaycastHit>& RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                                uint32_t layerMask, int32_t triggerInteraction);
    int32_t RaycastNonAlloc(const Vector3f& origin, const Vector3f& direction, RaycastHit* out, int32_t capacity, float maxDistance,
                            uint32_t layerMask, int32_t triggerInteraction);

    bool CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction, float maxDistance,
                     RaycastHit& out, uint32_t layerMask, int32_t triggerInteraction);
    const dynamic_array<RaycastHit>& CapsuleCastAll(const Vector3f& point1, const Vector3f& point2, float radius,
                                                    const Vector3f& direction, float maxDistance, uint32_t layerMask,
                                                    int32_t triggerInteraction);
    int32_t CapsuleCastNonAlloc(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
                                RaycastHit* out, int32_t capacity, float maxDistance, uint32_t layerMask, int32_t triggerInteraction);
    bool BoxCast(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction, const Quaternionf& orientation,
                 float maxDistance, RaycastHit& out, uint32_t layerMask, int32_t triggerInteraction);
    const dynamic_array<RaycastHit>& BoxCastAll(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction,
                                                const Quaternionf& orientation, float maxDistance, uint32_t layerMask,
                                                int32_t triggerInteraction);
    int32_t BoxCastNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction, RaycastHit* out,
                            int32_t capacity, const Quaternionf& orientation, float maxDistance, uint32_t layerMask,
                            int32_t triggerInteraction);

    // The body's own shapes swept together along the direction (the body never hits itself):
    // the closest hit, or every hit up to the touch buffer's 128 (more are lost). Without an
    // actor: false, or the emptied list, without asking the kit.
    bool SweepTest(PxRigidBody* actor, const Vector3f& direction, float maxDistance, RaycastHit& out, uint32_t layerMask,
                   int32_t triggerInteraction);
    const dynamic_array<RaycastHit>& SweepTestAll(PxRigidBody* actor, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                                                  int32_t triggerInteraction);

    const dynamic_array<Collider*>& OverlapSphere(const Vector3f& centre, float radius, uint32_t layerMask, int32_t triggerInteraction);
    int32_t OverlapSphereNonAlloc(const Vector3f& centre, float radius, Collider** out, int32_t capacity, uint32_t layerMask,
                                  int32_t triggerInteraction);
    const dynamic_array<Collider*>& OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation,
                                               uint32_t layerMask, int32_t triggerInteraction);
    int32_t OverlapBoxNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, Collider** out,
                               int32_t capacity, uint32_t layerMask, int32_t triggerInteraction);
    const dynamic_array<Collider*>& OverlapCapsule(const Vector3f& point1, const Vector3f& point2, float radius, uint32_t layerMask,
                                                   int32_t triggerInteraction);
    int32_t OverlapCapsuleNonAlloc(const Vector3f& point1, const Vector3f& point2, float radius, Collider** out, int32_t capacity,
                                   uint32_t layerMask, int32_t triggerInteraction);
    bool CheckSphere(const Vector3f& centre, float radius, uint32_t layerMask, int32_t triggerInteraction);
    bool CheckBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask,
                  int32_t triggerInteraction);
    bool CheckCapsule(const Vector3f& point1, const Vector3f& point2, float radius, uint32_t layerMask, int32_t triggerInteraction);

    bool ForEachColliderInBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask,
                              int32_t triggerInteraction, PhysicsColliderVisitor& visitor);

    // Whether the trigger interaction lets the query count triggers.
    bool HitTriggers(int32_t triggerInteraction) const;

private:
    bool SweepSingle(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance,
                     RaycastHit& out, uint32_t layerMask, int32_t triggerInteraction);
    const dynamic_array<RaycastHit>& SweepAll(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction,
                                              float maxDistance, uint32_t layerMask, int32_t triggerInteraction);
    int32_t SweepNonAlloc(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, RaycastHit* out,
                          int32_t capacity, float maxDistance, uint32_t layerMask, int32_t triggerInteraction);
    const dynamic_array<Collider*>& OverlapAll(const PxGeometry& geometry, const PxTransform& pose, uint32_t layerMask,
                                               int32_t triggerInteraction);
    int32_t OverlapNonAlloc(const PxGeometry& geometry, const PxTransform& pose, Collider** out, int32_t capacity, uint32_t layerMask,
                            int32_t triggerInteraction);
    bool OverlapTest(const PxGeometry& geometry, const PxTransform& pose, uint32_t layerMask, int32_t triggerInteraction);
    PxHitFlags HitFlags() const;

    const bool& m_QueriesHitTriggers;
    const bool& m_QueriesHitBackfaces;
    PxSweepHit m_SweepTouches[kTouchBufferSize];
    PxRaycastHit m_RayTouches[kTouchBufferSize];
    PxOverlapHit m_OverlapTouches[kTouchBufferSize];
    dynamic_array<Collider*> m_Colliders;
    dynamic_array<RaycastHit> m_Hits;
};

// The capsule of two end-sphere centres as the kit's capsule (along its local x axis) and pose.
void MakeQueryCapsule(const Vector3f& point1, const Vector3f& point2, float radius, PxCapsuleGeometry& geometry, PxTransform& pose);
// The sphere radius a query hands the kit: at most sqrt(3.4028235e38) / 2.
float ClampQuerySphereRadius(float radius);

// The texture coordinate under a hit, from the hit collider (may be null), the hit's barycentric
// (u, v), its point, face and texture coordinate set (1: the second set when the mesh has one,
// else the first). A mesh collider interpolates the set over its shared mesh's triangle at the
// face; a mesh without that triangle or without readable 2-float coordinates, and every other
// collider, give (0, 0).
Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& uv, const Vector3f& point, int32_t face, int32_t set);
