#pragma once
// The narrow phase: contact manifolds of shape pairs. A manifold holds up to two points sharing
// one normal, stored in the shapes' local frames so it stays valid while the bodies move within
// a step; every point carries an id naming the features (vertex or face of each shape) that made
// it, so the solver can carry impulses from one step to the next. The collide functions only
// read the shapes, keep all working data on the stack and never fail: a pair that does not touch
// yields pointCount 0. They fill the points' localPoint and id; radiusA and radiusB belong to the
// caller, and the impulses to the solver.
#include "Runtime/Physics2D/Engine/Common/b2Math.h"

class b2CircleShape;
class b2EdgeShape;
class b2PolygonShape;

constexpr int32 b2_maxManifoldPoints = 2;

// The features that produced a point: vertex or face index on each shape.
struct b2ContactFeature
{
    enum Type
    {
        e_vertex = 0,
        e_face = 1
    };

    uint8 indexA;
    uint8 indexB;
    uint8 typeA;
    uint8 typeB;
};

// Read as the features or as one key whose bytes are, from the least significant, indexA,
// indexB, typeA, typeB: two points are the same from one step to the next when their keys match.
union b2ContactID
{
    b2ContactFeature cf;
    uint32 key;
};
static_assert(sizeof(b2ContactID) == 4);

struct b2ManifoldPoint
{
    // circles: centre of B's circle in B's frame; faceA: in B's frame; faceB: in A's frame.
    b2Vec2 localPoint;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    b2ContactID id = {};
};

struct b2Manifold
{
    enum Type
    {
        e_circles = 0,
        e_faceA = 1,
        e_faceB = 2
    };

    b2ManifoldPoint points[b2_maxManifoldPoints];
    // faceA: the reference face's normal in A's frame; faceB: in B's; circles: unused.
    b2Vec2 localNormal;
    // circles: centre of A's circle; faceA: a point on A's reference face; faceB: on B's.
    b2Vec2 localPoint;
    Type type = e_circles;
    int32 pointCount = 0;
    // Radii the contact evaluated the pair with, written by the contact before it collides.
    float radiusA = 0.0f;
    float radiusB = 0.0f;
};

// A manifold in world coordinates, for the solver and the contact reports.
struct b2WorldManifold
{
    // Leaves everything as it was when the manifold has no points.
    void Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB,
                    float radiusB);

    // Unit, from A to B.
    b2Vec2 normal;
    // Midway between the two surfaces.
    b2Vec2 points[2];
    // Negative when penetrating.
    float separations[2] = {0.0f, 0.0f};
};

struct b2ClipVertex
{
    b2Vec2 v;
    b2ContactID id = {};
};

void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA,
                      const b2CircleShape* circleB, const b2Transform& xfB);
void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                               const b2CircleShape* circleB, const b2Transform& xfB);
void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                       const b2PolygonShape* polygonB, const b2Transform& xfB);
void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                            const b2CircleShape* circleB, const b2Transform& xfB);
void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                             const b2PolygonShape* polygonB, const b2Transform& xfB);

// Keeps the part of segment vIn on the back side of the line Dot(normal, v) = offset; returns
// how many points that leaves (0 to 2). A crossing point gets vertexIndexA as its A feature.
int32 b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset,
                          int32 vertexIndexA);
