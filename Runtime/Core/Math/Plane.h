#pragma once
// Planes, rays and spheres of the bounds and culling routines. Plain value types, any thread.
// A point p is on a plane's inner side when normal . p + distance >= 0; frustum planes come in
// the order left, right, bottom, top, near, far, each with a unit normal.
#include "Runtime/Core/Math/Vector3.h"

#include <type_traits>

struct Plane
{
    Vector3f normal;
    float distance;

    Plane() = default;
    constexpr Plane(const Vector3f& n, float d) : normal(n), distance(d) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
    // Scales normal and distance by the normal's inverse length (a zero normal is left as is).
    void NormalizeRobust()
    {
        const float length = Magnitude(normal);
        if (length > 0.0f)
        {
            normal /= length;
            distance /= length;
        }
    }
};

static_assert(sizeof(Plane) == 16);
static_assert(std::is_trivially_copyable_v<Plane> && std::is_standard_layout_v<Plane>);

// The direction need not be of unit length: distances along the ray are in units of its length.
struct Ray
{
    Vector3f origin;
    Vector3f direction;

    Ray() = default;
    constexpr Ray(const Vector3f& o, const Vector3f& d) : origin(o), direction(d) {}
    Vector3f GetPoint(float t) const { return origin + direction * t; }
};

static_assert(sizeof(Ray) == 24);

struct Sphere
{
    Vector3f center;
    float radius;

    Sphere() = default;
    constexpr Sphere(const Vector3f& c, float r) : center(c), radius(r) {}
};

static_assert(sizeof(Sphere) == 16);

// Four planes regrouped for four-lane tests: the x, y and z components of their normals and
// their distances, four of each. Plane sets are padded to a multiple of four by repeating the
// last plane, which cannot change a test's result.
struct alignas(16) OptimizedPlanes
{
    float nx[4];
    float ny[4];
    float nz[4];
    float d[4];
};

static_assert(sizeof(OptimizedPlanes) == 64);

// Groups needed for count planes: the padded count divided by four.
constexpr int GetOptimizedPlaneGroupCount(int planeCount)
{
    return planeCount > 0 ? (planeCount + 3) / 4 : 0;
}

// Fills GetOptimizedPlaneGroupCount(count) groups and returns the padded count (0 for none).
inline int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlanes* out)
{
    if (count <= 0)
        return 0;
    const int padded = GetOptimizedPlaneGroupCount(count) * 4;
    for (int i = 0; i < padded; ++i)
    {
        const Plane& p = planes[i < count ? i : count - 1];
        OptimizedPlanes& group = out[i / 4];
        group.nx[i % 4] = p.normal.x;
        group.ny[i % 4] = p.normal.y;
        group.nz[i % 4] = p.normal.z;
        group.d[i % 4] = p.distance;
    }
    return padded;
}
