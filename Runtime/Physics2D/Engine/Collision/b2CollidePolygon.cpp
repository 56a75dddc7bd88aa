/*
 * Builds the contact of two convex polygons by separating axes and clipping. Each polygon's edge
 * normals are measured against the other polygon, and the edge with the larger separation supplies
 * the reference face. The other polygon's most opposed edge is clipped by two planes at the ends
 * of that face, and what remains within the combined radii becomes manifold points. pointCount is
 * zeroed first and raised only at the end, so an early return reports no contact, even if the type
 * has already been written.
 */
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Collision/b2Collision.h"

namespace
{
// The edge of poly1 along whose normal poly2 lies farthest out, and that separation.
float b2FindMaxSeparation(int32* edgeIndex, const b2PolygonShape* poly1, const b2Transform& xf1,
                          const b2PolygonShape* poly2, const b2Transform& xf2)
{
    const int32 count1 = poly1->m_count;
    const int32 count2 = poly2->m_count;
    const b2Vec2* n1s = poly1->m_normals;
    const b2Vec2* v1s = poly1->m_vertices;
    const b2Vec2* v2s = poly2->m_vertices;
    // Takes poly1's frame straight to poly2's, so poly2's vertices are used as stored and only one
    // normal and one vertex are transformed per edge.
    const b2Transform xf = b2MulT(xf2, xf1);

    int32 bestIndex = 0;
    float maxSeparation = -b2_maxFloat;
    for (int32 i = 0; i < count1; ++i)
    {
        // poly1's normal and vertex in poly2's frame.
        const b2Vec2 n = b2Mul(xf.q, n1s[i]);
        const b2Vec2 v1 = b2Mul(xf, v1s[i]);

        float si = b2_maxFloat;
        for (int32 j = 0; j < count2; ++j)
        {
            const float sij = b2Dot(n, v2s[j] - v1);
            if (sij < si)
                si = sij;
        }

        // Strictly greater, so the lowest index wins a tie and equal input gives the same edge
        // again.
        if (si > maxSeparation)
        {
            maxSeparation = si;
            bestIndex = i;
        }
    }

    *edgeIndex = bestIndex;
    return maxSeparation;
}

// The edge of poly2 most anti-parallel to poly1's reference edge, as two world-space clip vertices.
void b2FindIncidentEdge(b2ClipVertex c[2], const b2PolygonShape* poly1, const b2Transform& xf1, int32 edge1,
                        const b2PolygonShape* poly2, const b2Transform& xf2)
{
    const b2Vec2* normals1 = poly1->m_normals;
    const int32 count2 = poly2->m_count;
    const b2Vec2* vertices2 = poly2->m_vertices;
    const b2Vec2* normals2 = poly2->m_normals;

    // The reference normal in poly2's frame.
    const b2Vec2 normal1 = b2MulT(xf2.q, b2Mul(xf1.q, normals1[edge1]));

    int32 index = 0;
    float minDot = b2_maxFloat;
    for (int32 i = 0; i < count2; ++i)
    {
        const float dot = b2Dot(normal1, normals2[i]);
        if (dot < minDot)
        {
            minDot = dot;
            index = i;
        }
    }

    const int32 i1 = index;
    const int32 i2 = i1 + 1 < count2 ? i1 + 1 : 0;

    c[0].v = b2Mul(xf2, vertices2[i1]);
    // A means poly1 here, which may be the caller's polyB; b2CollidePolygons swaps the fields back
    // when it is.
    c[0].id.cf.indexA = static_cast<uint8>(edge1);
    c[0].id.cf.indexB = static_cast<uint8>(i1);
    c[0].id.cf.typeA = b2ContactFeature::e_face;
    c[0].id.cf.typeB = b2ContactFeature::e_vertex;

    c[1].v = b2Mul(xf2, vertices2[i2]);
    c[1].id.cf.indexA = static_cast<uint8>(edge1);
    c[1].id.cf.indexB = static_cast<uint8>(i2);
    c[1].id.cf.typeA = b2ContactFeature::e_face;
    c[1].id.cf.typeB = b2ContactFeature::e_vertex;
}
} // namespace

int32 b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset,
                          int32 vertexIndexA)
{
    int32 count = 0;

    // Positive in front of the line, where points are dropped; an end exactly on it is kept and
    // adds no crossing.
    const float distance0 = b2Dot(normal, vIn[0].v) - offset;
    const float distance1 = b2Dot(normal, vIn[1].v) - offset;

    if (distance0 <= 0.0f)
        vOut[count++] = vIn[0];
    if (distance1 <= 0.0f)
        vOut[count++] = vIn[1];

    // The ends lie on either side: add the crossing, which is a vertex of A on a face of B.
    if (distance0 * distance1 < 0.0f)
    {
        // Opposite signs mean exactly one end was kept, so count is 1 and the divisor is not zero.
        // From x = -1 to 1 with offset 0.5 the distances are -1.5 and 0.5, interp is 0.75 and the
        // crossing falls at x = 0.5.
        const float interp = distance0 / (distance0 - distance1);
        vOut[count].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        vOut[count].id.cf.indexA = static_cast<uint8>(vertexIndexA);
        vOut[count].id.cf.indexB = vIn[0].id.cf.indexB;
        vOut[count].id.cf.typeA = b2ContactFeature::e_vertex;
        vOut[count].id.cf.typeB = b2ContactFeature::e_face;
        ++count;
    }

    return count;
}

void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA,
                       const b2PolygonShape* polyB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    const float totalRadius = polyA->m_radius + polyB->m_radius;

    int32 edgeA = 0;
    const float separationA = b2FindMaxSeparation(&edgeA, polyA, xfA, polyB, xfB);
    // A gap along any one normal wider than both radii proves the shapes apart, so the second
    // search can be skipped.
    if (separationA > totalRadius)
        return;

    int32 edgeB = 0;
    const float separationB = b2FindMaxSeparation(&edgeB, polyB, xfB, polyA, xfA);
    if (separationB > totalRadius)
        return;

    const b2PolygonShape* poly1; // reference polygon
    const b2PolygonShape* poly2; // incident polygon
    b2Transform xf1, xf2;
    int32 edge1;
    uint8 flip;
    // Prefer A's face unless B's is clearly better, so the choice does not flicker.
    const float k_tol = 0.1f * b2_linearSlop;
    if (separationB > separationA + k_tol)
    {
        poly1 = polyB;
        poly2 = polyA;
        xf1 = xfB;
        xf2 = xfA;
        edge1 = edgeB;
        manifold->type = b2Manifold::e_faceB;
        flip = 1;
    }
    else
    {
        poly1 = polyA;
        poly2 = polyB;
        xf1 = xfA;
        xf2 = xfB;
        edge1 = edgeA;
        manifold->type = b2Manifold::e_faceA;
        flip = 0;
    }

    b2ClipVertex incidentEdge[2];
    b2FindIncidentEdge(incidentEdge, poly1, xf1, edge1, poly2, xf2);

    const int32 count1 = poly1->m_count;
    const b2Vec2* vertices1 = poly1->m_vertices;

    const int32 iv1 = edge1;
    const int32 iv2 = edge1 + 1 < count1 ? edge1 + 1 : 0;

    b2Vec2 v11 = vertices1[iv1];
    b2Vec2 v12 = vertices1[iv2];

    b2Vec2 localTangent = v12 - v11;
    localTangent.Normalize();

    // Counter-clockwise winding puts the outside on the right of the tangent: (1, 0) gives (0,
    // -1), the normal of a bottom edge.
    const b2Vec2 localNormal = b2Cross(localTangent, 1.0f);
    const b2Vec2 planePoint = 0.5f * (v11 + v12);

    const b2Vec2 tangent = b2Mul(xf1.q, localTangent);
    const b2Vec2 normal = b2Cross(tangent, 1.0f);

    v11 = b2Mul(xf1, v11);
    v12 = b2Mul(xf1, v12);

    // The face's offset along its normal, and the side planes widened by the radii.
    const float frontOffset = b2Dot(normal, v11);
    const float sideOffset1 = -b2Dot(tangent, v11) + totalRadius;
    const float sideOffset2 = b2Dot(tangent, v12) + totalRadius;

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    // The second clip works on the first one's output, so the segment is trimmed at both ends of
    // the face; with half-width 1 and radii of 0.01 each, the limits lie at -1.02 and 1.02.
    int32 np = b2ClipSegmentToLine(clipPoints1, incidentEdge, -tangent, sideOffset1, iv1);
    if (np < 2)
        return;
    np = b2ClipSegmentToLine(clipPoints2, clipPoints1, tangent, sideOffset2, iv2);
    if (np < 2)
        return;

    manifold->localNormal = localNormal;
    manifold->localPoint = planePoint;

    int32 pointCount = 0;
    for (int32 i = 0; i < b2_maxManifoldPoints; ++i)
    {
        const float separation = b2Dot(normal, clipPoints2[i].v) - frontOffset;
        // A tilted polygon can keep one end near the face and lift the other beyond the radii,
        // which leaves a single point.
        if (separation <= totalRadius)
        {
            b2ManifoldPoint* cp = manifold->points + pointCount;
            // Kept in the incident polygon's frame, the one Initialize maps it back from: xfB for
            // e_faceA, xfA for e_faceB.
            cp->localPoint = b2MulT(xf2, clipPoints2[i].v);
            cp->id = clipPoints2[i].id;
            if (flip)
            {
                // Name the features from A's side again.
                const b2ContactFeature cf = cp->id.cf;
                // Read from the copy, as the first write would otherwise destroy the value the
                // second needs.
                cp->id.cf.indexA = cf.indexB;
                cp->id.cf.indexB = cf.indexA;
                cp->id.cf.typeA = cf.typeB;
                cp->id.cf.typeB = cf.typeA;
            }
            ++pointCount;
        }
    }

    manifold->pointCount = pointCount;
}
