#pragma once
// A convex polygon of at most b2_maxPolygonVertices counter-clockwise vertices, with the
// outward unit normal of each edge (edge i runs from vertex i to vertex i + 1, the last one
// closing to vertex 0). Degenerate input never fails: it becomes the 2x2 box.
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2Shape.h"

class b2PolygonShape : public b2Shape
{
public:
    b2PolygonShape()
    {
        m_type = e_polygon;
        m_radius = b2_polygonRadius;
    }

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32 GetChildCount() const override { return 1; }
    // Edges count as inside; the radius is not considered.
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                 int32 childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex,
                     bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    // The convex hull of the first b2_maxPolygonVertices points, after welding points closer
    // than half the linear slop; fewer than three usable points give SetAsBox(1, 1).
    void Set(const b2Vec2* points, int32 count);
    void SetAsBox(float hx, float hy);
    void SetAsBox(float hx, float hy, const b2Vec2& center, float angle);
    // A two-vertex polygon (a segment) for the capsule contacts.
    void SetAsEdge(const b2Vec2& a, const b2Vec2& b);

    b2Vec2 m_centroid;
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    int32 m_count = 0;
};

// Area centroid of a closed polygon.
b2Vec2 b2ComputeCentroid(const b2Vec2* vs, int32 count);
