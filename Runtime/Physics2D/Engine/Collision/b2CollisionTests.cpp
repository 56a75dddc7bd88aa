/*
 * Checks the collide functions, the segment clipper and the world manifold against hand-worked
 * placements of circles, boxes and edges. Small helpers build the shapes; the pair tests collide
 * them, assert the point count, and only then read the type, normal or ids. Where world values
 * matter, the manifold goes through b2WorldManifold with the same transforms as the collision.
 * Several distances sit just inside or outside the reach, to which boxes and edges add a skin of
 * 0.01 each.
 */
#include "Runtime/Physics2D/Engine/Collision/b2Collision.h"

#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Physics2DEngineTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// m_p is left as constructed; the cases rely on the centre lying at the body's origin, so a
// transform's position is the centre.
b2CircleShape Circle(float radius)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    return circle;
}

b2PolygonShape Box(float hx, float hy)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    return box;
}

// The neighbour vertices and their flags stay as constructed; a test that needs neighbours sets
// both.
b2EdgeShape Edge(b2Vec2 v1, b2Vec2 v2)
{
    b2EdgeShape edge;
    edge.m_vertex1 = v1;
    edge.m_vertex2 = v2;
    return edge;
}

// As the contacts do: the radii of the pair, then the collide call, then the world view.
b2WorldManifold WorldManifold(const b2Manifold& manifold, const b2Transform& xfA, float radiusA,
                              const b2Transform& xfB, float radiusB)
{
    // Initialize takes the radii as arguments and does not read the manifold's own radiusA and
    // radiusB, so each caller must pass those of its shapes.
    b2WorldManifold world;
    world.Initialize(&manifold, xfA, radiusA, xfB, radiusB);
    return world;
}

// Written through the features and read as the key, so the result depends on the machine's byte
// order; the expected constants hold for little-endian.
uint32 Key(uint8 indexA, uint8 indexB, uint8 typeA, uint8 typeB)
{
    b2ContactID id;
    id.cf.indexA = indexA;
    id.cf.indexB = indexB;
    id.cf.typeA = typeA;
    id.cf.typeB = typeB;
    return id.key;
}
} // namespace

TEST(b2Collision, ContactKeysPackTheFeaturesFromTheLowByteUp)
{
    EXPECT_EQ(Key(1, 2, 3, 4), 0x04030201u);
    // e_face is 1 in the third byte, hence 1 << 16. The edge tests use the same constant for face
    // 0 of A against vertex 0 of B.
    EXPECT_EQ(Key(0, 0, b2ContactFeature::e_face, b2ContactFeature::e_vertex), 0x10000u);
}

TEST(b2Collision, CirclesTouchingCountAndCirclesApartDoNot)
{
    const b2CircleShape a = Circle(1.0f);
    const b2CircleShape b = Circle(1.0f);
    b2Manifold manifold;
    b2CollideCircles(&manifold, &a, MakeTransform(0.0f, 0.0f), &b, MakeTransform(2.0f, 0.0f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, b2Manifold::e_circles);
    EXPECT_EQ(manifold.points[0].id.key, 0u);

    const b2WorldManifold world =
        WorldManifold(manifold, MakeTransform(0.0f, 0.0f), 1.0f, MakeTransform(2.0f, 0.0f), 1.0f);
    EXPECT_EQ(world.normal, b2Vec2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(world.points[0].x, 1.0f);
    EXPECT_FLOAT_EQ(world.separations[0], 0.0f);

    // The manifold still holds a point from the call above, so this also shows that pointCount is
    // reset on a miss.
    b2CollideCircles(&manifold, &a, MakeTransform(0.0f, 0.0f), &b, MakeTransform(2.0001f, 0.0f));
    EXPECT_EQ(manifold.pointCount, 0);
}

TEST(b2Collision, PolygonAndCircleNormals)
{
    const b2PolygonShape box = Box(1.0f, 1.0f); // skin 0.01
    struct Case
    {
        const char* name;
        b2Vec2 centre;
        float radius;
        int32 pointCount;
        b2Vec2 normal;
        // The middle of the touched face, or the corner when the centre lies beyond one.
        b2Vec2 localPoint;
    };
    const float h = 0.70710677f;
    // A circle reaches its radius plus the box's 0.01. The corner (1, 1) is 0.707 from (1.5, 1.5),
    // inside 1.01 but outside 0.61; below the bottom face, 0.4 is inside 0.51 and 0.6 is not. From
    // the inner centre the top face is 0.3 away and the right one 0.8.
    const Case cases[] = {
        {"centre inside: the face of least penetration", b2Vec2(0.2f, 0.7f), 0.1f, 1, b2Vec2(0.0f, 1.0f),
         b2Vec2(0.0f, 1.0f)},
        {"beyond a corner: from the corner to the centre", b2Vec2(1.5f, 1.5f), 1.0f, 1, b2Vec2(h, h),
         b2Vec2(1.0f, 1.0f)},
        {"beyond a corner, out of reach", b2Vec2(1.5f, 1.5f), 0.6f, 0, {}, {}},
        {"over a face", b2Vec2(0.3f, -1.4f), 0.5f, 1, b2Vec2(0.0f, -1.0f), b2Vec2(0.0f, -1.0f)},
        {"over a face, out of reach", b2Vec2(0.3f, -1.6f), 0.5f, 0, {}, {}},
    };
    for (const Case& c : cases)
    {
        const b2CircleShape circle = Circle(c.radius);
        b2Manifold manifold;
        b2CollidePolygonAndCircle(&manifold, &box, MakeTransform(0.0f, 0.0f), &circle,
                                  MakeTransform(c.centre.x, c.centre.y));
        ASSERT_EQ(manifold.pointCount, c.pointCount) << c.name;
        if (c.pointCount == 0)
            continue;
        EXPECT_EQ(manifold.type, b2Manifold::e_faceA) << c.name;
        EXPECT_NEAR(manifold.localNormal.x, c.normal.x, 1e-6f) << c.name;
        EXPECT_NEAR(manifold.localNormal.y, c.normal.y, 1e-6f) << c.name;
        EXPECT_EQ(manifold.localPoint, c.localPoint) << c.name;
        EXPECT_EQ(manifold.points[0].localPoint, b2Vec2(0.0f, 0.0f)) << c.name;
    }
}

TEST(b2Collision, StackedBoxesGiveTwoPointsWithStableIds)
{
    const b2PolygonShape a = Box(1.0f, 1.0f);
    const b2PolygonShape b = Box(1.0f, 1.0f);
    const b2Transform xfA = MakeTransform(0.0f, 0.0f);

    b2Manifold first;
    // B's bottom and A's top both lie at y = 1, so both separations are 0 and the tie goes to A.
    b2CollidePolygons(&first, &a, xfA, &b, MakeTransform(0.0f, 2.0f));
    ASSERT_EQ(first.pointCount, 2);
    EXPECT_EQ(first.type, b2Manifold::e_faceA) << "equal separations favour A";
    EXPECT_EQ(first.localNormal, b2Vec2(0.0f, 1.0f));

    const b2WorldManifold world =
        WorldManifold(first, xfA, a.m_radius, MakeTransform(0.0f, 2.0f), b.m_radius);
    EXPECT_NEAR(world.normal.y, 1.0f, 1e-6f);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(world.separations[i], -0.02f, 1e-6f) << "the two skins overlap";
        EXPECT_NEAR(world.points[i].y, 1.0f, 1e-6f);
        // B's lower corners at x = -1 and 1 lie inside the side planes at 1.02, so neither is cut.
        // The absolute value leaves the order of the points open.
        EXPECT_NEAR(b2Abs(world.points[i].x), 1.0f, 1e-6f);
    }

    // Again, and slightly moved as in the next step: the same features, the same keys.
    for (const b2Transform& xfB : {MakeTransform(0.0f, 2.0f), MakeTransform(0.001f, 1.999f, 0.001f)})
    {
        // The moved box's corners reach only about x = 1.002, still short of the side planes, so
        // both points remain uncut vertices and no key changes.
        b2Manifold again;
        b2CollidePolygons(&again, &a, xfA, &b, xfB);
        ASSERT_EQ(again.pointCount, 2);
        EXPECT_EQ(again.points[0].id.key, first.points[0].id.key);
        EXPECT_EQ(again.points[1].id.key, first.points[1].id.key);
    }
    EXPECT_NE(first.points[0].id.key, first.points[1].id.key);

    b2Manifold apart;
    b2CollidePolygons(&apart, &a, xfA, &b, MakeTransform(0.0f, 2.03f));
    EXPECT_EQ(apart.pointCount, 0);
}

TEST(b2Collision, FaceBManifoldsPointFromAToB)
{
    // A diamond's top vertex pokes into the bottom face of a box above it: B holds the reference face.
    const b2PolygonShape diamond = Box(0.5f, 0.5f);
    const b2PolygonShape box = Box(1.0f, 1.0f);
    // The turned box has its top vertex at 0.5 * 1.4142 = 0.7071 while B's bottom lies at 0.7, a
    // depth of 0.0071. Along the diamond's own normals the overlap is about 0.71, so B's face has
    // by far the larger separation.
    const b2Transform xfA = MakeTransform(0.0f, 0.0f, 0.25f * b2_pi);
    const b2Transform xfB = MakeTransform(0.0f, 1.7f);

    b2Manifold manifold;
    b2CollidePolygons(&manifold, &diamond, xfA, &box, xfB);
    ASSERT_EQ(manifold.type, b2Manifold::e_faceB);
    // The incident edge's other end lies 0.7 below the face, well beyond the skins, so one point
    // is left.
    ASSERT_EQ(manifold.pointCount, 1);
    // B was the reference, so clipping recorded the face on the A side; these values hold only
    // after the swap.
    EXPECT_EQ(manifold.points[0].id.cf.typeA, b2ContactFeature::e_vertex) << "ids read from A's side";
    EXPECT_EQ(manifold.points[0].id.cf.typeB, b2ContactFeature::e_face);
    EXPECT_EQ(manifold.points[0].id.cf.indexB, 0) << "B's bottom face";

    const b2WorldManifold world = WorldManifold(manifold, xfA, diamond.m_radius, xfB, box.m_radius);
    EXPECT_NEAR(world.normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(world.normal.y, 1.0f, 1e-6f);
    const float depth = 0.5f * 1.4142135f - 0.7f;
    EXPECT_NEAR(world.separations[0], -depth - 0.02f, 1e-5f);
    EXPECT_NEAR(world.points[0].x, 0.0f, 1e-5f);
}

TEST(b2Collision, EdgeAndCircleRegions)
{
    const b2Vec2 v1(0.0f, 0.0f), v2(2.0f, 0.0f);
    b2EdgeShape alone = Edge(v1, v2);
    b2EdgeShape withNeighbours = Edge(v1, v2);
    withNeighbours.m_vertex0.Set(-2.0f, 0.0f);
    withNeighbours.m_hasVertex0 = true;
    withNeighbours.m_vertex3.Set(4.0f, 0.0f);
    withNeighbours.m_hasVertex3 = true;
    b2EdgeShape previous = Edge(b2Vec2(-2.0f, 0.0f), v1);
    previous.m_vertex3 = v2;
    previous.m_hasVertex3 = true;

    struct Case
    {
        const char* name;
        const b2EdgeShape* edge;
        b2Vec2 centre;
        int32 pointCount;
        b2Manifold::Type type;
        uint32 key;
        b2Vec2 localPoint;
    };
    // The distance from (-0.3, 0.3) to v1 is 0.424, within the reach of 0.51, so the cases with
    // neighbours give no point because of the region and not the distance. Key 1 names vertex 1 of
    // the edge; 0.52 is just out of reach.
    const Case cases[] = {
        {"over the face", &alone, b2Vec2(1.0f, -0.4f), 1, b2Manifold::e_faceA, 0x10000u, v1},
        {"start vertex, no neighbour", &alone, b2Vec2(-0.3f, 0.3f), 1, b2Manifold::e_circles, 0u, v1},
        {"end vertex, no neighbour", &alone, b2Vec2(2.3f, 0.3f), 1, b2Manifold::e_circles, 1u, v2},
        {"start vertex region, left to the neighbour",
         &withNeighbours,
         b2Vec2(-0.3f, 0.3f),
         0,
         b2Manifold::e_circles,
         0u,
         {}},
        {"end vertex region, left to the neighbour",
         &withNeighbours,
         b2Vec2(2.3f, 0.3f),
         0,
         b2Manifold::e_circles,
         0u,
         {}},
        {"... which takes it over its face", &previous, b2Vec2(-0.3f, 0.3f), 1, b2Manifold::e_faceA, 0x10000u,
         b2Vec2(-2.0f, 0.0f)},
        {"out of reach", &alone, b2Vec2(1.0f, 0.52f), 0, b2Manifold::e_circles, 0u, {}},
    };
    const b2CircleShape circle = Circle(0.5f);
    for (const Case& c : cases)
    {
        b2Manifold manifold;
        b2CollideEdgeAndCircle(&manifold, c.edge, MakeTransform(0.0f, 0.0f), &circle,
                               MakeTransform(c.centre.x, c.centre.y));
        ASSERT_EQ(manifold.pointCount, c.pointCount) << c.name;
        if (c.pointCount == 0)
            continue;
        EXPECT_EQ(manifold.type, c.type) << c.name;
        EXPECT_EQ(manifold.points[0].id.key, c.key) << c.name;
        EXPECT_EQ(manifold.localPoint, c.localPoint) << c.name;
    }

    // The face normal turns toward the circle's side.
    b2Manifold below;
    b2CollideEdgeAndCircle(&below, &alone, MakeTransform(0.0f, 0.0f), &circle, MakeTransform(1.0f, -0.4f));
    EXPECT_EQ(below.localNormal, b2Vec2(0.0f, -1.0f));
}

TEST(b2Collision, ABoxAcrossTheJointOfCollinearEdgesGetsTheirCommonNormal)
{
    // Two edges meeting at the origin, naming each other as neighbours. The box overhangs the
    // first edge's end by 0.01 and sinks 0.05: on its own that edge would push it sideways.
    b2EdgeShape first = Edge(b2Vec2(-2.0f, 0.0f), b2Vec2(0.0f, 0.0f));
    first.m_vertex3.Set(2.0f, 0.0f);
    first.m_hasVertex3 = true;
    b2EdgeShape second = Edge(b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f));
    second.m_vertex0.Set(-2.0f, 0.0f);
    second.m_hasVertex0 = true;

    const b2PolygonShape box = Box(0.5f, 0.5f);
    const b2Transform xfEdge = MakeTransform(0.0f, 0.0f);
    const b2Transform xfBox = MakeTransform(0.49f, 0.45f);

    // Both edges touch the box and must agree, or the box would catch on the joint.
    for (const b2EdgeShape* edge : {&first, &second})
    {
        b2Manifold manifold;
        b2CollideEdgeAndPolygon(&manifold, edge, xfEdge, &box, xfBox);
        ASSERT_GT(manifold.pointCount, 0);
        EXPECT_EQ(manifold.type, b2Manifold::e_faceA);
        const b2WorldManifold world = WorldManifold(manifold, xfEdge, edge->m_radius, xfBox, box.m_radius);
        EXPECT_NEAR(world.normal.x, 0.0f, 1e-6f);
        EXPECT_NEAR(world.normal.y, 1.0f, 1e-6f);
        // 0.05 of depth plus 0.01 of skin on the edge and on the box.
        for (int32 i = 0; i < manifold.pointCount; ++i)
            EXPECT_NEAR(world.separations[i], -0.07f, 1e-5f);
    }

    // Without the neighbour the overhang wins: a sideways normal from the box's face.
    b2EdgeShape bare = Edge(b2Vec2(-2.0f, 0.0f), b2Vec2(0.0f, 0.0f));
    // Separation along the box's left face is -0.01 against -0.05 along the edge's normal, and the
    // larger one wins.
    b2Manifold manifold;
    b2CollideEdgeAndPolygon(&manifold, &bare, xfEdge, &box, xfBox);
    ASSERT_GT(manifold.pointCount, 0);
    const b2WorldManifold world = WorldManifold(manifold, xfEdge, bare.m_radius, xfBox, box.m_radius);
    EXPECT_NEAR(b2Abs(world.normal.x), 1.0f, 1e-6f);
}

TEST(b2Collision, EdgeAndPolygonFromEitherSide)
{
    const b2EdgeShape edge = Edge(b2Vec2(-2.0f, 0.0f), b2Vec2(2.0f, 0.0f));
    const b2PolygonShape box = Box(0.5f, 0.5f);
    struct Case
    {
        const char* name;
        b2Transform xfBox;
        int32 pointCount;
        b2Vec2 normal;
    };
    // With a half-size of 0.5, a centre at 0.53 leaves a gap of 0.03, more than the 0.02 of skin,
    // and 2.6 leaves 0.1 past the end at x = 2. Turned by 45 degrees, the box reaches 0.7071 down
    // from 0.7 while its side corners stay 0.7 up, giving one point.
    const Case cases[] = {
        {"resting above", MakeTransform(0.0f, 0.5f), 2, b2Vec2(0.0f, 1.0f)},
        {"resting below", MakeTransform(0.0f, -0.5f), 2, b2Vec2(0.0f, -1.0f)},
        {"corner down", MakeTransform(1.0f, 0.7f, 0.25f * b2_pi), 1, b2Vec2(0.0f, 1.0f)},
        {"apart", MakeTransform(0.0f, 0.53f), 0, {}},
        {"beyond the end", MakeTransform(2.6f, 0.0f), 0, {}},
    };
    for (const Case& c : cases)
    {
        b2Manifold manifold;
        b2CollideEdgeAndPolygon(&manifold, &edge, MakeTransform(0.0f, 0.0f), &box, c.xfBox);
        ASSERT_EQ(manifold.pointCount, c.pointCount) << c.name;
        if (c.pointCount == 0)
            continue;
        // Compared in world space, since localNormal is in the edge's or the box's frame depending
        // on the manifold's type.
        const b2WorldManifold world =
            WorldManifold(manifold, MakeTransform(0.0f, 0.0f), edge.m_radius, c.xfBox, box.m_radius);
        EXPECT_NEAR(world.normal.x, c.normal.x, 1e-5f) << c.name;
        EXPECT_NEAR(world.normal.y, c.normal.y, 1e-5f) << c.name;
    }
}

TEST(b2Collision, ClipSegmentToLine)
{
    b2ClipVertex in[2];
    in[0].v.Set(-1.0f, 0.0f);
    in[0].id.cf.indexB = 4;
    in[1].v.Set(1.0f, 0.0f);
    in[1].id.cf.indexB = 5;
    b2ClipVertex out[2];

    // Keep x <= 0.5: one end kept, the crossing added as a vertex of A on a face of B.
    ASSERT_EQ(b2ClipSegmentToLine(out, in, b2Vec2(1.0f, 0.0f), 0.5f, 7), 2);
    EXPECT_EQ(out[0].v, in[0].v);
    EXPECT_EQ(out[0].id.key, in[0].id.key);
    EXPECT_FLOAT_EQ(out[1].v.x, 0.5f);
    // The crossing takes indexB from in[0], and its type pair tells it apart from an original end.
    EXPECT_EQ(out[1].id.key, Key(7, 4, b2ContactFeature::e_vertex, b2ContactFeature::e_face));

    // The distances share a sign in both calls, so no crossing is added.
    EXPECT_EQ(b2ClipSegmentToLine(out, in, b2Vec2(1.0f, 0.0f), 2.0f, 7), 2) << "both behind";
    EXPECT_EQ(b2ClipSegmentToLine(out, in, b2Vec2(1.0f, 0.0f), -2.0f, 7), 0) << "both in front";
}
