// The kit's capsule controllers in a real scene: the description checks, the flags of a move onto
// a floor, into a wall and under a ceiling, sliding along a slanted wall, climbing a step no
// higher than the step offset, the hit reports, and overlap recovery.
#include "Runtime/Physics/Kit/PxKitTestSupport.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Keeps one entry per report, duplicates included and in order of arrival, so a test can count
// reports as well as look for a shape. The lists grow over a whole test; a test that cares about a
// single move compares sizes before and after it.
class Hits final : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override { shapes.push_back(hit.shape); }
    void onControllerHit(const PxControllersHit& hit) override { controllers.push_back(hit.other); }
    void onObstacleHit(const PxControllerObstacleHit&) override {}
    std::vector<PxShape*> shapes;
    std::vector<PxController*> controllers;
};

class KitControllerFixture : public KitSceneFixture
{
protected:
    // The base makes m_Scene, so it has to run before the manager is created on that scene.
    void SetUp() override
    {
        KitSceneFixture::SetUp();
        m_Manager = PxCreateControllerManager(*m_Scene);
    }
    void TearDown() override
    {
        // The manager goes before the base tears down the scene it was made on. The null check
        // covers a manager that was never made, since GoogleTest calls TearDown even after a fatal
        // failure in SetUp.
        if (m_Manager != nullptr)
            m_Manager->release();
        KitSceneFixture::TearDown();
    }
    // Takes the centre and the half extents: a centre at y = -0.5 with a half height of 0.5 puts
    // the top at y = 0. Returns the shape, not the actor, because the hit reports name shapes.
    PxShape* AddStaticBox(const PxVec3& centre, const PxVec3& half, const PxQuat& rotation = PxQuat())
    {
        PxRigidStatic* actor = m_Physics->createRigidStatic(PxTransform(centre, rotation));
        PxShape* shape = actor->createShape(PxBoxGeometry(half), *m_DefaultMaterial);
        m_Scene->addActor(*actor);
        return shape;
    }
    // Radius 0.5, cylinder 1 (2 tall), skin 0.05, step offset 0.3, resting on y = 0 at (x, z).
    PxCapsuleControllerDesc Description(double x = 0.0, double z = 0.0)
    {
        PxCapsuleControllerDesc desc;
        // 1.05 is half the cylinder (0.5) plus the radius (0.5) plus the skin (0.05), so the
        // capsule's foot hangs one skin above the floor.
        desc.position = PxExtendedVec3(x, 1.05, z);
        desc.radius = 0.5f;
        desc.height = 1.0f;
        desc.contactOffset = 0.05f;
        desc.stepOffset = 0.3f;
        // The limit is a cosine, not an angle: 45 degrees gives about 0.707.
        desc.slopeLimit = std::cos(45.0f * 3.14159265f / 180.0f);
        desc.material = m_DefaultMaterial;
        // Every controller made from this description reports into the same m_Hits.
        desc.reportCallback = &m_Hits;
        desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;
        return desc;
    }

    PxControllerManager* m_Manager = nullptr;
    PxControllerFilters m_Filters;
    Hits m_Hits;
};

TEST_F(KitControllerFixture, TheDescriptionChecksDecideWhetherAControllerIsMade)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Apart from the first, each case changes one field of a good description. The step offset
    // bound is inclusive: height + 2r is 1 + 2 * 0.5 = 2, so 2.0 passes and 2.01 is refused.
    struct Case
    {
        const char* what;
        void (*change)(PxCapsuleControllerDesc&);
        bool valid;
    } cases[] = {
        {"as given", [](PxCapsuleControllerDesc&) {}, true},
        {"step offset at height + 2r", [](PxCapsuleControllerDesc& d) { d.stepOffset = 2.0f; }, true},
        {"step offset above", [](PxCapsuleControllerDesc& d) { d.stepOffset = 2.01f; }, false},
        {"no skin", [](PxCapsuleControllerDesc& d) { d.contactOffset = 0.0f; }, false},
        {"negative slope", [](PxCapsuleControllerDesc& d) { d.slopeLimit = -0.1f; }, false},
        {"no material", [](PxCapsuleControllerDesc& d) { d.material = nullptr; }, false},
        {"no radius", [](PxCapsuleControllerDesc& d) { d.radius = 0.0f; }, false},
    };
    for (const Case& c : cases)
    {
        // A fresh description for each case, so one case's change does not reach the next.
        PxCapsuleControllerDesc desc = Description();
        c.change(desc);
        EXPECT_EQ(desc.isValid(), c.valid) << c.what;
        PxController* made = m_Manager->createController(desc);
        // isValid and createController have to agree: a refused description gives a null
        // controller.
        EXPECT_EQ(made != nullptr, c.valid) << c.what;
        if (made != nullptr)
            made->release();
    }
    // NaN compares false with everything, so a plain "less than zero" check would let it through;
    // creation still has to refuse it.
    PxCapsuleControllerDesc odd = Description();
    odd.height = nan;
    EXPECT_EQ(m_Manager->createController(odd), nullptr);
    // Zero shows both that the refusals left nothing registered and that the releases in the loop
    // took the accepted ones out.
    EXPECT_EQ(m_Manager->getNbControllers(), 0u);
}

TEST_F(KitControllerFixture, AMoveTellsTheFloorBelowTheWallBesideAndTheCeilingAbove)
{
    PxShape* floor = AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(10, 0.5f, 10));
    PxShape* wall = AddStaticBox(PxVec3(2, 1, 0), PxVec3(0.5f, 2, 2));
    AddStaticBox(PxVec3(-4, 3.5f, 0), PxVec3(1, 0.5f, 1));
    PxController* controller = m_Manager->createController(Description());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getActor()->getNbShapes(), 1u);

    // EXPECT_EQ on the flags is exact: a side or up flag beside the down flag would fail it. The
    // move asks for 0.2 down, but the skin already rests on the floor, so y stays near 1.05.
    EXPECT_EQ(controller->move(PxVec3(0, -0.2f, 0), 0.001f, 0.02f, m_Filters), PxControllerCollisionFlag::eCOLLISION_DOWN);
    EXPECT_NEAR(controller->getPosition().y, 1.05, 0.02);
    ASSERT_FALSE(m_Hits.shapes.empty());
    EXPECT_EQ(m_Hits.shapes.back(), floor);
    // Without a downward part the move lowers its step lift again short of the floor: it meets
    // nothing and stays at the height it had.
    const size_t hits = m_Hits.shapes.size();
    const double rested = controller->getPosition().y;
    EXPECT_EQ(controller->move(PxVec3(0.3f, 0, 0), 0.001f, 0.02f, m_Filters), 0);
    EXPECT_EQ(m_Hits.shapes.size(), hits);
    EXPECT_NEAR(controller->getPosition().y, rested, 1e-5);

    const PxControllerCollisionFlags sideways = controller->move(PxVec3(2, -0.01f, 0), 0.001f, 0.02f, m_Filters);
    // Only the side bit is tested here, as the small downward part may add the down flag.
    EXPECT_TRUE(sideways & PxControllerCollisionFlag::eCOLLISION_SIDES);
    // The wall spans x = 1.5 to 2.5, so the centre stops at 1.5 - 0.5 (radius) - 0.05 (skin) =
    // 0.95.
    EXPECT_NEAR(controller->getPosition().x, 0.95, 0.03);
    // The count runs over the whole test, so it also says that the earlier moves did not touch the
    // wall and that this one reported it just once.
    EXPECT_EQ(std::count(m_Hits.shapes.begin(), m_Hits.shapes.end(), wall), 1);

    // Under the low box (its bottom at 3): up by 2 stops 0.05 below it.
    ASSERT_TRUE(controller->setPosition(PxExtendedVec3(-4, 1.05, 0)));
    EXPECT_EQ(controller->move(PxVec3(0, 2, 0), 0.001f, 0.02f, m_Filters), PxControllerCollisionFlag::eCOLLISION_UP);
    // 3.0 is the underside, 1.0 the distance from the capsule's centre to its top, 0.05 the skin:
    // the centre ends at 1.95 although the move asked for 3.05.
    EXPECT_NEAR(controller->getPosition().y, 3.0 - 1.0 - 0.05, 0.03);
    // Shorter than the minimum distance: not moved, no flags.
    const double y = controller->getPosition().y;
    EXPECT_EQ(controller->move(PxVec3(0, -0.0005f, 0), 0.001f, 0.02f, m_Filters), 0);
    // Compared exactly, because a skipped move must leave the stored position as it was.
    EXPECT_EQ(controller->getPosition().y, y);
}

TEST_F(KitControllerFixture, AControllerSlidesAlongASlantedWallAndClimbsOnlyStepsWithinItsOffset)
{
    AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(20, 0.5f, 20));
    // A wall turned 45 degrees about y, its face crossing the x axis at x = 3.
    const float s = std::sqrt(0.5f);
    // A quaternion holds the sine and cosine of half the angle, so pi / 8 makes a turn of 45
    // degrees.
    AddStaticBox(PxVec3(3.0f + 0.5f * s, 1, 0.5f * s), PxVec3(0.5f, 2, 5), PxQuat(0, std::sin(3.14159265f / 8), 0, std::cos(3.14159265f / 8)));
    PxController* slider = m_Manager->createController(Description(0.0, 0.0));
    ASSERT_NE(slider, nullptr);
    const PxControllerCollisionFlags flags = slider->move(PxVec3(4, -0.05f, 0), 0.001f, 0.02f, m_Filters);
    EXPECT_TRUE(flags & PxControllerCollisionFlag::eCOLLISION_SIDES);
    EXPECT_TRUE(flags & PxControllerCollisionFlag::eCOLLISION_DOWN);
    // fabs leaves the direction of the slide open; what counts is that a move along x alone gained
    // a z part.
    EXPECT_GT(std::fabs(slider->getPosition().z), 0.3) << "slid along the wall";
    EXPECT_LT(slider->getPosition().x, 3.0);

    // Steps 0.3 and 0.4 high at x = 1 in two lanes; the step offset is 0.3.
    for (const float rise : {0.3f, 0.4f})
    {
        // 0.35 only tells the two rises apart. The boxes are 3 wide in z and the lanes 4 apart, so
        // each walker meets its own step.
        const float lane = rise < 0.35f ? -10.0f : -14.0f;
        // With its centre at half the rise the box stands on the floor and its top is at the rise;
        // it spans x = 1 to 5.
        AddStaticBox(PxVec3(3, 0.5f * rise, lane), PxVec3(2, 0.5f * rise, 1.5f));
        PxController* walker = m_Manager->createController(Description(0.0, lane));
        ASSERT_NE(walker, nullptr);
        // Ten moves of 0.2 ask for 2.0 in all, enough to pass the edge at x = 1 and still end on
        // top of the box.
        for (int i = 0; i < 10; ++i)
            walker->move(PxVec3(0.2f, -0.05f, 0), 0.001f, 0.02f, m_Filters);
        if (rise < 0.35f)
        {
            EXPECT_GT(walker->getPosition().x, 1.5) << "climbed " << rise;
            EXPECT_NEAR(walker->getPosition().y, 1.05 + rise, 0.03);
        }
        else
        {
            // The lower cap meets the step's edge short of its face.
            EXPECT_LT(walker->getPosition().x, 0.6) << "stopped by " << rise;
            // The lower cap's centre is at height 0.55 and the edge at 0.4. Radius plus skin is
            // 0.55, so they meet sqrt(0.55 * 0.55 - 0.15 * 0.15) = 0.53 before x = 1, with the
            // walker near 0.47.
            EXPECT_GT(walker->getPosition().x, 0.4) << "stopped by " << rise;
            EXPECT_NEAR(walker->getPosition().y, 1.05, 0.03);
        }
    }
}

TEST_F(KitControllerFixture, ControllersMeetEachOtherUnlessTheirFilterSaysNot)
{
    AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(20, 0.5f, 20));
    PxController* a = m_Manager->createController(Description(0.0, 0.0));
    PxController* b = m_Manager->createController(Description(3.0, 0.0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->move(PxVec3(4, 0, 0), 0.001f, 0.02f, m_Filters);
    // Two radii and a single skin lie between the centres: 3 - 1 - 0.05 = 1.95.
    EXPECT_NEAR(a->getPosition().x, 3.0 - 1.0 - 0.05, 0.03);
    ASSERT_EQ(m_Hits.controllers.size(), 1u);
    EXPECT_EQ(m_Hits.controllers[0], b);

    struct Never final : PxControllerFilterCallback
    {
        // Returning false drops the pair, so a passes through b instead of stopping at it.
        bool filter(const PxController&, const PxController&) override { return false; }
    } never;
    PxControllerFilters passing;
    passing.mCCTFilterCallback = &never;
    a->move(PxVec3(4, 0, 0), 0.001f, 0.02f, passing);
    // The second move starts from 1.95 and covers its full 4, ending at 5.95, beyond b at 3.
    EXPECT_NEAR(a->getPosition().x, 1.95 + 4.0, 0.03);
    EXPECT_EQ(m_Manager->getNbControllers(), 2u);
    b->release();
    EXPECT_EQ(m_Manager->getNbControllers(), 1u);
}

TEST_F(KitControllerFixture, OverlapRecoveryPushesACapsuleStartedInTheFloorOutOfIt)
{
    AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(20, 0.5f, 20));
    PxCapsuleControllerDesc sunk = Description();
    sunk.position.y = 0.8; // the foot 0.2 into the floor
    PxController* recovered = m_Manager->createController(sunk);
    ASSERT_NE(recovered, nullptr);
    // The move itself goes slightly down, so the rise checked next can only come from the
    // recovery.
    recovered->move(PxVec3(0.1f, -0.01f, 0), 0.001f, 0.02f, m_Filters);
    EXPECT_GT(recovered->getPosition().y, 0.99);
    EXPECT_NEAR(recovered->getPosition().x, 0.1, 0.02);

    // The switch belongs to the manager, so it holds for the controller made next. That one starts
    // as deep as the first but at z = 5, clear of it, and has to keep its height of 0.8.
    m_Manager->setOverlapRecoveryModule(false);
    sunk.position.z = 5.0;
    PxController* stuck = m_Manager->createController(sunk);
    ASSERT_NE(stuck, nullptr);
    stuck->move(PxVec3(0.1f, -0.01f, 0), 0.001f, 0.02f, m_Filters);
    EXPECT_NEAR(stuck->getPosition().y, 0.8, 1e-3);
}
TEST_F(KitControllerFixture, MovesThatAreNotFiniteOrOverflowMoveNothing)
{
    AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(10, 0.5f, 10));
    PxController* controller = m_Manager->createController(Description());
    ASSERT_NE(controller, nullptr);
    const PxExtendedVec3 before = controller->getPosition();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The last displacement has finite parts, but 3e19 squared is 9e38, above the largest float,
    // so its squared length overflows to infinity. The minimum distance is 0 here, so a zero
    // result cannot be put down to the move being too short.
    for (const PxVec3& disp : {PxVec3(nan, 0, 0), PxVec3(0, -inf, 0), PxVec3(3e19f, 3e19f, 0)})
        EXPECT_EQ(controller->move(disp, 0.0f, 0.02f, m_Filters), 0);
    // Exact equality also catches a position turned into NaN, as NaN equals nothing.
    EXPECT_EQ(controller->getPosition().x, before.x);
    EXPECT_EQ(controller->getPosition().y, before.y);
}

TEST_F(KitControllerFixture, ADynamicBoxFallsOntoTheKinematicCapsuleAndRestsOnItsTop)
{
    AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(10, 0.5f, 10));
    PxController* controller = m_Manager->createController(Description());
    ASSERT_NE(controller, nullptr);
    // The capsule's own top without the skin: 1.05 + 1.0 = 2.05. The box comes to rest with its
    // centre half a box above that.
    const float top = static_cast<float>(controller->getPosition().y) + 1.0f;
    PxRigidDynamic* box = AddBox(PxVec3(0, top + 2.0f, 0));
    for (int i = 0; i < 150; ++i)
        Step();
    EXPECT_NEAR(box->getGlobalPose().p.y, top + 0.5f, 0.06f);
}

TEST_F(KitControllerFixture, OnAFloorOfMoreTilesThanAMoveGathersItStillLandsAndWalks)
{
    // 0.2-wide tiles: some hundred within the move's reach, more than it gathers at once, so its
    // sweeps ask the scene.
    for (int i = -15; i <= 15; ++i)
        for (int k = -15; k <= 15; ++k)
            AddStaticBox(PxVec3(0.2f * float(i), -0.5f, 0.2f * float(k)), PxVec3(0.1f, 0.5f, 0.1f));
    PxCapsuleControllerDesc desc = Description();
    // The foot starts 0.5 above the tiles, so a move of 1 down is cut short on landing, at 1.05.
    desc.position.y = 1.5;
    PxController* controller = m_Manager->createController(desc);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->move(PxVec3(0, -1, 0), 0.001f, 0.02f, m_Filters), PxControllerCollisionFlag::eCOLLISION_DOWN);
    EXPECT_NEAR(controller->getPosition().y, 1.05, 0.02);
    // The exact match matters here: a side flag raised by the seams between tiles would fail it.
    EXPECT_EQ(controller->move(PxVec3(0.5f, -0.05f, 0), 0.001f, 0.02f, m_Filters), PxControllerCollisionFlag::eCOLLISION_DOWN);
    EXPECT_NEAR(controller->getPosition().x, 0.5, 0.02);
    EXPECT_NEAR(controller->getPosition().y, 1.05, 0.02);
}
} // namespace
