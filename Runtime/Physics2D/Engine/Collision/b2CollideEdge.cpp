/*
 * Collides one edge with a circle or a convex polygon, using the vertices beside the edge, where
 * it has them, to make joined edges act as one surface. The circle case sorts the centre into the
 * region of either end or of the face between them. The polygon case works in the edge's frame: it
 * chooses a side and the limits for the normal, finds the axis of least penetration, then clips
 * the incident segment against the reference face. Collide fills the collider's members before it
 * calls the two separation queries, which depend on them. A point count of zero means no contact.
 */
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Collision/b2Collision.h"

// A circle against one edge. A circle in a vertex region claimed by the neighbouring edge is
// left to that edge, so a chain reports it once.
void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                            const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;

    // The circle's centre in the edge's frame.
    const b2Vec2 Q = b2MulT(xfA, b2Mul(xfB, circleB->m_p));

    const b2Vec2 A = edgeA->m_vertex1, B = edgeA->m_vertex2;
    const b2Vec2 e = B - A;

    // Barycentric coordinates of Q's projection.
    const float u = b2Dot(e, B - Q);
    // Both values are scaled by the squared edge length, so their signs choose the region without
    // a division. With A (0,0), B (4,0) and Q (1,2), u is 12 and v is 4.
    const float v = b2Dot(e, Q - A);

    const float radius = edgeA->m_radius + circleB->m_radius;

    // A contact with one of the edge's end vertices, as two circles.
    auto vertexContact = [&](const b2Vec2& vertex, uint8 vertexIndex)
    {
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_circles;
        manifold->localNormal.SetZero();
        manifold->localPoint = vertex;
        // The index tells the two ends apart, and the vertex type tells both from a face contact,
        // whose index is also 0.
        manifold->points[0].id.cf = {vertexIndex, 0, b2ContactFeature::e_vertex, b2ContactFeature::e_vertex};
        manifold->points[0].localPoint = circleB->m_p;
    };

    if (v <= 0.0f)
    {
        // Region A; the previous edge claims it when it exists and the centre lies beyond.
        if (b2DistanceSquared(Q, A) > radius * radius)
            return;
        // With vertex0 (-1,0), A (0,0) and Q (-0.2,0.1) the product is 0.2, so Q projects onto the
        // previous edge and is left to it.
        if (edgeA->m_hasVertex0 && b2Dot(A - edgeA->m_vertex0, A - Q) > 0.0f)
            return;
        vertexContact(A, 0);
        return;
    }

    if (u <= 0.0f)
    {
        // Region B, likewise with the next edge.
        if (b2DistanceSquared(Q, B) > radius * radius)
            return;
        if (edgeA->m_hasVertex3 && b2Dot(edgeA->m_vertex3 - B, Q - B) > 0.0f)
            return;
        vertexContact(B, 1);
        return;
    }

    // Region AB.
    const float den = b2Dot(e, e);
    // The sum u + v equals den, and both are positive here, so den is not zero; an edge of no
    // length gives v = 0 and returns in region A. For the numbers above, P is (12 * A + 4 * B) /
    // 16 = (1,0).
    const b2Vec2 P = (1.0f / den) * (u * A + v * B);
    if (b2DistanceSquared(Q, P) > radius * radius)
        return;

    // Edges collide with circles from both sides, so the perpendicular is turned toward the
    // centre.
    b2Vec2 n(-e.y, e.x);
    if (b2Dot(n, Q - A) < 0.0f)
        n.Set(-n.x, -n.y);
    n.Normalize();

    manifold->pointCount = 1;
    manifold->type = b2Manifold::e_faceA;
    manifold->localNormal = n;
    manifold->localPoint = A;
    manifold->points[0].id.cf = {0, 0, b2ContactFeature::e_face, b2ContactFeature::e_vertex};
    manifold->points[0].localPoint = circleB->m_p;
}

namespace
{
// The polygon in the edge's frame.
struct b2TempPolygon
{
    // Vertices and normals keep the indices of the source polygon, so an index found here also
    // addresses the polygon's own arrays.
    b2Vec2 vertices[b2_maxPolygonVertices];
    b2Vec2 normals[b2_maxPolygonVertices];
    int32 count = 0;
};

// A separating axis candidate.
struct b2EPAxis
{
    enum Type
    {
        e_unknown,
        e_edgeA,
        e_edgeB
    };

    // Stays unknown when no polygon normal is acceptable, and the caller then falls back on the
    // edge's axis.
    Type type = e_unknown;
    // For e_edgeB this is the polygon's face; for e_edgeA it is 0 on the front and 1 on the back.
    int32 index = -1;
    float separation = -b2_maxFloat;
};

// The reference face used for clipping.
struct b2ReferenceFace
{
    int32 i1 = 0, i2 = 0;
    b2Vec2 v1, v2;
    b2Vec2 normal;
    // The side normals point outward past v1 and v2, and the offsets place the clipping lines
    // through those vertices.
    b2Vec2 sideNormal1;
    float sideOffset1 = 0.0f;
    b2Vec2 sideNormal2;
    float sideOffset2 = 0.0f;
};

// Edge against polygon with the edge's neighbours taken into account: the collision normal is
// kept within the limits the neighbouring edges allow, so a polygon sliding across the joint of
// two edges never catches on the shared vertex.
class b2EPCollider
{
public:
    void Collide(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                 const b2PolygonShape* polygonB, const b2Transform& xfB);
    b2EPAxis ComputeEdgeSeparation() const;
    b2EPAxis ComputePolygonSeparation() const;

private:
    b2TempPolygon m_polygonB;

    // Takes the polygon's frame to the edge's; its inverse carries contact points back.
    b2Transform m_xf;
    b2Vec2 m_centroidB;
    // The outer two vertices, and the normals made from them, count only when the edge has those
    // neighbours.
    b2Vec2 m_v0, m_v1, m_v2, m_v3;
    b2Vec2 m_normal0, m_normal1, m_normal2;
    b2Vec2 m_normal;
    // The lower limit bounds normals that turn from m_normal toward one end of the edge, the upper
    // limit those that turn toward the other.
    b2Vec2 m_lowerLimit, m_upperLimit;
    float m_radius = 0.0f;
    // True when the polygon is on the side m_normal1 points to.
    bool m_front = false;
};
} // namespace

void b2EPCollider::Collide(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                           const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    manifold->pointCount = 0;

    m_xf = b2MulT(xfA, xfB);
    m_centroidB = b2Mul(m_xf, polygonB->m_centroid);

    m_v0 = edgeA->m_vertex0;
    m_v1 = edgeA->m_vertex1;
    m_v2 = edgeA->m_vertex2;
    m_v3 = edgeA->m_vertex3;

    const bool hasVertex0 = edgeA->m_hasVertex0;
    const bool hasVertex3 = edgeA->m_hasVertex3;

    b2Vec2 edge1 = m_v2 - m_v1;
    edge1.Normalize();
    // The normal lies to the right of the direction from v1 to v2: an edge along (1,0) gets
    // (0,-1).
    m_normal1.Set(edge1.y, -edge1.x);
    const float offset1 = b2Dot(m_normal1, m_centroidB - m_v1);
    float offset0 = 0.0f, offset2 = 0.0f;
    bool convex1 = false, convex2 = false;

    if (hasVertex0)
    {
        b2Vec2 edge0 = m_v1 - m_v0;
        edge0.Normalize();
        m_normal0.Set(edge0.y, -edge0.x);
        // Convex is judged from the front: going along (1,0) and then (0,1) gives a cross product
        // of 1, a corner that sticks out toward the normals.
        convex1 = b2Cross(edge0, edge1) >= 0.0f;
        // Each offset is the signed distance of the polygon's centroid from the endless line
        // through that edge.
        offset0 = b2Dot(m_normal0, m_centroidB - m_v0);
    }

    if (hasVertex3)
    {
        b2Vec2 edge2 = m_v3 - m_v2;
        edge2.Normalize();
        m_normal2.Set(edge2.y, -edge2.x);
        convex2 = b2Cross(edge1, edge2) > 0.0f;
        offset2 = b2Dot(m_normal2, m_centroidB - m_v2);
    }

    // Which side of the edge the polygon is on, and how far the normal may turn toward the
    // neighbours before it belongs to them.
    const b2Vec2 N0 = m_normal0, N1 = m_normal1, N2 = m_normal2;
    auto setLimits = [this](bool front, const b2Vec2& frontLower, const b2Vec2& frontUpper,
                            const b2Vec2& backLower, const b2Vec2& backUpper)
    {
        m_front = front;
        if (front)
        {
            m_normal = m_normal1;
            m_lowerLimit = frontLower;
            m_upperLimit = frontUpper;
        }
        else
        {
            m_normal = -m_normal1;
            m_lowerLimit = backLower;
            m_upperLimit = backUpper;
        }
    };

    if (hasVertex0 && hasVertex3)
    {
        // At a convex joint, being in front of either edge is enough; at a concave one the
        // centroid must be in front of both. Front limits open to the neighbour's normal only at
        // convex joints, and back limits only at concave ones, with the normals negated and the
        // ends exchanged.
        if (convex1 && convex2)
            setLimits(offset0 >= 0.0f || offset1 >= 0.0f || offset2 >= 0.0f, N0, N2, -N1, -N1);
        else if (convex1)
            setLimits(offset0 >= 0.0f || (offset1 >= 0.0f && offset2 >= 0.0f), N0, N1, -N2, -N1);
        else if (convex2)
            setLimits(offset2 >= 0.0f || (offset0 >= 0.0f && offset1 >= 0.0f), N1, N2, -N1, -N0);
        else
            setLimits(offset0 >= 0.0f && offset1 >= 0.0f && offset2 >= 0.0f, N1, N1, -N2, -N0);
    }
    else if (hasVertex0)
    {
        // A limit opposite to m_normal on the end without a neighbour rules nothing out, because
        // no unit normal can turn further away than that.
        if (convex1)
            setLimits(offset0 >= 0.0f || offset1 >= 0.0f, N0, -N1, N1, -N1);
        else
            setLimits(offset0 >= 0.0f && offset1 >= 0.0f, N1, -N1, N1, -N0);
    }
    else if (hasVertex3)
    {
        if (convex2)
            setLimits(offset1 >= 0.0f || offset2 >= 0.0f, -N1, N2, -N1, N1);
        else
            setLimits(offset1 >= 0.0f && offset2 >= 0.0f, -N1, N1, -N2, N1);
    }
    else
    {
        setLimits(offset1 >= 0.0f, -N1, -N1, N1, N1);
    }

    // The polygon in the edge's frame.
    m_polygonB.count = polygonB->m_count;
    for (int32 i = 0; i < polygonB->m_count; ++i)
    {
        m_polygonB.vertices[i] = b2Mul(m_xf, polygonB->m_vertices[i]);
        // Normals are only rotated; the translation would spoil their direction.
        m_polygonB.normals[i] = b2Mul(m_xf.q, polygonB->m_normals[i]);
    }

    m_radius = polygonB->m_radius + edgeA->m_radius;

    const b2EPAxis edgeAxis = ComputeEdgeSeparation();
    if (edgeAxis.separation > m_radius)
        return;

    const b2EPAxis polygonAxis = ComputePolygonSeparation();
    if (polygonAxis.type != b2EPAxis::e_unknown && polygonAxis.separation > m_radius)
        return;

    // Prefer the edge's own axis unless the polygon's is clearly better, so it does not flicker.
    const float k_relativeTol = 0.98f;
    // With an edge separation of -0.1 the threshold is -0.097, so a polygon axis at -0.098 is
    // better but does not win.
    const float k_absoluteTol = 0.001f;
    b2EPAxis primaryAxis;
    if (polygonAxis.type == b2EPAxis::e_unknown)
        primaryAxis = edgeAxis;
    else if (polygonAxis.separation > k_relativeTol * edgeAxis.separation + k_absoluteTol)
        primaryAxis = polygonAxis;
    else
        primaryAxis = edgeAxis;

    b2ClipVertex ie[2];
    b2ReferenceFace rf;
    if (primaryAxis.type == b2EPAxis::e_edgeA)
    {
        manifold->type = b2Manifold::e_faceA;

        // The polygon's edge most anti-parallel to the edge normal is the incident edge.
        int32 bestIndex = 0;
        float bestValue = b2Dot(m_normal, m_polygonB.normals[0]);
        for (int32 i = 1; i < m_polygonB.count; ++i)
        {
            const float value = b2Dot(m_normal, m_polygonB.normals[i]);
            if (value < bestValue)
            {
                bestValue = value;
                bestIndex = i;
            }
        }

        const int32 i1 = bestIndex;
        const int32 i2 = i1 + 1 < m_polygonB.count ? i1 + 1 : 0;

        ie[0].v = m_polygonB.vertices[i1];
        ie[0].id.cf.indexA = 0;
        ie[0].id.cf.indexB = static_cast<uint8>(i1);
        ie[0].id.cf.typeA = b2ContactFeature::e_face;
        ie[0].id.cf.typeB = b2ContactFeature::e_vertex;

        ie[1].v = m_polygonB.vertices[i2];
        ie[1].id.cf.indexA = 0;
        ie[1].id.cf.indexB = static_cast<uint8>(i2);
        ie[1].id.cf.typeA = b2ContactFeature::e_face;
        ie[1].id.cf.typeB = b2ContactFeature::e_vertex;

        if (m_front)
        {
            rf.i1 = 0;
            rf.i2 = 1;
            rf.v1 = m_v1;
            rf.v2 = m_v2;
            rf.normal = m_normal1;
        }
        else
        {
            // The ends are exchanged on the back so that the normal is still to the right of v1 to
            // v2, which the side normals below rely on.
            rf.i1 = 1;
            rf.i2 = 0;
            rf.v1 = m_v2;
            rf.v2 = m_v1;
            rf.normal = -m_normal1;
        }
    }
    else
    {
        manifold->type = b2Manifold::e_faceB;

        // Here the polygon's face is the reference, so the edge itself becomes the segment to
        // clip.
        ie[0].v = m_v1;
        ie[0].id.cf.indexA = 0;
        ie[0].id.cf.indexB = static_cast<uint8>(primaryAxis.index);
        ie[0].id.cf.typeA = b2ContactFeature::e_vertex;
        ie[0].id.cf.typeB = b2ContactFeature::e_face;

        ie[1].v = m_v2;
        ie[1].id.cf.indexA = 0;
        ie[1].id.cf.indexB = static_cast<uint8>(primaryAxis.index);
        ie[1].id.cf.typeA = b2ContactFeature::e_vertex;
        ie[1].id.cf.typeB = b2ContactFeature::e_face;

        rf.i1 = primaryAxis.index;
        rf.i2 = rf.i1 + 1 < m_polygonB.count ? rf.i1 + 1 : 0;
        rf.v1 = m_polygonB.vertices[rf.i1];
        rf.v2 = m_polygonB.vertices[rf.i2];
        rf.normal = m_polygonB.normals[rf.i1];
    }

    // For a normal of (0,-1), with v1 to v2 along (1,0), this gives (-1,0), which points out past
    // v1.
    rf.sideNormal1.Set(rf.normal.y, -rf.normal.x);
    rf.sideNormal2 = -rf.sideNormal1;
    rf.sideOffset1 = b2Dot(rf.sideNormal1, rf.v1);
    rf.sideOffset2 = b2Dot(rf.sideNormal2, rf.v2);

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    int32 np = b2ClipSegmentToLine(clipPoints1, ie, rf.sideNormal1, rf.sideOffset1, rf.i1);
    // Fewer than two points means the incident segment lies wholly beyond this end of the face.
    if (np < b2_maxManifoldPoints)
        return;
    np = b2ClipSegmentToLine(clipPoints2, clipPoints1, rf.sideNormal2, rf.sideOffset2, rf.i2);
    if (np < b2_maxManifoldPoints)
        return;

    if (primaryAxis.type == b2EPAxis::e_edgeA)
    {
        manifold->localNormal = rf.normal;
        manifold->localPoint = rf.v1;
    }
    else
    {
        // Read from the source polygon, not the transformed copy, because an e_faceB manifold is
        // expressed in the polygon's frame.
        manifold->localNormal = polygonB->m_normals[rf.i1];
        manifold->localPoint = polygonB->m_vertices[rf.i1];
    }

    int32 pointCount = 0;
    for (int32 i = 0; i < b2_maxManifoldPoints; ++i)
    {
        // Clipping bounds the points only sideways, so depth is tested here. With a radius of
        // 0.02, separations of 0.005 and 0.05 leave one point.
        const float separation = b2Dot(rf.normal, clipPoints2[i].v - rf.v1);
        if (separation <= m_radius)
        {
            // Kept points are packed from slot 0, even if the first clipped point is dropped.
            b2ManifoldPoint* cp = manifold->points + pointCount;
            if (primaryAxis.type == b2EPAxis::e_edgeA)
            {
                // The point belongs to the polygon, so it goes back to the polygon's frame. In the
                // other case it lies on the edge and is already in the right frame.
                cp->localPoint = b2MulT(m_xf, clipPoints2[i].v);
                cp->id = clipPoints2[i].id;
            }
            else
            {
                cp->localPoint = clipPoints2[i].v;
                cp->id.cf.typeA = clipPoints2[i].id.cf.typeB;
                cp->id.cf.typeB = clipPoints2[i].id.cf.typeA;
                cp->id.cf.indexA = clipPoints2[i].id.cf.indexB;
                cp->id.cf.indexB = clipPoints2[i].id.cf.indexA;
            }
            ++pointCount;
        }
    }

    manifold->pointCount = pointCount;
}

// Projects the polygon's vertices on the chosen normal and keeps the smallest value: projections
// of 0.3 and -0.1 give -0.1, a penetration of 0.1. A polygon without vertices would keep the huge
// starting value and be reported as separated.
b2EPAxis b2EPCollider::ComputeEdgeSeparation() const
{
    b2EPAxis axis;
    axis.type = b2EPAxis::e_edgeA;
    axis.index = m_front ? 0 : 1;
    axis.separation = b2_maxFloat;
    for (int32 i = 0; i < m_polygonB.count; ++i)
    {
        const float s = b2Dot(m_normal, m_polygonB.vertices[i] - m_v1);
        if (s < axis.separation)
            axis.separation = s;
    }
    return axis;
}

// Measures, for each polygon face, how far the nearer end of the edge lies outside it, and returns
// the greatest such distance among the acceptable normals. A face at x = 1 with normal (1,0) and
// an edge from x = 1.5 to x = 3 gives 0.5 and 2, so 0.5.
b2EPAxis b2EPCollider::ComputePolygonSeparation() const
{
    b2EPAxis axis;
    const b2Vec2 perp(-m_normal.y, m_normal.x);
    for (int32 i = 0; i < m_polygonB.count; ++i)
    {
        const b2Vec2 n = -m_polygonB.normals[i];
        const float s1 = b2Dot(n, m_polygonB.vertices[i] - m_v1);
        const float s2 = b2Dot(n, m_polygonB.vertices[i] - m_v2);
        const float s = b2Min(s1, s2);

        // This comes before the limits are applied, since a gap along a normal that belongs to a
        // neighbour still proves there is no contact.
        if (s > m_radius)
        {
            // Separated: no need to look further.
            axis.type = b2EPAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
            return axis;
        }

        // Normals outside the limits belong to the neighbouring edges.
        if (b2Dot(n, perp) >= 0.0f)
        {
            // A normal that leans further from m_normal than the limit gives a negative product.
            // With the limit 45 degrees away and n 60 degrees away it is 0.5 - 0.707, so the face
            // is skipped; the slop forgives rounding.
            if (b2Dot(n - m_upperLimit, m_normal) < -b2_angularSlop)
                continue;
        }
        else
        {
            if (b2Dot(n - m_lowerLimit, m_normal) < -b2_angularSlop)
                continue;
        }

        if (s > axis.separation)
        {
            axis.type = b2EPAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
        }
    }
    return axis;
}

void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                             const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    // A new collider for each call keeps one edge's limits and normals from reaching the next.
    b2EPCollider collider;
    collider.Collide(manifold, edgeA, xfA, polygonB, xfB);
}
