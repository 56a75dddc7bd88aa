/*
 * Builds each contact kind and computes its manifold by casting the fixtures' shapes and passing
 * them to the collision routine for the pair. A chain first yields the child edge that m_indexA
 * selects. Capsules are put together from a body polygon or core segment and two cap circles,
 * tried in turn, and a result is kept only if its normal belongs to the feature that produced it.
 * A manifold left with zero points means no contact. The casts are unchecked and rest on the
 * registry's fixture order.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2ContactKinds.h"

#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CapsuleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"

#include <new>

// Each kind is constructed inside a block from the allocator, so it must be released through
// b2ContactDestroy and never with delete.
#define B2_CONTACT_CREATE(Name)                                                                              \
    b2Contact* Name::Create(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB,            \
                            b2BlockAllocator* allocator)                                                     \
    {                                                                                                        \
        void* mem = allocator->Allocate(sizeof(Name));                                                       \
        return new (mem) Name(fixtureA, indexA, fixtureB, indexB);                                           \
    }

B2_CONTACT_CREATE(b2CircleContact)
B2_CONTACT_CREATE(b2EdgeAndCircleContact)
B2_CONTACT_CREATE(b2EdgeAndPolygonContact)
B2_CONTACT_CREATE(b2PolygonAndCircleContact)
B2_CONTACT_CREATE(b2PolygonContact)
B2_CONTACT_CREATE(b2ChainAndCircleContact)
B2_CONTACT_CREATE(b2ChainAndPolygonContact)
B2_CONTACT_CREATE(b2CapsuleAndCircleContact)
B2_CONTACT_CREATE(b2PolygonAndCapsuleContact)
B2_CONTACT_CREATE(b2EdgeAndCapsuleContact)
B2_CONTACT_CREATE(b2ChainAndCapsuleContact)
B2_CONTACT_CREATE(b2CapsuleContact)

#undef B2_CONTACT_CREATE

void b2CircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideCircles(manifold, static_cast<b2CircleShape*>(m_fixtureA->GetShape()), xfA,
                     static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2EdgeAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndCircle(manifold, static_cast<b2EdgeShape*>(m_fixtureA->GetShape()), xfA,
                           static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2EdgeAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndPolygon(manifold, static_cast<b2EdgeShape*>(m_fixtureA->GetShape()), xfA,
                            static_cast<b2PolygonShape*>(m_fixtureB->GetShape()), xfB);
}

void b2PolygonAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygonAndCircle(manifold, static_cast<b2PolygonShape*>(m_fixtureA->GetShape()), xfA,
                              static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2PolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygons(manifold, static_cast<b2PolygonShape*>(m_fixtureA->GetShape()), xfA,
                      static_cast<b2PolygonShape*>(m_fixtureB->GetShape()), xfB);
}

void b2ChainAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2ChainShape* chain = static_cast<b2ChainShape*>(m_fixtureA->GetShape());
    b2EdgeShape edge;
    // The child index picks one segment of the chain; the local edge needs to last only for this
    // call.
    chain->GetChildEdge(&edge, m_indexA);
    b2CollideEdgeAndCircle(manifold, &edge, xfA, static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2ChainAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2ChainShape* chain = static_cast<b2ChainShape*>(m_fixtureA->GetShape());
    const b2PolygonShape* polygon = static_cast<b2PolygonShape*>(m_fixtureB->GetShape());
    b2EdgeShape edge;
    chain->GetChildEdge(&edge, m_indexA);

    // A chain within the skin collides as edges with their ghost vertices; a thicker one as a
    // rounded segment.
    if (b2_polygonRadius >= chain->m_radius && b2_polygonRadius >= polygon->m_radius)
    {
        // With b2_polygonRadius at 0.01, a chain and a polygon of radius 0.01 both take this path;
        // a radius of 0.05 on either sends the pair to the rounded segment below.
        b2CollideEdgeAndPolygon(manifold, &edge, xfA, polygon, xfB);
        return;
    }
    b2PolygonShape segment;
    // Only the edge's two end points go into this polygon, so the neighbouring vertices have no
    // influence on the result.
    segment.SetAsEdge(edge.m_vertex1, edge.m_vertex2);
    segment.m_radius = chain->m_radius;
    b2CollidePolygons(manifold, &segment, xfA, polygon, xfB);
}

// ---- Capsules ----------------------------------------------------------------------------------
// A capsule is tried piece by piece: the body rectangle when the result lies on a side, then each
// cap circle when the result lies on that cap's outer half. The first accepted piece wins;
// refused ones are discarded.

namespace
{
// |cross| of the float just below 1: the normal is perpendicular to the axis.
constexpr float kSideNormalCross = 0.99999988f;

// A body polygon without vertices means the capsule has no sides to hit; callers then skip its
// body, side and cap-half tests.
bool HasBody(const b2CapsuleShape* capsule)
{
    return capsule->m_body.m_count > 0;
}

// From p2 to p1, unit unless the caps coincide.
b2Vec2 Axis(const b2CapsuleShape* capsule)
{
    // Caps at (0, 1) and (0, -1) give (0, 1). The result is in the capsule's own frame, so world
    // normals must be rotated into that frame before they are compared with it.
    b2Vec2 u = capsule->m_vertex1 - capsule->m_vertex2;
    if (u.Length() >= b2_epsilon)
        u.Normalize();
    return u;
}

b2Vec2 Normalized(b2Vec2 v)
{
    // A vector too short to normalise is returned as it is. A zero direction therefore gives a dot
    // product of 0 in PassesCapTest and is accepted for either cap, which covers circles with
    // coincident centres.
    if (v.Length() >= b2_epsilon)
        v.Normalize();
    return v;
}

bool IsSideNormal(const b2Vec2& axis, const b2Vec2& localNormal)
{
    // Both arguments are in the capsule's frame. For axis (0, 1) and normal (1, 0) the cross
    // product is -1, and the absolute value accepts either side. A normal tilted by one degree
    // gives about 0.99985 and is refused.
    return b2Abs(b2Cross(axis, localNormal)) >= kSideNormalCross;
}

// Whether a direction (capsule frame, away from the capsule) lies on the outer half of the cap
// at p1 (first) or p2.
bool PassesCapTest(const b2Vec2& axis, const b2Vec2& direction, bool firstCap)
{
    // The axis is turned to point out of the tested cap. With axis (0, 1), direction (1, 1) gives
    // about 0.71 for the first cap and -0.71 for the second. Zero passes, so a direction straight
    // to the side is accepted by both caps and leaves no gap between cap and side.
    return b2Dot(Normalized(direction), firstCap ? axis : -axis) >= 0.0f;
}

// The manifold's normal in world space, from A to B.
b2Vec2 WorldNormal(const b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2WorldManifold worldManifold;
    // Only the normal is read, and the radii affect just the points and separations, so zeros will
    // do. Callers ask only while the manifold has points.
    worldManifold.Initialize(manifold, xfA, 0.0f, xfB, 0.0f);
    return worldManifold.normal;
}

b2CircleShape Cap(const b2CapsuleShape* capsule, bool firstCap)
{
    b2CircleShape cap;
    cap.m_radius = capsule->m_radius;
    cap.m_p = firstCap ? capsule->m_vertex1 : capsule->m_vertex2;
    return cap;
}

b2PolygonShape Segment(const b2CapsuleShape* capsule)
{
    b2PolygonShape segment;
    // The line between the cap centres with the capsule's radius around it, so its long sides
    // match the capsule's sides.
    segment.SetAsEdge(capsule->m_vertex1, capsule->m_vertex2);
    segment.m_radius = capsule->m_radius;
    return segment;
}

// A two-vertex polygon has no inside, but the polygon-circle routine takes a centre lying exactly
// on the segment's line beyond its ends for one inside and answers the segment's side normal.
// Two capsules standing end on end in line would then push each other sideways; such a result is
// refused so that the caps meet instead.
bool IsBeyondSegmentEnds(const b2PolygonShape& segment, const b2Transform& xfSegment,
                         const b2CircleShape& circle, const b2Transform& xfCircle)
{
    // The circle's centre is taken into the segment's frame and projected on it without dividing
    // by the length. For a segment from (0, -1) to (0, 1), d·d is 4: a centre at (0, 2) gives t =
    // 6, beyond the end, and one at (1, 0) gives t = 2, between the ends.
    const b2Vec2 c = b2MulT(xfSegment, b2Mul(xfCircle, circle.m_p));
    const b2Vec2 d = segment.m_vertices[1] - segment.m_vertices[0];
    const float t = b2Dot(c - segment.m_vertices[0], d);
    return t < 0.0f || t > b2Dot(d, d);
}

// Shape A (polygon, edge or chain segment) against capsule B. collideBody and collideCap run the
// routines of A's kind against a polygon and a circle.
template <typename CollideBody, typename CollideCap>
void CollideWithCapsule(b2Manifold* manifold, const b2Transform& xfA, const b2CapsuleShape* capsule,
                        const b2Transform& xfB, CollideBody collideBody, CollideCap collideCap)
{
    const b2Vec2 u = Axis(capsule);
    const bool hasBody = HasBody(capsule);

    if (hasBody)
    {
        collideBody(manifold, &capsule->m_body);
        // The world normal is rotated into the capsule's frame, where u is expressed. A normal
        // that is not perpendicular to the axis came from an end or corner of the rectangle, which
        // the caps have to answer for.
        if (manifold->pointCount > 0 && IsSideNormal(u, b2MulT(xfB.q, WorldNormal(manifold, xfA, xfB))))
        {
            // The points lie on the body rectangle, not on the core line, so its skin radius
            // replaces the full capsule radius that Update stored. The cap path below keeps the
            // stored radius, which is the cap's own.
            manifold->radiusB = b2_polygonRadius;
            return;
        }
        manifold->pointCount = 0;
    }

    for (int32 cap = 0; cap < 2; ++cap)
    {
        const bool firstCap = cap == 0;
        const b2CircleShape circle = Cap(capsule, firstCap);
        collideCap(manifold, &circle);
        if (manifold->pointCount > 0)
        {
            // WorldNormal runs from A to B, so its negative points out of the capsule, as
            // PassesCapTest expects.
            const b2Vec2 away = b2MulT(xfB.q, -WorldNormal(manifold, xfA, xfB));
            if (!hasBody || PassesCapTest(u, away, firstCap))
                return;
            manifold->pointCount = 0;
        }
        // Without a body the first cap stands for the whole capsule, so a miss here is final.
        if (!hasBody)
            return;
    }
}
} // namespace

void b2PolygonAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA,
                                          const b2Transform& xfB)
{
    const b2PolygonShape* polygon = static_cast<b2PolygonShape*>(m_fixtureA->GetShape());
    CollideWithCapsule(
        manifold, xfA, static_cast<b2CapsuleShape*>(m_fixtureB->GetShape()), xfB,
        [&](b2Manifold* m, const b2PolygonShape* body) { b2CollidePolygons(m, polygon, xfA, body, xfB); },
        [&](b2Manifold* m, const b2CircleShape* cap)
        { b2CollidePolygonAndCircle(m, polygon, xfA, cap, xfB); });
}

void b2EdgeAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2EdgeShape* edge = static_cast<b2EdgeShape*>(m_fixtureA->GetShape());
    // The edge goes to the edge routines as it is, whereas a chain child is first turned into a
    // rounded segment.
    CollideWithCapsule(
        manifold, xfA, static_cast<b2CapsuleShape*>(m_fixtureB->GetShape()), xfB,
        [&](b2Manifold* m, const b2PolygonShape* body) { b2CollideEdgeAndPolygon(m, edge, xfA, body, xfB); },
        [&](b2Manifold* m, const b2CircleShape* cap) { b2CollideEdgeAndCircle(m, edge, xfA, cap, xfB); });
}

void b2ChainAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2ChainShape* chain = static_cast<b2ChainShape*>(m_fixtureA->GetShape());
    b2EdgeShape edge;
    chain->GetChildEdge(&edge, m_indexA);
    // Unlike b2ChainAndPolygonContact, this has no branch for thin chains: the child is a rounded
    // two-vertex polygon against both the capsule's body and its caps, whatever the chain's
    // radius.
    b2PolygonShape segment;
    segment.SetAsEdge(edge.m_vertex1, edge.m_vertex2);
    segment.m_radius = chain->m_radius;
    CollideWithCapsule(
        manifold, xfA, static_cast<b2CapsuleShape*>(m_fixtureB->GetShape()), xfB,
        [&](b2Manifold* m, const b2PolygonShape* body) { b2CollidePolygons(m, &segment, xfA, body, xfB); },
        [&](b2Manifold* m, const b2CircleShape* cap)
        { b2CollidePolygonAndCircle(m, &segment, xfA, cap, xfB); });
}

void b2CapsuleAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2CapsuleShape* capsule = static_cast<b2CapsuleShape*>(m_fixtureA->GetShape());
    const b2CircleShape* circle = static_cast<b2CircleShape*>(m_fixtureB->GetShape());
    const b2Vec2 u = Axis(capsule);
    const bool hasBody = HasBody(capsule);
    // The circle's centre in the capsule's frame, the frame of u and of the cap centres.
    const b2Vec2 c = b2MulT(xfA, b2Mul(xfB, circle->m_p));

    // The caps come before the side here. For two circles the line between the centres gives the
    // direction, so no world manifold is needed for the cap test.
    for (int32 cap = 0; cap < 2; ++cap)
    {
        const bool firstCap = cap == 0;
        const b2CircleShape capCircle = Cap(capsule, firstCap);
        b2CollideCircles(manifold, &capCircle, xfA, circle, xfB);
        if (manifold->pointCount > 0)
        {
            if (!hasBody || PassesCapTest(u, c - capCircle.m_p, firstCap))
                return;
            manifold->pointCount = 0;
        }
        if (!hasBody)
            return;
    }

    // Reached when no cap accepted. With cap centres (0, 1) and (0, -1) and both radii 0.5, a
    // circle at (0.8, 0) is about 1.28 from either centre and misses both caps, yet lies only 0.8
    // from the segment: it touches the side with normal (1, 0).
    const b2PolygonShape segment = Segment(capsule);
    b2CollidePolygonAndCircle(manifold, &segment, xfA, circle, xfB);
    if (manifold->pointCount > 0 && !IsSideNormal(u, b2MulT(xfA.q, WorldNormal(manifold, xfA, xfB))))
        manifold->pointCount = 0;
}

void b2CapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2CapsuleShape* capsuleA = static_cast<b2CapsuleShape*>(m_fixtureA->GetShape());
    const b2CapsuleShape* capsuleB = static_cast<b2CapsuleShape*>(m_fixtureB->GetShape());
    const b2Vec2 uA = Axis(capsuleA);
    const b2Vec2 uB = Axis(capsuleB);
    const bool bodyA = HasBody(capsuleA);
    const bool bodyB = HasBody(capsuleB);

    if (bodyA)
    {
        if (bodyB)
        {
            b2CollidePolygons(manifold, &capsuleA->m_body, xfA, &capsuleB->m_body, xfB);
            if (manifold->pointCount > 0)
            {
                const b2Vec2 n = WorldNormal(manifold, xfA, xfB);
                // Two sides meet only if the normal is perpendicular to both axes, as with
                // parallel capsules side by side. Crossed capsules fail this and go on to the cap
                // tests.
                if (IsSideNormal(uA, b2MulT(xfA.q, n)) && IsSideNormal(uB, b2MulT(xfB.q, n)))
                {
                    // Both sets of points come from body rectangles, so both stored capsule radii
                    // give way to the skin radius.
                    manifold->radiusA = b2_polygonRadius;
                    manifold->radiusB = b2_polygonRadius;
                    return;
                }
            }
            manifold->pointCount = 0;
        }

        // A's side against B's caps.
        const b2PolygonShape segmentA = Segment(capsuleA);
        // A capsule B without a body is tested by its first cap alone, and the cap-half test below
        // is skipped for it.
        for (int32 cap = 0; cap < (bodyB ? 2 : 1); ++cap)
        {
            const bool firstCap = cap == 0;
            const b2CircleShape capB = Cap(capsuleB, firstCap);
            b2CollidePolygonAndCircle(manifold, &segmentA, xfA, &capB, xfB);
            if (manifold->pointCount > 0)
            {
                const b2Vec2 n = WorldNormal(manifold, xfA, xfB);
                // The normal must be perpendicular to A's axis, the cap's centre must project
                // between A's ends, and -n, which points out of B, must lie on the cap's outer
                // half. Otherwise another pair of features has to answer.
                if (IsSideNormal(uA, b2MulT(xfA.q, n)) && !IsBeyondSegmentEnds(segmentA, xfA, capB, xfB) &&
                    (!bodyB || PassesCapTest(uB, b2MulT(xfB.q, -n), firstCap)))
                    return;
            }
            manifold->pointCount = 0;
        }
    }

    if (bodyB)
    {
        // B's side against A's caps, with B as the reference shape.
        const b2PolygonShape segmentB = Segment(capsuleB);
        for (int32 cap = 0; cap < 2; ++cap)
        {
            const bool firstCap = cap == 0;
            const b2CircleShape capA = Cap(capsuleA, firstCap);
            // B's segment is passed first with its own transform, so the routine describes the
            // contact in B's frame as if B were shape A.
            b2CollidePolygonAndCircle(manifold, &segmentB, xfB, &capA, xfA);
            if (manifold->pointCount > 0)
            {
                // Must be set before WorldNormal is called: it makes the local normal be read in
                // B's frame and turned to run from A to B. Left as the routine wrote it, the
                // normal would be rotated by A's transform and point the wrong way.
                manifold->type = b2Manifold::e_faceB;
                const b2Vec2 n = WorldNormal(manifold, xfA, xfB);
                // Here n points out of A, so it goes to A's cap test without the negation used for
                // B's caps above.
                if (IsSideNormal(uB, b2MulT(xfB.q, n)) && !IsBeyondSegmentEnds(segmentB, xfB, capA, xfA) &&
                    (!bodyA || PassesCapTest(uA, b2MulT(xfA.q, n), firstCap)))
                    return;
            }
            manifold->pointCount = 0;
        }
    }

    // Cap against cap; a capsule without a body has only its first cap.
    for (int32 capA = 0; capA < (bodyA ? 2 : 1); ++capA)
    {
        for (int32 capB = 0; capB < (bodyB ? 2 : 1); ++capB)
        {
            const bool firstA = capA == 0;
            const bool firstB = capB == 0;
            const b2CircleShape circleA = Cap(capsuleA, firstA);
            const b2CircleShape circleB = Cap(capsuleB, firstB);
            b2CollideCircles(manifold, &circleA, xfA, &circleB, xfB);
            if (manifold->pointCount == 0)
                continue;
            const b2Vec2 centreA = b2Mul(xfA, circleA.m_p);
            const b2Vec2 centreB = b2Mul(xfB, circleB.m_p);
            // Each direction runs from a capsule's own cap centre to the other's, in that
            // capsule's frame, and both must lie on the outer halves. Take A with caps at (0, 1)
            // and (0, -1), B with caps at (0, 4) and (0, 2), and radii of 0.6: A's first cap and
            // B's second are 1 apart, under 1.2, and each direction points straight out of its
            // cap, so the pair is accepted.
            const bool acceptA = !bodyA || PassesCapTest(uA, b2MulT(xfA.q, centreB - centreA), firstA);
            const bool acceptB = !bodyB || PassesCapTest(uB, b2MulT(xfB.q, centreA - centreB), firstB);
            if (acceptA && acceptB)
                return;
            // Also clears a refusal of the last pair, so running out of pairs ends with no
            // contact.
            manifold->pointCount = 0;
        }
    }
}
