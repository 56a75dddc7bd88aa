#pragma once
// Two caps of m_radius around m_vertex1 and m_vertex2, joined by a rectangle held as m_body
// (empty, count 0, when the caps nearly coincide).
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"

class b2CapsuleShape : public b2Shape
{
public:
    b2CapsuleShape()
    {
        m_type = e_capsule;
        m_radius = b2_polygonRadius;
    }

    // Upright, centred on the origin; distance is between the cap centres.
    void Set(float radius, float distance);
    void SetOriented(float radius, float distance, const b2Vec2& center, float angle);
    // Caps at p1 and p2; offset is radius times the segment's unit normal.
    void SetSegment(float radius, const b2Vec2& p1, const b2Vec2& p2, const b2Vec2& offset);

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32 GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    // A ray starting inside gets no hit.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                 int32 childIndex) const override;
    // Always includes the radius.
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex,
                     bool includeRadius) const override;
    // The straight part weighs radius x length (not twice the radius): stored scenes and the
    // buoyancy figures are tuned to this mass, so it stays.
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2 m_vertex1, m_vertex2;
    b2PolygonShape m_body;
};
