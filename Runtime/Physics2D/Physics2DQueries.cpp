// The 2D world queries of Physics2DManager: ray and line casts, shape casts, overlaps, the 3D ray
// through the colliders' planes and the collider casts. Each query searches the broad phase, keeps
// what the common filter accepts, tests it exactly with the engine's shape routines and hands back
// a sorted list. Query objects live on the caller's stack for one call.
#include "Runtime/Physics2D/Physics2DManager.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CapsuleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Collision/b2TimeOfImpact.h"
#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Angles reach the public queries in degrees and the engine takes radians: 90 becomes about
// 1.5708.
constexpr float kQueryDegreesToRadians = 0.01745329238474369f;
// The largest finite float; the filter puts it in place of infinite depth limits so that its range
// has finite ends.
constexpr float kMaxFloat = 3.4028235e38f;
// Rays shorter than this (squared, 2^-46) are empty.
constexpr float kEmptyRaySquared = 1.4210855e-14f;
// A circle smaller than this overlaps as its centre point.
constexpr float kPointRadius = 0.00001f;
// Cast shapes of this size or smaller find nothing.
constexpr float kMinCastSize = 0.0001f;
// Two manifold points whose separations differ by no more than this count as equally deep, and the
// hit point is taken halfway between them.
constexpr float kManifoldMidpointTolerance = 0.000025f;
// A fraction of the sweep, not a length: an impact at or below it counts as contact at the start
// and gets an extra overlap test.
constexpr float kStartTouchTolerance = 1.1920929e-6f;
// Used twice by the 3D ray: as the least change in z from end to end, and as the least z component
// of the unit direction that may serve as a divisor.
constexpr float kRayPlaneEpsilon = 0.000001f;

// Without a settings object triggers are hit. The setting is read again for every sensor fixture
// the filter sees.
bool QueriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->GetQueriesHitTriggers();
}

// Without a settings object queries do start in colliders. Ray queries use the answer for the
// start check, shape casts for shapes that overlap at the start.
bool QueriesStartInColliders()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->GetQueriesStartInColliders();
}

// The fixture's user data is taken to be its Collider2D without a check. It can be null, so the
// filter tests for that before a query uses the pointer.
Collider2D* QueriedColliderOf(const b2Fixture& fixture)
{
    return static_cast<Collider2D*>(fixture.GetUserData());
}

b2Vec2 ToB2Query(const Vector2f& v)
{
    return b2Vec2(v.x, v.y);
}

Vector2f ToVector(const b2Vec2& v)
{
    return Vector2f(v.x, v.y);
}

// A zero vector stays zero.
Vector2f Normalized(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // (3, 4) gives (0.6, 0.8). A zero direction makes the end of a query equal its start, so a ray
    // becomes empty and a shape cast tests the shape in place.
    return length > 0.0f ? Vector2f(v.x / length, v.y / length) : Vector2f(0.0f, 0.0f);
}

// The length of a query over a distance: an infinite one runs kPhysics2DInfiniteQueryLength.
float QueryLength(float distance)
{
    // Only positive infinity is replaced. Any other value passes unchanged, so a negative distance
    // places the end behind the origin.
    return distance == std::numeric_limits<float>::infinity() ? kPhysics2DInfiniteQueryLength : distance;
}

// After an infinite query a hit at distance d has the fraction d / L, L being the substituted
// length; multiplying by L makes the fraction equal d. Finite queries keep fractions between 0 and
// 1. Entries before the given index belong to earlier queries and must not be scaled again.
void ScaleFractionsAfterInfinity(dynamic_array<RaycastHit2D>& hits, size_t from, float distance)
{
    if (distance != std::numeric_limits<float>::infinity())
        return;
    for (size_t i = from; i < hits.size(); ++i)
        hits[i].fraction *= kPhysics2DInfiniteQueryLength;
}

// Ascending by key. std::sort is not stable, so hits with equal keys come out in no particular
// order, and the key must not be NaN or the comparison stops being a valid ordering.
template <typename Key>
void SortHits(RaycastHit2D* begin, RaycastHit2D* end, Key key)
{
    std::sort(begin, end, [&key](const RaycastHit2D& a, const RaycastHit2D& b) { return key(a) < key(b); });
}

// Sorts just the hits this query appended; what the caller had in the list before stays in place.
void SortByFraction(dynamic_array<RaycastHit2D>& hits, size_t from)
{
    SortHits(hits.begin() + from, hits.end(), [](const RaycastHit2D& hit) { return hit.fraction; });
}

// Expects the list already sorted, so that cutting it at the limit keeps the first hits in order.
// The limit must not be negative, which the callers rule out beforehand, and the buffer needs room
// for that many hits.
int CopyHits(const dynamic_array<RaycastHit2D>& found, RaycastHit2D* hits, int limit)
{
    const int count = std::min(static_cast<int>(found.size()), limit);
    std::copy(found.begin(), found.begin() + count, hits);
    return count;
}

// A linear search used to keep one hit per collider. The pointer goes into the array's storage, so
// it must be used before the next push_back, which may move the elements.
RaycastHit2D* FindHitOf(dynamic_array<RaycastHit2D>& hits, size_t from, const Collider2D* collider)
{
    for (size_t i = from; i < hits.size(); ++i)
        if (hits[i].collider == collider)
            return &hits[i];
    return nullptr;
}

// The capsule of a query, centred on the origin: the straight part runs along the shape's local
// y, so a horizontal capsule is turned by a quarter turn to lie along x as the collider lays it.
void MakeQueryCapsule(b2CapsuleShape& capsule, const Vector2f& size, int32_t capsuleDirection, const b2Vec2& centre,
                      float angle)
{
    // A size that is too small, negative or NaN fails the comparison and is raised to the minimum,
    // so the engine gets a shape with some extent.
    const float x = size.x > kMinCastSize ? size.x : kMinCastSize;
    const float y = size.y > kMinCastSize ? size.y : kMinCastSize;
    const bool vertical = capsuleDirection == 0;
    const float radius = (vertical ? x : y) * 0.5f;
    // A vertical (1, 3) has radius 0.5 and a straight part of 2, total height 3. A vertical (3, 1)
    // would give -2, so it is clamped to the minimum length and becomes practically a circle of
    // diameter 3: the width wins over the height.
    float length = vertical ? y - x : x - y;
    if (!(length > kMinCastSize))
        length = kMinCastSize;
    // Horizontal (3, 1) also gives radius 0.5 and length 2, and the added quarter turn lays it
    // along x before the query's own angle applies.
    capsule.SetOriented(radius, length, centre, vertical ? angle : angle + b2_pi * 0.5f);
}

// ---- Overlaps

enum class OverlapKind
{
    // Tested with the fixture shape's own TestPoint.
    kPoint,
    // Tested child by child with the engine's distance-based overlap test.
    kShape,
};

// Call SetPoint or SetShape first, then Run, which makes the world call ReportFixture for each
// fixture near the box. The query holds references to the filter and the output list and a pointer
// to the shape, so all of these must outlive it.
class Physics2DOverlapQuery : public b2QueryCallback
{
public:
    Physics2DOverlapQuery(const Physics2DQueryFilter& filter, dynamic_array<Collider2D*>& out) : m_Filter(filter), m_Out(out)
    {
    }

    // The search box shrinks to the point itself; the broad phase still returns fixtures whose
    // boxes contain it.
    void SetPoint(const b2Vec2& point)
    {
        m_Kind = OverlapKind::kPoint;
        m_Point = point;
        m_Box.lowerBound = point;
        m_Box.upperBound = point;
    }
    // The shape must already be in world coordinates, with position and angle built in, because it
    // is placed with the identity transform both here and in the exact test.
    void SetShape(const b2Shape& shape)
    {
        m_Kind = OverlapKind::kShape;
        m_Shape = &shape;
        b2Transform identity;
        identity.SetIdentity();
        shape.ComputeAABB(&m_Box, identity, 0, true);
    }

    void Run(const b2World& world) { world.QueryAABB(this, m_Box); }

    // Returning true keeps the broad phase going; false would end the search at this fixture and
    // lose the rest.
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!m_Filter.Accepts(*fixture, nullptr))
            return true;
        Collider2D* collider = QueriedColliderOf(*fixture);
        // A collider may own several fixtures but is listed once. Looking it up before the exact
        // test also saves testing its remaining fixtures.
        if (std::find(m_Out.begin(), m_Out.end(), collider) != m_Out.end())
            return true;
        if (Overlaps(*fixture))
            m_Out.push_back(collider);
        return true;
    }

private:
    bool Overlaps(const b2Fixture& fixture) const
    {
        const b2Transform& xf = fixture.GetBody()->GetTransform();
        const b2Shape* shape = fixture.GetShape();
        if (m_Kind == OverlapKind::kPoint)
            return shape->TestPoint(xf, m_Point);
        b2Transform identity;
        identity.SetIdentity();
        // A chain has one child per edge and each has to be tested; other shapes are tested as a
        // single child.
        const int32 children = shape->GetType() == b2Shape::e_chain ? shape->GetChildCount() : 1;
        for (int32 child = 0; child < children; ++child)
            if (b2TestOverlap(m_Shape, 0, shape, child, identity, xf))
                return true;
        return false;
    }

    const Physics2DQueryFilter& m_Filter;
    OverlapKind m_Kind = OverlapKind::kPoint;
    b2Vec2 m_Point{0.0f, 0.0f};
    const b2Shape* m_Shape = nullptr;
    b2AABB m_Box;
    dynamic_array<Collider2D*>& m_Out;
};

// Orders by ascending depth, so the first entry is the collider with the lowest z. Colliders of
// equal depth have no defined order.
int FinishOverlap(dynamic_array<Collider2D*>& colliders)
{
    std::sort(colliders.begin(), colliders.end(),
              [](const Collider2D* a, const Collider2D* b) { return GetColliderDepth(*a) < GetColliderDepth(*b); });
    return static_cast<int>(colliders.size());
}

int OverlapShape(const b2Shape& shape, const Physics2DQueryFilter& filter, dynamic_array<Collider2D*>& colliders)
{
    // Cleared before the world is looked up, so the caller never reads old colliders when there is
    // no world.
    colliders.clear();
    const b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return 0;
    Physics2DOverlapQuery query(filter, colliders);
    query.SetShape(shape);
    query.Run(*world);
    return FinishOverlap(colliders);
}

// ---- Rays

class Physics2DRaycastQuery : public b2RayCastCallback
{
public:
    // The list may already hold hits from the caller. Its size at construction marks where this
    // query's own begin, and both the duplicate search and the sort start there.
    Physics2DRaycastQuery(const Physics2DQueryFilter& filter, const b2Vec2& origin, const b2Vec2& end,
                          dynamic_array<RaycastHit2D>& out)
        : m_Filter(filter), m_Origin(origin), m_End(end), m_Out(out), m_First(out.size())
    {
    }

    // The start check must come before the ray cast. It stores colliders around the origin at
    // fraction 0, and a later ray hit on the same collider cannot replace them, since only a
    // smaller fraction does.
    void Run(const b2World& world, bool startCheck)
    {
        const b2Vec2 delta = m_End - m_Origin;
        const bool nonEmpty = delta.LengthSquared() > kEmptyRaySquared;
        if (startCheck)
        {
            dynamic_array<Collider2D*> inside(kMemTempAlloc);
            Physics2DOverlapQuery overlap(m_Filter, inside);
            overlap.SetPoint(m_Origin);
            overlap.Run(world);
            b2Vec2 normal(0.0f, 0.0f);
            if (nonEmpty)
            {
                // With no surface crossed at the start, the normal points back along the ray: a
                // ray from (0, 0) to (2, 0) reports (-1, 0). An empty ray has no direction and
                // reports a zero normal.
                normal = m_Origin - m_End;
                normal.Normalize();
            }
            for (Collider2D* collider : inside)
                m_Out.push_back(RaycastHit2D{ToVector(m_Origin), ToVector(m_Origin), ToVector(normal), 0.0f, 0.0f,
                                             collider});
        }
        // An empty ray can still report what it starts in, but is not handed to the engine's ray
        // cast, which needs a segment with length. The hits so far all have fraction 0, so no sort
        // is needed.
        if (!nonEmpty)
            return;
        world.RayCast(this, m_Origin, m_End);
        SortByFraction(m_Out, m_First);
    }

    // The broad phase reports in no order of distance, so this collects the nearest hit per
    // collider and leaves the sorting to Run.
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        // Box2D reads -1 as skip this fixture and 1 as go on with the full length. Either way a
        // rejected fixture does not shorten the ray.
        if (!m_Filter.Accepts(*fixture, nullptr))
            return m_Filter.IsIgnored(*fixture) ? 1.0f : -1.0f;
        Collider2D* collider = QueriedColliderOf(*fixture);
        const float distance = fraction > 0.0f ? (point - m_Origin).Length() : 0.0f;
        // A ray has no extent, so the centroid and the contact point are the same.
        const RaycastHit2D hit{ToVector(point), ToVector(point), ToVector(normal), distance, fraction, collider};
        if (RaycastHit2D* stored = FindHitOf(m_Out, m_First, collider))
        {
            // A second fixture of the same collider replaces the stored hit only if it is nearer:
            // 0.6 gives way to 0.4, not the other way round.
            if (stored->fraction > fraction)
                *stored = hit;
        }
        else
            m_Out.push_back(hit);
        // Never clipped: every collider along the whole segment is reported once.
        return 1.0f;
    }

private:
    const Physics2DQueryFilter& m_Filter;
    b2Vec2 m_Origin;
    b2Vec2 m_End;
    dynamic_array<RaycastHit2D>& m_Out;
    size_t m_First;
};

// Shared by the 2D raycasts, the linecast and the 3D ray. Hits are appended, and without a world
// the list is left as it was. The forced start check overrides the setting; the 3D ray depends on
// that.
void RunRay(const b2Vec2& origin, const b2Vec2& end, const Physics2DQueryFilter& filter, bool forceStartCheck,
            dynamic_array<RaycastHit2D>& hits)
{
    const b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    Physics2DRaycastQuery query(filter, origin, end, hits);
    query.Run(*world, forceStartCheck || QueriesStartInColliders());
}

// ---- Shape casts

struct CastCandidate2D
{
    // A copy of the broad phase proxy, kept for its fixture pointer and child index, which name
    // the exact piece to cast against.
    b2FixtureProxy proxy;
    // Time of impact as a share of the sweep; Advance fills this and the members below.
    float fraction = 0.0f;
    float distance = 0.0f;
    b2Vec2 centroid{0.0f, 0.0f};
    b2Rot rotation;
    // The pose of the other body, kept from Advance so that MakeHit builds the contact from the
    // same placement.
    b2Transform bodyTransform;
};

// A derived class supplies the shape and Run does the work: gather proxies in the swept box, find
// each one's time of impact, sort by it, then build a contact at that moment for the point and
// normal. GetShape is virtual and the derived shape is built after this base, so the constructor
// must not use it; Prepare does so from Run.
class Physics2DShapeCastQuery : public b2QueryProxyCallback
{
public:
    Physics2DShapeCastQuery(const Physics2DQueryFilter& filter, const b2Body* ignoredBody, const b2Vec2& start,
                            const b2Vec2& end, float angle)
        : m_Start(start), m_End(end), m_Angle(angle), m_Filter(filter), m_IgnoredBody(ignoredBody),
          m_Candidates(kMemTempAlloc)
    {
    }
    ~Physics2DShapeCastQuery() override = default;

    // Works on proxies, not fixtures, so that each chain edge gets its own time of impact. It only
    // gathers here; the exact work follows once the broad phase walk is over.
    bool ReportProxy(b2FixtureProxy* proxy) override
    {
        if (!m_Filter.Accepts(*proxy->fixture, m_IgnoredBody))
            return true;
        CastCandidate2D candidate;
        candidate.proxy = *proxy;
        m_Candidates.push_back(candidate);
        return true;
    }

    // The cast shape, centred on the query's local origin.
    virtual const b2Shape& GetShape() const = 0;

    int Run(dynamic_array<RaycastHit2D>& out)
    {
        // The list is replaced, not extended, so callers that merge several casts need a separate
        // list for each run.
        out.clear();
        m_Candidates.clear();
        const b2World* world = GetPhysics2DWorld();
        if (world == nullptr)
            return 0;
        Prepare();
        world->QueryAABBProxies(this, m_SweptBox);
        const bool startIn = QueriesStartInColliders();
        // Compacts in place: the write index never passes the read index, so no candidate is
        // overwritten before it has been examined.
        size_t kept = 0;
        for (CastCandidate2D& candidate : m_Candidates)
            if (Advance(candidate, startIn))
                m_Candidates[kept++] = candidate;
        m_Candidates.resize_uninitialized(kept);
        if (kept == 0)
            return 0;
        // Must precede the hit building, because the loop below keeps the first hit it can make
        // for a collider, and that has to be the earliest.
        std::sort(m_Candidates.begin(), m_Candidates.end(),
                  [](const CastCandidate2D& a, const CastCandidate2D& b) { return a.fraction < b.fraction; });
        for (const CastCandidate2D& candidate : m_Candidates)
        {
            // Later pieces of a collider that already has a hit are skipped. If no contact could
            // be made for the earlier piece, the collider is not in the list and its next piece
            // gets a try.
            if (FindHitOf(out, 0, QueriedColliderOf(*candidate.proxy.fixture)) != nullptr)
                continue;
            RaycastHit2D hit;
            if (MakeHit(candidate, hit))
                out.push_back(hit);
        }
        return static_cast<int>(out.size());
    }

private:
    void Prepare()
    {
        const b2Shape& shape = GetShape();
        m_StartTransform.Set(m_Start, m_Angle);
        m_EndTransform.Set(m_End, m_Angle);
        b2AABB startBox, endBox;
        shape.ComputeAABB(&startBox, m_StartTransform, 0, true);
        shape.ComputeAABB(&endBox, m_EndTransform, 0, true);
        // The angle is the same at both ends, so the shape slides without turning and the box
        // around its two end poses contains the whole path.
        m_SweptBox.Combine(startBox, endBox);
        // The proxy can point into the shape's own vertices, so the shape must stay alive and
        // unchanged until Run ends.
        m_ProxyA.Set(&shape, 0);
        // A zero local centre makes the sweep's positions those of the shape's origin rather than
        // of a centre of mass, so the start and end can be used as they are.
        m_SweepA.localCenter.SetZero();
        m_SweepA.c0 = m_Start;
        m_SweepA.c = m_End;
        // Equal start and end angles: the shape does not rotate on the way.
        m_SweepA.a0 = m_SweepA.a = m_Angle;
        m_SweepA.alpha0 = 0.0f;
    }

    // The time of impact against one candidate; false drops it.
    bool Advance(CastCandidate2D& candidate, bool startIn) const
    {
        const b2Fixture& fixture = *candidate.proxy.fixture;
        const b2Body& body = *fixture.GetBody();
        candidate.bodyTransform = body.GetTransform();
        b2TOIInput input;
        input.proxyA = m_ProxyA;
        input.proxyB.Set(fixture.GetShape(), candidate.proxy.childIndex);
        input.sweepA = m_SweepA;
        // Box2D sweeps follow the centre of mass and derive the body's origin from it, so the
        // world centre must be paired with the local centre. Start and end are equal because the
        // other body stands still during the query.
        input.sweepB.localCenter = body.GetLocalCenter();
        input.sweepB.c0 = input.sweepB.c = body.GetWorldCenter();
        input.sweepB.a0 = input.sweepB.a = body.GetAngle();
        input.sweepB.alpha0 = 0.0f;
        input.tMax = 1.0f;
        b2TOIOutput output;
        b2TimeOfImpact(&output, &input);
        // Touching means an impact was found within the sweep. Overlapped means the shapes were
        // already in each other at the start, which counts only when queries may start in
        // colliders. Separated and failed results are dropped.
        const bool touching = output.state == b2TOIOutput::e_touching;
        if (!touching && !(output.state == b2TOIOutput::e_overlapped && startIn))
            return false;
        // A shape that already overlaps at the start is no hit unless queries start in colliders.
        if (!startIn && touching && output.t <= kStartTouchTolerance &&
            b2TestOverlap(&GetShape(), 0, fixture.GetShape(), candidate.proxy.childIndex, m_StartTransform,
                          candidate.bodyTransform))
            return false;
        const float t = output.t;
        candidate.fraction = t;
        // The shape's origin at impact: from (0, 0) to (10, 0) with t = 0.25 it is (2.5, 0), and
        // the distance is 2.5.
        candidate.centroid = (1.0f - t) * m_SweepA.c0 + t * m_SweepA.c;
        candidate.rotation.Set((1.0f - t) * m_SweepA.a0 + t * m_SweepA.a);
        candidate.distance = (candidate.centroid - m_Start).Length();
        return true;
    }

    // The time of impact gives no contact point or normal, so a temporary contact between the cast
    // shape and the found piece is evaluated at the impact pose. It returns false, leaving the hit
    // untouched, when no contact is created or the manifold has no points.
    bool MakeHit(const CastCandidate2D& candidate, RaycastHit2D& hit)
    {
        b2Fixture cast = b2Fixture::MakeDetached(const_cast<b2Shape*>(&GetShape()));
        b2Fixture* found = candidate.proxy.fixture;
        b2Contact* contact = b2Contact::CreateDetached(&cast, 0, found, candidate.proxy.childIndex, &m_Allocator);
        if (contact == nullptr)
            return false;
        // The engine may swap the two fixtures to suit the contact type, so the order has to be
        // read back. The transforms, and later the normal's sign, follow from it.
        const bool castFirst = contact->GetFixtureA() == &cast;
        b2Transform castTransform;
        castTransform.p = candidate.centroid;
        castTransform.q = candidate.rotation;
        const b2Transform& xfA = castFirst ? castTransform : candidate.bodyTransform;
        const b2Transform& xfB = castFirst ? candidate.bodyTransform : castTransform;
        b2Manifold* manifold = contact->GetManifold();
        contact->Evaluate(manifold, xfA, xfB);
        bool made = false;
        if (manifold->pointCount > 0)
        {
            b2WorldManifold world;
            world.Initialize(manifold, xfA, contact->GetFixtureA()->GetShape()->m_radius, xfB,
                             contact->GetFixtureB()->GetShape()->m_radius);
            // The world normal points from fixture A to fixture B, while a hit's normal points
            // from the collider towards the cast shape. It is therefore turned round when the cast
            // shape is A.
            const b2Vec2 normal = castFirst ? -world.normal : world.normal;
            b2Vec2 point = world.points[0];
            if (manifold->pointCount > 1)
            {
                const float s0 = world.separations[0], s1 = world.separations[1];
                // A flat face resting on another gives two points of nearly equal depth; (0, 0)
                // and (1, 0) yield (0.5, 0), so the result does not jump between the ends.
                if (std::fabs(s0 - s1) <= kManifoldMidpointTolerance)
                    point = 0.5f * (world.points[0] + world.points[1]);
                else
                    point = s1 > s0 ? world.points[0] : world.points[1];
            }
            hit = RaycastHit2D{ToVector(candidate.centroid), ToVector(point),    ToVector(normal),
                               candidate.distance,           candidate.fraction, QueriedColliderOf(*found)};
            made = true;
        }
        // Stock Box2D wakes both bodies when it destroys a contact that still has manifold points.
        // Clearing the count first keeps a query from having that effect.
        manifold->pointCount = 0;
        // Released on both paths, with or without a hit, and with the allocator it was created
        // from.
        b2Contact::DestroyDetached(contact, &m_Allocator);
        return made;
    }

    b2Vec2 m_Start;
    b2Vec2 m_End;
    float m_Angle;
    const Physics2DQueryFilter& m_Filter;
    // May be null; otherwise every fixture on this body is skipped.
    const b2Body* m_IgnoredBody;
    b2Transform m_StartTransform;
    b2Transform m_EndTransform;
    b2AABB m_SweptBox;
    b2DistanceProxy m_ProxyA;
    b2Sweep m_SweepA;
    // Provides the memory of the temporary contacts, so a query does not draw on the world's own
    // allocator.
    b2BlockAllocator m_Allocator;
    dynamic_array<CastCandidate2D> m_Candidates;
};

class Physics2DCircleCastQuery : public Physics2DShapeCastQuery
{
public:
    // The angle is 0 because turning a circle about its centre changes nothing.
    Physics2DCircleCastQuery(float radius, const Physics2DQueryFilter& filter, const b2Vec2& start, const b2Vec2& end)
        : Physics2DShapeCastQuery(filter, nullptr, start, end, 0.0f)
    {
        m_Circle.m_p.SetZero();
        m_Circle.m_radius = radius;
    }
    const b2Shape& GetShape() const override { return m_Circle; }

private:
    b2CircleShape m_Circle;
};

// The angle goes to the sweep and not into the polygon; building it into both would turn the box
// twice.
class Physics2DBoxCastQuery : public Physics2DShapeCastQuery
{
public:
    Physics2DBoxCastQuery(const Vector2f& size, float angle, const Physics2DQueryFilter& filter, const b2Vec2& start,
                          const b2Vec2& end)
        : Physics2DShapeCastQuery(filter, nullptr, start, end, angle)
    {
        // SetAsBox takes half extents: a size of (4, 2) becomes 2 and 1.
        m_Box.SetAsBox(size.x * 0.5f, size.y * 0.5f);
    }
    const b2Shape& GetShape() const override { return m_Box; }

private:
    b2PolygonShape m_Box;
};

class Physics2DCapsuleCastQuery : public Physics2DShapeCastQuery
{
public:
    Physics2DCapsuleCastQuery(const Vector2f& size, int32_t capsuleDirection, float angle,
                              const Physics2DQueryFilter& filter, const b2Vec2& start, const b2Vec2& end)
        : Physics2DShapeCastQuery(filter, nullptr, start, end, angle)
    {
        // Angle 0 here because the sweep carries the query's angle. The quarter turn of a
        // horizontal capsule is still built into the shape.
        MakeQueryCapsule(m_Capsule, size, capsuleDirection, b2Vec2(0.0f, 0.0f), 0.0f);
    }
    const b2Shape& GetShape() const override { return m_Capsule; }

private:
    b2CapsuleShape m_Capsule;
};

// One child of one of the collider's own fixtures, in its body's frame; a chain child as an edge.
class Physics2DColliderShapeCastQuery : public Physics2DShapeCastQuery
{
public:
    // The base always uses child 0 of the cast shape, so a chain's edge is copied out and becomes
    // a shape of its own. For other shapes the fixture's shape is used directly and the child
    // index plays no part.
    Physics2DColliderShapeCastQuery(const b2Fixture& fixture, int32 child, const Physics2DQueryFilter& filter,
                                    const b2Body* ignoredBody, const b2Vec2& start, const b2Vec2& end, float angle)
        : Physics2DShapeCastQuery(filter, ignoredBody, start, end, angle), m_Shape(fixture.GetShape())
    {
        if (m_Shape->GetType() == b2Shape::e_chain)
        {
            static_cast<const b2ChainShape*>(m_Shape)->GetChildEdge(&m_Edge, child);
            m_Shape = &m_Edge;
        }
    }
    const b2Shape& GetShape() const override { return *m_Shape; }

private:
    // Points either to the fixture's shape, which it does not own, or to the edge member below. In
    // the latter case a copied query would still point into the original, so these objects are not
    // to be copied.
    const b2Shape* m_Shape;
    b2EdgeShape m_Edge;
};

// The wrappers' common tail: the end point, the run, and the fractions after an infinite distance.
template <typename Query, typename... Shape>
int CastShape(const Vector2f& origin, const Vector2f& direction, float distance, const Physics2DQueryFilter& filter,
              dynamic_array<RaycastHit2D>& hits, const Shape&... shape)
{
    // Origin (1, 2), direction (0, 5) and distance 3 end at (1, 5): the direction's length has no
    // influence on the reach.
    const Vector2f unit = Normalized(direction);
    const float length = QueryLength(distance);
    const b2Vec2 start = ToB2Query(origin);
    const b2Vec2 end(origin.x + unit.x * length, origin.y + unit.y * length);
    // The shape arguments are passed ahead of the filter and the end points, so every query class
    // used here must declare its constructor in that order.
    Query query(shape..., filter, start, end);
    const int count = query.Run(hits);
    // Run cleared the list, so all its hits come from this cast and scaling starts at 0.
    ScaleFractionsAfterInfinity(hits, 0, distance);
    return count;
}
} // namespace

// ---- The filter

Physics2DQueryFilter::Physics2DQueryFilter(uint32_t mask, float minimum, float maximum, const Collider2D* ignored)
    : layerMask(mask), minDepth(minimum), maxDepth(maximum), ignoredCollider(ignored)
{
    if (minDepth == -std::numeric_limits<float>::infinity())
        minDepth = -kMaxFloat;
    if (maxDepth == std::numeric_limits<float>::infinity())
        maxDepth = kMaxFloat;
    // The limits may come in either order: the 3D ray passes its start and end z, so 5 and -10
    // become the range -10 to 5.
    if (!(maxDepth > minDepth))
        std::swap(minDepth, maxDepth);
}

// Lets the ray callback tell the excluded collider apart from fixtures refused for other reasons.
bool Physics2DQueryFilter::IsIgnored(const b2Fixture& fixture) const
{
    return ignoredCollider != nullptr && QueriedColliderOf(fixture) == ignoredCollider;
}

// The common test of every query. The depth check comes last because it looks up the owner's
// Transform, while the earlier ones are plain comparisons.
bool Physics2DQueryFilter::Accepts(const b2Fixture& fixture, const b2Body* ignoredBody) const
{
    if (fixture.IsSensor() && !QueriesHitTriggers())
        return false;
    const Collider2D* collider = QueriedColliderOf(fixture);
    // The ignored collider drops one collider, the ignored body all colliders attached to it.
    // Fixtures with no collider as user data are refused, so callers can use the pointer once this
    // has returned true.
    if (collider == nullptr || collider == ignoredCollider ||
        (ignoredBody != nullptr && fixture.GetBody() == ignoredBody))
        return false;
    const GameObject* owner = collider->GetGameObjectPtr();
    // Layer 8 tests bit 0x100. Masking with 31 keeps the shift within the 32 bits; a larger shift
    // would be undefined. A collider without a game object has no layer and is refused.
    if (owner == nullptr || (layerMask & (1u << (owner->GetLayer() & 31))) == 0)
        return false;
    const float depth = GetColliderDepth(*collider);
    // Both limits are inclusive, so a collider exactly at the minimum or maximum depth is
    // accepted.
    return depth >= minDepth && depth <= maxDepth;
}

// The physics is flat, so depth comes from the z of the owner's Transform. A collider with no
// owner or no Transform counts as lying at 0.
float GetColliderDepth(const Collider2D& collider)
{
    const GameObject* owner = collider.GetGameObjectPtr();
    const Transform* transform =
        owner != nullptr ? static_cast<const Transform*>(owner->QueryComponentByType(Transform::s_TypeRecord)) : nullptr;
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

// ---- Rays

int Physics2DManager::Raycast(const Vector2f& origin, const Vector2f& direction, float distance,
                              const Physics2DQueryFilter& filter, bool forceStartCheck,
                              dynamic_array<RaycastHit2D>& hits) const
{
    // Appends to the list and returns only the number added, unlike the circle, box and capsule
    // casts, which clear it.
    const Vector2f unit = Normalized(direction);
    const float length = QueryLength(distance);
    b2Vec2 end(origin.x + unit.x * length, origin.y + unit.y * length);
    // A huge finite distance can overflow when squared: 1e30 would need 1e60, beyond the float
    // range. The ray then runs for the infinite query length instead of handing the engine an
    // unusable segment.
    if (!std::isfinite((end - ToB2Query(origin)).Length()))
        end = b2Vec2(origin.x + unit.x * kPhysics2DInfiniteQueryLength, origin.y + unit.y * kPhysics2DInfiniteQueryLength);
    const size_t first = hits.size();
    RunRay(ToB2Query(origin), end, filter, forceStartCheck, hits);
    ScaleFractionsAfterInfinity(hits, first, distance);
    return static_cast<int>(hits.size() - first);
}

int Physics2DManager::Raycast(const Vector2f& origin, const Vector2f& direction, float distance,
                              const Physics2DQueryFilter& filter, bool forceStartCheck, RaycastHit2D* hits,
                              int limit) const
{
    if (limit <= 0)
        return 0;
    // All hits are gathered and sorted first and then cut, since the engine reports them unordered
    // and stopping early could lose the nearest.
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    Raycast(origin, direction, distance, filter, forceStartCheck, found);
    return CopyHits(found, hits, limit);
}

int Physics2DManager::Linecast(const Vector2f& start, const Vector2f& end, const Physics2DQueryFilter& filter,
                               dynamic_array<RaycastHit2D>& hits) const
{
    const size_t first = hits.size();
    // The start check is left to the setting. The segment has a given end, so fractions are always
    // shares of it and need no scaling.
    RunRay(ToB2Query(start), ToB2Query(end), filter, false, hits);
    return static_cast<int>(hits.size() - first);
}

// ---- Shape casts

int Physics2DManager::CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                                 const Physics2DQueryFilter& filter, dynamic_array<RaycastHit2D>& hits) const
{
    // Cleared before the size check, so a refused shape leaves an empty list and not the previous
    // result.
    hits.clear();
    // Written as a negated comparison so that a NaN radius is refused as well.
    if (!(radius > kMinCastSize))
        return 0;
    return CastShape<Physics2DCircleCastQuery>(origin, direction, distance, filter, hits, radius);
}

int Physics2DManager::BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                              float distance, const Physics2DQueryFilter& filter,
                              dynamic_array<RaycastHit2D>& hits) const
{
    hits.clear();
    // Either side being too small refuses the cast, whereas the box overlap raises such a side to
    // the minimum and carries on.
    if (!(size.x > kMinCastSize) || !(size.y > kMinCastSize))
        return 0;
    return CastShape<Physics2DBoxCastQuery>(origin, direction, distance, filter, hits, size,
                                            angle * kQueryDegreesToRadians);
}

int Physics2DManager::CapsuleCast(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                                  const Vector2f& direction, float distance, const Physics2DQueryFilter& filter,
                                  dynamic_array<RaycastHit2D>& hits) const
{
    hits.clear();
    if (!(size.x > kMinCastSize) || !(size.y > kMinCastSize))
        return 0;
    return CastShape<Physics2DCapsuleCastQuery>(origin, direction, distance, filter, hits, size, capsuleDirection,
                                                angle * kQueryDegreesToRadians);
}

// Casts each child of each of the collider's fixtures separately and merges the results to one hit
// per collider. The hits are appended to the caller's list.
int Physics2DManager::CastColliderAll(const Collider2D& collider, const Vector2f& direction, float distance,
                                      uint32_t layerMask, bool ignoreOwnBody, dynamic_array<RaycastHit2D>& hits) const
{
    const dynamic_array<b2Fixture*>& own = collider.GetFixtures();
    // Without fixtures there is no body to read a pose from, so this must come before the first
    // element is used.
    if (own.empty())
        return 0;
    const b2Body* body = own[0]->GetBody();
    // Fixture shapes are stored in the body's frame, so sweeping the body's pose carries each
    // piece along at its proper place. All pieces share the same sweep, which makes their
    // distances comparable.
    const b2Vec2 start = body->GetPosition();
    const float angle = body->GetAngle();
    const Vector2f unit = Normalized(direction);
    const float length = QueryLength(distance);
    const b2Vec2 end(start.x + unit.x * length, start.y + unit.y * length);
    const b2Body* ignoredBody = ignoreOwnBody ? body : nullptr;
    // The collider is excluded in any case, or it would hit itself at the start. Other colliders
    // on the same body are excluded only when the caller asks for it.
    const Physics2DQueryFilter filter(layerMask, -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::infinity(), &collider);
    // The walk goes over a copy of the fixture list.
    dynamic_array<b2Fixture*> fixtures(kMemTempAlloc);
    fixtures.assign(own.begin(), own.end());
    dynamic_array<RaycastHit2D> collected(kMemTempAlloc);
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    for (const b2Fixture* fixture : fixtures)
    {
        const int32 children = fixture->GetShape()->GetChildCount();
        for (int32 child = 0; child < children; ++child)
        {
            Physics2DColliderShapeCastQuery query(*fixture, child, filter, ignoredBody, start, end, angle);
            // Run clears this list each time, hence the separate one for the merged hits.
            query.Run(found);
            for (const RaycastHit2D& hit : found)
            {
                if (RaycastHit2D* stored = FindHitOf(collected, 0, hit.collider))
                {
                    // The shortest travel decides: if one piece reaches a collider after 3 and
                    // another after 1.5, the whole collider stops at 1.5.
                    if (stored->distance > hit.distance)
                        *stored = hit;
                }
                else
                    collected.push_back(hit);
            }
        }
    }
    SortByFraction(collected, 0);
    const size_t first = hits.size();
    for (const RaycastHit2D& hit : collected)
        hits.push_back(hit);
    // Comes after the merge and the sort, and covers only the hits appended here, so earlier
    // entries keep their fractions.
    ScaleFractionsAfterInfinity(hits, first, distance);
    return static_cast<int>(collected.size());
}

int Physics2DManager::CastCollider(const Collider2D& collider, const Vector2f& direction, float distance,
                                   uint32_t layerMask, bool ignoreOwnBody, RaycastHit2D* hits, int limit) const
{
    if (limit <= 0)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    CastColliderAll(collider, direction, distance, layerMask, ignoreOwnBody, found);
    return CopyHits(found, hits, limit);
}

// ---- The 3D ray

int Physics2DManager::GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance,
                                            uint32_t layerMask, dynamic_array<RaycastHit2D>& hits) const
{
    hits.clear();
    const float directionLength =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    const Vector3f unit = directionLength > 0.0f ? Vector3f(direction.x / directionLength, direction.y / directionLength,
                                                            direction.z / directionLength)
                                                 : Vector3f(0.0f, 0.0f, 0.0f);
    const bool infinite = distance == std::numeric_limits<float>::infinity();
    const float length = infinite ? kPhysics2DInfiniteQueryLength : distance;
    // Turns a distance along the ray into its share of the query: 5 out of 20 is 0.25. An infinite
    // query uses 1 and so keeps the plain distance, as the 2D queries do. For a distance of 0 the
    // value is never used, because the check below returns.
    const float scale = infinite ? 1.0f : 1.0f / distance;
    const Vector3f end(origin.x + unit.x * length, origin.y + unit.y * length, origin.z + unit.z * length);
    // Colliders lie in planes of constant z, and a ray that stays at one z crosses none of them.
    if (std::fabs(origin.z - end.z) <= kRayPlaneEpsilon)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    // The ray's own z range serves as the depth limits, so only colliders whose plane lies between
    // its two ends are considered.
    const Physics2DQueryFilter filter(layerMask, origin.z, end.z, nullptr);
    // The ray is first flattened onto the xy plane to find candidates. The start check is forced:
    // a ray straight along z flattens to a point, and then the overlap at the origin is the only
    // way to find anything.
    RunRay(b2Vec2(origin.x, origin.y), b2Vec2(end.x, end.y), filter, true, found);
    if (found.empty())
        return 0;
    const bool ascending = end.z > origin.z;
    // Orders the candidates as the ray meets their planes. Going down in z the keys are negated:
    // depths 5 and 2 become -5 and -2, so 5 comes first.
    SortHits(found.begin(), found.end(), [ascending](const RaycastHit2D& hit) {
        const float depth = GetColliderDepth(*hit.collider);
        return ascending ? depth : -depth;
    });
    for (RaycastHit2D& hit : found)
    {
        // The plane z = the collider's depth, facing the ray (IntersectRayPlane).
        const float depth = GetColliderDepth(*hit.collider);
        const float normalZ = ascending ? 1.0f : -1.0f;
        // Positive in both directions, since the plane's normal sign follows the ray: -1 times a
        // negative z component when descending.
        const float along = normalZ * unit.z;
        // The ends may differ enough in z over a long ray while the unit direction is still almost
        // parallel to the plane; dividing by such a value would make t unreliable.
        if (std::fabs(along) <= kRayPlaneEpsilon)
            continue;
        // From z = 10 straight down to depth 4: -(-10 + 4) / 1 = 6, the distance along the ray to
        // the plane.
        const float t = -(normalZ * origin.z - normalZ * depth) / along;
        // Drops planes at or behind the origin, and also a NaN, which fails the comparison.
        if (!(t > 0.0f))
            continue;
        const Vector2f q(origin.x + unit.x * t, origin.y + unit.y * t);
        // The flattened ray only shows that the collider lies somewhere below the path. The hit
        // counts only if the point where the ray crosses this collider's plane is inside it.
        if (!hit.collider->OverlapPoint(q))
            continue;
        hit.point = q;
        hit.distance = hit.fraction = t * scale;
        // Added in plane order, so the nearest hit is first and the limited version can simply cut
        // the list.
        hits.push_back(hit);
    }
    return static_cast<int>(hits.size());
}

int Physics2DManager::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance,
                                         uint32_t layerMask, RaycastHit2D* hits, int limit) const
{
    if (limit <= 0)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    GetRayIntersectionAll(origin, direction, distance, layerMask, found);
    return CopyHits(found, hits, limit);
}

// ---- Overlaps

Collider2D* Physics2DManager::OverlapPoint(const Vector2f& point, const Physics2DQueryFilter& filter) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // Takes the lowest z among all colliders at the point, as the list is sorted by depth; null
    // when there is none.
    return OverlapPointAll(point, filter, colliders) > 0 ? colliders[0] : nullptr;
}

int Physics2DManager::OverlapPointAll(const Vector2f& point, const Physics2DQueryFilter& filter,
                                      dynamic_array<Collider2D*>& colliders) const
{
    colliders.clear();
    const b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return 0;
    Physics2DOverlapQuery query(filter, colliders);
    query.SetPoint(ToB2Query(point));
    query.Run(*world);
    return FinishOverlap(colliders);
}

int Physics2DManager::OverlapCircleAll(const Vector2f& centre, float radius, const Physics2DQueryFilter& filter,
                                       dynamic_array<Collider2D*>& colliders) const
{
    // A radius of 0 or less also ends up here and tests the centre alone.
    if (radius < kPointRadius)
        return OverlapPointAll(centre, filter, colliders);
    b2CircleShape circle;
    circle.m_p = ToB2Query(centre);
    circle.m_radius = radius;
    return OverlapShape(circle, filter, colliders);
}

int Physics2DManager::OverlapBoxAll(const Vector2f& centre, const Vector2f& size, float angle,
                                    const Physics2DQueryFilter& filter, dynamic_array<Collider2D*>& colliders) const
{
    const float x = size.x > kMinCastSize ? size.x : kMinCastSize;
    const float y = size.y > kMinCastSize ? size.y : kMinCastSize;
    b2PolygonShape box;
    // Centre and angle are built into the polygon because the overlap query places its shape with
    // the identity transform.
    box.SetAsBox(x * 0.5f, y * 0.5f, ToB2Query(centre), angle * kQueryDegreesToRadians);
    return OverlapShape(box, filter, colliders);
}

int Physics2DManager::OverlapAreaAll(const Vector2f& pointA, const Vector2f& pointB, const Physics2DQueryFilter& filter,
                                     dynamic_array<Collider2D*>& colliders) const
{
    // Any two opposite corners will do, in either order: (4, 1) and (0, 3) give the centre (2, 2)
    // and the size (4, 2). Corners sharing an x or y give a zero side, which the box overlap
    // raises to its minimum.
    const Vector2f centre((pointA.x + pointB.x) * 0.5f, (pointA.y + pointB.y) * 0.5f);
    const Vector2f size(std::fabs(pointA.x - pointB.x), std::fabs(pointA.y - pointB.y));
    return OverlapBoxAll(centre, size, 0.0f, filter, colliders);
}

int Physics2DManager::OverlapCapsuleAll(const Vector2f& centre, const Vector2f& size, int32_t capsuleDirection,
                                        float angle, const Physics2DQueryFilter& filter,
                                        dynamic_array<Collider2D*>& colliders) const
{
    b2CapsuleShape capsule;
    MakeQueryCapsule(capsule, size, capsuleDirection, ToB2Query(centre), angle * kQueryDegreesToRadians);
    return OverlapShape(capsule, filter, colliders);
}

// ---- The interface operations other subsystems call

bool Physics2DManager::RaycastForCamera(const float origin[3], const float direction[3], float distance,
                                        uint32_t layerMask, void* hitBuffer)
{
    // The buffer must have room for one RaycastHit2D. It is written only when the result is true.
    return GetRayIntersection(Vector3f(origin[0], origin[1], origin[2]),
                              Vector3f(direction[0], direction[1], direction[2]), distance, layerMask,
                              static_cast<RaycastHit2D*>(hitBuffer), 1) > 0;
}

GameObject* Physics2DManager::GetHitGameObject(const void* hit)
{
    // Expects a record as the camera ray writes it. A null pointer or a record without a collider
    // gives null.
    const Collider2D* collider = hit != nullptr ? static_cast<const RaycastHit2D*>(hit)->collider : nullptr;
    return collider != nullptr ? GetColliderGameObject(*const_cast<Collider2D*>(collider)) : nullptr;
}

GameObject* Physics2DManager::GetColliderGameObject(Component& component)
{
    if (!component.IsDerivedFrom(Collider2D::s_TypeRecord))
        return component.GetGameObjectPtr();
    const Collider2D& collider = static_cast<const Collider2D&>(component);
    // The body's object takes precedence, so a collider on a child object answers with the object
    // that carries its Rigidbody2D. Without a body it answers with its own.
    if (const Rigidbody2D* body = collider.GetAttachedRigidbody(false))
        return body->GetGameObjectPtr();
    return collider.GetGameObjectPtr();
}

bool Physics2DManager::Raycast(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask,
                               Component*& outCollider)
{
    RaycastHit2D hit;
    const Physics2DQueryFilter filter(layerMask, -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::infinity(), nullptr);
    // The hit is left unset on a miss, so the count has to be checked before the collider is read.
    // The output is always assigned, null included.
    outCollider = Raycast(origin, direction, distance, filter, false, &hit, 1) > 0 ? hit.collider : nullptr;
    return outCollider != nullptr;
}

void Physics2DManager::CollideParticles(const void* blocks, int32_t particleCount, void* outCollisions,
                                        uint32_t layerMask)
{
    const Physics2DParticleCollisionBlock* block = static_cast<const Physics2DParticleCollisionBlock*>(blocks);
    // The caller passes its own array through the untyped pointer. Records are added to it and it
    // is not cleared.
    dynamic_array<Physics2DParticleCollision>& out = *static_cast<dynamic_array<Physics2DParticleCollision>*>(outCollisions);
    const Physics2DQueryFilter filter(layerMask, -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::infinity(), nullptr);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // Each block holds four particles side by side: six particles take two blocks, and the second
    // has two unused lanes.
    for (int32_t first = 0; first < particleCount; first += 4, ++block)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            // Unused lanes of the last block carry an index at or past the count and are skipped.
            if (block->indices[lane] >= particleCount)
                continue;
            const float dx = block->newX[lane] - block->previousX[lane];
            const float dy = block->newY[lane] - block->previousY[lane];
            const float squared = dx * dx + dy * dy;
            const float length = std::sqrt(squared);
            // A very short move has no reliable direction. One of 0.003 squares to 0.000009, below
            // the threshold, so the circle is tested where it was and only reports what it touches
            // there.
            const Vector2f direction = squared > 0.00001f ? Vector2f(dx / length, dy / length) : Vector2f(0.0f, 0.0f);
            const Vector2f from(block->previousX[lane], block->previousY[lane]);
            // Each call clears the list, so one array serves all particles. A radius too small for
            // the cast finds nothing.
            if (CircleCast(from, block->radius[lane], direction, length, filter, hits) == 0)
                continue;
            const RaycastHit2D& hit = hits[0];
            const Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false);
            const float z = block->previousZ[lane];
            Physics2DParticleCollision record;
            record.particleIndex = block->indices[lane];
            record.position[0] = from.x, record.position[1] = from.y, record.position[2] = z;
            // The full displacement of the step, not the unit direction used for the cast.
            record.direction[0] = dx, record.direction[1] = dy, record.direction[2] = 0.0f;
            record.normal[0] = hit.normal.x, record.normal[1] = hit.normal.y, record.normal[2] = 0.0f;
            // The particle's centre at the moment of contact, moved slightly out along the normal
            // so that it does not lie exactly on the point of touching.
            record.contactPosition[0] = hit.centroid.x + 0.000001f * hit.normal.x;
            record.contactPosition[1] = hit.centroid.y + 0.000001f * hit.normal.y;
            record.contactPosition[2] = z;
            record.colliderInstanceID = hit.collider->GetInstanceID();
            // Falls back to the collider's own ID when no body is attached, so the field always
            // names an object.
            record.bodyInstanceID = body != nullptr ? body->GetInstanceID() : hit.collider->GetInstanceID();
            out.push_back(record);
        }
    }
}

// The result is packed: of three IDs whose second no longer exists, two colliders are written, so
// positions need not match the input. The output array should have room for as many entries as
// there are IDs.
int32_t Physics2DManager::ResolveColliders(const int32_t* instanceIDs, Component** outColliders, int32_t count)
{
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        Object* object = InstanceIDToObject(instanceIDs[i]);
        if (object == nullptr)
            continue;
        // An ID may name a game object or any of its components; both lead to the owner, whose
        // Collider2D is then looked up. Other objects give no owner and are skipped.
        GameObject* owner = object->IsDerivedFrom(GameObject::s_TypeRecord)
                                ? static_cast<GameObject*>(object)
                                : (object->IsDerivedFrom(Component::s_TypeRecord)
                                       ? static_cast<Component*>(object)->GetGameObjectPtr()
                                       : nullptr);
        Component* collider = owner != nullptr ? owner->QueryComponentByType(Collider2D::s_TypeRecord) : nullptr;
        if (collider != nullptr)
            outColliders[written++] = collider;
    }
    return written;
}

void Physics2DManager::OverlapParticles(void* blocks, Component* const* colliders, int32_t colliderCount)
{
    // The results go into the caller's block. A lane is only ever set to 1 here, never reset, so
    // the flags have to be cleared beforehand.
    Physics2DParticleOverlapBlock& block = *static_cast<Physics2DParticleOverlapBlock*>(blocks);
    for (int lane = 0; lane < 4; ++lane)
    {
        const b2Vec2 point(block.x[lane], block.y[lane]);
        b2RayCastInput ray;
        ray.p1 = point;
        ray.p2 = b2Vec2(block.secondX[lane], block.secondY[lane]);
        ray.maxFraction = 1.0f;
        for (int32_t c = 0; c < colliderCount; ++c)
        {
            // Cast without a check, so the array must hold only Collider2D components, such as
            // those ResolveColliders writes.
            const Collider2D* collider = static_cast<const Collider2D*>(colliders[c]);
            bool hit = false;
            for (const b2Fixture* fixture : collider->GetFixtures())
            {
                b2RayCastOutput output;
                const b2Transform& xf = fixture->GetBody()->GetTransform();
                // The point test is tried first; the ray from the first to the second position
                // then catches a particle that starts outside and meets the shape on its way.
                if (fixture->GetShape()->TestPoint(xf, point) || fixture->GetShape()->RayCast(&output, ray, xf, 0))
                {
                    hit = true;
                    break;
                }
            }
            if (hit)
            {
                block.inside[lane] = 1;
                // One collider is enough to mark the lane, so the remaining ones are not tested.
                break;
            }
        }
    }
}

Vector2f Physics2DManager::GetRigidbodyVelocity(const Rigidbody2D& body)
{
    return body.GetVelocity();
}

bool Physics2DManager::GetUseFullKinematicContacts(const Rigidbody2D& body)
{
    return body.GetUseFullKinematicContacts();
}
