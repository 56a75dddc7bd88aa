#pragma once
// The records of the 2D world queries: the hit every ray and shape cast returns, shared byte for
// byte with the managed RaycastHit2D (the collider field holds the native collider until the
// scripting layer puts the managed object in its place), and the filter every query applies to
// what the broad phase finds. The queries themselves are members of Physics2DManager; they run on
// the main thread between steps, read the world and change nothing in it.
#include "Runtime/Core/Math/Vector2.h"

#include <cstddef>
#include <cstdint>

class b2Body;
class b2Fixture;
class Collider2D;

struct RaycastHit2D
{
    // Ray queries: the hit point; shape casts: where the cast shape's origin was at contact.
    Vector2f centroid;
    Vector2f point;
    // Out of the hit collider, towards the ray origin or the cast shape.
    Vector2f normal;
    float distance;
    // 0 at the origin, 1 at the end point (the distance itself after an infinite one).
    float fraction;
    Collider2D* collider;
};
// The managed struct has the same fields at the same places with 8-byte references; the scripting
// classes check it against the runtime's own offsets once per domain.
static_assert(offsetof(RaycastHit2D, centroid) == 0 && offsetof(RaycastHit2D, point) == 8 &&
              offsetof(RaycastHit2D, normal) == 16 && offsetof(RaycastHit2D, distance) == 24 &&
              offsetof(RaycastHit2D, fraction) == 28 && offsetof(RaycastHit2D, collider) == 32);
static_assert(sizeof(RaycastHit2D) == 32 + sizeof(void*));

// Queries over an infinite distance run this far.
inline constexpr float kPhysics2DInfiniteQueryLength = 100000.0f;

class Physics2DQueryFilter
{
public:
    // The depth pair is normalised here: infinities become the largest finite floats, and a
    // maximum not above the minimum (or a NaN) swaps them.
    Physics2DQueryFilter(uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignoredCollider);

    // Whether a fixture the broad phase found takes part: not a trigger unless the settings let
    // queries hit triggers, not the ignored collider or body, a collider on a layer of the mask,
    // its Transform's z within the depths (inclusive).
    bool Accepts(const b2Fixture& fixture, const b2Body* ignoredBody) const;
    bool IsIgnored(const b2Fixture& fixture) const;

    uint32_t layerMask;
    float minDepth;
    float maxDepth;
    const Collider2D* ignoredCollider;
};

// The Transform's world z of a collider's game object (0 without one): its depth for the filter
// and the sort of the overlaps.
float GetColliderDepth(const Collider2D& collider);

// One particle the 2D collision module hit: fields in the particle system's order.
struct Physics2DParticleCollision
{
    int32_t particleIndex;
    float position[3];
    float direction[3];
    float normal[3];
    float contactPosition[3];
    int32_t colliderInstanceID;
    int32_t bodyInstanceID;
};

// Four particles in structure-of-arrays form, eight rows of four lanes: indices, previous x, y, z,
// new x, new y, a row not read, radii.
struct Physics2DParticleCollisionBlock
{
    int32_t indices[4];
    float previousX[4];
    float previousY[4];
    float previousZ[4];
    float newX[4];
    float newY[4];
    float unused[4];
    float radius[4];
};

// Four particles of the trigger module, nine rows of four lanes: rows 1 and 2 the position, rows 4
// and 5 the second point of the ray, row 8 the result flags; the other rows are not read.
struct Physics2DParticleOverlapBlock
{
    float row0[4];
    float x[4];
    float y[4];
    float row3[4];
    float secondX[4];
    float secondY[4];
    float row6[4];
    float row7[4];
    int32_t inside[4];
};
