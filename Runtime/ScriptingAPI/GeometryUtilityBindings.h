#pragma once
// The internal calls of the managed "Bounds" and "GeometryUtility": box queries, the plane test
// of a box, the box of a point set and the frustum planes of a matrix. The managed records are
// passed by reference with the native layouts. Main thread, like every script call.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

namespace BoundsBindings
{
bool Internal_Contains(const AABB* bounds, const Vector3f* point);
float Internal_SqrDistance(const AABB* bounds, const Vector3f* point);
// The entry distance, negative from inside the box; 0 on a miss.
bool Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance);
void Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* closest);
} // namespace BoundsBindings

namespace GeometryUtilityBindings
{
// A null array raises the argument-null exception for "planes"; fewer than six raise.
void INTERNAL_CALL_Internal_ExtractPlanes(ScriptingArrayPtr planes, const Matrix4x4f* worldToProjectionMatrix);
// A null array raises the argument-null exception for "planes".
bool INTERNAL_CALL_TestPlanesAABB(ScriptingArrayPtr planes, const AABB* bounds);
// A null array raises the argument-null exception for "positions", an empty one "Zero-sized
// array is not allowed.".
void INTERNAL_CALL_CalculateBounds(ScriptingArrayPtr positions, const Matrix4x4f* transform, AABB* bounds);
} // namespace GeometryUtilityBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(GeometryUtility);
