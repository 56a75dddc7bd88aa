#include "Runtime/Physics2D/Engine/Collision/Shapes/b2ChainShape.h"

#include "Runtime/Physics2D/Engine/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"

#include <cstring>
#include <new>

b2ChainShape::~b2ChainShape()
{
    b2Free(m_vertices);
    m_vertices = nullptr;
    m_count = 0;
}

void b2ChainShape::CreateChain(const b2Vec2* vertices, int32 count)
{
    // A second call replaces the first chain rather than leaking it.
    b2Free(m_vertices);
    m_vertices = nullptr;
    m_count = 0;

    if (count > 0)
    {
        m_vertices = static_cast<b2Vec2*>(b2Alloc(count * static_cast<int32>(sizeof(b2Vec2))));
        memcpy(m_vertices, vertices, count * sizeof(b2Vec2));
        m_count = count;
    }
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
}

b2Shape* b2ChainShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2ChainShape));
    b2ChainShape* clone = new (mem) b2ChainShape;
    clone->m_radius = m_radius;
    clone->CreateChain(m_vertices, m_count);
    clone->m_prevVertex = m_prevVertex;
    clone->m_nextVertex = m_nextVertex;
    clone->m_hasPrevVertex = m_hasPrevVertex;
    clone->m_hasNextVertex = m_hasNextVertex;
    return clone;
}

void b2ChainShape::GetChildEdge(b2EdgeShape* edge, int32 index) const
{
    edge->m_type = e_edge;
    edge->m_radius = m_radius;

    edge->m_vertex1 = m_vertices[index];
    edge->m_vertex2 = m_vertices[index + 1];

    if (index > 0)
    {
        edge->m_vertex0 = m_vertices[index - 1];
        edge->m_hasVertex0 = true;
    }
    else
    {
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }

    if (index < m_count - 2)
    {
        edge->m_vertex3 = m_vertices[index + 2];
        edge->m_hasVertex3 = true;
    }
    else
    {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

bool b2ChainShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    if (m_radius <= b2_polygonRadius)
        return false;
    for (int32 i = 0; i < m_count - 1; ++i)
    {
        if (b2TestPointCapsule(xf, p, m_vertices[i], m_vertices[NextIndex(i)], m_radius))
            return true;
    }
    return false;
}

bool b2ChainShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                           int32 childIndex) const
{
    const b2Vec2& v1 = m_vertices[childIndex];
    const b2Vec2& v2 = m_vertices[NextIndex(childIndex)];
    if (m_radius <= b2_polygonRadius)
        return b2RayCastSegment(output, input, xf, v1, v2);
    return b2RayCastCapsule(output, input, xf, v1, v2, m_radius - b2_polygonRadius);
}

void b2ChainShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex,
                               bool includeRadius) const
{
    (void)includeRadius;
    const b2Vec2 v1 = b2Mul(xf, m_vertices[childIndex]);
    const b2Vec2 v2 = b2Mul(xf, m_vertices[NextIndex(childIndex)]);
    aabb->lowerBound = b2Min(v1, v2);
    aabb->upperBound = b2Max(v1, v2);
    if (m_radius > b2_polygonRadius)
    {
        const b2Vec2 r(m_radius, m_radius);
        aabb->lowerBound = aabb->lowerBound - r;
        aabb->upperBound = aabb->upperBound + r;
    }
}

void b2ChainShape::ComputeMass(b2MassData* massData, float density) const
{
    (void)density;
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
    massData->area = 0.0f;
}
