#pragma once
// The six frustum planes of a projection (or world-to-clip) matrix, normalised, in the order the
// culling code expects: left, right, bottom, top, near, far. Header-only until culling has a
// library of its own.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"

enum FrustumPlanes
{
    kPlaneFrustumLeft,
    kPlaneFrustumRight,
    kPlaneFrustumBottom,
    kPlaneFrustumTop,
    kPlaneFrustumNear,
    kPlaneFrustumFar,
    kPlaneFrustumNum
};

// Plane i combines row 3 with row i / 2, added for even i and subtracted for odd i.
inline void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[kPlaneFrustumNum])
{
    for (int i = 0; i < kPlaneFrustumNum; ++i)
    {
        const int row = i / 2;
        const float sign = (i & 1) ? -1.0f : 1.0f;
        Plane& p = planes[i];
        p.normal = Vector3f(m.Get(3, 0) + sign * m.Get(row, 0), m.Get(3, 1) + sign * m.Get(row, 1),
                            m.Get(3, 2) + sign * m.Get(row, 2));
        p.distance = m.Get(3, 3) + sign * m.Get(row, 3);
        p.NormalizeRobust();
    }
}
