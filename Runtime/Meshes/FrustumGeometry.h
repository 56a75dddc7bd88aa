#pragma once
// Frustum corner sets, bounding spheres of shadow slices and convex polygon clipping, for the
// lighting and shadow code. Frustum corners come near face first, then far face, each as
// (-1,-1), (+1,-1), (+1,+1), (-1,+1) in clip-space x and y: corner i + 4 lies behind corner i.
// Single precision, any thread; only CalculateFrustumBoxPoints allocates (in its output array).
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"

#include <cstdint>

// Corner of the clip cube through the matrix; a corner whose w is (nearly) zero is the origin.
void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f corners[8]);
// Corner i (i < 4) = near_i + (far_i - near_i) a, corner i + 4 the same with b.
void GetFrustumSlicePoints(const Vector3f corners[8], float a, float b, Vector3f slice[8]);
void CalculateSliceBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius);
// The sphere through four points; false (outputs untouched) for four coplanar points, which
// have none.
bool CalculateCircumsphere(const Vector3f points[4], Vector3f& center, float& radius);
// Apex (the matrix translation), then the base corners at local z = range with half-size
// range / ratio.
void GetPyramidPoints(float range, float ratio, const Matrix4x4f& matrix, Vector3f points[5]);

// Clips a polygon of at least 3 vertices by the plane, keeping its inner side; the result starts
// with the successor of vertex 0 when every vertex is inside. The crossings are also appended to
// cuts at cutCount. Writes stay within the capacities: a polygon that could produce more than
// fits (count + count / 2 outputs, count cuts) is refused, false with an output count of 0.
bool ClipPolygonByPlane(uint8_t count, const Vector3f* vertices, const Plane& plane, Vector3f* out,
                        uint8_t& outCount, int outCapacity, Vector3f* cuts, uint8_t& cutCount,
                        int cutCapacity);

// Grows bounds by the clip-space positions of the polygons' vertices that survive the plane, then
// clamps x and y to [-1, 1]. At most kMaxClippedPolygons polygons and kMaxClippedVertices
// clipped vertices in all: beyond that the call refuses with false and leaves bounds unchanged.
constexpr int kMaxClippedPolygons = 64;
constexpr int kMaxClippedVertices = 128;
bool CalculateClippedPolygonsScreenBounds(const uint8_t* vertexCounts, int polygonCount,
                                          const Vector3f* vertices, const Plane& plane,
                                          const Matrix4x4f& matrix, MinMaxAABB& bounds);

// Clips the slice's hexahedron to the box and appends every remaining point, each followed by
// where a ray from it along -direction leaves the box. False (nothing appended) when the clipped
// faces would overflow the fixed work buffers of kMaxFrustumBoxVertices vertices.
constexpr int kMaxFrustumBoxVertices = 256;
bool CalculateFrustumBoxPoints(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                               dynamic_array<Vector3f>& points);
