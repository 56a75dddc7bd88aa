#pragma once
// The abstract shape a fixture carries, and the small helpers its kinds share. Five kinds:
// circle, edge, polygon, chain and capsule. Every shape has a radius: the real one of circles
// and capsules, a thin skin (b2_polygonRadius at creation) around polygons, edges and chains.
// A polygon or chain whose radius exceeds the current b2_polygonRadius counts as rounded and is
// tested and cast with its rounding. Shapes are plain geometry: no allocation except the
// chain's vertex array and Clone, no callbacks.
#include "Runtime/Physics2D/Engine/Common/b2Math.h"

class b2BlockAllocator;

struct b2MassData
{
    float mass = 0.0f;
    // Centre of mass in shape coordinates.
    b2Vec2 center;
    // Rotational inertia about the shape origin.
    float I = 0.0f;
    float area = 0.0f;
};

// The segment p1 + t * (p2 - p1) for 0 <= t <= maxFraction.
struct b2RayCastInput
{
    b2Vec2 p1, p2;
    float maxFraction = 0.0f;
};

struct b2RayCastOutput
{
    // Unit, in world coordinates.
    b2Vec2 normal;
    float fraction = 0.0f;
};

class b2Shape
{
public:
    enum Type
    {
        e_circle = 0,
        e_edge = 1,
        e_polygon = 2,
        e_chain = 3,
        e_capsule = 4,
        e_typeCount = 5
    };

    virtual ~b2Shape() = default;

    // A complete copy in the allocator's memory, radius included.
    virtual b2Shape* Clone(b2BlockAllocator* allocator) const = 0;
    virtual int32 GetChildCount() const = 0;
    // p in world coordinates.
    virtual bool TestPoint(const b2Transform& xf, const b2Vec2& p) const = 0;
    virtual bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                         int32 childIndex) const = 0;
    // includeRadius is honoured by edges and polygons; the other kinds decide for themselves.
    virtual void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex,
                             bool includeRadius) const = 0;
    virtual void ComputeMass(b2MassData* massData, float density) const = 0;

    Type GetType() const { return m_type; }

    Type m_type = e_circle;
    float m_radius = 0.0f;

protected:
    b2Shape() = default;
    b2Shape(const b2Shape&) = default;
    b2Shape& operator=(const b2Shape&) = default;
};

// The point of segment ab nearest p; a segment shorter than b2_epsilon answers a.
b2Vec2 b2ClosestPointOnSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b);

// One-sided ray test against segment ab: only rays crossing it against its right-hand normal
// (d.y, -d.x) hit; parallel rays miss.
bool b2TestSegment(b2RayCastOutput* output, const b2RayCastInput& ray, const b2Vec2& a, const b2Vec2& b);

// Shared by the capsule, the rounded polygon's edges and the rounded chain's children.
bool b2TestPointCapsule(const b2Transform& xf, const b2Vec2& p, const b2Vec2& vertex1, const b2Vec2& vertex2,
                        float radius);
bool b2RayCastCapsule(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                      const b2Vec2& vertex1, const b2Vec2& vertex2, float radius);
// The two-sided segment cast of an edge; ignores radius and neighbours.
bool b2RayCastSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                      const b2Vec2& vertex1, const b2Vec2& vertex2);
