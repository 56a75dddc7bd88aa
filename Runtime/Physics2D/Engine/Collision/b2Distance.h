#pragma once
// Closest points of two convex shapes (GJK with a warm-start cache) and the exact overlap test
// of two fixture children built on it. Every shape kind enters through b2DistanceProxy, a view
// of its vertices and radius. All working data lives on the stack.
#include "Runtime/Physics2D/Engine/Common/b2Math.h"

class b2Shape;

// A shape child as a vertex set with a radius. It points into the shape's memory (polygon,
// circle) or holds the two ends of a segment (chain child, edge, capsule) in its buffer; it is
// valid while the shape lives.
struct b2DistanceProxy
{
    b2DistanceProxy() = default;
    // Copies keep pointing at their own buffer, never at the source's.
    b2DistanceProxy(const b2DistanceProxy& other) { *this = other; }
    b2DistanceProxy& operator=(const b2DistanceProxy& other)
    {
        m_buffer[0] = other.m_buffer[0];
        m_buffer[1] = other.m_buffer[1];
        m_vertices = other.m_vertices == other.m_buffer ? m_buffer : other.m_vertices;
        m_count = other.m_count;
        m_radius = other.m_radius;
        return *this;
    }

    void Set(const b2Shape* shape, int32 index);

    // The vertex farthest along d; the first of equals wins.
    int32 GetSupport(const b2Vec2& d) const
    {
        // A segment (edge, capsule, chain child) and a box, the commonest proxies, are unrolled:
        // their products are independent, and without the loop the choice is a chain of selects.
        if (m_count == 2)
            return b2Dot(m_vertices[1], d) > b2Dot(m_vertices[0], d) ? 1 : 0;
        if (m_count == 4)
        {
            const float value0 = b2Dot(m_vertices[0], d);
            const float value1 = b2Dot(m_vertices[1], d);
            const float value2 = b2Dot(m_vertices[2], d);
            const float value3 = b2Dot(m_vertices[3], d);
            int32 index = 0;
            float best = value0;
            if (value1 > best)
            {
                index = 1;
                best = value1;
            }
            if (value2 > best)
            {
                index = 2;
                best = value2;
            }
            if (value3 > best)
                index = 3;
            return index;
        }
        int32 bestIndex = 0;
        float bestValue = b2Dot(m_vertices[0], d);
        for (int32 i = 1; i < m_count; ++i)
        {
            const float value = b2Dot(m_vertices[i], d);
            if (value > bestValue)
            {
                bestIndex = i;
                bestValue = value;
            }
        }
        return bestIndex;
    }
    const b2Vec2& GetSupportVertex(const b2Vec2& d) const { return m_vertices[GetSupport(d)]; }
    int32 GetVertexCount() const { return m_count; }
    const b2Vec2& GetVertex(int32 index) const { return m_vertices[index]; }

    b2Vec2 m_buffer[2];
    const b2Vec2* m_vertices = nullptr;
    int32 m_count = 0;
    float m_radius = 0.0f;
};

// The closest features of the last query, to start the next one from. count 0: no warm start.
struct b2SimplexCache
{
    // Length of a two-point simplex, signed area of a three-point one.
    float metric = 0.0f;
    uint16 count = 0;
    uint8 indexA[3] = {0, 0, 0};
    uint8 indexB[3] = {0, 0, 0};
};

struct b2DistanceInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Transform transformA;
    b2Transform transformB;
    bool useRadii = false;
};

struct b2DistanceOutput
{
    // Closest points on A and B, world coordinates.
    b2Vec2 pointA;
    b2Vec2 pointB;
    float distance = 0.0f;
    // Support-point evaluations made.
    int32 iterations = 0;
};

// Reads and rewrites the cache. With useRadii the distance is between the skins (0 when they
// overlap, both points then at the midpoint).
void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input);

// Whether child indexA of shapeA and child indexB of shapeB overlap, skins included.
bool b2TestOverlap(const b2Shape* shapeA, int32 indexA, const b2Shape* shapeB, int32 indexB,
                   const b2Transform& xfA, const b2Transform& xfB);
