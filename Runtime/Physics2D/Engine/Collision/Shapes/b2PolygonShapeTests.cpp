/*
 * Checks the polygons b2PolygonShape builds from point lists, boxes and edges, mostly by exact
 * vertex order. Set gets most of the cases: good points become a counter-clockwise hull, while
 * sets that collapse to a line or whose wrap never closes become one fixed box. Vertices extracts
 * a polygon for comparison and kUnitBox is that fallback. Some tests call Set repeatedly on one
 * polygon, so a later hull must also replace the earlier one.
 */
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"

#include "Runtime/Physics2D/Engine/Physics2DEngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// Only the first m_count entries of m_vertices belong to the polygon; comparing the copies checks
// count, order and coordinates at once.
std::vector<b2Vec2> Vertices(const b2PolygonShape& polygon)
{
    return std::vector<b2Vec2>(polygon.m_vertices, polygon.m_vertices + polygon.m_count);
}

// Starts at the lower left corner, whereas a hull wrapped from these same points would start at
// (1, -1). The comparison depends on order, so it also tells the fallback from an ordinary hull.
const std::vector<b2Vec2> kUnitBox = {b2Vec2(-1.0f, -1.0f), b2Vec2(1.0f, -1.0f), b2Vec2(1.0f, 1.0f),
                                      b2Vec2(-1.0f, 1.0f)};
} // namespace

TEST(b2PolygonShape, SetBuildsTheCounterClockwiseHullFromTheRightmostLowestPoint)
{
    // (1, 0) and (1, 1) tie for the largest x, and the lower one must become vertex 0. The last
    // point lies inside the square and must vanish.
    const b2Vec2 points[] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 1.0f), b2Vec2(1.0f, 1.0f),
                             b2Vec2(0.5f, 0.5f)};
    b2PolygonShape polygon;
    polygon.Set(points, 5);

    const std::vector<b2Vec2> expected = {b2Vec2(1.0f, 0.0f), b2Vec2(1.0f, 1.0f), b2Vec2(0.0f, 1.0f),
                                          b2Vec2(0.0f, 0.0f)};
    EXPECT_EQ(Vertices(polygon), expected);
    // Normal i belongs to the edge from vertex i to vertex i + 1: (1, 0) to (1, 1) runs along +y,
    // so its outward normal is (1, 0).
    const std::vector<b2Vec2> normals(polygon.m_normals, polygon.m_normals + polygon.m_count);
    const std::vector<b2Vec2> expectedNormals = {b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 1.0f), b2Vec2(-1.0f, 0.0f),
                                                 b2Vec2(0.0f, -1.0f)};
    EXPECT_EQ(normals, expectedNormals);
    EXPECT_FLOAT_EQ(polygon.m_centroid.x, 0.5f);
    EXPECT_FLOAT_EQ(polygon.m_centroid.y, 0.5f);
}

TEST(b2PolygonShape, DegeneratePointSetsBecomeTheTwoByTwoBox)
{
    struct Case
    {
        const char* name;
        std::vector<b2Vec2> points;
    };
    // The welded row passes three points but keeps two, 0.002 being within the weld distance; the
    // collinear rows have enough distinct points but enclose no area.
    const Case cases[] = {
        {"two points", {b2Vec2(0.0f, 0.0f), b2Vec2(3.0f, 1.0f)}},
        {"two of three welded", {b2Vec2(0.0f, 0.0f), b2Vec2(0.002f, 0.0f), b2Vec2(1.0f, 1.0f)}},
        {"three collinear", {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 1.0f), b2Vec2(2.0f, 2.0f)}},
        {"four collinear", {b2Vec2(0.0f, 0.0f), b2Vec2(3.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)}},
    };
    for (const Case& c : cases)
    {
        b2PolygonShape polygon;
        polygon.Set(c.points.data(), static_cast<int32>(c.points.size()));
        EXPECT_EQ(Vertices(polygon), kUnitBox) << c.name;
        EXPECT_EQ(polygon.m_centroid, b2Vec2(0.0f, 0.0f)) << c.name;
    }

    // Just beyond the weld distance both points are kept.
    const b2Vec2 apart[] = {b2Vec2(0.0f, 0.0f), b2Vec2(0.0026f, 0.0f), b2Vec2(1.0f, 1.0f)};
    b2PolygonShape triangle;
    triangle.Set(apart, 3);
    EXPECT_EQ(triangle.m_count, 3);
}

TEST(b2PolygonShape, AWrapThatNeverClosesBecomesTheBoxInsteadOfOverrunning)
{
    // Nearly collinear: rounding gives the turn tests inconsistent signs, so the wrap would walk
    // past as many hull points as there are inputs without coming back to its start.
    const b2Vec2 nearlyCollinear[] = {
        b2Vec2(386.0495f, -411.254486f),   b2Vec2(160.016144f, -186.429749f),
        b2Vec2(-121.345024f, 93.4269104f), b2Vec2(123.077263f, -149.688416f),
        b2Vec2(-192.488068f, 164.189529f), b2Vec2(221.533417f, -247.618088f),
        b2Vec2(200.644714f, -226.841095f),
    };
    b2PolygonShape polygon;
    polygon.Set(nearlyCollinear, 7);
    EXPECT_EQ(Vertices(polygon), kUnitBox);

    // Non-finite points end too, with some polygon of at most eight vertices.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Ordered comparisons with NaN are false, so no particular hull is expected, only a count in
    // range.
    const std::vector<std::vector<b2Vec2>> inputs = {
        {b2Vec2(nan, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 1.0f), b2Vec2(1.0f, 1.0f)},
        {b2Vec2(0.0f, 0.0f), b2Vec2(inf, 0.0f), b2Vec2(0.0f, inf), b2Vec2(-inf, -inf)},
        {b2Vec2(nan, nan), b2Vec2(nan, nan), b2Vec2(nan, nan)},
    };
    for (const std::vector<b2Vec2>& points : inputs)
    {
        polygon.Set(points.data(), static_cast<int32>(points.size()));
        EXPECT_GE(polygon.m_count, 3);
        EXPECT_LE(polygon.m_count, b2_maxPolygonVertices);
    }
}

TEST(b2PolygonShape, SetUsesOnlyTheFirstEightPointsAndDropsCollinearOnes)
{
    // An octagon, then two points far outside it.
    std::vector<b2Vec2> points;
    // Steps of 45 degrees on the unit circle; had either far point been used, a vertex of length
    // about 14.1 would fail the length check.
    for (int i = 0; i < 8; ++i)
    {
        const b2Rot q(i * 0.25f * b2_pi);
        points.push_back(b2Vec2(q.c, q.s));
    }
    points.push_back(b2Vec2(10.0f, 10.0f));
    points.push_back(b2Vec2(-10.0f, -10.0f));

    b2PolygonShape polygon;
    polygon.Set(points.data(), 10);
    ASSERT_EQ(polygon.m_count, 8);
    for (const b2Vec2& v : Vertices(polygon))
        EXPECT_NEAR(v.Length(), 1.0f, 1e-6f);

    // Points in the middle of a hull edge do not become vertices; the farther collinear one wins.
    const b2Vec2 withMidpoints[] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f),
                                    b2Vec2(2.0f, 1.0f), b2Vec2(2.0f, 2.0f), b2Vec2(0.0f, 2.0f)};
    // The count must shrink from eight to four. From (2, 0) the wrap passes over (2, 1) to reach
    // (2, 2).
    polygon.Set(withMidpoints, 6);
    const std::vector<b2Vec2> expected = {b2Vec2(2.0f, 0.0f), b2Vec2(2.0f, 2.0f), b2Vec2(0.0f, 2.0f),
                                          b2Vec2(0.0f, 0.0f)};
    EXPECT_EQ(Vertices(polygon), expected);
}

TEST(b2PolygonShape, BoxesEdgesAndTheirMass)
{
    b2PolygonShape box;
    // The sizes are half extents, so the box is 4 by 2 before the turn; the centre then moves
    // vertex 0 from (1, -2) to (4, -2).
    box.SetAsBox(2.0f, 1.0f, b2Vec2(3.0f, 0.0f), 0.5f * b2_pi);
    EXPECT_EQ(box.m_centroid, b2Vec2(3.0f, 0.0f));
    EXPECT_NEAR(box.m_vertices[0].x, 4.0f, 1e-5f); // (-2, -1) turned a quarter: (1, -2)
    EXPECT_NEAR(box.m_vertices[0].y, -2.0f, 1e-5f);
    EXPECT_NEAR(box.m_normals[0].x, 1.0f, 1e-6f);

    b2MassData mass;
    box.ComputeMass(&mass, 2.0f);
    EXPECT_FLOAT_EQ(mass.area, 8.0f);
    EXPECT_FLOAT_EQ(mass.mass, 16.0f);
    EXPECT_NEAR(mass.center.x, 3.0f, 1e-5f);
    EXPECT_NEAR(mass.center.y, 0.0f, 1e-5f);
    // About its centre m (w^2 + h^2) / 12, moved to the origin by m d^2.
    EXPECT_NEAR(mass.I, 16.0f * (16.0f + 4.0f) / 12.0f + 16.0f * 9.0f, 1e-3f);

    b2PolygonShape edge;
    // An edge is a polygon of two vertices with opposite normals, the first pointing to the right
    // of the direction from start to end.
    edge.SetAsEdge(b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f));
    EXPECT_EQ(edge.m_count, 2);
    EXPECT_EQ(edge.m_centroid, b2Vec2(1.0f, 0.0f));
    EXPECT_EQ(edge.m_normals[0], b2Vec2(0.0f, -1.0f));
    EXPECT_EQ(edge.m_normals[1], b2Vec2(0.0f, 1.0f));
}
