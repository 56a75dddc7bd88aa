/*
 * Runs the five shape kinds through the common b2Shape interface: mass, ray casts, point tests,
 * bounding boxes and cloning, followed by chain, capsule and segment helper cases. Most tests are
 * tables whose rows own a shape and hold the expected answer, with the row's name printed on
 * failure. The helpers at the top build the shapes at known positions. Results depend on the
 * current b2_polygonRadius, which new edges, polygons and chains copy and which decides whether a
 * polygon or chain counts as rounded, so tests that rely on it fix it before building any shape.
 */
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CapsuleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"

#include "Runtime/Physics2D/Engine/Physics2DEngineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// maxFraction scales the distance from p1 to p2, and hit fractions are still measured against that
// full distance: 0.3 on a ray of length 10 stops after 3 units.
b2RayCastInput Ray(float x1, float y1, float x2, float y2, float maxFraction = 1.0f)
{
    b2RayCastInput input;
    input.p1.Set(x1, y1);
    input.p2.Set(x2, y2);
    input.maxFraction = maxFraction;
    return input;
}

std::unique_ptr<b2CircleShape> MakeShapeCircle(float radius, b2Vec2 centre = b2Vec2(0.0f, 0.0f))
{
    auto circle = std::make_unique<b2CircleShape>();
    circle->m_radius = radius;
    circle->m_p = centre;
    return circle;
}

// The caps are centred at (0, distance / 2) and (0, -distance / 2), so Capsule(0.5, 2) spans y
// from -1.5 to 1.5.
std::unique_ptr<b2CapsuleShape> Capsule(float radius, float distance)
{
    auto capsule = std::make_unique<b2CapsuleShape>();
    capsule->Set(radius, distance);
    return capsule;
}

// hx and hy are half extents. The radius replaces the one copied at construction and so selects a
// sharp or a rounded box.
std::unique_ptr<b2PolygonShape> Box(float hx, float hy, float radius)
{
    auto box = std::make_unique<b2PolygonShape>();
    box->SetAsBox(hx, hy);
    box->m_radius = radius;
    return box;
}

// Sets no radius, so the edge keeps the b2_polygonRadius in force when this is called.
std::unique_ptr<b2EdgeShape> MakeShapeEdge(b2Vec2 v1, b2Vec2 v2)
{
    auto edge = std::make_unique<b2EdgeShape>();
    edge->m_vertex1 = v1;
    edge->m_vertex2 = v2;
    return edge;
}

// A zigzag of five vertices: four children.
std::unique_ptr<b2ChainShape> Zigzag(float radius)
{
    // Child i joins points i and i + 1: children 0 and 2 rise, children 1 and 3 fall.
    const b2Vec2 points[5] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 1.0f), b2Vec2(2.0f, 0.0f), b2Vec2(3.0f, 1.0f),
                              b2Vec2(4.0f, 0.0f)};
    auto chain = std::make_unique<b2ChainShape>();
    chain->CreateChain(points, 5);
    chain->m_radius = radius;
    return chain;
}
} // namespace

TEST(b2Shape, NewShapesStartWithTheirKindAndRadius)
{
    // Must come before the shapes, which read the tunable when they are constructed. A value of
    // 0.03 also shows that they take the current setting and not a constant.
    const ScopedPolygonRadius radius(0.03f);
    EXPECT_EQ(b2CircleShape().m_radius, 0.0f);
    EXPECT_EQ(b2EdgeShape().m_radius, 0.03f);
    EXPECT_EQ(b2PolygonShape().m_radius, 0.03f);
    EXPECT_EQ(b2ChainShape().m_radius, 0.03f);
    b2CapsuleShape capsule;
    EXPECT_EQ(capsule.m_radius, 0.03f);
    EXPECT_EQ(capsule.m_body.m_radius, 0.03f);
    // The body has no vertices until the capsule is given a size.
    EXPECT_EQ(capsule.m_body.m_count, 0);
    capsule.Set(0.5f, 1.0f);
    EXPECT_EQ(capsule.m_body.m_radius, 0.03f) << "the body polygon keeps its skin";

    EXPECT_EQ(b2CircleShape().GetType(), b2Shape::e_circle);
    EXPECT_EQ(b2EdgeShape().GetType(), b2Shape::e_edge);
    EXPECT_EQ(b2PolygonShape().GetType(), b2Shape::e_polygon);
    EXPECT_EQ(b2ChainShape().GetType(), b2Shape::e_chain);
    EXPECT_EQ(capsule.GetType(), b2Shape::e_capsule);
}

// Expected values are written as formulas so that each term can be traced. The circle of radius
// 0.5, one unit off the origin, has mass 2 x pi x 0.25, about 1.571, and inertia m (r^2 / 2 + d^2)
// = 1.571 x 1.125, about 1.767. The 2 by 2 box of density 1 has mass 4 and inertia 4 x (4 + 4) /
// 12, about 2.667.
TEST(b2Shape, MassOfEveryKind)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<b2Shape> shape;
        float density;
        float area, mass, I;
        b2Vec2 center;
    };
    // For the capsule, the caps together form one circle of area 0.785 and the straight part adds
    // 0.5 x 2 = 1. The inertia sums that circle with its mass one unit from the centre and a 0.5
    // by 2 rectangle: 2.651 + 1.0625, about 3.713.
    const float pi = b2_pi;
    Case cases[] = {
        {"circle off the origin", MakeShapeCircle(0.5f, b2Vec2(1.0f, 0.0f)), 2.0f, pi * 0.25f, 2.0f * pi * 0.25f,
         2.0f * pi * 0.25f * (0.5f * 0.25f + 1.0f), b2Vec2(1.0f, 0.0f)},
        // The straight part counts radius x length, not twice the radius.
        {"capsule r 0.5, caps 2 apart", Capsule(0.5f, 2.0f), 3.0f, pi * 0.25f + 1.0f,
         3.0f * (0.7853982f + 1.0f),
         (0.5f * 0.25f + 0.25f * 4.0f) * 3.0f * pi * 0.25f + (0.25f + 4.0f) * 3.0f * 1.0f / 12.0f,
         b2Vec2(0.0f, 0.0f)},
        {"edge", MakeShapeEdge(b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 2.0f)), 5.0f, 0.0f, 0.0f, 0.0f, b2Vec2(1.0f, 1.0f)},
        {"chain", Zigzag(0.01f), 5.0f, 0.0f, 0.0f, 0.0f, b2Vec2(0.0f, 0.0f)},
        {"box", Box(1.0f, 1.0f, 0.01f), 1.0f, 4.0f, 4.0f, 4.0f * 8.0f / 12.0f, b2Vec2(0.0f, 0.0f)},
    };
    // By reference, since a row owns its shape through a unique_ptr and cannot be copied. Edges
    // and chains have no mass, yet the edge still reports its midpoint as centre while the chain
    // reports the origin.
    for (Case& c : cases)
    {
        b2MassData mass;
        c.shape->ComputeMass(&mass, c.density);
        EXPECT_NEAR(mass.area, c.area, 1e-5f) << c.name;
        EXPECT_NEAR(mass.mass, c.mass, 1e-5f) << c.name;
        EXPECT_NEAR(mass.I, c.I, 1e-5f) << c.name;
        EXPECT_NEAR(mass.center.x, c.center.x, 1e-6f) << c.name;
        EXPECT_NEAR(mass.center.y, c.center.y, 1e-6f) << c.name;
    }
}

TEST(b2Shape, RayCasts)
{
    // Separates sharp from rounded in the rows below: a radius of 0.01 does not exceed the tunable
    // and stays sharp, while 0.2 and 0.21 do exceed it.
    const ScopedPolygonRadius skin(0.01f);
    struct Case
    {
        const char* name;
        std::unique_ptr<b2Shape> shape;
        b2Transform xf;
        b2RayCastInput ray;
        // Matters for chains, which are cast one child at a time; the other rows pass 0.
        int32 child;
        bool hit;
        float fraction;
        // Zero means that only the unit length of the normal is checked, as for the corner hit on
        // the rounded box.
        b2Vec2 normal;
    };
    const b2Transform identity = MakeTransform(0.0f, 0.0f);
    // The cap radius is the box's 0.2 less the 0.01 tunable. The ray at y = 1.1 passes 0.1 above
    // the corner at y = 1, so it enters sqrt(0.0361 - 0.01), about 0.162, outside x = -1: the
    // entry is x = -1.162 and the fraction (3 - 1.162) / 6, about 0.306.
    const float capRoot = 1.0f + b2Sqrt(0.19f * 0.19f - 0.1f * 0.1f); // where y = 1.1 enters a cap of 0.19
    // The rounded chain loses the same 0.01, leaving 0.2. Going up at x = 0.5 the ray would meet
    // the 45 degree segment at y = 0.5, after 3.5 units; the offset surface lies 0.2 x sqrt(2)
    // lower, giving (3.5 - 0.283) / 6, about 0.536. The sharp chain is met at its bare segment:
    // 2.5 of 6 units down from y = 3 to y = 0.5.
    Case cases[] = {
        {"circle from outside", MakeShapeCircle(1.0f), MakeTransform(5.0f, 0.0f), Ray(0.0f, 0.0f, 10.0f, 0.0f), 0,
         true, 0.4f, b2Vec2(-1.0f, 0.0f)},
        {"circle from inside", MakeShapeCircle(1.0f), identity, Ray(0.5f, 0.0f, 10.0f, 0.0f), 0, false, 0.0f, {}},
        {"circle beyond maxFraction",
         MakeShapeCircle(1.0f),
         MakeTransform(5.0f, 0.0f),
         Ray(0.0f, 0.0f, 10.0f, 0.0f, 0.3f),
         0,
         false,
         0.0f,
         {}},
        {"circle zero-length ray", MakeShapeCircle(1.0f), identity, Ray(-2.0f, 0.0f, -2.0f, 0.0f), 0, false, 0.0f, {}},
        {"capsule side", Capsule(0.5f, 2.0f), identity, Ray(-2.0f, 0.5f, 2.0f, 0.5f), 0, true, 0.375f,
         b2Vec2(-1.0f, 0.0f)},
        {"capsule cap", Capsule(0.5f, 2.0f), identity, Ray(0.0f, 3.0f, 0.0f, 0.0f), 0, true, 0.5f,
         b2Vec2(0.0f, 1.0f)},
        {"capsule from inside",
         Capsule(0.5f, 2.0f),
         identity,
         Ray(0.0f, 1.2f, 0.0f, 5.0f),
         0,
         false,
         0.0f,
         {}},
        {"edge from below", MakeShapeEdge(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f)), identity,
         Ray(0.0f, -1.0f, 0.0f, 1.0f), 0, true, 0.5f, b2Vec2(0.0f, -1.0f)},
        {"edge from above", MakeShapeEdge(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f)), identity,
         Ray(0.0f, 1.0f, 0.0f, -1.0f), 0, true, 0.5f, b2Vec2(0.0f, 1.0f)},
        {"edge past its end",
         MakeShapeEdge(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f)),
         identity,
         Ray(1.5f, 1.0f, 1.5f, -1.0f),
         0,
         false,
         0.0f,
         {}},
        {"edge parallel",
         MakeShapeEdge(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f)),
         identity,
         Ray(-2.0f, 0.0f, 2.0f, 0.0f),
         0,
         false,
         0.0f,
         {}},
        {"sharp box", Box(1.0f, 1.0f, 0.01f), MakeTransform(0.0f, 0.0f, 0.5f * b2_pi),
         Ray(-3.0f, 0.0f, 3.0f, 0.0f), 0, true, 2.0f / 6.0f, b2Vec2(-1.0f, 0.0f)},
        {"sharp box from inside",
         Box(1.0f, 1.0f, 0.01f),
         identity,
         Ray(0.0f, 0.0f, 3.0f, 0.0f),
         0,
         false,
         0.0f,
         {}},
        {"sharp box, 0.1 outside an edge",
         Box(1.0f, 1.0f, 0.01f),
         identity,
         Ray(-3.0f, 1.1f, 3.0f, 1.1f),
         0,
         false,
         0.0f,
         {}},
        {"rounded box, 0.1 outside an edge",
         Box(1.0f, 1.0f, 0.2f),
         identity,
         Ray(-3.0f, 1.1f, 3.0f, 1.1f),
         0,
         true,
         (3.0f - capRoot) / 6.0f,
         {}},
        {"sharp chain child", Zigzag(0.01f), identity, Ray(1.5f, 3.0f, 1.5f, -3.0f), 1, true, 2.5f / 6.0f,
         b2Vec2(0.70710677f, 0.70710677f)},
        {"sharp chain, other child",
         Zigzag(0.01f),
         identity,
         Ray(1.5f, 3.0f, 1.5f, -3.0f),
         2,
         false,
         0.0f,
         {}},
        {"rounded chain child", Zigzag(0.21f), identity, Ray(0.5f, -3.0f, 0.5f, 3.0f), 0, true,
         (3.5f - 0.2f * 1.4142135f) / 6.0f, b2Vec2(0.70710677f, -0.70710677f)},
    };
    for (Case& c : cases)
    {
        b2RayCastOutput output;
        const bool hit = c.shape->RayCast(&output, c.ray, c.xf, c.child);
        // An assertion that ends the test, because the checks below read an output that is filled
        // only on a hit.
        ASSERT_EQ(hit, c.hit) << c.name;
        // Fraction and normal are not compared for a miss, so those columns carry no meaning in
        // such rows.
        if (!hit)
            continue;
        EXPECT_NEAR(output.fraction, c.fraction, 1e-5f) << c.name;
        if (c.normal != b2Vec2(0.0f, 0.0f))
        {
            EXPECT_NEAR(output.normal.x, c.normal.x, 1e-5f) << c.name;
            EXPECT_NEAR(output.normal.y, c.normal.y, 1e-5f) << c.name;
        }
        EXPECT_NEAR(output.normal.Length(), 1.0f, 1e-5f) << c.name;
    }
}

TEST(b2Shape, RoundingFollowsTheCurrentPolygonRadius)
{
    // Built while the tunable was 0.01; once it is lowered the same polygon counts as rounded.
    const ScopedPolygonRadius skin(0.01f);
    auto box = Box(1.0f, 1.0f, 0.01f);
    // Passes 0.005 above the top edge, between the bare box and its 0.01 radius.
    const b2RayCastInput pastTheEdge = Ray(-3.0f, 1.005f, 3.0f, 1.005f);
    b2RayCastOutput output;
    EXPECT_FALSE(box->RayCast(&output, pastTheEdge, MakeTransform(0.0f, 0.0f), 0));
    // Now 0.01 exceeds 0.001, and even less the tunable the rounding reaches 0.009, past the ray's
    // 0.005. The box itself is not touched between the two casts.
    const ScopedPolygonRadius lowered(0.001f);
    EXPECT_TRUE(box->RayCast(&output, pastTheEdge, MakeTransform(0.0f, 0.0f), 0));
}

// Boundary points count as inside for circles and boxes, while an edge or a sharp chain contains
// no point, not even one on its line.
TEST(b2Shape, PointTests)
{
    const ScopedPolygonRadius skin(0.01f);
    struct Case
    {
        const char* name;
        std::unique_ptr<b2Shape> shape;
        b2Vec2 point;
        bool inside;
    };
    // The capsule points are measured from the cap centre (0, 1): (0.3, 1.3) gives 0.18 against a
    // squared radius of 0.25, (0.4, 1.4) gives 0.32. For the chain of radius 0.3, (1, 1.2) is 0.2
    // from a vertex, while (2, 1) is about 0.707 from the nearest segments. The box of radius 0.2
    // rejects x = 1.1, although a ray 0.1 outside such a box hits it in RayCasts.
    Case cases[] = {
        {"circle boundary", MakeShapeCircle(1.0f, b2Vec2(1.0f, 0.0f)), b2Vec2(2.0f, 0.0f), true},
        {"circle outside", MakeShapeCircle(1.0f, b2Vec2(1.0f, 0.0f)), b2Vec2(2.01f, 0.0f), false},
        {"box edge", Box(1.0f, 1.0f, 0.01f), b2Vec2(1.0f, 0.5f), true},
        {"box skin is not inside", Box(1.0f, 1.0f, 0.2f), b2Vec2(1.1f, 0.5f), false},
        {"capsule cap", Capsule(0.5f, 2.0f), b2Vec2(0.3f, 1.3f), true},
        {"capsule outside the cap", Capsule(0.5f, 2.0f), b2Vec2(0.4f, 1.4f), false},
        {"edge", MakeShapeEdge(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f)), b2Vec2(0.0f, 0.0f), false},
        {"sharp chain, on a segment", Zigzag(0.01f), b2Vec2(0.5f, 0.5f), false},
        {"rounded chain, near a segment", Zigzag(0.3f), b2Vec2(1.0f, 1.2f), true},
        {"rounded chain, between teeth", Zigzag(0.3f), b2Vec2(2.0f, 1.0f), false},
    };
    for (Case& c : cases)
        EXPECT_EQ(c.shape->TestPoint(MakeTransform(0.0f, 0.0f), c.point), c.inside) << c.name;

    auto box = Box(1.0f, 1.0f, 0.01f);
    // Turned by 45 degrees, the box has a corner at (5, 1.414), so (5, 1.4) is inside and (6, 1)
    // is not. Without the rotation both answers would be reversed.
    EXPECT_TRUE(box->TestPoint(MakeTransform(5.0f, 0.0f, 0.25f * b2_pi), b2Vec2(5.0f, 1.4f)));
    EXPECT_FALSE(box->TestPoint(MakeTransform(5.0f, 0.0f, 0.25f * b2_pi), b2Vec2(6.0f, 1.0f)));
}

TEST(b2Shape, BoundingBoxes)
{
    // The edge rows expect bounds widened by 0.01, which the edges copy from this setting when the
    // table is built.
    const ScopedPolygonRadius skin(0.01f);
    struct Case
    {
        const char* name;
        std::unique_ptr<b2Shape> shape;
        int32 child;
        bool includeRadius;
        b2Vec2 lower, upper;
    };
    // Polygons and edges obey includeRadius. The circle, capsule and chain rows pass the opposite
    // of what they expect, to show that the flag has no effect on them. A rounded chain child
    // grows by its full radius: child 2 spans (2, 0) to (3, 1) and with 0.5 becomes (1.5, -0.5) to
    // (3.5, 1.5).
    Case cases[] = {
        {"polygon bare", Box(1.0f, 2.0f, 0.25f), 0, false, b2Vec2(-1.0f, -2.0f), b2Vec2(1.0f, 2.0f)},
        {"polygon with radius", Box(1.0f, 2.0f, 0.25f), 0, true, b2Vec2(-1.25f, -2.25f),
         b2Vec2(1.25f, 2.25f)},
        {"edge bare", MakeShapeEdge(b2Vec2(1.0f, 0.0f), b2Vec2(-1.0f, 1.0f)), 0, false, b2Vec2(-1.0f, 0.0f),
         b2Vec2(1.0f, 1.0f)},
        {"edge with radius", MakeShapeEdge(b2Vec2(1.0f, 0.0f), b2Vec2(-1.0f, 1.0f)), 0, true, b2Vec2(-1.01f, -0.01f),
         b2Vec2(1.01f, 1.01f)},
        {"circle always with radius", MakeShapeCircle(0.5f, b2Vec2(1.0f, 0.0f)), 0, false, b2Vec2(0.5f, -0.5f),
         b2Vec2(1.5f, 0.5f)},
        {"capsule always with radius", Capsule(0.5f, 2.0f), 0, false, b2Vec2(-0.5f, -1.5f),
         b2Vec2(0.5f, 1.5f)},
        {"sharp chain child never", Zigzag(0.01f), 2, true, b2Vec2(2.0f, 0.0f), b2Vec2(3.0f, 1.0f)},
        {"rounded chain child always", Zigzag(0.5f), 2, false, b2Vec2(1.5f, -0.5f), b2Vec2(3.5f, 1.5f)},
    };
    for (Case& c : cases)
    {
        b2AABB aabb;
        c.shape->ComputeAABB(&aabb, MakeTransform(0.0f, 0.0f), c.child, c.includeRadius);
        EXPECT_NEAR(aabb.lowerBound.x, c.lower.x, 1e-6f) << c.name;
        EXPECT_NEAR(aabb.lowerBound.y, c.lower.y, 1e-6f) << c.name;
        EXPECT_NEAR(aabb.upperBound.x, c.upper.x, 1e-6f) << c.name;
        EXPECT_NEAR(aabb.upperBound.y, c.upper.y, 1e-6f) << c.name;
    }

    // A box turned a quarter and moved.
    b2AABB aabb;
    // The quarter turn swaps the half extents to 2 and 1, so x starts at 10 - 2 = 8 and y ends at
    // 1.
    Box(1.0f, 2.0f, 0.25f)->ComputeAABB(&aabb, MakeTransform(10.0f, 0.0f, 0.5f * b2_pi), 0, false);
    EXPECT_NEAR(aabb.lowerBound.x, 8.0f, 1e-5f);
    EXPECT_NEAR(aabb.upperBound.y, 1.0f, 1e-5f);
}

TEST(b2ChainShape, ChildrenAndTheirNeighbours)
{
    auto chain = Zigzag(0.02f);
    EXPECT_EQ(chain->GetChildCount(), 4);
    // The first child has no earlier vertex in the chain, so its m_vertex0 comes from here. No
    // next vertex is set, which leaves the last child without an m_vertex3.
    chain->m_prevVertex.Set(-1.0f, 1.0f);
    chain->m_hasPrevVertex = true;

    b2EdgeShape first;
    chain->GetChildEdge(&first, 0);
    EXPECT_EQ(first.m_radius, 0.02f);
    EXPECT_EQ(first.m_vertex1, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(first.m_vertex2, b2Vec2(1.0f, 1.0f));
    EXPECT_TRUE(first.m_hasVertex0);
    EXPECT_EQ(first.m_vertex0, b2Vec2(-1.0f, 1.0f)) << "the ghost before the first vertex";
    EXPECT_TRUE(first.m_hasVertex3);
    EXPECT_EQ(first.m_vertex3, b2Vec2(2.0f, 0.0f));

    b2EdgeShape last;
    chain->GetChildEdge(&last, 3);
    // Inside the chain the neighbours are its own vertices: child 3 joins points 3 and 4, and
    // point 2 precedes them.
    EXPECT_EQ(last.m_vertex0, b2Vec2(2.0f, 0.0f));
    EXPECT_TRUE(last.m_hasVertex0);
    EXPECT_FALSE(last.m_hasVertex3) << "no ghost after the last vertex";
}

TEST(b2Shape, ClonesAreCompleteCopiesInBlockMemory)
{
    // Declared first so that it outlives the clones placed in its memory.
    b2BlockAllocator allocator;

    b2CapsuleShape capsule;
    capsule.SetOriented(0.4f, 3.0f, b2Vec2(1.0f, 2.0f), 0.3f);
    b2Shape* capsuleClone = capsule.Clone(&allocator);
    ASSERT_EQ(capsuleClone->GetType(), b2Shape::e_capsule);
    const auto* copiedCapsule = static_cast<b2CapsuleShape*>(capsuleClone);
    EXPECT_EQ(copiedCapsule->m_radius, 0.4f);
    EXPECT_EQ(copiedCapsule->m_vertex2, capsule.m_vertex2);
    EXPECT_EQ(copiedCapsule->m_body.m_count, 4);
    EXPECT_EQ(copiedCapsule->m_body.m_vertices[2], capsule.m_body.m_vertices[2]);
    // The clone lives in allocator memory, so delete does not apply: the destructor is called by
    // hand, and only then is the block returned. The size must be that of the concrete class,
    // because the allocator finds the block's free list by size.
    capsuleClone->~b2Shape();
    allocator.Free(capsuleClone, sizeof(b2CapsuleShape));

    // A chain clone owns its own vertex array: it outlives the original.
    b2Shape* chainClone = nullptr;
    {
        // The original dies at the end of this scope, before the clone is read; a clone that
        // merely shared the vertex array would be left pointing at freed memory.
        auto chain = Zigzag(0.3f);
        chain->m_nextVertex.Set(5.0f, 1.0f);
        chain->m_hasNextVertex = true;
        chainClone = chain->Clone(&allocator);
    }
    const auto* copiedChain = static_cast<b2ChainShape*>(chainClone);
    EXPECT_EQ(copiedChain->m_radius, 0.3f);
    ASSERT_EQ(copiedChain->m_count, 5);
    EXPECT_EQ(copiedChain->m_vertices[3], b2Vec2(3.0f, 1.0f));
    EXPECT_TRUE(copiedChain->m_hasNextVertex);
    EXPECT_EQ(copiedChain->m_nextVertex, b2Vec2(5.0f, 1.0f));
    // Virtual, so the chain's own destructor runs through the base pointer before its block is
    // given back.
    chainClone->~b2Shape();
    allocator.Free(chainClone, sizeof(b2ChainShape));
}

TEST(b2CapsuleShape, SegmentCapsulesHaveARectangleBodyUnlessTheCapsCoincide)
{
    b2CapsuleShape capsule;
    // The corners are the cap centres shifted by the last argument: vertex 0 is (2, 0) - (0, 0.5)
    // and vertex 2 is (0, 0) + (0, 0.5).
    capsule.SetSegment(0.5f, b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f), b2Vec2(0.0f, 0.5f));
    EXPECT_EQ(capsule.m_radius, 0.5f);
    ASSERT_EQ(capsule.m_body.m_count, 4);
    EXPECT_EQ(capsule.m_body.m_vertices[0], b2Vec2(2.0f, -0.5f));
    EXPECT_EQ(capsule.m_body.m_vertices[2], b2Vec2(0.0f, 0.5f));

    // Caps 0.002 apart leave no usable rectangle, so the four vertices from the previous call must
    // be cleared, while the cap centres are still stored as given.
    capsule.SetSegment(0.5f, b2Vec2(0.0f, 0.0f), b2Vec2(0.002f, 0.0f), b2Vec2(0.0f, 0.5f));
    EXPECT_EQ(capsule.m_body.m_count, 0);
    EXPECT_EQ(capsule.m_vertex2, b2Vec2(0.002f, 0.0f));
}

TEST(b2Shape, SegmentHelpers)
{
    // The projection gives t = 10 / 4 = 2.5, clamped to 1, hence the far end. The last of the
    // three calls has coinciding ends and must answer the first one without dividing by zero.
    EXPECT_EQ(b2ClosestPointOnSegment(b2Vec2(5.0f, 5.0f), b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f)),
              b2Vec2(2.0f, 0.0f));
    EXPECT_EQ(b2ClosestPointOnSegment(b2Vec2(1.0f, 5.0f), b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f)),
              b2Vec2(1.0f, 0.0f));
    EXPECT_EQ(b2ClosestPointOnSegment(b2Vec2(1.0f, 5.0f), b2Vec2(3.0f, 3.0f), b2Vec2(3.0f, 3.0f)),
              b2Vec2(3.0f, 3.0f));

    // One-sided: only rays crossing against the right-hand normal (0, -1) of a -> b hit.
    b2RayCastOutput output;
    EXPECT_TRUE(b2TestSegment(&output, Ray(0.5f, -1.0f, 0.5f, 1.0f), b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f)));
    EXPECT_FLOAT_EQ(output.fraction, 0.5f);
    EXPECT_EQ(output.normal, b2Vec2(0.0f, -1.0f));
    // The same line travelled downwards makes the denominator -2, so it is refused before any
    // crossing is computed; the ray along the segment below gives 0 and is refused likewise.
    EXPECT_FALSE(
        b2TestSegment(&output, Ray(0.5f, 1.0f, 0.5f, -1.0f), b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f)));
    EXPECT_FALSE(
        b2TestSegment(&output, Ray(-1.0f, 0.0f, 2.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f)));
}
