/*
 * Passes box and plane queries from managed Bounds and GeometryUtility to the native geometry
 * functions. Structures arrive as pointers that are dereferenced without a null test, whereas
 * arrays are tested here first. Array functions work straight on the managed array's memory from
 * element 0, so the length must be known to suffice before the address is taken.
 */
#include "Runtime/ScriptingAPI/GeometryUtilityBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Meshes/GeometryUtility.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"

#include <climits>
#include <iterator>

namespace BoundsBindings
{
bool Internal_Contains(const AABB* bounds, const Vector3f* point)
{
    return bounds->IsInside(*point);
}

float Internal_SqrDistance(const AABB* bounds, const Vector3f* point)
{
    // The engine function takes the point first and the box second, the reverse of the managed
    // order.
    return CalculateSqrDistance(*point, *bounds);
}

bool Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance)
{
    // A miss leaves the script a defined distance.
    *distance = 0.0f;
    // The zero written above stays in place unless the intersection routine overwrites it.
    return IntersectRayAABB(*ray, *bounds, distance);
}

void Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* closest)
{
    CalculateClosestPoint(*point, *bounds, *closest);
}
} // namespace BoundsBindings

namespace GeometryUtilityBindings
{
void INTERNAL_CALL_Internal_ExtractPlanes(ScriptingArrayPtr planes, const Matrix4x4f* worldToProjectionMatrix)
{
    if (planes == nullptr)
        RaiseArgumentNullException("planes");
    // Only a lower bound: 5 elements raise, while 6 or more pass. The planes are written directly
    // into the array, so a shorter one would be overrun.
    if (ScriptingArrayLength(planes) < static_cast<size_t>(kPlaneFrustumNum))
        RaiseArgumentException("Planes array must be of length 6.");
    ExtractProjectionPlanes(*worldToProjectionMatrix,
                            static_cast<Plane*>(ScriptingArrayElementAddress(planes, 0, sizeof(Plane))));
}

bool INTERNAL_CALL_TestPlanesAABB(ScriptingArrayPtr planes, const AABB* bounds)
{
    if (planes == nullptr)
        RaiseArgumentNullException("planes");
    const size_t length = ScriptingArrayLength(planes);
    // With no planes there is nothing that could reject the box, so it counts as inside. Returning
    // early also avoids asking for the address of element 0 in an empty array.
    if (length == 0)
        return true;
    // The native test counts in int, so a longer array is cut to INT_MAX elements instead of
    // wrapping to a negative count.
    const int count = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    return GeometryUtility::TestPlanesAABB(
        static_cast<const Plane*>(ScriptingArrayElementAddress(planes, 0, sizeof(Plane))), count, *bounds);
}

void INTERNAL_CALL_CalculateBounds(ScriptingArrayPtr positions, const Matrix4x4f* transform, AABB* bounds)
{
    if (positions == nullptr)
        RaiseArgumentNullException("positions");
    const size_t length = ScriptingArrayLength(positions);
    // A box needs at least one point, and element 0 must exist for the address taken below.
    if (length == 0)
        RaiseArgumentException("Zero-sized array is not allowed.");
    // Same limit as in the plane test: a length of 3000000000 would be processed as 2147483647
    // points.
    const int count = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    *bounds = GeometryUtility::CalculateBounds(
        static_cast<const Vector3f*>(ScriptingArrayElementAddress(positions, 0, sizeof(Vector3f))), count,
        *transform);
}
} // namespace GeometryUtilityBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(GeometryUtility,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Bounds", BoundsBindings, Internal_Contains),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Bounds", BoundsBindings, Internal_SqrDistance),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Bounds", BoundsBindings, Internal_IntersectRay),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Bounds", BoundsBindings, Internal_GetClosestPoint),
    SCRIPTING_INTERNAL_CALL("NimboEngine.GeometryUtility", GeometryUtilityBindings, INTERNAL_CALL_Internal_ExtractPlanes),
    SCRIPTING_INTERNAL_CALL("NimboEngine.GeometryUtility", GeometryUtilityBindings, INTERNAL_CALL_TestPlanesAABB),
    SCRIPTING_INTERNAL_CALL("NimboEngine.GeometryUtility", GeometryUtilityBindings, INTERNAL_CALL_CalculateBounds))
