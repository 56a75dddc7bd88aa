#include "Runtime/Physics2D/Engine/Collision/Shapes/b2EdgeShape.h"

#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"

#include <new>

b2Shape* b2EdgeShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2EdgeShape));
    return new (mem) b2EdgeShape(*this);
}

bool b2EdgeShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    (void)xf;
    (void)p;
    return false;
}

bool b2EdgeShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                          int32 childIndex) const
{
    (void)childIndex;
    return b2RayCastSegment(output, input, transform, m_vertex1, m_vertex2);
}

void b2EdgeShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex, bool includeRadius) const
{
    (void)childIndex;
    const b2Vec2 v1 = b2Mul(xf, m_vertex1);
    const b2Vec2 v2 = b2Mul(xf, m_vertex2);
    aabb->lowerBound = b2Min(v1, v2);
    aabb->upperBound = b2Max(v1, v2);
    if (includeRadius)
    {
        const b2Vec2 r(m_radius, m_radius);
        aabb->lowerBound = aabb->lowerBound - r;
        aabb->upperBound = aabb->upperBound + r;
    }
}

void b2EdgeShape::ComputeMass(b2MassData* massData, float density) const
{
    (void)density;
    massData->mass = 0.0f;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = 0.0f;
    massData->area = 0.0f;
}
