/*
 * Checks raycasts, sweeps and overlaps against boxes, a ball and a turned bar placed so that the
 * right distances can be worked out by hand. The tests place their shapes in the fixture's scene
 * and query it without stepping, so dynamic bodies stay where they were put. Filter callbacks
 * answer block, touch or none for the shapes a query meets, and that answer decides what comes
 * back. A blocking hit arrives in the query's own result object, while touches reach a recorder
 * that copies them batch by batch. Further tests sweep one geometry against another without a
 * scene, and a whole body shape by shape.
 */
#include "Runtime/Physics/Kit/PxKitTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Answers one hit type for every shape, optionally refusing one shape, and counts its calls.
class FixedFilter : public PxQueryFilterCallback
{
public:
    // The one answer serves both filter stages, so a test chooses block or touch once for the
    // whole query.
    explicit FixedFilter(PxQueryHitType::Enum type) : m_Type(type) {}
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxHitFlags&) override
    {
        ++preCalls;
        // While refused is null no shape is turned away. eNONE makes the query carry on as if the
        // shape were not there, so a box behind a refused one can still be hit.
        return shape == refused ? PxQueryHitType::eNONE : m_Type;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override
    {
        ++postCalls;
        return m_Type;
    }
    const PxShape* refused = nullptr;
    int preCalls = 0, postCalls = 0;

private:
    PxQueryHitType::Enum m_Type;
};

// Keeps every batch's size; answers go on unless told otherwise.
template <typename Hit>
class BatchRecorder : public PxHitCallback<Hit>
{
public:
    // The 128 has to equal the length of m_Buffer, since the base learns the capacity from this
    // number. It also sets the largest batch: 200 touches arrive as 128 and then 72.
    BatchRecorder() : PxHitCallback<Hit>(m_Buffer, 128) {}
    bool processTouches(const Hit* buffer, PxU32 count) override
    {
        batches.push_back(count);
        // The hits are copied out because the query fills the same buffer again for its next
        // batch.
        hits.insert(hits.end(), buffer, buffer + count);
        // False ends the query after this batch, and the touches still to come are not delivered.
        return goOn;
    }
    std::vector<PxU32> batches;
    std::vector<Hit> hits;
    bool goOn = true;

private:
    Hit m_Buffer[128];
};

// ePREFILTER is what makes a query ask preFilter at all; without it the filter classes here would
// have no say. ePOSTFILTER is absent, so postFilter is not called with these flags.
constexpr PxQueryFlags kAllFiltered = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;

class KitQueryFixture : public KitSceneFixture
{
protected:
    // Returns the shape, not the actor, because the tests compare hits by shape. The size is given
    // in half extents, so the default is a unit cube: centred at x = 5 it spans 4.5 to 5.5.
    PxShape* AddStaticBox(const PxVec3& centre, const PxVec3& half = PxVec3(0.5f, 0.5f, 0.5f))
    {
        PxRigidStatic* actor = m_Physics->createRigidStatic(PxTransform(centre));
        PxShape* shape = actor->createShape(PxBoxGeometry(half), *m_DefaultMaterial);
        m_Scene->addActor(*actor);
        return shape;
    }
};

TEST_F(KitQueryFixture, ClosestRayHitsTheNearerBoxWithPointNormalAndDistance)
{
    // The farther box is added first, so a query that merely returned the first shape added would
    // fail.
    PxShape* far = AddStaticBox(PxVec3(10, 0, 0));
    PxShape* near = AddStaticBox(PxVec3(5, 0, 0));
    PxRaycastBuffer hit;
    ASSERT_TRUE(m_Scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100.0f, hit));
    ASSERT_TRUE(hit.hasBlock);
    EXPECT_EQ(hit.block.shape, near);
    EXPECT_NE(hit.block.shape, far);
    EXPECT_NEAR(hit.block.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.block.position.x, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.block.normal.x, -1.0f, 1e-4f);
    // A box has no triangles to number, so the face index holds the value PhysX uses for no face.
    EXPECT_EQ(hit.block.faceIndex, 0xffffffffu);
    EXPECT_EQ(hit.block.u, 0.0f);
    // Too short, and pointing away.
    EXPECT_FALSE(m_Scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 4.0f, hit));
    EXPECT_FALSE(m_Scene->raycast(PxVec3(0, 0, 0), PxVec3(-1, 0, 0), 100.0f, hit));
}

TEST_F(KitQueryFixture, RayDistancesAndBadInput)
{
    // At a million units neighbouring floats lie 0.0625 apart, hence the loose tolerance of 1 on
    // the distance of 999999.5.
    AddStaticBox(PxVec3(1e6f, 0, 0));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PxRaycastBuffer hit;
    ASSERT_TRUE(m_Scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), inf, hit));
    EXPECT_NEAR(hit.block.distance, 1e6f - 0.5f, 1.0f);
    // The largest finite float has to work like infinity, although doubling it in the arithmetic
    // would overflow.
    EXPECT_TRUE(m_Scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 3.4028235e38f, hit));
    // Each case spoils one input of the ray that has just hit the box, so a miss can only come
    // from the bad value: a NaN origin, direction or length, or a negative length.
    struct Case
    {
        PxVec3 origin, dir;
        float distance;
    } cases[] = {{PxVec3(nan, 0, 0), PxVec3(1, 0, 0), inf},
                 {PxVec3(0, 0, 0), PxVec3(nan, 0, 0), inf},
                 {PxVec3(0, 0, 0), PxVec3(1, 0, 0), nan},
                 {PxVec3(0, 0, 0), PxVec3(1, 0, 0), -1.0f}};
    for (const Case& c : cases)
        EXPECT_FALSE(m_Scene->raycast(c.origin, c.dir, c.distance, hit));
}

TEST_F(KitQueryFixture, ARayFromInsideHitsAtDistanceZeroAndThePostFilterCanDropIt)
{
    PxShape* box = AddStaticBox(PxVec3(0, 0, 0));
    PxRaycastBuffer hit;
    // The start at x = 0.1 lies inside the box, which spans -0.5 to 0.5. Such a hit has no entry
    // face, so it reports distance 0 and the reversed ray direction as its normal.
    ASSERT_TRUE(m_Scene->raycast(PxVec3(0.1f, 0, 0), PxVec3(1, 0, 0), 10.0f, hit));
    EXPECT_EQ(hit.block.shape, box);
    EXPECT_EQ(hit.block.distance, 0.0f);
    EXPECT_EQ(hit.block.normal.x, -1.0f);

    class DropStart : public PxQueryFilterCallback
    {
    public:
        PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape*, const PxRigidActor*, PxHitFlags&) override
        {
            return PxQueryHitType::eBLOCK;
        }
        PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit& h) override
        {
            // The cast holds because this filter serves a raycast, whose hits carry a location. An
            // overlap hit has no distance to read.
            return static_cast<const PxLocationHit&>(h).distance > 0.0f ? PxQueryHitType::eBLOCK : PxQueryHitType::eNONE;
        }
    } filter;
    // ePOSTFILTER has to be set here, or the distance test in postFilter would not run and the
    // pre-filter's block would stand.
    const PxQueryFilterData data(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER);
    EXPECT_FALSE(m_Scene->raycast(PxVec3(0.1f, 0, 0), PxVec3(1, 0, 0), 10.0f, hit, PxHitFlag::eDISTANCE, data, &filter));
}

TEST_F(KitQueryFixture, TouchesAreDeliveredInBatchesOfAtMost128AndACallbackCanStopThem)
{
    // The boxes sit at x = 2, 4, up to 400, so the ray of length 1000 passes through all 200 of
    // them.
    for (int i = 0; i < 200; ++i)
        AddStaticBox(PxVec3(2.0f * static_cast<float>(i) + 2.0f, 0, 0));
    // A touch does not stop the ray, whereas a block would end it at the first box and leave one
    // hit in place of 200.
    FixedFilter touch(PxQueryHitType::eTOUCH);
    BatchRecorder<PxRaycastHit> all;
    EXPECT_TRUE(m_Scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 1000.0f, all, PxHitFlag::eDISTANCE, PxQueryFilterData(kAllFiltered),
                                 &touch));
    EXPECT_EQ(all.batches, (std::vector<PxU32>{128, 72}));
    EXPECT_EQ(touch.postCalls, 0); // no post-filter flag

    BatchRecorder<PxRaycastHit> first;
    // This has to be set before the query, because processTouches runs while raycast is still
    // working.
    first.goOn = false;
    m_Scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 1000.0f, first, PxHitFlag::eDISTANCE, PxQueryFilterData(kAllFiltered), &touch);
    EXPECT_EQ(first.batches, (std::vector<PxU32>{128}));

    // A plain buffer keeps what fits and stops there.
    PxRaycastHit room[3];
    PxRaycastBuffer three(room, 3);
    m_Scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 1000.0f, three, PxHitFlag::eDISTANCE, PxQueryFilterData(kAllFiltered), &touch);
    EXPECT_EQ(three.getNbTouches(), 3u);
    EXPECT_FALSE(three.hasBlock);
}

TEST_F(KitQueryFixture, FilterFlagsAndAnswersDecideWhatCounts)
{
    // Both boxes lie on the ray, the static one nearer. The moving one can therefore be the answer
    // only when flags or filter leave the static one out.
    PxShape* still = AddStaticBox(PxVec3(3, 0, 0));
    PxRigidDynamic* body = AddBox(PxVec3(6, 0, 0));
    PxShape* moving = nullptr;
    body->getShapes(&moving, 1);
    struct Case
    {
        const char* name;
        PxQueryFlags flags;
        const PxShape* refused;
        PxShape* expected;
    } cases[] = {
        {"both kinds", kAllFiltered, nullptr, still},
        {"dynamic only", PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER, nullptr, moving},
        {"static refused", kAllFiltered, still, moving},
        {"static only, refused", PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER, still, nullptr},
    };
    for (const Case& c : cases)
    {
        // A new filter for each case keeps a refused shape or a call count from carrying over to
        // the next.
        FixedFilter block(PxQueryHitType::eBLOCK);
        block.refused = c.refused;
        PxRaycastBuffer hit;
        const bool found = m_Scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100.0f, hit, PxHitFlag::eDISTANCE,
                                            PxQueryFilterData(c.flags), &block);
        EXPECT_EQ(found, c.expected != nullptr) << c.name;
        // The block is read only after a hit; on a miss its contents mean nothing, so null stands
        // in for the shape.
        EXPECT_EQ(found ? hit.block.shape : nullptr, c.expected) << c.name;
    }
    // Any hit: the first block found ends the query.
    FixedFilter block(PxQueryHitType::eBLOCK);
    PxRaycastBuffer any;
    // No hit flags are passed, since an any-hit query is asked whether something is there and not
    // where.
    EXPECT_TRUE(m_Scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100.0f, any, 0, PxQueryFilterData(kAllFiltered | PxQueryFlag::eANY_HIT),
                                 &block));
    EXPECT_TRUE(any.hasBlock);
    // Two shapes lie on the ray, yet the filter was asked once: its first block ended the search.
    // Which of the two it was is left open.
    EXPECT_EQ(block.preCalls, 1);
}

TEST_F(KitQueryFixture, SweepsOfEachShapeHitTheGroundWithAnUpwardNormal)
{
    AddGround(); // top at y = 0.5
    struct Case
    {
        const char* name;
        // Held by reference because PxGeometry is a base class and a copy would cut off the sizes.
        // The named geometries below have to outlive the cases.
        const PxGeometry& geometry;
        float bottom; // of the shape below its centre
    };
    const PxSphereGeometry sphere(0.5f);
    const PxBoxGeometry box(0.5f, 0.25f, 0.5f);
    const PxCapsuleGeometry capsule(0.3f, 1.0f); // along x: bottom at radius
    const Case cases[] = {{"sphere", sphere, 0.5f}, {"box", box, 0.25f}, {"capsule", capsule, 0.3f}};
    for (const Case& c : cases)
    {
        PxSweepBuffer hit;
        ASSERT_TRUE(m_Scene->sweep(c.geometry, PxTransform(PxVec3(0, 5, 0)), PxVec3(0, -1, 0), 10.0f, hit)) << c.name;
        // The centre starts at 5 and the ground's top is at 0.5, so the sphere travels 5 - 0.5 -
        // 0.5 = 4, the box 4.25 and the capsule 4.2.
        EXPECT_NEAR(hit.block.distance, 5.0f - 0.5f - c.bottom, 0.02f) << c.name;
        EXPECT_NEAR(hit.block.normal.y, 1.0f, 1e-3f) << c.name;
        EXPECT_NEAR(hit.block.position.y, 0.5f, 0.02f) << c.name;
        EXPECT_FALSE(m_Scene->sweep(c.geometry, PxTransform(PxVec3(0, 5, 0)), PxVec3(0, 1, 0), 10.0f, hit)) << c.name;
    }
}

TEST_F(KitQueryFixture, ASweepStartingInsideHitsAtZeroOrWithMtdAtThePenetration)
{
    AddGround();
    PxSweepBuffer hit;
    const PxSphereGeometry sphere(0.5f);
    // The sphere's lowest point is at 0.75 - 0.5 = 0.25, which is 0.25 below the ground's top.
    // Without eMTD that overlap is reported as a plain distance of 0.
    ASSERT_TRUE(m_Scene->sweep(sphere, PxTransform(PxVec3(0, 0.75f, 0)), PxVec3(1, 0, 0), 1.0f, hit));
    EXPECT_EQ(hit.block.distance, 0.0f);
    ASSERT_TRUE(m_Scene->sweep(sphere, PxTransform(PxVec3(0, 0.75f, 0)), PxVec3(1, 0, 0), 1.0f, hit,
                               PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eMTD));
    // With eMTD the distance is the penetration depth, negated, and the normal is the way out of
    // the ground. It points up even though the sweep runs along x.
    EXPECT_NEAR(hit.block.distance, -0.25f, 0.01f);
    EXPECT_NEAR(hit.block.normal.y, 1.0f, 1e-3f);
    // Zero length: the start overlap alone.
    EXPECT_TRUE(m_Scene->sweep(sphere, PxTransform(PxVec3(0, 0.75f, 0)), PxVec3(1, 0, 0), 0.0f, hit));
    // Here the sphere's lowest point is at 1.5, a full unit clear of the ground, so there is no
    // start overlap to report.
    EXPECT_FALSE(m_Scene->sweep(sphere, PxTransform(PxVec3(0, 2.0f, 0)), PxVec3(1, 0, 0), 0.0f, hit));

    PxSweepHit single;
    const PxBoxGeometry ground(5, 0.5f, 5);
    // This form needs no scene: both geometries and their poses are passed in. The sphere's lowest
    // point starts at 2.5 and meets the top at 0.5 after 2.
    ASSERT_TRUE(PxGeometryQuery::sweep(PxVec3(0, -1, 0), 10.0f, sphere, PxTransform(PxVec3(0, 3, 0)), ground, PxTransform(), single));
    EXPECT_NEAR(single.distance, 2.0f, 0.02f);
    ASSERT_TRUE(PxGeometryQuery::sweep(PxVec3(0, -1, 0), 10.0f, sphere, PxTransform(PxVec3(0, 0.75f, 0)), ground, PxTransform(), single,
                                       PxHitFlag::eDISTANCE | PxHitFlag::eMTD));
    EXPECT_NEAR(single.distance, -0.25f, 0.01f);
}

TEST_F(KitQueryFixture, ASweepStartingJustAboveTheGroundHitsItOnlyWhenItClosesTheGap)
{
    AddGround(); // top at y = 0.5
    // A sphere 0.05 above the top: along it, away from it, or short of it nothing is met; a sweep
    // that closes the gap, straight or slanted, meets it at the gap.
    const PxSphereGeometry sphere(0.5f);
    const PxTransform start(PxVec3(0, 1.05f, 0));
    // The root of one half in both components gives the slanted direction unit length, which PhysX
    // requires of a sweep direction.
    const float s = std::sqrt(0.5f);
    struct Case
    {
        PxVec3 dir;
        float length;
        bool hits;
        // Read only when a hit is expected. On the slant a length of 0.06 descends about 0.042,
        // short of the gap; 0.1 descends 0.071 and meets the ground after 0.05 / 0.7071, about
        // 0.071.
        float distance;
    } cases[] = {
        {PxVec3(1, 0, 0), 2.0f, false, 0.0f},
        {PxVec3(0, 1, 0), 2.0f, false, 0.0f},
        {PxVec3(0, -1, 0), 0.04f, false, 0.0f},
        {PxVec3(s, -s, 0), 0.06f, false, 0.0f},
        {PxVec3(0, -1, 0), 0.06f, true, 0.05f},
        {PxVec3(s, -s, 0), 0.1f, true, 0.05f / s},
    };
    for (const Case& c : cases)
    {
        PxSweepBuffer hit;
        EXPECT_EQ(m_Scene->sweep(sphere, start, c.dir, c.length, hit), c.hits) << c.dir.x << " " << c.dir.y << " " << c.length;
        if (c.hits)
        {
            EXPECT_NEAR(hit.block.distance, c.distance, 0.005f) << c.dir.x;
            EXPECT_NEAR(hit.block.normal.y, 1.0f, 1e-3f) << c.dir.x;
        }
    }
}

TEST_F(KitQueryFixture, OverlapsFindTheShapesTheGeometryTouches)
{
    PxShape* a = AddStaticBox(PxVec3(0, 0, 0));
    PxShape* b = AddStaticBox(PxVec3(3, 0, 0));
    AddStaticBox(PxVec3(20, 0, 0));
    // Box a spans x from -0.5 to 0.5 and b from 2.5 to 3.5. Centred at 1.5, this sphere reaches
    // 0.3 to 2.7 and meets both, while the one of radius 0.4 covers 1.1 to 1.9 and meets neither.
    // The capsule reaches -0.2 to 3.2, its radius counting at both ends.
    const PxSphereGeometry sphere(1.2f);
    const PxBoxGeometry box(2.0f, 0.1f, 0.1f);
    const PxCapsuleGeometry capsule(0.2f, 1.5f);
    struct Case
    {
        const char* name;
        const PxGeometry& geometry;
        PxVec3 centre;
        std::vector<PxShape*> expected;
    };
    // The unnamed sphere in the last row lives as long as the array, because the braces bind it
    // straight to the reference member. Giving Case a constructor would end that and leave the
    // reference dangling.
    const Case cases[] = {{"sphere on a", sphere, PxVec3(-1, 0, 0), {a}},
                          {"sphere between", sphere, PxVec3(1.5f, 0, 0), {a, b}},
                          {"box between", box, PxVec3(1.5f, 0, 0), {a, b}},
                          {"capsule between", capsule, PxVec3(1.5f, 0, 0), {a, b}},
                          {"sphere in the gap", PxSphereGeometry(0.4f), PxVec3(1.5f, 0, 0), {}}};
    for (const Case& c : cases)
    {
        // Answering touch makes the overlap report all the shapes it meets; a block would leave a
        // single hit.
        FixedFilter touch(PxQueryHitType::eTOUCH);
        BatchRecorder<PxOverlapHit> found;
        m_Scene->overlap(c.geometry, PxTransform(c.centre), found, PxQueryFilterData(kAllFiltered), &touch);
        std::vector<PxShape*> shapes;
        for (const PxOverlapHit& h : found.hits)
            shapes.push_back(h.shape);
        // An overlap promises no order for its hits, so both lists are sorted by address before
        // they are compared.
        std::sort(shapes.begin(), shapes.end());
        std::vector<PxShape*> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shapes, expected) << c.name;
    }
    PxOverlapBuffer any;
    // Even with eNO_BLOCK the any-hit answer comes back in the block slot, so hasBlock is the
    // field to look at.
    EXPECT_TRUE(m_Scene->overlap(sphere, PxTransform(PxVec3(1.5f, 0, 0)), any,
                                 PxQueryFilterData(PxQueryFlag::eSTATIC | PxQueryFlag::eANY_HIT | PxQueryFlag::eNO_BLOCK)));
    EXPECT_TRUE(any.hasBlock);
}
TEST_F(KitQueryFixture, SphereOverlapsMeetSpheresAndTurnedBoxesAtTheirSurfaces)
{
    PxRigidStatic* ball = m_Physics->createRigidStatic(PxTransform(PxVec3(0, 10, 0)));
    ball->createShape(PxSphereGeometry(0.5f), *m_DefaultMaterial);
    m_Scene->addActor(*ball);
    const float half = std::sqrt(0.5f);
    // This quaternion is a quarter turn about z, which stands the bar upright: it spans x from 4.9
    // to 5.1 and y from 9 to 11.
    PxRigidStatic* bar = m_Physics->createRigidStatic(PxTransform(PxVec3(5, 10, 0), PxQuat(0, 0, half, half)));
    bar->createShape(PxBoxGeometry(1.0f, 0.1f, 0.1f), *m_DefaultMaterial);
    m_Scene->addActor(*bar);
    // For the ball, 0.5 + 0.6 = 1.1 is the limit, so centres 1 apart touch and 1.2 apart do not.
    // Against the bar, the sphere at x = 5.5 starts at 5.3 and misses the side at 5.1; a bar left
    // unturned would have reached it.
    struct Case
    {
        PxVec3 centre;
        float radius;
        bool touches;
    } cases[] = {{PxVec3(0, 11, 0), 0.6f, true},    {PxVec3(0, 11.2f, 0), 0.6f, false}, {PxVec3(5, 10.9f, 0), 0.2f, true},
                 {PxVec3(5.5f, 10, 0), 0.2f, false}, {PxVec3(5.25f, 10, 0), 0.2f, true}};
    for (const Case& c : cases)
    {
        PxOverlapBuffer any;
        EXPECT_EQ(m_Scene->overlap(PxSphereGeometry(c.radius), PxTransform(c.centre), any,
                                   PxQueryFilterData(PxQueryFlag::eSTATIC | PxQueryFlag::eANY_HIT)),
                  c.touches)
            << c.centre.x << " " << c.centre.y;
    }
}
} // namespace

namespace
{
// Leaves one actor out, as the engine's body sweeps do.
class SkipActorFilter final : public PxQueryFilterCallback
{
public:
    SkipActorFilter(const PxRigidActor* skipped, PxQueryHitType::Enum type) : m_Skipped(skipped), m_Type(type) {}
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape*, const PxRigidActor* actor, PxHitFlags&) override
    {
        // Compared by actor, so all the shapes of a compound body are skipped together. A body
        // swept through its own scene would otherwise meet itself at the start.
        return actor == m_Skipped ? PxQueryHitType::eNONE : m_Type;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return m_Type; }

private:
    const PxRigidActor* m_Skipped;
    PxQueryHitType::Enum m_Type;
};

TEST_F(KitQueryFixture, ABodysLinearSweepsMoveEachOfItsShapesAndTellWhichShapeHit)
{
    // A body of a sphere and a box 3 above it (its local pose), two walls: one per row.
    PxRigidDynamic* body = m_Physics->createRigidDynamic(PxTransform(PxVec3(0, 0, 0)));
    // The order of creation fixes the indices checked below: the sphere is 0 and the box 1.
    body->createShape(PxSphereGeometry(0.5f), *m_DefaultMaterial);
    PxShape* upper = body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *m_DefaultMaterial);
    upper->setLocalPose(PxTransform(PxVec3(0, 3, 0)));
    m_Scene->addActor(*body);
    // The sphere's front at 0.5 meets this wall's face at 5.5 after 5. The upper box meets its
    // wall's face at 3.5 after 3, so the second shape gives the closest hit.
    PxShape* lowerWall = AddStaticBox(PxVec3(6, 0, 0));
    PxShape* upperWall = AddStaticBox(PxVec3(4, 3, 0));

    SkipActorFilter blocks(body, PxQueryHitType::eBLOCK), filter(body, PxQueryHitType::eTOUCH);
    const PxQueryFilterData data(PxFilterData(), kAllFiltered);
    const PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL;
    PxSweepHit closest;
    // Starts at a value that is no shape's index, so the check for 1 proves the sweep wrote it.
    // The outputs of the multiple sweep are preset in the same way.
    PxU32 shapeIndex = 7;
    ASSERT_TRUE(PxRigidBodyExt::linearSweepSingle(*body, *m_Scene, PxVec3(1, 0, 0), 20.0f, flags, closest, shapeIndex, data,
                                                  &blocks, nullptr, 0.0f));
    EXPECT_EQ(closest.shape, upperWall);
    EXPECT_EQ(shapeIndex, 1u);
    EXPECT_NEAR(closest.distance, 3.0f, 0.02f);

    PxSweepHit touches[4], block;
    PxU32 indices[4] = {9, 9, 9, 9};
    int32_t blockIndex = 5;
    bool overflow = true;
    // The touches come back in shape order and not by distance: the sphere's at 5 precedes the
    // box's at 3.
    ASSERT_EQ(PxRigidBodyExt::linearSweepMultiple(*body, *m_Scene, PxVec3(1, 0, 0), 20.0f, flags, touches, indices, 4, block, blockIndex,
                                                  overflow, data, &filter, nullptr, 0.0f),
              2u);
    EXPECT_EQ(touches[0].shape, lowerWall);
    EXPECT_EQ(indices[0], 0u);
    EXPECT_NEAR(touches[0].distance, 5.0f, 0.02f);
    EXPECT_EQ(touches[1].shape, upperWall);
    EXPECT_EQ(indices[1], 1u);
    // With touches alone there is no blocking shape, which is told by -1.
    EXPECT_EQ(blockIndex, -1);
    EXPECT_FALSE(overflow);
    // One entry: the second shape's touch is lost and told.
    EXPECT_EQ(PxRigidBodyExt::linearSweepMultiple(*body, *m_Scene, PxVec3(1, 0, 0), 20.0f, flags, touches, indices, 1, block, blockIndex,
                                                  overflow, data, &filter, nullptr, 0.0f),
              1u);
    // The sweep before left this false, so true here was set by the call with room for one.
    EXPECT_TRUE(overflow);
}
} // namespace
