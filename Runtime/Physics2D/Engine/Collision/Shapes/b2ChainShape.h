#pragma once
// A polyline of count - 1 segments, each a child, with optional ghost vertices beyond its ends
// so that contacts at the ends behave as if the line went on. The vertex array is owned: it
// lives in b2Alloc memory and the destructor frees it.
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2Shape.h"

class b2EdgeShape;

class b2ChainShape : public b2Shape
{
public:
    b2ChainShape()
    {
        m_type = e_chain;
        m_radius = b2_polygonRadius;
    }
    ~b2ChainShape() override;
    // Copies would share the vertex array: Clone makes a deep copy instead.
    b2ChainShape(const b2ChainShape&) = delete;
    b2ChainShape& operator=(const b2ChainShape&) = delete;

    // Copies the points (unvalidated) and clears the ghost vertices.
    void CreateChain(const b2Vec2* vertices, int32 count);

    // Child i as an edge with its neighbours.
    void GetChildEdge(b2EdgeShape* edge, int32 index) const;

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32 GetChildCount() const override { return m_count - 1; }
    // False unless the chain is rounded; then inside any child's capsule of the chain's radius.
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                 int32 childIndex) const override;
    // A sharp chain's child box is the bare segment box; a rounded one's always holds the radius.
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex,
                     bool includeRadius) const override;
    // A chain has no mass.
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2* m_vertices = nullptr;
    int32 m_count = 0;
    b2Vec2 m_prevVertex, m_nextVertex;
    bool m_hasPrevVertex = false, m_hasNextVertex = false;

private:
    int32 NextIndex(int32 i) const { return i + 1 == m_count ? 0 : i + 1; }
};
