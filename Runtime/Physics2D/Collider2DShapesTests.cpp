// The edge, polygon and capsule colliders through the object model: the chain an edge builds and
// its welding, the convex pieces a polygon's paths are cut into (holes, concave outlines, pieces
// dropped, outlines refused), the capsule's caps under sizes, directions and scales, their
// setters, defaults and stored forms, and bodies coming to rest on them in the world.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MeshFilterAndRenderer.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CapsuleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Collider2DShapesTest = Physics2DComponentsTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A rebuild makes the fixtures anew: a friction written straight into one survives only while
// the fixture does.
void MarkShapeFixture(Collider2D& collider)
{
    // Needs a collider that has built at least one fixture; the tests that use it build a shape
    // first.
    collider.GetFixtures()[0]->SetFriction(0.77f);
}
// The count is tested first, so a collider left without fixtures counts as rebuilt and element 0
// is not read. Comparing floats exactly works because the value is stored and read back, not
// computed.
bool ShapeStillMarked(const Collider2D& collider)
{
    return collider.GetShapeCount() >= 1 && collider.GetFixtures()[0]->GetFriction() == 0.77f;
}

// The cast is unchecked: pass only an edge collider that has a fixture. The reference lies inside
// that fixture and dies with the next rebuild.
const b2ChainShape& ChainOf(const Collider2D& collider)
{
    return *static_cast<const b2ChainShape*>(collider.GetFixtures()[0]->GetShape());
}

// The summed area of the collider's pieces, each checked to be a polygon of at most 8 vertices.
float PieceArea(const Collider2D& collider)
{
    float area = 0.0f;
    for (const b2Fixture* fixture : collider.GetFixtures())
    {
        EXPECT_EQ(fixture->GetShape()->GetType(), b2Shape::e_polygon);
        const b2PolygonShape& piece = *static_cast<const b2PolygonShape*>(fixture->GetShape());
        EXPECT_GE(piece.m_count, 3);
        EXPECT_LE(piece.m_count, 8);
        b2MassData mass;
        // The area comes from the engine's own mass computation on the finished shape, so it
        // includes the Transform's scale baked into the vertices.
        piece.ComputeMass(&mass, 1.0f);
        area += mass.area;
    }
    return area;
}

// The area of a simple closed path.
float PathArea(const std::vector<Vector2f>& path)
{
    // The cross products of neighbouring points add up to twice the signed area, and the absolute
    // value makes the turning order irrelevant. For the L of 6 points below they are 0, 2, 1, 1,
    // 2, 0: the sum is 6 and the area 3.
    float twice = 0.0f;
    for (size_t i = 0; i < path.size(); ++i)
    {
        const Vector2f& a = path[i];
        // The modulo joins the last point to the first, so paths are given without repeating their
        // start.
        const Vector2f& b = path[(i + 1) % path.size()];
        twice += a.x * b.y - a.y * b.x;
    }
    return std::fabs(twice) * 0.5f;
}

// half is half the side, so Square(2.0f) covers 16. The corners run counter-clockwise from the
// lower left, which puts the upper right one at index 2.
std::vector<Vector2f> Square(float half, float cx = 0.0f, float cy = 0.0f)
{
    return {{cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half}, {cx - half, cy + half}};
}

// Points run counter-clockwise from (radius, 0), and the last one stops a step short of the first,
// since the path closes itself.
std::vector<Vector2f> Circle(int count, float radius)
{
    std::vector<Vector2f> points;
    for (int i = 0; i < count; ++i)
    {
        const float a = 6.2831853f * float(i) / float(count);
        points.push_back(Vector2f(radius * std::cos(a), radius * std::sin(a)));
    }
    return points;
}

// ---- EdgeCollider2D

TEST_F(Collider2DShapesTest, EdgePointsWeldIntoAChainOrFailWhenTheyCollapse)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        float scaleX;
        int32_t error;
        int segments;
    };
    // Points are welded after the scale is applied. A gap of 0.005 collapses at scale 1, but at
    // scale 10 it is 0.05 and stays; a zero scale on x brings all three points of its row
    // together. Fewer than two points left means no shape.
    const Case cases[] = {
        {"second point welded away", {{0, 0}, {0.001f, 0}, {1, 0}}, 1.0f, Collider2D::kNoError, 1},
        {"two points within the welding distance", {{0, 0}, {0.005f, 0}}, 1.0f, Collider2D::kNoShapes, 0},
        {"a bend", {{0, 0}, {1, 0}, {1, 1}, {3, 1}}, 1.0f, Collider2D::kNoError, 3},
        {"a zero scale on x along x", {{0, 0}, {1, 0}, {2, 0}}, 0.0f, Collider2D::kNoShapes, 0},
        {"the scale stretches the points apart", {{0, 0}, {0.005f, 0}}, 10.0f, Collider2D::kNoError, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* object = Make("edge", Vector3f(0, 0, 0));
        TransformOf(*object)->SetLocalScale(Vector3f(c.scaleX, 1.0f, 1.0f));
        EdgeCollider2D* edge = Add<EdgeCollider2D>(*object);
        // SetPoints answers true even where the points then collapse: its result speaks of the
        // list it was given, the error state of the shape that was built.
        ASSERT_TRUE(edge->SetPoints(c.points.data(), c.points.size()));
        EXPECT_EQ(edge->GetErrorState(), c.error);
        EXPECT_EQ(edge->GetPointCount(), int(c.points.size())) << "points are kept as given";
        if (c.segments == 0)
        {
            EXPECT_EQ(edge->GetShapeCount(), 0);
            continue;
        }
        // All segments share a single fixture, as children of one chain, so the shape count stays
        // 1 however many points there are.
        ASSERT_EQ(edge->GetShapeCount(), 1);
        EXPECT_EQ(ChainOf(*edge).GetChildCount(), c.segments);
        // The object has no Rigidbody2D, and neither has an ancestor, so the chain lands on the
        // ground body.
        EXPECT_EQ(edge->GetShapeBody(), GetPhysics2DGroundBody());
    }
}

TEST_F(Collider2DShapesTest, EdgeSettersRefuseTooFewPointsAndStoreNonFiniteOnesAsZero)
{
    GameObject* object = Make("edge", Vector3f(2, 1, 0));
    EdgeCollider2D* edge = Add<EdgeCollider2D>(*object);
    // The defaults: one segment across the origin.
    ASSERT_EQ(edge->GetPointCount(), 2);
    EXPECT_EQ(edge->GetEdgeCount(), 1);
    EXPECT_EQ(edge->GetPoints()[0], Vector2f(-0.5f, 0.0f));
    ASSERT_EQ(edge->GetShapeCount(), 1);
    EXPECT_TRUE(edge->OverlapPoint(Vector2f(2.2f, 1.0f)) == false) << "a sharp chain has no inside";
    // This reference is good only up to the accepted SetPoints below, which replaces the fixture;
    // the last check therefore asks for the chain again.
    const b2ChainShape& chain = ChainOf(*edge);
    // The vertices already contain the Transform: the default points -0.5 and 0.5 on an object at
    // x = 2 give 1.5 and 2.5.
    EXPECT_FLOAT_EQ(chain.m_vertices[0].x, 1.5f);
    EXPECT_FLOAT_EQ(chain.m_vertices[1].x, 2.5f);

    // The mark shows that a refused list not only keeps the points but does not rebuild the
    // fixture either.
    MarkShapeFixture(*edge);
    const Vector2f one[] = {{5, 5}};
    EXPECT_FALSE(edge->SetPoints(one, 1));
    EXPECT_EQ(edge->GetPointCount(), 2);
    EXPECT_TRUE(ShapeStillMarked(*edge));

    // One bad coordinate zeroes the whole point: (3, infinity) is stored as (0, 0), not as (3, 0).
    // The list is still accepted, and its two zero points remain two entries even though they weld
    // in the chain.
    const Vector2f odd[] = {{kNaN, 1}, {3, kInfinity}, {4, 0}};
    ASSERT_TRUE(edge->SetPoints(odd, 3));
    EXPECT_EQ(edge->GetPoints()[0], Vector2f(0, 0));
    EXPECT_EQ(edge->GetPoints()[1], Vector2f(0, 0));
    EXPECT_EQ(edge->GetPoints()[2], Vector2f(4, 0));
    EXPECT_EQ(edge->GetErrorState(), Collider2D::kNoError);
    EXPECT_EQ(ChainOf(*edge).GetChildCount(), 1) << "the two zero points weld";
}

// Follows the points and the chain separately, since Reset changes the first and leaves the second
// behind until shapes are made again.
TEST_F(Collider2DShapesTest, EdgeResetRestoresTheDefaultPointsAndKeepsTheFixtureUntilTheNextRebuild)
{
    GameObject* object = Make("edge", Vector3f(0, 0, 0));
    EdgeCollider2D* edge = Add<EdgeCollider2D>(*object);
    const Vector2f three[] = {{0, 0}, {1, 0}, {2, 1}};
    ASSERT_TRUE(edge->SetPoints(three, 3));
    ASSERT_EQ(ChainOf(*edge).GetChildCount(), 2);
    edge->Reset();
    EXPECT_EQ(edge->GetPointCount(), 2);
    EXPECT_EQ(edge->GetPoints()[1], Vector2f(0.5f, 0.0f));
    ASSERT_EQ(edge->GetShapeCount(), 1);
    EXPECT_EQ(ChainOf(*edge).GetChildCount(), 2) << "Reset does not rebuild";
    // Null means that no Rigidbody2D is to be passed over when the body is chosen. The chain goes
    // from the two segments of three points to the single default one.
    edge->RecreateShapes(true, nullptr);
    EXPECT_EQ(ChainOf(*edge).GetChildCount(), 1);

    // Fitting to an outline takes its first path; an empty outline or a short path changes nothing.
    Polygon2D outline;
    outline.SetPoints(three, 3);
    edge->OnSetPolygon2D(outline);
    EXPECT_EQ(edge->GetPointCount(), 3);
    // The outline now holds a path of one point, too short for an edge, so the three points taken
    // before must survive.
    outline.SetPoints(three, 1);
    edge->OnSetPolygon2D(outline);
    EXPECT_EQ(edge->GetPointCount(), 3);
    outline.Clear();
    edge->OnSetPolygon2D(outline);
    EXPECT_EQ(edge->GetPointCount(), 3);
}

// ---- PolygonCollider2D

TEST_F(Collider2DShapesTest, APolygonWithAHoleIsAFrameOfConvexPieces)
{
    GameObject* object = Make("frame", Vector3f(10, 0, 0));
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(*object);
    const std::vector<Vector2f> outer = Square(2.0f), inner = Square(1.0f);
    // The count is raised first because SetPath refuses an index beyond the existing paths;
    // without this, path 1 would only produce a log entry.
    polygon->SetPathCount(2);
    polygon->SetPath(0, outer.data(), outer.size());
    polygon->SetPath(1, inner.data(), inner.size());
    EXPECT_EQ(polygon->GetErrorState(), Collider2D::kNoError);
    // The points just outside the middles of the hole's four sides cannot see one another past the
    // hole, so no convex piece holds two of them and at least four pieces are needed.
    EXPECT_GE(polygon->GetShapeCount(), 4);
    // Convex pieces cover exactly the frame: a non-convex one would be hulled and cover more.
    EXPECT_NEAR(PieceArea(*polygon), 16.0f - 4.0f, 1e-3f);
    // The point test takes world positions, so everything is shifted by the object's x of 10: the
    // hole reaches from 9 to 11 and the frame from 8 to 12.
    EXPECT_FALSE(polygon->OverlapPoint(Vector2f(10, 0))) << "the hole";
    EXPECT_FALSE(polygon->OverlapPoint(Vector2f(10.9f, 0.9f)));
    for (const Vector2f& p : {Vector2f(11.5f, 0), Vector2f(8.5f, 0), Vector2f(10, 1.5f), Vector2f(10, -1.9f),
                              Vector2f(11.9f, 1.9f)})
        EXPECT_TRUE(polygon->OverlapPoint(p)) << p.x << ", " << p.y;
    EXPECT_FALSE(polygon->OverlapPoint(Vector2f(12.1f, 0)));

    // The same paths in the other turning order make the same frame.
    const std::vector<Vector2f> reversed(inner.rbegin(), inner.rend());
    polygon->SetPath(1, reversed.data(), reversed.size());
    EXPECT_NEAR(PieceArea(*polygon), 12.0f, 1e-3f);
    EXPECT_FALSE(polygon->OverlapPoint(Vector2f(10, 0)));
}

TEST_F(Collider2DShapesTest, ConcaveAndRoundPathsBecomePiecesOfAtMostEightVertices)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2f> path;
        int leastPieces;
    };
    // The least counts follow from the shapes. The L has one inward corner, so one convex piece
    // cannot do. A circle of 20 points splits into 18 triangles, and a piece of 8 vertices holds
    // at most 6 of them, which makes 3 pieces.
    const Case cases[] = {
        {"L of 6 points", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 2},
        {"circle of 20 points", Circle(20, 1.5f), 3},
        {"star of 16 points", [] {
             std::vector<Vector2f> star;
             for (int i = 0; i < 16; ++i)
             {
                 const float a = 6.2831853f * float(i) / 16.0f, r = (i % 2 == 0) ? 2.0f : 0.8f;
                 star.push_back(Vector2f(r * std::cos(a), r * std::sin(a)));
             }
             return star;
         }(), 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* object = Make("polygon", Vector3f(0, 0, 0));
        // Added before the collider so that the pieces are built on this body; the last check of
        // the loop tells it from the ground body.
        Add<Rigidbody2D>(*object);
        PolygonCollider2D* polygon = Add<PolygonCollider2D>(*object);
        polygon->SetPoints(c.path.data(), c.path.size());
        EXPECT_EQ(polygon->GetErrorState(), Collider2D::kNoError);
        EXPECT_GE(polygon->GetShapeCount(), c.leastPieces);
        // The tolerance scales with the area. For the L it is 0.003, while a single hull around it
        // would cover 3.5 instead of 3, so a lost concavity shows clearly.
        EXPECT_NEAR(PieceArea(*polygon), PathArea(c.path), 1e-3f * PathArea(c.path));
        EXPECT_EQ(polygon->GetShapeBody(), Get<Rigidbody2D>(*object)->GetBody());
    }
}

TEST_F(Collider2DShapesTest, PolygonErrorStatesForMissingFarAndDegenerateOutlines)
{
    const std::vector<Vector2f> square = Square(1.0f);
    // A sliver far thinner than the engine takes, apart from the square.
    const std::vector<Vector2f> sliver = {{5, 5}, {5.01f, 5}, {5.005f, 5.00001f}};
    struct Case
    {
        const char* name;
        std::vector<std::vector<Vector2f>> paths;
        Vector3f position;
        int32_t error;
        int pieces;
    };
    // The rows separate three outcomes. A first path that is too short fails the whole collider,
    // even with a good second path. A path out of range is left out without an error. A degenerate
    // piece is dropped and reported as kSomeShapesRemoved, unless nothing is left, which is
    // kNoShapes.
    const Case cases[] = {
        {"no path", {}, {0, 0, 0}, Collider2D::kNoShapes, 0},
        {"a first path of 2 points", {{{0, 0}, {1, 0}}, square}, {0, 0, 0}, Collider2D::kNoShapes, 0},
        {"beyond 1e6 from the body origin", {square}, {2e6f, 0, 0}, Collider2D::kNoShapes, 0},
        {"only the far path is left out", {square, Square(1.0f, 0.0f, 2e6f)}, {0, 0, 0}, Collider2D::kNoError, 1},
        {"a degenerate piece dropped", {square, sliver}, {0, 0, 0}, Collider2D::kSomeShapesRemoved, 1},
        {"nothing but degenerate pieces", {sliver}, {0, 0, 0}, Collider2D::kNoShapes, 0},
        {"all points welded", {{{0, 0}, {0.001f, 0}, {0, 0.001f}}}, {0, 0, 0}, Collider2D::kNoShapes, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* object = Make("polygon", c.position);
        PolygonCollider2D* polygon = Add<PolygonCollider2D>(*object);
        // For the row without paths this also removes the pentagon the collider started with.
        // Every edit rebuilds, so the checks see the state after the last SetPath.
        polygon->SetPathCount(c.paths.size());
        for (size_t p = 0; p < c.paths.size(); ++p)
            polygon->SetPath(p, c.paths[p].data(), c.paths[p].size());
        EXPECT_EQ(polygon->GetErrorState(), c.error);
        EXPECT_EQ(polygon->GetShapeCount(), c.pieces);
    }
}

// A path scattered across itself crosses itself about as often as the square of its points: it
// is refused with a warning before the tessellator would cut it into that many pieces, while a
// few crossings and long well-formed outlines are still cut.
TEST_F(Collider2DShapesTest, PolygonPathsCrossingThemselvesMoreOftenThanTheirPointsAreRefused)
{
    // Makes the same points on every run: the start state is fixed and unsigned arithmetic wraps
    // in a defined way, so whether a path is refused does not vary.
    const auto scattered = [](int count) {
        std::vector<Vector2f> path;
        uint32_t state = 12345u;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            // The shift keeps 24 bits, which a float holds exactly. Dividing by 2^24 gives a value
            // from 0 up to 1, and the rest stretches it to -5 up to 5; a shifted state of 2^23
            // gives 0.5 and so 0.
            return float(state >> 8) / float(1u << 24) * 10.0f - 5.0f;
        };
        for (int i = 0; i < count; ++i)
        {
            // x is drawn in a statement of its own because two calls of next() as arguments could
            // be evaluated in either order, giving different points from one compiler to another.
            const float x = next();
            path.push_back(Vector2f(x, next()));
        }
        return path;
    };
    // Crosses itself once, at the origin, leaving two triangles of base 2 and height 2 that cover
    // 4 together. PathArea would give 0, as the two halves turn in opposite ways and cancel, so
    // the table states the area.
    const std::vector<Vector2f> figureEight = {{-2, -1}, {2, 1}, {2, -1}, {-2, 1}};
    struct Case
    {
        const char* name;
        std::vector<Vector2f> path;
        bool refused;
        float area; // of the built pieces, 0 where not checked
    };
    // The limit is one crossing per point, so the figure eight with 1 crossing on 4 points passes.
    // The long circle has none, which shows that it is the crossings and not the length that
    // count.
    const Case cases[] = {
        {"a figure eight (one crossing)", figureEight, false, 4.0f},
        {"a circle of 30,000 points", Circle(30000, 3.0f), false, 3.14159265f * 9.0f},
        {"1,600 scattered points", scattered(1600), true, 0.0f},
        {"30,000 scattered points", scattered(30000), true, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* object = Make("polygon", Vector3f(0, 0, 0));
        Add<Rigidbody2D>(*object);
        PolygonCollider2D* polygon = Add<PolygonCollider2D>(*object);
        // Cleared after the components are added, so what is counted below comes from SetPoints
        // alone. The output is captured just to keep the expected warning out of the test's own
        // output, and the text is thrown away.
        Logged().clear();
        testing::internal::CaptureStdout();
        polygon->SetPoints(c.path.data(), c.path.size());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(polygon->GetPolygon().GetPath(0).size(), c.path.size()) << "the paths are kept as given";
        if (c.refused)
        {
            EXPECT_EQ(polygon->GetErrorState(), Collider2D::kNoShapes);
            EXPECT_EQ(polygon->GetShapeCount(), 0);
            ASSERT_EQ(Logged().size(), 1u);
            // The number in the message is the limit itself, equal to the point count of the path:
            // 1600 for the shorter row. The crossings found are not reported.
            EXPECT_EQ(Logged()[0].text, Format("PolygonCollider2D paths cross themselves more than %zu times (once "
                                               "per point); no shape was built.",
                                               c.path.size())
                                            .c_str());
            EXPECT_EQ(Logged()[0].context, polygon->GetInstanceID());
        }
        else
        {
            EXPECT_TRUE(Logged().empty());
            EXPECT_GE(polygon->GetShapeCount(), 1);
            EXPECT_NEAR(PieceArea(*polygon), c.area, 1e-3f * c.area);
        }
    }
}

// A body's fixtures are destroyed newest first, the order it lists them in: tearing one collider
// of many pieces down leaves a neighbour's fixtures on the body, and every one of its own goes.
TEST_F(Collider2DShapesTest, DestroyingAColliderOfManyPiecesLeavesItsNeighboursFixtures)
{
    GameObject* object = Make("polygon", Vector3f(0, 0, 0));
    Add<Rigidbody2D>(*object);
    PolygonCollider2D* first = Add<PolygonCollider2D>(*object);
    const std::vector<Vector2f> round = Circle(400, 2.0f);
    first->SetPoints(round.data(), round.size());
    AddComponentsByName(*object, "PolygonCollider2D", nullptr);
    // The new collider is taken as the object's last component, and the check after it makes sure
    // that this is not the first one again.
    PolygonCollider2D* second =
        static_cast<PolygonCollider2D*>(&object->GetComponentAtIndex(object->GetComponentCount() - 1));
    ASSERT_NE(second, first);
    second->SetPoints(round.data(), round.size());
    b2Body* body = Get<Rigidbody2D>(*object)->GetBody();
    // 400 points split into 398 triangles at no more than 6 a piece, so at least 67 pieces are
    // expected. Equal outlines give both colliders the same number, which lets one count stand for
    // either.
    const int pieces = first->GetShapeCount();
    ASSERT_GT(pieces, 10);
    ASSERT_EQ(body->GetFixtureCount(), 2 * pieces);
    // The two rounds cover both positions in the body's list. First the collider with the newest
    // fixtures goes, from the front; then the one whose fixtures lie behind those its neighbour
    // has just rebuilt.
    for (PolygonCollider2D* gone : {second, first})
    {
        PolygonCollider2D* kept = gone == second ? first : second;
        gone->SetPathCount(0);
        EXPECT_EQ(gone->GetShapeCount(), 0);
        EXPECT_EQ(body->GetFixtureCount(), pieces);
        int onBody = 0;
        // Walks the body's own list and not the collider's. Each fixture found must belong to the
        // kept collider and their number must match, so neither a leftover nor a missing one can
        // pass.
        for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext(), ++onBody)
            EXPECT_NE(std::find(kept->GetFixtures().begin(), kept->GetFixtures().end(), f), kept->GetFixtures().end());
        EXPECT_EQ(onBody, pieces);
        // Built again so that the next round starts with both colliders complete; these fixtures
        // are now the newest on the body.
        gone->SetPoints(round.data(), round.size());
    }
}

TEST_F(Collider2DShapesTest, PolygonEditsLogTheirRefusalsAndChangeNothing)
{
    GameObject* object = Make("polygon", Vector3f(0, 0, 0));
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(*object);
    // Added from code: the pentagon of size 1 at the origin, built.
    ASSERT_EQ(polygon->GetPolygon().GetPathCount(), 1u);
    ASSERT_EQ(polygon->GetPolygon().GetPath(0).size(), 5u);
    EXPECT_EQ(polygon->GetShapeCount(), 1);
    // A copy, so that later edits of the collider cannot change what it is compared with.
    const Polygon2D before = polygon->GetPolygon();

    struct Refusal
    {
        int sides;
        Vector2f scale;
        const char* message;
    };
    // The rows with a bad scale use 3 sides, a count that is accepted, so the scale alone causes
    // the refusal. Zero and negative axes share one message.
    const Refusal refusals[] = {
        {2, {1, 1}, "Cannot create a 2D polygon primitive collider with less than two sides."},
        {3, {0, 1}, "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero."},
        {3, {1, -2}, "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero."},
    };
    for (const Refusal& r : refusals)
    {
        Logged().clear();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(polygon->CreatePrimitive(r.sides, r.scale, Vector2f(0, 0)));
        testing::internal::GetCapturedStdout();
        // An assertion and not an expectation, since the lines after it read entry 0 of the log.
        ASSERT_EQ(Logged().size(), 1u);
        EXPECT_EQ(Logged()[0].text, r.message);
        EXPECT_EQ(Logged()[0].context, polygon->GetInstanceID());
        EXPECT_EQ(polygon->GetPolygon().GetPath(0).size(), 5u);
    }
    Logged().clear();
    const Vector2f points[] = {{0, 0}, {1, 0}, {0, 1}};
    testing::internal::CaptureStdout();
    // The collider has one path, so index 2 is refused. SetPath returns nothing, and the log entry
    // with the untouched path is all there is to check.
    polygon->SetPath(2, points, 3);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0].text, "Failed setting path. Index is out of bounds.");
    EXPECT_EQ(polygon->GetPolygon().GetPathCount(), 1u);
    EXPECT_EQ(polygon->GetPolygon().GetPath(0)[0], before.GetPath(0)[0]);

    // A square primitive: clockwise from the top.
    Logged().clear();
    ASSERT_TRUE(polygon->CreatePrimitive(4, Vector2f(1, 1), Vector2f(0, 0)));
    EXPECT_TRUE(Logged().empty());
    // Corner i lies at the angle i/4 of a turn from the top, with x as the sine and y as the
    // cosine, so corner 1 is (1, 0). The comparison allows a small error because the sine of half
    // a turn is not exactly 0 in floats.
    const Vector2f expected[] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(polygon->GetPolygon().GetPath(0)[size_t(i)].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(polygon->GetPolygon().GetPath(0)[size_t(i)].y, expected[i].y, 1e-6f) << i;
    }
    // The corners lie at distance 1 from the centre, which makes the diagonals 2 long and the area
    // 2 * 2 / 2 = 2.
    EXPECT_NEAR(PieceArea(*polygon), 2.0f, 1e-4f);

    // Two points: no shape, and the points are kept as given; non-finite points become zeros.
    const Vector2f two[] = {{kNaN, 3}, {1, 2}};
    // Unlike the edge, the polygon stores a list too short for a shape and shows it only in the
    // error state. The point with NaN loses its valid y of 3 too.
    polygon->SetPoints(two, 2);
    EXPECT_EQ(polygon->GetErrorState(), Collider2D::kNoShapes);
    EXPECT_EQ(polygon->GetShapeCount(), 0);
    ASSERT_EQ(polygon->GetPolygon().GetPath(0).size(), 2u);
    EXPECT_EQ(polygon->GetPolygon().GetPath(0)[0], Vector2f(0, 0));
    EXPECT_EQ(polygon->GetPolygon().GetPath(0)[1], Vector2f(1, 2));
    polygon->SetPathCount(0);
    EXPECT_EQ(polygon->GetErrorState(), Collider2D::kNoShapes);
    // Index 0 on a collider without paths makes the first.
    polygon->SetPath(0, points, 3);
    EXPECT_EQ(polygon->GetPolygon().GetPathCount(), 1u);
    EXPECT_EQ(polygon->GetShapeCount(), 1);
}

// The first half works on a bare object without a game object, to see what Reset and PostReset do
// separately; the second fits a live collider.
TEST_F(Collider2DShapesTest, PolygonDefaultsToAPentagonAndFitsToAnOutlinesFirstPath)
{
    PolygonCollider2D* polygon = static_cast<PolygonCollider2D*>(
        Object::Produce(TypeOf<PolygonCollider2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    polygon->Reset();
    EXPECT_EQ(polygon->GetPolygon().GetPathCount(), 0u) << "Reset leaves no path";
    // Without a renderer to fit to, PostReset is what supplies the pentagon, of size 1 around the
    // origin.
    polygon->PostReset();
    ASSERT_EQ(polygon->GetPolygon().GetPathCount(), 1u);
    const Polygon2D::Path& pentagon = polygon->GetPolygon().GetPath(0);
    ASSERT_EQ(pentagon.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        // The pentagon starts at the top, (0, 1), and runs clockwise because x takes the sine and
        // y the cosine.
        const float a = 6.2831855f / 5.0f * float(i);
        EXPECT_NEAR(pentagon[i].x, std::sin(a), 1e-5f) << i;
        EXPECT_NEAR(pentagon[i].y, std::cos(a), 1e-5f) << i;
    }
    // The object belongs to no game object, so the test has to delete it itself.
    DeleteObjectImmediate(polygon);

    GameObject* object = Make("polygon", Vector3f(0, 0, 0));
    PolygonCollider2D* live = Add<PolygonCollider2D>(*object);
    const std::vector<Vector2f> second = Square(3.0f);
    live->SetPathCount(2);
    live->SetPath(1, second.data(), second.size());
    Polygon2D outline;
    const std::vector<Vector2f> square = Square(0.5f);
    outline.SetPoints(square.data(), square.size());
    live->OnSetPolygon2D(outline);
    EXPECT_EQ(live->GetPolygon().GetPathCount(), 2u) << "other paths stay";
    EXPECT_EQ(live->GetPolygon().GetPath(0)[0], Vector2f(-0.5f, -0.5f));
    // Path 0 is now the unit square inside path 1, whose side is 6, and it becomes the hole: 36 -
    // 1. Which path is the hole thus follows from how they lie, not from their order.
    EXPECT_NEAR(PieceArea(*live), 36.0f - 1.0f, 1e-3f);
}

TEST_F(Collider2DShapesTest, PolygonPiecesFollowTheOffsetAndTheTransformAndRebuildOnEveryEdit)
{
    GameObject* object = Make("polygon", Vector3f(1, 2, 0));
    TransformOf(*object)->SetLocalScale(Vector3f(2, 1, 1));
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(*object);
    const std::vector<Vector2f> square = Square(0.5f);
    polygon->SetPoints(square.data(), square.size());
    polygon->SetOffset(Vector2f(1, 0));
    // The unit square at local (1, 0), scaled 2 on x and moved to (1, 2): x in [2, 4], y in [1.5, 2.5].
    EXPECT_NEAR(PieceArea(*polygon), 2.0f, 1e-4f);
    EXPECT_TRUE(polygon->OverlapPoint(Vector2f(3.9f, 2.4f)));
    EXPECT_FALSE(polygon->OverlapPoint(Vector2f(1.9f, 2.0f)));
    // The count set next is the one the collider already has, so a lost mark means that even an
    // edit without effect on the paths rebuilds.
    MarkShapeFixture(*polygon);
    polygon->SetPathCount(1);
    EXPECT_FALSE(ShapeStillMarked(*polygon)) << "every change of the paths rebuilds";
}

// ---- CapsuleCollider2D

// The capsule's own stored fields, any values.
struct CapsuleLayout
{
    // Lets a test write values that the setters would clamp or refuse.
    Vector2f size;
    int32_t direction;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The names are what the reader matches fields by, so they have to stay the same as the
        // capsule's own.
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(direction, "m_Direction");
    }
};

TEST_F(Collider2DShapesTest, CapsuleCapsFollowSizeDirectionAndScale)
{
    struct Case
    {
        const char* name;
        Vector2f size;
        int32_t direction;
        Vector3f scale;
        float radius;
        Vector2f first, second;
    };
    // The radius is half the scaled width across the direction, and each cap centre lies half the
    // scaled length minus the radius from the middle. Size (1, 2) scaled (1, 3) is 1 wide and 6
    // tall: radius 0.5, centres at 3 - 0.5 = 2.5. Where that leaves nothing, the centres stay
    // 0.0001 apart, hence the 0.00005 of the discs.
    const Case cases[] = {
        {"default vertical", {0.5f, 1}, 0, {1, 1, 1}, 0.25f, {0, -0.25f}, {0, 0.25f}},
        {"wider than tall, vertical: a disc", {2, 1}, 0, {1, 1, 1}, 1.0f, {0, -0.00005f}, {0, 0.00005f}},
        {"horizontal", {2, 1}, 1, {1, 1, 1}, 0.5f, {-0.5f, 0}, {0.5f, 0}},
        {"default scaled (2, 1)", {0.5f, 1}, 0, {2, 1, 1}, 0.5f, {0, -0.00005f}, {0, 0.00005f}},
        {"any other direction is horizontal", {2, 1}, 7, {1, 1, 1}, 0.5f, {-0.5f, 0}, {0.5f, 0}},
        {"tall, scaled (1, 3)", {1, 2}, 0, {1, 3, 1}, 0.5f, {0, -2.5f}, {0, 2.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* object = Make("capsule", Vector3f(0, 0, 0));
        TransformOf(*object)->SetLocalScale(c.scale);
        CapsuleCollider2D* capsule = Add<CapsuleCollider2D>(*object);
        // Both setters may rebuild, so the shape is examined only after the second; between them
        // it has the new size in the old direction.
        capsule->SetSize(c.size);
        capsule->SetDirection(c.direction);
        EXPECT_EQ(capsule->GetDirection(), c.direction);
        EXPECT_EQ(capsule->GetErrorState(), Collider2D::kNoError);
        ASSERT_EQ(capsule->GetShapeCount(), 1);
        const b2Shape* shape = capsule->GetFixtures()[0]->GetShape();
        // Must hold before the cast below, which is unchecked.
        ASSERT_EQ(shape->GetType(), b2Shape::e_capsule);
        const b2CapsuleShape& caps = *static_cast<const b2CapsuleShape*>(shape);
        EXPECT_NEAR(caps.m_radius, c.radius, 1e-6f);
        EXPECT_NEAR(caps.m_vertex1.x, c.first.x, 1e-6f);
        EXPECT_NEAR(caps.m_vertex1.y, c.first.y, 1e-6f);
        EXPECT_NEAR(caps.m_vertex2.x, c.second.x, 1e-6f);
        EXPECT_NEAR(caps.m_vertex2.y, c.second.y, 1e-6f);
    }
}

TEST_F(Collider2DShapesTest, CapsuleSettersRebuildOnlyOnChangeAndThinCapsulesFail)
{
    GameObject* object = Make("capsule", Vector3f(0, 0, 0));
    CapsuleCollider2D* capsule = Add<CapsuleCollider2D>(*object);
    ASSERT_EQ(capsule->GetShapeCount(), 1);
    MarkShapeFixture(*capsule);
    capsule->SetDirection(CapsuleCollider2D::kVertical);
    // Differs from the default width of 0.5 by about 1e-6, inside the tolerance, so the fixture
    // with the mark stays.
    capsule->SetSize(Vector2f(0.500001f, 1.0f));
    EXPECT_TRUE(ShapeStillMarked(*capsule)) << "the same direction and a size within 1e-5 do not rebuild";
    capsule->SetDirection(CapsuleCollider2D::kHorizontal);
    EXPECT_FALSE(ShapeStillMarked(*capsule));

    // Each side is held at 0.0001 or more: -1 is raised to that, while 0.001 is kept as it is.
    capsule->SetSize(Vector2f(-1.0f, 0.001f));
    EXPECT_EQ(capsule->GetSize(), Vector2f(0.0001f, 0.001f));
    EXPECT_EQ(capsule->GetErrorState(), Collider2D::kNoShapes) << "a height under 0.005 lying down";
    EXPECT_EQ(capsule->GetShapeCount(), 0);
    // Standing up, the width across is now 0.0001, which is still too thin, so turning the capsule
    // does not help.
    capsule->SetDirection(CapsuleCollider2D::kVertical);
    EXPECT_EQ(capsule->GetErrorState(), Collider2D::kNoShapes);
    // The height is as small as before, yet a shape is built: only the side across the direction
    // has to be thick enough, and 0.01 is.
    capsule->SetSize(Vector2f(0.01f, 0.001f));
    EXPECT_EQ(capsule->GetErrorState(), Collider2D::kNoError);

    struct Stored
    {
        Vector2f size;
        int32_t direction;
        Vector2f checkedSize;
        int32_t checkedDirection;
    };
    // NaN becomes 1, while finite sides below the least size rise to 0.0001. Stored directions
    // other than 0 and 1 fall back to 0, unlike with the setter, which keeps a 7.
    const Stored stored[] = {
        {{kNaN, 1}, 1, {1, 1}, 1},
        {{0, -3}, 2, {0.0001f, 0.0001f}, 0},
        {{3, 4}, -1, {3, 4}, 0},
    };
    for (const Stored& s : stored)
    {
        // What a load gives: the raw values, then the checks.
        CapsuleLayout layout{s.size, s.direction};
        Physics2DStoredForm form = WritePhysics2DLayout(layout, "CapsuleCollider2D");
        CapsuleCollider2D* read = static_cast<CapsuleCollider2D*>(
            Object::Produce(TypeOf<CapsuleCollider2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        read->Reset();
        SafeReadPhysics2DForm(form, *read);
        // The stored direction is still there after the read, so it is CheckConsistency and not
        // the read that corrects it.
        EXPECT_EQ(read->GetDirection(), s.direction);
        read->CheckConsistency();
        EXPECT_EQ(read->GetSize(), s.checkedSize);
        EXPECT_EQ(read->GetDirection(), s.checkedDirection);
        DeleteObjectImmediate(read);
    }
}

// ---- Fitting to the renderer

TEST_F(Collider2DShapesTest, PostResetFitsEachKindToTheRenderersLocalBounds)
{
    // A game object drawing a mesh whose bounds the test sets; its renderer has never been drawn,
    // so its own bounds are refreshed only when asked for.
    GameObject* object = Make("fitted", Vector3f(0, 0, 0));
    AddComponentsByName(*object, "MeshFilter", "MeshRenderer", nullptr);
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // The box is a centre and extents, half sizes: extents of 3 and 0.5 give the 6 by 1 expected
    // of box and capsule, and the centre (1, 2) becomes the offset.
    mesh->SetBounds(AABB(Vector3f(1, 2, 0), Vector3f(3, 0.5f, 0)));
    MeshFilterSetSharedMesh(*object->QueryComponentByType(*FindTypeByName("MeshFilter")), mesh);

    BoxCollider2D* box = Add<BoxCollider2D>(*object);
    box->Reset();
    box->PostReset();
    EXPECT_EQ(box->GetSize(), Vector2f(6, 1));
    EXPECT_EQ(box->GetOffset(), Vector2f(1, 2));
    CircleCollider2D* circle = Add<CircleCollider2D>(*object);
    circle->Reset();
    circle->PostReset();
    EXPECT_EQ(circle->GetRadius(), 3.0f) << "the larger extent";
    EXPECT_EQ(circle->GetOffset(), Vector2f(1, 2));
    EdgeCollider2D* edge = Add<EdgeCollider2D>(*object);
    edge->PostReset();
    ASSERT_EQ(edge->GetPointCount(), 2);
    // The edge runs through the middle of the bounds from side to side: 1 - 3 = -2 to 1 + 3 = 4,
    // both at y = 2. The position is in the points themselves.
    EXPECT_EQ(edge->GetPoints()[0], Vector2f(-2, 2));
    EXPECT_EQ(edge->GetPoints()[1], Vector2f(4, 2));
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(*object);
    polygon->Reset();
    polygon->PostReset();
    ASSERT_EQ(polygon->GetPolygon().GetPath(0).size(), 5u);
    EXPECT_NEAR(polygon->GetPolygon().GetPath(0)[0].x, 1.0f, 1e-6f);
    // The first corner is the top one, so its y is the centre's 2 plus the size 3.
    EXPECT_NEAR(polygon->GetPolygon().GetPath(0)[0].y, 5.0f, 1e-6f) << "the larger extent is the size";
    CapsuleCollider2D* capsule = Add<CapsuleCollider2D>(*object);
    capsule->PostReset();
    EXPECT_EQ(capsule->GetSize(), Vector2f(6, 1));
    EXPECT_EQ(capsule->GetOffset(), Vector2f(1, 2));

    // Flat in y: the box and the capsule keep the least size there.
    mesh->SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(5, 0, 5)));
    box->PostReset();
    EXPECT_EQ(box->GetSize(), Vector2f(10, 0.0001f));
    capsule->PostReset();
    EXPECT_EQ(capsule->GetSize(), Vector2f(10, 0.0001f));
    // A renderer narrower than the welding distance gives the edge its default points.
    mesh->SetBounds(AABB(Vector3f(1, 2, 0), Vector3f(0.00001f, 0, 0)));
    edge->PostReset();
    EXPECT_EQ(edge->GetPoints()[0], Vector2f(-0.5f, 0));
    // One that draws nothing is no renderer to fit to: the defaults stay, the polygon's pentagon
    // is of size 1 at the origin.
    mesh->SetBounds(AABB(Vector3f(1, 2, 0), Vector3f(0, 0, 0)));
    // Reset comes first because a fit that finds nothing leaves size and offset alone, and the
    // values of the previous bounds would still be there. The polygon further down needs none, as
    // PostReset sets its path anew either way.
    box->Reset();
    box->PostReset();
    EXPECT_EQ(box->GetSize(), Vector2f(1, 1));
    EXPECT_EQ(box->GetOffset(), Vector2f(0, 0));
    circle->Reset();
    circle->PostReset();
    EXPECT_EQ(circle->GetRadius(), 0.5f);
    polygon->PostReset();
    EXPECT_NEAR(polygon->GetPolygon().GetPath(0)[0].y, 1.0f, 1e-6f);
    // The test created the mesh itself, so it destroys it, after the last fit has read its bounds.
    DestroyObjectChecked(mesh, true);
}

// ---- Stored forms and the world

TEST_F(Collider2DShapesTest, EdgeAndPolygonStoredFormsReadBackAndTheFormerPolygonFieldNameLoads)
{
    GameObject* object = Make("stored", Vector3f(0, 0, 0));
    EdgeCollider2D* edge = Add<EdgeCollider2D>(*object);
    const Vector2f points[] = {{0, 0}, {1, 1}, {2, 0}};
    edge->SetPoints(points, 3);
    EdgeCollider2D* edgeRead = static_cast<EdgeCollider2D*>(
        Object::Produce(TypeOf<EdgeCollider2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Goes through the written form into a second, empty collider, so points that were not stored
    // could not show up by way of the first.
    SafeReadPhysics2DForm(WritePhysics2DObject(*edge), *edgeRead);
    ASSERT_EQ(edgeRead->GetPointCount(), 3);
    EXPECT_EQ(edgeRead->GetPoints()[1], Vector2f(1, 1));
    DeleteObjectImmediate(edgeRead);

    PolygonCollider2D* polygon = Add<PolygonCollider2D>(*object);
    const std::vector<Vector2f> outer = Square(2.0f), inner = Square(1.0f);
    polygon->SetPathCount(2);
    polygon->SetPath(0, outer.data(), outer.size());
    polygon->SetPath(1, inner.data(), inner.size());
    for (bool former : {false, true})
    {
        SCOPED_TRACE(former ? "stored as m_Poly" : "stored as m_Points");
        // Written afresh for each round, because the second one changes the form's type tree.
        Physics2DStoredForm form = WritePhysics2DObject(*polygon);
        const TypeTreeIterator field = form.tree->Root().FindChildByPath("m_Points");
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.Type(), "Polygon2D");
        // Only the field's name in the tree is changed and the data stays the same, so what is
        // tested is that the reader still finds the paths under m_Poly.
        if (former)
            form.tree->GetNode(field.GetIndex()).m_NameOffset = form.tree->FindOrAddString("m_Poly");
        PolygonCollider2D* read = static_cast<PolygonCollider2D*>(
            Object::Produce(TypeOf<PolygonCollider2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        read->Reset();
        SafeReadPhysics2DForm(form, *read);
        ASSERT_EQ(read->GetPolygon().GetPathCount(), 2u);
        EXPECT_EQ(read->GetPolygon().GetTotalPointCount(), 8u);
        // The upper right corner of the inner square, which shows that the second path kept its
        // points and their order.
        EXPECT_EQ(read->GetPolygon().GetPath(1)[2], Vector2f(1, 1));
        DeleteObjectImmediate(read);
    }
}

// Runs the whole way from setters to simulation: shapes that look right but do not collide would
// let the ball fall through.
TEST_F(Collider2DShapesTest, BodiesComeToRestOnEdgesPolygonsAndCapsules)
{
    // Static ground of each kind at y = 0 (top surface), a dynamic circle of radius 0.5 above it.
    enum Kind
    {
        kEdge,
        kPolygon,
        kCapsule
    };
    for (Kind kind : {kEdge, kPolygon, kCapsule})
    {
        SCOPED_TRACE(kind);
        GameObject* ground = Make("ground", Vector3f(0, 0, 0));
        if (kind == kEdge)
        {
            // The middle point puts a joint between two segments right under the ball, which falls
            // at x = 0.
            const Vector2f line[] = {{-5, 0}, {0, 0}, {5, 0}};
            Add<EdgeCollider2D>(*ground)->SetPoints(line, 3);
        }
        else if (kind == kPolygon)
        {
            const std::vector<Vector2f> slab = {{-5, -1}, {5, -1}, {5, 0}, {0, -0.5f}, {-5, 0}};
            Add<PolygonCollider2D>(*ground)->SetPoints(slab.data(), slab.size());
        }
        else
        {
            CapsuleCollider2D* capsule = Add<CapsuleCollider2D>(*ground);
            // Lying down, the capsule has radius 0.5, and the offset of -0.5 brings its flat top
            // to y = 0.
            capsule->SetSize(Vector2f(10, 1));
            capsule->SetDirection(CapsuleCollider2D::kHorizontal);
            capsule->SetOffset(Vector2f(0, -0.5f));
        }
        GameObject* ball = Make("ball", Vector3f(kind == kPolygon ? 2.5f : 0.0f, 3, 0));
        Add<Rigidbody2D>(*ball);
        Add<CircleCollider2D>(*ball);
        Step(150);
        const float y = TransformOf(*ball)->GetPosition().y;
        // On the polygon the ball rolls down the slope into its dip at x = 0, y = -0.5.
        const float rest = kind == kPolygon ? 0.0f : 0.5f;
        // The ball's centre rests one radius above the surface: about 0.5 on the edge and the
        // capsule, about 0 in the polygon's dip at -0.5. The upper limit is the same for all
        // three, as it also holds for a ball still on the slope.
        EXPECT_GT(y, rest - 0.1f);
        EXPECT_LT(y, 0.6f);
        // Both go before the next round, whose ground stands in the same place, and the list is
        // emptied so that it keeps no pointer to a destroyed object.
        DestroyObjectChecked(ball, true);
        DestroyObjectChecked(ground, true);
        objects.clear();
    }
}
} // namespace
