/*
 * Tests boxes, spheres, rays, segments and triangles against each other and against planes, and
 * carries boxes from one space to another. An AABB is a centre with half extents, a MinMaxAABB a
 * pair of corners. The inner side of a plane is where its signed distance is positive, and the box
 * tests reject only when one single plane has the whole box outside, so a box beyond a frustum's
 * edge can still pass. Whether touching counts differs between functions, so check the comparison
 * before swapping one for another. Nothing here keeps state between calls.
 */
#include "Runtime/Meshes/Intersection.h"

#include "Runtime/Core/Math/Matrix3x3.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

Vector3f Abs(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

// abs(R) * extent for a 3x3 rotation.
Vector3f AbsTimes(const Matrix3x3f& r, const Vector3f& e)
{
    // This is the smallest axis-aligned half extent that encloses the rotated box. Turning extent
    // (1, 1, 1) by 45 degrees about z gives 0.707 + 0.707, about 1.414, in x and y.
    Vector3f out;
    for (int row = 0; row < 3; ++row)
        out[row] =
            std::fabs(r.Get(row, 0)) * e.x + std::fabs(r.Get(row, 1)) * e.y + std::fabs(r.Get(row, 2)) * e.z;
    return out;
}

// The box-against-plane test shared by every box variant: touching is not outside.
inline bool IsOutside(const AABB& box, const Plane& p)
{
    // The half-width of the box along the normal. For extent 1 and the plane x >= 0, a centre at x
    // = -1 sums to 0 and stays in, while -1.5 sums to -0.5 and is outside. Both terms scale with
    // the normal, so its length does not matter as long as the distance is scaled with it.
    const float projected = box.m_Extent.x * std::fabs(p.normal.x) + box.m_Extent.y * std::fabs(p.normal.y) +
                            box.m_Extent.z * std::fabs(p.normal.z);
    return projected + (Dot(p.normal, box.m_Center) + p.distance) < 0.0f;
}

Vector3f IntersectionColumn(const Matrix4x4f& m, int c)
{
    return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
}
} // namespace

void TransformAABBSlow(const AABB& in, const Matrix4x4f& matrix, AABB& out)
{
    // The result is gathered in a local box and written last, so in and out may be the same
    // object.
    MinMaxAABB box;
    Vector3f corners[8];
    in.GetCorners(corners);
    for (const Vector3f& corner : corners)
        box.Encapsulate(matrix.MultiplyPoint3(corner));
    out = ToAABB(box);
}

void TransformMinMaxAABBSlow(const MinMaxAABB& in, const Matrix4x4f& matrix, MinMaxAABB& out)
{
    MinMaxAABB box;
    // The bits of i choose the corner: 5 is binary 101 and takes maximum x, minimum y and maximum
    // z.
    for (int i = 0; i < 8; ++i)
        box.Encapsulate(matrix.MultiplyPoint3(Vector3f((i & 1) ? in.m_Max.x : in.m_Min.x,
                                                       (i & 2) ? in.m_Max.y : in.m_Min.y,
                                                       (i & 4) ? in.m_Max.z : in.m_Min.z)));
    out = box;
}

AABB RotateAndTranslateAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    return AABB(r.MultiplyVector3(in.m_Center) + position, AbsTimes(r, in.m_Extent));
}

AABB InverseRotateAndTranslateAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    // The conjugate inverts a unit quaternion only. Undoing the transform also reverses the order,
    // so the position is subtracted before rotating. The extent grows to enclose the turned box
    // again, so a round trip can return a larger box than it began with.
    QuaternionToMatrix3x3(Conjugate(rotation), r);
    return AABB(r.MultiplyVector3(in.m_Center - position), AbsTimes(r, in.m_Extent));
}

float CalculateClosestPoint(const Vector3f& p, const AABB& box, Vector3f& closest)
{
    float sqrDistance = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Works relative to the centre, one axis at a time. With centre 0 and extent 1, the point
        // (3, 0.5, 0) clamps to (1, 0.5, 0) and only x adds to the squared distance, (3 - 1)^2 =
        // 4.
        const float offset = p[i] - box.m_Center[i];
        float clamped = offset;
        if (offset < -box.m_Extent[i])
            clamped = -box.m_Extent[i];
        else if (offset > box.m_Extent[i])
            clamped = box.m_Extent[i];
        const float delta = offset - clamped;
        sqrDistance += delta * delta;
        closest[i] = box.m_Center[i] + clamped;
    }
    // Inside the box, adding the offset back to the centre can differ from p by rounding, so p
    // itself is returned.
    if (sqrDistance == 0.0f)
        closest = p;
    return sqrDistance;
}

float CalculateSqrDistance(const Vector3f& p, const AABB& box)
{
    // A negative component means the point is within the box's range on that axis; clamping it to
    // zero keeps it from adding distance when squared.
    const Vector3f offset = Abs(p - box.m_Center) - box.m_Extent;
    const Vector3f outside(std::max(offset.x, 0.0f), std::max(offset.y, 0.0f), std::max(offset.z, 0.0f));
    return SqrMagnitude(outside);
}

bool IsAABBInsideAABB(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int i = 0; i < 3; ++i)
        if (innerMax[i] > outerMax[i] || innerMin[i] < outerMin[i])
            return false;
    return true;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    // The strict comparison excludes boxes that merely touch, and two zero-sized boxes at the same
    // place. Written as a negation, it also answers false when a value is NaN.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] > b.m_Max[i] || b.m_Min[i] > a.m_Max[i])
            return false;
    return true;
}

bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& overlap)
{
    // On false the overlap is left unwritten. Boxes that only touch pass this check and give an
    // overlap with zero thickness.
    if (!IntersectMinMaxAABB(a, b))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        overlap.m_Min[i] = std::max(a.m_Min[i], b.m_Min[i]);
        overlap.m_Max[i] = std::min(a.m_Max[i], b.m_Max[i]);
    }
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // A sphere that only touches the box does not count, so a radius of zero intersects nothing,
    // even inside the box.
    return CalculateSqrDistance(sphere.center, box) < sphere.radius * sphere.radius;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlanes(box, planes, 6);
}

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (IsOutside(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, uint32_t planeMask)
{
    // Bit i selects planes[i], so the array must reach up to the highest set bit. The limit on i
    // is needed when bit 31 is set: the next shift turns bit into 0, and planeMask >= 0 would hold
    // for good.
    for (uint32_t i = 0, bit = 1; i < 32 && planeMask >= bit; ++i, bit <<= 1)
        if ((planeMask & bit) != 0 && IsOutside(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlanes* planes, int paddedCount)
{
#if defined(__SSE2__)
    // Each group holds four planes, one per lane. The count must be a multiple of 4, since a
    // remainder would not be tested in this branch, and the loads need 16-byte aligned arrays.
    // Padding lanes are tested like real planes, so they must hold planes that reject nothing.
    const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y),
                 cz = _mm_set1_ps(box.m_Center.z);
    const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y),
                 ez = _mm_set1_ps(box.m_Extent.z);
    // Only the sign bit is set in -0.0f, so the andnot below clears it and yields the absolute
    // value of each normal component.
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 zero = _mm_setzero_ps();
    for (int g = 0; g < paddedCount / 4; ++g)
    {
        const __m128 nx = _mm_load_ps(planes[g].nx), ny = _mm_load_ps(planes[g].ny),
                     nz = _mm_load_ps(planes[g].nz);
        // Same order of operations as the scalar test, so both give the same answers.
        const __m128 projected = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, _mm_andnot_ps(signBit, nx)),
                                                       _mm_mul_ps(ey, _mm_andnot_ps(signBit, ny))),
                                            _mm_mul_ps(ez, _mm_andnot_ps(signBit, nz)));
        const __m128 distance =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz)),
                       _mm_load_ps(planes[g].d));
        // The mask has one bit per lane, so a non-zero value means that at least one of the four
        // planes has the box outside.
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(projected, distance), zero)) != 0)
            return false;
    }
    return true;
#else
    for (int i = 0; i < paddedCount; ++i)
    {
        const OptimizedPlanes& g = planes[i / 4];
        const int l = i % 4;
        if (IsOutside(box, Plane(Vector3f(g.nx[l], g.ny[l], g.nz[l]), g.d[l])))
            return false;
    }
    return true;
#endif
}

bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const OptimizedPlanes* planes, int paddedCount)
{
    for (int i = 0; i < paddedCount; ++i)
    {
        const OptimizedPlanes& g = planes[i / 4];
        const int l = i % 4;
        const float distance =
            g.nx[l] * sphere.center.x + g.ny[l] * sphere.center.y + g.nz[l] * sphere.center.z + g.d[l];
        // The radius is compared directly with the plane value, which is a true distance only for
        // unit normals.
        if (distance < -sphere.radius)
            return false;
    }
    return true;
}

float DistanceOutsidePlanes(const Vector3f& p, const Plane* planes, int count)
{
    // Of the planes that have the point outside, the one nearest to it wins: signed distances -3,
    // -1 and 2 give 1. A point outside none of them gives 0.
    float closest = -kInfinity;
    for (int i = 0; i < count; ++i)
    {
        const float s = planes[i].GetDistanceToPoint(p);
        if (s < 0.0f && s > closest)
            closest = s;
    }
    return closest == -kInfinity ? 0.0f : -closest;
}

bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& localToWorld,
                                    uint32_t transformType, const Sphere& sphere)
{
    const Vector3f translation = IntersectionColumn(localToWorld, 3);
    if ((transformType & 2u) == 0)
    {
        // Without bit 2 the axes are taken as perpendicular and equally long, so the length of one
        // column is the scale.
        const float s = transformType == 0 ? 1.0f : 1.0f / Magnitude(IntersectionColumn(localToWorld, 0));
        const Vector3f offset = sphere.center - translation;
        Vector3f q;
        // Brings the sphere centre into local space without inverting the matrix. Column and
        // offset each carry the scale once, hence the two factors of s: at scale 2, a local 3 is a
        // world offset of 6, the dot product is 12, and 12 / 4 = 3.
        for (int i = 0; i < 3; ++i)
            q[i] = Dot(IntersectionColumn(localToWorld, i), offset) * s * s;
        const float radius = sphere.radius * s;
        return CalculateSqrDistance(q, localBox) < radius * radius;
    }

    // From here on the test runs in world space, because unequal scales would turn the sphere into
    // an ellipsoid in local space.
    const Vector3f d = sphere.center - localToWorld.MultiplyPoint3(localBox.m_Center);
    const float sqrRadius = sphere.radius * sphere.radius;
    if (SqrMagnitude(d) < sqrRadius)
        return true;

    Vector3f columns[3], axes[3];
    float lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        columns[i] = IntersectionColumn(localToWorld, i);
        lengths[i] = Magnitude(columns[i]);
        // A collapsed axis stays a zero vector instead of being divided by zero. Its projection
        // and half-width are then 0 in the unskewed case, so it adds no separation.
        axes[i] = lengths[i] > 0.0f ? columns[i] / lengths[i] : columns[i];
    }
    // The dot products of unit axes are cosines, so the largest magnitude tells how far the axes
    // are from perpendicular.
    float skew = 0.0f;
    skew = std::max(skew, std::fabs(Dot(axes[0], axes[1])));
    skew = std::max(skew, std::fabs(Dot(axes[2], axes[1])));
    skew = std::max(skew, std::fabs(Dot(axes[2], axes[0])));
    const bool skewed = skew > 0.0001f;

    Vector3f normals[3];
    float halves[3];
    if (skewed)
    {
        Matrix3x3f basis;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                basis.Get(r, c) = axes[c][r];
        // In a skewed box the face normals differ from the edge directions. The columns of the
        // inverse transpose are each perpendicular to the other two axes, which is what a face
        // normal needs.
        basis.InvertTranspose();
        for (int i = 0; i < 3; ++i)
        {
            const Vector3f n(basis.Get(0, i), basis.Get(1, i), basis.Get(2, i));
            const float length = Magnitude(n);
            normals[i] = length > 1e-5f ? n / length : Vector3f(0, 0, 0);
            halves[i] = std::fabs(Dot(normals[i], columns[i]) * localBox.m_Extent[i]);
        }
    }
    else
    {
        for (int i = 0; i < 3; ++i)
        {
            normals[i] = axes[i];
            halves[i] = lengths[i] * localBox.m_Extent[i];
        }
    }
    Vector3f separation;
    for (int i = 0; i < 3; ++i)
        separation[i] = std::max(std::fabs(Dot(normals[i], d)) - halves[i], 0.0f);
    // Perpendicular separations combine into the real distance: 3 and 4 make 5, so a radius of 4.5
    // misses. Skewed normals do not combine that way, so only the largest is used; it cannot
    // exceed the real distance, so spheres near an edge may pass without touching.
    if (!skewed)
        return SqrMagnitude(separation) < sqrRadius;
    return std::max(separation.x, std::max(separation.y, separation.z)) < sphere.radius;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* tEnter, float* tExit)
{
    const Vector3f l = box.m_Center - ray.origin;
    float tmin = -kInfinity, tmax = kInfinity;
    for (int i = 0; i < 3; ++i)
    {
        // A zero component gives an infinite inverse. With the origin between the two faces, the
        // results are minus and plus infinity and the axis sets no limit.
        const float inv = 1.0f / ray.direction[i];
        float t1 = (l[i] - box.m_Extent[i]) * inv;
        float t2 = (l[i] + box.m_Extent[i]) * inv;
        // A zero direction component with the origin on that slab's face gives 0 * infinity: the
        // ray runs along the face, inside the slab for every t, so the slab limits nothing.
        if (std::isnan(t1) || std::isnan(t2))
            continue;
        if (t1 > t2)
            std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        // An empty interval means the slabs are not crossed together, and a negative tmax puts the
        // box behind the origin. An origin inside the box passes with a negative tmin, which
        // reaches the caller as tEnter.
        if (tmin > tmax || tmax < 0.0f)
            return false;
    }
    if (tEnter != nullptr)
        *tEnter = tmin;
    if (tExit != nullptr)
        *tExit = tmax;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* tEnter)
{
    return IntersectRayAABB(ray, box, tEnter, nullptr);
}

bool CalculateRayExitPoint(const Ray& ray, const MinMaxAABB& box, Vector3f& exitPoint)
{
    float tEnter = 0.0f, tExit = 1e30f;
    for (int axis = 2; axis >= 0; --axis)
    {
        for (int face = 0; face < 2; ++face)
        {
            // Each face is the condition q * t <= r. A negative q makes it a lower limit, an
            // entry, and a positive q an upper one, an exit. From z = 1 along -z in a box from -2
            // to 2, the lower face gives q = 1, r = 3 and an exit at t = 3, where z is -2.
            const float q = face == 0 ? -ray.direction[axis] : ray.direction[axis];
            const float r =
                face == 0 ? ray.origin[axis] - box.m_Min[axis] : box.m_Max[axis] - ray.origin[axis];
            if (std::fabs(q) <= 1e-10f)
            {
                // The ray runs parallel to this face, so it is either beyond it for every t or not
                // limited by it.
                if (r < 0.0f)
                    return false;
                continue;
            }
            const float t = r / q;
            if (q < 0.0f)
            {
                if (t > tExit)
                    return false;
                tEnter = std::max(tEnter, t);
            }
            else
            {
                if (t < tEnter)
                    return false;
                tExit = std::min(tExit, t);
            }
        }
    }
    exitPoint = ray.GetPoint(tExit);
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* t)
{
    const Vector3f e1 = b - a, e2 = c - a;
    const Vector3f p = Cross(ray.direction, e2);
    // The determinant nears zero when the ray is parallel to the triangle. Its sign is not
    // checked, so both sides of the triangle are hit.
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-6f)
        return false;
    const float invDet = 1.0f / det;
    const Vector3f s = ray.origin - a;
    // u and w are the weights of b and c at the crossing. Both must be at least 0 and their sum at
    // most 1 for the point to lie in the triangle, edges included.
    const float u = Dot(s, p) * invDet;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float w = Dot(ray.direction, q) * invDet;
    if (w < 0.0f || u + w > 1.0f)
        return false;
    const float distance = Dot(e2, q) * invDet;
    if (distance < 0.0f)
        return false;
    if (t != nullptr)
        *t = distance;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return IntersectRayTriangle(ray, a, b, c, nullptr);
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* t)
{
    const float denominator = Dot(plane.normal, ray.direction);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    const float distance = -plane.GetDistanceToPoint(ray.origin) / denominator;
    // The distance is stored even when the plane lies behind the origin and the result is false;
    // only a parallel ray leaves t unwritten. An origin on the plane also returns false.
    if (t != nullptr)
        *t = distance;
    return distance > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* crossing)
{
    const Vector3f ab = b - a;
    const float denominator = Dot(plane.normal, ab);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    // The fraction along the segment: from z = -1 to z = 3 across z = 0 it is 1 / 4. Both end
    // points count, but a segment lying in the plane is rejected above as parallel.
    const float t = -plane.GetDistanceToPoint(a) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    if (crossing != nullptr)
        *crossing = a + ab * t;
    return true;
}

float CalculateTriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // The cross product's length is the area of the parallelogram, so legs of 3 and 4 at a right
    // angle give 12 / 2 = 6. Collinear points give 0, and the winding does not matter.
    return 0.5f * Magnitude(Cross(b - a, c - a));
}
