/*
 * Builds the manifold for a circle against another circle or against a convex polygon. Both
 * functions clear the point count first and set it to one only when the shapes are within the sum
 * of their radii, so a count of zero means no contact. Points and normals are stored in the
 * shapes' own frames, not in world space.
 */
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Collision/b2Collision.h"

void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA,
                      const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;

    const b2Vec2 pA = b2Mul(xfA, circleA->m_p);
    const b2Vec2 pB = b2Mul(xfB, circleB->m_p);
    const float distanceSquared = b2DistanceSquared(pB, pA);
    const float radius = circleA->m_radius + circleB->m_radius;
    // Squares are compared to avoid a root. Radii 1 and 0.5 give 2.25, and a distance of exactly
    // 1.5 still counts as touching.
    if (distanceSquared > radius * radius)
        return;

    manifold->type = b2Manifold::e_circles;
    manifold->localPoint = circleA->m_p;
    // The normal of two circles follows from their centres, so none is stored.
    manifold->localNormal.SetZero();
    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}

void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                               const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;

    // The circle's centre in the polygon's frame.
    const b2Vec2 c = b2MulT(xfA, b2Mul(xfB, circleB->m_p));

    // The edge of least penetration.
    int32 normalIndex = 0;
    float separation = -b2_maxFloat;
    const float radius = polygonA->m_radius + circleB->m_radius;
    const int32 vertexCount = polygonA->m_count;
    const b2Vec2* vertices = polygonA->m_vertices;
    const b2Vec2* normals = polygonA->m_normals;
    for (int32 i = 0; i < vertexCount; ++i)
    {
        const float s = b2Dot(normals[i], c - vertices[i]);
        // One face with the centre beyond the radius separates the shapes, so the other faces need
        // no test.
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }

    const int32 vertIndex1 = normalIndex;
    // Face i runs from vertex i to the next one, and the last face wraps to vertex 0.
    const int32 vertIndex2 = vertIndex1 + 1 < vertexCount ? vertIndex1 + 1 : 0;
    const b2Vec2 v1 = vertices[vertIndex1];
    const b2Vec2 v2 = vertices[vertIndex2];

    manifold->type = b2Manifold::e_faceA;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;

    // Centre inside the polygon.
    if (separation < b2_epsilon)
    {
        // This also takes a centre lying exactly on a corner, where c - v1 would have no length to
        // normalize.
        manifold->pointCount = 1;
        manifold->localNormal = normals[normalIndex];
        manifold->localPoint = 0.5f * (v1 + v2);
        return;
    }

    // Beyond one of the face's corners, or over the face.
    const float u1 = b2Dot(c - v1, v2 - v1);
    const float u2 = b2Dot(c - v2, v1 - v2);
    if (u1 <= 0.0f)
    {
        // The face tests alone are too generous at a corner. With radius 0.5, a centre 0.4 out
        // from both faces of a square passes them, yet its squared distance to the corner is 0.32,
        // above 0.25.
        if (b2DistanceSquared(c, v1) > radius * radius)
            return;
        manifold->pointCount = 1;
        manifold->localNormal = c - v1;
        manifold->localNormal.Normalize();
        manifold->localPoint = v1;
    }
    else if (u2 <= 0.0f)
    {
        if (b2DistanceSquared(c, v2) > radius * radius)
            return;
        manifold->pointCount = 1;
        manifold->localNormal = c - v2;
        manifold->localNormal.Normalize();
        manifold->localPoint = v2;
    }
    else
    {
        const b2Vec2 faceCenter = 0.5f * (v1 + v2);
        if (b2Dot(c - faceCenter, normals[vertIndex1]) > radius)
            return;
        manifold->pointCount = 1;
        manifold->localNormal = normals[vertIndex1];
        manifold->localPoint = faceCenter;
    }
}
