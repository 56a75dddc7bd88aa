/*
 * Checks the frustum, clipping, projection-plane and quadratic helpers on inputs whose answers can
 * be worked out by hand. Each test builds its own points or matrices and shares no state with the
 * others, so they can run in any order. Within a test the order does matter: output variables are
 * preset or carried over from an earlier call, because what a refused call leaves alone is part of
 * what is checked. Planes keep the side where dot(normal, point) + distance is positive.
 */
#include "Runtime/Meshes/FrustumGeometry.h"

#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Core/Math/SolveQuadratic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(FrustumGeometry, FrustumPointsComeNearFaceFirst)
{
    // With a 90 degree field of view and aspect 1, the half-size of a cross-section equals its
    // depth: 1 at the near distance 1 and 10 at the far distance 10. The view looks along -z,
    // hence the negative depths expected below.
    Matrix4x4f projection, clipToView;
    projection.SetPerspective(90, 1, 1, 10);
    // The corners mean nothing if the inversion failed, so this stops the test instead of letting
    // every comparison fail.
    ASSERT_TRUE(InvertMatrix4x4Full(projection, clipToView));
    Vector3f corners[8];
    GetFrustumPoints(clipToView, corners);
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        ExpectNear(corners[i], Vector3f(signs[i][0], signs[i][1], -1));
        ExpectNear(corners[i + 4], Vector3f(signs[i][0] * 10, signs[i][1] * 10, -10), 1e-3f);
    }
    // A corner whose w is zero lands at the origin: here w = z, so the near face.
    Matrix4x4f flat;
    flat.SetIdentity();
    // The bottom row now yields w = z. On the far face z is 1, so corner 4 is divided by 1 and
    // keeps its clip-space position.
    flat.Get(3, 3) = 0;
    flat.Get(3, 2) = 1;
    GetFrustumPoints(flat, corners);
    EXPECT_EQ(corners[4], Vector3f(-1, -1, 1));
    // Now w = z + 1, which is 0 for the near face at z = -1. Corners 0 to 3 therefore take the
    // origin fallback instead of a division by zero.
    flat.Get(3, 3) = 1;
    GetFrustumPoints(flat, corners);
    EXPECT_EQ(corners[0], Vector3f(0, 0, 0));
    EXPECT_EQ(corners[3], Vector3f(0, 0, 0));

    Vector3f slice[8];
    Vector3f box[8];
    for (int i = 0; i < 8; ++i)
        box[i] = Vector3f(float(i % 4), 0, i < 4 ? 0.0f : 10.0f);
    // Near and far corners differ only in z, 0 against 10, so a = 0.25 puts the slice's near face
    // at z = 2.5 and b = 0.5 its far face at z = 5. Corner 6 keeps the x of corner 2.
    GetFrustumSlicePoints(box, 0.25f, 0.5f, slice);
    EXPECT_EQ(slice[1], Vector3f(1, 0, 2.5f));
    EXPECT_EQ(slice[6], Vector3f(2, 0, 5));
}

TEST(FrustumGeometry, SliceBoundingSphereTakesTheFirstCandidateThatHoldsTheOtherCorners)
{
    Vector3f corners[8] = {};
    // A wide far face: the sphere over corners 5 and 7 holds corners 0 and 3.
    corners[0] = Vector3f(-1, -1, 0), corners[3] = Vector3f(-1, 1, 0);
    // The midpoint of these two is (0, 0, 5) and half their distance is sqrt(100 + 100), about
    // 14.1. Corner 0 is only sqrt(1 + 1 + 25), about 5.2, from that midpoint.
    corners[5] = Vector3f(10, -10, 5), corners[7] = Vector3f(-10, 10, 5);
    Vector3f center;
    float radius = 0;
    CalculateSliceBoundingSphere(corners, center, radius);
    ExpectNear(center, Vector3f(0, 0, 5));
    EXPECT_NEAR(radius, std::sqrt(200.0f), 1e-4f);
    // Swapped: the sphere over 0 and 3 holds 5 and 7.
    std::swap(corners[0], corners[5]);
    std::swap(corners[3], corners[7]);
    CalculateSliceBoundingSphere(corners, center, radius);
    ExpectNear(center, Vector3f(0, 0, 5));
    // Neither: the circumsphere of the four.
    corners[0] = Vector3f(1, 0, 0), corners[3] = Vector3f(-1, 0, 0);
    // All four points are at distance 1 from the origin, which fixes the expected centre and
    // radius.
    corners[5] = Vector3f(0, 1, 0), corners[7] = Vector3f(0, 0, 1);
    CalculateSliceBoundingSphere(corners, center, radius);
    ExpectNear(center, Vector3f(0, 0, 0));
    EXPECT_NEAR(radius, 1.0f, 1e-5f);
}

TEST(FrustumGeometry, CircumsphereOfCoplanarPointsIsRefused)
{
    // Each point is one unit from (2, 2, 1) along an axis, and the last one leaves the plane z =
    // 1, which makes the sphere unique.
    const Vector3f tetra[4] = {Vector3f(3, 2, 1), Vector3f(1, 2, 1), Vector3f(2, 3, 1), Vector3f(2, 2, 2)};
    Vector3f center;
    float radius = 0;
    ASSERT_TRUE(CalculateCircumsphere(tetra, center, radius));
    ExpectNear(center, Vector3f(2, 2, 1));
    EXPECT_NEAR(radius, 1.0f, 1e-5f);

    // These lie on a circle in the plane z = 0. Every point of the z axis is equally far from all
    // four, so no single centre can be solved for.
    const Vector3f flat[4] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0)};
    // The sevens are markers: finding them unchanged proves that a refusal writes neither output.
    center = Vector3f(7, 7, 7);
    radius = 7;
    EXPECT_FALSE(CalculateCircumsphere(flat, center, radius));
    EXPECT_EQ(center, Vector3f(7, 7, 7));
    EXPECT_EQ(radius, 7.0f);
    // A slice whose four corners are coplanar still gets a sphere holding them.
    Vector3f corners[8] = {};
    // Neither pair's sphere holds the other pair: the one over corners 0 and 3 has centre x = -2
    // and radius 1, the one over 5 and 7 has centre x = 2 and radius about 1.03. With the
    // circumsphere refused as well, the result has to come from a further fallback.
    corners[0] = Vector3f(-3, 0, 0), corners[3] = Vector3f(-1, 0, 0);
    corners[5] = Vector3f(1, 0, 0), corners[7] = Vector3f(3, 0.5f, 0);
    CalculateSliceBoundingSphere(corners, center, radius);
    for (int i : {0, 3, 5, 7})
        EXPECT_LE(std::sqrt(SqrMagnitude(corners[i] - center)), radius + 1e-5f) << i;
    EXPECT_TRUE(std::isfinite(radius));
}

TEST(FrustumGeometry, PyramidPoints)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = 1;
    Vector3f points[5];
    // The half-size is 4 / 2 = 2, and the matrix moves everything by 1 in x, so the base spans x
    // from -1 to 3 and y from -2 to 2 at z = 4.
    GetPyramidPoints(4, 2, m, points);
    EXPECT_EQ(points[0], Vector3f(1, 0, 0));
    EXPECT_EQ(points[1], Vector3f(-1, -2, 4));
    EXPECT_EQ(points[3], Vector3f(3, 2, 4));
}

TEST(FrustumGeometry, ClipPolygonByPlane)
{
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0)};
    Vector3f out[8], cuts[8];
    // The 99 must be overwritten by the call, whereas cutCount is a running position that the
    // caller has to start at 0.
    uint8_t count = 99, cutCount = 0;
    // All inside: the same polygon, starting at vertex 1.
    ASSERT_TRUE(ClipPolygonByPlane(4, square, Plane(Vector3f(1, 0, 0), 1), out, count, 8, cuts, cutCount, 8));
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], square[(i + 1) % 4]);
    EXPECT_EQ(cutCount, 0);
    // All outside.
    EXPECT_FALSE(
        ClipPolygonByPlane(4, square, Plane(Vector3f(1, 0, 0), -5), out, count, 8, cuts, cutCount, 8));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cutCount, 0);
    // Half: x <= 1 keeps the left half, with the two cut points also in the cut list.
    ASSERT_TRUE(
        ClipPolygonByPlane(4, square, Plane(Vector3f(-1, 0, 0), 1), out, count, 8, cuts, cutCount, 8));
    ASSERT_EQ(count, 4);
    // The order follows the edges: 0 to 1 gives the crossing (1, 0, 0), 1 to 2 gives nothing, 2 to
    // 3 gives the crossing (1, 2, 0) and then vertex 3, and 3 to 0 gives vertex 0.
    EXPECT_EQ(out[0], Vector3f(1, 0, 0));
    EXPECT_EQ(out[1], Vector3f(1, 2, 0));
    EXPECT_EQ(out[2], Vector3f(0, 2, 0));
    EXPECT_EQ(out[3], Vector3f(0, 0, 0));
    ASSERT_EQ(cutCount, 2);
    EXPECT_EQ(cuts[0], Vector3f(1, 0, 0));
    EXPECT_EQ(cuts[1], Vector3f(1, 2, 0));
    // Fewer than three vertices give nothing; too small an output is refused before any write.
    EXPECT_FALSE(
        ClipPolygonByPlane(2, square, Plane(Vector3f(1, 0, 0), 1), out, count, 8, cuts, cutCount, 8));
    // The plane cuts nothing here and four outputs would do, but the capacity is checked against
    // the worst case of 4 + 4 / 2 = 6, which exceeds 5.
    out[0] = Vector3f(9, 9, 9);
    EXPECT_FALSE(
        ClipPolygonByPlane(4, square, Plane(Vector3f(1, 0, 0), 1), out, count, 5, cuts, cutCount, 8));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out[0], Vector3f(9, 9, 9));
}

TEST(FrustumGeometry, ClippedPolygonsScreenBounds)
{
    // A pyramid in front of an identity "projection": the bounds are the vertices' xy, clamped.
    Matrix4x4f m;
    m.SetIdentity();
    Vector3f points[5];
    GetPyramidPoints(1, 0.25f, m, points); // base half-size 4
    // The polygons lie back to back, with the counts giving their lengths: the base quad first,
    // then four side triangles that meet at the apex points[0], 4 + 4 * 3 = 16 vertices.
    const Vector3f polygons[16] = {points[1], points[2], points[3], points[4], points[0], points[1],
                                   points[2], points[0], points[2], points[3], points[0], points[3],
                                   points[4], points[0], points[4], points[1]};
    const uint8_t counts[5] = {4, 3, 3, 3, 3};
    MinMaxAABB bounds;
    ASSERT_TRUE(
        CalculateClippedPolygonsScreenBounds(counts, 5, polygons, Plane(Vector3f(0, 0, 1), 0), m, bounds));
    // The base reaches 4 in x and y and is clamped to 1, while z is not clamped. The minimum z of
    // 0 shows that the apex, exactly on the plane, still counts.
    EXPECT_EQ(bounds.m_Min, Vector3f(-1, -1, 0));
    EXPECT_EQ(bounds.m_Max, Vector3f(1, 1, 1));
    // The plane z >= 0.5 cuts away the apex, not the base.
    MinMaxAABB cut;
    ASSERT_TRUE(
        CalculateClippedPolygonsScreenBounds(counts, 5, polygons, Plane(Vector3f(0, 0, 1), -0.5f), m, cut));
    // The side edges run from z = 0 to z = 1, so they are cut halfway and the crossings set the
    // new minimum.
    EXPECT_EQ(cut.m_Min.z, 0.5f);

    // More polygons or clipped vertices than the work buffers hold are refused, bounds untouched.
    std::vector<Vector3f> many(65 * 3, Vector3f(0, 0, 1));
    std::vector<uint8_t> manyCounts(65, 3);
    MinMaxAABB untouched;
    EXPECT_FALSE(CalculateClippedPolygonsScreenBounds(manyCounts.data(), 65, many.data(),
                                                      Plane(Vector3f(0, 0, 1), 0), m, untouched));
    // A default MinMaxAABB is empty and thus not valid, so staying invalid shows that nothing was
    // added to it.
    EXPECT_FALSE(untouched.IsValid());
    // Two polygons of 60 would leave only 120 vertices, below the limit of 128. Room is needed for
    // the worst case of 60 + 30 = 90 each, however, so the pair is refused while one alone fits.
    std::vector<Vector3f> large(2 * 60, Vector3f(0, 0, 1));
    const uint8_t largeCounts[2] = {60, 60};
    EXPECT_FALSE(CalculateClippedPolygonsScreenBounds(largeCounts, 2, large.data(),
                                                      Plane(Vector3f(0, 0, 1), 0), m, untouched));
    EXPECT_FALSE(untouched.IsValid());
    EXPECT_TRUE(CalculateClippedPolygonsScreenBounds(largeCounts, 1, large.data(),
                                                     Plane(Vector3f(0, 0, 1), 0), m, untouched));
}

TEST(FrustumGeometry, FrustumBoxPointsStayInTheBox)
{
    // A slice reaching out of the box on every side: every point is clipped into it, and each is
    // followed by its exit point along -direction (here the box's -z face). Powers of two keep the cuts
    // exact.
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
    {
        // The signs reproduce the corner order of the frustum helpers: x is positive for corners 1
        // and 2 of a face, y for corners 2 and 3.
        const float sx = (i % 4 == 1 || i % 4 == 2) ? 1.0f : -1.0f;
        const float sy = (i % 4 >= 2) ? 1.0f : -1.0f;
        corners[i] = Vector3f(sx * 4, sy * 4, i < 4 ? -4.0f : 4.0f);
    }
    const MinMaxAABB box(Vector3f(-1, -2, -2), Vector3f(1, 2, 2));
    dynamic_array<Vector3f> points;
    ASSERT_TRUE(CalculateFrustumBoxPoints(corners, Vector3f(0, 0, 1), box, points));
    ASSERT_FALSE(points.empty());
    // Points come in pairs, a clipped point at each even index and its exit point right after it,
    // which is why the loop steps by two.
    ASSERT_EQ(points.size() % 2, 0u);
    bool sawCorner = false;
    for (size_t i = 0; i < points.size(); i += 2)
    {
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_GE(points[i][a], box.m_Min[a] - 1e-4f);
            EXPECT_LE(points[i][a], box.m_Max[a] + 1e-4f);
        }
        EXPECT_EQ(points[i + 1].z, -2.0f);
        EXPECT_EQ(points[i + 1].x, points[i].x);
        // The slice encloses the whole box, so the box's own corners must survive the clipping;
        // (1, 2, 2) stands for them.
        sawCorner |= std::fabs(points[i].x - 1) < 1e-4f && std::fabs(points[i].y - 2) < 1e-4f &&
                     std::fabs(points[i].z - 2) < 1e-4f;
    }
    EXPECT_TRUE(sawCorner);
    // Beside the box: nothing is appended.
    for (Vector3f& c : corners)
        c.x += 100;
    dynamic_array<Vector3f> none;
    // An empty intersection is a success with no points; false is kept for overflowing work
    // buffers.
    EXPECT_TRUE(CalculateFrustumBoxPoints(corners, Vector3f(0, 0, 1), box, none));
    EXPECT_TRUE(none.empty());
}

TEST(ProjectionPlanes, PerspectivePlanesAreUnitAndOrdered)
{
    Matrix4x4f projection;
    projection.SetPerspective(90, 1, 1, 10);
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(projection, planes);
    for (const Plane& p : planes)
        EXPECT_NEAR(Magnitude(p.normal), 1.0f, 1e-6f);
    // At 90 degrees the side planes tilt by 45 degrees, so both non-zero components are sqrt(0.5).
    // The normals point into the frustum: the near plane keeps -z - 1 >= 0, that is z <= -1, and
    // the far plane keeps z >= -10.
    const float h = std::sqrt(0.5f);
    ExpectNear(planes[kPlaneFrustumLeft].normal, Vector3f(h, 0, -h));
    ExpectNear(planes[kPlaneFrustumRight].normal, Vector3f(-h, 0, -h));
    ExpectNear(planes[kPlaneFrustumBottom].normal, Vector3f(0, h, -h));
    ExpectNear(planes[kPlaneFrustumTop].normal, Vector3f(0, -h, -h));
    ExpectNear(planes[kPlaneFrustumNear].normal, Vector3f(0, 0, -1));
    EXPECT_NEAR(planes[kPlaneFrustumNear].distance, -1.0f, 1e-5f);
    ExpectNear(planes[kPlaneFrustumFar].normal, Vector3f(0, 0, 1));
    EXPECT_NEAR(planes[kPlaneFrustumFar].distance, 10.0f, 1e-4f);
}

TEST(SolveQuadratic, RootCounts)
{
    struct Case
    {
        float a, b, c;
        int count;
        float r1, r2;
    };
    // Two roots come back with the larger first. With a tiny a the equation is solved as linear,
    // 2x - 4 = 0 giving 2; with a tiny b as well there is no root to report.
    const Case cases[] = {
        {1, -3, 2, 2, 2, 1},     // (x - 1)(x - 2)
        {1, 0, 1, 0, 0, 0},      // negative discriminant
        {1e-6f, 2, -4, 1, 2, 0}, // nearly linear
        {1e-6f, 1e-6f, 1, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        float r1 = 0, r2 = 0;
        ASSERT_EQ(SolveQuadratic(c.a, c.b, c.c, r1, r2), c.count) << c.a << " " << c.b;
        if (c.count >= 1)
        {
            EXPECT_FLOAT_EQ(r1, c.r1);
        }
        if (c.count == 2)
        {
            EXPECT_FLOAT_EQ(r2, c.r2);
        }
    }
}
} // namespace
