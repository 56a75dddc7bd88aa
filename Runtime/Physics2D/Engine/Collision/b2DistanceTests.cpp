/*
 * Checks closest-point queries, the warm-start cache, proxy views and the overlap test against
 * geometry worked out by hand. Tests that need a single query go through the Distance helper,
 * which starts cold. Tests that study the cache build a b2DistanceInput themselves, so that one
 * b2SimplexCache carries over from a first query to a second. The shapes are locals that outlive
 * the proxies viewing them, because a proxy may point into its shape's memory.
 */
#include "Runtime/Physics2D/Engine/Collision/b2Distance.h"

#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CapsuleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Physics2DEngineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Queries child 0 of both shapes. The cache is new at each call, so its count of 0 rules out a
// warm start and the result depends on nothing from earlier calls.
b2DistanceOutput Distance(const b2Shape& a, const b2Transform& xfA, const b2Shape& b, const b2Transform& xfB,
                          bool useRadii)
{
    b2DistanceInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = useRadii;
    b2SimplexCache cache;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output;
}

b2CircleShape DistanceCircle(float radius)
{
    // The centre keeps its default, the local origin, so the transform alone places the circle.
    b2CircleShape circle;
    circle.m_radius = radius;
    return circle;
}

b2PolygonShape DistanceBox(float hx, float hy)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    return box;
}
} // namespace

TEST(b2Distance, CirclesWithAndWithoutRadii)
{
    const b2CircleShape a = DistanceCircle(0.5f), b = DistanceCircle(0.5f);
    const b2Transform xfA = MakeTransform(0.0f, 0.0f), xfB = MakeTransform(3.0f, 0.0f);

    // The centres are 3 apart and each skin takes 0.5, which leaves 3 - 0.5 - 0.5 = 2. The closest
    // points move from the centres to the rims, at x = 0.5 and 3 - 0.5 = 2.5.
    const b2DistanceOutput skins = Distance(a, xfA, b, xfB, true);
    EXPECT_FLOAT_EQ(skins.distance, 2.0f);
    EXPECT_EQ(skins.pointA, b2Vec2(0.5f, 0.0f));
    EXPECT_EQ(skins.pointB, b2Vec2(2.5f, 0.0f));

    // Without radii a circle is just its centre, so the same pose gives the full 3.
    const b2DistanceOutput centres = Distance(a, xfA, b, xfB, false);
    EXPECT_FLOAT_EQ(centres.distance, 3.0f);
    EXPECT_EQ(centres.pointA, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(centres.pointB, b2Vec2(3.0f, 0.0f));
}

TEST(b2Distance, OverlappingShapesAreZeroApartAtOnePoint)
{
    const b2PolygonShape a = DistanceBox(1.0f, 1.0f), b = DistanceBox(1.0f, 1.0f);
    // Centres 0.5 and 0.3 apart against half sizes of 1 make the cores themselves overlap, so the
    // result is 0 even with the radii left out.
    const b2DistanceOutput output =
        Distance(a, MakeTransform(0.0f, 0.0f), b, MakeTransform(0.5f, 0.3f, 0.2f), false);
    EXPECT_EQ(output.distance, 0.0f);
    EXPECT_EQ(output.pointA, output.pointB);

    // Skins that overlap swallow a small gap between the cores.
    const b2CircleShape c = DistanceCircle(0.5f);
    // The box's face is at x = 1 and the circle's centre at 1.3, a core gap of 0.3. The circle's
    // radius of 0.5 alone exceeds that, so the distance stops at 0 instead of going negative, and
    // both points land at (1 + 1.3) / 2 = 1.15.
    const b2DistanceOutput swallowed =
        Distance(a, MakeTransform(0.0f, 0.0f), c, MakeTransform(1.3f, 0.0f), true);
    EXPECT_EQ(swallowed.distance, 0.0f);
    EXPECT_EQ(swallowed.pointA, swallowed.pointB);
    EXPECT_NEAR(swallowed.pointA.x, 1.15f, 1e-5f) << "midway between the cores' closest points";
}

TEST(b2Distance, PolygonPairsFindTheirClosestFeatures)
{
    // Corner to face: a diamond's vertex below a box's bottom face.
    const b2PolygonShape box = DistanceBox(1.0f, 1.0f);
    const b2PolygonShape diamond = DistanceBox(0.5f, 0.5f);
    // The bottom face lies at y = 3 - 1 = 2 and spans x from -0.8 to 1.2. Turned by 45 degrees,
    // the small box has its top vertex at (0, 0.7071), so the closest point of the face is
    // straight above it at x = 0, between the corners.
    const b2DistanceOutput output =
        Distance(box, MakeTransform(0.2f, 3.0f), diamond, MakeTransform(0.0f, 0.0f, 0.25f * b2_pi), false);
    EXPECT_NEAR(output.distance, 2.0f - 0.70710677f, 1e-5f);
    EXPECT_NEAR(output.pointA.x, 0.0f, 1e-5f);
    EXPECT_NEAR(output.pointA.y, 2.0f, 1e-5f);
    EXPECT_NEAR(output.pointB.y, 0.70710677f, 1e-5f);
    EXPECT_GT(output.iterations, 0);
    EXPECT_LE(output.iterations, 20);

    // The cache carries the closest features into the next, nearby query.
    b2DistanceInput input;
    input.proxyA.Set(&box, 0);
    input.proxyB.Set(&diamond, 0);
    input.transformA = MakeTransform(0.2f, 3.0f);
    input.transformB = MakeTransform(0.0f, 0.0f, 0.25f * b2_pi);
    b2SimplexCache cache;
    b2DistanceOutput cold;
    b2Distance(&cold, &cache, &input);
    // Two entries are the two ends of the box's face, both paired with the diamond's top vertex.
    EXPECT_EQ(cache.count, 2);
    // A shift of 0.01 on each axis lowers the face to 1.99 but leaves the same features closest,
    // so the warm query must reach its answer with fewer support evaluations.
    input.transformA = MakeTransform(0.21f, 2.99f);
    b2DistanceOutput warm;
    b2Distance(&warm, &cache, &input);
    EXPECT_NEAR(warm.distance, 1.99f - 0.70710677f, 1e-5f);
    EXPECT_LT(warm.iterations, cold.iterations);
}

// A cache of one, two or three vertices (a corner, a face, an overlap) read back at the pose that
// wrote it starts from the answer: every slot is read from its own entries, the cached shape is
// trusted, and the output is the cold query's to the bit.
TEST(b2Distance, AWarmStartAtTheSamePoseGivesTheColdAnswerForEveryCacheSize)
{
    const b2PolygonShape box = DistanceBox(1.0f, 0.5f);
    const b2PolygonShape other = DistanceBox(0.5f, 0.5f);
    const b2CircleShape point = DistanceCircle(0.0f);
    struct Case
    {
        const char* name;
        const b2Shape* b;
        b2Transform xfB;
        // Simplex size the cold query has to leave in the cache for the case to test what its name
        // says.
        int32 cachedCount;
    };
    // Seen in the frame of the turned box, the first point is near (1.24, -1.94), beyond both x =
    // 1 and y = -0.5, so one corner is closest. The second is near (0.06, 1.93), above the top
    // face and between its ends, so it takes two vertices. The third pair overlaps, which takes a
    // triangle enclosing the origin.
    const Case cases[] = {
        {"a corner", &point, MakeTransform(2.0f, -1.5f), 1},
        {"a face", &point, MakeTransform(-0.6f, 1.6f), 2},
        {"an overlap", &other, MakeTransform(0.6f, 0.2f, -0.3f), 3}, // its triangle of positive area
    };
    for (const Case& c : cases)
    {
        b2DistanceInput input;
        input.proxyA.Set(&box, 0);
        input.proxyB.Set(c.b, 0);
        input.transformA = MakeTransform(0.1f, -0.2f, 0.4f);
        input.transformB = c.xfB;
        b2SimplexCache cache;
        b2DistanceOutput cold;
        b2Distance(&cold, &cache, &input);
        ASSERT_EQ(cache.count, c.cachedCount) << c.name;

        // The next query rewrites the cache in place, so the cold result is copied first for the
        // comparison.
        const b2SimplexCache written = cache;
        b2DistanceOutput warm;
        b2Distance(&warm, &cache, &input);
        EXPECT_EQ(warm.pointA, cold.pointA) << c.name;
        EXPECT_EQ(warm.pointB, cold.pointB) << c.name;
        EXPECT_EQ(warm.distance, cold.distance) << c.name;
        EXPECT_LE(warm.iterations, 1) << c.name << ": the cached simplex was not trusted";
        EXPECT_EQ(cache.count, written.count) << c.name;
        EXPECT_EQ(cache.metric, written.metric) << c.name;
        // Slots at or past count are not part of the simplex and are left out.
        for (int32 i = 0; i < written.count; ++i)
        {
            EXPECT_EQ(cache.indexA[i], written.indexA[i]) << c.name << ", slot " << i;
            EXPECT_EQ(cache.indexB[i], written.indexB[i]) << c.name << ", slot " << i;
        }
    }
}

TEST(b2Distance, ACapsuleIsItsCentreSegmentWithARadius)
{
    b2CapsuleShape capsule;
    // Radius 0.3, with the cap centres 2 apart, at y = -1 and y = 1.
    capsule.Set(0.3f, 2.0f);
    const b2CircleShape point = DistanceCircle(0.0f);
    const struct
    {
        b2Vec2 at;
        float expected;
    } cases[] = {{b2Vec2(2.0f, 0.5f), 2.0f - 0.3f},                  // beside the straight part
                 {b2Vec2(0.0f, 4.0f), 3.0f - 0.3f},                  // beyond a cap
                 {b2Vec2(3.0f, 5.0f), b2Sqrt(9.0f + 16.0f) - 0.3f}}; // off a cap
    // For the point at (3, 5) the nearest core point is the upper cap centre (0, 1): the offset
    // (3, 4) has length 5, and the radius brings it to 4.7. The point's own radius is 0 and adds
    // nothing.
    for (const auto& c : cases)
    {
        const b2DistanceOutput output =
            Distance(capsule, MakeTransform(0.0f, 0.0f), point, MakeTransform(c.at.x, c.at.y), true);
        EXPECT_NEAR(output.distance, c.expected, 1e-5f) << c.at.x << ", " << c.at.y;
    }
}

TEST(b2DistanceProxy, ViewsOfEveryKind)
{
    const b2Vec2 points[4] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(1.0f, 1.0f), b2Vec2(0.0f, 1.0f)};
    b2ChainShape chain;
    chain.CreateChain(points, 4);
    chain.m_radius = 0.04f;

    // Child i is the segment from points[i] to points[i + 1]. The open chain of 4 points has 3
    // children, which keeps i + 1 inside the array.
    for (int32 i = 0; i < chain.GetChildCount(); ++i)
    {
        b2DistanceProxy proxy;
        proxy.Set(&chain, i);
        ASSERT_EQ(proxy.GetVertexCount(), 2);
        EXPECT_EQ(proxy.GetVertex(0), points[i]);
        EXPECT_EQ(proxy.GetVertex(1), points[i + 1]);
        EXPECT_EQ(proxy.m_radius, 0.04f);
    }

    // A copy of a chain child's proxy reads its own buffer, never the source's.
    auto source = std::make_unique<b2DistanceProxy>();
    source->Set(&chain, 1);
    const b2DistanceProxy copy = *source;
    // Freeing the source leaves a pointer copied as it stood dangling, so the reads below rely on
    // the copy having redirected m_vertices to its own m_buffer.
    source.reset();
    EXPECT_EQ(copy.m_vertices, copy.m_buffer);
    EXPECT_EQ(copy.GetVertex(1), points[2]);

    b2CapsuleShape capsule;
    capsule.Set(0.5f, 2.0f);
    b2DistanceProxy capsuleProxy;
    capsuleProxy.Set(&capsule, 0);
    EXPECT_EQ(capsuleProxy.GetVertexCount(), 2) << "the cap centres, not the body polygon";
    EXPECT_EQ(capsuleProxy.GetVertex(1), b2Vec2(0.0f, 1.0f));
    EXPECT_EQ(capsuleProxy.m_radius, 0.5f);

    const b2PolygonShape box = DistanceBox(1.0f, 1.0f);
    b2DistanceProxy boxProxy;
    boxProxy.Set(&box, 0);
    EXPECT_EQ(boxProxy.GetVertexCount(), 4);
    // Vertices 1 and 2 both lie on the face x = 1 and tie along this direction.
    EXPECT_EQ(boxProxy.GetSupport(b2Vec2(1.0f, 0.0f)), 1) << "of the two equal vertices the first";
    EXPECT_EQ(boxProxy.GetSupport(b2Vec2(-1.0f, 1.0f)), 3);
}

TEST(b2TestOverlap, SkinsThatJustTouchOverlapAndAGapOf1e5DoesNot)
{
    const b2CircleShape circle = DistanceCircle(0.5f);
    const b2PolygonShape box = DistanceBox(1.0f, 1.0f); // skin 0.01
    b2EdgeShape edge;
    edge.m_vertex1.Set(0.0f, -1.0f);
    edge.m_vertex2.Set(0.0f, 1.0f);
    struct Case
    {
        const char* name;
        const b2Shape* a;
        const b2Shape* b;
        // Offset of b along x at which the two skins exactly meet.
        float touchingAt;
    };
    // Each offset is the sum of both half widths and both skins: boxes 1 + 0.01 + 1 + 0.01 = 2.02,
    // box and circle 1 + 0.01 + 0.5 = 1.51, edge and circle 0 + 0.01 + 0.5 = 0.51.
    const Case cases[] = {
        {"circles", &circle, &circle, 1.0f},
        {"boxes", &box, &box, 2.02f},
        {"box and circle", &box, &circle, 1.51f},
        {"edge and circle", &edge, &circle, 0.51f},
    };
    for (const Case& c : cases)
    {
        const b2Transform xfA = MakeTransform(0.0f, 0.0f);
        EXPECT_TRUE(b2TestOverlap(c.a, 0, c.b, 0, xfA, MakeTransform(c.touchingAt, 0.0f))) << c.name;
        // At 0.1 closer just the box pair has overlapping cores (1.92 < 2); in the other cases the
        // cores stay apart and the skins decide.
        EXPECT_TRUE(b2TestOverlap(c.a, 0, c.b, 0, xfA, MakeTransform(c.touchingAt - 0.1f, 0.0f))) << c.name;
        EXPECT_FALSE(b2TestOverlap(c.a, 0, c.b, 0, xfA, MakeTransform(c.touchingAt + 1e-5f, 0.0f))) << c.name;
    }
}

// Segments and boxes take a written-out path, other counts the loop; every one keeps the first
// of equal vertices, including a tie between the last vertex and the first.
TEST(b2DistanceProxy, TheFirstOfEqualSupportsWinsForEveryVertexCount)
{
    const b2Vec2 segment[2] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f)};
    const b2Vec2 triangle[3] = {b2Vec2(-1.0f, -1.0f), b2Vec2(1.0f, -1.0f), b2Vec2(0.0f, 1.0f)};
    const b2Vec2 box[4] = {b2Vec2(-1.0f, -1.0f), b2Vec2(1.0f, -1.0f), b2Vec2(1.0f, 1.0f),
                           b2Vec2(-1.0f, 1.0f)};
    const b2Vec2 pentagon[5] = {b2Vec2(-1.0f, -1.0f), b2Vec2(1.0f, -1.0f), b2Vec2(1.0f, 1.0f),
                                b2Vec2(0.0f, 2.0f), b2Vec2(-1.0f, 1.0f)};
    struct Case
    {
        const b2Vec2* vertices;
        int32 count;
        b2Vec2 direction;
        int32 expected;
    };
    // The ties show the strict comparison at work. Along (-1, 0) box vertices 0 and 3 both give 1,
    // and the later one does not replace the first. Along (0, 1) vertices 2 and 3 tie and 2 stays.
    const Case cases[] = {
        {segment, 2, b2Vec2(0.0f, 1.0f), 0},   {segment, 2, b2Vec2(1.0f, 0.0f), 1},
        {segment, 2, b2Vec2(-1.0f, 0.0f), 0},  {triangle, 3, b2Vec2(0.0f, -1.0f), 0},
        {triangle, 3, b2Vec2(0.0f, 1.0f), 2},  {box, 4, b2Vec2(0.0f, -1.0f), 0},
        {box, 4, b2Vec2(1.0f, 0.0f), 1},       {box, 4, b2Vec2(0.0f, 1.0f), 2},
        {box, 4, b2Vec2(-1.0f, 0.0f), 0},      {box, 4, b2Vec2(1.0f, 1.0f), 2},
        {pentagon, 5, b2Vec2(-1.0f, 0.0f), 0}, {pentagon, 5, b2Vec2(1.0f, 0.0f), 1},
        {pentagon, 5, b2Vec2(0.0f, 1.0f), 3},
    };
    for (const Case& c : cases)
    {
        b2DistanceProxy proxy;
        // The view is filled by hand, without a shape, so that vertex order and count are exactly
        // those of the table.
        proxy.m_vertices = c.vertices;
        proxy.m_count = c.count;
        EXPECT_EQ(proxy.GetSupport(c.direction), c.expected)
            << c.count << " vertices, along " << c.direction.x << ", " << c.direction.y;
    }
}
