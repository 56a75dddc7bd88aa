#pragma once
// The six frustum planes of a projection (or world-to-clip) matrix, in the order culling uses
// them: left, right, bottom, top, near, far, each scaled to a unit normal. Header-only, beside
// the device matrix state that refreshes the device's planes with it.
// Pure, any thread.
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

// Plane i is row 3 plus row i / 2 for even i, minus it for odd i, divided by its normal's length.
inline void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[kPlaneFrustumNum])
{
    for (int i = 0; i < kPlaneFrustumNum; ++i)
    {
        const int row = i / 2;
        const float sign = (i & 1) != 0 ? -1.0f : 1.0f;
        Plane& p = planes[i];
        p.normal = Vector3f(m.Get(3, 0) + sign * m.Get(row, 0), m.Get(3, 1) + sign * m.Get(row, 1),
                            m.Get(3, 2) + sign * m.Get(row, 2));
        p.distance = m.Get(3, 3) + sign * m.Get(row, 3);
        p.NormalizeRobust();
    }
}
