#include "Runtime/Physics/Kit/PxController.h"
#include "Runtime/Physics/Kit/PxKitTestSupport.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
class RecordingHitReport final : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override { shapes.push_back(hit); }
    void onControllerHit(const PxControllersHit& hit) override { controllers.push_back(hit); }
    void onObstacleHit(const PxControllerObstacleHit&) override {}
    std::vector<PxControllerShapeHit> shapes;
    std::vector<PxControllersHit> controllers;
};

class RefusingControllerFilter final : public PxControllerFilterCallback
{
public:
    bool filter(const PxController&, const PxController&) override { return false; }
};

class KitControllerFixture : public KitSceneFixture
{
protected:
    void SetUp() override
    {
        KitSceneFixture::SetUp();
        m_Manager = PxCreateControllerManager(*m_Scene);
        ASSERT_NE(m_Manager, nullptr);
        // The floor's top at y = 0.
        AddStatic(PxVec3(0, -0.5f, 0), PxVec3(20, 0.5f, 20));
    }
    void TearDown() override
    {
        m_Manager->release();
        KitSceneFixture::TearDown();
    }
    PxShape* AddStatic(const PxVec3& centre, const PxVec3& half, const PxQuat& rotation = PxQuat())
    {
        PxRigidStatic* actor = m_Physics->createRigidStatic(PxTransform(centre, rotation));
        PxShape* shape = actor->createShape(PxBoxGeometry(half), *m_DefaultMaterial);
        m_Scene->addActor(*actor);
        return shape;
    }
    // Radius 0.5, height 2 (cylinder 1), skin 0.08, step 0.3, slope limit 45 degrees, standing
    // on the floor at (x, z).
    PxController* Make(float x, float z, float stepOffset = 0.3f)
    {
        PxCapsuleControllerDesc desc;
        desc.radius = 0.5f;
        desc.height = 1.0f;
        desc.contactOffset = 0.08f;
        desc.stepOffset = stepOffset;
        desc.slopeLimit = std::cos(45.0f * 3.14159265f / 180.0f);
        desc.material = m_DefaultMaterial;
        desc.reportCallback = &m_Hits;
        desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;
        desc.position = PxExtendedVec3(x, 1.0 + 0.08 + 0.01, z);
        PxController* controller = m_Manager->createController(desc);
        EXPECT_NE(controller, nullptr);
        return controller;
    }
    static float Foot(const PxController& controller) { return static_cast<float>(controller.getPosition().y) - 1.0f; }

    PxControllerManager* m_Manager = nullptr;
    RecordingHitReport m_Hits;
    PxControllerFilters m_Filters;
};

TEST_F(KitControllerFixture, DescriptionChecksRefuseEachBadField)
{
    struct Case
    {
        const char* what;
        void (*spoil)(PxCapsuleControllerDesc&);
    };
    static float s_Nan;
    s_Nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"contact offset 0", [](PxCapsuleControllerDesc& d) { d.contactOffset = 0.0f; }},
        {"negative step offset", [](PxCapsuleControllerDesc& d) { d.stepOffset = -0.1f; }},
        {"negative slope limit", [](PxCapsuleControllerDesc& d) { d.slopeLimit = -0.5f; }},
        {"no material", [](PxCapsuleControllerDesc& d) { d.material = nullptr; }},
        {"radius 0", [](PxCapsuleControllerDesc& d) { d.radius = 0.0f; }},
        {"NaN height", [](PxCapsuleControllerDesc& d) { d.height = s_Nan; }},
        {"step above the capsule", [](PxCapsuleControllerDesc& d) { d.stepOffset = 5.0f; }},
    };
    PxCapsuleControllerDesc good;
    good.radius = 0.5f;
    good.height = 1.0f;
    good.material = m_DefaultMaterial;
    EXPECT_TRUE(good.isValid());
    for (const Case& c : cases)
    {
        PxCapsuleControllerDesc desc = good;
        c.spoil(desc);
        EXPECT_FALSE(desc.isValid()) << c.what;
        EXPECT_EQ(m_Manager->createController(desc), nullptr) << c.what;
    }
    EXPECT_EQ(m_Manager->getNbControllers(), 0u);
}

TEST_F(KitControllerFixture, FlagsTellFloorWallAndCeiling)
{
    PxController* controller = Make(0, 0);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->move(PxVec3(0, -0.1f, 0), 0.001f, 0.02f, m_Filters), PxControllerCollisionFlag::eCOLLISION_DOWN);
    EXPECT_NEAR(Foot(*controller), 0.08f, 0.01f);
    // A wall whose face is at x = 1.
    AddStatic(PxVec3(1.5f, 2, 0), PxVec3(0.5f, 2, 5));
    const PxControllerCollisionFlags sideways = controller->move(PxVec3(1, 0, 0), 0.001f, 0.02f, m_Filters);
    EXPECT_TRUE(sideways & PxControllerCollisionFlag::eCOLLISION_SIDES);
    EXPECT_TRUE(sideways & PxControllerCollisionFlag::eCOLLISION_DOWN);
    EXPECT_NEAR(controller->getPosition().x, 1.0 - 0.58, 0.01);
    // A ceiling at y = 2.5 over a controller away from the wall.
    PxController* under = Make(-5, 0);
    AddStatic(PxVec3(-5, 3, 0), PxVec3(1, 0.5f, 1));
    EXPECT_TRUE(under->move(PxVec3(0, 1, 0), 0.001f, 0.02f, m_Filters) & PxControllerCollisionFlag::eCOLLISION_UP);
    EXPECT_NEAR(under->getPosition().y + 1.0 + 0.08, 2.5, 0.01);
    // Too short a move, NaN and infinity move nothing.
    const PxExtendedVec3 before = controller->getPosition();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(controller->move(PxVec3(0.0001f, 0, 0), 0.001f, 0.02f, m_Filters), 0);
    EXPECT_EQ(controller->move(PxVec3(nan, 0, 0), 0.001f, 0.02f, m_Filters), 0);
    EXPECT_EQ(controller->move(PxVec3(0, -std::numeric_limits<float>::infinity(), 0), 0.0f, 0.02f, m_Filters), 0);
    EXPECT_EQ(controller->move(PxVec3(3e19f, 3e19f, 0), 0.0f, 0.02f, m_Filters), 0);
    EXPECT_EQ(controller->getPosition().x, before.x);
    EXPECT_EQ(controller->getPosition().y, before.y);
}

TEST_F(KitControllerFixture, SlidesAlongAWallAtFortyFiveDegrees)
{
    PxController* controller = Make(0, 0);
    ASSERT_NE(controller, nullptr);
    // A wall through x = 2 turned 45 degrees about Y: the face towards the controller faces
    // (-1, 0, 1) / sqrt 2.
    const float s = 0.38268343f, c = 0.92387953f; // half of 45 degrees
    AddStatic(PxVec3(2, 2, 0), PxVec3(0.1f, 2, 10), PxQuat(0, s, 0, c));
    for (int i = 0; i < 40; ++i)
        controller->move(PxVec3(0.1f, -0.01f, 0), 0.001f, 0.02f, m_Filters);
    // Pushed along +X it slid along the wall: it went sideways (to +Z) instead of stopping.
    EXPECT_GT(controller->getPosition().z, 1.0);
    EXPECT_GT(controller->getPosition().x, 0.5);
    ASSERT_FALSE(m_Hits.shapes.empty());
    const PxControllerShapeHit& hit = m_Hits.shapes.back();
    EXPECT_EQ(hit.controller, controller);
    EXPECT_NEAR(hit.dir.x * hit.dir.x + hit.dir.z * hit.dir.z + hit.dir.y * hit.dir.y, 1.0f, 1e-3f);
    EXPECT_GT(hit.length, 0.0f);
}

TEST_F(KitControllerFixture, ClimbsAStepNoHigherThanTheStepOffset)
{
    struct Case
    {
        float stepHeight;
        bool climbs;
    };
    const Case cases[] = {{0.3f, true}, {0.4f, false}};
    float z = 0.0f;
    for (const Case& c : cases)
    {
        // A step whose face is at x = 1, at its own z.
        AddStatic(PxVec3(3, c.stepHeight * 0.5f, z), PxVec3(2, c.stepHeight * 0.5f, 1.5f));
        PxController* controller = Make(0, z);
        for (int i = 0; i < 30; ++i)
            controller->move(PxVec3(0.1f, -0.05f, 0), 0.001f, 0.02f, m_Filters);
        if (c.climbs)
        {
            EXPECT_GT(controller->getPosition().x, 2.0) << c.stepHeight;
            EXPECT_NEAR(Foot(*controller), c.stepHeight + 0.08f, 0.02f) << c.stepHeight;
        }
        else
        {
            EXPECT_LT(controller->getPosition().x, 1.0) << c.stepHeight;
            EXPECT_NEAR(Foot(*controller), 0.08f, 0.02f) << c.stepHeight;
        }
        z += 5.0f;
    }
}

TEST_F(KitControllerFixture, ControllersMeetUnlessTheirFilterSaysNo)
{
    PxController* mover = Make(0, 0);
    PxController* other = Make(2, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(mover->move(PxVec3(2, 0, 0), 0.001f, 0.02f, m_Filters) & PxControllerCollisionFlag::eCOLLISION_SIDES);
    EXPECT_LT(mover->getPosition().x, 1.0);
    ASSERT_FALSE(m_Hits.controllers.empty());
    EXPECT_EQ(m_Hits.controllers.back().other, other);
    RefusingControllerFilter refuse;
    PxControllerFilters filters(nullptr, nullptr, &refuse);
    mover->move(PxVec3(4, 0, 0), 0.001f, 0.02f, filters);
    EXPECT_GT(mover->getPosition().x, 3.0);
    other->release();
    EXPECT_EQ(m_Manager->getNbControllers(), 1u);
}

TEST_F(KitControllerFixture, OverlapRecoveryPushesOutOnlyWhenOn)
{
    PxController* controller = Make(0, 0);
    // Sunk 0.3 into the floor.
    controller->setPosition(PxExtendedVec3(0, 0.7, 0));
    m_Manager->setOverlapRecoveryModule(false);
    controller->move(PxVec3(0, -0.01f, 0), 0.001f, 0.02f, m_Filters);
    EXPECT_LT(Foot(*controller), -0.2f);
    m_Manager->setOverlapRecoveryModule(true);
    controller->move(PxVec3(0, -0.01f, 0), 0.001f, 0.02f, m_Filters);
    EXPECT_GT(Foot(*controller), -0.02f);
}

TEST_F(KitControllerFixture, ABoxFallsOntoTheKinematicCapsuleAndRests)
{
    PxController* controller = Make(0, 0);
    controller->move(PxVec3(0, -0.1f, 0), 0.001f, 0.02f, m_Filters);
    const float top = static_cast<float>(controller->getPosition().y) + 1.0f;
    PxRigidDynamic* box = AddBox(PxVec3(0, top + 2.0f, 0));
    for (int i = 0; i < 150; ++i)
        Step();
    EXPECT_NEAR(box->getGlobalPose().p.y, top + 0.5f, 0.06f);
}
} // namespace
