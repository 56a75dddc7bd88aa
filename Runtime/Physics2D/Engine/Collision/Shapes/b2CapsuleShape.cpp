#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CapsuleShape.h"

#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"

#include <new>

void b2CapsuleShape::Set(float radius, float distance)
{
    m_radius = radius;
    m_vertex1.Set(0.0f, -0.5f * distance);
    m_vertex2.Set(0.0f, 0.5f * distance);
    m_body.SetAsBox(radius, 0.5f * distance);
}

void b2CapsuleShape::SetOriented(float radius, float distance, const b2Vec2& center, float angle)
{
    m_radius = radius;
    const b2Rot q(angle);
    m_vertex1 = center + b2Mul(q, b2Vec2(0.0f, -0.5f * distance));
    m_vertex2 = center + b2Mul(q, b2Vec2(0.0f, 0.5f * distance));
    m_body.SetAsBox(radius, 0.5f * distance, center, angle);
}

void b2CapsuleShape::SetSegment(float radius, const b2Vec2& p1, const b2Vec2& p2, const b2Vec2& offset)
{
    m_radius = radius;
    m_vertex1 = p1;
    m_vertex2 = p2;
    if (b2DistanceSquared(p2, p1) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop))
    {
        m_body.m_count = 0;
        return;
    }
    const b2Vec2 corners[4] = {p1 - offset, p1 + offset, p2 + offset, p2 - offset};
    m_body.Set(corners, 4);
}

b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2CapsuleShape));
    return new (mem) b2CapsuleShape(*this);
}

bool b2CapsuleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    return b2TestPointCapsule(xf, p, m_vertex1, m_vertex2, m_radius);
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                             int32 childIndex) const
{
    (void)childIndex;
    return b2RayCastCapsule(output, input, xf, m_vertex1, m_vertex2, m_radius);
}

void b2CapsuleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex,
                                 bool includeRadius) const
{
    (void)childIndex;
    (void)includeRadius;
    const b2Vec2 v1 = b2Mul(xf, m_vertex1);
    const b2Vec2 v2 = b2Mul(xf, m_vertex2);
    const b2Vec2 r(m_radius, m_radius);
    aabb->lowerBound = b2Min(v1, v2) - r;
    aabb->upperBound = b2Max(v1, v2) + r;
}

void b2CapsuleShape::ComputeMass(b2MassData* massData, float density) const
{
    const float r = m_radius;
    const float length = (m_vertex2 - m_vertex1).Length();

    const float discArea = b2_pi * r * r;
    const float discMass = density * discArea;
    const float rectangleArea = r * length;
    const float rectangleMass = density * rectangleArea;

    massData->mass = discMass + rectangleMass;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->area = discArea + rectangleArea;
    massData->I = (0.5f * r * r + 0.25f * length * length) * discMass +
                  (r * r + length * length) * rectangleMass / 12.0f +
                  b2Dot(massData->center, massData->center) * massData->mass;
}
