#pragma once
// A disc of m_radius around m_p.
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2Shape.h"

class b2CircleShape : public b2Shape
{
public:
    b2CircleShape()
    {
        m_type = e_circle;
        m_radius = 0.0f;
    }

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32 GetChildCount() const override { return 1; }
    // The boundary counts as inside.
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    // A ray starting inside gets no hit.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                 int32 childIndex) const override;
    // Always includes the radius.
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex,
                     bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2 m_p;
};
