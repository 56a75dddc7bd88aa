#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"

#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"

#include <new>

b2Shape* b2CircleShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2CircleShape));
    return new (mem) b2CircleShape(*this);
}

bool b2CircleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    const b2Vec2 center = b2Mul(xf, m_p);
    return m_radius * m_radius >= b2DistanceSquared(p, center);
}

bool b2CircleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input,
                            const b2Transform& transform, int32 childIndex) const
{
    (void)childIndex;
    const b2Vec2 position = b2Mul(transform, m_p);
    const b2Vec2 s = input.p1 - position;
    const float b = b2Dot(s, s) - m_radius * m_radius;

    const b2Vec2 r = input.p2 - input.p1;
    const float cr = b2Dot(s, r);
    const float rr = b2Dot(r, r);
    const float sigma = cr * cr - rr * b;
    if (sigma < 0.0f || rr < b2_epsilon)
        return false;

    const float a = -(cr + b2Sqrt(sigma));
    if (0.0f <= a && a <= input.maxFraction * rr)
    {
        output->fraction = a / rr;
        b2Vec2 normal = s + output->fraction * r;
        normal.Normalize();
        output->normal = normal;
        return true;
    }
    return false;
}

void b2CircleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex,
                                bool includeRadius) const
{
    (void)childIndex;
    (void)includeRadius;
    const b2Vec2 p = b2Mul(xf, m_p);
    aabb->lowerBound.Set(p.x - m_radius, p.y - m_radius);
    aabb->upperBound.Set(p.x + m_radius, p.y + m_radius);
}

void b2CircleShape::ComputeMass(b2MassData* massData, float density) const
{
    massData->area = b2_pi * m_radius * m_radius;
    massData->mass = density * massData->area;
    massData->center = m_p;
    massData->I = massData->mass * (0.5f * m_radius * m_radius + b2Dot(m_p, m_p));
}
