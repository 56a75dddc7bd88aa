/*
 * Answers two box queries: whether a box passes a set of planes, by turning the plane count into a
 * bit mask for the intersection code, and which box encloses a set of points.
 */
#include "Runtime/Meshes/GeometryUtility.h"

#include "Runtime/Meshes/Intersection.h"

#include <limits>

namespace GeometryUtility
{
bool TestPlanesAABB(const Plane* planes, int planeCount, const AABB& bounds)
{
    // The plane mask has 32 bits: a longer array is tested plane by plane, all of it.
    if (planeCount > 31)
        return IntersectAABBPlanes(bounds, planes, planeCount);
    uint32_t mask = 63;
    // Six planes use the ready mask 63; another count sets that many low bits, so 4 gives 15. Zero
    // or a negative count leaves 0, which tests no plane and returns true.
    if (planeCount != 6)
    {
        mask = 0;
        for (uint32_t i = 0, bit = 1; i < static_cast<uint32_t>(planeCount > 0 ? planeCount : 0);
             ++i, bit <<= 1)
            mask |= bit;
    }
    return IntersectAABBPlaneBounds(bounds, planes, mask);
}

AABB CalculateBounds(const Vector3f* positions, int count, const Matrix4x4f& matrix)
{
    if (positions == nullptr || count <= 0)
    {
        const float inf = std::numeric_limits<float>::infinity();
        return AABB(Vector3f(0, 0, 0), Vector3f(inf, inf, inf));
    }
    MinMaxAABB box;
    if (matrix.IsIdentity(1e-5f))
        for (int i = 0; i < count; ++i)
            box.Encapsulate(positions[i]);
    else
        for (int i = 0; i < count; ++i)
            box.Encapsulate(matrix.MultiplyPoint3(positions[i]));
    return ToAABB(box);
}
} // namespace GeometryUtility
