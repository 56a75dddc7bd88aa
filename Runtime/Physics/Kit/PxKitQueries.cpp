// Scene queries over Bullet: the broadphase trees are walked with a stack of the call's own (so
// concurrent read-only queries share nothing), each passing shape goes through Bullet's single
// object ray test, convex sweep or GJK distance, and the hits are filtered and delivered as
// PxKitQueries.h describes.
#include "Runtime/Physics/Kit/PxKitInternal.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool FiniteVector(const PxVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool FinitePose(const PxTransform& t)
{
    return FiniteVector(t.p) && std::isfinite(t.q.x) && std::isfinite(t.q.y) && std::isfinite(t.q.z) &&
           std::isfinite(t.q.w);
}

// The query's own convex shape, on the caller's stack: only the kind the geometry names is made
// (a query makes one per call, often several per character move).
class QueryShape
{
public:
    QueryShape() = default;
    QueryShape(const QueryShape&) = delete;
    QueryShape& operator=(const QueryShape&) = delete;
    ~QueryShape() { Clear(); }

    bool Make(const PxGeometry& geometry)
    {
        Clear();
        switch (geometry.getType())
        {
        case PxGeometryType::eSPHERE:
        {
            const float r = static_cast<const PxSphereGeometry&>(geometry).radius;
            if (!std::isfinite(r) || r < 0.0f)
                return false;
            m_Sphere = ::new (m_Storage) btSphereShape(r);
            shape = m_Sphere;
            return true;
        }
        case PxGeometryType::eBOX:
        {
            const PxVec3 h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
            if (!FiniteVector(h) || h.x < 0.0f || h.y < 0.0f || h.z < 0.0f)
                return false;
            btBoxShape* box = ::new (m_Storage) btBoxShape(pxkit::ToBullet(h));
            // The margin is part of the box's extents: keep it inside the smallest half extent.
            const float smallest = std::min(h.x, std::min(h.y, h.z));
            box->setMargin(std::min(box->getMargin(), 0.5f * smallest));
            shape = box;
            return true;
        }
        case PxGeometryType::eCAPSULE:
        {
            const PxCapsuleGeometry& c = static_cast<const PxCapsuleGeometry&>(geometry);
            if (!std::isfinite(c.radius) || !std::isfinite(c.halfHeight) || c.radius < 0.0f || c.halfHeight < 0.0f)
                return false;
            shape = ::new (m_Storage) btCapsuleShapeX(c.radius, 2.0f * c.halfHeight);
            return true;
        }
        default:
            return false;
        }
    }
    // The sphere when the geometry was one, else null.
    const btSphereShape* Sphere() const { return m_Sphere; }

    btConvexShape* shape = nullptr;

private:
    void Clear()
    {
        if (shape != nullptr)
            shape->~btConvexShape();
        shape = nullptr;
        m_Sphere = nullptr;
    }

    static constexpr size_t kStorage = std::max({sizeof(btSphereShape), sizeof(btBoxShape), sizeof(btCapsuleShapeX)});
    alignas(16) unsigned char m_Storage[kStorage];
    btSphereShape* m_Sphere = nullptr;
};

// GJK distance between two convex shapes (margins included) when they touch or overlap: false
// for shapes apart, which GJK leaves as soon as it sees a gap wider than both margins (as Bullet's
// own pair algorithm does) rather than measuring it. The normal points from b towards a.
bool ConvexDistance(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb,
                    float& distance, btVector3& normalOnB, btVector3& pointOnB)
{
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(&a, &b, &simplex, &epa);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ta;
    input.m_transformB = tb;
    const float reach = a.getMargin() + b.getMargin() + 1e-4f;
    input.m_maximumDistanceSquared = reach * reach;
    btPointCollector out;
    gjk.getClosestPoints(input, out, nullptr);
    if (!out.m_hasResult)
        return false;
    distance = out.m_distance;
    normalOnB = out.m_normalOnBInWorld;
    pointOnB = out.m_pointInWorld;
    return true;
}

btTransform ShapeWorld(const PxKitShapeImpl& shape)
{
    // Times the identity the pose would come out the same (up to the sign of a zero).
    if (shape.localIdentity)
        return PxKitActorWorldTransform(*shape.actor->m_Impl);
    return PxKitActorWorldTransform(*shape.actor->m_Impl) * shape.localTransform;
}

// The kit shapes a collision object holds for queries.
template <typename Visit>
void ForEachQueryShape(const btCollisionObject& object, PxQueryFlags flags, Visit&& visit)
{
    const auto wanted = [flags](const PxKitActorImpl& actor) {
        return (flags & (actor.IsDynamic() ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC)) != 0;
    };
    if (object.getUserIndex() == kPxKitShapeObject)
    {
        PxKitShapeImpl& shape = *static_cast<PxKitShapeImpl*>(object.getUserPointer());
        if ((shape.flags & PxShapeFlag::eSCENE_QUERY_SHAPE) && wanted(*shape.actor->m_Impl))
            visit(shape);
        return;
    }
    PxKitActorImpl& actor = *static_cast<PxKitActorImpl*>(object.getUserPointer());
    if (!wanted(actor))
        return;
    for (PxShape* shape : actor.shapes)
    {
        PxKitShapeImpl& impl = *shape->m_Impl;
        if (impl.IsSimulation() && (impl.flags & PxShapeFlag::eSCENE_QUERY_SHAPE))
            if (!visit(impl))
                return;
    }
}

// Filtering and delivery shared by the three query kinds.
template <typename Hit>
class Delivery
{
public:
    Delivery(PxHitCallback<Hit>& callback, const PxQueryFilterData& data, PxQueryFilterCallback* filter)
        : m_Callback(callback), m_Data(data), m_Filter(filter)
    {
        m_Callback.hasBlock = false;
        m_Callback.nbTouches = 0;
    }

    bool Stopped() const { return m_Stopped; }
    float BlockDistance() const { return m_BlockDistance; }

    // The hit type of the shape before its narrow phase; none skips it.
    PxQueryHitType::Enum PreFilter(const PxKitShapeImpl& shape, PxHitFlags& hitFlags)
    {
        if (m_Filter == nullptr || (m_Data.flags & PxQueryFlag::ePREFILTER) == 0)
            return PxQueryHitType::eBLOCK;
        return m_Filter->preFilter(m_Data.data, shape.shape, shape.actor, hitFlags);
    }

    void Report(const Hit& hit, PxQueryHitType::Enum type)
    {
        if (m_Filter != nullptr && (m_Data.flags & PxQueryFlag::ePOSTFILTER) != 0)
            type = m_Filter->postFilter(m_Data.data, hit);
        if (type == PxQueryHitType::eNONE || m_Stopped)
            return;
        const bool anyHit = (m_Data.flags & PxQueryFlag::eANY_HIT) != 0;
        if ((m_Data.flags & PxQueryFlag::eNO_BLOCK) != 0 && !anyHit)
            type = PxQueryHitType::eTOUCH;
        if (type == PxQueryHitType::eBLOCK || anyHit)
        {
            if (anyHit)
            {
                m_Callback.block = hit;
                m_Callback.hasBlock = true;
                m_Stopped = true;
                return;
            }
            const float d = DistanceOf(hit);
            if (!m_Callback.hasBlock || d < m_BlockDistance)
            {
                m_Callback.block = hit;
                m_Callback.hasBlock = true;
                m_BlockDistance = d;
            }
            return;
        }
        if (m_Callback.maxNbTouches == 0 || m_Callback.touches == nullptr)
            return;
        m_Callback.touches[m_Callback.nbTouches++] = hit;
        if (m_Callback.nbTouches == m_Callback.maxNbTouches)
            Flush(false);
    }

    bool Finish()
    {
        if (m_Callback.nbTouches > 0 && !m_Stopped)
            Flush(true);
        else
            DropTouchesBeyondBlock();
        m_Callback.finalizeQuery();
        return m_Callback.hasAnyHits();
    }

private:
    static float DistanceOf(const Hit& hit)
    {
        if constexpr (std::is_base_of_v<PxLocationHit, Hit>)
            return hit.distance;
        else
            return 0.0f;
    }

    void DropTouchesBeyondBlock()
    {
        if (!m_Callback.hasBlock)
            return;
        PxU32 kept = 0;
        for (PxU32 i = 0; i < m_Callback.nbTouches; ++i)
            if (DistanceOf(m_Callback.touches[i]) <= m_BlockDistance)
                m_Callback.touches[kept++] = m_Callback.touches[i];
        m_Callback.nbTouches = kept;
    }

    void Flush(bool last)
    {
        DropTouchesBeyondBlock();
        if (m_Callback.nbTouches == 0)
            return;
        const bool goOn = m_Callback.processTouches(m_Callback.touches, m_Callback.nbTouches);
        if (!goOn)
        {
            m_Stopped = true;
            return;
        }
        if (!last)
            m_Callback.nbTouches = 0;
    }

    PxHitCallback<Hit>& m_Callback;
    const PxQueryFilterData& m_Data;
    PxQueryFilterCallback* m_Filter;
    float m_BlockDistance = kInfinity;
    bool m_Stopped = false;
};

// The ray's (or sweep's) reach: no farther than past every object of the world, so an infinite
// query never hands Bullet an overflowing end point.
float ClipToWorld(const btDbvtBroadphase& broadphase, const btVector3& origin, float distance)
{
    // Within a unit every reach keeps the distance.
    if (!(distance > 1.0f))
        return distance;
    float farthest2 = 0.0f;
    for (const btDbvt& set : broadphase.m_sets)
    {
        if (set.m_root == nullptr)
            continue;
        const btVector3 mins = set.m_root->volume.Mins(), maxs = set.m_root->volume.Maxs();
        const btVector3 far(std::max(std::fabs(mins.x() - origin.x()), std::fabs(maxs.x() - origin.x())),
                            std::max(std::fabs(mins.y() - origin.y()), std::fabs(maxs.y() - origin.y())),
                            std::max(std::fabs(mins.z() - origin.z()), std::fabs(maxs.z() - origin.z())));
        farthest2 = std::max(farthest2, far.length2());
    }
    // A world reaching past the distance keeps it (the unit added below outweighs any rounding
    // of the square at such sizes), without the square root.
    if (distance < 1e6f && farthest2 >= distance * distance)
        return distance;
    return std::min(distance, std::sqrt(farthest2) + 1.0f);
}

struct LeafVisitor : btDbvt::ICollide
{
    template <typename F>
    explicit LeafVisitor(F& f) : m_Context(&f), m_Call([](void* c, const btCollisionObject& o) { (*static_cast<F*>(c))(o); })
    {
    }
    void Process(const btDbvtNode* leaf) override
    {
        const btBroadphaseProxy* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
        m_Call(m_Context, *static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    void* m_Context;
    void (*m_Call)(void*, const btCollisionObject&);
};

// Walks both broadphase trees along the segment, every leaf box grown by the local box
// [aabbMin, aabbMax] of a swept shape (zero for rays); a zero-length segment visits the leaves
// overlapping the box at its start.
template <typename F>
void ForEachObjectAlong(const btDbvtBroadphase& broadphase, const btVector3& from, const btVector3& to,
                        const btVector3& aabbMin, const btVector3& aabbMax, F&& visit)
{
    LeafVisitor visitor(visit);
    const btVector3 delta = to - from;
    const float length = delta.length();
    if (!(length > 0.0f))
    {
        const btDbvtVolume volume = btDbvtVolume::FromMM(from + aabbMin, from + aabbMax);
        for (const btDbvt& set : broadphase.m_sets)
            if (set.m_root != nullptr)
                set.collideTV(set.m_root, volume, visitor);
        return;
    }
    const btVector3 dir = delta / length;
    btVector3 inverse;
    unsigned int signs[3];
    for (int i = 0; i < 3; ++i)
    {
        inverse[i] = dir[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / dir[i];
        signs[i] = inverse[i] < 0.0f;
    }
    // The call's own traversal stack (Bullet's broadphase ray test shares one), on this frame for
    // the depth Bullet starts with; only a deeper tree makes it allocate. Handed over at that
    // size, so the walk's first resize has nothing to fill (it writes each entry before reading
    // it).
    const btDbvtNode* frame[128];
    btAlignedObjectArray<const btDbvtNode*> stack;
    stack.initializeFromBuffer(frame, 128, 128);
    for (const btDbvt& set : broadphase.m_sets)
        if (set.m_root != nullptr)
            set.rayTestInternal(set.m_root, from, to, inverse, signs, length, aabbMin, aabbMax, stack, visitor);
}

// One shape's ray result from Bullet's single-object ray test.
struct SingleRayResult : btCollisionWorld::RayResultCallback
{
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        m_Normal = normalInWorldSpace ? result.m_hitNormalLocal : m_Basis * result.m_hitNormalLocal;
        m_Triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return result.m_hitFraction;
    }
    btMatrix3x3 m_Basis;
    btVector3 m_Normal{0, 0, 0};
    int m_Triangle = -1; // the cooked triangle a mesh shape was hit on
};

bool ContainsPoint(const PxKitShapeImpl& shape, const btTransform& world, const btVector3& point)
{
    if (shape.type != PxGeometryType::eBOX && shape.type != PxGeometryType::eSPHERE && shape.type != PxGeometryType::eCAPSULE)
        return false;
    const btVector3 p = world.invXform(point);
    switch (shape.type)
    {
    case PxGeometryType::eBOX:
    {
        const btVector3 h = static_cast<const btBoxShape*>(shape.collisionShape)->getHalfExtentsWithMargin();
        return std::fabs(p.x()) <= h.x() && std::fabs(p.y()) <= h.y() && std::fabs(p.z()) <= h.z();
    }
    case PxGeometryType::eSPHERE:
    {
        const float r = static_cast<const btSphereShape*>(shape.collisionShape)->getRadius();
        return p.length2() <= r * r;
    }
    case PxGeometryType::eCAPSULE:
    {
        const btCapsuleShapeX& capsule = *static_cast<const btCapsuleShapeX*>(shape.collisionShape);
        const float h = capsule.getHalfHeight(), r = capsule.getRadius();
        const btVector3 axis(std::max(-h, std::min(h, p.x())), 0, 0);
        return (p - axis).length2() <= r * r;
    }
    default:
        return false;
    }
}

template <typename Hit>
void FillShape(Hit& hit, const PxKitShapeImpl& shape)
{
    hit.actor = shape.actor;
    hit.shape = shape.shape;
    hit.faceIndex = 0xffffffffu;
}

// The swept convex against one Bullet convex shape: false without a hit. A start overlap gives
// distance 0 (or −depth with MTD) as the header says.
// Where the swept box of the cast meets the target's box along the direction: [enter, leave]
// within [0, length], false when it never does.
bool SweptBoxesMeet(const btConvexShape& cast, const btTransform& start, const btVector3& dir, float length,
                    const btConvexShape& target, const btTransform& targetWorld, float& enter, float& leave)
{
    btVector3 castMin, castMax, targetMin, targetMax;
    cast.getAabb(start, castMin, castMax);
    target.getAabb(targetWorld, targetMin, targetMax);
    const btVector3 origin = start.getOrigin();
    const btVector3 lo = targetMin - (castMax - origin), hi = targetMax - (castMin - origin);
    enter = 0.0f;
    leave = length;
    for (int i = 0; i < 3; ++i)
    {
        if (dir[i] == 0.0f)
        {
            if (origin[i] < lo[i] || origin[i] > hi[i])
                return false;
            continue;
        }
        float t0 = (lo[i] - origin[i]) / dir[i], t1 = (hi[i] - origin[i]) / dir[i];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}

// Bullet's own cast of the convex over [skipped, skipped + span] along dir.
bool BulletCast(const btConvexShape& cast, const btTransform& start, const btVector3& dir, float skipped, float span,
                const btConvexShape& target, const btTransform& targetWorld, PxHitFlags hitFlags, PxLocationHit& hit)
{
    btTransform from = start, end = start;
    from.setOrigin(start.getOrigin() + dir * skipped);
    end.setOrigin(start.getOrigin() + dir * (skipped + span));
    btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), end.getOrigin());
    btCollisionObject object;
    object.setCollisionShape(const_cast<btConvexShape*>(&target));
    object.setWorldTransform(targetWorld);
    btCollisionObjectWrapper wrapper(nullptr, &target, &object, targetWorld, -1, -1);
    btCollisionWorld::objectQuerySingleInternal(&cast, from, end, &wrapper, result, 0.0f);
    if (!result.hasHit())
        return false;
    btVector3 n = result.m_hitNormalWorld;
    if (n.fuzzyZero())
        n = -dir;
    n.normalize();
    if (n.dot(dir) > 0.0f)
        n = -n;
    hit.distance = skipped + result.m_closestHitFraction * span;
    hit.normal = pxkit::FromBullet(n);
    hit.position = pxkit::FromBullet(result.m_hitPointWorld);
    hit.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL);
    return true;
}

struct StartMemoKey
{
    pxkit::SweepStartMemo* memo;
    const void* target;
    float values[3 + 4 + 12 + 4];
};

// The start distance of a sweep, through the caller's memo when it has one (key: what the
// measure depends on, besides the shapes the key names).
bool StartDistance(const btConvexShape& cast, const btTransform& start, const btConvexShape& target, const btTransform& targetWorld,
                   const StartMemoKey* key, float& distance, btVector3& normal, btVector3& point)
{
    if (key == nullptr)
        return ConvexDistance(cast, start, target, targetWorld, distance, normal, point);
    pxkit::SweepStartMemo& memo = *key->memo;
    for (int i = 0; i < memo.count; ++i)
    {
        const pxkit::SweepStartMemo::Entry& entry = memo.entries[i];
        if (entry.target == key->target && std::memcmp(entry.key, key->values, sizeof(entry.key)) == 0)
        {
            distance = entry.distance;
            normal = entry.normal;
            point = entry.point;
            return entry.measured;
        }
    }
    pxkit::SweepStartMemo::Entry& entry = memo.entries[memo.next];
    memo.next = (memo.next + 1) % pxkit::SweepStartMemo::kEntries;
    memo.count = std::min(memo.count + 1, pxkit::SweepStartMemo::kEntries);
    entry.target = key->target;
    std::memcpy(entry.key, key->values, sizeof(entry.key));
    entry.measured = ConvexDistance(cast, start, target, targetWorld, distance, normal, point);
    entry.distance = distance;
    entry.normal = normal;
    entry.point = point;
    return entry.measured;
}

bool SweepConvex(const btConvexShape& cast, const btTransform& start, const btVector3& dir, float length,
                 const btConvexShape& target, const btTransform& targetWorld, PxHitFlags hitFlags, PxLocationHit& hit,
                 const StartMemoKey* memo = nullptr, float beyond = kInfinity)
{
    float enter = 0.0f, leave = 0.0f;
    if (!SweptBoxesMeet(cast, start, dir, length, target, targetWorld, enter, leave))
        return false;
    float distance = 0.0f;
    btVector3 normal, point;
    const bool measured = enter <= 0.0f && StartDistance(cast, start, target, targetWorld, memo, distance, normal, point);
    // Apart, the plane through the closest points keeps the two convex shapes apart unless the
    // sweep closes the gap along its normal: sliding along a floor or wall, or moving off it, needs
    // no cast (the millimetre is more than the cast's own tolerance).
    if (measured && distance > 0.0f && !normal.fuzzyZero() && distance > std::max(0.0f, -dir.dot(normal.normalized())) * length + 1e-3f)
        return false;
    if (measured && distance <= 0.0f)
    {
        if (hitFlags & PxHitFlag::eMTD)
        {
            hit.distance = distance;
            hit.normal = pxkit::FromBullet(normal.fuzzyZero() ? -dir : normal.normalized());
            hit.position = pxkit::FromBullet(point);
        }
        else
        {
            hit.distance = 0.0f;
            hit.normal = pxkit::FromBullet(-dir);
            hit.position = pxkit::FromBullet(start.getOrigin());
        }
        hit.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eMTD);
        return true;
    }
    if (!(length > 0.0f))
        return false;
    // Bullet's cast is only precise over short spans: it runs where the boxes meet, a little
    // before and after, and the skipped part is added back to the distance.
    const float skipped = std::max(0.0f, enter - 0.5f);
    const float span = std::min(length, leave + 0.5f) - skipped;
    if (!(span > 0.0f) || skipped > beyond)
        return false;
    // Near the origin, conservative advancement along the line (nothing turns): GJK's closest
    // points give a plane that keeps the shapes apart until the cast has closed the gap along its
    // normal, so the cast moves that far each time, until it is within the tolerance Bullet's own
    // cast stops at. Far out, where a float's step nears that tolerance, Bullet's cast.
    if (!(start.getOrigin().length2() < 1e6f && targetWorld.getOrigin().length2() < 1e6f && skipped + span < 1000.0f))
        return BulletCast(cast, start, dir, skipped, span, target, targetWorld, hitFlags, hit);
    btTransform at = start;
    float travelled = skipped;
    btPointCollector out;
    bool touched = false;
    for (int step = 0; step < 64 && !touched; ++step)
    {
        at.setOrigin(start.getOrigin() + dir * travelled);
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver epa;
        btGjkPairDetector gjk(&cast, &target, &simplex, &epa);
        btGjkPairDetector::ClosestPointInput input;
        input.m_transformA = at;
        input.m_transformB = targetWorld;
        out = btPointCollector();
        gjk.getClosestPoints(input, out, nullptr);
        if (!out.m_hasResult)
            return false;
        if (out.m_distance < 0.001f)
        {
            touched = true;
            break;
        }
        const float closing = -dir.dot(out.m_normalOnBInWorld.normalized());
        if (!(closing > 1e-6f))
            return false;
        travelled += out.m_distance / closing;
        // The hit lies no nearer than this: past the span, or past what the caller can use.
        if (travelled > skipped + span || travelled > beyond)
            return false;
    }
    if (!touched)
        return false;
    btVector3 n = out.m_normalOnBInWorld;
    if (n.fuzzyZero())
        n = -dir;
    n.normalize();
    if (n.dot(dir) > 0.0f)
        n = -n;
    hit.distance = travelled;
    hit.normal = pxkit::FromBullet(n);
    hit.position = pxkit::FromBullet(out.m_pointInWorld);
    hit.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL);
    return true;
}

// Whether the overlap geometry touches the shape: a sphere against a box or a sphere by its
// closest point (the shapes as Bullet's GJK sees them, and cheaper), anything else by GJK.
bool SphereQueryTouches(const QueryShape& query, const btTransform& world, const PxKitShapeImpl& shape)
{
    const btTransform target = ShapeWorld(shape);
    if (query.Sphere() != nullptr && (shape.type == PxGeometryType::eBOX || shape.type == PxGeometryType::eSPHERE))
    {
        const float r = query.Sphere()->getRadius();
        const btVector3 centre = target.invXform(world.getOrigin());
        if (shape.type == PxGeometryType::eSPHERE)
        {
            const float reach = r + static_cast<const btSphereShape*>(shape.collisionShape)->getRadius();
            return centre.length2() <= reach * reach;
        }
        // Bullet's box is its inner box grown by the margin: its edges are rounded.
        const btBoxShape& box = *static_cast<const btBoxShape*>(shape.collisionShape);
        const btVector3 h = box.getHalfExtentsWithoutMargin();
        const btVector3 nearest(std::max(-h.x(), std::min(h.x(), centre.x())), std::max(-h.y(), std::min(h.y(), centre.y())),
                                std::max(-h.z(), std::min(h.z(), centre.z())));
        const float reach = r + box.getMargin();
        return (centre - nearest).length2() <= reach * reach;
    }
    float d = 0.0f;
    btVector3 normal, point;
    return ConvexDistance(*query.shape, world, *static_cast<const btConvexShape*>(shape.collisionShape), target, d, normal, point) &&
           d <= 0.0f;
}

const btConvexShape* ConvexOf(const PxKitShapeImpl& shape)
{
    return shape.collisionShape->isConvex() ? static_cast<const btConvexShape*>(shape.collisionShape) : nullptr;
}

bool CanQuery(const PxScene& scene)
{
    return scene.m_Impl != nullptr && scene.m_Impl->broadphase != nullptr;
}

std::atomic<PxKitQueryObserver> g_QueryObserver{nullptr};

void TellQueryObserver(PxKitQueryKind kind)
{
    if (PxKitQueryObserver observer = g_QueryObserver.load(std::memory_order_acquire))
        observer(kind);
}
} // namespace

void PxKitSetQueryObserver(PxKitQueryObserver observer)
{
    g_QueryObserver.store(observer, std::memory_order_release);
}

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxRaycastCallback& hitCall, PxHitFlags hitFlags,
                      const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void*) const
{
    Delivery<PxRaycastHit> delivery(hitCall, filterData, filterCall);
    TellQueryObserver(PxKitQueryKind::eRAYCAST);
    if (!CanQuery(*this) || !FiniteVector(origin) || !FiniteVector(unitDir) || std::isnan(distance) ||
        distance < 0.0f)
        return delivery.Finish();
    const btVector3 from = pxkit::ToBullet(origin), dir = pxkit::ToBullet(unitDir);
    const float length = ClipToWorld(*m_Impl->broadphase, from, distance);
    const btVector3 to = from + dir * length;
    btTransform fromTransform, toTransform;
    fromTransform.setIdentity();
    fromTransform.setOrigin(from);
    toTransform.setIdentity();
    toTransform.setOrigin(to);
    const btVector3 zero(0, 0, 0);
    ForEachObjectAlong(*m_Impl->broadphase, from, to, zero, zero, [&](const btCollisionObject& object) {
        if (delivery.Stopped())
            return;
        ForEachQueryShape(object, filterData.flags, [&](PxKitShapeImpl& shape) {
            PxHitFlags flags = hitFlags;
            const PxQueryHitType::Enum type = delivery.PreFilter(shape, flags);
            if (type == PxQueryHitType::eNONE)
                return true;
            const btTransform world = ShapeWorld(shape);
            PxRaycastHit hit;
            FillShape(hit, shape);
            hit.flags = flags & (PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eUV);
            if (ContainsPoint(shape, world, from))
            {
                hit.distance = 0.0f;
                hit.position = origin;
                hit.normal = PxVec3(-unitDir.x, -unitDir.y, -unitDir.z);
            }
            else
            {
                SingleRayResult result;
                result.m_Basis = world.getBasis();
                // Farther than the closest block can never count.
                if (length > 0.0f && std::isfinite(delivery.BlockDistance()))
                    result.m_closestHitFraction = std::min(1.0f, delivery.BlockDistance() / length);
                // A height field is the one child of its corner-placing compound: tested as the
                // compound would test its child, at the same child pose, without the compound's
                // pass around it.
                if (shape.type == PxGeometryType::eHEIGHTFIELD && static_cast<btCompoundShape*>(shape.collisionShape)->getNumChildShapes() == 1)
                {
                    // The child is only moved (its basis is the identity): the product's basis is
                    // the shape's own (up to the sign of a zero).
                    btCompoundShape& holder = *static_cast<btCompoundShape*>(shape.collisionShape);
                    const btTransform fieldWorld(world.getBasis(), world(holder.getChildTransform(0).getOrigin()));
                    btCollisionWorld::rayTestSingle(fromTransform, toTransform, const_cast<btCollisionObject*>(&object),
                                                    holder.getChildShape(0), fieldWorld, result);
                }
                else
                    btCollisionWorld::rayTestSingle(fromTransform, toTransform, const_cast<btCollisionObject*>(&object),
                                                    shape.collisionShape, world, result);
                if (!result.hasHit())
                    return true;
                hit.distance = result.m_closestHitFraction * length;
                hit.position = pxkit::FromBullet(from + dir * hit.distance);
                hit.normal = pxkit::FromBullet(result.m_Normal.fuzzyZero() ? -dir : result.m_Normal.normalized());
                if (shape.type == PxGeometryType::eTRIANGLEMESH && shape.triangleMesh != nullptr &&
                    !PxKitTriangleHit(*shape.triangleMesh, shape.meshScale.scale, result.m_Triangle,
                                      world.invXform(from + dir * hit.distance), hit.faceIndex, hit.u, hit.v))
                    hit.faceIndex = 0xffffffffu;
            }
            delivery.Report(hit, type);
            return !delivery.Stopped();
        });
    });
    return delivery.Finish();
}

bool PxScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, float distance,
                    PxSweepCallback& hitCall, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
                    PxQueryFilterCallback* filterCall, const void*, float) const
{
    Delivery<PxSweepHit> delivery(hitCall, filterData, filterCall);
    TellQueryObserver(PxKitQueryKind::eSWEEP);
    QueryShape cast;
    if (!CanQuery(*this) || !FinitePose(pose) || !FiniteVector(unitDir) || std::isnan(distance) ||
        distance < 0.0f || !cast.Make(geometry))
        return delivery.Finish();
    const btTransform start = pxkit::ToBullet(pose);
    const btVector3 from = start.getOrigin(), dir = pxkit::ToBullet(unitDir);
    const float length = ClipToWorld(*m_Impl->broadphase, from, distance);
    btVector3 aabbMin, aabbMax;
    cast.shape->getAabb(start, aabbMin, aabbMax);
    ForEachObjectAlong(*m_Impl->broadphase, from, from + dir * length, aabbMin - from, aabbMax - from,
                       [&](const btCollisionObject& object) {
                           if (delivery.Stopped())
                               return;
                           ForEachQueryShape(object, filterData.flags, [&](PxKitShapeImpl& shape) {
                               PxHitFlags flags = hitFlags;
                               const PxQueryHitType::Enum type = delivery.PreFilter(shape, flags);
                               const btConvexShape* target = ConvexOf(shape);
                               if (type == PxQueryHitType::eNONE || target == nullptr)
                                   return true;
                               PxSweepHit hit;
                               FillShape(hit, shape);
                               if (SweepConvex(*cast.shape, start, dir, length, *target, ShapeWorld(shape), flags, hit))
                                   delivery.Report(hit, type);
                               return !delivery.Stopped();
                           });
                       });
    return delivery.Finish();
}

PxU32 pxkit::GatherQueryShapes(const PxScene& scene, const PxVec3& lo, const PxVec3& hi, const PxQueryFilterData& filterData,
                               PxQueryFilterCallback* filterCall, PxShape** shapes, PxU32 capacity)
{
    PxU32 count = 0;
    if (!CanQuery(scene) || !FiniteVector(lo) || !FiniteVector(hi))
        return count;
    const btVector3 low = pxkit::ToBullet(lo), high = pxkit::ToBullet(hi), centre = (low + high) * 0.5f;
    ForEachObjectAlong(*scene.m_Impl->broadphase, centre, centre, low - centre, high - centre, [&](const btCollisionObject& object) {
        ForEachQueryShape(object, filterData.flags, [&](PxKitShapeImpl& shape) {
            PxHitFlags flags = 0;
            if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePREFILTER) != 0 &&
                filterCall->preFilter(filterData.data, shape.shape, shape.actor, flags) == PxQueryHitType::eNONE)
                return true;
            if (ConvexOf(shape) == nullptr)
                return true;
            if (count < capacity)
                shapes[count] = shape.shape;
            ++count;
            return true;
        });
    });
    return count;
}

bool pxkit::SweepShape(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, float distance, const PxShape& shape,
                       PxHitFlags hitFlags, PxSweepHit& hit, SweepStartMemo* memo, float beyond)
{
    QueryShape cast;
    if (shape.m_Impl == nullptr || !FinitePose(pose) || !FiniteVector(unitDir) || std::isnan(distance) ||
        distance < 0.0f || !cast.Make(geometry))
        return false;
    const btConvexShape* target = ConvexOf(*shape.m_Impl);
    if (target == nullptr)
        return false;
    const btTransform targetWorld = ShapeWorld(*shape.m_Impl);
    StartMemoKey key{memo, shape.m_Impl, {}};
    if (memo != nullptr)
    {
        float* v = key.values;
        const float castPose[7] = {pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w};
        std::memcpy(v, castPose, sizeof(castPose));
        v += 7;
        for (int row = 0; row < 3; ++row, v += 3)
            for (int column = 0; column < 3; ++column)
                v[column] = targetWorld.getBasis()[row][column];
        for (int i = 0; i < 3; ++i)
            v[i] = targetWorld.getOrigin()[i];
        v += 3;
        v[0] = static_cast<float>(geometry.getType());
        if (geometry.getType() == PxGeometryType::eSPHERE)
            v[1] = static_cast<const PxSphereGeometry&>(geometry).radius;
        else if (geometry.getType() == PxGeometryType::eCAPSULE)
        {
            v[1] = static_cast<const PxCapsuleGeometry&>(geometry).radius;
            v[2] = static_cast<const PxCapsuleGeometry&>(geometry).halfHeight;
        }
        else
        {
            const PxVec3& h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
            v[1] = h.x, v[2] = h.y, v[3] = h.z;
        }
    }
    PxSweepHit result;
    FillShape(result, *shape.m_Impl);
    if (!SweepConvex(*cast.shape, pxkit::ToBullet(pose), pxkit::ToBullet(unitDir), distance, *target, targetWorld, hitFlags, result,
                     memo != nullptr ? &key : nullptr, beyond))
        return false;
    hit = result;
    return true;
}

bool PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                      const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    Delivery<PxOverlapHit> delivery(hitCall, filterData, filterCall);
    TellQueryObserver(PxKitQueryKind::eOVERLAP);
    QueryShape query;
    if (!CanQuery(*this) || !FinitePose(pose) || !query.Make(geometry))
        return delivery.Finish();
    const btTransform world = pxkit::ToBullet(pose);
    btVector3 aabbMin, aabbMax;
    query.shape->getAabb(world, aabbMin, aabbMax);
    const btVector3 origin = world.getOrigin();
    ForEachObjectAlong(*m_Impl->broadphase, origin, origin, aabbMin - origin, aabbMax - origin, [&](const btCollisionObject& object) {
        if (delivery.Stopped())
            return;
        ForEachQueryShape(object, filterData.flags, [&](PxKitShapeImpl& shape) {
            PxHitFlags flags = 0;
            const PxQueryHitType::Enum type = delivery.PreFilter(shape, flags);
            const btConvexShape* target = ConvexOf(shape);
            if (type == PxQueryHitType::eNONE || target == nullptr)
                return true;
            if (SphereQueryTouches(query, world, shape))
            {
                PxOverlapHit hit;
                FillShape(hit, shape);
                delivery.Report(hit, type);
            }
            return !delivery.Stopped();
        });
    });
    return delivery.Finish();
}

bool PxGeometryQuery::sweep(const PxVec3& unitDir, float maxDist, const PxGeometry& geometry0, const PxTransform& pose0,
                            const PxGeometry& geometry1, const PxTransform& pose1, PxSweepHit& sweepHit, PxHitFlags hitFlags, float)
{
    TellQueryObserver(PxKitQueryKind::eGEOMETRY_SWEEP);
    QueryShape cast, target;
    if (!FiniteVector(unitDir) || std::isnan(maxDist) || maxDist < 0.0f || !FinitePose(pose0) ||
        !FinitePose(pose1) || !cast.Make(geometry0) || !target.Make(geometry1))
        return false;
    // Bullet's casts want a finite end: past both shapes is far enough.
    const btVector3 between = pxkit::ToBullet(pose1.p) - pxkit::ToBullet(pose0.p);
    btVector3 mins, maxs;
    target.shape->getAabb(pxkit::ToBullet(pose1), mins, maxs);
    const float reach = between.length() + (maxs - mins).length() + 1.0f;
    PxSweepHit hit;
    if (!SweepConvex(*cast.shape, pxkit::ToBullet(pose0), pxkit::ToBullet(unitDir), std::min(maxDist, reach), *target.shape,
                     pxkit::ToBullet(pose1), hitFlags, hit))
        return false;
    sweepHit = hit;
    return true;
}

namespace
{
// Each sweepable shape of the body with its index among the body's shapes, its geometry and its
// global pose (the same pose the queries test the shape at).
template <typename F>
void ForEachSweptShape(const PxRigidBody& body, F&& visit)
{
    const PxU32 count = body.getNbShapes();
    for (PxU32 index = 0; index < count; ++index)
    {
        PxShape* shape = nullptr;
        if (body.getShapes(&shape, 1, index) != 1 || shape == nullptr || shape->m_Impl == nullptr)
            continue;
        const PxTransform pose = pxkit::FromBullet(ShapeWorld(*shape->m_Impl));
        PxSphereGeometry sphere;
        PxBoxGeometry box;
        PxCapsuleGeometry capsule;
        if (shape->getSphereGeometry(sphere))
            visit(index, static_cast<const PxGeometry&>(sphere), pose);
        else if (shape->getBoxGeometry(box))
            visit(index, static_cast<const PxGeometry&>(box), pose);
        else if (shape->getCapsuleGeometry(capsule))
            visit(index, static_cast<const PxGeometry&>(capsule), pose);
    }
}
} // namespace

bool PxRigidBodyExt::linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, float distance, PxHitFlags outputFlags,
                                       PxSweepHit& closestHit, PxU32& shapeIndex, const PxQueryFilterData& filterData,
                                       PxQueryFilterCallback* filterCall, const void* cache, float inflation)
{
    bool found = false;
    ForEachSweptShape(body, [&](PxU32 index, const PxGeometry& geometry, const PxTransform& pose) {
        PxSweepBuffer result;
        scene.sweep(geometry, pose, unitDir, distance, result, outputFlags, filterData, filterCall, cache, inflation);
        if (result.hasBlock && (!found || result.block.distance < closestHit.distance))
        {
            closestHit = result.block;
            shapeIndex = index;
            found = true;
        }
    });
    return found;
}

PxU32 PxRigidBodyExt::linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, float distance,
                                          PxHitFlags outputFlags, PxSweepHit* touchHitBuffer, PxU32* touchHitShapeIndices,
                                          PxU32 touchHitBufferSize, PxSweepHit& block, int32_t& blockingShapeIndex, bool& overflow,
                                          const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void* cache,
                                          float inflation)
{
    if (touchHitBuffer == nullptr || touchHitShapeIndices == nullptr)
        touchHitBufferSize = 0;
    PxU32 count = 0;
    blockingShapeIndex = -1;
    overflow = false;
    ForEachSweptShape(body, [&](PxU32 index, const PxGeometry& geometry, const PxTransform& pose) {
        // A full buffer still asks whether this shape has touches, only to tell the overflow.
        PxSweepHit spare;
        const PxU32 room = touchHitBufferSize - count;
        PxSweepBuffer result(room > 0 ? touchHitBuffer + count : &spare, room > 0 ? room : 1);
        scene.sweep(geometry, pose, unitDir, distance, result, outputFlags, filterData, filterCall, cache, inflation);
        if (result.nbTouches >= result.maxNbTouches)
            overflow = true;
        if (room > 0)
        {
            for (PxU32 i = 0; i < result.nbTouches; ++i)
                touchHitShapeIndices[count + i] = index;
            count += result.nbTouches;
        }
        if (result.hasBlock && (blockingShapeIndex < 0 || result.block.distance < block.distance))
        {
            block = result.block;
            blockingShapeIndex = static_cast<int32_t>(index);
        }
    });
    // One shape's touches may lie beyond another shape's block.
    if (blockingShapeIndex >= 0)
    {
        PxU32 kept = 0;
        for (PxU32 i = 0; i < count; ++i)
            if (touchHitBuffer[i].distance <= block.distance)
            {
                touchHitBuffer[kept] = touchHitBuffer[i];
                touchHitShapeIndices[kept++] = touchHitShapeIndices[i];
            }
        count = kept;
    }
    return count;
}
