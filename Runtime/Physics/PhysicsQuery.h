#pragma once
// The engine's hit record and its conversion from a kit hit, shared by every query.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/Kit/PxKit.h"

#include <cstdint>
#include <limits>

class Collider;

struct RaycastHit
{
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    int32_t faceID = -1; // a triangle-mesh hit's source triangle; -1 for every other geometry
    float distance = 0.0f;
    Vector2f uv{0.0f, 0.0f};
    Collider* collider = nullptr;
};

// Point, normal and distance copied; the collider is the hit shape's user data.
inline void ConvertKitHit(const PxLocationHit& hit, RaycastHit& out)
{
    out.point = Vector3f(hit.position.x, hit.position.y, hit.position.z);
    out.normal = Vector3f(hit.normal.x, hit.normal.y, hit.normal.z);
    out.distance = hit.distance;
    out.faceID = -1;
    out.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
}

// The reach a ray cast or a body sweep hands the kit: +infinity becomes the largest finite float,
// the kit's "no limit"; every other value goes unchanged (the kit refuses NaN and negatives).
inline float KitQueryDistance(float maxDistance)
{
    return maxDistance == std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max()
                                                                 : maxDistance;
}
