#pragma once
// Stateless tests over boxes, planes, spheres, rays and triangles for bounds, culling, picking and
// lighting. Single precision, allocation-free, any thread. A box is outside a plane when its
// projected extent plus the signed distance of its centre is below zero: touching is inside.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <cstdint>

// Boxes.
void TransformAABBSlow(const AABB& in, const Matrix4x4f& matrix, AABB& out);
void TransformMinMaxAABBSlow(const MinMaxAABB& in, const Matrix4x4f& matrix, MinMaxAABB& out);
AABB RotateAndTranslateAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation);
AABB InverseRotateAndTranslateAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation);
// The point of the box nearest to p and its squared distance; p itself and 0 inside.
float CalculateClosestPoint(const Vector3f& p, const AABB& box, Vector3f& closest);
float CalculateSqrDistance(const Vector3f& p, const AABB& box);
bool IsAABBInsideAABB(const AABB& inner, const AABB& outer);
// Touching boxes do not overlap here...
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// ...and do here, as with the min/max forms.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
// The overlap box of two boxes that are not disjoint.
bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& overlap);
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);

// Planes.
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// True for count <= 0.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
// Only the planes whose bit is set (bit i = plane i).
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, uint32_t planeMask);
// Four planes per step over PrepareOptimizedPlanes' output; the same answer as IntersectAABBPlanes.
bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlanes* planes, int paddedCount);
bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const OptimizedPlanes* planes, int paddedCount);
// The smallest violation among the planes p lies outside of, 0 when it is inside all of them.
// Lighting compares it with a light's range, which relies on the smallest, not the largest.
float DistanceOutsidePlanes(const Vector3f& p, const Plane* planes, int count);
// transformType: bit 0 uniform scale, bit 1 non-uniform scale, as Transform keeps it.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& localToWorld,
                                    uint32_t transformType, const Sphere& sphere);

// Rays, segments, triangles.
// Entry and exit distances (the entry is negative from inside the box).
bool IntersectRayAABB(const Ray& ray, const AABB& box, float* tEnter, float* tExit);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float* tEnter);
// The point where the ray leaves the box.
bool CalculateRayExitPoint(const Ray& ray, const MinMaxAABB& box, Vector3f& exitPoint);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
// t is written whenever the ray is not parallel to the plane; true only for t > 0.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* t);
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* crossing);
float CalculateTriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);
