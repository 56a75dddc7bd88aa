#pragma once
// The natives behind the managed GeometryUtility: the plane test of a box and the box of a
// point set. Any thread.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"

namespace GeometryUtility
{
// True unless the box lies wholly on the outer side of one of the planes (touching is inside).
bool TestPlanesAABB(const Plane* planes, int planeCount, const AABB& bounds);
// The box of the positions through the matrix (taken as they are when the matrix is within 1e-5
// of the identity); no positions give centre zero and an infinite extent.
AABB CalculateBounds(const Vector3f* positions, int count, const Matrix4x4f& matrix);
} // namespace GeometryUtility
