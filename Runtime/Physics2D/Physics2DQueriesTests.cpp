// The 2D world queries over colliders made through the object model and placed by the manager's
// fixed step: rays from inside and across, infinite distances, the filter's triggers and depths,
// shape casts and their cut-offs, overlaps and their order, the 3D ray through the colliders'
// planes, collider casts, and the interface operations the camera and the particles call.
#include "Runtime/Physics2D/CapsuleCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"

#include <cmath>
#include <limits>

namespace
{
// As a distance it makes a query run kPhysics2DInfiniteQueryLength with fractions equal to
// distances; as a depth bound the filter's constructor turns it into the largest finite float.
constexpr float kInfiniteDistance = std::numeric_limits<float>::infinity();

// Each test gets its own fixture object from the test framework, so both lists start empty and a
// setting changed in one test is changed again there when a later step needs it back. Expected
// positions follow from the boxes' centres and half sizes, which keeps each number checkable by
// hand.
struct Physics2DQueriesTest : Physics2DComponentsTest
{
    void SetUp() override
    {
        // The base set-up has to run first, because the next line already uses the settings object
        // inherited from it.
        Physics2DComponentsTest::SetUp();
        // Without gravity a body such as the mover in the collider cast test does not fall, so
        // distances worked out from the starting positions hold.
        settings->SetGravity(Vector2f(0.0f, 0.0f));
    }

    // The size is the full width and height: a default box at x = 5 spans 4.5 to 5.5, so a ray
    // from the origin along x meets it at 4.5. The position's z serves as the depth the filter and
    // the overlap order read.
    BoxCollider2D* Box(const char* name, const Vector3f& position, const Vector2f& size = Vector2f(1.0f, 1.0f))
    {
        BoxCollider2D* box = Add<BoxCollider2D>(*Make(name, position));
        box->SetSize(size);
        return box;
    }
    // Lets every layer and depth through and ignores no collider. Triggers still depend on the
    // settings, which the filter consults when it tests a fixture.
    static Physics2DQueryFilter All()
    {
        return Physics2DQueryFilter(0xFFFFFFFFu, -kInfiniteDistance, kInfiniteDistance, nullptr);
    }
    // The reference is const, so only the manager's const members can be called through it; tests
    // that need more call GetPhysics2DManager() directly.
    static const Physics2DManager& Manager() { return *GetPhysics2DManager(); }

    // Raycast appends to this list, so tests clear it before reading hits[0] of a new ray. The
    // shape casts and GetRayIntersectionAll are expected to start it afresh, which is why they run
    // back to back without a clear.
    dynamic_array<RaycastHit2D> hits{kMemTempAlloc};
    dynamic_array<Collider2D*> colliders{kMemTempAlloc};
};

TEST_F(Physics2DQueriesTest, ARayFromInsideABoxReportsItFirstAtTheOriginOnlyWhileQueriesStartInColliders)
{
    BoxCollider2D* box = Box("box", Vector3f(0, 0, 0), Vector2f(2, 2));
    BoxCollider2D* far = Box("far", Vector3f(5, 0, 0));
    // The direction has length 3 on purpose: the ray must still be 10 long, not 30. The far box's
    // face at 4.5 then gives fraction 4.5 / 10 = 0.45; a length of 30 would give 0.15.
    ASSERT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(3, 0), 10.0f, All(), false, hits), 2);
    EXPECT_EQ(hits[0].collider, box);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].distance, 0.0f);
    EXPECT_EQ(hits[0].point.x, 0.0f);
    EXPECT_EQ(hits[0].centroid.x, 0.0f);
    EXPECT_FLOAT_EQ(hits[0].normal.x, -1.0f) << "opposite the ray";
    EXPECT_EQ(hits[1].collider, far);
    EXPECT_NEAR(hits[1].distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hits[1].fraction, 0.45f, 1e-5f);
    EXPECT_FLOAT_EQ(hits[1].normal.x, -1.0f);

    // Without the start check only what the box's own ray test gives from inside is left.
    settings->SetQueriesStartInColliders(false);
    hits.clear();
    Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, All(), false, hits);
    // The number of hits is left open here; the loop only rules out the box being reported at the
    // origin.
    for (const RaycastHit2D& hit : hits)
        EXPECT_FALSE(hit.collider == box && hit.fraction == 0.0f);
    // A forced start check (the collider's own ray and the 3D ray) still reports it.
    hits.clear();
    // The fifth argument forces the start check although the setting is still off from the step
    // above.
    Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, All(), true, hits);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].collider, box);
    // A line cast of no length inside the box: the box with normal (0, 0) when starting inside
    // counts, nothing otherwise.
    hits.clear();
    EXPECT_EQ(Manager().Linecast(Vector2f(0.2f, 0), Vector2f(0.2f, 0), All(), hits), 0);
    settings->SetQueriesStartInColliders(true);
    ASSERT_EQ(Manager().Linecast(Vector2f(0.2f, 0), Vector2f(0.2f, 0), All(), hits), 1);
    // A cast of no length has no direction to oppose, so the normal stays zero instead of becoming
    // a NaN from a division by zero length.
    EXPECT_EQ(hits[0].normal.x, 0.0f);
    EXPECT_EQ(hits[0].normal.y, 0.0f);
}

// The boxes are created in the reverse of their order along the ray, so a result in creation order
// fails. The near faces lie at 3 - 1 = 2 and 3.5 - 1 = 2.5, giving fractions 0.1 and 0.125 over a
// length of 20.
TEST_F(Physics2DQueriesTest, OverlappingCollidersGiveAHitEachByFractionAndAChainCrossedTwiceOneAtTheNearerCrossing)
{
    BoxCollider2D* second = Box("second", Vector3f(3.5f, 0, 0), Vector2f(2, 2));
    BoxCollider2D* first = Box("first", Vector3f(3, 0, 0), Vector2f(2, 2));
    EdgeCollider2D* chain = Add<EdgeCollider2D>(*Make("chain", Vector3f(0, 0, 0)));
    // The ray along y = 0 crosses the first segment at x = 8.5 and the second at 9.5. Both
    // segments belong to one collider, so a single hit at 8.5 is expected.
    const Vector2f zigzag[] = {Vector2f(8, -1), Vector2f(9, 1), Vector2f(10, -1)};
    ASSERT_TRUE(chain->SetPoints(zigzag, 3));
    settings->SetQueriesStartInColliders(false);
    ASSERT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 20.0f, All(), false, hits), 3);
    EXPECT_EQ(hits[0].collider, first);
    EXPECT_EQ(hits[1].collider, second);
    EXPECT_EQ(hits[2].collider, chain);
    EXPECT_NEAR(hits[2].point.x, 8.5f, 1e-4f) << "the nearer of the two crossings";
    EXPECT_LT(hits[0].fraction, hits[1].fraction);
    // The list forms append to what the list held.
    EXPECT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 20.0f, All(), false, hits), 3);
    EXPECT_EQ(hits.size(), 6u);
}

TEST_F(Physics2DQueriesTest, AnInfiniteRayRunsOneHundredThousandWithFractionsEqualToDistances)
{
    Box("near", Vector3f(5, 0, 0));
    Box("far", Vector3f(50000, 0, 0));
    settings->SetQueriesStartInColliders(false);
    // The far box's face at 49999.5 is within the 100000 the ray runs. Its fraction is 49999.5
    // here, but 0.499995 in the finite query of the same length below.
    ASSERT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), kInfiniteDistance, All(), false, hits), 2);
    dynamic_array<RaycastHit2D> finite(kMemTempAlloc);
    ASSERT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 100000.0f, All(), false, finite), 2);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(hits[i].collider, finite[i].collider);
        // The tolerance grows with the distance, about 0.5 for the far box, because float rounding
        // over such a length is far coarser than near the origin.
        EXPECT_NEAR(hits[i].fraction, hits[i].distance, hits[i].distance * 1e-5f);
        EXPECT_NEAR(finite[i].fraction * 100000.0f, hits[i].fraction, hits[i].distance * 1e-5f);
    }
    dynamic_array<RaycastHit2D> ten(kMemTempAlloc);
    ASSERT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(2, 0), 10.0f, All(), false, ten), 1);
    EXPECT_NEAR(ten[0].fraction, 0.45f, 1e-5f);
    // A huge finite distance falls back to the same length and keeps plain fractions.
    dynamic_array<RaycastHit2D> huge(kMemTempAlloc);
    ASSERT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 3e38f, All(), false, huge), 2);
    // This tells the two long forms apart: treated as infinite, the far box's fraction would be
    // 49999.5 and not about 0.5.
    EXPECT_LE(huge[1].fraction, 1.0f);
}

// The table runs one ray with different depth pairs. The trigger lies at depth 1 and the other
// expected box at 5, exactly on the bounds of the first row, so both count only if the bounds are
// inclusive.
TEST_F(Physics2DQueriesTest, TriggersNeedTheSettingAndTheDepthPairIsOrderedAndInclusive)
{
    BoxCollider2D* trigger = Box("trigger", Vector3f(2, 0, 1));
    trigger->SetIsTrigger(true);
    BoxCollider2D* atFive = Box("at five", Vector3f(4, 0, 5));
    Box("deep", Vector3f(6, 0, 9));
    struct Case
    {
        bool hitTriggers;
        float minDepth, maxDepth;
        std::vector<Collider2D*> expected;
    };
    const Case cases[] = {
        {true, 1, 5, {trigger, atFive}},
        {true, 5, 1, {trigger, atFive}},
        {false, 5, 1, {atFive}},
        {true, 5.0001f, kInfiniteDistance, {}},
    };
    for (const Case& c : cases)
    {
        settings->SetQueriesHitTriggers(c.hitTriggers);
        hits.clear();
        Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 5.0f, Physics2DQueryFilter(~0u, c.minDepth, c.maxDepth, nullptr),
                          false, hits);
        std::vector<Collider2D*> found;
        for (const RaycastHit2D& hit : hits)
            found.push_back(hit.collider);
        EXPECT_EQ(found.size(), c.expected.size()) << c.minDepth << " " << c.maxDepth;
        // Comparing whole vectors also checks the order: the trigger's face at x = 1.5 comes
        // before the other's at 3.5.
        EXPECT_TRUE(found == c.expected) << c.minDepth << " " << c.maxDepth;
    }
    // The layer mask reads the collider's game object layer.
    trigger->GetGameObjectPtr()->SetLayer(4);
    // Set again here so that the mask check does not depend on which table row ran last.
    settings->SetQueriesHitTriggers(true);
    hits.clear();
    Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 5.0f, Physics2DQueryFilter(1u << 4, 0, 10, nullptr), false, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, trigger);
}

// The near faces lie at x = 1.5, 3.5, 5.5, 7.5 and 9.5, all within reach. With room for two, the
// nearest two must be kept in order, whatever order the broad phase finds them in.
TEST_F(Physics2DQueriesTest, BufferFormsKeepTheNearestAndALimitOfZeroSearchesNothing)
{
    for (int i = 0; i < 5; ++i)
        Box("row", Vector3f(2.0f + 2.0f * static_cast<float>(i), 0, 0));
    RaycastHit2D buffer[2];
    ASSERT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 100.0f, All(), false, buffer, 2), 2);
    EXPECT_NEAR(buffer[0].point.x, 1.5f, 1e-4f);
    EXPECT_NEAR(buffer[1].point.x, 3.5f, 1e-4f);
    EXPECT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 100.0f, All(), false, buffer, 0), 0);
}

TEST_F(Physics2DQueriesTest, ShapeCastsCutOffTinyShapesAndReportWhereAndHowTheyTouch)
{
    BoxCollider2D* ground = Box("ground", Vector3f(0, 0, 0), Vector2f(10, 1));
    // A radius of exactly 0.0001 is still too small to cast; the next line's 0.00011 is just above
    // the cut-off.
    EXPECT_EQ(Manager().CircleCast(Vector2f(0, 3), 0.0001f, Vector2f(0, -1), 10.0f, All(), hits), 0);
    ASSERT_EQ(Manager().CircleCast(Vector2f(0, 3), 0.00011f, Vector2f(0, -1), 10.0f, All(), hits), 1);
    EXPECT_NEAR(hits[0].centroid.y, 0.5f, 0.02f);

    // A box falling flat onto the ground's face touches along an edge: the midpoint of the two
    // manifold points, straight below its centre, with the face's normal.
    ASSERT_EQ(Manager().BoxCast(Vector2f(1, 3), Vector2f(1, 1), 0.0f, Vector2f(0, -1), 10.0f, All(), hits), 1);
    EXPECT_EQ(hits[0].collider, ground);
    EXPECT_NEAR(hits[0].point.x, 1.0f, 1e-3f);
    EXPECT_NEAR(hits[0].point.y, 0.5f, 0.02f);
    EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-4f) << "out of the hit collider towards the cast shape";
    EXPECT_NEAR(hits[0].centroid.y, 1.0f, 0.02f);
    EXPECT_NEAR(hits[0].distance, 2.0f, 0.02f);
    EXPECT_NEAR(hits[0].fraction, 0.2f, 0.002f);
    // One side at the cut-off is enough to drop the cast, even though the other side is 1.
    EXPECT_EQ(Manager().BoxCast(Vector2f(1, 3), Vector2f(0.0001f, 1), 0.0f, Vector2f(0, -1), 10.0f, All(), hits), 0);

    // Starting inside: reported at fraction 0 while queries start in colliders; otherwise only
    // what is touched later along the path.
    BoxCollider2D* later = Box("later", Vector3f(0, -3, 0));
    // The circle starts at the middle of the ground, which spans y = -0.5 to 0.5, and goes on to
    // the second box's top at -2.5. The ground's hit at the start does not end the cast.
    ASSERT_EQ(Manager().CircleCast(Vector2f(0, 0), 0.2f, Vector2f(0, -1), 10.0f, All(), hits), 2);
    EXPECT_EQ(hits[0].collider, ground);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    settings->SetQueriesStartInColliders(false);
    ASSERT_EQ(Manager().CircleCast(Vector2f(0, 0), 0.2f, Vector2f(0, -1), 10.0f, All(), hits), 1);
    EXPECT_EQ(hits[0].collider, later);
}

TEST_F(Physics2DQueriesTest, AHorizontalCapsuleQueryLiesAlongXAsTheCapsuleColliderDoes)
{
    BoxCollider2D* side = Box("side", Vector3f(1.8f, 0, 0), Vector2f(0.2f, 0.2f));
    BoxCollider2D* top = Box("top", Vector3f(0, 1.8f, 0), Vector2f(0.2f, 0.2f));
    // Direction 1 is horizontal. The capsule then reaches 2 along x but only 0.5 along y, so it
    // meets the side box, which starts at x = 1.7, and not the top box, which starts at y = 1.7.
    // The direction 0 query below is the same with the axes exchanged.
    ASSERT_EQ(Manager().OverlapCapsuleAll(Vector2f(0, 0), Vector2f(4, 1), 1, 0.0f, All(), colliders), 1);
    EXPECT_EQ(colliders[0], side);
    ASSERT_EQ(Manager().OverlapCapsuleAll(Vector2f(0, 0), Vector2f(1, 4), 0, 0.0f, All(), colliders), 1);
    EXPECT_EQ(colliders[0], top);
    // A query of a horizontal capsule collider's own size and direction tests that collider's shape.
    CapsuleCollider2D* capsule = Add<CapsuleCollider2D>(*Make("capsule", Vector3f(10, 0, 0)));
    capsule->SetSize(Vector2f(4, 1));
    capsule->SetDirection(1);
    ASSERT_EQ(Manager().OverlapCapsuleAll(Vector2f(10, 0), Vector2f(4, 1), 1, 0.0f, All(), colliders), 1);
    EXPECT_EQ(colliders[0], capsule);
    // The query spans y = 1.7 to 2.7 and the collider ends at 0.5, so a gap of 1.2 remains as long
    // as both lie flat.
    EXPECT_EQ(Manager().OverlapCapsuleAll(Vector2f(10, 2.2f), Vector2f(4, 1), 1, 0.0f, All(), colliders), 0);
    // Cast sideways, it stops where its cap meets the side box.
    ASSERT_GE(Manager().CapsuleCast(Vector2f(-3, 0), Vector2f(2, 1), 1, 0.0f, Vector2f(1, 0), 10.0f, All(), hits), 1);
    EXPECT_EQ(hits[0].collider, side);
    EXPECT_NEAR(hits[0].centroid.x, 0.7f, 0.02f);
}

// The boxes are created in neither depth order nor its reverse. All three cover the origin, so
// only their z values -2, 1 and 3 decide the order, smallest first, and OverlapPoint returns the
// first of them.
TEST_F(Physics2DQueriesTest, OverlapsOrderByDepthAndATinyCircleIsAPoint)
{
    BoxCollider2D* back = Box("back", Vector3f(0, 0, 3));
    BoxCollider2D* front = Box("front", Vector3f(0.2f, 0, -2));
    BoxCollider2D* middle = Box("middle", Vector3f(-0.2f, 0, 1));
    ASSERT_EQ(Manager().OverlapPointAll(Vector2f(0, 0), All(), colliders), 3);
    EXPECT_EQ(colliders[0], front);
    EXPECT_EQ(colliders[1], middle);
    EXPECT_EQ(colliders[2], back);
    EXPECT_EQ(Manager().OverlapPoint(Vector2f(0, 0), All()), front);
    // Radius 0.000005 tests only the centre: just outside "back"'s reach it finds nothing.
    EXPECT_EQ(Manager().OverlapCircleAll(Vector2f(0.7000025f, 0), 0.000005f, All(), colliders), 0);
    EXPECT_EQ(Manager().OverlapCircleAll(Vector2f(0.7000025f, 0), 0.00002f, All(), colliders), 1);
    // The area of two corners is the box between them.
    EXPECT_EQ(Manager().OverlapAreaAll(Vector2f(0.65f, 1), Vector2f(2, -1), All(), colliders), 1);
    EXPECT_EQ(colliders[0], front);
    EXPECT_EQ(Manager().OverlapBoxAll(Vector2f(3, 0), Vector2f(1, 1), 45.0f, All(), colliders), 0);
    // Turned by 45 degrees the unit box reaches half its diagonal, about 0.707, so its corner is
    // at 0.593, inside the front box's edge at 0.7. Unturned it would stop at 0.8 and miss, so the
    // angle must be taken in degrees and applied.
    EXPECT_EQ(Manager().OverlapBoxAll(Vector2f(1.3f, 0), Vector2f(1, 1), 45.0f, All(), colliders), 1);
}

// Each collider counts as a flat shape in the plane of its z. From z = -10 the planes at 0 and 2
// are 10 and 12 away, and the box whose plane holds the origin is left out. With an infinite
// length the fraction is the distance, hence 12.
TEST_F(Physics2DQueriesTest, TheThreeDRayMeetsTheNearerPlaneFirstAndNeverOneAtItsOrigin)
{
    BoxCollider2D* nearBox = Box("near", Vector3f(0, 0, 0), Vector2f(4, 4));
    BoxCollider2D* farBox = Box("far", Vector3f(0, 0, 2), Vector2f(4, 4));
    Box("at origin", Vector3f(0, 0, -10), Vector2f(4, 4));
    ASSERT_EQ(Manager().GetRayIntersectionAll(Vector3f(0.5f, 0, -10), Vector3f(0, 0, 1), kInfiniteDistance,
                                              ~0u, hits),
              2);
    EXPECT_EQ(hits[0].collider, nearBox);
    EXPECT_EQ(hits[1].collider, farBox);
    EXPECT_FLOAT_EQ(hits[0].distance, 10.0f);
    EXPECT_FLOAT_EQ(hits[1].fraction, 12.0f);
    EXPECT_FLOAT_EQ(hits[0].point.x, 0.5f);
    // From the far side the order turns round; a ray that keeps its z finds nothing.
    ASSERT_EQ(Manager().GetRayIntersectionAll(Vector3f(0, 0, 10), Vector3f(0, 0, -1), 100.0f, ~0u, hits), 3);
    EXPECT_EQ(hits[0].collider, farBox);
    EXPECT_FLOAT_EQ(hits[0].fraction, 0.08f);
    EXPECT_EQ(Manager().GetRayIntersectionAll(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 100.0f, ~0u, hits), 0);
    // The camera's form answers the first hit into its buffer.
    RaycastHit2D hit{};
    const float origin[3] = {0.5f, 0, -10};
    const float direction[3] = {0, 0, 1};
    ASSERT_TRUE(GetPhysics2DManager()->RaycastForCamera(origin, direction, kInfiniteDistance, ~0u, &hit));
    EXPECT_EQ(hit.collider, nearBox);
}

// The two paths make one collider of two shapes whose lower edges are at 3 - 0.5 = 2.5 and 3 - 1 =
// 2. Above the ground's top at 0.5 they would travel 2 and 1.5, and the single hit must carry the
// smaller distance.
TEST_F(Physics2DQueriesTest, ACollidersCastReportsEachOtherColliderOnceAtItsSmallerDistance)
{
    GameObject* mover = Make("mover", Vector3f(0, 3, 0));
    Add<Rigidbody2D>(*mover);
    PolygonCollider2D* pair = Add<PolygonCollider2D>(*mover);
    const Vector2f left[] = {Vector2f(-1.5f, -0.5f), Vector2f(-0.5f, -0.5f), Vector2f(-0.5f, 0.5f), Vector2f(-1.5f, 0.5f)};
    const Vector2f right[] = {Vector2f(0.5f, -1.0f), Vector2f(1.5f, -1.0f), Vector2f(1.5f, 0.5f), Vector2f(0.5f, 0.5f)};
    pair->SetPathCount(2);
    pair->SetPath(0, left, 4);
    pair->SetPath(1, right, 4);
    // The rest depends on there being two separate shapes: with one, there would be no second hit
    // to merge.
    ASSERT_EQ(pair->GetShapeCount(), 2);
    BoxCollider2D* ground = Box("ground", Vector3f(0, 0, 0), Vector2f(10, 1));
    ASSERT_EQ(Manager().CastColliderAll(*pair, Vector2f(0, -1), 10.0f, ~0u, true, hits), 1);
    EXPECT_EQ(hits[0].collider, ground);
    EXPECT_NEAR(hits[0].distance, 1.5f, 0.02f) << "the right piece reaches down further";
    // The rigidbody casts each of its colliders against what its layer collides with.
    Rigidbody2D* body = Get<Rigidbody2D>(*mover);
    ASSERT_EQ(body->Cast(Vector2f(0, -1), 10.0f, hits), 1);
    EXPECT_EQ(hits[0].collider, ground);
    // An empty collision mask for layer 0 leaves the body's cast nothing to hit, which shows that
    // the cast follows the layer matrix.
    settings->SetLayerCollisionMask(0, 0);
    EXPECT_EQ(body->Cast(Vector2f(0, -1), 10.0f, hits), 0);
    // Put back before the last check, so that the body there finds nothing because it has no
    // collider and not because of the mask.
    settings->SetLayerCollisionMask(0, ~0u);
    Rigidbody2D* bare = Add<Rigidbody2D>(*Make("bare", Vector3f(0, 5, 0)));
    EXPECT_EQ(bare->Cast(Vector2f(0, -1), 10.0f, hits), 0);
}

// The lone box has no rigidbody and the child's box is attached to its parent's body. The
// operations that name an owner must fall back to the collider itself in the first case and use
// the body in the second.
TEST_F(Physics2DQueriesTest, TheInterfaceFindsHitGameObjectsCollidesParticlesAndResolvesColliders)
{
    BoxCollider2D* lone = Box("lone", Vector3f(0, 0, 0), Vector2f(2, 2));
    GameObject* parent = Make("parent", Vector3f(10, 0, 0));
    Rigidbody2D* body = Add<Rigidbody2D>(*parent);
    body->SetBodyType(Rigidbody2D::kKinematic);
    GameObject* child = Make("child", Vector3f(10, 0, 0), TransformOf(*parent));
    BoxCollider2D* childBox = Add<BoxCollider2D>(*child);
    Physics2DManager& manager = *GetPhysics2DManager();
    RaycastHit2D hit{};
    hit.collider = lone;
    EXPECT_EQ(manager.GetHitGameObject(&hit), lone->GetGameObjectPtr());
    hit.collider = childBox;
    EXPECT_EQ(manager.GetHitGameObject(&hit), parent) << "the attached rigidbody's game object";
    hit.collider = nullptr;
    EXPECT_EQ(manager.GetHitGameObject(&hit), nullptr);

    // Four particles: the first two cross the lone box, the third misses, the fourth is past
    // the count.
    Physics2DParticleCollisionBlock block{};
    // The fourth lane follows the same path through the box as the first, so only the count of 3
    // keeps it out of the result.
    const float previousX[4] = {-3, 0, -3, -3}, previousY[4] = {0, 3, 5, 0};
    const float newX[4] = {3, 0, 3, 3}, newY[4] = {0, -3, 5, 0};
    for (int lane = 0; lane < 4; ++lane)
    {
        block.indices[lane] = lane;
        block.previousX[lane] = previousX[lane];
        block.previousY[lane] = previousY[lane];
        block.previousZ[lane] = 7.0f;
        block.newX[lane] = newX[lane];
        block.newY[lane] = newY[lane];
        block.radius[lane] = 0.1f;
    }
    dynamic_array<Physics2DParticleCollision> collisions(kMemTempAlloc);
    manager.CollideParticles(&block, 3, &collisions, ~0u);
    ASSERT_EQ(collisions.size(), 2u);
    EXPECT_EQ(collisions[0].particleIndex, 0);
    EXPECT_NEAR(collisions[0].normal[0], -1.0f, 1e-4f);
    // The particle's centre stops its radius short of the box's face: -1 - 0.1 = -1.1, plus a tiny
    // push along the normal.
    EXPECT_NEAR(collisions[0].contactPosition[0], -1.1f + 0.000001f * collisions[0].normal[0], 0.02f);
    EXPECT_EQ(collisions[0].contactPosition[2], 7.0f);
    // The direction is the whole step from the previous to the new position, 3 - (-3) = 6, and is
    // not normalised.
    EXPECT_EQ(collisions[0].direction[0], 6.0f);
    EXPECT_EQ(collisions[0].colliderInstanceID, lone->GetInstanceID());
    // With no rigidbody attached, the body field carries the collider's own id.
    EXPECT_EQ(collisions[0].bodyInstanceID, lone->GetInstanceID());
    EXPECT_EQ(collisions[1].particleIndex, 1);
    EXPECT_NEAR(collisions[1].normal[1], 1.0f, 1e-4f);

    // Ids that resolve to nothing are skipped.
    const int32_t ids[] = {childBox->GetInstanceID(), 987654321, lone->GetGameObjectPtr()->GetInstanceID()};
    Component* resolved[3] = {};
    ASSERT_EQ(manager.ResolveColliders(ids, resolved, 3), 2);
    EXPECT_EQ(resolved[0], childBox);
    EXPECT_EQ(resolved[1], lone);

    // The trigger module's test: inside, or a ray to the second point that crosses it.
    Physics2DParticleOverlapBlock overlap{};
    // The box spans x = -1 to 1. Lane 0 starts inside, lane 1 crosses from -5 to 5, lane 2 stops
    // at -4 before reaching it, and lane 3 stays outside at 20 with its flag set beforehand.
    const float x[4] = {0, -5, -5, 20}, secondX[4] = {0, 5, -4, 20};
    for (int lane = 0; lane < 4; ++lane)
    {
        overlap.x[lane] = x[lane];
        overlap.secondX[lane] = secondX[lane];
    }
    overlap.inside[3] = 1;
    Component* const checked[] = {lone};
    manager.OverlapParticles(&overlap, checked, 1);
    EXPECT_EQ(overlap.inside[0], 1);
    EXPECT_EQ(overlap.inside[1], 1);
    EXPECT_EQ(overlap.inside[2], 0);
    EXPECT_EQ(overlap.inside[3], 1) << "flags are only ever set";

    // The camera's 2D ray and the particles' velocity.
    Component* found = nullptr;
    // The child's box at x = 10 is also in the ray's path, so the nearer collider has to be the
    // one returned.
    ASSERT_TRUE(manager.Raycast(Vector2f(-5, 0), Vector2f(1, 0), 100.0f, ~0u, found));
    EXPECT_EQ(found, lone);
    EXPECT_EQ(manager.GetColliderGameObject(*childBox), parent);
    body->SetVelocity(Vector2f(2, 0));
    EXPECT_EQ(manager.GetRigidbodyVelocity(*body).x, 2.0f);
}
} // namespace
