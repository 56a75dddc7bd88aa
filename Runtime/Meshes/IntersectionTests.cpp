/*
 * Checks the box, plane, sphere, ray and triangle tests, plus the plane and bounds helpers of
 * GeometryUtility, mostly against numbers worked out by hand. Where two forms must agree, such as
 * the slow and fast box transforms or the scalar and four-wide plane tests, one serves as
 * reference for the other. Many cases come in pairs just either side of a limit, because touching
 * counts as a hit in some functions and as a miss in others. The tests share no state that
 * changes, so their order does not matter.
 */
#include "Runtime/Meshes/Intersection.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/GeometryUtility.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

// The rotation uses three angles and the scale differs per axis, so the world axes mix the local
// ones and an exchanged index or a missing absolute value shows up.
Matrix4x4f SomeTRS()
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(3, -1, 2), EulerToQuaternion(Vector3f(0.4f, -0.9f, 1.3f)), Vector3f(1.5f, 0.5f, 2));
    return m;
}

TEST(Intersection, SlowTransformEnclosesEveryTransformedCorner)
{
    const AABB box(Vector3f(1, 0, -1), Vector3f(0.5f, 2, 1));
    const Matrix4x4f m = SomeTRS();
    AABB slow, fast;
    TransformAABBSlow(box, m, slow);
    TransformAABB(box, m, fast);
    Vector3f corners[8];
    box.GetCorners(corners);
    bool touches[3][2] = {};
    for (const Vector3f& corner : corners)
    {
        const Vector3f p = m.MultiplyPoint3(corner);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_GE(p[i], slow.m_Center[i] - slow.m_Extent[i] - 1e-5f);
            EXPECT_LE(p[i], slow.m_Center[i] + slow.m_Extent[i] + 1e-5f);
            touches[i][0] |= std::fabs(p[i] - (slow.m_Center[i] - slow.m_Extent[i])) < 1e-5f;
            touches[i][1] |= std::fabs(p[i] - (slow.m_Center[i] + slow.m_Extent[i])) < 1e-5f;
        }
    }
    // Tight: each face of the slow box holds a corner; for a box the fast form is equally tight.
    for (int i = 0; i < 3; ++i)
    {
        // The containment checks above would also pass for a box that is far too big; a corner on
        // both faces of each axis rules that out.
        EXPECT_TRUE(touches[i][0] && touches[i][1]) << i;
        EXPECT_NEAR(slow.m_Extent[i], fast.m_Extent[i], 1e-5f);
        EXPECT_NEAR(slow.m_Center[i], fast.m_Center[i], 1e-5f);
    }
    MinMaxAABB minMax;
    TransformMinMaxAABBSlow(MinMaxAABB(box), m, minMax);
    EXPECT_NEAR(minMax.m_Max.y, slow.m_Center.y + slow.m_Extent.y, 1e-5f);
}

TEST(Intersection, RotateAndTranslateAndItsInverseRoundTrip)
{
    const Quaternionf q = EulerToQuaternion(Vector3f(0.2f, 0.7f, -0.4f));
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    const AABB moved = RotateAndTranslateAABB(box, Vector3f(10, 0, 0), q);
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 0, 0), q, Vector3f(1, 1, 1));
    AABB expected;
    TransformAABB(box, m, expected);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(moved.m_Center[i], expected.m_Center[i], 1e-5f);
        EXPECT_NEAR(moved.m_Extent[i], expected.m_Extent[i], 1e-5f);
    }
    // Just the centre is compared. The axis-aligned box around a rotated box is larger than it,
    // and the way back encloses that larger box again, so the extents do not return to 1. The
    // tolerance is wider because the rounding of two rotations adds up.
    const AABB back = InverseRotateAndTranslateAABB(moved, Vector3f(10, 0, 0), q);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back.m_Center[i], box.m_Center[i], 1e-4f);
}

TEST(Intersection, TouchingBoxesOverlapOnlyInTheInclusiveForms)
{
    struct Case
    {
        Vector3f otherCenter;
        bool overlap, inclusive;
    };
    const Case cases[] = {
        {Vector3f(2, 0, 0), false, true},   // faces touch
        {Vector3f(2, 2, 2), false, true},   // corners touch
        {Vector3f(1.9f, 0, 0), true, true}, // overlap
        {Vector3f(0, 2.1f, 0), false, false},
    };
    for (const Case& c : cases)
    {
        const AABB other(c.otherCenter, Vector3f(1, 1, 1));
        EXPECT_EQ(IntersectAABBAABB(kUnitBox, other), c.overlap) << c.otherCenter.x;
        EXPECT_EQ(IntersectAABBAABBInclusive(kUnitBox, other), c.inclusive) << c.otherCenter.x;
        EXPECT_EQ(IntersectMinMaxAABB(MinMaxAABB(kUnitBox), MinMaxAABB(other)), c.inclusive)
            << c.otherCenter.x;
        MinMaxAABB overlap;
        EXPECT_EQ(IntersectionMinMaxAABB(MinMaxAABB(kUnitBox), MinMaxAABB(other), overlap), c.inclusive);
    }
    MinMaxAABB overlap;
    // The overlap takes the larger minimum and the smaller maximum per axis. In y the ranges 0..2
    // and -1..1 leave 0..1.
    ASSERT_TRUE(IntersectionMinMaxAABB(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)),
                                       MinMaxAABB(Vector3f(1, -1, 1), Vector3f(3, 1, 5)), overlap));
    EXPECT_EQ(overlap.m_Min, Vector3f(1, 0, 1));
    EXPECT_EQ(overlap.m_Max, Vector3f(2, 1, 2));
    EXPECT_TRUE(IsAABBInsideAABB(kUnitBox, kUnitBox));
    EXPECT_FALSE(IsAABBInsideAABB(AABB(Vector3f(0.1f, 0, 0), Vector3f(1, 1, 1)), kUnitBox));
}

TEST(Intersection, ClosestPointAndSphere)
{
    Vector3f closest;
    const Vector3f inside(0.25f, -0.5f, 0.75f);
    EXPECT_EQ(CalculateClosestPoint(inside, kUnitBox, closest), 0.0f);
    EXPECT_EQ(closest, inside);
    // Clamping to the box gives (1, 0.5, -1). The differences are 2, 0 and -2, so the squared
    // distance is 4 + 4 = 8, exact in floats.
    EXPECT_EQ(CalculateClosestPoint(Vector3f(3, 0.5f, -3), kUnitBox, closest), 8.0f);
    EXPECT_EQ(closest, Vector3f(1, 0.5f, -1));
    EXPECT_EQ(CalculateSqrDistance(Vector3f(3, 0.5f, -3), kUnitBox), 8.0f);
    EXPECT_EQ(CalculateSqrDistance(inside, kUnitBox), 0.0f);
    // Strict: a sphere touching the box does not intersect it.
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(3, 0, 0), 2)));
    // The face is 2 from the centre. Radius 2 compares 4 with 4 and misses; 2.01 compares 4 with
    // about 4.04 and hits.
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(3, 0, 0), 2.01f)));
}

// Planes facing inwards around the box (-1..1)^3 grown by margin.
std::vector<Plane> CubePlanes(float margin)
{
    // The normals come out in the order +x, -x, +y, -y, +z, -z. The masks used below rely on it:
    // with margin 0, plane 1 has normal -x and distance 1, so it keeps x <= 1.
    std::vector<Plane> planes;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
        {
            Vector3f n(0, 0, 0);
            n[axis] = sign;
            planes.emplace_back(n, 1 + margin);
        }
    return planes;
}

TEST(Intersection, ABoxTouchingAPlaneFromOutsideIsInside)
{
    const Plane plane(Vector3f(1, 0, 0), -3); // inner side x >= 3
    // The centre is at distance 2 - 3 = -1 and the projected extent is 1, so the sum is 0 and the
    // box counts as inside. The next box gives -1.01 + 1, just below zero.
    const AABB touching(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    const AABB beyond(Vector3f(1.99f, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectAABBPlanes(touching, &plane, 1));
    EXPECT_TRUE(GeometryUtility::TestPlanesAABB(&plane, 1, touching));
    EXPECT_FALSE(IntersectAABBPlanes(beyond, &plane, 1));
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(&plane, 1, beyond));
    EXPECT_TRUE(IntersectAABBPlanes(beyond, &plane, 0));
    const std::vector<Plane> cube = CubePlanes(0);
    EXPECT_TRUE(IntersectAABBFrustum(AABB(Vector3f(1.5f, 0, 0), Vector3f(0.5f, 1, 1)), cube.data()));
    EXPECT_FALSE(IntersectAABBFrustum(AABB(Vector3f(1.5f, 0, 0), Vector3f(0.49f, 1, 1)), cube.data()));
    // Only the planes of the mask are tested: the box is outside plane 1 (x <= 1) alone.
    EXPECT_TRUE(IntersectAABBPlaneBounds(AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)), cube.data(), 0x3Du));
    // 0x3D above has bits 0 and 2 to 5 set and leaves out plane 1; 0x02 selects that plane alone.
    // Its sum is 1 - 5 + 1 = -3, so the box is rejected.
    EXPECT_FALSE(IntersectAABBPlaneBounds(AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)), cube.data(), 0x02u));
}

TEST(Intersection, OptimizedPlanesAgreeWithTheScalarTestForOneToNinePlanes)
{
    // Planes in many directions, tested against boxes spread around them.
    std::vector<Plane> planes;
    // The angles give unit normals, so plane distances are true lengths and can be compared with a
    // sphere radius. The plane constant falls from 2 to -0.4, which puts the origin outside the
    // last two planes.
    for (int i = 0; i < 9; ++i)
    {
        const float a = 0.7f * i, b = 1.3f * i + 0.2f;
        planes.emplace_back(Vector3f(std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)),
                            2.0f - 0.3f * i);
    }
    int disagreements = 0, outside = 0, checked = 0;
    // Counts 1 to 9 cover each possible fill of a group of four and need one, two or three groups,
    // which is why three are reserved.
    for (int count = 1; count <= 9; ++count)
    {
        OptimizedPlanes groups[3];
        const int padded = PrepareOptimizedPlanes(planes.data(), count, groups);
        // The count is rounded up to a multiple of four: 5 gives 8 / 4 * 4 = 8, and 9 gives 12.
        // The four-wide tests take this padded count, so the filler planes must not reject
        // anything.
        EXPECT_EQ(padded, (count + 3) / 4 * 4);
        for (int x = -4; x <= 4; ++x)
            for (int y = -4; y <= 4; ++y)
                for (int z = -4; z <= 4; ++z)
                {
                    const AABB box(Vector3f(x * 0.9f, y * 0.8f, z * 0.7f), Vector3f(0.3f, 0.5f, 0.2f));
                    const bool scalar = IntersectAABBPlanes(box, planes.data(), count);
                    disagreements += scalar != IntersectAABBOptimizedPlanes(box, groups, padded);
                    const Sphere sphere(box.m_Center, 0.4f);
                    bool sphereScalar = true;
                    for (int i = 0; i < count; ++i)
                        sphereScalar &= planes[i].GetDistanceToPoint(sphere.center) >= -sphere.radius;
                    disagreements += sphereScalar != IntersectSphereOptimizedPlanes(sphere, groups, padded);
                    outside += !scalar;
                    ++checked;
                }
    }
    EXPECT_EQ(disagreements, 0);
    // Agreement would prove little if the answers were all alike, so more than a tenth of the
    // boxes must be outside and at least one inside.
    EXPECT_GT(outside, checked / 10);
    EXPECT_LT(outside, checked);
}

TEST(Intersection, DistanceOutsidePlanesIsTheSmallestViolation)
{
    const std::vector<Plane> cube = CubePlanes(0);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(0.5f, 0, 0), cube.data(), 6), 0.0f);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(1, 1, 1), cube.data(), 6), 0.0f);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(3, 0, 0), cube.data(), 6), 2.0f);
    // Outside two planes by 2 and by 5: the smaller is reported.
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(3, -6, 0), cube.data(), 6), 2.0f);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(3, 0, 0), cube.data(), 0), 0.0f);
}

TEST(Intersection, SphereAgainstATransformedBox)
{
    const AABB local(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Matrix4x4f m;
    struct Case
    {
        Vector3f scale;
        uint32_t type;
        Vector3f center;
        float radius;
        bool hit;
    };
    // The box is centred at x = 10, and a sphere of radius 2 touches it at 10 + scale + 2: 13, 14
    // and 15 for the three scales. Each pair stands 0.1 either side of the limit. The last pair
    // moves along y, where the scale is 1 and the limit 3; using the largest scale for y would
    // turn the miss at 3.1 into a hit.
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0, Vector3f(12.9f, 0, 0), 2, true},
        {Vector3f(1, 1, 1), 0, Vector3f(13.1f, 0, 0), 2, false},
        {Vector3f(2, 2, 2), 1, Vector3f(13.9f, 0, 0), 2, true},
        {Vector3f(2, 2, 2), 1, Vector3f(14.1f, 0, 0), 2, false},
        {Vector3f(3, 1, 1), 2, Vector3f(14.9f, 0, 0), 2, true},
        {Vector3f(3, 1, 1), 2, Vector3f(15.1f, 0, 0), 2, false},
        {Vector3f(3, 1, 1), 2, Vector3f(10, 2.9f, 0), 2, true},
        {Vector3f(3, 1, 1), 2, Vector3f(10, 3.1f, 0), 2, false},
    };
    for (const Case& c : cases)
    {
        m.SetTRS(Vector3f(10, 0, 0), Quaternionf(0, 0, 0, 1), c.scale);
        EXPECT_EQ(IntersectSphereTransformedAABB(local, m, c.type, Sphere(c.center, c.radius)), c.hit)
            << c.center.x << " " << c.center.y;
    }
    // A sheared box: the separating axes are its face normals.
    m.SetIdentity();
    m.Get(0, 1) = 1; // x += y
    EXPECT_TRUE(IntersectSphereTransformedAABB(local, m, 2, Sphere(Vector3f(2.5f, 1, 0), 0.6f)));
    EXPECT_FALSE(IntersectSphereTransformedAABB(local, m, 2, Sphere(Vector3f(0, 1.7f, 0), 0.6f)));
}

TEST(Intersection, RayAgainstBox)
{
    float enter = 0, exit = 0;
    // From inside: negative entry distance.
    ASSERT_TRUE(IntersectRayAABB(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), kUnitBox, &enter, &exit));
    EXPECT_EQ(enter, -1.0f);
    EXPECT_EQ(exit, 1.0f);
    ASSERT_TRUE(IntersectRayAABB(Ray(Vector3f(-5, 0.5f, 0), Vector3f(2, 0, 0)), kUnitBox, &enter));
    // Distances are in units of the direction's length: the face is 4 away and the direction is 2
    // long, which gives 2.
    EXPECT_EQ(enter, 2.0f);
    // Pointing away, or passing by.
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(-5, 0, 0), Vector3f(-1, 0, 0)), kUnitBox, &enter));
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(-5, 2, 0), Vector3f(1, 0, 0)), kUnitBox, &enter));
    // Along a face (zero direction components, origin on the face's plane): a hit, not a NaN
    // that lets misses through.
    ASSERT_TRUE(IntersectRayAABB(Ray(Vector3f(-5, 1, 0), Vector3f(1, 0, 0)), kUnitBox, &enter, &exit));
    EXPECT_EQ(enter, 4.0f);
    EXPECT_EQ(exit, 6.0f);
    ASSERT_TRUE(IntersectRayAABB(Ray(Vector3f(-5, -1, 1), Vector3f(1, 0, 0)), kUnitBox, &enter, &exit));
    EXPECT_EQ(enter, 4.0f);
    // The y origin again sits on a face plane, but z = 3 is outside its slab, so the z axis alone
    // has to turn the ray down.
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(-5, 1, 3), Vector3f(1, 0, 0)), kUnitBox, &enter));
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(5, 1, 0), Vector3f(1, 0, 0)), kUnitBox, &enter));
}

TEST(Intersection, RayExitPoint)
{
    const MinMaxAABB box(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    Vector3f exit;
    ASSERT_TRUE(CalculateRayExitPoint(Ray(Vector3f(1, 1, 1), Vector3f(0, 0, -1)), box, exit));
    EXPECT_EQ(exit, Vector3f(1, 1, 0));
    // Starting outside, the result is the far crossing at x = 2, not the near one at x = 0.
    ASSERT_TRUE(CalculateRayExitPoint(Ray(Vector3f(-1, 1, 1), Vector3f(1, 0, 0)), box, exit));
    EXPECT_EQ(exit, Vector3f(2, 1, 1));
    // Parallel outside the slab, or leaving before reaching it.
    EXPECT_FALSE(CalculateRayExitPoint(Ray(Vector3f(-1, 3, 1), Vector3f(1, 0, 0)), box, exit));
    EXPECT_FALSE(CalculateRayExitPoint(Ray(Vector3f(-1, 1, 1), Vector3f(-1, 0, 0)), box, exit));
}

TEST(Intersection, RayAgainstTriangleAndPlane)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    float t = 0;
    ASSERT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.25f, 0.25f, 2), Vector3f(0, 0, -2)), a, b, c, &t));
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.75f, 0.75f, 2), Vector3f(0, 0, -1)), a, b, c));
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.25f, 0.25f, 2), Vector3f(0, 0, 1)), a, b, c));
    // |det| below 1e-6 is parallel: a tiny triangle is missed however the ray points.
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0, 0, 1), Vector3f(0, 0, -1)), a, Vector3f(5e-4f, 0, 0),
                                      Vector3f(0, 1e-3f, 0)));
    // For a unit ray straight down, |det| is the product of the two legs: 5e-4 * 1e-3 = 5e-7 is
    // rejected above, 2e-3 * 1e-3 = 2e-6 is accepted here.
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(1e-4f, 1e-4f, 1), Vector3f(0, 0, -1)), a,
                                     Vector3f(2e-3f, 0, 0), Vector3f(0, 1e-3f, 0)));
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(-1, 0.2f, 0), Vector3f(1, 0, 0)), a, b, c));

    const Plane plane(Vector3f(0, 0, 1), -1); // z = 1
    // t is set to a known value before each call so that a write can be told from a leftover.
    t = 0;
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 0, -1), Vector3f(0, 0, 2)), plane, &t));
    EXPECT_EQ(t, 1.0f);
    t = 0;
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 3), Vector3f(0, 0, 1)), plane, &t));
    EXPECT_EQ(t, -2.0f);
    t = 7;
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 3), Vector3f(1, 0, 0)), plane, &t));
    EXPECT_EQ(t, 7.0f);

    Vector3f crossing;
    ASSERT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(2, 0, 4), plane, &crossing));
    // The height goes from 0 to 4, so z = 1 is crossed a quarter of the way along the segment.
    EXPECT_EQ(crossing, Vector3f(0.5f, 0, 1));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 0, 0.5f), plane, &crossing));
    EXPECT_EQ(CalculateTriangleArea(a, Vector3f(2, 0, 0), Vector3f(0, 3, 0)), 3.0f);
}

TEST(GeometryUtility, TestPlanesAABBMatchesTheFrustumOfAProjection)
{
    Matrix4x4f projection;
    projection.SetPerspective(60, 1.5f, 0.3f, 100);
    Plane planes[6];
    ExtractProjectionPlanes(projection, planes);
    // The camera looks down -z.
    EXPECT_TRUE(GeometryUtility::TestPlanesAABB(planes, 6, AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1))));
    // The three rejected boxes are behind the camera, beyond the far distance of 100, and well off
    // to the side at depth 10.
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes, 6, AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1))));
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes, 6, AABB(Vector3f(0, 0, -200), Vector3f(1, 1, 1))));
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes, 6, AABB(Vector3f(40, 0, -10), Vector3f(1, 1, 1))));
    EXPECT_TRUE(GeometryUtility::TestPlanesAABB(planes, 0, AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1))));
}

TEST(GeometryUtility, TestPlanesAABBTestsEveryPlaneOfALongArray)
{
    // 40 planes that every box near the origin is inside, but plane 35, which it is outside.
    std::vector<Plane> planes(40, Plane(Vector3f(0, 1, 0), 100));
    // This plane keeps x >= 10 and the box reaches x = 1, so the sum is -10 + 1 = -9. Counts 40
    // and 36 include the plane; 35 stops just before it.
    planes[35] = Plane(Vector3f(1, 0, 0), -10);
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes.data(), 40, box));
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes.data(), 36, box));
    EXPECT_TRUE(GeometryUtility::TestPlanesAABB(planes.data(), 35, box));
    planes[35] = Plane(Vector3f(0, 1, 0), 100);
    // Index 31 is the last one a 32-bit mask can name, so this tries the other side of that limit.
    // Counts 32 and 40 include the plane, 31 does not.
    planes[31] = Plane(Vector3f(1, 0, 0), -10);
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes.data(), 32, box));
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes.data(), 40, box));
    EXPECT_TRUE(GeometryUtility::TestPlanesAABB(planes.data(), 31, box));
}

TEST(GeometryUtility, CalculateBounds)
{
    const float inf = std::numeric_limits<float>::infinity();
    Matrix4x4f identity;
    identity.SetIdentity();
    // No points give a box at the origin with infinite extents, not an empty one, so users of the
    // result must cope with infinity.
    const AABB none = GeometryUtility::CalculateBounds(nullptr, 0, identity);
    EXPECT_EQ(none.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(none.m_Extent, Vector3f(inf, inf, inf));

    const Vector3f points[] = {Vector3f(1, 2, 3), Vector3f(-1, 0, 5), Vector3f(0.1f, 4, 4)};
    EXPECT_EQ(GeometryUtility::CalculateBounds(points, 0, identity).m_Extent, Vector3f(inf, inf, inf));
    const AABB plain = GeometryUtility::CalculateBounds(points, 3, identity);
    EXPECT_EQ(plain.m_Center, Vector3f(0, 2, 4));
    EXPECT_EQ(plain.m_Extent, Vector3f(1, 2, 1));
    // Within 1e-5 of the identity the points are not transformed at all.
    Matrix4x4f nearly = identity;
    nearly.Get(0, 3) = 0.5e-5f;
    // Both changes stay under 1e-5. Were they applied, the y maximum would be 4.000036 and the
    // exact comparisons below would fail.
    nearly.Get(1, 1) = 1 + 0.9e-5f;
    const AABB same = GeometryUtility::CalculateBounds(points, 3, nearly);
    EXPECT_EQ(same.m_Center, plain.m_Center);
    EXPECT_EQ(same.m_Extent, plain.m_Extent);
    Matrix4x4f moved = identity;
    moved.Get(0, 3) = 10;
    const AABB shifted = GeometryUtility::CalculateBounds(points, 3, moved);
    EXPECT_EQ(shifted.m_Center, Vector3f(10, 2, 4));
    EXPECT_EQ(shifted.m_Extent, plain.m_Extent);
}
} // namespace
