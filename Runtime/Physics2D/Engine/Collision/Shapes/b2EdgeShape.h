#pragma once
// One segment, with optional neighbour vertices on either side so that contacts against a
// chain of edges can ignore the inner corners between them.
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2Shape.h"

class b2EdgeShape : public b2Shape
{
public:
    b2EdgeShape()
    {
        m_type = e_edge;
        m_radius = b2_polygonRadius;
    }

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32 GetChildCount() const override { return 1; }
    // An edge has no inside.
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    // Two-sided; the normal faces the ray's start.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                 int32 childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex,
                     bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    // The segment.
    b2Vec2 m_vertex1, m_vertex2;
    // Neighbours before m_vertex1 and after m_vertex2, when the flags say so.
    b2Vec2 m_vertex0, m_vertex3;
    bool m_hasVertex0 = false, m_hasVertex3 = false;
};
